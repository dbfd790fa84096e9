// The MIDI clip strip in a real track list: the miniature of its notes (place, colour,
// muting), the look-up of the strip last used, loop-boundary drags with undo, the
// double-click that expands the track, and paste of copied notes.
#include "../edit/trackitems/quorvelle_TrackItemTestSupport.h"
#include "quorvelle_MidiStripTestSupport.h"

#include <ui/midi/MidiStrip.h>
#include <ui/midi/MidiControllerEditorPanel.h>
#include <ui/midi/MidiSysexEditorPanel.h>
#include <ui/midi/MidiToolStatus.h>
#include <ui/midi/MidiNoteEditorPanel.h>
#include <ui/midi/MidiVelocityEditorPanel.h>

#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_EditPaste.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** Waits until the millisecond clock has moved on, so that two uses get different times. */
    bool pumpUntilTimeAdvances()
    {
        const auto start = juce::Time::currentTimeMillis();
        return quorvelle_test::pumpUntil ([&] { return juce::Time::currentTimeMillis() > start; }, 1000);
    }
}

class MidiStripTest  : public TrackItemTest
{
protected:
    void SetUp() override
    {
        TrackItemTest::SetUp();
        makeEdit (2, 1200, 600);
        track = audioTracks().getFirst();
        track->height = 150.0;
        ASSERT_NEAR (edit->getTempoSequence().timeToBeats (1.0), 2.0, 1.0e-9);   // 120 bpm
        Clipboard::getInstance()->clear();
    }

    void TearDown() override
    {
        Clipboard::getInstance()->clear();
        TrackItemTest::TearDown();
    }

    MidiClip& addMidiClip (AudioTrack& t, double start, double end)
    {
        auto* c = dynamic_cast<MidiClip*> (insertNewClip (t, { start, end }, TrackItem::Type::midi, nullptr));
        EXPECT_NE (c, nullptr);
        return *c;
    }

    TrackItemHolder& lane (Track& t)   { return rowOf (t).getTrackItemHolder(); }

    /** Lays the lanes out for the view and gives the clip's strip. */
    MidiStrip* stripFor (MidiClip& clip, double viewStart = 0.0, double viewEnd = 20.0)
    {
        edit->getViewState().setVisibleTimeRange (false, viewStart, viewEnd);
        list->resized();
        layOut();

        for (auto* row : { &lane (*audioTracks()[0]), &lane (*audioTracks()[1]) })
            if (auto* s = findMidiStripIn (*row, &clip))
                return s;

        return nullptr;
    }

    /** The x in the strip of an edit time, from the lane's own placement rule. */
    int xInStrip (MidiStrip& s, double t)
    {
        return expectedX (lane (*track), t) - s.getX();
    }

    /** The rows in column x whose alpha is above half. */
    static juce::Array<int> inkedRows (const juce::Image& image, int x, int fromY, int toY)
    {
        juce::Array<int> rows;

        for (int y = fromY; y < toY; ++y)
            if (image.getPixelAt (x, y).getAlpha() > 0x60)
                rows.add (y);

        return rows;
    }

    AudioTrack* track = nullptr;
};

//==============================================================================
TEST_F (MidiStripTest, AMidiClipGetsAMidiStripThatDrawsEachNoteAsATwoPixelBarAtItsPitchAndTime)
{
    auto& clip = addMidiClip (*track, 2.0, 10.0);
    auto& um = edit->getUndoManager();

    // pitch, start beat, length in beats (120 bpm: a beat is 0.5 s)
    struct Case { int pitch; double beat, length; };
    const Case cases[] = { { 127, 0.0, 2.0 }, { 0, 4.0, 1.0 }, { 64, 8.0, 0.001 } };

    for (auto& c : cases)
        clip.getSequence().addNote (c.pitch, c.beat, c.length, 100, 0, &um);

    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);
    ASSERT_GE (strip->getHeight(), 60);
    EXPECT_EQ (getMidiStripFor (track), strip);

    const int H = strip->getHeight();
    const auto image = paintComponent (*strip);
    const auto expected = MidiStrip::getColours().note;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.pitch);
        const double start = 2.0 + c.beat * 0.5, end = start + c.length * 0.5;
        const int x0 = xInStrip (*strip, start);
        const int x1 = juce::jmax (xInStrip (*strip, end), x0 + 2);
        const int top = (int) std::floor (18.0 + (127 - c.pitch) * (H - 20) / 128.0);

        // Inside the bar: two rows starting at the pitch's row, in the note colour (the
        // name label at the bottom left is left out of the probe).
        const int mid = (x0 + x1) / 2;
        const auto rows = inkedRows (image, mid, top - 4, juce::jmin (H, top + 6));
        ASSERT_FALSE (rows.isEmpty());
        EXPECT_NEAR (rows.getFirst(), top, 1);
        EXPECT_LE (rows.size(), 3);
        EXPECT_TRUE (coloursMatch (image.getPixelAt (mid, rows.getFirst()).withAlpha ((juce::uint8) 0xff),
                                   expected.withAlpha ((juce::uint8) 0xff), 40));

        // Nothing is drawn a few pixels before the note's start on its row.
        if (x0 > 4)
        {
            EXPECT_LT (image.getPixelAt (x0 - 3, rows.getFirst()).getAlpha(), 0x40);
        }
    }

    lane (*track).removeChildComponent (strip);
}

TEST_F (MidiStripTest, AMutedClipDrawsItsNotesInGreyAndAClipWithoutTheViewOptionDrawsNone)
{
    auto& clip = addMidiClip (*track, 0.0, 8.0);
    clip.getSequence().addNote (60, 2.0, 4.0, 100, 0, nullptr);
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);

    const int H = strip->getHeight();
    const int x = xInStrip (*strip, 2.0);
    const int y = (int) std::floor (18.0 + 67 * (H - 20) / 128.0);

    clip.setMuted (true);
    auto image = paintComponent (*strip);
    auto rows = inkedRows (image, x, 15, H - 16);
    ASSERT_FALSE (rows.isEmpty());
    EXPECT_NEAR (rows.getFirst(), y, 1);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (x, rows.getFirst()), juce::Colour (0x7f808080), 40));

    auto& settings = UserSettings::getInstance();
    const bool before = settings.getViewOption (UserSettings::waveformsVisible);
    settings.setViewOption (UserSettings::waveformsVisible, false);
    image = paintComponent (*strip);
    settings.setViewOption (UserSettings::waveformsVisible, before);
    EXPECT_TRUE (inkedRows (image, x, 15, H - 16).isEmpty());
}

TEST_F (MidiStripTest, TheStripLastUsedForEditingIsTheOneFoundForItsTrackAndForNoTrack)
{
    auto& first = addMidiClip (*track, 0.0, 4.0);
    auto& second = addMidiClip (*track, 6.0, 10.0);
    auto& other = addMidiClip (*audioTracks()[1], 0.0, 4.0);
    auto* a = stripFor (first);
    auto* b = stripFor (second);
    auto* c = stripFor (other);
    ASSERT_TRUE (a != nullptr && b != nullptr && c != nullptr);

    // Never used: the one nearest the end of the manager's list.
    auto* manager = TrackItemComponentManager::getInstance();
    int indexA = -1, indexB = -1;

    for (int i = 0; i < manager->getNumComponents(); ++i)
    {
        if (manager->getComponent (i) == a) indexA = i;
        if (manager->getComponent (i) == b) indexB = i;
    }

    ASSERT_TRUE (indexA >= 0 && indexB >= 0);
    EXPECT_EQ (findMidiStripFor (track), indexA > indexB ? a : b);

    a->noteEditingMouseDown();
    EXPECT_EQ (findMidiStripFor (track), a);
    EXPECT_EQ (findMidiStripFor (audioTracks()[1]), c);
    ASSERT_TRUE (pumpUntilTimeAdvances());
    b->noteEditingMouseDown();
    EXPECT_EQ (findMidiStripFor (track), b);
    EXPECT_EQ (getMidiStripFor (nullptr), b);
    ASSERT_TRUE (pumpUntilTimeAdvances());
    c->noteEditingMouseDown();
    EXPECT_EQ (getMidiStripFor (nullptr), c);
    EXPECT_EQ (findMidiStripFor (track), b);

    // An audio track without MIDI clips has no strip.
    edit->ensureNumberOfAudioTracks (3);
    EXPECT_EQ (findMidiStripFor (audioTracks()[2]), nullptr);
}

TEST_F (MidiStripTest, DraggingALoopBoundaryChangesTheLoopLengthAsOneUndoStepAndCtrlSlipsTheLoopStart)
{
    auto& clip = addMidiClip (*track, 0.0, 8.0);
    clip.setLoopRangeBeats (0.0, 4.0);                 // 2 s, boundaries at 2, 4, 6 s
    auto& vs = edit->getViewState();
    vs.snapToTimecode = false;
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);
    ASSERT_TRUE (clip.isLooping());

    const int xb = xInStrip (*strip, 2.0);
    EXPECT_EQ (strip->findLoopBoundaryAt (xb), 1);
    EXPECT_EQ (strip->findLoopBoundaryAt (xInStrip (*strip, 4.0) + 1), 2);
    EXPECT_EQ (strip->findLoopBoundaryAt (xb + 20), -1);

    newTransaction();
    const int y = strip->getHeight() / 2;
    const int x3 = xInStrip (*strip, 3.0);
    strip->mouseDown (mouseEventMoved (*strip, { (float) xb, (float) y }, { (float) xb, (float) y }, false));
    EXPECT_EQ (strip->getLoopDragState().index, 1);

    for (int x = xb + 5; x <= x3; x += 5)
        strip->mouseDrag (mouseEventMoved (*strip, { (float) x, (float) y }, { (float) xb, (float) y }, true));

    strip->mouseDrag (mouseEventMoved (*strip, { (float) x3, (float) y }, { (float) xb, (float) y }, true));
    strip->mouseUp (mouseEventMoved (*strip, { (float) x3, (float) y }, { (float) xb, (float) y }, true));
    EXPECT_EQ (strip->getLoopDragState().index, -1);

    // Boundary 1 now lies at about 3 s: the loop is about 6 beats long.
    EXPECT_NEAR (clip.getLoopLengthBeats(), 6.0, 0.1);
    edit->getUndoManager().undo();
    EXPECT_NEAR (clip.getLoopLengthBeats(), 4.0, 1.0e-6);
    EXPECT_NEAR (clip.getLoopStartBeats(), 0.0, 1.0e-6);

    // With shift the drag slips the loop start by the distance dragged, length kept;
    // shift also flips snapping, so with snapping on the drag is not snapped.
    vs.snapToTimecode = true;
    clip.setLoopRangeBeats (2.0, 4.0);
    newTransaction();
    const auto shift = juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier;
    const int x1 = xInStrip (*strip, 1.75);
    strip->mouseDown (mouseEventMoved (*strip, { (float) xb, (float) y }, { (float) xb, (float) y }, false, shift));
    strip->mouseDrag (mouseEventMoved (*strip, { (float) x1, (float) y }, { (float) xb, (float) y }, true, shift));
    strip->mouseUp (mouseEventMoved (*strip, { (float) x1, (float) y }, { (float) xb, (float) y }, true, shift));
    EXPECT_NEAR (clip.getLoopLengthBeats(), 4.0, 1.0e-6);
    EXPECT_NEAR (clip.getLoopStartBeats(), 2.5, 0.1);
}

TEST_F (MidiStripTest, DoubleClickingTheStripExpandsItsTrackAndAgainShrinksIt)
{
    auto& clip = addMidiClip (*track, 0.0, 8.0);
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);
    const double before = track->height.get();
    ASSERT_LT (before, 180.0);

    strip->mouseDoubleClick (mouseEventMoved (*strip, { 50.0f, 40.0f }, { 50.0f, 40.0f }, false));
    EXPECT_GE (track->height.get(), 270.0);

    strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);
    strip->mouseDoubleClick (mouseEventMoved (*strip, { 50.0f, 40.0f }, { 50.0f, 40.0f }, false));
    EXPECT_DOUBLE_EQ (track->height.get(), before);
}

//==============================================================================
class MidiStripPasteTest  : public MidiStripTest
{
protected:
    /** A clipboard entry like the note copy writes: the state trees of the notes. */
    void copyNotes (std::initializer_list<std::pair<int, double>> pitchesAndBeats, double length = 0.5)
    {
        MidiList source;
        juce::XmlElement entry ("MIDINOTES");
        entry.setAttribute ("name", "MIDI notes");

        for (auto& [pitch, beat] : pitchesAndBeats)
            if (auto* n = source.addNote (pitch, beat, length, 90, 2, nullptr))
                entry.addChildElement (n->state.createXml().release());

        Clipboard::getInstance()->addItem (entry);
    }

    static juce::Array<std::pair<int, double>> notesOf (const MidiClip& clip)
    {
        juce::Array<std::pair<int, double>> result;

        for (auto* n : clip.getSequence().getNotes())
            result.add ({ n->getNoteNumber(), n->getStartBeat() });

        return result;
    }
};

TEST_F (MidiStripPasteTest, CopiedNotesLandAtTheCursorOrTheMiddleOfTheViewKeepTheirSpacingAndBecomeTheSelection)
{
    auto& clip = addMidiClip (*track, 2.0, 12.0);     // content beat b at 2 + b/2 s, all in view
    auto& vs = edit->getViewState();
    vs.snapToTimecode = false;

    struct Case { double cursor; std::initializer_list<std::pair<int, double>> copied; std::vector<std::pair<int, double>> expected; };
    const Case cases[] =
    {
        { 7.0,   { { 60, 4.0 }, { 62, 5.0 }, { 64, 6.0 } },   { { 60, 10.0 }, { 62, 11.0 }, { 64, 12.0 } } },
        // The cursor outside the strip: the first note goes to its middle (7 s = beat 10).
        { 15.0,  { { 50, 1.0 }, { 51, 1.5 } },                { { 50, 10.0 }, { 51, 10.5 } } },
        { 1.0,   { { 50, 1.0 }, { 51, 1.5 } },                { { 50, 10.0 }, { 51, 10.5 } } },
        // Earlier than copied: the block moves back, keeping its spacing.
        { 2.25,  { { 40, 3.0 }, { 41, 1.0 } },                { { 40, 2.5 }, { 41, 0.5 } } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.cursor);
        Clipboard::getInstance()->clear();
        clip.getSequence().trimOutsideRange (1.0e9, 1.0e9 + 1.0, &edit->getUndoManager());
        ASSERT_EQ (clip.getSequence().getNumNotes(), 0);
        copyNotes (c.copied);

        auto* strip = stripFor (clip);
        ASSERT_NE (strip, nullptr);
        vs.cursorPosition = c.cursor;
        selection->select (&clip, false);
        newTransaction();

        ASSERT_TRUE (strip->pasteFromClipboard());
        auto got = notesOf (clip);
        std::sort (got.begin(), got.end());
        auto want = c.expected;
        std::sort (want.begin(), want.end());
        ASSERT_EQ (got.size(), (int) want.size());

        // At the cursor exactly; in the middle of the strip to within a pixel (its
        // edges lie on whole pixels): 60 pixels a second here.
        const double tolerance = c.cursor >= 2.0 && c.cursor < 12.0 ? 1.0e-6 : 2.0 / 60.0 * 2.0;

        for (size_t i = 0; i < want.size(); ++i)
        {
            EXPECT_EQ (got[(int) i].first, want[i].first);
            EXPECT_NEAR (got[(int) i].second, want[i].second, tolerance);
        }

        // The pasted notes, and only they, are the selection.
        ASSERT_EQ (selection->getNumObjectsSelected(), 1);
        auto* events = dynamic_cast<SelectedMidiEvents*> (selection->getSelectedObject (0));
        ASSERT_EQ (events, strip->getSelectedEventsIfMade());

        for (auto* n : clip.getSequence().getNotes())
        {
            EXPECT_TRUE (events->isSelected (*n));
            EXPECT_EQ (n->getVelocity(), 90);
            EXPECT_EQ (n->getColourIndex(), 2);
        }

        // The paste is one undo step.
        edit->getUndoManager().undo();
        EXPECT_EQ (clip.getSequence().getNumNotes(), 0);
    }
}

TEST_F (MidiStripPasteTest, WithoutAnEntryPasteAnswersFalseAndAnEmptyEntryAnswersTrueAndClearsTheSelection)
{
    auto& clip = addMidiClip (*track, 0.0, 8.0);
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);

    Clipboard::getInstance()->addItem (juce::XmlElement ("CLIPSET"));
    selection->select (&clip, false);
    EXPECT_FALSE (strip->pasteFromClipboard());
    EXPECT_EQ (selection->getNumObjectsSelected(), 1);

    Clipboard::getInstance()->addItem (juce::XmlElement ("midinotes"));
    EXPECT_TRUE (strip->pasteFromClipboard());
    EXPECT_EQ (selection->getNumObjectsSelected(), 0);
    EXPECT_EQ (clip.getSequence().getNumNotes(), 0);

    // A strip outside a lane pastes nothing.
    copyNotes ({ { 60, 0.0 } });
    MidiStrip loose (clip, *selection);
    EXPECT_FALSE (loose.pasteFromClipboard());
}

TEST_F (MidiStripPasteTest, PastingOntoASelectedMidiClipGoesIntoThatClipsOwnStrip)
{
    // Two clips on one track; the other clip's strip was used last.
    auto& first = addMidiClip (*track, 0.0, 4.0);
    auto& second = addMidiClip (*track, 6.0, 10.0);
    auto* a = stripFor (first);
    auto* b = stripFor (second);
    ASSERT_TRUE (a != nullptr && b != nullptr);
    a->noteEditingMouseDown();
    ASSERT_EQ (getMidiStripFor (track), a);

    edit->getViewState().snapToTimecode = false;
    edit->getViewState().cursorPosition = 7.0;       // beat 2 of the second clip
    copyNotes ({ { 72, 0.0 }, { 74, 1.0 } });
    selection->editViewState = &edit->getViewState();
    selection->select (&second, false);
    newTransaction();

    EXPECT_TRUE (selection->pasteSelected());
    EXPECT_EQ (first.getSequence().getNumNotes(), 0);
    ASSERT_EQ (second.getSequence().getNumNotes(), 2);
    auto notes = notesOf (second);
    std::sort (notes.begin(), notes.end());
    EXPECT_NEAR (notes[0].second, 2.0, 1.0e-6);
    EXPECT_NEAR (notes[1].second, 3.0, 1.0e-6);
}

TEST_F (MidiStripPasteTest, TheEditsPasteOfCopiedNotesReachesTheStripLastUsed)
{
    auto& first = addMidiClip (*track, 0.0, 8.0);
    auto& second = addMidiClip (*audioTracks()[1], 0.0, 8.0);
    auto* a = stripFor (first);
    auto* b = stripFor (second);
    ASSERT_TRUE (a != nullptr && b != nullptr);
    b->noteEditingMouseDown();

    edit->getViewState().snapToTimecode = false;
    edit->getViewState().cursorPosition = 1.0;       // beat 2
    copyNotes ({ { 72, 0.0 }, { 74, 1.0 } });
    selection->editViewState = &edit->getViewState();
    pasteIntoEdit (*edit, edit->getViewState(), false, false, true, false, 0, false, false);

    EXPECT_EQ (first.getSequence().getNumNotes(), 0);
    ASSERT_EQ (second.getSequence().getNumNotes(), 2);
    auto notes = notesOf (second);
    std::sort (notes.begin(), notes.end());
    EXPECT_NEAR (notes[0].second, 2.0, 1.0e-6);
    EXPECT_NEAR (notes[1].second, 3.0, 1.0e-6);
}

//==============================================================================
class MidiStripStepEntryTest  : public MidiStripTest
{
protected:
    static juce::Array<int> pitchesOf (const MidiClip& clip)
    {
        juce::Array<int> result;

        for (auto* n : clip.getSequence().getNotes())
            result.add (n->getNoteNumber());

        result.sort();
        return result;
    }
};

TEST_F (MidiStripStepEntryTest, AChordIsAddedAtTheCursorWithTheDefaultLengthAndTheCursorStepsOnPastItsFirstNote)
{
    auto& clip = addMidiClip (*track, 2.0, 12.0);
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);
    auto& vs = edit->getViewState();
    vs.cursorPosition = 3.0;                            // content beat 2
    newTransaction();

    MidiStrip::StepEntrySettings settings;
    settings.lengthTicks = 480;                         // half a beat
    settings.velocity = 70;
    settings.colour = 3;

    ASSERT_TRUE (strip->enterSteppedNotes ({ 60, 64, 67 }, { 10, 20, 30 }, settings));
    EXPECT_EQ (pitchesOf (clip), juce::Array<int> (60, 64, 67));

    for (auto* n : clip.getSequence().getNotes())
    {
        EXPECT_NEAR (n->getStartBeat(), 2.0, 1.0e-9);
        EXPECT_NEAR (n->getLengthBeats(), 0.5, 1.0e-9);
        EXPECT_EQ (n->getVelocity(), 70);               // played velocities are not used
        EXPECT_EQ (n->getColourIndex(), 3);
    }

    // The first note played (the lowest) is the selection; the cursor moves on by the
    // length: 3 s + 0.25 s.
    auto* events = strip->getSelectedEventsIfMade();
    ASSERT_NE (events, nullptr);
    ASSERT_EQ (events->selectedNotes.size(), 1);
    EXPECT_EQ (events->selectedNotes.getFirst()->getNoteNumber(), 60);
    EXPECT_EQ (selection->getSelectedObject (0), events);
    EXPECT_NEAR (vs.cursorPosition.get(), 3.25, 1.0e-9);

    // The next entry goes at the new cursor, with the played velocities when asked.
    settings.useIncomingVelocities = true;
    ASSERT_TRUE (strip->enterSteppedNotes ({ 72 }, { 33 }, settings));
    auto* added = events->selectedNotes.getFirst();
    EXPECT_EQ (added->getNoteNumber(), 72);
    EXPECT_NEAR (added->getStartBeat(), 2.5, 1.0e-9);
    EXPECT_EQ (added->getVelocity(), 33);
    EXPECT_NEAR (vs.cursorPosition.get(), 3.5, 1.0e-9);
}

TEST_F (MidiStripStepEntryTest, APlayedChordIsOneUndoStep)
{
    auto& clip = addMidiClip (*track, 2.0, 12.0);
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);
    edit->getViewState().cursorPosition = 3.0;
    newTransaction();

    ASSERT_TRUE (strip->enterSteppedNotes ({ 60, 64, 67 }, { 10, 20, 30 }, {}));
    ASSERT_EQ (clip.getSequence().getNumNotes(), 3);
    edit->getUndoManager().undo();
    EXPECT_EQ (clip.getSequence().getNumNotes(), 0);
}

TEST_F (MidiStripStepEntryTest, OutsideTheClipNothingIsAddedAndWhilePlayingTheCursorStays)
{
    auto& clip = addMidiClip (*track, 2.0, 12.0);
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);
    auto& vs = edit->getViewState();
    MidiStrip::StepEntrySettings settings;

    for (double cursor : { 1.99, 12.0, 15.0 })
    {
        SCOPED_TRACE (cursor);
        vs.cursorPosition = cursor;
        EXPECT_FALSE (strip->enterSteppedNotes ({ 60 }, { 100 }, settings));
        EXPECT_EQ (clip.getSequence().getNumNotes(), 0);
        EXPECT_DOUBLE_EQ (vs.cursorPosition.get(), cursor);
    }

    auto& transport = edit->getTransportControl();
    vs.cursorPosition = 4.0;
    transport.playing = true;
    EXPECT_TRUE (strip->enterSteppedNotes ({ 48, 52 }, { 100, 100 }, settings));
    transport.playing = false;
    EXPECT_EQ (pitchesOf (clip), juce::Array<int> (48, 52));
    EXPECT_DOUBLE_EQ (vs.cursorPosition.get(), 4.0);
}

//==============================================================================
TEST_F (MidiStripTest, AStripOf181PixelsOrMoreShowsTheNoteEditorOverTheVelocityLane)
{
    auto& clip = addMidiClip (*track, 2.0, 12.0);
    auto& status = MidiToolStatus::getInstance();
    status.showVelocities = false;

    track->height = 150.0;
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);
    const int small = strip->getHeight();
    ASSERT_LT (small, 181);
    EXPECT_FALSE (strip->isShowingEditors());
    EXPECT_EQ (strip->getNoteEditor(), nullptr);

    // Grow the row until the strip is 181 pixels tall: the editing face.
    track->height = 150.0 + (181 - small);
    strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);
    ASSERT_EQ (strip->getHeight(), 181);
    ASSERT_TRUE (strip->isShowingEditors());
    ASSERT_NE (strip->getNoteEditor(), nullptr);
    EXPECT_TRUE (strip->getNoteEditor()->isVisible());
    EXPECT_EQ (strip->getNoteEditor()->getBottom(), 181);
    EXPECT_FALSE (strip->getVelocityEditor()->isVisible());

    // The velocity lane takes its share of the height below the note editor.
    status.showVelocities = true;
    status.notifyPropertyChanged();
    const double share = edit->getViewState().midiVelocityHeight.get();
    EXPECT_TRUE (strip->getVelocityEditor()->isVisible());
    EXPECT_EQ (strip->getNoteEditor()->getBottom(), juce::roundToInt ((1.0 - share) * 181));
    EXPECT_EQ (strip->getVelocityEditor()->getY(), strip->getNoteEditor()->getBottom());
    EXPECT_EQ (strip->getVelocityEditor()->getBottom(), 181);
    status.showVelocities = false;
    status.notifyPropertyChanged();

    // The controller lane takes the same place, and the sysex lane when the sysex events
    // are the type chosen; one lane shows at a time.
    struct LaneCase { int type; bool controllers, sysex; };
    for (auto c : { LaneCase { 7, true, false }, LaneCase { MidiToolStatus::sysexType, false, true } })
    {
        status.showControllers = true;
        status.controllerType = c.type;
        status.notifyPropertyChanged();
        ASSERT_NE (strip->getControllerEditor(), nullptr);
        ASSERT_NE (strip->getSysexEditor(), nullptr);
        EXPECT_EQ (strip->getControllerEditor()->isVisible(), c.controllers) << c.type;
        EXPECT_EQ (strip->getSysexEditor()->isVisible(), c.sysex) << c.type;
        EXPECT_FALSE (strip->getVelocityEditor()->isVisible());
        juce::Component* lane = c.controllers ? (juce::Component*) strip->getControllerEditor() : (juce::Component*) strip->getSysexEditor();
        EXPECT_EQ (strip->getNoteEditor()->getBottom(), juce::roundToInt ((1.0 - share) * 181)) << c.type;
        EXPECT_EQ (lane->getY(), strip->getNoteEditor()->getBottom()) << c.type;
        EXPECT_EQ (lane->getBottom(), 181) << c.type;
    }

    status.showControllers = false;
    status.controllerType = 7;
    status.notifyPropertyChanged();
    EXPECT_EQ (strip->getNoteEditor()->getBottom(), 181);

    // One pixel less: the miniature again, without panels.
    track->height = track->height.get() - 1.0;
    strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);
    EXPECT_EQ (strip->getHeight(), 180);
    EXPECT_FALSE (strip->isShowingEditors());
    EXPECT_EQ (strip->getNoteEditor(), nullptr);
}

TEST_F (MidiStripStepEntryTest, NotesPlayedOnAMidiInputGoIntoTheEditingStripOfTheirTrackOnlyWhileStepEntryIsOn)
{
    auto& clip = addMidiClip (*track, 2.0, 12.0);
    track->height = 300.0;
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);
    ASSERT_TRUE (strip->isShowingEditors());
    strip->noteEditingMouseDown();
    edit->getViewState().cursorPosition = 3.0;

    auto& status = MidiToolStatus::getInstance();
    status.defaultNoteLength = 960;
    status.defaultVelocity = 77;
    auto dispatcher = MidiInputDevice::MidiKeyChangeDispatcher::retain();

    // Off: nothing; on: the notes arrive; another track's notes go elsewhere.
    status.stepEntryEnabled = false;
    dispatcher->dispatch (track, { 60 }, { 100 });
    EXPECT_EQ (clip.getSequence().getNumNotes(), 0);

    status.stepEntryEnabled = true;
    dispatcher->dispatch (audioTracks()[1], { 61 }, { 100 });
    EXPECT_EQ (clip.getSequence().getNumNotes(), 0);

    dispatcher->dispatch (track, { 62 }, { 100 });
    status.stepEntryEnabled = false;
    ASSERT_EQ (clip.getSequence().getNumNotes(), 1);
    auto* n = clip.getSequence().getNotes().getFirst();
    EXPECT_EQ (n->getNoteNumber(), 62);
    EXPECT_EQ (n->getVelocity(), 77);
    EXPECT_NEAR (n->getStartBeat(), 2.0, 1.0e-9);
    EXPECT_NEAR (n->getLengthBeats(), 1.0, 1.0e-9);
    EXPECT_NEAR (edit->getViewState().cursorPosition.get(), 3.5, 1.0e-9);
    status.defaultNoteLength = 3840;
    status.defaultVelocity = 96;
}

TEST_F (MidiStripTest, ARightClickOnANoteOffersTheNoteMenuAndAddsOrTakesTheNoteFromTheSelection)
{
    auto& clip = addMidiClip (*track, 2.0, 12.0);
    auto* note = clip.getSequence().addNote (60, 2.0, 4.0, 100, 0, nullptr);
    ASSERT_NE (note, nullptr);

    track->height = 400.0;
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);
    ASSERT_TRUE (strip->isShowingEditors());
    auto* editor = strip->getNoteEditor();
    ASSERT_NE (editor, nullptr);

    // A point of the note editor over the note.
    juce::Point<int> onNote (-1, -1);

    for (int y = 0; y < editor->getHeight() && onNote.x < 0; y += 2)
        for (int x = 0; x < editor->getWidth(); x += 2)
            if (editor->findNoteAt (x, y) == note)
            {
                onNote = { x, y };
                break;
            }

    ASSERT_GE (onNote.x, 0) << "the note is not drawn in the editor";
    const auto atNote = strip->getLocalPoint (editor, onNote).toFloat();
    const auto right = juce::ModifierKeys::rightButtonModifier;

    // Before any note was selected the menu holds only the note automation switch: it
    // turns the clip's note automation on as one undo step.
    edit->getUndoManager().clearUndoHistory();
    responder.menuTextAnswers.push_back ("Show Note Automation");
    strip->mouseUp (mouseEventOn (*strip, atNote, right));
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_FALSE (responder.menusShown[0].contains ("Delete selected"));
    EXPECT_TRUE (responder.menusShown[0].contains ("Show Note Automation"));
    EXPECT_TRUE (clip.isShowingNoteAutomation());
    edit->getUndoManager().undo();
    EXPECT_FALSE (clip.isShowingNoteAutomation());
    responder.menuTextAnswers.clear();

    auto& events = strip->ensureSelectedEvents();

    struct Case { const char* answer; bool selectedAfter; };
    const Case cases[] = { { "Add to selection", true }, { "Remove from selection", false } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.answer);
        responder.menuTextAnswers.push_back (c.answer);
        strip->mouseUp (mouseEventOn (*strip, atNote, right));
        ASSERT_FALSE (responder.menusShown.empty());
        const auto& texts = responder.menusShown.back();
        EXPECT_TRUE (texts.contains ("Delete selected"));
        EXPECT_TRUE (texts.contains ("Copy selected"));
        EXPECT_TRUE (texts.contains ("Show Note Automation"));

        EXPECT_EQ (events.selectedNotes.contains (note), c.selectedAfter);

        if (c.selectedAfter)
            selection->select (&events, false);   // the notes' object is selected, as a click makes it
    }

    // Away from any note, the clip is selected alone (the edit's operations menu needs its tab).
    selection->deselectAll();
    const auto menus = responder.menusShown.size();
    strip->mouseUp (mouseEventOn (*strip, { 2.0f, (float) strip->getHeight() - 4.0f }, right));
    EXPECT_TRUE (selection->isSelected (&clip));
    EXPECT_EQ (responder.menusShown.size(), menus);
}

TEST_F (MidiStripTest, TheOneSelectedNoteOfAClipShowingNoteAutomationGetsItsLaneAndAnyOtherSelectionClosesIt)
{
    auto& clip = addMidiClip (*track, 2.0, 12.0);
    auto* first = clip.getSequence().addNote (60, 2.0, 4.0, 100, 0, nullptr);
    auto* second = clip.getSequence().addNote (64, 8.0, 4.0, 100, 0, nullptr);
    track->height = 400.0;
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);
    ASSERT_TRUE (strip->isShowingEditors());
    auto* editor = strip->getNoteEditor();
    ASSERT_NE (editor, nullptr);
    auto& events = strip->ensureSelectedEvents();

    auto laneNote = [&]() -> juce::ValueTree
    {
        auto* lane = editor->getNoteAutomationLane();
        return lane != nullptr ? lane->note.state : juce::ValueTree();
    };

    // While the clip does not show note automation a selected note gets no lane.
    events.setSelected (*selection, { first }, false);
    quorvelle_test::pumpUntil ([] { return false; }, 200);   // the change messages are delivered
    EXPECT_EQ (editor->getNoteAutomationLane(), nullptr);

    // Switching it on opens the lane over the selected note.
    clip.showingNoteAutomation = true;
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return laneNote() == first->state; }, 2000));
    EXPECT_TRUE (editor->getNoteAutomationLane()->isVisible());

    struct Case { juce::Array<MidiNote*> selected; MidiNote* laneFor; };
    const Case cases[] = { { { second }, second }, { { first, second }, nullptr }, { { first }, first }, { {}, nullptr } };

    for (auto& c : cases)
    {
        events.setSelected (*selection, c.selected, false);
        const auto expected = c.laneFor != nullptr ? c.laneFor->state : juce::ValueTree();
        EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return laneNote() == expected; }, 2000)) << c.selected.size() << " selected";
    }
}
