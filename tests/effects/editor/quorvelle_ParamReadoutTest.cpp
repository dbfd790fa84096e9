// The parameter readout headless and through its effect: its text, a value typed into the
// editor a double click opens (applied by Return, a press elsewhere or the focus going,
// dropped by Escape, refused with a bubble when it is no value), drags, its disabled
// state, and a typed value in the stereo delay's editor undone from its title bar.

#include "../quorvelle_EffectTestHelpers.h"
#include <quorvelle_effects/delays/quorvelle_StereoDelayAudioProcessor.h>
#include <quorvelle_effects/editor/quorvelle_ParamReadout.h>
#include <quorvelle_effects/editor/quorvelle_QuorvelleAudioProcessorEditor.h>
#include <quorvelle_effects/editor/quorvelle_QuorvelleAudioProcessorEditorTitlebar.h>
#include <quorvelle_effects/lookandfeel/quorvelle_PluginLookAndFeel.h>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    using SD = StereoDelayAudioProcessor;

    // Builds a left-button event by hand. The current position and the press position are separate
    // arguments, so a test can state a drag's distance outright without moving a real mouse.
    juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> at, juce::Point<float> down, int clicks)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), down,
                                 juce::Time::getCurrentTime(), clicks, false);
    }

    // mouseDoubleClick() is not called: the editor has to open on the second press, from its click
    // count of 2.
    void doubleClick (juce::Component& c)
    {
        const auto centre = c.getLocalBounds().getCentre().toFloat();
        c.mouseDown (mouseEvent (c, centre, centre, 1));
        c.mouseUp (mouseEvent (c, centre, centre, 1));
        c.mouseDown (mouseEvent (c, centre, centre, 2));
    }

    // The keys go straight to the editor, so it needs no keyboard focus. As in any text editor,
    // the first character replaces whatever is selected.
    void typeInto (CentredTextEditor& e, const juce::String& text)
    {
        for (auto ch : text)
            e.keyPressed (juce::KeyPress (0, {}, ch));
    }

    class ParamReadoutTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The list of bubbles is shared between tests, so it is emptied before each one;
            // several tests require it to be empty or to hold exactly one.
            TestCallouts::get().bubblesShown.clear();
            fx.setColourScheme (0);
        }

        float valueOf (int index) const     { return fx.getParameterValueInUnits (index); }

        // v is in the parameter's own units, while the host call takes 0 .. 1. Feedback runs from
        // -99 to 99, so 30 is sent as 129 / 198, about 0.65.
        void set (int index, float v)
        {
            auto* p = fx.getRangedParameter (index);
            p->setValueNotifyingHost (p->convertTo0to1 (v));
        }

        /** A readout of the parameter in the dark scheme, 100 x 20. */
        std::unique_ptr<ParamReadout> readoutOf (int index)
        {
            auto r = std::make_unique<ParamReadout> (fx, index, juce::Justification::centred);
            // The readout has no parent to inherit a scheme from, so it is given one directly.
            r->setLookAndFeel (&PluginLookAndFeelInstances::getInstance()->getScheme (0));
            r->setBounds (0, 0, 100, 20);
            return r;
        }

        /** Double-clicks the readout, types the text over the selected value and ends the
            edit; waits for the editor to close.
        */
        static bool typeValue (ParamReadout& r, const juce::String& text, const std::function<void (CentredTextEditor&)>& end)
        {
            doubleClick (r);

            // No editor opened: reports failure instead of typing into a null pointer.
            if (r.getEditor() == nullptr)
                return false;

            typeInto (*r.getEditor(), text);
            end (*r.getEditor());
            // Closing may need the message loop, so this pumps messages and returns false if the
            // editor stays open.
            return pumpUntil ([&] { return r.getEditor() == nullptr; });
        }

        static void pressReturn (CentredTextEditor& e)   { e.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); }
        static void pressEscape (CentredTextEditor& e)   { e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }

        // Declared before fx, so the folder is in place before the processor is built and until
        // after it is destroyed.
        ScopedPresetsFolder presets { "#QStereo Delay" };
        SD fx;
    };
}

TEST_F (ParamReadoutTest, TheTextTakesItsDecimalsFromTheStepOrTheParametersOwnConversion)
{
    struct Case { int index; float value; const char* text; };
    // The step sets the decimals: 0.5 and 0.1 need one, 1 needs none, 0.02 needs two.
    const Case cases[] = {
        { SD::lFeedbackIndex, 30.0f,    "30.0 %" },     // step 0.5
        { SD::lDelayMsIndex,  512.3f,   "512.3 ms" },   // step 0.1
        { SD::delaySyncIndex, 1.0f,     "1" },          // step 1, no unit
        { SD::lPanIndex,      -0.5f,    "-0.50" },      // step 0.02, no unit
    };

    for (auto& c : cases)
    {
        set (c.index, c.value);
        EXPECT_EQ (readoutOf (c.index)->getValueText(), c.text) << c.text;
    }

    // The input gain has its own decibel text.
    set (SD::inputIndex, -6.5f);
    auto* input = fx.getRangedParameter (SD::inputIndex);
    // Whatever the parameter's own conversion returns is the reference here, trimmed as the
    // readout trims it.
    EXPECT_EQ (readoutOf (SD::inputIndex)->getValueText(), input->getText (input->getValue(), 1000).trim());
    EXPECT_TRUE (readoutOf (SD::inputIndex)->getValueText().contains ("6.5"));
}

TEST_F (ParamReadoutTest, ATypedValueIsSnappedLimitedOrReadByTheParametersConversion)
{
    struct Case { int index; const char* text; float value; };
    // 12.34 snaps to the nearest 0.5 step, 12.5, and 750.04 to the nearest 0.1. 100 and -150 are
    // limited to the ends of the range, 99 and -99. A unit or spaces around the number are
    // ignored, and -inf lands on the gain's lowest value, -36.
    const Case cases[] = {
        { SD::lFeedbackIndex, "12.34",  12.5f },
        { SD::lFeedbackIndex, "100",    99.0f },
        { SD::lFeedbackIndex, "-150",   -99.0f },
        { SD::lFeedbackIndex, " -7 %",  -7.0f },
        { SD::lFeedbackIndex, ".5",     0.5f },
        { SD::lDelayMsIndex,  "750.04", 750.0f },
        { SD::inputIndex,     "+3 dB",  3.0f },
        { SD::inputIndex,     "-inf",   -36.0f },
    };

    for (auto& c : cases)
    {
        // Moves the parameter away from the expected results first, so that a typed value that is
        // not applied shows up.
        set (c.index, 20.0f);
        auto r = readoutOf (c.index);
        doubleClick (*r);
        ASSERT_NE (r->getEditor(), nullptr) << c.text;

        // The editor opens over the readout with the value's text, all of it selected.
        EXPECT_EQ (r->getEditor()->getBounds(), r->getLocalBounds());
        EXPECT_EQ (r->getEditor()->getText(), r->getValueText());
        // The selection matters: without it the typed characters would be added to the old text
        // instead of replacing it.
        EXPECT_EQ (r->getEditor()->getHighlightedRegion(), juce::Range<int> (0, r->getValueText().length()));

        typeInto (*r->getEditor(), c.text);
        pressReturn (*r->getEditor());
        ASSERT_TRUE (pumpUntil ([&] { return r->getEditor() == nullptr; })) << c.text;
        EXPECT_NEAR (valueOf (c.index), c.value, 1.0e-3f) << c.text;
        EXPECT_TRUE (TestCallouts::get().bubblesShown.isEmpty()) << c.text;
    }
}

TEST_F (ParamReadoutTest, EscapeDropsTheTextAndAPressElsewhereOrTheFocusGoingAppliesIt)
{
    auto r = readoutOf (SD::lFeedbackIndex);
    juce::Component elsewhere;
    elsewhere.setBounds (0, 100, 50, 50);

    ASSERT_TRUE (typeValue (*r, "50", pressEscape));
    // 30 is the feedback's default, since nothing has set it before this edit.
    EXPECT_EQ (valueOf (SD::lFeedbackIndex), 30.0f);

    // A press inside the readout (on its editor) keeps the editor open.
    doubleClick (*r);
    ASSERT_NE (r->getEditor(), nullptr);
    typeInto (*r->getEditor(), "50");
    // The call goes to the readout but the event names its editor as the component pressed, which
    // is how the readout tells an inside press from one elsewhere.
    r->mouseDown (mouseEvent (*r->getEditor(), { 5.0f, 5.0f }, { 5.0f, 5.0f }, 1));
    EXPECT_NE (r->getEditor(), nullptr);

    // The readout hears presses anywhere while its editor is open.
    r->mouseDown (mouseEvent (elsewhere, { 10.0f, 10.0f }, { 10.0f, 10.0f }, 1));
    // Checked without pumping messages: a press elsewhere closes the editor within the call.
    EXPECT_EQ (r->getEditor(), nullptr);
    EXPECT_EQ (valueOf (SD::lFeedbackIndex), 50.0f);

    ASSERT_TRUE (typeValue (*r, "60", [] (CentredTextEditor& e) { e.focusLost (juce::Component::focusChangedDirectly); }));
    EXPECT_EQ (valueOf (SD::lFeedbackIndex), 60.0f);
    EXPECT_TRUE (TestCallouts::get().bubblesShown.isEmpty());
}

TEST_F (ParamReadoutTest, TextThatIsNoValueLeavesTheParameterAndSaysWhy)
{
    auto r = readoutOf (SD::lFeedbackIndex);
    auto in = readoutOf (SD::inputIndex);
    set (SD::inputIndex, 2.0f);

    struct Case { ParamReadout* readout; int index; const char* text; float value; };
    // The typed texts hold no usable number for their parameter, so each row expects the value it
    // started with: the feedback's default of 30, or the 2 set above.
    const Case cases[] = {
        { r.get(),  SD::lFeedbackIndex, "abc",  30.0f },
        { r.get(),  SD::lFeedbackIndex, "",     30.0f },
        { r.get(),  SD::lFeedbackIndex, "- %",  30.0f },
        { r.get(),  SD::lFeedbackIndex, "-inf", 30.0f },   // only the decibel conversion reads it
        { in.get(), SD::inputIndex,     "loud", 2.0f },
    };

    for (auto& c : cases)
    {
        TestCallouts::get().bubblesShown.clear();
        // Taken before the edit, because the bubble must name the value that stays in force.
        const auto before = c.readout->getValueText();

        // An empty text: the selected value deleted, then Return.
        ASSERT_TRUE (typeValue (*c.readout, c.text, [&] (CentredTextEditor& e)
        {
            // Typing nothing would leave the old value selected in the editor, and Return would
            // simply apply it again. Backspace deletes the selection, so the text is really empty.
            if (juce::String (c.text).isEmpty())
                e.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));

            pressReturn (e);
        })) << c.text;

        EXPECT_EQ (valueOf (c.index), c.value) << c.text;
        // Stops the test here if there is no bubble, as the next line reads the first entry.
        ASSERT_EQ (TestCallouts::get().bubblesShown.size(), 1) << c.text;
        const auto bubble = TestCallouts::get().bubblesShown[0];
        EXPECT_EQ (bubble.target, c.readout) << c.text;
        EXPECT_TRUE (bubble.text.contains ("\"" + juce::String (c.text).trim() + "\"")) << bubble.text;
        EXPECT_TRUE (bubble.text.contains (before)) << bubble.text;
    }
}

TEST_F (ParamReadoutTest, DraggingSweepsTheRangeAndADisabledReadoutIgnoresTheMouse)
{
    auto r = readoutOf (SD::lFeedbackIndex);
    const juce::Point<float> press (50.0f, 10.0f);

    // 10 right and 10 down cancel out; 25 right is a tenth of the normalised range.
    r->mouseDown (mouseEvent (*r, press, press, 1));
    // Right and up add, left and down subtract: 10 - 10 = 0, so the value stays put.
    r->mouseDrag (mouseEvent (*r, press + juce::Point<float> (10.0f, 10.0f), press, 1));
    EXPECT_EQ (valueOf (SD::lFeedbackIndex), 30.0f);
    // The distance counts from the press, not from the last drag: 25 / 250 = 0.1 of the 198-wide
    // range adds 19.8 to 30, and 49.8 snaps to 50, within the tolerance of 0.5.
    r->mouseDrag (mouseEvent (*r, press + juce::Point<float> (25.0f, 0.0f), press, 1));
    EXPECT_NEAR (valueOf (SD::lFeedbackIndex), 30.0f + 0.1f * 198.0f, 0.5f);
    r->mouseDrag (mouseEvent (*r, press + juce::Point<float> (0.0f, -300.0f), press, 1));
    EXPECT_EQ (valueOf (SD::lFeedbackIndex), 99.0f) << "250 pixels up sweep the whole range";

    // Drawn in the accent colour, and in the inactive colour once disabled.
    const auto strongest = [&]
    {
        auto image = r->createComponentSnapshot (r->getLocalBounds(), true, 1.0f);
        juce::Colour best;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);

        return best;
    };

    ASSERT_TRUE (pumpUntil ([&] { return strongest().getAlpha() > 0; }));
    const auto& scheme = PluginLookAndFeelInstances::getInstance()->getScheme (0);
    const auto accent = scheme.findColour (PluginLookAndFeel::accentColourId);
    const auto inactive = scheme.findColour (PluginLookAndFeel::inactiveColourId);
    // Checks that the scheme's two colours can be told apart at all: the accent is clearly blue
    // and the inactive colour is faint. The pixel checks below rest on that.
    ASSERT_GT (accent.getBlue() - accent.getRed(), 100);
    ASSERT_LT (inactive.getAlpha(), 0x40);
    auto drawn = strongest();
    EXPECT_LE (drawn.getAlpha(), accent.getAlpha() + 2);
    EXPECT_GT (drawn.getAlpha(), 0x60);
    EXPECT_GT (drawn.getBlue() - drawn.getRed(), 100) << "the accent's blue";

    r->setEnabled (false);
    drawn = strongest();
    EXPECT_GT (drawn.getAlpha(), 0);
    // The inactive alpha is below 0x40 and the accent text was above 0x60, so passing here means
    // the colour really changed. The 2 allows for rounding.
    EXPECT_LE (drawn.getAlpha(), inactive.getAlpha() + 2);

    // The drags left the value at its maximum, where a further drag to the right could not show.
    // From 30 a drag that got through would be visible.
    set (SD::lFeedbackIndex, 30.0f);
    doubleClick (*r);
    EXPECT_EQ (r->getEditor(), nullptr);
    r->mouseDown (mouseEvent (*r, press, press, 1));
    r->mouseDrag (mouseEvent (*r, press + juce::Point<float> (50.0f, 0.0f), press, 1));
    EXPECT_EQ (valueOf (SD::lFeedbackIndex), 30.0f);
}

TEST_F (ParamReadoutTest, AValueTypedInTheDelaysEditorIsUndoneFromItsTitleBar)
{
    // createEditor() hands over ownership and returns the base type. The cast gives null for
    // another kind of editor, which the next line catches.
    std::unique_ptr<QuorvelleAudioProcessorEditor> editor (dynamic_cast<QuorvelleAudioProcessorEditor*> (fx.createEditor()));
    ASSERT_NE (editor, nullptr);
    const auto wetControls = editor->getSectionComponents (SD::wetIndex);
    ASSERT_EQ (wetControls.size(), 1);
    auto* readout = editor->getReadoutFor (wetControls[0]);
    ASSERT_NE (readout, nullptr);
    ASSERT_FALSE (readout->getBounds().isEmpty());
    // Leaves the typed value as the one thing to undo.
    fx.undoManager.clearUndoHistory();

    ASSERT_TRUE (typeValue (*readout, "42.3", pressReturn));
    EXPECT_EQ (valueOf (SD::wetIndex), 42.5f);
    ASSERT_TRUE (pumpUntil ([&] { return readout->getValueText() == "42.5 %"; }));
    // The count drops to 0 once a new transaction has been started, so the edit is then closed off
    // as an undo step of its own.
    ASSERT_TRUE (pumpUntil ([&] { return fx.undoManager.getNumActionsInCurrentTransaction() == 0 && fx.undoManager.canUndo(); }));

    // triggerClick() posts a message instead of clicking at once, so the result shows up only
    // while messages are pumped. 30 is the value before the edit.
    editor->titlebar->undoButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return valueOf (SD::wetIndex) == 30.0f; }));
    EXPECT_TRUE (pumpUntil ([&] { return readout->getValueText() == "30.0 %"; }));

    // A posted click does nothing on a disabled button, so the redo button must have been enabled
    // before it is clicked.
    ASSERT_TRUE (pumpUntil ([&] { return fx.undoManager.canRedo() && editor->titlebar->redoButton.isEnabled(); }));
    editor->titlebar->redoButton.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return valueOf (SD::wetIndex) == 42.5f; }));
}
