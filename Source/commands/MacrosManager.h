#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

class QuorvelleCommandManager;

//==============================================================================
/** Holds every script the user can run: the built-in default actions and the user's
    macro library ("ScriptLibrary.xml" in the preferences folder), and runs them in
    one JavaScript engine. One instance per process, shared through
    juce::SharedResourcePointer; the last holder to let go saves the library.
*/
class MacrosManager  : private juce::ValueTree::Listener,
                       private juce::AsyncUpdater
{
public:
    MacrosManager();
    ~MacrosManager() override;

    static constexpr juce::CommandID firstMacroID = 0x4000, lastMacroID = 0x7fff;

    /** The library file, "ScriptLibrary.xml" in the preferences folder. */
    static juce::File getLibraryFile();

    /** The built-in ids (when asked), then the user macros' ids above 0, in library order. */
    juce::Array<juce::CommandID> getAllCommands (bool includeBuiltIn) const;
    juce::Array<juce::CommandID> getBuiltInCommands() const;

    /** The library's macro with the id, else the default action with it, else invalid. */
    juce::ValueTree getMacro (juce::CommandID) const;

    /** The node's name, "Untitled Macro" when empty, empty without a node. */
    juce::String getMacroName (juce::CommandID) const;

    /** "Macros" for a library macro, the group name of a default action, else empty. */
    juce::String getCategoryForCommand (juce::CommandID) const;

    /** Fills the information of a command from its node and the command manager's
        default key list; leaves it untouched when no node has the id.
    */
    void getCommandInfo (const QuorvelleCommandManager&, juce::CommandID, juce::ApplicationCommandInfo&) const;

    /** Runs the script of the invocation's command; true when it ran without error. A
        script stopped by the time limit, or refused for its nesting, is reported in a
        bubble, since it may have held the program up; other errors are left to the caller.
    */
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo&);

    /** The deepest nesting a script may have to be run: its open brackets, plus, within
        a statement, its prefix operators, "?"s and assignments.
    */
    static constexpr int maxScriptNestingDepth = 200;

    /** Runs a script text in the engine; the error text, empty on success. A script that
        nests deeper than maxScriptNestingDepth is not run.
    */
    juce::String runScript (const juce::String& script, const juce::ApplicationCommandTarget::InvocationInfo&);

    /** The nodes behind the items of one macros menu. Each item of the menu gets an id
        of its own, an index into this table, so that a choice runs the node it was made
        from: not another node of the same name, and the same node after macros were
        added, removed, renamed or moved meanwhile.
    */
    class MenuItems
    {
    public:
        /** Ids of the menu's items start here, clear of the framework's editing items. */
        static constexpr int firstItemID = 0x10000;

        /** Records the node and returns its item id. */
        int add (const juce::ValueTree& node)                 { nodes.add (node); return firstItemID + nodes.size() - 1; }

        /** The node of an item id; invalid for an id this menu did not give. */
        juce::ValueTree getNode (int itemID) const            { return nodes[itemID - firstItemID]; }

        int size() const noexcept                             { return nodes.size(); }

    private:
        juce::Array<juce::ValueTree> nodes;
    };

    /** The macros menu: a sub-menu for each group of default actions, then "User
        Macros" and "Custom Menu". The items' nodes are recorded in the table.
    */
    void addMacrosToMenu (juce::PopupMenu&, MenuItems&) const;

    /** Adds the tree's children to the menu: a child with children as a sub-menu,
        any other as an item with its command's keys as the shortcut text.
    */
    void addTreeItemsToMenu (const juce::ValueTree&, juce::PopupMenu&, MenuItems&) const;

    /** The action or macro that a menu item stands for: the item's node itself, or for
        an entry of the custom menu the command it names. Invalid when the menu did not
        give that id, or when the node has left the library, the default actions or the
        custom menu since the menu was made.
    */
    juce::ValueTree findActionForMenuItem (const MenuItems&, int menuItemID) const;

    /** Runs the script of the menu item's action directly; an error is shown as a bubble. */
    void runMacroForMenuItem (const MenuItems&, int menuItemID);

    /** The tree of the custom macro menu, shared with the page that edits it. */
    void setCustomMenu (const juce::ValueTree& tree)                   { customMenu = tree; }

    /** Adds an "Untitled Macro" with the first free id; that id, or 0 when all are taken. */
    juce::CommandID createNewMacro();

    /** Adds a copy of a single-macro file's MACRO tree under a free id; with bindKeys,
        maps the keys of its "key" property that no command uses yet.
    */
    juce::Result addMacroFromFile (const juce::ValueTree&, bool bindKeys = true);

    /** Adds the ".quorvellescript" files among the files to the library. Each script's
        name, file, keys and text are shown first and it comes in only when the user says
        so; its keys are bound only when the user agrees to that too. A bubble says how
        many were imported when none failed, otherwise a warning box gives the number
        that failed and the last error.
    */
    void importMacroFiles (const juce::Array<juce::File>&);

    /** Writes the library to "ScriptLibrary.xml" (through a temporary file) and a copy
        to the user setting "userMacros". The destructor saves too, when the library
        changed since it was read or last saved.
    */
    void saveUserMacros();

    juce::ValueTree& getUserMacros() noexcept                          { return userMacros; }
    const juce::ValueTree& getActions() const noexcept                 { return actions; }
    const juce::Array<juce::ValueTree>& getActionList() const noexcept { return actionList; }

    /** The command manager that registers the macros; the first one constructed. */
    void setCommandManager (QuorvelleCommandManager* m) noexcept       { commandManager = m; }

    /** Set while the script editor test-runs a script: the script object then calls
        no function.
    */
    bool isCheckingScript = false;

    /** Test-runs a script as the script editor does before it stores it: with
        isCheckingScript set, so that no native function acts, and in an engine of its
        own, so that the run neither sees nor leaves globals of the scripts that act.
        A run is stopped after the engine's time limit. The error text, empty when the
        script ran.
    */
    juce::String checkScript (const juce::String& script);

    class MacroClass;

    /** Writes how the script about to run was started onto the script object:
        "invocationMethod" ("fromKeyPress", "fromMenu", "fromButton", else "direct"),
        "isKeyDown" and "millisecsSinceKeyPressed".
    */
    static void setInvocationProperties (MacroClass&, const juce::ApplicationCommandTarget::InvocationInfo&);

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override   { libraryChanged = true; }
    void handleAsyncUpdate() override;

    juce::CommandID findFreeMacroID() const;

    juce::JavascriptEngine engine;
    juce::ReferenceCountedObjectPtr<MacroClass> scriptObject;
    juce::ValueTree userMacros, actions, customMenu;
    juce::Array<juce::ValueTree> actionList;
    QuorvelleCommandManager* commandManager = nullptr;

    // Every process of the application (plug-in scanners too) has a manager; one that
    // never changed the library must not write its old copy over a newer file.
    bool libraryChanged = false;

    // Set when an unreadable library file could not be put aside: it is then never
    // written over, so that nothing of it is lost.
    bool keepUnreadableLibrary = false;

    JUCE_DECLARE_NON_COPYABLE (MacrosManager)
};

/** The default actions, read from the embedded document, with the built-in ids still
    as "0x" text.
*/
juce::ValueTree createDefaultActionsTree();

/** A command id written as hexadecimal digits (after any "0x"), read as 32 bits: ids
    of 0x80000000 and above are negative.
*/
juce::CommandID commandIDFromHexText (const juce::String&);
