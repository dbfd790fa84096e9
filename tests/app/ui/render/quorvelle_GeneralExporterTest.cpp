// The Render dialog: live preview renders through the engine's jobs, "Render" keeps the
// file, "Cancel" removes every file it rendered, typed target names are checked, and the
// rendered file holds the edit's tone (read back by ffprobe for FLAC).

#include "../../quorvelle_EditTabTestSupport.h"
#include "../edit/trackitems/quorvelle_AudioStripTestSupport.h"
#include "../edit/quorvelle_ClipEffectsTestSupport.h"
#include "quorvelle_RenderReadBack.h"

#include <misc/LanguageManager.h>
#include <import/DroppedFileImport.h>
#include <import/Import.h>
#include <ui/mainwindow/EditTab.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/render/GeneralExporter.h>
#include <ui/render/RenderDialogRows.h>
#include <ui/render/ID3Dialog.h>
#include <projects/AddToLibraryDialog.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/model/edit/quorvelle_EditProjectServices.h>
#include <ui/LookAndFeelInstances.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/export/quorvelle_RenderManager.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_FakeAudioDevice.h>

#include <map>


using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Runs the message loop on the test's own thread, where timers, posted messages and the
    // dialog's deletion are delivered. Sleeping instead would hold all of that back.
    void pumpExporterMessages (int ms = 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    // Pumps messages until the condition holds or the time is up, and says whether it held. The
    // condition is tested before the first pump and once more at the end, so one that comes true
    // during the last pump still counts. It runs many times and must have no side effects.
    template <typename Condition>
    bool waitFor (Condition&& condition, int timeoutMs = 30000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition() && juce::Time::getMillisecondCounter() < end)
            pumpExporterMessages();

        return condition();
    }

    /** A mono 32-bit WAV file that rises evenly from silence to 0.4 over the length. */
    juce::File writeRampFile (const juce::File& file, double seconds)
    {
        constexpr double rate = 44100.0;
        const int frames = (int) (seconds * rate);
        juce::AudioBuffer<float> ramp (1, frames);

        // Frame i gets 0.4 * i / frames, so one second runs from 0 at frame 0 to just below 0.4 at
        // frame 44099. The steady rise gives each end of the file a level of its own, which is
        // what the reverse test needs to tell forwards from backwards.
        for (int i = 0; i < frames; ++i)
            ramp.setSample (0, i, 0.4f * (float) i / (float) frames);

        // A juce::FileOutputStream begins at the end of a file that exists, so an older one has to
        // go first or the new WAV data would follow it.
        file.deleteFile();
        juce::WavAudioFormat wav;
        // The writer takes over the stream and completes the file when it is destroyed, which
        // happens as this function returns. The caller therefore gets a finished file.
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 32, {}, 0));
        EXPECT_NE (w, nullptr);

        if (w != nullptr)
            EXPECT_TRUE (w->writeFromAudioSampleBuffer (ramp, 0, frames));

        return file;
    }

    constexpr double toneSeconds = 2.0;
    // Low enough for sixteen tracks to sum without clipping: 16 * 0.05 = 0.8 even before the pan
    // takes its 3 dB.
    constexpr float tonePeakPerTrack = 0.05f;
}

// The fixture of the export tests: a project in the temporary folder, an edit opened in a real
// window content, and the one current render dialog on top of it. A test normally calls openEdit,
// then open, then changes properties, waits with waitUntilIdle and ends the dialog with okPressed
// or closeButtonPressed.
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
        // A test that stops at a failed ASSERT leaves its dialog open. The dialog works on the
        // edit, so it is closed and its deletion awaited before the content goes.
        if (auto* dialog = GeneralExporter::getCurrentExporter())
        {
            dialog->closeButtonPressed();
            waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; });
        }

        // The order matters: the content with its tab goes first, then the reference to the
        // project item, then the devices, and the projects last.
        content.reset();
        item = nullptr;
        devices.reset();
        projects.tearDown();
        DefaultSchemeAppTest::TearDown();
    }

    /** Opens an edit of the given number of tracks, each playing the same mono sine of
        441 Hz for the length (one clip at 0 s), or what writeTrackFile writes into the
        file it is given.
    */
    void openEdit (int numTracks, double seconds = toneSeconds,
                   const std::function<juce::File (const juce::File&, double seconds)>& writeTrackFile = {})
    {
        item = createEditItem (*projects.project, "render");
        ASSERT_NE (item, nullptr);

        tab = showEditInNewContent (content, item);
        ASSERT_TRUE (tab != nullptr);

        // One file per track, placed at the start of the first track and the ones after it.
        juce::StringArray files;

        for (int i = 0; i < numTracks; ++i)
        {
            // One file for each track number, so that no track's audio overwrites another's.
            const auto file = temp.folder.getChildFile ("tone" + juce::String (i) + ".wav");
            files.add ((writeTrackFile ? writeTrackFile (file, seconds) : writeSine (file, { tonePeakPerTrack }, seconds))
                         .getFullPathName());
        }

        // The clips are expected to begin at 0 s, so the cursor is moved there before the import.
        tab->getViewState()->cursorPosition = 0.0;
        UserSettings::getInstance().setString (Import::importModeSetting, "2");   // the tones stay where they are
        UserSettings::getInstance().setString (Import::tempoDetectSetting, "2");  // and keep the edit's tempo
        const auto clips = DroppedFileImport::importDroppedFiles (*tab->getViewState(), files, true, 1, false);
        ASSERT_EQ (clips.size(), numTracks);

        // A clip added to an open edit fills its loop information from its file a moment
        // after it is made: a test that saves the edit and then watches it for changes
        // waits for that first.
        ASSERT_TRUE (waitFor ([&]
        {
            for (auto* c : clips)
                if (auto* audio = dynamic_cast<AudioClipBase*> (c); audio != nullptr && audio->getLoopInfoNumBeats() <= 0.0)
                    return false;

            return true;
        }));
    }

    /** Opens the dialog without waiting, for the tab's edit. */
    GeneralExporter& open()
    {
        // The reference handed back is valid until the dialog closes. The dialog deletes itself
        // some time after okPressed or closeButtonPressed, so tests wait for getCurrentExporter()
        // to become null and do not touch the reference after that.
        GeneralExporter::showExporter (*tab->getViewState(), false);
        auto* dialog = GeneralExporter::getCurrentExporter();
        EXPECT_NE (dialog, nullptr);
        return *dialog;
    }

    static bool waitUntilIdle (GeneralExporter& dialog)
    {
        // Both halves are needed. After a change there is a delay in which the old job is gone and
        // the new one has not started; looking at the job alone would take that gap for the end of
        // the render.
        return waitFor ([&] { return dialog.getCurrentJob() == nullptr && ! dialog.isPreparing(); });
    }

    static void set (GeneralExporter& dialog, const char* caption, const juce::var& value)
    {
        // Goes in by the row's translated caption, the same name under which the dialog's
        // properties are set.
        dialog.setProperty (TRANS(caption), value);
    }

    static RenderedAudio readBack (const juce::File& f)   { return readRenderedAudio (f); }

    /** For one file and for a file per track, on an edit of two tracks: opens the dialog
        over older exports under the names a render of its options writes (the targets:
        the target, or with separate files, turned on and rendered at once, one per track,
        "<target's name> - <track's name>"), runs the check with the dialog, the targets
        and their folder, and closes the dialog and removes the targets afterwards.
    */
    void checkOverOlderExports (const std::function<void (GeneralExporter&, const juce::Array<juce::File>&, const juce::File&)>& check)
    {
        openEdit (2);
        const auto folder = tab->getEdit()->getEditFile().getParentDirectory();

        for (bool separateTracks : { false, true })
        {
            SCOPED_TRACE (separateTracks ? "a file for each track" : "one file");
            auto& dialog = open();
            // Read before the separate files are turned on, while it still is the plain target
            // from which the names of the track files are made.
            const juce::File target (dialog.getProperty ("File").toString());
            juce::Array<juce::File> targets;

            if (! separateTracks)
                targets.add (target);
            else
                for (auto* t : tab->getEdit()->getTracksOfType<AudioTrack>())
                    targets.add (target.getSiblingFile (target.getFileNameWithoutExtension() + " - " + t->getName() + target.getFileExtension()));

            // The older exports are text, not audio, so a replaced one is easy to tell: its bytes
            // change and it can be read back as sound.
            for (auto& f : targets)
                EXPECT_TRUE (f.replaceWithText ("an older export of " + f.getFileName()));

            if (separateTracks)
            {
                set (dialog, "Render Each Track to a Separate File", true);
                // Calling the timer's callback by hand starts the delayed render now, instead of
                // after its second of waiting.
                dialog.timerCallback();
            }

            check (dialog, targets, folder);

            // Asks for the current dialog again instead of using the reference from above. The
            // check may have closed it, which leaves that reference dangling, or may have returned
            // early from a failed ASSERT with the dialog still open.
            if (auto* left = GeneralExporter::getCurrentExporter())
            {
                left->closeButtonPressed();
                waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; });
            }

            // The second turn opens a dialog on the same folder and has to find it without the
            // files of the first.
            for (auto& f : targets)
                f.deleteFile();
        }
    }

    EditTabProjects projects;
    // Reference counted, and released in TearDown before the projects are taken down.
    ProjectItem::Ptr item;
    std::unique_ptr<MainWindowContent> content;
    // The tab belongs to the content. A SafePointer turns null when the tab is deleted, so
    // TearDown does not have to clear it.
    juce::Component::SafePointer<EditTab> tab;
    // Stays null except in the two sample rate tests, which put a fake audio device behind it.
    std::unique_ptr<DeviceManager> devices;
};

//==============================================================================
TEST_F (GeneralExporterTest, OpeningRendersTheEditAtOnceAndRenderKeepsTheFile)
{
    openEdit (2);
    auto& dialog = open();
    EXPECT_EQ (dialog.getName(), "Render");
    EXPECT_EQ (dialog.getButtonNames(), juce::StringArray (juce::String ("Cancel"), juce::String ("Render")));
    // Checked before any message is pumped, as the job may finish as soon as the loop runs.
    ASSERT_NE (dialog.getCurrentJob(), nullptr);   // live preview starts with the dialog

    const juce::File target (dialog.getProperty ("File").toString());
    EXPECT_EQ (target.getParentDirectory(), tab->getEdit()->getEditFile().getParentDirectory());
    EXPECT_TRUE (target.hasFileExtension ("wav"));

    ASSERT_TRUE (waitUntilIdle (dialog));
    EXPECT_TRUE (dialog.getJobMessage().isEmpty()) << dialog.getJobMessage();
    ASSERT_EQ (dialog.getRenderedFiles().size(), 1);
    const auto preview = dialog.getRenderedFiles()[0];
    EXPECT_EQ (preview.getFileName(), target.getFileName());
    EXPECT_FALSE (target.exists()) << "the preview is not the export";

    // Two tracks of the tone, summed, in stereo, as long as the edit.
    const auto r = readBack (preview);
    EXPECT_NEAR (r.seconds, toneSeconds, 0.05);
    EXPECT_EQ (r.channels, 2);
    // Two tracks of 0.05 give 0.1 before the pan, so the peak has to lie between 0.05 and 0.15.
    // With the centred pan at -3 dB the sum is about 0.071, while one track alone would reach
    // about 0.035 and fail.
    EXPECT_GT (r.peaks[0], tonePeakPerTrack * 2 * 0.5f);
    EXPECT_LT (r.peaks[0], tonePeakPerTrack * 2 * 1.5f);

    // "Render" with nothing pending saves the preview under the target's name, asking
    // nothing of a name that is free, and closes the dialog.
    juce::MemoryBlock previewBytes;
    // Read before "Render", because the preview no longer exists afterwards. Equal bytes show that
    // the preview itself was saved and not a second render.
    ASSERT_TRUE (preview.loadFileAsData (previewBytes));
    dialog.okPressed();
    ASSERT_TRUE (waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; }));
    EXPECT_TRUE (responder.boxes.empty());
    juce::MemoryBlock saved;
    ASSERT_TRUE (target.loadFileAsData (saved));
    EXPECT_TRUE (saved == previewBytes);
    EXPECT_FALSE (preview.exists());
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

    // Taken before the dialog opens, so a temporary file it left beside the target would show up
    // as an extra name, hidden or not.
    const auto before = namesOf();
    auto& dialog = open();
    const juce::File target (dialog.getProperty ("File").toString());

    // The change cancels the preview that opening started and, a second later, renders again.
    set (dialog, "Render at 1x Play-Speed", true);
    // The first preview's job may still be there right after the change, and during the delay
    // there is none. Waiting for "not preparing" and a job together gets hold of the second
    // render.
    ASSERT_TRUE (waitFor ([&] { return ! dialog.isPreparing() && dialog.getCurrentJob() != nullptr; }));
    auto* job = dialog.getCurrentJob();
    // At play speed ten seconds of audio take about ten seconds, so 5 percent is reached after
    // half a second. The check below 90 percent makes sure that the close comes in the middle of
    // the render and not after it.
    ASSERT_TRUE (waitFor ([job] { return job->getCurrentTaskProgress() > 0.05f; }));
    EXPECT_LT (job->getCurrentTaskProgress(), 0.9f);

    dialog.closeButtonPressed();
    ASSERT_TRUE (waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; }));
    EXPECT_FALSE (target.exists());
    EXPECT_EQ (namesOf(), before);
}

TEST_F (GeneralExporterTest, CancelAfterAPreviewDeletesThePreviewsTheDialogRendered)
{
    openEdit (1);
    auto& dialog = open();
    ASSERT_TRUE (waitUntilIdle (dialog));
    const juce::File target (dialog.getProperty ("File").toString());
    ASSERT_EQ (dialog.getRenderedFiles().size(), 1);
    const auto first = dialog.getRenderedFiles()[0];
    ASSERT_TRUE (first.existsAsFile());

    // A change of target renders again (after the delay); the first preview goes with it.
    set (dialog, "File", target.getSiblingFile ("second").getFullPathName());
    EXPECT_TRUE (dialog.isPreparing());
    EXPECT_FALSE (first.exists());
    EXPECT_TRUE (dialog.getRenderedFiles().isEmpty());
    // Skips the delay. The name was typed without an extension, and the format's own is added:
    // "second" becomes "second.wav".
    dialog.timerCallback();
    ASSERT_TRUE (waitUntilIdle (dialog));
    ASSERT_EQ (dialog.getRenderedFiles().size(), 1);
    const auto second = dialog.getRenderedFiles()[0];
    EXPECT_EQ (second.getFileName(), "second.wav");
    ASSERT_TRUE (second.existsAsFile());

    dialog.closeButtonPressed();
    ASSERT_TRUE (waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; }));
    EXPECT_FALSE (second.exists());
    // The preview lies two levels below the folder checked here, so this covers the folders made
    // for it as well as the file.
    EXPECT_FALSE (second.getParentDirectory().getParentDirectory().exists()) << "the dialog's preview folder stays behind";
    EXPECT_FALSE (target.exists());
    EXPECT_FALSE (target.getSiblingFile ("second.wav").exists());
}

namespace
{
    /** Every file of the folder, hidden ones included, with its bytes. */
    std::map<juce::String, juce::MemoryBlock> contentsOf (const juce::File& folder)
    {
        // A map is ordered by file name, so two snapshots compare equal whatever order the
        // directory is listed in, and differ as soon as a name or a byte does.
        std::map<juce::String, juce::MemoryBlock> files;

        for (auto& f : folder.findChildFiles (juce::File::findFiles, false))
        {
            juce::MemoryBlock bytes;
            f.loadFileAsData (bytes);
            files[f.getFileName()] = bytes;
        }

        return files;
    }

    // The names alone, for the check after an export, where the contents are meant to change but
    // no file may be added or lost.
    juce::StringArray namesIn (const std::map<juce::String, juce::MemoryBlock>& files)
    {
        juce::StringArray names;

        for (auto& entry : files)
            names.add (entry.first);

        return names;
    }

    // Text for the failure messages, with sizes, such as "mix.wav (2048)", so that a changed file
    // can be told from an added one.
    juce::String namesOf (const std::map<juce::String, juce::MemoryBlock>& files)
    {
        juce::StringArray names;

        for (auto& [name, bytes] : files)
            names.add (name + " (" + juce::String ((int) bytes.getSize()) + ")");

        return names.joinIntoString (", ");
    }
}

TEST_F (GeneralExporterTest, PreviewsAndCancelLeaveTheTargetFolderAsItWasBeforeTheDialogOpened)
{
    // The preview never touches the older exports, and neither does "Cancel", which
    // leaves the folder as it was.
    checkOverOlderExports ([&] (GeneralExporter& dialog, const juce::Array<juce::File>& targets, const juce::File& folder)
    {
        // The older exports are already in the folder here, so the comparisons cover their bytes
        // as well as their names.
        const auto before = contentsOf (folder);
        ASSERT_TRUE (waitUntilIdle (dialog));
        EXPECT_TRUE (dialog.getJobMessage().isEmpty()) << dialog.getJobMessage();
        ASSERT_EQ (dialog.getRenderedFiles().size(), targets.size());
        EXPECT_TRUE (contentsOf (folder) == before) << "after the preview: " << namesOf (contentsOf (folder));

        // The preview lies outside the folder and holds the render.
        for (auto& f : dialog.getRenderedFiles())
        {
            EXPECT_FALSE (f.isAChildOf (folder)) << f.getFullPathName();
            EXPECT_NEAR (readBack (f).seconds, toneSeconds, 0.05) << f.getFullPathName();
        }

        // A copy of the list, because the dialog and its own list are gone by the time the files
        // are checked.
        const auto previews = dialog.getRenderedFiles();
        dialog.closeButtonPressed();
        ASSERT_TRUE (waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; }));
        EXPECT_TRUE (contentsOf (folder) == before) << "after Cancel: " << namesOf (contentsOf (folder));

        for (auto& f : previews)
            EXPECT_FALSE (f.exists()) << f.getFullPathName();
    });
}

TEST_F (GeneralExporterTest, RenderOverOlderFilesAsksNamingThemAndReplacesThemOnlyOnYes)
{
    checkOverOlderExports ([&] (GeneralExporter& dialog, const juce::Array<juce::File>& targets, const juce::File& folder)
    {
        ASSERT_TRUE (waitUntilIdle (dialog));
        const auto before = contentsOf (folder);

        // "Cancel" in the question: nothing is replaced and the dialog stays as it was.
        responder.boxes.clear();
        responder.okCancelAnswers = { false };
        dialog.okPressed();
        // One question covers the whole export: with a file for each track, both names have to
        // appear in this single message.
        ASSERT_EQ (responder.boxes.size(), 1u);
        EXPECT_EQ (responder.boxes[0].kind, TestResponder::Box::Kind::okCancel);

        for (auto& f : targets)
            EXPECT_TRUE (responder.boxes[0].message.contains (f.getFileName())) << responder.boxes[0].message;

        // Gives a close or a render that was wrongly started time to happen before the dialog is
        // checked.
        pumpExporterMessages (100);
        ASSERT_EQ (GeneralExporter::getCurrentExporter(), &dialog);
        EXPECT_FALSE (dialog.isClosingWhenRendered());
        EXPECT_EQ (dialog.getButtonNames(), juce::StringArray (juce::String ("Cancel"), juce::String ("Render")));
        EXPECT_TRUE (contentsOf (folder) == before) << namesOf (contentsOf (folder));

        // Yes: the render replaces every one of them, and nothing else is left beside them.
        responder.okCancelAnswers = { true };
        dialog.okPressed();
        ASSERT_TRUE (waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; }));
        // The first question is still in the list, so two boxes mean that exactly one more was
        // shown.
        EXPECT_EQ (responder.boxes.size(), 2u);
        EXPECT_EQ (namesIn (contentsOf (folder)), namesIn (before));

        // The files held text before. Reading two seconds of audio from each shows that it really
        // was replaced.
        for (auto& f : targets)
            EXPECT_NEAR (readBack (f).seconds, toneSeconds, 0.05) << f.getFullPathName();
    });
}

TEST_F (GeneralExporterTest, RenderOverAFileKeptByAnEarlierDialogAsksAgain)
{
    openEdit (1);
    auto& first = open();
    ASSERT_TRUE (waitUntilIdle (first));
    const juce::File target (first.getProperty ("File").toString());
    first.okPressed();
    ASSERT_TRUE (waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; }));
    EXPECT_TRUE (responder.boxes.empty()) << "a render to a new file asks nothing";
    ASSERT_TRUE (target.existsAsFile());

    juce::MemoryBlock kept;
    ASSERT_TRUE (target.loadFileAsData (kept));

    // The next dialog renders the same edit again: "Cancel" in the question keeps the file.
    auto& second = open();
    ASSERT_TRUE (waitUntilIdle (second));
    responder.okCancelAnswers = { false };
    second.okPressed();
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_TRUE (responder.boxes[0].message.contains (target.getFileName())) << responder.boxes[0].message;
    second.closeButtonPressed();
    ASSERT_TRUE (waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; }));

    // Compared byte by byte, since a fresh render of the same edit would have the same length and
    // tone and could pass a looser check.
    juce::MemoryBlock after;
    ASSERT_TRUE (target.loadFileAsData (after));
    EXPECT_TRUE (after == kept);
}

TEST_F (GeneralExporterTest, RenderWhileAPreviewRunsShrinksTheDialogAndClosesWhenItSucceeds)
{
    openEdit (4);
    auto& dialog = open();
    ASSERT_NE (dialog.getCurrentJob(), nullptr);
    const juce::File target (dialog.getProperty ("File").toString());

    // Pressed before any message is pumped, while the job checked above is still the current one.
    // The press does not save yet: it marks the dialog to close once the render succeeds, and
    // "Cancel" is the one button left.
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

    // Read after the change of format, because the target's extension follows it.
    const juce::File target (dialog.getProperty ("File").toString());
    ASSERT_TRUE (target.hasFileExtension ("flac")) << target.getFullPathName();
    dialog.okPressed();
    ASSERT_TRUE (waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; }));
    ASSERT_TRUE (target.existsAsFile());

    // ffprobe reads the stream: FLAC, two channels, the edit's length.
    const auto probe = probeStream (target);
    ASSERT_TRUE (probe.isNotEmpty()) << "ffprobe did not run";
    EXPECT_TRUE (probe.contains ("codec_name=flac")) << probe;
    EXPECT_TRUE (probe.contains ("channels=2")) << probe;
    // ffprobe writes lines of the form name=value. The text after "duration=" starts with the
    // number, and getDoubleValue stops where the number ends.
    const double duration = probe.fromFirstOccurrenceOf ("duration=", false, false).getDoubleValue();
    EXPECT_NEAR (duration, toneSeconds, 0.05) << probe;

    // Sixteen tracks of the tone at 0.05, each through a centred pan (-3 dB), sum to a
    // peak of about 0.57.
    const auto r = readBack (target);
    EXPECT_NEAR (r.peaks[0], tonePeakPerTrack * 16 * juce::Decibels::decibelsToGain (-3.0f), 0.03f);
}

TEST_F (GeneralExporterTest, ReverseSavesTheRenderTurnedRoundInTheChosenFormat)
{
    // A ramp instead of the sine: a sine looks much the same in both directions, while the ramp
    // starts quiet and ends loud.
    openEdit (1, 1.0, writeRampFile);

    struct Case { const char* format; const char* extensions; int bits; };
    const Case cases[] = { { "WAV file", "wav", 32 }, { "AIFF file", "aif;aiff", 24 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.format);
        auto& dialog = open();
        // The changes share one delay, so the single timerCallback below renders with all of them.
        // "Reverse" is set to false explicitly because the first pass ends with it on, and the
        // next dialog may start from the stored choice.
        set (dialog, "Format", c.format);
        set (dialog, "Sample Size", juce::String (c.bits));
        set (dialog, "Reverse", false);
        dialog.timerCallback();
        ASSERT_TRUE (waitUntilIdle (dialog));
        ASSERT_EQ (dialog.getRenderedFiles().size(), 1);
        const auto forward = readWaveChannel0 (dialog.getRenderedFiles()[0]);
        const int n = (int) forward.size();
        // One second holds at least 44100 frames at the usual rates, so the fixed frames 100 and
        // 777 used below lie well inside the file.
        ASSERT_GT (n, 40000);

        // The ramp rises in the preview.
        EXPECT_LT (std::abs (forward[100]), std::abs (forward[(size_t) n - 100]));

        // Turning the option on renders nothing again: the preview is what is turned round.
        set (dialog, "Reverse", true);
        // The reversal is done when the file is saved, so neither a job nor a delay may start here
        // and the preview must stay.
        EXPECT_EQ (dialog.getCurrentJob(), nullptr);
        EXPECT_FALSE (dialog.isPreparing());
        EXPECT_EQ (dialog.getRenderedFiles().size(), 1);

        const juce::File target (dialog.getProperty ("File").toString());
        ASSERT_TRUE (target.hasFileExtension (c.extensions)) << target.getFullPathName();
        dialog.okPressed();
        ASSERT_TRUE (waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; }));
        ASSERT_TRUE (target.existsAsFile());

        // The saved file is the preview backwards, sample for sample, in the chosen format
        // and sample size.
        {
            // In a block of its own, so the reader lets go of the file before it is read again and
            // deleted.
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (target));
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->getFormatName(), c.format);
            EXPECT_EQ ((int) reader->bitsPerSample, c.bits);
        }

        const auto saved = readWaveChannel0 (target);
        ASSERT_EQ ((int) saved.size(), n);

        // Saved frame i is preview frame n - 1 - i: frame 0 holds the last one and frame 777 holds
        // n - 778. Both ends and their neighbours are among the frames, so a shift by one shows.
        // The samples have to be equal, not merely close, as turning them round in the same sample
        // size loses nothing.
        for (int i : { 0, 1, 777, n / 2, n - 2, n - 1 })
            EXPECT_EQ (saved[(size_t) i], forward[(size_t) (n - 1 - i)]) << "frame " << i;

        EXPECT_GT (std::abs (saved[100]), std::abs (saved[(size_t) n - 100])) << "the ramp falls";
        target.deleteFile();
    }
}

TEST_F (GeneralExporterTest, ANoteRendersReverseSwitchLiesBesideRenderAutomaticallyAndTakesAClick)
{
    openEdit (1);
    GeneralExporter::RenderRequest request;
    request.options = RenderOptions::forEditRender (*tab->getEdit());
    request.options->type = (int) RenderOptions::selectedMidiNotes;
    request.useUserDefaults = false;

    // The dialog goes before the request it reads, whatever happens below.
    struct Closer
    {
        // Locals are destroyed in reverse order, so closeFirst has to stay declared after request.
        // The dialog holds a pointer to the request, and a failed ASSERT would otherwise destroy
        // it under an open dialog.
        ~Closer()
        {
            if (auto* d = GeneralExporter::getCurrentExporter())
            {
                d->closeButtonPressed();
                waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; });
            }
        }
    } closeFirst;

    GeneralExporter::showExporter (*tab->getViewState(), false, &request);
    auto* dialog = GeneralExporter::getCurrentExporter();
    ASSERT_NE (dialog, nullptr);
    auto* pane = dynamic_cast<DialogueContentPane*> (dialog->getContentComponent());
    ASSERT_NE (pane, nullptr);

    // Indexes the rows by their caption, so that the places of two of them can be compared without
    // relying on the order of the children.
    std::map<juce::String, PropertyComp*> rows;

    for (auto* c : pane->propertyPanel.getChildren())
        if (auto* row = dynamic_cast<PropertyComp*> (c))
            rows[row->propertyID.text] = row;

    ASSERT_EQ (rows.count ("Reverse"), 1u);
    ASSERT_EQ (rows.count ("Render Automatically"), 1u);
    auto* reverse = rows["Reverse"];
    auto* autoRender = rows["Render Automatically"];
    // The two share a row of the grid: the live preview switch covers columns 12 to 17, and
    // "Reverse" begins at 12 + 6 = 18.
    EXPECT_EQ (reverse->gridY, autoRender->gridY);
    EXPECT_EQ (reverse->gridX, 18);
    EXPECT_EQ (autoRender->gridX, 12);
    EXPECT_EQ (autoRender->gridWidth, 6);
    EXPECT_FALSE (reverse->getBounds().intersects (autoRender->getBounds()));

    // What a click at the middle of the switch reaches is the switch's own button.
    const auto middle = reverse->getBounds().getCentre();
    // getComponentAt returns the topmost component at the point, so a row laid over the switch
    // would be found here in its place.
    auto* hit = pane->propertyPanel.getComponentAt (middle);
    ASSERT_NE (hit, nullptr);
    EXPECT_TRUE (hit == reverse || reverse->isParentOf (hit));
    auto* button = dynamic_cast<juce::Button*> (hit);
    ASSERT_NE (button, nullptr);

    ASSERT_FALSE (request.options->reverseRender.get());
    // triggerClick posts the click as a message, so the option changes once the loop has run.
    button->triggerClick();
    pumpExporterMessages (50);
    EXPECT_TRUE (request.options->reverseRender.get());

    // Pictures are written only when this variable names a folder, and an ordinary run skips the
    // block.
    if (auto dir = juce::SystemStats::getEnvironmentVariable ("QUORVELLE_SCREENSHOT_DIR", {}); dir.isNotEmpty())
    {
        for (bool light : { false, true })
        {
            LookAndFeelInstances::getInstance()->setLightColourScheme (light);
            pane->sendLookAndFeelChange();

            if (auto out = juce::File (dir).getChildFile (juce::String ("render-dialog-notes-") + (light ? "light" : "default") + ".png")
                               .createOutputStream(); out != nullptr && out->openedOk())
            {
                // The stream of an existing file starts at its end. Going back to 0 and truncating
                // replaces an older picture instead of adding to it.
                out->setPosition (0);
                out->truncate();
                juce::PNGImageFormat().writeImageToStream (pane->createComponentSnapshot (pane->getLocalBounds()), *out);
            }
        }

        // The colour scheme is shared by the whole process, so the default is put back for the
        // tests that follow.
        LookAndFeelInstances::getInstance()->setLightColourScheme (false);
    }
}

TEST_F (GeneralExporterTest, OptionsThatDoNotChangeTheFileLeaveTheRunningRenderAlone)
{
    // "Reverse" is an option of the render and still needs no new one, because it is applied on
    // saving. An unknown caption counts as needing none.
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
    // Holds a reference for as long as addresses are compared. Without it a finished job could be
    // freed and a new one made at the same address, and the comparison would not notice.
    juce::ReferenceCountedObjectPtr<RenderManager::Job> job (dialog.getCurrentJob());
    ASSERT_NE (job, nullptr);

    set (dialog, "Add to Library", true);
    EXPECT_EQ (dialog.getCurrentJob(), job.get());
    EXPECT_FALSE (dialog.isPreparing());

    // Turning the live preview off leaves the render running; on again it waits its second.
    set (dialog, "Render Automatically", false);
    EXPECT_EQ (dialog.getCurrentJob(), job.get());
    // The render that was running when the live preview was turned off still has to finish before
    // the switch goes on again, so that the delay seen afterwards comes from the switch.
    ASSERT_TRUE (waitUntilIdle (dialog));
    set (dialog, "Render Automatically", true);
    EXPECT_TRUE (dialog.isPreparing());
}

TEST_F (GeneralExporterTest, TypedTargetNamesAreCleanedOrRefusedWithAMessage)
{
    // The same options go through all the cases: a bare name is placed in the folder of the
    // current target, so each case also shows that the one before left the folder alone.
    RenderOptions options;
    options.format = (int) RenderOptions::wav;
    const auto folder = temp.folder.getChildFile ("renders");
    ASSERT_TRUE (folder.createDirectory());
    options.destFile = folder.getChildFile ("first.wav");

    const juce::String longName = juce::String::repeatedString ("x", 300);

    // Without its slashes the second name is "mix....etc". The part after the last dot counts as
    // the extension and becomes "wav", which gives "mix....wav". A bare name is cut to 128
    // characters before the extension; a name in a full path to 251, so that with ".wav" it comes
    // to 255.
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
        // 255 bytes is the usual limit of file systems for one name. It is counted in bytes of
        // UTF-8, not in characters.
        EXPECT_LE (options.destFile.getFileName().getNumBytesAsUTF8(), 255u);
    }

    // Refused: the target stays what it was and the message says why.
    const auto kept = options.destFile;

    // Unlike the relative "mix/../../etc", which is cleaned, a full path with ".." in it is
    // refused, and so are ".." alone and a text of blanks.
    for (auto& refused : { juce::String ("/tmp/renders/../../etc/passwd"), juce::String (".."), juce::String ("  ") })
    {
        const auto message = GeneralExporter::setDestinationFromText (options, refused);
        EXPECT_TRUE (message.isNotEmpty()) << refused;
        EXPECT_EQ (options.destFile, kept) << refused;
    }

    // Through the dialog, the message is shown.
    openEdit (1);
    auto& dialog = open();
    // The slash is dropped and the extension added, so "a/b" becomes "ab.wav", and the message
    // names the result.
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

    // A finished preview is shown as one: nothing has been exported yet.
    ASSERT_TRUE (waitUntilIdle (dialog));
    ASSERT_TRUE (waitFor ([&] { return progress->getShownText() == "Preview Complete"; }, 5000))
        << progress->getShownText();
    EXPECT_DOUBLE_EQ (progress->getShownProgress(), 1.0);
    // The row points at the preview file, which must lie outside the folder of the edit until
    // something has been exported.
    EXPECT_FALSE (juce::File (progress->getValue().toString()).isAChildOf (tab->getEdit()->getEditFile().getParentDirectory()));

    // A change shows the spinner until the delayed render starts.
    EXPECT_FALSE (preparing->getSpinner().isVisible());
    set (dialog, "Dithering Enabled", true);
    EXPECT_TRUE (preparing->getSpinner().isVisible());
    EXPECT_LE (preparing->getSpinner().getWidth(), 25);
    dialog.timerCallback();
    EXPECT_FALSE (preparing->getSpinner().isVisible());

    // "Render" saves the file: the progress row left in the shrunk dialog shows the saved
    // file as exported.
    ASSERT_TRUE (waitUntilIdle (dialog));
    // With the preview finished this saves within the call. No message is pumped from here on, so
    // the dialog, whose deletion waits for the loop, can still be looked at.
    dialog.okPressed();
    const juce::File target (dialog.getProperty ("File").toString());
    ASSERT_TRUE (target.existsAsFile());
    // The dialog builds its rows anew when it shrinks, so the pane and the row are looked up again
    // instead of using the earlier pointers.
    progress = nullptr;
    pane = dynamic_cast<DialogueContentPane*> (dialog.getContentComponent());
    ASSERT_NE (pane, nullptr);

    for (auto* c : pane->propertyPanel.getChildren())
        if (auto* p = dynamic_cast<ThumbnailProgressComp*> (c))
            progress = p;

    ASSERT_NE (progress, nullptr);
    EXPECT_EQ (juce::File (progress->getValue().toString()), target);
    EXPECT_EQ (progress->getCompleteText(), "Export Complete");
}

TEST_F (GeneralExporterTest, TheOptionRowsOfAWholeEditRenderFollowTheFormat)
{
    openEdit (1);
    auto& dialog = open();
    ASSERT_TRUE (waitUntilIdle (dialog));

    // Cells of the grid, not pixels: column, row and width in columns.
    struct Place { int x, y, w; };
    // Walks the rows as they are at the time of the call. A change of options can rebuild them, so
    // the places are asked for again after each change.
    const auto placesOf = [&dialog]
    {
        std::map<juce::String, Place> places;

        if (auto* pane = dynamic_cast<DialogueContentPane*> (dialog.getContentComponent()))
            for (auto* c : pane->propertyPanel.getChildren())
                if (auto* row = dynamic_cast<PropertyComp*> (c))
                    places[row->propertyID.text] = { row->gridX, row->gridY, row->gridWidth };

        return places;
    };

    const auto expectPlace = [] (const std::map<juce::String, Place>& places, const char* caption, Place expected)
    {
        auto found = places.find (caption);
        ASSERT_NE (found, places.end()) << caption;
        EXPECT_EQ (found->second.x, expected.x) << caption;
        EXPECT_EQ (found->second.y, expected.y) << caption;
        EXPECT_EQ (found->second.w, expected.w) << caption;
    };

    // WAV: the eleven-row dialog's option area is 24 columns by 8 rows.
    auto wav = placesOf();
    // The second row shows how the columns fill up: "Format" takes 8, "Stereo" 4, "Sample Rate" 6
    // and "Sample Size" 6, together the 24 of the grid.
    const struct { const char* caption; Place place; } wavRows[] =
    {
        { "File", { 0, 0, 24 } }, { "Format", { 0, 1, 8 } }, { "Stereo", { 8, 1, 4 } },
        { "Sample Rate", { 12, 1, 6 } }, { "Sample Size", { 18, 1, 6 } },
        { "Remove Silence at Start/End", { 0, 2, 12 } }, { "Normalise", { 12, 2, 12 } },
        { "Adjust Level Based on RMS", { 12, 3, 12 } }, { "Dithering Enabled", { 0, 3, 12 } },
        { "Render Each Track to a Separate File", { 0, 4, 12 } }, { "Render at 1x Play-Speed", { 0, 5, 12 } },
        { "Add to Library", { 18, 8, 6 } }, { "Render Automatically", { 12, 8, 6 } },
        { "Render Thumbnail", { 0, 9, 24 } },
    };

    for (auto& r : wavRows)
        expectPlace (wav, r.caption, r.place);

    EXPECT_EQ (wav.count ("Quality"), 0u);
    EXPECT_EQ (wav.count ("Peak Level"), 0u);
    EXPECT_EQ (wav.count ("Only Render Marked Region"), 0u);

    // FLAC: "Quality" takes row 2 on the right and the level switches move down a row;
    // the rows are built again from the message loop.
    set (dialog, "Format", "FLAC file");
    pumpExporterMessages (50);
    auto flac = placesOf();
    expectPlace (flac, "Quality", { 12, 2, 12 });
    expectPlace (flac, "Normalise", { 12, 3, 12 });
    expectPlace (flac, "Adjust Level Based on RMS", { 12, 4, 12 });

    // Normalise shows "Peak Level"; adjusting by RMS shows "RMS Level" instead.
    set (dialog, "Normalise", true);
    pumpExporterMessages (50);
    expectPlace (placesOf(), "Peak Level", { 12, 5, 12 });
    set (dialog, "Adjust Level Based on RMS", true);
    pumpExporterMessages (50);
    EXPECT_EQ (placesOf().count ("Peak Level"), 0u);
    expectPlace (placesOf(), "RMS Level", { 12, 5, 12 });

    // A marked region longer than 0.05 s adds its switch and pushes the track rows down.
    tab->getViewState()->markIn = 0.0;
    // The marks are set on the view, not through the dialog, so the change of format that follows
    // is what makes the dialog build its rows again and notice them.
    tab->getViewState()->markOut = 0.06;
    set (dialog, "Format", "WAV file");
    pumpExporterMessages (50);
    expectPlace (placesOf(), "Only Render Marked Region", { 0, 4, 12 });
    // Down from row 4, which the marked region's switch now takes.
    expectPlace (placesOf(), "Render Each Track to a Separate File", { 0, 5, 12 });
}

TEST_F (GeneralExporterTest, AClickOnAToggleRowChangesTheOptionsAndTheRowsPaintInBothSchemes)
{
    openEdit (1);
    auto& dialog = open();
    ASSERT_TRUE (waitUntilIdle (dialog));
    auto* pane = dynamic_cast<DialogueContentPane*> (dialog.getContentComponent());
    ASSERT_NE (pane, nullptr);

    PropertyComp* dither = nullptr;

    for (auto* c : pane->propertyPanel.getChildren())
        if (auto* row = dynamic_cast<PropertyComp*> (c); row != nullptr && row->propertyID.text == "Dithering Enabled")
            dither = row;

    ASSERT_NE (dither, nullptr);
    ASSERT_FALSE (dialog.getRequest().options->dither.get());

    // The row's button, clicked, writes through the dialog into the options.
    juce::Button* button = nullptr;

    for (auto* c : dither->getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (c))
            button = b;

    ASSERT_NE (button, nullptr);
    button->triggerClick();
    pumpExporterMessages (50);
    EXPECT_TRUE (dialog.getRequest().options->dither.get());
    EXPECT_TRUE (dialog.isPreparing());   // a change that alters the file renders again

    // The dialog paints its rows over the scheme's background in both schemes, and the
    // two differ.
    std::vector<juce::Image> images;

    // The default scheme comes first, so images[0] is the default picture and images[1] the light
    // one, as the file names further down expect.
    for (bool light : { false, true })
    {
        LookAndFeelInstances::getInstance()->setLightColourScheme (light);
        pane->sendLookAndFeelChange();
        images.push_back (pane->createComponentSnapshot (pane->getLocalBounds()));
    }

    // The pixels are compared one by one below, so both pictures need the same size.
    ASSERT_EQ (images[0].getBounds(), images[1].getBounds());

    // The dithering row is drawn (not left transparent) and looks different in the two.
    const auto rowArea = dither->getBounds() + pane->propertyPanel.getPosition();
    int drawn = 0, differing = 0;

    for (int y = rowArea.getY(); y < rowArea.getBottom(); ++y)
        for (int x = rowArea.getX(); x < rowArea.getRight(); ++x)
        {
            drawn += images[0].getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
            differing += images[0].getPixelAt (x, y) != images[1].getPixelAt (x, y) ? 1 : 0;
        }

    const int area = rowArea.getWidth() * rowArea.getHeight();
    // A tenth of the area is a low bar on purpose: it proves that the row is painted and follows
    // the scheme without fixing its exact look.
    EXPECT_GT (drawn, area / 10);
    EXPECT_GT (differing, area / 10);

    if (auto dir = juce::SystemStats::getEnvironmentVariable ("QUORVELLE_SCREENSHOT_DIR", {}); dir.isNotEmpty())
        for (size_t i = 0; i < images.size(); ++i)
            if (auto out = juce::File (dir).getChildFile (juce::String ("render-dialog-") + (i == 0 ? "default" : "light") + ".png")
                                .createOutputStream(); out != nullptr && out->openedOk())
            {
                out->setPosition (0);
                out->truncate();
                juce::PNGImageFormat().writeImageToStream (images[i], *out);
            }
    LookAndFeelInstances::getInstance()->setLightColourScheme (false);
}

TEST_F (GeneralExporterTest, OpeningAndClosingTheDialogLeavesTheEditUnchanged)
{
    openEdit (2);
    // Saved and settled first, so that a change found at the end has to come from opening or
    // closing the dialog.
    ASSERT_TRUE (tab->getEdit()->save (false, true, true, false));
    ASSERT_TRUE (waitUntilSettled (tab));

    // Notes what was touched, as "TYPE.property" for a value and "+PARENT/CHILD" or
    // "-PARENT/CHILD" for a child. The list explains a failure; the verdict itself comes from
    // hasChangedSinceSaved.
    struct Watcher : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id) override
        {
            changes.add (v.getType().toString() + "." + id.toString());
        }
        void valueTreeChildAdded (juce::ValueTree& p, juce::ValueTree& c) override   { changes.add ("+" + p.getType().toString() + "/" + c.getType().toString()); }
        void valueTreeChildRemoved (juce::ValueTree& p, juce::ValueTree& c, int) override { changes.add ("-" + p.getType().toString() + "/" + c.getType().toString()); }
        juce::StringArray changes;
    } watcher;

    tab->getEdit()->state.addListener (&watcher);
    auto& dialog = open();
    ASSERT_TRUE (waitUntilIdle (dialog));
    dialog.closeButtonPressed();
    ASSERT_TRUE (waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; }));
    // Late messages posted by the closing dialog get the chance to change the edit while the
    // watcher is still listening.
    pumpExporterMessages (300);
    tab->getEdit()->state.removeListener (&watcher);

    EXPECT_FALSE (tab->getEdit()->hasChangedSinceSaved()) << watcher.changes.joinIntoString (", ");
}

TEST_F (GeneralExporterTest, TheTagDialogsValuesReachTheOggFileAndCancelKeepsTheOldOnes)
{
    openEdit (1);
    auto& edit = *tab->getEdit();
    auto& dialog = open();
    set (dialog, "Format", "Ogg-Vorbis file");
    set (dialog, "Add ID3/Vorbis Info", true);
    pumpExporterMessages (50);

    // The "Edit" button's dialog: its rows are answered, then "OK".
    juce::StringArray shownBefore;
    // The responder hands the dialog to this function in place of a user. It reads the opening
    // values before writing its own, as they could not be seen afterwards.
    responder.dialogAnswers.push_back ([&] (juce::Component& c)
    {
        auto* tags = dynamic_cast<ID3Dialog*> (&c);

        if (tags == nullptr)
            return 0;

        // An edit without tags opens with this year, track 1 and no genre.
        shownBefore = { tags->getProperty ("Year").toString(), tags->getProperty ("Track number").toString(),
                        tags->getProperty ("Genre").toString() };
        tags->setProperty ("Title", "First Light");
        tags->setProperty ("Artist", "The Testers");
        tags->setProperty ("Genre", "Jazz");
        tags->setProperty ("Year", "0");
        tags->okPressed();
        return 0;
    });

    // Setting the "Edit" property stands for pressing the row's button, and the tag dialog has
    // been answered by the time the call returns.
    set (dialog, "Edit", "Edit");
    ASSERT_EQ (responder.dialogsRun.size(), 1u);
    EXPECT_EQ (responder.dialogsRun[0], "ID3/Vorbis info");
    EXPECT_EQ (shownBefore, juce::StringArray (juce::String (juce::Time::getCurrentTime().getYear()), juce::String ("1"), juce::String()));

    const auto stored = getEditMetadata (edit);
    EXPECT_EQ (stored.title, "First Light");
    EXPECT_EQ (stored.genre, "Jazz");
    EXPECT_TRUE (stored.date.isEmpty());   // a year of 0 is no year

    ASSERT_TRUE (dialog.isPreparing());   // the tags render again
    dialog.timerCallback();
    ASSERT_TRUE (waitUntilIdle (dialog));
    ASSERT_EQ (dialog.getRenderedFiles().size(), 1);
    const auto target = dialog.getRenderedFiles()[0];
    ASSERT_TRUE (target.hasFileExtension ("ogg")) << target.getFullPathName();

    // ffprobe reads the Vorbis comments back.
    const auto tags = runProgram ({ "ffprobe", "-v", "error", "-show_entries", "stream_tags:format_tags",
                                    "-of", "default=noprint_wrappers=1", target.getFullPathName() }).toLowerCase();
    EXPECT_TRUE (tags.contains ("title=first light")) << tags;
    EXPECT_TRUE (tags.contains ("artist=the testers")) << tags;
    EXPECT_TRUE (tags.contains ("genre=jazz")) << tags;
    // The year 0 left the stored date empty, and an empty date must not reach the file as a tag.
    EXPECT_FALSE (tags.contains ("date=")) << tags;

    // "Cancel" after a change leaves the tags as they were.
    responder.dialogAnswers.push_back ([&] (juce::Component& c)
    {
        if (auto* d = dynamic_cast<ID3Dialog*> (&c))
        {
            d->setProperty ("Title", "Changed");
            d->closeButtonPressed();
        }

        return 0;
    });

    set (dialog, "Edit", "Edit");
    EXPECT_EQ (getEditMetadata (edit).title, "First Light");
}

TEST_F (GeneralExporterTest, WithAddToLibraryOnAKeptRenderIsOfferedToTheLoopLibrary)
{
    const auto userLoops = temp.folder.getChildFile ("user loops");
    // Sends the user's loops into the temporary folder, where the test can find the copy and where
    // it is cleared away with the rest.
    GlobalFunctions::setProperty ("userLoopPaths", userLoops.getFullPathName());
    openEdit (1);
    auto& dialog = open();
    set (dialog, "Add to Library", true);
    ASSERT_TRUE (waitUntilIdle (dialog));
    const juce::File target (dialog.getProperty ("File").toString());

    // The add-to-library dialog for the rendered file: named and confirmed.
    responder.dialogAnswers.push_back ([] (juce::Component& c)
    {
        // A cast to a reference throws when another kind of dialog arrives, so the test cannot go
        // on with the wrong one.
        auto& loopDialog = dynamic_cast<AddToLibraryDialogue&> (c);
        // Null because the loop comes from a rendered file and not from a clip of the edit.
        EXPECT_EQ (loopDialog.clip, nullptr);
        loopDialog.setProperty (TRANS("Name"), "Rendered Loop");
        loopDialog.dialogButtonPressed (1);
        return 0;
    });

    dialog.okPressed();
    ASSERT_TRUE (waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; }));
    ASSERT_FALSE (responder.dialogsRun.empty());
    EXPECT_EQ (responder.dialogsRun.back(), "Add to Library");

    const auto loop = userLoops.getChildFile ("Rendered Loop.wav");
    ASSERT_TRUE (loop.existsAsFile());
    EXPECT_NEAR (readBack (loop).seconds, readBack (target).seconds, 0.001) << "the whole render became the loop";
    EXPECT_TRUE (target.existsAsFile()) << "the render itself is kept";

    // Shares the one library instance with the dialog, so the new entry is visible here without
    // loading anything again. It is found by the full path of the copied file.
    juce::SharedResourcePointer<LoopLibrary> library;
    EXPECT_TRUE (library->state.getChildWithProperty (ModelIds::path, loop.getFullPathName()).isValid());
}

TEST_F (GeneralExporterTest, TheEditIsMarkedAsBeingRenderedWhileTheDialogIsOpen)
{
    openEdit (1);
    auto& edit = *tab->getEdit();
    EXPECT_FALSE (edit.isBeingRendered());

    // Both ways out are tried in turn on the same edit, since the mark has to be taken off by
    // saving as well as by cancelling.
    for (bool keep : { false, true })
    {
        SCOPED_TRACE (keep ? "Render" : "Cancel");
        auto& dialog = open();
        EXPECT_TRUE (edit.isBeingRendered());
        ASSERT_TRUE (waitUntilIdle (dialog));
        EXPECT_TRUE (edit.isBeingRendered());

        if (keep)
            dialog.okPressed();
        else
            dialog.closeButtonPressed();

        ASSERT_TRUE (waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; }));
        EXPECT_FALSE (edit.isBeingRendered());
    }
}

TEST_F (GeneralExporterTest, TheLivePreviewSwitchIsStoredAsAutoRenderAndAnOlderKeyIsStillRead)
{
    constexpr const char* key = "autoRender";
    constexpr const char* olderKey = "Render Automatically";

    // A settings file holding the keys given, and no others of the two.
    const auto writeSettings = [&] (const char* value, const char* olderValue)
    {
        auto xml = UserSettings::getInstance().getXml();

        // Counts down because removing a child moves the later ones up, and a loop counting up
        // would skip the next.
        for (int i = xml->getNumChildElements(); --i >= 0;)
            if (auto* e = xml->getChildElement (i); e->getStringAttribute ("name") == key || e->getStringAttribute ("name") == olderKey)
                xml->removeChildElement (e, true);

        for (auto [name, v] : { std::pair (key, value), std::pair (olderKey, olderValue) })
            if (v != nullptr)
            {
                auto* setting = xml->createNewChildElement ("SETTING");
                setting->setAttribute ("name", name);
                setting->createNewChildElement ("STRING")->setAttribute ("value", v);
            }

        UserSettings::getInstance().replaceXml (std::move (xml));
    };

    const struct { const char* value; const char* olderValue; bool expected; } cases[] =
    {
        { nullptr, nullptr, true },
        { "0", nullptr, false },
        { nullptr, "0", false },     // stored by an earlier version under the row's caption
        { "1", "0", true },          // the new key wins
        { "0", "1", false },
    };

    openEdit (1);

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value != nullptr ? c.value : "-") + " / " + (c.olderValue != nullptr ? c.olderValue : "-"));
        writeSettings (c.value, c.olderValue);
        auto& dialog = open();
        EXPECT_EQ (dialog.isAutoRendering(), c.expected);
        EXPECT_EQ (dialog.getCurrentJob() != nullptr, c.expected);

        // Switched over, the new value is what the dialog stores, under the key.
        set (dialog, "Render Automatically", ! c.expected);
        dialog.closeButtonPressed();
        ASSERT_TRUE (waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; }));
        EXPECT_EQ (UserSettings::getInstance().getString (key), juce::String (c.expected ? "0" : "1"));

        auto& again = open();
        EXPECT_EQ (again.isAutoRendering(), ! c.expected);
        again.closeButtonPressed();
        ASSERT_TRUE (waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; }));
    }
}

TEST_F (GeneralExporterTest, TheLevelRowsShowTheirLevelInDecibels)
{
    RenderOptions options;

    // The text has two decimals, so -3.456 shows as -3.46, and from -100 down it reads -INF. The
    // number itself is kept: -120 still reads back as -120.
    const struct { double level; const char* text; } cases[] =
    {
        { 0.0, "+0.00 dB" }, { -3.456, "-3.46 dB" }, { -30.0, "-30.00 dB" }, { -100.0, "-INF dB" }, { -120.0, "-INF dB" },
    };

    for (auto& c : cases)
        for (auto* caption : { "Peak Level", "RMS Level" })
        {
            // A reference to the option itself, so the assignment below writes into the options
            // and not into a copy.
            auto& level = juce::String (caption) == "Peak Level" ? options.peakLevelDb : options.rmsLevelDb;
            level = c.level;
            const auto value = GeneralExporter::getRenderOptionsProperty (options, caption).toString();
            // The property holds the number followed by its text in quotes, such as -3.456 "-3.46
            // dB". The part between the quotes is what is shown, and getDoubleValue reads the
            // number in front.
            EXPECT_EQ (value.fromFirstOccurrenceOf ("\"", false, false).upToLastOccurrenceOf ("\"", false, false), juce::String (c.text))
                << caption << " " << value;
            EXPECT_NEAR (value.getDoubleValue(), c.level, 1.0e-6) << caption << " " << value;
        }

    // In the dialog: the row shows the text, and what it writes back is the level.
    openEdit (1);
    auto& dialog = open();
    set (dialog, "Normalise", true);
    pumpExporterMessages (50);

    NumberPropertyComp* row = nullptr;

    if (auto* pane = dynamic_cast<DialogueContentPane*> (dialog.getContentComponent()))
        for (auto* c : pane->propertyPanel.getChildren())
            if (auto* r = dynamic_cast<NumberPropertyComp*> (c); r != nullptr && r->propertyID.text == "Peak Level")
                row = r;

    ASSERT_NE (row, nullptr);
    ASSERT_NE (row->getEditor(), nullptr);
    // The editor takes its text from the property on a refresh, so it is refreshed before each
    // look at the display text.
    row->getEditor()->refresh();
    EXPECT_TRUE (row->getEditor()->getDisplayText().endsWith ("+0.00 dB")) << row->getEditor()->getDisplayText();

    row->getEditor()->writeValue (-6.5);
    EXPECT_DOUBLE_EQ (dialog.getRequest().options->peakLevelDb.get(), -6.5);
    row->getEditor()->refresh();
    EXPECT_TRUE (row->getEditor()->getDisplayText().endsWith ("-6.50 dB")) << row->getEditor()->getDisplayText();
}

TEST_F (GeneralExporterTest, TheSampleRateFollowsTheDeviceUnlessTheUsersDefaultsHoldOne)
{
    auto setup = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
    setup->sampleRates = { 44100.0, 48000.0, 96000.0 };
    // Must hold before the next line makes a manager of its own, so that the rate the dialog reads
    // comes from the fake device.
    ASSERT_EQ (DeviceManager::getInstanceIfExists(), nullptr);
    devices = std::make_unique<DeviceManager>();
    devices->deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (setup));
    devices->initialise();
    openEdit (1);

    // A stored rate of 0 means that the user's defaults hold none. In the last case the stored
    // 44100 wins over the device's 48000.
    const struct { double deviceRate; int storedRate; int expected; } cases[] =
    {
        { 48000.0, 0, 48000 },
        { 96000.0, 0, 96000 },
        { 48000.0, 44100, 44100 },   // the user's own choice of an earlier render holds
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.deviceRate) + " / " + juce::String (c.storedRate));
        auto config = devices->deviceManager.getAudioDeviceSetup();
        config.sampleRate = c.deviceRate;
        // setAudioDeviceSetup returns an error text, so an empty string means success. The rate is
        // then read back from the device, as the test means nothing if it did not change.
        ASSERT_TRUE (devices->deviceManager.setAudioDeviceSetup (config, true).isEmpty());
        ASSERT_EQ (devices->deviceManager.getCurrentAudioDevice()->getCurrentSampleRate(), c.deviceRate);

        juce::XmlElement stored ("RENDER");

        if (c.storedRate != 0)
            stored.setAttribute ("renderSampleRate", c.storedRate);

        // Written anew for every case, which replaces whatever the dialog of the case before
        // stored when it closed.
        UserSettings::getInstance().setSettingElement (RenderOptions::getUserSettingsName (RenderOptions::wholeEdit), stored);

        auto& dialog = open();
        EXPECT_EQ ((int) dialog.getProperty ("Sample Rate"), c.expected);
        ASSERT_TRUE (waitUntilIdle (dialog));
        ASSERT_EQ (dialog.getRenderedFiles().size(), 1);
        // Read from the file itself, so the check covers the rate of the render and not just the
        // number in the row.
        EXPECT_EQ (AudioFile (dialog.getRenderedFiles()[0]).getInfo().sampleRate, (double) c.expected);
        dialog.closeButtonPressed();
        ASSERT_TRUE (waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; }));
    }
}

TEST_F (GeneralExporterTest, ARateTheUserNeverPickedFollowsTheDeviceAfterTheDialogClosedAndAPickedOneIsKept)
{
    auto setup = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
    setup->sampleRates = { 44100.0, 48000.0, 96000.0 };
    ASSERT_EQ (DeviceManager::getInstanceIfExists(), nullptr);
    devices = std::make_unique<DeviceManager>();
    devices->deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (setup));
    devices->initialise();
    openEdit (1);
    // Starts without stored defaults and does not touch them again. Each step depends on what the
    // dialogs before it stored, so the order of the steps is part of the test.
    UserSettings::getInstance().removeSetting (RenderOptions::getUserSettingsName (RenderOptions::wholeEdit));

    // One opening of the dialog each, closed by Cancel: the device's rate, the rate the
    // dialog shows and renders at, and the rate the user picks before closing (0: none).
    const struct { double deviceRate; int shown; int picked; } steps[] =
    {
        { 44100.0, 44100, 0 },
        { 48000.0, 48000, 0 },       // the rate of the first opening was never chosen
        { 48000.0, 48000, 96000 },
        { 44100.0, 96000, 0 },       // the picked rate holds on another device
        { 48000.0, 96000, 0 },
    };

    for (auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.deviceRate) + " Hz device, " + juce::String (step.picked) + " picked");
        auto config = devices->deviceManager.getAudioDeviceSetup();
        config.sampleRate = step.deviceRate;
        ASSERT_TRUE (devices->deviceManager.setAudioDeviceSetup (config, true).isEmpty());
        ASSERT_EQ (devices->deviceManager.getCurrentAudioDevice()->getCurrentSampleRate(), step.deviceRate);

        auto& dialog = open();
        EXPECT_EQ ((int) dialog.getProperty ("Sample Rate"), step.shown);
        ASSERT_TRUE (waitUntilIdle (dialog));
        ASSERT_EQ (dialog.getRenderedFiles().size(), 1);
        EXPECT_EQ (AudioFile (dialog.getRenderedFiles()[0]).getInfo().sampleRate, (double) step.shown);

        if (step.picked != 0)
        {
            set (dialog, "Sample Rate", juce::String (step.picked));
            // Here the delay runs out by itself, followed by the render at the picked rate.
            ASSERT_TRUE (waitUntilIdle (dialog));
            ASSERT_EQ (dialog.getRenderedFiles().size(), 1);
            EXPECT_EQ (AudioFile (dialog.getRenderedFiles()[0]).getInfo().sampleRate, (double) step.picked);
        }

        dialog.closeButtonPressed();
        ASSERT_TRUE (waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; }));
    }
}

TEST_F (GeneralExporterTest, ARenderThatCannotBeSavedKeepsTheDialogOpenAndSaysWhy)
{
    // A folder under the target's name: nothing can be moved over it.
    openEdit (1);
    auto& dialog = open();
    const juce::File target (dialog.getProperty ("File").toString());
    ASSERT_TRUE (target.createDirectory());
    // A file inside keeps the folder from being empty, so it cannot be swapped out for the render
    // without a loss that the test would see.
    ASSERT_TRUE (target.getChildFile ("kept.txt").replaceWithText ("kept"));
    const auto folder = target.getParentDirectory();
    ASSERT_TRUE (waitUntilIdle (dialog));
    const auto before = contentsOf (folder);

    // The question about the name already taken is answered with yes, so what fails is the saving
    // itself.
    responder.okCancelAnswers = { true };
    dialog.okPressed();
    pumpExporterMessages (200);

    ASSERT_EQ (GeneralExporter::getCurrentExporter(), &dialog);
    EXPECT_FALSE (dialog.isClosingWhenRendered());
    EXPECT_EQ (dialog.getButtonNames(), juce::StringArray (juce::String ("Cancel"), juce::String ("Render")));
    EXPECT_TRUE (dialog.getJobMessage().startsWith ("The render could not be saved")) << dialog.getJobMessage();
    // The message also has to reach the dialog's error row, which reads it through this property.
    EXPECT_EQ (dialog.getProperty ("Render Errors").toString(), dialog.getJobMessage());
    EXPECT_TRUE (dialog.getSavedFiles().isEmpty());
    EXPECT_TRUE (target.isDirectory());
    // contentsOf looks at the files directly in the parent folder and does not go into the one
    // under the target's name, so the file in there is checked by itself.
    EXPECT_EQ (target.getChildFile ("kept.txt").loadFileAsString(), "kept");
    EXPECT_TRUE (contentsOf (folder) == before) << namesOf (contentsOf (folder));

    // The preview is still there: another name saves it.
    ASSERT_EQ (dialog.getRenderedFiles().size(), 1);
    // A new target is rendered again, and the typed "other" gets the extension of the format.
    set (dialog, "File", target.getSiblingFile ("other").getFullPathName());
    dialog.timerCallback();
    ASSERT_TRUE (waitUntilIdle (dialog));
    dialog.okPressed();
    ASSERT_TRUE (waitFor ([] { return GeneralExporter::getCurrentExporter() == nullptr; }));
    EXPECT_NEAR (readBack (target.getSiblingFile ("other.wav")).seconds, toneSeconds, 0.05);
}
