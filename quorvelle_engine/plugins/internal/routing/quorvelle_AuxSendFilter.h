// The aux send plug-in: copies the audio passing through it onto a bus, at a level.
#pragma once

#include <quorvelle_engine/plugins/internal/routing/quorvelle_AuxReturnFilter.h>

namespace quorvelle_engine
{

//==============================================================================
/** Plug-in type "auxsend". Copies the audio that passes through it, at the level of
    its "send level" fader, onto one of the 16 aux buses ("busNum"), where the aux
    returns of that bus play it.

    The exchange costs one block; the send makes up for it by reporting one block of
    latency (so its input renders a block early), passing each block to the bus at once
    and holding it back one block before passing it on down its own track. The send's
    track and the return's track both stay in time.
*/
class AuxSendFilter  : public AudioFilter
{
public:
    explicit AuxSendFilter (const AudioFilterCreationInfo&);
    ~AuxSendFilter() override;

    static const char* xmlTypeName;

    /** A new default state: a FILTER of type "auxsend" on a bus at 0 dB. */
    static juce::ValueTree create (int busNumber = 0);

    juce::String getSelectableDescription() override        { return TRANS("Aux Send Plugin"); }
    juce::String getName() override;
    juce::String getShortName() override;
    juce::String getPluginType() override                   { return xmlTypeName; }

    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    int getNumOutputChannels (int numInputChannels) override;
    bool canBeAddedToClip() override                        { return false; }
    bool canBeAddedToRack() override                        { return false; }
    bool needsWholeBlocks() override                        { return true; }
    double getLatencySeconds() override                     { return latencySeconds; }
    int getLatencySamples() override                        { return juce::roundToInt (latencySeconds * sampleRate); }

    void initialiseFilter (const AudioNodePrepareInfo&) override;
    void reinitialiseFilter (const AudioNodePrepareInfo&) override;
    void deinitialiseFilter() override;
    void applyToBuffer (const AudioRenderContext&) override;

    //==============================================================================
    /** The edit's name of the send's bus, or "Bus #n" when it has none. */
    juce::String getBusLabel();

    /** Mutes the send (remembering its level) or gives it its level back; each step is
        a plain change of the send level, followed by `changed`.
    */
    void setMute (bool mute);

    /** The send level's fader texts ("+0.00 dB", "-INF dB") and their reading. */
    static juce::String levelToText (float position);
    static float textToLevel (const juce::String&);

    juce::CachedValue<int> busNumber;
    juce::CachedValue<float> sliderPosition;
    AutomatableParameter::Ptr sendLevel;

private:
    void findReturns (const AudioNodePrepareInfo&);
    void setLevelPosition (float position);

    juce::ReferenceCountedArray<AudioFilter> returns;
    juce::SpinLock returnsLock;
    float levelBeforeMuteDb = 0.0f;
    float previousGain = 1.0f;
    juce::AudioBuffer<float> heldBlock { 2, 32 };
    double latencySeconds = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuxSendFilter)
};

} // namespace quorvelle_engine
