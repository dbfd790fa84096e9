// The marketplace's shared state, asset kinds and folders, and its downloads against a
// web server of the test's own on this computer: what is asked, where the item lands,
// what the user is told, and that bad replies and hostile archives install nothing.

#include "../quorvelle_AppTestSupport.h"
#include "quorvelle_MarketplaceTestServer.h"

#include <misc/AppRequests.h>
#include <misc/Launcher.h>
#include <online/Bazaar.h>
#include <online/MarketplaceAssets.h>
#include <online/MarketplaceDownloads.h>
#include <online/MarketplaceInstall.h>
#include <projects/PresetLibrary.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/project/quorvelle_ArchiveFile.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <sys/stat.h>


using namespace quorvelle_app_test;

namespace
{
    // Both callbacks append under the lock and both getters copy out under it, so a test can read
    // the notes while a job still reports from another thread.
    struct RecordingNotifier  : public MarketplaceDownloads::Notifier
    {
        // A popup fills the first two fields and leaves type and file empty; a record fills all
        // four.
        struct Note { juce::String name, description, type, file; };

        void showPopup (const juce::String& name, const juce::String& description) override
        {
            const juce::ScopedLock sl (lock);
            popups.push_back ({ name, description, {}, {} });
        }

        void addRecord (const juce::String& name, const juce::String& description,
                        const juce::String& type, const juce::String& file) override
        {
            const juce::ScopedLock sl (lock);
            records.push_back ({ name, description, type, file });
        }

        // The copy is taken before the lock is released, so later callbacks don't change a list a
        // test is already examining.
        std::vector<Note> getPopups()   { const juce::ScopedLock sl (lock); return popups; }
        std::vector<Note> getRecords()  { const juce::ScopedLock sl (lock); return records; }
        // Cases that loop over one fixture call this so that their counts start at zero again.
        void clear()                    { const juce::ScopedLock sl (lock); popups.clear(); records.clear(); }

        juce::CriticalSection lock;
        std::vector<Note> popups, records;
    };

    // Writes a mono 16-bit sine in memory. The default 4410 samples are 0.1 seconds, or 8820 bytes
    // of audio after the header. The result depends on numSamples alone, so tests call it again to
    // learn the size of a file served earlier.
    juce::MemoryBlock makeWav (int numSamples = 4410)
    {
        juce::MemoryBlock block;
        juce::WavAudioFormat wav;

        {
            // The inner scope matters: the writer owns the stream, and destroying it completes the
            // WAV header and trims the block to its real size. Returning the block while the
            // writer lives would give an unfinished file.
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (block, false),
                                                                                  44100.0, 1, 16, {}, 0));
            juce::AudioBuffer<float> buffer (1, numSamples);

            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (0, i, 0.25f * std::sin ((float) i * 0.05f));

            writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
        }

        return block;
    }

    // Entries keep the given order and their names go in as passed, without any cleaning. The
    // tests on climbing and absolute paths depend on that.
    juce::MemoryBlock makeZip (const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries)
    {
        // The builder owns the streams handed to it, and each stream holds its own copy of the
        // bytes. Level 0 stores them uncompressed.
        juce::ZipFile::Builder builder;

        for (auto& e : entries)
            builder.addEntry (new juce::MemoryInputStream (e.second, true), 0, e.first, juce::Time::getCurrentTime());

        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }

    // The length comes from strlen, so the terminating zero is left out and text ends at its first
    // zero byte.
    juce::MemoryBlock textBlock (const char* text)
    {
        return juce::MemoryBlock (text, strlen (text));
    }

    // Lists files and folders at any depth by relative path. A missing folder gives an empty list,
    // so a joined "" in the tests means that nothing is there, whether or not the folder was made.
    juce::StringArray listFilesBelow (const juce::File& folder)
    {
        juce::StringArray names;

        // Folders are listed as well, so an empty folder left behind also fails a comparison.
        for (const auto& e : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
            names.add (e.getFile().getRelativePathFrom (folder));

        // The sort is case-sensitive by character, which fixes the order the expected strings must
        // use: "Snare(2).wav" comes before "Snare.wav" because "(" sorts before ".".
        names.sort (false);
        return names;
    }

}

//==============================================================================
class MarketplaceTest  : public AppTest
{
protected:
    // Points the home, configuration and temporary folders below the test's own folder first, and
    // then stores settings and installs the hooks. Settings written earlier could land in the real
    // user's files.
    void SetUp() override
    {
        AppTest::SetUp();
        home = std::make_unique<ScopedEnvironment> ("HOME", temp.folder.getChildFile ("home").getFullPathName());
        config = std::make_unique<ScopedEnvironment> ("XDG_CONFIG_HOME", temp.folder.getChildFile ("home/.config").getFullPathName());
        temp.folder.getChildFile ("home/Documents").createDirectory();
        // Unpacking works in the temporary folder, which other test processes share: this
        // one has its own, so that what a test finds left there is its own.
        temp.folder.getChildFile ("tmp").createDirectory();
        tmp = std::make_unique<ScopedEnvironment> ("TMPDIR", temp.folder.getChildFile ("tmp").getFullPathName());

        // The application's questions are now addressed to the local server. This has to be set
        // before a Bazaar is made, because its constructor already sends them.
        GlobalFunctions::setProperty (AppRequests::baseURLProperty, server.getBaseURL());
        // Audio downloads land in this folder. It is not created here, so a test that puts a loop
        // there beforehand creates it itself.
        GlobalFunctions::setProperty ("userLoopPaths", loops().getFullPathName());
        // The request body is checked for exactly this key and the e-mail below, so a change here
        // must be made in AnAudioDownloadIsAskedForAndLandsInTheLoopFolder too.
        GlobalFunctions::setProperty (MarketplaceDownloads::apiKeyProperty, "TESTKEY0123456789abcdefg");
        UserSettings::getInstance().setString ("marketplaceEmail", "user@example.org");
        // The notifier is a plain pointer to a member of this fixture, so TearDown has to take it
        // back before the fixture goes.
        MarketplaceDownloads::setNotifier (&notes);
        // Commands are noted as one line each and reported as started, but nothing is run. An
        // empty list therefore shows that the application tried to open nothing.
        Launcher::setProgramStarter ([this] (const juce::StringArray& args) { launched.add (args.joinIntoString (" ")); return true; });
    }

    // Running jobs may still use the notifier, the server and the temporary folder, so they are
    // waited for before anything is taken away. The hooks go next, since they refer to this
    // fixture or to a test's locals, and the environment is put back in the reverse order of
    // SetUp.
    void TearDown() override
    {
        waitForMarketplaceJobs();
        Launcher::setProgramStarter ({});
        MarketplaceDownloads::setNotifier (nullptr);
        Bazaar::setRequestStarter ({});
        tmp.reset();
        config.reset();
        home.reset();
        AppTest::TearDown();
    }

    juce::File loops() const        { return temp.folder.getChildFile ("loops"); }
    // This and plugins() must agree with the HOME and XDG_CONFIG_HOME values set in SetUp, since
    // the application works out the same folders from those.
    juce::File downloads() const    { return temp.folder.getChildFile ("home/Downloads"); }
    juce::File plugins() const      { return temp.folder.getChildFile ("home/.config/Quorvelle/Quorvelle Plugins"); }

    // Serves raw bytes, where serveText fills the text body instead. Tests that loop call it again
    // with the same path to swap the reply.
    void serve (const juce::String& path, juce::MemoryBlock bytes)
    {
        MarketplaceTestServer::Reply r;
        r.bytes = std::move (bytes);
        server.setReply (path, r);
    }

    void serveText (const juce::String& path, const juce::String& text)
    {
        MarketplaceTestServer::Reply r;
        r.body = text;
        server.setReply (path, r);
    }

    // The attributes are pasted into the element as they are, so they must be separated by spaces
    // and already valid XML.
    void serveInfo (const juce::String& attributes)
    {
        serveText (MarketplaceDownloads::downloadInfoPath, "<DOWNLOAD " + attributes + "/>");
    }

    // Runs the whole chain for a page address, from the question to the installed file, and
    // returns once the jobs have ended. A failed ASSERT leaves just this helper, and the test body
    // carries on.
    void download (const juce::String& pageURL)
    {
        MarketplaceDownloads::startJob (new FetchDownloadInfoTask (pageURL));
        ASSERT_TRUE (waitForMarketplaceJobs());
    }

    /** The marketplace's page of an item whose download-info reply names the file. */
    void downloadItem (const juce::String& name, const juce::String& extension, const juce::MemoryBlock& bytes)
    {
        // The number keeps the file path and the page address distinct for each call: the first
        // item is "/files/1" and ".../item/1", the second "/files/2" and ".../item/2", even if
        // both have the same name.
        const auto id = juce::String (++itemsServed);
        // The announced size is the true one and no checksum is given, so a refusal in a test
        // using this helper comes from the content and not from a size mismatch.
        serveInfo ("downloadUrl=\"" + server.getBaseURL() + "/files/" + id + "\" displayName=\"" + name + "\" filename=\""
                   + name + "\" extension=\"" + extension + "\" size=\"" + juce::String ((int) bytes.getSize()) + "\"");
        serve ("/files/" + id, bytes);
        download ("https://market.example/item/" + id);
    }

    // It starts at zero for each test, because the test framework makes a new fixture object every
    // time.
    int itemsServed = 0;

    juce::StringArray boxTitles() const
    {
        juce::StringArray titles;

        for (auto& b : responder.boxes)
            titles.add (b.title);

        return titles;
    }

    // The server is constructed with the fixture, so its address is already known when SetUp
    // stores it. Being declared before the notes and the environment guards, it is also destroyed
    // after them.
    MarketplaceTestServer server;
    RecordingNotifier notes;
    juce::StringArray launched;
    std::unique_ptr<ScopedEnvironment> home, config, tmp;
};

//==============================================================================
TEST_F (MarketplaceTest, ExtensionsAndReferencesGiveTheirKinds)
{
    using K = MarketplaceAssetKind;
    // The leading dot is optional and letter case counts, so "WAV" is unsupported. Audio and
    // plug-in extensions also match as fragments ("mp" is audio), whereas "qvl" and "arch" are
    // unsupported although ".qvlarch" contains both.
    const struct { const char* extension; K kind; } extensions[] =
    {
        { "zip", K::zip }, { ".zip", K::zip }, { "gzip", K::zip }, { "aif", K::audioFile }, { "rex", K::audioFile },
        { "mp", K::audioFile }, { ".wav", K::audioFile }, { "component", K::plugin }, { ".vst3", K::plugin },
        { "mpkg", K::pluginInstaller }, { "txt", K::unsupported }, { "WAV", K::unsupported }, { "", K::unsupported },
        { "qvlpreset", K::preset }, { ".qvlrack", K::preset }, { ".qvlarch", K::archive }, { "qvl", K::unsupported },
        { "arch", K::unsupported }, { ".QVLARCH", K::unsupported },
    };

    for (auto& c : extensions)
        EXPECT_EQ (getMarketplaceAssetKind (c.extension), c.kind) << c.extension;

    // A reference is either a path, judged by its extension, or a plug-in identifier, judged by
    // its format prefix. A path without an extension and an internal plug-in both give
    // unsupported.
    const struct { const char* reference; K kind; } references[] =
    {
        { "/home/u/Quorvelle Plugins/Synth.vst3", K::plugin }, { "/home/u/loops/Beat", K::unsupported },
        { "~/loops/beat.wav", K::audioFile }, { "AudioUnit-Synth-1a2b", K::plugin }, { "VST3-Synth-1a-2b", K::plugin },
        { "QuorvelleInternal-Delay-0-0", K::unsupported },
    };

    for (auto& c : references)
        EXPECT_EQ (getAssetKindForFileReference (c.reference), c.kind) << c.reference;

    // This text becomes the type of a record. The empty text for unsupported is what marks a
    // download that was kept but not installed.
    EXPECT_EQ (getMarketplaceAssetTypeText (K::pluginInstaller), "pluginInstaller");
    EXPECT_EQ (getMarketplaceAssetTypeText (K::unsupported), "");
}

TEST_F (MarketplaceTest, PluginFoldersFollowTheSettingAndEnterTheScanPathOnce)
{
    const auto standard = getPreferencesFolder().getChildFile ("Quorvelle Plugins");
    // VST and VST3 share one folder, and it exists on disk once it has been asked for.
    EXPECT_EQ (getMarketplacePluginFolder (MarketplacePluginFormat::vst), standard.getFullPathName());
    EXPECT_EQ (getMarketplacePluginFolder (MarketplacePluginFormat::vst3), standard.getFullPathName());
    EXPECT_TRUE (standard.isDirectory());

    const auto moved = temp.folder.getChildFile ("Moved Plugins");
    moved.createDirectory();
    // One setting moves both formats, although its name mentions just VST.
    UserSettings::getInstance().setString (marketplaceVSTPathSetting, moved.getFullPathName());
    EXPECT_EQ (getMarketplacePluginFolder (MarketplacePluginFormat::vst), moved.getFullPathName());
    EXPECT_EQ (getMarketplacePluginFolder (MarketplacePluginFormat::vst3), moved.getFullPathName());
    EXPECT_EQ (getMarketplacePluginFolder (MarketplacePluginFormat::audioUnit), "");   // not hosted here
    EXPECT_EQ (getMarketplacePluginFolder (MarketplacePluginFormat::none), "");

    // An entry differing only in letter case already names the folder.
    juce::VST3PluginFormat vst3;
    auto& props = GlobalFunctions::PropsFileHolder::getInstance().getPropertiesFile();
    const auto other = temp.folder.getChildFile ("other");
    other.createDirectory();
    // The stored path is set to a single known folder first, so the counts below show exactly what
    // was added.
    juce::PluginListComponent::setLastSearchPath (props, vst3, juce::FileSearchPath (other.getFullPathName()));

    addMarketplaceFoldersToScanPaths();
    // The second call must find the entry made by the first: one folder to begin with plus one
    // added makes 2, not 3.
    addMarketplaceFoldersToScanPaths();
    auto path = juce::PluginListComponent::getLastSearchPath (props, vst3);
    ASSERT_EQ (path.getNumPaths(), 2);
    // The folder is appended, so the user's own entries keep their place in front.
    EXPECT_EQ (path[1], moved);

    const auto upper = temp.folder.getChildFile ("UPPER");
    upper.createDirectory();
    // The stored entry ends in "upper" while the existing folder is "UPPER". They differ in case
    // alone, so the call below leaves the count at 1.
    juce::PluginListComponent::setLastSearchPath (props, vst3, juce::FileSearchPath (temp.folder.getChildFile ("upper").getFullPathName()));
    addFolderToPluginSearchPath (upper, vst3);
    EXPECT_EQ (juce::PluginListComponent::getLastSearchPath (props, vst3).getNumPaths(), 1);

    // A folder that does not exist changes nothing.
    addFolderToPluginSearchPath (temp.folder.getChildFile ("missing"), vst3);
    EXPECT_EQ (juce::PluginListComponent::getLastSearchPath (props, vst3).getNumPaths(), 1);
}

//==============================================================================
TEST_F (MarketplaceTest, RepliesFillTheirOwnSlotsInAnyOrder)
{
    // The questions are held here instead of being sent, which lets the test answer them in
    // whatever order it likes.
    std::vector<std::pair<juce::URL, Bazaar::ReplyHandler>> asked;
    Bazaar::setRequestStarter ([&] (const juce::URL& url, Bazaar::ReplyHandler h) { asked.emplace_back (url, std::move (h)); });

    Bazaar bazaar;
    // The constructor asks all six questions at once, and each slot starts at 0, which is pending.
    ASSERT_EQ (asked.size(), 6u);
    EXPECT_EQ (bazaar.statuses, juce::Array<int> (0, 0, 0, 0, 0, 0));

    // The position in this list is the slot number, so asked[i] is the question for slot i. The
    // indexes used further down rely on that.
    const char* values[] = { "getMarketplaceUrl", "marketplaceDownloadString", "getSettingsUrl",
                             "getEncryptPasswordUrl", "getMarketplaceLoginInfo", "getMarketplaceNewListingInfo" };

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (asked[(size_t) i].first.toString (true), server.getBaseURL() + "/api/apprequests.php?request=" + values[i]);

    // Slots 5, 0 and 3 are answered in that order, each under a different root tag. Just the
    // attributes count, and the handler rather than the order of arrival decides which slot is
    // filled.
    asked[5].second (juce::parseXML ("<anything newListingUrl=\"https://m.example/new\" completeListingUrl=\"https://m.example/c\"/>"));
    asked[0].second (juce::parseXML ("<whatever url=\"https://m.example/start\"/>"));
    asked[3].second (juce::parseXML ("<r/>"));

    // Slots 0, 3 and 5 are now 1, received, and the others still 0. Slot 3 got a reply without a
    // url: it counts as received with an empty result, so an empty result alone does not mean
    // failure.
    EXPECT_EQ (bazaar.statuses, juce::Array<int> (1, 0, 0, 1, 0, 1));
    EXPECT_EQ (bazaar.results[Bazaar::marketplaceUrl], "https://m.example/start");
    EXPECT_EQ (bazaar.results[Bazaar::encryptPasswordUrl], "");
    EXPECT_EQ (bazaar.results[Bazaar::newListingUrl], "https://m.example/new");
    // The new-listing reply is also kept whole, because it carries further attributes besides the
    // one stored in its slot.
    ASSERT_NE (bazaar.newListingInfo, nullptr);
    EXPECT_EQ (bazaar.newListingInfo->getStringAttribute ("completeListingUrl"), "https://m.example/c");

    // A null document stands for a request that brought no usable XML, and it marks the slot as
    // failed rather than leaving it pending.
    asked[1].second (nullptr);
    asked[4].second (nullptr);
    EXPECT_EQ (bazaar.statuses[Bazaar::downloadString], (int) Bazaar::failed);
    EXPECT_EQ (bazaar.statuses[Bazaar::loginInfo], (int) Bazaar::failed);
}

TEST_F (MarketplaceTest, ARepliesAfterTheStateWentAreDropped)
{
    std::vector<Bazaar::ReplyHandler> handlers;
    // The handlers outlive the Bazaar made below, as they do when the application drops the state
    // while requests are still under way.
    Bazaar::setRequestStarter ([&] (const juce::URL&, Bazaar::ReplyHandler h) { handlers.push_back (std::move (h)); });

    {
        Bazaar bazaar;
    }

    ASSERT_EQ (handlers.size(), 6u);

    // No expectation follows, because the check is that the calls return. Each handler has to
    // notice by itself that its Bazaar is gone before it writes anything.
    for (auto& h : handlers)
        h (juce::parseXML ("<r url=\"x\"/>"));   // would write into the deleted state
}

TEST_F (MarketplaceTest, TheServersAnswersReachTheSlotsAndAFailedOneStaysFailed)
{
    // The six questions share one path and differ just in their query, so this single reply
    // answers them all and each slot picks out its own attribute.
    serveText ("/api/apprequests.php", "<REPLY url=\"https://m.example/start\" downloadString=\"/get/\" settingsUrl=\"https://m.example/account\"/>");

    juce::SharedResourcePointer<Bazaar> bazaar;
    const auto end = juce::Time::getMillisecondCounter() + 20000;

    // The message loop is run in 20 ms steps until no slot is pending, for at most 20 seconds. If
    // time runs out, the comparison below shows which slots are still 0.
    while (bazaar->statuses.contains (Bazaar::pending) && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // Three of the slots find no attribute of their own in the reply, yet they too end as
    // received.
    EXPECT_EQ (bazaar->statuses, juce::Array<int> (1, 1, 1, 1, 1, 1));
    EXPECT_EQ (bazaar->results[Bazaar::downloadString], "/get/");
    EXPECT_EQ (bazaar->results[Bazaar::settingsUrl], "https://m.example/account");

    // Every question is a GET carrying its value in the address.
    juce::StringArray queries;

    // The requests may arrive in any order, so the queries are sorted before they are compared.
    for (auto& r : server.getRequests())
    {
        EXPECT_EQ (r.method, "GET");
        queries.add (r.query);
    }

    queries.sort (false);
    EXPECT_EQ (queries.joinIntoString (","), "request=getEncryptPasswordUrl,request=getMarketplaceLoginInfo,request=getMarketplaceNewListingInfo,"
                                             "request=getMarketplaceUrl,request=getSettingsUrl,request=marketplaceDownloadString");
}

TEST_F (MarketplaceTest, WithoutAnAnswerEverySlotFailsAndReadinessSaysWhy)
{
    serveText ("/api/apprequests.php", "this is not XML");

    juce::SharedResourcePointer<Bazaar> bazaar;
    const auto end = juce::Time::getMillisecondCounter() + 20000;

    while (bazaar->statuses.contains (Bazaar::pending) && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // A reply that is not XML counts as a failure: each slot ends at 2, without a result or a
    // listing document.
    EXPECT_EQ (bazaar->statuses, juce::Array<int> (2, 2, 2, 2, 2, 2));
    EXPECT_EQ (bazaar->results.joinIntoString (""), "");
    EXPECT_EQ (bazaar->newListingInfo, nullptr);

    // The status is set by hand to walk through all three states. Failed and pending both answer
    // false, each with its own message box, while received answers true and shows none.
    EXPECT_FALSE (bazaar->isRequestReady (Bazaar::newListingUrl));
    bazaar->statuses.set (Bazaar::newListingUrl, Bazaar::pending);
    EXPECT_FALSE (bazaar->isRequestReady (Bazaar::newListingUrl));
    bazaar->statuses.set (Bazaar::newListingUrl, Bazaar::received);
    EXPECT_TRUE (bazaar->isRequestReady (Bazaar::newListingUrl));

    // The boxes appear through the message loop, so it has to run before the titles are read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (boxTitles().joinIntoString ("|"), "Unable To Connect To Marketplace|Marketplace Is Still Setting Up");
}

TEST_F (MarketplaceTest, TheFirstRunAddsThePluginFolderOnceAndIsRemembered)
{
    // This starter drops the questions, so no reply can arrive and the first-run step is tested on
    // its own.
    Bazaar::setRequestStarter ([] (const juce::URL&, Bazaar::ReplyHandler) {});
    juce::VST3PluginFormat vst3;
    auto& props = GlobalFunctions::PropsFileHolder::getInstance().getPropertiesFile();

    const auto other = temp.folder.getChildFile ("other");
    other.createDirectory();
    juce::PluginListComponent::setLastSearchPath (props, vst3, juce::FileSearchPath (other.getFullPathName()));

    {
        Bazaar first;
        // The setting is already "0" when the constructor returns, before the folder has been
        // added. A second Bazaar made in between would therefore not count as a first run.
        EXPECT_EQ (UserSettings::getInstance().getString (Bazaar::firstRunSetting), "0");
        // Not yet: the step runs from the message loop.
        EXPECT_EQ (juce::PluginListComponent::getLastSearchPath (props, vst3).getNumPaths(), 1);
    }

    // The first Bazaar is already destroyed when the loop runs, so the queued step must not need
    // the object that queued it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    auto path = juce::PluginListComponent::getLastSearchPath (props, vst3);
    ASSERT_EQ (path.getNumPaths(), 2);
    EXPECT_EQ (path[1], getPluginsDownloadFolder());

    // The added folder is taken out again. Since the first run is remembered, the next Bazaar
    // leaves the path at one entry after the same 50 ms.
    juce::PluginListComponent::setLastSearchPath (props, vst3, juce::FileSearchPath (other.getFullPathName()));
    Bazaar later;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (juce::PluginListComponent::getLastSearchPath (props, vst3).getNumPaths(), 1);
}

//==============================================================================
TEST_F (MarketplaceTest, ArchiveEntriesCannotWriteOutsideTheirFolder)
{
    // A name must be relative, use forward slashes and contain no part that is empty, "." or "..".
    // Dots inside a longer part are fine, as in "a..b.wav", and one slash at the end marks a
    // folder.
    const struct { const char* name; bool safe; } names[] =
    {
        { "loop.wav", true }, { "Pack/Kick.wav", true }, { "Pack/", true }, { "a..b.wav", true },
        { "../x", false }, { "a/../../x", false }, { "/tmp/x", false }, { "~/x", false }, { "a\\..\\x", false },
        { "C:/x", false }, { "./x", false }, { "a//x", false }, { "", false },
    };

    for (auto& c : names)
        EXPECT_EQ (isSafeArchiveEntryName (c.name), c.safe) << c.name;

    // The work folder lies one level down, so "../escaped.txt" and the absolute entry would show
    // up in the listing of this folder. The count of unpacked entries covers the others.
    const auto outside = temp.folder.getChildFile ("outside");
    const auto folder = outside.getChildFile ("work");
    folder.createDirectory();

    auto zipBytes = makeZip ({ { "../escaped.txt", textBlock ("a") }, { "../../escaped2.txt", textBlock ("b") },
                               { outside.getChildFile ("absolute.txt").getFullPathName(), textBlock ("c") },
                               { "~/home.txt", textBlock ("d") }, { "Pack/inside.txt", textBlock ("e") } });
    // The stream reads zipBytes without copying it, so the block has to outlive the zip. The zip
    // owns the stream.
    juce::ZipFile zip (new juce::MemoryInputStream (zipBytes, false), true);

    // The result is the number of entries written. Four of the five names are refused and skipped,
    // and the acceptable one is still unpacked.
    EXPECT_EQ (unpackArchiveSafely (zip, folder, nullptr), 1);
    EXPECT_EQ (listFilesBelow (outside).joinIntoString (","), "work,work/Pack,work/Pack/inside.txt");
    EXPECT_EQ (folder.getChildFile ("Pack/inside.txt").loadFileAsString(), "e");
}

TEST_F (MarketplaceTest, AnAudioDownloadIsAskedForAndLandsInTheLoopFolder)
{
    // The file name is announced without its extension, and the two are joined to "Deep Kick.wav".
    serveInfo ("downloadUrl=\"" + server.getBaseURL() + "/files/abc\" displayName=\"Deep Kick\" filename=\"Deep Kick\" "
               "extension=\"wav\" size=\"" + juce::String ((int) makeWav().getSize()) + "\"");
    serve ("/files/abc", makeWav());

    download ("https://market.example/item/42");

    EXPECT_EQ (listFilesBelow (loops()).joinIntoString (","), "Deep Kick.wav");
    EXPECT_EQ (loops().getChildFile ("Deep Kick.wav").getSize(), (juce::int64) makeWav().getSize());

    // The account's e-mail and the key travel in the body of a POST, not in the address.
    auto requests = server.getRequests();
    // Two requests in all: the question first, then the file.
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].query, "");
    const auto body = requests[0].body;
    // The order of the fields is part of the check. Values are escaped as parameters, so the "@"
    // of the address travels as "%40". The value of os differs between computers and is left out
    // of the comparison.
    EXPECT_TRUE (body.startsWith ("request=download&url=" + juce::URL::addEscapeChars ("https://market.example/item/42", true)
                                    + "&email=" + juce::URL::addEscapeChars ("user@example.org", true) + "&os=")) << body;
    EXPECT_TRUE (body.endsWith ("&key=TESTKEY0123456789abcdefg")) << body;

    auto popups = notes.getPopups();
    // A successful download gives two notices, one at the start and one at the end, and one record
    // naming the file on disk.
    ASSERT_EQ (popups.size(), 2u);
    EXPECT_EQ (popups[0].name, "Marketplace Download Started");
    EXPECT_EQ (popups[0].description, "Deep Kick");
    EXPECT_EQ (popups[1].description, "Download Complete\nYou can now find \"Deep Kick\" in your loop library");

    auto records = notes.getRecords();
    ASSERT_EQ (records.size(), 1u);
    EXPECT_EQ (records[0].type, "audioFile");
    EXPECT_EQ (records[0].file, loops().getChildFile ("Deep Kick.wav").getFullPathName());

    // The same file again lands under a numbered name without a question.
    download ("https://market.example/item/42");
    // A single audio download never replaces what is there. A loop that comes out of an archive
    // asks the user instead, as ALoopWhoseNameIsTakenAsksWhetherToReplaceItOrKeepBoth shows.
    EXPECT_EQ (listFilesBelow (loops()).joinIntoString (","), "Deep Kick(2).wav,Deep Kick.wav");
    EXPECT_TRUE (responder.boxes.empty());
}

TEST_F (MarketplaceTest, AnItemAnnouncedAsLargerThan4GBIsNotCutToAFewBytes)
{
    // Sizes past 32 bits: 4 GB and 1000 bytes must not read as 1000 bytes (which the
    // loop would exceed, and be refused as longer than announced).
    const auto wav = makeWav();
    // What is served is far smaller than the size announced below. That is accepted: a file is
    // refused for exceeding its announced size, not for falling short of it.
    serve ("/files/large", wav);
    serveInfo ("downloadUrl=\"" + server.getBaseURL() + "/files/large\" displayName=\"Big Pad\" filename=\"Big Pad\" "
               "extension=\"wav\" size=\"4294968296\"");

    download ("https://market.example/item/10");

    EXPECT_EQ (listFilesBelow (loops()).joinIntoString (","), "Big Pad.wav");
    ASSERT_EQ (notes.getPopups().size(), 2u);
    EXPECT_EQ (notes.getPopups()[1].description, "Download Complete\nYou can now find \"Big Pad\" in your loop library");
}

TEST_F (MarketplaceTest, ALoopOfManyBlocksArrivesWhole)
{
    // Far more than one run of the job moves: the file is put together from many blocks.
    const auto wav = makeWav (300000);
    // 300000 samples are 600000 bytes of audio. The whole content is compared below, since blocks
    // in the wrong order would still give the right size.
    downloadItem ("Long Pad", "wav", wav);

    const auto loop = loops().getChildFile ("Long Pad.wav");
    EXPECT_EQ (listFilesBelow (loops()).joinIntoString (","), "Long Pad.wav");
    juce::MemoryBlock arrived;
    ASSERT_TRUE (loop.loadFileAsData (arrived));
    EXPECT_TRUE (arrived == wav);
    ASSERT_EQ (notes.getPopups().size(), 2u);
    EXPECT_EQ (notes.getPopups()[1].description, "Download Complete\nYou can now find \"Long Pad\" in your loop library");
}

TEST_F (MarketplaceTest, ADownloadStoppedMidwayLeavesNoPartOfTheLoopAndReportsNothing)
{
    // Far more than arrives before the stop: the transfer is still running when stopped.
    const juce::int64 size = (juce::int64) 200 * 1024 * 1024;
    MarketplaceTestServer::Reply big;
    big.generatedBytes = size;
    server.setReply ("/files/big", big);
    serveInfo ("downloadUrl=\"" + server.getBaseURL() + "/files/big\" displayName=\"Long Pad\" filename=\"Long Pad\" "
               "extension=\"wav\" size=\"" + juce::String (size) + "\"");

    // The job is started directly because download() would wait for its end, and here the test has
    // to step in while it runs.
    MarketplaceDownloads::startJob (new FetchDownloadInfoTask ("https://market.example/item/9"));

    // Part of the file has been written into the loop folder.
    const auto partWritten = [&]
    {
        // A file that was created but is still empty does not count, so the stop is certain to
        // come after some data was written.
        for (const auto& e : juce::RangedDirectoryIterator (loops(), false, "*", juce::File::findFiles))
            if (e.getFileSize() > 0)
                return true;

        return false;
    };

    ASSERT_TRUE (quorvelle_test::pumpUntil (partWritten, 20000));

    // What the job list's cancel does.
    {
        auto* jobs = quorvelle_engine::BackgroundJobManager::getInstance();
        // The lock keeps the list of jobs steady while it is walked. It is released at the end of
        // this block, before the wait, so the jobs can finish.
        const juce::ScopedLock sl (jobs->getLock());
        int stopped = 0;

        for (auto* r : jobs->getJobRecords())
            if (r->name == "Marketplace Download: Long Pad" && r->canCancel)
            {
                // This is a request and does not stop the job by force. The job ends when it next
                // checks, which is why the test still waits for it below.
                r->job->signalJobShouldExit();
                ++stopped;
            }

        // Exactly one match shows that the running download was found under its displayed name and
        // offers to be cancelled.
        ASSERT_EQ (stopped, 1);
    }

    ASSERT_TRUE (waitForMarketplaceJobs());

    // The part already written is deleted. The start notice remains the sole one, because a stop
    // the user asked for is not announced as a failure.
    EXPECT_EQ (listFilesBelow (loops()).joinIntoString (","), "");
    EXPECT_TRUE (notes.getRecords().empty());
    ASSERT_EQ (notes.getPopups().size(), 1u);
    EXPECT_EQ (notes.getPopups()[0].name, "Marketplace Download Started");
    EXPECT_TRUE (responder.boxes.empty());
}

TEST_F (MarketplaceTest, ADirectArchiveInstallsItsLoopsAndNothingOutside)
{
    // Two of the four entries have acceptable names, and just one of those is of a kind that can
    // be installed.
    serve ("/packs/Pack.zip", makeZip ({ { "Pack/Snare.wav", makeWav() }, { "Pack/readme.txt", textBlock ("hello") },
                                         { "../../../../evil.wav", makeWav() }, { "/tmp/qv-evil.wav", makeWav() } }));

    download (server.getBaseURL() + "/packs/Pack.zip");

    // A direct link asks no download-info question.
    EXPECT_EQ (server.countRequests (MarketplaceDownloads::downloadInfoPath), 0);
    // The loop is placed directly in the loop folder, without the "Pack" folder it had in the
    // archive. The text file is passed over.
    EXPECT_EQ (listFilesBelow (loops()).joinIntoString (","), "Snare.wav");
    EXPECT_FALSE (juce::File ("/tmp/qv-evil.wav").exists());
    EXPECT_FALSE (temp.folder.getChildFile ("evil.wav").exists());

    auto popups = notes.getPopups();
    ASSERT_EQ (popups.size(), 2u);
    // No reply named this item, so the notice shows the file name taken from the address.
    EXPECT_EQ (popups[0].description, "Pack.zip");
    EXPECT_EQ (popups[1].description, "Download Complete\nAll assests imported");
    auto records = notes.getRecords();
    ASSERT_EQ (records.size(), 1u);
    EXPECT_EQ (records[0].type, "audioFile");

    // No work folder and no archive stay in the temporary folder.
    EXPECT_FALSE (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Pack.zip").exists());
    EXPECT_FALSE (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tempAssetDir").exists());
}

TEST_F (MarketplaceTest, ALoopWhoseNameIsTakenAsksWhetherToReplaceItOrKeepBoth)
{
    // The old loop has 441 samples and the new one 4410, so both the file size and the length tell
    // which of them lies under a name.
    const auto oldLoop = makeWav (441), newLoop = makeWav();
    const auto taken = loops().getChildFile ("Snare.wav");

    // The button is the number the box returns: 1 for the first, 2 for the second, 0 for Cancel.
    // The files column is the loop folder afterwards, and replacedBy is the file that then holds
    // the new loop.
    const struct { const char* answer; int button; const char* files; const char* replacedBy; bool installed; } cases[] =
    {
        { "Delete",    1, "Snare.wav",             "Snare.wav",    true },
        { "Keep Both", 2, "Snare(2).wav,Snare.wav", "Snare(2).wav", true },
        { "Cancel",    0, "Snare.wav",             "",             false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.answer);
        // Both folders are emptied for each case, since the cancelled download leaves its archive
        // in Downloads.
        loops().deleteRecursively();
        downloads().deleteRecursively();
        loops().createDirectory();
        ASSERT_TRUE (taken.replaceWithData (oldLoop.getData(), oldLoop.getSize()));
        // The application knows the old loop already, as it would after using it.
        quorvelle_engine::AudioFileManager::getInstance()->checkFileForChanges (quorvelle_engine::AudioFile (taken));
        // Reading the length here makes the application hold the details of the old loop. Without
        // it, the length check after the download could not reveal outdated details.
        ASSERT_EQ (quorvelle_engine::AudioFile (taken).getInfo().lengthInSamples, 441);
        responder.boxes.clear();
        notes.clear();
        // The answer is queued beforehand, because the box is shown and answered while download()
        // is still waiting for the job.
        responder.yesNoCancelAnswers.push_back (c.button);

        serve ("/packs/Drums.zip", makeZip ({ { "Drums/Snare.wav", newLoop } }));
        download (server.getBaseURL() + "/packs/Drums.zip");

        ASSERT_FALSE (responder.boxes.empty());
        EXPECT_EQ (responder.boxes[0].title, "File Already Exists");
        EXPECT_EQ (responder.boxes[0].message, "The file being downloaded " + taken.getFullPathName().quoted()
                                                 + " already exists. Do you want to delete the original or keep both?");
        EXPECT_EQ (responder.boxes[0].buttons, juce::StringArray ("Delete", "Keep Both", "Cancel"));
        EXPECT_EQ (listFilesBelow (loops()).joinIntoString (","), c.files);

        // The old loop is replaced only when the user said so.
        const bool replaced = juce::String (c.answer) == "Delete";
        EXPECT_EQ (taken.getSize(), (juce::int64) (replaced ? newLoop.getSize() : oldLoop.getSize()));
        // After "Delete" the length must read 4410. If the details held from before were not
        // renewed, it would still be 441 although the file on disk is new.
        EXPECT_EQ (quorvelle_engine::AudioFile (taken).getInfo().lengthInSamples, replaced ? 4410 : 441);

        auto records = notes.getRecords();

        if (c.installed)
        {
            ASSERT_EQ (records.size(), 1u);
            EXPECT_EQ (records[0].type, "audioFile");
            // The record gives the path really written, which for "Keep Both" is the numbered
            // "Snare(2).wav" and not the name in the archive.
            EXPECT_EQ (records[0].file, loops().getChildFile (c.replacedBy).getFullPathName());
            EXPECT_EQ (loops().getChildFile (c.replacedBy).getSize(), (juce::int64) newLoop.getSize());
        }
        else
        {
            // Nothing of the pack was installed: it is offered as it came, in the Downloads folder.
            ASSERT_EQ (records.size(), 1u);
            // Cancelling the one loop leaves nothing installed, so the pack ends like an archive
            // of nothing installable: a record without a type that names the archive itself.
            EXPECT_EQ (records[0].type, "");
            EXPECT_EQ (records[0].file, downloads().getChildFile ("Drums.zip").getFullPathName());
            EXPECT_TRUE (boxTitles().contains ("Marketplace Item Downloaded")) << boxTitles().joinIntoString ("|");
        }
    }
}

TEST_F (MarketplaceTest, AnArchiveInsideAnArchiveIsUnpackedAndInstalledToo)
{
    const auto workFolders = []
    {
        // The pattern also matches longer names that begin with tempAssetDir, so a second work
        // folder beside the first is seen too.
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File::getSpecialLocation (juce::File::tempDirectory), false,
                                                                "tempAssetDir*", juce::File::findDirectories))
            names.add (entry.getFile().getFileName());

        names.sort (false);
        return names;
    };

    // The folders are compared before and after, so the check does not depend on the temporary
    // folder being empty at the start.
    const auto foldersBefore = workFolders();
    const auto inner = makeZip ({ { "Hats/Hat.wav", makeWav() }, { "Hats/notes.txt", textBlock ("x") } });
    // The inner archive is an ordinary entry of the outer one. Its loop can be found just by
    // unpacking a second time.
    serve ("/packs/Kit.zip", makeZip ({ { "Kit/Kick.wav", makeWav() }, { "Kit/Hats.zip", inner } }));

    download (server.getBaseURL() + "/packs/Kit.zip");

    // Loops from both levels end up side by side in the loop folder. The inner archive and the
    // text file are not copied there.
    EXPECT_EQ (listFilesBelow (loops()).joinIntoString (","), "Hat.wav,Kick.wav");
    juce::StringArray installed;

    for (auto& r : notes.getRecords())
        installed.add (r.type + ":" + juce::File (r.file).getFileName());

    // The test does not fix the order in which the two levels are installed, so the records are
    // sorted first.
    installed.sort (false);
    EXPECT_EQ (installed.joinIntoString (","), "audioFile:Hat.wav,audioFile:Kick.wav");
    EXPECT_TRUE (responder.boxes.empty());

    // Neither archive's work folder stays behind.
    EXPECT_EQ (workFolders(), foldersBefore);
}

TEST_F (MarketplaceTest, AnArchiveOfNothingInstallableIsOfferedInTheDownloadsFolder)
{
    serve ("/packs/Docs.zip", makeZip ({ { "manual.txt", textBlock ("read me") } }));
    responder.okCancelAnswers.push_back (true);   // "Show Download"

    download (server.getBaseURL() + "/packs/Docs.zip");

    // The archive is kept as it came, not unpacked, and moves out of the temporary folder to where
    // the user can find it.
    EXPECT_EQ (listFilesBelow (downloads()).joinIntoString (","), "Docs.zip");
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Marketplace Item Downloaded");
    EXPECT_TRUE (responder.boxes[0].message.endsWith ("\r\n\r\n" + downloads().getChildFile ("Docs.zip").getFullPathName()));
    // "Show Download" opens the folder that holds the file and not the file itself.
    EXPECT_EQ (launched.joinIntoString ("|"), "xdg-open " + downloads().getFullPathName());

    auto records = notes.getRecords();
    ASSERT_EQ (records.size(), 1u);
    EXPECT_EQ (records[0].type, "");
    EXPECT_EQ (notes.getPopups().size(), 1u);   // only "Started": no summary after the box
}

TEST_F (MarketplaceTest, APluginIsPlacedOnlyWhenItsChecksumMatches)
{
    const auto plugin = textBlock ("not really a plug-in");
    // The two announcements below are alike except for this digest, so the checksum alone decides
    // between refusal and placement.
    const auto digest = juce::SHA256 (plugin).toHexString();
    serve ("/files/p", plugin);

    serveInfo ("downloadUrl=\"" + server.getBaseURL() + "/files/p\" displayName=\"Synth\" filename=\"Synth\" extension=\"vst3\" sha256=\"" + juce::String::repeatedString ("0", 64) + "\"");
    download ("https://market.example/item/7");
    // Not even the download itself stays in the folder the plug-in scan reads.
    EXPECT_EQ (listFilesBelow (plugins()).joinIntoString (","), "");
    ASSERT_EQ (notes.getPopups().size(), 2u);
    EXPECT_EQ (notes.getPopups()[1].description, "The plugin download could not be verified, so it was not installed");
    EXPECT_TRUE (notes.getRecords().empty());

    // Verified, it is placed and the scan waits for the user's word (declined here).
    serveInfo ("downloadUrl=\"" + server.getBaseURL() + "/files/p\" displayName=\"Synth\" filename=\"Synth\" extension=\"vst3\" sha256=\"" + digest.toUpperCase() + "\"");
    download ("https://market.example/item/7");
    // The upper-case digest was accepted, so letter case does not matter in the comparison. The
    // plug-in is placed before the scan question, and declining the scan leaves it there.
    EXPECT_EQ (listFilesBelow (plugins()).joinIntoString (","), "Synth.vst3");
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Scan Downloaded Plugin");
    EXPECT_EQ (notes.getPopups().back().description, "Download Complete\nYou can now find \"Synth\" in your plugin list");
}

TEST_F (MarketplaceTest, APluginWithNoFolderHereIsNotPlaced)
{
    // "vs" counts as a plug-in extension (it is part of ".vst"), but names no format; an
    // Audio Unit has no folder where Audio Units are not hosted, and nothing may be made
    // for it under ~/Library; a VST (VST2) plug-in cannot be loaded without the VST2 SDK,
    // so it is not put in the folder VST3 plug-ins are scanned from.
    struct Case { const char* extension; const char* message; };
    const Case cases[] = {
        { "vs",        "Failed to copy file to plugins folder" },
        { "component", "Audio Unit plugins cannot be used on this computer" },
        { "vst",       "VST plugins cannot be used on this computer" },
    };

    // The digests announced for these files are correct, so each refusal below is due to the
    // format and not to a failed checksum.
    const auto plugin = textBlock ("code");
    int item = 8;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.extension);
        const auto path = "/files/" + juce::String (c.extension);
        serve (path, plugin);
        serveInfo ("downloadUrl=\"" + server.getBaseURL() + path + "\" displayName=\"Odd\" filename=\"Odd\" extension=\"" + c.extension
                   + "\" sha256=\"" + juce::SHA256 (plugin).toHexString() + "\"");
        // The notes are not cleared between the cases, so each one is measured from here: the
        // count goes from 0 to 2, then 4, then 6.
        const auto before = notes.getPopups().size();

        download ("https://market.example/item/" + juce::String (item++));

        ASSERT_EQ (notes.getPopups().size(), before + 2);
        EXPECT_EQ (notes.getPopups().back().description, c.message);
        EXPECT_TRUE (notes.getRecords().empty());
        EXPECT_EQ (listFilesBelow (plugins()).joinIntoString (","), "");
        EXPECT_TRUE (responder.boxes.empty());
    }

    EXPECT_FALSE (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Library").exists());
}

TEST_F (MarketplaceTest, BadRepliesStartNoDownloadAndInstallNothing)
{
    // Replies are given up after 400 ms, which the network code rounds up to a full second.
    GlobalFunctions::setProperty (MarketplaceDownloads::timeoutProperty, 400);
    serve ("/files/abc", makeWav());

    // The box is the title the user must see, or "" where the download has to fail without a box.
    struct Case { const char* what; MarketplaceTestServer::Reply reply; const char* box; };
    MarketplaceTestServer::Reply malformed, huge, slow, error, unsupported;
    // The closing of the element is missing, so this is not XML, although it contains a complete
    // address. Nothing may be picked out of such a text.
    malformed.body = "<DOWNLOAD downloadUrl=\"" + server.getBaseURL() + "/files/abc\" extension=\"wav\"";
    // One gigabyte where a short reply is expected. It must be given up long before it has all
    // arrived to stay within the time limit below.
    huge.generatedBytes = (juce::int64) 1 << 30;
    slow.body = "<DOWNLOAD downloadUrl=\"" + server.getBaseURL() + "/files/abc\" extension=\"wav\" filename=\"x\"/>";
    // The network code gives up on a silent peer in whole seconds (the time-out rounded
    // up), so the silence is long enough that waiting it out would show.
    slow.silenceMs = 6000;
    error.body = "<DOWNLOAD downloadUrl=\"ERROR: no such item\"/>";
    // The reply is well formed and the file exists on the server, but "exe" belongs to no
    // supported kind, so the file is not even fetched.
    unsupported.body = "<DOWNLOAD downloadUrl=\"" + server.getBaseURL() + "/files/abc\" extension=\"exe\" name=\"setup.exe\"/>";

    const Case cases[] =
    {
        { "malformed", malformed, "" }, { "huge", huge, "" }, { "slow", slow, "" },
        { "error", error, "Marketplace Download Failed" }, { "unsupported", unsupported, "Marketplace Download Failed" },
    };

    for (auto& c : cases)
    {
        responder.boxes.clear();
        server.setReply (MarketplaceDownloads::downloadInfoPath, c.reply);
        const auto started = juce::Time::getMillisecondCounter();

        download ("https://market.example/item/1");

        // The slow reply is silent for 6000 ms, so staying below 4500 ms proves that it was not
        // waited out. The allowance still leaves room for the one-second time-out.
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, juce::String (c.what) == "slow" ? 4500u : 2500u) << c.what;
        // The server counts over the whole test, so the zero must hold through all five cases.
        EXPECT_EQ (server.countRequests ("/files/abc"), 0) << c.what;
        EXPECT_EQ (listFilesBelow (loops()).joinIntoString (","), "") << c.what;
        // A question that got no usable answer ends without a box. One that was answered with an
        // error or an unsupported kind is explained to the user.
        EXPECT_EQ (boxTitles().joinIntoString ("|"), c.box) << c.what;

        if (c.reply.body.contains ("ERROR") && ! responder.boxes.empty())
        {
            EXPECT_EQ (responder.boxes[0].message, "The download has failed with the following error message:\n\n"
                                                   "\"ERROR: no such item\"\n\nPlease try again and contact support if the problem persists");
        }
    }

    // Not even the start notice was shown in any case, since it belongs to the download that
    // follows a good reply.
    EXPECT_TRUE (notes.getPopups().empty());
}

TEST_F (MarketplaceTest, AFileOtherThanAnnouncedIsNotInstalled)
{
    GlobalFunctions::setProperty (MarketplaceDownloads::timeoutProperty, 400);

    MarketplaceTestServer::Reply longer;
    // 44100 samples are 88200 bytes of audio, far beyond the 1000 bytes announced below.
    longer.bytes = makeWav (44100);
    server.setReply ("/files/long", longer);

    MarketplaceTestServer::Reply silent;
    silent.bytes = makeWav();
    // The silence of 3000 ms outlasts the time-out, so this transfer fails by waiting and the
    // other one by its length.
    silent.silenceMs = 3000;
    server.setReply ("/files/silent", silent);

    for (auto* path : { "/files/long", "/files/silent" })
    {
        serveInfo ("downloadUrl=\"" + server.getBaseURL() + path + "\" displayName=\"Loop\" filename=\"Loop\" extension=\"wav\" size=\"1000\"");
        download ("https://market.example/item/9");

        EXPECT_EQ (listFilesBelow (loops()).joinIntoString (","), "") << path;
        EXPECT_TRUE (notes.getRecords().empty()) << path;
        // Unlike a download the user stopped, one that fails by itself is reported, and in the
        // same words for both causes.
        EXPECT_EQ (notes.getPopups().back().description, "The download failed. Please try again.") << path;
    }
}

//==============================================================================
TEST_F (MarketplaceTest, PresetAndRackDownloadsJoinThePresetLibraryAndOthersAreRefused)
{
    juce::SharedResourcePointer<PresetLibrary> library;
    // The library loads in the background. Its presets can be counted just when its state is
    // valid, so the test waits for that first.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return library->state.isValid(); }, 10000));

    juce::ValueTree pad (ModelIds::PRESET);
    pad.setProperty (ModelIds::name, "Warm Pad", nullptr);
    pad.setProperty (ModelIds::tags, "Pads", nullptr);
    pad.setProperty (ModelIds::builtIn, true, nullptr);     // which a download cannot claim
    pad.appendChild (juce::ValueTree (ModelIds::TRACK), nullptr);
    juce::MemoryOutputStream padBytes;
    // A preset travels in the binary form of a value tree, while the racks below are XML text.
    pad.writeToStream (padBytes);

    struct Case
    {
        const char* name;
        const char* extension;
        juce::MemoryBlock bytes;
        const char* presetName;     // the preset added, or null when none may be
        const char* tags;
        const char* popup;
    };

    // A rack without a name becomes "Downloaded Rack", and racks are tagged "Rack". The notice
    // uses the name of the marketplace item, so "Bus" is announced while the library gains "Drum
    // Bus". "Track" can be read as XML but has the wrong root, and it is refused just like
    // "Noise".
    const Case cases[] =
    {
        { "Pad", "qvlpreset", padBytes.getMemoryBlock(), "Warm Pad", "Pads",
          "Download Complete\nYou can now find \"Pad\" in your preset library" },
        { "Bus", "qvlrack", textBlock ("<RACKFILTER name=\"Drum Bus\"/>"), "Drum Bus", "Rack",
          "Download Complete\nYou can now find \"Bus\" in your preset library" },
        { "Nameless", ".qvlrack", textBlock ("<RACKFILTER/>"), "Downloaded Rack", "Rack",
          "Download Complete\nYou can now find \"Nameless\" in your preset library" },
        { "Noise", "qvlpreset", textBlock ("this is no preset at all"), nullptr, nullptr, "Failed to import preset" },
        { "Track", "qvlpreset", textBlock ("<TRACK name=\"not a preset\"/>"), nullptr, nullptr, "Failed to import preset" },
        // Deep enough to exhaust a recursive parser's stack.
        { "Deep", "qvlrack", textBlock (("<RACKFILTER>" + juce::String::repeatedString ("<FILTER>", 200000)
                                          + juce::String::repeatedString ("</FILTER>", 200000) + "</RACKFILTER>").toRawUTF8()),
          nullptr, nullptr, "Failed to import preset" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The library keeps growing from case to case. A new preset is appended, so its index
        // equals the number of presets before the download.
        const auto before = library->state.getNumChildren();
        const auto popupsBefore = notes.getPopups().size();
        downloadItem (c.name, c.extension, c.bytes);

        auto popups = notes.getPopups();
        // Refused files also give two notices, the start and then the failure, so the count is the
        // same for all the cases.
        ASSERT_EQ (popups.size(), popupsBefore + 2);
        EXPECT_EQ (popups.back().description, c.popup);

        if (c.presetName == nullptr)
        {
            EXPECT_EQ (library->state.getNumChildren(), before);
            continue;
        }

        ASSERT_EQ (library->state.getNumChildren(), before + 1);
        const auto added = library->state.getChild (before);
        EXPECT_EQ (added[ModelIds::name].toString(), c.presetName);
        EXPECT_EQ (added[ModelIds::tags].toString(), c.tags);
        // The racks in the table have no children of their own, so a single child shows that the
        // rack was put inside a new preset entry. For "Warm Pad" it is the track the preset came
        // with.
        EXPECT_EQ (added.getNumChildren(), 1);
        // The pad was sent with builtIn set to true, and the mark is taken off on import.
        EXPECT_FALSE (added.hasProperty (ModelIds::builtIn));
    }

    // What a download adds is saved with the library at once.
    const auto saved = TaggedLibrary::readTreeFromFile (library->getLibraryFile());
    // This tree was read back from the library's file, not taken from the state in memory, so it
    // shows that the import was already written.
    ASSERT_TRUE (saved.isValid());
    EXPECT_TRUE (saved.getChildWithProperty (ModelIds::name, "Drum Bus").isValid());

}

TEST_F (MarketplaceTest, AProjectArchiveDownloadUnpacksIntoTheChosenFolderAndNeverOutsideIt)
{
    // A project of one edit and one take, packed as the archive export packs it.
    const auto source = temp.folder.getChildFile ("source");
    auto* manager = quorvelle_engine::ProjectManager::getInstance();
    ASSERT_NE (manager, nullptr);
    manager->loadList();
    auto project = createListedProject (*manager, source, "Demo");
    ASSERT_NE (project, nullptr);
    const auto take = project->getProjectFolder().getChildFile ("Recorded/take.wav");
    ASSERT_TRUE (take.getParentDirectory().createDirectory());
    ASSERT_TRUE (take.replaceWithData (makeWav().getData(), makeWav().getSize()));
    ASSERT_NE (project->createNewItem (take, "wave", "take", {}, quorvelle_engine::ProjectItem::recorded, false), nullptr);
    ASSERT_TRUE (project->save());
    const auto projectFile = project->getProjectFile();
    // The source project leaves the list before anything is downloaded. The single project counted
    // later can then just be the unpacked copy.
    manager->removeProjectFromList (projectFile);
    project = nullptr;

    // The escaping member is stored under a harmless name of the same length, then
    // renamed in the archive's bytes.
    const juce::String harmless ("aaaaa/note.txt"), climbing ("../../note.txt");
    const auto note = temp.folder.getChildFile ("notes/note.txt");
    ASSERT_TRUE (note.create() && note.replaceWithText ("escaped"));

    // Packs the files of the project folder under paths relative to it, which is how they reappear
    // below the chosen folder. The note is added last and on request.
    auto pack = [&] (const juce::File& archiveFile, bool withClimbingMember)
    {
        quorvelle_engine::ArchiveFile archive (archiveFile);

        for (auto& f : projectFile.getParentDirectory().findChildFiles (juce::File::findFiles, true))
            EXPECT_TRUE (archive.addFile (f, f.getRelativePathFrom (projectFile.getParentDirectory()), 1));

        if (withClimbingMember)
        {
            EXPECT_TRUE (archive.addFile (note, harmless, 0));
        }

        // The index lists the members, so it is written once all of them have been added.
        archive.writeIndex();
    };

    auto bytesOf = [] (const juce::File& f) { juce::MemoryBlock b; f.loadFileAsData (b); return b; };

    const auto good = temp.folder.getChildFile ("DemoSong.qvlarch");
    pack (good, false);

    const auto bad = temp.folder.getChildFile ("Escape.qvlarch");
    pack (bad, true);
    {
        auto bytes = bytesOf (bad);
        auto* data = static_cast<char*> (bytes.getData());
        int at = -1;

        // Searches for the 14 bytes of the harmless name without reading past the end, and takes
        // the first match. The archive is opened again below to confirm that the renamed member is
        // the one listed in the index.
        for (size_t i = 0; at < 0 && i + (size_t) harmless.length() <= bytes.getSize(); ++i)
            if (memcmp (data + i, harmless.toRawUTF8(), (size_t) harmless.length()) == 0)
                at = (int) i;

        ASSERT_GE (at, 0);
        // Both names are 14 characters long, so the bytes can be overwritten in place and no
        // offset or length in the archive changes.
        memcpy (data + at, climbing.toRawUTF8(), (size_t) climbing.length());

        // The index (its place is in the header) ends with its own CRC-32.
        size_t indexAt = 0;

        // The place of the index is stored as eight bytes from byte 4, lowest first: the bytes 0,
        // 1, 0, 0 and so on mean 256. Without the cast to an unsigned byte, values above 127 would
        // spread ones into the higher bits.
        for (int i = 0; i < 8; ++i)
            indexAt |= (size_t) (juce::uint8) data[4 + i] << (8 * i);

        // The usual CRC-32, one bit at a time: it starts with all bits set, is inverted at the
        // end, and runs from the start of the index up to the four bytes that hold the sum itself.
        juce::uint32 crc = 0xffffffffu;

        for (size_t i = indexAt; i < bytes.getSize() - 4; ++i)
        {
            crc ^= (juce::uint8) data[i];

            for (int k = 0; k < 8; ++k)
                crc = (crc & 1) != 0 ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
        }

        crc = ~crc;

        // The new sum replaces the old one, lowest byte first: 0x12345678 would be stored as 78 56
        // 34 12.
        for (int i = 0; i < 4; ++i)
            data[bytes.getSize() - 4 + (size_t) i] = (char) ((crc >> (8 * i)) & 0xff);

        ASSERT_TRUE (bad.replaceWithData (bytes.getData(), bytes.getSize()));

        quorvelle_engine::ArchiveFile check (bad);
        check.readIndex();
        // The altered archive is still valid in itself. The refusal further down is therefore
        // caused by the member's path and not by a damaged index.
        ASSERT_TRUE (check.isValid());
        ASSERT_GE (check.indexOfFile (climbing), 0) << "the member now climbs out of its folder";
    }

    const auto chosen = temp.folder.getChildFile ("songs");
    ASSERT_TRUE (chosen.createDirectory());
    // The chooser is shared by the whole process and the one set below refers to a local folder,
    // so the earlier one is kept and put back at the end.
    auto previousChooser = quorvelle_engine::ProjectManager::getCallouts().chooseFolder;
    quorvelle_engine::ProjectManager::getCallouts().chooseFolder = [&] (const juce::String&, const juce::File&) { return chosen; };

    downloadItem ("DemoSong", "qvlarch", bytesOf (good));

    // The folder is named after the downloaded file, which gives "songs/DemoSong", and the project
    // in it can be found through the manager.
    auto unpacked = manager->getProjectForFile (chosen.getChildFile ("DemoSong").getChildFile (projectFile.getFileName()));
    ASSERT_NE (unpacked, nullptr) << listFilesBelow (chosen).joinIntoString (",");
    EXPECT_TRUE (chosen.getChildFile ("DemoSong/Recorded/take.wav").existsAsFile());
    // The unpacked project joined the list, and it is the only one there because the source was
    // removed earlier.
    EXPECT_EQ (manager->getLibraryProjectsNode().getNumChildren(), 1);
    EXPECT_TRUE (notes.getPopups().back().description.endsWith ("in your projects list")) << notes.getPopups().back().description;

    // An archive with a member that climbs out unpacks nothing, and says so.
    downloadItem ("Escape", "qvlarch", bytesOf (bad));
    // From "songs/Escape" the path "../../note.txt" leads to the test's own folder, so that is
    // where an escaped note would appear.
    EXPECT_FALSE (temp.folder.getChildFile ("note.txt").exists());
    // One bad member stops the whole archive here, and not even its folder is made. A zip merely
    // skips the names it refuses.
    EXPECT_FALSE (chosen.getChildFile ("Escape").exists());
    EXPECT_EQ (listFilesBelow (chosen).joinIntoString (",").contains ("note.txt"), false);
    EXPECT_EQ (notes.getPopups().back().description, "The project archive was not unpacked");
    EXPECT_EQ (manager->getLibraryProjectsNode().getNumChildren(), 1);

    // No folder chosen: nothing is unpacked and nothing claims it was.
    quorvelle_engine::ProjectManager::getCallouts().chooseFolder = [] (const juce::String&, const juce::File&) { return juce::File(); };
    downloadItem ("DemoSong", "qvlarch", bytesOf (good));
    // An empty file is the answer of a user who closed the chooser. It gives the same notice as a
    // refused archive, and the list stays at one project.
    EXPECT_EQ (notes.getPopups().back().description, "The project archive was not unpacked");
    EXPECT_EQ (manager->getLibraryProjectsNode().getNumChildren(), 1);

    // The downloaded archives themselves are not kept.
    for (auto* name : { "DemoSong.qvlarch", "Escape.qvlarch" })
        EXPECT_FALSE (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name).exists()) << name;

    quorvelle_engine::ProjectManager::getCallouts().chooseFolder = previousChooser;
    // The reference is given up before the list is loaded again, so the test no longer holds a
    // project from the old list.
    unpacked = nullptr;
    manager->loadList();
}

//==============================================================================
namespace
{
    // True if the owner, the group or others may execute the file: mode 0744 counts, 0644 does
    // not. A file that cannot be examined, such as a missing one, gives false.
    bool isExecutable (const juce::File& f)
    {
        struct stat info;
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    }

    /** Every file below the folder that carries an execute bit. */
    juce::StringArray executablesBelow (const juce::File& folder)
    {
        juce::StringArray names;

        // Folders are left out because they normally carry execute bits themselves.
        for (const auto& e : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
            if (isExecutable (e.getFile()))
                names.add (e.getFile().getRelativePathFrom (folder));

        return names;
    }
}

TEST_F (MarketplaceTest, AnInstallerPackageIsRefusedUntouchedAndTheUserIsTold)
{
    // Installer packages are programs for another system: this one neither copies nor
    // runs them.
    const auto package = textBlock ("#!/bin/sh\ntouch /tmp/qv-installer-ran\n");
    const auto pluginsDownloads = getPluginsDownloadFolder();
    ASSERT_TRUE (pluginsDownloads.isDirectory());

    for (auto* extension : { "pkg", "mpkg" })
    {
        SCOPED_TRACE (extension);
        // Notes and boxes are cleared for each extension, so the counts below are totals for one
        // package and not differences.
        notes.clear();
        responder.boxes.clear();
        serve ("/files/setup", package);
        // The announced checksum is correct, so the refusal has to come from the kind of file.
        serveInfo ("downloadUrl=\"" + server.getBaseURL() + "/files/setup\" displayName=\"Synth Installer\" filename=\"Setup\" extension=\""
                   + juce::String (extension) + "\" sha256=\"" + juce::SHA256 (package).toHexString() + "\"");

        download ("https://market.example/item/installer");

        // Told why, in the download's notice; nothing recorded as installed.
        const auto popups = notes.getPopups();
        ASSERT_EQ (popups.size(), 2u);
        EXPECT_EQ (popups[1].name, "Synth Installer");
        EXPECT_EQ (popups[1].description, "Installer packages cannot be installed on this system");
        EXPECT_TRUE (notes.getRecords().empty());

        // Not opened, not offered for installing, not placed where a scan or the user
        // would find it, and never made runnable.
        EXPECT_TRUE (launched.isEmpty()) << launched.joinIntoString ("|");
        EXPECT_TRUE (responder.boxes.empty()) << boxTitles().joinIntoString ("|");
        EXPECT_EQ (listFilesBelow (pluginsDownloads).joinIntoString (","), "");
        EXPECT_EQ (listFilesBelow (plugins()).joinIntoString (","), "");
        EXPECT_EQ (listFilesBelow (downloads()).joinIntoString (","), "");
        // Looks through the whole test folder, which includes the temporary folder and the home
        // folder, so a runnable copy left halfway would be found as well.
        EXPECT_EQ (executablesBelow (temp.folder).joinIntoString (","), "");
        EXPECT_FALSE (juce::File ("/tmp/qv-installer-ran").exists());
    }

    // A package that already lies in the plug-ins download folder is not copied there
    // again under a numbered name, nor run.
    const auto there = pluginsDownloads.getChildFile ("Setup.pkg");
    // The package is put there by the test itself, and the installer is then called on it
    // directly, without a download or a notifier in between.
    ASSERT_TRUE (there.replaceWithData (package.getData(), package.getSize()));
    MarketplaceInstallResult result;
    juce::Array<MarketplaceInstalledItem> installed;
    installMarketplaceAsset (result, MarketplaceAssetKind::pluginInstaller, there, nullptr, nullptr, true, installed);

    EXPECT_EQ (result.error, "Installer packages cannot be installed on this system");
    EXPECT_TRUE (installed.isEmpty());
    // One file remains under its own name. A copy made there would appear as a second entry with a
    // number in its name.
    EXPECT_EQ (listFilesBelow (pluginsDownloads).joinIntoString (","), "Setup.pkg");
    EXPECT_FALSE (isExecutable (there));
    EXPECT_TRUE (launched.isEmpty());
    EXPECT_TRUE (responder.boxes.empty());
}
