// Dialogs of property rows: their geometry, the button row, the help strip, rows that
// edit the dialog by caption, and modal runs answered through the dialog seam.

#include "../quorvelle_LookAndFeelTestSupport.h"
#include "quorvelle_FakeMousePointer.h"

#include <ui/widgets/StandardDialogueBox.h>
#include <ui/widgets/PopupHelp.h>
#include <ui/properties/TextPropertyComp.h>
#include <ui/settings/RecordSyncDialogue.h>
#include <quorvelle_FakeAudioDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>

using namespace quorvelle_app_test;

namespace
{
    /** A dialog that keeps its values by caption and records what happened to it. */
    struct TestDialog  : public OkCancelDialogBox
    {
        // The captions go in as "Cancel", "OK", so button 0 cancels and button 1 confirms; the
        // tests press buttons by these indices.
        TestDialog (int columns, int rows, int width)
            : OkCancelDialogBox ("Test dialog", columns, rows, width, "Cancel", "OK") {}

        // Ends a modal run with 1, while closing ends it with 0. The counters tell a real button
        // press from a window that was merely hidden.
        void okPressed() override               { ++oks; exitModalState (1); }
        void closeButtonPressed() override      { ++closes; exitModalState (0); setVisible (false); }
        // Writes straight into the set that the tests also read and fill directly, with the
        // caption as the key. A value put there by a test reaches a row only when the row reads
        // again through getProperty.
        void setProperty (const juce::String& caption, const juce::var& v) override    { values.set (caption, v); }
        juce::var getProperty (const juce::String& caption) override                   { return values[caption]; }

        PropertyComp* findRow (const juce::String& name)    { return internalSelectable->propertySet->findProperty (name); }
        UIPropertySet& rows()                               { return *internalSelectable->propertySet; }
        // Changes the row count alone. The content keeps its old size until createButtons() builds
        // it again.
        void setRows (int r)                                { numRows = r; }
        // Looks up the current content on each call. createButtons() replaces the content, so a
        // pointer taken before a rebuild must not be used after it.
        DialogueContentPane* pane()                         { return dynamic_cast<DialogueContentPane*> (getContentComponent()); }

        juce::NamedValueSet values;
        int oks = 0, closes = 0;
    };

    struct ThreeButtons  : public StandardDialogueBox
    {
        // The same 8 × 12 grid of 50-pixel columns as the two-button dialog, so the button row is
        // again 412 pixels wide.
        ThreeButtons() : StandardDialogueBox ("Three", 8, 12, 50)  {}
        juce::StringArray getButtonNames() override     { return { "One", "Two", "Three" }; }
        // Keeps the order of the presses as well as their indices.
        void dialogButtonPressed (int i) override       { pressed.add (i); }
        void setProperty (const juce::String&, const juce::var&) override {}
        juce::var getProperty (const juce::String&) override    { return {}; }
        juce::Array<int> pressed;
    };

    struct WritingRow  : public PropertyComp
    {
        using PropertyComp::PropertyComp;
        // The only place that writes shown, so a new value in it proves that the row was
        // refreshed.
        void refresh() override     { shown = getValue(); }
        juce::var shown;
    };

    using StandardDialogueBoxTest = LookAndFeelTest;
}

TEST_F (StandardDialogueBoxTest, TheContentHoldsTheGridTheHelpStripAndTheButtonRow)
{
    // 8 columns of 50 pixels make a grid 400 wide, and 12 rows of 24 make it 288 high.
    TestDialog dialog (8, 12, 50);
    dialog.createButtons();
    auto* pane = dialog.pane();
    ASSERT_NE (pane, nullptr);

    // The grid's 400 plus a 6-pixel margin on each side.
    EXPECT_EQ (pane->getBounds().getWidth(), 412);
    // 58 pixels more than the grid: 4 above it, 4 below it, 20 for the help strip and 30 for the
    // buttons. The strip therefore starts at 4 + 288 + 4 = 296 and the buttons at 316.
    EXPECT_EQ (pane->getHeight(), 346);
    EXPECT_EQ (pane->propertyPanel.getBounds(), juce::Rectangle<int> (6, 4, 400, 288));
    EXPECT_EQ (pane->getHelpArea(), juce::Rectangle<int> (0, 296, 412, 20));
    EXPECT_EQ (pane->buttonHolder.getBounds(), juce::Rectangle<int> (0, 316, 412, 30));

    // Cancel on the left, OK on the right, sharing the width with a 1-pixel gap.
    ASSERT_EQ (pane->buttonHolder.buttons.size(), 2);
    EXPECT_EQ (pane->buttonHolder.buttons[0]->getName(), "Cancel");
    // The buttons start at y = 1, which leaves the top pixel row for a line. Across, 206 + 1 + 205
    // = 412, so the left button takes the odd pixel.
    EXPECT_EQ (pane->buttonHolder.buttons[0]->getBounds(), juce::Rectangle<int> (0, 1, 206, 29));
    EXPECT_EQ (pane->buttonHolder.buttons[1]->getBounds(), juce::Rectangle<int> (207, 1, 205, 29));

    // A second build after changing the grid replaces the content.
    juce::Component::SafePointer<juce::Component> oldPane (pane);
    dialog.setRows (4);
    dialog.createButtons();
    // The safe pointer turns null when its component is deleted, so this shows that the old
    // content was destroyed and not just detached.
    EXPECT_EQ (oldPane.getComponent(), nullptr);
    // 4 × 24 + 58 = 154; the 58 pixels around the grid don't depend on the row count.
    EXPECT_EQ (dialog.pane()->getHeight(), 4 * 24 + 58);
}

TEST_F (StandardDialogueBoxTest, ThreeButtonsShareTheRowAndReportTheirIndex)
{
    ThreeButtons dialog;
    dialog.createButtons();
    auto* pane = dynamic_cast<DialogueContentPane*> (dialog.getContentComponent());
    ASSERT_NE (pane, nullptr);
    auto& buttons = pane->buttonHolder.buttons;

    // Two 1-pixel gaps leave 410 of the 412 pixels, which don't divide by three: 137 + 1 + 137 + 1
    // + 136. The gaps fall at x = 137 and x = 275.
    const int xs[] = { 0, 138, 276 }, widths[] = { 137, 137, 136 };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (buttons[i]->getX(), xs[i]);
        EXPECT_EQ (buttons[i]->getWidth(), widths[i]);
    }

    // The gap lines are drawn in the contrast of the container colour.
    const auto image = paintComponent (pane->buttonHolder, juce::Colours::transparentBlack);
    // x = 137 is the gap between the first two buttons. The next check takes the line along the
    // top, and the last one a point inside the first button, where the transparent background must
    // still show.
    EXPECT_GT (image.getPixelAt (137, 15).getAlpha(), 200);
    EXPECT_GT (image.getPixelAt (50, 0).getAlpha(), 200);
    EXPECT_EQ (image.getPixelAt (50, 2).getAlpha(), 0) << describe (image.getPixelAt (50, 2));

    // triggerClick() only posts a message, so nothing is recorded until the dispatch loop below
    // has run. Pressing the last button first shows that the order of the clicks is kept.
    buttons[2]->triggerClick();
    buttons[0]->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (dialog.pressed, juce::Array<int> ({ 2, 0 }));
}

TEST_F (StandardDialogueBoxTest, RowsEditTheDialogByTheirTranslatedCaption)
{
    TestDialog dialog (8, 2, 50);
    // The row needs the selection of the property set it will join, so it is made from
    // dialog.rows(). The test hands the raw pointer to addProperty and doesn't delete it.
    auto* row = new WritingRow (PropertyID ("Level"), "Sets the level$levelhelp", dialog.rows().selection);
    dialog.rows().addProperty (row, 0, 0, 8);
    dialog.rows().addTextProperty (PropertyID ("Notes"), {}, 0, 1, 8, 2.0f, 1, juce::Colours::black, juce::Colours::white);
    // Comes after the rows are added, because this call builds the content that the refresh below
    // walks through.
    dialog.createButtons();

    // Setting the row's value must end in the dialog's setProperty under the row's name, with no
    // call from the test in between.
    row->setValue (0.25);
    EXPECT_DOUBLE_EQ ((double) dialog.values["Level"], 0.25);

    // These writes bypass the rows, which still hold the earlier values (0.25 for "Level") until
    // the refresh makes them read through getProperty again.
    dialog.values.set ("Notes", "Written by the dialog");
    dialog.values.set ("Level", 0.75);
    StandardDialogueBox::refreshDialogPropertyComps (dialog.getContentComponent());
    EXPECT_DOUBLE_EQ ((double) row->shown, 0.75);

    // The text editor is the first child of the text row, so its text is what the user would see,
    // not just what the dialog stores.
    auto* notes = dynamic_cast<TextComp*> (dialog.findRow ("Notes")->getChildComponent (0));
    ASSERT_NE (notes, nullptr);
    EXPECT_EQ (notes->getText(), "Written by the dialog");

    // Anything else is left alone.
    juce::Label label;
    // Neither a component that isn't dialog content nor a null pointer has rows to refresh; both
    // calls simply have to return.
    StandardDialogueBox::refreshDialogPropertyComps (&label);
    StandardDialogueBox::refreshDialogPropertyComps (nullptr);
}

TEST_F (StandardDialogueBoxTest, TheHelpStripShowsTheVisiblePartOfTheTooltipUnderTheMouse)
{
    FakeMousePointer mouse;
    TestDialog dialog (8, 2, 50);
    auto* row = new WritingRow (PropertyID ("Level"), "Adds a new marker$markerslistadd", dialog.rows().selection);
    dialog.rows().addProperty (row, 0, 0, 8);
    dialog.createButtons();
    auto* pane = dialog.pane();

    // A child of the row without a tooltip of its own: the row's is found above it.
    juce::Component inner;
    row->addAndMakeVisible (inner);

    struct Case { juce::Component* under; const char* shown; };
    juce::Component outside;
    // The cases with text come first, so the empty ones also show that the strip drops its old
    // text once the mouse has left the row.
    const Case cases[] = { { &inner, "Adds a new marker" }, { row, "Adds a new marker" },
                           { &outside, "" }, { pane, "" }, { nullptr, "" } };

    for (const auto& c : cases)
    {
        mouse.underMouse = c.under;
        // Called directly in place of waiting for the timer, so each case is settled at once.
        pane->timerCallback();
        EXPECT_EQ (pane->getShownHelpText(), juce::String (c.shown));
    }

    // The last case left no component under the mouse, so the row has to be put back first.
    // getHelpText() keeps the whole tooltip, and only the shown text is cut at the "$".
    mouse.underMouse = row;
    pane->timerCallback();
    EXPECT_EQ (pane->getHelpText(), "Adds a new marker$markerslistadd");

    // A tooltip without "$" shows whole; the PC form of its mark-up is shown.
    auto* plain = new WritingRow (PropertyID ("Other"), "Press <pc>CTRL</pc><mac>COMMAND</mac>+C", dialog.rows().selection);
    dialog.rows().addProperty (plain, 0, 1, 8);
    // Builds the content again so that the new row is in it. The pane pointer from above is stale
    // from here on, hence the fresh dialog.pane() calls.
    dialog.createButtons();
    mouse.underMouse = plain;
    dialog.pane()->timerCallback();
    // The text inside the pc tags stays without its tags, and the mac part goes completely.
    EXPECT_EQ (dialog.pane()->getShownHelpText(), "Press CTRL+C");
}

namespace quorvelle_StandardDialogueBoxTest
{
    /** The application's commands, as far as the help strip asks: "Zoom in" on the
        cursor-up key.
    */
    struct ZoomCommands  : public juce::ApplicationCommandTarget
    {
        ZoomCommands()
        {
            // Registration has to come before the key: the key mappings accept a key only for a
            // command the manager already knows.
            manager.registerAllCommandsForTarget (this);
            manager.getKeyMappings()->addKeyPress (zoomIn, juce::KeyPress (juce::KeyPress::upKey));
        }

        juce::ApplicationCommandTarget* getNextCommandTarget() override     { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override    { ids.add (zoomIn); }
        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override
        {
            // The short name "Zoom in" is what a tooltip writes between its "%%" marks.
            info.setInfo ("Zoom in", "Zooms in", "View", 0);
        }
        // Does nothing, since these tests only look up the command's key and never invoke it.
        bool perform (const InvocationInfo&) override                        { return true; }

        static constexpr juce::CommandID zoomIn = 0x2345;
        juce::ApplicationCommandManager manager;
    };

    /** Gives the pop-up help, where help texts find the application's commands, another
        command manager for as long as the object lives.
    */
    struct ScopedHelpCommands
    {
        // The old manager is read in the initialiser list, before the body replaces it; the other
        // way round, the destructor would put back the wrong one.
        explicit ScopedHelpCommands (const juce::ApplicationCommandManager* m)
            : previous (PopupHelp::getInstance().getCommandManager())
        {
            PopupHelp::getInstance().setCommandManager (m);
        }

        ~ScopedHelpCommands()   { PopupHelp::getInstance().setCommandManager (previous); }

        // Not owned; it is only kept to be put back.
        const juce::ApplicationCommandManager* previous;
    };
}

TEST_F (StandardDialogueBoxTest, TheHelpStripShowsTheKeyOfTheCommandATooltipNames)
{
    quorvelle_StandardDialogueBoxTest::ZoomCommands commands;
    // Declared after commands and so destroyed before it. The pop-up help gets its old manager
    // back while this one still exists, and is never left with a dangling pointer.
    quorvelle_StandardDialogueBoxTest::ScopedHelpCommands installed (&commands.manager);
    FakeMousePointer mouse;
    TestDialog dialog (8, 2, 50);
    // Two steps meet in this tooltip: the name between the "%%" marks becomes the key in square
    // brackets, and the part from the "$" on is cut off.
    auto* row = new WritingRow (PropertyID ("Zoom"), "Zoom in %%Zoom in%%$horizontalzoomin", dialog.rows().selection);
    dialog.rows().addProperty (row, 0, 0, 8);
    dialog.createButtons();
    mouse.underMouse = row;
    dialog.pane()->timerCallback();

    // Built from JUCE's own description of the key, so the test doesn't depend on how JUCE words
    // it.
    const auto key = juce::KeyPress (juce::KeyPress::upKey).getTextDescription().toUpperCase();
    EXPECT_EQ (dialog.pane()->getShownHelpText(), "Zoom in [" + key + "]");

    // The action's name is matched whatever its case.
    auto* other = new WritingRow (PropertyID ("Other"), "Zoom %%zoom IN%% now", dialog.rows().selection);
    dialog.rows().addProperty (other, 0, 1, 8);
    dialog.createButtons();
    mouse.underMouse = other;
    dialog.pane()->timerCallback();
    EXPECT_EQ (dialog.pane()->getShownHelpText(), "Zoom [" + key + "] now");
}

TEST_F (StandardDialogueBoxTest, AModalRunIsAnsweredThroughTheSeamAndEscapeOnlyHides)
{
    TestDialog dialog (4, 2, 50);

    // OK: the confirming button.
    responder.dialogAnswers.push_back ([] (juce::Component& c)
    {
        auto& d = dynamic_cast<TestDialog&> (c);
        d.pane()->buttonHolder.buttons[1]->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return 1;
    });

    EXPECT_EQ (dialog.runModal(), 1);
    EXPECT_EQ (dialog.oks, 1);
    EXPECT_EQ (dialog.closes, 0);
    // One entry for each run, holding the dialog's title.
    ASSERT_EQ (responder.dialogsRun.size(), 1u);
    EXPECT_EQ (responder.dialogsRun[0], "Test dialog");

    // Cancel closes.
    dialog.pane()->buttonHolder.buttons[0]->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (dialog.closes, 1);

    // Escape hides the window without pressing anything; the run gives 0.
    dialog.setVisible (true);
    // The call goes through juce::Component, where keyPressed is public whatever access the
    // derived classes give it.
    EXPECT_TRUE (static_cast<juce::Component&> (dialog).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (dialog.isVisible());
    // Both counters stay at 1 from the earlier presses, so Escape reached neither button handler.
    EXPECT_EQ (dialog.closes, 1);
    EXPECT_EQ (dialog.oks, 1);
    // No second answer was pushed, and the result is the same 0 that closing gives.
    EXPECT_EQ (dialog.runModal(), 0);
}

TEST_F (StandardDialogueBoxTest, ARecordSyncDialogueWithoutAnOutputDeviceSaysItNeedsOne)
{
    // Shared with the fake device type. Registering the type opens nothing, so the first dialogue
    // finds no output device.
    auto setup = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
    quorvelle_engine::DeviceManager engineDevices;
    auto& devices = engineDevices.deviceManager;
    devices.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (setup));

    const juce::String needsOutput ("This process requires at least one active audio output device");

    RecordSyncDialogue withoutDevice (engineDevices);
    EXPECT_EQ (withoutDevice.message, needsOutput);

    // The one "Help" row spans the 12 × 7 grid and shows the message.
    auto* pane = dynamic_cast<DialogueContentPane*> (withoutDevice.getContentComponent());
    ASSERT_NE (pane, nullptr);
    // 612 × 226 by the same sums as before: 6 pixels on each side of the grid and 58 above and
    // below it.
    EXPECT_EQ (pane->getWidth(), 12 * 50 + 12);
    EXPECT_EQ (pane->getHeight(), 7 * 24 + 58);
    ASSERT_EQ (pane->propertyPanel.getNumChildComponents(), 1);
    auto* row = dynamic_cast<TextPropertyComp*> (pane->propertyPanel.getChildComponent (0));
    ASSERT_NE (row, nullptr);
    // The row takes all 7 × 24 = 168 pixels of height and leaves 2 of the grid's 600 pixels free
    // on each side.
    EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (2, 0, 596, 168));
    EXPECT_EQ (dynamic_cast<TextComp*> (row->getChildComponent (0))->getText(), needsOutput);

    // Every update replaces the message while there is no device.
    withoutDevice.message = "Measured";
    withoutDevice.refreshContent();
    EXPECT_EQ (withoutDevice.message, needsOutput);

    // With an open device the message keeps its text.
    devices.setCurrentAudioDeviceType (quorvelle_test::FakeAudioIODeviceType::typeName, false);
    // No inputs, two outputs, no saved state and no fallback device. An empty string means that
    // the device was opened.
    ASSERT_EQ (devices.initialise (0, 2, nullptr, false), juce::String());
    // A precondition for what follows: without an output device the next dialogue would take the
    // other message.
    ASSERT_TRUE (RecordSyncDialogue::hasAudioOutputDevice (devices));

    // A new dialogue, because the starting message is chosen in the constructor, and the first one
    // was built without a device.
    RecordSyncDialogue withDevice (engineDevices);
    EXPECT_TRUE (withDevice.message.startsWith ("Make sure your audio system is setup to loop the output")) << withDevice.message;
    withDevice.message = "A delay of 4 milliseconds was detected.";
    withDevice.refreshContent();
    EXPECT_EQ (withDevice.message, "A delay of 4 milliseconds was detected.");
    devices.closeAudioDevice();
}
