/*
 * Lets a clip play another edit by having that edit rendered to an audio file. A new source id
 * leads, through an asynchronous refresh, to updateSourceReference, which looks the edit up,
 * listens to it and to the edits nested in it, and derives wave and loop info from it.
 * generateHash then mixes the state of those edits with the render options and the reversed flag,
 * and the result identifies the render file, so it has to be current before a file is looked for.
 * createRenderJob supplies the job for that file. The functions at the end copy a project item
 * under a new name.
 */
#include "quorvelle_EditClip.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/export/quorvelle_EditRenderJob.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>

#include <optional>

namespace quorvelle_engine
{

namespace
{
    /** The hash of a reversed clip differs from the forward one by this. */
    constexpr juce::int64 reversedHashBits = 768;

    /** A source edit of no length still gets a clip this long. */
    constexpr double lengthWithoutSource = 5.0;

    bool isEditFile (const juce::File& f)
    {
        return f.hasFileExtension (".quorvelleedit") || f.hasFileExtension (".qvledit");
    }
}

//==============================================================================
EditClip::EditClip (const juce::ValueTree& v, ProjectItemID itemID, ProjectItemID sourceID, ClipTrack& targetTrack)
    : AudioClipBase (v, itemID, Type::edit, targetTrack)
{
    auto* um = &edit.getUndoManager();
    copyColour.referTo (state, ModelIds::copyColour, um, false);
    trimToMarker.referTo (state, ModelIds::trimToMarker, um, false);
    renderEnabled.referTo (state, ModelIds::renderEnabled, um, true);

    sourceIdUpdater = std::make_unique<SourceIdUpdater> (*this);
    waveInfo = getAudioFile().getInfo();
    // Assigned last, when the updater that updateSourceReference queues its work on already
    // exists.
    sourceId = sourceID;
}

EditClip::~EditClip()
{
    // Taken off first, so that no referenced edit can call back into a clip that is being torn
    // down.
    for (auto* e : referencedEdits)
        e->removeListener (this);

    notifyListenersOfDeletion();
    sourceIdUpdater->cancelPendingUpdate();
    renderOptions.reset();
    sourceIdUpdater.reset();
}

//==============================================================================
juce::String EditClip::getSelectableDescription()
{
    return TRANS("Edit Clip") + " - \"" + getName() + "\"";
}

void EditClip::changed()
{
    generateHash();
    AudioClipBase::changed();
}

void EditClip::initialise()
{
    CRASH_TRACER;
    // Until the options exist, needsRenderedFile is false, generateHash leaves them out and
    // updateSourceReference does no more than queue itself again.
    renderOptions = std::make_unique<RenderOptions> (state, &edit.getUndoManager());

    if (renderOptions->type.get() != (int) RenderOptions::editClip)
        renderOptions->type = (int) RenderOptions::editClip;

    renderOptions->getHash();
    madeWhileLoading = edit.isLoadInProgress;
    AudioClipBase::initialise();

    // Without a rendered file there is no usable sample rate or length, so both are worked out
    // from the render options instead.
    if (waveInfo.sampleRate <= 0.0 || waveInfo.lengthInSamples <= 0)
    {
        updateWaveInfoFromRenderOptions();
        updateLoopInfoFromSource (false, &edit.getUndoManager());
    }

    if (! renderEnabled.get())
        stopFileTimerForGood();

    sourceIdUpdater->triggerAsyncUpdate();
}

void EditClip::runPendingSourceRefresh()
{
    // Runs a queued refresh at once, on the message thread, and does nothing when none is queued.
    if (sourceIdUpdater != nullptr)
        sourceIdUpdater->handleUpdateNowIfNeeded();
}

//==============================================================================
XmlEdit::Ptr EditClip::findXmlEdit (ProjectItemID id)
{
    // Null for an invalid id, an unknown item or when there is no project manager. A non-null
    // result may still have no readable XML, which callers test with getXml.
    if (! id.isValid())
        return {};

    if (auto* pm = ProjectManager::getInstance())
        if (auto item = pm->getProjectItem (id))
            return XmlEdit::getFor (item->getSourceFile(), item->getLengthInSeconds());

    return {};
}

void EditClip::getNestedEditObjects (XmlEdit& e, juce::ReferenceCountedArray<XmlEdit>& list)
{
    CRASH_TRACER;

    // The edit is listed before its children are visited, so edits that contain each other (A
    // holds B, B holds A) end the recursion here, and one reached by two paths is listed once.
    if (list.contains (&e))
        return;

    list.add (&e);

    for (auto id : e.nestedEdits)
        if (auto nested = findXmlEdit (id))
            getNestedEditObjects (*nested, list);
}

void EditClip::updateSourceReference()
{
    CRASH_TRACER;

    // The clip's first stage of initialisation asks for this too; the refresh proper
    // waits for the message loop, when the clip is fully set up.
    if (! initialised || renderOptions == nullptr)
    {
        if (sourceIdUpdater != nullptr)
            sourceIdUpdater->triggerAsyncUpdate();

        return;
    }

    // The writes and the changed() call below can lead back here. A nested call is dropped, not
    // queued; the guard clears the flag on every way out.
    if (updating)
        return;

    const juce::ScopedValueSetter<bool> guard (updating, true);
    const auto id = sourceId.get();

    // Also ends the refresh of a clip that never had a source, as both ids are then invalid.
    if (id == lastSourceId)
        return;

    // The refresh runs after loading has finished, so a clip that came with the edit is
    // known by having been set up while the edit loaded: it keeps the tracks it chose,
    // unless it never chose any.
    const bool firstSource = ! lastSourceId.isValid()
                              && (! madeWhileLoading || ! state.hasProperty (ModelIds::renderTracks));

    // The first reference of a clip just made (added to an open edit, or loaded) only
    // takes in what its source tells: no step of the user's, so the user's next undo
    // takes the clip itself away. Its writes stay in the clip's tree, which an undo and
    // redo of the adding take out and put back whole. A later change of source is the
    // user's, and what follows from it is undone with it.
    auto* um = lastSourceId.isValid() ? &edit.getUndoManager() : nullptr;
    lastSourceId = id;
    sourceEdit = findXmlEdit (id);

    const bool sourceMissing = sourceEdit == nullptr || sourceEdit->getXml() == nullptr;

    if (sourceMissing)
    {
        if (id.isValid())
            writeErrorLine ("The source edit " + id.toString() + " of the edit clip \"" + getName() + "\" "
                              + (sourceEdit == nullptr ? "is not in any open project" : "could not be read: " + sourceEdit->file.getFullPathName()));

        // The render of the previous source must not go on playing under the new id. Clearing the
        // source on purpose comes here too, but logs nothing because its id is invalid.
        dropRenderJob();
        setCurrentSourceFile ({});
    }

    if (firstSource)
    {
        // A first source starts with all the tracks it lists selected, or with none when the edit
        // was not found.
        const auto tracks = sourceEdit != nullptr ? trackIdsToString (sourceEdit->trackIDs) : juce::String();

        if (renderOptions->tracksText.get() != tracks)
            renderOptions->tracksText.setValue (tracks, um);
    }

    // The order matters: the hash reads the referenced edits, the loop info reads the wave info
    // for its tempo, and the render file is found by the hash. The clip's length is left alone
    // until the second loop info pass at the end.
    updateReferencedEdits();
    updateWaveInfoFromRenderOptions();
    updateLoopInfoFromSource (false, um);
    generateHash();

    if (! sourceMissing)
        updateSourceFile();

    changed();
    updateLoopInfoFromSource (true, um);
}

void EditClip::updateReferencedEdits()
{
    CRASH_TRACER;
    // Brings the set of edits listened to in line with those now reachable from the source. With
    // no source the new list is empty, so every listener is taken off.
    juce::ReferenceCountedArray<XmlEdit> nested;

    if (sourceEdit != nullptr)
        getNestedEditObjects (*sourceEdit, nested);

    juce::ReferenceCountedArray<XmlEdit> added, gone;

    for (int i = nested.size(); --i >= 0;)
    {
        auto* e = nested.getObjectPointerUnchecked (i);

        if (! referencedEdits.contains (e))
        {
            referencedEdits.add (e);
            added.add (e);
        }
    }

    // Runs backwards so that removing an entry does not shift those still to be looked at.
    for (int i = referencedEdits.size(); --i >= 0;)
    {
        auto* e = referencedEdits.getObjectPointerUnchecked (i);

        if (! nested.contains (e))
        {
            // Added before the removal: this reference keeps the edit alive until its listener has
            // been taken off below.
            gone.add (e);
            referencedEdits.remove (i);
        }
    }

    for (auto* e : gone)
        e->removeListener (this);

    for (auto* e : added)
        e->addListener (this);
}

juce::int64 EditClip::generateHash()
{
    CRASH_TRACER;
    // Combined by exclusive or, so the order of the referenced edits makes no difference.
    // Reversing flips fixed bits: a hash of 5 becomes 773, and reversing again gives 5.
    juce::int64 h = 0;

    for (auto* e : referencedEdits)
        h ^= e->lastSignificantChange;

    if (renderOptions != nullptr)
        h ^= renderOptions->getHash();

    if (isReversed.get())
        h ^= reversedHashBits;

    // A failed render counts only for the hash it was made for, so a new hash may be tried again.
    // Edits with the not-live role start no timer for it.
    if (h != hash)
    {
        lastRenderFailed = false;

        if ((edit.getRole() & Edit::roleNotLiveEdit) == 0)
            startFileTimer();
    }

    hash = h;
    return hash;
}

void EditClip::referencedEditChanged()
{
    // The changed edit may now contain other edits than before, so the set is rebuilt before the
    // hash is taken from it.
    updateReferencedEdits();
    generateHash();
}

//==============================================================================
void EditClip::updateWaveInfoFromRenderOptions()
{
    if (renderOptions == nullptr)
        return;

    const auto sourceLength = getSourceLength();
    const double seconds = sourceLength > 0.0 ? sourceLength : lengthWithoutSource;

    waveInfo.bitsPerSample = renderOptions->bitDepth.get();
    waveInfo.sampleRate = (double) renderOptions->sampleRate.get();
    waveInfo.numChannels = renderOptions->stereo.get() ? 2 : 1;
    waveInfo.lengthInSamples = (juce::int64) (waveInfo.sampleRate * seconds);
}

void EditClip::updateLoopInfoFromSource (bool adjustLength, juce::UndoManager* um)
{
    CRASH_TRACER;

    // A missing or unreadable source leaves the clip's loop info and length as they were.
    if (sourceEdit == nullptr || sourceEdit->getXml() == nullptr)
        return;

    const LoopInfo::ScopedLock sl (loopInfo.getLock());
    // Lives to the end of the function, so with a null undo manager none of the loop info writes
    // below can be undone. Being declared after the lock, it ends while the lock is still held.
    std::optional<LoopInfo::ScopedWritesWithoutUndo> withoutUndo;

    if (um == nullptr)
        withoutUndo.emplace (loopInfo);

    auto& ts = edit.getTempoSequence();
    const double sourceTempo = sourceEdit->tempo;
    const double sourceLength = getSourceLength();
    double beats = 1.0;

    if (sourceTempo > 0.0)
    {
        // A source of 8 s at 120 bpm has 16 beats.
        beats = sourceTempo * sourceLength / 60.0;
        loopInfo.setDouble (ModelIds::numBeats, beats);
        loopInfo.setBpm (sourceTempo, waveInfo);
    }

    if (sourceEdit->timeSigNumerator > 0 && sourceEdit->timeSigDenominator > 0)
    {
        loopInfo.setInt (ModelIds::numerator, sourceEdit->timeSigNumerator);
        loopInfo.setInt (ModelIds::denominator, sourceEdit->timeSigDenominator);
    }

    // Neither the source nor the loop info has a full time signature, so the one in force at the
    // clip's start in this edit is used.
    if (loopInfo.getNumerator() == 0 || loopInfo.getDenominator() == 0)
    {
        if (auto* sig = ts.getTimeSigAt (getStartTime()))
        {
            loopInfo.setInt (ModelIds::numerator, sig->numerator.get());
            loopInfo.setInt (ModelIds::denominator, sig->denominator.get());
        }
    }

    const double hostBpm = getBeatsPerSecondAtStart() * 60.0;

    // Without a beat count, the clip's present length is measured at the tempo of this edit: 6 s
    // at 100 bpm make 10 beats.
    if (loopInfo.getNumBeats() == 0.0)
        loopInfo.setDouble (ModelIds::numBeats, getLength() * hostBpm / 60.0);

    if (! adjustLength)
        return;

    if (loopInfo.getNumerator() != 0 || loopInfo.getDenominator() != 0 || loopInfo.getNumBeats() != 0.0)
    {
        const double sourceBpm = sourceTempo != 0.0 ? sourceTempo : loopInfo.getBeatsPerSecond (waveInfo) * 60.0;

        // Keeps the number of beats, not the seconds: 8 s at 120 bpm in an edit at 100 bpm become
        // 9.6 s, still 16 beats. The result is cut so that the clip ends no later than
        // maximumLength. A source tempo of 400 or more, or a tempo of zero on either side, leaves
        // the length unchanged.
        if (sourceBpm < 400.0 && hostBpm > 0.0 && sourceBpm > 0.0)
        {
            auto newLength = sourceLength * sourceBpm / hostBpm;
            newLength = newLength < 0.0 ? 0.0 : juce::jmin (newLength, maximumLength - getStartTime());

            // Only the length changes (the start already leaves room for it).
            if (newLength != length.get())
                length.setValue (newLength, um);
        }

        loopInfo.setDouble (ModelIds::numBeats, beats);

        if (! autoTempo.get())
            autoTempo.setValue (true, um);
    }

    // A pitch of zero or less leaves the root note as it is.
    if (sourceEdit->pitch > 0)
        loopInfo.setInt (ModelIds::rootNote, sourceEdit->pitch);
}

void EditClip::fillLoopInfoFromSource()
{
    // Loop info with any of these values set is left alone. Filling it in also fits the clip's
    // length to the tempo and turns autoTempo on.
    if (loopInfo.getNumerator() == 0 && loopInfo.getDenominator() == 0 && loopInfo.getNumBeats() == 0.0)
    {
        // Read from the source edit, not the user's step: nothing to undo for it.
        updateLoopInfoFromSource (true, nullptr);
    }
}

//==============================================================================
void EditClip::copySettingsFrom (const Clip& other)
{
    AudioClipBase::copySettingsFrom (other);

    if (auto* e = dynamic_cast<const EditClip*> (&other))
    {
        // The null undo manager keeps these writes out of the undo history, although the values
        // are otherwise bound to it.
        for (auto [mine, theirs] : { std::pair (&copyColour, &e->copyColour),
                                     std::pair (&trimToMarker, &e->trimToMarker),
                                     std::pair (&renderEnabled, &e->renderEnabled) })
            if (mine->get() != theirs->get())
                mine->setValue (theirs->get(), nullptr);
    }
}

void EditClip::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    // The base is not told of this change; renderEnabledChanged calls changed() itself.
    if (tree == state && id == ModelIds::renderEnabled)
    {
        renderEnabledChanged();
        return;
    }

    // A reversed clip renders another file: the hash has to follow before the base
    // looks for the render.
    if (tree == state && id == ModelIds::isReversed)
    {
        // The cached value listens to the same tree and may be told after this clip, so it is read
        // afresh before the hash uses it.
        isReversed.forceUpdateOfCachedValue();
        generateHash();
    }

    AudioClipBase::valueTreePropertyChanged (tree, id);
}

void EditClip::renderEnabledChanged()
{
    renderEnabled.forceUpdateOfCachedValue();
    const bool enabled = renderEnabled.get();

    stopFileTimerForGood();
    proxyAllowed = enabled;
    changed();

    if (enabled)
    {
        updateSourceFile();
        return;
    }

    // The local reference keeps the job alive after the clip has dropped its own.
    if (RenderManager::Job::Ptr job = getRenderJob())
    {
        // Switched off, the clip wants no render: it lets go of the job before stopping
        // it, so that the stop is not taken for a failed render. Clips that share the job
        // hear that it ended unfinished.
        dropRenderJob();
        job->signalJobShouldExit();

        if (! job->isFinished())
            job->sendCompletionMessages (false);
    }
}

//==============================================================================
double EditClip::getSourceLength() const
{
    return sourceEdit != nullptr ? sourceEdit->length : 0.0;
}

AudioFile EditClip::getAudioFile() const
{
    auto f = AudioClipBase::getAudioFile();

    // The base can answer with the source edit's own file, which holds no audio to play, so
    // callers get an empty file instead.
    if (isEditFile (f.file))
        return {};

    return f;
}

juce::File EditClip::getOriginalFile() const
{
    return sourceEdit != nullptr ? sourceEdit->file : juce::File();
}

bool EditClip::needsRenderedFile() const
{
    return renderEnabled.get() && sourceEdit != nullptr && renderOptions != nullptr && getSourceLength() > 0.0;
}

bool EditClip::usesFile (const AudioFile& f) const
{
    if (AudioClipBase::usesFile (f))
        return true;

    // The render file of the current hash counts as in use even while the clip does not play it
    // yet.
    return f.hash == getRenderFileForClip (edit.getTempDirectory (false), hash).hash;
}

RenderManager::Job::Ptr EditClip::createRenderJob (const AudioFile& file)
{
    CRASH_TRACER;

    // Clips that need the same file share one job.
    if (auto existing = RenderManager::getInstance()->findJob (file.hash))
        return existing;

    if (sourceEdit == nullptr)
        return {};

    // The job gets options on a deep copy of the clip's state, so later changes to the clip do not
    // reach a render already set up.
    auto options = std::make_unique<RenderOptions> (state.createCopy(), nullptr);
    return EditRenderJob::createForEditClip (file, std::move (options), sourceId.get(), isReversed.get(),
                                             TRANS("Creating Edit Clip") + ": " + getName());
}

void EditClip::markSourceChanged()
{
    updateWaveInfoFromRenderOptions();
    // Passing false means that a changed source refreshes the loop info without resizing the clip.
    updateLoopInfoFromSource (false, &edit.getUndoManager());
    AudioClipBase::markSourceChanged();
}

juce::String EditClip::getRenderStatusText() const
{
    auto* job = getRenderJob();

    if (job == nullptr)
        return {};

    const auto current = AudioClipBase::getAudioFile().file;

    if (current.existsAsFile())
        return {};

    // Progress above zero is shown as a percentage, 0.42 as 42%. Before that the job counts as
    // waiting, and the text below gives the number of running jobs instead.
    if (const auto p = const_cast<RenderManager::Job*> (job)->getCurrentTaskProgress(); p > 0.0f)
        return TRANS("Rendering Edit: ") + juce::String (juce::roundToInt (p * 100.0f)) + "%";

    auto text = TRANS("Rendering referenced Edits") + "...";

    if (const auto n = RenderManager::getInstance()->getNumRunningJobs(); n > 0)
        text << " (" << n << " " << TRANS("remaining") << ")";

    return text;
}

juce::String EditClip::getClipStatusText() const
{
    // The first obstacle found is the one reported; an empty text means that none of the three
    // applies.
    if (! sourceId.get().isValid())
        return TRANS("No source set");

    if (renderOptions == nullptr || renderOptions->getTrackIds().isEmpty())
        return TRANS("No tracks selected to render");

    if (renderEnabled.get())
        return {};

    return TRANS("Rendering disabled");
}

//==============================================================================
void EditClip::setTracksToRender (const juce::Array<ProjectItemID>& ids)
{
    if (renderOptions == nullptr)
        return;

    const auto text = trackIdsToString (ids);

    if (renderOptions->tracksText.get() != text)
        renderOptions->tracksText = text;

    // Different tracks mean a different render file, and the new hash starts the timer for it.
    generateHash();
}

ProjectItem::Ptr EditClip::createUniqueCopyOfSource()
{
    // The copy is only returned; the clip keeps its present source. Null when the source is not a
    // known project item.
    if (auto* pm = ProjectManager::getInstance())
        if (auto item = pm->getProjectItem (sourceId.get()))
            return createCopyOfProjectItem (*item);

    return {};
}

//==============================================================================
namespace
{
    /** The name without a trailing copy number such as " (3)". */
    juce::String withoutCopyNumber (juce::String name)
    {
        static const juce::String numberChars ("0123456789()");
        // "Copy of Drums(2)" becomes "Copy of Drums", while "Take 12" stays whole because without
        // a bracket the entire name is tested. At least one character is left.
        const auto tail = name.containsChar ('(') ? name.fromLastOccurrenceOf ("(", false, false) : name;

        if (tail.containsOnly (numberChars) && name.containsAnyOf (numberChars))
            while (name.length() > 1 && numberChars.containsChar (name.getLastCharacter()))
                name = name.dropLastCharacters (1);

        return name;
    }

    bool projectHasItemNamed (Project& project, const juce::String& name)
    {
        juce::Array<ProjectItemID> ids;
        project.getAllProjectItemIDs (ids);

        for (auto id : ids)
            if (auto item = project.getProjectItemForID (id))
                if (item->getName().equalsIgnoreCase (name))
                    return true;

        return false;
    }
}

ProjectItem::Ptr createCopyOfProjectItem (ProjectItem& item)
{
    CRASH_TRACER;
    // The lock covers only the search; the counted reference keeps the project alive after it is
    // released.
    Project::Ptr project;

    if (auto* pm = ProjectManager::getInstance())
    {
        const juce::ScopedLock sl (pm->lock);
        project = pm->findProjectWithId (item.getID().getProjectID());
    }

    if (project == nullptr)
        return {};

    // The old copy number goes first and the prefix is not repeated, so copying "Copy of Drums(2)"
    // tries "Copy of Drums" and, while names are taken, "Copy of Drums(2)", "Copy of Drums(3)" and
    // so on.
    auto name = withoutCopyNumber (item.getName().trim());
    const auto prefix = TRANS("Copy of ");

    if (! name.startsWithIgnoreCase (prefix))
        name = prefix + name;

    auto uniqueName = name;

    for (int d = 2; projectHasItemNamed (*project, uniqueName); ++d)
        uniqueName = name + "(" + juce::String (d) + ")";

    const auto file = item.getSourceFile();
    auto extension = file.getFileExtension();

    // A file without an extension gets the first one of the format that recognises it, or stays
    // without when none does.
    if (extension.isEmpty())
        if (auto* formats = AudioFileFormatManager::getInstance())
            if (auto* format = formats->findFormatForFile (file))
                extension = format->getFileExtensions()[0];

    const auto newFile = file.getParentDirectory().getNonexistentChildFile (file.getFileNameWithoutExtension(), extension, false);

    // Tested before the file is copied, so that a refused copy leaves no stray file on disk.
    if (project->isReadOnly())
    {
        showBubbleMessageError (TRANS("Can't create a new item because this project is read-only"));
        return {};
    }

    if (! file.copyFileTo (newFile))
        return {};

    return project->createNewItem (newFile, item.getType(), uniqueName, item.getDescription(), item.getCategory(), true);
}

} // namespace quorvelle_engine
