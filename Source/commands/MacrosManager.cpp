/*
 * Loads the built-in actions from an embedded XML document and the user's macros from the library
 * file, and runs the script text of either kind in one JavaScript engine. Key commands and menu
 * choices both end in runScript(), which refuses text that nests too deep before the engine parses
 * it, while checkScript() tries a script in an engine of its own. The user's macros are a
 * ValueTree that the manager listens to: an edit marks the library changed and, once a command
 * manager is set, keeps its registered commands and key mappings in step. Saving clears the
 * changed mark only after the file has been replaced.
 */
#include "MacrosManager.h"
#include "MacroClass.h"
#include "QuorvelleCommandManager.h"
#include "../misc/UIInteraction.h"

#include <BinaryData.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>

namespace
{
    const juce::Identifier MACROS ("MACROS"), MACRO ("MACRO"), nameId ("name"), scriptId ("script"),
                           commandIDId ("commandID"), keyId ("key"), wantsKeyUpDownId ("wantsKeyUpDownCallbacks");

    // Lists a parent before its children. The entries refer to the same nodes as the tree, not to
    // copies, so a property set through the list shows in the tree too.
    void appendDescendants (const juce::ValueTree& tree, juce::Array<juce::ValueTree>& list)
    {
        for (auto child : tree)
        {
            list.add (child);
            appendDescendants (child, list);
        }
    }

    // Tests a node before its descendants, so the first match in document order wins. The tree
    // passed in is not tested itself, and an invalid tree means no match.
    juce::ValueTree findDepthFirst (const juce::ValueTree& tree, const std::function<bool (const juce::ValueTree&)>& matches)
    {
        for (auto child : tree)
        {
            if (matches (child))
                return child;

            if (auto found = findDepthFirst (child, matches); found.isValid())
                return found;
        }

        return {};
    }
}

juce::CommandID commandIDFromHexText (const juce::String& text)
{
    // The 32 bits are reinterpreted as a signed id: "0x4000" gives 16384 and "0x80000001" gives
    // -2147483647.
    return (juce::CommandID) (juce::uint32) (text.startsWith ("0x") ? text.substring (2) : text).getHexValue32();
}

namespace
{
    /** How deep a script nests, outside its strings and comments: its open brackets,
        braces and parentheses, plus, within one statement, its prefix operators, its
        "?"s and its assignments, each of which the script engine parses by recursion.
    */
    int getScriptNestingDepth (const juce::String& script)
    {
        // The depth runs over the whole script, while the chain restarts with each statement or
        // brace; the result is the largest sum of the two. For "a = !(b)" the "=" and the "!" make
        // the chain 2 and the parenthesis makes the depth 1, so the result is 3.
        int depth = 0, chain = 0, deepest = 0;
        juce::juce_wchar last = 0;   // the last character outside white space, strings and comments
        // Tells a sign from a binary operator by what stands before it: the minus in "a = -b"
        // follows "=" and counts, the one in "a - b" follows a name and does not.
        auto isPrefixPosition = [&] { return last == 0 || juce::String ("([{,;=?:!~+-*/%&|^<>").containsChar (last); };

        for (auto p = script.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (juce::CharacterFunctions::isWhitespace (c))
                continue;

            if (c == '"' || c == '\'' || c == '`')
            {
                while (! p.isEmpty())
                {
                    const auto d = p.getAndAdvance();

                    // The character after a backslash is skipped unread, so an escaped quote does
                    // not end the string. A string that is never closed runs to the end of the
                    // script.
                    if (d == '\\' && ! p.isEmpty())
                        p.getAndAdvance();
                    else if (d == c)
                        break;
                }
            }
            else if (c == '/' && *p == '/')
            {
                while (! p.isEmpty() && *p != '\n')
                    ++p;

                // Leaves the last character as it was before the comment, so an operator after the
                // comment is judged by the code in front of it.
                continue;
            }
            else if (c == '/' && *p == '*')
            {
                ++p;

                while (! p.isEmpty() && ! (p.getAndAdvance() == '*' && *p == '/')) {}

                if (! p.isEmpty())
                    ++p;

                continue;
            }
            else if (c == '(' || c == '[' || c == '{')
            {
                ++depth;

                if (c == '{')
                    chain = 0;
            }
            else if (c == ')' || c == ']' || c == '}')
            {
                // Stops at zero, so that stray closing brackets cannot offset later opening ones:
                // ")))(" has a depth of 1, not -2.
                depth = std::max (0, depth - 1);

                if (c == '}')
                    chain = 0;
            }
            else if (c == ';')
            {
                chain = 0;
            }
            else if (c == '?' || ((c == '!' || c == '~' || c == '-' || c == '+') && isPrefixPosition())
                      || (c == '=' && *p != '=' && ! juce::String ("=!<>+-*/%&|^").containsChar (last)))
            {
                // A comparison is not taken for an assignment: in "a == b" the first "=" has
                // another after it and the second has one before it, so neither counts.
                ++chain;
            }

            deepest = std::max (deepest, depth + chain);
            last = c;
        }

        return deepest;
    }

    /** Why a script cannot be run at all, or empty. The script engine parses and runs
        nested expressions by recursion on the message thread's stack, so a script nesting
        thousands deep would end the program; no macro needs more than a few levels.
    */
    juce::String getNestingErrorText()
    {
        // The number goes in after the translation, so the text that is looked up does not depend
        // on the limit.
        return TRANS("The script nests more than 123 levels deep, so it was not run")
                 .replace ("123", juce::String (MacrosManager::maxScriptNestingDepth));
    }

    juce::String findScriptNestingError (const juce::String& script)
    {
        // A script exactly at the limit still runs: 200 levels pass and 201 are refused.
        return getScriptNestingDepth (script) > MacrosManager::maxScriptNestingDepth ? getNestingErrorText() : juce::String();
    }

    /** Whether an error stopped the script for its size or its running time rather than a
        fault in what it says: the user is told of these however the script was started,
        since it may have held the program up for seconds.
    */
    bool isStoppedScriptError (const juce::String& error)
    {
        // Both cases are recognised by their text. The first is the engine's own wording for a run
        // over its time limit; the second must come from the same function that made the error, or
        // the comparison fails.
        return error.contains ("Execution timed-out") || error == getNestingErrorText();
    }
}

juce::ValueTree createDefaultActionsTree()
{
    int size = 0;
    auto* data = BinaryData::getNamedResource ("DefaultActions_xml", size);
    jassert (data != nullptr);

    if (auto xml = juce::parseXML (juce::String::fromUTF8 (data, size)))
        return juce::ValueTree::fromXml (*xml);

    // Without a readable document the result is still a valid tree with no children, so lookups
    // and menus simply find nothing.
    return juce::ValueTree ("ACTIONS");
}

//==============================================================================
MacrosManager::MacrosManager()
    : actions (createDefaultActionsTree())
{
    // Only what lies below these two groups gets into the list, and so into getBuiltInCommands().
    // A group that is missing gives an invalid tree, which adds nothing.
    for (auto* group : { "Standard Shortcuts", "Advanced Actions" })
        appendDescendants (actions.getChildWithProperty (nameId, group), actionList);

    for (auto& node : actionList)
    {
        const auto text = node[commandIDId].toString();

        // Lookups compare ids as integers, and "0x" text converted directly to an integer would
        // read as 0. The nodes are shared, so this changes the ids in the actions tree as well.
        if (text.startsWith ("0x"))
            node.setProperty (commandIDId, (int) commandIDFromHexText (text), nullptr);
    }

    // Scripts run on the calling thread, which waits for them, so this bounds how long one can
    // hold it. checkScript() takes over the same limit.
    engine.maximumExecutionTime = juce::RelativeTime::seconds (5);
    scriptObject = new MacroClass (*this);
    // The manager keeps its own reference to the object, so that runScript() can tell whether the
    // global of this name is still the one registered here.
    engine.registerNativeObject ("Quorvelle", scriptObject.get());

    const auto file = getLibraryFile();

    if (file.existsAsFile())
    {
        if (auto xml = quorvelle_engine::SafeXmlParser::parseFile (file).xml)
            userMacros = juce::ValueTree::fromXml (*xml);

        // Catches both a file that did not parse, which leaves the tree invalid, and one that
        // parsed but has another root element.
        if (! userMacros.hasType (MACROS))
        {
            // The library is the user's work: keep the unreadable file beside the new one,
            // or, when it cannot be moved, leave it where it is and never write over it.
            const auto aside = file.getSiblingFile (file.getFileName() + ".corrupt").getNonexistentSibling();
            // The new name is one that no file has yet, so a damaged library put aside earlier is
            // not replaced.
            const bool kept = file.moveFileTo (aside);
            keepUnreadableLibrary = ! kept;
            juce::Logger::writeToLog ("*** ERROR: The macro library " + file.getFullPathName() + " could not be read"
                                      + (kept ? "; it was kept as " + aside.getFullPathName() : juce::String ("; it is left untouched")));

            auto message = TRANS("The macro library \"XYZ\" is damaged and could not be read, so the macros start empty.")
                              .replace ("XYZ", file.getFullPathName());

            message << "\n\n" << (kept ? TRANS("The damaged file has been kept as \"XYZ\".").replace ("XYZ", aside.getFullPathName())
                                          : TRANS("The damaged file could not be moved aside; it is left as it is and will not be written over."));

            // Shown later from the message loop, after the constructor has returned, which is why
            // the text is captured by value.
            juce::MessageManager::callAsync ([message] { UIInteraction::showWarningBox (TRANS("Macro Library"), message); });
        }
    }

    if (! userMacros.hasType (MACROS))
        userMacros = juce::ValueTree (MACROS);

    if (userMacros.getNumChildren() == 0)
    {
        createNewMacro();
        // Set by hand because the manager does not listen to the tree yet, so adding the first
        // macro triggers no callback.
        libraryChanged = true;
    }

    userMacros.addListener (this);
}

MacrosManager::~MacrosManager()
{
    if (libraryChanged)
        saveUserMacros();

    // The waiting call could only save, and the script edit that queued it also marked the library
    // changed, so that edit has already been through saveUserMacros().
    cancelPendingUpdate();
    userMacros.removeListener (this);
}

juce::File MacrosManager::getLibraryFile()
{
    return getPreferencesFolder().getChildFile ("ScriptLibrary.xml");
}

//==============================================================================
juce::Array<juce::CommandID> MacrosManager::getBuiltInCommands() const
{
    juce::Array<juce::CommandID> ids;

    for (auto& node : actionList)
        if (node.hasProperty (commandIDId))
            ids.add ((int) node[commandIDId]);

    return ids;
}

juce::Array<juce::CommandID> MacrosManager::getAllCommands (bool includeBuiltIn) const
{
    auto ids = includeBuiltIn ? getBuiltInCommands() : juce::Array<juce::CommandID>();

    for (auto macro : userMacros)
        if (const int id = macro[commandIDId]; id > 0)
            ids.add (id);

    return ids;
}

juce::ValueTree MacrosManager::getMacro (juce::CommandID id) const
{
    // The library is searched first, so a user macro hides a default action with the same id.
    for (auto macro : userMacros)
        if ((int) macro[commandIDId] == id)
            return macro;

    // The property test matters for id 0: a group node without an id also reads as 0 and would
    // match.
    return findDepthFirst (actions, [id] (const juce::ValueTree& n)
                           { return n.hasProperty (commandIDId) && (int) n[commandIDId] == id; });
}

juce::String MacrosManager::getMacroName (juce::CommandID id) const
{
    const auto node = getMacro (id);

    if (! node.isValid())
        return {};

    const auto name = node[nameId].toString();
    return name.isEmpty() ? juce::String ("Untitled Macro") : name;
}

juce::String MacrosManager::getCategoryForCommand (juce::CommandID id) const
{
    const auto node = getMacro (id);

    if (! node.isValid())
        return {};

    const auto parent = node.getParent();
    // Compares node identity, not contents, so only direct children of the library itself count as
    // "Macros".
    return parent == userMacros ? juce::String ("Macros") : parent[nameId].toString();
}

void MacrosManager::getCommandInfo (const QuorvelleCommandManager& manager, juce::CommandID id,
                                    juce::ApplicationCommandInfo& info) const
{
    const auto node = getMacro (id);

    if (! node.isValid())
        return;

    info.commandID = id;
    info.setInfo (getMacroName (id), {}, getCategoryForCommand (id),
                  (bool) node[wantsKeyUpDownId] ? juce::ApplicationCommandInfo::wantsKeyUpDownCallbacks : 0);

    // The text character is set to 0, which JUCE treats as a match for whatever character the key
    // event carries.
    for (auto& k : manager.getDefaultKeyList())
        if (k.commandID == id && k.key.isValid())
            info.defaultKeypresses.add (juce::KeyPress (k.key.getKeyCode(), k.key.getModifiers(), 0));
}

//==============================================================================
bool MacrosManager::perform (const juce::ApplicationCommandTarget::InvocationInfo& invocation)
{
    const auto node = getMacro (invocation.commandID);

    if (! node.isValid())
        return false;

    const auto error = runScript (node[scriptId].toString(), invocation);

    if (error.isEmpty())
        return true;

    if (isStoppedScriptError (error))
        showBubbleMessageError (error);

    return false;
}

juce::String MacrosManager::runScript (const juce::String& script, const juce::ApplicationCommandTarget::InvocationInfo& invocation)
{
    // A script may have replaced the global; its invocation properties are then not ours to write.
    if (engine.getRootObjectProperties()["Quorvelle"].getObject() == scriptObject.get())
        setInvocationProperties (*scriptObject, invocation);

    if (const auto error = findScriptNestingError (script); error.isNotEmpty())
        return error;

    // The engine lives on between runs, so globals that one script sets are visible to those run
    // after it.
    return engine.execute (script).getErrorMessage();
}

juce::String MacrosManager::checkScript (const juce::String& script)
{
    if (const auto error = findScriptNestingError (script); error.isNotEmpty())
        return error;

    // Declared before the engine, so it is destroyed after it: the flag stays set until the test
    // engine is gone, and returns to its former value on every way out.
    const juce::ScopedValueSetter<bool> checking (isCheckingScript, true);

    juce::JavascriptEngine checkEngine;
    checkEngine.maximumExecutionTime = engine.maximumExecutionTime;
    checkEngine.registerNativeObject ("Quorvelle", new MacroClass (*this));
    return checkEngine.execute (script).getErrorMessage();
}

void MacrosManager::setInvocationProperties (MacroClass& object, const juce::ApplicationCommandTarget::InvocationInfo& invocation)
{
    using Info = juce::ApplicationCommandTarget::InvocationInfo;

    const char* method = "direct";

    switch (invocation.invocationMethod)
    {
        case Info::fromKeyPress:  method = "fromKeyPress"; break;
        case Info::fromMenu:      method = "fromMenu"; break;
        case Info::fromButton:    method = "fromButton"; break;
        case Info::direct:
        default:                  break;
    }

    object.setProperty ("invocationMethod", method);
    object.setProperty ("isKeyDown", invocation.isKeyDown);
    object.setProperty ("millisecsSinceKeyPressed", invocation.millisecsSinceKeyPressed);
}

//==============================================================================
void MacrosManager::addTreeItemsToMenu (const juce::ValueTree& tree, juce::PopupMenu& menu, MenuItems& items) const
{
    for (auto child : tree)
    {
        auto name = child[nameId].toString();

        if (child.getNumChildren() > 0)
        {
            juce::PopupMenu sub;
            addTreeItemsToMenu (child, sub, items);
            menu.addSubMenu (name, sub);
            continue;
        }

        const int id = child[commandIDId];

        // An entry may carry only a command id, in which case the command's present name is used.
        // If the command has gone the name stays empty and the entry is left out below.
        if (name.isEmpty() && child.hasProperty (commandIDId))
            name = getMacroName (id);

        // A folder with children became a sub-menu above, so a folder that gets here is empty and
        // would otherwise appear as an item that can be chosen.
        if (child.hasType ("FOLDER") || name.isEmpty())
            continue;

        juce::PopupMenu::Item item (name);
        // Sub-menus fill the same table, so ids do not repeat within the whole menu: the first
        // item gets 0x10000 and the third 0x10002.
        item.itemID = items.add (child);
        item.shortcutKeyDescription = commandManager != nullptr ? commandManager->getShortcutTextForMenu (id) : juce::String();
        menu.addItem (item);
    }
}

void MacrosManager::addMacrosToMenu (juce::PopupMenu& menu, MenuItems& items) const
{
    addTreeItemsToMenu (actions, menu, items);

    juce::PopupMenu user, custom;
    addTreeItemsToMenu (userMacros, user, items);
    addTreeItemsToMenu (customMenu, custom, items);

    bool endsWithSeparator = false;

    // Each step overwrites the flag, so what remains describes the last item. This keeps two
    // separators from standing together.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        endsWithSeparator = it.getItem().isSeparator;

    if (menu.getNumItems() > 0 && ! endsWithSeparator)
        menu.addSeparator();

    menu.addSubMenu (TRANS("User Macros"), user, user.getNumItems() > 0);
    menu.addSubMenu (TRANS("Custom Menu"), custom, custom.getNumItems() > 0);
}

juce::ValueTree MacrosManager::findActionForMenuItem (const MenuItems& items, int menuItemID) const
{
    const auto node = items.getNode (menuItemID);

    if (! node.isValid())
        return {};

    // An entry of the custom menu names a command by its id: it runs whatever that
    // command is now, and nothing once the command has gone.
    if (customMenu.isValid() && node.isAChildOf (customMenu))
        return getMacro ((int) node[commandIDId]);

    // The menu's table keeps a removed node alive, but the node no longer has a parent in either
    // tree, so a macro deleted while the menu was open does not run.
    if (node.isAChildOf (actions) || node.isAChildOf (userMacros))
        return node;

    return {};
}

void MacrosManager::runMacroForMenuItem (const MenuItems& items, int menuItemID)
{
    const auto node = findActionForMenuItem (items, menuItemID);
    // No command is invoked here, so the id is 0 and the script sees "direct" as its invocation
    // method, even though it came from a menu.
    const auto error = node.isValid() ? runScript (node[scriptId].toString(), juce::ApplicationCommandTarget::InvocationInfo (0))
                                      : TRANS("Empty or invalid script");

    if (error.isNotEmpty())
        showBubbleMessageError (error);
}

//==============================================================================
juce::CommandID MacrosManager::findFreeMacroID() const
{
    // Takes the lowest of the 16384 ids in the range that neither the library nor the default
    // actions use, so the id of a deleted macro is given out again.
    for (juce::CommandID id = firstMacroID; id <= lastMacroID; ++id)
        if (! getMacro (id).isValid())
            return id;

    return 0;
}

juce::CommandID MacrosManager::createNewMacro()
{
    const auto id = findFreeMacroID();

    if (id != 0)
    {
        juce::ValueTree macro (MACRO);
        macro.setProperty (commandIDId, id, nullptr);
        macro.setProperty (nameId, "Untitled Macro", nullptr);
        // Appended only once its id and name are set, because valueTreeChildAdded() reads both to
        // register the command.
        userMacros.appendChild (macro, nullptr);
    }

    return id;
}

juce::Result MacrosManager::addMacroFromFile (const juce::ValueTree& tree, bool bindKeys)
{
    if (! tree.hasType (MACRO))
        return juce::Result::fail (TRANS("The file didn't contain a valid script"));

    const auto id = findFreeMacroID();

    if (id == 0)
        return juce::Result::fail (TRANS("You have reached the maximum number of macros currently supported"));

    auto copy = tree.createCopy();
    // Replaces any id the file brought along, which might belong to another macro here. The change
    // is made to a copy, so the caller's tree stays as it was.
    copy.setProperty (commandIDId, id, nullptr);

    if (! copy.hasProperty (nameId))
        copy.setProperty (nameId, "Untitled Macro", nullptr);

    userMacros.appendChild (copy, nullptr);

    // Must follow the append: that registers the command, and JUCE maps keys only to commands it
    // knows.
    if (bindKeys && tree.hasProperty (keyId) && commandManager != nullptr)
    {
        auto* mappings = commandManager->getKeyMappings();

        // Each key is handled by itself: with "F5|F6" and F5 already in use, only F6 is mapped. A
        // piece that gives no valid key is passed over.
        for (auto& piece : juce::StringArray::fromTokens (tree[keyId].toString(), "|", {}))
        {
            const auto key = QuorvelleCommandManager::keyPressFromDescription (piece);

            if (key.isValid() && mappings->findCommandForKeyPress (key) == 0)
                mappings->addKeyPress (id, key);
        }
    }

    return juce::Result::ok();
}

void MacrosManager::importMacroFiles (const juce::Array<juce::File>& files)
{
    int imported = 0, failed = 0;
    juce::String lastError;

    for (auto& file : files)
    {
        if (! file.getFileName().endsWithIgnoreCase (".quorvellescript"))
        {
            ++failed;
            lastError = TRANS("The file didn't contain a valid script");
            continue;
        }

        juce::ValueTree tree;

        if (auto xml = quorvelle_engine::SafeXmlParser::parseFile (file).xml)
            tree = juce::ValueTree::fromXml (*xml);

        if (! tree.hasType (MACRO))
        {
            ++failed;
            lastError = TRANS("The file didn't contain a valid script");
            continue;
        }

        // A script from a file runs with the application's rights: the user sees what it
        // is and does before it comes in, and decides separately about its keys.
        const auto name = tree[nameId].toString();
        const auto keys = tree[keyId].toString().replace ("|", ", ");
        auto script = tree[scriptId].toString();

        if (script.length() > 1500)
            script = script.substring (0, 1500) + "...";

        const auto message = TRANS("Name") + ": " + name + "\n"
                           + TRANS("File") + ": " + file.getFullPathName() + "\n"
                           + TRANS("Keys") + ": " + (keys.isEmpty() ? TRANS("none") : keys) + "\n\n"
                           + TRANS("Script") + ":\n" + script;

        // A script the user declines counts as neither imported nor failed.
        if (! UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Import Script"),
                                              message, TRANS("Import"), TRANS("Cancel")))
            continue;

        // Asked only when the file names keys. Declining still imports the script, just without
        // them.
        const bool bindKeys = keys.isNotEmpty()
                               && UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Bind Keys"),
                                                                  TRANS("Bind the keys XYZ to the script?").replace ("XYZ", keys)
                                                                    + "\n" + TRANS("Keys that another command uses are left alone."),
                                                                  TRANS("Bind"), TRANS("Don't Bind"));

        // The type was checked above, so this fails only when no id is free.
        if (const auto result = addMacroFromFile (tree, bindKeys); result.failed())
        {
            ++failed;
            lastError = result.getErrorMessage();
        }
        else
        {
            ++imported;
        }
    }

    if (failed == 0)
    {
        // Says nothing when the user declined every script; an empty list of files still reports
        // 0.
        if (imported > 0 || files.isEmpty())
            showBubbleMessageError (imported == 1 ? TRANS("Imported script")
                                                  : TRANS("Imported 123 scripts").replace ("123", juce::String (imported)));
        return;
    }

    const auto title = failed == 1 ? TRANS("Unable to Import Script")
                                   : TRANS("Unable to Import 123 Scripts").replace ("123", juce::String (failed));

    juce::MessageManager::callAsync ([title, lastError] { UIInteraction::showWarningBox (title, lastError); });
}

//==============================================================================
void MacrosManager::saveUserMacros()
{
    auto xml = userMacros.createXml();

    if (xml == nullptr)
        return;

    // Comes before the file is touched, so the setting is updated even when the library file must
    // not be written or the write fails.
    UserSettings::getInstance().setSettingElement ("userMacros", *xml);

    if (keepUnreadableLibrary)
        return;

    const auto file = getLibraryFile();
    juce::TemporaryFile temp (file);

    {
        // The inner scope closes the stream before the temporary file takes the library's place,
        // since Windows does not let an open file be moved that way.
        juce::FileOutputStream out (temp.getFile(), 16384);

        if (! out.openedOk())
            return;

        xml->writeTo (out);
        out.flush();

        // Returning here leaves the old library file as it was, and the changed mark set, so the
        // destructor tries once more.
        if (out.getStatus().failed())
            return;
    }

    if (temp.getFile().existsAsFile())
        if (temp.overwriteTargetFileWithTemporary())
            libraryChanged = false;
}

void MacrosManager::handleAsyncUpdate()
{
    saveUserMacros();
}

//==============================================================================
void MacrosManager::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    libraryChanged = true;

    if (! node.hasType (MACRO))
        return;

    if (property == scriptId)
    {
        // Several script edits made before the message loop gets to this are saved once. Other
        // changes wait for the next save or the destructor.
        triggerAsyncUpdate();
        return;
    }

    if (property != nameId || commandManager == nullptr)
        return;

    const int id = node[commandIDId];

    for (int i = commandManager->getNumCommands(); --i >= 0;)
    {
        if (auto* info = commandManager->getCommandForIndex (i); info != nullptr && info->commandID == id)
        {
            // The command manager hands out its information as const, hence the cast. Changing the
            // name in place leaves the command's key mappings alone.
            const_cast<juce::ApplicationCommandInfo*> (info)->shortName = node[nameId].toString();
            commandManager->commandStatusChanged();
            commandManager->getKeyMappings()->sendChangeMessage();
            return;
        }
    }
}

void MacrosManager::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    libraryChanged = true;

    // Nodes added deeper in the tree, or of another type, mark the library changed but are not
    // commands.
    if (parent != userMacros || ! child.hasType (MACRO) || commandManager == nullptr)
        return;

    const int id = child[commandIDId];
    juce::ApplicationCommandInfo info (id);
    // The child is already in the library when this callback runs, so the lookup by id finds it.
    info.setInfo (getMacroName (id), {}, "Macros", 0);
    commandManager->registerCommand (info);
    commandManager->getKeyMappings()->sendChangeMessage();
}

void MacrosManager::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    libraryChanged = true;

    if (parent != userMacros || ! child.hasType (MACRO) || commandManager == nullptr)
        return;

    // The node has already left the library, so its id is read from the node itself; getMacro()
    // would no longer find it.
    const int id = child[commandIDId];
    auto* mappings = commandManager->getKeyMappings();

    // The id may go to the next new macro, which must not inherit these keys. The loop runs over a
    // returned copy of the list, so removing mappings does not disturb it.
    for (auto& key : mappings->getKeyPressesAssignedToCommand (id))
        mappings->removeKeyPress (key);

    commandManager->removeCommand (id);
    mappings->sendChangeMessage();
}
