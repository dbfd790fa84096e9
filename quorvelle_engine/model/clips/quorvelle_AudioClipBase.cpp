/*
 * Keeps an audio clip's settings in its state tree, works out which file the clip plays and builds
 * its chain of audio nodes. Setters write properties, and valueTreePropertyChanged does the
 * follow-up work, so undo takes the same path as a setter. changed() drops derived data and
 * restarts the file timer, whose callback first sees to the render of a reversed, warped or
 * effect-laden clip and then calls updateProxy. createAudioNode plays a finished file, a live
 * stretcher or nothing, and adds plug-ins and fades. File references are guarded by
 * sourceFileLock; crossfade and loop information updates wait in AsyncFunctions until the edit has
 * loaded.
 */
#include "quorvelle_AudioClipBase.h"
#include "quorvelle_WarpTimeManager.h"
#include "quorvelle_WaveAudioClip.h"
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditFileFormat.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_PitchSequence.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_WaveAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_FadeInOutAudioNode.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipEffects.h>
#include <quorvelle_engine/utilities/quorvelle_MessageThreadCallback.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_SubSampleWaveAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_SpeedRampAudioNode.h>
#include <quorvelle_engine/plugins/ara/quorvelle_MelodyneFileReader.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>

namespace quorvelle_engine
{

namespace
{
    // The wait between a change to the clip and the look at its files. Each further change starts
    // the wait again, so a dragged control leads to one look after it comes to rest.
    constexpr int fileTimerIntervalMs = 600;

    /** The text form of the professional stretch options, normalised: any text that is
        not a version-1 form of five tokens reads as the defaults.
    */
    juce::String normaliseStretchOptions (const juce::String& text)
    {
        // What unreadable text turns into: three switches that are off and the number 64, written
        // out as "1/0/0/0/64". The constructor uses the same text as the property's default, so
        // the two must stay equal.
        int values[4] = { 0, 0, 0, 64 };

        if (text.startsWith ("1/"))
        {
            // The leading "1" is a token too, hence five tokens for four values. "1/1/0/5/32"
            // gives the switches 1, 0, 1 (5 becomes 1) and the number 32, so the result is
            // "1/1/0/1/32"; "1/1/0/5" has four tokens and gives the defaults.
            auto tokens = juce::StringArray::fromTokens (text, "/", {});

            if (tokens.size() == 5)
            {
                for (int i = 0; i < 3; ++i)
                    values[i] = tokens[i + 1].getIntValue() != 0 ? 1 : 0;

                values[3] = tokens[4].getIntValue();
            }
        }

        // getRenderHash hashes this form, so two texts that mean the same options lead to the same
        // proxy file.
        return juce::String::formatted ("1/%d/%d/%d/%d", values[0], values[1], values[2], values[3]);
    }

    // The result goes into the names of proxy files by way of getRenderHash. Another hash function
    // here would give existing proxies new names, and they would be made again.
    juce::int64 hashText (const juce::String& text) noexcept
    {
        return AudioFile::hashPath (text);
    }

    // Compares before writing, so that setting an unchanged value causes no change to the tree and
    // no undo step. A property that is absent reads as its default; setting that default leaves it
    // absent.
    template <typename Type>
    void setIfDifferent (CachedProperty<Type>& value, const Type& newValue)
    {
        if (value.get() != newValue)
            value = newValue;
    }

    // While undo or redo runs, the history itself puts back each property it recorded. Code that
    // derives one property from another asks here first, so that it does not alter values that are
    // being restored.
    bool isPerformingUndo (Edit& edit)
    {
        return edit.getUndoManager().isPerformingUndoRedo();
    }
}

//==============================================================================
void AudioClipBase::AsyncFunctions::schedule (int id)
{
    // An id serves as an index into the pending flags, so one outside the array is dropped here.
    if (id < 0 || id >= (int) std::size (pending))
        return;

    // A flag rather than a queue: requests for one id that arrive before the message is handled
    // end in a single call.
    pending[id] = true;
    triggerAsyncUpdate();
}

void AudioClipBase::scheduleAsyncFunction (int id)
{
    // Made at the first request, so a clip that never defers anything carries no updater.
    if (asyncFunctions == nullptr)
        asyncFunctions = std::make_unique<AsyncFunctions> (*this);

    asyncFunctions->schedule (id);
}

// Runs the functions whose flags are set, on the message thread. Id 0 recomputes this clip's
// automatic crossfades, 1 those of its neighbours too, and 2 fills the loop information from the
// source.
void AudioClipBase::AsyncFunctions::handleAsyncUpdate()
{
    // During loading the neighbours and the source may not be there yet. The flags stay set, and a
    // 10 ms timer asks again until loading is over.
    if (clip.edit.isLoadInProgress)
    {
        if (! isTimerRunning())
            startTimer (10);

        return;
    }

    stopTimer();

    for (int id = 0; id < (int) std::size (pending); ++id)
    {
        if (! pending[id])
            continue;

        // Cleared before the call, so that a request made by the called function is kept. For a
        // higher id it is met later in this loop, for the same or a lower one by the update that
        // schedule() has triggered.
        pending[id] = false;

        switch (id)
        {
            case 0:  clip.updateAutoCrossfades (false); break;
            case 1:  clip.updateAutoCrossfades (true); break;
            case 2:  clip.fillLoopInfoFromSource(); break;
            default: break;
        }
    }
}

void AudioClipBase::AsyncFunctions::timerCallback()
{
    // Calls the handler directly, without another message; the handler stops this timer before it
    // does the work.
    if (! clip.edit.isLoadInProgress)
        handleAsyncUpdate();
}

//==============================================================================
juce::ValueTree AudioClipBase::getInitialLoopInfoState (Type t)
{
    // Gives one of three trees: the clip's own child, the edit's defaults for a wave clip being
    // loaded without one, or an invalid tree. The constructor tells them apart by whether the tree
    // is valid and whether it has a parent.
    auto v = state.getChildWithName (ModelIds::LOOPINFO);

    // The clip's start is read (and brought into range, in its tree too) by then.
    if (! v.isValid() && t == Type::wave && edit.isLoadInProgress)
        return edit.getWaveClipLoopInfoDefaultsOnLoad (WaveAudioClip::getTimeSignatureStart (state, start.get()));

    return v;
}

// Puts loop information that has so far existed outside the clip's tree into it, at the place
// remembered for it or else at the end. With the undo manager set to null the change is still
// made, but leaves no undo step.
void AudioClipBase::placeLoopInfoState (const juce::ValueTree& newState, juce::UndoManager* um)
{
    // An undo manager refuses new actions (and so the change) while it undoes or redoes,
    // and a loading edit's changes are no steps of the user's.
    if (edit.isLoadInProgress || (um != nullptr && um->isPerformingUndoRedo()))
        um = nullptr;

    const int index = unmadeLoopInfo.isUnmade() ? unmadeLoopInfo.getIndexIn (state.getNumChildren())
                                                : state.getNumChildren();
    // Follows the reading of the index, which depends on the unmade state, and comes before
    // addChild, which calls valueTreeChildAdded at once. There, a state still marked unmade could
    // take the new child for an unrelated sibling.
    unmadeLoopInfo.made();
    state.addChild (newState, index, um);
}

// Completes a copy of the clip's state with the loop information that the clip reads but has not
// written to its own tree. A copy that already has such a child is left alone, so none appears
// twice.
void AudioClipBase::addUnmadeChildrenTo (juce::ValueTree& copyOfState) const
{
    if (! unmadeLoopInfo.isUnmade() || copyOfState.getChildWithName (ModelIds::LOOPINFO).isValid())
        return;

    // A tree can have one parent only, so a duplicate is added and the clip's own loop information
    // stays outside the tree.
    copyOfState.addChild (loopInfo.getState().createCopy(), unmadeLoopInfo.getIndexIn (copyOfState.getNumChildren()), nullptr);
}

void AudioClipBase::addUnmadeChildrenTo (juce::XmlElement& elementOfState) const
{
    if (! unmadeLoopInfo.isUnmade() || elementOfState.getChildByName (ModelIds::LOOPINFO) != nullptr)
        return;

    // The parent element takes ownership of the inserted one, hence release(). The position is
    // counted among the elements already there, so the child appears where a later write would put
    // it.
    if (auto xml = createEditXml (loopInfo.getState()))
        elementOfState.insertChildElement (xml.release(), unmadeLoopInfo.getIndexIn (elementOfState.getNumChildElements()));
}

juce::ValueTree AudioClipBase::getOrAddLoopInfoState (juce::ValueTree& clipState, juce::UndoManager* um)
{
    auto v = clipState.getChildWithName (ModelIds::LOOPINFO);

    if (! v.isValid())
    {
        // Filled before it joins the clip: one change for the edit's listeners (and
        // its undo history) instead of one per property.
        v = juce::ValueTree (ModelIds::LOOPINFO);
        // Made for what its constructor writes: it fills the tree that v refers to with the
        // default properties. No undo manager is needed, as the tree belongs to nothing yet.
        const LoopInfo defaults (v, nullptr);
        clipState.addChild (v, -1, um);
    }

    return v;
}

// Runs in an order that later steps rely on: the loop information gets its tree, the settings are
// bound to their properties, old stretch modes are converted, unusable numbers are replaced, and
// only then are linear gain, fade lengths, channel flags and live levels derived from the results.
AudioClipBase::AudioClipBase (const juce::ValueTree& v, ProjectItemID id, Type t, ClipTrack& targetTrack)
    : Clip (v, targetTrack, id, t),
      loopInfo (getInitialLoopInfoState (t), &edit.getUndoManager(), *this)
{
    CRASH_TRACER;
    auto* um = &edit.getUndoManager();

    // Added here rather than before the loop information is made: the clip already
    // hears its tree, and takes the new child as its loop information's tree.
    // Both read from one handle of the tree, let go at once (a write while another handle
    // holds the tree would copy it).
    const auto [hasLoopInfo, loopInfoInAParent] = [this]
    {
        const auto initial = loopInfo.getState();
        return std::pair<bool, bool> (initial.isValid(), initial.getParent().isValid());
    }();

    if (! hasLoopInfo)
        loopInfo.takePlacedState (getOrAddLoopInfoState (state, edit.getUndoManagerForDefaults()));
    // Read from the edit's defaults until first written, then made where loading would
    // have added it: after the children the clip's tree holds now. (A tree in no parent
    // is what the loop information, placed by this clip, counts as unplaced.)
    else if (! loopInfoInAParent)
        unmadeLoopInfo.unmadeAt (state.getNumChildren());
    else
        loopInfo.initialiseDefaults();

    // The last argument is what a setting reads as while its property is absent. Saved edits may
    // leave such properties out, so another default here would change how existing edits sound.
    gain.referTo (state, ModelIds::gain, um, 0.0f);
    pan.referTo (state, ModelIds::pan, um, 0.0f);
    mute.referTo (state, ModelIds::mute, um, false);
    channels.referTo (state, ModelIds::channels, um, {});
    fadeIn.referTo (state, ModelIds::fadeIn, um, 0.0);
    fadeOut.referTo (state, ModelIds::fadeOut, um, 0.0);
    fadeInType.referTo (state, ModelIds::fadeInType, um, 1);
    fadeOutType.referTo (state, ModelIds::fadeOutType, um, 1);
    autoCrossfade.referTo (state, ModelIds::autoCrossfade, um, false);
    fadeInBehaviour.referTo (state, ModelIds::fadeInBehaviour, um, (int) gainFade);
    fadeOutBehaviour.referTo (state, ModelIds::fadeOutBehaviour, um, (int) gainFade);
    loopStart.referTo (state, ModelIds::loopStart, um, 0.0);
    loopLength.referTo (state, ModelIds::loopLength, um, 0.0);
    loopStartBeats.referTo (state, ModelIds::loopStartBeats, um, 0.0);
    loopLengthBeats.referTo (state, ModelIds::loopLengthBeats, um, 0.0);
    transpose.referTo (state, ModelIds::transpose, um, 0);
    pitchChange.referTo (state, ModelIds::pitchChange, um, 0.0f);
    beatSensitivity.referTo (state, ModelIds::beatSensitivity, um, 0.5f);
    elastiqueMode.referTo (state, ModelIds::elastiqueMode, um, modeDisabled);
    // One text shared by every clip, not one made for each.
    static const juce::String defaultStretchOptions ("1/0/0/0/64");
    elastiqueOptions.referTo (state, ModelIds::elastiqueOptions, um, defaultStretchOptions);

    // Older edits kept the stretch mode under "stretchMode" behind a "timeStretch" switch,
    // and had four modes that are all served by the professional one now.
    if ((bool) state.getProperty (ModelIds::timeStretch))
        setIfDifferent (elastiqueMode, (int) state.getProperty (ModelIds::stretchMode));

    // Comes after the older property has been read, so that a mode taken from there is converted
    // as well. setTimeStretchMode applies the same rule to modes set later.
    if (elastiqueMode.get() >= 1 && elastiqueMode.get() <= 4)
        elastiqueMode = 6;

    autoPitch.referTo (state, ModelIds::autoPitch, um, false);
    autoTempo.referTo (state, ModelIds::autoTempo, um, false);
    warpTime.referTo (state, ModelIds::warpTime, um, false);
    isReversed.referTo (state, ModelIds::isReversed, um, false);
    autoDetectBeats.referTo (state, ModelIds::autoDetectBeats, um, false);

    // Levels and fades that are not numbers (or fades below 0) cannot have come from
    // editing; they take their defaults before anything computes with them.
    if (! std::isfinite (gain.get()))
        gain = 0.0f;

    // Decibels to a linear factor: 0 dB gives 1.0, -6 dB about 0.501 and +6 dB about 1.995. It
    // needs the finite check above it, and valueTreePropertyChanged repeats the formula when the
    // gain changes.
    linearGain = (float) std::pow (10.0, gain.get() * 0.05);

    const float p = pan.get();

    // Written as "not inside the range" because a NaN fails every comparison and so gets in here
    // too. NaN becomes 0, while 1.5 or positive infinity becomes 1. The fade check below is turned
    // round for the same reason.
    if (! (p >= -1.0f && p <= 1.0f))
        pan = std::isnan (p) ? 0.0f : juce::jlimit (-1.0f, 1.0f, p);

    for (auto* fade : { &fadeIn, &fadeOut })
        if (! (fade->get() >= 0.0 && std::isfinite (fade->get())))
            *fade = 0.0;

    // Must follow the clean-up of the fades: an infinite or NaN length would make the scale factor
    // useless.
    checkFadeLengths();

    // Bound without an undo manager, so showing or hiding the effects is no undo step.
    effectsVisible.referTo (state, ModelIds::effectsVisible, nullptr, false);

    updateChannelFlags();
    // Copies linearGain and the pan as they stand now, so both must have been corrected by this
    // point.
    updateLiveLevels();

    if (state.getChildWithName (ModelIds::FILTER).isValid())
        makeFilterList();
}

// Returns the clip's filter list and makes it at the first call, so clips without plug-ins do
// without one. Making is meant for one thread at a time: getFilterList comes here only on the
// message thread or while the edit loads, and leaves other threads with the null pointer.
AudioFilterList& AudioClipBase::makeFilterList() const
{
    // The acquire pairs with the release store below: a thread that sees the pointer also sees
    // everything written into the list before it was stored.
    if (auto* made = filterList.load (std::memory_order_acquire))
        return *made;

    auto* self = const_cast<AudioClipBase*> (this);
    auto list = std::make_unique<AudioFilterList> (self->edit, self->getTrack(), self);
    list->initialise (self->state);

    // Published whole: a render's thread that reads the pointer finds a list made and
    // filled, or none.
    ownedFilterList = std::move (list);
    filterList.store (ownedFilterList.get(), std::memory_order_release);
    return *ownedFilterList;
}

// Hears of changes in the effect chain and has the clip look at its files again. The clip owns
// both the chain and this watcher.
struct AudioClipBase::EffectChainWatcher  : public ClipEffects::Listener
{
    explicit EffectChainWatcher (AudioClipBase& c) : clip (c) {}

    void effectChainChanged() override
    {
        // An earlier failure says nothing about the altered chain. Left set, the flag would keep
        // fileTimerCallback from asking for a render.
        clip.lastRenderFailed = false;
        clip.startFileTimer();
    }

    AudioClipBase& clip;
};

// Takes the clip's helpers apart in an order that leaves none of them with a pointer to something
// already gone.
AudioClipBase::~AudioClipBase()
{
    melodyneReader = nullptr;
    // The shared pointer is emptied before the list is deleted, so that a caller of getFilterList
    // finds null rather than a deleted list.
    filterList.store (nullptr);
    ownedFilterList.reset();

    // The marker editor may still hold the manager: it must not reach back. Only wave
    // clips have managers, and their unprocessed file is the source item's.
    if (warpTimeManager != nullptr)
        warpTimeManager->clipDeleted (AudioFile (getSourceItemFile()));

    warpTimeManager = nullptr;
    // The chain goes before the watcher, because it holds a plain pointer to the watcher as its
    // listener.
    clipEffects.reset();
    effectChainWatcher.reset();
    dropRenderJob();
    fileTimer.reset();

    // A JUCE AsyncUpdater must not be destroyed with an update still pending.
    if (asyncFunctions != nullptr)
        asyncFunctions->cancelPendingUpdate();
}

//==============================================================================
void AudioClipBase::initialise()
{
    CRASH_TRACER;

    {
        // The file timer that the source and the effect chain would start here is
        // stopped below: it is not started at all (starting and stopping a timer takes
        // the timers' lock each time).
        const juce::ScopedValueSetter<bool> makingClip (initialising, true);
        Clip::initialise();

        // The chain is made once the clip is complete: effects ask it for its source.
        if (juce::MessageManager::existsAndIsCurrentThread())
            updateClipEffects();
        else
            callBlocking ([this] { updateClipEffects(); });
    }

    stopFileTimer();

    // Points the clip at its render file by name, whether or not that file exists. The render
    // itself is started later by updateSourceFile; createNode starts the file timer if it finds
    // the file unreadable.
    if (! lastRenderFailed && needsRenderedFile())
    {
        const auto renderFile = getRenderFileForClip (edit.getTempDirectory (false), getHash());

        // Names that differ only in case count as the same file, so playback is not restarted for
        // them.
        if (! renderFile.file.getFullPathName().equalsIgnoreCase (getAudioFile().file.getFullPathName()))
            setCurrentSourceFile (renderFile.file);
    }

    // A clip made while its edit loads has its loop information filled by the edit, in
    // one pass once every clip exists and before the load ends (one message per clip
    // otherwise); a clip added later asks for it here.
    if (! edit.isLoadInProgress)
        scheduleAsyncFunction (2);
}

// The common end of nearly every edit to the clip: derived data is dropped, listeners hear of it,
// Melodyne content is brought up to date and the wait of the file timer starts anew.
void AudioClipBase::changed()
{
    // Dropped before anybody is told. Whoever asks for the render hash in response must get
    // segments built from the new settings, or the hash would name the old proxy file.
    loopRenderSegments.reset();
    Clip::changed();

    if (melodyneReader != nullptr)
        melodyneReader->updateContent();

    if (mayMakeFiles())
        startFileTimer();
}

// Both must agree: the clip, whose proxyAllowed is cleared by stopFileTimerForGood, and the edit,
// whose role can rule proxies out.
bool AudioClipBase::mayMakeFiles() const
{
    return proxyAllowed && (edit.getRole() & Edit::roleNoProxies) == 0;
}

// Starts the wait, or starts it over if it is already running. Does nothing during initialise(),
// or for a clip that may make no files.
void AudioClipBase::startFileTimer()
{
    if (initialising || ! mayMakeFiles())
        return;

    ++numFileTimerStarts;
    runFileTimer (fileTimerIntervalMs);
}

void AudioClipBase::runFileTimer (int periodMs)
{
    if (fileTimer == nullptr)
        fileTimer = std::make_unique<FileTimer> (*this);

    fileTimer->startTimer (periodMs);
}

void AudioClipBase::stopFileTimer()
{
    // A timer that was never made has nothing to stop (and no lock is taken).
    if (fileTimer != nullptr && fileTimer->isTimerRunning())
        fileTimer->stopTimer();
}

// Brings a look that is already due forward to the next millisecond. Returns false when none is
// waiting; it never starts one of its own accord.
bool AudioClipBase::hurryFileTimer()
{
    if (! isFileTimerRunning())
        return false;

    // The number is the timer's period as well as its first wait, so fileTimerCallback sets 600 ms
    // again whenever it has to keep looking.
    runFileTimer (1);
    return true;
}

// Works in two stages, since a proxy is made from the clip's current file: first the render file
// has to be readable, and only then is updateProxy called. Until then the timer keeps ticking.
void AudioClipBase::fileTimerCallback()
{
    // Returns with the timer still running, so the look is put off until after loading rather than
    // lost.
    if (edit.isLoadInProgress)
        return;

    if (! lastRenderFailed && needsRenderedFile())
    {
        updateSourceFile();
        const auto current = getAudioFile();

        // The render file is not readable yet: look again at the next tick.
        if (current.hash == 0 || current.getInfo().sampleRate <= 0.0)
        {
            if (mayMakeFiles())
                runFileTimer (fileTimerIntervalMs);
            else
                stopFileTimer();

            return;
        }
    }

    // From here on the work for this change is done; the next changed() starts the timer again.
    stopFileTimer();

    if (mayMakeFiles())
        updateProxy();
}

bool AudioClipBase::canGoOnTrack (ClipTrack& t)
{
    return t.type == Track::audioTrack;
}

juce::Colour AudioClipBase::getDefaultColour() const
{
    return getDefaultClipColour (type);
}

void AudioClipBase::setTrack (ClipTrack* newTrack)
{
    Clip::setTrack (newTrack);

    // A clip without a list needs nothing here, as makeFilterList hands over the track of the
    // moment when it makes one.
    if (auto* list = filterList.load (std::memory_order_acquire))
        list->setOwnerTrack (getTrack());
}

//==============================================================================
bool AudioClipBase::addFilter (AudioFilter& f, SelectionManager* sm)
{
    if (! f.canBeAddedToClip())
        return false;

    auto& list = makeFilterList();

    if (list.size() >= AudioFilterList::maxNumClipFilters)
        return false;

    list.insertFilterAndSelect (f, -1, sm);

    // The clip's track may still refuse the plug-in.
    return list.contains (&f);
}

void AudioClipBase::collectFilters (juce::ReferenceCountedArray<AudioFilter>& result)
{
    // A clip without a list holds no plug-ins.
    if (auto* list = filterList.load (std::memory_order_acquire))
        list->addFiltersTo (result);
}

AudioFilterList* AudioClipBase::getFilterList() const
{
    // Another thread (a render's) finds no list where none was made: the clip holds no
    // plug-ins then, and only the edit's own thread may make one.
    auto* list = filterList.load (std::memory_order_acquire);

    if (list == nullptr && (edit.isLoadInProgress || juce::MessageManager::existsAndIsCurrentThread()))
        return &makeFilterList();

    return list;
}

void AudioClipBase::flushPluginStates()
{
    Clip::flushPluginStates();

    if (clipEffects != nullptr)
        for (auto* effect : clipEffects->getEffects())
            effect->writeStateToTree();
}

// Resolves the source id and makes the unprocessed source the current file. A clip that needs a
// render has to be led back to it afterwards: the branch for isReversed calls updateSourceFile
// itself, and otherwise the file timer gets there.
void AudioClipBase::updateSourceReference()
{
    // A source id that resolves to no item leaves the source file as it is: a clip whose
    // project is not open keeps pointing at the file it had.
    if (sourceId.get().isValid())
    {
        if (auto* pm = ProjectManager::getInstance())
        {
            const auto itemFile = pm->findSourceFile (sourceId.get());

            if (itemFile != juce::File())
            {
                // Taken after the project has been searched, so that a thread spinning in
                // getSourceItemFile waits for one assignment and not for the search.
                const juce::SpinLock::ScopedLockType sl (sourceFileLock);
                sourceItemFile = itemFile;
            }
        }
    }

    const auto source = getSourceItemFile();

    if (source != juce::File())
        setCurrentSourceFile (source);
}

juce::File AudioClipBase::getSourceItemFile() const
{
    // Returns a copy made under the lock. A juce::File contains a string, which must not be read
    // while another thread assigns it.
    const juce::SpinLock::ScopedLockType sl (sourceFileLock);
    return sourceItemFile;
}

void AudioClipBase::setSourceItemFile (const juce::File& f)
{
    {
        const juce::SpinLock::ScopedLockType sl (sourceFileLock);
        sourceItemFile = f;
    }

    // Called outside the block above because it takes the same lock, and a juce::SpinLock cannot
    // be entered twice by one thread: it would wait for itself.
    setCurrentSourceFile (f);

    // The line above has made the unprocessed source current, so a reversed clip, for instance,
    // has to be pointed at its render again.
    if (initialised && ! lastRenderFailed && needsRenderedFile())
        updateSourceFile();
}

//==============================================================================
void AudioClipBase::updateLiveLevels()
{
    // Copies what the members hold and works nothing out, so a caller refreshes the cached pan and
    // mute and recomputes linearGain first.
    liveLevels->gain.store (linearGain);
    liveLevels->pan.store (pan.get());
    liveLevels->mute.store (mute.get());
}

void AudioClipBase::updateChannelFlags()
{
    // "r" turns the left channel off and "l" the right one; other text leaves both on. No text
    // turns both off.
    const auto c = channels.get();
    leftChannelActive = c != "r";
    rightChannelActive = c != "l";
}

// These setters only write the property. Recomputing, notifying and starting the file timer happen
// in valueTreePropertyChanged, which undo and redo reach as well; an effect placed in a setter
// would be missed by them.
void AudioClipBase::setMuted (bool m)            { setIfDifferent (mute, m); }
void AudioClipBase::setGainDb (float g)          { setIfDifferent (gain, g); }
void AudioClipBase::setPan (float p)             { setIfDifferent (pan, juce::jlimit (-1.0f, 1.0f, p)); }
void AudioClipBase::setFadeInType (int t)        { setIfDifferent (fadeInType, t); }
void AudioClipBase::setFadeOutType (int t)       { setIfDifferent (fadeOutType, t); }
void AudioClipBase::setFadeInBehaviour (int b)   { setIfDifferent (fadeInBehaviour, b); }
void AudioClipBase::setFadeOutBehaviour (int b)  { setIfDifferent (fadeOutBehaviour, b); }
void AudioClipBase::setAutoCrossfade (bool b)    { setIfDifferent (autoCrossfade, b); }
void AudioClipBase::setTranspose (int t)         { setIfDifferent (transpose, t); }
void AudioClipBase::setPitchChange (float p)     { setIfDifferent (pitchChange, p); }
void AudioClipBase::setTimeStretchMode (int m)
{
    // The numbered modes of older versions all stand for the default stretcher now.
    if (m >= 1 && m <= 4)
        m = 6;

    // Written before the test below, because supportsLooping() reads the mode that has just been
    // set.
    setIfDifferent (elastiqueMode, m);

    if (isLooping() && ! supportsLooping())
    {
        // The clip stops looping but stays where it is.
        edit.restartUndoTransactionTimer();
        // Both forms of the loop range are cleared, seconds and beats, so that switching autoTempo
        // later does not bring the loop back.
        setIfDifferent (loopStart, 0.0);
        setIfDifferent (loopLength, 0.0);
        setIfDifferent (loopStartBeats, 0.0);
        setIfDifferent (loopLengthBeats, 0.0);
    }
}

void AudioClipBase::stopFileTimerForGood()
{
    // Cleared before the timer is stopped. From then on startFileTimer does nothing and
    // getProxyFileForClip returns the current file itself.
    proxyAllowed = false;
    stopFileTimer();
}
void AudioClipBase::setAutoPitch (bool b)        { setIfDifferent (autoPitch, b); }
void AudioClipBase::setAutoTempo (bool b)        { setIfDifferent (autoTempo, b); }
void AudioClipBase::setWarpTime (bool b)         { setIfDifferent (warpTime, b); }
void AudioClipBase::setIsReversed (bool b)       { setIfDifferent (isReversed, b); }
void AudioClipBase::setEffectsVisible (bool b)   { setIfDifferent (effectsVisible, b); }

void AudioClipBase::setLeftChannelActive (bool active)
{
    if (active == leftChannelActive)
        return;

    // Switching the left channel off writes "r" whatever the right one was doing, so one channel
    // stays on. From "l" (left only), switching left off therefore gives right only.
    if (! active)
        channels = juce::String ("r");
    else
        channels = rightChannelActive ? juce::String() : juce::String ("l");
}

void AudioClipBase::setRightChannelActive (bool active)
{
    if (active == rightChannelActive)
        return;

    // The mirror image of setLeftChannelActive: switching right off leaves left on, even if left
    // was off before.
    if (! active)
        channels = juce::String ("l");
    else
        channels = leftChannelActive ? juce::String() : juce::String ("r");
}

double AudioClipBase::getTimeOfRelativeBeat (double beats) const
{
    auto& ts = edit.getTempoSequence();
    // Goes through the beat position of the clip's start, so tempo changes after the start are
    // taken into account. At a steady 120 BPM a clip at 4 s starts on beat 8; 4 beats further is
    // beat 12, which is 6 s.
    return ts.beatsToTime (ts.timeToBeats (getStartTime()) + beats);
}

//==============================================================================
void AudioClipBase::copySettingsFrom (const Clip& other)
{
    CRASH_TRACER;
    // Another kind of clip has none of these settings, so nothing is copied from it, not even what
    // the base class would take.
    auto* source = dynamic_cast<const AudioClipBase*> (&other);

    if (source == nullptr)
        return;

    Clip::copySettingsFrom (other);

    // The properties that count as settings. One that is bound in the constructor but not named
    // here, such as effectsVisible, keeps this clip's own value.
    const juce::Identifier* ids[] = {
        &ModelIds::gain, &ModelIds::pan, &ModelIds::mute, &ModelIds::channels, &ModelIds::fadeIn,
        &ModelIds::fadeOut, &ModelIds::fadeInType, &ModelIds::fadeOutType, &ModelIds::autoCrossfade,
        &ModelIds::fadeInBehaviour, &ModelIds::fadeOutBehaviour, &ModelIds::loopStart, &ModelIds::loopLength,
        &ModelIds::loopStartBeats, &ModelIds::loopLengthBeats, &ModelIds::transpose, &ModelIds::pitchChange,
        &ModelIds::beatSensitivity, &ModelIds::elastiqueMode, &ModelIds::elastiqueOptions, &ModelIds::autoPitch,
        &ModelIds::autoTempo, &ModelIds::isReversed, &ModelIds::autoDetectBeats, &ModelIds::warpTime
    };

    for (auto* id : ids)
    {
        // A setting the other clip leaves at its default takes this clip back to the
        // default too.
        if (! source->state.hasProperty (*id))
        {
            if (state.hasProperty (*id))
                state.removeProperty (*id, nullptr);

            continue;
        }

        const auto& value = source->state.getProperty (*id);

        if (state.getProperty (*id) != value)
            state.setProperty (*id, value, nullptr);
    }

    // Written without undo, as the copy below is.
    const LoopInfo::ScopedWritesWithoutUndo withoutUndo (loopInfo);
    auto loopState = loopInfo.getStateToWrite();
    copyValueTree (loopState, source->loopInfo.getState(), nullptr);
    Selectable::changed();
}

//==============================================================================
// Fades

void AudioClipBase::setFadeIn (double x)
{
    // The lower limit must not exceed the upper one for jlimit, so a length below 0 counts as 0.
    // The fade out goes along unchanged, because the two are weighed against each other.
    setFadeLengths (juce::jlimit (0.0, std::max (0.0, getLength()), x), fadeOut.get(), true);
}

void AudioClipBase::setFadeOut (double x)
{
    setFadeLengths (fadeIn.get(), juce::jlimit (0.0, std::max (0.0, getLength()), x), false);
}

void AudioClipBase::setFadeLengths (double in, double out, bool settingFadeIn)
{
    const double len = getLength();

    // Fades that together outlast the clip are both scaled down to fit it.
    if (in + out > len)
    {
        const double scale = len / (in + out);
        setIfDifferent (fadeIn, in * scale);
        setIfDifferent (fadeOut, out * scale);
    }
    else if (settingFadeIn)
    {
        setIfDifferent (fadeIn, in);
    }
    else
    {
        setIfDifferent (fadeOut, out);
    }
}

// Applies the same scaling to the stored fades and, separately, to the automatic ones. The stored
// ones are properties and so change the tree; the automatic ones are plain members and are scaled
// in place.
void AudioClipBase::checkFadeLengths()
{
    const double len = getLength();
    const double in = fadeIn.get(), out = fadeOut.get();

    if (in + out > len)
    {
        const double scale = len / (in + out);
        setIfDifferent (fadeIn, in * scale);
        setIfDifferent (fadeOut, out * scale);
    }

    if (autoFadeIn + autoFadeOut > len)
    {
        // A 4 s clip overlapped by 3 s on both sides has 6 s of automatic fades; the scale 4 / 6
        // leaves 2 s for each.
        const double scale = len / (autoFadeIn + autoFadeOut);
        autoFadeIn *= scale;
        autoFadeOut *= scale;
    }
}

AudioClipBase* AudioClipBase::getOverlappingClip (ClipSide side) const
{
    // The track finds it without walking all its clips.
    return track != nullptr ? track->findOverlappingAudioClip (*this, side == ClipSide::start) : nullptr;
}

// Recomputes the automatic fades from the overlaps with the clips on either side, and on request
// has those two do the same first.
void AudioClipBase::updateAutoCrossfades (bool alsoNeighbours)
{
    // Without the neighbours' and with its own off there is nothing to recompute.
    if (! alsoNeighbours && ! autoCrossfade.get())
        return;

    auto* previous = getOverlappingClip (ClipSide::start);
    auto* next = getOverlappingClip (ClipSide::end);

    if (alsoNeighbours)
    {
        // Passes false on, so the neighbours deal with themselves alone and the calls do not run
        // along the whole track or back here.
        if (previous != nullptr)  previous->updateAutoCrossfades (false);
        if (next != nullptr)      next->updateAutoCrossfades (false);
    }

    // Tested only after the neighbours have been updated: when this clip's own switch has just
    // been turned off, theirs may still be on.
    if (! autoCrossfade.get())
        return;

    // The fade in lasts as long as the overlap: a previous clip that ends at 5.0 s and this one
    // starting at 4.5 s give 0.5 s. A side without a neighbour uses the stored fade.
    autoFadeIn = previous != nullptr ? previous->getEndTime() - getStartTime() : fadeIn.get();
    autoFadeOut = next != nullptr ? getEndTime() - next->getStartTime() : fadeOut.get();
    checkFadeLengths();
}

double AudioClipBase::getFadeInLength() const
{
    // The automatic length counts only while there is an overlap. Once the neighbour has moved
    // away, the stored fade applies, without waiting for updateAutoCrossfades.
    if (autoCrossfade.get() && getOverlappingClip (ClipSide::start) != nullptr)
        return autoFadeIn;

    const double len = getLength(), in = fadeIn.get(), out = fadeOut.get();
    // Scales while reading and writes nothing, for a clip that was shortened after its fades were
    // set: 2 s in and 2 s out on a 3 s clip read as 1.5 s each. The test for a sum above 0
    // prevents a division by zero.
    return in + out > len && in + out > 0.0 ? in * len / (in + out) : in;
}

double AudioClipBase::getFadeOutLength() const
{
    if (autoCrossfade.get() && getOverlappingClip (ClipSide::end) != nullptr)
        return autoFadeOut;

    const double len = getLength(), in = fadeIn.get(), out = fadeOut.get();
    return in + out > len && in + out > 0.0 ? out * len / (in + out) : out;
}

//==============================================================================
// Loop range

double AudioClipBase::getBeatsPerSecondAtStart() const
{
    // The one tempo used to turn loop seconds into beats and back. It is the tempo at the clip's
    // start; changes further along the clip do not enter into it.
    auto& ts = edit.getTempoSequence();

    if (auto* tempo = ts.getTempoAt (getStartTime()))
        return tempo->getBpm() / 60.0;

    // Without a tempo setting, 120 BPM is assumed. The result also serves as a divisor, so it
    // should not be 0.
    return 2.0;
}

bool AudioClipBase::supportsLooping() const     { return elastiqueMode.get() != modeMelodyne; }

bool AudioClipBase::isLooping() const
{
    // autoTempo decides which pair of properties is in force: beats when it is on, seconds when it
    // is off. The pair not in force is ignored here, even if it holds a range.
    return autoTempo.get() ? loopLengthBeats.get() > 0.0 : loopLength.get() > 0.0;
}

// Chooses the source of the four getters below. A clip that does not loop reads the seconds even
// with autoTempo on.
bool AudioClipBase::beatBasedLooping() const    { return isLooping() && autoTempo.get(); }

double AudioClipBase::getLoopStartBeats() const
{
    // Beats in force are returned as stored; seconds are converted, so a start of 1.5 s at 120 BPM
    // (2 beats a second) reads as 3 beats.
    return beatBasedLooping() ? loopStartBeats.get() : loopStart.get() * getBeatsPerSecondAtStart();
}

double AudioClipBase::getLoopStart() const
{
    return beatBasedLooping() ? loopStartBeats.get() / getBeatsPerSecondAtStart() : loopStart.get();
}

double AudioClipBase::getLoopLengthBeats() const
{
    return beatBasedLooping() ? loopLengthBeats.get() : loopLength.get() * getBeatsPerSecondAtStart();
}

double AudioClipBase::getLoopLength() const
{
    return beatBasedLooping() ? loopLengthBeats.get() / getBeatsPerSecondAtStart() : loopLength.get();
}

void AudioClipBase::writeLoopSeconds (double start, double len)
{
    setIfDifferent (loopStart, start);
    setIfDifferent (loopLength, len);
}

// Takes seconds as heard in the edit, not seconds in the file. With autoTempo on, they are turned
// into beats and handed to setLoopRangeBeats, since the seconds would not be in force.
void AudioClipBase::setLoopRange (double start, double len)
{
    if (autoTempo.get())
    {
        const double bps = getBeatsPerSecondAtStart();
        setLoopRangeBeats (start * bps, len * bps);
        return;
    }

    const double sourceLength = getSourceLength();
    const double s = getSpeedRatio();
    // The source's length as heard at the clip's speed: 10 s at speed 2 last 5 s. The start is
    // limited to that and the length to 50 times as much, 250 s here. A source of length 0 turns
    // both values into 0.
    const double maxStart = std::max (0.0, sourceLength / s);

    writeLoopSeconds (juce::jlimit (0.0, maxStart, start), juce::jlimit (0.0, 50.0 * maxStart, len));
}

// Limits the start to the number of beats in the loop information and the length to twice that
// number. With 8 beats known, a range of 20 beats is cut to 16. A clip with no beats gets an empty
// range.
void AudioClipBase::setLoopRangeBeats (double startBeats, double lengthBeats)
{
    const double numBeats = std::max (0.0, getLoopInfoNumBeats());
    const double newStart = juce::jlimit (0.0, numBeats, startBeats);
    const double newLength = juce::jlimit (0.0, 2.0 * numBeats, lengthBeats);

    // An unchanged range leaves the speed and autoTempo as they are too.
    if (newStart == loopStartBeats.get() && newLength == loopLengthBeats.get())
        return;

    // With autoTempo on, the tempos decide how far the source is stretched, so a speed of the
    // clip's own is taken back to 1.
    if (getSpeedRatio() != 1.0)
        speedRatio = 1.0;

    setIfDifferent (loopStartBeats, newStart);
    setIfDifferent (loopLengthBeats, newLength);
    // Turned on last, because that runs convertLoopRangeForAutoTempo. It finds a beat length above
    // 0 already there, keeps it and clears the seconds; in the other order it would first carry
    // the old seconds over.
    setIfDifferent (autoTempo, true);
}

void AudioClipBase::setNumberOfLoops (int count)
{
    CRASH_TRACER;
    const int n = supportsLooping() ? count : 0;
    // One pass of the loop: the clip's present length, but no more than the source lasts at the
    // clip's speed.
    const double contentLength = std::min (getLength(), getSourceLength() / getSpeedRatio());

    if (contentLength <= 0.0)
        return;

    double newLength;

    if (autoTempo.get())
    {
        setLoopRangeBeats (getOffset() * getBeatsPerSecondAtStart(), getLengthInBeats());
        newLength = n * getLength();
    }
    else
    {
        // A 3 s clip with offset 0.5 s and a longer source loops from 0.5 s for 3 s; with a count
        // of 4 the clip becomes 12 s long.
        setLoopRange (getOffset(), contentLength);
        newLength = n * contentLength;
    }

    // Keeps the clip's end within maximumLength, and the length at 0 or more when the start
    // already lies beyond it.
    newLength = juce::jlimit (0.0, std::max (0.0, maximumLength - getStartTime()), newLength);
    setPosition (getStartTime(), newLength, getOffset());
    // The offset goes to 0 in a second step, because the loop's start has taken it over; leaving
    // it would shift the content twice. The length is read back, so whatever the first call
    // settled on is kept.
    setPosition (getStartTime(), getLength(), 0.0);
    edit.restartUndoTransactionTimer();
}

void AudioClipBase::disableLooping()
{
    CRASH_TRACER;
    // Read before the range is cleared, since the getters would return 0 afterwards.
    const double start = getLoopStart(), len = getLoopLength();

    if (autoTempo.get())
    {
        setIfDifferent (loopStartBeats, 0.0);
        setIfDifferent (loopLengthBeats, 0.0);
    }
    else
    {
        setLoopRange (0.0, 0.0);
    }

    // Leaves one pass of the loop in place: a loop from 1 s lasting 2 s becomes a 2 s clip with an
    // offset of 1 s.
    setPosition (getStartTime(), len, start);
    edit.restartUndoTransactionTimer();
}

double AudioClipBase::getMaxLength()
{
    // A loop can go on for as long as the edit allows, so the source's length sets no limit.
    if (isLooping())
        return maximumLength;

    const double sourceLength = getSourceLength();

    // A source whose length is not known must not limit the clip to nothing, so a very large
    // length is given instead.
    if (sourceLength <= 0.0)
        return 100000.0;

    if (autoTempo.get())
        return getTimeOfRelativeBeat (getLoopInfoNumBeats()) - getStartTime();

    return sourceLength / getSpeedRatio();
}

// Changes the speed and rescales the loop, so that it still covers the same part of the file. With
// autoTempo on, the speed is not the user's to choose and the call does nothing.
void AudioClipBase::setSpeed (double newSpeed)
{
    if (autoTempo.get())
        return;

    // Taken before the speed is written, because the new range is worked out from the old range
    // and the old speed.
    const double oldStart = getLoopStart(), oldLength = getLoopLength();
    const double oldSpeed = getSpeedRatio();
    const double s = juce::jlimit (minimumSpeed, maximumSpeed, newSpeed);

    if (s != oldSpeed)
        speedRatio = s;

    // Speed times loop start is the place in the file: 2 s at speed 1 becomes 1 s at speed 2, and
    // both mean second 2 of the file. The speed must be set by now, as setLoopRange takes its
    // limits from it.
    setLoopRange (oldStart * oldSpeed / s, oldLength * oldSpeed / s);
}

void AudioClipBase::convertLoopRangeForAutoTempo()
{
    // The form of the loop range that is in force follows "autoTempo": carry a loop over
    // to the other form, at the tempo at the clip's start, and clear the old one.
    if (isPerformingUndo (edit))
        return;

    const double bps = getBeatsPerSecondAtStart();

    if (autoTempo.get())
    {
        // Carried over only if no beat range is there yet; setLoopRangeBeats writes its own before
        // it turns autoTempo on. At 90 BPM (1.5 beats a second) a loop from 1 s lasting 2 s
        // becomes 1.5 beats lasting 3 beats.
        if (loopLengthBeats.get() <= 0.0 && loopLength.get() > 0.0)
        {
            setIfDifferent (loopStartBeats, loopStart.get() * bps);
            setIfDifferent (loopLengthBeats, loopLength.get() * bps);
        }

        setIfDifferent (loopStart, 0.0);
        setIfDifferent (loopLength, 0.0);
    }
    else
    {
        // The way back: 3 beats at 90 BPM are 2 s again. If the tempo at the clip's start has
        // changed in between, the loop comes out at a different length in seconds.
        if (loopLength.get() <= 0.0 && loopLengthBeats.get() > 0.0)
        {
            setIfDifferent (loopStart, loopStartBeats.get() / bps);
            setIfDifferent (loopLength, loopLengthBeats.get() / bps);
        }

        setIfDifferent (loopStartBeats, 0.0);
        setIfDifferent (loopLengthBeats, 0.0);
    }
}

void AudioClipBase::reverseLoopPoints()
{
    CRASH_TRACER;
    // Without a readable length there is nothing to mirror about, so the range, the offset and the
    // markers stay as they are.
    const auto info = getWaveInfo();

    if (info.lengthInSamples == 0 || info.sampleRate <= 0.0)
        return;

    const double sourceLength = (double) info.lengthInSamples / info.sampleRate;
    double f = getSpeedRatio();

    // With autoTempo on, the ratio of the tempos replaces the speed: 2 beats a second in the edit
    // over 1.6 in the source play the file 1.25 times as fast.
    if (autoTempo.get())
        f = getBeatsPerSecondAtStart() / std::max (1.0, getLoopInfoBeatsPerSecond (info));

    if (f <= 0.0)
        return;

    // The whole file's length as heard in the edit. Loop and offset are measured in the same time,
    // so a point p is mirrored to e - p.
    const double e = sourceLength / f;

    if (isLooping())
    {
        const double a = getLoopStart();
        const double b = std::max (a, a + getLoopLength());
        const double oldOffset = getOffset();

        // A loop from 2 s to 5 s in a file lasting 10 s becomes one from 5 s to 8 s: the old end
        // is the new start and the length stays.
        setLoopRange (e - b, b - a);

        if (b - a > 0.0)
        {
            // Counts the loop passes from the loop's start to the clip's end. The fraction tells
            // where in the loop the clip ends, which is where the reversed clip has to begin.
            // Length 7, offset 1 and a 3 s loop give 8 / 3; the fraction 2 / 3 leads to a new
            // offset of 3 * (1 - 2 / 3) = 1.
            const double x = (getLength() + std::fmod (oldOffset, e)) / (b - a);
            const double newOffset = (b - a) * (1.0 - (x - std::floor (x)));
            setPosition (getStartTime(), getLength(), std::max (0.0, newOffset));
        }
    }
    else
    {
        // The part heard is mirrored as a whole: offset 1 and length 4 in a 10 s file cover 1 to 5
        // s, which lie at 5 to 9 s backwards, so the new offset is 5.
        setPosition (getStartTime(), getLength(), std::max (0.0, e - (getOffset() + getLength())));
    }

    // The loop markers and beat points, mirrored within the file.
    const LoopInfo::ScopedLock sl (loopInfo.getLock());
    // A copy is read, because setMirroredLoopMarkers writes to the clip's own loop information
    // while it goes through its argument.
    setMirroredLoopMarkers (LoopInfo (loopInfo), info.lengthInSamples);
}

// Rebuilds the mirrored markers of a reversed clip from the source file. Mirroring the clip's own
// a second time would turn them forwards again.
void AudioClipBase::updateReversedLoopInfo()
{
    CRASH_TRACER;

    if (! isReversed.get())
        return;

    // The source's own markers and points, not the clip's (already mirrored) ones.
    const auto info = getWaveInfo();

    if (info.lengthInSamples == 0 || info.sampleRate <= 0.0)
        return;

    const LoopInfo::ScopedLock sl (loopInfo.getLock());
    setMirroredLoopMarkers (info.loopInfo, info.lengthInSamples);
}

// Writes the markers and points of one loop information into the clip's, each position p as n - p,
// where n is the file's length in samples.
void AudioClipBase::setMirroredLoopMarkers (const LoopInfo& from, juce::int64 n)
{
    const auto in = from.getInMarker();
    const auto out = from.getOutMarker();

    // The markers swap roles: with n = 44100, in 1000 and out 30000 become in 14100 and out 43100.
    // An out marker below 0 stands for the file's end and gives in 0; an in marker of 0 gives out
    // -1.
    loopInfo.setInt64 (ModelIds::inMarker, out >= 0 ? n - out : (juce::int64) 0);
    loopInfo.setInt64 (ModelIds::outMarker, in != 0 ? n - in : (juce::int64) -1);

    const int numPoints = from.getNumLoopPoints();

    // Removes surplus points from the end backwards, so that the indices still to be visited stay
    // valid.
    for (int i = loopInfo.getNumLoopPoints(); --i >= numPoints;)
        loopInfo.deleteLoopPoint (i);

    for (int i = 0; i < numPoints; ++i)
    {
        const auto point = from.getLoopPoint (i);

        // Points already there are changed in place, and new ones are added only once those run
        // out.
        if (i < loopInfo.getNumLoopPoints())
            loopInfo.changeLoopPoint (i, n - point.value, point.type);
        else
            loopInfo.addLoopPoint (n - point.value, point.type);
    }
}

//==============================================================================
// Loop information

double AudioClipBase::getLoopInfoNumBeats() const                          { return loopInfo.getNumBeats(); }
int AudioClipBase::getLoopInfoRootNote() const                             { return loopInfo.getRootNote(); }
double AudioClipBase::getLoopInfoBeatsPerSecond (const AudioFileInfo& i) const  { return loopInfo.getBeatsPerSecond (i); }

void AudioClipBase::setLoopInfo (const LoopInfo& other)
{
    const LoopInfo::ScopedLock sl (loopInfo.getLock());
    loopInfo = other;
}

//==============================================================================
// Files

AudioFile AudioClipBase::getAudioFile() const
{
    // Covers the copying of the file reference, which setCurrentSourceFile may be replacing on
    // another thread.
    const juce::SpinLock::ScopedLockType sl (sourceFileLock);
    return AudioFile (currentSourceFile);
}

void AudioClipBase::setCurrentSourceFile (const juce::File& f)
{
    {
        const juce::SpinLock::ScopedLockType sl (sourceFileLock);

        // The same file again causes no restart, so callers may set it without checking first.
        if (currentSourceFile == f)
            return;

        currentSourceFile = f;
    }

    // Called after the lock has been released: a call to getAudioFile made in the course of the
    // restart would otherwise spin on it.
    edit.restartPlayback();
}

AudioFileInfo AudioClipBase::getWaveInfo() const
{
    // A clip that needs a render is described by its unprocessed source. Lengths and beats are
    // thus known before the render exists, and do not depend on it.
    if (needsRenderedFile())
    {
        const auto source = getSourceItemFile();

        if (source != juce::File())
            return AudioFile (source).getInfo();
    }

    return getAudioFile().getInfo();
}

bool AudioClipBase::hasValidRenderedFile() const
{
    const bool effects = getClipEffects() != nullptr && allowsClipEffects();

    // Only reversed, warped or effect-laden clips have a render file. In the Melodyne mode the
    // plug-in provides the sound, so none is valid there.
    if (elastiqueMode.get() == modeMelodyne || ! (isReversed.get() || warpTime.get() || effects))
        return false;

    const auto rendered = getRenderFileForClip (edit.getTempDirectory (false), getHash());
    // Looks at the disk as well as at the file's information, which can outlive a deleted file.
    return rendered.file.existsAsFile() && rendered.getInfo().sampleRate > 0.0;
}

void AudioClipBase::markSourceChanged()
{
    changed();
}

bool AudioClipBase::usesFile (const AudioFile& f) const
{
    // Compares the hashes of the files the clip may play: the proxy, the current file and then the
    // results of its effects.
    if (f.hash == getProxyFileForClip().hash || f.hash == getAudioFile().hash)
        return true;

    if (clipEffects != nullptr)
        for (auto* e : clipEffects->getEffects())
            if (e->getResultFile().hash == f.hash)
                return true;

    return false;
}

// Brings the effect chain into line with the EFFECTS child: makes it when child and clip type
// allow it, and removes it when they no longer do. An existing chain is kept.
void AudioClipBase::updateClipEffects()
{
    CRASH_TRACER;
    const auto effectsState = state.getChildWithName (ModelIds::EFFECTS);

    if (effectsState.isValid() && allowsClipEffects())
    {
        if (clipEffects == nullptr)
        {
            if (effectChainWatcher == nullptr)
                effectChainWatcher = std::make_unique<EffectChainWatcher> (*this);

            clipEffects = std::make_unique<ClipEffects> (effectsState, *this);
            clipEffects->addListener (effectChainWatcher.get());
            changed();
        }
    }
    else if (clipEffects != nullptr)
    {
        // Without effects the clip goes back to its unprocessed source. If it still needs a
        // render, being reversed for example, the file timer finds that out later.
        clipEffects.reset();
        updateSourceReference();
        changed();
    }

    // The set-up has changed, so a render that failed before is worth another try.
    lastRenderFailed = false;

    if (mayMakeFiles())
        startFileTimer();
}

// Points the clip at the render file for its present hash and starts a job if that file has to be
// made. It may be called repeatedly: it leaves early if the right job is running or the file is
// there.
void AudioClipBase::updateSourceFile()
{
    CRASH_TRACER;

    if (! initialised)
        return;

    const auto renderFile = getRenderFileForClip (edit.getTempDirectory (false), getHash());

    // Only a new name counts as a change. Calling changed() each time would restart the file timer
    // that brought the call about.
    if (! getAudioFile().file.getFullPathName().equalsIgnoreCase (renderFile.file.getFullPathName()))
    {
        setCurrentSourceFile (renderFile.file);
        changed();
    }

    // The right render is under way.
    if (renderJob != nullptr && renderJob->getDestinationHash() == renderFile.hash && ! renderJob->shouldExit())
        return;

    if ((renderFile.file.getFullPathName().isNotEmpty() && renderFile.file.existsAsFile())
         || (renderFile.hash != 0 && renderFile.getInfo().sampleRate > 0.0))
    {
        // Any job left over at this point is for another file or has been told to stop, and its
        // result is no longer wanted.
        dropRenderJob();
        return;
    }

    const AudioFile current (getAudioFile().file);
    const auto info = current.getInfo();

    if (info.sampleRate > 0.0)
    {
        // Information of a file that has gone is stale: the clip's users hear of it.
        if (! current.file.existsAsFile())
        {
            dropRenderJob();
            markSourceChanged();
        }

        return;
    }

    // A job for this file that has been told to exit passes the first test but is caught here, so
    // that no second one starts beside it while it winds down.
    if (renderJob != nullptr && renderJob->getDestinationHash() == current.hash)
        return;

    dropRenderJob();
    renderJob = createRenderJob (current);

    // Listening is what brings renderJobFinished; a job the clip no longer wants is let go through
    // dropRenderJob, which ends it.
    if (renderJob != nullptr)
        renderJob->addListener (this);

    changed();
}

// Lets go of the job without cancelling it; stopRenderJob is the one that cancels. The listener is
// removed first, so that a job living on elsewhere no longer calls this clip.
void AudioClipBase::dropRenderJob()
{
    if (renderJob != nullptr)
    {
        renderJob->removeListener (this);
        renderJob = nullptr;
    }
}

void AudioClipBase::renderJobFinished (RenderManager::Job& job, bool completedOk)
{
    // A job that has since been replaced may still report; its result says nothing about the
    // present render.
    if (&job != renderJob.get())
        return;

    // Stays set after a failure, so that the file timer does not start the same render over and
    // over. It is cleared by a change to the effects or by updateClipEffects, which also runs when
    // isReversed or warpTime changes.
    lastRenderFailed = ! completedOk;
    dropRenderJob();

    // The clip keeps its render file as its current file: without a render there it
    // is silent. Its unprocessed file would pass a reversed clip off as played
    // backwards, a warped one as warped, one with effects as processed; the user is
    // told instead.
    if (! completedOk)
        showBubbleMessageError (TRANS("Couldn't render the clip \"XNMX\": it stays silent")
                                  .replace ("XNMX", getName()));

    // Comes after the flag and the job have been settled, since the clip's listeners look at the
    // new state.
    markSourceChanged();
}

void AudioClipBase::stopRenderJob()
{
    // Let go first: a stop the clip asks for itself is no failed render.
    RenderManager::Job::Ptr job (renderJob);
    // The local pointer above keeps the job alive for the call to cancel(), which can no longer
    // reach renderJobFinished.
    dropRenderJob();

    if (job != nullptr && ! job->isFinished())
        job->cancel();
}

bool AudioClipBase::needsStretchedRender() const
{
    // A changed speed counts only if a stretch mode is set; with the mode disabled, createNode
    // passes the speed to the playback node instead. The small tolerance keeps rounding errors
    // around 1.0 from asking for a render.
    return autoTempo.get() || autoPitch.get() || pitchChange.get() != 0.0f
            || elastiqueMode.get() == modeMelodyne
            || (std::abs (getSpeedRatio() - 1.0) > 0.00001 && elastiqueMode.get() != modeDisabled);
}

AudioFile AudioClipBase::getRenderFileForClip (const juce::File& folder, juce::int64 hash)
{
    // The name depends on the hash alone. Settings that give the same hash find the same file
    // again, so going back to earlier ones can reuse a render that is still in the folder.
    return AudioFile (folder.getChildFile ("render_" + juce::String (hash) + ".wav"));
}

// Built at the first request and kept until changed() drops it. The reference returned is good no
// longer than that.
const LoopData& AudioClipBase::getLoopRenderSegments() const
{
    if (loopRenderSegments == nullptr)
    {
        edit.noteClipRenderSegmentsMade();
        loopRenderSegments = std::make_unique<LoopData>();
        buildLoopData (*loopRenderSegments, *this, true, true);
    }

    return *loopRenderSegments;
}

juce::int64 AudioClipBase::getRenderHash() const
{
    using int64 = juce::int64;

    // Combines what shapes the stretched proxy into one number for its file name. Times are scaled
    // before being cut to whole numbers, so fractions of a second count, and each has its own
    // factor: a loop length and a clip length of 4 s give 30932 and 40020 and do not cancel out.
    // Changing a factor renames existing proxies.
    int64 h = getHash() ^ (int64) elastiqueMode.get() ^ hashText (normaliseStretchOptions (elastiqueOptions.get()));

    h ^= (int64) (getLoopStart() * 8971.0)
       ^ (int64) (getLoopLength() * 7733.0)
       ^ ((int64) ((double) pitchChange.get() * 199.0) * (int64) 7342847)
       ^ (int64) (getLength() * 10005.0)
       ^ (int64) (getOffset() * 9997.0);

    h ^= (int64) (getSpeedRatio() * 877.0);

    // Segments are built only if tempo, pitch or speed is altered; otherwise the terms above are
    // enough.
    if (autoTempo.get() || autoPitch.get() || std::abs (getSpeedRatio() - 1.0) > 0.00001 || pitchChange.get() != 0.0f)
    {
        const auto& segments = getLoopRenderSegments().segments;

        for (int k = 0; k < segments.size(); ++k)
        {
            const auto& seg = segments.getReference (k);
            const int64 j = (seg.sourceLength * 127) ^ seg.sourceStart ^ (seg.isUnbounded ? 1234 : 5432);
            const auto s = (int64) (seg.stretchRatio * 1003.0f);
            const auto p = (int64) (seg.pitch * 117.0f);
            // The position is multiplied in so that the order of the segments counts. The 0.1
            // keeps the first one in the sum: a value of 1000 adds 100 at position 0, where a
            // plain k would add nothing, and 1100 at position 1.
            h ^= (int64) ((k + 0.1) * (double) (j ^ s ^ p));
        }
    }

    return h;
}

// Names the file the clip should play, which need not exist yet; createNode checks whether it can
// be read and has it made if not.
AudioFile AudioClipBase::getProxyFileForClip() const
{
    const auto source = getAudioFile();

    // Where no proxy may be made, the clip plays its current file as it is.
    if (! proxyAllowed || (edit.getRole() & Edit::roleNoProxies) != 0 || source.isNull())
        return source;

    const auto tempFolder = edit.getTempDirectory (true);

    if (! needsStretchedRender())
    {
        // An unstretched clip needs a proxy only if its format has to be decoded beforehand. That
        // copy does not depend on loop or offset, so the clip's plain hash names it.
        if (! AudioFileInfo::formatNeedsCachedProxy (source.getInfo().format))
            return source;

        return AudioFile (tempFolder.getChildFile ("proxy_" + juce::String (getHash()) + ".wav"));
    }

    // The stretched file has offset, loop, pitch and tempo worked into it, so its name carries the
    // full render hash as well as the clip's id.
    return AudioFile (tempFolder.getChildFile ("clip_" + itemID.toFileNameForm() + "_"
                                               + juce::String::toHexString (getRenderHash()) + ".wav"));
}

//==============================================================================
// State changes

void AudioClipBase::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    // Changes to the clip's own properties are sorted by what they call for: a plain changed(), a
    // recomputation first, or a new render. Changes in child trees are dealt with further down.
    if (tree == state)
    {
        if (id == ModelIds::fadeIn || id == ModelIds::fadeOut || id == ModelIds::fadeInType
             || id == ModelIds::fadeOutType || id == ModelIds::fadeInBehaviour || id == ModelIds::fadeOutBehaviour
             || id == ModelIds::loopStart || id == ModelIds::loopLength || id == ModelIds::loopStartBeats
             || id == ModelIds::loopLengthBeats || id == ModelIds::transpose || id == ModelIds::pitchChange
             || id == ModelIds::elastiqueMode || id == ModelIds::elastiqueOptions || id == ModelIds::autoPitch
             || id == ModelIds::warpTime || id == ModelIds::effectsVisible)
        {
            if (id == ModelIds::warpTime)
            {
                // The cached value may hear of the change later than this method does. It is
                // refreshed by hand here, and in the branches below, so that the calls that follow
                // read the new value.
                warpTime.forceUpdateOfCachedValue();

                if (initialised)
                    updateClipEffects();
            }

            changed();
        }
        else if (id == ModelIds::gain)
        {
            gain.forceUpdateOfCachedValue();
            linearGain = (float) std::pow (10.0, gain.get() * 0.05);
            updateLiveLevels();
            changed();
        }
        else if (id == ModelIds::pan)
        {
            pan.forceUpdateOfCachedValue();
            updateLiveLevels();
            changed();
        }
        else if (id == ModelIds::mute)
        {
            mute.forceUpdateOfCachedValue();
            updateLiveLevels();
            changed();
            markEnclosingFolders (track);
        }
        else if (id == ModelIds::autoCrossfade)
        {
            autoCrossfade.forceUpdateOfCachedValue();
            changed();
            // Left to the message loop: several changes in a row then lead to one pass over the
            // neighbours, and none is made while the edit loads.
            scheduleAsyncFunction (1);
        }
        else if (id == ModelIds::autoTempo)
        {
            autoTempo.forceUpdateOfCachedValue();
            // Reads autoTempo to choose the direction, so it has to follow the refresh. It also
            // comes before changed(), which lets listeners see the range in its final form.
            convertLoopRangeForAutoTempo();
            changed();
        }
        else if (id == ModelIds::isReversed)
        {
            isReversed.forceUpdateOfCachedValue();

            if (initialised)
                updateClipEffects();

            // First back to the unprocessed source, then, if reversed, on to the render made from
            // it. A clip turned forwards again stops after the first step.
            updateSourceReference();

            if (isReversed.get())
                updateSourceFile();

            // Undo restores the loop range, offset and markers from its own history; mirroring
            // them as well would turn them round once too often.
            if (! isPerformingUndo (edit))
                reverseLoopPoints();

            SelectionManager::refreshAllPropertyPanels();
        }
        else if (id == ModelIds::channels)
        {
            channels.forceUpdateOfCachedValue();
            updateChannelFlags();
            changed();
        }
        else
        {
            Clip::valueTreePropertyChanged (tree, id);
        }

        return;
    }

    if (tree.hasType (ModelIds::WARPMARKER))
    {
        // Warp markers sit deeper in the tree. Only the two times of a marker alter the sound, so
        // other properties are let pass.
        if (id == ModelIds::warpTime || id == ModelIds::sourceTime)
            changed();

        return;
    }

    Clip::valueTreePropertyChanged (tree, id);
}

void AudioClipBase::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent == state)
    {
        // Made by a write, or put back (by redo, say): the loop information works on it.
        if (child.hasType (ModelIds::LOOPINFO) && loopInfo.isUnplaced())
        {
            loopInfo.takePlacedState (child);
            unmadeLoopInfo.made();
        }
        else if (unmadeLoopInfo.isUnmade())
        {
            // The place remembered for the unwritten loop information has to shift along when
            // siblings arrive, so that it is later written where it belongs.
            unmadeLoopInfo.otherChildAdded (child, state.indexOf (child));
        }
    }

    childAddedOrRemoved (parent, child);
}

// What adding and removing have in common; each caller has already brought the bookkeeping for the
// loop information up to date.
void AudioClipBase::childAddedOrRemoved (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent == state)
    {
        if (child.hasType (ModelIds::FILTER))
        {
            // The first plug-in of a clip without a list (added, pasted, or put back by
            // an undo): the new list takes it, and every later one, from the tree.
            makeFilterList();

            Selectable::changed();
        }

        // Before initialise() the chain must not be made, because the effects ask the clip for its
        // source; initialise() makes it itself.
        if (child.hasType (ModelIds::EFFECTS) && initialised)
            updateClipEffects();

        return;
    }

    // A new, removed or moved effect changes the clip's render.
    if (parent.hasType (ModelIds::EFFECTS) && parent.getParent() == state)
    {
        changed();
        return;
    }

    if (parent.hasType (ModelIds::LOOPINFO) || parent.isAChildOf (loopInfo.getState()) || child.hasType (ModelIds::WARPMARKER))
        changed();
}

void AudioClipBase::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    if (parent == state)
    {
        // Taken out (by undo of the write that made it, say): written where it stood
        // until a write makes it again.
        if (child == loopInfo.getState())
            unmadeLoopInfo.unmadeAt (index);
        else
            unmadeLoopInfo.otherChildRemoved (child, index);
    }

    childAddedOrRemoved (parent, child);
}

void AudioClipBase::valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex)
{
    // Siblings that change places can move the remembered position of unwritten loop information,
    // just as new or removed ones do.
    if (parent == state)
        unmadeLoopInfo.childMoved (oldIndex, newIndex);
}

void AudioClipBase::valueTreeParentChanged (juce::ValueTree& tree)
{
    // A clip that has been moved to another track, or taken out, has other neighbours; the
    // crossfades are recomputed once the move is complete.
    scheduleAsyncFunction (1);

    if (tree == state)
        Clip::valueTreeParentChanged (tree);
}

//==============================================================================
int AudioClipBase::getTransposeSemitones (bool includeAutoPitch) const
{
    // Without autoPitch, or if the caller leaves it out, only the transposition set by hand
    // counts.
    if (! autoPitch.get() || ! includeAutoPitch)
        return transpose.get();

    auto& ps = edit.getPitchSequence();
    auto& ts = edit.getTempoSequence();
    int key = 60;

    // Looks a tenth of a millisecond after the start, so that a pitch change placed exactly at the
    // start is found in spite of rounding. Without one the key stays 60.
    if (auto* p = ps.getPitchAtBeat (ts.timeToBeats (getStartTime() + 0.0001)))
        key = p->pitch.get();

    int d = key - getLoopInfoRootNote();

    // Takes the shorter way to the key, within six semitones up or down: key 67 against root note
    // 60 is +7 and becomes -5. Both +6 and -6 are left as they are.
    while (d > 6)
        d -= 12;

    while (d < -6)
        d += 12;

    return transpose.get() + d;
}

//==============================================================================
// Playback chain



std::unique_ptr<AudioNode> AudioClipBase::createAudioNode (bool includePlugins)
{
    const ScopedCrashTrace trace (__FILE__, "createAudioNode", __LINE__);
    const double start = getStartTime();
    const double end = std::max (start + getLength(), start);

    // Passes false for Melodyne, so a clip in that mode yields no node from here.
    auto node = createNode ({ start, end }, getLevelPointers(), false);

    if (node == nullptr)
        return {};

    if (includePlugins)
    {
        // Every plug-in is fully set up before the first node is made; the first of the
        // list is the innermost.
        juce::ReferenceCountedArray<AudioFilter> filters;
        // Taken once and used for both loops, so the plug-ins that get nodes are the ones that
        // were initialised.
        collectFilters (filters);

        for (auto* f : filters)
            f->initialiseFully();

        for (auto* f : filters)
            node.reset (f->createAudioNode (node.release(), false));
    }

    // Fades and ramps go round the outside, so they shape the plug-ins' output too.
    return wrapInRampsAndFades (std::move (node));
}

std::unique_ptr<AudioNode> AudioClipBase::wrapInRampsAndFades (std::unique_ptr<AudioNode> node)
{
    // Covers a plug-in that returned no node as well as a caller that had none to begin with.
    if (node == nullptr)
        return {};

    const double start = getStartTime();
    const double end = std::max (start + getLength(), start);
    const double in = getFadeInLength(), out = getFadeOutLength();

    // Without a fade the node is passed on unwrapped.
    if (! (in > 0.0) && ! (out > 0.0))
        return node;

    // A side with a 2 s speed ramp gets that ramp plus a gain fade of 0.003 s; a side with a 2 s
    // gain fade gets the full 2 s and no ramp. The ramp node goes inside the gain fade.
    const bool rampIn = fadeInBehaviour.get() == speedRamp && in > 0.0;
    const bool rampOut = fadeOutBehaviour.get() == speedRamp && out > 0.0;

    if (rampIn || rampOut)
        node = std::make_unique<SpeedRampAudioNode> (node.release(),
                                                     rampIn ? juce::Range<double> (start, std::max (start + in, start)) : juce::Range<double>(),
                                                     rampOut ? juce::Range<double> (end - out, std::max (end, end - out)) : juce::Range<double>(),
                                                     fadeInType.get(), fadeOutType.get());

    // A speed ramp ends in a very short gain fade at the clip's edge, which removes the
    // click of the stopped or starting wave.
    const double a = rampIn ? std::min (in, 0.003) : in;
    const double b = rampOut ? std::min (out, 0.003) : out;

    // The fade in is laid from the clip's start and the fade out back from its end; std::max keeps
    // each range from ending before it begins.
    return std::make_unique<FadeInOutAudioNode> (node.release(),
                                                 juce::Range<double> (start, std::max (start + a, start)),
                                                 juce::Range<double> (end - b, std::max (end, end - b)),
                                                 fadeInType.get(), fadeOutType.get(), true);
}

// Decides what is played, trying in turn: Melodyne, silence where nothing will ever come, the
// time-stretch preview, live stretching until the stretched file is ready, and finally a file. On
// the way it starts the file timer for files that are needed but not readable.
std::unique_ptr<AudioNode> AudioClipBase::createNode (juce::Range<double> editTime, const ClipLevelPointers& levels,
                                                     bool includeMelodyne)
{
    CRASH_TRACER;
    juce::ignoreUnused (includeMelodyne);
    const auto playbackFile = getProxyFileForClip();

    if (playbackFile.isNull())
        return {};

    // Clips in the Melodyne mode play only through their plug-in; without one they are
    // silent.
    if (elastiqueMode.get() == modeMelodyne)
    {
        // A caller that did not ask for Melodyne gets no node, although the reader has been set up
        // and stays ready.
        if (setUpARA (edit, false))
            return includeMelodyne ? melodyneReader->createAudioNode (levels) : nullptr;

        releaseMelodyneReader();
        return {};
    }

    // The mode may have been left since the last build; the reader would otherwise be kept for a
    // clip that no longer uses it.
    releaseMelodyneReader();

    const auto current = getAudioFile();

    if (current.isValid() && ! current.file.existsAsFile() && ! needsRenderedFile())
    {
        juce::Logger::writeToLog ("*** ERROR: Audio file missing: " + current.file.getFullPathName());

        // Nothing to play and nothing that will come: the clip stays out of the graph, so
        // that a render neither waits for its data nor stalls on it.
        if (! playbackFile.file.existsAsFile())
            return {};
    }

    // A failed render leaves nothing to play and nothing that will come: the clip is
    // silent, out of the graph, so that a render does not wait for its data either.
    if (lastRenderFailed && needsRenderedFile() && ! current.file.existsAsFile())
        return {};

    const bool stretched = needsStretchedRender();

    // Asks for the render again if its file cannot be read, for instance because it has been
    // deleted. After a failure it does not ask, or every rebuild of the graph would begin the same
    // failing render.
    if (! lastRenderFailed && needsRenderedFile() && (current.isNull() || current.getInfo().sampleRate <= 0.0))
        startFileTimer();

    const bool playbackFileReady = playbackFile.getInfo().sampleRate > 0.0;

    if ((stretched || current.getInfo().needsCachedProxy) && ! playbackFileReady)
        startFileTimer();


    if (previewTimestretch && (getLoopInfoNumBeats() > 0.0 || getLoopInfoRootNote() != -1))
        return std::make_unique<TimestretchingPreviewAudioNode> (*this);

    // Until its stretched render exists, a stretched clip stretches its current file in
    // real time, so that it is heard at its tempo and pitch rather than not at all.
    if (stretched && ! playbackFileReady && playbackFile != current && current.getInfo().sampleRate > 0.0)
        return std::make_unique<TimestretchingPreviewAudioNode> (TimestretchingPreviewAudioNode::getLiveSettings (*this, editTime));


    // A compressed source plays through a decoded proxy once that exists; until then the
    // source itself is decoded as it plays, so the clip is heard rather than silent.
    auto fileToPlay = playbackFile;

    if (! stretched && ! playbackFileReady && playbackFile != current && current.getInfo().sampleRate > 0.0)
        fileToPlay = current;

    // The stretched file already contains offset, speed and loop, so it is played from its start
    // at speed 1 without a loop. Applying them again would count them twice.
    const double offset = stretched ? 0.0 : getOffset();
    const double speed = stretched ? 1.0 : getSpeedRatio();
    const double ls = stretched ? 0.0 : getLoopStart();
    const double le = stretched ? 0.0 : std::max (ls + getLoopLength(), ls);
    // The loop is held in seconds of the edit, and the node gets seconds of the file: 1 to 3 s at
    // speed 2 are 2 to 6 s there.
    const juce::Range<double> loop (ls * speed, std::max (le * speed, ls * speed));

    if ((fadeInBehaviour.get() == speedRamp && fadeIn.get() > 0.0)
         || (fadeOutBehaviour.get() == speedRamp && fadeOut.get() > 0.0))
        return std::make_unique<SubSampleWaveAudioNode> (fileToPlay, editTime, offset, loop, speed, levels,
                                                         leftChannelActive, rightChannelActive);

    return std::make_unique<WaveAudioNode> (fileToPlay, editTime, offset, loop, speed, levels,
                                            leftChannelActive, rightChannelActive);
}

AudioClipBase::TimestretchingPreviewAudioNode::Settings
    AudioClipBase::TimestretchingPreviewAudioNode::getLiveSettings (const AudioClipBase& clip, juce::Range<double> editTime)
{
    Settings s;
    // Uses the current file, not the proxy: the live stretcher is there for as long as the proxy
    // is missing.
    s.file = clip.getAudioFile();
    s.editTime = editTime;
    s.offset = clip.getOffset();

    const auto info = clip.getWaveInfo();
    // The length heard divided by the length in the source: speed 2 gives 0.5, so 10 s of file
    // last 5 s.
    double timeRatio = 1.0 / clip.getSpeedRatio();

    if (clip.autoTempo.get())
    {
        const double sourceBeatsPerSecond = clip.getLoopInfoBeatsPerSecond (info);
        // With autoTempo the tempos decide: a source of 1.5 beats a second in an edit of 2 gives
        // 0.75, which is shorter and faster. The tempo is that at the clip's start.
        timeRatio = sourceBeatsPerSecond / clip.getBeatsPerSecondAtStart();
    }

    // A floor of 0.1, which also catches a source without a known tempo, where the ratio would be
    // 0 and the divisions below would fail.
    s.timeRatio = (float) std::max (0.1, timeRatio);

    if (clip.isLooping())
    {
        // Seconds of the edit back to seconds of the file: a loop start of 3 s at a ratio of 0.75
        // is second 4 of the source.
        const double start = clip.getLoopStart() / s.timeRatio;
        s.loopSource = { start, start + clip.getLoopLength() / s.timeRatio };
    }

    s.semitones = clip.pitchChange.get() + (clip.autoPitch.get() ? (float) clip.getTransposeSemitones (true) : 0.0f);

    // A clip that asks for stretching without naming a stretch mode is stretched by the
    // professional mode.
    const int mode = clip.elastiqueMode.get();
    // Modes outside 6 to 9, including disabled, are replaced by 6 for the live stretcher; the
    // clip's own property stays as it is.
    s.mode = mode >= 6 && mode <= 9 ? mode : 6;
    s.options = clip.elastiqueOptions.get();
    return s;
}

//==============================================================================
// Melodyne

namespace
{
    // Shared by all clips: it marks that some clip is making its reader, during which calls can
    // come back into setUpARA.
    bool araSetUpInProgress = false;
}

// Makes sure that a clip in the Melodyne mode has a working reader, and returns whether it does.
// With quiet set, it neither logs nor shows a message, and a failure is not marked as reported, so
// a later call that is not quiet still tells the user.
bool AudioClipBase::setUpARA (Edit& e, bool quiet)
{
    // Ends the recursion: a call that comes back in while a reader is being set up reports success
    // at once instead of making another.
    if (araSetUpInProgress)
        return true;

    araSetUpInProgress = true;
    // Clears the flag on each way out, the early returns included. If it stayed set, later calls
    // would report success without doing anything.
    const juce::ScopedValueSetter<bool> clearOnReturn (araSetUpInProgress, true, false);

    if (elastiqueMode.get() != modeMelodyne)
        return false;

    if (melodyneReader != nullptr)
    {
        if (melodyneReader->isValid())
            return true;

        if (quiet)
            return false;
    }
    else
    {
        if (! quiet)
            writeLogLine ("Created ARA reader!");

        melodyneReader = new MelodyneFileReader (e, *this);
        edit.noteMelodyneReaderMade();

        if (melodyneReader->isValid())
        {
            // Once a reader works, the note of an earlier failure is wiped out, so that a new
            // failure is reported again.
            araFailureReported = false;
            return true;
        }

        if (quiet)
            return false;
    }

    // A clip that cannot play says so once, not at every rebuild of the graph; the
    // missing plug-in is told once per edit.
    if (! araFailureReported)
    {
        araFailureReported = true;
        writeErrorLine ("Failed setting up ARA for audio clip!");

        auto* manager = FilterManager::getInstance();
        auto* holder = e.getARADocumentHolder();

        if (elastiqueMode.get() == modeMelodyne && (manager == nullptr || manager->getMelodyneDescriptions().isEmpty())
             && holder != nullptr && ! holder->missingPluginReported)
        {
            holder->missingPluginReported = true;
            writeErrorLine ("No ARA-compatible plugins were found!");
            showBubbleMessageError (TRANS("This audio clip is setup with Melodyne's time-stretching, but there aren't any ARA-compatible plugins available!")
                                      + "\n\n"
                                      + TRANS("If you know you have ARA-compatible plugins installed, they must be scanned and part of the list of known plugins!"));
        }
    }

    return false;
}

MelodyneFileReader* AudioClipBase::getMelodyneReader() const noexcept
{
    // Null until setUpARA has made a reader, and again after the clip has left the Melodyne mode.
    return melodyneReader.get();
}

void AudioClipBase::releaseMelodyneReader()
{
    melodyneReader = nullptr;
}

juce::ValueTree AudioClipBase::createMidiClipState (const juce::String& name, double start, double length,
                                                    const juce::MidiMessageSequence& sequence, const TempoSequence& tempo)
{
    // Builds a tree that belongs to no edit yet, which is why the writes take no undo manager;
    // inserting the finished clip is the change that counts.
    juce::ValueTree clipState (ModelIds::CLIP);
    clipState.setProperty (ModelIds::name, name, nullptr);
    clipState.setProperty (ModelIds::type, "midi", nullptr);
    clipState.setProperty (ModelIds::start, start, nullptr);
    clipState.setProperty (ModelIds::length, length, nullptr);

    juce::ValueTree notes (ModelIds::MIDISEQUENCE);
    notes.setProperty (ModelIds::ver, 1, nullptr);
    notes.setProperty (ModelIds::channelNumber, 1, nullptr);

    for (int i = 0; i < sequence.getNumEvents(); ++i)
    {
        auto* event = sequence.getEventPointer (i);

        // Takes note-ons that have a matching note-off. Without the match there is no end, and so
        // no length, to write; the note-offs themselves are used only through that match.
        if (event == nullptr || event->noteOffObject == nullptr || ! event->message.isNoteOn())
            continue;

        const auto& m = event->message;
        const auto* raw = m.getRawData();
        // The third byte is read as the velocity only if the message has three bytes and is a note
        // message; otherwise 0 is written.
        const bool hasVelocity = m.getRawDataSize() >= 3 && (raw[0] & 0xf0) >= 0x80 && (raw[0] & 0xf0) <= 0x90;
        const double onBeat = tempo.timeToBeats (m.getTimeStamp());
        // Both ends are converted from time to beats before being subtracted, so a tempo change in
        // the middle of a note is included in its length.
        const double offBeat = tempo.timeToBeats (event->noteOffObject->message.getTimeStamp());

        juce::ValueTree note (ModelIds::NOTE);
        note.setProperty (ModelIds::p, m.getNoteNumber(), nullptr);
        note.setProperty (ModelIds::v, hasVelocity ? (int) raw[2] : 0, nullptr);
        note.setProperty (ModelIds::b, onBeat, nullptr);
        note.setProperty (ModelIds::l, offBeat - onBeat, nullptr);
        notes.appendChild (note, nullptr);
    }

    clipState.appendChild (notes, nullptr);
    return clipState;
}

void AudioClipBase::convertToMidiClip()
{
    // The notes come from the reader's analysis, so a clip that has none cannot be converted and
    // is left as it is.
    if (melodyneReader == nullptr)
        return;

    const auto sequence = melodyneReader->getAnalysedMIDISequence();

    if (sequence.getNumEvents() == 0)
    {
        showBubbleMessageError (TRANS("No MIDI notes were found by the plugin!"));
        return;
    }

    const auto clipState = createMidiClipState (getName(), getStartTime(), getLength(), sequence, edit.getTempoSequence());

    if (auto* clipTrack = getClipTrack())
    {
        // One generator for all calls, seeded once: clips converted in quick succession draw
        // successive numbers for their ids rather than starting from the same seed.
        static juce::Random random = [] { juce::Random r; r.setSeedRandomly(); return r; }();
        const ProjectItemID id (edit.getProjectItemID().getProjectID(), random.nextInt (67108863));

        // Adds the MIDI clip to the same track at the same position and length; the audio clip is
        // not removed here.
        insertNewClip (*clipTrack, id, getName(), TrackItem::Type::midi, {}, false,
                       getStartTime(), getLength(), 0.0, false, clipState);
    }
}

} // namespace quorvelle_engine
