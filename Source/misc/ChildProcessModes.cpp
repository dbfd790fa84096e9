// Recognises the child-process arguments of the executable.

#include "ChildProcessModes.h"

const juce::StringArray& ChildProcessModes::getKnownModes()
{
    static const juce::StringArray modes { "PluginScan", "PluginThumbnailScan", "pluginUID" };
    return modes;
}

juce::String ChildProcessModes::findRequestedMode (const juce::String& commandLine)
{
    const auto text = commandLine.trim();

    if (! text.startsWith ("--"))
        return {};

    const auto firstArgument = text.upToFirstOccurrenceOf (" ", false, false);
    const auto colon = firstArgument.indexOfChar (':');

    // "--name:pipe" with a non-empty name; an option such as "--verbose" is not a mode.
    if (colon <= 2)
        return {};

    return firstArgument.substring (2, colon);
}

juce::String ChildProcessModes::getRefusalMessage (const juce::String& mode)
{
    if (getKnownModes().contains (mode))
        return "Quorvelle: the child-process mode \"" + mode + "\" is not available in this build";

    return "Quorvelle: unknown child-process mode \"" + mode + "\"";
}
