// The controller lane against a real MIDI clip: its value scale, the pencil's swept
// replacement, shift for the value in effect, the eraser, the line's event counts in both
// directions, aftertouch of one note, and the lane's visibility by the tool state.
#include "quorvelle_MidiEditorTestSupport.h"

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Each test starts with the lane visible and set to type 7. Gestures go to the lane, and the
    // results are read back from the clip's take, so the tests check stored events and not the
    // lane's own state.
    class MidiControllerEditorPanelTest  : public MidiEditorTest
    {
    protected:
        void SetUp() override
        {
            MidiEditorTest::SetUp();
            // The tool status is shared between tests, so the type and last note are set
            // explicitly instead of being taken as found.
            auto& s = MidiToolStatus::getInstance();
            s.controllerType = 7;
            s.lastNoteNumber = 0;
            edit->getViewState().midiControllerHeight = 0.3f;
            // This flips the panel, so it must be hidden beforehand; the assertion below catches
            // the opposite. The strip is then laid out at once, because the tests need the lane's
            // real size for their coordinates.
            s.toggleControllersPanel();
            strip->resized();
            ASSERT_TRUE (lane().isVisible());
        }

        void TearDown() override
        {
            // The status object outlives the test, so the type that some tests change is put back.
            MidiToolStatus::getInstance().controllerType = 7;
            MidiEditorTest::TearDown();
        }

        MidiControllerEditorPanel& lane()   { return *strip->controllerEditor; }

        // A single point makes a click, several make a drag that starts at the first.
        void laneGesture (std::vector<juce::Point<float>> points, juce::ModifierKeys mods = {})   { gestureOn (lane(), std::move (points), mods); }

        struct Event { int type; double beat; int value; int metadata; };

        // Returns copies in the take's order, so a result stays valid after the take is changed or
        // emptied.
        std::vector<Event> events()
        {
            std::vector<Event> v;
            for (auto* e : take().getControllerEvents())
                v.push_back ({ e->getType(), e->getBeatPosition(), e->getControllerValue(), e->getMetadata() });
            return v;
        }

        // The inverse of the lane's scale: 16383 lies 2 pixels below the top, 0 lies 2 above the
        // bottom. At height 104, 8192 gives 51.998, rounded to 52. A whole pixel covers about 164
        // values there, which is why values written by a gesture are compared with a tolerance.
        float yOf (int value)    { return (float) std::round ((16383 - value) * (lane().getHeight() - 4) / 16383.0 + 2.0); }
    };
}

//==============================================================================
TEST_F (MidiControllerEditorPanelTest, ALaneOf104PixelsMapsItsHeightOntoTheFourteenBitScale)
{
    lane().setSize (lane().getWidth(), 104);

    // The margins leave 100 pixels for the scale. y = 52 is half way, 8191.5, which rounds up to
    // 8192; -5 and 140 lie outside and are held at the ends.
    struct Case { int y; int value; };
    for (auto c : { Case { 2, 16383 }, Case { 102, 0 }, Case { 52, 8192 }, Case { -5, 16383 }, Case { 140, 0 } })
        EXPECT_EQ (lane().getValueForY (c.y), c.value) << c.y;

    EXPECT_DOUBLE_EQ (lane().getYForValue (16383), 2.0);
    EXPECT_DOUBLE_EQ (lane().getYForValue (0), 102.0);
}

TEST_F (MidiControllerEditorPanelTest, ThePencilReplacesWhatItSweepsAndShiftChangesTheValueInEffect)
{
    setTool (MidiTool::pencil);
    // Added with no undo manager, so these three events are the state that the undo at the end
    // returns to.
    take().addControllerEvent (7, 1000, 2.0, nullptr);
    take().addControllerEvent (7, 2000, 5.0, nullptr);
    take().addControllerEvent (10, 3000, 3.0, nullptr);   // another type is never touched

    // A sweep from beat 1.5 over 3 to 6 replaces both events of type 7: each drag step
    // clears the range it swept and leaves one event at the range's start (1.5, then 3).
    const auto y = yOf (8192);
    laneGesture ({ { std::round (xOfBeat (1.5)), y }, { std::round (xOfBeat (3.0)), y }, { std::round (xOfBeat (6.0)), y } });

    std::vector<Event> got = events();
    int type7 = 0, type10 = 0;

    for (auto& e : got)
    {
        if (e.type == 7)
        {
            ++type7;
            EXPECT_NEAR (e.value, 8192, 120);
            // The start is compared with the beat of the rounded pixel, not with 1.5 itself, as
            // that is where the mouse was.
            EXPECT_GE (e.beat, beatOfX (std::round (xOfBeat (1.5))) - 1.0e-6);
            EXPECT_NE (e.beat, 2.0);
            EXPECT_NE (e.beat, 5.0);
        }
        else if (e.type == 10)
        {
            ++type10;
            EXPECT_EQ (e.value, 3000);
        }
    }

    EXPECT_EQ (type7, 2) << "one event for each drag step of the sweep";
    EXPECT_EQ (type10, 1);

    // Shift: the value in effect at the mouse changes, and no event is added.
    const auto before = (int) events().size();
    // Beat 8 lies after the last event of type 7, so the value in effect there comes from the
    // event near beat 3, and that one is changed.
    laneGesture ({ { std::round (xOfBeat (8.0)), yOf (16383) } }, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ ((int) events().size(), before);
    EXPECT_EQ (take().getControllerEvents().getLast()->getType() == 7 ? take().getControllerEvents().getLast()->getControllerValue()
                                                                      : 16383, 16383);

    // The whole sweep was one undo step.
    edit->getUndoManager().undo();
    // Two gestures have been made, the sweep and the shift click, so undo is called twice before
    // the three original events are expected.
    edit->getUndoManager().undo();
    EXPECT_EQ ((int) events().size(), 3);
}

TEST_F (MidiControllerEditorPanelTest, AClickWithThePencilAddsOneEventAtItsBeatAndTheEraserSweepsEventsAway)
{
    setTool (MidiTool::pencil);
    // Rounded to a whole pixel, so the event is expected at beatOfX (x), close to 3.3 but not
    // exactly there.
    const auto x = std::round (xOfBeat (3.3));
    laneGesture ({ { x, yOf (4000) } });

    auto got = events();
    ASSERT_EQ (got.size(), 1u);
    EXPECT_NEAR (got[0].beat, beatOfX (x), 1.0e-9);
    EXPECT_NEAR (got[0].value, 4000, 120);

    for (double b : { 1.0, 2.0, 6.0 })
        take().addControllerEvent (7, 500, b, nullptr);

    setTool (MidiTool::eraser);
    // The sweep covers beats 1.5 to 4 and takes the events at 2 and 3.3. It runs at y = 10
    // although their values put them at other heights, so only the beat decides what is erased.
    laneGesture ({ { std::round (xOfBeat (1.5)), 10.0f }, { std::round (xOfBeat (4.0)), 10.0f } });

    got = events();
    ASSERT_EQ (got.size(), 2u);
    EXPECT_DOUBLE_EQ (got[0].beat, 1.0);
    EXPECT_DOUBLE_EQ (got[1].beat, 6.0);
}

TEST_F (MidiControllerEditorPanelTest, ALineWritesOneEventAPixelUpToTheValueStepsInEitherDirection)
{
    setTool (MidiTool::line);

    struct Case { int type; bool rightToLeft; };

    for (auto c : { Case { 7, false }, Case { 7, true }, Case { MidiToolStatus::pitchWheelType, false } })
    {
        // Each case starts from an empty take, or the counts would include the events of the one
        // before.
        take().state.removeAllChildren (nullptr);
        MidiToolStatus::getInstance().controllerType = c.type;

        const auto x0 = std::round (xOfBeat (1.0)), x1 = std::round (xOfBeat (5.0));
        const auto pixels = (int) std::abs (x1 - x0);
        // a is the low left end and b the high right end. Dragging from b to a draws the same
        // line, so both directions share the expectations below.
        const juce::Point<float> a (x0, yOf (0)), b (x1, yOf (16383));
        laneGesture (c.rightToLeft ? std::vector<juce::Point<float>> { b, a } : std::vector<juce::Point<float>> { a, b });

        // One event a pixel, but no more than the value steps (16383 / 128 for 7-bit
        // controllers), plus the end event.
        const auto limit = c.type == MidiToolStatus::pitchWheelType ? 16383 : 16383 / 128;
        const auto expectedCount = juce::jmin (pixels, limit) + 1;
        auto got = events();
        ASSERT_EQ ((int) got.size(), expectedCount) << c.type << " " << c.rightToLeft;

        // Sorted by beat so that the checks don't depend on the order in which a right-to-left
        // drag adds its events.
        std::sort (got.begin(), got.end(), [] (auto& p, auto& q) { return p.beat < q.beat; });
        EXPECT_NEAR (got.front().beat, beatOfX (x0), 1.0e-6);
        EXPECT_NEAR (got.front().value, 0, 200);
        EXPECT_NEAR (got.back().beat, beatOfX (x1), 1.0e-6);
        EXPECT_NEAR (got.back().value, 16383, 200);

        // Neighbours may be equal, but the value must never fall along the rising line.
        for (size_t i = 1; i < got.size(); ++i)
            EXPECT_GE (got[i].value, got[i - 1].value);
    }
}

TEST_F (MidiControllerEditorPanelTest, AftertouchShowsAndWritesTheEventsOfTheLastNoteOnly)
{
    auto& s = MidiToolStatus::getInstance();
    s.controllerType = MidiToolStatus::aftertouchType;
    s.lastNoteNumber = 64;
    // Sent after both fields are set, so that listeners see the new type together with its note.
    s.notifyPropertyChanged();

    setTool (MidiTool::pencil);
    laneGesture ({ { std::round (xOfBeat (2.0)), yOf (9000) } });

    auto got = events();
    ASSERT_EQ (got.size(), 1u);
    EXPECT_EQ (got[0].type, MidiToolStatus::aftertouchType);
    // For aftertouch the metadata holds the note number, which ties the event to its note.
    EXPECT_EQ (got[0].metadata, 64);
    EXPECT_TRUE (lane().getLabel().startsWith (MidiControllerEvent::getControllerTypeName (MidiToolStatus::aftertouchType)));

    // Another note's aftertouch is not drawn: the lane paints only its background then.
    take().state.removeAllChildren (nullptr);
    take().addControllerEvent (MidiToolStatus::aftertouchType, 16383, 65, 1.0, nullptr);

    juce::Image image (juce::Image::ARGB, lane().getWidth(), lane().getHeight(), true);
    {
        // The inner scope ends the Graphics object before any pixel is read, so the drawing is
        // finished by then.
        juce::Graphics g (image);
        lane().paintEntireComponent (g, false);
    }
    const auto graphY = juce::roundToInt (lane().getYForValue (16383));
    // Taken from the same column as the pixel under test but at half height, away from the top,
    // where a value of 16383 is drawn.
    const auto background = image.getPixelAt (lane().getWidth() - 5, lane().getHeight() / 2);
    EXPECT_EQ (image.getPixelAt (lane().getWidth() - 5, graphY), background);

    // No notification is needed here: the lane is painted directly and picks up the note as it
    // paints.
    s.lastNoteNumber = 65;
    {
        juce::Graphics g (image);
        // The image is used a second time, so the pixels of the first painting have to go.
        image.clear (image.getBounds());
        lane().paintEntireComponent (g, false);
    }
    EXPECT_NE (image.getPixelAt (lane().getWidth() - 5, graphY), background) << "the held value runs to the right edge";
}

TEST_F (MidiControllerEditorPanelTest, TheLaneGivesWayToSystemExclusiveEventsAndToTheVelocities)
{
    auto& s = MidiToolStatus::getInstance();

    s.controllerType = MidiToolStatus::sysexType;
    s.notifyPropertyChanged();
    // Checked straight after the notification with no message loop in between, so the lane has to
    // react synchronously.
    EXPECT_FALSE (lane().isVisible());

    s.controllerType = 1;
    s.notifyPropertyChanged();
    EXPECT_TRUE (lane().isVisible());
    EXPECT_EQ (lane().getLabel(), "1 - " + MidiControllerEvent::getControllerTypeName (1));

    // The controller panel isn't toggled off here: showing the velocities is enough to hide the
    // lane.
    s.toggleVelocitiesPanel();
    EXPECT_FALSE (lane().isVisible());
    EXPECT_TRUE (strip->velocityEditor->isVisible());
}
