// The real application on an X display of the test's own, opened on an edit with one step
// clip: xdotool draws a pattern on the clip's strip (a drag over four cells of the bass
// drum, clicks on two more cells), the cells show in both colour schemes, and the edit
// saved with ctrl+S renders the drawn steps as notes at their times.

#include "../../../quorvelle_XTestSupport.h"
#include "../../../quorvelle_ScreenTestEdits.h"
#include "../quorvelle_EditScreenWaits.h"

#include <quorvelle_engine/model/clips/quorvelle_StepClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>

#include <csignal>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** A drawn cell: channel, section and step within it. */
    struct Cell { int channel, section, step; };

    /** The drag over channel 0 (the bass drum), then two clicks, all in the first section:
        the second repeats the clip's only pattern (drawn fainter, leaving the mouse to the
        strip) and plays it again.
    */
    const Cell draggedCells[] = { { 0, 0, 0 }, { 0, 0, 1 }, { 0, 0, 2 }, { 0, 0, 3 } };
    const Cell clickedCells[] = { { 2, 0, 8 }, { 1, 0, 12 } };

    constexpr double stepClipStart = 2.0, stepClipEnd = 6.0, stepViewEnd = 8.0;
    constexpr int stepTrackHeight = 240, numChannels = 8;

    class StepStripScreenTest  : public AppTest
    {
    protected:
        /** One track 240 pixels high with a step clip from 2 s to 6 s (two sections of
            16 quarter-beat steps at 120 bpm); the view from 0 to 8 s.
        */
        juce::File createEdit()
        {
            return writeProjectEdit (temp.folder, {}, [this] (Edit& edit)
            {
                itemID = edit.getProjectItemID();
                auto& track = *edit.getTracksOfType<AudioTrack>().getFirst();
                auto* clip = dynamic_cast<StepClip*> (insertNewClip (track, { stepClipStart, stepClipEnd }, TrackItem::Type::step, nullptr));
                EXPECT_NE (clip, nullptr);

                if (clip != nullptr)
                {
                    EXPECT_EQ (clip->getChannels().size(), numChannels);

                    for (auto* c : clip->getChannels())
                        notes.add (c->note.get());
                }

                edit.getViewState().viewLeft = 0.0;
                edit.getViewState().viewRight = stepViewEnd;
                rowTop = setAudioTrackRowHeights (edit, (double) stepTrackHeight).getFirst();
            });
        }

        int rowTop = 0;
        juce::Array<int> notes;
        ProjectItemID itemID;
    };
}

TEST_F (StepStripScreenTest, APatternDrawnOnTheStripShowsAndTheSavedClipRendersItsNotes)
{
    ColourSchemeRuns runs;
    runs.name = "step strip";
    const auto size = runs.size;

    forEachColourScheme (temp.folder, runs, [&] { notes.clear(); return createEdit(); }, [&] (ColourSchemeRun& run)
    {
        const int listLeft = trackListTopLeft().x, rowY = trackListTopLeft().y + rowTop;

        // The strip: the longest run along its header (darkened while the strip is tall)
        // unlike the lane, found at the same place twice running; 4 of the 8 s shown,
        // about half the clip area of the full-size window.
        juce::Image shot;
        const auto strip = waitForSteadyRunUnlikeLane (run, size.x, rowY + 8, listLeft + 150, listLeft + 160, 20, 701, shot);

        if (run.warmUp)
            return;

        const auto before = shot;
        saveScreenshot (shot, run.name);
        ASSERT_FALSE (strip.isEmpty()) << run.log();
        const int e0 = strip.getStart(), e1 = strip.getEnd() - 1;

        // Cells: 16 steps of an eighth of a second per 2-second section; eight rows
        // between the 18-pixel header and the 18-pixel footer.
        const double pixelsPerSecond = (e1 + 1 - e0) / (stepClipEnd - stepClipStart);
        const double rowHeight = (stepTrackHeight - 36) / (double) numChannels;
        const auto cellX = [&] (const Cell& c) { return e0 + juce::roundToInt ((c.section * 2.0 + (c.step + 0.5) * 0.125) * pixelsPerSecond); };
        const auto cellY = [&] (const Cell& c) { return rowY + 18 + juce::roundToInt ((c.channel + 0.5) * rowHeight); };

        // A drawn cell differs from the last step of its row and section, which stays off
        // (the strip's body changes its shade with the selection, so the screen before is
        // no reference); a cell left off does not.
        auto isDrawn = [&] (const juce::Image& s, const Cell& c)
        {
            const Cell reference { c.channel, c.section, 15 };
            return colourDistance (s.getPixelAt (cellX (c), cellY (c)), s.getPixelAt (cellX (reference), cellY (c))) > 60;
        };

        // A drag paints every cell it crosses (the application takes the moves, presses
        // and releases in the order the server sends them; the clicked cells lie too far
        // apart for a double-click).
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (cellX (draggedCells[0])),
                                std::to_string (cellY (draggedCells[0])), "mousedown", "1" }));

        for (auto& c : draggedCells)
            ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (cellX (c)), std::to_string (cellY (c)) }));

        ASSERT_TRUE (run.xdo ({ "mouseup", "1" }));
        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); return std::all_of (std::begin (draggedCells), std::end (draggedCells),
                                                                           [&] (const Cell& c) { return isDrawn (shot, c); }); }, 5000))
            << "the drag did not paint the cells it crossed";

        for (auto& c : clickedCells)
        {
            ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (cellX (c)), std::to_string (cellY (c)), "click", "1" }));
            EXPECT_TRUE (waitFor ([&] { return isDrawn (run.grab(), c); }, 5000))
                << "the click did not paint channel " << c.channel << " step " << c.step;
        }

        // Move away, so that no hover outline covers a cell.
        ASSERT_TRUE (run.xdo ({ "mousemove", "1000", "1000" }));
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, shot)) << "the window kept changing after the pointer left";

        for (auto& c : draggedCells)
            EXPECT_FALSE (isDrawn (before, c)) << "before drawing: channel " << c.channel << " step " << c.step;

        const Cell offCells[] = { { 0, 0, 5 }, { 1, 0, 4 }, { 3, 1, 4 }, { 0, 1, 5 } };

        EXPECT_TRUE (waitFor ([&]
        {
            shot = run.grab();

            for (auto& c : draggedCells)  if (! isDrawn (shot, c)) return false;
            for (auto& c : clickedCells)  if (! isDrawn (shot, c)) return false;
            return true;
        }, 5000));
        saveScreenshot (shot, run.name + " drawn");

        for (auto& c : offCells)
            EXPECT_FALSE (isDrawn (shot, c)) << "channel " << c.channel << " section " << c.section << " step " << c.step;

        // The repeat shows the same cells.
        for (auto c : clickedCells)
        {
            c.section = 1;
            EXPECT_TRUE (isDrawn (shot, c)) << "repeat: channel " << c.channel << " step " << c.step;
        }

        // ctrl+S saves; the saved edit renders the drawn cells as notes.
        EXPECT_TRUE (saveWithCtrlS (run.displayName(), run.editFile));

        run.app.close();

        Edit saved (itemID, Edit::roleNotLiveEdit, nullptr, 10, run.editFile);
        const auto midiFile = temp.folder.getChildFile (run.name.removeCharacters (" ") + ".mid");
        juce::Array<std::pair<int, double>> ons;
        ASSERT_TRUE (renderNoteOns (saved, midiFile, stepViewEnd, ons));

        // One note per drawn cell and section (the repeat plays the pattern again), on its
        // channel's note, at the section's start plus its step.
        juce::Array<Cell> drawn;

        for (int section : { 0, 1 })
        {
            for (auto c : draggedCells)  { c.section = section; drawn.add (c); }
            for (auto c : clickedCells)  { c.section = section; drawn.add (c); }
        }

        EXPECT_EQ (ons.size(), drawn.size());

        for (auto& c : drawn)
        {
            const double t = stepClipStart + c.section * 2.0 + c.step * 0.125;
            bool heard = false;

            for (auto& on : ons)
                heard = heard || (on.first == notes[c.channel] && std::abs (on.second - t) < 0.005);

            EXPECT_TRUE (heard) << "channel " << c.channel << " (note " << notes[c.channel] << ") at " << t << " s";
        }

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
