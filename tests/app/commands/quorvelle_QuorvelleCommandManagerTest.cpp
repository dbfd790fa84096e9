/*
 * Checks the command manager from its table of built-in commands out to what a user sees of it:
 * ids, key mappings, menu shortcut texts, the HTML shortcut list and help texts. A test that needs
 * a manager builds its own, and saved mappings travel to a second manager through UserSettings.
 * Two helpers carry most expectations: one works out a command's id from its name, the other reads
 * a key description with the manager's own parser, so expected and actual keys are spelled the
 * same way. Tests that look for logged errors clear the log before each load they judge.
 */
#include "quorvelle_CommandsTestSupport.h"

#include <commands/MacrosManager.h>
#include <commands/QuorvelleCommandManager.h>
#include <ui/widgets/PopupHelp.h>

#include <BinaryData.h>

#include <map>
#include <regex>

using namespace quorvelle_app_test;

namespace
{
    // Takes the spelling the mapping files use, so "command + S" gives S with the ctrl modifier. A
    // text that names no key gives an invalid key press rather than a failure.
    juce::KeyPress key (const char* description)
    {
        return QuorvelleCommandManager::keyPressFromDescription (description);
    }

    /** The rule most built-in ids follow: h = h * 31 + code point over the lower-case
        name, wrapping at 32 bits.
    */
    juce::CommandID lowerCaseNameHash (const juce::String& name)
    {
        // Unsigned, so that wrapping at 32 bits is defined behaviour; in a signed int a longer
        // name would overflow. For "undo" the value runs 117, 3737, 115947, 3594468, and the last
        // is 0x36d8e4, the id of Undo.
        juce::uint32 h = 0;

        for (auto p = name.toLowerCase().getCharPointer(); ! p.isEmpty();)
            h = h * 31 + (juce::uint32) p.getAndAdvance();

        return (juce::CommandID) h;
    }

    // Gives null both for a name that is not embedded and for a resource that does not parse, so
    // callers assert on the result before using it. The caller owns the document.
    std::unique_ptr<juce::XmlElement> resourceXml (const char* name)
    {
        int size = 0;
        auto* data = BinaryData::getNamedResource (name, size);
        return data != nullptr ? juce::parseXML (juce::String::fromUTF8 (data, size)) : nullptr;
    }
}

TEST_F (CommandManagerTest, TheBuiltInCommandsTakeTheirIdsFromTheTableHashedOrFixed)
{
    QuorvelleCommandManager manager;
    const auto builtIn = manager.getMacrosManager().getBuiltInCommands();
    // Adding or removing a built-in command changes this count, the same count in the next test
    // and, if the id is not the hash of the name, the 31 further down.
    ASSERT_EQ (builtIn.size(), 144);

    struct Case { juce::CommandID id; const char* name; const char* category; bool isHash; };
    const Case cases[] = {
        { 0x0dfa6e9d,                       "Start/stop playing",                  "Transport Controls", true },
        { 0x0036d8e4,                       "Undo",                                "Editing Functions",  true },
        { (juce::CommandID) 0x95ea6c10,     "Stop edit and loops playing",         "Transport Controls", false },
        { 0x5f548d2e,                       "Show Quorvelle's help documentation", "Help",               false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (builtIn.contains (c.id));
        // Tested in both directions: a hashed command must match its name's hash, and one marked
        // as fixed must differ from it. Renaming a hashed command without changing its id
        // therefore fails here.
        EXPECT_EQ (lowerCaseNameHash (c.name) == c.id, c.isHash);

        auto* info = manager.getCommandForID (c.id);
        ASSERT_NE (info, nullptr);
        EXPECT_EQ (info->shortName, c.name);
        EXPECT_EQ (info->description, "");
        EXPECT_EQ (info->categoryName, c.category);
        EXPECT_EQ (getCommandDescription (c.id), c.name);
    }

    // 0x95ea6c10 is above the signed range: read as a negative id, not clipped.
    EXPECT_LT ((int) (juce::CommandID) 0x95ea6c10, 0);

    int notHashed = 0;

    for (auto id : builtIn)
        notHashed += lowerCaseNameHash (manager.getCommandForID (id)->shortName) != id ? 1 : 0;

    // The other 113 of the 144 commands have the hash of their name as id. A renamed command that
    // keeps its old id raises this number by one.
    EXPECT_EQ (notHashed, 31);
    EXPECT_EQ (getCommandDescription (0x12345), "");

    // Help texts find a command by its exact name.
    const auto& actionList = manager.getMacrosManager().getActionList();
    EXPECT_EQ (findCommandIDForActionName (actionList, "Undo"), 0x0036d8e4);
    EXPECT_EQ (findCommandIDForActionName (actionList, "Stop edit and loops playing"), (juce::CommandID) 0x95ea6c10);
    // Zero means that nothing was found. The look-up does not fold case, and "General", which is a
    // heading in the shortcut list, is not taken for a command.
    EXPECT_EQ (findCommandIDForActionName (actionList, "undo"), 0);
    EXPECT_EQ (findCommandIDForActionName (actionList, "General"), 0);

    // Start/stop playing has four keys, Forward runs on key up too.
    EXPECT_EQ (manager.getKeyMappings()->getKeyPressesAssignedToCommand (0x0dfa6e9d).size(), 4);
    EXPECT_EQ (manager.getKeyMappings()->findCommandForKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)), 0x0dfa6e9d);
    const auto forward = lowerCaseNameHash ("forward");
    EXPECT_NE (manager.getCommandForID (forward)->flags & juce::ApplicationCommandInfo::wantsKeyUpDownCallbacks, 0);
    // Compared as a whole instead of masked, so no flag of any kind may be set on this command.
    EXPECT_EQ (manager.getCommandForID (0x0dfa6e9d)->flags, 0);
}

// The look-up has to go through the table: hashing the name would miss the 31 commands with ids of
// their own. The loop also needs the names to be unique, because of two commands sharing one name
// only one could get its own id back.
TEST_F (CommandManagerTest, EveryBuiltInCommandIsFoundByItsExactNameWhetherItsIdFollowsTheHashOrNot)
{
    QuorvelleCommandManager manager;
    const auto builtIn = manager.getMacrosManager().getBuiltInCommands();
    ASSERT_EQ (builtIn.size(), 144);

    for (auto id : builtIn)
    {
        const auto name = manager.getCommandForID (id)->shortName;
        EXPECT_EQ (getBuiltInCommandID (name), id) << name;
    }

    // Ids the hash of the name would miss, and texts that name no built-in command.
    struct Case { const char* text; juce::CommandID id; };
    // The refused texts are near misses: a real name with a small first letter, a real name with a
    // space after it, a category and the empty text. The look-up neither folds case nor trims.
    const Case cases[] = {
        { "Rename the selected track",          (juce::CommandID) 0x82944962 },
        { "Enable/Disable selected plugins",    (juce::CommandID) 0x665658ba },
        { "Duplicate",                          (juce::CommandID) 0xb6c1153c },
        { "Mark-In",                            (juce::CommandID) 0x3204ef58 },
        { "Panic reset the audio engine",       (juce::CommandID) 0x34de6055 },
        { "Paste inserting",                    (juce::CommandID) 0xb6e1153c },
        { "rename the selected track",          0 },
        { "Rename the selected track ",         0 },
        { "Editing Functions",                  0 },
        { "",                                   0 },
    };

    for (auto& c : cases)
        EXPECT_EQ (getBuiltInCommandID (c.text), c.id) << "\"" << c.text << "\"";
}

TEST_F (CommandManagerTest, EveryCommandNameTheScreensLookUpIsARegisteredBuiltInCommand)
{
    // Every look-up in the application's sources names its command with a text of its
    // own: each must be a command of the start-up table, or its menu item or button
    // would run nothing and show no key.
    const auto sources = quorvelle_test::getTestDataFile ("../../Source");
    // Asserted before the scan, because a wrong path would otherwise show up only as too few
    // look-ups at the end, with no hint of the cause.
    ASSERT_TRUE (sources.isDirectory()) << sources.getFullPathName();

    QuorvelleCommandManager manager;
    // The first pattern takes everything up to the next closing parenthesis, line breaks included,
    // so a call split over lines is found. An argument that is itself a call is cut short, as in
    // "getName(", and then fails the second pattern, which accepts one plain string without
    // escapes.
    const std::regex call (R"re(getBuiltInCommandID\s*\(([^)]*)\))re"), literal (R"re(^\s*"([^"\\]*)"\s*$)re");
    int looked = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (sources, true, "*.cpp;*.h"))
    {
        const auto file = entry.getFile();

        // The declaration and definition match the call pattern too, with a parameter where the
        // literal would be, and would be reported as look-ups that are not written out.
        if (file.getFileNameWithoutExtension() == "QuorvelleCommandManager")
            continue;   // where the look-up is declared and defined

        // Kept in a local variable because the regex iterators and their matches point into this
        // string for the whole loop.
        const auto text = file.loadFileAsString().toStdString();

        for (std::sregex_iterator it (text.begin(), text.end(), call), end; it != end; ++it)
        {
            // A copy with a name, since the match below keeps iterators into it that are read
            // again further down.
            const auto argument = (*it)[1].str();
            std::smatch name;

            if (! std::regex_match (argument, name, literal))
            {
                // A computed text cannot be checked from the source, so it counts as a failure.
                // The scan goes on, so that one run reports all such calls up to the first unknown
                // name.
                ADD_FAILURE() << file.getFileName() << " looks up a command by a text that is not written out: " << argument;
                continue;
            }

            SCOPED_TRACE (file.getFileName() + ": " + juce::String (name[1].str()));
            const auto id = getBuiltInCommandID (name[1].str());
            ASSERT_NE (id, 0);
            auto* info = manager.getCommandForID (id);
            ASSERT_NE (info, nullptr);
            EXPECT_EQ (info->shortName, juce::String (name[1].str()));
            ++looked;
        }
    }

    // The screens' menus, zoom buttons and panels look up some thirty commands.
    EXPECT_GE (looked, 30);
}

// On this platform the "command" of a description becomes the ctrl modifier, which moves a written
// "ctrl" to alt. With both words, as in "ctrl + command + R", both modifiers are set.
TEST_F (CommandManagerTest, KeyDescriptionsReadCommandAsCtrlAndCtrlOrOptionAsAlt)
{
    struct Case { const char* description; int keyCode; int modifiers; };
    const Case cases[] = {
        { "command + S",                'S',                             juce::ModifierKeys::ctrlModifier },
        { "ctrl + R",                   'R',                             juce::ModifierKeys::altModifier },
        { "ctrl + command + R",         'R',                             juce::ModifierKeys::altModifier | juce::ModifierKeys::ctrlModifier },
        { "option + cursor up",         juce::KeyPress::upKey,           juce::ModifierKeys::altModifier },
        { "shift + cursor down",        juce::KeyPress::downKey,         juce::ModifierKeys::shiftModifier },
        { "spacebar",                   juce::KeyPress::spaceKey,        0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto k = key (c.description);
        EXPECT_EQ (k.getKeyCode(), c.keyCode);
        EXPECT_EQ (k.getModifiers().getRawFlags(), c.modifiers);
        // The way back is compared as a key press and not as text, so a description may come back
        // spelled differently as long as it reads as the same key.
        EXPECT_EQ (key (QuorvelleCommandManager::describeKeyPress (k).toRawUTF8()), k);
    }

    // Key codes of another keyboard name no key here.
    EXPECT_FALSE (key ("option + #2013").isValid());
}

TEST_F (CommandManagerTest, TheDefaultsAndEveryPresetGiveEachKeyToOneCommand)
{
    QuorvelleCommandManager manager;

    // Every key text of the built-in document is its own key press.
    const auto defaults = resourceXml ("DefaultKeyMappings_xml");
    ASSERT_NE (defaults, nullptr);
    // Keyed by the description written back from the parsed key, so two spellings of one key press
    // fall on the same entry.
    std::map<juce::String, juce::CommandID> seen;

    for (auto* row : defaults->getChildIterator())
    {
        const auto k = key (row->getStringAttribute ("key").toRawUTF8());

        if (! k.isValid())
            continue;

        // Read as unsigned first, then cast, so an id such as 95ea6c10 becomes the same negative
        // id that the command table holds.
        const auto id = (juce::CommandID) (juce::uint32) row->getStringAttribute ("commandId").getHexValue32();
        // An insertion that finds the key taken leaves the old entry and returns it, so the check
        // compares with the first command that claimed the key. A row repeated for the same
        // command passes here, but would make the count below one short.
        const auto [it, added] = seen.emplace (QuorvelleCommandManager::describeKeyPress (k), id);
        EXPECT_TRUE (added || it->second == id) << row->getStringAttribute ("key");
    }

    EXPECT_EQ (seen.size(), 138u);   // 140 rows, two of them keys of another keyboard

    // The presets are loaded into one manager in turn. Steinberg's has to stay last, because the
    // check after the loop reads the mappings it leaves behind.
    for (auto* preset : { "AlternativeMAC_quorvellekeys", "LiveMAC_quorvellekeys", "SteinbergMAC_quorvellekeys" })
    {
        SCOPED_TRACE (preset);
        clearLog();
        const auto xml = resourceXml (preset);
        ASSERT_NE (xml, nullptr);
        // The two calls report trouble differently: applying returns a result with a message,
        // loading writes to the log. The log is cleared for each preset, so an error is tied to
        // the preset that caused it.
        const auto result = manager.applyKeyMappings (*xml);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        manager.loadKeyMappings (xml.get());
        EXPECT_FALSE (logHasError());
    }

    // The Steinberg preset moves the project screen to ctrl + P, read here as Alt + P.
    EXPECT_EQ (manager.getKeyMappings()->findCommandForKeyPress (juce::KeyPress ('P', juce::ModifierKeys::altModifier, 0)),
               lowerCaseNameHash ("go to project screen"));
}

// A key file is taken whole or not at all. The case with a row lacking its key shows it: its first
// row is valid and gives F13 to Undo, yet F13 must run nothing afterwards, and the default keys
// for saving and quitting must still work.
TEST_F (CommandManagerTest, AMalformedOrDuplicatingKeyFileIsLoggedAndTheDefaultsStand)
{
    QuorvelleCommandManager manager;
    const auto save = lowerCaseNameHash ("save the current edit");
    const auto quit = lowerCaseNameHash ("quit the application");

    struct Case { const char* name; const char* text; };
    const Case cases[] = {
        { "not a key-mapping document", "<COLOURS/>" },
        { "a row without a key",        "<KEYMAPPINGS><MAPPING commandId=\"36d8e4\" key=\"F13\"/><MAPPING commandId=\"36d8e4\"/></KEYMAPPINGS>" },
        { "a command id that is not hexadecimal", "<KEYMAPPINGS><MAPPING commandId=\"undo\" key=\"F13\"/></KEYMAPPINGS>" },
        { "an unknown row",             "<KEYMAPPINGS><REMAP commandId=\"36d8e4\" key=\"F13\"/></KEYMAPPINGS>" },
        { "one key for two commands",   "<KEYMAPPINGS basedOnDefaults=\"1\">"
                                        "<MAPPING commandId=\"36d8e4\" key=\"F13\"/>"
                                        "<MAPPING commandId=\"18242\" key=\"F13\"/></KEYMAPPINGS>" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        clearLog();
        // The texts are all well-formed XML, so parsing succeeds and it is the manager that has to
        // refuse the content.
        const auto xml = juce::parseXML (c.text);
        ASSERT_NE (xml, nullptr);
        manager.loadKeyMappings (xml.get());

        EXPECT_TRUE (logHasError());
        auto* mappings = manager.getKeyMappings();
        EXPECT_EQ (mappings->findCommandForKeyPress (key ("command + S")), save);
        EXPECT_EQ (mappings->findCommandForKeyPress (key ("command + Q")), quit);
        EXPECT_EQ (mappings->findCommandForKeyPress (key ("F13")), 0);
    }

    // A sound file on top of the defaults: F13 undoes, command + Z no longer does.
    clearLog();
    const auto good = juce::parseXML ("<KEYMAPPINGS basedOnDefaults=\"1\"><MAPPING commandId=\"36d8e4\" key=\"F13\"/>"
                                      "<UNMAPPING commandId=\"36d8e4\" key=\"command + Z\"/></KEYMAPPINGS>");
    manager.loadKeyMappings (good.get());
    EXPECT_FALSE (logHasError());
    EXPECT_EQ (manager.getKeyMappings()->findCommandForKeyPress (key ("F13")), 0x36d8e4);
    EXPECT_EQ (manager.getKeyMappings()->findCommandForKeyPress (key ("command + Z")), 0);
    // A file based on the defaults changes just the keys it names, so the key for saving is still
    // there.
    EXPECT_EQ (manager.getKeyMappings()->findCommandForKeyPress (key ("command + S")), save);
}

TEST_F (CommandManagerTest, SavedKeyMappingsComeBackAtTheNextStart)
{
    {
        // This manager is gone at the end of the block, before the next one is built, so the
        // second can know the changes only from the saved settings.
        QuorvelleCommandManager manager;
        auto* mappings = manager.getKeyMappings();
        mappings->removeKeyPress (key ("command + Z"));
        mappings->addKeyPress (0x36d8e4, key ("F13"));
        mappings->addKeyPress (0x36d8e4, key ("ctrl + shift + U"));
        manager.saveKeyMappings();
    }

    auto* stored = UserSettings::getInstance().getSettingElement ("keyMappingsDiff");
    ASSERT_NE (stored, nullptr);
    EXPECT_TRUE (stored->getBoolAttribute ("basedOnDefaults"));
    // What is stored is the difference from the defaults: one key taken away and two added make
    // three rows.
    EXPECT_EQ (stored->getNumChildElements(), 3);

    QuorvelleCommandManager next;
    auto* mappings = next.getKeyMappings();
    EXPECT_EQ (mappings->findCommandForKeyPress (key ("F13")), 0x36d8e4);
    EXPECT_EQ (mappings->findCommandForKeyPress (key ("ctrl + shift + U")), 0x36d8e4);
    EXPECT_EQ (mappings->findCommandForKeyPress (key ("command + Z")), 0);
}

// The text depends on the keys: a single letter is shown as "Shortcut: 'R'", longer descriptions
// in capitals, several keys separated by commas, and a command without keys gives an empty text
// instead of empty brackets.
TEST_F (CommandManagerTest, MenusShowTheKeysOfTheCommand)
{
    QuorvelleCommandManager manager;
    EXPECT_EQ (manager.getShortcutTextForMenu (lowerCaseNameHash ("save the current edit")), "[CTRL + S]");
    EXPECT_EQ (manager.getShortcutTextForMenu (lowerCaseNameHash ("record")), "[Shortcut: 'R']");
    EXPECT_EQ (manager.getShortcutTextForMenu (lowerCaseNameHash ("start playing")), "");
    EXPECT_EQ (manager.getKeyPressText (0), "");
    EXPECT_EQ (manager.getShortcutTextForMenu (0x0dfa6e9d), "[SPACEBAR, ALT + SPACEBAR, PLAY, STOP]");
}

TEST_F (CommandManagerTest, TheShortcutListHasATableOfKeysForEachCategory)
{
    QuorvelleCommandManager manager;
    manager.getMacrosManager().getMacro (16384).setProperty ("name", "My macro", nullptr);
    const auto file = manager.writeShortcutKeysHtml();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getFileName(), "shortcutkeys.html");

    const auto html = file.loadFileAsString();
    EXPECT_TRUE (html.startsWith ("<html><head><title>Quorvelle Shortcut Keys</title></head><body>\n<h2>Quorvelle Shortcut Keys</h2>\n<h4>General</h4>\n"));
    EXPECT_TRUE (html.endsWith ("</table>\n\n<p>&nbsp;</p></body></html>"));
    EXPECT_TRUE (html.contains ("    <td width=\"50%\">Start/stop playing</td>\n"
                                "    <td width=\"50%\">spacebar, alt + spacebar, play, stop</td>\n"));
    EXPECT_TRUE (html.contains ("    <td width=\"50%\">Start playing</td>\n    <td width=\"50%\">&nbsp;</td>\n"));
    EXPECT_FALSE (html.contains ("Jump forwards to next cut point"));
    EXPECT_FALSE (html.contains ("Jump backwards to next cut point"));
    EXPECT_TRUE (html.contains ("<h4>Macros</h4>\n<table border=\"1\" cellpadding=\"2\" cellspacing=\"0\" width=\"100%\">\n"
                                "  <tr>\n    <td width=\"50%\">My macro</td>"));
    EXPECT_LT (html.indexOf ("<h4>MIDI Editor Controls</h4>"), html.indexOf ("<h4>Macros</h4>"));
    // Writing succeeded without a message, so the box counted further down can come only from the
    // failed write.
    EXPECT_TRUE (responder.boxes.empty());

    // A folder in the file's place: the user is told, the file still comes back.
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.createDirectory());
    // The child makes the folder non-empty, and a non-empty folder is not removed by a plain
    // delete, so the file cannot simply take its place.
    ASSERT_TRUE (file.getChildFile ("keep").replaceWithText ("x"));
    EXPECT_EQ (manager.writeShortcutKeysHtml(), file);
    // The box is looked for only after the message loop has had time to run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Key shortcuts");
    EXPECT_EQ (responder.boxes[0].message, "Couldn't write to the key mappings file");
    file.deleteRecursively();
}

TEST_F (CommandManagerTest, TheShortcutListWritesMacroNamesAsTextNotAsMarkup)
{
    QuorvelleCommandManager manager;
    const auto id = manager.getMacrosManager().createNewMacro();
    ASSERT_NE (id, 0);
    manager.getMacrosManager().getMacro (id).setProperty ("name", "<b onclick=\"x()\">Fade & cut</b>", nullptr);

    const auto html = manager.writeShortcutKeysHtml().loadFileAsString();
    // The name holds the four characters that matter in markup. The ampersand must be escaped
    // before the others or in one pass with them; done last, it would turn "&lt;" into "&amp;lt;"
    // and this text would not be found.
    EXPECT_TRUE (html.contains ("<td width=\"50%\">&lt;b onclick=&quot;x()&quot;&gt;Fade &amp; cut&lt;/b&gt;</td>"));
    EXPECT_FALSE (html.contains ("<b onclick"));
}

TEST_F (CommandManagerTest, HelpTextsThatNameABuiltInActionShowItsKeys)
{
    QuorvelleCommandManager commands;

    struct Case { const char* helpKey; const char* shown; };
    // Playing has several keys, so only the start of its text is compared; the other two show a
    // single letter.
    const Case cases[] = {
        { "playbutton",       "[SPACEBAR" },
        { "recordbutton",     "[Shortcut: 'R']" },
        { "looptogglebutton", "[Shortcut: 'L']" },
    };

    for (auto& c : cases)
    {
        const auto text = PopupHelp::getHelpTextForKey (c.helpKey, &commands);
        EXPECT_TRUE (text.contains (c.shown)) << c.helpKey << ": " << text;
        EXPECT_FALSE (text.contains ("%%")) << c.helpKey;
    }

    // The pop-up help is a singleton and is deleted here so that it does not outlive the test. If
    // none was created the pointer is null and nothing happens.
    delete PopupHelp::getInstanceWithoutCreating();
}
