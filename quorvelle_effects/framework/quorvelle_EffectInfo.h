// The description of one effect type, and the plug-in description made from it.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle
{

/** The format name under which the application lists and creates the suite's effects. */
inline constexpr const char* effectFormatName = "QuorvelleInternal";

/** Four characters packed into a 32-bit integer, the first in the most significant byte. */
constexpr int makeFourCharCode (const char (&code)[5]) noexcept
{
    return (int) (((juce::uint32) (juce::uint8) code[0] << 24) | ((juce::uint32) (juce::uint8) code[1] << 16)
                   | ((juce::uint32) (juce::uint8) code[2] << 8) | (juce::uint32) (juce::uint8) code[3]);
}

/** The manufacturer code of every effect of the suite, "QVBP". */
inline constexpr int suiteManufacturerCode = makeFourCharCode ("QVBP");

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
    int manufacturerCode = 0;       ///< four characters, "QVBP" for the suite
    int pluginCode = 0;             ///< four characters of the type's own; the description's uniqueId
};

/** The plug-in description of an effect type: format "QuorvelleInternal", category
    "Synth" for an effect that accepts MIDI and "Effect" otherwise, fileOrIdentifier the
    info's identifier and uniqueId its plug-in code.

    The unique id keeps the identifier string (createIdentifierString) of each type its
    own, so that the known-plug-in list finds the type by it: a uniqueId of 0 in this
    format stands for a built-in plug-in type named by its fileOrIdentifier instead.
*/
juce::PluginDescription createPluginDescription (const EffectInfo&);

/** The record of a suite effect: name, descriptive name and identifier the given text,
    manufacturer "Quorvelle" with the code "QVBP", version "1.0.0", no MIDI, the plug-in
    code (four characters) and the channel counts.
*/
EffectInfo makeSuiteEffectInfo (const juce::String& name, const char (&pluginCode)[5],
                                int numInputChannels = 2, int numOutputChannels = 2);

} // namespace quorvelle
