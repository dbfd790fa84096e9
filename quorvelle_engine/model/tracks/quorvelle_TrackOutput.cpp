/*
 * Keeps where an audio track sends its sound: the choice is stored as a name in the track's state,
 * either a device name or "track " and a number counted from 1. The setters only write that name;
 * the change comes back through valueTreePropertyChanged, and updateOutput then turns a track
 * number into destTrackID. Queries about track routing go by that ID and work out the track's
 * current number when they need one. Chains of tracks are followed from one TrackOutput to the
 * next with a list of those visited, so a loop ends the walk. The lists of possible outputs leave
 * out tracks that would close such a loop.
 */
#include "quorvelle_TrackOutput.h"
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include "quorvelle_AudioTrack.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_OutputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>

namespace quorvelle_engine
{

namespace
{
    // The returned tree shares its data with the child inside parent, so later writes to it land
    // in the edit's state. A newly made child is added through the undo manager.
    juce::ValueTree getOrCreateChild (juce::ValueTree parent, const juce::Identifier& type, juce::UndoManager* um)
    {
        auto child = parent.getChildWithName (type);

        if (! child.isValid())
        {
            child = juce::ValueTree (type);
            parent.appendChild (child, um);
        }

        return child;
    }

    /** The number after "track " in a stored output name: the digits at the end of the
        text before the first "(", trimmed; -1 when there are none.
    */
    int getTrackNumberFromName (const juce::String& n)
    {
        // Cutting at the bracket keeps digits in a track's name out of the result: "track 12 (Take
        // 3)" gives 12, not 3.
        auto text = n.upToFirstOccurrenceOf ("(", false, false).trim();
        int start = text.length();

        while (start > 0 && juce::CharacterFunctions::isDigit (text[start - 1]))
            --start;

        if (start == text.length())
            return -1;

        return text.substring (start).getIntValue();
    }
}

TrackOutput::TrackOutput (AudioTrack& o)
    : owner (o)
{
    auto* um = &owner.edit.getUndoManager();
    state = getOrCreateChild (owner.state, ModelIds::OUTPUTDEVICES, um);
    auto device = getOrCreateChild (state, ModelIds::DEVICE, um);
    outputDevice.referTo (device, ModelIds::name, um, juce::String());
    // Listening starts once the children exist, so creating them doesn't call back into a
    // half-built object. A ValueTree listener also hears property changes in child trees, which is
    // how a change on the DEVICE child arrives here.
    state.addListener (this);
}

TrackOutput::~TrackOutput()
{
    state.removeListener (this);
}

AudioTrack* TrackOutput::getDestinationTrack() const
{
    if (destTrackID.isInvalid())
        return nullptr;

    // Looked up by ID on each call, so a deleted track gives null and a moved one is still found.
    // The owner itself counts as no destination.
    auto* t = dynamic_cast<AudioTrack*> (owner.edit.findTrackForID (destTrackID));
    return t == &owner ? nullptr : t;
}

// Indirect routes count: if track 1 feeds 2 and 2 feeds 3, track 1 outputs to 3. Asked about the
// owner itself, it gives true only when the routing leads back in a loop.
bool TrackOutput::outputsToDestTrack (AudioTrack& target) const
{
    // Guarded against loops in case the stored routing holds one.
    juce::Array<const TrackOutput*> visited;

    for (auto* out = this; out != nullptr && ! visited.contains (out);)
    {
        visited.add (out);
        auto* dest = out->getDestinationTrack();

        if (dest == nullptr)
            return false;

        if (dest == &target)
            return true;

        out = &dest->getOutput();
    }

    return false;
}

void TrackOutput::updateOutput()
{
    CRASH_TRACER;
    auto& edit = owner.edit;

    // Unfreeze the current chain of destinations.
    {
        // This has to run while destTrackID still holds the old destination, since the chain is
        // found through it.
        juce::Array<AudioTrack*> visited;

        for (auto* dest = getDestinationTrack(); dest != nullptr && ! visited.contains (dest);
             dest = dest->getOutput().getDestinationTrack())
        {
            visited.add (dest);
            dest->setFrozen (false, Track::groupFreeze);
        }
    }

    const auto oldDest = destTrackID;
    destTrackID = {};

    const auto n = outputDevice.get();

    if (n.startsWith ("track "))
    {
        const int number = getTrackNumberFromName (n);
        // The number counts audio tracks only, from 1. An Array gives null for an index out of
        // range, so "track 0", a name without digits or a number past the last track leaves
        // destTrackID cleared.
        auto audioTracks = edit.getTracksOfType<AudioTrack>();

        // A track that already feeds the owner, directly or through others, is turned down,
        // because accepting it would close a loop.
        if (auto* t = audioTracks[number - 1])
            if (t != &owner && ! t->getOutput().outputsToDestTrack (owner))
                destTrackID = t->itemID;

        // When the name resolves to the same track as before, playback isn't restarted. A device
        // name doesn't pass through here and always goes on to the restart.
        if (destTrackID == oldDest)
            return;
    }

    edit.restartPlayback();
    owner.changed();
    owner.setFrozen (false, Track::groupFreeze);
}

void TrackOutput::setOutputToTrack (AudioTrack* t)
{
    owner.edit.restartUndoTransactionTimer();
    juce::String newName;

    // A null track stores an empty name. A track that isn't in the edit has index -1 and gives
    // "track 0", which resolves to no destination.
    if (t != nullptr)
        newName = "track " + juce::String (owner.edit.getTracksOfType<AudioTrack>().indexOf (t) + 1);

    // The assignment does more than store: it triggers the listener and with it updateOutput, so
    // an unchanged name is not written.
    if (newName != outputDevice.get())
        outputDevice = newName;
}

void TrackOutput::setOutputFromName (const juce::String& entry)
{
    owner.edit.restartUndoTransactionTimer();
    juce::String newName (entry);

    // Entries shown to the user carry the translated word, while the stored form is always the
    // plain "track ", which updateOutput looks for. "Track 3 (Drums)" is stored as "track 3".
    if (entry.startsWith (TRANS("Track") + " "))
        newName = "track " + juce::String (getTrackNumberFromName (entry.upToFirstOccurrenceOf ("(", false, false)));

    if (newName != outputDevice.get())
        outputDevice = newName;
}

void TrackOutput::setOutputToDefaultDevice (bool midi)
{
    setOutputFromName (midi ? defaultMidiOutputName : defaultAudioOutputName);
}

bool TrackOutput::outputsToDevice (const juce::String& name, bool includeDefaultDevices) const
{
    // To another track: the name must be a track entry naming that track's number.
    if (auto* dest = getDestinationTrack())
    {
        const auto prefix = TRANS("Track") + " ";

        if (! name.startsWithIgnoreCase (prefix))
            return false;

        const auto beforeBracket = name.upToFirstOccurrenceOf ("(", false, false).trim();
        // The length of the text without its trailing digits is the place where they begin: "Track
        // 14" trims to "Track ", 6 characters long, and leaves "14".
        const auto digits = beforeBracket.substring (beforeBracket.trimCharactersAtEnd ("0123456789").length());
        const int position = owner.edit.getTracksOfType<AudioTrack>().indexOf (dest) + 1;
        return digits.isNotEmpty() && digits.getIntValue() == position;
    }

    const auto stored = outputDevice.get();

    // Without includeDefaultDevices only the stored name itself counts, so a default entry doesn't
    // match the device it currently stands for.
    if (stored.equalsIgnoreCase (name) || ! includeDefaultDevices)
        return stored.equalsIgnoreCase (name);

    auto* dm = DeviceManager::getInstanceIfExists();

    if (dm == nullptr)
        return false;

    // A default entry and the device it stands for name the same output.
    const auto matchesDefault = [&] (OutputDevice* device, const char* defaultName)
    {
        if (device == nullptr || ! device->isEnabled())
            return false;

        const auto deviceName = device->getName();
        return (name.equalsIgnoreCase (defaultName) && stored.equalsIgnoreCase (deviceName))
                || (name.equalsIgnoreCase (deviceName) && stored.equalsIgnoreCase (defaultName));
    };

    return matchesDefault (dm->getDefaultWaveOutDevice(), defaultAudioOutputName)
            || matchesDefault (dm->getDefaultMidiOutDevice(), defaultMidiOutputName);
}

juce::String TrackOutput::getOutputDestinationName() const
{
    if (auto* dest = getDestinationTrack())
        return TRANS("Track") + " " + juce::String (owner.edit.getTracksOfType<AudioTrack>().indexOf (dest) + 1);

    return outputDevice.get();
}

juce::String TrackOutput::getDescriptiveOutputName() const
{
    if (auto* dest = getDestinationTrack())
    {
        auto position = juce::String (owner.edit.getTracksOfType<AudioTrack>().indexOf (dest) + 1);
        auto destName = dest->getName();

        // A name that already starts with the track word is left out, so the text doesn't read
        // like "track 3 (Track 3)".
        if (destName.startsWithIgnoreCase (TRANS("Track") + " "))
            return TRANS("Feeds into track 123").replace ("123", position);

        // The number goes in before the name, so a track name that happens to contain "123" is not
        // altered.
        return TRANS("Feeds into track 123 (XZZX)").replace ("123", position).replace ("XZZX", destName);
    }

    if (auto* dm = DeviceManager::getInstanceIfExists())
        if (auto* device = dm->findOutputDeviceWithName (outputDevice.get()))
            return device->getAlias().isNotEmpty() ? device->getAlias() : device->getName();

    return outputDevice.get();
}

OutputDevice* TrackOutput::getOutputDevice (bool followDestinations) const
{
    // Walked as a chain, guarded against a loop in a damaged routing.
    juce::Array<const TrackOutput*> visited;
    const TrackOutput* out = this;
    OutputDevice* found = nullptr;

    while (out != nullptr && ! visited.contains (out))
    {
        visited.add (out);
        auto* dm = DeviceManager::getInstanceIfExists();
        found = dm != nullptr ? dm->findOutputDeviceWithName (out->outputDevice.get()) : nullptr;

        // An enabled device ends the walk at once. A disabled one is returned only if destinations
        // aren't followed; otherwise the walk goes on to the track fed, if there is one.
        if (found != nullptr && (found->isEnabled() || ! followDestinations))
            return found;

        if (found == nullptr && ! followDestinations)
            return nullptr;

        auto* dest = out->getDestinationTrack();

        // At the end of the chain the result can still be a disabled device, or null when the last
        // name matches no device, so callers must check for both.
        if (dest == nullptr)
            return found;

        out = &dest->getOutput();
        followDestinations = true;
    }

    return found;
}

void TrackOutput::getPossibleOutputDeviceNames (bool include, juce::StringArray& names, juce::StringArray& displayNames,
                                                juce::BigInteger& audioBits, juce::BigInteger& midiBits)
{
    if (! include)
        return;

    // The bit is set before the name is added because names.size() is then the index of the new
    // entry. With empty lists the default audio output gets audio bit 0, the default MIDI output
    // MIDI bit 1, and devices follow from 2. names and displayNames must grow together, since one
    // index serves both.
    audioBits.setBit (names.size());
    names.add (defaultAudioOutputName);
    displayNames.add (DeviceManager::getDefaultAudioOutDeviceName (true));

    midiBits.setBit (names.size());
    names.add (defaultMidiOutputName);
    displayNames.add (DeviceManager::getDefaultMidiOutDeviceName (true));

    auto* dm = DeviceManager::getInstanceIfExists();

    if (dm == nullptr)
        return;

    auto add = [&] (OutputDevice& d, juce::BigInteger& bits)
    {
        if (! d.isEnabled())
            return;

        bits.setBit (names.size());
        names.add (d.getName());
        displayNames.add (d.getAlias().isNotEmpty() ? d.getAlias() : d.getName());
    };

    for (auto* d : dm->waveOutputs)
        add (*d, audioBits);

    // A MIDI output that a control surface drives is the surface's alone.
    auto* surfaces = ExternalControllerManager::getInstanceIfExists();

    for (auto* d : dm->midiOutputs)
        if (surfaces == nullptr || ! surfaces->isUsingOutputDevice (d))
            add (*d, midiBits);
}

void TrackOutput::getPossibleOutputNames (const juce::Array<AudioTrack*>& tracks, juce::StringArray& names,
                                          juce::StringArray& displayNames, juce::BigInteger& audioBits,
                                          juce::BigInteger& midiBits)
{
    if (tracks.isEmpty() || tracks.getFirst() == nullptr)
        return;

    getPossibleOutputDeviceNames (true, names, displayNames, audioBits, midiBits);

    const auto audioTracks = tracks.getFirst()->edit.getTracksOfType<AudioTrack>();
    const auto trackWord = TRANS("Track") + " ";

    // Entries are numbered by position among all audio tracks, so skipped tracks still count: with
    // track 2 of three selected, the list has tracks 1 and 3. The number must agree with the one
    // updateOutput looks up.
    for (int i = 0; i < audioTracks.size(); ++i)
    {
        auto* candidate = audioTracks.getUnchecked (i);

        if (tracks.contains (candidate))
            continue;

        bool feedsSelection = false;

        // One selected track fed by the candidate is enough to leave it out, since the chosen
        // output is meant for the whole selection.
        for (auto* selected : tracks)
            if (selected != nullptr && candidate->getOutput().outputsToDestTrack (*selected))
                feedsSelection = true;

        if (feedsSelection)
            continue;

        auto entry = trackWord + juce::String (i + 1);

        if (! candidate->getName().startsWithIgnoreCase (trackWord))
            entry << " (" << candidate->getName() << ")";

        // Track entries set no bit in audioBits or midiBits; those mark devices only.
        names.add (entry);
        displayNames.add (entry);
    }
}

void TrackOutput::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    if (v.hasType (ModelIds::DEVICE) && id == ModelIds::name)
    {
        // The cached value listens to the tree on its own and may not have been told yet, so it is
        // refreshed first; otherwise updateOutput could resolve the old name. Undo and redo of the
        // name come through here as well.
        outputDevice.forceUpdateOfCachedValue();
        updateOutput();
    }
}

} // namespace quorvelle_engine
