// The wrapper of one control surface: its MIDI devices, settings, banks and incoming message queue.
#pragma once

#include "quorvelle_ControlSurface.h"
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>

namespace quorvelle_engine
{

class MidiOutputDevice;

//==============================================================================
/** Connects one ControlSurface to the engine.

    It owns the surface, remembers the MIDI input and back-channel output the user
    chose for it, its enable switch and selection marking, and carries the surface's
    banks. Messages from its input are tested on the MIDI input thread, queued here
    and handed to the surface on the message thread.

    Everything runs on the message thread except offerMidiMessage.
*/
class ExternalController  : public juce::AsyncUpdater,
                            public SelectableListener
{
public:
    /** Takes ownership of the surface, reads the settings, resolves the devices and
        pushes the whole state to the surface.
    */
    explicit ExternalController (ControlSurface*);
    ~ExternalController() override;

    /** With a surface that needs a MIDI input: whether the chosen input is present and
        enabled; otherwise the user's enable switch.
    */
    bool isActive() const;

    /** The no-device text, then the enabled MIDI inputs (or outputs) in order. */
    static juce::StringArray getMidiInputPorts();
    static juce::StringArray getMidiOutputPorts();

    /** "<No Device Selected>", translated; the choice that means no device. */
    static juce::String getNoDeviceText();

    /** The chosen device's name when it is among the current ports (exactly), else empty. */
    juce::String getMidiInputDevice() const;
    juce::String getBackChannelDevice() const;

    /** Chooses a device by name (empty for none) and stores the choice. An input that
        another controller uses is taken away from it first.
    */
    void setMidiInputDevice (const juce::String& name);
    void setBackChannelDevice (const juce::String& name);

    /** Re-resolves both devices and pushes the state again; the MIDI devices call it
        whenever one of them is enabled or disabled.
    */
    void midiInOutDevicesChanged();

    /** The enable switch; ignored when the surface needs a MIDI input. */
    void setEnabled (bool);

    /** Whether the surface marks the tracks and plug-ins it shows, and in which colour;
        the plug-in tiles on screen follow at once.
    */
    void setShowSelection (bool);
    void setSelectionColour (juce::Colour);

    /** MIDI input thread: when the surface claims the message, queues a copy for it
        and returns true; the input device must then do nothing else with it.
    */
    bool offerMidiMessage (const juce::MidiMessage&);

    void handleAsyncUpdate() override;
    void selectableObjectChanged (Selectable*) override;
    void selectableObjectDeleted (Selectable*) override;

    //==============================================================================
    /** Moves the fader bank by delta channels and refreshes the surface; with
        selectFirstTrack the bank's first track becomes the selection.
    */
    void changeFaderBank (int delta, bool selectFirstTrack);

    /** Moves the parameter bank by delta entries and sends the slots again. */
    void changeParamBank (int delta);

    /** Pushes every channel, the master and the transport state to the surface. */
    void updateDeviceState();

    /** Rebuilds the parameter bank from shownPlugin and parameterBankStart. */
    void updateParamList();

    /** Follows selectedPlugin and sends every parameter slot. */
    void updateParameters();

    /** updateDeviceState, then, while a surface is attached, updateParamList and
        updateParameters: everything sent again after the surface has changed its own mode
        or announced itself anew.
    */
    void updateDeviceStateAndParameters();

    /** Sends each bank channel's send of the aux bank. */
    void updateAuxSends();

    /** Sends the marker slots. */
    void updateMarkers();

    /** Steps the program of the shown external plug-in by delta, within its programs. */
    void changePluginProgram (int delta);

    /** Has every plug-in tile that shows the parameter source redraw its marking. */
    void repaintParamSource();

    /** Sends the change notice of every channel track of the followed edit, so that
        their marking is drawn again.
    */
    void redrawTracks();

    /** The first plug-in of a type in the track's list, or null. */
    template <typename FilterType>
    static FilterType* findFirstFilter (const Track& t)
    {
        if (auto* list = t.getFilterList())
            for (auto* f : list->getFilters())
                if (auto* typed = dynamic_cast<FilterType*> (f))
                    return typed;

        return nullptr;
    }

    /** A fader position for a send level: a position p stands for 20 ln (p) + 6 dB, and
        positions at or below -100 dB count as silence (0).
    */
    static float toAudiblePosition (float position);

    /** Whether an input armed for recording in the transport's playback context feeds the track. */
    static bool isTrackArmed (const TransportControl&, const Track&);

    /** The master fader positions (left, right) of the master volume's fader position
        and pan, after the application's pan law.
    */
    static std::pair<float, float> getMasterFaderPositions (float volume, float pan);

    //==============================================================================
    juce::String midiInputDeviceName, backChannelDeviceName;
    std::unique_ptr<ControlSurface> surface;
    bool enabled = false;
    int trackNameLength = 0;
    int channelStart = 0;
    int parameterBankStart = 0;
    bool needsMidiOutput = false, needsMidiInput = true;
    bool supportsMidiLearn = false;
    Selectable* shownPlugin = nullptr;
    juce::ReferenceCountedArray<AutomatableParameter> parameters;
    Selectable* selectedPlugin = nullptr;
    bool showSelection = false;
    juce::Colour selectionColour;
    int markerBankStart = 0;
    int auxBank = -1;
    bool bankFollowsSelectedTrack = false;
    MidiOutputDevice* backChannelDevice = nullptr;
    juce::Array<juce::MidiMessage> pendingMessages;
    juce::CriticalSection pendingMessagesLock;
    bool flagsOutputDevice = false;

private:
    /** The devices the last resolve found, to report one that goes away. */
    juce::String connectedInputName, connectedOutputName;

    juce::String settingKey (const char* prefix) const;
    void initialiseAndPush();
    void detachFromInputs();
    /** Logs and shows once that the chosen MIDI input is no longer among the system's. */
    void reportIfInputHasGone();

    bool inputReportedMissing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExternalController)
};

} // namespace quorvelle_engine
