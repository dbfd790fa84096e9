// The Automap mixer mapping: the tracks' faders, switches and the transport.
#include "quorvelle_HostAutoMap.h"
#include "quorvelle_NovationAutomap.h"

#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/utilities/quorvelle_EngineActions.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/devices/quorvelle_InputDevice.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VcaFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

namespace
{
    // Walks the track's filters in list order and returns the first that casts to FilterType, so
    // when a track holds two filters of the same type the later one is ignored. Null means either
    // no filter list or no match, and callers must test for it.
    template <typename FilterType>
    FilterType* findFirstFilterOfType (Track& track)
    {
        if (auto* list = track.getFilterList())
            for (auto* f : list->getFilters())
                if (auto* typed = dynamic_cast<FilterType*> (f))
                    return typed;

        return nullptr;
    }

    // Parameter 0 of the first VolumeAndPanFilter is taken as the volume and parameter 1 as the
    // pan, by position alone. A change to the order in which that filter publishes its parameters
    // has to be matched here and in panParameterOf.
    AutomatableParameter* volumeParameterOf (Track& track)
    {
        if (auto* vp = findFirstFilterOfType<VolumeAndPanFilter> (track))
            if (vp->getNumAutomatableParameters() > 0)
                return vp->getAutomatableParameter (0);

        return nullptr;
    }

    AutomatableParameter* panParameterOf (Track& track)
    {
        if (auto* vp = findFirstFilterOfType<VolumeAndPanFilter> (track))
            if (vp->getNumAutomatableParameters() > 1)
                return vp->getAutomatableParameter (1);

        return nullptr;
    }

    AutomatableParameter* vcaParameterOf (Track& track)
    {
        if (auto* vca = findFirstFilterOfType<VcaFilter> (track))
            if (vca->getNumAutomatableParameters() > 0)
                return vca->getAutomatableParameter (0);

        return nullptr;
    }

    // Maps the parameter's own range onto the 0 to 1 scale exchanged with the library: in a range
    // of -1 to 1, a value of 0.5 gives (0.5 + 1) / 2 = 0.75. An empty range answers 0, which
    // avoids dividing by zero.
    float normalisedValueOf (const AutomatableParameter& p)
    {
        const auto range = p.getValueRange();
        return range.getLength() > 0.0f ? (p.getCurrentValue() - range.getStart()) / range.getLength() : 0.0f;
    }

    // The inverse of normalisedValueOf: in a range of -1 to 1, 0.75 becomes -1 + 0.75 * 2 = 0.5.
    // The result then goes through snapToState, so a stepped parameter may read back slightly
    // different from what was sent.
    void setFromNormalised (AutomatableParameter& p, float value)
    {
        const auto range = p.getValueRange();
        p.setParameter (p.snapToState (range.getStart() + value * range.getLength()), false);
    }

    // The switch has no default, which lets a compiler warn when a new MixerParamType lacks a
    // label. The empty string after it covers values outside the enumeration.
    const char* labelOf (HostAutoMap::MixerParamType type)
    {
        switch (type)
        {
            case HostAutoMap::vol:      return "Vol";
            case HostAutoMap::pan:      return "Pan";
            case HostAutoMap::mute:     return "Mute";
            case HostAutoMap::solo:     return "Solo";
            case HostAutoMap::vca:      return "VCA";
            case HostAutoMap::expand:   return "Expand";
            case HostAutoMap::arm:      return "Arm";
        }

        return "";
    }

    bool isContinuous (HostAutoMap::MixerParamType type)
    {
        return type == HostAutoMap::vol || type == HostAutoMap::pan || type == HostAutoMap::vca;
    }
}

//==============================================================================
HostAutoMap::HostAutoMap (NovationAutomap& ownerSurface)
    : AutoMap (&ownerSurface), surface (ownerSurface)
{
    // The entry list is filled before Initialise because the library may ask for the count and
    // descriptions from inside that call. Without a real connection nothing is listed and the idle
    // timer never starts.
    if (connect (*this) == automapConnected)
    {
        paramCountChanged();
        connection->Initialise();
        connection->SetFocus();
        // Idle is driven from here about 20 times a second.
        startTimer (idleTimerId, 50);
    }
}

// The connection is released while the entries still exist, since the library may call back into
// this client during the release. The null connection then takes its place, so a later call
// through the pointer does nothing instead of reaching a destroyed object.
HostAutoMap::~HostAutoMap()
{
    releaseAutomapConnection (connection);
    connection = &getNullAutomapConnection();
    stopTimer (idleTimerId);
    stopTimer (rebuildTimerId);
    mixerParams.clear();
}

// A fixed identifier, the same in every run, by which the library can recognise the mixer mapping.
// It must stay well formed: guidFromString leaves the GUID zero for text without exactly 32
// hexadecimal digits.
AutomapGuid HostAutoMap::getMixerGuid()
{
    AutomapGuid guid;
    guidFromString (guid, "{850A73BE-CF55-4C4E-95CF-698F0D789280}");
    return guid;
}

//==============================================================================
void HostAutoMap::paramCountChanged()
{
    // Rebuilds the list from nothing, which makes every MixerParam pointer obtained earlier
    // invalid. With no edit the list stays empty and GetNumParams answers 0.
    mixerParams.clear();

    auto* edit = surface.getEdit();

    if (edit == nullptr)
        return;

    // An entry's position in the list is the index the library uses for it, so the order of these
    // calls matters. With two audio tracks at five entries each, the first has 0 to 4 and the
    // second 5 to 9, its volume being 5 and its arm switch 9.
    auto add = [this] (Track& track, MixerParamType type, AutomatableParameter* parameter)
    {
        mixerParams.add (new MixerParam { &track, type, parameter });
    };

    juce::Array<Track*> tracks;
    edit->findAllTracks (tracks, true);

    for (auto* track : tracks)
    {
        if (dynamic_cast<AudioTrack*> (track) != nullptr)
        {
            add (*track, vol, volumeParameterOf (*track));
            add (*track, pan, panParameterOf (*track));
            // Switches have no automatable parameter, so paramValueChanged cannot find them by
            // pointer. Their changes are looked up by track and type instead, in armChanged and
            // updateSoloAndMute.
            add (*track, mute, nullptr);
            add (*track, solo, nullptr);
            add (*track, arm, nullptr);
        }
        else if (dynamic_cast<FolderTrack*> (track) != nullptr)
        {
            // Volume, pan and VCA entries exist just for folders that hold the matching filter. A
            // folder with neither contributes three entries: expand, mute and solo.
            if (findFirstFilterOfType<VcaFilter> (*track) != nullptr)
                add (*track, vca, vcaParameterOf (*track));

            if (findFirstFilterOfType<VolumeAndPanFilter> (*track) != nullptr)
            {
                add (*track, vol, volumeParameterOf (*track));
                add (*track, pan, panParameterOf (*track));
            }

            add (*track, expand, nullptr);
            add (*track, mute, nullptr);
            add (*track, solo, nullptr);
        }
    }
}

HostAutoMap::MixerParam* HostAutoMap::getLiveEntry (int index) const
{
    // An index outside the list gives null here rather than an error, so indices from the library
    // need no check beforehand.
    auto* entry = mixerParams[index];

    // Tracks may have gone since the last rebuild; such entries answer nothing.
    if (entry == nullptr || entry->track == nullptr || ! Selectable::isAlive (entry->track))
        return nullptr;

    // This cast reads the track object, so it has to come after the isAlive test; on a deleted
    // track it would be undefined behaviour.
    if (dynamic_cast<AudioTrack*> (entry->track) == nullptr && dynamic_cast<FolderTrack*> (entry->track) == nullptr)
        return nullptr;

    return entry;
}

// Looks the parameter up afresh on each use instead of following entry.parameter, because the
// filter may have been removed or replaced since the list was built. The stored pointer serves for
// comparing addresses in paramValueChanged. The entry must come from getLiveEntry, as its track is
// dereferenced.
AutomatableParameter* HostAutoMap::findCurrentParameter (const MixerParam& entry) const
{
    switch (entry.type)
    {
        case vol:   return volumeParameterOf (*entry.track);
        case pan:   return panParameterOf (*entry.track);
        case vca:   return vcaParameterOf (*entry.track);
        case mute:
        case solo:
        case expand:
        case arm:
        default:    return nullptr;
    }
}

// Arming belongs to the track's first input device and exists only while the transport has a
// playback context. When any link is missing the result is null: GetParamValue then answers 0 and
// SetParamValue changes nothing.
InputDeviceInstance* HostAutoMap::findArmInstance (const MixerParam& entry) const
{
    auto* track = dynamic_cast<AudioTrack*> (entry.track);

    if (track == nullptr)
        return nullptr;

    auto* device = track->getInputDevice (0);

    if (device == nullptr)
        return nullptr;

    auto* transport = track->edit.getTransport();

    if (transport == nullptr || transport->playbackContext == nullptr)
        return nullptr;

    return transport->playbackContext->getInputFor (*device);
}

//==============================================================================
int HostAutoMap::GetNumParams()
{
    return mixerParams.size();
}

bool HostAutoMap::GetParamInfo (int index, Automap::ParamInfo* info)
{
    auto* entry = getLiveEntry (index);

    if (entry == nullptr || info == nullptr)
        return false;

    info->flags = 0;
    // Faders get 255 steps, switches a single step between off and on.
    info->numSteps = isContinuous (entry->type) ? 255 : 1;
    info->enabled = 1;

    auto& edit = entry->track->edit;
    juce::String name;

    if (auto* audioTrack = dynamic_cast<AudioTrack*> (entry->track))
    {
        // Numbers count from 1 among audio tracks alone, so the second audio track's volume reads
        // "2: Vol" even with a folder above it. Folders use their own numbering, as in "fldr2:
        // Mute".
        const int n = edit.template getTracksOfType<AudioTrack>().indexOf (audioTrack) + 1;
        name = juce::String (n) + ": " + labelOf (entry->type);
    }
    else if (auto* folder = dynamic_cast<FolderTrack*> (entry->track))
    {
        const int n = folder->getFolderTrackNumber();

        if (n == -1)
            return true;

        name = "fldr" + juce::String (n) + ": " + labelOf (entry->type);
    }

    copyText (info->name, name);
    return true;
}

float HostAutoMap::GetParamValue (int index, char* text)
{
    auto* entry = getLiveEntry (index);

    if (entry == nullptr)
        return 0.0f;

    // Writes the display text and returns the matching number together, so the two cannot
    // disagree. The 1.0 and 0.0 are the same values SetParamValue expects for a switch.
    auto onOff = [text] (bool on, const char* onText, const char* offText)
    {
        copyText (text, on ? onText : offText);
        return on ? 1.0f : 0.0f;
    };

    switch (entry->type)
    {
        case vol:
        case pan:
        case vca:
            if (auto* p = findCurrentParameter (*entry))
            {
                copyText (text, p->getCurrentValueAsString());
                return normalisedValueOf (*p);
            }

            return 0.0f;

        case mute:      return onOff (entry->track->isMuted (false), "On", "Off");
        case solo:      return onOff (entry->track->isSolo (false), "On", "Off");

        case expand:
            if (dynamic_cast<FolderTrack*> (entry->track) != nullptr && surface.editViewState != nullptr)
                return onOff (entry->track->expanded.get(), "Open", "Closed");

            return 0.0f;

        case arm:
            if (auto* instance = findArmInstance (*entry))
                return onOff (instance->recordingEnabled, "On", "Off");

            return 0.0f;
    }

    return 0.0f;
}

void HostAutoMap::SetParamValue (int index, float value)
{
    // Lives until the function returns, so it spans any notification that the change below sets
    // off synchronously.
    const SettingParam setting (*this);
    auto* entry = getLiveEntry (index);

    if (entry == nullptr)
        return;

    // Exactly 1.0 means on; anything else, 0.99 included, means off. Faders ignore this flag and
    // use value itself.
    const bool on = value == 1.0f;

    switch (entry->type)
    {
        case vol:
        case pan:
        case vca:
            if (auto* p = findCurrentParameter (*entry))
                setFromNormalised (*p, value);
            break;

        case mute:      entry->track->setMute (on); break;
        case solo:      entry->track->setSolo (on); break;

        case expand:
            if (dynamic_cast<FolderTrack*> (entry->track) != nullptr && surface.editViewState != nullptr)
                entry->track->setExpanded (on);
            break;

        case arm:
            // The state is compared first, so a repeated value does not enable or disable
            // recording a second time.
            if (auto* instance = findArmInstance (*entry))
                if (instance->recordingEnabled != on)
                    instance->setRecordingEnabled (on, true);
            break;
    }
}

//==============================================================================
bool HostAutoMap::isRecordingSafely() const
{
    auto* transport = surface.transport;
    return transport != nullptr && transport->recording && transport->safeRecording;
}

void HostAutoMap::OnTransport (int code, float value)
{
    const bool on = value == 1.0f;
    auto* transport = surface.transport;
    auto* viewState = surface.editViewState;

    // Codes 0 to 2 are buttons that act on the press alone, so their release does nothing. Code 3
    // is a state and follows both values, and code 6 carries a tempo in value rather than a
    // switch.
    switch (code)
    {
        case 0:
            if (on && ! isRecordingSafely())
                EngineActions::startStopPlayback();
            break;

        case 1:
            if (on && transport != nullptr && ! isRecordingSafely())
            {
                // The stop button has two uses: it stops a running transport, and pressed again
                // once stopped it returns the position to zero.
                if (transport->playing || transport->recording)
                    transport->stop (false, false, true, false);
                else
                    transport->setCurrentPosition (0.0, false, false);
            }
            break;

        case 2:
            if (on && ! isRecordingSafely())
                EngineActions::record();
            break;

        case 3:
            if (viewState != nullptr)
                viewState->setLoopPlayback (on);
            break;

        case 4:
            if (transport != nullptr && ! isRecordingSafely())
                transport->setFastForwardButtonDown (on);
            break;

        case 5:
            if (transport != nullptr && ! isRecordingSafely())
                transport->setRewindButtonDown (on);
            break;

        case 6:
            if (auto* tempo = findTempoAtCursor (viewState))
                if (std::isfinite (value))
                    tempo->set (tempo->getStartBeat(), (double) value, tempo->getCurve(), false);
            break;

        default:
            break;
    }
}

//==============================================================================
int HostAutoMap::indexOfFirstEntry (const Track* track, std::initializer_list<MixerParamType> types) const
{
    for (int i = 0; i < mixerParams.size(); ++i)
        if (auto* e = mixerParams.getUnchecked (i); e->track == track)
            for (auto t : types)
                if (e->type == t)
                    return i;

    return -1;
}

void HostAutoMap::paramValueChanged (AutomatableParameter* p)
{
    for (int i = 0; i < mixerParams.size(); ++i)
        if (mixerParams.getUnchecked (i)->parameter == p)
        {
            // The second argument tells the library whether the change began on its own side.
            connection->ParamChanged (i, isSettingParam.load());
            return;
        }
}

void HostAutoMap::playStateChanged (bool isPlaying)
{
    // Codes 0 and 2 are the ones OnTransport receives for play and record.
    reportTransportState (0, isPlaying);
}

void HostAutoMap::recordStateChanged (bool isRecording)
{
    reportTransportState (2, isRecording);
}

void HostAutoMap::timeChanged()
{
    reportTempoAtCursor (surface.editViewState);
}

void HostAutoMap::faderBankChanged (const juce::StringArray&)
{
    auto* edit = surface.getEdit();

    if (edit == nullptr)
        return;

    juce::MemoryOutputStream ids;
    juce::Array<Track*> tracks;
    edit->findAllTracks (tracks, true);

    for (auto* track : tracks)
        if (dynamic_cast<AudioTrack*> (track) != nullptr || dynamic_cast<FolderTrack*> (track) != nullptr)
            ids << track->itemID.toString();

    // Track identifiers are compared in track order, so a notification that leaves the tracks as
    // they were costs no rebuild. A further change within 120 ms restarts the countdown, and a
    // burst of edits ends in one rebuild.
    if (ids.getMemoryBlock() != trackIdSnapshot)
    {
        trackIdSnapshot = ids.getMemoryBlock();
        startTimer (rebuildTimerId, 120);
    }
}

void HostAutoMap::armChanged (int channel, bool)
{
    const int index = indexOfFirstEntry (surface.manager.getChannelTrack (channel), { arm });

    if (index >= 0)
        connection->ParamChanged (index, isSettingParam.load());
}

void HostAutoMap::updateSoloAndMute (int channel, int, bool)
{
    const int index = indexOfFirstEntry (surface.manager.getChannelTrack (channel), { mute, solo });

    if (index >= 0)
        connection->ParamChanged (index, isSettingParam.load());
}

void HostAutoMap::select()
{
    connection->SetFocus();
}

const void* HostAutoMap::getTarget() const
{
    return surface.getEdit();
}

void HostAutoMap::timerCallback (int timerId)
{
    if (timerId == idleTimerId)
    {
        connection->Idle();
    }
    else if (timerId == rebuildTimerId)
    {
        // Timers repeat, so this one is stopped to fire once per change. The list is rebuilt
        // before the library is told, because it may ask for the new count and descriptions from
        // inside ParamCountChanged.
        stopTimer (rebuildTimerId);
        paramCountChanged();
        connection->ParamCountChanged();
    }
}

//==============================================================================
void HostAutoMap::GetName (char* text)              { copyText (text, "Quorvelle"); }
// This text has 35 characters and the buffer takes 31 plus the terminator, so copyText drops the
// final "Inc.".
void HostAutoMap::GetManufacturer (char* text)      { copyText (text, "Quorvelle Software Corporation Inc."); }
void HostAutoMap::GetTypeName (char* text)          { copyText (text, "Mixer"); }
AutomapGuid HostAutoMap::GetGuid()                  { return getMixerGuid(); }
void HostAutoMap::GetInstanceName (char* text)      { copyText (text, "Quorvelle"); }
void HostAutoMap::GetInstanceLabel (char* text)     { copyText (text, "Quorvelle"); }

} // namespace quorvelle_engine
