// The MIDI Controller Mappings window on a real edit's table: its rows and their texts,
// learning a controller into a row, deleting rows, the modal window that ends learning
// when it closes, the script that opens it, and a learnt controller moving its parameter.

#include "../quorvelle_TrackListTestSupport.h"

#include <ui/edit/automation/ParameterControlMappingsEditor.h>
#include <ui/ColourScheme.h>
#include <tests/app/quorvelle_XTestSupport.h>

#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    constexpr int cc7 = 0x10000 + 7, cc10 = 0x10000 + 10;

    juce::MouseEvent clickAt (juce::Component& c, int x)
    {
        const juce::Point<float> p ((float) x, 5.0f);
        return { juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false };
    }

    /** The brightest channel of any pixel in the area: how strongly its text is drawn. */
    int brightestIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        int best = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                best = std::max ({ best, (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue() });
            }

        return best;
    }
}

//==============================================================================
class ParameterControlMappingsEditorTest  : public TrackListTest
{
protected:
    void SetUp() override
    {
        TrackListTest::SetUp();
        makeEdit (1);
        juce::ValueTree v (ModelIds::FILTER);
        v.setProperty (ModelIds::type, "reverb", nullptr);
        reverb = audioTracks()[0]->getFilterList()->insertFilter (v, -1).get();
        ASSERT_NE (reverb, nullptr);
        editor = std::make_unique<ParameterControlMappingsEditor> (mappings());
        editor->setSize (700, 600);
    }

    void TearDown() override
    {
        editor.reset();
        TrackListTest::TearDown();
    }

    ParameterControlMappings& mappings()    { return getParameterControlMappings (*edit); }

    AutomatableParameter& param (int i)     { return *reverb->getAutomatableParameter (i); }

    /** A row of the table binding the controller to the parameter. */
    void map (AutomatableParameter& p, int controller)
    {
        const int row = mappings().getNumMappings();
        mappings().setParametersFromRow (row, { &p });
        mappings().setLearningRow (row);
        mappings().sendChange (controller, 1, 0.0f);
        mappings().setLearntParam (false);
    }

    /** A controller message as a MIDI input hands it on, delivered. */
    void sendController (int controller, float value)
    {
        mappings().sendChange (controller, 1, value);
        quorvelle_test::pumpMessageLoop (30);
    }

    juce::Image paintRow (int row, bool selected = false)
    {
        return paintImage (700, 24, juce::Colours::black, [&] (juce::Graphics& g)
        {
            editor->paintListBoxItem (row, g, 700, 24, selected);
        });
    }

    AudioFilter* reverb = nullptr;
    std::unique_ptr<ParameterControlMappingsEditor> editor;
};

TEST_F (ParameterControlMappingsEditorTest, AnEmptyTableShowsOneRowInviting)
{
    EXPECT_EQ (editor->getList().getName(), TRANS("Mappings"));
    EXPECT_EQ (editor->getList().getBounds(), editor->getLocalBounds());
    EXPECT_EQ (editor->getNumRows(), 1);

    const auto [controller, parameter] = mappings().getRowText (0);
    EXPECT_EQ (controller, TRANS("Click here to choose a controller"));
    EXPECT_EQ (parameter, TRANS("Choose Parameter") + "...");

    // Both halves at 40 % opacity: against a mapped row, the text is far dimmer.
    const auto empty = paintRow (0);
    map (param (0), cc7);
    const auto mapped = paintRow (0);
    const juce::Rectangle<int> left (4, 0, 342, 24), right (354, 0, 342, 24);
    EXPECT_LT (brightestIn (empty, left), brightestIn (mapped, left) * 6 / 10);
    EXPECT_LT (brightestIn (empty, right), brightestIn (mapped, right) * 6 / 10);
    EXPECT_GT (brightestIn (mapped, right), 150);
}

TEST_F (ParameterControlMappingsEditorTest, ALeftClickLearnsTheNextControllerIntoTheRowAndAnotherClickWritesIt)
{
    editor->listBoxItemClicked (0, clickAt (*editor, 20));
    EXPECT_EQ (mappings().getLearningRow(), 0);
    EXPECT_EQ (mappings().getRowText (0).first, "(" + TRANS("Move a MIDI controller") + ")");

    // Halfway: the controller's description and 50 %, the row drawn at full strength.
    sendController (cc7, 0.5f);
    EXPECT_EQ (mappings().getRowText (0).first, ParameterControlMappings::getControllerName (cc7, 1) + ": 50%");
    EXPECT_GT (brightestIn (paintRow (0), { 4, 0, 342, 24 }), 150);

    // A click elsewhere writes it: a row with that controller and a new empty row after it.
    editor->selectedRowsChanged (1);
    EXPECT_EQ (mappings().getLearningRow(), -1);
    ASSERT_EQ (mappings().getNumMappings(), 1);
    EXPECT_EQ (mappings().getMapping (0).controllerID, cc7);
    EXPECT_EQ (mappings().getMapping (0).channel, 1);
    EXPECT_EQ (editor->getNumRows(), 2);
    EXPECT_EQ (mappings().getRowText (0).first, ParameterControlMappings::getControllerName (cc7, 1));
    EXPECT_EQ (mappings().getRowText (1).first, TRANS("Click here to choose a controller"));

    // Learning a row and moving on without a controller leaves it as it was.
    editor->listBoxItemClicked (0, clickAt (*editor, 20));
    editor->listBoxItemClicked (1, clickAt (*editor, 20));
    editor->returnKeyPressed (1);
    ASSERT_EQ (mappings().getNumMappings(), 1);
    EXPECT_EQ (mappings().getMapping (0).controllerID, cc7);

    // A click in the right half offers the parameters instead (the menu is dismissed here).
    editor->listBoxItemClicked (0, clickAt (*editor, 500));
    EXPECT_EQ (mappings().getLearningRow(), -1);
    EXPECT_FALSE (responder.menusShown.empty());
}

TEST_F (ParameterControlMappingsEditorTest, TheDeleteKeyRemovesARowAndTheRowsBelowMoveUp)
{
    map (param (0), cc7);
    map (param (1), cc10);
    map (param (2), cc7 + 1);
    ASSERT_EQ (mappings().getNumMappings(), 3);

    editor->deleteKeyPressed (1);
    ASSERT_EQ (mappings().getNumMappings(), 2);
    EXPECT_EQ (mappings().getMapping (0).parameter, &param (0));
    EXPECT_EQ (mappings().getMapping (1).parameter, &param (2));
    EXPECT_EQ (mappings().getMapping (1).controllerID, cc7 + 1);
    EXPECT_EQ (editor->getNumRows(), 3);

    // The extra row at the end is not part of the table: nothing changes.
    editor->deleteKeyPressed (2);
    EXPECT_EQ (mappings().getNumMappings(), 2);

    // The removed row's controller no longer moves its parameter; the others still do.
    const float before = param (1).getCurrentValue();
    sendController (cc10, 1.0f);
    EXPECT_FLOAT_EQ (param (1).getCurrentValue(), before);
    sendController (cc7, 1.0f);
    EXPECT_FLOAT_EQ (param (0).getCurrentValue(), param (0).getValueRange().getEnd());
}

TEST_F (ParameterControlMappingsEditorTest, TheWindowIsModalAndALearntControllerIsWrittenWhenItCloses)
{
    ParameterControlMappingsEditor* shown = nullptr;

    responder.dialogAnswers.push_back ([&] (juce::Component& dialog) -> int
    {
        auto* window = dynamic_cast<juce::DialogWindow*> (&dialog);

        if (window != nullptr)
            shown = dynamic_cast<ParameterControlMappingsEditor*> (window->getContentComponent());

        if (shown == nullptr)
            return 0;

        EXPECT_EQ (shown->getWidth(), 700);
        EXPECT_EQ (shown->getHeight(), 600);
        EXPECT_TRUE (window->isResizable());

        // The extra row learns a controller; the window then closes with it pending.
        shown->listBoxItemClicked (0, clickAt (*shown, 10));
        mappings().sendChange (cc10, 3, 0.25f);
        quorvelle_test::pumpMessageLoop (30);
        EXPECT_EQ (mappings().getRowText (0).first, ParameterControlMappings::getControllerName (cc10, 3) + ": 25%");
        return 0;
    });

    showMidiControllerMappings (mappings());

    ASSERT_EQ (responder.dialogsRun.size(), (size_t) 1);
    EXPECT_EQ (responder.dialogsRun[0], TRANS("MIDI Controller Mappings"));
    EXPECT_NE (shown, nullptr);
    EXPECT_EQ (mappings().getLearningRow(), -1);
    ASSERT_EQ (mappings().getNumMappings(), 1);
    EXPECT_EQ (mappings().getMapping (0).controllerID, cc10);
    EXPECT_EQ (mappings().getMapping (0).channel, 3);
}

TEST_F (ParameterControlMappingsEditorTest, ALearntControllerWithAParameterMovesItUntilTheRowIsDeleted)
{
    // The row gets its parameter from the menu's choice, its controller by learning.
    mappings().setParametersFromRow (0, { &param (1) });
    editor->listBoxItemClicked (0, clickAt (*editor, 20));
    sendController (cc10, 0.0f);
    editor->returnKeyPressed (0);
    ASSERT_EQ (mappings().getNumMappings(), 1);
    EXPECT_EQ (editor->getParameterText (0), audioTracks()[0]->getName() + " >> " + param (1).getPluginAndParamName());
    EXPECT_TRUE (editor->getParameterText (0).startsWith (TRANS("Track") + " 1"));
    EXPECT_EQ (editor->getParameterText (1), TRANS("Choose Parameter") + "...");

    struct Case { float value; float expectedFraction; };

    for (auto c : { Case { 1.0f, 1.0f }, Case { 0.0f, 0.0f }, Case { 0.5f, 0.5f } })
    {
        sendController (cc10, c.value);
        const auto r = param (1).getValueRange();
        EXPECT_NEAR (param (1).getCurrentValue(), param (1).snapToState (r.getStart() + c.expectedFraction * r.getLength()), 1.0e-4f)
            << c.value;
    }

    editor->deleteKeyPressed (0);
    EXPECT_EQ (mappings().getNumMappings(), 0);
    const float before = param (1).getCurrentValue();
    sendController (cc10, 1.0f);
    EXPECT_FLOAT_EQ (param (1).getCurrentValue(), before);
}
