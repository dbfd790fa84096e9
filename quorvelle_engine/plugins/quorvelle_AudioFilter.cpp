/*
 * Ties a plug-in to one state tree of an edit and runs it in the playback graph. The constructor
 * settles the plug-in's id and binds the cached values to the tree; from then on the tree
 * callbacks turn edits into change messages and rebuild the side-chain wires. For playback,
 * createAudioNode builds the nodes, baseClassInitialise and baseClassDeinitialise count the users
 * and must be called in pairs, and applyToBufferWithAutomation sets automated values before it
 * processes a block. A processing failure sets an atomic flag, which is reported later on the
 * message thread and stays set until the next full initialisation.
 */
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_NovationAutomap.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_FilterAudioNode.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

namespace
{
    /** The device manager's lock when it exists; a process-wide one otherwise (tests and
        renders without devices), so that initialisations never overlap either way.
    */
    juce::CriticalSection& getPluginInitLock()
    {
        if (auto* dm = DeviceManager::getInstanceIfExists())
            return dm->pluginInitLock;

        static juce::CriticalSection fallback;
        return fallback;
    }

    void deselectEverywhere (Selectable* s)
    {
        for (auto* sm : SelectionManager::getAllSelectionManagers())
            sm->deselect (s);
    }
}

//==============================================================================
/** Reports a failure of applyToBuffer on the message thread. */
struct AudioFilter::FailureReporter  : public juce::AsyncUpdater
{
    explicit FailureReporter (AudioFilter& f) : filter (f) {}
    // Without the cancel, a report still waiting in the message queue could run after the plug-in
    // it refers to is gone.
    ~FailureReporter() override   { cancelPendingUpdate(); }

    void handleAsyncUpdate() override
    {
        const auto name = filter.getName();
        writeLogLine ("*** ERROR: Plugin \"" + name + "\" failed while processing and has been bypassed");
        // The name goes in after the translation, so the text that is looked up stays the same for
        // every plug-in.
        showBubbleMessageError (TRANS("The plugin \"XZZX\" failed while processing and has been bypassed").replace ("XZZX", name));
    }

    AudioFilter& filter;
};

//==============================================================================
void addStereoChannelNames (juce::StringArray* names)
{
    if (names != nullptr)
    {
        names->add (TRANS("Left"));
        names->add (TRANS("Right"));
    }
}

//==============================================================================
ProjectItemID AudioFilter::readOrCreateID (juce::ValueTree& v)
{
    // Only reads: a tree without a usable id gives an invalid one, and the constructor then draws
    // a new id and stores it.
    auto id = ProjectItemID::fromProperty (v, ModelIds::id);

    if (id.isValid())
        return id;

    return {};
}

AudioFilter::AudioFilter (AudioFilterCreationInfo info)
    : AutomatableEditElement (info.edit, info.state),
      edit (info.edit),
      state (info.state),
      itemID ([&info]
              {
                  // Runs while the members are being initialised, because itemID is const.
                  // info.state refers to the same underlying tree as the state member, so an id
                  // stored through one is seen through the other.
                  auto id = readOrCreateID (info.state);

                  if (id.isInvalid())
                  {
                      // A new id is drawn again while a live plug-in of the edit holds it.
                      auto* cache = info.edit.getFilterCache();

                      do
                      {
                          // Without a cache there is nothing to compare with, and the first valid
                          // id is taken.
                          id = ProjectItemID::createNewID (0);
                      }
                      while (id.isInvalid() || (cache != nullptr && cache->getFilterFor (id) != nullptr));

                      // Written without the undo manager: an undo must not take the id out of the
                      // tree while itemID, which can't change, still holds it.
                      info.state.setProperty (ModelIds::id, id.toString(), nullptr);
                  }

                  return id;
              }())
{
    CRASH_TRACER;
    auto* um = &edit.getUndoManager();

    // A property missing from the tree reads as the default given here, so a fresh state is
    // enabled, not frozen and processing. Later writes through these values go through the edit's
    // undo manager.
    enabled.referTo (state, ModelIds::enabled, um, true);
    frozen.referTo (state, ModelIds::frozen, um, false);
    process.referTo (state, ModelIds::process, um, true);
    quickParamName.referTo (state, ModelIds::quickParamName, um);
    masterPluginID.referTo (state, ModelIds::masterPluginID, um);
    sidechainSourceID.referTo (state, ModelIds::sidechainSourceID, um);

    failureReporter = std::make_unique<FailureReporter> (*this);

    auto connections = state.getChildWithName (ModelIds::SIDECHAINCONNECTIONS);

    if (connections.isValid())
        wireList = std::make_unique<WireList> (*this, connections);

    // Listening starts after the id is written and the wires are built, so none of that set-up
    // comes back through the callbacks. Those end in virtual functions, which can't reach a
    // subclass while this constructor runs.
    state.addListener (this);

    // A plug-in made outside loading is offered to the Automap surface once the message
    // loop runs, if it still exists by then.
    if (! edit.isLoadInProgress)
        juce::MessageManager::callAsync ([weak = juce::WeakReference<AudioFilter> (this)]
        {
            if (auto* f = weak.get())
                NovationAutomap::pluginCreated (*f);
        });
}

AudioFilter::~AudioFilter()
{
    CRASH_TRACER;
    NovationAutomap::pluginBeingDeleted (*this);
    notifyListenersOfDeletion();
    // From here on weak references give null, among them the one held by the constructor's delayed
    // call.
    masterReference.clear();
    state.removeListener (this);
    // Destroying the reporter cancels a failure report that has not been delivered yet.
    failureReporter.reset();
    wireList.reset();
    quickControlParameter = nullptr;
}

//==============================================================================
void AudioFilter::changed()
{
    Selectable::changed();

    // The edit is held by plain reference, which doesn't keep it alive, whereas a shared plug-in
    // lives as long as anyone holds a reference to it. The check keeps a late change from touching
    // a deleted edit.
    if (Selectable::isAlive (&edit))
        edit.addChangedFilter (*this);
}

// Happens before the destructor, while the object is still complete, so a subclass's override of
// selectableAboutToBeDeleted is still reached.
void AudioFilter::lastReferenceReleased()
{
    selectableAboutToBeDeleted();
}

void AudioFilter::selectableAboutToBeDeleted()
{
    // The member is a counted pointer and would otherwise keep the parameter alive past the
    // clearing of the tree below.
    quickControlParameter = nullptr;

    const juce::ScopedLock sl (lock);
    parameterTree.clear();
}

void AudioFilter::setEnabled (bool shouldBeEnabled)
{
    // Asking to disable a plug-in that can't be disabled gives true here, so the call also
    // switches on one whose state says disabled.
    const bool wanted = shouldBeEnabled || ! canBeDisabled();

    if (wanted != enabled.get())
        enabled = wanted;
}

void AudioFilter::setBypassedForLowLatency (bool shouldBeBypassed)
{
    lowLatencyBypass = shouldBeBypassed && canBeDisabled();
}

int AudioFilter::getNumOutputChannels (int)
{
    juce::StringArray outputs;
    // Passes null for the list it doesn't want, as createAudioNode does for the outputs, so each
    // override of getChannelNames has to accept null for either list.
    getChannelNames (nullptr, &outputs);
    return outputs.size();
}

void AudioFilter::getChannelNames (juce::StringArray* inputNames, juce::StringArray* outputNames)
{
    addStereoChannelNames (inputNames);
    addStereoChannelNames (outputNames);
}

bool AudioFilter::supportsSidechain()
{
    if (isInRack())
        return false;

    juce::StringArray inputs, outputs;
    getChannelNames (&inputs, &outputs);
    // With 2 inputs, 2 outputs give false and 1 output gives true; 3 inputs give true whatever the
    // outputs are.
    return inputs.size() > 2 || outputs.size() < inputs.size();
}

//==============================================================================
void AudioFilter::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    // Changes in nested trees arrive here too, hence the test for the plug-in's own tree. A change
    // of "process" goes to processingChanged alone and doesn't call valueTreeChanged.
    if (v == state && id == ModelIds::process)
        processingChanged();
    else
        valueTreeChanged();
}

void AudioFilter::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // Also runs when an undo or redo puts the connections back, so the wire list follows the tree
    // whoever changed it. The old list is destroyed before the new one is built, and two never
    // listen at once.
    if (parent == state && child.hasType (ModelIds::SIDECHAINCONNECTIONS))
    {
        wireList.reset();
        wireList = std::make_unique<WireList> (*this, child);
    }

    valueTreeChanged();
}

void AudioFilter::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent == state && child.hasType (ModelIds::SIDECHAINCONNECTIONS))
        wireList.reset();

    valueTreeChanged();
}

//==============================================================================
Track* AudioFilter::getOwnerTrack() const
{
    // A clip's plug-in belongs to the clip's track.
    if (auto* c = getOwnerClip())
        return c->getTrack();

    return edit.getTrackContainingFilter (this);
}

Clip* AudioFilter::getOwnerClip() const
{
    const auto parent = state.getParent();

    // The parent's type is checked first, which spares the walk over all track items for a plug-in
    // that isn't in a clip.
    if (! parent.hasType (ModelIds::CLIP))
        return nullptr;

    Clip* found = nullptr;

    edit.visitAllTrackItems ([&] (TrackItem& item)
    {
        if (auto* c = dynamic_cast<Clip*> (&item))
        {
            if (c->state == parent)
            {
                // A matching tree isn't enough: the clip's list must really hold this plug-in
                // object, otherwise the answer is null. Returning false ends the walk, as no other
                // clip has the same tree.
                auto* list = c->getFilterList();
                found = list != nullptr && list->contains (this) ? c : nullptr;
                return false;
            }
        }

        return true;
    });

    return found;
}

AudioFilterList* AudioFilter::getOwnerList() const
{
    if (auto* c = getOwnerClip())
        return c->getFilterList();

    if (auto* t = getOwnerTrack())
        return t->getFilterList();

    return edit.getMasterFilterList();
}

bool AudioFilter::isInRack() const
{
    return state.getParent().hasType (ModelIds::FILTERINSTANCE);
}

bool AudioFilter::isClipEffectPlugin() const
{
    return state.getParent().hasType (ModelIds::EFFECT);
}

void AudioFilter::removeFilter()
{
    // The run-time state is written before the tree is detached, so the tree kept by the undo step
    // already contains it.
    deselectEverywhere (this);
    keepStateInLeavingTree();
    removeAllReferences();
}

//==============================================================================
AutomatableParameter* AudioFilter::addParam (const juce::String& paramID, const juce::String& name,
                                             std::function<juce::String (float)> valueToText,
                                             std::function<float (const juce::String&)> textToValue,
                                             float minimum, float maximum)
{
    auto* p = new AutomatableParameter (paramID, name, *this, minimum, maximum);
    addAutomatableParameter (p);
    // The two conversion functions are set after the parameter has been added, so code that runs
    // during the adding can't rely on them yet.
    p->valueToStringFunction = std::move (valueToText);
    p->stringToValueFunction = std::move (textToValue);
    return p;
}

AutomatableParameter* AudioFilter::getQuickControlParameter()
{
    const auto name = quickParamName.get();

    if (name.isEmpty())
    {
        quickControlParameter = nullptr;
        return nullptr;
    }

    // The cached pointer counts only while its id matches the stored name. The name can change
    // behind it, by an undo for instance, and then the parameters are searched again; a name that
    // matches none gives null.
    if (quickControlParameter != nullptr && quickControlParameter->getParamID() == name)
        return quickControlParameter.get();

    quickControlParameter = nullptr;

    for (auto* p : getAutomatableParameters())
        if (p->getParamID() == name)
        {
            quickControlParameter = p;
            break;
        }

    return quickControlParameter.get();
}

void AudioFilter::setQuickControlParameter (AutomatableParameter* p)
{
    if (p == nullptr)
    {
        quickParamName.resetToDefault();
        quickControlParameter = nullptr;
        return;
    }

    // Only the name is stored here; getQuickControlParameter finds the parameter the next time it
    // is asked.
    if (p->getParamID() != quickParamName.get())
        quickParamName = p->getParamID();
}

//==============================================================================
AudioFilter* AudioFilter::getMasterPlugin() const
{
    const auto text = masterPluginID.get();

    if (text.isEmpty())
        return nullptr;

    if (auto* cache = edit.getFilterCache())
        return cache->getFilterFor (ProjectItemID::fromString (text)).get();

    return nullptr;
}

bool AudioFilter::isMasterChainTooLong (const AudioFilter& f, int depth)
{
    // The limit is also what ends the recursion when the links form a loop. Starting from depth 0,
    // a chain of 20 masters reaches depth 20 and passes, while the 21st gives true; two plug-ins
    // that name each other keep going until depth 21 and give true as well.
    if (depth > 20)
        return true;

    if (auto* master = f.getMasterPlugin())
        return isMasterChainTooLong (*master, depth + 1);

    return false;
}

bool AudioFilter::setMasterPlugin (AudioFilter* master)
{
    // The same kind means the same getName result. A null master skips this test and removes the
    // link.
    if (master != nullptr && master->getName() != getName())
        return false;

    const auto newText = master != nullptr ? master->itemID.toString() : ProjectItemID().toString();

    if (newText == masterPluginID.get())
        return true;

    const auto oldText = masterPluginID.get();
    // The link is written before it is tested, since isMasterChainTooLong follows the stored ids.
    // A chain that is too long gets the old text back, and masterPluginChanged is called only once
    // the link is known to stay.
    masterPluginID = newText;

    if (isMasterChainTooLong (*this, 0))
    {
        masterPluginID = oldText;
        return false;
    }

    if (master != nullptr)
        masterPluginChanged (*master);

    return true;
}

//==============================================================================
void AudioFilter::removeAllReferences()
{
    CRASH_TRACER;
    auto* um = &edit.getUndoManager();

    // Tracks that show one of this plug-in's parameters as their current automation go back to the
    // default, even when the plug-in's tree has no parent and the method stops below.
    for (auto* t : edit.getAllTracks (true))
        if (t->currentAutoParamFilter.get() == itemID)
        {
            t->currentAutoParamFilter.resetToDefault();
            t->currentAutoParamTag.resetToDefault();
        }

    auto parent = state.getParent();

    if (! parent.isValid())
        return;

    if (parent.hasType (ModelIds::FILTERINSTANCE))
    {
        auto rack = parent.getParent();

        if (rack.isValid())
        {
            // Takes the whole instance out of the rack first, so that rackHoldsFilter no longer
            // finds this plug-in when the connections are checked.
            rack.removeChild (parent, um);

            int numInputs = 0, numOutputs = 0;

            for (const auto& c : rack)
            {
                if (c.hasType (ModelIds::INPUT))   ++numInputs;
                if (c.hasType (ModelIds::OUTPUT))  ++numOutputs;
            }

            auto isDangling = [&] (ProjectItemID id, int pin, int numPins)
            {
                // An end with a valid id is judged by whether that plug-in is still in the rack.
                // An end without one means the rack itself, so its pin must be an existing rack
                // pin: with 2 INPUT children, source pins 0 and 1 stay and pin 2 is dangling.
                if (id.isValid())
                    return ! rackHoldsFilter (rack, id);

                return pin < 0 || pin >= numPins;
            };

            // Runs backwards, so removing a child doesn't shift the ones still to be visited.
            for (int i = rack.getNumChildren(); --i >= 0;)
            {
                auto c = rack.getChild (i);

                if (! c.hasType (ModelIds::FILTERCONNECTION))
                    continue;

                const auto src = ProjectItemID::fromProperty (c, ModelIds::src);
                const auto dst = ProjectItemID::fromProperty (c, ModelIds::dst);
                const int srcPin = c.getProperty (ModelIds::srcPin);
                const int dstPin = c.getProperty (ModelIds::dstPin);

                if (isDangling (src, srcPin, numInputs) || isDangling (dst, dstPin, numOutputs))
                    rack.removeChild (i, um);
            }
        }
    }

    // In a rack this parent is the instance already taken out above; elsewhere it is the tree that
    // directly holds the plug-in. Both removals use the undo manager, so an undo can put them
    // back.
    parent.removeChild (state, um);
}

int AudioFilter::compareListPositions (AudioFilter* a, AudioFilter* b)
{
    if (a == nullptr)
        return 0;

    // A temporary list is built from the tree around a, so the positions are those of that one
    // list. With a at index 2 and b at 0 the result is 2. A b that isn't in it has index -1, which
    // makes the result positive, as if a came later.
    AudioFilterList list (a->edit);

    if (! list.initialise (a->state.getParent()))
        return 0;

    const auto filters = list.getFilters();
    return filters.indexOf (a) - filters.indexOf (b);
}

//==============================================================================
AudioNode* AudioFilter::createAudioNode (AudioNode* input, bool addDenormalGuard)
{
    CRASH_TRACER;
    const bool useSidechain = ! hasNoWorkingInstance() && sidechainSourceID.get().isValid();

    if (useSidechain)
    {
        juce::StringArray inputs;
        getChannelNames (&inputs, nullptr);
        // The receiving node goes below the plug-in's node, which thus sees the track and
        // side-chain channels already wired to its inputs; the wrapper goes on top at the end. The
        // wires are copied here, so new routing needs a new node.
        input = new SidechainReceiveAudioNode (input, *this, sidechainSourceID.get(),
                                               inputs.size(), getSidechainWires());
    }

    bool fineGrain = false;

    // Finer steps are only worth having with active automation, and a single plug-in that needs
    // whole blocks rules them out for its entire list.
    if (hasActiveAutomation())
    {
        fineGrain = true;

        if (auto* list = getOwnerList())
            for (auto* f : list->getFilters())
                if (f->needsWholeBlocks())
                    fineGrain = false;
    }

    AudioNode* node = fineGrain ? new FineGrainFilterAudioNode (input, *this, addDenormalGuard)
                                : new FilterAudioNode (input, *this, addDenormalGuard);

    if (useSidechain)
        return new SidechainReceiveWrapperAudioNode (node);

    return node;
}

void AudioFilter::baseClassInitialise (const AudioNodePrepareInfo& info)
{
    // Must be compared before the two members are overwritten below.
    const bool rateOrSizeChanged = info.sampleRate != sampleRate || info.blockSizeSamples != blockSize;
    sampleRate = info.sampleRate;
    blockSize = info.blockSizeSamples;
    averageProcessMs = 0.0;

    // Block length in milliseconds: 512 samples at 44100 Hz last about 11.6 ms, so an average of
    // 2.9 ms of processing shows as a usage of about 0.25. A rate or block size of zero gives a
    // scale of 0 instead of a division by zero.
    const double blockMs = sampleRate > 0.0 ? 1000.0 * blockSize / sampleRate : 0.0;
    cpuUsageScale = (sampleRate > 0.0 && blockMs > 0.0) ? 1.0 / blockMs : 0.0;

    bool fullInitialisation = false;

    {
        const juce::ScopedLock sl (getPluginInitLock());
        CRASH_TRACER;

        // Each call counts, including those that only reinitialise, so each needs its own
        // baseClassDeinitialise.
        const int previousCount = initialiseCount++;

        if (! rateOrSizeChanged && previousCount > 0)
        {
            reinitialiseFilter (info);
        }
        else
        {
            // Only a full initialisation lifts the bypass after a failure. After a change of rate
            // or block size, initialiseFilter runs again with no deinitialiseFilter in between, so
            // implementations must cope with being prepared twice.
            processingFailed = false;
            initialiseFilter (info);
            fullInitialisation = true;
        }
    }

    updateInterpolatedPoints();

    // Sets the parameters to their automated values at the start position, so that the first block
    // doesn't begin with old ones. A further node with the same settings skips this and leaves the
    // values in use alone.
    if (fullInitialisation && info.startTime != getLastTime())
    {
        setLastTime (info.startTime);

        if (edit.isReadingAutomation())
            applyInterpolatedPointsAt (info.startTime);
    }

    if (rateOrSizeChanged)
        resetFilter();
}

void AudioFilter::baseClassDeinitialise()
{
    // A call without a matching initialisation does nothing, so the count can't go below zero.
    if (initialiseCount <= 0)
        return;

    const juce::ScopedLock sl (getPluginInitLock());

    if (--initialiseCount == 0)
    {
        CRASH_TRACER;
        deinitialiseFilter();
        cpuUsageScale = 0.0;
        averageProcessMs = 0.0;
    }
}

void AudioFilter::applyToBufferWithAutomation (const AudioRenderContext& rc)
{
    // Starts from default gains and never offers them to the plug-in, so this form always ends in
    // applyToBuffer.
    TrailingGains none;
    applyToBufferWithAutomation (rc, none, false);
}

void AudioFilter::applyToBufferWithAutomation (const AudioRenderContext& rc, TrailingGains& gains)
{
    applyToBufferWithAutomation (rc, gains, true);
}

void AudioFilter::applyToBufferWithAutomation (const AudioRenderContext& rc, TrailingGains& gains, bool mayLeaveGains)
{
    const double startMs = juce::Time::getMillisecondCounterHiRes();

    // The destructor takes the time, so both return paths and an exception are measured,
    // automation included. Each block moves the average a fifth of the way: from 1.0 ms, a block
    // of 2.0 ms gives 1.2 ms.
    struct TimeAverager
    {
        ~TimeAverager()
        {
            const double elapsed = juce::Time::getMillisecondCounterHiRes() - start;
            const double previous = average.load();
            average.store (previous + 0.2 * (elapsed - previous));
        }

        std::atomic<double>& average;
        double start;
    } averager { averageProcessMs, startMs };

    if (hasActiveAutomation() && edit.isReadingAutomation())
    {
        auto& ph = rc.playHead;
        const double editStart = ph.streamTimeToSourceTime (rc.streamTime.getStart(),
                                                            rc.streamTime.getEnd()).editRange1.getStart();

        // While stopped or dragged, the points are applied only when the position has changed, so
        // blocks at a standing position don't keep overwriting a value set by hand. During
        // playback they are applied for every block.
        if (ph.userDragging || ph.speed == 0.0)
        {
            if (editStart != getLastTime())
            {
                setLastTime (editStart);
                applyInterpolatedPointsAt (editStart);
            }
        }
        else
        {
            applyInterpolatedPointsAt (editStart);
        }
    }

    if (mayLeaveGains && applyToBufferLeavingGains (rc, gains))
        return;

    // The gains go into the buffer before the plug-in sees it, and clearing them tells the caller
    // that none are left; otherwise they would be applied twice.
    gains.applyTo (rc);
    gains = {};
    applyToBuffer (rc);
}

void AudioFilter::markProcessingFailed() noexcept
{
    // The exchange returns the old value, so only the first failure sends a report, however many
    // blocks or nodes fail before the next full initialisation.
    if (! processingFailed.exchange (true))
        if (failureReporter != nullptr)
            failureReporter->triggerAsyncUpdate();
}

//==============================================================================
AudioFilter::Wire::Wire (const juce::ValueTree& v, juce::UndoManager* um)
    : state (v)
{
    srcChannel.referTo (state, ModelIds::srcChan, um, 0);
    dstChannel.referTo (state, ModelIds::dstChan, um, 0);
}

AudioFilter::WireList::WireList (AudioFilter& f, const juce::ValueTree& parent)
    : ValueTreeObjectList<Wire, juce::CriticalSection> (parent), filter (f)
{
    // Called in this constructor and not in the base's, because creating a wire needs the
    // overrides below and the filter member.
    populateObjects();
}

AudioFilter::WireList::~WireList()
{
    cancelPendingUpdate();
    // Has to happen in this destructor: once the base's is running, destroyObject no longer
    // resolves to the override here.
    releaseAllObjects();
}

bool AudioFilter::WireList::isSuitableChild (const juce::ValueTree& v) const
{
    return v.hasType (ModelIds::SIDECHAINCONNECTION);
}

AudioFilter::Wire* AudioFilter::WireList::createNewObject (const juce::ValueTree& v)
{
    return new Wire (v, &filter.edit.getUndoManager());
}

void AudioFilter::WireList::destroyObject (Wire* w)
{
    delete w;
}

void AudioFilter::WireList::handleAsyncUpdate()
{
    // Wire changes are gathered by the async updater, so several made in one go lead to a single
    // call of changed.
    filter.changed();
}

juce::ValueTree AudioFilter::getOrCreateSidechainConnections()
{
    auto v = state.getChildWithName (ModelIds::SIDECHAINCONNECTIONS);

    if (! v.isValid())
    {
        v = juce::ValueTree (ModelIds::SIDECHAINCONNECTIONS);
        // Appending calls valueTreeChildAdded, which creates the wire list before the caller adds
        // its first wire.
        state.appendChild (v, &edit.getUndoManager());
    }

    return v;
}

void AudioFilter::addSidechainConnection (int sourceChannel, int destChannel)
{
    // A wire that already exists is not added again, so a pair of channels is never doubled by
    // this method.
    for (const auto& w : getSidechainWires())
        if (w.first == sourceChannel && w.second == destChannel)
            return;

    juce::ValueTree w (ModelIds::SIDECHAINCONNECTION);
    // Both channels are set before the wire joins the tree, without undo, so listeners see it
    // complete and the append is the one thing to undo.
    w.setProperty (ModelIds::srcChan, sourceChannel, nullptr);
    w.setProperty (ModelIds::dstChan, destChannel, nullptr);
    getOrCreateSidechainConnections().appendChild (w, &edit.getUndoManager());
}

void AudioFilter::removeSidechainConnection (int sourceChannel, int destChannel)
{
    auto connections = state.getChildWithName (ModelIds::SIDECHAINCONNECTIONS);

    if (! connections.isValid())
        return;

    auto* um = &edit.getUndoManager();

    for (int i = 0; i < connections.getNumChildren(); ++i)
    {
        auto w = connections.getChild (i);

        if (w.hasType (ModelIds::SIDECHAINCONNECTION)
             && (int) w.getProperty (ModelIds::srcChan) == sourceChannel
             && (int) w.getProperty (ModelIds::dstChan) == destChannel)
        {
            connections.removeChild (i, um);
            break;
        }
    }

    // Removing the empty container drops the wire list through valueTreeChildRemoved. The wires'
    // own removal is undoable too, so an undo brings back both.
    if (connections.getNumChildren() == 0)
        state.removeChild (connections, um);
}

juce::Array<std::pair<int, int>> AudioFilter::getSidechainWires() const
{
    juce::Array<std::pair<int, int>> result;

    if (wireList != nullptr)
    {
        // Copies the channel numbers under the list's lock, so the caller can use the result
        // without holding it and keeps no pointer to a wire.
        const juce::ScopedLock sl (wireList->listLock);

        for (auto* w : wireList->objectArray)
            result.add ({ w->srcChannel.get(), w->dstChannel.get() });
    }

    return result;
}

juce::StringArray AudioFilter::getSidechainSourceNames (bool addNoneOption)
{
    juce::StringArray names;

    if (addNoneOption)
        names.add ("<none>");

    auto* ownTrack = getOwnerTrack();
    int number = 0;

    for (auto* t : edit.getTracksOfType<AudioTrack>())
    {
        // The plug-in's own track is counted although it is left out: with Drums, Bass and Vox and
        // the plug-in on Bass, the entries are "1. Drums" and "3. Vox".
        ++number;

        if (t != ownTrack)
            names.add (juce::String::formatted ("%d. ", number) + t->getName());
    }

    return names;
}

void AudioFilter::setSidechainSourceByName (const juce::String& name)
{
    int number = 0;

    for (auto* t : edit.getTracksOfType<AudioTrack>())
    {
        ++number;

        // Must build exactly the text that getSidechainSourceNames builds, numbering included, or
        // no entry would match. The number also tells tracks of the same name apart.
        if (juce::String::formatted ("%d. ", number) + t->getName() == name)
        {
            sidechainSourceID = t->itemID;

            // Wires that exist already are kept, so switching to another source doesn't lose a
            // routing made by hand.
            if (getSidechainWires().isEmpty())
            {
                juce::StringArray inputs;
                getChannelNames (&inputs, nullptr);

                static const std::pair<int, int> oneInput[]    { { 0, 0 }, { 1, 0 } };
                // With two inputs, both track channels (0 and 1) go to input 0 and both side-chain
                // channels (2 and 3) to input 1. With three, the track keeps its two channels and
                // the side-chain is joined on input 2.
                static const std::pair<int, int> twoInputs[]   { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 1 } };
                static const std::pair<int, int> threeInputs[] { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 2 } };
                static const std::pair<int, int> others[]      { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } };

                auto addAll = [this] (const auto& wires)
                {
                    for (const auto& w : wires)
                        addSidechainConnection (w.first, w.second);
                };

                switch (inputs.size())
                {
                    case 1:   addAll (oneInput); break;
                    case 2:   addAll (twoInputs); break;
                    case 3:   addAll (threeInputs); break;
                    default:  addAll (others); break;
                }
            }

            return;
        }
    }

    sidechainSourceID = ProjectItemID();
}

} // namespace quorvelle_engine
