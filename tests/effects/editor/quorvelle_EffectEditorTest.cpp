// The effect editor frame headless: the title bar's layout and buttons, the program
// selector and its menu, the colour schemes painted, the knob, readout and meters of the
// mono-to-stereo editor, and changes made through them undone from the title bar.

#include "../quorvelle_EffectTestHelpers.h"
#include "../quorvelle_IconInkTestHelpers.h"
#include <quorvelle_effects/converters/quorvelle_MonoStereoAudioProcessorEditor.h>
#include <quorvelle_effects/lookandfeel/quorvelle_PluginLookAndFeel.h>
#include <quorvelle_effects/editor/quorvelle_ParamButton.h>
#include <quorvelle_effects/framework/quorvelle_ParameterControls.h>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    // GoogleTest builds a fresh fixture object for each test, so no test sees another's processor
    // or presets. What does outlive a test is reset by hand: the scripted callout answers, the
    // callout records and the colour scheme.
    class EffectEditorTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The callouts sit behind one shared object. An answer left over from an earlier test
            // would be taken by the next menu or question, and old records would upset the size
            // checks on menuTargets and warningsShown.
            TestCallouts::get().menuAnswers.clear();
            TestCallouts::get().menusShown.clear();
            TestCallouts::get().textAnswers.clear();
            TestCallouts::get().warningsShown.clear();
            TestCallouts::get().menuTargets.clear();
            TestCallouts::get().informationShown.clear();
            // The scheme reaches editors of other processors too, so it is not held by this fx
            // alone. It is put back to 0, the dark one, both before and after a test, because a
            // test that fails half way may leave it at 1.
            fx.setColourScheme (0);
        }

        void TearDown() override     { fx.setColourScheme (0); }

        // Declared before fx, so it is constructed first and destroyed last: the processor lives
        // wholly within the life of this folder.
        ScopedPresetsFolder presets { "#QMono Stereo" };
        MonoStereoAudioProcessor fx;

        std::unique_ptr<MonoStereoAudioProcessorEditor> openEditor()
        {
            // createEditor hands over a raw pointer that the caller owns. The cast gives access to
            // the knob, meters and title bar members; for an editor of another type it yields
            // null, which the callers' ASSERT_NE catches.
            auto* e = dynamic_cast<MonoStereoAudioProcessorEditor*> (fx.createEditor());
            return std::unique_ptr<MonoStereoAudioProcessorEditor> (e);
        }

        static juce::Colour pixel (juce::Component& c, int x, int y)
        {
            // Renders the component and its children into an image without a window. At scale 1 a
            // pixel of the image is a pixel of the component, so layout coordinates can be used
            // directly.
            auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
            return image.getPixelAt (x, y);
        }

        // Separators appear in the texts but get no entry in enabled, so the two lists have
        // different indices: in the program menu "Save" is text 4 but flag 2. Flags are appended,
        // so a caller that reuses its array must clear it first.
        static juce::StringArray itemTexts (const juce::PopupMenu& m, juce::Array<bool>* enabled = nullptr)
        {
            juce::StringArray texts;

            for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
            {
                auto& item = it.getItem();
                texts.add (item.isSeparator ? "---" : item.text + (item.isTicked ? " (ticked)" : ""));

                if (enabled != nullptr && ! item.isSeparator)
                    enabled->add (item.isEnabled);
            }

            return texts;
        }
    };
}

TEST_F (EffectEditorTest, TheTitleBarLaysOutItsPartsByTheThirdsOfItsWidth)
{
    QuorvelleAudioProcessorEditorTitlebar bar (fx);
    // The bar stands alone here, with no editor above it to inherit a look-and-feel from, so it is
    // given the dark one directly.
    bar.setLookAndFeel (&PluginLookAndFeelInstances::getInstance()->getScheme (0));
    bar.setSize (640, 36);

    struct Case { juce::Component* c; juce::Rectangle<int> expected; };
    // A third of 640 is 213, so the selector covers 213 to 426. The redo button ends at 201, 12
    // before it, and the A button starts at 438, 12 after it; both pairs of buttons are 40 apart.
    // The logo ends at the right edge, 531 + 109 = 640.
    const Case cases[] = {
        { &bar.menuButton, { 7, 8, 19, 19 } }, { &bar.undoButton, { 144, 9, 17, 17 } }, { &bar.redoButton, { 184, 9, 17, 17 } },
        { &bar.programSelector, { 213, 0, 213, 36 } }, { &bar.aButton, { 438, 9, 17, 17 } }, { &bar.bButton, { 478, 9, 17, 17 } },
        { &bar.logo, { 531, 0, 109, 36 } },
    };

    for (auto& c : cases)
        EXPECT_EQ (c.c->getBounds(), c.expected) << c.c->getName();

    EXPECT_EQ (bar.nameLabel.getX(), 33);
    // The name may take less room than it has, so just its limit is checked: it must not run under
    // the undo button, which starts at 144.
    EXPECT_LE (bar.nameLabel.getRight(), 144);

    // Narrow: no logo, the strips shrink to what is left.
    bar.setSize (120, 36);
    EXPECT_TRUE (bar.logo.getBounds().isEmpty());
    // A third of 120 is 40, which is where the selector starts.
    EXPECT_EQ (bar.programSelector.getBounds(), juce::Rectangle<int> (40, 0, 39, 36));
    bar.setLookAndFeel (nullptr);
}

TEST_F (EffectEditorTest, UndoRedoAndTheABButtonsFollowTheProcessor)
{
    QuorvelleAudioProcessorEditorTitlebar bar (fx);
    // Anything recorded while the processor was set up would keep undo enabled. With an empty
    // history the A/B switch below is the one thing there is to undo.
    fx.undoManager.clearUndoHistory();
    EXPECT_TRUE (pumpUntil ([&] { return ! bar.undoButton.isEnabled(); }));
    EXPECT_TRUE (bar.aButton.getToggleState());

    // B through its button: a switch that can be undone.
    bar.bButton.triggerClick();
    // triggerClick posts a message instead of clicking at once, so the message loop has to run
    // before the processor's state can change. The same holds for the other triggered clicks in
    // these tests.
    ASSERT_TRUE (pumpUntil ([&] { return fx.getABState() == 1; }));
    EXPECT_TRUE (bar.bButton.getToggleState());
    EXPECT_FALSE (bar.aButton.getToggleState());
    ASSERT_TRUE (pumpUntil ([&] { return bar.undoButton.isEnabled(); }));

    // Closes the transaction that holds the switch to B, so that nothing recorded later can join
    // it and be undone along with it.
    fx.undoManager.beginNewTransaction();
    bar.undoButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return fx.getABState() == 0; }));
    EXPECT_TRUE (bar.aButton.getToggleState());
    // Undo going dark again shows that the switch was a single step and that setting the buttons
    // back recorded no new action.
    ASSERT_TRUE (pumpUntil ([&] { return bar.redoButton.isEnabled() && ! bar.undoButton.isEnabled(); }));

    bar.redoButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return fx.getABState() == 1; }));
}

TEST_F (EffectEditorTest, TheColourSchemeMenuSwitchesEveryOpenEditorOfTheEffectAtOnce)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    // A second processor with its own editor shows that the choice goes beyond the instance whose
    // menu was used. The editor is declared after its processor and so is deleted before it.
    MonoStereoAudioProcessor another;
    auto second = std::unique_ptr<juce::AudioProcessorEditor> (another.createEditor());

    // Dark by default: the menu ticks "Dark".
    const auto texts = itemTexts (editor->titlebar->createMenu());
    EXPECT_EQ (texts, (juce::StringArray { "Colour Scheme", "---", "About..." }));
    // The iterator reads the menu it was given and keeps no copy, so the menu needs a variable
    // that outlives it.
    const auto menu = editor->titlebar->createMenu();
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    ASSERT_NE (it.getItem().subMenu, nullptr);
    EXPECT_EQ (itemTexts (*it.getItem().subMenu), (juce::StringArray { "Light", "Dark (ticked)" }));

    const auto dark = pixel (*editor, 300, 40);
    // The background runs from the first colour at the top to the second at the bottom of the
    // 206-pixel editor. At y = 40, just below the title bar, it is 40 / 206 = 0.19 of the way: red
    // goes from 29 towards 20 and is about 27. The tolerance of 2 covers rounding.
    const auto darkExpected = juce::Colour (0xff1d2131).interpolatedWith (juce::Colour (0xff141725), 40.0f / 206.0f);
    EXPECT_NEAR (dark.getRed(), darkExpected.getRed(), 2);
    EXPECT_NEAR (dark.getBlue(), darkExpected.getBlue(), 2);

    // Through the menu button and the menu's answer.
    TestCallouts::get().menuAnswers.push_back (3);
    editor->titlebar->menuButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return fx.getColourScheme() == 1; }));
    ASSERT_EQ (TestCallouts::get().menuTargets.size(), 1u);
    EXPECT_EQ (TestCallouts::get().menuTargets[0].target, &editor->titlebar->menuButton) << "hung from its button, not the mouse";
    ASSERT_TRUE (pumpUntil ([&] { return &editor->getLookAndFeel() == &PluginLookAndFeelInstances::getInstance()->getScheme (1); }));
    // No second wait: by the time the first editor has changed over, the other one must have done
    // so too.
    EXPECT_EQ (&second->getLookAndFeel(), &PluginLookAndFeelInstances::getInstance()->getScheme (1));

    const auto light = pixel (*editor, 300, 40);
    // The light gradient gets lighter downwards: red 216 towards 242 gives about 221 at this
    // height.
    const auto expected = juce::Colour (0xffd8d9dc).interpolatedWith (juce::Colour (0xfff2f3f4), 40.0f / 206.0f);
    EXPECT_NEAR (light.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (light.getBlue(), expected.getBlue(), 2);

    // The About item opens an information box; a dismissed menu does nothing.
    editor->titlebar->titlebarMenuFinished (1);
    EXPECT_EQ (TestCallouts::get().informationShown, juce::StringArray ("About...: We need an about box here"));
    EXPECT_TRUE (TestCallouts::get().warningsShown.isEmpty());
    // JUCE reports a menu closed without a choice as 0, so 0 must not be taken for an item; the
    // light scheme chosen above has to stay.
    editor->titlebar->titlebarMenuFinished (0);
    EXPECT_EQ (fx.getColourScheme(), 1);
}

TEST_F (EffectEditorTest, TheProgramSelectorStepsRoundAndOffersSaveAndDeleteOnlyForUserPresets)
{
    ProgramSelector selector (fx);
    selector.setSize (213, 36);
    EXPECT_EQ (selector.previousButton.getBounds(), juce::Rectangle<int> (20, 10, 15, 15));
    // The two arrows mirror each other: the next button ends at 193, leaving the same 20 pixels at
    // the right as the previous button has at the left.
    EXPECT_EQ (selector.nextButton.getBounds(), juce::Rectangle<int> (178, 10, 15, 15));
    EXPECT_EQ (selector.getDisplayedText(), "Mono Stereo Prog 1");

    // "Save as..." through the menu and the text question.
    TestCallouts::get().menuAnswers.push_back (2);
    TestCallouts::get().textAnswers.push_back ("Warm");
    // The event is built by hand and passed straight to the handler: a single click at (100, 18),
    // between the two arrow buttons. The result is checked without pumping, since the scripted
    // menu and question answer within the call.
    selector.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), { 100.0f, 18.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                         &selector, &selector, juce::Time::getCurrentTime(), { 100.0f, 18.0f }, juce::Time::getCurrentTime(), 1, false });
    ASSERT_EQ (fx.getNumPrograms(), 2);
    EXPECT_EQ (selector.getDisplayedText(), "Warm");
    ASSERT_EQ (TestCallouts::get().menuTargets.size(), 1u);
    EXPECT_EQ (TestCallouts::get().menuTargets[0].target, &selector) << "the menu hangs from the selector";
    EXPECT_EQ (TestCallouts::get().menuTargets[0].minimumWidth, 213);
    EXPECT_TRUE (presets.folder.getChildFile ("Warm.preset").existsAsFile());

    juce::Array<bool> enabled;
    const auto texts = itemTexts (selector.createMenu(), &enabled);
    EXPECT_EQ (texts, (juce::StringArray { "Mono Stereo Prog 1", "---", "Warm (ticked)", "---", "Save", "Save as...", "Delete",
                                           "---", "Show presets folder" }));
    // Six flags for the six real items. The last one depends on the build or platform having
    // something that can reveal a folder, so it is compared with the revealer itself and not with
    // a fixed value.
    EXPECT_EQ (enabled, (juce::Array<bool> { true, true, true, true, true, ProgramSelector::folderRevealer != nullptr }));

    // Moving the knob marks the program.
    fx.getRangedParameter (0)->setValueNotifyingHost (0.3f);
    ASSERT_TRUE (pumpUntil ([&] { return selector.getDisplayedText() == "Warm *"; }));

    // Next from the last wraps to the first; previous from the first to the last.
    selector.nextButton.triggerClick();
    // There are two programs and "Warm", index 1, is current, so one step on wraps to 0 and one
    // step back from 0 wraps to 1.
    ASSERT_TRUE (pumpUntil ([&] { return fx.getCurrentProgram() == 0; }));
    selector.previousButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return fx.getCurrentProgram() == 1; }));

    // On a factory program neither "Save" nor "Delete" is offered.
    selector.menuItemChosen (1000);
    enabled.clear();
    itemTexts (selector.createMenu(), &enabled);
    // With separators left out, flag 2 is "Save" and flag 4 is "Delete". "Save as..." lies between
    // them at 3.
    EXPECT_FALSE (enabled[2]);
    EXPECT_FALSE (enabled[4]);

    // Deleting the preset from the menu.
    selector.menuItemChosen (1001);
    selector.menuItemChosen (3);
    EXPECT_EQ (fx.getNumPrograms(), 1);
    EXPECT_FALSE (presets.folder.getChildFile ("Warm.preset").exists());
}

TEST_F (EffectEditorTest, SaveAsRefusesANameThatLeavesNoFileNameAndAsksAgain)
{
    ProgramSelector selector (fx);
    selector.setSize (213, 36);

    // Each refused name is answered with a warning and the question put again; the
    // last answer is taken, trimmed.
    const juce::StringArray refused { "", "   ", "#/:?", "..", ".hidden" };

    for (auto& name : refused)
        TestCallouts::get().textAnswers.push_back (name);

    TestCallouts::get().textAnswers.push_back ("  Warm ");
    selector.menuItemChosen (2);

    // One warning for each refusal, and an empty queue below: the six answers were used one by
    // one, five refused and the last accepted.
    EXPECT_EQ (TestCallouts::get().warningsShown.size(), refused.size()) << TestCallouts::get().warningsShown.joinIntoString ("\n");
    EXPECT_TRUE (TestCallouts::get().textAnswers.empty());
    ASSERT_EQ (fx.getNumPrograms(), 2);
    EXPECT_EQ (fx.getProgramName (1), "Warm");
    EXPECT_EQ (fx.getCurrentProgram(), 1);

    // Searches subfolders and lists directories and hidden files too, so a folder made from a
    // slash or a file such as ".hidden.preset" would be counted. Just the one accepted preset may
    // be there.
    const auto files = presets.folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no);
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFileName(), "Warm.preset");

    // Cancelled after a refusal: nothing more is made.
    TestCallouts::get().textAnswers.push_back ("");
    selector.menuItemChosen (2);
    EXPECT_EQ (fx.getNumPrograms(), 2);
    EXPECT_EQ (presets.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (EffectEditorTest, TheMonoStereoEditorPlacesItsKnobAndMetersAndItsChangesUndo)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 600);
    EXPECT_EQ (editor->getHeight(), 206);
    EXPECT_EQ (editor->titlebar->getBounds(), juce::Rectangle<int> (0, 0, 600, 36));
    ASSERT_EQ (editor->inputMeters.size(), 1);
    ASSERT_EQ (editor->outputMeters.size(), 2);

    // Meters in 14-pixel columns 20 from either edge, 10 below the title bar.
    EXPECT_EQ (editor->inputMeters[0]->getBounds(), juce::Rectangle<int> (22, 46, 10, 150));
    // The two output columns end 20 from the right edge, at 580: 552 to 566 for the first channel
    // and 566 to 580 for the second, each meter 2 pixels in.
    EXPECT_EQ (editor->outputMeters[1]->getBounds(), juce::Rectangle<int> (568, 46, 10, 150));
    EXPECT_EQ (editor->outputMeters[0]->getBounds(), juce::Rectangle<int> (554, 46, 10, 150));

    // The knob: a 70-pixel square in the middle, label above and readout below.
    ASSERT_NE (editor->gainKnob, nullptr);
    // The space between the scales runs from 64 to 522: a 100-pixel column in its middle.
    const auto knob = editor->gainKnob->getBounds();
    // The middle of 64 to 522 is 293, so the 100-pixel column runs from 243 to 343 and the square
    // from 258 to 328. Vertically it is centred on 121, the middle of the area from 36 to 206.
    EXPECT_EQ (knob, juce::Rectangle<int> (258, 86, 70, 70));
    auto* readout = editor->getReadoutFor (editor->gainKnob);
    auto* label = editor->getLabelFor (editor->gainKnob);
    ASSERT_TRUE (readout != nullptr && label != nullptr);
    EXPECT_EQ (label->getText(), "Gain");
    EXPECT_EQ (readout->getValueText(), "+0.00 dB");
    EXPECT_LE (label->getBottom(), knob.getY());
    EXPECT_GE (readout->getY(), knob.getBottom());

    // Turning the knob changes the gain; the title bar's undo takes it back.
    fx.undoManager.clearUndoHistory();
    // The synchronous notification calls the slider's listeners before setValue returns, so the
    // parameter can be read on the next line without pumping.
    editor->gainKnob->setValue (-12.0, juce::sendNotificationSync);
    EXPECT_NEAR (fx.getParameterValueInUnits (0), -12.0f, 1.0e-3f);
    ASSERT_TRUE (pumpUntil ([&] { return readout->getValueText() == "-12.00 dB"; }));
    // Waits until the change is in the history and its transaction is closed: there is something
    // to undo, yet the current transaction is empty. Clicking undo earlier could find nothing
    // recorded yet.
    ASSERT_TRUE (pumpUntil ([&] { return fx.undoManager.getNumActionsInCurrentTransaction() == 0 && fx.undoManager.canUndo(); }));

    editor->titlebar->undoButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (fx.getParameterValueInUnits (0)) < 1.0e-3f; }));
    EXPECT_NEAR (editor->gainKnob->getValue(), 0.0, 1.0e-3);

    // A typed value: the decibel conversion, silence included; out of range is limited.
    struct Case { const char* text; float dB; };
    // The unit may be typed along with the number. "-inf" becomes the bottom of the range, -100
    // dB, and 40 is held at the top, 6 dB.
    const Case cases[] = { { "-6.5 dB", -6.5f }, { "-inf", -100.0f }, { "40", 6.0f } };

    for (auto& c : cases)
    {
        readout->commitText (c.text);
        EXPECT_NEAR (fx.getParameterValueInUnits (0), c.dB, 1.0e-3f) << c.text;
    }

    EXPECT_EQ (readout->getValueText(), "+6.00 dB");
}

TEST_F (EffectEditorTest, MetersStandTenPixelsInsideTheAreaBelowTheTitleBarAtAnySize)
{
    // The title bar is at most 36 pixels high; without one the area is the whole editor.
    struct Case { bool withTitlebar; int height; int meterTop, meterHeight; };

    // The height left is the area less 10 at either end, and not below zero. With an editor 50
    // high the bar takes 36, and 14 - 20 gives 0. At 20 the bar fills the whole editor, so the
    // meter's top is 20 + 10 = 30, beyond its bottom edge.
    for (const auto& c : { Case { true, 206, 46, 150 }, Case { true, 50, 46, 0 }, Case { true, 20, 30, 0 },
                           Case { false, 206, 10, 186 }, Case { false, 15, 10, 0 } })
    {
        SCOPED_TRACE (juce::String (c.withTitlebar ? "title bar, " : "none, ") + juce::String (c.height));
        // A new editor for each case, since one that has lost its title bar can't serve a later
        // case that needs it.
        auto editor = openEditor();
        ASSERT_NE (editor, nullptr);

        if (! c.withTitlebar)
            editor->titlebar.reset();

        editor->setSize (600, c.height);
        editor->resized();   // setSize lays nothing out again when the size is the same

        EXPECT_EQ (editor->inputMeters[0]->getBounds(), juce::Rectangle<int> (22, c.meterTop, 10, c.meterHeight));
        EXPECT_EQ (editor->outputMeters[0]->getBounds(), juce::Rectangle<int> (554, c.meterTop, 10, c.meterHeight));
        EXPECT_EQ (editor->outputMeters[1]->getBounds(), juce::Rectangle<int> (568, c.meterTop, 10, c.meterHeight));
    }
}

TEST_F (EffectEditorTest, MetersShowTheMeasuredLevelsOverTheirRange)
{
    struct Case { float dB; float position; };
    // The position is the share of the range that is covered, (dB + 60) / 60, held between 0 and
    // 1: -30 gives 0.5, -90 stops at 0 and +6 at 1.
    const Case cases[] = { { 0.0f, 1.0f }, { -30.0f, 0.5f }, { -60.0f, 0.0f }, { -90.0f, 0.0f }, { 6.0f, 1.0f } };
    const juce::NormalisableRange<float> range (-60.0f, 0.0f);

    for (auto& c : cases)
        EXPECT_FLOAT_EQ (GainMeter::positionOf (c.dB, range), c.position) << c.dB;

    // Both meters read this variable through their callbacks, so assigning to it is like a new
    // measurement. It is declared before the meters and so outlives them.
    float level = -30.0f;
    GainMeter rising ([&] { return level; }, range, GainMeter::rising);
    GainMeter hanging ([&] { return level; }, { -30.0f, 0.0f }, GainMeter::hanging);
    rising.setSize (10, 100);
    hanging.setSize (10, 100);

    // The shared refresh reads the levels.
    ASSERT_TRUE (pumpUntil ([&] { return rising.getPosition() == 0.5f && hanging.getPosition() == 0.0f; }));
    // A rising bar fills from the bottom up to its position: at 0.5 of 100 pixels it covers the
    // lower 50.
    EXPECT_EQ (rising.getBarArea (rising.getPosition()), juce::Rectangle<float> (0, 50, 10, 50));
    // A hanging bar covers the part above its position. -30 dB is the bottom of its own range, so
    // the position is 0 and the bar fills the full height.
    EXPECT_EQ (hanging.getBarArea (hanging.getPosition()), juce::Rectangle<float> (0, 0, 10, 100));

    level = -6.0f;
    // (-6 + 60) / 60 = 0.9.
    ASSERT_TRUE (pumpUntil ([&] { return rising.getPosition() == 0.9f; }));

    GainMarks marks (&hanging);
    // The marks take their range from the meter they belong to: every 10 dB from its top, 0, down
    // to its bottom, -30.
    EXPECT_EQ (marks.levels, (juce::Array<float> { 0.0f, -10.0f, -20.0f, -30.0f }));
}

TEST_F (EffectEditorTest, TheEditorPaintsItsFrameInBothSchemes)
{
    struct Case { int scheme; const char* name; juce::uint32 line; juce::uint32 text; };
    // The colours are ARGB with partial alpha: 0x66 is 40 % and 0xcc is 80 %. What ends up on
    // screen therefore depends on the background, and the line is compared after blending.
    const Case cases[] = { { 0, "dark", 0x664dc3ff, 0xccffffff }, { 1, "light", 0x7a000000, 0xcc000000 } };

    for (auto& c : cases)
    {
        fx.setColourScheme (c.scheme);
        auto editor = openEditor();
        ASSERT_TRUE (pumpUntil ([&] { return &editor->getLookAndFeel() == &PluginLookAndFeelInstances::getInstance()->getScheme (c.scheme); }));
        EXPECT_EQ (editor->findColour (PluginLookAndFeel::lineColourId).getARGB(), c.line);
        EXPECT_EQ (editor->findColour (PluginLookAndFeel::textColourId).getARGB(), c.text);

        auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        const auto folder = juce::File ("/tmp/quorvelle-screenshots");
        folder.createDirectory();
        juce::PNGImageFormat png;
        juce::FileOutputStream out (folder.getChildFile (juce::String ("effect editor ") + c.name + ".png"));
        // A FileOutputStream on an existing file starts at its end. Without going back to 0 and
        // truncating, a second run would append its picture to the old one.
        out.setPosition (0);
        out.truncate();
        png.writeImageToStream (image, out);

        // The title bar's bottom line, over the background at its top.
        const auto background = image.getPixelAt (300, 2);
        const auto line = image.getPixelAt (300, 35);
        // Row 35 is the last of the 36-pixel title bar. In the dark scheme a background red of
        // about 29 under a line red of 77 at 40 % gives about 48. The tolerance allows for the
        // gradient between row 2 and row 35.
        const auto expectedLine = background.overlaidWith (juce::Colour (c.line));
        EXPECT_NEAR (line.getRed(), expectedLine.getRed(), 3) << c.name;
        EXPECT_NEAR (line.getBlue(), expectedLine.getBlue(), 3) << c.name;

        // Ink where the name, the program, the knob and the meters' scales are drawn.
        auto inkIn = [&] (juce::Rectangle<int> r)
        {
            // The top left pixel of the area serves as its background, so the area's corner must
            // be free of ink. The threshold of 0.15 in brightness is there to keep the background
            // gradient out of the count.
            const auto base = image.getPixelAt (r.getX(), r.getY());
            int n = 0;

            for (int y = r.getY(); y < r.getBottom(); ++y)
                for (int x = r.getX(); x < r.getRight(); ++x)
                    if (std::abs (image.getPixelAt (x, y).getBrightness() - base.getBrightness()) > 0.15f)
                        ++n;

            return n;
        };

        EXPECT_GT (inkIn (editor->titlebar->nameLabel.getBounds()), 30) << c.name;
        // 40 pixels are cut off at either side because the arrows lie within the outer 35; their
        // ink must not pass for the program's name.
        EXPECT_GT (inkIn (editor->titlebar->programSelector.getBounds().reduced (40, 4)), 30) << c.name;
        EXPECT_GT (quorvelle_test::countPixelsDrawnBy (*editor, *editor->gainKnob), 150) << c.name;
        EXPECT_GT (inkIn (editor->gainMarks[0]->getBounds()), 20) << c.name;
    }
}

TEST_F (EffectEditorTest, MetersRepaintOnlyTheStripTheirBarMovedOver)
{
    const juce::NormalisableRange<float> range (-60.0f, 0.0f);
    GainMeter vertical ([] { return 0.0f; }, range, GainMeter::rising);
    GainMeter horizontal ([] { return 0.0f; }, range, GainMeter::rising);
    vertical.setSize (10, 100);
    // The two meters are built alike and differ just in shape: the one that is wider than high
    // runs from left to right.
    horizontal.setSize (100, 10);

    // Edges 50 and 25 (vertical), 50 and 75 (horizontal), a pixel more on either side.
    EXPECT_EQ (vertical.getRepaintStrip (0.5f, 0.75f), juce::Rectangle<int> (0, 24, 10, 27));
    EXPECT_EQ (horizontal.getRepaintStrip (0.5f, 0.75f), juce::Rectangle<int> (49, 0, 27, 10));
    EXPECT_TRUE (GainMeter (nullptr, range, 0).getRepaintStrip (0.1f, 0.9f).isEmpty());   // no size yet

    // The range's skew is respected: halfway along the range with a skew of 0.5 is 0.5 to the
    // power 0.5, about 0.707, not 0.5.
    EXPECT_NEAR (GainMeter::positionOf (-30.0f, { -60.0f, 0.0f, 0.0f, 0.5f }), std::sqrt (0.5f), 1.0e-5f);
}

TEST_F (EffectEditorTest, TheEnableManagerFollowsTheParameterAndForgetsDeletedControls)
{
    ScopedPresetsFolder knobs { "#QFive Knobs" };
    FiveKnobEffect five;
    five.set (3, 0.0f);

    // Declared before the sliders, so it is still alive when they are destroyed at the end of the
    // test and has to cope with that as well.
    QuorvelleAudioProcessorEditor::EnableManager manager;
    // The Value shares ownership of its source by reference count, so the new source needs no
    // delete here.
    juce::Value delta (new ParameterValueSource (five.parameterState, "delta"));
    juce::Slider first;
    auto second = std::make_unique<juce::Slider>();
    manager.addComponent (first, delta);
    manager.addComponent (*second, delta);
    // The parameter is already 0 when the sliders are added and nothing changes afterwards, so
    // adding a control must itself apply the current state.
    EXPECT_FALSE (first.isEnabled());
    EXPECT_FALSE (second->isEnabled());

    // Both follow the parameter at once, from the host's side too.
    five.set (3, 1.0f);
    EXPECT_TRUE (first.isEnabled());
    EXPECT_TRUE (second->isEnabled());

    // The manager does not own the sliders. It must drop this one as it is deleted, or the
    // parameter change below would reach a destroyed component.
    second.reset();
    EXPECT_EQ (manager.getNumComponents(), 1);

    five.set (3, 0.0f);
    EXPECT_FALSE (first.isEnabled());
}

TEST_F (EffectEditorTest, ParamButtonsShowAndSetTheirParametersValue)
{
    ScopedPresetsFolder knobs { "#QFive Knobs" };
    FiveKnobEffect five;     // delta is 2 in the program "Full"
    ParamButton select ("Half", {}, false, five, 3, 1.0f, false);
    // The last argument makes the difference: a toggling button that is already on writes 0 when
    // clicked, while a selecting one writes its own value again. Each is lit while the parameter
    // equals its value, here 2, so just this one starts lit.
    ParamButton toggle ("Full", {}, false, five, 3, 2.0f, true);
    EXPECT_FALSE (select.getToggleState());
    EXPECT_TRUE (toggle.getToggleState());

    struct Step { ParamButton* button; float expected; bool selectOn, toggleOn; };
    const Step steps[] = { { &select, 1.0f, true, false }, { &select, 1.0f, true, false },   // selecting stays
                           { &toggle, 2.0f, false, true }, { &toggle, 0.0f, false, false },  // toggling flips
                           { &toggle, 2.0f, false, true } };

    // The order of the steps matters, as each starts from the value the one before left: the
    // fourth gives 0 because the third had set 2, and the fifth turns it on again.
    for (auto& s : steps)
    {
        s.button->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return std::abs (five.get (3) - s.expected) < 1.0e-4f; }));
        EXPECT_EQ (select.getToggleState(), s.selectOn);
        EXPECT_EQ (toggle.getToggleState(), s.toggleOn);
    }
}

TEST_F (EffectEditorTest, TheLogoShowsTwoShapesInTheSchemesInkAndOneInItsBlue)
{
    struct Case { int scheme; const char* name; juce::Colour ink; juce::Colour blue; };
    const Case cases[] = { { 0, "dark", juce::Colours::white, juce::Colour (0xff60bfed) },
                           { 1, "light", juce::Colour (0xff07070e), juce::Colour (0xff4196d2) } };

    for (auto& c : cases)
    {
        fx.setColourScheme (c.scheme);
        auto editor = openEditor();
        ASSERT_TRUE (pumpUntil ([&] { return &editor->getLookAndFeel() == &PluginLookAndFeelInstances::getInstance()->getScheme (c.scheme); }));

        const auto area = editor->titlebar->logo.getBounds();
        ASSERT_FALSE (area.isEmpty());
        // The snapshot is of the editor, cut to the logo's area, so the title bar's background is
        // in it. Its pixel (1, 1) is taken as bare ground.
        const auto image = editor->createComponentSnapshot (area, true, 1.0f);
        const auto ground = image.getPixelAt (1, 1);
        // The ink at 40 % as it looks on that ground: white over a red of about 29 gives about
        // 119.
        const auto faint = ground.overlaidWith (c.ink.withAlpha (0.4f));

        int blue = 0, inked = 0, other = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                // The sum of the differences in the three channels. A total below 12 counts as the
                // same colour, which leaves room for rounding and the slight background gradient.
                auto distance = [&] (juce::Colour q) { return std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                                                            + std::abs (p.getBlue() - q.getBlue()); };
                if (distance (c.blue) < 12)         ++blue;
                else if (distance (faint) < 12)     ++inked;
                else if (distance (ground) > 12)    ++other;
            }

        // Two rings at 40 % and a disc in the scheme's blue, with only their edges between.
        EXPECT_GT (blue, 150) << c.name;
        EXPECT_GT (inked, 300) << c.name;
        // Smoothed edges give colours that match none of the three. They must stay fewer than the
        // flat pixels, or the shapes would be in the wrong colours.
        EXPECT_LT (other, blue + inked) << c.name;
    }
}

TEST_F (EffectEditorTest, ControlNamesUseTheSchemesTextFontAtThirteenPointsInEitherScheme)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);

    const auto labelsOf = [] (juce::Component& root)
    {
        juce::Array<ParamLabel*> found;
        // A lambda can't call itself by name, so a std::function does. The walk goes down the
        // whole tree, since labels may sit inside nested components.
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                if (auto* l = dynamic_cast<ParamLabel*> (child))
                    found.add (l);

                walk (*child);
            }
        };
        walk (root);
        return found;
    };

    // The same editor goes through both schemes, so the labels must take up the new font when the
    // look-and-feel changes, not just when they are made.
    for (int scheme : { 0, 1 })
    {
        SCOPED_TRACE (scheme);
        fx.setColourScheme (scheme);
        auto& lf = PluginLookAndFeelInstances::getInstance()->getScheme (scheme);
        ASSERT_TRUE (pumpUntil ([&] { return &editor->getLookAndFeel() == &lf; }));
        // A JUCE font's height is not its size in points. withPointHeight turns the 13 into
        // points, so the label's height is compared with the converted one.
        const auto expected = lf.getTextFont (13.0f).withPointHeight (13.0f);

        const auto labels = labelsOf (*editor);
        // Without any labels the loop below would check nothing and the test would still pass.
        ASSERT_FALSE (labels.isEmpty());

        for (auto* l : labels)
        {
            EXPECT_FLOAT_EQ (l->getFont().getHeight(), expected.getHeight()) << l->getText();
            EXPECT_EQ (l->getFont().getTypefaceName(), expected.getTypefaceName()) << l->getText();
        }
    }

    // Under another look-and-feel a name keeps the font it was given.
    juce::LookAndFeel_V4 other;
    ParamLabel plain ({}, "Gain");
    plain.setFont (juce::Font (17.0f));
    plain.setLookAndFeel (&other);
    EXPECT_FLOAT_EQ (plain.getFont().getHeight(), 17.0f);
    plain.setLookAndFeel (nullptr);
}

TEST_F (EffectEditorTest, ControlsAddedToAPanelKeepTheirLabelReadoutAndAttachmentThere)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    // The panel belongs to this test and not to the editor: addAndMakeVisible does not take
    // ownership. It is therefore removed again before the test ends.
    juce::Component panel;
    editor->addAndMakeVisible (panel);

    // A box of the gain parameter on the panel, after the gain's knob in its section: it,
    // its label (the parameter's name) and a readout go there; the editor keeps the attachment, so the box follows the parameter.
    auto [box, attachment] = createParameterComboBox (fx, 0, { "Low", "Middle", "High" });
    ASSERT_NE (box, nullptr);
    // Kept because box is null once it has been moved into the editor, while the checks below
    // still need the control.
    auto* b = box.get();
    // Taken before the call, with the box then added at the end, so the comparison checks the
    // order as well: the section's earlier controls stay in front.
    auto expected = editor->getSectionComponents (0);
    expected.add (b);
    editor->addControlToSectionIn (panel, 0, std::move (box), std::move (attachment));
    EXPECT_EQ (b->getParentComponent(), &panel);
    EXPECT_EQ (editor->getSectionComponents (0), expected);
    auto* label = editor->getLabelFor (b);
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getParentComponent(), &panel);
    EXPECT_EQ (label->getText(), fx.getParameters()[0]->getName (100));
    // An attached JUCE label would follow its control about. This one is free, so
    // layoutInLowerHalf can place it by itself.
    EXPECT_EQ (label->getAttachedComponent(), nullptr);

    // (A box's attachment takes the value in units as the item index.)
    auto* gain = fx.getRangedParameter (0);
    // The host side takes values from 0 to 1, so 2 dB is converted first. Index 2 is the third
    // item, "High", and its id is 3 because ids start at 1.
    gain->setValueNotifyingHost (gain->convertTo0to1 (2.0f));
    EXPECT_TRUE (pumpUntil ([&] { return b->getSelectedId() == 3; })) << b->getSelectedId();

    auto* readout = new ParamReadout (fx, 0, juce::Justification::centred);
    editor->addReadoutTo (panel, b, readout);
    EXPECT_EQ (readout->getParentComponent(), &panel);
    EXPECT_EQ (editor->getReadoutFor (b), readout);

    // The lower half of a column, inset by 3, the label (5 in from the column's edge) and
    // the readout side by side above.
    struct Case { juce::Rectangle<int> area; int columnWidth; juce::Rectangle<int> control, name, value, areaAfter; };
    // First case: the column is x = 10 to 110 and its lower half starts at y = 60, so the control
    // is at (13, 63), 94 by 34. The 20-pixel label ends 2 above that half, at 58, and the readout
    // starts at the column's middle, 60. The second case has less than a column left and uses all
    // 60; the third shows sizes stopping at 0.
    const Case cases[] = {
        { { 10, 20, 300, 80 }, 100, { 13, 63, 94, 34 }, { 15, 38, 42, 20 }, { 60, 38, 42, 20 }, { 110, 20, 200, 80 } },
        { { 0, 0, 60, 81 },    100, { 3, 44, 54, 34 },  { 5, 19, 22, 20 },  { 30, 19, 22, 20 }, { 60, 0, 0, 81 } },
        { { 0, 0, 8, 10 },     100, { 3, 8, 2, 0 },     { 5, -17, 0, 20 },  { 4, -17, 0, 20 },  { 8, 0, 0, 10 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString());
        // A copy, because the layout call cuts the used column off the rectangle it is given: 300
        // wide from x = 10 becomes 200 wide from x = 110, ready for the next control.
        auto area = c.area;
        editor->layoutInLowerHalf (b, c.columnWidth, area);
        EXPECT_EQ (b->getBounds(), c.control);
        EXPECT_EQ (label->getBounds(), c.name);
        EXPECT_EQ (readout->getBounds(), c.value);
        EXPECT_EQ (area, c.areaAfter);
    }

    editor->removeChildComponent (&panel);
}
