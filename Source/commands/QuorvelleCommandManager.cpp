/*
 * Registers the commands that the macros manager supplies and keeps their key mappings in step
 * with the built-in defaults and the user's changes. Construction reads the default keys,
 * registers the commands and then loads the mappings; that order matters, because applyKeyMappings
 * starts from the registered defaults and drops rows for ids that are not registered. Saving goes
 * the other way: createKeyMappingsXml compares the live mappings with those same defaults, and the
 * differences go into the user settings. Both directions rely on keyPressFromDescription and
 * describeKeyPress agreeing on the modifier words, so a change to one needs the matching change in
 * the other.
 */
#include "QuorvelleCommandManager.h"
#include "MacrosManager.h"

#include "../misc/UIInteraction.h"
#include "../ui/widgets/HelpTextMarkup.h"

#include <BinaryData.h>
#include <quorvelle_engine/utilities/quorvelle_TempDirectoryManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <map>

namespace
{
    // Built once, on the first call, and shared by both lookups below, so the ids and names are
    // those of the default actions tree and not of user macros.
    const std::map<juce::CommandID, juce::String>& getDescriptionTable()
    {
        static const auto table = []
        {
            std::map<juce::CommandID, juce::String> t;
            const auto actions = createDefaultActionsTree();

            // A std::function, because the lambda has to call itself to reach actions nested in
            // folders at any depth.
            std::function<void (const juce::ValueTree&)> add = [&] (const juce::ValueTree& tree)
            {
                for (auto child : tree)
                {
                    // Nodes without an id in "0x" form, such as plain folders, get no entry but
                    // are still searched below. When an id occurs twice, emplace keeps the name
                    // met first.
                    if (const auto text = child["commandID"].toString(); text.startsWith ("0x"))
                        t.emplace (commandIDFromHexText (text),
                                   child["name"].toString());
                    add (child);
                }
            };

            // If there is no child of that name, JUCE returns an invalid tree with no children,
            // and the table stays empty.
            add (actions.getChildWithProperty ("name", "Standard Shortcuts"));
            return t;
        }();

        return table;
    }

    // Whole words only, so a modifier name inside a longer word does not count as a modifier.
    bool containsWord (const juce::String& text, std::initializer_list<const char*> words)
    {
        for (auto* w : words)
            if (text.containsWholeWordIgnoreCase (w))
                return true;

        return false;
    }
}

juce::String getCommandDescription (juce::CommandID id)
{
    const auto& table = getDescriptionTable();
    const auto found = table.find (id);
    return found != table.end() ? found->second : juce::String();
}

// The map is walked in ascending id order, so if two commands had the same text the lower id would
// be returned. The comparison is case-sensitive.
juce::CommandID getBuiltInCommandID (const juce::String& description)
{
    for (auto& [id, text] : getDescriptionTable())
        if (text == description)
            return id;

    return 0;
}

// Looks at the nodes of the list itself and not at their children, so the caller must pass a list
// that is already flat.
juce::CommandID findCommandIDForActionName (const juce::Array<juce::ValueTree>& actionList, const juce::String& name)
{
    for (auto& node : actionList)
        if (node["name"].toString() == name)
            return (int) node["commandID"];

    return 0;
}

//==============================================================================
juce::KeyPress QuorvelleCommandManager::keyPressFromDescription (const juce::String& description)
{
    if (description.containsChar ('#'))
        return {};

    // JUCE's parser supplies the key code and text character; the modifiers it finds are thrown
    // away and worked out again below.
    const auto framework = juce::KeyPress::createFromDescription (description);

    if (! framework.isValid())
        return {};

    // The words are mapped to other modifiers than JUCE would choose. "ctrl + shift + R" gives Alt
    // and Shift, and "command + R" gives Ctrl. Taking JUCE's own modifiers would put the "ctrl"
    // and "command" rows of a document on the same key.
    int mods = 0;

    if (containsWord (description, { "command", "cmd" }))              mods |= juce::ModifierKeys::ctrlModifier;
    if (containsWord (description, { "ctrl", "control", "ctl", "option", "alt" }))
                                                                          mods |= juce::ModifierKeys::altModifier;
    if (containsWord (description, { "shift" }))                        mods |= juce::ModifierKeys::shiftModifier;

    return juce::KeyPress (framework.getKeyCode(), juce::ModifierKeys (mods), framework.getTextCharacter());
}

// Uses one word for each modifier, so several spellings end up as one: a key read from "ctrl +
// shift + R" is written with "shift + option + " in front, which reads back as the same Alt and
// Shift.
juce::String QuorvelleCommandManager::describeKeyPress (const juce::KeyPress& key)
{
    if (! key.isValid())
        return {};

    const auto mods = key.getModifiers();
    juce::String text;

    if (mods.isShiftDown())  text << "shift + ";
    if (mods.isAltDown())    text << "option + ";
    if (mods.isCtrlDown())   text << "command + ";

    // The key code goes in without its modifiers, because they are already in the text and would
    // otherwise be described twice.
    return text + getKeyPressDescription (juce::KeyPress (key.getKeyCode()));
}

//==============================================================================
QuorvelleCommandManager::QuorvelleCommandManager()
{
    int size = 0;

    // If the resource is absent or does not parse, defaultKeys stays empty and the commands are
    // registered all the same.
    if (auto* data = BinaryData::getNamedResource ("DefaultKeyMappings_xml", size))
    {
        if (auto xml = juce::parseXML (juce::String::fromUTF8 (data, size)); xml != nullptr && xml->getTagName().equalsIgnoreCase ("KEYMAPPINGS"))
        {
            for (auto* row : xml->getChildIterator())
            {
                if (! row->getTagName().equalsIgnoreCase ("MAPPING"))
                    continue;

                const auto id = commandIDFromHexText (row->getStringAttribute ("commandId"));
                // A row whose key cannot be read on this platform is still added, with an invalid
                // key press, so users of the list must check isValid.
                defaultKeys.add ({ getCommandDescription (id), id, keyPressFromDescription (row->getStringAttribute ("key")) });
            }
        }
    }

    macros->setCommandManager (this);
    // Comes last because getCommandInfo is handed this manager, whose default key list has to be
    // complete by then.
    registerAllCommands();
}

QuorvelleCommandManager::~QuorvelleCommandManager()
{
    // The macros manager is a shared resource and can outlive this object if something else holds
    // it, so its pointer back must be cleared.
    macros->setCommandManager (nullptr);
}

void QuorvelleCommandManager::registerAllCommands()
{
    for (auto id : macros->getAllCommands (true))
    {
        juce::ApplicationCommandInfo info (id);
        macros->getCommandInfo (*this, id, info);
        registerCommand (info);
    }

    // Needs every command registered first, since the mappings are built from the registered
    // defaults.
    loadKeyMappings();
}

void QuorvelleCommandManager::loadKeyMappings (const juce::XmlElement* element)
{
    // Done before anything can fail, so each way out of this method without an applied document
    // leaves the defaults in force.
    getKeyMappings()->resetToDefaultMappings();

    if (element == nullptr)
    {
        if (auto settings = UserSettings::getInstance().getXml())
        {
            for (auto* setting : settings->getChildIterator())
            {
                if (setting->getStringAttribute ("name").equalsIgnoreCase ("keyMappingsDiff")
                     && setting->getFirstChildElement() != nullptr)
                {
                    // The call passes an element that is not null, so it takes the other branch
                    // and goes no deeper.
                    loadKeyMappings (setting->getFirstChildElement());
                    return;
                }
            }
        }

        return;
    }

    if (const auto result = applyKeyMappings (*element); result.failed())
        juce::Logger::writeToLog ("*** ERROR: Couldn't load the key mappings: " + result.getErrorMessage()
                                  + "; the default key mappings are used");
}

juce::Result QuorvelleCommandManager::applyKeyMappings (const juce::XmlElement& xml)
{
    if (! xml.hasTagName ("KEYMAPPINGS"))
        return juce::Result::fail ("the document is not a key-mapping document");

    // Worked out on a table of its own so that a fault leaves the mappings as they are.
    struct Entry { juce::CommandID id; juce::KeyPress key; };
    std::vector<Entry> table;
    // Holds just the keys given by the document's own MAPPING rows. Defaults are left out, so
    // taking over a default key is not mistaken for a conflict.
    std::vector<std::pair<juce::KeyPress, juce::CommandID>> mappedByDocument;

    // The registered default keys, whatever the mappings are now: a document that fails
    // leaves them as they are, and one that is sound replaces them whole.
    if (xml.getBoolAttribute ("basedOnDefaults", true))
        for (int i = 0; i < getNumCommands(); ++i)
            for (auto& key : getCommandForIndex (i)->defaultKeypresses)
                table.push_back ({ getCommandForIndex (i)->commandID, key });

    for (auto* row : xml.getChildIterator())
    {
        const bool add = row->hasTagName ("MAPPING");

        if (! add && ! row->hasTagName ("UNMAPPING"))
            return juce::Result::fail ("unknown row <" + row->getTagName() + ">");

        const auto idText = row->getStringAttribute ("commandId");
        const auto keyText = row->getStringAttribute ("key");

        // Digits only, without "0x", which is the form createKeyMappingsXml writes.
        if (idText.isEmpty() || ! idText.containsOnly ("0123456789abcdefABCDEF"))
            return juce::Result::fail ("the command id \"" + idText + "\" is not hexadecimal");

        const auto id = commandIDFromHexText (idText);
        const auto key = keyPressFromDescription (keyText);

        if (! key.isValid())
        {
            // Applies to MAPPING and UNMAPPING rows alike; one such row does not cause the whole
            // document to be refused.
            if (keyText.containsChar ('#'))
                continue;   // a key code of another platform's keyboard: nothing to map

            return juce::Result::fail ("the key \"" + keyText + "\" is not a key description");
        }

        if (add)
        {
            // A key the document gives to one command moves there from any other, as
            // the framework's mappings do; the document giving it to two is a fault.
            for (auto& [mappedKey, mappedId] : mappedByDocument)
                if (mappedKey == key && mappedId != id)
                    return juce::Result::fail ("the key \"" + keyText + "\" is given to two commands ("
                                               + juce::String::toHexString (mappedId) + " and " + idText + ")");

            mappedByDocument.push_back ({ key, id });
            // Takes the key from whichever command has it, defaults included. If A has K by
            // default and a row maps K to B, the table ends with K on B alone. Repeating a row for
            // the same command leaves a single entry.
            table.erase (std::remove_if (table.begin(), table.end(), [&] (const Entry& e) { return e.key == key; }),
                         table.end());
            table.push_back ({ id, key });
        }
        else
        {
            // Both id and key must match. After K has moved from A to B, an UNMAPPING of K from A
            // finds nothing and B keeps it, so those two rows may come in either order.
            table.erase (std::remove_if (table.begin(), table.end(),
                                         [&] (const Entry& e) { return e.id == id && e.key == key; }),
                         table.end());
        }
    }

    auto* mappings = getKeyMappings();
    // The first change to the live mappings. Every failure return lies above this line, and a new
    // check must stay above it too.
    mappings->clearAllKeyPresses();

    // Rows for a command that is no longer registered, such as a deleted macro, are passed over
    // without failing the document.
    for (auto& e : table)
        if (getCommandForID (e.id) != nullptr)
            mappings->addKeyPress (e.id, e.key);

    return juce::Result::ok();
}

std::unique_ptr<juce::XmlElement> QuorvelleCommandManager::createKeyMappingsXml (bool differencesOnly)
{
    // Rows are written from the key presses themselves, in the document's own words, so
    // that applyKeyMappings reads every key back as it is now.
    auto xml = std::make_unique<juce::XmlElement> ("KEYMAPPINGS");
    // Tells the reader where to start: from the defaults for a list of differences, from an empty
    // table for a full list. That is why a full list needs no UNMAPPING rows.
    xml->setAttribute ("basedOnDefaults", differencesOnly);
    auto* mappings = getKeyMappings();

    auto addRow = [&xml] (const char* tag, const juce::ApplicationCommandInfo& info, const juce::KeyPress& key)
    {
        auto* row = xml->createNewChildElement (tag);
        row->setAttribute ("commandId", juce::String::toHexString ((int) info.commandID));
        row->setAttribute ("description", info.description);
        row->setAttribute ("key", describeKeyPress (key));
    };

    for (int i = 0; i < getNumCommands(); ++i)
    {
        const auto& info = *getCommandForIndex (i);
        const auto current = mappings->getKeyPressesAssignedToCommand (info.commandID);

        for (auto& key : current)
            if (! differencesOnly || ! info.defaultKeypresses.contains (key))
                addRow ("MAPPING", info, key);

        // A default the user has replaced takes two rows. With default K1 and current key K2, the
        // loop above writes a MAPPING for K2 and this one an UNMAPPING for K1; without the second,
        // K1 would return on the next load.
        if (differencesOnly)
            for (auto& key : info.defaultKeypresses)
                if (! current.contains (key))
                    addRow ("UNMAPPING", info, key);
    }

    return xml;
}

void QuorvelleCommandManager::saveKeyMappings()
{
    // Commands still on their default keys add no row, so they follow the built-in document if its
    // defaults change.
    if (auto xml = createKeyMappingsXml (true))
        UserSettings::getInstance().setSettingElement ("keyMappingsDiff", *xml);

    writeShortcutKeysHtml();
}

juce::String QuorvelleCommandManager::escapeHtml (const juce::String& text)
{
    // The ampersand must be replaced first. Done last, it would turn the "&lt;" made from "<" into
    // "&amp;lt;".
    return text.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;");
}

juce::File QuorvelleCommandManager::writeShortcutKeysHtml()
{
    // Macro names and categories are the user's own text: every text is escaped.
    const auto title = escapeHtml (TRANS("Quorvelle Shortcut Keys"));
    juce::String text;
    text << "<html><head><title>" << title << "</title></head><body>\n" << "<h2>" << title << "</h2>\n";

    // The two cut-point jumps share their keys with the transport and never appear.
    const juce::CommandID hidden[] = { 0x3c5aeb6a, 0x62e72968 };

    for (auto& category : getCommandCategories())
    {
        const auto ids = getCommandsInCategory (category);

        if (ids.isEmpty())
            continue;

        text << "<h4>" << escapeHtml (category) << "</h4>\n"
             << "<table border=\"1\" cellpadding=\"2\" cellspacing=\"0\" width=\"100%\">\n";

        for (auto id : ids)
        {
            if (std::find (std::begin (hidden), std::end (hidden), id) != std::end (hidden))
                continue;

            const auto keys = escapeHtml (getKeyPressText (id));
            const auto* info = getCommandForID (id);
            // Translated before escaping, since the translation is looked up by the plain text.
            const auto name = escapeHtml (TRANS(info->description.isNotEmpty() ? info->description : info->shortName));

            text << "  <tr>\n"
                 << "    <td width=\"50%\">" << name << "</td>\n"
                 << "    <td width=\"50%\">" << (keys.isEmpty() ? juce::String ("&nbsp;") : keys) << "</td>\n"
                 << "  </tr>\n";
        }

        text << "</table>\n";
    }

    text << "\n<p>&nbsp;</p></body></html>";

    auto* temp = quorvelle_engine::TempDirectoryManager::getInstance();
    auto file = (temp != nullptr ? temp->getTempDirectory() : quorvelle_engine::TempDirectoryManager::getDefaultDirectory())
                    .getChildFile ("shortcutkeys.html");
    bool written = false;

    // JUCE's FileOutputStream appends to an existing file, so the old page has to go first.
    // deleteFile also succeeds when there is no file.
    if (file.deleteFile() && file.getParentDirectory().createDirectory())
    {
        juce::FileOutputStream out (file, 16384);

        if (out.openedOk())
        {
            out.writeText (text, false, false, nullptr);
            // Flushed before the status is read, so that an error in writing the last buffered
            // block is noticed.
            out.flush();
            written = out.getStatus().wasOk();
        }
    }

    if (! written)
        juce::MessageManager::callAsync ([]
        {
            // Shown later from the message loop, so the method returns without waiting for the
            // user. The lambda captures nothing and does not depend on this object still existing.
            UIInteraction::showWarningBox (TRANS("Key shortcuts"), TRANS("Couldn't write to the key mappings file"));
        });

    return file;
}

juce::String QuorvelleCommandManager::getKeyPressText (juce::CommandID id) const
{
    // Zero is what the id lookups above return when they find nothing, so their result can be
    // passed straight in.
    if (id == 0)
        return {};

    juce::StringArray texts;

    for (auto& key : getKeyMappings()->getKeyPressesAssignedToCommand (id))
        texts.add (getKeyPressDescription (key));

    return texts.joinIntoString (", ");
}

juce::String QuorvelleCommandManager::getShortcutTextForMenu (juce::CommandID id) const
{
    return getShortcutTextForCommand (this, id);
}
