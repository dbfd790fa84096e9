// A musician's first hour, in the real application on an X display of the test's own: a
// new edit of empty audio tracks; two WAV files and a MIDI file dragged from outside (over
// XDND, as a file manager drops them) onto the lanes become clips where they were
// dropped, the WAV files after the questions whether to copy them into the project and whether
// to detect their tempo; play runs the time display and stop holds it; a clip is dragged a second
// later; the edit saved with ctrl+S holds all of it; the Render dialog renders the mix to
// FLAC, which another program reads back. And the first hour from an empty home, found by
// eye in the screenshots: a project made from the Projects tab, two WAV files and a MIDI
// file dragged from the side panel's Files pane onto the tracks, an equaliser from the
// plug-in selector and a compressor from the New Plugin tile dropped on the middle of the
// first track's tiles (the place lit goes into the check), the mix rendered from Export >
// "Render to a file..." and the edit saved. In the Default and the Light scheme.
// A file dragged from the Files pane into the edit of a project made from the Projects
// tab: ctrl+Z takes its clip away, and ctrl+shift+Z brings it back.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_XGestures.h"
#include "../../quorvelle_XdndSource.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "quorvelle_EditScreenWaits.h"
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
#include <map>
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

    /** Waits for the question whether to detect the tempo of the audio just dropped (the
        "Detect Tempo" box) until its question icon is drawn, saves a screenshot of it
        under the name (unless empty) and answers it with the key.
    */
    ::testing::AssertionResult answerDetectTempoQuestion (XClient& x, unsigned long key, const juce::String& screenshotName)
    {
        unsigned long question = 0;

        if (! waitFor ([&] { return (question = x.findViewableWindow ("Detect Tempo")) != 0; }, 10000))
            return ::testing::AssertionFailure() << "the drop of audio did not ask whether to detect its tempo";

        juce::Image shot;

        if (! waitFor ([&] { shot = x.grabScreen (x.getScreenBounds (question)); return countQuestionIconPixels (shot) > 1000; }, 10000))
            return ::testing::AssertionFailure() << "the tempo detection question was never drawn";

        if (screenshotName.isNotEmpty())
            saveScreenshot (shot, screenshotName);

        x.sendKey (question, key);

        if (! waitFor ([&] { return x.findViewableWindow ("Detect Tempo") == 0; }, 10000))
            return ::testing::AssertionFailure() << "the key did not answer the tempo detection question";

        return ::testing::AssertionSuccess();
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
        ASSERT_TRUE (resizeUntilItHolds (x, run.app.window, size)) << run.app.output.loadFileAsString();

        if (run.warmUp)
        {
            juce::Image drawn;
            EXPECT_TRUE (waitForSteadyPicture (run.app, run.settleTimeoutMs(), drawn)) << "the window kept changing";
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

        // Then whether to detect the tempo of its clip: Escape answers "No".
        EXPECT_TRUE (answerDetectTempoQuestion (x, XK_Escape, run.name + " detect tempo question"));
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
        EXPECT_TRUE (answerDetectTempoQuestion (x, XK_Escape, {}));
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

        // The button is grabbed with the pointer over it, lit as it is when clicked.
        const auto unlitButton = grabArea (geometry.playButton);
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (geometry.playButton.getCentreX()),
                                std::to_string (geometry.playButton.getCentreY()) }));
        EXPECT_TRUE (waitFor ([&] { return countPixelsChanged (unlitButton, grabArea (geometry.playButton), unlitButton.getBounds(), 0) > 0; }, 5000))
            << "the play button did not light under the pointer";
        juce::Image stoppedButton;
        EXPECT_TRUE (waitForSteadyPicture (x, geometry.playButton, 5000, stoppedButton)) << "the play button kept changing";
        const auto stoppedDisplay = grabArea (geometry.timeDisplay);

        clickAt (run.displayName(), geometry.playButton.getCentre());
        EXPECT_TRUE (waitFor ([&] { return ! sameIcon (stoppedButton, grabArea (geometry.playButton)); }, 5000))
            << "the play button did not change when clicked";
        juce::Image first = grabArea (geometry.timeDisplay), second;
        EXPECT_TRUE (waitFor ([&] { second = grabArea (geometry.timeDisplay); return ! sameImage (first, second); }, 5000))
            << "the time display did not move during playback";
        // Still playing when the picture is taken: the display moves on from that reading.
        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); return ! sameImage (second, grabArea (geometry.timeDisplay)); }, 5000))
            << "the time display stopped during playback";
        saveScreenshot (shot, run.name + " playing");

        clickAt (run.displayName(), geometry.playButton.getCentre());
        EXPECT_TRUE (waitFor ([&] { return sameIcon (stoppedButton, grabArea (geometry.playButton)); }, 5000))
            << "the play button did not return to its triangle";
        juce::Image held;
        EXPECT_TRUE (waitForSteadyPicture (x, geometry.timeDisplay, 5000, held)) << "the time display kept moving after stop";
        // A display that runs on moves within its refresh: it is watched for 700 ms.
        EXPECT_FALSE (waitFor ([&] { return ! sameImage (held, grabArea (geometry.timeDisplay)); }, 700))
            << "the display kept moving after stop";
        EXPECT_FALSE (sameImage (held, stoppedDisplay)) << "the display did not keep the position playback reached";

        // Playback may have scrolled the view: the first clip's strip is found again.
        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); strip = findLongestRun (shot, row0 + 10, laneLeft, size.x - 400, isStripColoured); return strip.getLength() > 40; }, 5000));

        // Move the first clip a second later by its bar (the top of the strip, shown while
        // the pointer is over the clip).
        // (The application takes the moves and the press in the order the server sends
        // them: the press lands on the bar the move onto the clip showed.)
        const int barY = listTop + rowTops[0] + 9, grabX = strip.getStart() + strip.getLength() / 4;
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (grabX), std::to_string (barY + 200) }));
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (grabX), std::to_string (barY) }));
        ASSERT_TRUE (run.xdo ({ "mousedown", "1" }));
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (grabX + 10), std::to_string (barY + 2) }));
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (grabX + juce::roundToInt (pixelsPerSecond)), std::to_string (barY) }));

        // The clip follows the pointer while the button is held, and stays where it is let go.
        juce::Range<int> moved;
        const auto movedToASecondLater = [&]
        {
            shot = run.grab();
            moved = findLongestRun (shot, row0 + 10, laneLeft, size.x - 400, isStripColoured);
            return std::abs (moved.getStart() - (strip.getStart() + juce::roundToInt (pixelsPerSecond))) <= 3;
        };

        EXPECT_TRUE (waitFor (movedToASecondLater, 5000))
            << "the clip did not follow the drag: its strip is at " << moved.getStart() << ", not a second after " << strip.getStart();
        ASSERT_TRUE (run.xdo ({ "mouseup", "1" }));
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, shot) && movedToASecondLater())
            << "the clip's strip is at " << moved.getStart() << ", not a second after " << strip.getStart();
        saveScreenshot (shot, run.name + " moved");

        // A click on an empty lane far below gives the window the keyboard; ctrl+S saves
        // (a key that reached a busy window is pressed again).
        ASSERT_TRUE (clickAt (run.displayName(), { laneLeft + 900, listTop + rowTops.getLast() + 30 }));
        // Only a file written after the first press counts.
        const auto beforeSaving = run.editFile.getLastModificationTime();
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

        // The strip's coloured run stops at its frame, a pixel or two inside each end, so
        // its length is a few pixels short of the clip's 4 s; the first clip was dragged by
        // the whole pixels of that scale.
        const double secondsPerLanePixel = secondClip->start / (secondX - laneLeft);
        EXPECT_NEAR (strip.getLength(), 4.0 / secondsPerLanePixel, 4.0);
        EXPECT_NEAR (waveClip->start, (waveX - laneLeft + juce::roundToInt (pixelsPerSecond)) * secondsPerLanePixel, tolerance);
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
        ASSERT_TRUE (chooseFlac (x, run.displayName(), dialogArea, run.home, flac, run.name)) << run.log();
        juce::Image dialogShot;
        EXPECT_TRUE (waitForSteadyPicture (x, dialogArea, 5000, dialogShot)) << "the render dialog kept changing";
        saveScreenshot (dialogShot, run.name + " render dialog");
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
        pressCtrlSUntil (run.displayName(), [&]
        {
            return run.editFile.getLastModificationTime() > beforeLastSave;
        }, 8000);

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}

//==============================================================================
namespace
{
    /** Whether two colours differ in some channel by more than the tolerance. */
    bool differsFrom (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) > tolerance || std::abs (a.getGreen() - b.getGreen()) > tolerance
                || std::abs (a.getBlue() - b.getBlue()) > tolerance;
    }

    /** The longest run along the row of pixels all within 6 of the run's first one and
        unlike the background: a filled bar or button crossing the row.
    */
    juce::Range<int> findPlainRun (const juce::Image& shot, int y, int x0, int x1, juce::Colour background)
    {
        juce::Range<int> best;
        int start = x0;

        while (start < x1)
        {
            const auto first = shot.getPixelAt (start, y);
            int end = start + 1;

            while (end < x1 && ! differsFrom (shot.getPixelAt (end, y), first, 6))
                ++end;

            if (differsFrom (first, background, 12) && end - start > best.getLength())
                best = { start, end };

            start = end;
        }

        return best;
    }

    /** The first bar or button from the top of the area: the rows whose plain run is at
        least minWidth long, from the first such row on, across gaps of up to 16 rows (the
        text on a button). Empty when there is none.
    */
    juce::Rectangle<int> findFirstBar (const juce::Image& shot, juce::Rectangle<int> area, juce::Colour background, int minWidth)
    {
        juce::Rectangle<int> bar;
        int lastRow = -1;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            const auto run = findPlainRun (shot, y, area.getX(), area.getRight(), background);

            if (run.getLength() < minWidth)
                continue;

            if (lastRow >= 0 && y - lastRow > 16)
                break;

            const juce::Rectangle<int> row (run.getStart(), y, run.getLength(), 1);
            bar = lastRow < 0 ? row : bar.getUnion (row);
            lastRow = y;
        }

        return bar;
    }

    /** The rows of the area holding pixels that stand out from the background by more
        than 60 (text, icons), merged across gaps of up to two rows: one range per line.
    */
    std::vector<juce::Range<int>> findInkedLines (const juce::Image& shot, juce::Rectangle<int> area, juce::Colour background)
    {
        std::vector<juce::Range<int>> lines;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            bool inked = false;

            for (int x = area.getX(); x < area.getRight() && ! inked; ++x)
                inked = differsFrom (shot.getPixelAt (x, y), background, 60);

            if (! inked)
                continue;

            if (! lines.empty() && y - lines.back().getEnd() <= 2)
                lines.back().setEnd (y + 1);
            else
                lines.push_back ({ y, y + 1 });
        }

        return lines;
    }

    bool isBrightGreen (juce::Colour c)   { return c.getGreen() > 150 && c.getGreen() - c.getRed() > 60 && c.getGreen() - c.getBlue() > 30; }
    bool isMuteYellow (juce::Colour c)    { return c.getRed() > 190 && c.getGreen() > 130 && c.getGreen() < 225 && c.getBlue() < 120; }

    /** An audio track's row as the screen shows it: the green input buttons at the left of
        its plug-in column, and the plug-in tiles between them and the mute button.
    */
    struct TrackOnScreen
    {
        int top = 0;                    // the top of its input buttons
        int greenRight = 0, muteLeft = 0;
        int tileY = 0;                  // a row through the middle of its tiles
        juce::Range<int> tiles;         // the tiles' extent along tileY
    };

    /** The audio tracks' rows, top to bottom: each has two green input buttons stacked
        at the left of its plug-in column, and its tiles are the plain colour that fills
        most of the row between them and its mute button.
    */
    std::vector<TrackOnScreen> findTracksOnScreen (const juce::Image& shot)
    {
        const int W = shot.getWidth(), H = shot.getHeight();
        int greenX = -1;

        for (int x = W * 3 / 4; x < W - 10 && greenX < 0; ++x)
            for (int y = 120; y < H * 3 / 4 && greenX < 0; ++y)
                if (isBrightGreen (shot.getPixelAt (x, y)))
                    greenX = x + 2;

        std::vector<TrackOnScreen> tracks;

        if (greenX < 0)
            return tracks;

        std::vector<juce::Range<int>> greens;

        for (int y = 120; y < H * 3 / 4; ++y)
            if (isBrightGreen (shot.getPixelAt (greenX, y)))
            {
                if (! greens.empty() && y - greens.back().getEnd() <= 8)
                    greens.back().setEnd (y + 1);
                else
                    greens.push_back ({ y, y + 1 });
            }

        for (auto& g : greens)
        {
            TrackOnScreen t;
            t.top = g.getStart();
            t.tileY = g.getStart() + 22;
            t.greenRight = greenX;

            while (t.greenRight < W && isBrightGreen (shot.getPixelAt (t.greenRight, g.getStart() + 3)))
                ++t.greenRight;

            t.muteLeft = t.greenRight;

            while (t.muteLeft < W - 1 && ! isMuteYellow (shot.getPixelAt (t.muteLeft, g.getStart() + 4)))
                ++t.muteLeft;

            // The tiles' fill: the commonest colour between the buttons.
            std::map<juce::uint32, int> counts;

            for (int x = t.greenRight + 4; x < t.muteLeft - 4; ++x)
                ++counts[shot.getPixelAt (x, t.tileY).getARGB()];

            juce::uint32 fill = 0;
            int most = 0;

            for (auto& [argb, n] : counts)
                if (n > most)
                    std::tie (fill, most) = std::tie (argb, n);

            int first = -1, last = -1;

            for (int x = t.greenRight + 1; x < t.muteLeft; ++x)
                if (! differsFrom (shot.getPixelAt (x, t.tileY), juce::Colour (fill), 8))
                {
                    first = first < 0 ? x : first;
                    last = x;
                }

            t.tiles = { first, last + 1 };
            tracks.push_back (t);
        }

        return tracks;
    }

    /** The middle of tile i of n, the tiles sharing their extent equally as a track's
        plug-in row lays them out.
    */
    juce::Point<int> tileMiddle (const TrackOnScreen& t, int i, int n)
    {
        const double w = t.tiles.getLength() / (double) n;
        return { t.tiles.getStart() + juce::roundToInt ((i + 0.5) * w), t.tileY };
    }

    int colourDistance (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    }

    /** Of the places between, before and after the n tiles, the one lit by a drag: the
        one with the most pixels that came much nearer the scheme's glow colour between the
        two pictures (the dragged image, drawn beside the pointer, is greyish). Its index,
        or -1 when none is lit.
    */
    int findLitPlace (const juce::Image& before, const juce::Image& during, const TrackOnScreen& t, int n, juce::Colour glow)
    {
        const double w = t.tiles.getLength() / (double) n;
        int best = -1, bestCount = 0;

        for (int i = 0; i <= n; ++i)
        {
            const int x = t.tiles.getStart() + juce::roundToInt (i * w);
            int count = 0;

            for (int py = t.tileY - 10; py < t.tileY + 10; ++py)
                for (int px = x - 8; px < x + 8; ++px)
                {
                    // Nearer the glow by much, and of its hue: the greyish drag image is neither.
                    const auto now = during.getPixelAt (px, py);
                    const float hueGap = std::abs (now.getHue() - glow.getHue());

                    if (colourDistance (before.getPixelAt (px, py), glow) - colourDistance (now, glow) > 60
                         && now.getSaturation() > 0.25f && std::min (hueGap, 1.0f - hueGap) < 0.06f)
                        ++count;
                }

            if (count > bestCount)
                std::tie (best, bestCount) = std::tie (i, count);
        }

        return bestCount >= 5 ? best : -1;
    }

    /** The strongly red new-clip tile at the top right of the edit window; empty when the
        edit window is not showing.
    */
    juce::Rectangle<int> findNewClipTile (const juce::Image& shot)
    {
        juce::Rectangle<int> tile;

        for (int y = 40; y < 130; ++y)
        {
            const auto run = findLongestRun (shot, y, shot.getWidth() / 2, shot.getWidth() - 5, isClipRed);

            if (run.getLength() >= 20)
                tile = tile.isEmpty() ? juce::Rectangle<int> (run.getStart(), y, run.getLength(), 1)
                                      : tile.getUnion ({ run.getStart(), y, run.getLength(), 1 });
        }

        return tile;
    }

    /** The tile right of the new-clip tile, across the gap between them: the New Plugin tile. */
    juce::Rectangle<int> findNewPluginTile (const juce::Image& shot, juce::Rectangle<int> clipTile)
    {
        const int y = clipTile.getCentreY();
        const auto gap = shot.getPixelAt (clipTile.getRight() + 1, y);
        int x = clipTile.getRight() + 1;

        while (x < shot.getWidth() - 1 && ! differsFrom (shot.getPixelAt (x, y), gap, 10))
            ++x;

        const int start = x;

        while (x < shot.getWidth() - 1 && differsFrom (shot.getPixelAt (x, y), gap, 10))
            ++x;

        return { start, clipTile.getY(), x - start, clipTile.getHeight() };
    }

    /** Moves the pointer from one point to another in small steps, as a hand moves (a
        drag when the button is held), and rests it at the last one. The application
        takes the moves, and a press or release after them, in the order the server
        sends them.
    */
    bool movePointerTo (const std::string& display, juce::Point<int> from, juce::Point<int> to)
    {
        for (int i = 1; i <= 12; ++i)
        {
            const auto p = from + (to - from) * i / 12;
            runXdotool (display, { "mousemove", std::to_string (p.x), std::to_string (p.y) });
        }

        // A last small move over the target, where the drag then rests.
        runXdotool (display, { "mousemove", std::to_string (to.x + 1), std::to_string (to.y) });
        return runXdotool (display, { "mousemove", std::to_string (to.x), std::to_string (to.y) });
    }

    /** A press at the first point and a drag to the second, the button still held. */
    bool pressAndDragTo (const std::string& display, juce::Point<int> from, juce::Point<int> to)
    {
        if (! runXdotool (display, { "mousemove", std::to_string (from.x), std::to_string (from.y) }))
            return false;

        runXdotool (display, { "mousedown", "1" });
        return movePointerTo (display, from, to);
    }

    /** A plug-in dragged from a point (a tile of the selector, when fromSelector),
        held over an empty lane (where the picture to compare with is taken, after the
        selector the drag starts has gone) and then over the middle of tile i of the
        track's n tiles, where the picture is kept under the name. The place the drag
        lights there (findLitPlace), the button still held.
    */
    int dragPluginOverTile (const std::string& display, const ApplicationOnScreen& app, juce::Point<int> from, bool fromSelector,
                            juce::Point<int> overLane, const TrackOnScreen& track, int i, int n, juce::Colour glow,
                            const juce::String& pictureName)
    {
        // The picture to compare with: the selector gone from under the tile the drag took
        // (the lane over which the drag rests lights nothing), once the window holds still.
        const auto beforePress = app.grab();
        pressAndDragTo (display, from, overLane);
        juce::Image before;

        if (fromSelector)
            EXPECT_TRUE (waitForAreaChange (app, beforePress, juce::Rectangle<int> (100, 100).withCentre (from), 2.0, 5000, before))
                << "the selector stayed when its tile was dragged";

        EXPECT_TRUE (waitForSteadyPicture (app, 5000, before)) << "the window kept changing during the drag";

        movePointerTo (display, overLane, tileMiddle (track, i, n));
        juce::Image over;
        int place = -1;
        EXPECT_TRUE (waitFor ([&] { over = app.grab(); place = findLitPlace (before, over, track, n, glow); return place >= 0; }, 5000))
            << "the drag over the tile lit no place among the track's tiles";
        saveScreenshot (over, pictureName);
        return place;
    }

    /** A new effect opens its window (titled with its track's and its own name): closed
        again, it leaves the edit window in front.
    */
    void closeEffectWindow (XClient& x, const juce::String& title)
    {
        unsigned long window = 0;

        if (waitFor ([&] { return (window = x.findViewableWindow (title)) != 0; }, 5000))
        {
            x.requestClose (window);
            waitForWindowGone (x, window, 5000);
        }
    }

    /** The pointer parked off the window, where no pop-up help follows it. */
    void parkPointer (const ApplicationOnScreen& app)
    {
        EXPECT_TRUE (parkPointerOffWindow (app, { 1900, 1190 })) << "the rollover help still showed text with the pointer off the window";
    }

    /** Waits until the question box shows its question icon (drawn, and so ready for the
        key that answers it); false when it did not within the time.
    */
    bool waitForQuestionDrawn (XClient& x, unsigned long question)
    {
        return waitFor ([&] { return countQuestionIconPixels (x.grabScreen (x.getScreenBounds (question))) > 1000; }, 10000);
    }

    /** A plug-in of the saved edit's first track as the file holds it. */
    juce::StringArray readFirstTrackPlugins (const juce::File& editFile)
    {
        juce::StringArray plugins;

        if (auto xml = juce::parseXML (editFile))
            if (auto* track = xml->getChildByName ("TRACK"))
                for (auto* f : track->getChildWithTagNameIterator ("FILTER"))
                    plugins.add (f->getStringAttribute ("type") == "vst" ? f->getStringAttribute ("name") : f->getStringAttribute ("type"));

        return plugins;
    }
}

TEST_F (FirstHourScreenTest, FromAnEmptyHomeAProjectGetsClipsAndPluginsAndIsRenderedAndSaved)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1920x1200x24"));
    auto& x = *session.x;
    const auto& d = session.server.displayName;
    const juce::Point<int> size (1600, 1000);

    for (const bool light : { false, true })
    {
        const juce::String scheme (light ? "Light Scheme" : "Default");
        const auto shotName = "first hour from nothing " + scheme;
        SCOPED_TRACE (scheme.toStdString());

        // Nothing but the three files, in a folder of the home; and the scheme's setting.
        const AppHome home (temp.folder.getChildFile (light ? "light" : "default"));
        const auto files = home.home.getChildFile ("Audio Files");
        ASSERT_TRUE (files.createDirectory());
        ASSERT_TRUE (quorvelle_test::getGeneratedWaveFile (7, { 44100.0, 16, 4.0 }).copyFileTo (files.getChildFile ("Drums.wav")));
        writeMidiFile (files.getChildFile ("Keys.mid"));
        ASSERT_TRUE (quorvelle_test::getGeneratedWaveFile (8, { 48000.0, 24, 3.0 }).copyFileTo (files.getChildFile ("Voice.wav")));

        if (light)
            ASSERT_TRUE (storeLightSchemeSetting (home));

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, {}, size));
        const auto log = [&] { return home.getLogFile().loadFileAsString(); };
        parkPointer (app);

        // The Projects tab offers to make a first project: its button is the first bar
        // below the heading, in the right part of the tab.
        juce::Image shot;
        juce::Rectangle<int> createButton;
        ASSERT_TRUE (waitFor ([&]
        {
            shot = app.grab();
            const auto background = shot.getPixelAt (size.x * 9 / 10, size.y / 2);
            createButton = findFirstBar (shot, { size.x / 4, 60, size.x * 3 / 4 - 20, size.y / 2 }, background, 150);
            return createButton.getWidth() > 150;
        }, 20000)) << log();
        saveScreenshot (shot, shotName + " 1 no projects");
        ASSERT_TRUE (clickAt (d, createButton.getCentre()));

        unsigned long dialog = 0;
        ASSERT_TRUE (waitFor ([&] { return (dialog = x.findViewableWindow ("New Project")) != 0; }, 10000)) << log();
        // The box is centred on the screen once shown, and drawn there.
        juce::Rectangle<int> box;
        ASSERT_TRUE (waitFor ([&] { box = x.getScreenBounds (dialog); return box.getWidth() > 100 && box.getCentre().getDistanceFrom ({ 960, 600 }) <= 1; }, 10000))
            << "the New Project box did not come to the middle of the screen: " << box.toString();
        juce::Image boxShot;
        ASSERT_TRUE (waitForSteadyPicture (x, box, 10000, boxShot)) << "the New Project box kept changing";

        // Its first row takes the name: the click puts the caret in it, and the typed name
        // shows there. "Create Project" is the right of its two buttons.
        const juce::Rectangle<int> nameRow (box.getX() + 4, box.getY() + 2, box.getWidth() - 8, 22);
        const auto unfocusedRow = x.grabScreen (nameRow);
        ASSERT_TRUE (clickAt (d, { box.getCentreX(), box.getY() + 12 }));
        juce::Image focusedRow;
        EXPECT_TRUE (waitFor ([&] { focusedRow = x.grabScreen (nameRow); return meanPixelDifference (focusedRow, unfocusedRow, focusedRow.getBounds()) > 0.3; }, 5000))
            << "the click on the name row showed no caret there";
        ASSERT_TRUE (runXdotool (d, { "type", "--delay", "30", "First Hour" }));
        EXPECT_TRUE (waitFor ([&] { const auto row = x.grabScreen (nameRow); return meanPixelDifference (row, focusedRow, row.getBounds()) > 2.0; }, 5000))
            << "the typed name did not show in the name row";
        saveScreenshot (x.grabScreen (box), shotName + " 2 new project");
        ASSERT_TRUE (clickAt (d, { box.getX() + box.getWidth() * 3 / 4, box.getBottom() - 15 }));

        const auto projectFolder = home.home.getChildFile ("Documents/Quorvelle Projects/First Hour");
        juce::File editFile;
        ASSERT_TRUE (waitFor ([&]
        {
            const auto edits = projectFolder.findChildFiles (juce::File::findFiles, false, "*.quorvelleedit");
            editFile = edits.isEmpty() ? juce::File() : edits.getFirst();
            return editFile.existsAsFile() && x.findViewableWindow ("New Project") == 0;
        }, 10000)) << log();

        // The project's items show: the edit is the row under the "Edits" heading, the
        // first bar of the items' left column.
        parkPointer (app);
        juce::Rectangle<int> editsHeading;
        ASSERT_TRUE (waitFor ([&]
        {
            shot = app.grab();
            const auto background = shot.getPixelAt (size.x * 3 / 10, size.y * 9 / 20);
            editsHeading = findFirstBar (shot, { size.x / 4, 60, size.x / 4, size.y / 2 }, background, 150);
            return ! editsHeading.isEmpty();
        }, 10000));
        saveScreenshot (shot, shotName + " 3 project made");
        ASSERT_TRUE (runXdotool (d, { "mousemove", std::to_string (editsHeading.getX() + 80), std::to_string (editsHeading.getBottom() + 12) }));
        ASSERT_TRUE (runXdotool (d, { "click", "--repeat", "2", "--delay", "80", "1" }));

        // The edit window: its new-clip tile shows at the top right.
        parkPointer (app);
        juce::Rectangle<int> clipTile;
        ASSERT_TRUE (waitFor ([&] { shot = app.grab(); clipTile = findNewClipTile (shot); return clipTile.getWidth() >= 20; }, 20000))
            << "the edit did not open\n" << log();
        const auto pluginTile = findNewPluginTile (shot, clipTile);
        ASSERT_GT (pluginTile.getWidth(), 10);
        std::vector<TrackOnScreen> tracks;
        ASSERT_TRUE (waitFor ([&] { shot = app.grab(); tracks = findTracksOnScreen (shot); return tracks.size() >= 5; }, 10000));
        saveScreenshot (shot, shotName + " 4 edit open");

        // The Files pane: its folder menu is the rightmost icon of its path row, whose
        // "Home folder" (the fourth item) shows the home; "Audio Files" is the first row.
        const juce::Rectangle<int> pathRow (size.x / 10, 115, size.x * 2 / 10 - size.x / 10 - 4, 30);
        const auto pathBackground = shot.getPixelAt (pathRow.getX(), pathRow.getY() + 2);
        int iconX = -1, iconY = pathRow.getCentreY();

        for (int px = pathRow.getRight(); --px >= pathRow.getX() && iconX < 0;)
            for (int py = pathRow.getY(); py < pathRow.getBottom() && iconX < 0; ++py)
                if (differsFrom (shot.getPixelAt (px, py), pathBackground, 60))
                    std::tie (iconX, iconY) = std::tie (px, py);

        ASSERT_GE (iconX, 0);
        ASSERT_TRUE (chooseFromMenuWithKeys (x, d, { iconX - 4, iconY }, { "Down", "Down", "Down", "Down", "Return" }));

        const auto listBackground = shot.getPixelAt (20, size.y / 2);
        const juce::Rectangle<int> listArea (12, iconY + 14, size.x / 10, 120);
        std::vector<juce::Range<int>> lines;
        parkPointer (app);
        ASSERT_TRUE (waitFor ([&] { shot = app.grab(); lines = findInkedLines (shot, listArea, listBackground); return lines.size() >= 2; }, 10000));
        ASSERT_TRUE (runXdotool (d, { "mousemove", "60", std::to_string (lines[0].getStart() + lines[0].getLength() / 2) }));
        ASSERT_TRUE (runXdotool (d, { "click", "--repeat", "2", "--delay", "80", "1" }));

        // The three files, in name order: Drums.wav, Keys.mid, Voice.wav.
        parkPointer (app);
        ASSERT_TRUE (waitFor ([&] { shot = app.grab(); lines = findInkedLines (shot, listArea, listBackground); return lines.size() == 3; }, 10000))
            << lines.size() << " lines in the Files pane";
        saveScreenshot (shot, shotName + " 5 files");
        const auto fileRows = lines;

        // Each file dragged onto its track's lane, a third of the way along.
        const int laneX = size.x * 2 / 5;

        for (int i = 0; i < 3; ++i)
        {
            const auto from = juce::Point<int> (60, fileRows[(size_t) i].getStart() + fileRows[(size_t) i].getLength() / 2);
            ASSERT_TRUE (pressAndDragTo (d, from, { laneX, tracks[(size_t) i].tileY }));
            ASSERT_TRUE (runXdotool (d, { "mouseup", "1" }));

            // The audio files lie outside the project: Return answers "Make Copy".
            if (i != 1)
            {
                unsigned long question = 0;
                const bool asked = waitFor ([&] { return (question = x.findViewableWindow ("Import")) != 0; }, 10000);

                if (! asked)
                    saveScreenshot (app.grab(), shotName + " no copy question for file " + juce::String (i + 1));

                ASSERT_TRUE (asked) << log();
                EXPECT_TRUE (waitForQuestionDrawn (x, question)) << "the copy question was never drawn";
                x.sendKey (question, XK_Return);
                ASSERT_TRUE (waitFor ([&] { return x.findViewableWindow ("Import") == 0; }, 10000));

                // Whether to detect its tempo: Escape answers "No".
                EXPECT_TRUE (answerDetectTempoQuestion (x, XK_Escape, {}));
            }
            else
            {
                // The MIDI file's tempo: Escape keeps the edit's own.
                unsigned long question = 0;

                if (waitFor ([&] { return (question = x.findViewableWindow ("MIDI Clip")) != 0; }, 5000))
                {
                    EXPECT_TRUE (waitForQuestionDrawn (x, question)) << "the tempo question was never drawn";
                    x.sendKey (question, XK_Escape);
                    ASSERT_TRUE (waitFor ([&] { return x.findViewableWindow ("MIDI Clip") == 0; }, 10000));
                }
            }

            parkPointer (app);
            ASSERT_TRUE (waitFor ([&] { shot = app.grab(); return findLongestRun (shot, tracks[(size_t) i].tileY, laneX - 5, tracks[(size_t) i].greenRight - 20, isStripColoured).getLength() > 20; }, 10000))
                << "no clip on track " << i + 1;
        }

        saveScreenshot (shot, shotName + " 6 clips");

        // The equaliser from the plug-in selector: a right-click on the New Plugin tile
        // shows it, its search box sits in the middle of its header, and typing leaves one
        // tile, which is dragged onto the middle of the first track's second tile.
        const juce::Point<int> searchBox (size.x * 58 / 100, clipTile.getCentreY());
        const auto beforeSelector = app.grab();
        ASSERT_TRUE (clickAt (d, pluginTile.getCentre(), 3));
        juce::Image selectorShot;
        ASSERT_TRUE (waitForAreaChange (app, beforeSelector, juce::Rectangle<int> (200, 24).withCentre (searchBox), 2.0, 10000, selectorShot))
            << "the right-click on the New Plugin tile showed no selector";
        ASSERT_TRUE (clickAt (d, searchBox));
        ASSERT_TRUE (runXdotool (d, { "type", "--delay", "40", "QEqualiser" }));
        parkPointer (app);

        juce::Rectangle<int> eqTile;
        ASSERT_TRUE (waitFor ([&]
        {
            shot = app.grab();
            // The first cell of the grid (the tiles are 200 pixels at first), away from the
            // clips and buttons seen through the selector.
            const juce::Rectangle<int> grid (size.x / 5, clipTile.getBottom() + 20, 230, 230);
            const auto background = shot.getPixelAt (grid.getRight() - 5, grid.getBottom() - 5);
            eqTile = {};

            for (int py = grid.getY(); py < grid.getBottom(); ++py)
                for (int px = grid.getX(); px < grid.getRight(); ++px)
                    if (differsFrom (shot.getPixelAt (px, py), background, 40))
                        eqTile = eqTile.isEmpty() ? juce::Rectangle<int> (px, py, 1, 1) : eqTile.getUnion ({ px, py, 1, 1 });

            // One tile, its icon and name, and none in the cell beside it.
            const auto nextCell = grid.translated (grid.getWidth(), 0);
            return eqTile.getWidth() > 40 && eqTile.getHeight() > 40 && countPixelsUnlike (shot, nextCell, background, 40) == 0;
        }, 10000)) << "the selector did not come down to one tile";
        saveScreenshot (shot, shotName + " 7 selector");

        auto first = tracks[0];
        const juce::Point<int> overLane (laneX, tracks[4].tileY);
        const auto glow = getSchemeColour (scheme, "glow");
        const int eqPlace = dragPluginOverTile (d, app, eqTile.getCentre(), true, overLane, first, 1, 2, glow,
                                                shotName + " 8 equaliser over a tile");
        ASSERT_TRUE (runXdotool (d, { "mouseup", "1" }));

        // The middle of a tile lies as near the place before it as the place after it:
        // the one lit takes the drop.
        EXPECT_TRUE (eqPlace == 1 || eqPlace == 2) << "lit place " << eqPlace;
        juce::StringArray expected { "volume", "level" };
        expected.insert (eqPlace, "#QEqualiser");
        closeEffectWindow (x, "Track 1: #QEqualiser");

        parkPointer (app);
        ASSERT_TRUE (waitFor ([&] { shot = app.grab(); tracks = findTracksOnScreen (shot); return ! tracks.empty() && tracks[0].tiles.getLength() > 0; }, 10000));
        first = tracks[0];

        // The compressor through the New Plugin tile, dropped on the middle of the first
        // tile; its chooser lists the suite's effects after the built-in and rack folders,
        // each in a folder of its own: #QCompressor is the fifth entry.
        const int compressorPlace = dragPluginOverTile (d, app, pluginTile.getCentre(), false, overLane, first, 0, 3, glow,
                                                        shotName + " 9 new plugin over a tile");
        const auto windowsBefore = x.listViewableWindows();
        ASSERT_TRUE (runXdotool (d, { "mouseup", "1" }));
        EXPECT_TRUE (compressorPlace == 0 || compressorPlace == 1) << "lit place " << compressorPlace;

        // The chooser stays for the keys (the drag's image had the keyboard focus; a menu
        // of a program without it closes at once).
        const auto menu = waitForMenuWindow (x, windowsBefore, 10000);
        ASSERT_NE (menu, 0u) << "the drop opened no chooser";
        const auto menuShows = [&]
        {
            const auto windows = x.listViewableWindows();
            return std::any_of (windows.begin(), windows.end(), [menu] (auto& w) { return w.first == menu; });
        };

        // A menu that closes of itself goes at once: it is watched for half a second.
        ASSERT_FALSE (waitFor ([&] { return ! menuShows(); }, 500)) << "the chooser closed by itself\n" << describeWindows (x, app.window);
        juce::Image menuShot;
        EXPECT_TRUE (waitForSteadyPicture (x, x.getScreenBounds (menu), 5000, menuShot)) << "the chooser kept changing";
        saveScreenshot (app.grab(), shotName + " 10 chooser");
        // The keys light the fifth entry.
        ASSERT_TRUE (runXdotool (d, { "key", "Down", "Down", "Down", "Down", "Down", "Right" }));
        EXPECT_TRUE (waitFor ([&] { return countPixelsChanged (menuShot, x.grabScreen (x.getScreenBounds (menu)), menuShot.getBounds(), 0) > 0; }, 5000))
            << "the keys lit no entry of the chooser";
        ASSERT_TRUE (menuShows());
        ASSERT_TRUE (runXdotool (d, { "key", "Return" }));
        expected.insert (compressorPlace, "#QCompressor");

        closeEffectWindow (x, "Track 1: #QCompressor");

        parkPointer (app);
        ASSERT_TRUE (waitFor ([&] { shot = app.grab(); tracks = findTracksOnScreen (shot); return ! tracks.empty(); }, 10000));
        saveScreenshot (shot, shotName + " 11 plugins added");

        // Export > "Render to a file...": the Export button is the third of the right
        // column of buttons at the bottom left, below Redo and Clipboard.
        const juce::Rectangle<int> commandColumn (size.x * 15 / 100, size.y * 78 / 100, 1, size.y * 22 / 100 - 4);
        const auto panelBackground = shot.getPixelAt (commandColumn.getX(), commandColumn.getY());
        // Each row's commonest colour across the column's middle (the buttons' text
        // covers little of it): a button is a run of rows of one fill unlike the panel.
        const auto rowColour = [&] (int py)
        {
            std::map<juce::uint32, int> counts;

            for (int px = commandColumn.getX() - 30; px < commandColumn.getX() + 30; ++px)
                ++counts[shot.getPixelAt (px, py).getARGB()];

            return juce::Colour (std::max_element (counts.begin(), counts.end(), [] (auto& a, auto& b) { return a.second < b.second; })->first);
        };

        std::vector<juce::Range<int>> buttons;
        juce::Colour runFill;

        for (int py = commandColumn.getY(); py < commandColumn.getBottom(); ++py)
        {
            const auto c = rowColour (py);

            if (! differsFrom (c, panelBackground, 12))
                continue;

            if (! buttons.empty() && buttons.back().getEnd() == py && ! differsFrom (c, runFill, 12))
            {
                buttons.back().setEnd (py + 1);
            }
            else
            {
                buttons.push_back ({ py, py + 1 });
                runFill = c;
            }
        }

        buttons.erase (std::remove_if (buttons.begin(), buttons.end(), [] (auto& b) { return b.getLength() < 10; }), buttons.end());
        ASSERT_GE (buttons.size(), 3u);
        const juce::Point<int> exportButton (commandColumn.getX(), buttons[2].getStart() + buttons[2].getLength() / 2);

        // The dialog renders a WAV file beside the edit, named after it, as soon as it
        // opens; its Render button keeps the file.
        const auto rendered = editFile.withFileExtension ("wav");
        rendered.deleteFile();
        const auto renderDialog = openRenderDialog (x, d, { exportButton.x - 1, exportButton.y - 1, 2, 2 });
        ASSERT_NE (renderDialog, 0u) << log();
        const auto dialogArea = waitForRenderDialogArea (x, renderDialog, "1920x1200x24");
        ASSERT_FALSE (dialogArea.isEmpty()) << "the dialog did not come to the middle of the screen: " << x.getScreenBounds (renderDialog).toString();
        juce::Image dialogShot;
        EXPECT_TRUE (waitForSteadyPicture (x, dialogArea, 10000, dialogShot)) << "the render dialog kept changing";
        saveScreenshot (dialogShot, shotName + " 12 render dialog");

        clickAt (d, renderDialogRenderButton (dialogArea));
        ASSERT_TRUE (waitFor ([&] { return x.findViewableWindow ("Render") == 0; }, 30000));
        ASSERT_TRUE (waitFor ([&] { return rendered.existsAsFile() && rendered.getSize() > 10000; }, 20000))
            << rendered.getFullPathName();

        // Saved with ctrl+S after a click on an empty part of the lanes.
        ASSERT_TRUE (clickAt (d, { laneX, tracks.back().tileY }));
        const auto beforeSaving = editFile.getLastModificationTime();
        std::vector<SavedClip> clips;
        EXPECT_TRUE (pressCtrlSUntil (d, [&]
        {
            if (editFile.getLastModificationTime() <= beforeSaving)
                return false;

            clips = readSavedClips (editFile);
            return clips.size() >= 3;
        }, 15000)) << clips.size() << " clips saved";

        // The saved edit: the wave files on the first and third tracks, the MIDI file on
        // the second, each as long as its file; the first track's plug-ins in the order
        // the lit places gave.
        const SavedClip* onTrack[3] = {};

        for (auto& c : clips)
            if (c.trackIndex >= 0 && c.trackIndex < 3)
                onTrack[c.trackIndex] = &c;

        ASSERT_NE (onTrack[0], nullptr);
        ASSERT_NE (onTrack[1], nullptr);
        ASSERT_NE (onTrack[2], nullptr);
        EXPECT_EQ (onTrack[0]->type, "wave");
        EXPECT_NEAR (onTrack[0]->length, 4.0, 1.0e-3);
        EXPECT_EQ (onTrack[1]->type, "midi");
        EXPECT_GE (onTrack[1]->length, 1.9);
        EXPECT_EQ (onTrack[2]->type, "wave");
        EXPECT_NEAR (onTrack[2]->length, 3.0, 1.0e-3);
        EXPECT_EQ (readFirstTrackPlugins (editFile).joinIntoString (", "), expected.joinIntoString (", "));

        // The rendered mix: stereo, to the end of the last clip, and not silent.
        double end = 0.0;

        for (auto& c : clips)
            end = std::max (end, c.start + c.length);

        const auto audio = readRenderedAudio (rendered);
        EXPECT_EQ (audio.channels, 2);
        EXPECT_NEAR (audio.seconds, end, 0.1);
        EXPECT_GT (std::max (audio.peaks[0], audio.peaks[1]), 0.01f);

        EXPECT_TRUE (logHasNoUnexpectedErrors (home));
        app.close (20000);

        if (HasFatalFailure())
            return;
    }
}

TEST_F (FirstHourScreenTest, AFileDroppedIntoANewProjectsEditIsUndoneAndRedone)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1920x1200x24"));
    auto& x = *session.x;
    const auto& d = session.server.displayName;
    const juce::Point<int> size (1600, 1000);

    for (const bool light : { false, true })
    {
        const juce::String scheme (light ? "Light Scheme" : "Default");
        const auto shotName = "import undone " + scheme;
        SCOPED_TRACE (scheme.toStdString());

        const AppHome home (temp.folder.getChildFile (light ? "light" : "default"));
        const auto files = home.home.getChildFile ("Audio Files");
        ASSERT_TRUE (files.createDirectory());
        ASSERT_TRUE (quorvelle_test::getGeneratedWaveFile (7, { 44100.0, 16, 4.0 }).copyFileTo (files.getChildFile ("Drums.wav")));

        if (light)
            ASSERT_TRUE (storeLightSchemeSetting (home));

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, {}, size));
        const auto log = [&] { return home.getLogFile().loadFileAsString(); };
        parkPointer (app);

        // A first project, made with the Projects tab's button and named in its box.
        juce::Image shot;
        juce::Rectangle<int> createButton;
        ASSERT_TRUE (waitFor ([&]
        {
            shot = app.grab();
            const auto background = shot.getPixelAt (size.x * 9 / 10, size.y / 2);
            createButton = findFirstBar (shot, { size.x / 4, 60, size.x * 3 / 4 - 20, size.y / 2 }, background, 150);
            return createButton.getWidth() > 150;
        }, 20000)) << log();
        ASSERT_TRUE (clickAt (d, createButton.getCentre()));

        unsigned long dialog = 0;
        ASSERT_TRUE (waitFor ([&] { return (dialog = x.findViewableWindow ("New Project")) != 0; }, 10000)) << log();
        juce::Rectangle<int> box;
        ASSERT_TRUE (waitFor ([&] { box = x.getScreenBounds (dialog); return box.getWidth() > 100 && box.getCentre().getDistanceFrom ({ 960, 600 }) <= 1; }, 10000));
        juce::Image boxShot;
        ASSERT_TRUE (waitForSteadyPicture (x, box, 10000, boxShot)) << "the New Project box kept changing";
        const juce::Rectangle<int> nameRow (box.getX() + 4, box.getY() + 2, box.getWidth() - 8, 22);
        const auto unfocusedRow = x.grabScreen (nameRow);
        ASSERT_TRUE (clickAt (d, { box.getCentreX(), box.getY() + 12 }));
        ASSERT_TRUE (waitFor ([&] { const auto row = x.grabScreen (nameRow); return meanPixelDifference (row, unfocusedRow, row.getBounds()) > 0.3; }, 5000));
        ASSERT_TRUE (runXdotool (d, { "type", "--delay", "30", "Undo Import" }));
        juce::Thread::sleep (300);
        ASSERT_TRUE (clickAt (d, { box.getX() + box.getWidth() * 3 / 4, box.getBottom() - 15 }));

        const auto projectFolder = home.home.getChildFile ("Documents/Quorvelle Projects/Undo Import");
        juce::File editFile;
        ASSERT_TRUE (waitFor ([&]
        {
            const auto edits = projectFolder.findChildFiles (juce::File::findFiles, false, "*.quorvelleedit");
            editFile = edits.isEmpty() ? juce::File() : edits.getFirst();
            return editFile.existsAsFile() && x.findViewableWindow ("New Project") == 0;
        }, 10000)) << log();

        // Its new edit opened from the row under the "Edits" heading.
        parkPointer (app);
        juce::Rectangle<int> editsHeading;
        ASSERT_TRUE (waitFor ([&]
        {
            shot = app.grab();
            const auto background = shot.getPixelAt (size.x * 3 / 10, size.y * 9 / 20);
            editsHeading = findFirstBar (shot, { size.x / 4, 60, size.x / 4, size.y / 2 }, background, 150);
            return ! editsHeading.isEmpty();
        }, 10000));
        ASSERT_TRUE (runXdotool (d, { "mousemove", std::to_string (editsHeading.getX() + 80), std::to_string (editsHeading.getBottom() + 12) }));
        ASSERT_TRUE (runXdotool (d, { "click", "--repeat", "2", "--delay", "80", "1" }));

        parkPointer (app);
        juce::Rectangle<int> clipTile;
        ASSERT_TRUE (waitFor ([&] { shot = app.grab(); clipTile = findNewClipTile (shot); return clipTile.getWidth() >= 20; }, 20000))
            << "the edit did not open\n" << log();
        std::vector<TrackOnScreen> tracks;
        ASSERT_TRUE (waitFor ([&] { shot = app.grab(); tracks = findTracksOnScreen (shot); return tracks.size() >= 2; }, 10000));

        // The Files pane shows the home ("Home folder", the fourth item of its folder
        // menu); "Audio Files" opened, Drums.wav is its one row.
        const juce::Rectangle<int> pathRow (size.x / 10, 115, size.x * 2 / 10 - size.x / 10 - 4, 30);
        const auto pathBackground = shot.getPixelAt (pathRow.getX(), pathRow.getY() + 2);
        int iconX = -1, iconY = pathRow.getCentreY();

        for (int px = pathRow.getRight(); --px >= pathRow.getX() && iconX < 0;)
            for (int py = pathRow.getY(); py < pathRow.getBottom() && iconX < 0; ++py)
                if (differsFrom (shot.getPixelAt (px, py), pathBackground, 60))
                    std::tie (iconX, iconY) = std::tie (px, py);

        ASSERT_GE (iconX, 0);
        ASSERT_TRUE (chooseFromMenuWithKeys (x, d, { iconX - 4, iconY }, { "Down", "Down", "Down", "Down", "Return" }));

        const auto listBackground = shot.getPixelAt (20, size.y / 2);
        const juce::Rectangle<int> listArea (12, iconY + 14, size.x / 10, 120);
        std::vector<juce::Range<int>> lines;
        parkPointer (app);
        ASSERT_TRUE (waitFor ([&] { shot = app.grab(); lines = findInkedLines (shot, listArea, listBackground); return lines.size() >= 2; }, 10000));
        ASSERT_TRUE (runXdotool (d, { "mousemove", "60", std::to_string (lines[0].getStart() + lines[0].getLength() / 2) }));
        ASSERT_TRUE (runXdotool (d, { "click", "--repeat", "2", "--delay", "80", "1" }));
        parkPointer (app);
        ASSERT_TRUE (waitFor ([&] { shot = app.grab(); lines = findInkedLines (shot, listArea, listBackground); return lines.size() == 1; }, 10000))
            << lines.size() << " lines in the Files pane";

        // Dragged onto the first track's lane; Return copies it into the project, Escape
        // leaves its tempo alone.
        const int laneX = size.x * 2 / 5;
        const auto& track = tracks.front();
        const auto clipShows = [&] { shot = app.grab(); return findLongestRun (shot, track.tileY, laneX - 5, track.greenRight - 20, isStripColoured).getLength() > 20; };
        ASSERT_TRUE (pressAndDragTo (d, { 60, lines[0].getStart() + lines[0].getLength() / 2 }, { laneX, track.tileY }));
        ASSERT_TRUE (runXdotool (d, { "mouseup", "1" }));
        unsigned long question = 0;
        ASSERT_TRUE (waitFor ([&] { return (question = x.findViewableWindow ("Import")) != 0; }, 10000)) << log();
        EXPECT_TRUE (waitForQuestionDrawn (x, question)) << "the copy question was never drawn";
        x.sendKey (question, XK_Return);
        ASSERT_TRUE (waitFor ([&] { return x.findViewableWindow ("Import") == 0; }, 10000));
        EXPECT_TRUE (answerDetectTempoQuestion (x, XK_Escape, {}));
        parkPointer (app);
        ASSERT_TRUE (waitFor (clipShows, 10000)) << "the dropped file made no clip";
        saveScreenshot (shot, shotName + " 1 dropped");

        const auto savedClipCount = [&] { return readSavedClips (editFile).size(); };
        const auto saveUntil = [&] (size_t clips)
        {
            const auto before = editFile.getLastModificationTime();
            return pressCtrlSUntil (d, [&] { return editFile.getLastModificationTime() > before && savedClipCount() == clips; }, 15000);
        };

        // Undone: the clip goes, on the screen and in the saved edit.
        ASSERT_TRUE (runXdotool (d, { "windowfocus", "--sync", std::to_string (app.window), "sleep", "0.5", "key", "ctrl+z" }));
        EXPECT_TRUE (waitFor ([&] { return ! clipShows(); }, 10000)) << "the undo left the clip on the screen";
        saveScreenshot (shot, shotName + " 2 undone");
        EXPECT_TRUE (saveUntil (0)) << savedClipCount() << " clips saved after the undo";

        // Redone: the clip is back, on the screen and in the saved edit.
        ASSERT_TRUE (runXdotool (d, { "key", "ctrl+shift+z" }));
        EXPECT_TRUE (waitFor (clipShows, 10000)) << "the redo did not bring the clip back";
        saveScreenshot (shot, shotName + " 3 redone");
        EXPECT_TRUE (saveUntil (1)) << savedClipCount() << " clips saved after the redo";

        EXPECT_TRUE (logHasNoUnexpectedErrors (home));
        app.close (20000);

        if (HasFatalFailure())
            return;
    }
}
