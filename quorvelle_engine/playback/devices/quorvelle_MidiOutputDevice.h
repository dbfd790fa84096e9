#pragma once

#include "quorvelle_OutputDevice.h"
#include "quorvelle_MidiPortProvider.h"
#include <quorvelle_engine/playback/quorvelle_MidiNoteDispatcher.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSections.h>

namespace quorvelle_engine
{

//==============================================================================
/** One MIDI output port of the system.

    Messages reach the port through sendMessageNow (the MIDI note dispatcher's timer
    thread, or the message thread); the device remembers which notes it holds on which
    channels so that it can silence them later.
*/
class MidiOutputDevice  : public OutputDevice
{
public:
    MidiOutputDevice (DeviceManager&, const juce::String& type, const juce::String& name, int deviceIndex);
    ~MidiOutputDevice() override;

    void setEnabled (bool) override;
    bool isMidi() const override     { return true; }
    juce::String openDevice() override;
    void closeDevice() override;

    /** Writes the "SETTINGS" element under "midiout_" followed by the name. */
    void saveProps();

    /** Reads the settings element (if any) written by saveProps. */
    void loadProps (const juce::String& defaultProgramNames);

    void setPreDelay (int milliseconds);
    int getPreDelay() const noexcept             { return preDelay; }

    juce::StringArray getProgramNameSets() const;
    void setProgramNames (const juce::String&);
    const juce::String& getProgramNames() const noexcept   { return programNames; }

    /** Sends one message now: the jump marker 0xFD silences instead, meta events are
        dropped, everything else goes to the open port.
    */
    void sendMessageNow (const juce::MidiMessage&);

    /** Sends note-offs for every held note on every used channel, resets the sustain
        pedal, and then forgets them.
    */
    void sendNoteOffs();

    bool isOpen() const noexcept                 { return output != nullptr; }
    int getDeviceIndex() const noexcept          { return deviceIndex; }

    /** Whether transport commands go out as MIDI Machine Control on this port. Set at
        run time from the edit's sync settings; not stored with the device.
    */
    void setSendingMMC (bool b) noexcept         { sendingMMC = b; }
    bool isSendingMMC() const noexcept           { return sendingMMC; }

    /** State of MIDI timecode output. */
    struct TimecodeGenerator
    {
        bool lastPlaying = false, lastDragging = false;
        double lastTime = 0.0, offset = 0.0, quarterFrameInterval = 1.0 / (24 * 4);
        juce::uint32 lastFullFrameMs = 0;
        int framesPerSecond = 24;
        bool dropFrame = false;
        int rateCode = 0;
        int hours = 0, minutes = 0, seconds = 0, frames = 0;

        /** Splits a timecode time (offset added) into hours, minutes, seconds, frames. */
        void splitTime (double time) noexcept;

        /** The full-frame message of the last split time. */
        juce::MidiMessage createFullFrame() const;

        /** Appends one block's timecode: a full frame when playing or dragging changed
            (and at most every 50 ms while dragging), otherwise the quarter frames that
            fall into the range, stamped in seconds from the range start.
        */
        void generate (MidiMessageArray& out, double time, juce::Range<double> range,
                       bool playing, bool dragging, juce::uint32 nowMs);
    };

    /** State of MIDI clock output. */
    struct MidiClockGenerator
    {
        bool lastPlaying = false, songPositionPending = true;
        juce::CriticalSection lock;
        double lastStart = -100000.0, lastEndQuarterNotes = 0.0;

        /** The tempo map the clock follows and the index of the last section found;
            null until the generator is reset with a map.
        */
        TempoSectionTablePtr tempoTable;
        int tempoIndex = 0;

        /** Back to the state of a fresh start, following a new tempo map (message thread). */
        void reset (TempoSectionTablePtr);

        /** The quarter-note position of an edit time, moving the remembered section. */
        double getQuarterNotes (double time) noexcept;

        /** Appends one block's clock messages, stamped in seconds from the range start. */
        void generate (MidiMessageArray& out, juce::Range<double> editRange, bool playing, bool recording);
    };

    /** The MIDI output step of one block: renders the instance's graph, adds timecode and
        clock, stamps everything in edit time and hands it to the dispatcher's queue.
        Audio thread, with the dispatcher's device lock held.
    */
    void addMessages (EditPlaybackContext&, MidiNoteDispatcher::DeviceState&,
                      double start, double end, int numSamples);

    //==============================================================================
    int preDelay = 0;
    int secondDelay = 0;
    TimecodeGenerator timecodeGenerator;
    MidiClockGenerator midiClockGenerator;
    bool sendTimecode = false, sendMidiClock = false;
    bool mustApply = true;
    bool clockRequested = false;

    /** The user setting "sendControllerOffMessages", applied by the device manager. */
    bool sendControllerOffMessages = true;

private:
    const int deviceIndex;
    juce::String programNames;
    std::unique_ptr<MidiOutputPort> output;
    juce::BigInteger heldNotes, usedChannels;
    int sustain = 0;
    bool sendingMMC = false;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (MidiOutputDevice)
};

//==============================================================================
/** A MIDI output joined to one edit's playback context. */
class MidiOutputDeviceInstance  : public OutputDeviceInstance
{
public:
    MidiOutputDeviceInstance (MidiOutputDevice&, EditPlaybackContext&, Edit&);

    MidiOutputDevice& getMidiOutput() const noexcept   { return static_cast<MidiOutputDevice&> (owner); }

    MidiOutputDevice::TimecodeGenerator timecodeGenerator;
    MidiOutputDevice::MidiClockGenerator midiClockGenerator;
    double sampleRate = 44100.0;
    double lookAheadMs = 0.0;
    bool needsNoteOffs = false;
    bool isDefault = false;
    bool prepared = false;

    /** What the graph renders into; room is kept so that the audio thread does not
        allocate for ordinary blocks.
    */
    MidiMessageArray pendingMessages;

    JUCE_DECLARE_NON_COPYABLE (MidiOutputDeviceInstance)
};

} // namespace quorvelle_engine
