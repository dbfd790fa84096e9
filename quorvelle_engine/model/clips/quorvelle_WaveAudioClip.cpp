/*
 * Plays an audio source directly or through a rendered file, and keeps the list of takes that can
 * serve as that source. The takes live in the clip's state tree, and the current one is found by
 * matching their ids against the source property, so choosing a take means writing that property.
 * Reversal, warping and effects call for a render: needsRenderedFile decides whether one is
 * wanted, getHash tells one set of settings from another and createRenderJob supplies the job. The
 * source length and current take index are cached, and the tree callbacks and source updates reset
 * them.
 */
#include "quorvelle_WaveAudioClip.h"
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_NumberText.h>
#include <quorvelle_engine/utilities/quorvelle_MessageThreadCallback.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipEffects.h>
#include <quorvelle_engine/model/clips/quorvelle_WarpTimeManager.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipEffectRenderJobs.h>
#include <quorvelle_engine/model/clips/quorvelle_WarpTimeRendering.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>

namespace quorvelle_engine
{

WaveAudioClip::WaveAudioClip (const juce::ValueTree& v, ProjectItemID id, ClipTrack& targetTrack)
    : AudioClipBase (v, id, Type::wave, targetTrack)
{
}

WaveAudioClip::~WaveAudioClip()
{
    // Let go in the destructor body, while the clip's other members and its base are still whole,
    // rather than during member destruction.
    compManager = nullptr;
}

juce::String WaveAudioClip::getSelectableDescription()
{
    return TRANS("Audio Clip") + " - \"" + getName() + "\"";
}

double WaveAudioClip::getSourceLength() const
{
    // A clip that plays a render is still measured by its original file, so the length does not
    // depend on whether the render has been written yet.
    const auto file = needsRenderedFile() ? AudioFile (getOriginalFile()) : getAudioFile();

    // No file has no length (and an empty information record is costly to make).
    if (file.isNull())
        return 0.0;

    // Zero doubles as the empty mark, so a file that cannot be read is asked again at each call.
    // The hash comparison also catches a change of file that did not reset the length.
    if (cachedSourceLength == 0.0 || cachedSourceHash != file.hash)
    {
        cachedSourceHash = file.hash;
        const auto info = file.getInfo();
        // 441000 samples at 44100 per second give 10.0; the rate check keeps an unreadable file
        // from causing a division by zero.
        cachedSourceLength = info.sampleRate > 0.0 ? (double) info.lengthInSamples / info.sampleRate : 0.0;
    }

    return cachedSourceLength;
}

juce::File WaveAudioClip::getOriginalFile() const
{
    // While a comp is the current take the source item's file is the comp file (empty
    // until the comp has a hash): updateSourceReference and the comp manager set it.
    return getSourceItemFile();
}

bool WaveAudioClip::hasUsableClipEffects() const
{
    return getClipEffects() != nullptr && allowsClipEffects();
}

bool WaveAudioClip::needsRenderedFile() const
{
    // These settings are tested before the file, so a clip with no reversal, warp or effects does
    // not read file information here. Melodyne mode rules out a render whatever the other settings
    // say.
    if (elastiqueMode.get() == modeMelodyne || ! (isReversed.get() || warpTime.get() || hasUsableClipEffects()))
        return false;

    // A source that is missing or has no samples answers false, as does the empty file of a comp
    // that has no hash yet.
    const AudioFile original (getOriginalFile());
    return original.isValid() && original.getInfo().lengthInSamples > 0;
}

juce::int64 WaveAudioClip::getHash() const
{
    // The parts are joined by exclusive or, so one that is off adds nothing and switching reversal
    // on and off again returns the earlier hash. The file enters by its path, not by its contents.
    auto h = AudioFile::hashPath (getOriginalFile().getFullPathName()) ^ (isReversed.get() ? (juce::int64) 768 : 0);

    // The markers are hashed straight from the stored tree, so no WarpTimeManager has to be made
    // just to compare settings.
    if (warpTime.get())
        h ^= WarpTimeManager::hashStoredMarkers (state.getChildWithName (ModelIds::WARPTIME));

    if (hasUsableClipEffects())
        h ^= getClipEffects()->getHash();

    return h;
}

RenderManager::Job::Ptr WaveAudioClip::createRenderJob (const AudioFile& destination)
{
    CRASH_TRACER;

    if (auto existing = RenderManager::getInstance()->findJob (destination.hash))
        return existing;

    if (hasUsableClipEffects())
    {
        // Results of earlier chains that no clip uses any more are deleted soon after,
        // once the transport is idle.
        if (auto* transport = edit.getTransport())
            if (transport->fileFlushTimer != nullptr)
                transport->fileFlushTimer->skipRelease = true;

        // The steps and the final copy write into the edit's temporary folder.
        edit.getTempDirectory (true);
        const AudioFile original (getOriginalFile());
        const auto info = original.getInfo();
        const double length = info.sampleRate > 0.0 ? (double) info.lengthInSamples / info.sampleRate : 0.0;

        juce::ReferenceCountedArray<ClipEffect::ClipEffectRenderJob> steps;
        auto current = original;

        // Here current is the file that the next effect reads. With three effects of which only
        // the first has a finished result, the first adds no step, the second reads that result
        // and the third reads the second's destination, which makes two steps.
        for (auto* effect : getClipEffects()->getEffects())
        {
            const auto result = effect->getResultFile();

            // Existing on disk is not enough to be reused: the result must also have a hash and a
            // readable sample rate, or the effect is rendered again.
            if (result.file.getFullPathName().isNotEmpty() && result.file.existsAsFile()
                 && result.hash != 0 && result.getInfo().sampleRate > 0.0)
            {
                current = result;
                continue;
            }

            // An effect that gives no job leaves current as it was, so the next effect reads the
            // same input.
            if (auto step = effect->createRenderJob (current, length))
            {
                steps.add (step);
                current = step->destinationFile;
            }
        }

        // Worked out before the steps are moved into the job. With no steps the source is the last
        // finished result, or the original when no effect gave one; otherwise it is the input of
        // the first step.
        const auto source = steps.isEmpty() ? current : steps.getFirst()->sourceFile;
        return new AggregateJob (destination, source, std::move (steps),
                                 TRANS ("Rendering Clip Effects") + ": " + getName());
    }

    if (isReversed.get())
        return new ReverseRenderJob (destination, getOriginalFile(), TRANS ("Reversing") + ": " + getName());

    if (warpTime.get())
        return WarpTimeRenderJob::create (*this, destination);

    return {};
}

juce::String WaveAudioClip::getRenderStatusText() const
{
    auto* job = getRenderJob();

    if (job == nullptr)
        return {};

    // A current file that can already be read leaves nothing to wait for, so the text is empty
    // even if a job is still registered.
    const auto file = getAudioFile();

    if (file.hash != 0 && file.getInfo().sampleRate > 0.0)
        return {};

    // Negative progress means that no percentage is known, and the text then ends in dots; 0.426
    // shows as 43%.
    const float p = job->getCurrentTaskProgress();
    const auto word = getClipEffects() != nullptr ? TRANS ("Rendering effects")
                                                  : warpTime.get() ? TRANS ("Warping") : TRANS ("Reversing");

    if (p >= 0.0f)
        return word + ": " + juce::String (juce::roundToInt (p * 100.0f)) + "%";

    return word + "...";
}

std::optional<double> WaveAudioClip::getTimeSignatureStart (const juce::ValueTree& clipState)
{
    return getTimeSignatureStart (clipState, toDouble (clipState[ModelIds::start]));
}

std::optional<double> WaveAudioClip::getTimeSignatureStart (const juce::ValueTree& clipState, double start)
{
    if (! clipState.getParent().hasType (ModelIds::TRACK))
        return {};

    // Written as a negated range test so that a start that is not a number is refused too, since
    // both comparisons are then false. Both ends of the range are accepted.
    if (! (start >= 0.0 && start <= Clip::maximumLength))
        return {};

    return start;
}

void WaveAudioClip::fillTimeSignature (juce::ValueTree& loopInfoState, const TempoSequence& ts, double startTime)
{
    // A missing property reads as 0, so it is treated like one stored as 0.
    const int numerator = loopInfoState[ModelIds::numerator], denominator = loopInfoState[ModelIds::denominator];

    if (numerator != 0 && denominator != 0)
        return;

    if (auto* sig = ts.getTimeSigAt (startTime))
    {
        // Each half is filled by itself, and a value already set is kept: a tree holding 0 over 8
        // in an edit at 3/4 becomes 3 over 8. The writes bypass undo.
        if (numerator == 0)
            loopInfoState.setProperty (ModelIds::numerator, sig->numerator.get(), nullptr);

        if (denominator == 0)
            loopInfoState.setProperty (ModelIds::denominator, sig->denominator.get(), nullptr);
    }
}

void WaveAudioClip::fillLoopInfoFromSource()
{
    CRASH_TRACER;
    const auto held = loopInfo.getBeatsAndSignature();
    const bool needsTimeSignature = held.numerator == 0 || held.denominator == 0;
    double beats = 0.0;

    if (held.numBeats == 0.0)
    {
        // A source without length gives no beats, whatever the tempo: the tempo at the
        // clip's start is looked up only for one that has some.
        if (const double sourceLength = getSourceLength(); sourceLength != 0.0)
        {
            const double bpm = getBeatsPerSecondAtStart() * 60.0;
            // Seconds to minutes, then times beats per minute: 10 seconds at 120 give 20 beats.
            beats = sourceLength / 60.0 * bpm;
        }
    }

    if (! needsTimeSignature && ! (beats > 0.0))
        return;

    // Written into a private copy and taken over in one step: the clip's own object
    // puts a fresh copy of its tree in the clip at each write.
    LoopInfo filled (loopInfo);
    // A ValueTree is a reference to shared data, so what is written through this handle is part of
    // filled when it is assigned below.
    auto filledState = filled.getState();

    if (needsTimeSignature)
        fillTimeSignature (filledState, edit.getTempoSequence(), getStartTime());

    if (beats > 0.0)
        filledState.setProperty (ModelIds::numBeats, beats, nullptr);

    // Reached with nothing changed when the edit has no time signature to offer at the clip's
    // start; assigning anyway would write to the clip's tree for nothing.
    if (filledState.isEquivalentTo (loopInfo.getState()))
        return;

    // What the source tells is no step of the user's: an edit opened with this still
    // to fill must not open with something to undo.
    const LoopInfo::ScopedWritesWithoutUndo withoutUndo (loopInfo);
    loopInfo = filled;
}

void WaveAudioClip::markSourceChanged()
{
    // Cleared before the base class reacts, so that anything it sets off measures the source
    // afresh.
    cachedSourceLength = 0.0;
    AudioClipBase::markSourceChanged();

    if (auto* effects = getClipEffects())
        effects->callListeners ([] (ClipEffects::Listener& l) { l.clipSourceChanged(); });
}

void WaveAudioClip::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    if (tree == state && id == ModelIds::source)
    {
        // Both caches go before the base class is told, so that code it runs sees the new source.
        // A take index of -2 stands for not worked out yet, while -1 is a real answer: no take
        // matches.
        cachedSourceLength = 0.0;
        cachedCurrentTake = -2;
    }
    else if (tree.hasType (ModelIds::TAKE) && id == ModelIds::mediaId)
    {
        // A take's id changing can make it match the source, or stop matching, without the source
        // itself being touched.
        cachedCurrentTake = -2;
    }

    AudioClipBase::valueTreePropertyChanged (tree, id);
}

void WaveAudioClip::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    AudioClipBase::valueTreeChildAdded (parent, child);

    // The child test covers the whole list arriving at once, as when clearing the takes is undone;
    // the parent test covers a single take.
    if (parent.hasType (ModelIds::TAKES) || child.hasType (ModelIds::TAKES))
        cachedCurrentTake = -2;
}

void WaveAudioClip::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    AudioClipBase::valueTreeChildRemoved (parent, child, index);

    if (parent.hasType (ModelIds::TAKES) || child.hasType (ModelIds::TAKES))
        cachedCurrentTake = -2;
}

void WaveAudioClip::valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex)
{
    AudioClipBase::valueTreeChildOrderChanged (parent, oldIndex, newIndex);

    // Moving takes leaves the source as it is but can change the index at which it is found.
    if (parent.hasType (ModelIds::TAKES))
        cachedCurrentTake = -2;
}

void WaveAudioClip::initialise()
{
    AudioClipBase::initialise();

    if (getTakesTree().isValid())
    {
        // An edit loads on a pool thread; the comp manager lives on the message thread.
        callBlocking ([this]
        {
            getCompManager();
            // Off the message thread updateSourceReference hands even a current comp to the base
            // class, so it is run here, where the comp file can be looked up.
            updateSourceReference();
        });
    }
}

void WaveAudioClip::copySettingsFrom (const Clip& other)
{
    // Any other kind of clip is ignored before the base class is called, so not even the common
    // settings are taken from it.
    auto* source = dynamic_cast<const WaveAudioClip*> (&other);

    if (source == nullptr)
        return;

    AudioClipBase::copySettingsFrom (other);

    if (auto takes = getTakesTree(); takes.isValid())
    {
        // Only a clip that already has a takes list gets here; one without does not gain a list.
        // When the other clip has none, the empty tree clears this one's takes. The copy is not
        // undoable.
        takes.copyPropertiesAndChildrenFrom (source->getTakesTree().isValid() ? source->getTakesTree()
                                                                              : juce::ValueTree (ModelIds::TAKES),
                                             nullptr);
        cachedCurrentTake = -2;
    }

    Selectable::changed();
}

void WaveAudioClip::updateSourceReference()
{
    // A clip loading on a pool thread finds its comp file later, on the message thread
    // (see initialise).
    if (isCurrentTakeComp() && juce::MessageManager::existsAndIsCurrentThread())
    {
        if (auto* cm = getCompManager())
        {
            // A hash of 0 means the comp has no file yet, so the source item's file is made empty
            // instead of staying on that of the take played before.
            const auto file = cm->lastCompHash != 0 ? WaveCompManager::getCompFile (*this, cm->lastCompHash).file
                                                    : juce::File();

            // The render and the change message follow only a real change of path; calling this
            // again with the file already in place does neither.
            if (! file.getFullPathName().equalsIgnoreCase (getSourceItemFile().getFullPathName()))
            {
                setSourceItemFile (file);
                cm->triggerCompRender();
                changed();
            }
        }
    }
    else
    {
        AudioClipBase::updateSourceReference();
    }

    // The length and the failure mark belong to the source as it was, so both are cleared before a
    // new render is asked for below.
    cachedSourceLength = 0.0;
    lastRenderFailed = false;

    if (mayMakeFiles())
        startFileTimer();

    if (needsRenderedFile())
        updateSourceFile();
}

//==============================================================================
juce::ValueTree WaveAudioClip::getTakesTree() const
{
    return state.getChildWithName (ModelIds::TAKES);
}

bool WaveAudioClip::usesFile (const AudioFile& f) const
{
    if (AudioClipBase::usesFile (f))
        return true;

    // Looks at compManager directly, because getCompManager would make one, which a const query
    // must not do.
    if (! hasAnyTakes() || compManager == nullptr || compManager->lastCompHash == 0)
        return false;

    return WaveCompManager::getCompFile (*this, compManager->lastCompHash).file.getFullPathName()
             .equalsIgnoreCase (f.file.getFullPathName());
}

WaveCompManager* WaveAudioClip::getCompManager()
{
    CRASH_TRACER;

    if (compManager != nullptr)
        return compManager.get();

    if (! hasAnyTakes())
        return nullptr;

    auto m = CompFactory::getInstance()->getCompManager (*this);
    // The factory's pointer m keeps the manager alive until this member holds its own reference. A
    // manager of another kind casts to null, and the next call asks the factory again.
    compManager = dynamic_cast<WaveCompManager*> (m.get());

    if (compManager != nullptr)
        compManager->initialise();

    return compManager.get();
}

void WaveAudioClip::addTake (ProjectItemID id)
{
    auto* um = &edit.getUndoManager();
    auto takes = state.getOrCreateChildWithName (ModelIds::TAKES, um);
    juce::ValueTree take (ModelIds::TAKE);
    // Set without undo because the take is not in the clip yet; appending it is the undoable step,
    // and undoing that removes it whole. The source is not written, so adding a take does not
    // select it.
    take.setProperty (ModelIds::mediaId, id.toString(), nullptr);
    takes.appendChild (take, um);
}

juce::Array<ProjectItemID> WaveAudioClip::getTakes() const
{
    juce::Array<ProjectItemID> ids;

    // One id per entry, comps included, so that an index here is also an index into the tree and
    // into getTakeDescriptions; unpackTakes relies on that.
    for (auto take : getTakesTree())
        ids.add (ProjectItemID::fromString (take.getProperty (ModelIds::mediaId).toString()));

    return ids;
}

bool WaveAudioClip::hasAnyTakes() const
{
    return getTakesTree().getNumChildren() > 0;
}

int WaveAudioClip::getCurrentTake() const
{
    if (cachedCurrentTake != -2)
        return cachedCurrentTake;

    cachedCurrentTake = -1;
    const auto source = state.getProperty (ModelIds::source).toString();
    auto takes = getTakesTree();

    // Searching from the end lets the last of several matches win: takes A, B, A with source A
    // give 2. With no match the -1 set above stays cached.
    for (int i = takes.getNumChildren(); --i >= 0;)
    {
        if (takes.getChild (i).getProperty (ModelIds::mediaId).toString() == source)
        {
            cachedCurrentTake = i;
            break;
        }
    }

    return cachedCurrentTake;
}

void WaveAudioClip::setCurrentTake (int index)
{
    CRASH_TRACER;
    // Each retry follows a removal or a failed match, and the number of takes limits how many can
    // follow.
    setCurrentTakeAndRetry (index, getTakesTree().getNumChildren());
    edit.restartUndoTransactionTimer();
}

// Selects the take, or removes it if its item is gone and tries the one that slides into its
// place. With takes A and B, A's item missing and another source set, asking for 0 removes A,
// finds B at 0 unselected and calls itself again, which writes B as the source.
void WaveAudioClip::setCurrentTakeAndRetry (int index, int passesLeft)
{
    auto takes = getTakesTree();
    const int numTakes = takes.getNumChildren();

    if (numTakes == 0)
        return;

    index = juce::jlimit (0, numTakes - 1, index);
    auto take = takes.getChild (index);
    const auto mediaText = take.getProperty (ModelIds::mediaId).toString();
    const auto id = ProjectItemID::fromString (mediaText);
    const bool isComp = take.getProperty (ModelIds::isComp, false);
    bool itemExists = false;

    if (auto* pm = ProjectManager::getInstance())
        itemExists = pm->getProjectItem (id) != nullptr;

    auto* um = &edit.getUndoManager();

    if (itemExists || isComp)
    {
        // Choosing the take that already plays writes nothing, so it adds no undoable change.
        if (state.getProperty (ModelIds::source).toString() != mediaText)
            state.setProperty (ModelIds::source, mediaText, um);
    }
    else
    {
        // The take's file is gone from every project: the take goes too.
        takes.removeChild (take, um);
    }

    // Fails when the removed take was the last in the list: asking for index 2 of three leaves
    // two, the search stops and the source stays as it was.
    if (takes.getNumChildren() > index)
    {
        // After a removal the take that moved into the place is tried; two entries naming
        // one item count as selected, so that the search ends.
        const bool selected = getCurrentTake() == index
                               || takes.getChild (index).getProperty (ModelIds::mediaId).toString()
                                    == state.getProperty (ModelIds::source).toString();

        if (! selected && passesLeft > 0)
            setCurrentTakeAndRetry (index, passesLeft - 1);

        // Read from the tree again, since a removal or a retry may have put another take at this
        // index.
        if (takes.getChild (index).getProperty (ModelIds::isComp, false))
            if (auto* cm = getCompManager())
                cm->triggerCompRender();
    }
}

int WaveAudioClip::getNumTakes (bool includeComps) const
{
    if (includeComps)
        return getTakesTree().getNumChildren();

    if (! hasAnyTakes())
        return 0;

    // Comps follow the recorded takes: the count is the index of the first comp.
    auto takes = getTakesTree();

    // Two recorded takes followed by one comp give 2 here, and 3 when comps are included.
    for (int i = 0; i < takes.getNumChildren(); ++i)
        if (takes.getChild (i).getProperty (ModelIds::isComp, false))
            return i;

    return takes.getNumChildren();
}

bool WaveAudioClip::isCurrentTakeComp() const
{
    // With no matching take the index is -1, for which getChild returns an invalid tree and the
    // property falls back to false.
    return hasAnyTakes() && getTakesTree().getChild (getCurrentTake()).getProperty (ModelIds::isComp, false);
}

juce::StringArray WaveAudioClip::getTakeDescriptions() const
{
    juce::StringArray lines;
    auto* pm = ProjectManager::getInstance();
    int numRecorded = 0;
    int number = 0;

    for (auto take : getTakesTree())
    {
        ++number;

        if (take.getProperty (ModelIds::isComp, false))
        {
            // Comps are numbered from 1 after the recorded takes: the third entry after two
            // recorded ones is 3 - 2, so "3. Comp #1".
            lines.add (juce::String (number) + ". " + TRANS("Comp") + " #" + juce::String (number - numRecorded));
            continue;
        }

        ++numRecorded;
        const auto id = ProjectItemID::fromString (take.getProperty (ModelIds::mediaId).toString());
        auto item = pm != nullptr ? pm->getProjectItem (id) : nullptr;

        if (item != nullptr)
            lines.add (juce::String (number) + ". " + item->getName());
        else
            lines.add (juce::String (number) + ". <" + TRANS("Deleted") + ">");
    }

    return lines;
}

void WaveAudioClip::clearTakes()
{
    CRASH_TRACER;
    edit.restartUndoTransactionTimer();

    if (getNumTakes (true) == 0)
        return;

    // The removal can be undone. The manager is dropped with the takes, and getCompManager fetches
    // one again if undo brings them back.
    state.removeChild (getTakesTree(), &edit.getUndoManager());
    compManager = nullptr;
    changed();
}

void WaveAudioClip::deleteAllUnusedTakes (SelectionManager* selectionManager, bool showWarning, bool deleteSourceFiles)
{
    CRASH_TRACER;
    const auto areYouSure = "\n\n" + TRANS("Are you sure you want to do this?");

    if (showWarning && isCurrentTakeComp())
    {
        bool deleteFiles = false;

        if (showDeleteFilesQuestion (TRANS("Flatten Takes"),
                                     TRANS("This will permanently remove all takes in this clip, replacing it with the current comp. This operation can not be undone.")
                                       + areYouSure,
                                     deleteFiles) == 1)
            if (auto* cm = getCompManager())
                cm->flatten (selectionManager, getCurrentTake(), deleteFiles);

        return;
    }

    bool proceed = true;

    if (showWarning)
    {
        bool deleteFiles = false;
        proceed = showDeleteFilesQuestion (TRANS("Delete Unused Takes"),
                                           TRANS("This will permanently delete all wave files that are listed as takes in this clip, apart from the ones currently being used.")
                                             + areYouSure,
                                           deleteFiles) == 1;
        // The answer to the question replaces the caller's deleteSourceFiles, which therefore
        // counts only when no warning is shown.
        deleteSourceFiles = deleteFiles;
    }

    if (proceed)
    {
        // A separate list of ids, so removing entries from the tree in the loop does not disturb
        // the iteration.
        const auto ids = getTakes();
        Project::Ptr project;

        if (auto* pm = ProjectManager::getInstance())
        {
            // The lock covers just the lookup; the reference held in project keeps it alive
            // afterwards. If no project is found, the takes are left alone.
            const juce::ScopedLock sl (pm->lock);
            project = pm->findProjectWithId (edit.getProjectID());
        }

        if (project != nullptr)
        {
            auto* um = &edit.getUndoManager();
            const auto clipTracks = edit.getTracksOfType<ClipTrack>();
            bool anyDeleteFailed = false;

            for (int i = ids.size(); --i >= 0;)
            {
                const auto id = ids.getReference (i);
                bool inUse = false;

                for (auto* t : clipTracks)
                {
                    const auto& clips = t->getClips();

                    for (int j = clips.size(); --j >= 0 && ! inUse;)
                    {
                        auto* c = clips.getUnchecked (j);

                        // The source test includes this clip, so the item it plays is kept. The
                        // takes test leaves this clip out, or each of its own takes would count as
                        // used. With takes A, B, C and B playing, only A and C can go, and only if
                        // no other clip in the edit uses them.
                        if (c->sourceId.get() == id)
                            inUse = true;
                        else if (auto* w = dynamic_cast<WaveAudioClip*> (c); w != nullptr && w != this)
                            inUse = w->getTakes().contains (id);
                    }

                    if (inUse)
                        break;
                }

                if (inUse)
                    continue;

                // An item the project does not hold needs no deleting and goes straight on to the
                // removal of its entry; a failed deletion is noted and reported once at the end.
                if (deleteSourceFiles && project->getProjectItemForID (id) != nullptr
                     && ! project->removeProjectItem (id, true))
                {
                    anyDeleteFailed = true;
                    continue;
                }

                auto takes = getTakesTree();

                for (int k = 0; k < takes.getNumChildren(); ++k)
                {
                    // One entry is removed per pass; an id listed twice is also twice in ids, so
                    // its second entry gets a pass of its own.
                    if (takes.getChild (k).getProperty (ModelIds::mediaId).toString() == id.toString())
                    {
                        takes.removeChild (k, um);
                        break;
                    }
                }
            }

            // Entries skipped above leave the list here too, while their files stay and the clip
            // keeps its source.
            clearTakes();

            if (anyDeleteFailed)
                showWarningMessageBox (TRANS("Delete Unused Takes"), TRANS("Some of the wave files couldn't be deleted"));
        }
    }

    if (! hasAnyTakes())
        compManager = nullptr;
}

juce::ReferenceCountedArray<Clip> WaveAudioClip::unpackTakes (bool toNewTracks)
{
    CRASH_TRACER;
    juce::ReferenceCountedArray<Clip> result;

    if (track == nullptr)
        return result;

    const bool wasShowingTakes = isShowingTakes();

    if (wasShowingTakes)
        setShowingTakes (false);

    // The new clips start from this copy of the settings without the takes list. Removing the list
    // from the copy needs no undo, as the copy belongs to no edit.
    auto stripped = state.createCopy();

    if (auto t = stripped.getChildWithName (ModelIds::TAKES); t.isValid())
        stripped.removeChild (t, nullptr);

    int position = track->getIndexInEditTrackList();
    juce::Array<Track*> allTracks;
    edit.findAllTracks (allTracks, true);
    Track* previous = track;
    const auto names = getTakeDescriptions();
    const auto ids = getTakes();
    auto takes = getTakesTree();

    for (int i = 0; i < takes.getNumChildren(); ++i)
    {
        if (takes.getChild (i).getProperty (ModelIds::isComp, false))
            continue;

        // Advances for recorded takes only, so comps leave no gaps: from a clip on track index 4,
        // two takes ask for positions 5 and 6.
        ++position;
        auto* target = getTrackForUnpackedTake (edit, allTracks, position, toNewTracks, *previous);

        if (target == nullptr)
            break;

        // Each clip gets its own copy of the tree, so that later changes to one do not reach the
        // others.
        if (auto* c = insertNewClip (*target, edit.createNewItemID(), names[i], type, ids[i], false,
                                     getStartTime(), getLength(), getOffset(), false, stripped.createCopy()))
            result.add (c);

        previous = target;
    }

    if (wasShowingTakes)
        setShowingTakes (true);

    return result;
}

void WaveAudioClip::collectReferencedItems (juce::Array<ProjectItemID>& ids, juce::Array<double>& starts,
                                            juce::Array<double>& lengths)
{
    if (! hasAnyTakes())
    {
        AudioClipBase::collectReferencedItems (ids, starts, lengths);
        return;
    }

    // Every take may become the one that plays, so each is used as a whole.
    for (auto id : getTakes())
    {
        const auto info = AudioFile (id).getInfo();
        ids.add (id);
        starts.add (0.0);
        // An unreadable file adds a length of 0 instead of being skipped, which keeps the three
        // arrays in step.
        lengths.add (info.sampleRate > 0.0 ? (double) info.lengthInSamples / info.sampleRate : 0.0);
    }
}

void WaveAudioClip::replaceReferencedItem (int index, const ProjectItemID& newId, double newStartTime)
{
    CRASH_TRACER;

    if (! hasAnyTakes())
    {
        AudioClipBase::replaceReferencedItem (index, newId, newStartTime);
        return;
    }

    auto takes = getTakesTree();
    // An index outside the list gives an invalid tree, and nothing is changed.
    auto take = takes.getChild (index);

    if (! take.isValid())
        return;

    auto* um = &edit.getUndoManager();

    // Done before the take's own id changes: the current take is recognised by its id matching the
    // source, and after that change the match would be lost.
    if (index == getCurrentTake())
        state.setProperty (ModelIds::source, newId.toString(), um);

    take.setProperty (ModelIds::mediaId, newId.toString(), um);

    // The takes share the clip's one offset, so only the first moves it; doing so for each take
    // would shift the clip several times.
    if (index == 0)
    {
        // Turns source time into clip time: a new start of 3 seconds at a speed ratio of 1.5 is a
        // shift of 2.
        const double shift = newStartTime / getSpeedRatio();

        if (isLooping())
        {
            if (shift != 0.0)
                loopStart = loopStart.get() - shift;
        }
        else
        {
            // With a shift of 2 an offset of 5 becomes 3, and an offset of 1 stops at 0 instead of
            // going negative. Start and length stay as they are.
            setPosition (getStartTime(), getLength(), std::max (0.0, getOffset() - shift));
        }
    }
}

} // namespace quorvelle_engine
