// The note editor's tools against a real MIDI clip: the selection tool's clicks, drags and
// rectangle, the pencil's new notes and drag modes, the eraser, the line tool, the
// double-clicks, snapping, and one undo step per gesture.
#include "quorvelle_MidiEditorTestSupport.h"

#include <quorvelle_engine/model/automation/quorvelle_TimecodeFormat.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const auto command = juce::ModifierKeys (juce::ModifierKeys::commandModifier);
    // Outside macOS, JUCE defines the command modifier as the ctrl flag, so there a command drag
    // also flips the snap setting.
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);

    // Adds whole-pixel mouse positions and the grid length to the shared editor fixture. A
    // position from pixelOfBeat can stand for a beat slightly off the one asked for, so close
    // comparisons read the beat back from the same pixel with beatOfX instead of trusting the
    // nominal beat.
    class MidiNoteEditorToolsTest  : public MidiEditorTest
    {
    protected:
        /** An x on a whole pixel, and the beat the panel reads there. */
        float pixelOfBeat (double beat) const    { return std::round (xOfBeat (beat)); }

        /** The length of one line of the view's snap grid, in beats (120 bpm from 0). */
        double gridBeats()
        {
            auto& tempo = edit->getTempoSequence();
            const auto grid = edit->getViewState().getBestSnapType();
            // The interval is in seconds, and at 120 bpm a second holds two beats, so 0.25 seconds
            // gives a grid of 0.5 beats. A test that changes the tempo needs another factor.
            return grid.getIntervalTime (*tempo.getTempoAt (0.0), false) * 2.0;
        }
    };
}

//==============================================================================
TEST_F (MidiNoteEditorToolsTest, APencilPressOnEmptySpaceAddsADefaultNoteThereAndMovesItWithTheDrag)
{
    setTool (MidiTool::pencil);
    auto& status = MidiToolStatus::getInstance();
    // Both values go on the shared tool status before the press, because the new note takes its
    // velocity and colour from there.
    status.defaultVelocity = 77;
    status.defaultColour = 2;

    struct Case { double beat; int note; int dragBeats; int dragRows; };

    // The first case is a press without movement. The third heads for beat 0.6 - 3 = -2.4, so its
    // start has to stop at 0. The second goes up to note 74 and the last comes down to 122.
    for (auto c : { Case { 2.0, 60, 0, 0 }, Case { 5.5, 72, 1, 2 }, Case { 0.6, 0, -3, 0 }, Case { 9.25, 127, -2, -5 } })
    {
        // Without an undo manager this is not recorded as an undoable action. It empties the clip
        // so that the single-note checks hold for each case.
        take().state.removeAllChildren (nullptr);
        const auto x = pixelOfBeat (c.beat);
        const juce::Point<float> down (x, yOfNote (c.note));
        const juce::Point<float> to (x + (pixelOfBeat (c.beat + c.dragBeats) - x), yOfNote (c.note + c.dragRows));
        gesture ({ down, to });

        // The start follows the mouse as the beat pressed plus the beats travelled, with no
        // snapping, and is held at 0. The length of 4 beats is the default one and does not depend
        // on the drag.
        const auto expectedStart = juce::jmax (0.0, beatOfX (x) + (beatOfX (to.x) - beatOfX (x)));
        const auto expected = std::vector<NoteValues> { { juce::jlimit (0, 127, c.note + c.dragRows), expectedStart, 4.0 } };
        EXPECT_EQ (notes(), expected) << c.beat << " " << c.note;

        // A fatal check, because the next line reads the first element.
        ASSERT_EQ (take().getNumNotes(), 1);
        auto* n = take().getNotes()[0];
        EXPECT_EQ (n->getVelocity(), 77);
        EXPECT_EQ (n->getColourIndex(), 2);
        EXPECT_EQ (selectedNotes(), juce::Array<MidiNote*> { n }) << "the new note is the selection";
    }
}

TEST_F (MidiNoteEditorToolsTest, WithSnapOnAPencilPressStartsTheNoteAtTheGridLineAtOrBeforeThePress)
{
    setTool (MidiTool::pencil);
    edit->getViewState().setSnapToTimecode (true);
    const auto grid = gridBeats();
    // The checks below divide by the grid, and std::remainder with a zero divisor gives NaN.
    ASSERT_GT (grid, 0.0);

    for (auto beat : { 1.3, 4.9, 7.01 })
    {
        take().state.removeAllChildren (nullptr);
        const auto x = pixelOfBeat (beat);
        click ({ x, yOfNote (64) });

        ASSERT_EQ (take().getNumNotes(), 1);
        const auto start = take().getNotes()[0]->getStartBeat();
        const auto pressed = beatOfX (x);
        // Three checks together leave one possible start. On a grid of 0.5, a press at 1.3 must
        // give a start above 0.8, at most 1.3 and on a line, which is 1.0. Rounding to the nearest
        // line would give 1.5 and fail here.
        EXPECT_LE (start, pressed + 1.0e-9);
        EXPECT_GT (start, pressed - grid);
        // std::remainder measures the signed distance to the nearest line, so a start a hair below
        // a line gives a tiny negative number, where fmod would give almost a whole grid length.
        EXPECT_NEAR (std::remainder (start, grid), 0.0, 1.0e-6) << start << " on a grid of " << grid;
    }
}

TEST_F (MidiNoteEditorToolsTest, ClickingANoteOfAMultipleSelectionRefinesTheSelectionByItsModifiers)
{
    setTool (MidiTool::selection);
    auto* a = addNote (60, 0.0, 2.0);
    auto* b = addNote (62, 3.0, 2.0);
    auto* c = addNote (64, 6.0, 2.0);

    struct Case { juce::ModifierKeys mods; juce::Array<MidiNote*> expected; };
    const Case cases[] = {
        { {},      { b } },          // only the clicked note stays
        { shift,   { a, b, c } },    // the selection stays
        { command, { a, c } },       // the note leaves the selection
    };

    for (auto& cs : cases)
    {
        // Each click changes the selection, so the three notes are selected again before the next
        // case. Beat 4 then lies inside b, which runs from 3 to 5.
        selectNotes ({ a, b, c });
        click ({ pixelOfBeat (4.0), yOfNote (62) }, cs.mods);

        auto got = selectedNotes();
        EXPECT_EQ (got.size(), cs.expected.size()) << cs.mods.getRawFlags();

        // Equal sizes plus membership compare the selections as sets, so the order in which notes
        // were selected does not matter.
        for (auto* n : cs.expected)
            EXPECT_TRUE (got.contains (n)) << cs.mods.getRawFlags();
    }

    EXPECT_EQ (notes(), (std::vector<NoteValues> { { 60, 0.0, 2.0 }, { 62, 3.0, 2.0 }, { 64, 6.0, 2.0 } }))
        << "clicks without movement never change the notes";
}

TEST_F (MidiNoteEditorToolsTest, MovingNotesKeepsEveryNoteNumberInsideTheMidiRange)
{
    setTool (MidiTool::selection);

    struct Case { int rows; int expectedLow, expectedHigh; };

    // The limit applies to the group, not to single notes. Up 20 rows, the high note can rise just
    // 7, from 120 to 127, so the low one also moves 7, from 10 to 17. Down 20 stops at 10 rows,
    // giving 0 and 110. The interval of 110 semitones survives in all three cases.
    for (auto c : { Case { 20, 17, 127 }, Case { -20, 0, 110 }, Case { 3, 13, 123 } })
    {
        take().state.removeAllChildren (nullptr);
        auto* low = addNote (10, 1.0, 2.0);
        auto* high = addNote (120, 4.0, 2.0);
        selectNotes ({ low, high });

        const auto x = pixelOfBeat (2.0);
        // The press is on the low note, which runs from beat 1 to 3, and x stays the same, so
        // nothing but the pitch may change. For -20 the target is row -10, below the lowest note.
        gesture ({ { x, yOfNote (10) }, { x, yOfNote (10 + c.rows) } });

        EXPECT_EQ (notes(), (std::vector<NoteValues> { { c.expectedLow, 1.0, 2.0 }, { c.expectedHigh, 4.0, 2.0 } })) << c.rows;
    }
}

TEST_F (MidiNoteEditorToolsTest, TheGrabbedPartOfANoteAndTheModifiersPickWhatTheDragDoes)
{
    setTool (MidiTool::pencil);

    // A 4-beat note from beat 2 and a second selected note; every drag moves the mouse by
    // about half a beat to the right. The note is more than 16 pixels wide.
    ASSERT_GT (xOfBeat (4.0) - xOfBeat (0.0), 16.0f);

    struct Case
    {
        const char* what;
        double grabBeat;          // where on the note the press is
        float grabPixelOffset;    // pixels added to that
        juce::ModifierKeys mods;
        // Takes the beats really travelled, which are known only once the positions have been
        // rounded to pixels.
        std::function<std::vector<NoteValues> (double d)> expected;
    };

    // The end is grabbed 3 pixels inside beat 6 and the start 2 pixels inside beat 2. A resize
    // changes both selected notes by the same amount: for d = 0.5, dragging the start turns
    // lengths 4 and 1 into 3.5 and 0.5. The expected lists are in order of start beat.
    const Case cases[] = {
        { "middle moves", 4.0, 0.0f, {},
          [] (double d) { return std::vector<NoteValues> { { 60, 2.0 + d, 4.0 }, { 70, 8.0 + d, 1.0 } }; } },
        { "last pixels resize the end", 6.0, -3.0f, {},
          [] (double d) { return std::vector<NoteValues> { { 60, 2.0, 4.0 + d }, { 70, 8.0, 1.0 + d } }; } },
        { "command on the first pixels resizes the start", 2.0, 2.0f, command,
          [] (double d) { return std::vector<NoteValues> { { 60, 2.0 + d, 4.0 - d }, { 70, 8.0 + d, 1.0 - d } }; } },
        { "command in the middle copies", 4.0, 0.0f, command,
          [] (double d) { return std::vector<NoteValues> { { 60, 2.0, 4.0 }, { 60, 2.0 + d, 4.0 }, { 70, 8.0, 1.0 }, { 70, 8.0 + d, 1.0 } }; } },
    };

    for (auto& c : cases)
    {
        take().state.removeAllChildren (nullptr);
        auto* grabbed = addNote (60, 2.0, 4.0);
        auto* other = addNote (70, 8.0, 1.0);
        selectNotes ({ grabbed, other });

        // Ctrl toggles the edit's snap setting during a drag (command is ctrl here): with
        // the setting on, a ctrl-drag runs unsnapped like the plain ones.
        edit->getViewState().setSnapToTimecode (c.mods.isCtrlDown());

        const auto x = pixelOfBeat (c.grabBeat) + c.grabPixelOffset;
        // Half a beat keeps the start resize short of the end of the one-beat note. A drag of a
        // beat or more would bring in the rule tested in
        // ResizingTheStartPastTheEndLeavesThatNoteAlone.
        const auto dx = std::round ((xOfBeat (1.0) - xOfBeat (0.0)) * 0.5f);
        // The point halfway is needed by the copy case, where the first step makes the copies and
        // a later one moves the originals.
        gesture ({ { x, yOfNote (60) }, { x + dx * 0.5f, yOfNote (60) }, { x + dx, yOfNote (60) } }, c.mods);

        const auto d = beatOfX (x + dx) - beatOfX (x);
        EXPECT_EQ (notes(), c.expected (d)) << c.what;

        // The entry is found by the word "copies" in its description, so a new wording there has
        // to keep that word for these checks to run.
        if (juce::String (c.what).contains ("copies"))
        {
            const auto sel = selectedNotes();
            ASSERT_EQ (sel.size(), 2) << "the originals stay selected";
            EXPECT_TRUE (sel.contains (grabbed));
            EXPECT_TRUE (sel.contains (other));
            // The copy has the same pitch and length as its original, so the note list cannot tell
            // which of them moved. The pointer taken before the drag can.
            EXPECT_NEAR (grabbed->getStartBeat(), 2.0 + d, 1.0e-6) << "the originals are what moves";
        }
    }
}

TEST_F (MidiNoteEditorToolsTest, ResizingTheStartPastTheEndLeavesThatNoteAlone)
{
    setTool (MidiTool::pencil);
    auto* longNote = addNote (60, 2.0, 4.0);
    // Ends at beat 3. Moving its start by about 2 beats would give it a length of about -1, while
    // the long note still has about 2 beats left.
    auto* shortNote = addNote (62, 2.0, 1.0);
    selectNotes ({ longNote, shortNote });
    edit->getViewState().setSnapToTimecode (true);   // the command key turns it off for the drag

    const auto x = pixelOfBeat (2.0) + 2.0f;
    gesture ({ { x, yOfNote (60) }, { pixelOfBeat (4.0) + 2.0f, yOfNote (60) } }, command);

    // Both ends of the drag carry the same 2 pixel offset, so it cancels out and d stays close to
    // 2.
    const auto d = beatOfX (pixelOfBeat (4.0) + 2.0f) - beatOfX (x);
    // The long note is resized although the other one cannot be, so one note at its limit does not
    // block the rest of the selection. It now starts later and comes second in the list.
    EXPECT_EQ (notes(), (std::vector<NoteValues> { { 62, 2.0, 1.0 }, { 60, 2.0 + d, 4.0 - d } }));
}

TEST_F (MidiNoteEditorToolsTest, AShiftDragSetsTheVelocityOfEverySelectedNoteFromTheMouseHeight)
{
    setTool (MidiTool::pencil);
    const auto h = (float) panel().getHeight();

    struct Case { float y; int expected; };

    // r = round (((2 - y) / (h - 4) + 1) * 16383), velocity = min (r, 16383) / 128.
    for (auto c : { Case { 2.0f, 127 }, Case { 0.0f, 127 }, Case { h - 2.0f, 0 }, Case { h + 50.0f, 0 },
                    Case { 2.0f + (h - 4.0f) / 2.0f, 64 } })
    {
        take().state.removeAllChildren (nullptr);
        // The two notes begin at different velocities, so equal results show that the height sets
        // the value and does not add to it.
        auto* a = addNote (60, 2.0, 4.0, 10);
        auto* b = addNote (40, 7.0, 1.0, 99);
        selectNotes ({ a, b });

        const auto x = pixelOfBeat (4.0);
        // In the middle r is round (8191.5) = 8192, exactly 64 * 128. Flooring y can only move the
        // pointer up and raise the velocity, whereas rounding y down the panel would drop the
        // result to 63.
        gesture ({ { x, yOfNote (60) }, { x, std::floor (c.y) } }, shift);

        EXPECT_EQ (a->getVelocity(), c.expected) << c.y;
        EXPECT_EQ (b->getVelocity(), c.expected) << c.y;
        // The pointer crosses many rows on the way, yet pitch, start and length have to stay as
        // they were.
        EXPECT_EQ (notes(), (std::vector<NoteValues> { { 60, 2.0, 4.0 }, { 40, 7.0, 1.0 } }));
    }
}

TEST_F (MidiNoteEditorToolsTest, ASelectionRectangleReplacesAddsToOrRemovesFromTheSelectionAtThePress)
{
    setTool (MidiTool::selection);
    auto* inside1 = addNote (60, 2.0, 1.0);
    auto* inside2 = addNote (62, 3.0, 1.0);
    // Shares the rectangle's rows but not its beats. The next note shares its beats but not its
    // rows, so each of them tests one axis.
    auto* outsideTime = addNote (61, 9.0, 1.0);
    auto* outsidePitch = addNote (90, 2.5, 1.0);

    struct Case { juce::ModifierKeys mods; juce::Array<MidiNote*> before, expected; };
    // In the command case inside2 lies in the rectangle but was not selected before, and it stays
    // unselected. Command therefore takes notes away and does not toggle them.
    const Case cases[] = {
        { {},      { outsideTime },          { inside1, inside2 } },
        { shift,   { outsideTime },          { inside1, inside2, outsideTime } },
        { command, { inside1, outsidePitch }, { outsidePitch } },
    };

    for (auto& c : cases)
    {
        selectNotes (c.before);

        // From empty space before beat 2 above note 63 to beat 5 below note 59.
        gesture ({ { pixelOfBeat (1.5), yOfNote (64) }, { pixelOfBeat (3.0), yOfNote (62) }, { pixelOfBeat (5.0), yOfNote (59) } }, c.mods);

        const auto got = selectedNotes();
        EXPECT_EQ (got.size(), c.expected.size()) << c.mods.getRawFlags();

        for (auto* n : c.expected)
            EXPECT_TRUE (got.contains (n)) << c.mods.getRawFlags();
    }

    EXPECT_EQ (take().getNumNotes(), 4);
}

TEST_F (MidiNoteEditorToolsTest, ADragOfFourPixelsOrLessWithTheSelectionToolChangesNothing)
{
    setTool (MidiTool::selection);
    auto* n = addNote (60, 2.0, 4.0);
    selectNotes ({ n });
    const auto x = pixelOfBeat (4.0);

    // The distance counts from the press: the points lie about 3.6 and exactly 4 pixels away, and
    // neither starts a drag. The note is therefore still at beat 2 for the second gesture.
    gesture ({ { x, yOfNote (60) }, { x + 3.0f, yOfNote (60) + 2.0f }, { x + 4.0f, yOfNote (60) } });
    EXPECT_EQ (notes(), (std::vector<NoteValues> { { 60, 2.0, 4.0 } }));

    gesture ({ { x, yOfNote (60) }, { x + 5.0f, yOfNote (60) } });
    EXPECT_NE (notes(), (std::vector<NoteValues> { { 60, 2.0, 4.0 } })) << "5 pixels is a drag";
}

TEST_F (MidiNoteEditorToolsTest, WithSnapOnTheGrabbedNoteLandsOnTheGridAndCtrlTurnsSnappingOff)
{
    setTool (MidiTool::pencil);
    edit->getViewState().setSnapToTimecode (true);
    const auto grid = gridBeats();

    for (auto useCtrl : { false, true })
    {
        take().state.removeAllChildren (nullptr);
        auto* n = addNote (60, 1.1, 2.0);
        auto* other = addNote (50, 4.3, 1.0);
        selectNotes ({ n, other });

        // Ctrl in the middle of a note copies the selection on the first step and moves the
        // originals on the next ones.
        const auto x = pixelOfBeat (2.0);
        const auto to = pixelOfBeat (3.7);
        // The 10 pixel step gives the ctrl drag its copying step. The last point carries the note
        // about 1.7 beats, from 1.1 to about 2.8 before snapping.
        gesture ({ { x, yOfNote (60) }, { x + 10.0f, yOfNote (60) }, { to, yOfNote (60) } }, useCtrl ? ctrl : juce::ModifierKeys());

        if (useCtrl)
        {
            EXPECT_NEAR (n->getStartBeat(), 1.1 + beatOfX (to) - beatOfX (x), 1.0e-6);
            // Two originals and two copies.
            EXPECT_EQ (take().getNumNotes(), 4);
        }
        else
        {
            EXPECT_NEAR (std::remainder (n->getStartBeat(), grid), 0.0, 1.0e-6) << n->getStartBeat();
            // At most half a grid length from the unsnapped start, so the note went to the nearest
            // line and not to the one before it, as a pencil press does.
            EXPECT_NEAR (std::abs (n->getStartBeat() - (1.1 + beatOfX (to) - beatOfX (x))), 0.0, grid / 2.0 + 1.0e-6);
        }

        // Snapping is worked out for the grabbed note alone and the same shift goes to the other,
        // which may therefore end up off the grid.
        EXPECT_NEAR (other->getStartBeat() - n->getStartBeat(), 3.2, 1.0e-6) << "the others keep their distance";
    }
}

TEST_F (MidiNoteEditorToolsTest, TheEraserDeletesEveryNoteThatPassesUnderTheMouse)
{
    setTool (MidiTool::eraser);
    auto* a = addNote (60, 1.0, 1.0);
    auto* b = addNote (60, 3.0, 1.0);
    addNote (60, 5.0, 1.0);
    // Same beats as b but one row higher, so it shows that the eraser goes by pitch as well as by
    // time.
    auto* kept = addNote (61, 3.0, 1.0);
    selectNotes ({ a, b, kept });

    click ({ pixelOfBeat (1.5), yOfNote (60) });
    EXPECT_EQ (notes(), (std::vector<NoteValues> { { 60, 3.0, 1.0 }, { 61, 3.0, 1.0 }, { 60, 5.0, 1.0 } }));
    EXPECT_EQ (selectedNotes().size(), 2) << "a deleted note leaves the selection";

    // The press and the third point are on empty space, the second and fourth inside the two notes
    // left in this row. The gesture has to go on erasing after a press that hit nothing.
    gesture ({ { pixelOfBeat (2.0), yOfNote (60) }, { pixelOfBeat (3.5), yOfNote (60) }, { pixelOfBeat (4.5), yOfNote (60) },
               { pixelOfBeat (5.5), yOfNote (60) } });
    EXPECT_EQ (notes(), (std::vector<NoteValues> { { 61, 3.0, 1.0 } }));
    EXPECT_EQ (selectedNotes(), juce::Array<MidiNote*> { kept });

    // Each gesture is one undo step.
    edit->getUndoManager().undo();
    // The drag deleted two notes and left one, and a single undo brings both back.
    EXPECT_EQ (take().getNumNotes(), 3);
    edit->getUndoManager().undo();
    EXPECT_EQ (take().getNumNotes(), 4);
}

TEST_F (MidiNoteEditorToolsTest, TheLineToolFillsItsLineWithAStaircaseOfDefaultLengthNotes)
{
    setTool (MidiTool::line);
    MidiToolStatus::getInstance().defaultNoteLength = 960;   // one beat

    struct Case
    {
        const char* what;
        int fromNote; double fromBeat; int toNote; double toBeat;
        bool snap; juce::ModifierKeys mods;
        std::vector<NoteValues> expected;
    };

    // The rising line has four pitches for three one-beat places, so the first place gets two, 60
    // and 61, and the others one each. Falling mirrors this, with 62 listed before 63 because the
    // list puts equal starts in order of pitch. The level line of 2 beats simply repeats its note.
    const Case cases[] = {
        { "rising", 60, 0.0, 63, 3.0, false, {},
          { { 60, 0.0, 1.0 }, { 61, 0.0, 1.0 }, { 62, 1.0, 1.0 }, { 63, 2.0, 1.0 } } },
        { "falling", 63, 0.0, 60, 3.0, false, {},
          { { 62, 0.0, 1.0 }, { 63, 0.0, 1.0 }, { 61, 1.0, 1.0 }, { 60, 2.0, 1.0 } } },
        { "level, two lengths", 50, 1.0, 50, 3.0, false, {},
          { { 50, 1.0, 1.0 }, { 50, 2.0, 1.0 } } },
        { "a click snaps to the nearest line", 70, 2.9, 70, 2.9, true, {},
          { { 70, -1.0, 1.0 } } },   // the start is worked out from the view's grid below
        { "command inverts the snap setting", 70, 2.9, 70, 2.9, true, command,
          { { 70, 2.9, 1.0 } } },
    };

    for (auto& c : cases)
    {
        take().state.removeAllChildren (nullptr);
        edit->getViewState().setSnapToTimecode (c.snap);

        const auto x0 = pixelOfBeat (c.fromBeat), x1 = pixelOfBeat (c.toBeat);
        std::vector<juce::Point<float>> points { { x0, yOfNote (c.fromNote) } };

        // Equal ends make a path of one point, which is a press and release without a drag.
        if (x0 != x1 || c.fromNote != c.toNote)
            points.push_back ({ x1, yOfNote (c.toNote) });

        gesture (points, c.mods);

        // The pixels carry the beats approximately: shift the expected starts by the offsets of the ends.
        auto got = notes();
        ASSERT_EQ (got.size(), c.expected.size()) << c.what << ": " << got;

        for (size_t i = 0; i < got.size(); ++i)
        {
            const auto grid = gridBeats();
            // A negative start marks the snapped case. On a grid of 0.5, a click at 2.9 gives
            // round (5.8) * 0.5 = 3.0, where the pencil would start at 2.5.
            const auto expectedStart = c.expected[i].start >= 0.0 ? c.expected[i].start
                                                                  : std::round (beatOfX (x0) / grid) * grid;
            EXPECT_EQ (got[i].noteNumber, c.expected[i].noteNumber) << c.what << ": " << got;
            // A snapped start is an exact multiple of the grid. The others carry the rounding to
            // whole pixels, hence the wider 0.05 beats.
            EXPECT_NEAR (got[i].start, expectedStart, c.snap && c.mods.getRawFlags() == 0 ? 1.0e-6 : 0.05) << c.what << ": " << got;
            EXPECT_DOUBLE_EQ (got[i].length, 1.0);
        }

        EXPECT_TRUE (selectedNotes().isEmpty()) << "the line's notes are not selected";
    }
}

TEST_F (MidiNoteEditorToolsTest, DoubleClicksAddOrDeleteANote)
{
    // The selection tool: on empty space a default note becomes the only selection; on a note it deletes it.
    setTool (MidiTool::selection);
    auto* existing = addNote (60, 2.0, 1.0);
    selectNotes ({ existing });

    doubleClick ({ pixelOfBeat (6.0), yOfNote (65) });
    ASSERT_EQ (take().getNumNotes(), 2);
    auto sel = selectedNotes();
    ASSERT_EQ (sel.size(), 1);
    EXPECT_EQ (sel[0]->getNoteNumber(), 65);
    EXPECT_NEAR (sel[0]->getStartBeat(), beatOfX (pixelOfBeat (6.0)), 1.0e-9);
    EXPECT_DOUBLE_EQ (sel[0]->getLengthBeats(), 4.0);

    // Beat 2.5 is inside the first note, which runs from 2 to 3 and is no longer selected, so
    // deleting does not depend on the selection.
    doubleClick ({ pixelOfBeat (2.5), yOfNote (60) });
    EXPECT_EQ (notes().size(), 1u);
    EXPECT_EQ (notes()[0].noteNumber, 65);

    // The pencil: a double-click on a note deletes it.
    setTool (MidiTool::pencil);
    // The remaining note starts near beat 6 and is 4 beats long, so beat 7 is on it.
    doubleClick ({ pixelOfBeat (7.0), yOfNote (65) });
    EXPECT_TRUE (take().getNotes().isEmpty());
}

TEST_F (MidiNoteEditorToolsTest, ADragOfManyStepsIsOneUndoStep)
{
    setTool (MidiTool::pencil);
    auto* a = addNote (60, 2.0, 4.0);
    auto* b = addNote (64, 3.0, 1.0);
    selectNotes ({ a, b });
    // Drops the steps recorded while the notes were added, so that what can be undone afterwards
    // comes from the drag alone.
    edit->getUndoManager().clearUndoHistory();

    std::vector<juce::Point<float>> path;
    // The pointer goes 3 pixels right per step and, by integer division, one row down every third
    // step, ending 10 rows lower at note 50.
    for (int i = 0; i <= 30; ++i)
        path.push_back ({ pixelOfBeat (4.0) + (float) i * 3.0f, yOfNote (60 - i / 3) });

    gesture (path);
    // Without a real change the undo check below would pass for a drag that did nothing.
    ASSERT_NE (notes(), (std::vector<NoteValues> { { 60, 2.0, 4.0 }, { 64, 3.0, 1.0 } }));

    edit->getUndoManager().undo();
    EXPECT_EQ (notes(), (std::vector<NoteValues> { { 60, 2.0, 4.0 }, { 64, 3.0, 1.0 } }));
    // One undo has to use up the whole history, so none of the 30 moves may leave a step of its
    // own.
    EXPECT_FALSE (edit->getUndoManager().canUndo());
}

