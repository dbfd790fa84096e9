// The real application on an X display of the test's own, opened on an edit with one
// MIDI clip of three notes: the clip's strip draws the notes at their pitches in both
// colour schemes, a double-click on it expands the track into the note editor, xdotool
// draws four notes, drags one and raises another's velocity, and the edit saved with
// ctrl+S holds the notes, which the engine's MIDI render writes to a MIDI file.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"

#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>

#include <csignal>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** pitch, start beat, length in beats: the clip starts at 10 s, 120 bpm. */
    const std::vector<MidiClipNote> testNotes = { { 96, 2.0, 6.0 }, { 64, 14.0, 6.0 }, { 32, 26.0, 6.0 } };

    class MidiStripScreenTest  : public AppTest
    {
    protected:
        /** One track 120 pixels high with a MIDI clip from 10 s to 30 s; the view from 0 to 40 s. */
        juce::File createEdit()
        {
            return writeMidiClipEdit (temp.folder, {}, testNotes, 120.0, rowTop, itemID);
        }

        int rowTop = 0;
        ProjectItemID itemID;
    };
}

TEST_F (MidiStripScreenTest, TheStripDrawsTheNotesTheExpandedEditorTakesDrawnNotesAndTheSavedNotesExport)
{
    ColourSchemeRuns runs;
    runs.name = "midi strip";
    runs.pointer = { 1000, 900 };
    const auto size = runs.size;

    forEachColourScheme (temp.folder, runs, [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {
        const int listLeft = trackListTopLeft().x, rowY = trackListTopLeft().y + rowTop;

        // The strip: the longest run unlike the lane along a row near its top, where no
        // note lies (the highest note, 96, is drawn a quarter of the way down). The window
        // may still be settling into its size: the strip (20 of the 40 s shown, about 700
        // pixels) must be found at the same place twice running.
        juce::Image shot;
        const auto strip = waitForSteadyRunUnlikeLane (run, size.x, rowY + 8, listLeft + 110, listLeft + 120, 30, 651, shot);

        if (run.warmUp)
            return;

        saveScreenshot (run.grab(), run.name);
        ASSERT_FALSE (strip.isEmpty()) << run.log();
        const int e0 = strip.getStart(), e1 = strip.getEnd() - 1;
        const double pixelsPerSecond = (e1 - e0) / 20.0;

        // Each note is a thin bar: in the column at its middle, a row of the strip that
        // differs from the strip's body two rows above and below it. Higher notes lie
        // higher, and the bars keep the spacing of their pitches.
        juce::Array<int> noteRows;

        for (auto& n : testNotes)
        {
            const int px = e0 + juce::roundToInt ((n.beat + n.length / 2.0) * 0.5 * pixelsPerSecond);
            int found = -1;

            for (int y = rowY + 12; y < rowY + 116 && found < 0; ++y)
            {
                const auto c = shot.getPixelAt (px, y);

                if (colourDistance (c, shot.getPixelAt (px, y - 3)) > 90 && colourDistance (c, shot.getPixelAt (px, y + 4)) > 90)
                    found = y;
            }

            EXPECT_GE (found, 0) << "no bar for note " << n.pitch << " at x " << px;
            noteRows.add (found);

            // Beside the note, outside its time, the same row shows the strip's body.
            const int before = e0 + juce::roundToInt ((n.beat - 1.0) * 0.5 * pixelsPerSecond);

            if (found >= 0 && n.beat >= 1.0)
            {
                EXPECT_LT (colourDistance (shot.getPixelAt (before, found), shot.getPixelAt (before, found - 3)), 60);
            }
        }

        if (! noteRows.contains (-1))
        {
            EXPECT_LT (noteRows[0], noteRows[1]);
            EXPECT_LT (noteRows[1], noteRows[2]);
            // 32 pitches apart each: equal steps, about a quarter of the drawn height.
            EXPECT_NEAR (noteRows[1] - noteRows[0], noteRows[2] - noteRows[1], 2);
            EXPECT_GT (noteRows[1] - noteRows[0], 15);
        }

        // A double-click on the strip away from the notes expands the track: the strip
        // then reaches far below the row's old bottom.
        const int clickX = e0 + juce::roundToInt (9.0 * 0.5 * pixelsPerSecond);
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (clickX), std::to_string (rowY + 40),
                                "click", "--repeat", "2", "--delay", "80", "1" }));

        EXPECT_TRUE (waitFor ([&]
        {
            shot = run.grab();
            const auto lane = shot.getPixelAt (listLeft + 120, rowY + 200);
            return colourDistance (shot.getPixelAt (clickX, rowY + 200), lane) > 30;
        }, 10000));
        saveScreenshot (shot, run.name + " expanded");

        // The expanded strip is the note editor, drawn out before the first note goes in.
        const juce::Rectangle<int> editorArea (e0, rowY, e1 - e0, 210);
        ASSERT_TRUE (run.app.waitUntilSteady (shot, 5000, { editorArea })) << "the expanded editor";

        // A click and what it does: the area about a point (where a note starts) changed
        // from the picture before the click, then holding still.
        const auto noteAreaAt = [] (int x, int y) { return juce::Rectangle<int> (x - 4, y - 6, 24, 12); };
        const auto waitForChangeAt = [&] (const juce::Image& before, juce::Rectangle<int> area)
        {
            return waitFor ([&] { shot = run.grab(); return countPixelsChanged (before, shot, area) > 10; }, 5000)
                && run.app.waitUntilSteady (shot, 5000, { editorArea });
        };

        // The pencil (the tool at start) draws a note where an empty place is clicked:
        // four notes at four heights. The clicks lie far apart, so none makes a
        // double-click with the one before.
        auto xOfBeat = [&] (double beat) { return e0 + juce::roundToInt (beat * 0.5 * pixelsPerSecond); };
        const double drawnBeats[] = { 10.5, 21.5, 33.5, 13.0 };   // in the gaps between the notes, away from the cursor at beat 9
        const int drawnYs[] = { rowY + 60, rowY + 100, rowY + 140, rowY + 180 };

        for (int i = 0; i < 4; ++i)
        {
            const auto before = shot;
            ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (xOfBeat (drawnBeats[i])), std::to_string (drawnYs[i]), "click", "1" }));
            ASSERT_TRUE (waitForChangeAt (before, noteAreaAt (xOfBeat (drawnBeats[i]), drawnYs[i]))) << "note " << i << " was not drawn";
        }

        saveScreenshot (shot, run.name + " drawn");

        // Drag the second drawn note (its middle, 2 beats in) 4 beats later.
        const int grabX = xOfBeat (drawnBeats[1] + 2.0), grabY = drawnYs[1];
        const int dx = xOfBeat (4.0) - xOfBeat (0.0);
        const auto beforeDrag = shot;
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (grabX), std::to_string (grabY), "mousedown", "1" }));

        for (int step = 1; step <= 4; ++step)
            ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (grabX + dx * step / 4), std::to_string (grabY) }));

        ASSERT_TRUE (run.xdo ({ "mouseup", "1" }));
        ASSERT_TRUE (waitForChangeAt (beforeDrag, noteAreaAt (xOfBeat (drawnBeats[1] + 4.0), grabY).withWidth (dx))) << "the note was not dragged";

        // Shift-drag on the third drawn note up to the editor's top: velocity 127. A
        // plain click first makes it the only selected note.
        const int velX = xOfBeat (drawnBeats[2] + 2.0), velY = drawnYs[2];
        const auto beforeSelect = shot;
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (velX), std::to_string (velY), "click", "1" }));
        const auto clicked = juce::Time::getMillisecondCounter();
        ASSERT_TRUE (waitForChangeAt (beforeSelect, noteAreaAt (xOfBeat (drawnBeats[2]), velY).withWidth (velX - xOfBeat (drawnBeats[2]) + 8)))
            << "the click did not select the note";

        // The press of the drag comes where the click was: it waits out the double-click
        // time since the click, which it would otherwise make a double-click of (the
        // pencil's double-click deletes the note).
        const auto doubleClickEnd = clicked + (juce::uint32) juce::MouseEvent::getDoubleClickTimeout() + 100;

        if (const auto now = juce::Time::getMillisecondCounter(); now < doubleClickEnd)
            juce::Thread::sleep ((int) (doubleClickEnd - now));

        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (velX), std::to_string (velY),
                                "keydown", "shift", "mousedown", "1" }));

        for (int step = 1; step <= 4; ++step)
            ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (velX), std::to_string (velY - (velY - rowY - 10) * step / 4) }));

        ASSERT_TRUE (run.xdo ({ "mouseup", "1", "keyup", "shift" }));
        EXPECT_TRUE (run.app.waitUntilSteady (shot, 5000, { editorArea })) << "the editor after the velocity drag";
        saveScreenshot (shot, run.name + " edited");

        // ctrl+S saves; the saved edit holds the notes and renders them to a MIDI file.
        EXPECT_TRUE (saveWithCtrlS (run.displayName(), run.editFile));
        run.app.close();

        Edit saved (itemID, Edit::roleNotLiveEdit, nullptr, 10, run.editFile);
        auto tracks = saved.getTracksOfType<AudioTrack>();
        ASSERT_GE (tracks.size(), 1);
        EXPECT_GE (tracks[0]->height.get(), 180.0);
        auto* clip = dynamic_cast<MidiClip*> (tracks[0]->getClips().getFirst());
        ASSERT_NE (clip, nullptr);
        ASSERT_EQ (clip->getSequence().getNumNotes(), 7);

        // The drawn notes, by height: the first drawn is the highest.
        juce::Array<MidiNote*> drawn;

        for (auto* n : clip->getSequence().getNotes())
        {
            bool original = false;

            for (auto& t : testNotes)
                original = original || (n->getNoteNumber() == t.pitch && std::abs (n->getStartBeat() - t.beat) < 1.0e-6);

            if (original)
                EXPECT_EQ (n->getVelocity(), 100);
            else
                drawn.add (n);
        }

        ASSERT_EQ (drawn.size(), 4);
        std::sort (drawn.begin(), drawn.end(), [] (MidiNote* a, MidiNote* b) { return a->getNoteNumber() > b->getNoteNumber(); });
        const double expectedStarts[] = { drawnBeats[0], drawnBeats[1] + 4.0, drawnBeats[2], drawnBeats[3] };

        for (int i = 0; i < 4; ++i)
        {
            // Where it was drawn, within the snapping of the grid (a beat at most).
            EXPECT_NEAR (drawn[i]->getStartBeat(), expectedStarts[i], 1.01) << "drawn note " << i << " of pitch " << drawn[i]->getNoteNumber();
            EXPECT_EQ (drawn[i]->getVelocity(), i == 2 ? 127 : 96) << "drawn note " << i;
        }

        const auto midiFile = temp.folder.getChildFile (run.name.removeCharacters (" ") + ".mid");
        juce::Array<std::pair<int, double>> ons;
        ASSERT_TRUE (renderNoteOns (saved, midiFile, 32.0, ons));

        ASSERT_EQ (ons.size(), 7);

        // Every note of the clip is in the file at its time (120 bpm from 10 s).
        for (auto* n : clip->getSequence().getNotes())
        {
            bool found = false;

            for (auto& on : ons)
                found = found || (on.first == n->getNoteNumber() && std::abs (on.second - (10.0 + n->getStartBeat() * 0.5)) < 0.01);

            EXPECT_TRUE (found) << "note " << n->getNoteNumber() << " at beat " << n->getStartBeat();
        }

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
