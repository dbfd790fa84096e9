// A musician's first hour, in the real application on an X display of the test's own: a
// new edit of empty audio tracks; two WAV files and a MIDI file dragged from outside (over
// XDND, as a file manager drops them) onto the lanes become clips where they were
// dropped, the WAV files after the question whether to copy them into the project; play runs the time display and stop holds it; a clip is dragged a second
// later; the edit saved with ctrl+S holds all of it; the Render dialog renders the mix to
// FLAC, which another program reads back. In the Default and the Light scheme.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_XGestures.h"
#include "../../quorvelle_XdndSource.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../transport/quorvelle_TransportGeometry.h"
#include "../render/quorvelle_RenderDialogDriver.h"
#include "../render/quorvelle_RenderReadBack.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_TestEdits.h>

#include <X11/keysym.h>
#include <signal.h>

using namespace quorvelle_app_test;

namespace
{
    /** The pixels of a question icon, an orange disc at the left of a question box. */
    int countQuestionIconPixels (const juce::Image& shot)
    {
        int n = 0;

        for (int py = 0; py < shot.getHeight(); ++py)
            for (int px = 0; px < juce::jmin (130, shot.getWidth()); ++px)
                if (const auto p = shot.getPixelAt (px, py); p.getRed() > p.getGreen() && p.getRed() - p.getBlue() > 60)
                    ++n;

        return n;
    }

    /** Waits for the question whether to copy a dropped file into the project (the
        "Import" box), saves a screenshot of it under the name (unless empty) and answers
        it with the key.
    */
    void answerCopyQuestion (ColourSchemeRun& run, unsigned long key, const juce::String& screenshotName)
    {
        auto& x = run.x();
        unsigned long question = 0;
        ASSERT_TRUE (waitFor ([&] { question = x.findViewableWindow ("Import"); return question != 0; }, 10000))
            << "the drop of a file from outside the project asked nothing";

        if (screenshotName.isNotEmpty())
        {
            // Drawn once its question icon is on the screen, the margin above its text
            // right of the icon is one plain colour (not the lanes and their grid lines
            // behind it), and its text and buttons stand out.
            juce::Image shot;
            const auto area = x.getScreenBounds (question);
            EXPECT_TRUE (waitFor ([&]
            {
                shot = x.grabScreen (area);
                const auto margin = shot.getBounds().withTop (4).withHeight (4).withTrimmedLeft (130).withTrimmedRight (8);
                const auto plain = shot.getPixelAt (margin.getX(), margin.getY());
                return countQuestionIconPixels (shot) > 1000
                        && countPixelsUnlike (shot, margin, plain, 20) == 0
                        && countPixelsUnlike (shot, shot.getBounds().withTrimmedLeft (130), plain, 60) > 400;
            }, 10000)) << "the copy question was never drawn";
            saveScreenshot (shot, screenshotName);
        }

        x.sendKey (question, key);
        EXPECT_TRUE (waitFor ([&] { return x.findViewableWindow ("Import") == 0; }, 10000))
            << "the key did not answer the copy question";
    }

    /** A MIDI file of one bar of four quarter notes at 120 bpm (2 s). */
    juce::File writeMidiFile (const juce::File& file)
    {
        juce::MidiMessageSequence notes;
        notes.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);

        for (int i = 0; i < 4; ++i)
        {
            notes.addEvent (juce::MidiMessage::noteOn (1, 60 + i, (juce::uint8) 100), i * 480.0);
            notes.addEvent (juce::MidiMessage::noteOff (1, 60 + i), i * 480.0 + 400.0);
        }

        notes.updateMatchedPairs();
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);
        midi.addTrack (notes);

        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk() && midi.writeTo (out));
        return file;
    }

    class FirstHourScreenTest  : public AppTest
    {
    protected:
        /** A project with an edit of empty audio tracks (two or more) of 60-pixel rows, the view from
            0 to 40 s and snapping off; sets the row tops of the tracks.
        */
        juce::File createEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;
            setup.clipFile = [] (int) { return juce::File(); };

            return writeProjectEdit (temp.folder, setup, [this] (quorvelle_engine::Edit& edit)
            {
                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                view.snapToTimecode = false;
                rowTops = setAudioTrackRowHeights (edit, 60.0);
            });
        }

        juce::Array<int> rowTops;
    };
}

TEST_F (FirstHourScreenTest, DroppedFilesBecomeClipsThatPlayMoveAndAreSaved)
{
    const auto editFile = createEdit();
    ASSERT_GE (rowTops.size(), 3);
    juce::MemoryBlock original;
    ASSERT_TRUE (editFile.loadFileAsData (original));

    const auto wave = temp.folder.getChildFile ("Dropped Loop.wav");
    ASSERT_TRUE (quorvelle_test::getGeneratedWaveFile (7, { 44100.0, 16, 4.0 }).copyFileTo (wave));
    const auto secondWave = temp.folder.getChildFile ("Second Take.wav");
    ASSERT_TRUE (quorvelle_test::getGeneratedWaveFile (8, { 48000.0, 24, 3.0 }).copyFileTo (secondWave));
    const auto midi = writeMidiFile (temp.folder.getChildFile ("Dropped Notes.mid"));

    ColourSchemeRuns runs;
    runs.name = "first hour";
    runs.closeTimeoutMs = 20000;
    const auto size = runs.size;

    // A fresh display's first start is kept apart, as in the other screen tests: a
    // screenshot, no probes.
    forEachColourScheme (temp.folder, runs, [&]
    {
        EXPECT_TRUE (editFile.replaceWithData (original.getData(), original.getSize()));
        return editFile;
    },
    [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();
        juce::Thread::sleep (1000);
        ASSERT_TRUE (resizeUntilItHolds (x, run.app.window, size)) << run.app.output.loadFileAsString();

        if (run.warmUp)
        {
            juce::Thread::sleep (2000);
            return;
        }

        // The lanes: below the menu bar, the tab bar and the time bar, right of the
        // 100-pixel header column.
        const int listTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth + 39, listLeft = 4;
        const int laneLeft = listLeft + 100;

        // The WAV file (4 s long) on the first track, the MIDI file further right on the
        // second.
        const int row0 = listTop + rowTops[0] + 30, row1 = listTop + rowTops[1] + 30;
        const int waveX = laneLeft + 180, midiX = laneLeft + 450;
        ASSERT_TRUE (dropFilesOnWindow (run.displayName(), run.app.window, { waveX, row0 }, { wave }));

        // The file lies outside the project's folder: the drop asks whether to copy it
        // in, and Return answers "Make Copy".
        answerCopyQuestion (run, XK_Return, run.name + " copy question");
        const auto projectFolder = temp.folder.getChildFile ("Songs");
        EXPECT_TRUE (waitFor ([&] { return ! projectFolder.findChildFiles (juce::File::findFiles, true, "Dropped Loop*.wav").isEmpty(); }, 10000))
            << "\"Make Copy\" put no copy of the file into the project's folder";

        juce::Image shot;
        juce::Range<int> strip;
        // A strip may show before it is drawn whole: it counts once two looks agree.
        juce::Range<int> lastLook;
        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); const auto previous = std::exchange (lastLook, findLongestRun (shot, row0 + 10, laneLeft, size.x - 400, isStripColoured));
                                    strip = lastLook; return strip.getLength() > 40 && strip == previous; }, 10000))
            << "no strip where the WAV file was dropped\n" << run.log();
        saveScreenshot (shot, run.name + " wave dropped");

        // The strip starts at the drop point; its length, the file's 4 s, gives the scale.
        EXPECT_NEAR (strip.getStart(), waveX, 3);
        const double pixelsPerSecond = strip.getLength() / 4.0;
        ASSERT_GT (pixelsPerSecond, 10.0);

        ASSERT_TRUE (dropFilesOnWindow (run.displayName(), run.app.window, { midiX, row1 }, { midi }));

        // The MIDI file holds a tempo: the drop asks whether to bring it in; Escape
        // answers "Ignore" and keeps the edit's own.
        unsigned long tempoQuestion = 0;
        ASSERT_TRUE (waitFor ([&] { tempoQuestion = x.findViewableWindow ("MIDI Clip"); return tempoQuestion != 0; }, 10000))
            << "the dropped MIDI file brought no tempo question";
        juce::Image questionShot;
        const auto questionArea = x.getScreenBounds (tempoQuestion);
        // Drawn once its question icon is on the screen.
        EXPECT_TRUE (waitFor ([&] { questionShot = x.grabScreen (questionArea); return countQuestionIconPixels (questionShot) > 1000; }, 10000))
            << "the tempo question was never drawn";
        saveScreenshot (questionShot, run.name + " tempo question");
        x.sendKey (tempoQuestion, XK_Escape);
        EXPECT_TRUE (waitFor ([&] { return x.findViewableWindow ("MIDI Clip") == 0; }, 10000))
            << "Escape did not answer the tempo question";

        // The second WAV file (3 s) on the third track.
        const int row2 = listTop + rowTops[2] + 30, secondX = laneLeft + 700;
        ASSERT_TRUE (dropFilesOnWindow (run.displayName(), run.app.window, { secondX, row2 }, { secondWave }));
        answerCopyQuestion (run, XK_d, {});   // "Don't Copy"
        juce::Range<int> secondStrip;
        lastLook = {};
        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); const auto previous = std::exchange (lastLook, findLongestRun (shot, row2 + 10, laneLeft, size.x - 400, isStripColoured));
                                    secondStrip = lastLook; return secondStrip.getLength() > 40 && secondStrip == previous; }, 10000))
            << "no strip where the second WAV file was dropped";
        EXPECT_NEAR (secondStrip.getStart(), secondX, 3);
        EXPECT_NEAR (secondStrip.getLength(), 3.0 * pixelsPerSecond, 3);
        saveScreenshot (shot, run.name + " dropped");

        // Play: the play button changes and the time display runs; stop holds it.
        const TransportGeometry geometry (size.x, size.y);
        const auto grabArea = [&] (juce::Rectangle<int> area) { return x.grabScreen (area); };

        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (geometry.playButton.getCentreX()),
                                std::to_string (geometry.playButton.getCentreY()) }));
        juce::Thread::sleep (400);
        const auto stoppedButton = grabArea (geometry.playButton);
        const auto stoppedDisplay = grabArea (geometry.timeDisplay);

        clickAt (run.displayName(), geometry.playButton.getCentre());
        EXPECT_TRUE (waitFor ([&] { return ! sameIcon (stoppedButton, grabArea (geometry.playButton)); }, 5000))
            << "the play button did not change when clicked";
        juce::Image first = grabArea (geometry.timeDisplay), second;
        EXPECT_TRUE (waitFor ([&] { second = grabArea (geometry.timeDisplay); return ! sameImage (first, second); }, 5000))
            << "the time display did not move during playback";
        juce::Thread::sleep (1500);
        saveScreenshot (run.grab(), run.name + " playing");

        clickAt (run.displayName(), geometry.playButton.getCentre());
        EXPECT_TRUE (waitFor ([&] { return sameIcon (stoppedButton, grabArea (geometry.playButton)); }, 5000))
            << "the play button did not return to its triangle";
        juce::Thread::sleep (300);
        const auto held = grabArea (geometry.timeDisplay);
        juce::Thread::sleep (700);
        EXPECT_TRUE (sameImage (held, grabArea (geometry.timeDisplay))) << "the display kept moving after stop";
        EXPECT_FALSE (sameImage (held, stoppedDisplay)) << "the display did not keep the position playback reached";

        // Playback may have scrolled the view: the first clip's strip is found again.
        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); strip = findLongestRun (shot, row0 + 10, laneLeft, size.x - 400, isStripColoured); return strip.getLength() > 40; }, 5000));

        // Move the first clip a second later by its bar (the top of the strip, shown while
        // the pointer is over the clip).
        const int barY = listTop + rowTops[0] + 9, grabX = strip.getStart() + strip.getLength() / 4;
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (grabX), std::to_string (barY + 200) }));
        juce::Thread::sleep (250);
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (grabX), std::to_string (barY) }));
        juce::Thread::sleep (400);
        ASSERT_TRUE (run.xdo ({ "mousedown", "1" }));
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (grabX + 10), std::to_string (barY + 2) }));
        juce::Thread::sleep (100);
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (grabX + juce::roundToInt (pixelsPerSecond)), std::to_string (barY) }));
        juce::Thread::sleep (300);
        ASSERT_TRUE (run.xdo ({ "mouseup", "1" }));

        juce::Range<int> moved;
        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); moved = findLongestRun (shot, row0 + 10, laneLeft, size.x - 400, isStripColoured);
                                    return std::abs (moved.getStart() - (strip.getStart() + juce::roundToInt (pixelsPerSecond))) <= 3; }, 5000))
            << "the clip's strip is at " << moved.getStart() << ", not a second after " << strip.getStart();
        saveScreenshot (shot, run.name + " moved");

        // A click on an empty lane far below gives the window the keyboard; ctrl+S saves
        // (a key that reached a busy window is pressed again).
        ASSERT_TRUE (clickAt (run.displayName(), { laneLeft + 900, listTop + rowTops.getLast() + 30 }));
        // Only a file written after the first press counts.
        const auto beforeSaving = run.editFile.getLastModificationTime();
        juce::Thread::sleep (1100);
        std::vector<SavedClip> clips;

        EXPECT_TRUE (pressCtrlSUntil (run.displayName(), [&]
        {
            if (run.editFile.getLastModificationTime() <= beforeSaving)
                return false;

            clips = readSavedClips (run.editFile);
            return clips.size() >= 3;
        }, 15000)) << "the saved edit holds " << clips.size() << " clips";

        juce::String savedClips;

        for (auto& c : clips)
            savedClips << c.type << " on track " << c.trackIndex << " at " << c.start << " for " << c.length << "; ";

        SCOPED_TRACE (savedClips.toStdString());

        const SavedClip* waveClip = nullptr;
        const SavedClip* secondClip = nullptr;
        const SavedClip* midiClip = nullptr;

        for (auto& c : clips)
        {
            if (c.type == "wave" && c.trackIndex == 0)  waveClip = &c;
            if (c.type == "wave" && c.trackIndex == 2)  secondClip = &c;
            if (c.type == "midi")                       midiClip = &c;
        }

        // Each clip starts at the time under its drop point, the view starting at 0 s (the
        // first one a second later, where it was moved): the scale from the first strip,
        // checked against the second clip, which nothing moved.
        const double tolerance = 3.0 / pixelsPerSecond;
        ASSERT_NE (waveClip, nullptr);
        ASSERT_NE (secondClip, nullptr);
        ASSERT_NE (midiClip, nullptr);

        const double secondsPerLanePixel = secondClip->start / (secondX - laneLeft);
        EXPECT_NEAR (secondsPerLanePixel, 1.0 / pixelsPerSecond, 0.02 / pixelsPerSecond);
        EXPECT_NEAR (waveClip->start, (waveX - laneLeft) * secondsPerLanePixel + 1.0, tolerance);
        EXPECT_NEAR (waveClip->length, 4.0, 1.0e-3);
        EXPECT_NEAR (secondClip->length, 3.0, 1.0e-3);
        EXPECT_EQ (midiClip->trackIndex, 1);
        EXPECT_NEAR (midiClip->start, (midiX - laneLeft) * secondsPerLanePixel, tolerance);
        EXPECT_GE (midiClip->length, 1.9);

        // Render the mix to FLAC from the Export button's Render dialog: the file has both
        // channels, lasts to the end of the last clip and holds the sound.
        const auto flac = run.editFile.getSiblingFile (run.editFile.getFileNameWithoutExtension() + ".flac");
        flac.deleteFile();
        const auto dialog = openRenderDialog (x, run.displayName(), findExportButton ({ 0, 0, size.x, size.y }));
        ASSERT_NE (dialog, 0u) << run.log();
        const auto dialogArea = waitForRenderDialogArea (x, dialog, runs.screen);
        ASSERT_FALSE (dialogArea.isEmpty()) << "the dialog did not come to the middle of the screen: " << x.getScreenBounds (dialog).toString();
        ASSERT_TRUE (chooseFlac (x, run.displayName(), dialogArea, flac, run.name)) << run.log();
        juce::Thread::sleep (1000);
        saveScreenshot (x.grabScreen (dialogArea), run.name + " render dialog");
        clickAt (run.displayName(), renderDialogRenderButton (dialogArea));
        ASSERT_TRUE (waitFor ([&] { return x.findViewableWindow ("Render") == 0; }, 20000));

        double end = 0.0;

        for (auto& c : clips)
            end = std::max (end, c.start + c.length);

        const auto probe = probeStream (flac);
        EXPECT_TRUE (probe.contains ("codec_name=flac")) << probe;
        EXPECT_TRUE (probe.contains ("channels=2")) << probe;
        const auto rendered = readRenderedAudio (flac);
        EXPECT_EQ (rendered.channels, 2);
        EXPECT_NEAR (rendered.seconds, end, 0.1);
        EXPECT_GT (std::max (rendered.peaks[0], rendered.peaks[1]), 0.01f);

        // Saved again, so that closing asks nothing.
        const auto beforeLastSave = run.editFile.getLastModificationTime();
        juce::Thread::sleep (1100);
        pressCtrlSUntil (run.displayName(), [&]
        {
            return run.editFile.getLastModificationTime() > beforeLastSave;
        }, 8000);

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
