#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

class MacrosManager;

//==============================================================================
/** The application's one command manager. Every command is an action or macro of the
    macros manager, which runs its script; this class registers them, gives each its
    default keys from the built-in key-mapping document and restores the user's
    changes to the key mappings.
*/
class QuorvelleCommandManager  : public juce::ApplicationCommandManager
{
public:
    QuorvelleCommandManager();
    ~QuorvelleCommandManager() override;

    /** One default key of a built-in command, read from the built-in document. */
    struct DefaultKeyMapping
    {
        juce::String description;
        juce::CommandID commandID;
        juce::KeyPress key;
    };

    const juce::Array<DefaultKeyMapping>& getDefaultKeyList() const noexcept   { return defaultKeys; }

    MacrosManager& getMacrosManager() const noexcept   { return *macros; }

    /** Registers every built-in command and user macro, then loads the key mappings. */
    void registerAllCommands();

    /** Resets the key mappings to the registered defaults, then applies the given
        KEYMAPPINGS element, or when there is none the one stored in the user setting
        "keyMappingsDiff". An element that is malformed, or that would give one key to
        two commands, is logged with "*** ERROR: " and the defaults stand.
    */
    void loadKeyMappings (const juce::XmlElement* element = nullptr);

    /** Stores the differences from the defaults in the user setting "keyMappingsDiff"
        and rewrites the list of shortcut keys.
    */
    void saveKeyMappings();

    /** Writes "shortcutkeys.html" in the temporary folder: a table of the commands and
        their keys for each category. A file that cannot be written is reported in a
        warning box; the file is returned either way.
    */
    juce::File writeShortcutKeysHtml();

    /** The text with &, <, > and " written as HTML character references. */
    static juce::String escapeHtml (const juce::String&);

    /** The key presses mapped to the command, described and joined by ", ". */
    juce::String getKeyPressText (juce::CommandID) const;

    /** "[KEYS]" for menus, "[Shortcut: 'R']" for a single character, empty without keys. */
    juce::String getShortcutTextForMenu (juce::CommandID) const;

    //==============================================================================
    /** Reads a key description as written in key-mapping documents, with the keyboard
        of this platform: "command" is Ctrl, "ctrl" and "option" are Alt, "shift" is
        Shift. A key given by its hexadecimal code ("#2013") names a key of another
        platform's keyboard and reads as an invalid key press.
    */
    static juce::KeyPress keyPressFromDescription (const juce::String&);

    /** The description that keyPressFromDescription reads back as the same key. */
    static juce::String describeKeyPress (const juce::KeyPress&);

    /** Applies a KEYMAPPINGS document (MAPPING and UNMAPPING rows, on top of the
        registered default keys unless basedOnDefaults is "0") to a table of its own;
        when the document is sound the table replaces the mappings. Otherwise returns
        the error (a malformed row, or one key given to two commands once the key
        descriptions are read with this platform's keyboard) and changes nothing.
    */
    juce::Result applyKeyMappings (const juce::XmlElement&);

    /** The KEYMAPPINGS element of the mappings (only the differences from the defaults
        when asked), its keys described as applyKeyMappings reads them.
    */
    std::unique_ptr<juce::XmlElement> createKeyMappingsXml (bool differencesOnly);

private:
    juce::Array<DefaultKeyMapping> defaultKeys;
    juce::SharedResourcePointer<MacrosManager> macros;

    JUCE_DECLARE_NON_COPYABLE (QuorvelleCommandManager)
};

/** The fixed description of a built-in command (its name), empty for any other id. */
juce::String getCommandDescription (juce::CommandID);

/** The id of the built-in command whose fixed description is exactly this text, or 0.
    Screens find the commands they invoke, and whose keys they show, by their names in
    the command table: an id is never worked out from the text, since some built-in ids
    follow no rule.
*/
juce::CommandID getBuiltInCommandID (const juce::String& description);

/** The command id of the first built-in action with exactly this name, or 0. */
juce::CommandID findCommandIDForActionName (const juce::Array<juce::ValueTree>& actionList, const juce::String& name);
