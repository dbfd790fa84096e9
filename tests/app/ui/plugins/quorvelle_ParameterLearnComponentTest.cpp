// The Parameter Learn window on a real edit: which moved parameters it lists, what "OK",
// "Cancel", Escape and the row buttons do, the edit closing under it, its layout and
// picture, the "Learn" item of a plug-in tile that opens it, and the floating control
// that drags a parameter.

#include "../edit/quorvelle_TrackListTestSupport.h"

#include <ui/plugins/ParameterLearnComponent.h>
#include <ui/edit/plugins/FilterComponent.h>
#include <ui/edit/plugins/FilterComponentTypes.h>
#include <ui/widgets/FloatingParameterControl.h>
#include <ui/widgets/ModalHelpers.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/ColourScheme.h>
#include <tests/app/quorvelle_XTestSupport.h>

#include <quorvelle_engine/model/automation/quorvelle_AutomationDragDropTarget.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_MidiLearn.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** Pumps the message loop until the condition holds, for at most two seconds. */
    bool pumpUntilLearnt (const std::function<bool()>& condition)
    {
        for (int i = 0; i < 200 && ! condition(); ++i)
            quorvelle_test::pumpMessageLoop (10);

        return condition();
    }

    /** Moves a parameter as the user does (a tenth of its range further each time). */
    void move (AutomatableParameter& p)
    {
        const auto r = p.getValueRange();
        auto v = p.getCurrentValue() + 0.1f * r.getLength();

        if (v > r.getEnd())
            v = r.getStart();

        p.setParameter (v, false);
    }

    OwnedDialogWindow* windowOf (ParameterLearnComponent* c)
    {
        return c != nullptr ? c->findParentComponentOfClass<OwnedDialogWindow>() : nullptr;
    }

    /** A parameter drag source that records what it was given. */
    struct RecordingSource  : public juce::Component,
                              public ParameterisableDragDropSource
    {
        void droppedOntoParameterTarget() override      {}
        void assignParameter (AutomatableParameter::Ptr p) override  { assigned.add (p); }

        juce::ReferenceCountedArray<AutomatableParameter> assigned;
    };
}

//==============================================================================
class ParameterLearnComponentTest  : public TrackListTest
{
protected:
    void SetUp() override
    {
        TrackListTest::SetUp();
        makeEdit (2);

        for (int i = 0; i < 2; ++i)
        {
            juce::ValueTree v (ModelIds::FILTER);
            v.setProperty (ModelIds::type, "reverb", nullptr);
            reverbs[i] = audioTracks()[i]->getFilterList()->insertFilter (v, -1).get();
            ASSERT_NE (reverbs[i], nullptr);
            ASSERT_GE (reverbs[i]->getNumAutomatableParameters(), 3);
        }
    }

    void TearDown() override
    {
        // Windows left open by a failed test go with the edit.
        MidiLearn::setActive (false);
        TrackListTest::TearDown();
    }

    ParameterChangeHandler& handler()      { return getParameterControlMappings (*edit).getChangeHandler(); }

    AutomatableParameter& param (int plugin, int index)     { return *reverbs[plugin]->getAutomatableParameter (index); }

    /** Opens the window and answers its content. */
    ParameterLearnComponent* open (AudioFilter* owner)
    {
        ParameterLearnComponent::show (*edit, owner, [this] (AutomatableParameter::Ptr p) { assigned.add (p); });
        auto* c = ParameterLearnComponent::findOpenWindowFor (*edit);
        EXPECT_NE (windowOf (c), nullptr);
        return c;
    }

    AudioFilter* reverbs[2] {};
    juce::ReferenceCountedArray<AutomatableParameter> assigned;
};

TEST_F (ParameterLearnComponentTest, TheOwnersParametersAreListedOnceInTheOrderFirstMovedAndOKAssignsThem)
{
    auto* learn = open (reverbs[0]);
    ASSERT_NE (learn, nullptr);
    EXPECT_TRUE (handler().isParameterLearnActive());
    EXPECT_FALSE (learn->getOKButton().isEnabled());

    // Another plug-in's parameter is dropped, and OK stays disabled.
    move (param (1, 0));
    ASSERT_TRUE (pumpUntilLearnt ([&] { return ! handler().isParameterPending(); }));
    EXPECT_EQ (learn->getLearntParameters().size(), 0);
    EXPECT_FALSE (learn->getOKButton().isEnabled());

    // Three parameters, one of them moved again in between: three rows in first-moved order.
    for (int index : { 2, 0, 2, 1 })
    {
        move (param (0, index));
        ASSERT_TRUE (pumpUntilLearnt ([&] { return ! handler().isParameterPending(); }));
    }

    ASSERT_EQ (learn->getLearntParameters().size(), 3);
    EXPECT_EQ (learn->getLearntParameters()[0], &param (0, 2));
    EXPECT_EQ (learn->getLearntParameters()[1], &param (0, 0));
    EXPECT_EQ (learn->getLearntParameters()[2], &param (0, 1));
    EXPECT_TRUE (learn->getOKButton().isEnabled());

    // OK hands them over in that order, closes the window and ends learning; no
    // position is stored.
    learn->getOKButton().triggerClick();
    ASSERT_TRUE (pumpUntilLearnt ([&] { return ParameterLearnComponent::findOpenWindowFor (*edit) == nullptr; }));
    ASSERT_EQ (assigned.size(), 3);
    EXPECT_EQ (assigned[0], &param (0, 2));
    EXPECT_EQ (assigned[1], &param (0, 0));
    EXPECT_EQ (assigned[2], &param (0, 1));
    EXPECT_FALSE (handler().isParameterLearnActive());
    EXPECT_FALSE (GlobalFunctions::getProperty ("parameterLearnEditorPos").toString().isNotEmpty());

    // With nobody learning, a moved parameter is not remembered.
    move (param (0, 0));
    EXPECT_FALSE (handler().isParameterPending());
}

TEST_F (ParameterLearnComponentTest, WithoutAnOwnerAnyParameterIsTakenARowCanBeDeletedAndAnEmptyListAssignsNothing)
{
    // A parameter that MIDI learn remembered as the window opens is taken at once.
    MidiLearn::setActive (true);
    move (param (1, 1));
    MidiLearn::setActive (false);
    ASSERT_TRUE (handler().isParameterPending());

    auto* learn = open (nullptr);
    ASSERT_NE (learn, nullptr);
    EXPECT_EQ (learn->getLearntParameters().size(), 1);
    EXPECT_FALSE (handler().isParameterPending());

    move (param (0, 0));
    ASSERT_TRUE (pumpUntilLearnt ([&] { return learn->getLearntParameters().size() == 2; }));

    // Each row shows its parameter's track, plug-in and name and has a delete button.
    learn->getList().updateContent();
    auto* row = dynamic_cast<ParameterLearnComponent::RowComponent*> (learn->getList().getComponentForRowNumber (0));
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->parameter, &param (1, 1));
    EXPECT_EQ (row->deleteButton.getTooltip(), TRANS("Delete parameter"));

    // Deleting both rows leaves OK enabled, and OK then assigns nothing.
    row->deleteButton.triggerClick();
    ASSERT_TRUE (pumpUntilLearnt ([&] { return learn->getLearntParameters().size() == 1; }));
    EXPECT_EQ (learn->getLearntParameters()[0], &param (0, 0));
    learn->removeParameter (5);     // past the end: nothing
    learn->removeParameter (0);
    EXPECT_EQ (learn->getLearntParameters().size(), 0);
    EXPECT_TRUE (learn->getOKButton().isEnabled());

    learn->getOKButton().triggerClick();
    ASSERT_TRUE (pumpUntilLearnt ([&] { return ParameterLearnComponent::findOpenWindowFor (*edit) == nullptr; }));
    EXPECT_EQ (assigned.size(), 0);
}

TEST_F (ParameterLearnComponentTest, CancelAssignsNothingAndClosingOneOfTwoWindowsLeavesTheOtherLearning)
{
    auto* first = open (reverbs[0]);
    ASSERT_NE (first, nullptr);
    juce::Component::SafePointer<juce::Component> firstWindow (windowOf (first));
    auto* second = open (nullptr);
    ASSERT_NE (second, nullptr);
    ASSERT_NE (first, second);

    move (param (0, 0));
    ASSERT_TRUE (pumpUntilLearnt ([&] { return second->getLearntParameters().size() == 1 || first->getLearntParameters().size() == 1; }));

    // The first window's Cancel closes it alone; the second goes on learning.
    first->getCancelButton().triggerClick();
    ASSERT_TRUE (pumpUntilLearnt ([&] { return firstWindow == nullptr; }));
    EXPECT_TRUE (handler().isParameterLearnActive());
    EXPECT_EQ (ParameterLearnComponent::findOpenWindowFor (*edit), second);

    move (param (1, 2));
    ASSERT_TRUE (pumpUntilLearnt ([&] { return second->getLearntParameters().contains (&param (1, 2)); }));

    second->getCancelButton().triggerClick();
    ASSERT_TRUE (pumpUntilLearnt ([&] { return ParameterLearnComponent::findOpenWindowFor (*edit) == nullptr; }));
    EXPECT_EQ (assigned.size(), 0);
    EXPECT_FALSE (handler().isParameterLearnActive());
}

TEST_F (ParameterLearnComponentTest, EscapeStoresThePositionWhereTheNextWindowOpensAndOKOrCancelStoreNothing)
{
    // A stored place: the window opens there.
    GlobalFunctions::setProperty ("parameterLearnEditorPos", "123 77 258 168");
    auto* learn = open (nullptr);
    auto* window = windowOf (learn);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), TRANS("Parameter Learn"));
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_EQ (window->getTitleBarHeight(), 0);
    EXPECT_EQ (learn->getWidth(), 250);
    EXPECT_EQ (learn->getHeight(), 160);
    EXPECT_EQ (window->getPosition(), juce::Point<int> (123, 77));

    // Cancel and OK close without storing anything.
    learn->getCancelButton().triggerClick();
    ASSERT_TRUE (pumpUntilLearnt ([&] { return ParameterLearnComponent::findOpenWindowFor (*edit) == nullptr; }));
    GlobalFunctions::setProperty ("parameterLearnEditorPos", "marker");
    open (nullptr)->getOKButton().setEnabled (true);
    ParameterLearnComponent::findOpenWindowFor (*edit)->getOKButton().triggerClick();
    ASSERT_TRUE (pumpUntilLearnt ([&] { return ParameterLearnComponent::findOpenWindowFor (*edit) == nullptr; }));
    EXPECT_EQ (GlobalFunctions::getProperty ("parameterLearnEditorPos").toString(), "marker");

    // Escape (the window's close action) stores the window's state and closes it.
    auto* escaped = windowOf (open (nullptr));
    ASSERT_NE (escaped, nullptr);
    const auto expected = escaped->getWindowStateAsString();
    escaped->closeButtonPressed();
    EXPECT_EQ (ParameterLearnComponent::findOpenWindowFor (*edit), nullptr);
    EXPECT_EQ (GlobalFunctions::getProperty ("parameterLearnEditorPos").toString(), expected);
    EXPECT_FALSE (handler().isParameterLearnActive());
}

TEST_F (ParameterLearnComponentTest, TheWindowClosesWithItsEdit)
{
    auto* learn = open (reverbs[0]);
    juce::Component::SafePointer<juce::Component> window (windowOf (learn));
    ASSERT_NE (window, nullptr);

    list.reset();
    selection.reset();
    edit.reset();
    EXPECT_EQ (window, nullptr);
}

TEST_F (ParameterLearnComponentTest, TheLayoutFollowsTheSizeAndBothSchemesDrawTheRows)
{
    ParameterLearnComponent learn (nullptr, *edit, {});
    learn.setSize (250, 160);

    EXPECT_EQ (learn.getPromptLabel().getBounds(), juce::Rectangle<int> (6, 6, 238, 20));
    EXPECT_EQ (learn.getCancelButton().getBounds(), juce::Rectangle<int> (219, 129, 25, 25));
    EXPECT_EQ (learn.getOKButton().getBounds(), juce::Rectangle<int> (190, 129, 25, 25));
    EXPECT_EQ (learn.getList().getBounds(), juce::Rectangle<int> (6, 29, 238, 97));
    EXPECT_EQ (learn.getPromptLabel().getText(), TRANS("Move a parameter to assign for automation"));

    // A window too small for anything squeezes everything to nothing, never below zero.
    learn.setSize (10, 10);
    EXPECT_EQ (learn.getList().getHeight(), 0);
    EXPECT_GE (learn.getOKButton().getWidth(), 0);
    learn.setSize (250, 160);

    move (param (0, 1));
    ASSERT_TRUE (pumpUntilLearnt ([&] { return learn.getLearntParameters().size() == 1; }));

    for (bool lightScheme : { false, true })
    {
        instances().setLightColourScheme (lightScheme);
        learn.sendLookAndFeelChange();
        const auto image = paintComponent (learn, schemeColours.background);
        saveScreenshot (image, juce::String ("parameter learn window ") + (lightScheme ? "light" : "dark"));

        // The row's text is drawn in the scheme's text colour inside the list's first row.
        const auto rowArea = learn.getList().getBounds().withHeight (learn.getList().getRowHeight()).reduced (8, 4);
        const auto listFill = image.getPixelAt (rowArea.getX() + 150, rowArea.getBottom() + 30);
        EXPECT_GT (countPixelsUnlike (image, rowArea.withWidth (100), listFill, 60), 20) << (lightScheme ? "light" : "dark");

        // The text is darker than the list on the light scheme, lighter on the dark one.
        juce::Colour darkest = juce::Colours::white, lightest = juce::Colours::black;

        for (int y = rowArea.getY(); y < rowArea.getBottom(); ++y)
            for (int x = rowArea.getX(); x < rowArea.getX() + 100; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (c.getPerceivedBrightness() < darkest.getPerceivedBrightness())   darkest = c;
                if (c.getPerceivedBrightness() > lightest.getPerceivedBrightness())  lightest = c;
            }

        if (lightScheme)
            EXPECT_LT (darkest.getPerceivedBrightness(), listFill.getPerceivedBrightness() - 0.3f);
        else
            EXPECT_GT (lightest.getPerceivedBrightness(), listFill.getPerceivedBrightness() + 0.3f);
    }

    instances().setLightColourScheme (false);
}

TEST_F (ParameterLearnComponentTest, ThePluginTilesLearnItemOpensTheWindowForThatPluginAndFeedsTheDroppedSource)
{
    auto tile = createFilterComponent (*reverbs[0], *selection);
    tile->setTrack (audioTracks()[0]);
    tile->setBounds (0, 0, 80, 40);

    // The item is live and comes first.
    juce::PopupMenu m;
    FilterComponent::addParameterMenuItems (*reverbs[0], FilterComponent::quickControlBase,
                                            reverbs[0]->getParameterTreeRoot(), m, nullptr, true);
    juce::PopupMenu::MenuItemIterator it (m);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, TRANS("Learn"));
    EXPECT_TRUE (it.getItem().isEnabled);

    // Dropping a parameter source and choosing "Learn" opens the window for the plug-in.
    RecordingSource source;
    responder.menuAnswers = { FilterComponent::learnItem };
    tile->itemDropped ({ AutomationDragDropTarget::dragDescription, &source, { 2, 2 } });
    auto* learn = ParameterLearnComponent::findOpenWindowFor (*edit);
    ASSERT_NE (learn, nullptr);

    move (param (1, 0));     // another plug-in: dropped
    move (param (0, 1));
    ASSERT_TRUE (pumpUntilLearnt ([&] { return learn->getLearntParameters().size() == 1; }));
    learn->getOKButton().triggerClick();
    ASSERT_TRUE (pumpUntilLearnt ([&] { return ParameterLearnComponent::findOpenWindowFor (*edit) == nullptr; }));

    ASSERT_EQ (source.assigned.size(), 1);
    EXPECT_EQ (source.assigned[0], &param (0, 1));
}

TEST_F (ParameterLearnComponentTest, TheFloatingControlShowsLabelsOrValuesAndDragsAcrossTheWholeRange)
{
    AutomatableParameter::Ptr labelled (new DiscreteLabelledParameter ("mode", "Mode", *reverbs[0], 0.0f, 2.0f, 3,
                                                                       { "Small", "Medium", "Large" }));
    labelled->setParameter (1.0f, false);

    {
        FloatingParameterControl control (*labelled);
        EXPECT_EQ (control.getText(), "Mode: Medium");
        EXPECT_DOUBLE_EQ (control.getValue(), 0.5);

        control.setValue (-3.0);
        EXPECT_FLOAT_EQ (labelled->getCurrentValue(), 0.0f);
        EXPECT_EQ (control.getText(), "Mode: Small");
        control.setValue (1.0);
        EXPECT_FLOAT_EQ (labelled->getCurrentValue(), 2.0f);
        EXPECT_EQ (control.getText(), "Mode: Large");
    }

    auto& plain = param (0, 0);
    FloatingParameterControl control (plain);
    EXPECT_EQ (control.getText(), plain.getParameterName() + ": " + plain.getCurrentValueAsString());

    control.setValue (0.0);
    EXPECT_FLOAT_EQ (plain.getCurrentValue(), plain.getValueRange().getStart());
    control.setValue (1.0);
    EXPECT_FLOAT_EQ (plain.getCurrentValue(), plain.getValueRange().getEnd());
    EXPECT_EQ (control.getText(), plain.getParameterName() + ": " + plain.valueToString (plain.getValueRange().getEnd()));
}
