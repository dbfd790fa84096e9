// The individual freeze of an audio track: its freeze file, freeze point and the
// automatic unfreezing and refreezing.

#include "quorvelle_AudioTrack.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_FreezePointFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_ScopedSoloIsolator.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

/** Watches the whole track tree: a frozen track whose freeze point was deleted is
    unfrozen, and refreeze requests are carried out, once per message-thread turn.
*/
struct AudioTrack::FreezeUpdater  : private juce::ValueTree::Listener,
                                    private juce::AsyncUpdater
{
    // Listening to the track's root tree also reports changes in its descendants, so edits inside
    // the plug-in list reach anyChange() as well.
    explicit FreezeUpdater (AudioTrack& t)  : track (t), state (t.state)   { state.addListener (this); }
    ~FreezeUpdater() override                                               { state.removeListener (this); }

    void requestRefreeze()
    {
        // The two flags record why the update was triggered; the AsyncUpdater merges any number of
        // triggers before the next message-loop turn into one handleAsyncUpdate() call.
        refreezeRequested = true;
        triggerAsyncUpdate();
    }

    void anyChange()
    {
        changedSinceFreeze = true;
        triggerAsyncUpdate();
    }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override   { anyChange(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override               { anyChange(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override        { anyChange(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override                { anyChange(); }
    void valueTreeParentChanged (juce::ValueTree&) override                              { anyChange(); }

    // Refreezing runs before the freeze-point check, so changes it makes to the tree are examined
    // in the same pass. Because the check is deferred, insertFreezePointAfter() can remove the old
    // point and insert the new one without the brief gap unfreezing the track.
    void handleAsyncUpdate() override
    {
        CRASH_TRACER;

        if (refreezeRequested)
        {
            // Cleared before acting, so that a request arriving during setFrozen() is kept for
            // another turn. setFrozen() returns early when the individual flag is already set, so
            // a request has an effect only on a track that is not individually frozen.
            refreezeRequested = false;

            if (! track.isFrozen (groupFreeze))
                track.setFrozen (true, individualFreeze);
        }

        if (changedSinceFreeze)
        {
            // Also cleared first: setFrozen (false) may change the tree and trigger one more turn,
            // which then finds the track unfrozen and stops there.
            changedSinceFreeze = false;

            if (track.isFrozen (individualFreeze) && track.getFirstFreezePointIndex() < 0)
                track.setFrozen (false, individualFreeze);
        }
    }

    AudioTrack& track;
    // A member rather than a temporary, because JUCE attaches listeners to a particular ValueTree
    // object and not to the data it shares.
    juce::ValueTree state;
    bool refreezeRequested = false, changedSinceFreeze = false;
};

//==============================================================================
void AudioTrack::FreezeUpdaterDeleter::operator() (FreezeUpdater* u) const
{
    // The header only forward-declares FreezeUpdater, so the deletion has to be compiled here,
    // where the type is complete.
    delete u;
}

AudioTrack::FreezeUpdater& AudioTrack::getFreezeUpdater()
{
    // Created on first use; the tree is not watched for a deleted freeze point until then.
    if (freezeUpdater == nullptr)
        freezeUpdater.reset (new FreezeUpdater (*this));

    return *freezeUpdater;
}

void AudioTrack::requestRefreeze()
{
    getFreezeUpdater().requestRefreeze();
}

juce::File AudioTrack::getFreezeFile() const
{
    // The name depends on the item id alone, so each new freeze of the track reuses the same path.
    return edit.getTempDirectory (true).getChildFile ("trackFreeze_" + itemID.toFileNameForm() + ".freeze");
}

int AudioTrack::getFirstFreezePointIndex() const
{
    if (auto* list = getFilterList())
    {
        const auto filters = list->getFilters();

        for (int i = 0; i < filters.size(); ++i)
            if (dynamic_cast<FreezePointFilter*> (filters.getUnchecked (i)) != nullptr)
                return i;
    }

    return -1;
}

int AudioTrack::getFreezePointIndex() const
{
    // With the plug-ins EQ, volume, reverb, setting 1 gives index 1 and setting 2 gives index 2.
    // Setting 0 answers before the list is looked at, and an unknown setting gives -1.
    const int setting = UserSettings::getInstance().getInt ("freezePoint", 1);

    if (setting == 0)
        return 0;

    const auto filters = getFilterList() != nullptr ? getFilterList()->getFilters() : juce::Array<AudioFilter*>();

    if (filters.isEmpty() || (setting != 1 && setting != 2))
        return -1;

    for (int i = 0; i < filters.size(); ++i)
        if (dynamic_cast<VolumeAndPanFilter*> (filters.getUnchecked (i)) != nullptr)
            return setting == 1 ? i : i + 1;

    return -1;
}

void AudioTrack::removeFreezePoints()
{
    if (auto* list = getFilterList())
    {
        // A local copy of the array, so removing plug-ins from the track does not shift the
        // indexes being walked.
        const auto filters = list->getFilters();

        for (int i = filters.size(); --i >= 0;)
            if (dynamic_cast<FreezePointFilter*> (filters.getUnchecked (i)) != nullptr)
                filters.getUnchecked (i)->removeAllReferences();
    }
}

void AudioTrack::insertFreezePointAfter (AudioFilter& f)
{
    auto* list = getFilterList();

    // Checked before anything is removed, so a plug-in from elsewhere leaves the existing freeze
    // point alone.
    if (list == nullptr || list->indexOf (&f) < 0)
        return;

    removeFreezePoints();
    // The index is looked up again after the removal, which may have shifted it. In [freeze point,
    // EQ, volume], EQ moves from 1 to 0, and the new point goes in at 1, between EQ and volume.
    list->insertFilter (FreezePointFilter::create(), list->indexOf (&f) + 1);

    if (edit.isRestartPending())
        edit.restartPlayback();
}

void AudioTrack::setPluginsFrozen (juce::Range<int> indexes)
{
    const auto filters = getFilterList() != nullptr ? getFilterList()->getFilters() : juce::Array<AudioFilter*>();
    const int start = juce::jmax (0, indexes.getStart());
    // The range is cut to the list and may be empty. With four plug-ins, { 0, 2 } freezes 0 and 1
    // and unfreezes 2 and 3, while { 0, 0 } unfreezes them all.
    const int end = juce::jmax (start, juce::jlimit (0, filters.size(), indexes.getEnd()));

    for (int i = 0; i < filters.size(); ++i)
    {
        const bool shouldBeFrozen = i >= start && i < end;

        if (filters.getUnchecked (i)->frozen.get() != shouldBeFrozen)
            filters.getUnchecked (i)->frozen = shouldBeFrozen;
    }
}

double AudioTrack::getLengthIncludingInputTracks() const
{
    double length = getLatestClipEnd();

    for (auto* t : getInputTracks())
        length = juce::jmax (length, t->getLatestClipEnd());

    return juce::jmax (0.0, length);
}

//==============================================================================
void AudioTrack::setFrozen (bool shouldBeFrozen, int freezeType)
{
    CRASH_TRACER;

    if (freezeType == individualFreeze)
    {
        // Setting the current state again does nothing. A running load blocks changes to the group
        // flag below, but not to the individual one.
        if (frozenIndividually.get() == shouldBeFrozen)
            return;
    }
    else if (frozen.get() == shouldBeFrozen || edit.isLoadInProgress)
    {
        return;
    }

    if (shouldBeFrozen)
    {
        // Applies to freezing only, so a track routed into another one can still be unfrozen. A
        // refusal leaves both flags untouched.
        if (auto* dest = output->getDestinationTrack(); dest != nullptr && dest != this)
        {
            showBubbleMessageError (TRANS("Tracks which output to another track can't themselves be frozen; "
                                          "instead, you should freeze the track they input into."));
            return;
        }
    }

    if (freezeType == individualFreeze)
    {
        frozenIndividually = shouldBeFrozen;
    }
    else
    {
        frozen = shouldBeFrozen;
        changed();
    }
}

// Renders the part of the track before its freeze point to the freeze file, then marks those
// plug-ins frozen. On failure or cancellation the file is deleted and the individual flag is taken
// back.
void AudioTrack::freezeIndividually()
{
    CRASH_TRACER;
    auto* list = getFilterList();

    // An existing freeze point keeps its place; the configured position is used only when the
    // track has none.
    if (list != nullptr && getFirstFreezePointIndex() < 0)
    {
        auto added = list->insertFilter (FreezePointFilter::create(), getFreezePointIndex());
        FreezePointFilter::createTrackUnfreezer (added.get()).reset();

        if (edit.isRestartPending())
            edit.restartPlayback();
    }

    const int numFilters = list != nullptr ? list->size() : 0;
    // Must follow the insertion above, since it needs the final index. With the freeze point at 2
    // of 4 plug-ins, the range covers 2 and 3, which keeps them out of the render.
    ScopedFilterDisabler disabler (*this, juce::jmax (0, getFirstFreezePointIndex()), numFilters);

    // The track is unmuted for the render, and the user's setting is put back once it ends,
    // whatever the result.
    const bool wasMuted = mute.get();
    setMute (false);

    bool rendered = false;

    {
        ScopedSoloDisabler soloDisabler (edit);
        const auto freezeFile = getFreezeFile();
        AudioFile (freezeFile).deleteFile();

        Renderer::Parameters params (edit);
        params.tracksToRender.setBit (getIndexInEditTrackList());
        params.destFile = freezeFile;
        params.audioFormat = AudioFileFormatManager::getInstance()->formatFloat.get();
        params.bitDepth = 32;   // the freeze format holds floats only
        params.blockSize = 16;
        params.sampleRate = 44100.0;

        // Without an open audio device the defaults above remain; otherwise the file is rendered
        // at the device's own rate and block size.
        if (auto* dm = DeviceManager::getInstanceIfExists())
            if (auto* device = dm->deviceManager.getCurrentAudioDevice())
            {
                params.blockSize = device->getCurrentBufferSizeSamples();
                params.sampleRate = device->getCurrentSampleRate();
            }

        // Includes the tracks feeding this one, so their clips are not cut off when they end later
        // than its own.
        params.time = { 0.0, getLengthIncludingInputTracks() };
        params.usePlugins = true;
        // Master plug-ins stay out of the file because they belong to the whole mix, not to this
        // track.
        params.useMasterPlugins = false;
        params.stereo = true;
        params.addAntiDenormalNoise = EditPlaybackContext::shouldAddAntiDenormalNoise();
        params.addToProjectType = 0;

        // Playback is suspended and its context released before rendering; both the success and
        // the failure path reach the matching resume below.
        edit.setPlaybackSuspended (true);

        if (auto* transport = edit.getTransport())
            transport->releasePlaybackContext();

        juce::String error;
        bool completed = false;
        Renderer::render (TRANS("Creating track freeze for \"XDVX\"").replace ("XDVX", getName()) + "...", params,
                          &error, &completed);

        if (error.isNotEmpty())
            juce::Logger::writeToLog ("*** ERROR: Track freeze of \"" + getName() + "\": " + error);

        // A freeze point at index 0 gives an empty range, so no plug-in is marked frozen.
        setPluginsFrozen ({ 0, juce::jmax (0, getFirstFreezePointIndex()) });
        setMute (wasMuted);
        // Completion alone is not enough: a render that left no file is treated as a failure.
        rendered = completed && freezeFile.existsAsFile();

        if (! rendered)
        {
            // A render the user cancelled needs no message: the track just stays as it was.
            const bool cancelled = ! completed && error.isEmpty();

            if (! cancelled)
                showBubbleMessageError (TRANS("Nothing to freeze"));

            AudioFile (freezeFile).deleteFile();
            setFrozen (false, individualFreeze);
        }
        else
        {
            changed();
        }

        edit.setPlaybackSuspended (false);

        // Edits with the roleNotLiveEdit bit do not get a playback context back.
        if ((edit.getRole() & Edit::roleNotLiveEdit) == 0)
            if (auto* transport = edit.getTransport())
                transport->ensureContextAllocated (false);
    }

    disabler.apply (true);
}

void AudioTrack::unfreezeIndividually()
{
    CRASH_TRACER;
    const int setting = UserSettings::getInstance().getInt ("freezePoint", 0);
    // Works out where an automatically added point would now stand. With setting 1 and [EQ, freeze
    // point, volume], volume is at 2, so the point is expected at 1. With setting 2 it follows the
    // volume plug-in and does not shift it, so nothing is subtracted.
    const int expected = setting == 2 ? getFreezePointIndex() : juce::jmax (0, getFreezePointIndex() - 1);
    const int first = getFirstFreezePointIndex();

    // A point found anywhere else is kept, as it is while the freeze point itself is switching the
    // freeze, signalled by a non-zero counter.
    if (first >= 0 && first == expected && freezeChangesFromFreezePoint == 0)
        getFilterList()->getFilters()[first]->removeAllReferences();

    setPluginsFrozen ({ 0, 0 });
    changed();
}

} // namespace quorvelle_engine
