// The Keyboard Shortcuts page over the application's command manager: its layout, the
// presets of its reset menu, saving and loading key-mapping files, and the key tree.

#include "../../commands/quorvelle_ScriptTestSupport.h"
#include "../../quorvelle_XTestSupport.h"

#include <ui/settings/KeySettingsPanel.h>
#include <ui/settings/ArrangeableTreeView.h>
#include <ui/settings/ScriptEditor.h>
#include <ui/settings/SettingsPanel.h>
#include <ui/LookAndFeelInstances.h>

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
    pumpMessagesFor (30);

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
    pumpMessagesFor (30);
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
    pumpMessagesFor (50);
    EXPECT_EQ (keys().findCommandForKeyPress (key ("spacebar")), startStopPlay);
    ASSERT_FALSE (responder.boxes.empty());
    EXPECT_EQ (responder.boxes.back().title, "Set All Key Mappings");

    // "Clear all mappings" confirmed: no command keeps a key.
    responder.menuAnswers.push_back (2);
    responder.okCancelAnswers.push_back (true);
    page.getResetButton().triggerClick();
    pumpMessagesFor (50);
    EXPECT_TRUE (keys().getKeyPressesAssignedToCommand (startStopPlay).isEmpty());

    // The 'Ableton Live' style: the defaults, then F9 records and R no longer does.
    ASSERT_TRUE (page.applyPreset (4));
    EXPECT_EQ (keys().findCommandForKeyPress (key ("F9")), record);
    EXPECT_NE (keys().findCommandForKeyPress (key ("R")), record);
    EXPECT_EQ (keys().findCommandForKeyPress (key ("spacebar")), startStopPlay);

    ASSERT_TRUE (page.applyPreset (1));
    EXPECT_EQ (keys().findCommandForKeyPress (key ("R")), record);
}

TEST_F (KeySettingsPanelTest, SavedKeyMappingsComeBackAndABadFileLeavesTheDefaults)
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
    pumpMessagesFor (30);
    ASSERT_TRUE (loaded) << (responder.boxes.empty() ? juce::String() : responder.boxes.back().message);
    EXPECT_EQ (keys().findCommandForKeyPress (key ("F13")), startStopPlay);
    EXPECT_EQ (keys().findCommandForKeyPress (key ("spacebar")), 0);

    // Not XML, or not a key-mapping document: a warning; the second leaves the defaults.
    struct Case { const char* text; bool defaults; };
    for (auto c : { Case { "<KEYMAPPINGS", false }, Case { "<SOMETHING/>", true } })
    {
        const auto bad = temp.folder.getChildFile ("bad.quorvellekeys");
        ASSERT_TRUE (bad.replaceWithText (c.text));
        responder.boxes.clear();
        EXPECT_FALSE (page.loadKeyMappings (bad));
        pumpMessagesFor (50);
        ASSERT_EQ (responder.boxes.size(), 1u) << c.text;
        EXPECT_EQ (responder.boxes[0].title, "Key Mappings");
        EXPECT_TRUE (responder.boxes[0].message.startsWith ("There was an error trying to load this file.."));

        if (c.defaults)
        {
            EXPECT_EQ (keys().findCommandForKeyPress (key ("spacebar")), startStopPlay);
        }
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
        pumpMessagesFor (100);   // the tree makes its rows' components on its next update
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
