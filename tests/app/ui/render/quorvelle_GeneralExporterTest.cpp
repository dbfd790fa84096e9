// The Render dialog: live preview renders through the engine's jobs, "Render" keeps the
// file, "Cancel" removes every file it rendered, typed target names are checked, and the
// rendered file holds the edit's tone (read back by ffprobe for FLAC).

#include "../../quorvelle_EditTabTestSupport.h"
#include "../edit/trackitems/quorvelle_AudioStripTestSupport.h"

#include <misc/LanguageManager.h>
#include <import/DroppedFileImport.h>
#include <ui/mainwindow/EditTab.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/render/GeneralExporter.h>
#include <ui/render/RenderDialogRows.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/export/quorvelle_RenderManager.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    void pumpMessages (int ms = 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    template <typename Condition>
    bool waitFor (Condition&& condition, int timeoutMs = 30000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition() && juce::Time::getMillisecondCounter() < end)
            pumpMessages();

        return condition();
    }

    /** Runs a program and gives what it printed (empty when it could not start). */
    juce::String runProgram (const juce::StringArray& arguments)
    {
        juce::ChildProcess p;

        if (! p.start (arguments))
            return {};

        auto out = p.readAllProcessOutput();
        p.waitForProcessToFinish (10000);
        return out;
    }

    constexpr double toneSeconds = 2.0;
    constexpr float tonePeakPerTrack = 0.05f;
}

class GeneralExporterTest : public DefaultSchemeAppTest
{
protected:
    void SetUp() override
    {
        DefaultSchemeAppTest::SetUp();
        projects.setUp (temp.folder.getChildFile ("projects"));
    }

    void TearDown() override
    {
        if (auto* dialog = GeneralExporter::getCurrentExporter())
        {
            dialog->closeButtonPressed();
            waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; });
        }

        content.reset();
        item = nullptr;
        projects.tearDown();
        DefaultSchemeAppTest::TearDown();
    }

    /** Opens an edit of the given number of tracks, each playing the same mono sine of
        441 Hz for the length (one clip at 0 s).
    */
    void openEdit (int numTracks, double seconds = toneSeconds)
    {
        item = createEditItem (*projects.project, "render");
        ASSERT_NE (item, nullptr);

        content = std::make_unique<MainWindowContent>();
        content->setSize (1000, 640);
        tab = content->showEdit (item);
        ASSERT_TRUE (waitUntilLoaded (tab));
        ASSERT_NE (tab->getEdit(), nullptr);

        // One file per track, placed at the start of the first track and the ones after it.
        juce::StringArray files;

        for (int i = 0; i < numTracks; ++i)
            files.add (writeSine (temp.folder.getChildFile ("tone" + juce::String (i) + ".wav"), { tonePeakPerTrack }, seconds)
                         .getFullPathName());

        tab->getViewState()->cursorPosition = 0.0;
        const auto clips = DroppedFileImport::importDroppedFiles (*tab->getViewState(), files, true, 1, false);
        ASSERT_EQ (clips.size(), numTracks);
    }

    /** Opens the dialog without waiting, for the tab's edit. */
    GeneralExporter& open()
    {
        GeneralExporter::showExporter (*tab->getViewState(), false);
        auto* dialog = GeneralExporter::getCurrentExporter();
        EXPECT_NE (dialog, nullptr);
        return *dialog;
    }

    static bool waitUntilIdle (GeneralExporter& dialog)
    {
        return waitFor ([&] { return dialog.getCurrentJob() == nullptr && ! dialog.isPreparing(); });
    }

    static void set (GeneralExporter& dialog, const char* caption, const juce::var& value)
    {
        dialog.setProperty (TRANS(caption), value);
    }

    /** Reads the rendered file: its length in seconds, channels and peak level. */
    struct Rendered { double seconds = 0; int channels = 0; float peak = 0; };

    static Rendered readBack (const juce::File& f)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));

        if (reader == nullptr)
            return {};

        Rendered r;
        r.seconds = (double) reader->lengthInSamples / reader->sampleRate;
        r.channels = (int) reader->numChannels;
        juce::Range<float> ranges[2];
        reader->readMaxLevels (0, reader->lengthInSamples, ranges, std::min (2, (int) reader->numChannels));
        r.peak = std::max (ranges[0].getEnd(), -ranges[0].getStart());
        return r;
    }

    EditTabProjects projects;
    ProjectItem::Ptr item;
    std::unique_ptr<MainWindowContent> content;
    juce::Component::SafePointer<EditTab> tab;
};

//==============================================================================
TEST_F (GeneralExporterTest, OpeningRendersTheEditAtOnceAndRenderKeepsTheFile)
{
    openEdit (2);
    auto& dialog = open();
    EXPECT_EQ (dialog.getName(), "Render");
    EXPECT_EQ (dialog.getButtonNames(), juce::StringArray (juce::String ("Cancel"), juce::String ("Render")));
    ASSERT_NE (dialog.getCurrentJob(), nullptr);   // live preview starts with the dialog

    const juce::File target (dialog.getProperty ("File").toString());
    EXPECT_EQ (target.getParentDirectory(), tab->getEdit()->getEditFile().getParentDirectory());
    EXPECT_TRUE (target.hasFileExtension ("wav"));

    ASSERT_TRUE (waitUntilIdle (dialog));
    EXPECT_TRUE (dialog.getJobMessage().isEmpty()) << dialog.getJobMessage();
    ASSERT_TRUE (target.existsAsFile());

    // Two tracks of the tone, summed, in stereo, as long as the edit.
    const auto r = readBack (target);
    EXPECT_NEAR (r.seconds, toneSeconds, 0.05);
    EXPECT_EQ (r.channels, 2);
    EXPECT_GT (r.peak, tonePeakPerTrack * 2 * 0.5f);
    EXPECT_LT (r.peak, tonePeakPerTrack * 2 * 1.5f);
    EXPECT_EQ (dialog.getRenderedFiles(), juce::Array<juce::File> ({ target }));

    // "Render" with nothing pending closes the dialog and keeps the file.
    dialog.okPressed();
    ASSERT_TRUE (waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; }));
    EXPECT_TRUE (target.existsAsFile());
}

TEST_F (GeneralExporterTest, CancelDuringARenderLeavesNoFileUnderTheTargetNameOrBesideIt)
{
    // Rendered at play speed, sixteen tracks of ten seconds take long enough to cancel.
    openEdit (16, 10.0);
    const auto folder = tab->getEdit()->getEditFile().getParentDirectory();
    const auto namesOf = [&folder]
    {
        juce::StringArray names;

        for (auto& f : folder.findChildFiles (juce::File::findFiles, false))
            names.add (f.getFileName());

        names.sort (false);
        return names;
    };

    const auto before = namesOf();
    auto& dialog = open();
    const juce::File target (dialog.getProperty ("File").toString());

    // The change cancels the preview that opening started and, a second later, renders again.
    set (dialog, "Render at 1x Play-Speed", true);
    ASSERT_TRUE (waitFor ([&] { return ! dialog.isPreparing() && dialog.getCurrentJob() != nullptr; }));
    auto* job = dialog.getCurrentJob();
    ASSERT_TRUE (waitFor ([job] { return job->getCurrentTaskProgress() > 0.05f; }));
    EXPECT_LT (job->getCurrentTaskProgress(), 0.9f);

    dialog.closeButtonPressed();
    ASSERT_TRUE (waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; }));
    EXPECT_FALSE (target.exists());
    EXPECT_EQ (namesOf(), before);
}

TEST_F (GeneralExporterTest, CancelAfterAPreviewDeletesTheFilesTheDialogRendered)
{
    openEdit (1);
    auto& dialog = open();
    ASSERT_TRUE (waitUntilIdle (dialog));
    const juce::File first (dialog.getProperty ("File").toString());
    ASSERT_TRUE (first.existsAsFile());

    // A change of target renders again (after the delay); the first file goes with it.
    set (dialog, "File", first.getSiblingFile ("second").getFullPathName());
    EXPECT_TRUE (dialog.isPreparing());
    EXPECT_FALSE (first.existsAsFile());
    dialog.timerCallback();
    ASSERT_TRUE (waitUntilIdle (dialog));
    const juce::File second (dialog.getProperty ("File").toString());
    EXPECT_EQ (second.getFileName(), "second.wav");
    ASSERT_TRUE (second.existsAsFile());

    dialog.closeButtonPressed();
    ASSERT_TRUE (waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; }));
    EXPECT_FALSE (second.existsAsFile());
}

TEST_F (GeneralExporterTest, RenderWhileAPreviewRunsShrinksTheDialogAndClosesWhenItSucceeds)
{
    openEdit (4);
    auto& dialog = open();
    ASSERT_NE (dialog.getCurrentJob(), nullptr);
    const juce::File target (dialog.getProperty ("File").toString());

    dialog.okPressed();
    EXPECT_TRUE (dialog.isClosingWhenRendered());
    EXPECT_EQ (dialog.getButtonNames(), juce::StringArray (juce::String ("Cancel")));

    ASSERT_TRUE (waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; }));
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_NEAR (readBack (target).seconds, toneSeconds, 0.05);
}

TEST_F (GeneralExporterTest, AFlacRenderIsReadBackByAnotherProgram)
{
    openEdit (16);
    auto& dialog = open();
    set (dialog, "Format", "FLAC file");
    EXPECT_EQ (dialog.getProperty ("Format").toString(), "FLAC file");
    EXPECT_TRUE (dialog.isPreparing());
    dialog.timerCallback();
    ASSERT_TRUE (waitUntilIdle (dialog));

    const juce::File target (dialog.getProperty ("File").toString());
    ASSERT_TRUE (target.hasFileExtension ("flac")) << target.getFullPathName();
    ASSERT_TRUE (target.existsAsFile());

    // ffprobe reads the stream: FLAC, two channels, the edit's length.
    const auto probe = runProgram ({ "ffprobe", "-v", "error", "-show_entries", "stream=codec_name,channels,duration",
                                     "-of", "default=noprint_wrappers=1", target.getFullPathName() });
    ASSERT_TRUE (probe.isNotEmpty()) << "ffprobe did not run";
    EXPECT_TRUE (probe.contains ("codec_name=flac")) << probe;
    EXPECT_TRUE (probe.contains ("channels=2")) << probe;
    const double duration = probe.fromFirstOccurrenceOf ("duration=", false, false).getDoubleValue();
    EXPECT_NEAR (duration, toneSeconds, 0.05) << probe;

    // Sixteen tracks of the tone at 0.05, each through a centred pan (-3 dB), sum to a
    // peak of about 0.57.
    const auto r = readBack (target);
    EXPECT_NEAR (r.peak, tonePeakPerTrack * 16 * juce::Decibels::decibelsToGain (-3.0f), 0.03f);

    dialog.okPressed();
    ASSERT_TRUE (waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; }));
    EXPECT_TRUE (target.existsAsFile());
}

TEST_F (GeneralExporterTest, OptionsThatDoNotChangeTheFileLeaveTheRunningRenderAlone)
{
    const struct { const char* caption; bool needsRerender; } cases[] =
    {
        { "Add to Library", false }, { "Reverse", false }, { "Add Render Options", false },
        { "Sample Rate", true }, { "File", true }, { "Normalise", true }, { "Tracks to Render", true },
        { "Render Automatically", false }, { "Nonsense", false },
    };

    for (auto& c : cases)
        EXPECT_EQ (GeneralExporter::isPropertyThatNeedsRerender (c.caption), c.needsRerender) << c.caption;

    EXPECT_FALSE (GeneralExporter::isRenderOptionsProperty ("Render Automatically"));
    EXPECT_TRUE (GeneralExporter::isRenderOptionsProperty ("Reverse"));

    openEdit (1);
    auto& dialog = open();
    juce::ReferenceCountedObjectPtr<RenderManager::Job> job (dialog.getCurrentJob());
    ASSERT_NE (job, nullptr);

    set (dialog, "Add to Library", true);
    EXPECT_EQ (dialog.getCurrentJob(), job.get());
    EXPECT_FALSE (dialog.isPreparing());

    // Turning the live preview off leaves the render running; on again it waits its second.
    set (dialog, "Render Automatically", false);
    EXPECT_EQ (dialog.getCurrentJob(), job.get());
    ASSERT_TRUE (waitUntilIdle (dialog));
    set (dialog, "Render Automatically", true);
    EXPECT_TRUE (dialog.isPreparing());
}

TEST_F (GeneralExporterTest, TypedTargetNamesAreCleanedOrRefusedWithAMessage)
{
    RenderOptions options;
    options.format = (int) RenderOptions::wav;
    const auto folder = temp.folder.getChildFile ("renders");
    ASSERT_TRUE (folder.createDirectory());
    options.destFile = folder.getChildFile ("first.wav");

    const juce::String longName = juce::String::repeatedString ("x", 300);

    const struct { juce::String typed; juce::String expectedName; bool message; } cases[] =
    {
        { "mix", "mix.wav", false },
        { "mix/../../etc", "mix....wav", true },     // the "/" go and the name stays in the folder
        { longName, juce::String::repeatedString ("x", 128) + ".wav", true },
        { folder.getChildFile (longName + ".wav").getFullPathName(), juce::String::repeatedString ("x", 251) + ".wav", true },
        { folder.getChildFile ("take.wav").getFullPathName(), "take.wav", false },
    };

    for (auto& c : cases)
    {
        const auto message = GeneralExporter::setDestinationFromText (options, c.typed);
        EXPECT_EQ (options.destFile.getFileName(), c.expectedName) << c.typed;
        EXPECT_EQ (options.destFile.getParentDirectory(), folder) << c.typed;
        EXPECT_EQ (message.isNotEmpty(), c.message) << c.typed << ": " << message;
        EXPECT_LE (options.destFile.getFileName().getNumBytesAsUTF8(), 255u);
    }

    // Refused: the target stays what it was and the message says why.
    const auto kept = options.destFile;

    for (auto& refused : { juce::String ("/tmp/renders/../../etc/passwd"), juce::String (".."), juce::String ("  ") })
    {
        const auto message = GeneralExporter::setDestinationFromText (options, refused);
        EXPECT_TRUE (message.isNotEmpty()) << refused;
        EXPECT_EQ (options.destFile, kept) << refused;
    }

    // Through the dialog, the message is shown.
    openEdit (1);
    auto& dialog = open();
    set (dialog, "File", "a/b");
    ASSERT_FALSE (responder.boxes.empty());
    EXPECT_TRUE (responder.boxes.back().message.contains ("\"ab.wav\"")) << responder.boxes.back().message;
    EXPECT_EQ (juce::File (dialog.getProperty ("File").toString()).getFileName(), "ab.wav");
}

TEST_F (GeneralExporterTest, TheProgressErrorAndSpinnerRowsShowTheDialogsState)
{
    openEdit (1);
    auto& dialog = open();
    auto* pane = dynamic_cast<DialogueContentPane*> (dialog.getContentComponent());
    ASSERT_NE (pane, nullptr);

    ThumbnailProgressComp* progress = nullptr;
    PreparingPropertyComp* preparing = nullptr;

    for (auto* c : pane->propertyPanel.getChildren())
    {
        if (auto* p = dynamic_cast<ThumbnailProgressComp*> (c))  progress = p;
        if (auto* p = dynamic_cast<PreparingPropertyComp*> (c))  preparing = p;
    }

    ASSERT_NE (progress, nullptr);
    ASSERT_NE (preparing, nullptr);

    ASSERT_TRUE (waitUntilIdle (dialog));
    ASSERT_TRUE (waitFor ([&] { return progress->getShownText().startsWith ("Export Complete"); }, 5000))
        << progress->getShownText();
    EXPECT_DOUBLE_EQ (progress->getShownProgress(), 1.0);

    // A change shows the spinner until the delayed render starts.
    EXPECT_FALSE (preparing->getSpinner().isVisible());
    set (dialog, "Dithering Enabled", true);
    EXPECT_TRUE (preparing->getSpinner().isVisible());
    EXPECT_LE (preparing->getSpinner().getWidth(), 25);
    dialog.timerCallback();
    EXPECT_FALSE (preparing->getSpinner().isVisible());
}
