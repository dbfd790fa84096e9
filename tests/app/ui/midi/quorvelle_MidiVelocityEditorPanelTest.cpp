// The velocity lane against a real MIDI clip: the velocity scale, the selection tool's
// relative and absolute drags, the pencil and line tools, the default velocity following a
// single selected note, the lollipops drawn, and the lane opened by the tool state.
#include "quorvelle_MidiEditorTestSupport.h"

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class MidiVelocityEditorPanelTest  : public MidiEditorTest
    {
    protected:
        void SetUp() override
        {
            MidiEditorTest::SetUp();
            edit->getViewState().midiVelocityHeight = 0.2f;
            MidiToolStatus::getInstance().toggleVelocitiesPanel();
            ASSERT_TRUE (lane().isVisible()) << "the tool state opens the lane";
            strip->resized();
            ASSERT_GT (lane().getHeight(), 100);
        }

        MidiVelocityEditorPanel& lane()     { return *strip->velocityEditor; }

        /** The y that reads as a velocity, worked out from the lane's scale. */
        float yOf (int velocity)
        {
            const auto h = lane().getHeight();
            return (float) std::round (2.0 + (h - 4) * (16383.0 - 128.0 * velocity) / 16383.0);
        }

        void laneGesture (std::vector<juce::Point<float>> points, juce::ModifierKeys mods = {})   { gestureOn (lane(), std::move (points), mods); }
    };
}

//==============================================================================
TEST_F (MidiVelocityEditorPanelTest, VelocitiesAndHeightsMapThroughTheFourteenBitScale)
{
    const auto h = lane().getHeight();

    EXPECT_NEAR (lane().getYForVelocity (127), 2.0 + (h - 4) * 127.0 / 16383.0, 1.0e-9);
    EXPECT_NEAR (lane().getYForVelocity (0), h - 2.0, 1.0e-9);

    struct Case { int y; int velocity; };
    for (auto c : { Case { 2, 127 }, Case { -10, 127 }, Case { h - 2, 0 }, Case { h + 30, 0 } })
        EXPECT_EQ (lane().getVelocityForY (c.y), c.velocity) << c.y;

    // Halfway reads 64 when the span is even (16383 × 0.5 rounds to 8192).
    if ((h - 4) % 2 == 0)
    {
        EXPECT_EQ (lane().getVelocityForY (2 + (h - 4) / 2), 64);
    }

    for (int v : { 1, 37, 64, 100, 126 })
        EXPECT_NEAR (lane().getVelocityForY ((int) std::round (lane().getYForVelocity (v))), v, 1) << v;
}

TEST_F (MidiVelocityEditorPanelTest, TheSelectionToolMovesTheGrabbedNoteAndTheSelectionByOneAmount)
{
    setTool (MidiTool::selection);

    enum Selecting { none, othersOnly, grabbedToo };

    struct Case
    {
        const char* what;
        Selecting selecting;
        juce::ModifierKeys mods;
        int expectedGrabbed, expectedA, expectedB;
    };

    // The grabbed note starts at 50 and is dragged to 80: +30. While notes are selected
    // only selected notes can be grabbed.
    const Case cases[] = {
        { "no selection: only the grabbed note",    none,       {},    80, 40, 110 },
        { "selection: all by +30, held at 127",     grabbedToo, {},    80, 70, 127 },
        { "shift: only the grabbed, absolute",      grabbedToo, juce::ModifierKeys (juce::ModifierKeys::shiftModifier), 80, 40, 110 },
        { "an unselected note is not grabbed",      othersOnly, {},    50, 40, 110 },
    };

    for (auto& c : cases)
    {
        take().state.removeAllChildren (nullptr);
        auto* grabbed = addNote (60, 4.0, 1.0, 50);
        auto* a = addNote (62, 1.0, 1.0, 40);
        auto* b = addNote (64, 8.0, 1.0, 110);

        if (c.selecting == grabbedToo)      selectNotes ({ a, grabbed, b });
        else if (c.selecting == othersOnly) selectNotes ({ a, b });
        else                                selection->deselectAll();

        edit->getUndoManager().clearUndoHistory();
        const auto x = (float) std::round (xOfBeat (4.0));

        // Up and down again before the release: each step starts from the press, so nothing drifts.
        laneGesture ({ { x, yOf (50) }, { x, yOf (120) }, { x, yOf (10) }, { x, yOf (80) } }, c.mods);

        // The mouse's pixel reads the velocity to within one step.
        EXPECT_NEAR (grabbed->getVelocity(), c.expectedGrabbed, 1) << c.what;
        EXPECT_NEAR (a->getVelocity(), c.expectedA, 1) << c.what;
        EXPECT_EQ (b->getVelocity() == 127, c.expectedB == 127) << c.what;
        EXPECT_NEAR (b->getVelocity(), c.expectedB, 1) << c.what;

        edit->getUndoManager().undo();
        EXPECT_EQ (grabbed->getVelocity(), 50) << c.what << ": one undo restores the gesture";
        EXPECT_EQ (b->getVelocity(), 110) << c.what;
    }
}

TEST_F (MidiVelocityEditorPanelTest, ThePencilAndTheLineSetVelocitiesFromTheLowerBeatUpToTheUpperOne)
{
    struct Case { MidiTool tool; double fromBeat, toBeat; int fromV, toV; bool selectSecond; std::vector<int> expected; };

    // Notes start on beats 2, 4, 6 and 8, all at velocity 10.
    const Case cases[] = {
        // From beat 1.9 at 100 to beat 8 at 40: 60 less over 6.1 beats; 8 is the upper end: untouched.
        { MidiTool::line,   1.9, 8.0, 100, 40, false, { 99, 79, 60, 10 } },
        { MidiTool::line,   8.0, 1.9, 40, 100, false, { 99, 79, 60, 10 } },   // drawn backwards: the same
        { MidiTool::line,   5.0, 5.0, 100, 0,  false, { 10, 10, 10, 10 } },    // vertical: nothing
        { MidiTool::pencil, 1.0, 9.0, 120, 120, false, { 120, 120, 120, 120 } },
        { MidiTool::pencil, 1.0, 9.0, 120, 120, true,  { 10, 120, 10, 10 } },   // with a selection, only it
    };

    for (auto& c : cases)
    {
        take().state.removeAllChildren (nullptr);
        juce::Array<MidiNote*> n;

        for (double b : { 2.0, 4.0, 6.0, 8.0 })
            n.add (addNote (60, b, 1.0, 10));

        if (c.selectSecond)
            selectNotes ({ n[1] });
        else
            selection->deselectAll();

        setTool (c.tool);
        const auto x0 = xOfBeat (c.fromBeat), x1 = xOfBeat (c.toBeat);

        // The pixels carry beats only approximately: place the ends exactly on the beats' pixels.
        // The lower end on the pixel at or after its beat, the upper one at or before it.
        auto pixelFor = [&] (float x, bool isLower) { return isLower ? std::ceil (x) : std::floor (x); };
        const bool fromIsLower = c.fromBeat <= c.toBeat;
        laneGesture ({ { pixelFor (x0, fromIsLower), yOf (c.fromV) }, { std::round ((x0 + x1) / 2.0f), yOf ((c.fromV + c.toV) / 2) },
                       { pixelFor (x1, ! fromIsLower), yOf (c.toV) } });

        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (n[i]->getVelocity(), c.expected[(size_t) i], 2) << "case from " << c.fromBeat << " note " << i;
    }

    // A single selected note's new velocity becomes the default for new notes.
    EXPECT_NEAR (MidiToolStatus::getInstance().defaultVelocity, 120, 2);
}

TEST_F (MidiVelocityEditorPanelTest, LollipopsStandAtTheNoteStartsAtTheirVelocityHeights)
{
    addNote (60, 4.0, 1.0, 127);
    auto* muted = addNote (62, 8.0, 1.0, 0);
    ASSERT_NE (muted, nullptr);

    juce::Image image (juce::Image::ARGB, lane().getWidth(), lane().getHeight(), true);
    {
        juce::Graphics g (image);
        lane().paintEntireComponent (g, false);
    }

    auto isNoteColour = [] (juce::Colour c, juce::Colour expected)
    {
        return std::abs (c.getRed() - expected.getRed()) < 40 && std::abs (c.getGreen() - expected.getGreen()) < 40
            && std::abs (c.getBlue() - expected.getBlue()) < 40;
    };

    // The stem of the loud note: one pixel left of its start, from just under its ring down.
    const int stemX = (int) std::floor (xOfBeat (4.0) - 1.0f);
    const auto yTop = (int) std::ceil (lane().getYForVelocity (127) + 3.0);
    EXPECT_TRUE (isNoteColour (image.getPixelAt (stemX, yTop + 20), juce::Colour (0xffffc34c)))
        << image.getPixelAt (stemX, yTop + 20).toString();

    // The quiet note's ring sits at the bottom; above it the lane shows its background.
    const int quietX = (int) std::floor (xOfBeat (8.0) - 1.0f);
    EXPECT_FALSE (isNoteColour (image.getPixelAt (quietX, lane().getHeight() / 2), juce::Colour (0xffffc34c)));

    // The lane hides when the tool state closes it.
    MidiToolStatus::getInstance().toggleVelocitiesPanel();
    EXPECT_FALSE (lane().isVisible());
}
