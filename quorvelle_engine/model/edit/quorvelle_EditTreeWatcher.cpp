/*
 * Turns changes in the edit's ValueTree into the work they call for. TreeWatcher hears of a
 * change, marks the edit as changed, and judges by tree type and property whether playback must
 * restart, the length be worked out anew or the cached link groups be rebuilt. Work that would be
 * wasteful for each single change waits on timers, which gather a burst into one round. Undo and
 * redo act on the same tree, so their effects come back through the same callbacks. Several
 * reactions are held off while isLoadInProgress is set.
 */
#include "quorvelle_EditTreeWatcher.h"
#include "quorvelle_UndoTransactionTimer.h"
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>

namespace quorvelle_engine
{

namespace
{
    using IdList = std::vector<juce::Identifier>;

    /** Whether a FILTER tree is anywhere below the tree (notes and points hold none). */
    bool leavingTreeHoldsFilter (const juce::ValueTree& tree)
    {
        // Looks below the tree but not at its own type, which keepFilterStatesIn tests itself. It
        // stops at the first hit.
        for (const auto& child : tree)
            if (child.hasType (ModelIds::FILTER) || (child.getNumChildren() > 0 && leavingTreeHoldsFilter (child)))
                return true;

        return false;
    }

    bool listContains (const IdList& list, const juce::Identifier& id) noexcept
    {
        for (auto& i : list)
            if (i == id)
                return true;

        return false;
    }

    bool isWatchedTrackType (const juce::Identifier& t) noexcept
    {
        return t == ModelIds::TRACK || t == ModelIds::FOLDERTRACK || t == ModelIds::AUTOMATIONTRACK
                || t == ModelIds::MARKERTRACK || t == ModelIds::TEMPOTRACK;
    }

    /** Wave, MIDI, edit and step clips play sound; marker and other clips don't. */
    bool clipAffectsPlayback (const juce::ValueTree& clip)
    {
        // A clip without the type property yields an empty string and counts as silent.
        const auto type = clip.getProperty (ModelIds::type).toString();
        return type == "wave" || type == "midi" || type == "edit" || type == "sequencer";
    }

    // The properties that matter to playback, grouped by the tree type they sit on. Most lists
    // lead to a restart; muteSolo leads to updateMuteSoloStatuses, and clipPosition also
    // invalidates the length. A property that is missing here still marks the edit as changed, but
    // playback goes on with the old value.
    struct PlaybackProperties
    {
        IdList track { ModelIds::frozenIndividually, ModelIds::compGroup, ModelIds::inputDevice, ModelIds::inputDevice1,
                       ModelIds::inputDevice2, ModelIds::inputDevice3, ModelIds::process };

        IdList clip { ModelIds::speed, ModelIds::source, ModelIds::maxNumChannels, ModelIds::fadeInType, ModelIds::fadeOutType,
                      ModelIds::fadeInBehaviour, ModelIds::fadeOutBehaviour, ModelIds::fadeIn, ModelIds::fadeOut,
                      ModelIds::loopStart, ModelIds::loopLength, ModelIds::loopStartBeats, ModelIds::loopLengthBeats,
                      ModelIds::transpose, ModelIds::pitchChange, ModelIds::elastiqueMode, ModelIds::elastiqueOptions,
                      ModelIds::autoPitch, ModelIds::autoTempo, ModelIds::channels, ModelIds::isReversed,
                      ModelIds::currentTake, ModelIds::sequence, ModelIds::repeatSequence };

        IdList clipPosition { ModelIds::start, ModelIds::length, ModelIds::offset };
        IdList warpMarker { ModelIds::sourceTime, ModelIds::warpTime };
        IdList quantisation { ModelIds::type, ModelIds::amount };
        IdList channel { ModelIds::pattern, ModelIds::channel, ModelIds::velocities, ModelIds::gates,
                         ModelIds::note, ModelIds::velocity, ModelIds::groove };
        IdList pattern { ModelIds::noteLength, ModelIds::numNotes };
        IdList filter { ModelIds::inputDevice, ModelIds::outputDevice, ModelIds::manualAdjustMs,
                        ModelIds::sidechainSourceID, ModelIds::ignoreVca };
        IdList masterVolume { ModelIds::fadeIn, ModelIds::fadeOut, ModelIds::fadeInType, ModelIds::fadeOutType };
        IdList muteSolo { ModelIds::mute, ModelIds::solo, ModelIds::soloIsolate };

        static const PlaybackProperties& get()
        {
            // Built at the first call rather than at program start, so the ModelIds constants it
            // copies are already there.
            static const PlaybackProperties p;
            return p;
        }
    };
}

//==============================================================================
Edit::TreeWatcher::TreeWatcher (Edit& e, const juce::ValueTree& v)  : edit (e), state (v)
{
    // JUCE ties a listener to the ValueTree object it was added on, so the destructor has to
    // remove it from this same member.
    state.addListener (this);
}

Edit::TreeWatcher::~TreeWatcher()
{
    state.removeListener (this);
}

// The type picks one branch of the chain, and the first that matches ends it. A new tree type or
// property needs its own entry here if playback depends on it.
void Edit::TreeWatcher::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& i)
{
    const auto& p = PlaybackProperties::get();
    const auto type = v.getType();

    if (type == ModelIds::VIEWSTATE)
    {
        // The view never counts as a change of the song. Telling control surfaces of the
        // punch setting, and re-allocating the playback context for "endToEnd", happen
        // where surfaces and transports are attached to the edit.
        if (i == ModelIds::recordPunchInOut || i == ModelIds::endToEnd)
            edit.viewStateSettingChanged (i);

        return;
    }

    // The stamp of the last significant change is left out, so that writing it doesn't itself
    // count as a change.
    if (! (type == ModelIds::EDIT && i == ModelIds::lastSignificantChange))
        edit.changed = true;

    if (isWatchedTrackType (type))
    {
        if (listContains (p.track, i))
            edit.restartPlayback();
        else if (i == ModelIds::frozen)
        {
            // Loading sets this property as well, and that must not start a freeze render.
            if (! edit.isLoadInProgress)
                edit.frozenTrackChanged();
        }
        else if (listContains (p.muteSolo, i))
            edit.updateMuteSoloStatuses();
    }
    else if (type == ModelIds::CLIP)
    {
        if (listContains (p.clipPosition, i))
        {
            // Done for clips that make no sound too: moving a marker clip can alter the length,
            // yet it restarts nothing.
            edit.invalidateLength();

            if (clipAffectsPlayback (v))
                edit.restartPlayback();
        }
        else if (i == ModelIds::linkId)
        {
            // Just marks the cache as stale; getClipsInLinkGroup rebuilds it when it is next
            // asked.
            linkGroupsDirty = true;
        }
        else if (listContains (p.clip, i))
        {
            edit.restartPlayback();
        }
    }
    else if (type == ModelIds::COMPSECTION
              || type == ModelIds::SIDECHAINCONNECTION || type == ModelIds::AUTOMATIONSOURCE
              || (type == ModelIds::WARPMARKER && listContains (p.warpMarker, i))
              || (type == ModelIds::QUANTISATION && listContains (p.quantisation, i))
              || ((type == ModelIds::NOTE || type == ModelIds::CONTROL || type == ModelIds::SYSEX) && i != ModelIds::c)
              || (type == ModelIds::CHANNEL && listContains (p.channel, i))
              || (type == ModelIds::PATTERN && listContains (p.pattern, i))
              || (type == ModelIds::MIDISEQUENCE && i == ModelIds::channelNumber)
              || (type == ModelIds::GROOVE && i == ModelIds::current)
              || (type == ModelIds::TAKES && i == ModelIds::currentTake)
              || (type == ModelIds::CLICKTRACK && i == ModelIds::onlyRecording)
              || (type == ModelIds::FILTER && listContains (p.filter, i))
              || (type == ModelIds::MASTERVOLUME && listContains (p.masterVolume, i)))
    {
        edit.restartPlayback();
    }
    else if (type == ModelIds::CLICKTRACK && i == ModelIds::active)
    {
        if (auto* surfaces = ExternalControllerManager::getInstanceIfExists())
            if (surfaces->isFollowing (edit))
                surfaces->clickChanged (v.getProperty (ModelIds::active));

        edit.restartPlayback();
    }
    else if (type == ModelIds::TEMPO || type == ModelIds::TIMESIG)
    {
        edit.restartPlayback();
        edit.invalidateLength();
    }
}

// Serves both directions, since a tree that comes and one that goes need the same reactions. On a
// removal the child is already detached, so the parent's type is taken from the argument and not
// from the child.
void Edit::TreeWatcher::childAddedOrRemoved (const juce::ValueTree& parent, const juce::ValueTree& child)
{
    edit.changed = true;

    const auto childType = child.getType();
    const auto parentType = parent.getType();

    // A track that shows the automation of a plug-in or LFO that went (or came back
    // through undo) looks for its parameter again.
    if (! edit.isLoadInProgress
         && (childType == ModelIds::FILTER || childType == ModelIds::LFO || childType == ModelIds::LFOS
              || childType == ModelIds::RACKFILTER || isWatchedTrackType (childType)))
        edit.visitAllTracks ([] (Track& t) { t.updateCurrentAutomationParameter(); return true; }, true);

    if (childType == ModelIds::NOTE || childType == ModelIds::CONTROL || childType == ModelIds::SYSEX
         || childType == ModelIds::FILTER || childType == ModelIds::RACKFILTER || childType == ModelIds::FILTERINSTANCE
         || childType == ModelIds::CHANNELS || childType == ModelIds::SIDECHAINCONNECTION
         || childType == ModelIds::AUTOMATIONSOURCE
         || parentType == ModelIds::LOOPINFO || parentType == ModelIds::PATTERN)
    {
        edit.restartPlayback();
    }
    else if (childType == ModelIds::CLIP)
    {
        edit.invalidateLength();

        // The clip's properties can still be read after its removal, so this works both ways.
        if (clipAffectsPlayback (child))
            edit.restartPlayback();

        linkGroupsDirty = true;
    }
    else if (isWatchedTrackType (childType))
    {
        edit.restartPlayback();
        edit.invalidateLength();

        // The clips of a track that comes or goes come or go with it.
        linkGroupsDirty = true;
    }
    else if (childType == ModelIds::WARPMARKER)
    {
        edit.restartPlayback();
    }
    else if (parentType == ModelIds::TRACKCOMP)
    {
        edit.restartPlayback();
    }
    else if (parentType == ModelIds::TEMPOSEQUENCE)
    {
        edit.restartPlayback();
        edit.invalidateLength();
    }
}

void Edit::TreeWatcher::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    childAddedOrRemoved (parent, child);
}

void Edit::TreeWatcher::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    childAddedOrRemoved (parent, child);

    // The undo step that took the tree away holds it: the plug-ins in it write their
    // run-time state into it, so that the tree comes back with the state they had now.
    if (! edit.isLoadInProgress)
        edit.keepFilterStatesIn (child);
}

void Edit::TreeWatcher::valueTreeChildOrderChanged (juce::ValueTree&, int, int)
{
    edit.changed = true;
}

void Edit::TreeWatcher::valueTreeParentChanged (juce::ValueTree&)
{
    edit.changed = true;
}

//==============================================================================
void Edit::EditChangeResetterTimer::timerCallback()
{
    CRASH_TRACER;
    // Makes the timer fire once: JUCE timers repeat until they are stopped.
    stopTimer();

    auto& e = edit;

    if (Selectable::isAlive (&e))
        e.changed = false;

    e.changeResetter.reset();   // deletes this timer: nothing may follow
}

// Answers from a map that is rebuilt on demand. A changed linkId and clips or tracks that come or
// go mark it as stale, so ten such changes in a row cost one scan at the next query. The clips are
// plain pointers: use the result at once and don't keep it.
juce::Array<Clip*> Edit::TreeWatcher::getClipsInLinkGroup (ProjectItemID linkId)
{
    if (linkGroupsDirty)
    {
        linkGroups.clear();

        edit.visitAllTracks ([this] (Track& t)
                             {
                                 if (auto* ct = dynamic_cast<ClipTrack*> (&t))
                                     for (auto* c : ct->getClips())
                                         if (c->linkId.get().isValid())
                                             linkGroups[c->linkId.get()].add (c);

                                 return true;
                             }, true);

        linkGroupsDirty = false;
    }

    // An id that no clip carries gives an empty array.
    return linkGroups[linkId];
}

void Edit::PluginChangeTimer::timerCallback()
{
    CRASH_TRACER;
    // Written without the undo manager, so that it makes no undo step. As a property other than
    // lastSignificantChange, it makes TreeWatcher mark the edit as changed.
    edit.state.setProperty (ModelIds::lastPluginChange, juce::Time::currentTimeMillis(), nullptr);
    stopTimer();
}

//==============================================================================
Edit::MirroredPluginUpdateTimer::MirroredPluginUpdateTimer (Edit& e)  : edit (e)
{
}

Edit::MirroredPluginUpdateTimer::~MirroredPluginUpdateTimer()
{
    stopTimer();

    for (int i = filtersToUpdate.size(); --i >= 0;)
        filtersToUpdate.remove (i);
}

// Starting a running timer again resets its count. A knob turned for three seconds therefore leads
// to one update, 500 ms after the last movement, with the plug-in queued once.
void Edit::MirroredPluginUpdateTimer::queue (AudioFilter& changed)
{
    filtersToUpdate.addIfNotAlreadyThere (&changed);
    startTimer (500);
}

void Edit::MirroredPluginUpdateTimer::timerCallback()
{
    CRASH_TRACER;

    // Plug-ins still being made while loading would be handed half-built states.
    if (edit.isLoadInProgress)
        return;

    // Comes after the load test on purpose: while loading, the timer keeps running and tries again
    // 500 ms later, with the queue untouched.
    stopTimer();

    // Taken first: a receiver that changes in turn queues itself for a later round.
    auto changedFilters = std::move (filtersToUpdate);
    // Puts the moved-from array into a known empty state before receivers may add to it.
    filtersToUpdate.clear();

    for (auto* f : changedFilters)
        edit.sendMirrorUpdateToAllPlugins (*f);

    for (int i = changedFilters.size(); --i >= 0;)
        changedFilters.remove (i);
}

} // namespace quorvelle_engine

//==============================================================================
namespace quorvelle_engine
{

void Edit::attachTreeWatcher()
{
    // Changes made to the state before this call go unnoticed, as the listener is added in the
    // constructor.
    treeWatcher = std::make_unique<TreeWatcher> (*this, state);
}

void Edit::startChangeResetter()
{
    // Clears the changed flag 200 ms from now, including what is marked in between. A second call
    // replaces the waiting timer and so starts the delay again.
    changeResetter = std::make_unique<EditChangeResetterTimer> (*this);
    changeResetter->startTimer (200);
}

void Edit::restartUndoTransactionTimer()
{
    if (undoTransactionTimer == nullptr)
        undoTransactionTimer = std::make_unique<UndoTransactionTimer> (*this);

    undoTransactionTimer->restart();
}

Edit::ScopedUndoStepHold::ScopedUndoStepHold (Edit& e)  : edit (e)
{
    if (edit.undoTransactionTimer == nullptr)
        edit.undoTransactionTimer = std::make_unique<UndoTransactionTimer> (edit);

    edit.undoTransactionTimer->hold();
}

Edit::ScopedUndoStepHold::~ScopedUndoStepHold()
{
    // Tested because undoOrRedo may have destroyed the timer while this hold was in place.
    if (edit.undoTransactionTimer != nullptr)
        edit.undoTransactionTimer->release();
}

void Edit::keepFilterStatesIn (const juce::ValueTree& leaving)
{
    // A quick look at the leaving tree first: a deleted note or clip without plug-ins doesn't cost
    // a walk through the whole plug-in cache.
    if (filterCache == nullptr || ! (leaving.hasType (ModelIds::FILTER) || leavingTreeHoldsFilter (leaving)))
        return;

    // The first test matches a plug-in that is removed by itself, the second one that goes with
    // something around it, such as its track.
    for (auto* f : filterCache->getAllFilters())
        if (f->state == leaving || f->state.isAChildOf (leaving))
            f->keepStateInLeavingTree();
}

void Edit::startPluginChangeTimer()
{
    // Each call starts the 500 ms again, so lastPluginChange is written once after a run of
    // changes. Plug-ins being set up by a load don't count.
    if (! isLoadInProgress && pluginChangeTimer != nullptr)
        pluginChangeTimer->startTimer (500);
}

void Edit::updateMirroredPlugin (AudioFilter& changed)
{
    if (mirroredPluginUpdateTimer != nullptr)
        mirroredPluginUpdateTimer->queue (changed);
}

// Offers the change in three places: the tracks, which pass it on themselves, then the racks and
// the master list, which are not reached through the tracks. offerTo leaves out the changed
// plug-in, so it isn't handed its own change.
void Edit::sendMirrorUpdateToAllPlugins (AudioFilter& changed)
{
    CRASH_TRACER;

    visitAllTracks ([&changed] (Track& t)
                    {
                        t.sendMirrorUpdateToAllPlugins (changed);
                        return true;
                    }, true);

    const auto offerTo = [&changed] (AudioFilter* f)
    {
        if (f != nullptr && f != &changed)
            f->masterPluginChanged (changed);
    };

    if (auto* racks = getRackList (*this))
        for (auto* rack : racks->getTypes())
            for (auto* f : rack->getFilters())
                offerTo (f);

    if (auto* master = getMasterFilterList())
        for (auto* f : master->getFilters())
            offerTo (f);
}

void Edit::viewStateSettingChanged (const juce::Identifier& property)
{
    auto* surfaces = ExternalControllerManager::getInstanceIfExists();
    const bool surfacesFollowThis = surfaces != nullptr && surfaces->isFollowing (*this);

    if (property == ModelIds::recordPunchInOut)
    {
        if (surfacesFollowThis)
            surfaces->punchOnOffChanged();
    }
    else if (property == ModelIds::endToEnd)
    {
        // An unset hook counts as not playing. During playback the new setting neither touches the
        // context nor refreshes the surfaces.
        const bool playing = transportHooks.isPlaying && transportHooks.isPlaying();

        if (! playing)
        {
            if (transportHooks.ensureContextAllocated)
                transportHooks.ensureContextAllocated (false);

            if (surfacesFollowThis)
                surfaces->updateAllDevices();
        }
    }
}

} // namespace quorvelle_engine

namespace quorvelle_engine
{

//==============================================================================
void Edit::undoOrRedo (bool undo)
{
    CRASH_TRACER;

    // Recording ends first, so that the undo doesn't alter the tree under a running take. Both
    // hooks must be set for this.
    if (transportHooks.isRecording && transportHooks.isRecording() && transportHooks.stopKeepingRecording)
        transportHooks.stopKeepingRecording();

    // A plug-in's change by hand still waiting to be recorded is the newest step.
    if (filterCache != nullptr)
        for (auto* f : filterCache->getAllFilters())
            f->recordPendingStateChange();

    // The timer is dropped if a step was really undone or redone; with nothing to undo it goes on
    // running. restartUndoTransactionTimer makes a new one when needed.
    if (undo ? undoManager.undo() : undoManager.redo())
        undoTransactionTimer.reset();

    for (auto* manager : SelectionManager::getAllSelectionManagers())
    {
        // Managers that share this edit's view state are refreshed too. The null test keeps a
        // manager without a view state from matching an edit that has none either.
        if (manager->edit == this || (manager->editViewState != nullptr && manager->editViewState == viewState.get()))
        {
            manager->scrollToShowSelection();
            manager->selectionChanged();
        }
    }
}

void Edit::addWastedMidiMessagesListener (WastedMidiMessagesListener* listener)
{
    // A listener added twice is still called once, and one removal is enough to take it out.
    if (listener != nullptr)
        wastedMidiListeners.addIfNotAlreadyThere (listener);
}

void Edit::removeWastedMidiMessagesListener (WastedMidiMessagesListener* listener)
{
    wastedMidiListeners.removeFirstMatchingValue (listener);
}

void Edit::warnOfWastedMidiMessages (InputDevice* device, Track* track)
{
    // Runs backwards so that a listener may remove itself during the call without another being
    // skipped. If more are removed, JUCE's array returns null for an index past its end, and the
    // test passes over it.
    for (int i = wastedMidiListeners.size(); --i >= 0;)
        if (auto* l = wastedMidiListeners[i])
            l->warnOfWastedMidiMessages (device, track);
}

} // namespace quorvelle_engine
