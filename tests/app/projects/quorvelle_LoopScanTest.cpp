// The loop scan: which files the file groups keep, keeping and dropping entries across
// rescans, damaged files listed as unreadable, tempo and key, link loops, one scan at a
// time, and stopping a scan.

#include "quorvelle_LibraryTestSupport.h"

#include <projects/LoopScan.h>
#include <ui/settings/LoopSettingsPanel.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Runs real loop scans over small files written to a temporary folder and checks the list they
    // leave in the shared LoopLibrary. SetUp points the loop settings at that folder before the
    // library is made, the write helpers fill it, and scan() starts a background job and pumps
    // messages until the library holds a new tree. The entry helpers then read that tree. Tests
    // that need a scan held up, stopped or started from the settings page call scanForLoops or the
    // page themselves and do their own waiting.
    class LoopScanTest  : public LibraryTest
    {
    protected:
        void SetUp() override
        {
            LibraryTest::SetUp();
            loops = temp.folder.getChildFile ("Loops");
            loops.createDirectory();
            GlobalFunctions::setProperty ("loopPaths", loops.getFullPathName());
            // "Mine" lies inside the loop folder, so a file in it can be reached through both
            // settings. The nested folders test relies on this.
            GlobalFunctions::setProperty ("userLoopPaths", loops.getChildFile ("Mine").getFullPathName());
            library = std::make_unique<juce::SharedResourcePointer<LoopLibrary>>();
            ASSERT_TRUE (waitUntilLoaded (lib()));
        }

        void TearDown() override
        {
            // A scan still in the pool works with the library and the temporary folder, so it has
            // to end before either goes away.
            ASSERT_TRUE (quorvelle_test::pumpUntil ([] { return ! scanIsRunning(); }, 30000));
            library.reset();
            LibraryTest::TearDown();
        }

        LoopLibrary& lib()   { return library->get(); }

        // Counts queued scans as well as running ones, because the pool's job list holds both.
        // Other background jobs are passed over by the cast.
        static bool scanIsRunning()
        {
            auto& pool = BackgroundJobManager::getInstance()->getThreadPool();

            for (int i = 0; i < pool.getNumJobs(); ++i)
                if (dynamic_cast<LoopScanJob*> (pool.getJob (i)) != nullptr)
                    return true;

            return false;
        }

        /** Runs a scan to its end (the library's tree replaced). */
        void scan (bool clear)
        {
            // ValueTree's != compares which underlying tree is referred to, not the contents. The
            // wait therefore ends when a scan puts a new tree in place, even one with equal
            // entries. A failed ASSERT here leaves this helper only, and the calling test runs on.
            const auto before = lib().state;
            scanForLoops (clear, false);
            ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! scanIsRunning() && lib().state != before; }, 30000));
        }

        /** A WAV file of the given length, with ACID loop data when beats > 0. */
        juce::File writeWav (const juce::String& name, double seconds, int beats = 0, int rootNote = -1)
        {
            const auto file = loops.getChildFile (name);
            file.getParentDirectory().createDirectory();
            juce::StringPairArray metadata;

            if (beats > 0)
            {
                metadata.set (juce::WavAudioFormat::acidBeats, juce::String (beats));
                metadata.set (juce::WavAudioFormat::acidNumerator, "4");
                metadata.set (juce::WavAudioFormat::acidDenominator, "4");

                if (rootNote >= 0)
                {
                    metadata.set (juce::WavAudioFormat::acidRootSet, "1");
                    metadata.set (juce::WavAudioFormat::acidRootNote, juce::String (rootNote));
                }
            }

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file),
                                                                                  44100.0, 1, 16, metadata, 0));
            juce::AudioBuffer<float> buffer (1, (int) (44100 * seconds));
            buffer.clear();
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
            return file;
        }

        juce::File writeJunk (const juce::String& name)
        {
            const auto file = loops.getChildFile (name);
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("not audio at all");
            return file;
        }

        // Gives an invalid tree when the path is not listed. Its properties read as void and
        // convert to false, so a lone EXPECT_FALSE on a property does not show that the entry
        // exists.
        juce::ValueTree entryFor (const juce::File& f)    { return lib().state.getChildWithProperty (ModelIds::path, f.getFullPathName()); }

        // Sorted ignoring case, so expected lists do not depend on the order of the scan. Folders
        // are cut off ("Sub/e.wav" gives "e.wav"), and duplicates stay in, which lets the tests
        // notice a file listed twice.
        juce::StringArray entryNames()
        {
            juce::StringArray names;

            for (const auto& c : lib().state)
                names.add (juce::File (c[ModelIds::path].toString()).getFileName());

            names.sort (true);
            return names;
        }

        juce::File loops;
        std::unique_ptr<juce::SharedResourcePointer<LoopLibrary>> library;
    };
}

TEST_F (LoopScanTest, TheDefaultGroupsKeepWaveAiffAndRexFilesAndListDamagedOnesAsUnreadable)
{
    const auto a = writeWav ("a.WAV", 2.0, 4, 60);
    writeJunk ("b.aif");
    // Expected to be missing from the list: no setting is changed here, and the default groups
    // leave mp3 out.
    writeJunk ("c.mp3");
    const auto d = writeJunk ("d.rx2");
    writeWav ("Sub/e.wav", 1.0);

    scan (false);
    EXPECT_EQ (entryNames().joinIntoString (","), "a.WAV,b.aif,d.rx2,e.wav");

    // The damaged ones are listed, marked, and did not stop the others.
    EXPECT_TRUE ((bool) entryFor (d)[LoopScanJob::unreadable]);
    EXPECT_TRUE ((bool) entryFor (loops.getChildFile ("b.aif"))[LoopScanJob::unreadable]);

    // Tempo from the file's four beats in two seconds, and its root note.
    const auto loop = entryFor (a);
    EXPECT_FALSE ((bool) loop[LoopScanJob::unreadable]);
    EXPECT_NEAR (loop[ModelIds::bpm].toString().getDoubleValue(), 120.0, 0.01);
    EXPECT_EQ ((int) loop[ModelIds::rootNote], 60);
    EXPECT_EQ ((juce::int64) loop[ModelIds::size], a.getSize());

    // The count takes in the two unreadable files: a.WAV, b.aif, d.rx2 and e.wav make 4.
    EXPECT_TRUE (log->hasLineStartingWith ("LoopLibrary scanned 4 loops in "));
}

TEST_F (LoopScanTest, WithoutTheWaveAiffGroupOnlyLoopFilesAreKept)
{
    // The four switches in the order they are set below, then the expected names as entryNames()
    // gives them. In the first row plain.wav is dropped for lack of ACID data while acid.wav
    // stays. x.caf is kept by the Apple group and by the "others" group alike.
    struct Case { bool waveAiff, apple, acid, others; const char* expected; };
    const Case cases[] =
    {
        { false, true,  true,  false, "acid.wav,x.caf" },
        { false, false, true,  false, "acid.wav" },
        { false, false, false, true,  "x.caf,x.mp3" },
        { true,  true,  true,  false, "acid.wav,plain.aif,plain.wav,x.caf" },
    };

    writeWav ("acid.wav", 1.0, 2);
    writeWav ("plain.wav", 1.0);
    writeJunk ("plain.aif");
    writeJunk ("x.caf");
    writeJunk ("x.mp3");

    for (const auto& c : cases)
    {
        // All four switches are written in each round, so nothing carries over from the row
        // before.
        auto& settings = UserSettings::getInstance();
        settings.setValue ("waveaiff", c.waveAiff);
        settings.setValue ("appleLoops", c.apple);
        settings.setValue ("acidLoops", c.acid);
        settings.setValue ("mp3oggetc", c.others);

        // Clearing is needed here, since otherwise entries kept under an earlier row could still
        // be in the list.
        scan (true);
        EXPECT_EQ (entryNames().joinIntoString (","), c.expected) << c.waveAiff << c.apple << c.acid << c.others;
    }
}

TEST_F (LoopScanTest, EveryFileOfAScanIsJudgedByTheFileGroupsItBeganWith)
{
    auto& settings = UserSettings::getInstance();
    settings.setValue ("waveaiff", false);
    writeWav ("plain.wav", 1.0);

    // The user loop folder is searched after the loop folder, and the files are judged
    // from the last found to the first: the scan comes to the pipe first and waits there
    // for the data it reads to look for loop information.
    const auto userFolder = temp.folder.getChildFile ("UserLoops");
    ASSERT_TRUE (userFolder.createDirectory());
    GlobalFunctions::setProperty ("userLoopPaths", userFolder.getFullPathName());
    const auto pipe = userFolder.getChildFile ("pipe.wav");
    // Opening a named pipe for reading blocks until something opens it for writing, which stops
    // the scan at a known point.
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // Below 0 means the test holds no open descriptor. The guard below reads this to decide what
    // is left to do.
    int writeEnd = -1;
    // Runs before TearDown, which would otherwise wait for a scan stuck on the pipe. On Linux,
    // opening a pipe with O_RDWR succeeds without a reader, so it frees a blocked reader, and
    // closing it then gives end of file. After a normal run the pipe is deleted, the open fails
    // and nothing happens.
    const juce::ScopeGuard releaseScan { [&]
    {
        // However the test ends, the scan is not left waiting on the pipe.
        if (writeEnd < 0)
            writeEnd = ::open (pipe.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK);

        if (writeEnd >= 0)
            ::close (writeEnd);

        writeEnd = -1;
    } };

    const auto before = lib().state;
    scanForLoops (false, false);

    // Once the scan has the pipe open, "waveaiff" is switched on; then the pipe gives it
    // something that is no audio.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&]
    {
        // A non-blocking open for writing fails while no reader has the pipe open, so the first
        // success shows that the scan has reached it.
        writeEnd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        return writeEnd >= 0;
    }, 10000));

    settings.setValue ("waveaiff", true);
    ASSERT_EQ (::write (writeEnd, "not audio", 9), 9);
    ::close (writeEnd);
    // Keeps the guard from closing the same descriptor number a second time.
    writeEnd = -1;

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! scanIsRunning() && lib().state != before; }, 30000));
    EXPECT_EQ (entryNames().joinIntoString (","), "");   // plain.wav judged with "waveaiff" off

    // The next scan reads the switch again.
    ASSERT_TRUE (pipe.deleteFile());
    // Possible only with the pipe deleted, as the scan would block on it again.
    scan (false);
    EXPECT_EQ (entryNames().joinIntoString (","), "plain.wav");
}

TEST_F (LoopScanTest, RescansKeepUserTagsDropGoneFilesAndClearingStartsAfresh)
{
    const auto kept = writeWav ("kept.wav", 1.0);
    const auto gone = writeWav ("gone.wav", 1.0);
    // The ".." puts this file beside the loop folder, where no scan looks for it.
    const auto outside = writeWav ("../Elsewhere/outside.wav", 1.0);

    scan (false);
    ASSERT_EQ (lib().state.getNumChildren(), 2);
    lib().addLoopFile (outside);
    // The tree is a handle on the library's own entry, so the tag set through it lands in the
    // library.
    auto entry = entryFor (kept);
    setTagsProperty (entry, { "Mine" });

    gone.deleteFile();
    scan (false);
    // outside.wav stays although it is in no searched folder: a scan without clearing drops
    // entries whose file is gone, and this one still exists.
    EXPECT_EQ (entryNames().joinIntoString (","), "kept.wav,outside.wav");
    EXPECT_EQ (entryFor (kept)[ModelIds::tags].toString(), "Mine");

    scan (true);
    // After clearing, the list holds only what the search finds, so outside.wav goes as well.
    EXPECT_EQ (entryNames().joinIntoString (","), "kept.wav");
    EXPECT_FALSE (entryFor (kept).hasProperty (ModelIds::tags));
}

TEST_F (LoopScanTest, NestedFoldersAndLinkLoopsListEachFileOnce)
{
    writeWav ("Mine/user.wav", 1.0);
    writeWav ("Deep/deeper/one.wav", 1.0);
    // one.wav can now be reached from the loop folder, from "Deep" listed as a folder of its own,
    // and through the link that leads back to the top.
    GlobalFunctions::setProperty ("loopPaths", loops.getFullPathName() + ";" + loops.getChildFile ("Deep").getFullPathName());
    ASSERT_TRUE (loops.createSymbolicLink (loops.getChildFile ("Deep/deeper/back"), true));

    scan (false);
    EXPECT_EQ (entryNames().joinIntoString (","), "one.wav,user.wav");
}

TEST_F (LoopScanTest, OneScanAtATimeAndAStoppedScanChangesNothing)
{
    // Enough files to keep the first scan busy while the second request comes in.
    for (int i = 0; i < 200; ++i)
        writeWav ("many/" + juce::String (i) + ".wav", 0.5);

    const auto before = lib().state;
    scanForLoops (false, false);
    scanForLoops (false, false);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([this]
    {
        for (auto& b : responder.bubbles)
            if (b.text.contains ("Loop scan in progress, cancel the current scan to start a new one"))
                return true;

        return false;
    }));

    auto& pool = BackgroundJobManager::getInstance()->getThreadPool();

    // Counts down because removing a job shifts the ones after it. removeJob asks the job to stop
    // and waits up to 20 seconds for it.
    for (int i = pool.getNumJobs(); --i >= 0;)
        if (auto* job = dynamic_cast<LoopScanJob*> (pool.getJob (i)))
            pool.removeJob (job, true, 20000);

    ASSERT_TRUE (quorvelle_test::pumpUntil ([] { return ! scanIsRunning(); }, 20000));
    // Gives a result that the stopped scan might still have posted the chance to arrive before the
    // checks.
    quorvelle_test::pumpMessageLoop (100);
    EXPECT_EQ (lib().state, before);
    // The same tree could have been filled in place, so the count is checked too.
    EXPECT_EQ (lib().state.getNumChildren(), 0);
}

TEST_F (LoopScanTest, TheLoopPagesScanButtonOffersBothScansAndAsksBeforeClearing)
{
    writeWav ("one.wav", 1.0);
    LoopSettingsPanel page;

    // Keep the database.
    responder.menuAnswers.push_back (1);
    page.setProperty ("Scan for Loops<p>", {});
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Scan for new and changed loops", "Clear database and rescan all loops" }));
    // scan() cannot be used here since the page starts the job, so the wait looks for the one
    // entry and an idle pool.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return lib().state.getNumChildren() == 1 && ! scanIsRunning(); }, 30000));
    auto entry = lib().state.getChild (0);
    setTagsProperty (entry, { "Mine" });

    // Clearing, refused at the warning: nothing starts.
    responder.menuAnswers.push_back (2);
    responder.okCancelAnswers.push_back (false);
    page.setProperty ("Scan for Loops<p>", {});
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_TRUE (responder.boxes[0].message.contains ("Any custom loop tags will be lost."));
    // Checked without pumping: a scan started by the button would already be in the pool.
    EXPECT_FALSE (scanIsRunning());

    // Clearing, confirmed: the user's tag is gone.
    responder.menuAnswers.push_back (2);
    responder.okCancelAnswers.push_back (true);
    page.setProperty ("Scan for Loops<p>", {});
    ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return ! lib().state.getChild (0).hasProperty (ModelIds::tags) && ! scanIsRunning(); }, 30000));
    ASSERT_TRUE (quorvelle_test::pumpUntil ([this]
    {
        for (auto& b : responder.bubbles)
            if (b.text.contains ("Finished loop scan"))
                return true;

        return false;
    }));
}
