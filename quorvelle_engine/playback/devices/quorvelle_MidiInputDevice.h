// The MIDI inputs: the common settings and message path, physical ports and virtual inputs.
#pragma once

#include "quorvelle_InputDevice.h"
#include "quorvelle_MidiPortProvider.h"
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNode.h>
#include <quorvelle_engine/model/automation/quorvelle_QuantisationType.h>

#include <deque>

namespace quorvelle_engine
{

class Clip;
class ExternalController;
class MidiInputDeviceInstanceBase;
class MidiControllerParser;
class VirtualMidiInputDevice;

//==============================================================================
/** The messages an input heard during the last seconds, whether or not anything
    recorded, time-stamped in stream seconds, oldest first.

    Written on the thread that delivers the input's messages, read on the message
    thread while the input's retrospective lock keeps the writer away; `lock` covers
    the moment in between.
*/
class RetrospectiveMidiBuffer
{
public:
    /** The length comes from the user setting "retrospectiveRecord" (default 30 s). */
    RetrospectiveMidiBuffer();

    /** Keeps a copy of the message when it is inside the window that ends at the host
        clock plus adjustSecs, and drops the messages that fell out of it.
    */
    void addMessage (const juce::MidiMessage&, double adjustSecs);

    /** A copy of the kept messages, oldest first. */
    juce::Array<juce::MidiMessage> getMessages() const;

    /** Forgets every kept message. */
    void clear();

    /** The window in seconds. */
    std::atomic<double> length { 30.0 };

    /** The most messages kept, however many arrive inside the window: a flood of
        messages cannot grow the buffer without bound.
    */
    static constexpr size_t maxMessages = 65536;

private:
    mutable juce::CriticalSection lock;
    std::deque<juce::MidiMessage> messages;
};

//==============================================================================
/** Common base of the MIDI inputs: the settings every input keeps and stores, enabling
    with its crash guard, the bank and program it sends, its keyboard state, the note
    activity it reports and the hand-out of each message to its per-edit instances.
*/
class MidiInputDevice  : public InputDevice,
                         public juce::MidiInputCallback,
                         private juce::Timer,
                         private juce::MidiKeyboardStateListener
{
public:
    MidiInputDevice (const juce::String& type, const juce::String& name);
    ~MidiInputDevice() override;

    bool isMidi() const override                      { return true; }
    void setEnabled (bool) override;
    void flipEndToEnd() override;

    /** Changes end-to-end monitoring: recording transports stop keeping their takes and
        every edit rebuilds its graph.
    */
    void setEndToEnd (bool);

    void updateStreamTime (double streamTime) override;
    void setRetrospectiveLength (double seconds) override;

    virtual void loadProps() = 0;
    virtual void saveProps() = 0;

    /** Opens the device: empty on success, else the text to show. */
    virtual juce::String openDevice() = 0;
    virtual void closeDevice() = 0;

    /** The framework's callback: the device's own path for the message, then the
        keyboard state.
    */
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;

    /** One message from the device's own source (also injected messages). */
    virtual void handleIncomingMidiMessage (const juce::MidiMessage&) = 0;

    /** Sends the stored bank and program on `channel` through the device's own path. */
    void sendBankAndProgramChange();

    /** The track this device's instance feeds in the active edit, or null. */
    AudioTrack* getDestinationTrack();

    //==============================================================================
    /** Gives a message (stamped in stream time) to every instance: recording ones keep
        it, live nodes play it.
    */
    void sendMessageToInstances (const juce::MidiMessage&);

    /** Meters and note-activity bookkeeping for a note-on; with useFullVelocity the
        message's velocity becomes 127.
    */
    void handleNoteActivity (juce::MidiMessage&);

    /** Instances register themselves when made and leave when deleted. */
    void addInstance (MidiInputDeviceInstanceBase*);
    void removeInstance (MidiInputDeviceInstanceBase*);

    /** Tells listeners about the notes a chord played, 50 ms after its last note-on. */
    class MidiKeyChangeDispatcher
    {
    public:
        struct Listener
        {
            virtual ~Listener() = default;
            virtual void midiKeyStateChanged (AudioTrack*, const juce::Array<int>& notes,
                                              const juce::Array<int>& velocities) = 0;
        };

        void addListener (Listener* l)          { const juce::ScopedLock sl (lock); listeners.addIfNotAlreadyThere (l); }
        void removeListener (Listener* l)       { const juce::ScopedLock sl (lock); listeners.removeAllInstancesOf (l); }

        /** Calls the listeners, from the last registered to the first. */
        void dispatch (AudioTrack*, const juce::Array<int>& notes, const juce::Array<int>& velocities);

        /** The process-wide dispatcher while anything holds a share of it, else null. */
        static MidiKeyChangeDispatcher* getInstance();

        /** A share of the process-wide dispatcher, made by the first share; the MIDI
            inputs and the editors that listen to them hold one each.
        */
        static std::shared_ptr<MidiKeyChangeDispatcher> retain();

    private:
        juce::CriticalSection lock;
        juce::Array<Listener*> listeners;
    };

    /** Tells the key-change listeners which notes were seen since the last report, with
        the track this input feeds; nothing happens without such a track. The timer calls
        it 50 ms after the last note-on.
    */
    void reportNoteActivity();

    /** The notes seen since the last report (tests read it). */
    bool hasNoteActivity (int note) const noexcept   { return noteActivity[(size_t) (note & 127)].load() != 0; }

    //==============================================================================
    /** Sets the channel of every channel message to `channel`; with channel ≤ 0 the
        channel of the first channel message is used. Returns the channel used.
    */
    static int applyRecordingChannel (juce::MidiMessageSequence&, int channel);

    /** Adds recorded MIDI to a track as one undo step: merges it into an overlapping
        clip, adds it as a take of `clip`, or makes a new clip over [start, end).
        Times of the sequence are seconds from `start`. Merge mode: 0 merges, 1 never
        merges, 2 merges when mergeRecordings is set (and else lets replaceExisting
        clear the range). Returns the new clip, null otherwise.
    */
    static Clip* addMidiToTrackAsTransaction (MidiInputDevice&, Clip* clip, AudioTrack&,
                                              juce::MidiMessageSequence&, int mergeMode, int channel,
                                              double start, double end, SelectionManager*);

    //==============================================================================
    /** Put over a track's node when the track's own MIDI input is enabled: renders the
        track one block ahead and plays what it rendered one block later, so that its
        audio and MIDI leave the node at their own times, while each MIDI message the
        track plays reaches that input a block before it sounds, stamped with the moment
        it sounds. So a track that monitors or records the input has the message by the
        block in which it sounds, whatever order the tracks render in.

        After a jump of the play head the first block is rendered as it is as well, so
        that nothing is missing from it; the track's nodes then render that block and the
        next one within one callback.
    */
    class MidiInputDeviceAudioNode  : public SingleInputAudioNode
    {
    public:
        MidiInputDeviceAudioNode (VirtualMidiInputDevice& trackInput, AudioNode* input);

        void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override;

        /** The track's MIDI is kept whatever the device the graph plays to: the input
            listens to it.
        */
        bool pruneInputs (bool keepAudio, bool keepMidi) override;
        void releaseAudioNodeResources() override;

        /** The input is prepared with the range it renders, which lies a block ahead. */
        void prepareForNextBlock (const AudioRenderContext&) override;
        void renderOver (const AudioRenderContext&) override;
        void renderAdding (const AudioRenderContext&) override;

    private:
        VirtualMidiInputDevice& device;
        double sampleRate = 44100.0;
        int aheadSamples = 0;                      // the prepared block size
        juce::AudioBuffer<float> delayLine, aheadAudio;
        int delayPosition = 0;
        MidiMessageArray aheadMidi;                // times from the start of the block rendered ahead
        MidiMessageArray pendingMidi, stillPending;   // stream times in seconds
        bool primed = false;

        AudioRenderContext aheadContext (const AudioRenderContext&, double streamStart, int numSamples);
        void renderAheadInto (const AudioRenderContext&, double streamStart, int numSamples);
        void handOut (double streamTime, double blockStart, double hostNow, const juce::MidiMessage&);
    };

    //==============================================================================
    bool mergeRecordings = true;
    bool recEnabled = true;
    bool replaceExisting = false;
    bool recordToNoteAutomation = false;
    QuantisationType quantisation;
    juce::MidiKeyboardState keyboardState;
    std::atomic<double> adjustSecs { 0.0 };
    double manualAdjustMs = 0.0;
    bool useFullVelocity = false;
    std::atomic<bool> processingIncoming { false };
    juce::BigInteger disallowedChannels;
    int channel = 0;
    int program = 0;
    int bank = 0;

    juce::CriticalSection instanceLock;
    juce::Array<MidiInputDeviceInstanceBase*> instances;
    std::unique_ptr<RetrospectiveMidiBuffer> retrospectiveBuffer;

    /** The host clock in seconds, as incoming messages are stamped with it. */
    static double getHostClockSeconds() noexcept   { return juce::Time::getMillisecondCounterHiRes() * 0.001; }

protected:
    /** Writes the attributes every input stores into a SETTINGS element. */
    void saveCommonProps (juce::XmlElement&) const;

    /** Resets the common settings and reads them from the element (when there is one),
        then sends bank and program.
    */
    void loadCommonProps (const juce::XmlElement*);

    /** The channel filter of the settings. */
    bool isChannelAllowed (const juce::MidiMessage&) const;

    /** A copy of the message stamped in stream time. */
    juce::MidiMessage stampWithStreamTime (const juce::MidiMessage&) const;

    /** Forgets the notes seen since the last report. */
    void clearNoteActivity() noexcept      { for (auto& a : noteActivity) a = 0; }

    bool firstSetEnabledCall = true;

private:
    std::array<std::atomic<juce::uint8>, 128> noteActivity {};
    std::array<std::atomic<juce::uint8>, 128> noteVelocity {};
    std::shared_ptr<MidiKeyChangeDispatcher> keyChangeDispatcher;

    void timerCallback() override;
    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int note, float velocity) override;

    JUCE_DECLARE_NON_COPYABLE (MidiInputDevice)
};

//==============================================================================
/** One MIDI input port of the system. Besides recording and live play its messages
    may drive the edit's transport (timecode, machine control) and controller
    mappings, and every message is passed on to the virtual inputs that list it.
*/
class PhysicalMidiInputDevice  : public MidiInputDevice
{
public:
    PhysicalMidiInputDevice (const juce::String& name, int deviceIndex);
    ~PhysicalMidiInputDevice() override;

    DeviceType getDeviceType() const override   { return physicalMidiDevice; }

    /** False while switched off, and while an attached control surface takes the
        whole port: then the port is the surface's alone.
    */
    bool isEnabled() const override;

    InputDeviceInstance* createInstance (EditPlaybackContext&) override;
    void loadProps() override;
    void saveProps() override;
    juce::String openDevice() override;
    void closeDevice() override;
    void handleIncomingMidiMessage (const juce::MidiMessage&) override;
    using MidiInputDevice::handleIncomingMidiMessage;

    bool isOpen() const noexcept                { return port != nullptr; }
    int getDeviceIndex() const noexcept         { return deviceIndex; }

    bool controllerMessages = true;
    std::atomic<bool> acceptsTimecode { false }, acceptsMMC { false }, ignoreTimecodeHours { false };

    /** Turns the port's controllers into values for the controller mappings. */
    std::unique_ptr<MidiControllerParser> controllerParser;

    /** The control-surface controller attached to the port, or null (message thread).
        Clearing it waits until the MIDI thread is done with the old controller.
    */
    void setExternalController (ExternalController*);
    ExternalController* getExternalController() const noexcept   { return externalController.load(); }

private:
    const int deviceIndex;
    std::unique_ptr<MidiInputPort> port;
    std::atomic<ExternalController*> externalController { nullptr };
    juce::CriticalSection externalControllerLock;   // held while the MIDI thread uses the controller
};

//==============================================================================
/** A user-named input fed by the physical ports it lists (type 3), or a track's own
    MIDI input (type 4).
*/
class VirtualMidiInputDevice  : public MidiInputDevice
{
public:
    VirtualMidiInputDevice (const juce::String& name, DeviceType);
    ~VirtualMidiInputDevice() override;

    DeviceType getDeviceType() const override   { return deviceType; }
    InputDeviceInstance* createInstance (EditPlaybackContext&) override;
    void setEnabled (bool) override;
    void loadProps() override;
    void saveProps() override;
    juce::String openDevice() override          { return {}; }
    void closeDevice() override                 {}
    void handleIncomingMidiMessage (const juce::MidiMessage&) override;
    using MidiInputDevice::handleIncomingMidiMessage;

    /** "virtualmidiin_" followed by the name, or by "QUORVELLE_TRACK_DEVICE". */
    juce::String getSettingsKey() const;

    /** The names of every existing type-3 virtual input, in creation order. */
    static juce::StringArray getAllVirtualDeviceNames();

    /** Gives the message, as received, to every type-3 input that lists the port. */
    static void forwardToVirtualInputs (const juce::String& portName, const juce::MidiMessage&);

    juce::StringArray inputDevices;

private:
    const DeviceType deviceType;
};

} // namespace quorvelle_engine
