// The aux return plug-in: plays what the aux sends of its bus wrote in the block before.
#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

namespace quorvelle_engine
{

//==============================================================================
/** Plug-in type "auxreturn". Adds into the audio passing through it everything that
    the aux sends of its bus (0 to 15, "busNum") wrote in the previous block: the sends
    write into one buffer while the return plays the other, and the two are exchanged
    before each block renders.
*/
class AuxReturnFilter  : public AudioFilter
{
public:
    explicit AuxReturnFilter (const AudioFilterCreationInfo&);
    ~AuxReturnFilter() override;

    static const char* xmlTypeName;

    /** A new default state: a FILTER of type "auxreturn" on a bus. */
    static juce::ValueTree create (int busNumber = 0);

    juce::String getSelectableDescription() override        { return TRANS("Aux Return Plugin"); }
    juce::String getName() override;
    juce::String getShortName() override;
    juce::String getPluginType() override                   { return xmlTypeName; }

    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    int getNumOutputChannels (int numInputChannels) override;
    bool producesAudioWithoutInput() override               { return true; }
    bool takesMidiInput() override                          { return true; }
    bool canBeAddedToClip() override                        { return false; }
    bool canBeAddedToRack() override                        { return false; }
    bool needsWholeBlocks() override                        { return true; }

    void initialiseFilter (const AudioNodePrepareInfo&) override;
    void deinitialiseFilter() override;
    void prepareForNextBlock (const AudioRenderContext&) override;
    void applyToBuffer (const AudioRenderContext&) override;

    //==============================================================================
    /** What a send does with this return in its block (any mixer thread): the first
        send of the block copies its audio, later ones add theirs over the first one's
        length; either with a linear ramp from startGain to endGain. A mono source fills
        both channels. Nothing happens while the return is not prepared.
    */
    void writeFromSend (const juce::AudioBuffer<float>& source, int startSample, int numSamples,
                        float startGain, float endGain) noexcept;

    juce::CachedValue<int> busNumber;

private:
    std::unique_ptr<juce::AudioBuffer<float>> readBuffer, writeBuffer;
    int samplesToRead = 0, samplesWritten = 0;
    bool active = false;
    double lastExchangeTime = -1.0e300;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuxReturnFilter)
};

/** An aux plug-in's name: the prefix and the edit's name of the bus when it has one,
    else the other prefix and the bus as shown (from 1).
*/
juce::String getAuxPluginName (const Edit&, int busNumber, const char* namedPrefix, const juce::String& unnamedPrefix);

/** A FILTER state of an aux plug-in type on a bus. */
juce::ValueTree createAuxFilterState (const char* type, int busNumber);

/** "Bus #" + (bus + 1). */
juce::String getDefaultAuxBusLabel (int busNumber);

/** The 16 buses as the property panels list them: "Bus #n", followed by " (name)" when
    the edit names the bus.
*/
juce::StringArray getAuxBusLabels (const Edit&);

} // namespace quorvelle_engine
