// The user-mapped MIDI controller: command table, mappings, learning, dispatch, settings, files and actions.
#include "quorvelle_CustomControlSurface.h"
#include "quorvelle_ExternalControllerManager.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_MidiLearn.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_MarkerManager.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_EngineActions.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_FileReplacement.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>

namespace quorvelle_engine
{

//==============================================================================
namespace
{
    // The list of every custom controller: made with the first hold on it, freed with
    // the last; holds are taken and given back under the spin lock.
    juce::SpinLock allSurfacesLock;
    juce::Array<CustomControlSurface*>* allSurfaces = nullptr;
    // Counts the live ListReference objects. Every surface keeps one for its whole life, so the
    // list exists as long as a surface does; static functions take a brief one of their own.
    int allSurfacesHolds = 0;

    // The reference returned is good only until the matching releaseSurfaceList. Go through
    // ListReference, which pairs the two calls even when a function returns early.
    juce::Array<CustomControlSurface*>& holdSurfaceList()
    {
        const juce::SpinLock::ScopedLockType sl (allSurfacesLock);

        if (allSurfaces == nullptr)
            allSurfaces = new juce::Array<CustomControlSurface*>();

        ++allSurfacesHolds;
        return *allSurfaces;
    }

    void releaseSurfaceList()
    {
        const juce::SpinLock::ScopedLockType sl (allSurfacesLock);

        if (--allSurfacesHolds == 0)
        {
            // Clearing the pointer lets a later hold make a fresh list instead of using the
            // deleted one.
            delete allSurfaces;
            allSurfaces = nullptr;
        }
    }

    const char* const settingName = "customMidiControllers";
    const juce::Identifier surfacesTag ("MIDICUSTOMCONTROLSURFACES"), surfaceTag ("MIDICUSTOMCONTROLSURFACE"),
                          mappingTag ("MAPPING");

    // The range of an id tells the kind of controller and its low bits tell the number: controller
    // 7 is 0x10007. All ranges start above 0, which leaves 0 free to mean that the row or message
    // has no controller.
    constexpr int firstControllerID = 0x10000, firstNrpnID = 0x20000, firstRpnID = 0x30000, firstPressureID = 0x40000;
    // Separates a button's press from its release. The smallest controller value above zero is
    // 1/127, about 0.0079, and counts as a press; 0 does not.
    constexpr float pressThreshold = 0.001f;

    bool isPress (float value) noexcept     { return value > pressThreshold; }

    juce::String getChannelText (int channel)
    {
        return juce::String::formatted (" [%d]", channel);
    }
}

// Holds the shared list for as long as the object lives. The destructor gives the hold back, so
// the list reference must not be used after that.
struct CustomControlSurface::ListReference
{
    ListReference() : list (holdSurfaceList()) {}
    ~ListReference()    { releaseSurfaceList(); }

    juce::Array<CustomControlSurface*>& list;
};

//==============================================================================
CustomControlSurface::CustomControlSurface (ExternalControllerManager& m, const juce::String& name)
    : ControlSurface (m),
      listReference (std::make_unique<ListReference>()),
      publishedMappings (std::make_shared<const juce::Array<Mapping>>())
{
    // The surface starts with an empty array of published mappings rather than a null pointer,
    // since wantsMessage and dispatch walk it without a check. The command table is not built
    // here: loadFunctions has to run before messages can find their commands.
    surfaceName = name;
    needsMidiInput = true;
    needsMidiOutput = false;
    flagsOutputDevice = false;
    supportsMidiLearn = true;
    numChannels = 8;
    trackNameLength = 0;
    // Two places for names plus the 16 parameters that addParameterFunctions offers; pluginParam
    // relies on this layout.
    numParameterSlots = 18;
    parameterLabelLength = 0;

    // From here on saveAllSettings writes this surface with the others, whichever surface asks for
    // the save.
    listReference->list.addIfNotAlreadyThere (this);
}

CustomControlSurface::~CustomControlSurface()
{
    // Comes first so that a pending handleAsyncUpdate cannot run on a surface that is being
    // destroyed.
    cancelPendingUpdate();
    // Does nothing if deleteController has already taken the surface off the list. The list itself
    // is still alive, because this surface's own hold goes only when the members are destroyed.
    listReference->list.removeAllInstancesOf (this);
}

juce::Array<CustomControlSurface*> CustomControlSurface::getAllCustomControlSurfaces()
{
    ListReference hold;
    // The array is copied into the return value before hold is destroyed, so the caller's copy
    // does not depend on the shared list. The pointers in it are still owned elsewhere.
    return hold.list;
}

//==============================================================================
// The command table.

int CustomControlSurface::startGroup (juce::PopupMenu& menu)
{
    // Each menu gets its own id for its first entry. The caller must store the collected commands
    // under this id in commandGroups, or assignMenuResult would take the id for a single command.
    const int groupID = nextGroupMenuId++;
    menu.addItem (groupID, TRANS("Add all commands"));
    menu.addSeparator();
    return groupID;
}

// Enters a command in three places that must agree on the id: the table that dispatch searches,
// the menu whose result is stored in a row, and the group that "Add all commands" hands out. The
// parameter is 0, as plain commands ignore it.
void CustomControlSurface::addFunction (juce::PopupMenu& menu, juce::Array<int>& group, const juce::String& category,
                                        const juce::String& name, int id, ActionFunction function)
{
    actionFunctionList.add (new ActionFunctionInfo { name, category, id, 0, function });
    menu.addItem (id, name);
    group.add (id);
}

// Makes one command for each channel from a single function. The ids run on from baseID and the
// zero-based channel becomes the function's parameter: with "Volume", n = 2 gives the id
// volTrackActionID + 2, the name "Volume Track #3" and the call volTrack (value, 2).
void CustomControlSurface::addTrackFunctions (juce::PopupMenu& categoryMenu, const juce::String& category,
                                              const juce::String& familyName, int baseID, ActionFunction function)
{
    juce::PopupMenu subMenu;
    juce::Array<int> group;
    const int groupID = startGroup (subMenu);

    for (int n = 0; n < numChannels; ++n)
    {
        const auto memberText = TRANS("Track") + " #" + juce::String (n + 1);
        actionFunctionList.add (new ActionFunctionInfo { TRANS(familyName) + " " + memberText, category, baseID + n, n, function });
        subMenu.addItem (baseID + n, memberText);
        group.add (baseID + n);
    }

    commandGroups[groupID] = group;
    categoryMenu.addSubMenu (TRANS(familyName), subMenu);
}

void CustomControlSurface::addParameterFunctions (juce::PopupMenu& pluginMenu, const juce::String& category)
{
    juce::PopupMenu subMenu;
    juce::Array<int> group;
    const int groupID = startGroup (subMenu);

    // The visible numbers start at 1 while the slot passed to pluginParam starts at 0, so
    // "Parameter #1" calls it with slot 0.
    for (int i = 0; i < 16; ++i)
    {
        const auto memberText = TRANS("Parameter") + " #" + juce::String (i + 1);
        const int id = pluginParamActionID + i;
        actionFunctionList.add (new ActionFunctionInfo { TRANS("Automatable parameters") + " " + memberText, category, id, i,
                                                         &CustomControlSurface::pluginParam });
        subMenu.addItem (id, memberText);
        group.add (id);
    }

    commandGroups[groupID] = group;
    pluginMenu.addSubMenu (TRANS("Automatable parameters"), subMenu);
}

void CustomControlSurface::addGroup (juce::PopupMenu& menu, const juce::String& category, std::initializer_list<GroupEntry> entries)
{
    juce::Array<int> group;
    const int groupID = startGroup (menu);

    // The order of the entries is also the order in which "Add all commands" fills consecutive
    // rows of the mapping list.
    for (auto& e : entries)
        addFunction (menu, group, category, TRANS(e.name) + e.untranslatedSuffix, e.id, e.function);

    commandGroups[groupID] = group;
}

// Rebuilds the commands, groups and menu from nothing. It has to run again after numChannels
// changes, because the track families hold one command per channel. Without the clearing, an id
// would stand in the table twice and dispatch would call its function twice for one message.
void CustomControlSurface::loadFunctions()
{
    commandGroups.clear();
    functionMenu.clear();
    actionFunctionList.clear();

    using S = CustomControlSurface;

    juce::PopupMenu transportMenu;
    // The ids listed here are what mapping rows keep and what createXml writes as "function".
    // Giving a command another id would detach it from settings saved earlier.
    addGroup (transportMenu, TRANS("Transport"), {
        { "Play",                       "", playActionID,             &S::play },
        { "Stop",                       "", stopActionID,             &S::stop },
        { "Record",                     "", recordActionID,           &S::record },
        { "Home",                       "", homeActionID,             &S::home },
        { "End",                        "", endActionID,              &S::end },
        { "Rewind",                     "", rewindActionID,           &S::rewind },
        { "Fast Forward",               "", fastForwardActionID,      &S::fastForward },
        { "Mark-In",                    "", markInActionID,           &S::markIn },
        { "Mark-Out",                   "", markOutActionID,          &S::markOut },
        { "Automation Read",            "", automationReadActionID,   &S::automationReadMode },
        { "Automation Record",          "", automationRecordActionID, &S::automationWriteMode },
        { "Add Marker",                 "", addMarkerActionID,        &S::addMarker },
        { "Next Marker",                "", nextMarkerActionID,       &S::nextMarker },
        { "Previous Marker",            "", previousMarkerActionID,   &S::previousMarker },
        { "Nudge Left",                 "", nudgeLeftActionID,        &S::nudgeLeft },
        { "Nudge Right",                "", nudgeRightActionID,       &S::nudgeRight },
        { "Abort",                      "", abortActionID,            &S::abort },
        { "Abort & Restart",            "", abortRestartActionID,     &S::abortRestart },
        { "Jog",                        "", jogActionID,              &S::jog },
        { "Jump to the Mark-In Point",  "", jumpToMarkInActionID,     &S::jumpToMarkIn },
        { "Jump to the Mark-Out Point", "", jumpToMarkOutActionID,    &S::jumpToMarkOut } });

    juce::PopupMenu optionsMenu;
    addGroup (optionsMenu, TRANS("Options"), {
        { "Toggle beats/seconds mode", "", toggleBeatsSecondsModeActionID, &S::toggleBeatsSecondsMode },
        { "Toggle loop",               "", toggleLoopActionID,             &S::toggleLoop },
        { "Toggle punch",              "", togglePunchActionID,            &S::togglePunch },
        { "Toggle click",              "", toggleClickActionID,            &S::toggleClick },
        { "Toggle snap",               "", toggleSnapActionID,             &S::toggleSnap },
        { "Toggle slave",              "", toggleSlaveActionID,            &S::toggleSlave },
        { "Toggle E-to-E",             "", toggleEtoEActionID,             &S::toggleEtoE },
        { "Toggle scroll",             "", toggleScrollActionID,           &S::toggleScroll } });

    juce::PopupMenu pluginMenu;
    addGroup (pluginMenu, TRANS("Plugin"), {
        { "Master volume",           "", masterVolumeActionID, &S::masterVolume },
        { "Master pan",              "", masterPanActionID,    &S::masterPan },
        { "Quick control parameter", "", quickParamActionID,   &S::quickParam } });
    addParameterFunctions (pluginMenu, TRANS("Plugin"));

    juce::PopupMenu trackMenu;
    {
        const auto category = TRANS("Track");
        addTrackFunctions (trackMenu, category, "Volume", volTrackActionID, &S::volTrack);
        addTrackFunctions (trackMenu, category, "Pan", panTrackActionID, &S::panTrack);
        addTrackFunctions (trackMenu, category, "Mute", muteTrackActionID, &S::muteTrack);
        addTrackFunctions (trackMenu, category, "Solo", soloTrackActionID, &S::soloTrack);
        addTrackFunctions (trackMenu, category, "Arm", armTrackActionID, &S::armTrack);
        addTrackFunctions (trackMenu, category, "Select", selectTrackActionID, &S::selectTrack);
        addTrackFunctions (trackMenu, category, "Aux", auxTrackActionID, &S::auxTrack);
    }

    juce::PopupMenu navigationMenu;
    addGroup (navigationMenu, TRANS("Navigation"), {
        { "Zoom in",               "", zoomInActionID,              &S::zoomIn },
        { "Zoom out",              "", zoomOutActionID,             &S::zoomOut },
        { "Scroll tracks up",      "", scrollTracksUpActionID,      &S::scrollTracksUp },
        { "Scroll tracks down",    "", scrollTracksDownActionID,    &S::scrollTracksDown },
        { "Scroll tracks left",    "", scrollTracksLeftActionID,    &S::scrollTracksLeft },
        { "Scroll tracks right",   "", scrollTracksRightActionID,   &S::scrollTracksRight },
        { "Zoom tracks in",        "", zoomTracksInActionID,        &S::zoomTracksIn },
        { "Zoom tracks out",       "", zoomTracksOutActionID,       &S::zoomTracksOut },
        { "Toggle selection mode", "", toggleSelectionModeActionID, &S::toggleSelectionMode },
        { "Select left",           "", selectLeftActionID,          &S::selectLeft },
        { "Select right",          "", selectRightActionID,         &S::selectRight },
        { "Select up",             "", selectUpActionID,            &S::selectUp },
        { "Select down",           "", selectDownActionID,          &S::selectDown } });
    addTrackFunctions (navigationMenu, TRANS("Navigation"), "Select clip in track", selectClipInTrackActionID, &S::selectClipInTrack);
    addTrackFunctions (navigationMenu, TRANS("Navigation"), "Select filter in track", selectFilterInTrackActionID, &S::selectFilterInTrack);

    // Two-part names: the direction is translated, the count is not.
    juce::PopupMenu bankMenu;
    addGroup (bankMenu, TRANS("Switch fader bank"), {
        { "Left",  "",    bankLeftActionID,    &S::bankLeft },
        { "Left",  " 1",  bankLeft1ActionID,   &S::bankLeft1 },
        { "Left",  " 4",  bankLeft4ActionID,   &S::bankLeft4 },
        { "Left",  " 8",  bankLeft8ActionID,   &S::bankLeft8 },
        { "Left",  " 16", bankLeft16ActionID,  &S::bankLeft16 },
        { "Right", "",    bankRightActionID,   &S::bankRight },
        { "Right", " 1",  bankRight1ActionID,  &S::bankRight1 },
        { "Right", " 4",  bankRight4ActionID,  &S::bankRight4 },
        { "Right", " 8",  bankRight8ActionID,  &S::bankRight8 },
        { "Right", " 16", bankRight16ActionID, &S::bankRight16 } });

    // addSubMenu takes a copy of the menu, so each submenu has to be complete before it is
    // attached; items added later would not show.
    functionMenu.addSubMenu (TRANS("Transport"), transportMenu);
    functionMenu.addSubMenu (TRANS("Options"), optionsMenu);
    functionMenu.addSubMenu (TRANS("Plugin"), pluginMenu);
    functionMenu.addSubMenu (TRANS("Track"), trackMenu);
    functionMenu.addSubMenu (TRANS("Navigation"), navigationMenu);
    functionMenu.addSubMenu (TRANS("Switch fader bank"), bankMenu);
}

// Answers from the table of the first custom surface among the controllers and looks at no other.
// The text is empty if that table lacks the id or no such surface exists.
juce::String CustomControlSurface::getNameForActionID (int id)
{
    for (auto* controller : ExternalControllerManager::getInstance().getControllers())
    {
        if (auto* custom = dynamic_cast<CustomControlSurface*> (controller->surface.get()))
        {
            for (auto* record : custom->actionFunctionList)
                if (record->id == id)
                    return record->name;

            return {};
        }
    }

    return {};
}

//==============================================================================
// Mappings and learning.

juce::Array<CustomControlSurface::MappingInfo> CustomControlSurface::getMappingsForActionID (int actionID)
{
    // Reads the rows of active controllers only. Within one surface the rows come last to first,
    // so a caller must not take the order for that of the editor.
    juce::Array<MappingInfo> result;

    for (auto* controller : ExternalControllerManager::getInstance().getControllers())
    {
        if (! controller->isActive())
            continue;

        if (auto* custom = dynamic_cast<CustomControlSurface*> (controller->surface.get()))
        {
            if (custom->owner == nullptr)
                continue;

            for (int i = custom->mappings.size(); --i >= 0;)
            {
                auto& m = *custom->mappings.getUnchecked (i);

                if (m.function == actionID)
                    result.add ({ actionID, m.id, m.note, m.channel, controller->selectionColour, custom->surfaceName });
            }
        }
    }

    return result;
}

// Has to follow every change to the rows: the MIDI thread and dispatch see only the published
// copy, and an edited row has no effect until this runs. The change message then tells listeners
// to redraw.
void CustomControlSurface::mappingsChanged()
{
    auto copy = std::make_shared<juce::Array<Mapping>>();

    for (auto* m : mappings)
        copy->add (*m);

    // Replaces the whole array at once instead of changing the one in use. A reader that loaded
    // the old array keeps it alive through its shared pointer until it has finished walking it.
    publishedMappings.store (std::move (copy));
    sendChangeMessage();
}

void CustomControlSurface::currentEditChanged (EditViewState* vs, TransportControl* t)
{
    ControlSurface::currentEditChanged (vs, t);
    // Kept apart from editViewState so that wantsMessage can read it atomically on the MIDI
    // thread. A null state stores null, after which mapped messages are no longer claimed.
    followedEdit.store (vs != nullptr ? &vs->edit : nullptr);
}

// Decides on the MIDI thread, from atomics, the published rows and the edit's pending assignment.
// What it claims goes to acceptMidiMessage; what it refuses stays with the engine's MIDI input.
bool CustomControlSurface::wantsMessage (const juce::MidiMessage& message)
{
    // While a row is learning, everything is claimed, mapped or not, so that the moved controller
    // reaches acceptMidiMessage and is not played as well.
    if (eatsMidi.load() || listeningOnRow.load() != -1)
        return true;

    auto* edit = followedEdit.load();
    const bool isController = message.isController();

    // A command waiting for its controller claims the next message that could be learnt. Note-offs
    // are left out, since acceptMidiMessage could not learn from them.
    if (edit != nullptr && (isController || (message.isNoteOn() && message.getVelocity() > 0)))
        if (auto* controlMappings = getParameterControlMappingsIfExists (*edit))
            if (controlMappings->getChangeHandler().getPendingActionID() != -1)
                return true;

    if (! (isController || message.isNoteOnOrOff()))
        return false;

    // Gives the message the same form as a row: a controller has an id and note -1, a note has id
    // 0 and its number.
    const int id = isController ? firstControllerID + message.getControllerNumber() : 0;
    const int note = isController ? -1 : message.getNoteNumber();
    const int channel = message.getChannel();

    if (edit == nullptr)
        return false;

    const auto rows = publishedMappings.load();

    // Rows without a command claim nothing. The release of a mapped note is claimed although
    // acceptMidiMessage ignores it, so the engine's input does not receive the end of a note whose
    // start was withheld.
    for (auto& m : *rows)
        if (m.function != 0 && m.channel == channel && (isController ? m.id == id : m.note == note))
            return true;

    return false;
}

// Stores the message as the last controller, then offers it in a fixed order: to the row being
// learnt, to a command waiting for its controller, and at last to the mapped commands. The display
// update is only triggered here and follows later.
void CustomControlSurface::acceptMidiMessage (const juce::MidiMessage& message)
{
    if (message.isController())
    {
        // Exactly one of note and id is set for each message; the other gets its empty value, -1
        // or 0. dispatch, setLearntMapping and getTextForRow tell notes from controllers by this.
        lastControllerNote = -1;
        lastControllerID = firstControllerID + message.getControllerNumber();
        lastControllerChannel = message.getChannel();
        // Scales 0..127 to 0..1, so 64 becomes about 0.504 and 127 becomes 1.
        lastControllerValue = (float) message.getControllerValue() * (1.0f / 127.0f);
    }
    else if (message.isNoteOn() && message.getVelocity() > 0)
    {
        lastControllerID = 0;
        lastControllerNote = message.getNoteNumber();
        lastControllerChannel = message.getChannel();
        // The velocity is dropped: a note gives a button command a full press, however softly it
        // is played.
        lastControllerValue = 1.0f;
    }
    else
    {
        // Note-offs and other messages leave the last controller as it was, so letting go of a key
        // does not spoil what is being learnt.
        return;
    }

    // Several messages that arrive before the update runs share one call of handleAsyncUpdate, so
    // a turning knob does not redraw the editor for every step.
    if (listeningOnRow.load() >= 0)
        triggerAsyncUpdate();

    if (editViewState == nullptr)
        return;

    if (MidiLearn::isActive())
    {
        // -1 means that no command is waiting; the message then goes on to dispatch like any
        // other.
        const int pendingID = getParameterControlMappings (editViewState->edit).getChangeHandler().takePendingActionID();

        if (pendingID != -1)
        {
            Mapping* row = nullptr;

            // A command that already has a row gets the new controller in that row, the first one
            // found. Only a command without one adds a row.
            for (auto* m : mappings)
                if (m->function == pendingID)
                {
                    row = m;
                    break;
                }

            if (row == nullptr)
                row = mappings.add (new Mapping());

            *row = { lastControllerID, lastControllerNote, lastControllerChannel, pendingID };
            mappingsChanged();
            MidiLearn::assignmentChanged (MidiLearn::assignmentMade);
            // The message that made the assignment stops here, so moving the controller to assign
            // it does not also run the command.
            return;
        }
    }

    dispatch();
}

// Runs the commands of all rows that match the last message, in row order. One controller may
// stand in several rows and then drives several commands at once.
void CustomControlSurface::dispatch()
{
    // The published copy: an action may change the rows while they are being walked.
    const auto rows = publishedMappings.load();
    // Taken before the first action runs, so every matching row gets the same message even if an
    // action changes the last-controller fields.
    const auto value = lastControllerValue;
    const auto channel = lastControllerChannel;
    const auto id = lastControllerID;
    const auto note = lastControllerNote;

    for (auto& m : *rows)
    {
        if (m.channel != channel)
            continue;

        // The empty values are left out of the comparison: without that, a controller message,
        // whose note is -1, would match every other controller row of the channel, as those hold
        // note -1 too.
        if (! ((id != 0 && id == m.id) || (note != -1 && note == m.note)))
            continue;

        // The functions are collected before one is called. An action that rebuilds
        // actionFunctionList then cannot disturb the walk over it.
        juce::Array<std::pair<ActionFunction, int>> calls;

        for (auto* record : actionFunctionList)
            if (record->id == m.function)
                calls.add ({ record->function, record->param });

        for (auto& call : calls)
            (this->*call.first) (value, call.second);
    }
}

void CustomControlSurface::handleAsyncUpdate()
{
    sendChangeMessage();

    // True only while the row being learnt lies just past the end. The call adds that row at the
    // first message; later messages find it inside the list and only refresh the text, and its
    // final controller is stored when learning ends.
    if (listeningOnRow.load() == mappings.size())
        setLearntMapping (true);
}

// Drops the learning state without storing anything. To keep what was learnt, setLearntMapping has
// to run first.
void CustomControlSurface::resetLearnState()
{
    listeningOnRow = -1;
    lastControllerValue = 0.0f;
    lastControllerNote = -1;
    lastControllerID = 0;
    lastControllerChannel = 0;
}

// Stores the last controller in the row being learnt, adding the row if it lies past the end. With
// keepListening the row stays open and the last message is kept, so the editor goes on showing it.
void CustomControlSurface::setLearntMapping (bool keepListening)
{
    const int row = listeningOnRow.load();

    if (row == -1)
        return;

    // With nothing moved since listening began, the row keeps its old controller, and no empty row
    // is added at the end.
    if (lastControllerID > 0 || lastControllerNote != -1)
    {
        if (row >= mappings.size())
            mappings.add (new Mapping());

        if (auto* m = mappings[row])
        {
            // Only the controller part is replaced; the row's command stays as it was.
            m->id = lastControllerID;
            m->note = lastControllerNote;
            m->channel = lastControllerChannel;
        }
    }

    if (! keepListening)
    {
        listeningOnRow = -1;
        lastControllerNote = -1;
        lastControllerID = 0;
        lastControllerChannel = 0;
    }

    mappingsChanged();
}

void CustomControlSurface::listenOnRow (int row)
{
    // Finishes the row learnt so far before another is opened. This can add a row, so the limit on
    // the next line has to be worked out afterwards.
    setLearntMapping (false);
    // The upper limit is the size itself, one past the last row: with 3 rows, row 3 means learning
    // a new one.
    listeningOnRow = juce::jlimit (0, mappings.size(), row);
    lastControllerValue = 0.0f;
    lastControllerNote = -1;
    lastControllerID = 0;
    lastControllerChannel = 0;
    sendChangeMessage();
}

void CustomControlSurface::deleteRow (int row)
{
    // Ends learning first, since removing a row would shift the ones behind it and the open index
    // could then name another row. A row added by this call goes to the end and does not move the
    // row to be deleted.
    setLearntMapping (false);

    if (juce::isPositiveAndBelow (row, mappings.size()))
    {
        mappings.remove (row);
        mappingsChanged();
    }
}

void CustomControlSurface::showFunctionSelection (int row)
{
    assignMenuResult (row, showPopupMenuAtMouse (functionMenu));
}

void CustomControlSurface::assignMenuResult (int row, int menuItemID)
{
    // 0 is what a menu returns when it is dismissed. A row equal to the size is allowed and adds
    // one; a greater row is refused, as it would leave a gap.
    if (menuItemID == 0 || row < 0 || row > mappings.size())
        return;

    auto rowAt = [this] (int index) -> Mapping&
    {
        // Adds rows until the index exists, so a group chosen near the end can run past the
        // present list.
        while (mappings.size() <= index)
            mappings.add (new Mapping());

        return *mappings.getUnchecked (index);
    };

    auto group = commandGroups.find (menuItemID);

    if (group != commandGroups.end())
    {
        // Spreads the group over consecutive rows and replaces the commands already there, while
        // the rows keep their controllers. Eight commands put on row 2 of a list of 3 fill rows 2
        // to 9, and the list grows to 10.
        for (int j = 0; j < group->second.size(); ++j)
            rowAt (row + j).function = group->second.getUnchecked (j);
    }
    else
    {
        rowAt (row).function = menuItemID;
    }

    mappingsChanged();
}

void CustomControlSurface::showMappingsEditor (juce::DialogWindow::LaunchOptions& options)
{
    showMappingsEditor ([&options]
    {
       #if JUCE_MODAL_LOOPS_PERMITTED
        options.runModal();
       #else
        juce::ignoreUnused (options);
       #endif
    });
}

// Runs one editing session: clear the learning state, show the dialog, store the open row, save.
// The dialog function has to return only once the dialog is closed, because the steps after it end
// the learning.
void CustomControlSurface::showMappingsEditor (const std::function<void()>& runDialog)
{
    if (owner == nullptr || owner->getMidiInputDevice().isEmpty())
    {
        showWarningMessageBox (TRANS("Error"), TRANS("You must set a MIDI input device!"));
        return;
    }

    resetLearnState();
    sendChangeMessage();

    if (runDialog != nullptr)
        runDialog();

    // Closing the dialog commits the row being learnt, as a click on another row would.
    setLearntMapping (false);
    // setLearntMapping returns at once if no row was open and does not reset the last value, so
    // the rest of the state is cleared here.
    resetLearnState();
    sendChangeMessage();
    saveAllSettings();
}

juce::String CustomControlSurface::getNoteText (int note, int channel)
{
    // A number outside 0..127 gives an empty name, and the text then shows only the label and the
    // channel.
    const auto name = juce::isPositiveAndBelow (note, 128) ? juce::MidiMessage::getMidiNoteName (note, true, true, getMiddleCOctave())
                                                           : juce::String();
    return TRANS("Note On") + " " + name + getChannelText (channel);
}

juce::String CustomControlSurface::getControllerText (int controllerID, int channel)
{
    // The ranges are tested from the highest down, as each test has only a lower bound. Messages
    // received here make only controller ids; the other kinds can come from loaded settings.
    if (controllerID >= firstPressureID)
        return TRANS("Channel Pressure Controller") + getChannelText (channel);

    if (controllerID >= firstRpnID)
        return "RPN #" + juce::String (controllerID & 0x7fff) + getChannelText (channel);

    if (controllerID >= firstNrpnID)
        return "NRPN #" + juce::String (controllerID & 0x7fff) + getChannelText (channel);

    if (controllerID >= firstControllerID)
    {
        // Takes the number back out of the id: 0x10007 gives 7. Controllers without a standard
        // name show the number alone.
        const int number = controllerID & 0x7f;
        auto text = TRANS("Controller") + " #" + juce::String (number);

        if (auto* name = juce::MidiMessage::getControllerName (number))
            text << " (" << TRANS(name) << ")";

        return text + getChannelText (channel);
    }

    return {};
}

// The row being learnt shows the last message received and not what is stored in it; other rows
// show their stored mapping. Row numbers past the end are allowed, so the editor can offer an
// empty row.
std::pair<juce::String, juce::String> CustomControlSurface::getTextForRow (int row) const
{
    juce::String controllerText, actionName;

    // For a controller the value follows as a rounded percentage, so 64 of 127 shows as 50%.
    // Before the first message the text asks the user to move something.
    if (row == listeningOnRow.load())
    {
        if (lastControllerID > 0 && lastControllerNote == -1)
            controllerText = getControllerText (lastControllerID, lastControllerChannel)
                               + ": " + juce::String (juce::roundToInt (lastControllerValue * 100.0f)) + "%";
        else if (lastControllerID == 0 && lastControllerNote != -1)
            controllerText = getNoteText (lastControllerNote, lastControllerChannel);
        else
            controllerText = "(" + TRANS("Move a MIDI controller") + ")";
    }

    // An index past the end gives null here, and the command text then stays empty.
    if (auto* m = mappings[row])
    {
        if (row != listeningOnRow.load())
        {
            // The id is looked at first, because a controller row also has note -1 and would
            // otherwise be shown as unassigned.
            if (m->id != 0)
                controllerText = getControllerText (m->id, m->channel);
            else if (m->note == -1)
                controllerText = TRANS("Click here to choose a controller");
            else
                controllerText = getNoteText (m->note, m->channel);
        }

        for (auto* record : actionFunctionList)
            if (record->id == m->function)
            {
                actionName = record->name;
                break;
            }
    }
    else if (row != listeningOnRow.load())
    {
        controllerText = TRANS("Click here to choose a controller");
    }

    return { controllerText, actionName };
}

//==============================================================================
// Settings and files.

std::unique_ptr<juce::XmlElement> CustomControlSurface::createXml() const
{
    auto xml = std::make_unique<juce::XmlElement> (surfaceTag);
    xml->setAttribute ("name", surfaceName);
    xml->setAttribute ("eatsMidi", eatsMidi.load() ? 1 : 0);
    xml->setAttribute ("channels", numChannels);
    xml->setAttribute ("parameters", numParameterSlots);

    for (auto* m : mappings)
    {
        auto* child = xml->createNewChildElement (mappingTag);
        child->setAttribute ("id", m->id);
        child->setAttribute ("channel", m->channel);
        child->setAttribute ("function", m->function);
        child->setAttribute ("note", m->note);
    }

    return xml;
}

// Adds to the rows already there, so a caller that wants to replace them must clear them first, as
// importSettings does. Missing attributes fall back to the values of a new surface, and the stored
// name is not read.
void CustomControlSurface::loadFromXml (const juce::XmlElement& xml)
{
    eatsMidi = xml.getBoolAttribute ("eatsMidi", false);
    // Changes how many commands each track family should have; the table follows only when
    // loadFunctions runs after this.
    numChannels = xml.getIntAttribute ("channels", 8);
    numParameterSlots = xml.getIntAttribute ("parameters", 18);

    for (auto* child : xml.getChildIterator())
    {
        if (! child->hasTagName (mappingTag))
            continue;

        mappings.add (new Mapping { child->getIntAttribute ("id", 0),
                                    child->getIntAttribute ("note", -1),
                                    child->getIntAttribute ("channel", 0),
                                    child->getIntAttribute ("function", 0) });
    }

    mappingsChanged();
}

// Writes every listed surface and not only this one. They share a single setting, so storing one
// surface alone would erase the others.
void CustomControlSurface::saveAllSettings()
{
    ListReference hold;
    juce::XmlElement all (surfacesTag);

    for (auto* s : hold.list)
        all.addChildElement (s->createXml().release());

    UserSettings::getInstance().setSettingElement (settingName, all);
}

bool CustomControlSurface::importSettings (const juce::File& file)
{
    auto parsed = SafeXmlParser::parseFile (file);

    if (parsed.xml == nullptr)
    {
        // The controller keeps its mappings: nothing is removed until the file has been read.
        juce::Logger::writeToLog ("*** ERROR: Import failed: " + file.getFullPathName() + ": " + parsed.error);
        showWarningMessageBox (TRANS("Import"), TRANS("Import failed"));
        return false;
    }

    auto& root = parsed.xml;
    // Cleared only after the file has parsed, since loadFromXml adds to what is there.
    // loadFunctions has to come after it, because the file may set another number of channels and
    // the table is built from that.
    mappings.clear();
    loadFromXml (*root);
    loadFunctions();
    saveAllSettings();
    return true;
}

bool CustomControlSurface::exportSettings (const juce::File& file)
{
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    const auto text = createXml()->toString (format);

    // An empty path is refused before a folder is made for it. Each later step runs only if the
    // one before succeeded, so the error logged is the first that occurred.
    auto result = file.getFullPathName().isEmpty() ? juce::Result::fail ("no file chosen")
                                                   : juce::Result (file.getParentDirectory().createDirectory());

    // The byte count leaves out the terminating null, so none ends up in the file.
    if (result.wasOk())
        result = FileReplacement::replaceFileContent (file, text.toRawUTF8(), text.getNumBytesAsUTF8());

    // Looks at the result on disk as well, and treats a file of 10 bytes or less as a failed
    // export even when the write reported success.
    if (result.wasOk() && (! file.existsAsFile() || file.getSize() <= 10))
        result = juce::Result::fail ("the written file is missing or empty");

    if (result.failed())
    {
        juce::Logger::writeToLog ("*** ERROR: Export failed: " + file.getFullPathName() + ": " + result.getErrorMessage());
        showWarningMessageBox (TRANS("Export"), TRANS("Export failed"));
        return false;
    }

    return true;
}

void CustomControlSurface::setConsumesAllMessages (bool shouldEat)
{
    // wantsMessage reads this flag on the MIDI thread, so the change applies from the next message
    // on; the save keeps it for later sessions.
    eatsMidi = shouldEat;
    saveAllSettings();
}

void CustomControlSurface::deleteController()
{
    // Leaves the list before the save, since saveAllSettings writes every surface on it and would
    // otherwise store the one being deleted.
    listReference->list.removeAllInstancesOf (this);
    saveAllSettings();
}

//==============================================================================
// The actions.

bool CustomControlSurface::isGated() const
{
    return isSafeRecording();
}

Edit* CustomControlSurface::getCurrentEdit() const
{
    // The application's current edit, as the application's own actions use.
    return ::getCurrentEdit();
}

Track* CustomControlSurface::getChannelTrack (int channel) const
{
    // Adds the start of the fader bank: channel 3 in a bank starting at 8 is channel 11. Without
    // an owner the channel is used as it is, whereas the base class gives no track then.
    return manager.getChannelTrack (channel + (owner != nullptr ? owner->channelStart : 0));
}

SelectionManager* CustomControlSurface::findViewSelectionManager() const
{
    // Looks for the selection manager that belongs to the followed view, which need not be the
    // manager's current one. The result is null if no view is followed or none matches.
    if (editViewState != nullptr)
        for (auto* sm : SelectionManager::getAllSelectionManagers())
            if (sm->editViewState == editViewState)
                return sm;

    return nullptr;
}

void CustomControlSurface::setSnappedValue (AutomatableParameter& param, float value)
{
    const auto range = param.getValueRange();
    // Spreads 0..1 over the parameter's own range before snapping: 0.75 on a range of -12 to 12
    // gives 6, which then moves to the nearest state the parameter allows.
    param.setParameter (param.snapToState (range.getStart() + range.getLength() * value), false);
}

void CustomControlSurface::play (float value, int)
{
    if (isPress (value) && ! isGated())
        EngineActions::startStopPlayback();
}

void CustomControlSurface::stop (float value, int)
{
    if (! isPress (value) || isGated() || transport == nullptr)
        return;

    // The first press stops the transport; a press while it is already stopped goes back to
    // position 0.
    if (transport->playing || transport->recording)
        transport->stop (false, false, true, false);
    else
        transport->setCurrentPosition (0.0, false, true);
}

void CustomControlSurface::record (float value, int)
{
    if (isPress (value) && ! isGated())
        EngineActions::record();
}

void CustomControlSurface::rewind (float value, int)
{
    // Passes on releases as well as presses: a controller going back to 0 lets the button go. A
    // press test around the call, as in the other button commands, would leave it held down.
    if (! isGated() && transport != nullptr)
        transport->setRewindButtonDown (isPress (value));
}

void CustomControlSurface::fastForward (float value, int)
{
    // Works like rewind, with the value deciding between button down and button up.
    if (! isGated() && transport != nullptr)
        transport->setFastForwardButtonDown (isPress (value));
}

void CustomControlSurface::home (float value, int)
{
    if (isPress (value) && ! isGated())
        EngineActions::moveTransportToStart();
}

void CustomControlSurface::end (float value, int)
{
    if (isPress (value) && ! isGated())
        EngineActions::moveTransportToEnd();
}

void CustomControlSurface::nextMarker (float value, int)
{
    if (isPress (value) && ! isGated())
        EngineActions::moveTransportToNextMarker();
}

void CustomControlSurface::previousMarker (float value, int)
{
    if (isPress (value) && ! isGated())
        EngineActions::moveTransportToPreviousMarker();
}

void CustomControlSurface::markIn (float value, int)
{
    if (isPress (value) && ! isGated())
        EngineActions::markIn();
}

void CustomControlSurface::markOut (float value, int)
{
    if (isPress (value) && ! isGated())
        EngineActions::markOut();
}

void CustomControlSurface::nudgeLeft (float value, int)
{
    if (isPress (value) && ! isGated())
        EngineActions::nudgeSelectedLeft();
}

void CustomControlSurface::nudgeRight (float value, int)
{
    if (isPress (value) && ! isGated())
        EngineActions::nudgeSelectedRight();
}

void CustomControlSurface::automationReadMode (float value, int)
{
    if (isPress (value) && ! isGated() && editViewState != nullptr)
    {
        auto& recorder = getAutomationRecordManager (editViewState->edit);
        recorder.setReadingAutomation (! recorder.isReadingAutomation());
    }
}

void CustomControlSurface::automationWriteMode (float value, int)
{
    // Punches out, inverts write mode, sends the change and tells every controller.
    if (isPress (value) && ! isGated() && editViewState != nullptr)
        getAutomationRecordManager (editViewState->edit).toggleWritingAutomation();
}

void CustomControlSurface::addMarker (float value, int)
{
    if (! isPress (value) || editViewState == nullptr)
        return;

    MarkerManager markers (editViewState->edit);
    markers.createMarker (*editViewState, -1, markers.getDefaultMarkerType(), findViewSelectionManager(),
                          editViewState->cursorPosition.get(), 0.0);
}

void CustomControlSurface::abort (float value, int)
{
    if (isPress (value) && ! isGated())
        EngineActions::stopRecordingAndDiscard();
}

void CustomControlSurface::abortRestart (float value, int)
{
    if (isPress (value) && ! isGated())
    {
        if (auto* edit = getCurrentEdit())
        {
            auto& t = edit->getTransportControl();

            // Acts only during a recording, so a press at rest neither stops nor starts anything.
            // The running take has to be stopped before the new one can begin.
            if (t.recording)
            {
                t.stop (true, false, true, false);
                t.record (true);
            }
        }
    }
}

void CustomControlSurface::jog (float value, int)
{
    if (isGated() || transport == nullptr)
        return;

    // A relative encoder: 1 to 64 step forward, 65 to 127 backward as -63 to -1.
    int steps = juce::roundToInt (value * 127.0f);

    // Number 127 becomes -1 and scrubs by -0.5; number 2 stays 2 and scrubs by 1.
    if (steps > 64)
        steps -= 128;

    transport->scrub (true, steps * 0.5);
}

void CustomControlSurface::jumpToMarkIn (float value, int)
{
    if (isPress (value) && ! isGated())
        EngineActions::jumpToMarkIn();
}

void CustomControlSurface::jumpToMarkOut (float value, int)
{
    if (isPress (value) && ! isGated())
        EngineActions::jumpToMarkOut();
}

void CustomControlSurface::toggleLoop (float value, int)
{
    // Reads the present state from the same view that it changes, so each press inverts what that
    // view shows.
    if (isPress (value) && ! isGated())
        if (auto* edit = getCurrentEdit())
            edit->getViewState().setLoopPlayback (! edit->getViewState().loopPlayback.get());
}

void CustomControlSurface::toggleSnap (float value, int)
{
    if (isPress (value) && ! isGated())
        if (auto* edit = getCurrentEdit())
            edit->getViewState().setSnapToTimecode (! edit->getViewState().snapToTimecode.get());
}

void CustomControlSurface::toggleScroll (float value, int)
{
    if (isPress (value) && ! isGated())
        if (auto* edit = getCurrentEdit())
            edit->getViewState().enableScrollWhenPlaying (! edit->getViewState().scrollWhenPlaying.get());
}

void CustomControlSurface::toggleBeatsSecondsMode (float value, int)
{
    if (isPress (value) && ! isGated())
        EngineActions::toggleTimecodeFormat();
}

void CustomControlSurface::togglePunch (float value, int)
{
    if (isPress (value) && ! isGated())
        EngineActions::togglePunchRecording();
}

void CustomControlSurface::toggleClick (float value, int)
{
    if (isPress (value) && ! isGated())
        EngineActions::toggleClick();
}

void CustomControlSurface::toggleSlave (float value, int)
{
    if (isPress (value) && ! isGated())
        EngineActions::toggleMidiTimecodeChase();
}

void CustomControlSurface::toggleEtoE (float value, int)
{
    if (isPress (value) && ! isGated())
        EngineActions::togglePlayAudioEngineWhenStopped();
}

void CustomControlSurface::masterVolume (float value, int)
{
    if (! isGated() && editViewState != nullptr)
        if (auto* master = editViewState->edit.getMasterVolumeFilter())
            if (master->volumeParameter != nullptr)
                master->volumeParameter->setParameter (value, false);
}

// Stretches 0..1 to the pan range of -1..1: 0 is one end, 0.25 gives -0.5 and 1 is the other end.
void CustomControlSurface::masterPan (float value, int)
{
    if (! isGated() && editViewState != nullptr)
        if (auto* master = editViewState->edit.getMasterVolumeFilter())
            if (master->panParameter != nullptr)
                master->panParameter->setParameter (value * 2.0f - 1.0f, false);
}

void CustomControlSurface::quickParam (float value, int)
{
    if (isGated())
        return;

    // Only the first plug-in in the selection is controlled. The search ends there even if that
    // plug-in has no quick control parameter, and other selected objects are passed over.
    if (auto* sm = manager.getCurrentSelectionManager())
        for (auto* s : sm->getSelectedObjects())
            if (auto* filter = dynamic_cast<AudioFilter*> (s))
            {
                if (auto* param = filter->getQuickControlParameter())
                    setSnappedValue (*param, value);

                return;
            }
}

// The slot starts at 0 and is moved past the two names, so slot 15 reads place 17, the last of the
// default 18. An empty place or a parameter that is no longer alive is ignored.
void CustomControlSurface::pluginParam (float value, int slot)
{
    if (isGated() || owner == nullptr)
        return;

    // The parameter bank never moves on this surface: places 0 and 1 hold the names.
    if (auto* param = owner->parameters[slot + 2].get())
        if (Selectable::isAlive (param))
            setSnappedValue (*param, value);
}

void CustomControlSurface::volTrack (float value, int channel)
{
    // The manager takes absolute channels, so the start of the bank is added here. The value is
    // passed on as the fader position, with no press test, because 0 is a valid position.
    if (! isGated())
        manager.userMovedFader (channel + (owner != nullptr ? owner->channelStart : 0), value);
}

void CustomControlSurface::panTrack (float value, int channel)
{
    if (isGated())
        return;

    // Pan needs an audio track with a volume and pan plug-in, and the first such plug-in is the
    // one moved. Other tracks ignore the message.
    if (auto* track = dynamic_cast<AudioTrack*> (getChannelTrack (channel)))
    {
        if (auto* vp = ExternalController::findFirstFilter<VolumeAndPanFilter> (*track))
        {
            auto pan = value * 2.0f - 1.0f;

            if (std::abs (pan) <= 0.005f)
                pan = 0.0f;

            if (vp->panParameter != nullptr)
                vp->panParameter->setParameter (juce::jlimit (-1.0f, 1.0f, pan), false);
        }
    }
}

void CustomControlSurface::muteTrack (float value, int channel)
{
    // Inverts the track's state on each press and ignores the release; otherwise one push of a
    // button would switch mute on and off again.
    if (isPress (value) && ! isGated())
        if (auto* track = getChannelTrack (channel))
            track->setMute (! track->isMuted (false));
}

void CustomControlSurface::soloTrack (float value, int channel)
{
    if (isPress (value) && ! isGated())
        if (auto* track = getChannelTrack (channel))
            track->setSolo (! track->isSolo (false));
}

void CustomControlSurface::armTrack (float value, int channel)
{
    // No gate is needed here: userPressedRecordArm tests for safe recording itself and adds the
    // bank start to the channel.
    if (isPress (value))
        userPressedRecordArm (channel, false);
}

void CustomControlSurface::selectTrack (float value, int channel)
{
    if (! isPress (value) || isGated())
        return;

    if (auto* sm = manager.getCurrentSelectionManager())
    {
        if (auto* track = getChannelTrack (channel))
        {
            // Each press adds the track to the selection or takes it out and leaves the other
            // selected objects alone, so several tracks can be gathered one by one.
            if (sm->isSelected (track))
                sm->deselect (track);
            else
                sm->select (track, true);
        }
    }
}

void CustomControlSurface::auxTrack (float value, int channel)
{
    if (isPress (value))
        userMovedAuxSend (channel, value);
}

void CustomControlSurface::zoomIn (float value, int)
{
    if (isPress (value) && ! isGated())
        EngineActions::zoomIn();
}

void CustomControlSurface::zoomOut (float value, int)
{
    if (isPress (value) && ! isGated())
        EngineActions::zoomOut();
}

void CustomControlSurface::scrollTracksUp (float value, int)
{
    if (isPress (value) && ! isGated())
        if (auto* edit = getCurrentEdit())
            edit->getViewState().scrollToTrackIndex (0, false, edit->getViewState().trackTop.get() - 30.0);
}

void CustomControlSurface::scrollTracksDown (float value, int)
{
    if (isPress (value) && ! isGated())
        if (auto* edit = getCurrentEdit())
            edit->getViewState().scrollToTrackIndex (0, false, edit->getViewState().trackTop.get() + 30.0);
}

void CustomControlSurface::scrollTracksLeft (float value, int)    { shiftVisibleRange (value, -0.1); }
void CustomControlSurface::scrollTracksRight (float value, int)   { shiftVisibleRange (value, 0.1); }

// Moves both edges by the same amount, so the zoom stays as it is. A view from 10 to 30 with a
// fraction of -0.1 shifts by -2 and becomes 8 to 28. A view of zero width is left alone.
void CustomControlSurface::shiftVisibleRange (float value, double fractionOfWidth)
{
    if (isPress (value) && ! isGated())
    {
        if (auto* edit = getCurrentEdit())
        {
            auto& vs = edit->getViewState();
            const auto shift = fractionOfWidth * (vs.viewRight.get() - vs.viewLeft.get());

            if (shift != 0.0)
                vs.setVisibleTimeRange (false, vs.viewLeft.get() + shift, vs.viewRight.get() + shift);
        }
    }
}

void CustomControlSurface::zoomTracksIn (float value, int)
{
    if (isPress (value) && ! isGated())
        if (auto* edit = getCurrentEdit())
            edit->getViewState().scaleTrackHeights (1.1f);
}

void CustomControlSurface::zoomTracksOut (float value, int)
{
    // The reciprocal of the factor in zoomTracksIn, so one step in and one step out cancel each
    // other, apart from rounding and limits the view may set.
    if (isPress (value) && ! isGated())
        if (auto* edit = getCurrentEdit())
            edit->getViewState().scaleTrackHeights (1.0f / 1.1f);
}

void CustomControlSurface::toggleSelectionMode (float value, int)
{
    // Changes only where moveSelection starts from; the selection itself stays as it is until a
    // direction is pressed.
    if (isPress (value))
        selectionMode = ! selectionMode;
}

// The numbers are the direction codes that moveSelection hands to selectRelatedObjects: 0 is up, 1
// down, 2 left and 3 right.
void CustomControlSurface::selectLeft (float value, int)    { if (isPress (value)) moveSelection (2); }
void CustomControlSurface::selectRight (float value, int)   { if (isPress (value)) moveSelection (3); }
void CustomControlSurface::selectUp (float value, int)      { if (isPress (value)) moveSelection (0); }
void CustomControlSurface::selectDown (float value, int)    { if (isPress (value)) moveSelection (1); }

void CustomControlSurface::moveSelection (int direction)
{
    auto* sm = findViewSelectionManager();

    if (sm == nullptr)
        return;

    // In selection mode the move starts from the plug-in whose parameters the surface shows, so
    // that plug-in is selected first. The aliveness test comes before its other use, because
    // shownPlugin may outlast the plug-in it points to.
    if (selectionMode && owner != nullptr && owner->shownPlugin != nullptr
         && Selectable::isAlive (owner->shownPlugin) && ! sm->isSelected (owner->shownPlugin))
        sm->select (owner->shownPlugin, false);

    sm->selectRelatedObjects (direction, false);
}

void CustomControlSurface::selectClipInTrack (float value, int channel)
{
    if (! isPress (value) || isGated())
        return;

    // Selects the track's first item alone. The count is tested before item 0 is asked for, so an
    // empty track leaves the selection unchanged.
    if (auto* sm = manager.getCurrentSelectionManager())
        if (auto* track = getChannelTrack (channel))
            if (track->getNumItems() > 0)
                sm->select (track->getItem (0), false);
}

void CustomControlSurface::selectFilterInTrack (float value, int channel)
{
    // userSelectedChannelPlugin holds the test for safe recording and adds the bank start, so the
    // channel is passed on unchanged.
    if (isPress (value))
        userSelectedChannelPlugin (channel);
}

// All bank commands end here. A negative delta moves towards lower channels and a positive one
// towards higher channels; the release of the button is ignored, or one push would move the bank
// twice.
void CustomControlSurface::moveBank (float value, int delta)
{
    if (isPress (value) && ! isGated() && owner != nullptr)
        owner->changeFaderBank (delta, bankFollowsSelectedTrack);
}

// The commands without a number move by a whole bank, so their step follows numChannels when
// settings change it; the numbered ones keep a fixed step.
void CustomControlSurface::bankLeft (float value, int)      { moveBank (value, -numChannels); }
void CustomControlSurface::bankLeft1 (float value, int)     { moveBank (value, -1); }
void CustomControlSurface::bankLeft4 (float value, int)     { moveBank (value, -4); }
void CustomControlSurface::bankLeft8 (float value, int)     { moveBank (value, -8); }
void CustomControlSurface::bankLeft16 (float value, int)    { moveBank (value, -16); }
void CustomControlSurface::bankRight (float value, int)     { moveBank (value, numChannels); }
void CustomControlSurface::bankRight1 (float value, int)    { moveBank (value, 1); }
void CustomControlSurface::bankRight4 (float value, int)    { moveBank (value, 4); }
void CustomControlSurface::bankRight8 (float value, int)    { moveBank (value, 8); }
void CustomControlSurface::bankRight16 (float value, int)   { moveBank (value, 16); }

} // namespace quorvelle_engine
