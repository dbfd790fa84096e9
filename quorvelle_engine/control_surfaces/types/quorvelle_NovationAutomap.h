// The Novation Automap integration, presented to the controller manager as one more control surface.
#pragma once

#include <quorvelle_engine/control_surfaces/quorvelle_ControlSurface.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_AutomapClient.h>

namespace quorvelle_engine
{

class Edit;
class AudioFilter;
class AutomatableParameter;
class AutoMap;
class HostAutoMap;
class PluginAutoMap;
class SelectionManager;

//==============================================================================
/** "Novation Automap Universal": speaks no MIDI. While active it owns one mixer mapping for
    the edit the controllers follow and one plug-in mapping for each eligible plug-in of that
    edit, each an Automap client with its own connection. It keeps the mappings in step with
    the edit, its plug-ins and the selection, forwards the manager's mixer and transport
    notices to the mixer mapping, stores the edit's mixer GUID in the edit and keeps the
    plug-in GUID table in the application settings.

    The engine reaches the live surface through the static entry points below, which do
    nothing while no surface exists; the audio thread's parameter notices take a short lock.
*/
class NovationAutomap  : public ControlSurface,
                         public juce::ChangeListener
{
public:
    explicit NovationAutomap (ExternalControllerManager&);
    ~NovationAutomap() override;

    /** The controller manager's Automap surface, or null (also when there is no manager).
        Message thread only.
    */
    static NovationAutomap* getInstance();

    //==============================================================================
    /** A parameter changed (any thread): the mixer mapping and each mapping of the
        parameter's plug-in queue it for their next report. Nothing for an edit that is not
        the user's live edit, or without a surface.
    */
    static void parameterChanged (AutomatableParameter&);

    /** A plug-in was made in an edit that was not loading (message thread). */
    static void pluginCreated (AudioFilter&);

    /** A plug-in is being destroyed: every mapping of it is removed, the last first. */
    static void pluginBeingDeleted (AudioFilter&);

    /** The edit finished loading, or is being written: load or save its mixer GUID. */
    static void editLoaded (Edit&);
    static void editBeingSaved (Edit&);

    //==============================================================================
    void initialiseDevice (bool connected) override;
    void shutDownDevice() override                          {}
    void currentEditChanged (EditViewState*, TransportControl*) override;
    void soloAndMuteChanged (int channel, int muteSoloFlags, bool isBright) override;
    void playStateChanged (bool isPlaying) override;
    void recordStateChanged (bool isRecording) override;
    void faderBankChanged (int firstChannel, const juce::StringArray& trackNames) override;
    void trackArmChanged (int channel, bool isArmed) override;
    void timecodeChanged (int, int, int, int, bool, bool) override;
    bool wantsMessage (const juce::MidiMessage&) override   { return false; }
    bool consumesAllMessages() override                     { return false; }
    bool canChangeConsumesAllMessages() override            { return false; }
    bool isShowingMarkers() override                        { return false; }
    bool showsPlugin (AudioFilter*) override                { return false; }
    bool mayFollowPluginSelection() override                { return true; }
    bool isShowingPluginParameters() override               { return true; }
    bool isShowingTracks() override                         { return true; }

    //==============================================================================
    /** Tells Automap the edit's mixer GUID, when the mixer mapping follows this edit. */
    void load (Edit&);

    /** Stores the mixer GUID in the edit's AUTOMAPXML and tells Automap, when the mixer
        mapping follows this edit; otherwise empties AUTOMAPXML.
    */
    void save (Edit&);

    /** A plug-in was made or changed: gives it a fresh mapping when it is eligible, or
        drops its mappings when it belongs to another edit.
    */
    void filterChanged (AudioFilter&);

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** The GUID stored in the edit, or a new random one (not stored) without a valid text. */
    AutomapGuid getEditGuid (Edit&) const;

    /** Whether a plug-in gets a mapping under the current settings. */
    bool isEligible (AudioFilter&) const;

    /** Writes "AutomapGuids1" and "AutomapGuids2" from pluginGuids. */
    void storePluginGuids() const;

    /** The view state's edit, or null. */
    Edit* getEdit() const;

    HostAutoMap* getMixerMapping() const noexcept           { return mixerMapping.get(); }
    const juce::OwnedArray<PluginAutoMap>& getPluginMappings() const noexcept { return pluginMappings; }
    bool isAutomapActive() const noexcept                   { return automapActive; }

    //==============================================================================
    bool mapVstPlugins = false;
    bool mapNativePlugins = false;
    juce::StringPairArray pluginGuids { true };     // plug-in key -> GUID text; keys ignore case

private:
    void rebuildMappings (Edit&);
    void createPluginMappings (Edit&);
    void removeAllMappings();
    void removeMappingsOf (const AudioFilter&);
    void addPluginMapping (AudioFilter&);
    void listenToSelectionManagerOf (EditViewState*);

    std::unique_ptr<HostAutoMap> mixerMapping;
    juce::OwnedArray<PluginAutoMap> pluginMappings;
    bool automapActive = false;
    bool pluginMappingHasFocus = false;
    SelectionManager* listenedSelectionManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NovationAutomap)
};

} // namespace quorvelle_engine
