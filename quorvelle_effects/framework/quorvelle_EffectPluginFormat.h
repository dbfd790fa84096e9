// The plug-in format through which hosts list and create the suite's effects.
#pragma once

#include "quorvelle_PluginType.h"

namespace quorvelle
{

//==============================================================================
/** The format "QuorvelleInternal": its plug-ins are the registered effect types
    (PluginTypeBase::getAllTypes), identified by the description's fileOrIdentifier. There
    is nothing to scan: the types are known from start-up.
*/
class EffectPluginFormat  : public juce::AudioPluginFormat
{
public:
    juce::String getName() const override                          { return effectFormatName; }

    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String& fileOrIdentifier) override;
    bool fileMightContainThisPluginType (const juce::String& fileOrIdentifier) override;
    juce::String getNameOfPluginFromIdentifier (const juce::String& fileOrIdentifier) override  { return fileOrIdentifier; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override                       { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override;
    bool canScanForPlugins() const override                        { return false; }
    bool isTrivialToScan() const override                          { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override;
    juce::FileSearchPath getDefaultLocationsToSearch() override    { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override  { return false; }

private:
    void createPluginInstance (const juce::PluginDescription&, double initialSampleRate, int initialBufferSize,
                               PluginCreationCallback) override;
};

} // namespace quorvelle
