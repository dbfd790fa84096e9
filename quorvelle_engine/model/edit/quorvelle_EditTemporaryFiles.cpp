// The edit's temporary files: the group freeze of its frozen tracks, the check of the
// freeze files at load, and the purge of files that nothing uses any more.

#include "quorvelle_Edit.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

// Asks the clips one after another through visitAllTrackItems. used is overwritten at each
// AudioClipBase, so the visit has to stop at the first clip that says yes: returning ! used does
// that, and a later clip can't turn the answer back to false.
bool Edit::isAudioFileUsedByAnyClip (const AudioFile& f) const
{
    bool used = false;

    visitAllTrackItems ([&] (TrackItem& item)
    {
        if (auto* clip = dynamic_cast<AudioClipBase*> (&item))
            used = clip->usesFile (f);

        return ! used;
    });

    return used;
}

namespace
{
    /** The item id in a temporary file's name: the two tokens after its first "_". */
    ProjectItemID getItemIDFromFileName (const juce::String& name)
    {
        // "clip_12_34_x.wav" leaves "12_34_x.wav" after the first "_", then the tokens "12", "34"
        // and "x.wav", so the id is read from "12_34". "render_7.wav" leaves a single token and
        // gets a default id, which sends the purge to its render_ branch.
        juce::StringArray tokens;
        tokens.addTokens (name.fromFirstOccurrenceOf ("_", false, false), "_", {});

        if (tokens.size() < 2)
            return {};

        return ProjectItemID::fromString (tokens[0] + "_" + tokens[1]);
    }
}

void Edit::purgeOrphanFreezeAndProxyFiles()
{
    CRASH_TRACER;
    const auto folder = getTempDirectory (false);

    if (folder == juce::File() || ! folder.isDirectory())
        return;

    // Collected first and deleted after the walk, so that the folder doesn't change under the
    // iterator.
    juce::Array<juce::File> toDelete;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto f = entry.getFile();
        const auto name = f.getFileName();
        const auto id = getItemIDFromFileName (name);

        if (id.isValid())
        {
            if (name.startsWith ("clip_") || name.startsWith ("comp_"))
            {
                // A clip file goes if its clip is no longer in the edit, or if the clip is an
                // audio clip that now uses another file. A clip of another kind with this id keeps
                // the file.
                auto* clip = findClipForID (id);

                if (clip == nullptr)
                    toDelete.add (f);
                else if (auto* audioClip = dynamic_cast<AudioClipBase*> (clip))
                    if (! audioClip->usesFile (AudioFile (f)))
                        toDelete.add (f);
            }
            else if (name.startsWith ("trackFreeze_"))
            {
                if (auto* track = findTrackForID (id))
                    if (track->isAudioTrack() && ! track->isFrozen (Track::individualFreeze))
                        toDelete.add (f);
            }
        }
        else if (name.startsWith ("render_") && ! isAudioFileUsedByAnyClip (AudioFile (f)))
        {
            toDelete.add (f);
        }
    }

    for (int i = toDelete.size(); --i >= 0;)
        AudioFile (toDelete.getReference (i)).deleteFile();
}

//==============================================================================
struct Edit::FrozenTrackCallback  : public juce::AsyncUpdater
{
    explicit FrozenTrackCallback (Edit& e)  : edit (e) {}
    // JUCE wants a pending update cancelled before the updater dies, or it could still call into
    // the edit.
    ~FrozenTrackCallback() override         { cancelPendingUpdate(); }

    void handleAsyncUpdate() override       { edit.updateFrozenTracks(); }

    Edit& edit;
};

void Edit::FrozenTrackCallbackDeleter::operator() (FrozenTrackCallback* c) const
{
    // The struct is complete in this file alone, so it is deleted here, where its destructor is
    // known.
    delete c;
}

void Edit::frozenTrackChanged()
{
    if (frozenTrackCallback == nullptr)
        frozenTrackCallback.reset (new FrozenTrackCallback (*this));

    // AsyncUpdater merges triggers that arrive before the message loop gets to them: freezing five
    // tracks in a row leads to one updateFrozenTracks, run after the calling code has returned.
    frozenTrackCallback->triggerAsyncUpdate();
}

void Edit::setPlaybackSuspended (bool b) noexcept
{
    // Written first, because runGroupFreezeHeldBack reads it to decide whether the hold is over.
    // setBeingRendered keeps the same order.
    playbackSuspended = b;
    runGroupFreezeHeldBack();
}

void Edit::setBeingRendered (bool b) noexcept
{
    beingRendered = b;
    runGroupFreezeHeldBack();
}

void Edit::runGroupFreezeHeldBack()
{
    // A group freeze asked for while playback was held (a render, another freeze) is
    // carried out once it is released.
    if (! isPlaybackSuspended() && ! isBeingRendered() && groupFreezeRequestedWhileSuspended)
    {
        groupFreezeRequestedWhileSuspended = false;
        frozenTrackChanged();
    }
}

namespace
{
    void deleteFiles (const juce::Array<juce::File>& files)
    {
        for (auto& f : files)
            AudioFile (f).deleteFile();
    }

    /** Whether the track's output goes straight to the device (not into another track). */
    bool outputsTo (const AudioTrack& track, const OutputDevice& device, const DeviceManager& dm)
    {
        auto& output = track.getOutput();
        return output.getDestinationTrack() == nullptr
                && dm.findOutputDeviceWithName (output.getOutputDestinationName()) == &device;
    }
}

// Keeps the group freeze as it stands if some track is frozen and no file names an output device
// that can't be found. Otherwise the whole freeze is dropped, files and track flags together; one
// stale file is enough for that.
void Edit::readFrozenTracksFiles()
{
    CRASH_TRACER;
    const auto files = getFrozenTracksFiles();
    const auto prefix = getFreezeFilePrefix (itemID);
    // Asking must not start the devices: without a device manager nothing can be judged.
    auto* dm = DeviceManager::getInstanceIfExists();
    bool stale = false;

    for (auto& f : files)
    {
        // Reverses the naming in updateFrozenTracks, which is prefix + device id + ".freeze": for
        // a device id "out1" the text after the prefix is "out1.freeze", and "out1" is read back.
        // The two places must change together.
        const auto id = f.getFileName().substring (prefix.length()).upToFirstOccurrenceOf (".", false, false);

        if (dm != nullptr && dm->findOutputDeviceForID (id) == nullptr)
        {
            stale = true;
            break;
        }
    }

    bool anyFrozen = false;

    visitAllTracks ([&] (Track& t)
    {
        anyFrozen = t.isFrozen (Track::groupFreeze);
        return ! anyFrozen;
    }, true);

    if (! stale && anyFrozen)
        return;

    deleteFiles (files);

    for (auto* t : getTracksOfType<AudioTrack>())
    {
        if (t->isFrozen (Track::groupFreeze))
        {
            t->frozen = false;
            t->Selectable::changed();
        }
    }

    if (! isTimerRunning())
        startTimer (1);
}

void Edit::updateFrozenTracks()
{
    CRASH_TRACER;

    if (isPlaybackSuspended() || isBeingRendered())
    {
        // The request is remembered here, and runGroupFreezeHeldBack picks it up when
        // setPlaybackSuspended or setBeingRendered ends the hold.
        groupFreezeRequestedWhileSuspended = true;
        return;
    }

    auto* dm = DeviceManager::getInstanceIfExists();

    for (auto* t : TransportControl::getAllActiveTransports())
        t->stop (false, true, true, false);

    playbackSuspended = true;

    // However the renders end, playback comes back.
    struct Resume
    {
        // Runs on the early return for a missing device manager too. The flag is cleared before
        // the context is allocated again, and an edit with the roleNotLiveEdit bit gets no
        // context.
        ~Resume()
        {
            edit.playbackSuspended = false;

            if ((edit.getRole() & Edit::roleNotLiveEdit) == 0)
                if (auto* transport = edit.getTransport())
                    transport->ensureContextAllocated (false);
        }

        Edit& edit;
    } resume { *this };

    // The playback context goes before the files do, since what it plays may still be reading the
    // freeze files deleted next.
    if (auto* transport = getTransport())
        transport->releasePlaybackContext();

    deleteFiles (getFrozenTracksFiles());

    if (dm == nullptr)
        return;

    // Taken once for the whole run: bit i of tracks stands for allTracks[i], both while the bits
    // are set and in the loop after the render.
    const auto allTracks = getAllTracks (true);

    for (int d = dm->waveOutputs.size(); --d >= 0;)
    {
        auto& device = *dm->waveOutputs.getUnchecked (d);
        juce::BigInteger tracks;
        double end = 0.0;

        for (int i = 0; i < allTracks.size(); ++i)
        {
            if (auto* at = dynamic_cast<AudioTrack*> (allTracks.getUnchecked (i)))
            {
                // A track routed into another track is turned away by outputsTo, and a muted one
                // is left out of the render.
                if (at->isFrozen (Track::groupFreeze) && outputsTo (*at, device, *dm) && ! at->isMuted (true))
                {
                    tracks.setBit (i);
                    end = juce::jmax (end, at->getLengthIncludingInputTracks());
                }
            }
        }

        if (end <= 0.0 || tracks.isZero())
            continue;

        for (auto* sm : SelectionManager::getAllSelectionManagers())
            if (sm->edit == this)
                sm->deselectAll();

        const auto freezeFile = getTempDirectory (true).getChildFile (getFreezeFilePrefix (itemID)
                                                                      + dm->getOutputDeviceID (device) + ".freeze");
        Renderer::Parameters params (*this);
        params.tracksToRender = tracks;
        params.destFile = freezeFile;
        params.audioFormat = AudioFileFormatManager::getInstance()->formatFloat.get();
        params.bitDepth = 32;   // the freeze format holds floats only
        params.sampleRate = 44100.0;

        if (auto* current = dm->deviceManager.getCurrentAudioDevice())
            params.sampleRate = current->getCurrentSampleRate();

        // With tracks of 12.0 and 30.5 seconds, end is 30.5 and the file runs from 0 to 35.5,
        // which leaves room for sound that rings on.
        params.time = { 0.0, end + 5.0 };
        params.addAntiDenormalNoise = EditPlaybackContext::shouldAddAntiDenormalNoise();
        params.usePlugins = true;
        params.useMasterPlugins = false;
        params.stereo = true;
        params.normalise = false;
        params.quality = 7;

        Renderer::render (TRANS("Updating frozen tracks for output device \"XDVX\"").replace ("XDVX", device.getName()) + "...",
                          params);

        if (! freezeFile.existsAsFile())
            readFrozenTracksFiles();

        // The render may have written to the path of a file deleted above, so what is known of
        // that path has to be looked up again.
        if (auto* afm = AudioFileManager::getInstance())
            afm->checkFilesForChanges();

        for (int i = 0; i < allTracks.size(); ++i)
        {
            if (tracks[i])
            {
                if (auto* at = dynamic_cast<AudioTrack*> (allTracks.getUnchecked (i)))
                {
                    at->setSolo (false);
                    // Tells the tree's listeners of a height change although the value is the
                    // same, so that they refresh. TreeWatcher hears it too and marks the edit as
                    // changed.
                    at->state.sendPropertyChangeMessage (ModelIds::height);
                }
            }
        }
    }

    for (auto* sm : SelectionManager::getAllSelectionManagers())
        sm->sendChangeMessage();
}

} // namespace quorvelle_engine
