// The mark-up of help texts and tooltips: platform sections, action references that
// show an action's current key, and bold, italic and size tags.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

/** Which form of a help text to produce. The application runs the PC form; the macOS
    form exists for texts written for both.
*/
enum class HelpPlatform { pc, mac };

/** The platform whose form the application shows. */
HelpPlatform getRunningHelpPlatform() noexcept;

/** The framework's description of a key press, and for the media keys, which it
    leaves without one on this platform, their names ("play", "stop", "fast forward",
    "rewind") after the modifiers.
*/
juce::String getKeyPressDescription (const juce::KeyPress&);

/** The key text of a command as menus and help texts show it: every key assigned to
    the command, joined with ", ", upper-cased and in square brackets, a single
    character as "[Shortcut: 'X']"; empty for command 0, no keys or no manager.
*/
juce::String getShortcutTextForCommand (const juce::ApplicationCommandManager*, juce::CommandID);

/** Help texts name an action as "%%" + its short name + "%%". The first such reference
    is replaced by the bracketed key of the manager's command with that short name, or
    by nothing when the command has no key or there is no manager.
*/
juce::String insertCommandShortcut (const juce::String& text, const juce::ApplicationCommandManager* = nullptr);

/** The text for a platform. The macOS form keeps "<mac>" sections, drops "<pc>" ones
    and shows "CTRL" as "COMMAND"; the PC form keeps "<pc>" sections and drops "<mac>"
    ones. Both first replace the text's first action reference by its key, as
    insertCommandShortcut does.
*/
juce::String convertHelpTextForPlatform (const juce::String& text, HelpPlatform,
                                         const juce::ApplicationCommandManager* = nullptr);

/** convertHelpTextForPlatform for the running platform, with the keys of the
    application's commands.
*/
juce::String convertHelpTextForPlatform (const juce::String& text);

/** Appends the text in runs: "<b>", "</b>", "<i>", "</i>" switch bold and italic,
    "<size N>" sets the height (0.1 .. 10000), other tags are dropped. A "<" without a
    closing ">" starts plain text to the end.
*/
void appendHelpMarkup (juce::AttributedString&, const juce::String& text, juce::Font, juce::Colour);
