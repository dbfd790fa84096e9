// The process-wide owner of every control surface: follows the front edit and fans engine events out.
#pragma once

#include "quorvelle_ExternalController.h"

namespace quorvelle_engine
{

class Edit;
class NovationAutomap;
class SelectionManager;

//==============================================================================
/** Owns every ExternalController, follows the edit of the front window, refreshes the
    surfaces at most four times a second and maps the edit's tracks to surface channels.

    Channels are the visible audio and folder tracks of the followed edit, counted from
    0 in the edit's full track order (folder contents included).

    Message thread only.
*/
class ExternalControllerManager  : public juce::ChangeBroadcaster,
                                   public juce::ChangeListener,
                                   public juce::DeletedAtShutdown,
                                   public juce::Timer
{
public:
    ~ExternalControllerManager() override;

    /** The one manager, created on first use. */
    static ExternalControllerManager& getInstance();

    /** The manager when it exists; never creates it. */
    static ExternalControllerManager* getInstanceIfExists() noexcept;

    /** Every controller of the existing manager re-resolves its MIDI devices; called
        when a MIDI device is enabled, disabled, created or deleted. Creates nothing.
    */
    static void midiDevicesChanged();

    /** Creates the controllers once the device manager exists (application start-up):
        of the built-in ones only the Automap surface exists on this platform, and only
        when its library connects; then one user-mapped controller for each child of the
        user setting "customMidiControllers", in order.
    */
    void initialise();

    /** Adds a new user-mapped MIDI controller with the default settings, stores the list
        of them and tells the settings screens. Always true.
    */
    bool createCustomController (const juce::String& name);

    /** Deletes every controller (application shutdown, before the devices close). */
    void shutdown();

    /** Adds a controller that wraps the surface, at the end of the list, and tells
        the settings screens.
    */
    ExternalController* addController (std::unique_ptr<ControlSurface>);

    /** Removes a controller for good; nothing when it is not in the list. */
    void deleteController (ExternalController*);

    int getNumControllers() const noexcept                      { return controllers.size(); }
    ExternalController* getController (int index) const noexcept { return controllers[index]; }
    const juce::OwnedArray<ExternalController>& getControllers() const noexcept { return controllers; }

    /** Follows another edit, or none when both are null. */
    void setCurrentEdit (EditViewState*, SelectionManager*);

    EditViewState* getCurrentEditViewState() const noexcept     { return currentEditViewState; }
    SelectionManager* getCurrentSelectionManager() const noexcept { return currentSelectionManager; }

    /** True when the manager follows a view state of this edit. */
    bool isFollowing (const Edit&) const noexcept;

    /** Refreshes every surface, at most once per 250 ms: a request that comes sooner
        is deferred to the end of that interval, one that comes while one is deferred
        is dropped.
    */
    void updateAllDevices();

    /** True when an active controller sends to the device; such outputs are hidden
        from the output choices of tracks and plug-ins.
    */
    bool isUsingOutputDevice (const MidiOutputDevice*) const;

    /** Whether the user interface marks the track: some active controller with marking
        on shows its channel on a surface that shows tracks.
    */
    bool shouldTrackBeColoured (int trackIndex) const;
    /** The marking colour: the first such controller's, later ones laid over it at alpha 204. */
    juce::Colour getTrackColour (int trackIndex) const;

    /** The same for a plug-in tile: shown by a surface, or its controller's parameter source. */
    bool shouldPluginBeColoured (AudioFilter*) const;
    juce::Colour getPluginColour (AudioFilter*) const;

    //==============================================================================
    int getNumChannelTracks() const;
    /** The channel of the track at that index in the edit's full order, or -1. */
    int mapTrackNumToChannelNum (int trackIndex) const;
    /** The track on that channel, or null. */
    Track* getChannelTrack (int channel) const;

    /** Each surface hears the read mode, then the write mode. */
    void automationModeChanged (bool isReading, bool isWriting);
    /** Forwards a track's linear level to every controller whose bank shows it. */
    void channelLevelChanged (int trackIndex, float level);
    void snapChanged (bool);
    void loopChanged (bool);
    void clickChanged (bool);
    /** Tells every surface whether the edit it follows can undo and redo. */
    void undoStateChanged (bool canUndo, bool canRedo);
    /** Tells every surface that follows an edit that edit's record punch in/out setting. */
    void punchOnOffChanged();
    /** Tells every surface the position in the edit's time format. */
    void editPositionChanged (Edit*, double time);
    /** Sends the mute and solo lights of the shown channels; with onlyImpliedStates
        only those of tracks muted or soloed through a folder.
    */
    void updateMuteSoloLights (bool onlyImpliedStates);

    /** A surface's fader moved (absolute channel): sets the first volume plug-in of an
        audio track, or the first VCA of a folder; without one the faders go back to 0 dB.
    */
    void userMovedFader (int channel, float position);

    /** The transport's play and record states, or the selection: a single selected
        plug-in becomes the parameter source of the surfaces that may follow it; a
        selected track moves the banks of the surfaces that follow the selected track.
    */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Watches the followed edit's tree: volume, pan and VCA changes reach the surfaces
        that show them within 40 ms, once per plug-in; aux-send level changes refresh the
        surfaces' sends. Tree notifications may come on any thread; the rest runs on the
        message thread.
    */
    class EditTreeWatcher  : private juce::ValueTree::Listener,
                             public juce::Timer
    {
    public:
        EditTreeWatcher (ExternalControllerManager&, Edit&);
        ~EditTreeWatcher() override;

        void timerCallback() override;

    private:
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

        ExternalControllerManager& manager;
        Edit& edit;
        juce::CriticalSection pendingLock;
        juce::Array<juce::ValueTree> pendingStates;
        std::atomic<bool> auxSendsChanged { false };
    };

    /** Sends a volume plug-in's fader and pan to the surfaces showing its track, or the
        master levels when it is the edit's master volume.
    */
    void updateVolumePlugin (AudioFilter&);

    /** The Automap surface; never connected on this platform, so always null here. */
    NovationAutomap* automapSurface = nullptr;

    /** The millisecond clock of the deferred refresh; tests may replace it. */
    std::function<juce::uint32()> getMillisecondCounter = [] { return juce::Time::getMillisecondCounter(); };

    /** Whether a deferred refresh is waiting. */
    bool isRefreshPending() const                               { return isTimerRunning(); }

    /** The deferred refresh (normally called by the timer). */
    void timerCallback() override;

private:
    ExternalControllerManager();

    class BlinkTimer;

    void runFullRefresh();
    bool marksTrackChannel (const ExternalController&, int channel) const;
    bool marksPlugin (const ExternalController&, AudioFilter*) const;
    void followPluginSelection (ExternalController&);
    /** Calls f for every controller with a surface, in list order. */
    void forEachSurface (const std::function<void (ControlSurface&)>&) const;
    /** Calls f with each controller whose bank shows the channel and the bank-relative channel. */
    void forEachControllerShowing (int channel, const std::function<void (ExternalController&, int)>&) const;
    /** Visits the channel tracks with their track index and channel; stops when f returns true. */
    void visitChannelTracks (const std::function<bool (Track&, int trackIndex, int channel)>&) const;

    juce::OwnedArray<ExternalController> controllers;
    juce::uint32 lastUpdateTime = 0;
    EditViewState* currentEditViewState = nullptr;
    SelectionManager* currentSelectionManager = nullptr;
    juce::ChangeBroadcaster* listenedTransport = nullptr;
    std::unique_ptr<BlinkTimer> blinkTimer;
    std::unique_ptr<EditTreeWatcher> editTreeWatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExternalControllerManager)
};

} // namespace quorvelle_engine
