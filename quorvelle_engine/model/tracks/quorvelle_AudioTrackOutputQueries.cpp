// What an audio track's routing and plug-ins say about it: whether its clips can be heard,
// where its MIDI and audio end up, its aux sends, its ghost tracks and its MIDI names.

#include "quorvelle_AudioTrack.h"
#include "quorvelle_FolderTrack.h"
#include "quorvelle_TrackOutput.h"
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/midi/quorvelle_MidiProgramManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_OutputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_AuxSendFilter.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

namespace
{
    // Copies the track's plug-in pointers into an array, empty when the track has no filter list,
    // so callers can loop without testing the list. Single entries may still be null and are
    // tested where they are used.
    juce::Array<AudioFilter*> filtersOf (const Track& t)
    {
        if (auto* list = t.getFilterList())
            return list->getFilters();

        return {};
    }

    // Stops at the first plug-in that passes the test. A track without plug-ins gives false.
    bool anyFilter (const Track& t, const std::function<bool (AudioFilter&)>& test)
    {
        for (auto* f : filtersOf (t))
            if (f != nullptr && test (*f))
                return true;

        return false;
    }

    // Both answers are needed: a plug-in that takes MIDI but is no instrument, such as a MIDI
    // effect, does not count.
    bool isSynthesiser (AudioFilter& f)     { return f.takesMidiInput() && f.isInstrument(); }

    /** The output device the stored name finds, without starting the devices. */
    OutputDevice* findStoredDevice (const TrackOutput& output)
    {
        auto* dm = DeviceManager::getInstanceIfExists();

        // Without a device manager no device is found, so a caller sees the same as for an output
        // whose device is missing.
        if (dm == nullptr)
            return nullptr;

        const auto name = output.getOutputDestinationName();

        // The two default names stand for whichever device is the default now, so they are
        // resolved before the search by literal device name.
        if (name == TrackOutput::defaultAudioOutputName)   return dm->getDefaultWaveOutDevice();
        if (name == TrackOutput::defaultMidiOutputName)    return dm->getDefaultMidiOutDevice();

        return dm->findOutputDeviceWithName (name);
    }
}

//==============================================================================
bool TrackOutput::outputsToAudioDevice() const
{
    // A MIDI device here does not settle the answer: the walk through destination tracks still
    // follows.
    if (auto* device = findStoredDevice (*this))
        if (! device->isMidi())
            return true;

    // Through another track: what that track's output reaches, unless one of its
    // plug-ins stops the audio on the way.
    juce::Array<const TrackOutput*> visited { this };

    for (auto* dest = getDestinationTrack(); dest != nullptr; dest = dest->getOutput().getDestinationTrack())
    {
        auto& next = dest->getOutput();

        // Tracks that feed each other in a ring would loop forever. With A into B into A, the
        // second step meets A's output again and gives up.
        if (visited.contains (&next))
            return false;

        visited.add (&next);

        // This comes before the device test because the incoming audio passes the destination's
        // plug-ins first: one that takes no audio input blocks it even when that track has an
        // audio device. The starting track's own plug-ins are not looked at, so callers that care
        // must test them.
        if (anyFilter (*dest, [] (AudioFilter& f) { return ! f.takesAudioInput(); }))
            return false;

        if (auto* device = findStoredDevice (next); device != nullptr && ! device->isMidi())
            return true;
    }

    return false;
}

//==============================================================================
bool AudioTrack::outputsToMidiDeviceOrSynth() const
{
    juce::Array<const AudioTrack*> visited;

    // Follows the MIDI from track to track until a MIDI device or a synthesiser takes it; the
    // visited list ends the walk on a ring of tracks.
    for (const AudioTrack* t = this; t != nullptr && ! visited.contains (t); t = t->getOutput().getDestinationTrack())
    {
        visited.add (t);

        if (auto* device = findStoredDevice (t->getOutput()); device != nullptr && device->isMidi())
            return true;

        // The first synthesiser on the way decides. From there on the signal is audio, so the
        // answer is whether this track's output reaches an audio device, and a false is returned
        // without looking at later tracks.
        if (anyFilter (*t, isSynthesiser))
            return t->getOutput().outputsToAudioDevice();

        // A synthesiser on the submix folder around the track serves as well as one on the track
        // itself.
        if (auto* folder = t->getParentFolderTrack(); folder != nullptr && folder->isSubmixFolder()
                                                      && anyFilter (*folder, isSynthesiser))
            return t->getOutput().outputsToAudioDevice();
    }

    return false;
}

// Gives at most one warning, the MIDI one first, and an empty string when nothing seems wrong.
juce::String AudioTrack::getClipsInaudibleWarning() const
{
    bool anyMidi = false, anyWave = false;

    for (auto* c : getClips())
    {
        const auto kind = c->state.getProperty (ModelIds::type).toString();
        anyMidi = anyMidi || kind == "midi" || kind == "sequencer";
        anyWave = anyWave || kind == "wave";

        // Once both kinds are found, further clips cannot change the result.
        if (anyMidi && anyWave)
            break;
    }

    const auto howToChange = TRANS("To change a track's destination, select the track and use its destination list.");

    if (anyMidi && ! outputsToMidiDeviceOrSynth())
        return TRANS("This track contains MIDI-generating clips which may be inaudible as it doesn't output to a MIDI device or a plugin synthesiser.")
                 + "\n\n" + howToChange;

    if (anyWave)
    {
        if (! getOutput().outputsToAudioDevice())
            return TRANS("This track contains wave clips which may be inaudible as it doesn't output to an audio device.")
                     + "\n\n" + howToChange;

        // outputsToAudioDevice leaves out this track's own plug-ins, so they are tested here. The
        // hint about destinations is left off, as another destination would not unblock the audio.
        if (anyFilter (*this, [] (AudioFilter& f) { return ! f.takesAudioInput(); }))
            return TRANS("This track contains wave clips which may be inaudible as the audio will be blocked by some of the track's filters.");
    }

    return {};
}

bool AudioTrack::hasAnyTracksFeedingIn()
{
    for (auto* t : edit.getTracksOfType<AudioTrack>())
        if (t != this && t->getOutput().outputsToDestTrack (*this))
            return true;

    return false;
}

// A negative bus number matches any bus and gives the first send; null when none matches.
AuxSendFilter* AudioTrack::getAuxSendFilter (int busNumber) const
{
    for (auto* f : filtersOf (*this))
        if (auto* send = dynamic_cast<AuxSendFilter*> (f))
            if (busNumber < 0 || send->busNumber.get() == busNumber)
                return send;

    return nullptr;
}

//==============================================================================
void AudioTrack::updateGhostTracks()
{
    // Rebuilt from the stored text each time. An id that finds no audio track is dropped from this
    // list, while the stored text stays as it is.
    ghostTrackList.clearQuick();

    for (auto& token : juce::StringArray::fromTokens (ghostTracks.get(), ";|", {}))
        if (auto* t = dynamic_cast<AudioTrack*> (edit.findTrackForID (ProjectItemID::fromString (token))))
            ghostTrackList.add (t);

    changed();
}

//==============================================================================
bool AudioTrack::askPluginsForMidiName (const std::function<bool (AudioFilter&)>& answers) const
{
    // The track's plug-ins, the tracks it feeds, then the master plug-ins.
    juce::Array<const AudioTrack*> visited;

    for (const AudioTrack* t = this; t != nullptr && ! visited.contains (t); t = t->getOutput().getDestinationTrack())
    {
        visited.add (t);

        // The first plug-in to answer ends the search, so plug-ins nearest the clip take
        // precedence over those further along and the master ones.
        for (auto* f : filtersOf (*t))
            if (f != nullptr && answers (*f))
                return true;
    }

    if (auto* master = edit.getMasterFilterList())
        for (auto* f : master->getFilters())
            if (f != nullptr && answers (*f))
                return true;

    return false;
}

juce::String AudioTrack::getNameForMidiNoteNumber (int note, int midiChannel) const
{
    juce::String name;

    if (askPluginsForMidiName ([&] (AudioFilter& f) { return f.getMidiNoteName (note, midiChannel, name); }))
        return name;

    // Tested only after the plug-ins, which are asked about any number. It keeps the index into
    // noteNames below from going negative.
    if (! juce::isPositiveAndBelow (note, 128))
        return {};

    // Channels count from 1 here, and channel 10 is the General MIDI drum channel. Its drum names
    // cover notes 35 to 81; others get an empty name.
    if (midiChannel == 10)
        return note >= 35 && note <= 81 ? TRANS (juce::MidiMessage::getRhythmInstrumentName (note)) : juce::String();

    static const char* const noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Note 60 is 60 / 12 = 5, less 5, so it shows exactly the octave getMiddleCOctave gives. If
    // that is 3, 60 is C3, 61 is C#3 and 59 is B2.
    return juce::String (noteNames[note % 12]) + juce::String (note / 12 + getMiddleCOctave() - 5);
}

bool AudioTrack::areMidiPatchesZeroBased() const
{
    // The device at the end of the tracks this one feeds.
    auto* programs = MidiProgramManager::getInstance();
    // The cast gives null for an audio device as well as for no device, and both then count as not
    // zero based.
    auto* device = dynamic_cast<MidiOutputDevice*> (getOutput().getOutputDevice (true));

    if (programs == nullptr || device == nullptr)
        return false;

    const int setIndex = programs->getSetIndex (device->getProgramNames());

    // Only an index above 0 is looked up; 0 or less is answered with false.
    if (auto* set = setIndex > 0 ? programs->getSet (setIndex) : nullptr)
        return set->zeroBased;

    return false;
}

} // namespace quorvelle_engine
