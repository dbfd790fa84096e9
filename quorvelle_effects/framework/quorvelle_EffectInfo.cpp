// Turns an effect type's description into the plug-in description the hosts list.
#include "quorvelle_EffectInfo.h"

namespace quorvelle
{

// Builds an effect's record and maps it to the description a host sees. One text serves as name,
// descriptive name and identifier, and the identifier becomes the fileOrIdentifier by which
// EffectPluginFormat finds the type again, so changing that text also changes the lookup key.
EffectInfo makeSuiteEffectInfo (const juce::String& name, const char (&pluginCode)[5], int numInputChannels, int numOutputChannels)
{
    EffectInfo info;
    info.name = name;
    info.descriptiveName = name;
    info.identifier = name;
    info.manufacturerName = "Quorvelle";
    info.version = "1.0.0";
    info.numInputChannels = numInputChannels;
    info.numOutputChannels = numOutputChannels;
    info.manufacturerCode = suiteManufacturerCode;
    // The array's fifth element is the terminating zero and is not packed.
    info.pluginCode = makeFourCharCode (pluginCode);
    return info;
}

juce::PluginDescription createPluginDescription (const EffectInfo& info)
{
    juce::PluginDescription d;
    d.name = info.name;
    d.descriptiveName = info.descriptiveName;
    d.pluginFormatName = effectFormatName;
    // Records from makeSuiteEffectInfo leave acceptsMidi false and so come out as "Effect".
    d.category = info.acceptsMidi ? "Synth" : "Effect";
    d.manufacturerName = info.manufacturerName;
    d.version = info.version;
    d.fileOrIdentifier = info.identifier;
    d.uniqueId = info.pluginCode;
    d.numInputChannels = info.numInputChannels;
    d.numOutputChannels = info.numOutputChannels;
    return d;
}

} // namespace quorvelle
