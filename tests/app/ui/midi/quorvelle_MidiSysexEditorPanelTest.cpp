// The sysex lane against a real MIDI clip: the pencil's new event and grab, selection with
// and without modifiers, moves with the drag threshold and the start limit, the eraser's
// sweep as one undo step, and the lane taking the controller lane's place.
#include "quorvelle_MidiEditorTestSupport.h"

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Plays mouse gestures on the strip's sysex lane and checks the events in the clip's take and
    // the strip's selection. Set-up opens the controller panel with the sysex type chosen, which
    // puts this lane where the controller lane would be. Gesture positions are made from beats and
    // rounded to whole pixels, so expected beats are mostly converted back from the pixel instead
    // of being written as numbers. The type lives in the MidiToolStatus singleton and is set back
    // before the base class tears down.
    class MidiSysexEditorPanelTest  : public MidiEditorTest
    {
    protected:
        void SetUp() override
        {
            MidiEditorTest::SetUp();
            auto& s = MidiToolStatus::getInstance();
            // The type is set before the panel is toggled, so that the strip already finds sysex
            // chosen when the panel opens.
            s.controllerType = MidiToolStatus::sysexType;
            s.toggleControllersPanel();
            strip->resized();
            // Each test relies on this state, so a wrong lane on show ends the test here instead
            // of failing later in a gesture.
            ASSERT_TRUE (lane().isVisible());
            ASSERT_FALSE (strip->controllerEditor->isVisible());
        }

        void TearDown() override
        {
            MidiToolStatus::getInstance().controllerType = 7;
            MidiEditorTest::TearDown();
        }

        MidiSysexEditorPanel& lane()   { return *strip->sysexEditor; }

        void laneGesture (std::vector<juce::Point<float>> points, juce::ModifierKeys mods = {})   { gestureOn (lane(), std::move (points), mods); }

        MidiSysexEvent* addEvent (double beat)
        {
            // MidiMessage copies the bytes, so the local array may go out of scope after the call.
            const juce::uint8 data[] = { 0xf0, 0x7e, 0x01, 0xf7 };
            return take().addSysExEvent (juce::MidiMessage (data, 4), beat, nullptr);
        }

        juce::Array<MidiSysexEvent*> selectedSysex()
        {
            // The getter does not create a selection object, so asking leaves the strip unchanged.
            // An object that exists but is selected nowhere counts as an empty selection, whatever
            // it still lists.
            if (auto* s = strip->getSelectedEventsIfMade(); s != nullptr && s->isSelectedAnywhere())
                return s->selectedSysexEvents;
            return {};
        }

        float y() const   { return 10.0f; }
    };
}

//==============================================================================
TEST_F (MidiSysexEditorPanelTest, APencilClickAddsTheStandardEventUnsnappedOrGrabsTheOneWithinFourPixels)
{
    setTool (MidiTool::pencil);
    // Snapping is switched on so that an event left at an odd place such as beat 3.3 proves that
    // the pencil ignores it.
    edit->getViewState().setSnapToTimecode (true);
    auto* note = addNote (60, 1.0, 1.0);
    selectNotes ({ note });

    // Rounding can move the click up to half a pixel off beat 3.3, which is why the check below
    // uses beatOfX (x).
    const auto x = std::round (xOfBeat (3.3));
    laneGesture ({ { x, y() } });

    ASSERT_EQ (take().getNumSysexEvents(), 1);
    auto* e = take().getSysexEvents()[0];
    EXPECT_NEAR (e->getBeatPosition(), beatOfX (x), 1.0e-9) << "the new event is not snapped";

    const juce::uint8 expected[] = { 0xf0, 0x00, 0x00, 0x00, 0x00, 0xf7 };
    const auto& m = e->getMessage();
    // The size is asserted first, because memcmp would read past the end of a shorter message.
    ASSERT_EQ (m.getRawDataSize(), 6);
    EXPECT_EQ (std::memcmp (m.getRawData(), expected, 6), 0);

    EXPECT_EQ (selectedSysex(), juce::Array<MidiSysexEvent*> { e });
    EXPECT_TRUE (strip->getSelectedEventsIfMade()->selectedNotes.isEmpty()) << "a sysex selection drops the notes";

    // Within 4 pixels the existing event is grabbed, not a second one made.
    laneGesture ({ { x + 3.0f, y() } });
    EXPECT_EQ (take().getNumSysexEvents(), 1);
}

TEST_F (MidiSysexEditorPanelTest, TheSelectionToolReplacesOrAddsToTheSysexSelection)
{
    setTool (MidiTool::selection);
    auto* a = addEvent (2.0);
    auto* b = addEvent (6.0);

    laneGesture ({ { std::round (xOfBeat (2.0)), y() } });
    EXPECT_EQ (selectedSysex(), juce::Array<MidiSysexEvent*> { a });

    // Arrays compare in order, so the event added with shift must come after the one already
    // selected.
    laneGesture ({ { std::round (xOfBeat (6.0)), y() } }, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (selectedSysex(), (juce::Array<MidiSysexEvent*> { a, b }));

    // b is already selected here; a click without shift must still drop a.
    laneGesture ({ { std::round (xOfBeat (6.0)), y() } });
    EXPECT_EQ (selectedSysex(), juce::Array<MidiSysexEvent*> { b });

    // Far from every event: the selection stays as it was.
    laneGesture ({ { std::round (xOfBeat (9.0)), y() } });
    EXPECT_EQ (selectedSysex(), juce::Array<MidiSysexEvent*> { b });
}

TEST_F (MidiSysexEditorPanelTest, DraggingMovesTheEventPastTheThresholdAndNeverBeforeTheStart)
{
    setTool (MidiTool::selection);
    auto* e = addEvent (4.0);
    const auto x = std::round (xOfBeat (4.0));

    laneGesture ({ { x, y() }, { x + 1.0f, y() } });
    EXPECT_DOUBLE_EQ (e->getBeatPosition(), 4.0) << "under the drag threshold nothing moves";

    laneGesture ({ { x, y() }, { std::round (xOfBeat (7.0)), y() } });
    // The event lands on the beat under the pointer at release. Any offset between the rounded
    // press position and beat 4 is not carried along.
    EXPECT_NEAR (e->getBeatPosition(), beatOfX (std::round (xOfBeat (7.0))), 1.0e-9);

    const auto x7 = std::round (xOfBeat (7.0));
    // The release lies left of the lane, where the beat would be negative; the event must stop at
    // exactly 0.
    laneGesture ({ { x7, y() }, { -200.0f, y() } });
    EXPECT_DOUBLE_EQ (e->getBeatPosition(), 0.0);
}

TEST_F (MidiSysexEditorPanelTest, TheEraserRemovesEveryEventItPassesInOneUndoStep)
{
    setTool (MidiTool::eraser);
    for (double b : { 1.0, 2.0, 3.0, 8.0 })
        addEvent (b);

    // With the history emptied, the single undo below can only take back the sweep.
    edit->getUndoManager().clearUndoHistory();
    // The sweep ends at beat 3, so the event at beat 8 must survive it. One undo then brings the
    // count from 1 back to 4.
    laneGesture ({ { std::round (xOfBeat (1.0)), y() }, { std::round (xOfBeat (2.0)), y() }, { std::round (xOfBeat (3.0)), y() } });

    ASSERT_EQ (take().getNumSysexEvents(), 1);
    EXPECT_DOUBLE_EQ (take().getSysexEvents()[0]->getBeatPosition(), 8.0);

    edit->getUndoManager().undo();
    EXPECT_EQ (take().getNumSysexEvents(), 4);

    // The line tool does nothing here.
    setTool (MidiTool::line);
    laneGesture ({ { 10.0f, y() }, { 300.0f, y() } });
    EXPECT_EQ (take().getNumSysexEvents(), 4);
}

TEST_F (MidiSysexEditorPanelTest, TheLaneAndTheControllerLaneNeverShowTogether)
{
    auto& s = MidiToolStatus::getInstance();
    // Only the type changes here; the panel stays open from set-up. The type alone decides which
    // of the two lanes is visible.
    s.controllerType = 7;
    s.notifyPropertyChanged();
    EXPECT_FALSE (lane().isVisible());
    EXPECT_TRUE (strip->controllerEditor->isVisible());

    s.controllerType = MidiToolStatus::sysexType;
    s.notifyPropertyChanged();
    EXPECT_TRUE (lane().isVisible());
    EXPECT_FALSE (strip->controllerEditor->isVisible());
}
