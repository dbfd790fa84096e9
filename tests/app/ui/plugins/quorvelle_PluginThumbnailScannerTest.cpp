// The thumbnail scan in real windows under Xvfb (a child of the test binary with a
// display of its own): the application started as the thumbnail child pictures a real
// LV2 editor and the generic editor, a plug-in that crashes the child costs only its
// own picture, a child that cannot start leaves the work to this process, and the
// child's answers to requests it can and cannot read.

#include "quorvelle_PluginWindowChildSupport.h"

#include <ui/plugins/PluginThumbnailImages.h>
#include <ui/plugins/PluginThumbnailScanner.h>
#include <ui/settings/PluginLibrary.h>
#include <tests/engine/plugins/quorvelle_ExternalPluginTestHelpers.h>

#include <set>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    const juce::Colour testEditorMark (0xffe0c020);

    juce::String imageFileNameOf (const juce::PluginDescription& d)
    {
        return juce::File::createLegalFileName (PluginLibrary::getPluginKey (d)) + ".png";
    }

    template <typename... Descriptions>
    juce::Array<juce::PluginDescription> listOf (const Descriptions&... d)
    {
        juce::Array<juce::PluginDescription> list;
        (list.add (d), ...);
        return list;
    }

    /** How many of the lines contain the text. */
    int countLines (const juce::StringArray& lines, const juce::String& text)
    {
        int n = 0;

        for (auto& l : lines)
            n += l.contains (text) ? 1 : 0;

        return n;
    }

    /** How many different colours (of 4 bits a channel) the picture has. */
    size_t countColours (const juce::Image& image)
    {
        std::set<juce::uint32> colours;

        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                colours.insert (image.getPixelAt (x, y).getARGB() & 0xf0f0f0);

        return colours.size();
    }

    /** A description of the VST3 bundle whose module crashes as soon as it is opened. */
    juce::PluginDescription describeCrashingPlugin()
    {
        juce::PluginDescription d;
        d.pluginFormatName = "VST3";
        d.name = "QuorvelleCrashOnLoad";
        d.manufacturerName = "Quorvelle Tests";
        d.fileOrIdentifier = quorvelle_test::crashOnLoadBundle().getFullPathName();
        d.uniqueId = d.deprecatedUid = 0x51c0de;
        return d;
    }

    class PluginThumbnailScanChild  : public AppTest
    {
    protected:
        void SetUp() override
        {
            if (! enterChildDisplay())
                GTEST_SKIP() << "started by the plug-in thumbnail scan screen test only";

            AppTest::SetUp();
            PluginThumbnailImages::getPluginImagesFolder().deleteRecursively();

            // The application itself is the child, as when it is installed.
            PluginThumbnailScanMasterProcess::childExecutableOverride = [] { return findApplication(); };

            editorPlugin = quorvelle_test::scanIntoKnownList ("VST3", quorvelle_test::testEditorBundle().getFullPathName());
            gainPlugin = quorvelle_test::scanIntoKnownList ("VST3", quorvelle_test::testGainBundle().getFullPathName());
            ASSERT_TRUE (editorPlugin.name.isNotEmpty() && gainPlugin.name.isNotEmpty());
        }

        void TearDown() override
        {
            if (! enterChildDisplay())
                return;

            PluginThumbnailScanMasterProcess::childExecutableOverride = nullptr;
            AppTest::TearDown();
        }

        juce::File imageFileOf (const juce::PluginDescription& d) const
        {
            return PluginThumbnailImages::getPluginImagesFolder().getChildFile (imageFileNameOf (d));
        }

        juce::PluginDescription editorPlugin, gainPlugin;
    };
}

TEST_F (PluginThumbnailScanChild, TheChildPicturesARealLV2EditorAndTheGenericEditor)
{
    auto lv2 = quorvelle_test::scanIntoKnownList ("LV2", quorvelle_test::lspCompressorURI);

    if (lv2.name.isEmpty())
        lv2 = quorvelle_test::scanIntoKnownList ("LV2", quorvelle_test::x42BalanceURI);

    if (lv2.name.isEmpty())
        GTEST_SKIP() << "neither lsp-plugins-lv2 nor x42-plugins is installed";

    PluginThumbnailScanRunner runner (listOf (lv2, gainPlugin));
    EXPECT_TRUE (runner.runModally (nullptr));

    ASSERT_EQ (responder.tasks.size(), 1u);
    EXPECT_EQ (responder.tasks[0].name, "Scanning for plugin thumbnails");

    // File names only, in the order made.
    EXPECT_EQ (runner.thumbnailFiles, juce::StringArray (imageFileNameOf (lv2), imageFileNameOf (gainPlugin)));

    // The real editor: a drawing of many colours, at most 512 on a side.
    const auto real = juce::ImageFileFormat::loadFrom (imageFileOf (lv2));
    ASSERT_TRUE (real.isValid()) << imageFileOf (lv2).getFullPathName();
    saveScreenshot (real, "thumbnail of " + lv2.name);
    EXPECT_TRUE (real.getWidth() == 512 || real.getHeight() == 512) << real.getBounds().toString();
    EXPECT_LE (juce::jmax (real.getWidth(), real.getHeight()), 512);
    EXPECT_GE (countColours (real), 8u) << log->getLines().joinIntoString ("\n");
    EXPECT_GT (countPixelsUnlike (real, real.getBounds(), real.getPixelAt (1, 1), 30), real.getWidth() * real.getHeight() / 50);

    // The plug-in without an editor of its own: the generic editor, its sliders drawn.
    const auto generic = juce::ImageFileFormat::loadFrom (imageFileOf (gainPlugin));
    ASSERT_TRUE (generic.isValid());
    saveScreenshot (generic, "thumbnail of the generic editor");
    EXPECT_GE (countColours (generic), 3u);

    // One child for the whole run.
    const auto lines = log->getLines();
    EXPECT_EQ (countLines (lines, "----- Launched Plugin Thumbnail Scan Process"), 1) << lines.joinIntoString ("\n");
    EXPECT_EQ (countLines (lines, "Added " + imageFileNameOf (lv2) + "  ["), 1);
    EXPECT_EQ (countLines (lines, "Added " + imageFileNameOf (gainPlugin) + "  ["), 1);
    EXPECT_EQ (lines[lines.size() - 1], "----- Ended Plugin Thumbnail Scan");
}

TEST_F (PluginThumbnailScanChild, APluginThatCrashesTheChildCostsOnlyItsOwnPicture)
{
    const auto crashing = describeCrashingPlugin();
    PluginThumbnailScanRunner runner (listOf (crashing, editorPlugin));
    EXPECT_TRUE (runner.runModally (nullptr));

    // The crashing plug-in has no picture; the next one has its own.
    EXPECT_EQ (runner.thumbnailFiles, juce::StringArray (imageFileNameOf (editorPlugin)));
    EXPECT_FALSE (imageFileOf (crashing).exists());
    const auto picture = juce::ImageFileFormat::loadFrom (imageFileOf (editorPlugin));
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (512, 320));   // 320 × 200 enlarged
    EXPECT_GT (countPixelsUnlike (picture, picture.getBounds(), testEditorMark, 10), 0);

    // It crashed its child and the one that tried again; a third took the next plug-in.
    const auto lines = log->getLines();
    EXPECT_EQ (countLines (lines, "*** ERROR: Plugin crashed:  " + crashing.createIdentifierString()), 2) << lines.joinIntoString ("\n");
    EXPECT_EQ (countLines (lines, "----- Launched Plugin Thumbnail Scan Process"), 3);
    EXPECT_EQ (countLines (lines, "Added " + imageFileNameOf (editorPlugin)), 1);
    EXPECT_EQ (countLines (lines, "Falling back"), 0);

    // This process goes on, and so does the next scan.
    PluginThumbnailScanRunner again (listOf (gainPlugin));
    EXPECT_TRUE (again.runModally (nullptr));
    EXPECT_EQ (again.thumbnailFiles, juce::StringArray (imageFileNameOf (gainPlugin)));
}

TEST_F (PluginThumbnailScanChild, AChildThatCannotStartLeavesTheWorkToThisProcessAndWarnsOnce)
{
    PluginThumbnailScanMasterProcess::childExecutableOverride = [this] { return temp.folder.getChildFile ("no such program"); };

    PluginThumbnailScanRunner runner (listOf (editorPlugin, gainPlugin));
    EXPECT_TRUE (runner.runModally (nullptr));
    EXPECT_EQ (runner.thumbnailFiles, juce::StringArray (imageFileNameOf (editorPlugin), imageFileNameOf (gainPlugin)));
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (imageFileOf (editorPlugin)).isValid());

    const auto lines = log->getLines();
    EXPECT_EQ (countLines (lines, "*** ERROR: Failed to launch thumbnail child process"), 2) << lines.joinIntoString ("\n");
    EXPECT_EQ (countLines (lines, "*** ERROR: Falling back to scanning in main process.."), 2);
    EXPECT_EQ (countLines (lines, "----- Launched"), 0);

    // One warning for the master that failed twice.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! responder.boxes.empty(); }));
    pump (100);
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (responder.boxes[0].title, "Plugin Scanning...");
    EXPECT_TRUE (responder.boxes[0].message.startsWith ("There are some problems in launching a child-process to scan for plugins."));
}

TEST_F (PluginThumbnailScanChild, AnEmptyListEndsAtOnceAndACancelledScanStartsNothing)
{
    const int linesBefore = log->getLines().size();
    PluginThumbnailScanRunner empty (listOf());
    EXPECT_TRUE (empty.runModally (nullptr));
    const auto lines = log->getLines();
    EXPECT_EQ (juce::StringArray (lines.begin() + linesBefore, lines.size() - linesBefore),
               juce::StringArray ("----- Ended Plugin Thumbnail Scan"));

    responder.cancelTasks = true;
    PluginThumbnailScanRunner cancelled (listOf (editorPlugin));
    EXPECT_FALSE (cancelled.runModally (nullptr));
    EXPECT_TRUE (cancelled.thumbnailFiles.isEmpty());
    EXPECT_FALSE (imageFileOf (editorPlugin).exists());
    EXPECT_EQ (countLines (log->getLines(), "----- Launched"), 0);
}

TEST_F (PluginThumbnailScanChild, TheChildAnswersRequestsWhateverTheirCaseAndIgnoresOnesItCannotRead)
{
    PluginThumbnailScanMasterProcess master;
    ASSERT_TRUE (master.launchIfNeeded());

    auto send = [&] (const juce::String& text)
    {
        return master.sendMessageToWorker ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });
    };

    auto request = [] (const juce::String& tag, int id, const juce::String& description)
    {
        juce::XmlElement e (tag);
        e.setAttribute ("id", id);
        e.setAttribute ("description", description);
        return e.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    };

    const auto editorXml = editorPlugin.createXml()->toString();
    ASSERT_TRUE (send (request ("scan", 5, editorXml)));
    ASSERT_TRUE (send (request ("SCAN", 6, "<PLUGIN name=")));
    ASSERT_TRUE (send ("not a message at all"));
    ASSERT_TRUE (send (request ("PING", 8, editorXml)));
    ASSERT_TRUE (send (request ("SCAN", 7, gainPlugin.createXml()->toString())));

    // The reader of the replies: a scan that is never run.
    PluginThumbnailScanRunner waiter (listOf());
    juce::StringArray files;
    EXPECT_TRUE (master.waitForReply (5, editorPlugin, waiter, files));
    EXPECT_TRUE (master.waitForReply (7, gainPlugin, waiter, files));
    EXPECT_EQ (files, juce::StringArray (imageFileNameOf (editorPlugin), imageFileNameOf (gainPlugin)));

    // Requests are handled in order: by now 6 and 8 would have been answered.
    waiter.signalJobShouldExit();
    EXPECT_FALSE (master.waitForReply (6, editorPlugin, waiter, files));
    EXPECT_FALSE (master.waitForReply (8, editorPlugin, waiter, files));
    EXPECT_EQ (countLines (log->getLines(), "Plugin scan cancelled"), 2);

    // A plug-in that cannot be made gets an answer without a picture.
    auto missing = gainPlugin;
    missing.fileOrIdentifier = temp.folder.getChildFile ("Missing.vst3").getFullPathName();
    missing.name = "Missing";
    ASSERT_TRUE (master.sendScanRequest (missing, 9));
    PluginThumbnailScanRunner waiter2 (listOf());
    EXPECT_TRUE (master.waitForReply (9, missing, waiter2, files));
    EXPECT_EQ (files.size(), 2);
    EXPECT_EQ (countLines (log->getLines(), "Unable to thumbnail " + missing.createIdentifierString() + "  ["), 1);
}

TEST (PluginThumbnailScanScreenTest, ThumbnailsAreMadeInAChildCopyOfTheApplication)
{
    if (! findProgram ("Xvfb").existsAsFile())
        GTEST_SKIP() << "Xvfb is not installed";

    expectChildTestsPass ("PluginThumbnailScanChild.*", "5 tests");
}
