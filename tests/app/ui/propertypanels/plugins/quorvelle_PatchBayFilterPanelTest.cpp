// The patch bay's wiring editor against a real patch bay: a pin per channel, dragging
// from an input pin onto an output pin (or back) adds a wire, a click selects a wire and
// shows its gain, the gain slider and the Delete key change it, a grabbed wire moves to
// another pin keeping its gain; every change is undone by the edit's undo. The gain slider
// is drawn as the numeric rows are.

#include "quorvelle_PluginPanelTestSupport.h"

#include <ui/propertypanels/plugins/PatchBayFilterPanel.h>

#include <quorvelle_engine/plugins/internal/routing/quorvelle_PatchBayFilter.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using namespace PatchBayEditor;

namespace
{
    juce::MouseEvent eventOn (juce::Component& c, juce::Point<float> p, juce::Point<float> down, bool dragged)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0,
                 &c, &c, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, dragged };
    }

    class PatchBayPanelTest  : public PluginPanelTest
    {
    protected:
        void SetUp() override
        {
            PluginPanelTest::SetUp();
            bay = insert<PatchBayFilter> (0, "patchbay");
            ASSERT_NE (bay, nullptr);

            // The patch bay starts with its default wires; these tests start without any.
            while (bay->getWires().objectArray.size() > 0)
                bay->state.removeChild (bay->getWires().objectArray.getFirst()->state, nullptr);

            edit->getUndoManager().clearUndoHistory();
            window.setSize (800, 300);
            window.setVisible (true);
            editor = std::make_unique<EditorComp> (*bay, PropertyID ("Patch-bay Filter"), selectionOf ({ bay }));
            editor->setBounds (0, 0, 800, 200);
            window.addAndMakeVisible (*editor);
            editor->refresh();
        }

        void TearDown() override
        {
            editor.reset();
            PluginPanelTest::TearDown();
        }

        /** A drag from one pin to the middle of another, as the mouse makes it. */
        void dragPin (IOComp& from, IOComp& to)
        {
            const auto down = from.getConnectionPoint().toFloat() + juce::Point<float> (-8.0f, 0.0f);
            const auto target = from.getLocalPoint (&to, juce::Point<float> (to.getWidth() / 2.0f - 10.0f, (to.getHeight() - 4) / 2.0f));
            from.mouseDown (eventOn (from, down, down, false));
            from.mouseDrag (eventOn (from, target, down, true));
            from.mouseUp (eventOn (from, target, down, true));
        }

        /** The wires as "source>destination" texts, in list order. */
        juce::StringArray wires() const
        {
            juce::StringArray result;

            for (auto* w : bay->getWires().objectArray)
                result.add (juce::String (w->srcChan.get()) + ">" + juce::String (w->dstChan.get()));

            return result;
        }

        juce::Component window;
        PatchBayFilter* bay = nullptr;
        std::unique_ptr<EditorComp> editor;
    };
}

TEST_F (PatchBayPanelTest, PanelRowsAndAPinPerChannel)
{
    const auto rows = describeRows (panelFor (selectionOf ({ bay })));
    EXPECT_EQ (rows.joinIntoString (" "), "Patch-bay Filter@0,0,32 Delete@28,7,4");

    auto* other = insert (1, "patchbay");
    EXPECT_EQ (describeRows (panelFor (selectionOf ({ bay, other }))).joinIntoString (" "), "Delete@28,7,4");

    juce::StringArray ins, outs;
    bay->getChannelNames (&ins, &outs);
    ASSERT_EQ (editor->getInputs().pins.size(), ins.size());
    ASSERT_EQ (editor->getOutputs().pins.size(), outs.size());
    EXPECT_EQ (editor->getInputs().pins[0]->getName(), "1. " + ins[0]);
    EXPECT_GE (editor->getInputs().pins[0]->getHeight(), 20);
    EXPECT_LE (editor->getInputs().pins[0]->getHeight(), 25);
}

TEST_F (PatchBayPanelTest, DraggingFromPinToPinAddsAWireEitherWay)
{
    auto& in0 = *editor->getInputs().pins[0];
    auto& out1 = *editor->getOutputs().pins[1];

    newTransaction();
    dragPin (in0, out1);
    ASSERT_EQ (wires(), juce::StringArray ("0>1"));
    EXPECT_FLOAT_EQ (bay->getWires().objectArray[0]->gainDb.get(), 0.0f);

    // The same pair again, from the output side: no second wire.
    dragPin (out1, in0);
    EXPECT_EQ (wires().size(), 1);

    // A pin of the same column is no target.
    dragPin (in0, *editor->getInputs().pins[1]);
    EXPECT_EQ (wires().size(), 1);

    undo();
    EXPECT_TRUE (wires().isEmpty());
}

TEST_F (PatchBayPanelTest, AClickSelectsAWireItsGainIsSetAndDeleteRemovesIt)
{
    bay->addWire (1, 0, nullptr, -3.0f);
    editor->refresh();
    const auto ends = editor->getWireEnds (0);
    const auto middle = ends.getPointAlongLineProportionally (0.5f);

    // Between the columns away from the wire: nothing selected.
    editor->mouseDown (eventOn (*editor, middle + juce::Point<float> (0.0f, 60.0f), middle, false));
    EXPECT_EQ (editor->getSelectedWire(), -1);
    EXPECT_FALSE (editor->getGainSlider().isVisible());

    editor->mouseDown (eventOn (*editor, middle, middle, false));
    ASSERT_EQ (editor->getSelectedWire(), 0);
    EXPECT_TRUE (editor->getGainSlider().isVisible());
    EXPECT_DOUBLE_EQ (editor->getGainSlider().getValue(), -3.0);

    newTransaction();
    editor->getGainSlider().setValue (-12.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (bay->getWires().objectArray[0]->gainDb.get(), -12.0f);
    undo();
    EXPECT_FLOAT_EQ (bay->getWires().objectArray[0]->gainDb.get(), -3.0f);

    editor->mouseDown (eventOn (*editor, middle, middle, false));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('a')));
    newTransaction();
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_TRUE (wires().isEmpty());
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    undo();
    EXPECT_EQ (wires().size(), 1);
}

TEST_F (PatchBayPanelTest, AGrabbedWireMovesToAnotherPinKeepingItsGain)
{
    bay->addWire (0, 0, nullptr, -6.0f);
    editor->refresh();
    const auto ends = editor->getWireEnds (0);

    // Grabbed near its input end (left of 0.4375 of the width): the output pin stays.
    const auto grab = ends.getPointAlongLineProportionally (0.15f);
    ASSERT_LT (grab.x, 800.0f * 0.4375f);
    editor->mouseDown (eventOn (*editor, grab, grab, false));
    ASSERT_EQ (editor->getSelectedWire(), 0);

    // Ten pixels change nothing.
    editor->mouseDrag (eventOn (*editor, grab + juce::Point<float> (0.0f, 10.0f), grab, true));
    EXPECT_EQ (wires().size(), 1);

    auto& in1 = *editor->getInputs().pins[1];
    const auto onIn1 = editor->getLocalPoint (&in1, juce::Point<float> (in1.getWidth() / 2.0f - 10.0f, (in1.getHeight() - 4) / 2.0f));
    newTransaction();
    editor->mouseDrag (eventOn (*editor, onIn1, grab, true));
    EXPECT_TRUE (wires().isEmpty());
    editor->mouseUp (eventOn (*editor, onIn1, grab, true));

    ASSERT_EQ (wires(), juce::StringArray ("1>0"));
    EXPECT_FLOAT_EQ (bay->getWires().objectArray[0]->gainDb.get(), -6.0f);
}

TEST_F (PatchBayPanelTest, WiresAreDrawnOverThePinsAndTheSelectedOneIsOutlined)
{
    bay->addWire (0, 1, nullptr, 0.0f);
    editor->refresh();
    const auto ends = editor->getWireEnds (0);
    ASSERT_FALSE (ends.getStart().isOrigin());

    // The wire's body between the columns is white at 0x99 over black.
    const auto middle = ends.getPointAlongLineProportionally (0.5f).roundToInt();
    const auto plain = paintComponent (*editor, juce::Colours::black);
    const auto wirePixel = plain.getPixelAt (middle.x, middle.y);
    EXPECT_NEAR (wirePixel.getRed(), 0x99, 12);
    EXPECT_NEAR (wirePixel.getGreen(), 0x99, 12);

    // Away from it the space between the columns stays black.
    const auto empty = plain.getPixelAt (middle.x, middle.y + 50);
    EXPECT_LT (empty.getBrightness(), 0.1f);

    // Selected, its outline takes the scheme's yellow, which changes the pixels at its edge.
    editor->mouseDown (eventOn (*editor, middle.toFloat(), middle.toFloat(), false));
    const auto selected = paintComponent (*editor, juce::Colours::black);
    int changed = 0;

    for (int y = middle.y - 6; y <= middle.y + 6; ++y)
        changed += selected.getPixelAt (middle.x, y) != plain.getPixelAt (middle.x, y) ? 1 : 0;

    EXPECT_GT (changed, 0);
}

TEST_F (PatchBayPanelTest, TheGainSliderIsANumericSliderOfTheSchemeShown)
{
    // The numeric rows' look (the value as text on the left over a level bar, no thumb),
    // of the scheme shown: it follows a change of scheme.
    auto& slider = editor->getGainSlider();

    for (const bool light : { false, true })
    {
        instances().setLightColourScheme (light);
        editor->sendLookAndFeelChange();
        ASSERT_NE (instances().numberCompLookAndFeel, nullptr);
        EXPECT_EQ (&slider.getLookAndFeel(), instances().numberCompLookAndFeel) << (light ? "light" : "dark");

        juce::Label* box = nullptr;

        for (auto* c : slider.getChildren())
            box = box != nullptr ? box : dynamic_cast<juce::Label*> (c);

        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getJustificationType(), juce::Justification (juce::Justification::centredLeft));
    }
}
