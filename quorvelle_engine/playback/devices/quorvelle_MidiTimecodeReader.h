// Incoming MIDI timecode and machine control driving a transport, and controller parsing.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <functional>
#include <vector>

namespace quorvelle_engine
{

class PhysicalMidiInputDeviceInstance;
class TransportControl;

//==============================================================================
/** Follows the timecode and machine control of one port for one edit's transport.

    The port's thread decodes the bytes (decodeTimecode, decodeMMC) and posts
    TCMessages; the transport is only ever touched on the message thread, in
    handleMessage and the timer.
*/
class MidiTimecodeReader  : public juce::MessageListener,
                            private juce::Timer
{
public:
    MidiTimecodeReader (PhysicalMidiInputDeviceInstance&, TransportControl&);
    ~MidiTimecodeReader() override;

    /** What the port's thread hands to the message thread. */
    struct TCMessage  : public juce::Message
    {
        TCMessage (int t, int v = 0) : type (t), value (v) {}
        int type, value;
        int hours = 0, minutes = 0, seconds = 0, frames = 0;
        double position = 0.0;
    };

    enum MessageType { fullFrame = 1, quarterFrameWhileStopped = 2, setPosition = 3, mmcCommand = 10, mmcLocate = 11 };

    /** The port's thread: true when the message was timecode and has been consumed. */
    bool decodeTimecode (const juce::MidiMessage&);

    /** The port's thread: one machine-control sysex (F0 7F id 06 ...). */
    void decodeMMC (const juce::MidiMessage&);

    void handleMessage (const juce::Message&) override;

    /** The frame rate of an MTC rate code. */
    static int getFrameRate (int rateType) noexcept;

    /** Two frames at the rate of the code: the span of eight quarter frames. */
    static double getTransmissionDelay (int rateType) noexcept;

    /** True for a sysex of at least 6 bytes beginning F0 7F, any device id, 06. */
    static bool isMMCMessage (const juce::MidiMessage&) noexcept;

    //==============================================================================
    // Written on the port's thread; the message thread reads them through atomics.
    int hours = 0, minutes = 0, seconds = 0, frames = 0, rateType = 0;
    std::atomic<double> timecodeTime { 0.0 }, timecodePosition { 0.0 }, averageDrift { 0.0 };
    std::atomic<int> correctionCount { 0 };
    std::atomic<bool> jumpPending { false };

    /** The edit's timecode offset, kept here for the port's thread (set from the edit's
        sync settings on the message thread).
    */
    std::atomic<double> timecodeOffset { 0.0 };

    /** Where posted messages go; tests may deliver them straight away. */
    std::function<void (TCMessage*)> post;

    /** Runs the timer's work (tests call it directly). */
    void timerCallback() override;

private:
    PhysicalMidiInputDeviceInstance& instance;
    TransportControl& transport;
    std::atomic<bool> timerRestartPending { false };
    std::atomic<int> timerRestartMs { 0 };

    double currentTimecodeSeconds() const;
    void restartTimerFromAnyThread (int ms);
    void stopAndReposition();
};

//==============================================================================
/** Turns a port's controller changes, RPN/NRPN data entry and channel pressure into
    (controller id, channel, value 0..1) entries for the active edit's controller
    mappings.
*/
class MidiControllerParser  : public juce::AsyncUpdater
{
public:
    MidiControllerParser() = default;
    ~MidiControllerParser() override;

    /** The port's thread: one message. */
    void processMessage (const juce::MidiMessage&);

    /** Queues one value and asks for delivery on the message thread. */
    void addControllerValue (int controllerId, int valueByte, int channel);

    struct Entry
    {
        int controllerId, channel;
        float value;
    };

    /** Takes every queued entry, leaving the queue empty. */
    std::vector<Entry> takePending();

    /** The most entries that wait for delivery; a flood beyond it is dropped. */
    static constexpr size_t maxPending = 4096;

    /** The message thread: hands every queued entry, in arrival order, to the active
        edit's controller mappings.
    */
    void handleAsyncUpdate() override;

    int rpnMsb = 0, rpnLsb = 0, nrpnMsb = 0, nrpnLsb = 0;
    bool isNrpn = false;

private:
    juce::CriticalSection lock;
    std::vector<Entry> pending;
};

} // namespace quorvelle_engine
