// The Keyboard Shortcuts page over the application's command manager: its layout, the
// presets of its reset menu, saving and loading key-mapping files, and the key tree.

#include "../../commands/quorvelle_ScriptTestSupport.h"
#include "../../quorvelle_XTestSupport.h"

#include <ui/settings/KeySettingsPanel.h>
#include <ui/settings/ArrangeableTreeView.h>
#include <ui/settings/ScriptEditor.h>
#include <ui/settings/SettingsPanel.h>
#include <ui/LookAndFeelInstances.h>

#include <BinaryData.h>

using namespace quorvelle_app_test;

namespace
{
    class KeySettingsPanelTest  : public ScriptAppTest
    {
    protected:
        juce::KeyPressMappingSet& keys()    { return *(*app)->getCommandManager().getKeyMappings(); }

        static juce::KeyPress key (const char* description)
        {
            return QuorvelleCommandManager::keyPressFromDescription (description);
        }

        static constexpr juce::CommandID startStopPlay = 0xdfa6e9d, record = (juce::CommandID) 0xc8466c51,
                                         cut = 0x00018242, jumpForwards = 0x3c5aeb6a;

        /** The mapping rows of the editor's tree, by command. */
        static std::map<juce::CommandID, juce::TreeViewItem*> rowsOf (MacroKeyMappingEditorComponent& editor)
        {
            std::map<juce::CommandID, juce::TreeViewItem*> rows;
            auto* root = editor.getTree().getRootItem();

            for (int c = 0; root != nullptr && c < root->getNumSubItems(); ++c)
            {
                auto* category = root->getSubItem (c);

                for (int i = 0; i < category->getNumSubItems(); ++i)
                {
                    auto* row = category->getSubItem (i);
                    rows[(juce::CommandID) row->getUniqueName().upToFirstOccurrenceOf ("_id", false, false).getIntValue()] = row;
                }
            }

            return rows;
        }

        /** The buttons a command's row shows, in order: its keys' boxes by their texts, and
            the add button, which has none.
        */
        static juce::Array<juce::Button*> buttonsOf (MacroKeyMappingEditorComponent& editor, juce::CommandID id)
        {
            juce::Array<juce::Button*> buttons;
            const auto rows = rowsOf (editor);

            // The tree holds the row's own component inside one of its own.
            if (const auto found = rows.find (id); found != rows.end())
                if (auto* holder = editor.getTree().getItemComponent (found->second))
                    for (auto* row : holder->getChildren())
                        for (auto* child : row->getChildren())
                            if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->isVisible())
                                buttons.add (b);

            return buttons;
        }

        static std::unique_ptr<juce::XmlElement> presetXml (const char* resource)
        {
            int size = 0;
            auto* data = BinaryData::getNamedResource (resource, size);
            return data != nullptr ? juce::parseXML (juce::String::fromUTF8 (data, size)) : nullptr;
        }
    };
}

TEST_F (KeySettingsPanelTest, TheSettingsScreenOffersThePage)
{
    const auto pages = SettingsPanel::createStandardPages();
    int found = 0;

    for (auto& page : pages)
        found += dynamic_cast<KeySettingsPanel*> (page.get()) != nullptr ? 1 : 0;

    EXPECT_EQ (found, 1);
}

TEST_F (KeySettingsPanelTest, TheButtonRowSharesEightHundredPixelsAndNothingGoesNegative)
{
    KeySettingsPanel page;

    struct Case { int width, height, buttonWidth, rowEnd; };
    const Case cases[] = { { 1000, 600, 133, 804 }, { 812, 600, 133, 804 }, { 312, 400, 50, 306 }, { 10, 30, 0, 6 } };

    for (auto& c : cases)
    {
        page.setSize (c.width, c.height);
        EXPECT_EQ (page.getResetButton().getWidth(), c.buttonWidth) << c.width;
        EXPECT_EQ (page.getShowScriptTreeButton().getRight(), c.rowEnd) << c.width;
        EXPECT_GE (page.getEditor().getWidth(), 0);
        EXPECT_GE (page.getEditor().getHeight(), 0);
        EXPECT_LE (page.getEditor().getWidth(), 800);
    }

    EXPECT_TRUE (page.getShowScriptEditorButton().isEnabled());
    EXPECT_TRUE (page.getShowScriptTreeButton().isEnabled());
}

TEST_F (KeySettingsPanelTest, TheScriptEditorAndTheScriptTreeShowAndHideAndShareTheSpace)
{
    KeySettingsPanel page;
    page.setSize (1300, 700);
    EXPECT_FALSE (page.getScriptEditor().isVisible());
    EXPECT_FALSE (page.getScriptTreeFrame().isVisible());
    EXPECT_EQ (page.getEditor().getWidth(), 800);

    page.getShowScriptEditorButton().triggerClick();
    page.getShowScriptTreeButton().triggerClick();
    quorvelle_test::pumpMessageLoop (30);

    auto& settings = UserSettings::getInstance();
    EXPECT_EQ (settings.getString ("scriptEditorVisible"), "1");
    EXPECT_EQ (settings.getString ("scriptTreeEditorVisible"), "1");
    EXPECT_TRUE (page.getScriptEditor().isVisible());
    EXPECT_TRUE (page.getEditorResizer().isVisible());

    // 1100 wide with the tree: 300 for its frame (296 drawn), 800 for the editors; the
    // script editor takes 0.2 of the free height below the key tree.
    const int free = (700 - 12 - 30) - 4;
    const int editorH = juce::roundToInt (free * 0.2f);
    EXPECT_EQ (page.getScriptTreeFrame().getBounds(), juce::Rectangle<int> (810, 6, 296, free));
    EXPECT_EQ (page.getScriptEditor().getBounds(), juce::Rectangle<int> (6, free + 10 - editorH, 800, editorH - 4));
    EXPECT_EQ (page.getEditor().getBounds(), juce::Rectangle<int> (6, 6, 800, free - editorH));
    EXPECT_EQ (page.getEditorResizer().getBottom(), page.getScriptEditor().getY());

    // Stored shares out of range, or no number at all, are clamped.
    for (auto [text, share] : { std::pair<const char*, float> { "0.95", 0.8f }, { "abc", 0.1f } })
    {
        settings.setString ("scriptEditorHeight", text);
        page.resized();
        EXPECT_EQ (page.getScriptEditor().getHeight(), juce::roundToInt (free * share) - 4) << text;
    }

    // The macros menu's "Custom Menu" shows the tree arranged on the page.
    juce::ValueTree entry ("MACRO");
    entry.setProperty ("commandID", startStopPlay, nullptr);
    page.getScriptTree().tree.appendChild (entry, nullptr);
    juce::PopupMenu menu;
    MacrosManager::MenuItems items;
    getMacros().addMacrosToMenu (menu, items);
    bool found = false;

    for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
        if (it.getItem().text == "Custom Menu" && it.getItem().subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu); sub.next();)
                found = found || sub.getItem().text == "Start/stop playing";

    EXPECT_TRUE (found);

    // Two more clicks put everything back.
    page.getShowScriptEditorButton().triggerClick();
    page.getShowScriptTreeButton().triggerClick();
    quorvelle_test::pumpMessageLoop (30);
    EXPECT_FALSE (page.getScriptEditor().isVisible());
    EXPECT_FALSE (page.getEditorResizer().isVisible());
    EXPECT_FALSE (page.getScriptTreeFrame().isVisible());
    EXPECT_EQ (settings.getString ("scriptEditorVisible"), "0");
    EXPECT_EQ (page.getEditor().getBounds(), juce::Rectangle<int> (6, 6, 800, free));
}

TEST_F (KeySettingsPanelTest, TheResetMenuAppliesAPresetOnlyAfterTheQuestion)
{
    KeySettingsPanel page;
    page.setSize (900, 600);
    ASSERT_EQ (keys().findCommandForKeyPress (key ("spacebar")), startStopPlay);

    // Cancelled at the question: nothing changes.
    responder.menuAnswers.push_back (2);
    responder.okCancelAnswers.push_back (false);
    page.getResetButton().triggerClick();
    quorvelle_test::pumpMessageLoop (50);
    EXPECT_EQ (keys().findCommandForKeyPress (key ("spacebar")), startStopPlay);
    ASSERT_FALSE (responder.boxes.empty());
    EXPECT_EQ (responder.boxes.back().title, "Set All Key Mappings");

    // "Clear all mappings" confirmed: no command keeps a key.
    responder.menuAnswers.push_back (2);
    responder.okCancelAnswers.push_back (true);
    page.getResetButton().triggerClick();
    quorvelle_test::pumpMessageLoop (50);
    EXPECT_TRUE (keys().getKeyPressesAssignedToCommand (startStopPlay).isEmpty());

    // The 'Ableton Live' style: the defaults, then F9 records and R no longer does.
    ASSERT_TRUE (page.applyPreset (4));
    EXPECT_EQ (keys().findCommandForKeyPress (key ("F9")), record);
    EXPECT_NE (keys().findCommandForKeyPress (key ("R")), record);
    EXPECT_EQ (keys().findCommandForKeyPress (key ("spacebar")), startStopPlay);

    ASSERT_TRUE (page.applyPreset (1));
    EXPECT_EQ (keys().findCommandForKeyPress (key ("R")), record);
}

TEST_F (KeySettingsPanelTest, EachPresetAppliesWholeOverTheDefaultsWithItsKeysReadForThisKeyboard)
{
    KeySettingsPanel page;
    page.setSize (900, 600);
    auto& commands = (*app)->getCommandManager();

    // Each preset's rows as its menu item gives them, and a few of its keys as this page
    // shows them: "command" is Ctrl here, "ctrl" and "option" are Alt.
    struct Shown { juce::CommandID id; const char* text; };
    struct Case { int item; const char* resource; int mappings, unmappings, unknownCommands; std::vector<Shown> shown; };
    const Case cases[] = {
        { 3, "AlternativeMAC_quorvellekeys", 48, 72, 0,
          { { 0x6dbd1d66, "F3" }, { 0x5cd37bbe, "escape" }, { 0x003559fe, "ctrl + Y" }, { 0x7329f065, "ctrl + alt + 1" },
            { (juce::CommandID) 0xf9706c92, "cursor down" }, { (juce::CommandID) 0xc8466c51, "shift + R" } } },
        { 4, "LiveMAC_quorvellekeys", 15, 93, 0,
          { { (juce::CommandID) 0xc8466c51, "F9" }, { (juce::CommandID) 0xeae8d30d, "ctrl + F" }, { (juce::CommandID) 0xe1fc0459, "cursor up" },
            { (juce::CommandID) 0xf9706c92, "shift + +" }, { 0x448de9e7, "ctrl + E" } } },
        { 5, "SteinbergMAC_quorvellekeys", 31, 94, 4,
          { { (juce::CommandID) 0xbc1eda60, "alt + P" }, { 0x448de9e7, "alt + X" }, { (juce::CommandID) 0x84bf4749, "return" },
            { 0x7329f065, "1" }, { (juce::CommandID) 0xc8466c51, "numpad *" } } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.resource);
        const auto xml = presetXml (c.resource);
        ASSERT_NE (xml, nullptr);

        // A preset replaces whatever the mappings are: start from none at all.
        keys().clearAllKeyPresses();
        responder.boxes.clear();
        responder.menuAnswers.push_back (c.item);
        responder.okCancelAnswers.push_back (true);
        page.getResetButton().triggerClick();
        quorvelle_test::pumpMessageLoop (50);
        ASSERT_EQ (responder.boxes.size(), 1u) << responder.boxes.back().message;   // the question only
        EXPECT_EQ (responder.boxes[0].title, "Set All Key Mappings");

        int mappings = 0, unmappings = 0, unknown = 0;

        for (auto* row : xml->getChildIterator())
        {
            const auto id = (juce::CommandID) (juce::uint32) row->getStringAttribute ("commandId").getHexValue32();
            const auto k = key (row->getStringAttribute ("key").toRawUTF8());
            SCOPED_TRACE (row->toString (juce::XmlElement::TextFormat().singleLine()));
            ASSERT_TRUE (k.isValid());

            if (row->hasTagName ("MAPPING"))
            {
                ++mappings;
                EXPECT_EQ (keys().findCommandForKeyPress (k), id);
                continue;
            }

            ASSERT_TRUE (row->hasTagName ("UNMAPPING"));
            ++unmappings;

            if (auto* info = commands.getCommandForID (id))
            {
                // Every row takes away a key the command has by default, and it is gone.
                EXPECT_TRUE (info->defaultKeypresses.contains (k));
                EXPECT_FALSE (keys().getKeyPressesAssignedToCommand (id).contains (k));
            }
            else
            {
                ++unknown;
            }
        }

        EXPECT_EQ (mappings, c.mappings);
        EXPECT_EQ (unmappings, c.unmappings);
        EXPECT_EQ (unknown, c.unknownCommands);

        // The keys the page shows for a few commands, as typed on this keyboard.
        for (auto& shown : c.shown)
        {
            juce::StringArray texts;

            for (auto& k : keys().getKeyPressesAssignedToCommand (shown.id))
                texts.add (page.getEditor().getDescriptionForKeyPress (k));

            EXPECT_TRUE (texts.contains (shown.text)) << shown.text << " not among " << texts.joinIntoString (", ");
        }
    }
}

TEST_F (KeySettingsPanelTest, EachDefaultKeyShowsInABoxAsItIsTypedHere)
{
    auto* instances = LookAndFeelInstances::getInstance();
    instances->createLookAndFeels();
    KeySettingsPanel page;
    page.setSize (900, 3600);   // tall enough for every row of every category
    quorvelle_test::pumpMessageLoop (100);

    // What each row shows, the add button as "": "command" is Ctrl here, "ctrl" and
    // "option" are Alt; the media keys keep their names.
    struct Case { juce::CommandID id; juce::StringArray shown; };
    const Case cases[] = {
        { startStopPlay,                     { "spacebar", "alt + spacebar", "play" } },   // four keys: three boxes, no add button
        { (juce::CommandID) 0x8268b050,      { "ctrl + Q", "" } },                         // quit: its key fixed, still shown
        { (juce::CommandID) 0xc43a10fc,      { "ctrl + shift + alt + R", "" } },
        { (juce::CommandID) 0xe1fc0459,      { "alt + cursor up", "" } },
        { 0x5f82198f,                        { "ctrl + shift + S", "" } },
        { (juce::CommandID) 0xce3e7534,      { "alt + `", "" } },
        { (juce::CommandID) 0xb06685ab,      { "delete", "backspace", "" } },
        { (juce::CommandID) 0x9a6b55a6,      { "" } },    // "option + #2013" is a key of another keyboard
    };

    auto& editor = page.getEditor();

    for (auto& c : cases)
    {
        juce::StringArray names;

        for (auto* b : buttonsOf (editor, c.id))
            names.add (b->getName());

        EXPECT_EQ (names.joinIntoString ("|"), c.shown.joinIntoString ("|")) << juce::String::toHexString ((int) c.id);
    }

    // No row shows a key without its text: only the add button, last, has none.
    for (auto& [id, row] : rowsOf (editor))
    {
        const auto buttons = buttonsOf (editor, id);
        const int keysShown = juce::jmin (3, keys().getKeyPressesAssignedToCommand (id).size());
        ASSERT_EQ (buttons.size(), keysShown < 3 ? keysShown + 1 : 3) << juce::String::toHexString ((int) id);

        for (int i = 0; i < keysShown; ++i)
            EXPECT_TRUE (buttons[i]->getName().isNotEmpty()) << juce::String::toHexString ((int) id);
    }

    // The fixed key of "Quit the application" is drawn in a box, as the others are: its
    // edge differs from the row beside it, in both schemes.
    for (bool light : { false, true })
    {
        instances->setLightColourScheme (light);
        page.sendLookAndFeelChange();
        const auto buttons = buttonsOf (editor, (juce::CommandID) 0x8268b050);
        ASSERT_FALSE (buttons.isEmpty());
        const auto box = page.getLocalArea (buttons[0], buttons[0]->getLocalBounds());
        const auto image = page.createComponentSnapshot (box.expanded (6));
        const int y = image.getHeight() / 2;
        const auto edge = image.getPixelAt (6, y), inside = image.getPixelAt (8, y), beside = image.getPixelAt (2, y);
        EXPECT_GT (std::abs (edge.getPerceivedBrightness() - beside.getPerceivedBrightness()), 0.08f) << light;
        EXPECT_NE (inside, beside) << light;
    }

    instances->setLightColourScheme (false);
}

TEST_F (KeySettingsPanelTest, SavedKeyMappingsComeBackAndABadFileChangesNothing)
{
    KeySettingsPanel page;

    // Unchanged, the differences are an empty document.
    const auto diff = temp.folder.getChildFile ("plain.txt");
    ASSERT_TRUE (page.saveKeyMappings (diff, false));
    const auto written = diff.withFileExtension (".quorvellekeys");
    ASSERT_TRUE (written.existsAsFile());
    auto xml = juce::parseXML (written);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KEYMAPPINGS");
    EXPECT_EQ (xml->getStringAttribute ("basedOnDefaults"), "1");
    EXPECT_EQ (xml->getNumChildElements(), 0);

    // A changed set saved complete loads back exactly.
    keys().removeKeyPress (key ("spacebar"));
    keys().addKeyPress (startStopPlay, key ("F13"));
    const auto complete = temp.folder.getChildFile ("all.quorvellekeys");
    ASSERT_TRUE (page.saveKeyMappings (complete, true));
    EXPECT_EQ (juce::parseXML (complete)->getStringAttribute ("basedOnDefaults"), "0");

    keys().resetToDefaultMappings();
    const bool loaded = page.loadKeyMappings (complete);
    quorvelle_test::pumpMessageLoop (30);
    ASSERT_TRUE (loaded) << (responder.boxes.empty() ? juce::String() : responder.boxes.back().message);
    EXPECT_EQ (keys().findCommandForKeyPress (key ("F13")), startStopPlay);
    EXPECT_EQ (keys().findCommandForKeyPress (key ("spacebar")), 0);

    // Not XML, not a key-mapping document, or one that gives a key to two commands once
    // read with this keyboard ("ctrl" and "option" are both Alt): a warning that says
    // why, and the mappings stay as the complete file left them.
    struct Case { const char* text; const char* reason; };
    const Case cases[] = {
        { "<KEYMAPPINGS", "" },
        { "<SOMETHING/>", "not a key-mapping document" },
        { "<KEYMAPPINGS basedOnDefaults=\"1\"><MAPPING commandId=\"36d8e4\" key=\"ctrl + F13\"/>"
          "<MAPPING commandId=\"18242\" key=\"option + F13\"/></KEYMAPPINGS>", "is given to two commands" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto bad = temp.folder.getChildFile ("bad.quorvellekeys");
        ASSERT_TRUE (bad.replaceWithText (c.text));
        responder.boxes.clear();
        EXPECT_FALSE (page.loadKeyMappings (bad));
        quorvelle_test::pumpMessageLoop (50);
        ASSERT_EQ (responder.boxes.size(), 1u);
        EXPECT_EQ (responder.boxes[0].title, "Key Mappings");
        EXPECT_TRUE (responder.boxes[0].message.startsWith ("There was an error trying to load this file.."));
        EXPECT_TRUE (responder.boxes[0].message.contains (c.reason)) << responder.boxes[0].message;
        EXPECT_EQ (keys().findCommandForKeyPress (key ("F13")), startStopPlay);
        EXPECT_EQ (keys().findCommandForKeyPress (key ("spacebar")), 0);
        EXPECT_EQ (keys().findCommandForKeyPress (key ("alt + F13")), 0);
    }

    // Rows of commands that do not exist are passed over; the rest loads.
    const auto partly = temp.folder.getChildFile ("partly.quorvellekeys");
    ASSERT_TRUE (partly.replaceWithText ("<KEYMAPPINGS basedOnDefaults=\"1\">"
                                         "<MAPPING commandId=\"12345678\" key=\"F14\"/>"
                                         "<MAPPING commandId=\"dfa6e9d\" key=\"F15\"/></KEYMAPPINGS>"));
    EXPECT_TRUE (page.loadKeyMappings (partly));
    EXPECT_EQ (keys().findCommandForKeyPress (key ("F15")), startStopPlay);
    EXPECT_EQ (keys().findCommandForKeyPress (key ("F14")), 0);
}

TEST_F (KeySettingsPanelTest, TheTreeListsProtectsAndReassignsKeysThroughTheSeam)
{
    KeySettingsPanel page;
    page.setSize (900, 600);
    auto& editor = page.getEditor();
    const auto rows = rowsOf (editor);

    EXPECT_EQ (rows.count (jumpForwards), 0u);
    ASSERT_EQ (rows.count (cut), 1u);
    EXPECT_TRUE (editor.isCommandReadOnly (cut));
    EXPECT_EQ (editor.getDescriptionForKeyPress (juce::KeyPress (0x123002)), "MCU User Switch B");
    EXPECT_EQ (editor.getDescriptionForKeyPress (juce::KeyPress (0x123010)), "AlphaTrack F8");
    EXPECT_EQ (editor.getKeyEntryMessage (key ("spacebar")), "Key: spacebar\n\n(Currently assigned to \"Start/stop playing\")");

    // A key another command has: asked first; refused leaves it, "Re-assign" moves it.
    responder.okCancelAnswers.push_back (false);
    EXPECT_FALSE (editor.assignKey (record, -1, key ("spacebar"), false));
    EXPECT_EQ (keys().findCommandForKeyPress (key ("spacebar")), startStopPlay);
    EXPECT_EQ (responder.boxes.back().title, "Change key-mapping");

    responder.okCancelAnswers.push_back (true);
    EXPECT_TRUE (editor.assignKey (record, -1, key ("spacebar"), false));
    EXPECT_EQ (keys().findCommandForKeyPress (key ("spacebar")), record);

    // The key-entry window records the key pressed; OK assigns it in the key's place.
    responder.dialogAnswers.push_back ([] (juce::Component& window)
    {
        window.keyPressed (juce::KeyPress (juce::KeyPress::F16Key));
        return 1;
    });

    const auto before = keys().getKeyPressesAssignedToCommand (record);
    ASSERT_GE (before.size(), 2);
    EXPECT_TRUE (editor.enterKey (record, 0));
    const auto after = keys().getKeyPressesAssignedToCommand (record);
    ASSERT_EQ (after.size(), before.size());
    EXPECT_EQ (after[0], juce::KeyPress (juce::KeyPress::F16Key));
    EXPECT_EQ (after[1], before[1]);

    // The key menu's "Remove this key-mapping".
    responder.menuAnswers.push_back (2);
    editor.showKeyMenu (record, 0);
    EXPECT_EQ (keys().findCommandForKeyPress (juce::KeyPress (juce::KeyPress::F16Key)), 0);
}

TEST_F (KeySettingsPanelTest, ThePagePaintsItsTreeAndButtonsInBothSchemes)
{
    auto* instances = LookAndFeelInstances::getInstance();
    instances->createLookAndFeels();

    for (bool light : { false, true })
    {
        instances->setLightColourScheme (light);
        KeySettingsPanel page;
        page.setSize (900, 500);
        page.getEditor().getTree().getRootItem()->getSubItem (0)->setOpen (true);
        quorvelle_test::pumpMessageLoop (100);   // the tree makes its rows' components on its next update
        auto image = page.createComponentSnapshot (page.getLocalBounds());
        saveScreenshot (image, juce::String ("keyboard shortcuts page ") + (light ? "Light" : "Default"));

        // The first category's rows carry text: the tree's area is not one flat colour,
        // and the button row is drawn over the page background.
        const auto tree = page.getEditor().getBounds().removeFromTop (80);
        const auto& editor = page.getEditor();
        const auto background = image.getPixelAt (editor.getRight() - 3, editor.getBottom() - 3);
        EXPECT_GT (countPixelsUnlike (image, tree, background, 40), 100) << light;
        EXPECT_GT (countPixelsUnlike (image, page.getSaveButton().getBounds(), background, 40), 50) << light;

        // Key buttons of a read-only command are there but disabled.
        std::function<int (juce::Component&)> countDisabledButtons = [&] (juce::Component& c)
        {
            int n = 0;

            for (auto* child : c.getChildren())
            {
                if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && ! button->isEnabled() && button->isVisible())
                    ++n;

                n += countDisabledButtons (*child);
            }

            return n;
        };

        // "Quit the application" is in view: its key and its add button.
        EXPECT_EQ (countDisabledButtons (page.getEditor()), 2) << light;
    }

    instances->setLightColourScheme (false);
}
