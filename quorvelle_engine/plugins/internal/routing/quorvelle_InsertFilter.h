// The insert plug-in: puts outboard hardware into a plug-in chain through a pair of
// devices.
#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

namespace quorvelle_engine
{

class OutputDevice;

//==============================================================================
/** Plug-in type "insert". At its place in a chain it takes the block away, hands it
    to an output device (the send device, "outputDevice") and puts back what arrives at
    an input device (the return device, "inputDevice"); either may be an audio or a
    MIDI device. The exchange goes through buffers held by the plug-in: in the send
    device's graph a send node plays the send buffer, and a return node renders the
    return device's live input into the return buffer.

    The loop through the hardware delays what comes back; the plug-in reports the
    latency that the user sets ("manualAdjustMs"), so that its track is rendered that
    much earlier.
*/
class InsertFilter  : public AudioFilter
{
public:
    explicit InsertFilter (const AudioFilterCreationInfo&);
    ~InsertFilter() override;

    static const char* xmlTypeName;

    /** A new default state: a FILTER of type "insert" between two devices. */
    static juce::ValueTree create (const juce::String& outputDeviceName = {}, const juce::String& inputDeviceName = {},
                                   double manualAdjustMilliseconds = 0.0);

    enum class DeviceType { none = 0, audio = 1, midi = 2 };

    juce::String getSelectableDescription() override        { return TRANS("Insert Plugin"); }
    juce::String getName() override;
    juce::String getShortName() override                    { return TRANS("Insert"); }
    juce::String getPluginType() override                   { return xmlTypeName; }

    /** Takes over the name and the device names; the latency stays this plug-in's. */
    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    /** The insert names no channels; what it returns is a stereo block. */
    void getChannelNames (juce::StringArray*, juce::StringArray*) override {}
    int getNumOutputChannels (int) override                 { return 2; }
    bool takesMidiInput() override                          { return true; }
    bool canBeAddedToClip() override                        { return false; }
    bool needsWholeBlocks() override                        { return true; }
    double getLatencySeconds() override                     { return latencySeconds; }
    int getLatencySamples() override                        { return juce::roundToInt (latencySeconds * sampleRate); }

    void initialiseFilter (const AudioNodePrepareInfo&) override;
    void reinitialiseFilter (const AudioNodePrepareInfo&) override;
    void deinitialiseFilter() override;
    void applyToBuffer (const AudioRenderContext&) override;

    //==============================================================================
    /** Finds the kinds of the send and the return device from their names, among the
        enabled devices; none when a name matches no device.
    */
    void updateDeviceTypes();

    DeviceType getSendDeviceType() const noexcept           { return sendType; }
    DeviceType getReturnDeviceType() const noexcept         { return returnType; }

    /** The nodes that the graph of an output device plays for this insert: null unless
        the device is the send device; the send node alone, or mixed with a return node
        over the live input of the return device when the edit's playback context has
        an instance of it. The caller owns the result.
    */
    AudioNode* createSendAudioNode (OutputDevice&);

    /** The devices the property panel offers: names, names to show, and which of the
        positions are audio and which MIDI devices. Enabled devices only, audio first.
    */
    static void getInputDeviceChoices (juce::StringArray& names, juce::StringArray& shownNames,
                                       juce::BigInteger& audioPositions, juce::BigInteger& midiPositions);
    static void getOutputDeviceChoices (juce::StringArray& names, juce::StringArray& shownNames,
                                        juce::BigInteger& audioPositions, juce::BigInteger& midiPositions);

    juce::CachedValue<juce::String> name, inputDevice, outputDevice;
    juce::CachedValue<double> manualAdjustMs;

private:
    class InsertAudioNode;
    class InsertReturnAudioNode;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void findDeviceTypes();

    /** Copies what a block holds from one buffer to the other (see the .cpp). */
    static void copyBlock (const juce::AudioBuffer<float>& source, int sourceStart,
                           juce::AudioBuffer<float>& target, int targetStart, int numSamples) noexcept;
    static void moveMidi (MidiMessageArray& source, MidiMessageArray& target);

    juce::AudioBuffer<float> sendBuffer { 2, 32 }, returnBuffer;
    MidiMessageArray sendMidi, returnMidi;
    double latencySeconds = 0.0;
    double lastSendTime = -1.0e300;
    DeviceType sendType = DeviceType::none, returnType = DeviceType::none;

    /** The send device name last reported as missing, so that each rebuild of the
        playback graph does not report it again.
    */
    juce::String reportedMissingSendDevice;

    /** Tells the user when the named send device does not exist, since the chain is
        silent without it; once for each name.
    */
    void reportMissingSendDevice();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InsertFilter)
};

} // namespace quorvelle_engine
