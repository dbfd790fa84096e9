// One opened ReWire device: the records the library reads and writes, and the requests
// its application sends to the edit.
#pragma once

#include <quorvelle_engine/plugins/rewire/quorvelle_ReWireLibrary.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNode.h>

#include <array>
#include <atomic>

namespace quorvelle_engine
{

class Edit;

//==============================================================================
/** A device opened through the ReWire library, shared by every ReWire plug-in that names
    it; ReWireSystem makes it for the first of them and deletes it when the last one lets
    it go.

    Its 50 ms timer applies what the device's application asked for (play, stop,
    position, tempo, signature, loop) to the edit it follows, reports the edit's loop
    back to it, and drives the library itself (with no frames) while no plug-in has
    driven it for more than 400 ms. `lock` guards the records, buffers, pending events
    and counters between that timer and the plug-ins on the audio thread.
*/
class ReWireDevice  : public juce::Timer
{
public:
    /** A device over an opened handle: empty channel names and channel set, a buffer of 2
        channels by 128 samples, no users; the drive records set up for 128 frames at 120
        beats per minute in 4/4. The device information is read and the timer started.
    */
    ReWireDevice (ReWireCalls::Handle, const juce::String& name, int index);
    ~ReWireDevice() override;

    using Event = std::array<juce::uint8, ReWireRecords::eventSize>;

    /** Reads the device information again: the channel names and the output event
        capacity. A failure is logged and leaves both as they were.
    */
    bool readDeviceInfo();

    /** Prepares for playback of an edit with the plug-in's two device channels (called
        with `lock` held): clears the buffer and pending events, sizes the buffer to the
        channels in use, tells the library the rate and block size, points the drive input
        at the buffer and takes the loop from the edit's transport. A refusal of the audio
        settings is logged and shown as "Couldn't start ReWire plugin: <reason>".
    */
    void prepareToPlay (double sampleRate, int blockSize, Edit&, int leftChannel, int rightChannel);

    /** Forgets the channels in use and the pending events (a plug-in stops playing). */
    void clearChannelsAndPendingEvents();

    /** Calls the library's drive call for the frames given (0 only polls), records the
        time and empties the input events; the caller holds `lock` and has filled them.
    */
    void drive (int numFrames);

    /** Turns the events the last drive returned into requests for the timer; MIDI events
        are appended to midiOut (time 0) when one is given. The caller holds `lock`.
    */
    void decodeOutputEvents (MidiMessageArray* midiOut);

    /** Appends one MIDI event to the drive input; false when the 200 are taken. */
    bool addInputEvent (const Event&) noexcept;

    /** The number of events in the drive input. */
    int getNumInputEvents() const noexcept;

    /** Empties the drive input's events. */
    void clearInputEvents() noexcept;

    /** A MIDI event record for a channel message on a bus and channel at a frame. */
    static Event makeMidiEvent (const juce::MidiMessage&, int frameOffset, int bus, int channel) noexcept;

    /** Positions: ticks (15360 per quarter note) to edit seconds and back through the
        edit's tempo sequence.
    */
    static double ticksToSeconds (const Edit&, double ticks);
    static double secondsToTicks (const Edit&, double seconds);

    /** Applies pending requests to the edit and polls the library when nothing else
        drives it (every 50 ms).
    */
    void timerCallback() override;

    //==============================================================================
    ReWireCalls::Handle handle = 0;
    const juce::String name;
    juce::StringArray channelNames;
    const int index;

    std::array<juce::uint8, ReWireRecords::driveInputSize> driveInput {};
    std::array<juce::uint8, ReWireRecords::driveOutputSize> driveOutput {};
    juce::HeapBlock<juce::uint8> inputEvents, outputEvents;
    int outputEventCapacity = ReWireRecords::minOutputEvents;

    /** The millisecond counter at the last drive call. */
    std::atomic<juce::uint32> lastDriveTime { 0 };

    juce::AudioBuffer<float> audioBuffer { 2, 128 };
    bool audioBufferCleared = false;
    std::array<juce::uint16, ReWireRecords::maxChannels> channelMap {};
    juce::BigInteger channelsInUse;

    /** MIDI queued by the plug-ins that did not drive the block, for the next drive. */
    juce::Array<Event> pendingEvents;

    int useCount = 0;
    int drivesThisBlock = 0;
    double sampleRate = 44100.0;
    double previousTime = 0.0;
    double maxGap = 0.0;
    bool playedLastBlock = false;

    /** The edit whose transport the device follows (not owned). */
    Edit* edit = nullptr;

    // Requests from the device's application, applied by the timer.
    double requestedPosition = 0.0;
    juce::int32 requestedTempo = 120000, requestedNumerator = 4, requestedDenominator = 4;
    juce::int32 loopStart = 0, loopEnd = 0;
    bool loopOn = false;
    bool signatureChanged = false, tempoChanged = false, loopChanged = false,
         positionChanged = false, playRequested = false, stopRequested = false;

    juce::CriticalSection lock;

    /** How long the audio path may leave the device undriven before the timer polls it. */
    static constexpr juce::uint32 pollAfterMs = 400;

private:
    void setUpDriveInput() noexcept;
    void setUpDriveOutput();
    void applyRequestsToEdit();

    JUCE_DECLARE_WEAK_REFERENCEABLE (ReWireDevice)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReWireDevice)
};

} // namespace quorvelle_engine
