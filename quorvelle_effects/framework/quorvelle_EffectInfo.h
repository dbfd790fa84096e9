// The description of one effect type, and the plug-in description made from it.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle
{

/** The format name under which the application lists and creates the suite's effects. */
inline constexpr const char* effectFormatName = "QuorvelleInternal";

//==============================================================================
/** What an effect type says about itself: filled by each effect's getEffectInfo and kept
    by every processor of that type.
*/
struct EffectInfo
{
    juce::String name;              ///< "#Q" and the display name; the processor's getName
    juce::String descriptiveName;   ///< the same text as name
    juce::String manufacturerName;  ///< "Quorvelle"
    juce::String version;           ///< "1.0.0"
    juce::String identifier;        ///< the same text as name; the pluginID of programs and saved states
    bool acceptsMidi = false;
    bool producesMidi = false;
    int numInputChannels = 2;
    int numOutputChannels = 2;
};

/** The description of one of the suite's own effects: name, descriptive name and
    identifier the given name, manufacturer "Quorvelle", version "1.0.0", no MIDI.
*/
EffectInfo makeBuiltInEffectInfo (const juce::String& name, int numInputChannels = 2, int numOutputChannels = 2);

/** The plug-in description of an effect type: format "QuorvelleInternal", category
    "Synth" for an effect that accepts MIDI and "Effect" otherwise, fileOrIdentifier the
    info's identifier, uid 0.
*/
juce::PluginDescription createPluginDescription (const EffectInfo&);

/** The record of a suite effect: name, descriptive name and identifier the given text,
    manufacturer "Quorvelle", version "1.0.0", no MIDI, and the channel counts.
*/
inline EffectInfo makeSuiteEffectInfo (const juce::String& name, int numInputChannels = 2, int numOutputChannels = 2)
{
    EffectInfo info;
    info.name = info.descriptiveName = info.identifier = name;
    info.manufacturerName = "Quorvelle";
    info.version = "1.0.0";
    info.numInputChannels = numInputChannels;
    info.numOutputChannels = numOutputChannels;
    return info;
}

} // namespace quorvelle
