// The real application on an X display of the test's own, opened on an edit whose track
// is tall enough for the note editor and whose MIDI clip holds one note: a click selects
// the note, the note menu's "Show Note Automation" opens the note's automation lane over
// it, xdotool draws a value across the lane with the pencil, and the edit saved with
// ctrl+S holds those events inside the note, in both colour schemes.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"

#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class MidiNoteAutomationScreenTest  : public AppTest
    {
    protected:
        // The track is 600 pixels tall and shows a part of the note range: the note's row is
        // found on the screen.
        static constexpr int notePitch = 60;
        static constexpr double noteBeat = 4.0, noteLength = 8.0;   // 12 s to 16 s, the clip from 10 s at 120 bpm

        juce::File createEdit()
        {
            return writeMidiClipEdit (temp.folder, {}, { { notePitch, noteBeat, noteLength } }, 600.0, rowTop, itemID,
                                      [] (Edit& edit)
            {
                edit.getTracksOfType<AudioTrack>().getFirst()->setMidiVerticalPos (0.5, 0.25);
                edit.getViewState().setSnapToTimecode (false);
            });
        }

        int rowTop = 0;
        ProjectItemID itemID;
    };
}

TEST_F (MidiNoteAutomationScreenTest, TheNoteMenuOpensTheNotesLaneAndAValueDrawnThereIsSavedInsideTheNote)
{
    ColourSchemeRuns runs;
    runs.name = "note automation";
    runs.pointer = { 1000, 1050 };
    const auto size = runs.size;

    forEachColourScheme (temp.folder, runs, [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {
        const int listLeft = trackListTopLeft().x, rowY = trackListTopLeft().y + rowTop;

        // The strip (20 of the 40 s shown): the longest run unlike the lane in the row of
        // the note's middle, found at the same place twice running.
        juce::Image shot;
        const int probeY = rowY + 60;   // far above the note and its lane: only the editor's body

        // The lane's own colour is right of the clip, between two bar lines.
        const auto strip = waitForSteadyRunUnlikeLane (run, size.x, probeY, listLeft + 110, 1360, 30, 651, shot);

        if (run.warmUp)
            return;

        saveScreenshot (run.grab(), run.name);
        ASSERT_FALSE (strip.isEmpty()) << run.log();
        const int e0 = strip.getStart(), e1 = strip.getEnd() - 1;
        const double pixelsPerSecond = (e1 - e0) / 20.0;
        auto xOfTime = [&] (double t) { return e0 + juce::roundToInt ((t - 10.0) * pixelsPerSecond); };
        const int noteX0 = xOfTime (12.0), noteX1 = xOfTime (16.0);

        // The note's bar: the first orange row down the column at its middle (the note
        // colour at the alpha of velocity 100). Its lane of ten rows opens just above it.
        auto isOrange = [] (juce::Colour c) { return c.getRed() > 180 && c.getGreen() > 120 && c.getGreen() < 225 && c.getBlue() < 110; };
        int noteTop = -1;

        for (int y = rowY + 20; y < rowY + 590 && noteTop < 0; ++y)
            if (isOrange (shot.getPixelAt ((noteX0 + noteX1) / 2, y)))
                noteTop = y;

        ASSERT_GT (noteTop, 0) << "the note is not drawn at x " << (noteX0 + noteX1) / 2 << ", strip " << e0 << " to " << e1 << ", row " << rowY;
        int noteBottom = noteTop;

        while (noteBottom < rowY + 590 && isOrange (shot.getPixelAt ((noteX0 + noteX1) / 2, noteBottom + 1)))
            ++noteBottom;

        // A row is the bar and its two rim pixels; the lane is ten rows tall.
        const int rowPixels = noteBottom - noteTop + 3;
        ASSERT_GE (rowPixels, 4);
        const int noteY = (noteTop + noteBottom) / 2;
        const int laneHeight = 10 * rowPixels;
        const int laneTop = noteTop - 1 - laneHeight + 1;

        // A click on the note selects it (the pencil grabs a note it is pressed on); then
        // the note menu: its last item is "Show Note Automation".
        const auto beforeLane = run.grab();
        // The right button's press never joins the left one's in a double-click.
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string ((noteX0 + noteX1) / 2), std::to_string (noteY), "click", "1" }));
        const auto windowsBefore = run.x().listViewableWindows();
        ASSERT_TRUE (run.xdo ({ "click", "3" }));
        const auto menu = waitForMenuWindow (run.x(), windowsBefore, 10000);
        ASSERT_NE (menu, 0u) << "no note menu\n" << describeWindows (run.x(), run.app.window);
        ASSERT_TRUE (chooseInShownMenuWithKeys (run.x(), run.displayName(), menu, { "Up", "Return" })) << "the note menu did not take the keys";

        // The lane: white at a third over the note's span above the note, not beside it.
        const int laneProbeY = laneTop + laneHeight / 2;
        const int insideX = (noteX0 + noteX1) / 2, outsideX = noteX1 + 40;
        const bool laneShown = waitFor ([&]
        {
            shot = run.grab();
            return colourDistance (shot.getPixelAt (insideX, laneProbeY), beforeLane.getPixelAt (insideX, laneProbeY)) > 25;
        }, 10000);
        saveScreenshot (shot, run.name + " lane");
        ASSERT_TRUE (laneShown) << "no lane over the note";
        EXPECT_LT (colourDistance (shot.getPixelAt (outsideX, laneProbeY), beforeLane.getPixelAt (outsideX, laneProbeY)), 10);
        EXPECT_GT (shot.getPixelAt (insideX, laneProbeY).getBrightness(), beforeLane.getPixelAt (insideX, laneProbeY).getBrightness());

        // Draw with the pencil across the middle of the note, a quarter down the lane's
        // value band (a value near three quarters of the scale).
        const int drawY = laneTop + 10 + (laneHeight - 10) / 4;
        const int drawFrom = noteX0 + (noteX1 - noteX0) / 4, drawTo = noteX0 + (noteX1 - noteX0) * 3 / 4;
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (drawFrom), std::to_string (drawY), "mousedown", "1" }));

        for (int step = 1; step <= 8; ++step)
            ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (drawFrom + (drawTo - drawFrom) * step / 8), std::to_string (drawY) }));

        ASSERT_TRUE (run.xdo ({ "mouseup", "1", "mousemove", std::to_string (outsideX), std::to_string (rowY + 100) }));

        // The step graph in the lane: a dark line near the drawn height between the ends.
        const int graphX = (drawFrom + drawTo) / 2;
        const bool graphShown = waitFor ([&]
        {
            shot = run.grab();

            for (int y = drawY - 3; y <= drawY + 3; ++y)
                if (colourDistance (shot.getPixelAt (graphX, y), shot.getPixelAt (graphX, y + 8)) > 60)
                    return true;

            return false;
        }, 5000);
        saveScreenshot (shot, run.name + " drawn");
        EXPECT_TRUE (graphShown) << "no step graph at the drawn height";

        // ctrl+S saves.
        EXPECT_TRUE (saveWithCtrlS (run.displayName(), run.editFile));

        run.app.close();

        Edit saved (itemID, Edit::roleNotLiveEdit, nullptr, 10, run.editFile);
        auto tracks = saved.getTracksOfType<AudioTrack>();
        ASSERT_GE (tracks.size(), 1);
        auto* clip = dynamic_cast<MidiClip*> (tracks[0]->getClips().getFirst());
        ASSERT_NE (clip, nullptr);
        EXPECT_TRUE (clip->isShowingNoteAutomation());
        ASSERT_EQ (clip->getSequence().getNumNotes(), 1);
        auto* note = clip->getSequence().getNotes()[0];
        EXPECT_EQ (note->getNoteNumber(), notePitch);
        EXPECT_DOUBLE_EQ (note->getStartBeat(), noteBeat);
        EXPECT_EQ (clip->getSequence().getNumControllerEvents(), 0);

        // The drawn events are the note's own: volume (the lane's type at start), beats
        // from the note's start within the dragged span, values near three quarters.
        auto* automation = note->getNoteAutomationIfPresent();
        ASSERT_NE (automation, nullptr);
        ASSERT_GE (automation->getNumControllerEvents(), 4);
        const auto beatOfX = [&] (int x) { return (x - e0) / pixelsPerSecond * 2.0 - noteBeat; };

        for (auto* e : automation->getControllerEvents())
        {
            EXPECT_EQ (e->getType(), 7);
            EXPECT_GE (e->getBeatPosition(), beatOfX (drawFrom) - 0.2);
            EXPECT_LE (e->getBeatPosition(), beatOfX (drawTo) + 0.2);
            EXPECT_NEAR (e->getControllerValue(), 16383 * 3 / 4, 600);
        }

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
