/*
 * Checks what curve editor points report about themselves and how they react to selection and
 * deletion. A stub editor supplies point times from an array and counts thickness updates, so the
 * tests can see what a point asks of its editor. Points refer to the editor without owning it, and
 * several tests delete the editor first and go on using the points.
 */
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/utilities/quorvelle_CurveEditorPoint.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;

namespace
{
    struct TestEditor  : public juce::Component,
                         public CurveEditorPoint::Editor
    {
        void updateLineThickness() override            { ++thicknessUpdates; }
        double getPointTime (int i) override           { return times[i]; }

        juce::Array<double> times { 0.0, 1.0, 2.0, 3.0, 4.0, 5.0 };
        int thicknessUpdates = 0;
    };

    struct TestPoint  : public CurveEditorPoint
    {
        using CurveEditorPoint::CurveEditorPoint;
        juce::String getSelectableDescription() override   { return "point"; }
    };

    struct OtherSelectable  : public Selectable
    {
        // Listeners are told here, while the object is still an OtherSelectable; once the base
        // destructor runs, its derived part is gone.
        ~OtherSelectable() override  { notifyListenersOfDeletion(); }
        juce::String getSelectableDescription() override   { return "other"; }
    };

    class CurvePoints  : public ::testing::Test
    {
    protected:
        void SetUp() override   { SelectableUpdateTimer::createInstance(); }
    };
}

TEST_F (CurvePoints, ContiguityOfIndicesAndEditors)
{
    TestEditor a, b;
    juce::Component notAnEditor;
    TestPoint a1 (1, &a), a2 (2, &a), a3 (3, &a), a4 (4, &a), b2 (2, &b), plain2 (2, &notAnEditor), orphan (2, nullptr);
    OtherSelectable other;

    struct Case { SelectableList list; bool contiguous; const char* what; };
    // The pairs with a second editor or a plain component have indices 1 and 2, which would be
    // contiguous, so only the mismatch of their parents makes them false. The orphan also has
    // index 2, yet passes with a1 because a point without an editor sets nothing to compare with.
    const Case cases[] = {
        { { &a2, &a3, &a4 }, true, "2, 3, 4" },
        { { &a2, &a4 }, false, "2, 4" },
        { { &a4, &a2, &a3 }, true, "any order" },
        { { &a2, &a2, &a3 }, true, "a point twice counts once" },
        { { &a1, &b2 }, false, "two editors" },
        { { &orphan, &a1 }, true, "no editor, then one" },
        { { &a1, &plain2 }, false, "one editor, then a component that is no curve editor" },
        { { &other, &a1, nullptr }, true, "other selectables are ignored" },
        { {}, true, "empty" },
    };

    for (auto& c : cases)
        EXPECT_EQ (CurveEditorPoint::areIndicesContiguous (c.list), c.contiguous) << c.what;
}

TEST_F (CurvePoints, TimeRangeComesFromTheLastPointsEditor)
{
    auto editor = std::make_unique<TestEditor>();
    TestEditor other;
    TestPoint p1 (1, editor.get()), p4 (4, editor.get()), o3 (3, &other);

    EXPECT_EQ (CurveEditorPoint::getTimeRange ({ &p4, &p1 }), juce::Range<double> (1.0, 4.0));
    EXPECT_EQ (CurveEditorPoint::getTimeRange ({ &p1, &o3 }), juce::Range<double> (1.0, 3.0));   // other's times
    EXPECT_EQ (CurveEditorPoint::getTimeRange ({}), juce::Range<double>());

    editor->times.set (4, 0.5);   // the larger index lies earlier
    // Index 1 gives the start 1.0 and index 4 the end 0.5. juce::Range lifts an end below its
    // start up to the start, so the result is empty at 1.0 and not 0.5 to 1.0.
    EXPECT_EQ (CurveEditorPoint::getTimeRange ({ &p1, &p4 }), juce::Range<double> (1.0, 1.0));

    editor.reset();
    // The points outlive their editor here, and the range falls back to zero.
    EXPECT_EQ (CurveEditorPoint::getTimeRange ({ &p1, &p4 }), juce::Range<double> (0.0, 0.0));
}

TEST_F (CurvePoints, SelectionChangesReachTheEditorWhileItExists)
{
    auto editor = std::make_unique<TestEditor>();
    TestPoint p (0, editor.get());
    SelectionManager sm;

    sm.select (&p, false);
    // The count is read straight after the call, so the point must be told synchronously.
    EXPECT_EQ (editor->thicknessUpdates, 1);
    sm.deselect (&p);
    EXPECT_EQ (editor->thicknessUpdates, 2);

    editor.reset();
    EXPECT_EQ (p.editor.get(), nullptr);
    p.selectionStateChanged (true);   // nothing to reach, nothing happens
}

TEST_F (CurvePoints, DeletingASelectedPointTakesItOutOfTheSelection)
{
    TestEditor editor;
    SelectionManager sm;
    auto p = std::make_unique<TestPoint> (2, &editor);
    sm.select (p.get(), false);
    ASSERT_EQ (sm.getSelectedObjects().size(), 1);

    p.reset();
    EXPECT_TRUE (sm.getSelectedObjects().isEmpty());
}

TEST_F (CurvePoints, PointsOfASelectionKeepOrderAndDuplicates)
{
    TestEditor editor;
    TestPoint p1 (1, &editor), p2 (2, &editor);
    OtherSelectable other;

    const juce::Array<Selectable*> selection { &p2, &other, &p1, &p2, nullptr };
    // The free function keeps the repeated p2, while SelectableList drops it at its second place;
    // both skip other types and null.
    EXPECT_EQ (getCurveEditorPoints (selection), juce::Array<CurveEditorPoint*> ({ &p2, &p1, &p2 }));
    EXPECT_EQ (SelectableList (selection).getItemsOfType<CurveEditorPoint>(), juce::Array<CurveEditorPoint*> ({ &p2, &p1 }));
}
