// A MIDI controller whose buttons, knobs and faders the user binds, one message at a time, to actions.
#pragma once

#include "quorvelle_ControlSurface.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>

namespace quorvelle_engine
{

class AutomatableParameter;
class Edit;
class SelectionManager;

//==============================================================================
/** A user-mapped MIDI controller.

    Each mapping binds one controller message or note on one channel to one action
    of the command table; incoming messages that match a mapping call its action on the
    message thread. The surface sends nothing back to its device: no lights, displays or
    motor faders.

    Every custom controller is in one process-wide list, stored as a whole in the user
    setting "customMidiControllers"; one controller can also be exported to, and
    imported from, a ".qvlctrlr" file.

    wantsMessage runs on the MIDI input thread and reads only atomics and a published
    copy of the mappings; everything else runs on the message thread.
*/
class CustomControlSurface  : public ControlSurface,
                              public juce::ChangeBroadcaster,
                              public juce::AsyncUpdater
{
public:
    /** Makes a controller with the default settings and registers it in the list of
        every custom controller.
    */
    CustomControlSurface (ExternalControllerManager&, const juce::String& name);
    ~CustomControlSurface() override;

    //==============================================================================
    /** The stored identifiers of the actions. A per-channel family's member for
        channel n is its base + n; the plug-in parameter family has members base + 0
        to base + 15. Stored in mappings: never change a value.
    */
    enum ActionID
    {
        playActionID                    = 1,
        stopActionID                    = 2,
        recordActionID                  = 3,
        homeActionID                    = 4,
        endActionID                     = 5,
        rewindActionID                  = 6,
        fastForwardActionID             = 7,
        masterVolumeActionID            = 8,
        masterPanActionID               = 9,
        markInActionID                  = 10,
        markOutActionID                 = 11,
        automationReadActionID          = 12,
        nextMarkerActionID              = 13,
        previousMarkerActionID          = 14,
        nudgeLeftActionID               = 15,
        nudgeRightActionID              = 16,
        addMarkerActionID               = 17,
        abortActionID                   = 18,
        abortRestartActionID            = 19,
        jogActionID                     = 20,
        jumpToMarkInActionID            = 21,
        jumpToMarkOutActionID           = 22,
        automationRecordActionID        = 23,
        quickParamActionID              = 24,

        toggleBeatsSecondsModeActionID  = 50,
        toggleLoopActionID              = 51,
        togglePunchActionID             = 52,
        toggleClickActionID             = 53,
        toggleSnapActionID              = 54,
        toggleSlaveActionID             = 55,
        toggleEtoEActionID              = 56,
        toggleScrollActionID            = 57,

        zoomInActionID                  = 100,
        zoomOutActionID                 = 101,
        scrollTracksUpActionID          = 102,
        scrollTracksDownActionID        = 103,
        scrollTracksLeftActionID        = 104,
        scrollTracksRightActionID       = 105,
        zoomTracksInActionID            = 106,
        zoomTracksOutActionID           = 107,
        toggleSelectionModeActionID     = 108,
        selectLeftActionID              = 109,
        selectRightActionID             = 110,
        selectUpActionID                = 111,
        selectDownActionID              = 112,

        bankLeft1ActionID               = 200,
        bankLeft4ActionID               = 201,
        bankLeft8ActionID               = 202,
        bankRight1ActionID              = 203,
        bankRight4ActionID              = 204,
        bankRight8ActionID              = 205,
        bankLeft16ActionID              = 206,
        bankRight16ActionID             = 207,
        bankLeftActionID                = 208,
        bankRightActionID               = 209,

        muteTrackActionID               = 1100,
        soloTrackActionID               = 1200,
        armTrackActionID                = 1300,
        selectTrackActionID             = 1400,
        auxTrackActionID                = 1500,
        pluginParamActionID             = 1600,
        panTrackActionID                = 1700,
        volTrackActionID                = 1800,
        selectClipInTrackActionID       = 1900,
        selectFilterInTrackActionID     = 2000
    };

    /** An action: called with the mapped message's value (0..1) and its record's param. */
    using ActionFunction = void (CustomControlSurface::*) (float value, int param);

    /** One record of the command table. */
    struct ActionFunctionInfo
    {
        juce::String name, category;
        int id = 0;
        /** The channel index or parameter slot of a family member, 0 for single actions. */
        int param = 0;
        ActionFunction function = nullptr;
    };

    /** (Re)builds the command table, the function menu and the command groups for the
        current channel count. Mappings are left as they are.
    */
    void loadFunctions();

    /** The name of the first record with the id in the table of the first custom
        controller of the manager; empty when it has none or there is no custom controller.
    */
    static juce::String getNameForActionID (int id);

    /** The records in menu order. */
    juce::OwnedArray<ActionFunctionInfo> actionFunctionList;
    /** One sub-menu per category; item IDs are action IDs or group IDs. */
    juce::PopupMenu functionMenu;
    /** The action IDs of each "Add all commands" item, by its item ID. */
    std::map<int, juce::Array<int>> commandGroups;
    /** The item ID the next group takes; never reset. */
    int nextGroupMenuId = 50000;

    //==============================================================================
    /** One row of the mapping list. */
    struct Mapping
    {
        /** The controller ID: 0x10000 + number for a control change (0x20000 NRPN,
            0x30000 RPN, 0x40000 and above channel pressure); 0 for a note row.
        */
        int id = 0;
        /** The note number, or -1 for a controller row. */
        int note = -1;
        /** 1 to 16, or 0 for none. */
        int channel = 0;
        /** The action ID, 0 when no action is chosen. */
        int function = 0;
    };

    /** One mapping of an action as the MIDI-learn overlay lists it. */
    struct MappingInfo
    {
        int actionID = 0;
        int controllerID = 0;
        int note = -1;
        int channel = 0;
        /** The selection colour of the mapping's controller. */
        juce::Colour colour;
        /** The name of the mapping's controller. */
        juce::String controllerName;
    };

    /** Every mapping of the action on the active custom controllers of the manager,
        controller by controller in list order, and each controller's rows from the last
        to the first. Message thread only.
    */
    static juce::Array<MappingInfo> getMappingsForActionID (int actionID);

    /** The mapping rows, in order. Change them through the operations of this class, or
        call mappingsChanged() after changing them directly.
    */
    juce::OwnedArray<Mapping> mappings;

    /** Publishes the rows to the MIDI input thread and sends the change message. */
    void mappingsChanged();

    //==============================================================================
    // Learning. The mappings dialog shows one row more than there are mappings (an
    // empty last row) and drives these on the message thread.

    /** Commits what was learnt on the listening row into it (appending it when it is the
        empty last row); unless keepListening, listening stops.
    */
    void setLearntMapping (bool keepListening);

    /** Commits any row being learnt, then listens on this one. */
    void listenOnRow (int row);

    /** Commits any row being learnt, then deletes the row (nothing for the empty last row). */
    void deleteRow (int row);

    /** Shows the function menu at the mouse and assigns the chosen action, or group of
        actions, starting at the row.
    */
    void showFunctionSelection (int row);

    /** What choosing the menu item (0 for dismissed) does to the rows from row on. */
    void assignMenuResult (int row, int menuItemID);

    /** Runs the mappings dialog modally and saves every custom controller when it closes;
        without a present MIDI input it only warns.
    */
    void showMappingsEditor (juce::DialogWindow::LaunchOptions&);

    /** The same with the caller's way of running the dialog: runDialog returns when the
        dialog has closed, and is not called without a present MIDI input.
    */
    void showMappingsEditor (const std::function<void()>& runDialog);

    /** The controller text and the action name that the dialog shows for a row. */
    std::pair<juce::String, juce::String> getTextForRow (int row) const;

    static juce::String getNoteText (int note, int channel);
    static juce::String getControllerText (int controllerID, int channel);

    /** The dialog's live row: sends the change message and, when the empty last row is
        being learnt, turns the first message into a new row at once.
    */
    void handleAsyncUpdate() override;

    std::atomic<int> listeningOnRow { -1 };
    int lastControllerID = 0;
    int lastControllerNote = -1;
    float lastControllerValue = 0.0f;
    int lastControllerChannel = 0;

    //==============================================================================
    // Settings and files.

    /** This controller's MIDICUSTOMCONTROLSURFACE element. */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /** Reads eatsMidi, the channel and parameter counts and appends the element's
        MAPPING children; neither reads the name nor removes rows nor rebuilds the table.
    */
    void loadFromXml (const juce::XmlElement&);

    /** Stores every custom controller, in list order, in the user setting
        "customMidiControllers".
    */
    static void saveAllSettings();

    /** Every custom controller alive, in order of construction. */
    static juce::Array<CustomControlSurface*> getAllCustomControlSurfaces();

    /** Replaces the mappings and counts with those of a controller file and saves. A file
        that does not parse changes nothing: the failure is logged ("*** ERROR: ") and shown.
        Returns whether the file was read.
    */
    bool importSettings (const juce::File&);

    /** Writes this controller to the file through a complete replacement; a failure is
        logged ("*** ERROR: ") and shown, and an existing file stays as it was.
    */
    bool exportSettings (const juce::File&);

    /** The file extension of controller files. */
    static constexpr const char* fileExtension = ".qvlctrlr";

    /** When on, the controller claims every message of its MIDI input. */
    std::atomic<bool> eatsMidi { false };

    //==============================================================================
    void initialiseDevice (bool) override                   {}
    void shutDownDevice() override                          {}
    bool wantsMessage (const juce::MidiMessage&) override;
    void acceptMidiMessage (const juce::MidiMessage&) override;
    void currentEditChanged (EditViewState*, TransportControl*) override;
    /** The port stays the engine's unless the controller eats every message. */
    bool takesWholePort() override                          { return eatsMidi.load(); }
    bool consumesAllMessages() override                     { return eatsMidi.load(); }
    bool canChangeConsumesAllMessages() override            { return true; }
    void setConsumesAllMessages (bool) override;
    void deleteController() override;

    /** Whether the select-direction actions first select the shown plug-in. */
    bool selectionMode = true;

private:
    //==============================================================================
    /** This controller's hold on the list of every custom controller. */
    struct ListReference;
    std::unique_ptr<ListReference> listReference;

    /** The rows as the MIDI input thread sees them. */
    std::atomic<std::shared_ptr<const juce::Array<Mapping>>> publishedMappings;
    /** The edit that the surface follows, for the MIDI input thread. */
    std::atomic<Edit*> followedEdit { nullptr };

    void addFunction (juce::PopupMenu&, juce::Array<int>& group, const juce::String& category,
                      const juce::String& name, int id, ActionFunction);
    void addTrackFunctions (juce::PopupMenu& categoryMenu, const juce::String& category,
                            const juce::String& familyName, int baseID, ActionFunction);
    void addParameterFunctions (juce::PopupMenu& pluginMenu, const juce::String& category);
    /** Adds "Add all commands" and a separator to the menu and returns the group's item ID. */
    int startGroup (juce::PopupMenu&);

    /** One single action of a group: its name is translated, the suffix is not. */
    struct GroupEntry
    {
        const char* name;
        const char* untranslatedSuffix;
        int id;
        ActionFunction function;
    };

    /** Adds a group of single actions to the menu. */
    void addGroup (juce::PopupMenu&, const juce::String& category, std::initializer_list<GroupEntry>);

    void dispatch();
    void resetLearnState();

    //==============================================================================
    // The actions.
    bool isGated() const;
    Edit* getCurrentEdit() const;
    Track* getChannelTrack (int channel) const;
    SelectionManager* findViewSelectionManager() const;
    void setSnappedValue (AutomatableParameter&, float value);

    void play (float, int);
    void stop (float, int);
    void record (float, int);
    void rewind (float, int);
    void fastForward (float, int);
    void home (float, int);
    void end (float, int);
    void nextMarker (float, int);
    void previousMarker (float, int);
    void markIn (float, int);
    void markOut (float, int);
    void nudgeLeft (float, int);
    void nudgeRight (float, int);
    void automationReadMode (float, int);
    void automationWriteMode (float, int);
    void addMarker (float, int);
    void abort (float, int);
    void abortRestart (float, int);
    void jog (float, int);
    void jumpToMarkIn (float, int);
    void jumpToMarkOut (float, int);
    void toggleLoop (float, int);
    void toggleSnap (float, int);
    void toggleScroll (float, int);
    void toggleBeatsSecondsMode (float, int);
    void togglePunch (float, int);
    void toggleClick (float, int);
    void toggleSlave (float, int);
    void toggleEtoE (float, int);
    void masterVolume (float, int);
    void masterPan (float, int);
    void quickParam (float, int);
    void pluginParam (float, int);
    void volTrack (float, int);
    void panTrack (float, int);
    void muteTrack (float, int);
    void soloTrack (float, int);
    void armTrack (float, int);
    void selectTrack (float, int);
    void auxTrack (float, int);
    void zoomIn (float, int);
    void zoomOut (float, int);
    void scrollTracksUp (float, int);
    void scrollTracksDown (float, int);
    void scrollTracksLeft (float, int);
    void scrollTracksRight (float, int);
    void shiftVisibleRange (float value, double fractionOfWidth);
    void zoomTracksIn (float, int);
    void zoomTracksOut (float, int);
    void toggleSelectionMode (float, int);
    void selectLeft (float, int);
    void selectRight (float, int);
    void selectUp (float, int);
    void selectDown (float, int);
    void moveSelection (int direction);
    void selectClipInTrack (float, int);
    void selectFilterInTrack (float, int);
    void bankLeft (float, int);
    void bankLeft1 (float, int);
    void bankLeft4 (float, int);
    void bankLeft8 (float, int);
    void bankLeft16 (float, int);
    void bankRight (float, int);
    void bankRight1 (float, int);
    void bankRight4 (float, int);
    void bankRight8 (float, int);
    void bankRight16 (float, int);
    void moveBank (float value, int delta);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomControlSurface)
};

} // namespace quorvelle_engine
