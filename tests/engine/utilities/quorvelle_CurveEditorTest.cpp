// The base curve editor: its geometry, what it paints and what mouse gestures do to a
// small curve kept in a tree with undo.

#include "../support/quorvelle_TestSupport.h"
#include "quorvelle_CurveEditorGestures.h"
#include <quorvelle_engine/utilities/quorvelle_CurveEditor.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;

namespace
{
    // The destructor tells the listeners while the object is still complete, so a selection
    // holding it can let go in time.
    struct TestItem  : public Selectable
    {
        ~TestItem() override  { notifyListenersOfDeletion(); }
        juce::String getSelectableDescription() override   { return "curve"; }
    };

    /** A point selectable that lives exactly while it is selected. */
    struct SelfDeletingPoint  : public CurveEditorPoint
    {
        using CurveEditorPoint::CurveEditorPoint;
        juce::String getSelectableDescription() override   { return "point"; }

        // The base class must run first, because after the delete no member may be touched. Such a
        // point must be made with new, and deselecting it is what frees it.
        void selectionStateChanged (bool isNowSelected) override
        {
            CurveEditorPoint::selectionStateChanged (isNowSelected);

            if (! isNowSelected)
                delete this;
        }
    };

    // Colours far apart in their channels, so that a single pixel tells what was painted there,
    // even when its edge is softened by anti-aliasing.
    const juce::Colour curveColour (0xff00ff00), pointColour (0xff0000ff), selectedColour (0xffff0000),
                       backgroundColour (0xff202020), labelBackground (0xff808000), labelText (0xffffffff);

    /** A curve of straight segments in a tree changed through the edit's undo manager.
        The value is held before the first and after the last point.
    */
    struct TestCurveEditor  : public CurveEditor
    {
        TestCurveEditor (EditViewState& vs, SelectionManager& sm) : CurveEditor (vs, sm), um (vs.edit.getUndoManager()) {}

        juce::ValueTree state { "CURVE" };
        juce::UndoManager& um;
        float flatValue = 0.5f;
        TestItem item;
        // Set to false, it makes getItem() return null, which stands for an editor with nothing to
        // edit.
        bool hasItem = true;
        // valueReads goes up with every getPointValue() call, so a test can tell how many points a
        // paint looked at.
        int bubblesShown = 0, bubblesHidden = 0, valueReads = 0;

        // Replaces the curve without the undo manager, so preparing a test leaves no undo step.
        // The points must come in ascending time, as nothing sorts them.
        void setPoints (std::initializer_list<std::tuple<double, float, float>> points)
        {
            state.removeAllChildren (nullptr);

            for (auto [t, v, c] : points)
                state.appendChild (juce::ValueTree ("POINT", { { "t", t }, { "v", v }, { "c", c } }), nullptr);
        }

        // Writes each point as time:value with three decimals and adds ~curve only when the bend
        // is not zero. A point at 2 s with value 0.2 and bend 1 reads 2.000:0.200~1.000.
        juce::String describe()
        {
            juce::StringArray s;

            for (int i = 0; i < getNumPoints(); ++i)
                s.add (juce::String (getPointTime (i), 3) + ":" + juce::String (getPointValue (i), 3)
                        + (getPointCurve (i) != 0.0f ? "~" + juce::String (getPointCurve (i), 3) : juce::String()));

            return s.joinIntoString (" ");
        }

        // Interpolates in a straight line and ignores any bend. Between 0.2 at 2 s and 0.8 at 8 s,
        // the time 5 s gives 0.2 + 0.6 * 3 / 6 = 0.5.
        float getValueAt (double t) override
        {
            const int n = getNumPoints();

            if (n == 0)                 return flatValue;
            if (t <= getPointTime (0))  return getPointValue (0);

            for (int i = 0; i < n - 1; ++i)
            {
                const double t0 = getPointTime (i), t1 = getPointTime (i + 1);

                // The strict comparison skips a segment whose two points share a time, so t1 - t0
                // is never zero here. At such a step the later point's value counts, unless it
                // lies at the curve's first time.
                if (t < t1)
                    return getPointValue (i) + (getPointValue (i + 1) - getPointValue (i)) * (float) ((t - t0) / (t1 - t0));
            }

            return getPointValue (n - 1);
        }

        // For an index out of range getChild() gives an invalid tree, whose properties read as 0.
        double getPointTime (int i) override    { return state.getChild (i)["t"]; }
        float getPointValue (int i) override    { ++valueReads; return state.getChild (i)["v"]; }
        float getPointCurve (int i) override    { return state.getChild (i)["c"]; }
        void removePoint (int i) override       { state.removeChild (i, &um); }
        int getNumPoints() override             { return state.getNumChildren(); }

        int addPoint (double t, float v, float c) override
        {
            // nextafter gives the smallest time above t, so a new point goes behind those already
            // at t. With points at 2, 5 and 8 s, adding one at 5 s gives index 2, where a search
            // for 5 itself would give 1.
            const int index = nextIndexAfter (std::nextafter (t, 1.0e300));
            state.addChild (juce::ValueTree ("POINT", { { "t", t }, { "v", v }, { "c", c } }), index, &um);
            return index;
        }

        // Halfway between the two points, whatever the bend: 0.2 at 2 s and 0.8 at 8 s put the
        // handle at 5 s and 0.5. Point i + 1 must exist.
        std::pair<double, float> getCurveHandlePosition (int i) override
        {
            return { (getPointTime (i) + getPointTime (i + 1)) / 2, (getPointValue (i) + getPointValue (i + 1)) / 2 };
        }

        // The corner at the end point's time and the start point's value. A bent segment is pulled
        // towards it.
        std::pair<double, float> getBezierControlPoint (int i) override   { return { getPointTime (i + 1), getPointValue (i) }; }

        // Despite the name, a point exactly at t counts too. When no point is that late, the
        // number of points is returned, which is the index for appending.
        int nextIndexAfter (double t) override
        {
            for (int i = 0; i < getNumPoints(); ++i)
                if (getPointTime (i) >= t)
                    return i;

            return getNumPoints();
        }

        // The curved part starts and ends a quarter of the segment's length from its points, and
        // each end keeps the value of the point next to it. For points at 0 and 10 s that is 2.5
        // and 7.5 s.
        void getBezierEnds (int i, double& t1, float& v1, double& t2, float& v2) override
        {
            const double q = (getPointTime (i + 1) - getPointTime (i)) / 4;
            t1 = getPointTime (i) + q;      v1 = getPointValue (i);
            t2 = getPointTime (i + 1) - q;  v2 = getPointValue (i + 1);
        }

        int movePoint (int i, bool removeBetween, double t, float v) override
        {
            if (removeBetween)
            {
                // between() puts the two times in order, so moving left works like moving right.
                // Only points strictly inside are removed, and one exactly at the target time
                // stays.
                const auto range = juce::Range<double>::between (getPointTime (i), t);

                // Goes backwards, so a removal does not shift the points still to be looked at.
                for (int j = getNumPoints(); --j >= 0;)
                    if (j != i && getPointTime (j) > range.getStart() && getPointTime (j) < range.getEnd())
                    {
                        removePoint (j);
                        // Removing a point before the moved one shifts it down by one. With points
                        // at 2, 5 and 8 s, moving index 2 to 3 s removes the one at 5 s, and the
                        // moved point becomes index 1.
                        i -= j < i ? 1 : 0;
                    }
            }

            // Read after the removals, when the neighbours are the ones that remain. The point
            // cannot pass them, which keeps the times in order. Without a neighbour the limits are
            // 0 and 1.0e9.
            const double lo = i > 0 ? getPointTime (i - 1) : 0.0;
            const double hi = i < getNumPoints() - 1 ? getPointTime (i + 1) : 1.0e9;
            state.getChild (i).setProperty ("t", juce::jlimit (lo, hi, t), &um);
            state.getChild (i).setProperty ("v", v, &um);
            // May be lower than the index passed in, so a caller must go on with this one.
            return i;
        }

        // Kept outside the tree, so a change to it cannot be undone here.
        void setValueWhenNoPoints (float v) override      { flatValue = v; }
        // Made with new, because the point deletes itself once it is deselected.
        CurveEditorPoint* createPoint (int i) override    { return new SelfDeletingPoint (i, this); }
        int setPointCurve (int i, float c) override       { state.getChild (i).setProperty ("c", c, &um); return i; }
        juce::String getCurveName() override              { return "Test curve"; }
        int getLabelRightEdge() override                  { return getWidth() - 13; }
        Selectable* getItem() override                    { return hasItem ? &item : nullptr; }
        bool isCurveAvailable() override                  { return true; }
        void updateFromModel() override                   {}
        juce::Colour getCurveColour() override            { return curveColour; }
        juce::Colour getLabelTextColour() override        { return labelText; }
        juce::Colour getSelectedPointColour() override    { return selectedColour; }
        juce::Colour getBackgroundColour() override       { return backgroundColour; }
        juce::Colour getLabelBackgroundColour() override  { return labelBackground; }
        juce::Colour getPointColour() override            { return pointColour; }
        void showBubbleForPointUnderMouse() override      { ++bubblesShown; }
        void hideBubble() override                        { ++bubblesHidden; }
        juce::String getTooltip() override                { return {}; }
    };

    using Gesture = quorvelle_test::CurveGesture;

    class CurveEditorTest  : public quorvelle_test::EditTest
    {
    protected:
        void SetUp() override
        {
            EditTest::SetUp();
            SelectableUpdateTimer::createInstance();
            // The expected times follow directly from pixel distances, and snapping could move
            // them.
            edit->getViewState().setSnapToTimecode (false);
            selection = std::make_unique<SelectionManager>();
            editor = std::make_unique<TestCurveEditor> (edit->getViewState(), *selection);
            // 20 pixels a second; y = 101 - 100 v.
            editor->setBounds (0, 0, 200, 102);
            editor->startTime = 0.0;
            editor->endTime = 10.0;
            // Starts every test without undo steps left over from building the edit.
            edit->getUndoManager().clearUndoHistory();
        }

        void TearDown() override
        {
            // The editor goes first, since it holds references to the selection manager and to the
            // edit's view state and undo manager. The edit itself goes last, in the base class.
            editor.reset();
            selection.reset();
            // The current modifiers are global, so a key held in one gesture would otherwise carry
            // over into the next test.
            juce::ModifierKeys::currentModifiers = {};
            EditTest::TearDown();
        }

        void perform (Gesture g, juce::Point<float> from, juce::Point<float> to = {}, juce::ModifierKeys mods = {})
        {
            quorvelle_test::performCurveGesture (*editor, g, from, to, mods);
        }

        juce::Array<int> selectedIndices()
        {
            juce::Array<int> result;

            for (auto* p : selection->getSelectedObjects().getItemsOfType<CurveEditorPoint>())
                result.add (p->index);

            // The selection's order depends on what was clicked when, so the indices are sorted
            // before they are compared.
            result.sort();
            return result;
        }

        juce::Image paintEditor()
        {
            // Starts out fully transparent, so a pixel the editor did not paint can be recognised
            // by its alpha. Calling paint directly needs no window.
            juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
            juce::Graphics g (image);
            editor->paint (g);
            return image;
        }

        /** Selects (or deselects everything) and lets the editor hear of it. */
        void selectItem (bool select)
        {
            if (select)
                selection->select (&editor->item, false);
            else
                selection->deselectAll();

            // Delivers the change messages now instead of waiting for the message loop. Without it
            // the editor's itemSelected and lineThickness could still show the old state.
            selection->dispatchPendingMessages();
        }

        std::unique_ptr<SelectionManager> selection;
        std::unique_ptr<TestCurveEditor> editor;
    };

    // The low limit on alpha lets the half-covered pixels of a thin line count as well.
    bool isCurvePixel (juce::Colour c)     { return c.getAlpha() > 40 && c.getGreen() > 200 && c.getRed() < 60 && c.getBlue() < 60; }

    /** Whether the curve's colour covers any pixel of the 3 x 3 square around (x, y). */
    bool curveNear (const juce::Image& image, int x, int y)
    {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (isCurvePixel (image.getPixelAt (x + dx, y + dy)))
                    return true;

        return false;
    }

    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const auto command = juce::ModifierKeys (juce::ModifierKeys::commandModifier);
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
}

TEST_F (CurveEditorTest, TimesAndValuesMapOntoTheAreaWithAOnePixelMargin)
{
    // The tempo editor's range: 20 to 300 beats per minute.
    editor->valueMin = 20.0f;
    editor->valueRange = 280.0f;
    editor->startTime = 2.0;
    editor->endTime = 6.0;

    // The height of 102 less a pixel at top and bottom leaves 100 for the range of 280. A value of
    // 160 is 140 above the minimum, half the range, hence y 51.
    EXPECT_FLOAT_EQ (editor->valueToY (300.0f), 1.0f);
    EXPECT_FLOAT_EQ (editor->valueToY (20.0f), 101.0f);
    EXPECT_FLOAT_EQ (editor->valueToY (160.0f), 51.0f);
    EXPECT_FLOAT_EQ (editor->yToValue (51.0f), 160.0f);
    // Four seconds across 200 pixels make 50 pixels a second, so 4 s lies 2 s in, at x 100. The
    // other way, x 50 is one second in, which gives 3 s.
    EXPECT_FLOAT_EQ (editor->timeToX (4.0), 100.0f);
    EXPECT_DOUBLE_EQ (editor->xToTime (50.0), 3.0);
    EXPECT_EQ (editor->getPosition (2.1, 20.0f), juce::Point<float> (5.0f, 101.0f));   // x 5.0 exactly
    EXPECT_EQ (editor->getPosition (2.134, 20.0f).x, 7.0f);                              // 6.7 rounds to 7
}

TEST_F (CurveEditorTest, PaintsTheCurveAcrossTheWidthAndPointsOnlyWhileActive)
{
    // An empty view range draws nothing at all.
    editor->endTime = editor->startTime;
    // With equal start and end there is no time scale to draw with. The loop below samples a grid
    // and expects every pixel of it untouched.
    const auto blank = paintEditor();

    for (int x = 0; x < 200; x += 10)
        for (int y = 0; y < 102; y += 5)
            ASSERT_TRUE (blank.getPixelAt (x, y).isTransparent());

    editor->endTime = 10.0;

    struct Case { std::vector<std::tuple<double, float, float>> points; float flat; int lineY; const char* what; };
    // The lines follow from y = 101 - 100 v: 0.25 gives 76 and 0.75 gives 26. In the second case
    // the flat value of 0.1 would lie at y 91, so the test shows that the point takes precedence
    // over it.
    const Case cases[] = {
        { {}, 0.25f, 76, "no points: the flat value" },
        { { { 5.0, 0.75f, 0.0f } }, 0.1f, 26, "one point: its value" },
    };

    for (auto& c : cases)
    {
        editor->state.removeAllChildren (nullptr);

        for (auto [t, v, cv] : c.points)
            editor->state.appendChild (juce::ValueTree ("POINT", { { "t", t }, { "v", v }, { "c", cv } }), nullptr);

        editor->flatValue = c.flat;
        const auto image = paintEditor();

        // Checked almost from edge to edge, because the value has to be held on both sides.
        for (int x : { 1, 60, 150, 198 })
            EXPECT_TRUE (isCurvePixel (image.getPixelAt (x, c.lineY))) << c.what << " at x " << x;

        EXPECT_TRUE (image.getPixelAt (100, c.lineY - 10).isTransparent()) << c.what;
    }

    // Two points: 0.2 at 2 s, 0.8 at 8 s. The segment passes 0.5 at 5 s (x 100, y 51).
    editor->setPoints ({ { 2.0, 0.2f, 0.0f }, { 8.0, 0.8f, 0.0f } });
    auto image = paintEditor();
    EXPECT_TRUE (curveNear (image, 100, 51));
    EXPECT_TRUE (isCurvePixel (image.getPixelAt (10, 81)));    // held before the first point
    EXPECT_TRUE (isCurvePixel (image.getPixelAt (190, 21)));   // and after the last
    // Neither the point at (40, 81) nor the label is drawn while the editor is idle.
    EXPECT_EQ (image.getPixelAt (42, 79).getBlue(), 0);
    EXPECT_TRUE (image.getPixelAt (183, 1).isTransparent());

    // With its item selected: hollow point squares, a handle ring and the name label.
    selectItem (true);
    ASSERT_TRUE (editor->itemSelected);
    image = paintEditor();
    EXPECT_EQ (image.getPixelAt (37, 78), pointColour);        // the square's edge at (37 .. 43, 78 .. 84)
    EXPECT_EQ (image.getPixelAt (39, 80), backgroundColour);   // its hollow centre
    EXPECT_EQ (image.getPixelAt (183, 1), labelBackground);    // the label's right margin, ending at 185

    // A selected point is a solid square of the selected colour.
    editor->selectPoint (1, false);
    // Selecting the point alone replaces the item in the selection. The editor learns of it
    // through this dispatch, which the check of itemSelected relies on.
    selection->dispatchPendingMessages();
    EXPECT_FALSE (editor->itemSelected);
    image = paintEditor();
    EXPECT_EQ (image.getPixelAt (160, 20), selectedColour);   // point 1 at (160, 21)
    EXPECT_EQ (image.getPixelAt (39, 80), backgroundColour);  // point 0 stays hollow
    EXPECT_TRUE (image.getPixelAt (183, 1).isTransparent());  // no label: only a point is selected
}

TEST_F (CurveEditorTest, BentSegmentsFollowTheModelsShape)
{
    // Segment from (0, 101) to (200, 1); the control point lies at (200, 101).
    editor->endTime = 10.0;
    // 0.3: one quadratic from (0, 101) through (200, 101) to (200, 1), which passes
    // x 175 at y 59.2. 0.8: straight to (50, 101), a quadratic through (200, 101) to
    // (150, 1) that never reaches x 175, then straight along y 1.
    struct Case { float curve; juce::Point<int> onCurve, offCurve; const char* what; };
    // Each case must miss the pixel the other must hit, so drawing the wrong shape fails in both
    // directions. The strong bend's x is 50 + 300 t - 200 t * t, at most 162.5, which is why it
    // stays clear of x 175.
    const Case cases[] = {
        { 0.3f, { 175, 59 }, { 175, 1 }, "a gentle bend is one quadratic curve" },
        { 0.8f, { 175, 1 }, { 175, 59 }, "a strong bend is straight, curved, straight" },
    };

    for (auto& c : cases)
    {
        // The bend belongs to the point its segment starts from, so the last point's is 0.
        editor->setPoints ({ { 0.0, 0.0f, c.curve }, { 10.0, 1.0f, 0.0f } });
        const auto image = paintEditor();
        EXPECT_TRUE (curveNear (image, c.onCurve.x, c.onCurve.y)) << c.what;
        EXPECT_FALSE (curveNear (image, c.offCurve.x, c.offCurve.y)) << c.what;
    }
}

TEST_F (CurveEditorTest, MouseGesturesEditTheCurveAsOneUndoableStep)
{
    // Each case names a starting curve, one gesture with its modifier keys and the curve expected
    // afterwards, in the form describe() gives.
    struct Case
    {
        const char* what;
        std::vector<std::tuple<double, float, float>> points;
        Gesture gesture;
        juce::Point<float> from, to;
        juce::ModifierKeys mods;
        juce::String expected;
        // False means that the gesture must not leave even an empty undo step behind.
        bool changesCurve;
    };

    // Points at (40, 81), (100, 51), (160, 21) for 2, 5 and 8 s; a falling segment after.
    const std::vector<std::tuple<double, float, float>> three { { 2.0, 0.2f, 0.0f }, { 5.0, 0.5f, 0.0f }, { 8.0, 0.8f, 0.0f } };
    const std::vector<std::tuple<double, float, float>> rising { { 2.0, 0.2f, 0.0f }, { 8.0, 0.8f, 0.0f } };
    const std::vector<std::tuple<double, float, float>> falling { { 2.0, 0.8f, 0.0f }, { 8.0, 0.2f, 0.0f } };

    // Twenty pixels sideways are one second and ten pixels up are 0.1. Dragging (100, 51) to (120,
    // 31) therefore turns 5 s and 0.5 into 6 s and 0.7. The double-click at y 44 would read 0.57
    // as a mouse position, but the new point must take the curve's own 0.5.
    const Case cases[] = {
        { "a click 1 pixel off its press point is no drag", three, Gesture::drag, { 100, 51 }, { 101, 51 }, {},
          "2.000:0.200 5.000:0.500 8.000:0.800", false },
        { "a point follows the mouse", three, Gesture::drag, { 100, 51 }, { 120, 31 }, {},
          "2.000:0.200 6.000:0.700 8.000:0.800", true },
        { "shift: more sideways than up, only the time changes", three, Gesture::drag, { 100, 51 }, { 120, 41 }, shift,
          "2.000:0.200 6.000:0.500 8.000:0.800", true },
        { "shift: more up than sideways, only the value changes", three, Gesture::drag, { 100, 51 }, { 110, 31 }, shift,
          "2.000:0.200 5.000:0.700 8.000:0.800", true },
        { "a point dropped on its neighbour merges into it", three, Gesture::drag, { 100, 51 }, { 157, 23 }, {},
          "2.000:0.200 8.000:0.800", true },
        { "the last point has only a lower neighbour", three, Gesture::drag, { 160, 21 }, { 190, 21 }, {},
          "2.000:0.200 5.000:0.500 9.500:0.800", true },
        { "handle 75 px down on a rising segment bends it by +1", rising, Gesture::drag, { 100, 51 }, { 100, 126 }, {},
          "2.000:0.200~1.000 8.000:0.800", true },
        { "handle 75 px down on a falling segment bends it by -1", falling, Gesture::drag, { 100, 51 }, { 100, 126 }, {},
          "2.000:0.800~-1.000 8.000:0.200", true },
        { "empty space left of the first point moves the first point", rising, Gesture::drag, { 10, 81 }, { 10, 61 }, {},
          "2.000:0.400 8.000:0.800", true },
        { "empty space right of the last point moves the last point", rising, Gesture::drag, { 190, 21 }, { 190, 41 }, {},
          "2.000:0.200 8.000:0.600", true },
        { "a segment moves both its ends", rising, Gesture::drag, { 70, 56 }, { 70, 66 }, {},
          "2.000:0.100 8.000:0.700", true },
        { "command on a segment leaves a step each side", rising, Gesture::drag, { 70, 56 }, { 70, 66 }, command,
          "2.000:0.200 2.000:0.100 8.000:0.700 8.000:0.800", true },
        { "command-shift moves the point and every later one", three, Gesture::drag, { 100, 51 }, { 120, 51 }, command.withFlags (juce::ModifierKeys::shiftModifier),
          "2.000:0.200 6.000:0.500 9.000:0.800", true },
        { "double-click 8 px above the curve does nothing", rising, Gesture::doubleClick, { 100, 43 }, {}, {},
          "2.000:0.200 8.000:0.800", false },
        { "double-click 7 px above the curve adds a point on it", rising, Gesture::doubleClick, { 100, 44 }, {}, {},
          "2.000:0.200 5.000:0.500 8.000:0.800", true },
        { "double-click on a point removes it", three, Gesture::doubleClick, { 100, 51 }, {}, {},
          "2.000:0.200 8.000:0.800", true },
        { "alt-click on a point removes it", three, Gesture::click, { 101, 52 }, {}, alt,
          "2.000:0.200 8.000:0.800", true },
    };

    for (auto& c : cases)
    {
        // Selected points hold indices into the previous case's curve, so they are dropped before
        // the curve is replaced.
        selection->deselectAll();
        editor->state.removeAllChildren (nullptr);

        for (auto [t, v, cv] : c.points)
            editor->state.appendChild (juce::ValueTree ("POINT", { { "t", t }, { "v", v }, { "c", cv } }), nullptr);

        const auto before = editor->describe();
        auto& um = edit->getUndoManager();
        // Only the gesture's own steps can be in the history after this, and the checks below
        // count on that.
        um.clearUndoHistory();

        perform (c.gesture, c.from, c.to, c.mods);
        EXPECT_EQ (editor->describe(), c.expected) << c.what;
        // After the mouse is released the editor must be idle again, with -1 standing for no
        // dragged point. Otherwise the next case would start in the middle of a drag.
        EXPECT_FALSE (editor->isDragging) << c.what;
        EXPECT_EQ (editor->pointBeingDragged, -1) << c.what;

        if (! c.changesCurve)
        {
            EXPECT_FALSE (um.canUndo()) << c.what;
            continue;
        }

        // One step takes the whole gesture back.
        ASSERT_TRUE (um.undo()) << c.what;
        EXPECT_EQ (editor->describe(), before) << c.what;
        // Nothing may be left to undo: a gesture that changes several points, or one point many
        // times, still has to be a single step.
        EXPECT_FALSE (um.canUndo()) << c.what;
    }
}

TEST_F (CurveEditorTest, ClicksSelectPointsHandlesAndTheCurve)
{
    // At 20 pixels a second the points are 20 pixels apart. Equal values keep the curve level, so
    // one y serves for points and handles alike.
    editor->setPoints ({ { 1.0, 0.5f, 0.0f }, { 2.0, 0.5f, 0.0f }, { 3.0, 0.5f, 0.0f }, { 4.0, 0.5f, 0.0f }, { 5.0, 0.5f, 0.0f } });
    // Points at x 20, 40, 60, 80, 100, all at y 51; handles halfway between.

    perform (Gesture::click, { 40, 51 });
    EXPECT_EQ (selectedIndices(), juce::Array<int> ({ 1 }));

    // Range selection runs from point 1, chosen by the click before, to point 3 at x 80. A press
    // one pixel off the point still counts as on it.
    perform (Gesture::click, { 80, 52 }, {}, shift);
    EXPECT_EQ (selectedIndices(), juce::Array<int> ({ 1, 2, 3 })) << "shift selects the range from the first selected point";

    perform (Gesture::click, { 60, 51 }, {}, command);
    EXPECT_EQ (selectedIndices(), juce::Array<int> ({ 1, 3 })) << "command takes a selected point out";

    perform (Gesture::click, { 100, 51 }, {}, command);
    EXPECT_EQ (selectedIndices(), juce::Array<int> ({ 1, 3, 4 })) << "and adds an unselected one";

    // x 50 is midway between points 1 and 2, so this is the handle of the segment that starts at
    // point 1. A click without modifiers also clears the earlier selection.
    perform (Gesture::click, { 50, 51 });
    EXPECT_EQ (selectedIndices(), juce::Array<int> ({ 1 })) << "a handle selects its segment's start point";

    // x 150 is past the last point, on the stretch where its value is held.
    perform (Gesture::click, { 150, 51 });
    EXPECT_TRUE (selectedIndices().isEmpty());
    EXPECT_TRUE (selection->isSelected (&editor->item)) << "the empty curve selects the item";
    // The thickness changes only when the editor hears of the selection, so the messages must be
    // delivered before it is read.
    selection->dispatchPendingMessages();
    EXPECT_EQ (editor->lineThickness, 2.0f);

    selectItem (false);
    EXPECT_EQ (editor->lineThickness, 1.0f);

    // Without an item the editor ignores the mouse.
    editor->hasItem = false;
    perform (Gesture::click, { 40, 51 });
    EXPECT_EQ (selection->getNumObjectsSelected(), 0);
}

TEST_F (CurveEditorTest, AnEmptyCurveIsDraggedUpAndDown)
{
    editor->flatValue = 0.5f;
    // Twenty pixels up add 0.2 to the flat value. Without points to move, the change arrives
    // through setValueWhenNoPoints().
    perform (Gesture::drag, { 100, 51 }, { 100, 31 });
    EXPECT_FLOAT_EQ (editor->flatValue, 0.7f);
}

TEST_F (CurveEditorTest, HitTestAcceptsOnlyTheCurveAndItsPoints)
{
    // The first two points are one pixel apart, at x 40 and 41, while y goes from 81 to 11. This
    // makes an almost vertical rise, followed by a flat part at y 11.
    editor->setPoints ({ { 2.0, 0.2f, 0.0f }, { 2.05, 0.9f, 0.0f }, { 8.0, 0.9f, 0.0f } });

    struct Case { int x, y; bool hit; const char* what; };
    // The reach of a point is larger than that of the line: 4 pixels below the line misses, 4
    // pixels below the point hits. At (37, 87) the held line is 6 pixels away, and the spot is too
    // far from the point as well.
    const Case cases[] = {
        { 10, 81, true, "on the held value before the first point" },
        { 10, 85, false, "4 pixels below it" },
        { 10, 77, false, "4 pixels above it" },
        { 150, 11, true, "on the flat part" },
        { 150, 60, false, "far below the flat part" },
        { 45, 81, false, "below the steep rise, away from the points" },
        { 40, 85, true, "4 pixels below a point: within the point's reach" },
        { 37, 87, false, "3 pixels left of a point and below the curve" },
    };

    for (auto& c : cases)
        EXPECT_EQ (editor->hitTest (c.x, c.y), c.hit) << c.what;
}

TEST_F (CurveEditorTest, DestroyingTheEditorDeselectsItsPoints)
{
    editor->setPoints ({ { 1.0, 0.5f, 0.0f }, { 2.0, 0.5f, 0.0f } });
    TestItem other;
    editor->selectPoint (0, false);
    editor->selectPoint (1, true);
    editor->selectPoint (7, true);   // out of range: ignored
    ASSERT_EQ (selectedIndices(), juce::Array<int> ({ 0, 1 }));

    // The selection outlives the editor here. The points were created with a pointer to the
    // editor, so none may stay selected once it is gone.
    editor.reset();
    EXPECT_EQ (selection->getNumObjectsSelected(), 0);
}

TEST_F (CurveEditorTest, ManyPointsAndPointsAtOneTimePaintOnlyTheVisibleRange)
{
    // 100 000 points over 1000 s, some sharing a time, some far outside the value range.
    editor->state.removeAllChildren (nullptr);

    // The integer division i / 2 gives each pair of points one time, so 50000 times 0.02 s apart
    // fill 1000 s. Every seventh value is 50, which lies at y -4899, far above the picture.
    for (int i = 0; i < 100000; ++i)
        editor->state.appendChild (juce::ValueTree ("POINT", { { "t", (i / 2) * 0.02 }, { "v", (i % 7 == 0) ? 50.0f : (float) (i % 3) / 2.0f }, { "c", 0.0f } }), nullptr);

    selectItem (true);
    // One second of view holds 50 of these times, so about 100 of the 100000 points. They lie
    // around the middle of the curve, so reading from the first point up to the view would show in
    // the count.
    editor->startTime = 500.0;
    editor->endTime = 501.0;
    editor->valueReads = 0;

    const auto image = paintEditor();

    // About 100 points lie in view; each is read for the line, its square and its handle.
    EXPECT_GT (editor->valueReads, 100);
    // Leaves room for several reads of each visible point, yet stays far below the cost of walking
    // the whole curve.
    EXPECT_LT (editor->valueReads, 1000);
    // The zigzag between 0, 0.5 and 1 (and 50, far above) crosses the middle column.
    bool drawn = false;

    // Searches the whole column, since the zigzag's exact height there does not matter.
    for (int y = 0; y < image.getHeight(); ++y)
        drawn = drawn || isCurvePixel (image.getPixelAt (100, y));

    EXPECT_TRUE (drawn);
}

TEST_F (CurveEditorTest, LinesToValuesFarOutOfRangeAndPointsInOneColumnKeepTheirVisibleShape)
{
    // From 0.5 at 0 s to 50 at 10 s: y = 51 - 4950 x / 200, off the top after x 2.06.
    editor->setPoints ({ { 0.0, 0.5f, 0.0f }, { 10.0, 50.0f, 0.0f } });
    auto image = paintEditor();
    // At x 1 the line is at 51 - 24.75, so near y 26. At x 100 it is thousands of pixels above the
    // picture, and nothing may show at the height it started from.
    EXPECT_TRUE (curveNear (image, 1, 26)) << "the steep line keeps its slope in view";
    EXPECT_FALSE (curveNear (image, 100, 51)) << "and is not bent towards the edge";

    // Many points within one pixel column (5.00 .. 5.04 s at x 100): one vertical stroke
    // from the lowest to the highest of them, then on from the last.
    editor->setPoints ({ { 5.0, 0.5f, 0.0f }, { 5.01, 0.9f, 0.0f }, { 5.02, 0.1f, 0.0f }, { 5.03, 0.7f, 0.0f },
                         { 5.04, 0.3f, 0.0f } });
    image = paintEditor();

    // The values 0.9 and 0.1 lie at y 11 and 91, so the stroke has to cover all four heights in
    // between.
    for (int y : { 15, 40, 60, 85 })
        EXPECT_TRUE (curveNear (image, 100, y)) << "the column at y " << y;

    EXPECT_TRUE (curveNear (image, 150, 71)) << "held at the last value, 0.3";
    // y 51 is the height of the first of these points, which must not be the one that is held.
    EXPECT_FALSE (curveNear (image, 150, 51));
}

namespace
{
    /** What a pixel of a curve editor's picture shows. */
    enum class Shown { nothing, curve, pointEdge, pointCentre };

    // Sorts a pixel by its strongest channel. Whatever fits no class counts as nothing, so blended
    // pixels are not compared. The same goes for the name label, which only the editor paints: its
    // background has a green of exactly 128, just short of the limit.
    Shown shownAt (const juce::Image& image, int x, int y)
    {
        const auto c = image.getPixelAt (x, y);

        // Less than half covered counts as empty, as the soft edges of two drawings may differ.
        if (c.getAlpha() < 128)                                     return Shown::nothing;
        if (c.getGreen() > 128 && c.getRed() < 100 && c.getBlue() < 100)  return Shown::curve;
        if (c.getBlue() > 128 && c.getRed() < 100 && c.getGreen() < 100)  return Shown::pointEdge;
        // An exact comparison is enough here, because the centre is filled with one opaque colour.
        if (c == backgroundColour)                                  return Shown::pointCentre;
        return Shown::nothing;
    }

    /** Pixels of a that show something that b shows nowhere within a pixel of them; the
        first few are named in where.
    */
    int countUnmatched (const juce::Image& a, const juce::Image& b, juce::String& where)
    {
        // Works in one direction only: what b shows and a lacks goes unnoticed. A full comparison
        // takes two calls with the images swapped.
        int unmatched = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto shown = shownAt (a, x, y);

                if (shown == Shown::nothing)
                    continue;

                bool found = false;

                for (int dy = -1; dy <= 1 && ! found; ++dy)
                    for (int dx = -1; dx <= 1 && ! found; ++dx)
                        found = b.getBounds().contains (x + dx, y + dy) && shownAt (b, x + dx, y + dy) == shown;

                // The counter rises only for a pixel without a match. After the fourth, pixels are
                // still counted but no longer named, which keeps the failure message short.
                if (! found && ++unmatched <= 4)
                    where << " (" << x << ", " << y << ": " << (int) shown << ")";
            }

        return unmatched;
    }
}

TEST_F (CurveEditorTest, ThePaintOfADenseCurveMatchesAPaintOfEveryPointWithinAPixel)
{
    // Pairs of points share a time, a tenth of them far above the range: the reference
    // picture strokes one path through every point and draws every point's square.
    struct Case { const char* what; int numPoints; double spacing, start, end; };
    // The descriptions follow from the numbers. The first view spans 210 s on 200 pixels, 1.05 s
    // each, which holds about 52 times of two points. In the second, 40 pixels a second times 0.02
    // s give 0.8 pixels.
    const Case cases[] = {
        { "100 points a pixel, the whole curve",   20000, 0.02,  0.0,   210.0 },
        { "a time every 0.8 pixels",               20000, 0.02,  100.0, 105.0 },
        { "a time every 2 pixels",                 2000,  0.5,   100.0, 150.0 },
        { "a time every 10 pixels",                2000,  0.5,   100.0, 110.0 },
        { "points in one column, then held",       40,    0.001, 0.0,   10.0 },
        { "a few points, drawn as one path",       12,    0.3,   0.0,   10.0 },
    };

    // Squares and handles are painted only while the item is selected, and the reference contains
    // both.
    selectItem (true);
    ASSERT_TRUE (editor->itemSelected);

    for (auto& c : cases)
    {
        editor->state.removeAllChildren (nullptr);

        // Every tenth point is at 40, which lies at y -3899. The others step through 0, 0.25, 0.5,
        // 0.75 and 1, so neighbouring points differ and the line keeps crossing the picture.
        for (int i = 0; i < c.numPoints; ++i)
            editor->state.appendChild (juce::ValueTree ("POINT", { { "t", 5.0 + (i / 2) * c.spacing },
                                                                   { "v", i % 10 == 0 ? 40.0f : (float) (i % 5) / 4.0f },
                                                                   { "c", 0.0f } }), nullptr);

        editor->startTime = c.start;
        editor->endTime = c.end;
        const auto painted = paintEditor();

        juce::Image reference (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        {
            // The graphics context has a block of its own, so it is gone before the pixels are
            // compared.
            juce::Graphics g (reference);
            const int n = editor->getNumPoints();
            juce::Path path;
            // Starts 10 pixels outside the picture at the first point's value, which draws the
            // held stretch and keeps the line's end out of sight. The last lineTo does the same on
            // the right.
            path.startNewSubPath (-10.0f, editor->valueToY (editor->getPointValue (0)));

            for (int i = 0; i < n; ++i)
                path.lineTo (editor->timeToX (editor->getPointTime (i)), editor->valueToY (editor->getPointValue (i)));

            path.lineTo ((float) editor->getWidth() + 10.0f, editor->valueToY (editor->getPointValue (n - 1)));
            g.setColour (curveColour);
            g.strokePath (path, juce::PathStrokeType (editor->lineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

            // All the outer squares come first, then all the centres. Where squares overlap, no
            // centre is covered by a neighbour's edge.
            for (int pass = 0; pass < 2; ++pass)
                for (int i = 0; i < n; ++i)
                {
                    const auto p = editor->getPosition (editor->getPointTime (i), editor->getPointValue (i));
                    const int top = juce::roundToInt (p.y - 3.0f);

                    // A square reaches 3 pixels to each side, so one further out than that cannot
                    // touch the picture.
                    if (p.x < -3.0f || p.x > (float) editor->getWidth() + 3.0f)
                        continue;

                    g.setColour (pass == 0 ? pointColour : backgroundColour);
                    // The centre is inset by one pixel on every side, 4 x 4 within 6 x 6, which
                    // leaves an edge one pixel wide.
                    g.fillRect (pass == 0 ? juce::Rectangle<float> (p.x - 3.0f, (float) top, 6.0f, 6.0f)
                                          : juce::Rectangle<float> (p.x - 2.0f, (float) top + 1.0f, 4.0f, 4.0f));
                }

            // A segment at least a point wide shows its handle, a ring.
            for (int i = 0; i + 1 < n; ++i)
            {
                // Only x is used from these positions, so the value passed in does not matter.
                const auto a = editor->getPosition (editor->getPointTime (i), 0.0f);
                const auto b = editor->getPosition (editor->getPointTime (i + 1), 0.0f);

                if (b.x - a.x < 6.0f || a.x > (float) editor->getWidth())
                    continue;

                const auto [ht, hv] = editor->getCurveHandlePosition (i);
                // The middle is rounded to a whole pixel before the radius of 3 is taken off, so
                // the ring always sits on the pixel grid.
                const float x = (float) juce::roundToInt (editor->timeToX (ht)) - 3.0f;
                const float y = (float) juce::roundToInt (editor->valueToY (hv)) - 3.0f;
                g.setColour (curveColour);
                g.fillEllipse (x, y, 6.0f, 6.0f);
                g.setColour (backgroundColour);
                g.fillEllipse (x + 1.0f, y + 1.0f, 4.0f, 4.0f);
            }
        }

        juce::String extra, missing;
        // The first call finds what the editor drew in excess, the second what it left out. Either
        // one alone would let an empty or an overfull picture pass.
        EXPECT_EQ (countUnmatched (painted, reference, extra), 0) << c.what << ": drawn where the curve is not at" << extra;
        EXPECT_EQ (countUnmatched (reference, painted, missing), 0) << c.what << ": missing where the curve is at" << missing;
    }
}
