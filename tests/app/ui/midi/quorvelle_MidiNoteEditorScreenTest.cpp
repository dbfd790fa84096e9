// The real application on an X display of the test's own, in both colour schemes: a MIDI
// clip's track expanded into the note editor by a double-click, the selection tool taken
// with its key, and a double-click on an empty place of the editor: the new note is drawn
// under the pointer, the properties panel shows it at once, the MIDI toolbar leaves the
// editor's top rows clear, and the edit saved with ctrl+S holds the note at the pitch and
// the time of the place clicked.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"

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
    class MidiNoteEditorScreenTest  : public AppTest
    {
    protected:
        /** Two tracks 120 pixels high, a MIDI clip with one note from 10 s to 30 s on the
            first; the view from 0 to 40 s.
        */
        juce::File createEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;

            return writeMidiClipEdit (temp.folder, setup, { { 60, 2.0, 2.0 } }, 120.0, rowTop, itemID);
        }

        int rowTop = 0;
        ProjectItemID itemID;
    };
}

TEST_F (MidiNoteEditorScreenTest, ADoubleClickAddsANoteUnderThePointerAndThePanelShowsIt)
{
    ColourSchemeRuns runs;
    runs.name = "midi note editor";
    runs.pointer = { 1000, 60 };
    const auto size = runs.size;

    forEachColourScheme (temp.folder, runs, [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {
        const int listLeft = trackListTopLeft().x, rowY = trackListTopLeft().y + rowTop;

        juce::Image shot;
        const auto strip = waitForSteadyRunUnlikeLane (run, size.x, rowY + 8, listLeft + 110, listLeft + 120, 30, 651, shot);

        if (run.warmUp)
            return;

        ASSERT_FALSE (strip.isEmpty()) << run.log();
        const int e0 = strip.getStart(), e1 = strip.getEnd() - 1;
        const double pixelsPerSecond = (e1 - e0) / 20.0;
        auto xOfBeat = [&] (double beat) { return e0 + juce::roundToInt (beat * 0.5 * pixelsPerSecond); };

        // Expanded into the note editor by a double-click away from the note.
        const int expandX = xOfBeat (20.0);
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (expandX), std::to_string (rowY + 60),
                                "click", "--repeat", "2", "--delay", "80", "1" }));
        EXPECT_TRUE (waitFor ([&]
        {
            shot = run.grab();
            return colourDistance (shot.getPixelAt (expandX, rowY + 200), shot.getPixelAt (listLeft + 120, rowY + 200)) > 30;
        }, 10000)) << "the track did not expand";

        // The selection tool by its key, then a double-click half a beat after beat 24, in
        // the editor's upper part, half a second away from any other click.
        ASSERT_TRUE (run.xdo ({ "key", "s", "sleep", "0.6" }));
        const double clickBeat = 24.5;
        const juce::Point<int> at (xOfBeat (clickBeat), rowY + 50);
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (at.x - 20), std::to_string (at.y), "sleep", "0.3" }));
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (at.x), std::to_string (at.y), "sleep", "0.5" }));

        // The toolbar over the track's clips shows now (it waits for the pointer to move
        // over a clip); it stands clear of the editor's rows, whose top ones show the
        // clip's colour as the middle ones do.
        const auto beforeNote = run.grab();
        saveScreenshot (beforeNote, run.name + " editor");
        const int probeX = e0 + 20;
        EXPECT_LT (colourDistance (beforeNote.getPixelAt (probeX, rowY + 24), beforeNote.getPixelAt (probeX, rowY + 70)), 80)
            << "the editor's top rows at " << probeX << ", " << rowY + 24 << " are covered";
        const auto panelArea = juce::Rectangle<int> (300, size.y - 240, size.x - 600, 200);
        ASSERT_TRUE (run.xdo ({ "click", "--repeat", "2", "--delay", "80", "1" }));

        // The note's bar appears at the pointer: the pixels under it change; and the
        // properties panel changes from the clip's rows to the note's.
        int changedUnderPointer = 0;
        EXPECT_TRUE (waitFor ([&]
        {
            shot = run.grab();
            changedUnderPointer = 0;

            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx)
                    if (colourDistance (shot.getPixelAt (at.x + dx, at.y + dy), beforeNote.getPixelAt (at.x + dx, at.y + dy)) > 50)
                        ++changedUnderPointer;

            return changedUnderPointer >= 10;
        }, 5000)) << "nothing drawn under the pointer: " << changedUnderPointer << " of 49 pixels round it changed";
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (run.grab(), beforeNote, panelArea) > 2.0; }, 5000))
            << "the properties panel did not change";
        saveScreenshot (run.grab(), run.name + " note added");

        EXPECT_TRUE (saveWithCtrlS (run.displayName(), run.editFile));
        run.app.close();

        // Saved: a second note, starting at or before the beat clicked and lasting past it,
        // at the pitch of the row clicked (the track's vertical view as saved).
        Edit saved (itemID, Edit::roleNotLiveEdit, nullptr, 10, run.editFile);
        auto* track = saved.getTracksOfType<AudioTrack>()[0];
        ASSERT_NE (track, nullptr);
        auto* clip = dynamic_cast<MidiClip*> (track->getClips().getFirst());
        ASSERT_NE (clip, nullptr);
        ASSERT_EQ (clip->getSequence().getNumNotes(), 2);

        MidiNote* added = nullptr;

        for (auto* n : clip->getSequence().getNotes())
            if (n->getStartBeat() > 10.0)
                added = n;

        ASSERT_NE (added, nullptr);
        EXPECT_LE (added->getStartBeat(), clickBeat + 0.05);
        EXPECT_GT (added->getStartBeat() + added->getLengthBeats(), clickBeat - 0.05);
        EXPECT_LT (clickBeat - added->getStartBeat(), 4.0);

        // The row's top where the expansion left it: the track list scrolled by the view's
        // saved track offset (0 or negative).
        const double H = track->height.get(), proportion = track->midiVProp.get(), offset = track->midiVOffset.get();
        const double rowTopNow = rowY + saved.getViewState().trackTop.get();
        const int expectedPitch = 127 - (int) (((at.y - rowTopNow - 18) * proportion / (H - 22) + offset) * 128.0);
        EXPECT_NEAR (added->getNoteNumber(), expectedPitch, 1) << "row height " << H << ", view " << proportion << " from " << offset;

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
