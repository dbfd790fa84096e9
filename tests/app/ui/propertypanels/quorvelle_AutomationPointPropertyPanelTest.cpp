// The panel of selected automation points: which rows a selection gets, and what the
// writes of time, value, curvature, displace, scale and delete do to the real curves.

#include "../edit/quorvelle_TrackListTestSupport.h"

#include <ui/edit/automation/AutomationCurveEditor.h>
#include <ui/properties/ChoicePropertyComp.h>
#include <ui/propertypanels/AutomationPointPropertyPanel.h>
#include <ui/propertypanels/PropertyPanelRegistrations.h>

#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/clips/quorvelle_FadeAutomation.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** A curve editor bound to whatever parameter the test gives it. */
    struct ParameterCurveEditor  : public AutomationCurveEditor
    {
        // The curve is bound in this constructor, after shown has been set. While the base
        // constructor runs, a virtual call cannot reach findCurveParameter's override below.
        ParameterCurveEditor (EditViewState& vs, SelectionManager& sm, AutomatableParameter* p)
            : AutomationCurveEditor (vs, sm, nullptr), shown (p)
        {
            setBounds (0, 0, 400, 102);
            startTime = 0.0;
            endTime = 10.0;
            updateCurveSource();
        }

        AutomatableParameter* findCurveParameter() override   { return shown; }
        AutomatableParameter* shown;
    };

    // Gives two tracks an editor each, one for a volume curve and one for a pan curve. Both
    // editors share one selection manager, so points of different curves can be selected together
    // and handed to the panel.
    class AutomationPointPanelTest  : public TrackListTest
    {
    protected:
        void SetUp() override
        {
            TrackListTest::SetUp();
            SelectableUpdateTimer::createInstance();
            // The panel classes must be registered before a selection can be matched to one, which
            // the first test relies on.
            registerPropertyPanelClasses();
            makeEdit (2);
            auto tracks = audioTracks();
            volume = getVolumePlugin (*tracks[0])->volumeParameter.get();
            pan = getVolumePlugin (*tracks[1])->panParameter.get();
            lfo = tracks[0]->insertNewLFO (0, nullptr);
            ASSERT_NE (lfo, nullptr);
            volumeEditor = std::make_unique<ParameterCurveEditor> (edit->getViewState(), *selection, volume);
            panEditor = std::make_unique<ParameterCurveEditor> (edit->getViewState(), *selection, pan);
        }

        void TearDown() override
        {
            // The selection is emptied while the editors still exist, as the selected points came
            // from them. The editors then go before the base class cleans up, since they refer to
            // the edit's view state and parameters.
            selection->deselectAll();
            volumeEditor.reset();
            panEditor.reset();
            TrackListTest::TearDown();
        }

        // Adds to whatever the curve already holds and gives the points no curvature. The values
        // are in the parameter's own units, not proportions.
        static void setPoints (AutomatableParameter& p, std::initializer_list<std::pair<double, float>> points)
        {
            for (auto [t, v] : points)
                p.getCurve().addPoint (t, v, 0.0f);
        }

        // Writes the curve as text such as "1.00:0.10 2.00:0.20", so one comparison covers the
        // number of points, their order and their values. Differences that vanish in two decimals
        // go unnoticed.
        static juce::String describe (AutomatableParameter& p)
        {
            juce::StringArray s;

            for (int i = 0; i < p.getCurve().getNumPoints(); ++i)
                s.add (juce::String (p.getCurve().getPointTime (i), 2) + ":" + juce::String (p.getCurve().getPointValue (i), 2));

            return s.joinIntoString (" ");
        }

        // The write goes to whatever is selected at the moment of the call, so a test has to
        // select its points first.
        void write (const char* id, const juce::var& value)
        {
            panel.setProperty (SelectableClassWithPropertyPanel::makeParams (selection->getSelectedObjects(), PropertyID (id),
                                                                               nullptr, value));
        }

        AutomatableParameter* volume = nullptr;
        AutomatableParameter* pan = nullptr;
        LFO* lfo = nullptr;
        std::unique_ptr<ParameterCurveEditor> volumeEditor, panEditor;
        AutomationCurveEditorPointSelectableClass panel;
    };
}

TEST_F (AutomationPointPanelTest, TheRowsFollowWhatIsSelected)
{
    setPoints (*volume, { { 1.0, 0.1f }, { 2.0, 0.2f }, { 3.0, 0.3f }, { 4.0, 0.4f }, { 5.0, 0.5f }, { 6.0, 0.6f } });
    setPoints (*pan, { { 1.0, 0.0f } });
    auto* wave = lfo->getAutomatableParameter (1);
    // The label rows depend on both properties, so the test stops here if the LFO's second
    // parameter lacks one of them.
    ASSERT_TRUE (wave->hasLabels() && wave->isDiscrete());
    setPoints (*wave, { { 1.0, 2.0f } });
    // This editor lives only as long as the test body, so its point must be out of the selection
    // by the end. The cases that follow deselect it before they pick their own.
    ParameterCurveEditor waveEditor (edit->getViewState(), *selection, wave);

    struct Pick { CurveEditor* editor; int index; };
    struct Case
    {
        std::vector<Pick> picks;
        // Some flags stand for a pair of rows: time covers "Time" and "Value", displace covers
        // "Displace Curve" and "Scale Curve".
        bool time, label, labelIsChoice, displace, parent;
        const char* what;
    };

    // Displace and scale need a run of neighbouring points: 2, 3, 4 qualifies, while 2, 3, 5 has a
    // hole. The parent row needs a single curve behind the whole selection.
    const Case cases[] = {
        { { { volumeEditor.get(), 1 } }, true, false, false, false, true, "one point without labels" },
        { { { &waveEditor, 0 } }, true, true, true, false, true, "one point with labels and fixed states" },
        { { { volumeEditor.get(), 2 }, { volumeEditor.get(), 3 }, { volumeEditor.get(), 4 } }, false, false, false, true, true, "a run" },
        { { { volumeEditor.get(), 2 }, { volumeEditor.get(), 3 }, { volumeEditor.get(), 5 } }, false, false, false, false, true, "not contiguous" },
        { { { volumeEditor.get(), 0 }, { panEditor.get(), 0 } }, false, false, false, false, false, "two curves" },
    };

    for (auto& c : cases)
    {
        selection->deselectAll();

        // Passing true adds the point to the selection. With false the last pick would replace the
        // ones before it.
        for (auto& pick : c.picks)
            pick.editor->selectPoint (pick.index, true);

        const auto set = panel.createPropertySet (selection->getSelectedObjects());
        EXPECT_EQ (set.findProperty ("Time") != nullptr, c.time) << c.what;
        EXPECT_EQ (set.findProperty ("Value") != nullptr, c.time) << c.what;
        EXPECT_EQ (set.findProperty ("Label") != nullptr, c.label) << c.what;
        EXPECT_EQ (set.findProperty ("Displace Curve") != nullptr, c.displace) << c.what;
        EXPECT_EQ (set.findProperty ("Scale Curve") != nullptr, c.displace) << c.what;
        EXPECT_EQ (set.findProperty ("Parent curve") != nullptr, c.parent) << c.what;
        EXPECT_NE (set.findProperty ("Delete"), nullptr) << c.what;

        // A parameter with fixed states offers its labels as a choice, so the type of the row
        // matters and not just its presence.
        if (c.labelIsChoice)
        {
            EXPECT_NE (dynamic_cast<ChoicePropertyComp*> (set.findProperty ("Label")), nullptr) << c.what;
        }
    }

    // The class is what a selection of points finds.
    selection->deselectAll();
    volumeEditor->selectPoint (0, false);
    EXPECT_NE (dynamic_cast<AutomationCurveEditorPointSelectableClass*> (
                   SelectableClassWithPropertyPanel::findPanelClassFor (selection->getSelectedObjects())), nullptr);
}

TEST_F (AutomationPointPanelTest, TimeValueAndCurvatureWritesMoveThePointWithUndo)
{
    setPoints (*volume, { { 1.0, 0.1f }, { 2.0, 0.2f }, { 3.0, 0.3f }, { 4.0, 0.4f } });
    auto& um = edit->getUndoManager();
    um.clearUndoHistory();
    volumeEditor->selectPoint (0, false);

    // Reads from the current selection on every call, like write().
    auto read = [&] (const char* id) { return panel.getProperty (SelectableClassWithPropertyPanel::makeParams (selection->getSelectedObjects(), PropertyID (id), nullptr)); };
    EXPECT_DOUBLE_EQ ((double) read ("Time"), 1.0);
    EXPECT_EQ (read ("Parent curve").toString(), audioTracks()[0]->getName() + " >> " + volume->getPluginAndParamName());

    // Every write in this test gets its own transaction, so the undos at the end can step back one
    // change at a time.
    um.beginNewTransaction();
    write ("Value", 0.9);
    EXPECT_EQ (describe (*volume), "1.00:0.90 2.00:0.20 3.00:0.30 4.00:0.40") << "a value never removes points";

    um.beginNewTransaction();
    // Moving the first point from 1 to 3.5 passes the points at 2 and 3, which are removed; the
    // one at 4 lies beyond the new time and stays.
    write ("Time", 3.5);
    EXPECT_EQ (describe (*volume), "3.50:0.90 4.00:0.40") << "a time past the neighbours removes the points passed";

    um.beginNewTransaction();
    write ("Curvature", 0.25);
    EXPECT_FLOAT_EQ (volume->getCurve().getPointCurve (0), 0.25f);

    // The first undo takes back the curvature, the second the move together with the points it
    // removed. The value write is not undone, so 0.90 remains.
    um.undo();
    um.undo();
    EXPECT_EQ (describe (*volume), "1.00:0.90 2.00:0.20 3.00:0.30 4.00:0.40");
}

TEST_F (AutomationPointPanelTest, DisplaceAndScaleOfARunKeepToTheLastValueOfADrag)
{
    setPoints (*volume, { { 1.0, 0.1f }, { 2.0, 0.2f }, { 3.0, 0.4f }, { 4.0, 0.5f } });
    auto& um = edit->getUndoManager();
    um.clearUndoHistory();
    volumeEditor->selectPoint (1, false);
    volumeEditor->selectPoint (2, true);

    // One drag: the values sent replace one another.
    um.beginNewTransaction();
    // Each value counts from where the drag began, so only the last one shows: 0.2 and 0.4 become
    // 0.3 and 0.5. Adding the three up would give 0.5 and 0.7.
    write ("Displace Curve", 0.3);
    write ("Displace Curve", -0.1);
    write ("Displace Curve", 0.1);
    EXPECT_EQ (describe (*volume), "1.00:0.10 2.00:0.30 3.00:0.50 4.00:0.50");

    // Scale: 10 to the power of the value, kept inside the range.
    struct Case { double amount; const char* expected; };
    // The factors apply to the displaced values 0.3 and 0.5. An amount of -1 divides them by ten,
    // to 0.03 and 0.05, while 1 would give 3 and 5 and is held at the top of the range, 1.
    const Case cases[] = {
        { -1.0, "1.00:0.10 2.00:0.03 3.00:0.05 4.00:0.50" },
        { 1.0, "1.00:0.10 2.00:1.00 3.00:1.00 4.00:0.50" },
        { 0.0, "1.00:0.10 2.00:0.30 3.00:0.50 4.00:0.50" },   // last: it changes nothing to undo
    };

    for (auto& c : cases)
    {
        um.beginNewTransaction();
        write ("Scale Curve", c.amount);
        EXPECT_EQ (describe (*volume), c.expected) << c.amount;
        // Puts 0.3 and 0.5 back for the next case. After an amount of 0 there is nothing of its
        // own to take back, and the undo would reach the displace drag instead.
        um.undo();
    }
}

TEST_F (AutomationPointPanelTest, DeleteRemovesEachPointFromItsOwnCurveAndSelectingExtends)
{
    setPoints (*volume, { { 1.0, 0.1f }, { 2.0, 0.2f }, { 3.0, 0.3f }, { 4.0, 0.4f }, { 5.0, 0.5f } });
    setPoints (*pan, { { 1.0, 0.0f }, { 2.0, 0.5f } });

    // Points 3 and 4 selected; "to the start" adds 2, 1 and 0.
    volumeEditor->selectPoint (3, false);
    volumeEditor->selectPoint (4, true);
    SelectableClass::SelectOtherParams request;
    request.selectionManager = selection.get();
    request.items = selection->getSelectedObjects();
    request.direction = 4;
    // Without this the two points selected first would not have to be part of the result.
    request.keepOldSelection = true;
    panel.selectOtherObjects (request);

    juce::Array<int> indices;

    for (auto* p : AutomationCurveEditorPointSelectableClass::getSelectedAutomationPoints (selection->getSelectedObjects()))
        indices.add (p->index);

    // The order in which the selected points are listed is not what this test is about, so the
    // indices are sorted before comparing.
    indices.sort();
    EXPECT_EQ (indices, juce::Array<int> ({ 0, 1, 2, 3, 4 }));

    // Points of two curves: each leaves its own curve, the highest index first.
    selection->deselectAll();
    volumeEditor->selectPoint (1, false);
    volumeEditor->selectPoint (3, true);
    panEditor->selectPoint (0, true);
    // Removing index 1 first would shift the later points down, and index 3 would then be the
    // point at 5 s instead of the one at 4 s.
    write ("Delete", "Delete");
    EXPECT_EQ (describe (*volume), "1.00:0.10 3.00:0.30 5.00:0.50");
    EXPECT_EQ (describe (*pan), "2.00:0.50");
}

TEST_F (AutomationPointPanelTest, CopyingARunPutsTheCurveBetweenItsPointsOnTheClipboard)
{
    setPoints (*volume, { { 1.0, 0.1f }, { 2.0, 0.2f }, { 3.0, 0.3f }, { 4.0, 0.4f } });
    volumeEditor->selectPoint (1, false);
    volumeEditor->selectPoint (2, true);

    SelectableClass::CopyParams copy;
    // No view state or marked region is supplied: the selected points alone set the limits of the
    // section.
    copy.items = selection->getSelectedObjects();
    panel.addClipboardEntriesFor (copy);
    ASSERT_EQ (copy.list.size(), 1);
    EXPECT_TRUE (copy.list[0]->hasTagName ("CURVESECTION"));

    // The section runs from 2 s to 3 s: its points hold the two values at 0 and 1 s.
    juce::Array<std::pair<double, double>> points;
    auto* curveXml = copy.list[0]->getFirstChildElement();
    ASSERT_NE (curveXml, nullptr);

    for (auto* p : curveXml->getChildIterator())
        points.add ({ p->getDoubleAttribute ("t"), p->getDoubleAttribute ("v") });

    // The section may hold more than the two end points, so only its first and last are compared.
    // That also shows that the unselected neighbours at 1 s and 4 s do not form its ends.
    ASSERT_GE (points.size(), 2);
    EXPECT_NEAR (points.getFirst().first, 0.0, 1.0e-9);
    EXPECT_NEAR (points.getFirst().second, 0.2, 1.0e-6);
    EXPECT_NEAR (points.getLast().first, 1.0, 1.0e-9);
    EXPECT_NEAR (points.getLast().second, 0.3, 1.0e-6);
}
