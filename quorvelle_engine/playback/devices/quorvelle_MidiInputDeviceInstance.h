// One MIDI input joined to one edit's playback context: capture, live play and loop passes.
#pragma once

#include "quorvelle_MidiInputDevice.h"
#include <quorvelle_engine/playback/audionodes/quorvelle_LeafAudioNode.h>

namespace quorvelle_engine
{

class MidiTimecodeReader;

//==============================================================================
/** A MIDI input in one edit's playback context. It keeps the messages of a recording
    (edit-time stamps), plays the live input into the graph of the track it feeds, keeps
    what was played in loop recording audible on the next passes and remembers where
    playback was for the retrospective record.
*/
class MidiInputDeviceInstanceBase  : public InputDeviceInstance
{
public:
    MidiInputDeviceInstanceBase (MidiInputDevice&, EditPlaybackContext&);
    ~MidiInputDeviceInstanceBase() override;

    MidiInputDevice& getMidiInput() const noexcept      { return static_cast<MidiInputDevice&> (owner); }

    bool isLivePlayEnabled() override;
    bool isRecordingActive() override;
    bool shouldTrackContentsBeMuted() override;
    juce::String prepareToRecord (int blockSize, bool punchIn, double playStart,
                                  double recordStart, double sampleRate) override;
    bool startRecording() override;
    bool isRecording() override                         { return recording.load(); }
    void closeRecordingFile() override;
    void discardRecordings() override                   { recording = false; }
    double getPunchInTime() override                    { return startTime; }
    bool stopRecording() override;
    void applyLastRecordingToEdit (bool isLooping, bool discard, SelectionManager*,
                                   double recordStart, double recordEnd,
                                   double loopStart, double loopEnd) override;
    bool applyRetrospectiveRecord (SelectionManager*) override;
    AudioNode* createLiveInputNode() override;

    /** A machine-control sysex from the port (physical inputs act on it). */
    virtual void handleMMCMessage (const juce::MidiMessage&)          {}

    /** A message of a timecode source: true when it was timecode and is consumed. */
    virtual bool handleTimecodeMessage (const juce::MidiMessage&)     { return false; }

    /** Input's thread, with the input's instance lock held: keeps a recorded message
        and plays it live.
    */
    void handleMessage (const juce::MidiMessage& streamTimeMessage);

    /** Audio thread, with the input's instance lock held: the bookkeeping of one block. */
    void updateStreamTime (double streamTime, double blockDuration);

    /** Recording, or playing live through at least one node (any thread). */
    bool isListening();

    /** A copy of what the running or last recording captured (edit seconds). */
    juce::MidiMessageSequence getRecordedCopy() const;

    //==============================================================================
    /** Plays the instance's live messages into a track's graph, and in loop recording
        what earlier passes recorded.
    */
    class InputAudioNode  : public LeafAudioNode
    {
    public:
        explicit InputAudioNode (MidiInputDeviceInstanceBase&);
        ~InputAudioNode() override;

        void getAudioNodeProperties (AudioNodeProperties&) override;
        void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override;
        bool pruneInputs (bool, bool keepMidi) override     { return keepMidi; }
        void releaseAudioNodeResources() override;
        void renderAdding (const AudioRenderContext&) override;

        /** Queues a live message for the next block (any thread). */
        void addLiveMessage (const juce::MidiMessage&);

        /** The millisecond clock; replaceable by tests. */
        std::function<juce::uint32()> now = [] { return juce::Time::getApproximateMillisecondCounter(); };

        static constexpr int poolSize = 128;

    private:
        MidiInputDeviceInstanceBase& instance;
        juce::CriticalSection lock;
        juce::OwnedArray<juce::MidiMessage> messagePool;
        int numPending = 0;
        juce::Array<juce::MidiMessage> loopRecorded;
        int numPlayable = 0;
        juce::CriticalSection loopLock;
        juce::uint32 lastRenderMs = 0;
        int maxGapMs = 100;
        double lastBlockStart = 0.0;
        bool registered = false;

        void renderLiveMessages (const AudioRenderContext&, juce::Range<double> editRange);
        juce::MidiMessage createProgramChange() const;
        void unregister();
    };

    //==============================================================================
    std::atomic<bool> recording { false }, loopRecording { false };
    double startTime = 0.0;
    std::atomic<double> lastEditTime { -1.0 }, timeSinceStop { 0.0 };

protected:
    juce::MidiMessageSequence recorded;

    /** Brings the input's stream-time stamping up to date with the device manager. */
    void refreshStreamTime();

    /** The most events one recording keeps; later ones are dropped. */
    static constexpr int maxRecordedEvents = 1 << 20;

    juce::CriticalSection lock;
    juce::Array<InputAudioNode*> liveNodes;

    friend class InputAudioNode;

    JUCE_DECLARE_NON_COPYABLE (MidiInputDeviceInstanceBase)
};

//==============================================================================
/** The instance of a system port: it refuses to record while the port is closed and
    follows timecode and machine control when the edit makes the port its source.
*/
class PhysicalMidiInputDeviceInstance  : public MidiInputDeviceInstanceBase
{
public:
    PhysicalMidiInputDeviceInstance (PhysicalMidiInputDevice&, EditPlaybackContext&);
    ~PhysicalMidiInputDeviceInstance() override;

    juce::String prepareToRecord (int blockSize, bool punchIn, double playStart,
                                  double recordStart, double sampleRate) override;
    bool startRecording() override;
    void handleMMCMessage (const juce::MidiMessage&) override;
    bool handleTimecodeMessage (const juce::MidiMessage&) override;

    PhysicalMidiInputDevice& getPhysicalInput() const noexcept   { return static_cast<PhysicalMidiInputDevice&> (owner); }

    std::unique_ptr<MidiTimecodeReader> timecodeReader;
};

//==============================================================================
/** The instance of a virtual input. */
class VirtualMidiInputDeviceInstance  : public MidiInputDeviceInstanceBase
{
public:
    VirtualMidiInputDeviceInstance (VirtualMidiInputDevice& d, EditPlaybackContext& c)
        : MidiInputDeviceInstanceBase (d, c) {}
};

} // namespace quorvelle_engine
