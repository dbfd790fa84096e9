// Recognises the child-process arguments of the executable.

#include "ChildProcessModes.h"
#include <quorvelle_engine/plugins/scanning/quorvelle_CustomScanner.h>
#include <quorvelle_engine/plugins/host/quorvelle_PluginSlaveProcess.h>
#include "../ui/plugins/PluginThumbnailScanner.h"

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

bool ChildProcessModes::startWorker (const juce::String& commandLine)
{
    if (findRequestedMode (commandLine) == quorvelle_engine::pluginScanProcessID)
        return quorvelle_engine::PluginScanSlaveProcess::startIfRequested (commandLine);

    if (findRequestedMode (commandLine) == pluginThumbnailScanProcessID)
        return PluginThumbnailScanSlaveProcess::startIfRequested (commandLine);

    if (findRequestedMode (commandLine) == quorvelle_engine::pluginHostProcessID)
        return quorvelle_engine::PluginSlaveProcess::startIfRequested (commandLine);

    return false;
}

juce::String ChildProcessModes::getRefusalMessage (const juce::String& mode)
{
    if (mode == quorvelle_engine::pluginScanProcessID)
        return "Quorvelle: the plug-in scanner could not connect to the process that started it";

    if (mode == pluginThumbnailScanProcessID)
        return "Quorvelle: the plug-in thumbnail scanner could not connect to the process that started it";

    if (mode == quorvelle_engine::pluginHostProcessID)
        return "Quorvelle: the plug-in host could not connect to the process that started it";

    if (getKnownModes().contains (mode))
        return "Quorvelle: the child-process mode \"" + mode + "\" is not available in this build";

    return "Quorvelle: unknown child-process mode \"" + mode + "\"";
}
