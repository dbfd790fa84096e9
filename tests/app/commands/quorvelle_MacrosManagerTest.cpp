/*
 * Drives the macro library through a real command manager and checks what comes out of it: the
 * saved XML, the registered commands and keys, the menus, the script results and the messages
 * shown to the user. Each test builds a QuorvelleCommandManager, takes the MacrosManager from it
 * and edits the macro tree directly, so a change has to travel from the tree to commands, key
 * mappings and disk. Inner scopes matter: leaving one destroys the manager, which is when a
 * changed library has to be on disk for the next reader. Messages and delayed saves arrive through
 * the message loop, so tests run it briefly before looking. The fixture's responder queues the
 * answers to questions and records boxes and bubbles, which pile up until a test clears them.
 */
#include "quorvelle_CommandsTestSupport.h"

#include <commands/MacrosManager.h>
#include <commands/QuorvelleCommandManager.h>

#include <set>

using namespace quorvelle_app_test;

namespace
{
    using MacrosManagerTest = CommandManagerTest;

    // Sets only the command id; JUCE's constructor leaves the rest at its defaults, such as a
    // direct invocation with no originating component. An id of 0 stands for a script that no
    // command started.
    juce::ApplicationCommandTarget::InvocationInfo invocationOf (juce::CommandID id)
    {
        return juce::ApplicationCommandTarget::InvocationInfo (id);
    }
}

TEST_F (MacrosManagerTest, AFirstStartHasOneUntitledMacroThatQuittingWritesToTheLibrary)
{
    const auto file = MacrosManager::getLibraryFile();
    // The test means something only from an empty start: a library left by an earlier run would be
    // loaded in place of the untitled macro.
    ASSERT_FALSE (file.exists());

    {
        QuorvelleCommandManager manager;
        auto& macros = manager.getMacrosManager();
        ASSERT_EQ (macros.getUserMacros().getNumChildren(), 1);
        // User macro ids start at 16384 and count upwards, so the next ones created are 16385 and
        // 16386.
        EXPECT_EQ ((int) macros.getUserMacros().getChild (0)["commandID"], 16384);

        auto* info = manager.getCommandForID (16384);
        ASSERT_NE (info, nullptr);
        EXPECT_EQ (info->shortName, "Untitled Macro");
        EXPECT_EQ (info->categoryName, "Macros");
        // With true the list also holds the default actions, and the user macros come after them;
        // with false it holds the user macros alone.
        EXPECT_EQ (macros.getAllCommands (true).getLast(), 16384);
        EXPECT_EQ (macros.getAllCommands (false), juce::Array<juce::CommandID> ({ 16384 }));
    }

    // The manager went with the scope above, so this reads what its destruction left on disk. No
    // macro was edited, yet a first start still has to produce the file.
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("MACROS"));
    ASSERT_EQ (xml->getNumChildElements(), 1);
    EXPECT_EQ (xml->getChildElement (0)->getIntAttribute ("commandID"), 16384);
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_NE (UserSettings::getInstance().getSettingElement ("userMacros"), nullptr);
}

TEST_F (MacrosManagerTest, TheLibraryComesBackAsItWasSavedAndKeepsTheCommandsInStep)
{
    juce::CommandID second = 0;

    {
        QuorvelleCommandManager manager;
        auto& macros = manager.getMacrosManager();
        auto first = macros.getUserMacros().getChild (0);
        first.setProperty ("name", "Count & <go>", nullptr);
        // Line breaks, quotes, ampersands and angle brackets all have a meaning in XML. A raw line
        // break in an attribute is read back as a space, so the text survives only if the writer
        // escapes it.
        first.setProperty ("script", "var counted = 1;\r\nvar text = \"a \\\"quoted\\\" line\";", nullptr);
        // The message loop has not run since the name was set, so the command's name has to follow
        // the tree within setProperty itself.
        EXPECT_EQ (manager.getCommandForID (16384)->shortName, "Count & <go>");

        second = macros.createNewMacro();
        EXPECT_EQ (second, 16385);
        EXPECT_EQ (manager.getCommandForID (second)->categoryName, "Macros");
        EXPECT_EQ (macros.createNewMacro(), 16386);

        // A removed macro takes its command and keys with it; its id is free again.
        manager.getKeyMappings()->addKeyPress (16386, juce::KeyPress (juce::KeyPress::F14Key));
        // Children 0, 1 and 2 hold ids 16384, 16385 and 16386, so index 2 is the macro that was
        // just given F14.
        macros.getUserMacros().removeChild (2, nullptr);
        EXPECT_EQ (manager.getCommandForID (16386), nullptr);
        // JUCE returns 0 for a key that no command owns, so a mapping left behind by the removed
        // macro would show here as 16386.
        EXPECT_EQ (manager.getKeyMappings()->findCommandForKeyPress (juce::KeyPress (juce::KeyPress::F14Key)), 0);
    }

    // Built only after the first manager has gone, so what it knows can come only from the saved
    // file.
    QuorvelleCommandManager manager;
    auto& macros = manager.getMacrosManager();
    ASSERT_EQ (macros.getUserMacros().getNumChildren(), 2);
    EXPECT_EQ (macros.getMacroName (16384), "Count & <go>");
    EXPECT_EQ (macros.getMacro (16384)["script"].toString(), "var counted = 1;\r\nvar text = \"a \\\"quoted\\\" line\";");
    EXPECT_EQ (manager.getCommandForID (second)->shortName, "Untitled Macro");
    // The file holds 16384 and 16385, so 16386 is handed out again: the id of the removed macro
    // was not remembered as used.
    EXPECT_EQ (macros.createNewMacro(), 16386);

    // The saved script runs, and its command reports success; a broken one fails.
    EXPECT_TRUE (macros.perform (invocationOf (16384)));
    // Macro runs and runScript share one set of script variables, so the value set by the macro is
    // visible here. Had it not run, the script would call the unknown function notRun and return
    // an error text; an empty string means success.
    EXPECT_EQ (macros.runScript ("if (counted != 1) notRun();", invocationOf (0)), "");
    macros.getMacro (16384).setProperty ("script", "this is not a script", nullptr);
    EXPECT_FALSE (macros.perform (invocationOf (16384)));
    // An id that belongs to no macro makes perform return false, just as a broken script does.
    EXPECT_FALSE (macros.perform (invocationOf (0x7654321)));
}

// The manager stays alive to the end of the test, so the file that is read must come from the save
// a change triggers and not from the one at shutdown.
TEST_F (MacrosManagerTest, AScriptChangeSavesTheLibrarySoonAfterwards)
{
    QuorvelleCommandManager manager;
    const auto file = MacrosManager::getLibraryFile();
    manager.getMacrosManager().getMacro (16384).setProperty ("script", "var saved = 2;", nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    // Reads the file while the manager still exists. The dispatch loop above gave the delayed save
    // 50 ms to happen; without it the new script might not be on disk yet.
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("script"), "var saved = 2;");
}

TEST_F (MacrosManagerTest, AnUnreadableLibraryIsKeptAsideAndLogged)
{
    const auto file = MacrosManager::getLibraryFile();

    struct Case { const char* name; juce::String text; };
    // Three different ways to be unreadable: text that ends inside an attribute, well-formed XML
    // with the wrong root element, and 200000 nested elements. The last would cost code that
    // recurses once per level as many stack frames, so it has to be turned away before that.
    const Case cases[] = {
        { "not XML",          "<MACROS><MACRO name=\"half" },
        { "another document", "<COLOURS><MACRO commandID=\"16384\" name=\"x\"/></COLOURS>" },
        { "nested too deep",  juce::String::repeatedString ("<MACROS>", 200000) + juce::String::repeatedString ("</MACROS>", 200000) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share one log, so an error line from the case before would otherwise satisfy
        // the check below.
        clearLog();
        ASSERT_TRUE (file.replaceWithText (c.text));

        {
            QuorvelleCommandManager manager;
            // A damaged library gives the same start as a missing one: a single untitled macro
            // with id 16384.
            EXPECT_EQ (manager.getMacrosManager().getUserMacros().getNumChildren(), 1);
            EXPECT_EQ (manager.getMacrosManager().getMacroName (16384), "Untitled Macro");
        }

        bool logged = false;

        for (auto& line : log->getLines())
            logged = logged || (line.startsWith ("*** ERROR: ") && line.contains ("ScriptLibrary.xml"));

        EXPECT_TRUE (logged);

        // Copies from earlier cases may still be in the folder, so a match by name proves little.
        // The loop below looks for a copy with exactly this case's text.
        const auto aside = file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "ScriptLibrary*.corrupt");
        ASSERT_FALSE (aside.isEmpty());
        bool kept = false;

        for (auto& f : aside)
            kept = kept || f.loadFileAsString() == c.text;

        EXPECT_TRUE (kept);
        // The scope above has ended, so the damaged text has been replaced at the original path by
        // a library that parses.
        EXPECT_TRUE (juce::parseXML (file) != nullptr);

        // The user is told, with the names of the damaged file and of the copy kept.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        // The manager is already destroyed here, so the notice has to reach the user even when its
        // manager is short-lived.
        ASSERT_FALSE (responder.boxes.empty());
        EXPECT_EQ (responder.boxes.back().title, "Macro Library");
        EXPECT_TRUE (responder.boxes.back().message.contains (file.getFullPathName()));
        EXPECT_TRUE (responder.boxes.back().message.contains (".corrupt"));
        // Boxes add up over the cases; emptying them makes back() in the next round belong to that
        // round.
        responder.boxes.clear();
    }
}

TEST_F (MacrosManagerTest, AMacroFileGetsAFreeIdAndOnlyTheKeysNoCommandUses)
{
    QuorvelleCommandManager manager;
    auto& macros = manager.getMacrosManager();
    // Remembers who owns the key before the import, so the check afterwards can tell whether the
    // import took it over.
    const auto leftPane = manager.getKeyMappings()->findCommandForKeyPress (
        QuorvelleCommandManager::keyPressFromDescription ("ctrl + shift + L"));

    // The file brings an id of its own, 5, and two keys parted by a bar. The id is not used: 16384
    // is taken by the untitled macro, so the import becomes 16385. Of the keys, F13 is bound, and
    // the other stays with its present owner.
    auto tree = juce::ValueTree::fromXml ("<MACRO name=\"Imported\" script=\"var imported = 1;\" commandID=\"5\""
                                          " key=\"ctrl + shift + L|F13\"/>");
    ASSERT_TRUE (macros.addMacroFromFile (tree).wasOk());

    EXPECT_EQ (macros.getMacroName (16385), "Imported");
    EXPECT_EQ (manager.getCommandForID (16385)->categoryName, "Macros");
    EXPECT_EQ (manager.getKeyMappings()->findCommandForKeyPress (juce::KeyPress (juce::KeyPress::F13Key)), 16385);
    EXPECT_EQ (manager.getKeyMappings()->findCommandForKeyPress (
                   QuorvelleCommandManager::keyPressFromDescription ("ctrl + shift + L")), leftPane);

    // No name at all gets the untitled name; a present empty name stays empty.
    ASSERT_TRUE (macros.addMacroFromFile (juce::ValueTree ("MACRO")).wasOk());
    // Reads the property and not getMacroName, so the untitled name must really be stored in the
    // tree and not just shown as a substitute.
    EXPECT_EQ (macros.getMacro (16386)["name"].toString(), "Untitled Macro");

    // A tree of another type and an invalid, empty tree are refused with the same message, and
    // neither leaves a macro behind.
    EXPECT_EQ (macros.addMacroFromFile (juce::ValueTree ("MACROS")).getErrorMessage(),
               "The file didn't contain a valid script");
    EXPECT_EQ (macros.addMacroFromFile ({}).getErrorMessage(), "The file didn't contain a valid script");
    // One untitled macro plus the two accepted imports; the two refusals add nothing.
    EXPECT_EQ (macros.getUserMacros().getNumChildren(), 3);
}

TEST_F (MacrosManagerTest, ImportingSaysWhatCameInOrWhyNot)
{
    QuorvelleCommandManager manager;
    auto& macros = manager.getMacrosManager();
    // The capitals in the extension are deliberate test data: this file must be accepted like one
    // with the lower-case extension.
    const auto good = temp.folder.getChildFile ("Good.QuorvelleScript");
    const auto text = temp.folder.getChildFile ("Notes.txt");
    const auto broken = temp.folder.getChildFile ("Broken.quorvellescript");
    ASSERT_TRUE (good.replaceWithText ("<MACRO name=\"Good\" script=\"var good = 1;\"/>"));
    // The content is a proper macro element, so only the .txt extension can be the reason it is
    // refused.
    ASSERT_TRUE (text.replaceWithText ("<MACRO name=\"Text\"/>"));
    ASSERT_TRUE (broken.replaceWithText ("not xml at all"));

    // Importing asks its question and reports its result through the message loop, so nothing can
    // be checked until it has run for a while.
    auto pump = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); };

    // One answer per question, queued before the import starts because the question is answered
    // while the loop runs.
    responder.okCancelAnswers.push_back (true);
    macros.importMacroFiles ({ good });
    pump();
    ASSERT_EQ (responder.bubbles.size(), 1u);
    EXPECT_EQ (responder.bubbles[0].text, "Imported script");
    EXPECT_EQ (macros.getMacroName (16385), "Good");
    ASSERT_EQ (responder.boxes.size(), 1u);   // the question before the import
    responder.boxes.clear();

    responder.okCancelAnswers.push_back (true);
    // Only the good file gets as far as a question, so one queued answer is enough for three
    // files. The other two fail and are counted together in one warning, hence "2 Scripts".
    macros.importMacroFiles ({ good, text, broken });
    pump();
    ASSERT_EQ (responder.boxes.size(), 2u);
    EXPECT_EQ (responder.boxes[0].title, "Import Script");
    // Drops the question, which leaves the warning at index 0 and makes the sizes below count from
    // there.
    responder.boxes.erase (responder.boxes.begin());
    EXPECT_EQ (responder.boxes[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (responder.boxes[0].title, "Unable to Import 2 Scripts");
    EXPECT_EQ (responder.boxes[0].message, "The file didn't contain a valid script");
    // The same file imported twice gives a second macro with the next id, 16386; the equal name
    // does not merge them.
    EXPECT_EQ (macros.getMacroName (16386), "Good");   // the good one still came in
    EXPECT_EQ (macros.getUserMacros().getNumChildren(), 3);

    macros.importMacroFiles ({ broken });
    pump();
    // The warning kept from the previous import plus one new box: a file that cannot be read
    // raises no question first.
    ASSERT_EQ (responder.boxes.size(), 2u);
    EXPECT_EQ (responder.boxes[1].title, "Unable to Import Script");

    macros.importMacroFiles ({});
    pump();
    // The first bubble is from the very first import and the second from this empty one, so the
    // mixed import in between reported by box alone.
    ASSERT_EQ (responder.bubbles.size(), 2u);
    EXPECT_EQ (responder.bubbles[1].text, "Imported 0 scripts");
}

TEST_F (MacrosManagerTest, ADroppedScriptIsShownAndComesInWithItsKeysOnlyWhenTheUserAgrees)
{
    QuorvelleCommandManager manager;
    auto& macros = manager.getMacrosManager();
    const auto file = temp.folder.getChildFile ("Keys.quorvellescript");
    ASSERT_TRUE (file.replaceWithText ("<MACRO name=\"Keyed\" script=\"Quorvelle.quit();\" key=\"F13|F14\"/>"));
    auto& keys = *manager.getKeyMappings();
    const juce::KeyPress f13 (juce::KeyPress::F13Key), f14 (juce::KeyPress::F14Key);
    const int before = macros.getUserMacros().getNumChildren();

    // Answers are used in the order the questions come: first whether to import, then whether to
    // bind the keys. The count in questions shows that a refusal ends the dialogue before the
    // second one.
    struct Case { std::vector<bool> answers; bool imported, bound; int questions; };
    const Case cases[] = {
        { { false },       false, false, 1 },   // refused: nothing comes in, no key question
        { { true, false }, true,  false, 2 },   // in, keys left unbound
        { { true, true },  true,  true,  2 },   // in with its keys
    };

    // A running total, since the macros of earlier cases stay: starting from 1, the three cases
    // expect 1, 2 and 3.
    int expectedMacros = before;

    for (auto& c : cases)
    {
        responder.boxes.clear();
        // Replaces the queue instead of adding to it, so an answer left unused by one case cannot
        // shift those of the next.
        responder.okCancelAnswers.assign (c.answers.begin(), c.answers.end());
        // Both keys start free, so a binding found after the import was made by this case.
        keys.removeKeyPress (f13);
        keys.removeKeyPress (f14);

        macros.importMacroFiles ({ file });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        expectedMacros += c.imported ? 1 : 0;
        EXPECT_EQ (macros.getUserMacros().getNumChildren(), expectedMacros);
        ASSERT_EQ ((int) responder.boxes.size(), c.questions);
        EXPECT_EQ (responder.boxes[0].title, "Import Script");
        EXPECT_TRUE (responder.boxes[0].message.contains ("Keyed"));
        // The question lists the keys and the script itself before anything comes in. The
        // bar-separated "F13|F14" of the file is shown as "F13, F14".
        EXPECT_TRUE (responder.boxes[0].message.contains ("F13, F14"));
        EXPECT_TRUE (responder.boxes[0].message.contains ("Quorvelle.quit();"));
        EXPECT_EQ (keys.findCommandForKeyPress (f13) != 0, c.bound);
        EXPECT_EQ (keys.findCommandForKeyPress (f14) != 0, c.bound);
    }
}

TEST_F (MacrosManagerTest, TheMacrosMenuOffersTheActionsAndMacrosAndRunsTheChosenOne)
{
    QuorvelleCommandManager manager;
    auto& macros = manager.getMacrosManager();
    auto first = macros.getMacro (16384);
    first.setProperty ("name", "Mark it", nullptr);
    first.setProperty ("script", "var marked = 1;", nullptr);
    manager.getKeyMappings()->addKeyPress (16384, juce::KeyPress (juce::KeyPress::F14Key));

    // A flat copy of what a menu item shows. The sub pointer is not owned: it points into the menu
    // that was listed, so that menu must outlive the entry.
    struct Entry { juce::String text; int id; bool enabled; juce::String shortcut; const juce::PopupMenu* sub; };
    auto entriesOf = [] (const juce::PopupMenu& menu)
    {
        std::vector<Entry> entries;

        // Without its recursive flag the iterator stays on one level; submenus are listed by
        // calling entriesOf on sub.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& item = it.getItem();
            entries.push_back ({ item.text, item.itemID, item.isEnabled, item.shortcutKeyDescription, item.subMenu.get() });
        }

        return entries;
    };

    juce::PopupMenu menu;
    // Filled together with the menu, and needed to turn an item id back into a macro. An id means
    // something only with the MenuItems of the same menu.
    MacrosManager::MenuItems items;
    macros.addMacrosToMenu (menu, items);
    auto top = entriesOf (menu);
    ASSERT_GE (top.size(), 4u);
    EXPECT_EQ (top[0].text, "Standard Shortcuts");
    // Positions are counted from the end because the number of default groups before them may
    // vary: user macros are second to last, the custom menu is last.
    EXPECT_EQ (top[top.size() - 2].text, "User Macros");
    EXPECT_TRUE (top[top.size() - 2].enabled);
    EXPECT_EQ (top.back().text, "Custom Menu");
    EXPECT_FALSE (top.back().enabled);   // no custom menu handed over yet

    const auto userItems = entriesOf (*top[top.size() - 2].sub);
    ASSERT_EQ (userItems.size(), 1u);
    EXPECT_EQ (userItems[0].text, "Mark it");
    // ValueTree's == compares identity and not content, so this has to be the very macro in the
    // library and not an equal copy.
    EXPECT_EQ (macros.findActionForMenuItem (items, userItems[0].id), first);
    EXPECT_EQ (userItems[0].shortcut, "[F14]");

    // A group of the default actions, with the keys of its commands.
    const auto general = entriesOf (*entriesOf (*top[0].sub)[0].sub);
    ASSERT_EQ (general.size(), 7u);
    EXPECT_EQ (general[4].text, "Save the current edit");
    EXPECT_EQ (general[4].shortcut, "[CTRL + S]");

    // The custom menu names commands by id only; folders add nothing of their own.
    macros.setCustomMenu (juce::ValueTree::fromXml ("<MENU><MACRO commandID=\"16384\"/><FOLDER name=\"Empty\"/></MENU>"));
    juce::PopupMenu withCustom;
    MacrosManager::MenuItems customItems;
    macros.addMacrosToMenu (withCustom, customItems);
    const auto custom = entriesOf (withCustom).back();
    ASSERT_TRUE (custom.enabled);
    // The custom menu has two children but gives one item, as the empty folder adds none. The
    // entry holds no name, so "Mark it" was looked up through id 16384.
    ASSERT_EQ (entriesOf (*custom.sub).size(), 1u);
    EXPECT_EQ (entriesOf (*custom.sub)[0].text, "Mark it");

    // The custom entry runs the macro it names.
    macros.runMacroForMenuItem (customItems, entriesOf (*custom.sub)[0].id);
    // The variable is set only by the macro's script, so an empty result proves that the menu
    // entry ran it.
    EXPECT_EQ (macros.runScript ("if (marked != 1) notMarked();", juce::ApplicationCommandTarget::InvocationInfo (0)), "");

    // An id that the menu did not give.
    macros.runMacroForMenuItem (customItems, customItems.size() + MacrosManager::MenuItems::firstItemID);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_EQ (responder.bubbles.size(), 1u);
    EXPECT_EQ (responder.bubbles[0].text, "Empty or invalid script");
}

TEST_F (MacrosManagerTest, AMenuChoiceRunsTheMacroItWasMadeFromWhateverChangedSince)
{
    QuorvelleCommandManager manager;
    auto& macros = manager.getMacrosManager();
    auto& library = macros.getUserMacros();

    // Four macros: two of one name, one named like a default action.
    const auto makeLibrary = [&]
    {
        library.removeAllChildren (nullptr);

        for (auto [name, tag] : { std::pair<const char*, const char*> { "Alpha", "A" }, { "Twin", "B1" }, { "Twin", "B2" },
                                  { "Save the current edit", "S" } })
        {
            const auto id = macros.createNewMacro();
            auto macro = macros.getMacro (id);
            macro.setProperty ("name", name, nullptr);
            // The script leaves its tag in the variable ran. That tells the twins apart, which
            // have the same name and differ only in B1 and B2.
            macro.setProperty ("script", juce::String ("ran = '") + tag + "';", nullptr);
        }
    };

    /** The ids of the "User Macros" items, in menu order. */
    const auto userItemIDs = [] (const juce::PopupMenu& menu)
    {
        std::vector<int> ids;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == "User Macros" && it.getItem().subMenu != nullptr)
                for (juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu); sub.next();)
                    ids.push_back (sub.getItem().itemID);

        return ids;
    };

    struct Case
    {
        const char* change;
        std::function<void()> apply;
        std::vector<juce::String> expected;   // what each item runs, in the order of the menu; "" for none
    };

    // Each change would mislead a lookup by position or by name. After a macro is added first,
    // position 0 holds 'new' although the item was made from A; with the first twin gone, position
    // 1 holds B2 although the item was made from B1; renaming Alpha leaves three macros called
    // Twin. The expected lists stay in the order of the menu as it was built.
    const Case cases[] =
    {
        { "nothing",            [] {},                                                                   { "A", "B1", "B2", "S" } },
        { "a macro added first", [&] { library.addChild (juce::ValueTree ("MACRO").setProperty ("commandID", 0x5000, nullptr)
                                                                                       .setProperty ("name", "Alpha", nullptr)
                                                                                       .setProperty ("script", "ran = 'new';", nullptr), 0, nullptr); },
                                                                                                         { "A", "B1", "B2", "S" } },
        { "the first twin gone", [&] { library.removeChild (1, nullptr); },                              { "A", "", "B2", "S" } },
        { "moved to the front",  [&] { library.moveChild (3, 0, nullptr); },                             { "A", "B1", "B2", "S" } },
        { "renamed",             [&] { library.getChild (0).setProperty ("name", "Twin", nullptr); },    { "A", "B1", "B2", "S" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        makeLibrary();
        juce::PopupMenu menu;
        MacrosManager::MenuItems items;
        macros.addMacrosToMenu (menu, items);
        const auto ids = userItemIDs (menu);
        ASSERT_EQ (ids.size(), 4u);
        EXPECT_EQ (std::set<int> (ids.begin(), ids.end()).size(), 4u) << "two items share an id";

        // Comes after the menu and its ids were taken, like a library that changes while a menu is
        // open.
        c.apply();

        for (size_t i = 0; i < ids.size(); ++i)
        {
            responder.bubbles.clear();
            // Clears the tag of the item before, which would otherwise still be there if the next
            // macro did not run.
            macros.runScript ("ran = '';", juce::ApplicationCommandTarget::InvocationInfo (0));
            macros.runMacroForMenuItem (items, ids[i]);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            const auto& expected = c.expected[i];

            // The removed twin's item and nothing else says that its macro is gone.
            if (c.change == juce::String ("the first twin gone") && i == 1)
            {
                ASSERT_EQ (responder.bubbles.size(), 1u) << "item " << i;
                EXPECT_EQ (responder.bubbles[0].text, "Empty or invalid script");
                continue;
            }

            if (expected.isEmpty())
                continue;

            // A macro that was found runs without any message of its own, so the bubble checked
            // below comes from the reporting script alone.
            EXPECT_TRUE (responder.bubbles.empty()) << "item " << i;
            macros.runScript ("Quorvelle.showMessage ('ran ' + ran);", juce::ApplicationCommandTarget::InvocationInfo (0));
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            ASSERT_FALSE (responder.bubbles.empty());
            EXPECT_EQ (responder.bubbles.back().text, "ran " + expected) << "item " << i;
        }
    }

    // A default action's item stands for the action itself, not for the macro of its name.
    makeLibrary();
    juce::PopupMenu menu;
    MacrosManager::MenuItems items;
    macros.addMacrosToMenu (menu, items);
    int saveItem = 0;

    // Searches submenus as well and stops at the first hit. The default actions come before "User
    // Macros", so the hit is the action and not the user's macro of the same name.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next() && saveItem == 0;)
        if (it.getItem().text == "Save the current edit")
            saveItem = it.getItem().itemID;

    ASSERT_NE (saveItem, 0);
    const auto action = macros.findActionForMenuItem (items, saveItem);
    EXPECT_TRUE (action.isAChildOf (macros.getActions()));
    EXPECT_EQ (action["name"].toString(), "Save the current edit");
    // The last user item has that same name but leads to the library's fourth macro, so the two
    // items are kept apart.
    EXPECT_EQ (macros.findActionForMenuItem (items, userItemIDs (menu).back()), library.getChild (3));
}

TEST_F (MacrosManagerTest, AManagerThatNeverChangedTheLibraryLeavesANewerFileAlone)
{
    const auto file = MacrosManager::getLibraryFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // The file has to exist before the manager is built, as a first start would create a library
    // and with it something to save.
    ASSERT_TRUE (file.replaceWithText ("<MACROS><MACRO commandID=\"16384\" name=\"Old\" script=\"\"/></MACROS>"));

    const juce::String newer ("<MACROS><MACRO commandID=\"16384\" name=\"Newer\" script=\"var n = 1;\"/></MACROS>");

    {
        // Another process of the application (a plug-in scan, say) reads the library ...
        QuorvelleCommandManager other;
        EXPECT_EQ (other.getMacrosManager().getMacroName (16384), "Old");

        // ... while the application saves a newer one.
        ASSERT_TRUE (file.replaceWithText (newer));
    }

    // Compared as text and not as parsed XML: even rewriting the same content in another layout
    // would count as touching the file.
    EXPECT_EQ (file.loadFileAsString(), newer);

    // A change is still written when the manager goes.
    {
        QuorvelleCommandManager manager;
        // One changed property is enough to make the library worth saving; the scope ends right
        // away, so destruction must write it without waiting for the delayed save.
        manager.getMacrosManager().getMacro (16384).setProperty ("name", "Renamed", nullptr);
    }

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("name"), "Renamed");
}

TEST_F (MacrosManagerTest, AMacroThatNestsTooDeepOrNeverEndsIsStoppedWithAMessageAndLosesNothing)
{
    QuorvelleCommandManager manager;
    auto& macros = manager.getMacrosManager();
    auto pump = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); };
    // A deep copy, since a second ValueTree handle would share the data and change along with the
    // library. isEquivalentTo then compares by content.
    const auto before = macros.getUserMacros().createCopy();

    // A script file whose elements nest 10^4 deep is refused as it comes in.
    const auto deepFile = temp.folder.getChildFile ("Deep.quorvellescript");
    ASSERT_TRUE (deepFile.replaceWithText ("<MACRO name=\"Deep\" script=\"var d = 1;\">"
                                           + juce::String::repeatedString ("<MACRO>", 10000)
                                           + juce::String::repeatedString ("</MACRO>", 10000) + "</MACRO>"));
    macros.importMacroFiles ({ deepFile });
    pump();
    ASSERT_FALSE (responder.boxes.empty());
    EXPECT_EQ (responder.boxes.back().title, "Unable to Import Script");
    EXPECT_TRUE (macros.getUserMacros().isEquivalentTo (before));
    responder.boxes.clear();

    // Scripts of a macro that nest 10^4 deep, or run on for ever, end with the reason,
    // told to the user whatever ran them; the next script runs as usual.
    struct Case { const char* name; juce::String script; const char* reason; };
    // Each kind of nesting leads a recursive parser down by a different route, so one depth check
    // in one place need not cover the others. With two levels, "choices" reads 1 ? 1 ? 1 : 0 : 0.
    // The spaces in "negations" matter, because two minus signs together would be a decrement. The
    // endless loop does not nest and can be ended only by a time limit.
    const Case cases[] =
    {
        { "brackets", "var n = " + juce::String::repeatedString ("(", 10000) + "1" + juce::String::repeatedString (")", 10000) + ";",
          "nest" },
        { "blocks",   juce::String::repeatedString ("{", 10000) + "var b = 1;" + juce::String::repeatedString ("}", 10000),
          "nest" },
        { "arrays",   "var a = " + juce::String::repeatedString ("[", 10000) + juce::String::repeatedString ("]", 10000) + ";",
          "nest" },
        { "negations", "var m = " + juce::String::repeatedString ("- ", 100000) + "1;", "nest" },
        { "choices",  "var q = " + juce::String::repeatedString ("1 ? ", 10000) + "1" + juce::String::repeatedString (" : 0", 10000) + ";",
          "nest" },
        { "endless",  "while (true) {}", "timed-out" },
    };

    const auto id = macros.getUserMacros().getChild (0)["commandID"];

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        macros.getUserMacros().getChild (0).setProperty ("script", c.script, nullptr);
        responder.bubbles.clear();

        const auto started = juce::Time::getMillisecondCounter();
        juce::ApplicationCommandTarget::InvocationInfo info ((juce::CommandID) (int) id);
        // Started as if by a key press, where no editor is there to show the error, so the reason
        // must reach the user as a bubble.
        info.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromKeyPress;
        EXPECT_FALSE (macros.perform (info));
        // A wide upper bound that shows the run was cut off, not a measure of the exact limit.
        // Unsigned subtraction keeps the difference right even if the counter wraps.
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 8000u);
        pump();

        ASSERT_EQ (responder.bubbles.size(), 1u);
        EXPECT_TRUE (responder.bubbles[0].text.contains (c.reason)) << responder.bubbles[0].text;
        // Checking a script gives the same kind of reason as running it, for the endless loop too.
        EXPECT_TRUE (macros.checkScript (c.script).contains (c.reason));

        // The macro itself is kept as the user wrote it.
        EXPECT_EQ (macros.getUserMacros().getChild (0)["script"].toString(), c.script);
        // A stopped script must not leave the engine unusable: the next one has to run and return
        // no error.
        EXPECT_EQ (macros.runScript ("var after = 2;", invocationOf (0)), "");
    }

    // What macros do is not refused: a loop, nested calls, a chain of choices and signs.
    for (auto* script : { "for (var i = 0; i < 3; ++i) { if (! (i == 1)) { var x = -(-i); } }",
                          "var s = 'a((((((((b' + \"{{{{\"; // ((((((((\n/* [[[[[[ */ var y = (1 > 0 ? -1 : -2) >= 0;",
                          "var a = [[1, [2, [3]]], { k: { v: [4] } }]; a[0][1][1][0] = 5;" })
        EXPECT_EQ (macros.runScript (script, invocationOf (0)), "") << script;
}
