// The ReWire plug-in: one ReWire device's audio, MIDI and transport on a track.
#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/rewire/quorvelle_ReWireDevice.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>

namespace quorvelle_engine
{

//==============================================================================
/** Plug-in type "ReWire". Plays two channels of a ReWire device as its left and right
    output, sends the track's MIDI to one bus and channel of the device, passes the
    edit's transport, tempo, signature and loop to it, and gives the device's MIDI back to
    the track.

    Several plug-ins may share a device: the first to process a block drives the device
    for all of them; the others copy their channels and queue their MIDI for the next
    block. Without a device (ReWire off, a device the library does not report, a refused
    open) the plug-in plays nothing of its own and keeps its state as it was stored.
*/
class ReWireFilter  : public AudioFilter,
                      private juce::Timer,
                      private juce::AsyncUpdater
{
public:
    explicit ReWireFilter (const AudioFilterCreationInfo&);
    ~ReWireFilter() override;

    static const char* xmlTypeName;

    /** A new default state: a FILTER of type "ReWire" naming no device. */
    static juce::ValueTree create();

    juce::String getSelectableDescription() override        { return TRANS("ReWire Filter"); }
    juce::String getPluginType() override                   { return xmlTypeName; }

    /** The device name while a device is open, else "ReWire Device". */
    juce::String getName() override;

    /** Opens the device the state names; the error text is not used. */
    void initialiseFully() override;

    void initialiseFilter (const AudioNodePrepareInfo&) override;
    void deinitialiseFilter() override;
    void prepareForNextBlock (const AudioRenderContext&) override;
    void applyToBuffer (const AudioRenderContext&) override;

    int getNumOutputChannels (int) override                 { return 2; }

    /** Inputs "Left" and "Right"; outputs the chosen left and right channel names. */
    void getChannelNames (juce::StringArray* inputNames, juce::StringArray* outputNames) override;

    /** The device's name for a note on the plug-in's bus and channel. */
    bool getMidiNoteName (int note, int midiChannel, juce::String& name) override;

    bool producesAudioWithoutInput() override               { return true; }
    bool takesAudioInput() override                         { return true; }
    bool takesMidiInput() override                          { return true; }
    bool canBeAddedToClip() override                        { return false; }
    bool needsWholeBlocks() override                        { return true; }

    //==============================================================================
    /** Opens the named device (message thread); returns the error text: "ReWire is
        disabled" while ReWire is off, else the reason the device could not be opened,
        else the system's last error (empty once it opened).
    */
    juce::String openDevice (const juce::String& name);

    /** Brings up the device's own application. */
    void launchPanelApp();

    /** Choose the device channel played on the left or right output. */
    void setLeftChannel (const juce::String&);
    void setRightChannel (const juce::String&);

    /** Chooses the device's MIDI bus for the track's MIDI (at least 0). */
    void setMidiBus (int);

    /** Reads the device's bus and channel names and whether its application runs; true
        when any of them changed.
    */
    bool updateMidiDestinations();

    /** What the 2000 ms timer does: refreshes the names and, when they changed, the
        property panels.
    */
    void refreshFromDevice();

    /** The device in use, or null. */
    ReWireDevice* getDevice() const noexcept                { return device.get(); }

    juce::StringArray midiBusNames, midiChannelNames;
    juce::CachedValue<juce::String> deviceName, leftChannelName, rightChannelName;
    juce::CachedValue<int> midiBus, midiChannel;
    int leftIndex = 0, rightIndex = 0;
    bool panelLaunched = false;

protected:
    void valueTreeChanged() override;

private:
    juce::WeakReference<ReWireDevice> device;
    std::unique_ptr<TempoPosition> tempoPosition;

    void timerCallback() override                           { refreshFromDevice(); }
    void handleAsyncUpdate() override                       { initialiseFully(); }
    void releaseDevice();
    void setChannel (juce::CachedValue<juce::String>&, const juce::String&);
    void queueChannelMessages (const AudioRenderContext&, ReWireDevice&, bool asPending);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReWireFilter)
};

} // namespace quorvelle_engine
