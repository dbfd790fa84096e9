// Interpreting the mark-up of help texts and tooltips.
#include "HelpTextMarkup.h"
#include "PopupHelp.h"

// Prepares help texts in two separate stages. The convertHelpTextForPlatform functions work on
// plain strings: they put a command's current keys in place of an action reference, adapt key
// names, keep or drop platform sections, and call themselves on what follows each closed section.
// appendHelpMarkup turns the remaining tags into font changes. It skips a platform tag but keeps
// the text inside it, so a text with such sections has to be converted first.
HelpPlatform getRunningHelpPlatform() noexcept
{
   #if JUCE_MAC
    return HelpPlatform::mac;
   #else
    return HelpPlatform::pc;
   #endif
}

juce::String getKeyPressDescription (const juce::KeyPress& key)
{
    if (auto text = key.getTextDescription(); text.isNotEmpty() || ! key.isValid())
        return text;

    const std::pair<int, const char*> mediaKeys[] = { { juce::KeyPress::playKey, "play" },
                                                      { juce::KeyPress::stopKey, "stop" },
                                                      { juce::KeyPress::fastForwardKey, "fast forward" },
                                                      { juce::KeyPress::rewindKey, "rewind" } };

    // The modifiers' wording is borrowed from a letter key with the same modifiers: for ctrl and
    // play, "ctrl + A" loses its last character and gains the name, which gives "ctrl + play".
    for (auto& [code, name] : mediaKeys)
        if (key.getKeyCode() == code)
            return juce::KeyPress ('a', key.getModifiers(), 0).getTextDescription().dropLastCharacters (1) + name;

    return {};
}

juce::String getShortcutTextForCommand (const juce::ApplicationCommandManager* commands, juce::CommandID commandId)
{
    if (commands == nullptr || commandId == 0)
        return {};

    auto* mappings = commands->getKeyMappings();

    if (mappings == nullptr)
        return {};

    juce::StringArray descriptions;

    for (auto& key : mappings->getKeyPressesAssignedToCommand (commandId))
        descriptions.add (getKeyPressDescription (key));

    auto keys = descriptions.joinIntoString (", ").toUpperCase();

    if (keys.isEmpty())
        return {};

    // The label is added after the upper-casing and so keeps its own case: the key S gives
    // "[Shortcut: 'S']", while ctrl and S give "[CTRL + S]".
    if (keys.length() < 2)
        keys = TRANS("Shortcut") + ": '" + keys + "'";

    return "[" + keys + "]";
}

static juce::CommandID findCommandForActionName (const juce::ApplicationCommandManager* commands, const juce::String& name)
{
    if (commands == nullptr)
        return 0;

    // The first match wins, whatever the case of its letters. The 0 returned for no match becomes
    // an empty text in getShortcutTextForCommand.
    for (int i = 0; i < commands->getNumCommands(); ++i)
        if (auto* info = commands->getCommandForIndex (i))
            if (info->shortName.equalsIgnoreCase (name))
                return info->commandID;

    return 0;
}

juce::String insertCommandShortcut (const juce::String& text, const juce::ApplicationCommandManager* commands)
{
    const int start = text.indexOf ("%%");

    if (start < 0)
        return text;

    // In "%%Save%% now", start is 0 and end is 6: the name is characters 2 to 5, and the eight
    // characters from 0 on are replaced. A lone "%%" leaves the text unchanged.
    const int end = text.indexOf (start + 2, "%%");

    if (end < 0)
        return text;

    const auto name = text.substring (start + 2, end);
    const auto keys = getShortcutTextForCommand (commands, findCommandForActionName (commands, name));

    return text.replaceSection (start, end + 2 - start, keys);
}

juce::String convertHelpTextForPlatform (const juce::String& text, HelpPlatform platform,
                                         const juce::ApplicationCommandManager* commands)
{
    auto t = insertCommandShortcut (text, commands);

    // This comes after the keys are inserted, so that a CTRL among them is changed too.
    if (platform == HelpPlatform::mac)
        t = t.replace ("CTRL", "COMMAND");

    // The section dropped and the one kept, by platform.
    const juce::String dropTag = platform == HelpPlatform::mac ? "<pc>" : "<mac>";
    const juce::String keepTag = platform == HelpPlatform::mac ? "<mac>" : "<pc>";

    const int d = t.indexOf (dropTag);
    const int k = t.indexOf (keepTag);

    // A section without any "</" after it runs to the end of the text: the text before
    // its tag is kept, and so is the section's content when it is the kept platform's.
    if (d >= 0 && (k < 0 || d < k))
    {
        const int e = t.indexOf (d, "</");

        if (e < 0)
            return t.substring (0, d);

        // A closing tag is one character longer than its opening tag. For the PC form of "A", a
        // mac section holding "B", then "C", d is 1 and e is 7, so the rest starts at 7 + 5 + 1 =
        // 13 and the result is "AC". The call on the rest also replaces the next action reference
        // found there.
        return t.substring (0, d) + convertHelpTextForPlatform (t.substring (e + dropTag.length() + 1), platform, commands);
    }

    if (k >= 0)
    {
        const int e = t.indexOf (k, "</");

        if (e < 0)
            return t.substring (0, k) + t.substring (k + keepTag.length());

        return t.substring (0, k) + t.substring (k + keepTag.length(), e)
                 + convertHelpTextForPlatform (t.substring (e + keepTag.length() + 1), platform, commands);
    }

    return t;
}

juce::String convertHelpTextForPlatform (const juce::String& text)
{
    // The keys are those the application's commands have now: the pop-up help holds the
    // application's command manager from the start on.
    const juce::ApplicationCommandManager* commands = nullptr;

    if (auto* help = PopupHelp::getInstanceWithoutCreating())
        commands = help->getCommandManager();

    return convertHelpTextForPlatform (text, getRunningHelpPlatform(), commands);
}

void appendHelpMarkup (juce::AttributedString& s, const juce::String& text, juce::Font font, juce::Colour colour)
{
    auto rest = text;

    for (;;)
    {
        const int i = rest.indexOfChar ('<');
        const int j = i < 0 ? -1 : rest.indexOfChar (i, '>');

        if (i < 0 || j < 0)
        {
            if (rest.isNotEmpty())
                s.append (rest, font, colour);

            return;
        }

        if (i > 0)
            s.append (rest.substring (0, i), font, colour);

        const auto tag = rest.substring (i + 1, j);

        // The font is a local copy, so a change lasts for the following runs until another tag
        // alters it. The number in "size 14" is read from character 5 on; without a number it
        // reads as 0 and is raised to 0.1.
        if (tag == "b")                 font.setBold (true);
        else if (tag == "/b")           font.setBold (false);
        else if (tag == "i")            font.setItalic (true);
        else if (tag == "/i")           font.setItalic (false);
        else if (tag.startsWith ("size"))
            font.setHeight (juce::jlimit (0.1f, 10000.0f, tag.substring (5).trim().getFloatValue()));

        rest = rest.substring (j + 1);
    }
}
