/*
 * Builds the node graphs that play an edit through its output devices and renders them block by
 * block on the audio thread. A context holds an instance per enabled device. createAudioNodes
 * prepares new graphs aside and swaps them in under the audio callback lock; prepareOutputDevices
 * then sets up buffers, dither and MIDI timing. The device manager reaches a context through calls
 * installed here: for each block, fillNextAudioBlock moves the play head, hands on MIDI and adds
 * the wave outputs to the hardware channels. When devices change, releaseDeviceList must precede
 * rebuildDeviceList, and nodesAllocated carries over whether a graph is wanted.
 */
#include "quorvelle_EditPlaybackContext.h"
#include "quorvelle_TransportControl.h"
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_InputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_ClickNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_FadeInOutAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_MixerAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_PlayHeadAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_PreviewLevelAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_TrackMutingAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_WaveAudioNode.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_EditInputDevices.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMidiSync.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>

#include <cmath>

namespace quorvelle_engine
{

// One shared set of functions that supply the track, folder, insert and master nodes.
// createPlaybackAudioNode tests each before calling it, so one that is not set just leaves its
// nodes out.
PlaybackGraphSources& PlaybackGraphSources::get()
{
    static PlaybackGraphSources sources;
    return sources;
}

namespace
{
    template <typename ArrayType>
    void deleteFromLastToFirst (ArrayType& array)
    {
        // Going from the end keeps the remaining indexes valid, and the instances go in the
        // reverse order of their making.
        for (int i = array.size(); --i >= 0;)
            array.remove (i);
    }

    /** The device manager's calls into the contexts, filled in once a real context
        exists; calls that tests or other code installed are left alone.
    */
    void installDeviceManagerCalls (DeviceManager& dm)
    {
        auto& s = dm.seams;

        // The inputs' routing is kept by name across a change of the device lists.
        if (! s.releaseDeviceList)
            s.releaseDeviceList = [] (EditPlaybackContext& c)
            {
                // The assignments are stored while the input instances still exist;
                // releaseDeviceList deletes them.
                c.edit.storeInputDeviceAssignments();
                c.releaseDeviceList();
            };

        if (! s.rebuildDeviceList)
            s.rebuildDeviceList = [] (EditPlaybackContext& c)
            {
                // The instances have to be there before the edit's routing can be applied to them.
                c.rebuildDeviceList();
                updateInputDevicesFromEdit (c.edit);

                // New MIDI devices take the synchronisation flags of the edit in front.
                if (getCurrentEdit() == &c.edit)
                    EditMidiSync::applyMidiSyncSettingsToDevices (c.edit);
            };

        if (! s.updateInputDevicesFromEdit)
            s.updateInputDevicesFromEdit = [] (EditPlaybackContext& c) { updateInputDevicesFromEdit (c.edit); };
        if (! s.clearNodes)          s.clearNodes          = [] (EditPlaybackContext& c) { c.clearNodes(); };
        // Clears only the flag and leaves the graphs alone; a later rebuildDeviceList then builds
        // no new ones.
        if (! s.clearNodesAllocated) s.clearNodesAllocated = [] (EditPlaybackContext& c) { c.nodesAllocated = false; };
        if (! s.requestEditRestart)  s.requestEditRestart  = [] (EditPlaybackContext& c) { c.edit.restartPlayback(); };

        // This call concerns the devices rather than one context, so it captures the manager. The
        // manager holds the function itself, so the reference lasts as long as the call does.
        if (! s.acceptInputBlock)
            s.acceptInputBlock = [&dm] (const float* const* inputs, int numInputs, int numSamples, double streamTime)
            {
                for (auto* d : dm.waveInputs)
                    if (d->isEnabled())
                        d->acceptBlock (inputs, numInputs, numSamples, streamTime);
            };

        if (! s.deviceStarted)
            s.deviceStarted = [] (EditPlaybackContext& c, double streamTime)
            {
                c.playHead.setCurrentStreamTime (streamTime);
                c.playHead.setPosition (c.viewState.cursorPosition.get());
            };

        if (! s.fillNextAudioBlock)
            s.fillNextAudioBlock = [] (EditPlaybackContext& c, double start, double end,
                                       float* const* outputs, int numOutputs, int numSamples)
            {
                c.fillNextAudioBlock (start, end, outputs, numOutputs, numSamples);
            };
    }

    bool isProcessed (const Track& track)
    {
        // A track counts as processed only if it and every track above it are, so switching off a
        // folder also silences what is inside.
        for (auto* t = &track; t != nullptr; t = t->getParentTrack())
            if (! t->process.get())
                return false;

        return true;
    }

    /** The frame rate that outgoing timecode uses: 25 or 30 when the edit shows frames
        at that rate, otherwise 24.
    */
    int getTimecodeFramesPerSecond (const Edit& edit)
    {
        // With the format "frames", 25 gives 25 and 30 gives 30, while 29 falls back to 24. With
        // another format the fps property is not used.
        const auto format = edit.state.getProperty (ModelIds::timecodeFormat).toString();
        const int fps = (int) edit.state.getProperty (ModelIds::fps);

        if (format == "frames" && (fps == 25 || fps == 30))
            return fps;

        return 24;
    }
}

//==============================================================================
void ditherChannel (Ditherer& d, float* samples, int numSamples) noexcept
{
    // A small lock-free generator in place of the C library's rand(), which takes a
    // lock; the values cover the same range of 0 ... 2^31 - 1.
    static thread_local juce::uint32 seed = 0x12345678u;

    // Each sample gets noise made from the difference of two successive random numbers, plus half
    // a step of offset. The error of the last two samples is fed back into the next, which moves
    // the noise away from the low frequencies.
    for (int i = 0; i < numSamples; ++i)
    {
        d.random2 = d.random1;
        seed = seed * 1103515245u + 12345u;
        // Dropping the lowest bit leaves 31 bits, so the value fits an int and is not negative.
        d.random1 = (int) ((seed >> 1) & 0x7fffffffu);

        const float x = samples[i];
        const float noise = d.amplitude * (float) ((double) d.random1 - (double) d.random2);

        // Samples this close to zero stay as they are, so digital silence remains silent.
        if (x < -0.000001f || x > 0.000001f)
        {
            // With x = 0.5, s1 = 0.002 and s2 = 0.001, s becomes 0.5 + 0.5 * (0.004 - 0.001) =
            // 0.5015.
            const float s = x + 0.5f * (2.0f * d.s1 - d.s2);
            const float out = s + d.offset + noise;
            samples[i] = out;
            d.s2 = d.s1;
            d.s1 = s - out;
        }
        else
        {
            // The error history moves on as in the other branch, where s - out also comes to
            // -offset - noise, so the shaping continues evenly when sound returns.
            d.s2 = d.s1;
            d.s1 = -d.offset - noise;
        }
    }
}

//==============================================================================
EditPlaybackContext* getPlaybackContext (Edit& edit)
{
    // The result is null both for an edit without a transport and for a transport without a
    // context, so callers have to test it.
    if (auto* t = edit.getTransport())
        return t->playbackContext.get();

    return nullptr;
}

//==============================================================================
EditPlaybackContext::EditPlaybackContext (EditViewState& vs)
    : edit (vs.edit), viewState (vs)
{
    CRASH_TRACER;
    // The default hands a graph back unchanged, so a graph can be built before anyone sets a
    // wrapper.
    nodeWrapper = [] (AudioNode* n) { return n; };

    // Done before the context joins activeContexts below, so the audio callback does not meet
    // half-filled lists. nodesAllocated is not set yet, so no graph is built here.
    rebuildDeviceList();

    // An edit that is not live has its device instances but does not join the active contexts, so
    // the device manager plays no blocks for it.
    if ((edit.getRole() & Edit::roleNotLiveEdit) != 0)
        return;

    if (auto* dm = getDeviceManager())
    {
        installDeviceManagerCalls (*dm);
        double streamTimeBefore;

        {
            const juce::ScopedLock sl (dm->contextLock);
            // Read under the same lock that adds the context, so a later change of the value comes
            // from a block after it joined. The wait below ends after about 200 ms at the latest,
            // as no block comes while no device runs.
            streamTimeBefore = dm->streamTime.load();
            dm->activeContexts.addIfNotAlreadyThere (this);
        }

        // Wait for one audio block, so that the play head has a stream time.
        for (int i = 0; i < 200 && dm->streamTime.load() == streamTimeBefore; ++i)
            juce::Thread::sleep (1);
    }
}

EditPlaybackContext::~EditPlaybackContext()
{
    CRASH_TRACER;
    // The recordings are closed and the graphs dropped while the device instances are all still
    // there. The dispatcher holds plain pointers to the MIDI outputs, so its list is emptied
    // before they are deleted.
    clearNodes();
    midiDispatcher.setMidiDeviceList ({});

    if (auto* dm = getDeviceManager())
    {
        // Weak references to this context are cleared while the audio callback cannot
        // run, so a context that follows this one never reads it half destroyed.
        const juce::ScopedLock sl (dm->contextLock);
        dm->activeContexts.removeAllInstancesOf (this);
        masterReference.clear();
    }
    else
    {
        masterReference.clear();
    }

    syncSource = nullptr;

    // Deleted only after the context has left activeContexts, since fillNextAudioBlock walks these
    // arrays.
    deleteFromLastToFirst (midiOutputs);
    deleteFromLastToFirst (waveOutputs);
    deleteFromLastToFirst (midiInputs);
    deleteFromLastToFirst (waveInputs);
}

DeviceManager* EditPlaybackContext::getDeviceManager() const
{
    // Does not create the manager, so the result can be null, and each use has to allow for that.
    return DeviceManager::getInstanceIfExists();
}

namespace
{
    // -1 until read, then 0 or 1.
    std::atomic<int> cachedAntiDenormalNoise { -1 };
}

bool EditPlaybackContext::shouldAddAntiDenormalNoise()
{
    auto value = cachedAntiDenormalNoise.load();

    if (value < 0)
    {
        // A number other than 0 or the word "true" in any case turns the noise on: "1" and "True"
        // give 1, "0" and "no" give 0. The answer is kept until clearAntiDenormalNoiseCache.
        const auto v = GlobalFunctions::getProperty ("addAntiDenormalNoise", false).toString();
        value = (v.getIntValue() != 0 || v.equalsIgnoreCase ("true")) ? 1 : 0;
        cachedAntiDenormalNoise = value;
    }

    return value != 0;
}

void EditPlaybackContext::clearAntiDenormalNoiseCache()
{
    // The next shouldAddAntiDenormalNoise reads the property again; graphs already built keep the
    // value they were made with.
    cachedAntiDenormalNoise = -1;
}

//==============================================================================
void EditPlaybackContext::releaseDeviceList()
{
    CRASH_TRACER;
    // clearNodes resets nodesAllocated, so it is remembered here and put back at the end. That is
    // how rebuildDeviceList knows that the edit had a graph and needs a new one.
    const bool wasAllocated = nodesAllocated;
    clearNodes();
    midiDispatcher.setMidiDeviceList ({});

    deleteFromLastToFirst (waveOutputs);
    deleteFromLastToFirst (midiOutputs);
    deleteFromLastToFirst (waveInputs);
    deleteFromLastToFirst (midiInputs);

    nodesAllocated = wasAllocated;
}

// Adds to the lists without emptying them, so it may run only on a new context or after
// releaseDeviceList; otherwise devices would get a second instance. Without a device manager the
// lists stay empty.
void EditPlaybackContext::rebuildDeviceList()
{
    CRASH_TRACER;
    auto* dm = getDeviceManager();

    if (dm == nullptr)
        return;

    for (auto* d : dm->midiOutputs)
        if (d->isEnabled())
            midiOutputs.add (new MidiOutputDeviceInstance (*d, *this, edit));

    for (auto* d : dm->midiInputs)
        if (d->enabled && d->isEnabled())
            if (auto* i = d->createInstance (*this))
                midiInputs.add (i);

    for (auto* d : dm->waveOutputs)
        if (d->isEnabled())
            waveOutputs.add (new WaveOutputDeviceInstance (*d, *this, edit));

    for (auto* d : dm->waveInputs)
        if (d->enabled && d->isEnabled())
            if (auto* i = d->createInstance (*this))
                waveInputs.add (i);

    // The tracks' own inputs, through which tracks record one another.
    for (auto* t : edit.getTracksOfType<AudioTrack>())
    {
        if (t->getWaveInputDevice().enabled)
            if (auto* i = t->getWaveInputDevice().createInstance (*this))
                waveInputs.add (i);

        if (t->getMidiInputDevice().enabled)
            if (auto* i = t->getMidiInputDevice().createInstance (*this))
                midiInputs.add (i);
    }

    // A list of plain pointers for the dispatcher; midiOutputs keeps the ownership, which is why
    // the dispatcher's list is emptied before those instances are deleted.
    juce::Array<MidiOutputDeviceInstance*> outs;

    for (auto* i : midiOutputs)
        outs.add (i);

    midiDispatcher.setMidiDeviceList (outs);

    // True only when a graph existed before releaseDeviceList, so a stopped edit does not get one
    // from a mere change of devices.
    if (nodesAllocated)
        reallocate();
}

void EditPlaybackContext::reallocate()
{
    CRASH_TRACER;
    // Read before the rebuild, so the new graphs are prepared for the place where the play head
    // was.
    const double p = playHead.getPosition();
    createAudioNodes (shouldAddAntiDenormalNoise(), p);
    prepareOutputDevices (p);
}

void EditPlaybackContext::addMidiInputDeviceInstance (InputDevice& d)
{
    // A device that gives no instance leaves the list and the graph as they are.
    if (auto* i = d.createInstance (*this))
    {
        if (auto* dm = getDeviceManager())
        {
            // The audio thread walks midiInputs in fillNextAudioBlock, and adding can move the
            // array's storage. The instance is made beforehand, which keeps the time under the
            // lock short.
            const juce::ScopedLock sl (dm->contextLock);
            midiInputs.add (i);
        }
        else
        {
            midiInputs.add (i);
        }

        if (nodesAllocated)
            reallocate();
    }
}

void EditPlaybackContext::addWaveInputDeviceInstance (InputDevice& d)
{
    if (auto* i = d.createInstance (*this))
    {
        if (auto* dm = getDeviceManager())
        {
            const juce::ScopedLock sl (dm->contextLock);
            waveInputs.add (i);
        }
        else
        {
            waveInputs.add (i);
        }

        // The running graph was built without this input, so it is made anew. With no graph, the
        // next createAudioNodes picks the input up.
        if (nodesAllocated)
            reallocate();
    }
}

InputDeviceInstance* EditPlaybackContext::getInputFor (InputDevice& d) const
{
    // Devices are compared by address, not by name. Null means that this context has no instance
    // for the device, for example because it was disabled when the list was built.
    for (auto* i : waveInputs)
        if (&i->owner == &d)
            return i;

    for (auto* i : midiInputs)
        if (&i->owner == &d)
            return i;

    return nullptr;
}

//==============================================================================
void EditPlaybackContext::createAudioNodes (bool addAntiDenormalNoise, double startTime)
{
    CRASH_TRACER;
    nodesAllocated = true;

    // newRoots keeps one entry for every output, null ones included, MIDI outputs first and then
    // wave outputs. The swap below counts through it in the same order, so both loops must stay in
    // step. roots leaves the nulls out, for preparing.
    juce::Array<AudioNode*> newRoots, roots;

    for (auto* i : midiOutputs)
        newRoots.add (prepareNode (createPlaybackAudioNode (viewState, i->owner, nodeWrapper, addAntiDenormalNoise), true));

    for (auto* i : waveOutputs)
        newRoots.add (prepareNode (createPlaybackAudioNode (viewState, i->owner, nodeWrapper, addAntiDenormalNoise), false));

    for (auto* r : newRoots)
        if (r != nullptr)
            roots.add (r);

    auto* dm = getDeviceManager();
    auto* device = dm != nullptr ? dm->deviceManager.getCurrentAudioDevice() : nullptr;

    AudioNodePrepareInfo info;
    info.startTime = startTime;
    // Without an open device the graph is still prepared, for 44100 Hz and blocks of 16 samples.
    info.sampleRate = device != nullptr ? device->getCurrentSampleRate() : 44100.0;
    info.blockSizeSamples = device != nullptr ? device->getCurrentBufferSizeSamples() : 16;
    info.rootNodes = &roots;
    info.playHead = &playHead;

    {
        const ScopedCrashTrace trace ("prepareNodesToPlay", __FILE__, __LINE__);

        // Preparing can take long, so it happens while the old graphs still play, before the
        // callback lock is taken.
        for (auto* r : roots)
            r->prepareAudioNodeToPlay (info);
    }

    // The new graphs are complete; the swap itself only exchanges pointers, while no
    // block renders.
    std::vector<std::unique_ptr<AudioNode>> oldRoots;
    // Reserved here so that adding to the vector allocates nothing while the audio callback is
    // locked out.
    oldRoots.reserve ((size_t) newRoots.size());

    {
        // Held through a pointer because it is optional: without a device manager there is no
        // callback lock to take. It is released at the end of this block.
        std::unique_ptr<juce::ScopedLock> callbackLock;

        if (dm != nullptr)
            callbackLock = std::make_unique<juce::ScopedLock> (dm->deviceManager.getAudioCallbackLock());

        int index = 0;

        // Ownership of each new root passes to its output and the old root comes back. A null
        // entry leaves the output without a graph, which renderWaveOutput plays as silence.
        for (auto* i : midiOutputs)
            oldRoots.push_back (i->replaceRootNode (std::unique_ptr<AudioNode> (newRoots[index++])));

        for (auto* i : waveOutputs)
            oldRoots.push_back (i->replaceRootNode (std::unique_ptr<AudioNode> (newRoots[index++])));
    }

    // The old graphs are deleted after the lock is released, so freeing them does not hold up the
    // audio callback.
    while (! oldRoots.empty())
        oldRoots.pop_back();
}

AudioNode* EditPlaybackContext::prepareNode (AudioNode* node, bool forMidiDevice)
{
    // An output with nothing to play has no node; the null is passed on so that newRoots keeps its
    // place.
    if (node == nullptr)
        return nullptr;

    node->pruneInputs (! forMidiDevice, forMidiDevice);

    AudioNodeProperties props;
    node->getAudioNodeProperties (props);
    return node;
}

AudioNode* EditPlaybackContext::applyMasterFades (Edit& e, AudioNode* chain)
{
    const double fadeIn = e.masterFadeIn.get(), fadeOut = e.masterFadeOut.get();

    // Without fades the chain is returned as it is, so no extra node runs.
    if (chain == nullptr || ! (fadeIn > 0.0 || fadeOut > 0.0))
        return chain;

    // For a length of 60 and a fade-out of 5 the range is 55 to 60. With only a fade-in it is 60
    // to 60 and so empty. The jmax keeps the end from falling before the start.
    const double length = e.getLength();
    return new FadeInOutAudioNode (chain, { 0.0, juce::jmax (0.0, fadeIn) },
                                   { length - fadeOut, juce::jmax (length, length - fadeOut) },
                                   e.masterFadeInType.get(), e.masterFadeOutType.get(), true);
}

void EditPlaybackContext::addFreezePlayback (Edit& e, const juce::String& deviceID,
                                             const juce::Array<Track*>& frozenTracks, MixerAudioNode& mixer)
{
    for (auto& f : e.getFrozenTracksFiles())
    {
        // The device ID is taken from the file name, between the last underscore and the next dot:
        // "freeze_12_ab3.wav" gives "ab3". Files for other devices are skipped.
        auto name = f.getFileName();
        name = name.substring (name.lastIndexOfChar ('_') + 1);

        if (name.containsChar ('.'))
            name = name.upToFirstOccurrenceOf (".", false, false);

        if (name != deviceID)
            continue;

        const AudioFile file (f);
        const auto fileInfo = file.getInfo();
        // A sample rate of 0, as from a file that cannot be read, gives length 0 and the file is
        // left out, without a division by zero. 441000 samples at 44100 Hz give 10 seconds.
        const double length = fileInfo.sampleRate > 0 ? fileInfo.lengthInSamples / fileInfo.sampleRate : 0.0;

        // The frozen mix follows the mute and solo state of the tracks it holds.
        if (length > 0.0)
            mixer.addInput (new PlayHeadAudioNode (new TrackMutingAudioNode (e, new WaveAudioNode (file, { 0.0, length }, 0.0, {}, 1.0,
                                                                                                  nullptr, nullptr, nullptr, true, true),
                                                                         frozenTracks)));
    }
}

// Builds the graph for one device from the inside out: tracks, frozen files, submix folders and
// insert sends go into a mixer, then come the master chain, the wrapper, the fades and the preview
// level, and last the click. Returns null when the device has nothing to play.
AudioNode* EditPlaybackContext::createPlaybackAudioNode (EditViewState& vs, OutputDevice& device,
                                                          std::function<AudioNode* (AudioNode*)> wrapper,
                                                          bool addAntiDenormalNoise)
{
    CRASH_TRACER;
    auto& e = vs.edit;
    auto* dm = getDeviceManager();

    const auto use64Text = GlobalFunctions::getProperty ("use64Bit", false).toString();
    const bool use64Bit = use64Text.getIntValue() != 0 || use64Text.equalsIgnoreCase ("true");
    const bool multiCpu = getNumCpusToUse() > 1;

    // Made only when the first input arrives, so a device that nothing plays to ends up with a
    // null chain instead of an empty mixer.
    std::unique_ptr<MixerAudioNode> mixer;
    auto getMixer = [&]() -> MixerAudioNode&
    {
        if (mixer == nullptr)
            mixer = std::make_unique<MixerAudioNode> (use64Bit, multiCpu);

        return *mixer;
    };

    AudioNodeBuildParams params;
    params.allowedClips = nullptr;
    params.allowedTracks = nullptr;
    params.forRender = false;
    params.includePlugins = true;
    params.addAntiDenormalNoise = addAntiDenormalNoise;

    auto& sources = PlaybackGraphSources::get();
    juce::Array<Track*> frozenTracks;

    if (dm != nullptr)
    {
        for (auto* track : e.getTracksOfType<AudioTrack>())
        {
            // A track inside a submix is left to the node of its submix folder; adding it here as
            // well would play it twice.
            if (! isProcessed (*track) || track->isPartOfSubmix())
                continue;

            // A track that feeds another track has no device of its own.
            if (track->getOutput().getOutputDevice (false) != &device)
                continue;

            // The device's freeze files are played once, however many frozen tracks use it.
            if (track->isFrozen (0))
            {
                // Only collected here; addFreezePlayback needs the whole list for the mute and
                // solo state.
                frozenTracks.add (track);
                continue;
            }

            if (sources.createAudioTrackNode)
                if (auto* n = sources.createAudioTrackNode (*track, params))
                    getMixer().addInput (n);
        }

        if (! frozenTracks.isEmpty())
            addFreezePlayback (e, dm->getOutputDeviceID (device), frozenTracks, getMixer());

        for (auto* folder : e.getTracksOfType<FolderTrack>())
        {
            // Only the outermost submix folder is added, since one inside another submix is heard
            // through its parent.
            if (! folder->isSubmixFolder() || folder->isPartOfSubmix())
                continue;

            if (folder->outputsToDevice (device) && sources.createFolderTrackNode)
                if (auto* n = sources.createFolderTrackNode (*folder, params))
                    getMixer().addInput (n);
        }
    }

    bool hasInsertSend = false;

    if (sources.createInsertSendNodes)
    {
        juce::Array<AudioNode*> sends;
        sources.createInsertSendNodes (e, device, sends);

        // Null entries are skipped and do not count, so a list of nulls leaves the master steps in
        // place.
        for (auto* n : sends)
        {
            if (n != nullptr)
            {
                getMixer().addInput (n);
                hasInsertSend = true;
            }
        }
    }

    AudioNode* chain = mixer.release();

    // A device that carries an insert send gets none of the master steps, so what is sent to the
    // insert is not changed by the master chain, the fades or the preview level.
    if (! hasInsertSend && chain != nullptr)
    {
        if (sources.applyMasterChain)
            chain = sources.applyMasterChain (e, chain, addAntiDenormalNoise, device.isMidi());

        // An empty wrapper leaves the chain as it is.
        if (wrapper)
            chain = wrapper (chain);

        chain = applyMasterFades (e, chain);

        if (chain != nullptr && e.isPreviewEdit)
            chain = new PreviewLevelAudioNode (chain, e.getPreviewLevelSource());
    }

    // The click track.
    if (e.isClickTrackDevice (device))
    {
        auto* transport = e.getTransport();
        const bool recording = transport != nullptr && transport->recording;
        const bool active = e.clickTrackActive.get();

        // The click is needed in two cases: during a recording with count-in beats, even if the
        // click is switched off, or when it is switched on and either a recording runs or it is
        // not limited to recording.
        if ((recording && e.getNumCountInBeats() > 0) || (active && (recording || ! e.clickTrackOnlyRecording.get())))
        {
            double end = 172800.0;

            // A click that is switched off is here only for the count-in, so it ends where
            // playback proper begins: at the start of the loop, or else at the cursor.
            if (! active)
                end = vs.loopPlayback.get() ? vs.getMarkedRegion().getStart() : vs.cursorPosition.get();

            auto* click = new ClickNode (e, device.isMidi(), end);

            // The click joins after the master steps, so they do not act on it. A mixer on top of
            // the chain takes it directly; after a fade or another node on top, a new mixer joins
            // the two.
            if (auto* m = dynamic_cast<MixerAudioNode*> (chain))
            {
                m->addInput (click);
            }
            else
            {
                auto* m2 = new MixerAudioNode (false, multiCpu);
                m2->addInput (click);
                m2->addInput (chain);
                chain = m2;
            }
        }
    }

    return chain;
}

void EditPlaybackContext::clearNodes()
{
    CRASH_TRACER;

    // Recordings are closed before the graph is taken away. For each input this may wait until its
    // queued audio has been written.
    for (auto* i : midiInputs)  i->closeRecordingFile();
    for (auto* i : waveInputs)  i->closeRecordingFile();

    // Holds the old graphs until the note-offs have been sent, so that deleting them does not
    // delay those.
    std::vector<std::unique_ptr<AudioNode>> taken;

    for (auto* i : midiOutputs)  taken.push_back (i->replaceRootNode ({}));
    for (auto* i : waveOutputs)  taken.push_back (i->replaceRootNode ({}));

    // The devices' note-offs come last: the graph is gone, and so is what it rendered
    // ahead that the dispatcher has not sent yet, which would otherwise go out after the
    // note-offs (a note-on among it would sound on with nothing to end it).
    {
        const juce::ScopedLock sl (midiDispatcher.deviceLock);

        // clearQuick keeps the storage, so the lists need not grow again when playback resumes.
        for (auto* state : midiDispatcher.devices)
            state->messages.clearQuick();
    }

    for (auto* i : midiOutputs)
    {
        // prepareOutputDevices sets this flag, so note-offs go only to outputs made ready since
        // the last time, and once.
        if (i->needsNoteOffs)
        {
            i->needsNoteOffs = false;
            i->getMidiOutput().sendNoteOffs();
        }
    }

    while (! taken.empty())
        taken.pop_back();

    // Must come at the end, and releaseDeviceList has to save the old value beforehand if the
    // graph is to come back.
    nodesAllocated = false;
}

void EditPlaybackContext::prepareOutputDevices (double time)
{
    CRASH_TRACER;
    auto* dm = getDeviceManager();
    auto* device = dm != nullptr ? dm->deviceManager.getCurrentAudioDevice() : nullptr;

    const int blockSize = device != nullptr ? device->getCurrentBufferSizeSamples() : 16;
    const double sampleRate = device != nullptr ? device->getCurrentSampleRate() : 44100.0;
    const double p = playHead.getPositionForStreamTime (time);

    const int bits = device != nullptr ? device->getCurrentBitDepth() : 16;
    // 16 bits give 15, 24 give 23 and 32 give 31. Fewer than 16 bits are treated as 16, and more
    // than 32 as 32.
    const int power = bits < 16 ? 15 : (bits <= 32 ? bits - 1 : 31);
    // The difference of two random numbers in ditherChannel reaches almost 2^31 either way, and
    // the factor 2^-31 undoes that. At 16 bits the noise thus peaks near 2^-15, one step of the
    // output, and the offset is 2^-16, half a step.
    const float amplitude = (float) (std::pow (2.0, -power) * std::pow (2.0, -31));
    const float offset = (float) (std::pow (2.0, -power) * 0.5);

    for (auto* w : waveOutputs)
    {
        // The audio thread renders into these buffers under the same lock.
        const juce::ScopedLock sl (w->lock);
        w->audioBuffer.setSize (2, blockSize);
        // What the resized buffer holds is not relied on, so an output without a graph clears it
        // once more before use.
        w->isBufferClear = false;

        for (auto& d : w->ditherers)
        {
            d.amplitude = amplitude;
            d.offset = offset;
        }
    }

    const int fps = getTimecodeFramesPerSecond (edit);
    auto* defaultMidi = dm != nullptr ? dm->getDefaultMidiOutDevice() : nullptr;

    for (auto* m : midiOutputs)
    {
        auto& out = m->getMidiOutput();

        // A closed output is passed over here and in the loop at the end, so it is neither marked
        // as prepared nor owed note-offs.
        if (! out.isOpen())
            continue;

        // Notes left over from the last run are ended before the timing of the new run is set.
        if (m->needsNoteOffs)
        {
            m->needsNoteOffs = false;
            out.sendNoteOffs();
        }

        {
            // The dispatcher's device lock keeps these fields together, so that no timecode is
            // made from a half-changed set.
            const juce::ScopedLock dl (midiDispatcher.deviceLock);
            m->prepared = true;

            auto& tc = m->timecodeGenerator;
            tc.framesPerSecond = fps;
            tc.dropFrame = false;
            tc.rateCode = fps == 25 ? 1 : (fps == 30 ? 2 : 0);
            tc.offset = edit.midiTimecodeOffset.get();
            // Four quarter-frame messages per frame: at 25 frames per second, one every 0.01
            // seconds.
            tc.quarterFrameInterval = 1.0 / (4.0 * fps);
        }

        m->midiClockGenerator.reset (edit.getTempoSequence().getSections());
        m->sampleRate = sampleRate;
        m->isDefault = &out == defaultMidi;
    }

    {
        const juce::ScopedLock pl (midiDispatcher.positionLock);
        midiDispatcher.lastPosition = playHead.getPositionForStreamTime (p);
        midiDispatcher.lastPositionTimeMs = getHostTimeMs();
    }

    for (auto* m : midiOutputs)
    {
        if (m->getMidiOutput().isOpen())
        {
            // Two blocks, in whole milliseconds: 512 samples at 44100 Hz give 23.2 and so 23. It
            // divides by the sample rate that the loop above stored for the same open outputs.
            m->lookAheadMs = (double) juce::roundToInt (2.0 * blockSize * 1000.0 / m->sampleRate);
            m->needsNoteOffs = true;
        }
    }
}

//==============================================================================
void EditPlaybackContext::fillNextAudioBlock (double start, double end, float* const* outputs,
                                              int numOutputs, int numSamples)
{
    // Returns before anything moves: the play head keeps its stream time and nothing is added to
    // the outputs.
    if (edit.isPlaybackSuspended() || edit.isBeingRendered())
        return;

    // Only the tracks' own MIDI inputs are given the stream time here, and before any graph
    // renders in this block.
    for (auto* i : midiInputs)
        if (i->owner.getDeviceType() == InputDevice::trackMidiDevice)
            i->owner.updateStreamTime (start);

    {
        // The position and the host time belong together, since the dispatcher needs both to place
        // a message in time, so they change under one lock. playHead.lock is taken inside
        // positionLock; other code has to keep that order.
        const juce::ScopedLock pl (midiDispatcher.positionLock);
        double position;

        {
            const juce::ScopedLock sl (playHead.lock);
            position = playHead.getPositionForStreamTime (start);
        }

        midiDispatcher.lastPosition = position;
        midiDispatcher.lastPositionTimeMs = getHostTimeMs();
    }

    // Has to come before syncToSource and the rendering, which both work from the play head's
    // stream time for this block.
    playHead.setCurrentStreamTime (start);

    // A play head that stands still is not synchronised.
    if (isFollowingSource && syncSource != nullptr && playHead.speed != 0.0)
        syncToSource();

    {
        const juce::ScopedLock dl (midiDispatcher.deviceLock);

        for (auto* state : midiDispatcher.devices)
            state->device->getMidiOutput().addMessages (*this, *state, start, end, numSamples);
    }

    // Each rack is rendered once in this block, by the first of its instances to run.
    if (auto* racks = getRackList (edit))
        racks->markAllRenderPending();

    for (auto* w : waveOutputs)
        renderWaveOutput (*w, start, end, outputs, numOutputs, numSamples);
}

void EditPlaybackContext::syncToSource()
{
    // Keeps this play head in step with that of another context. The first call lines it up with
    // the source's period, later calls leave it alone while the source runs on evenly, and a jump
    // of the source leads to a new alignment or to the end of following.
    auto* source = syncSource.get();

    if (source == nullptr)
        return;

    auto& other = source->playHead;
    double m, otherSpeed;
    juce::int64 otherInteraction;

    {
        // The values are copied and the source's lock is released before this play head's own lock
        // is taken. The two are not held together, so contexts that follow each other cannot
        // deadlock here.
        const juce::ScopedLock sl (other.lock);
        m = other.getPositionForStreamTime (other.currentStreamTime);
        otherSpeed = other.speed;
        otherInteraction = other.lastUserInteractionTime;
    }

    // A period or loop of no length cannot be taken a remainder of: the value is used
    // as it is.
    auto remainder = [] (double x, double y) { return y != 0.0 ? std::fmod (x, y) : x; };

    auto alignTo = [this] (double p)
    {
        const juce::ScopedLock sl (playHead.lock);
        playHead.rollInToLoop = true;
        // Ties the current stream time to position p, from which the play head runs on. p may lie
        // before the loop, which rollInToLoop allows for, but not past its end.
        playHead.streamSyncTime = playHead.currentStreamTime;
        playHead.sourceSyncTime = std::min (p, playHead.loopEnd);
    };

    double loopLength;
    bool looping;

    {
        const juce::ScopedLock sl (playHead.lock);
        loopLength = playHead.loopEnd - playHead.loopStart;
        looping = playHead.looping;
    }

    if (! hasSynced)
    {
        // With a period of 2 and the source at 5.3, r is 1.3 and v is -0.7, so this play head
        // reaches 0 just when the source reaches 6. When looping, a lead-in longer than 0.6 is not
        // used: -0.7 is replaced by 1.3, while -0.5 would stay.
        const double r = remainder (m - syncOffset, syncPeriod);
        double v = r - syncPeriod;

        if (looping && r - syncPeriod < -0.6)
            v = r;

        alignTo (remainder (v, loopLength));
        hasSynced = true;
    }
    else if (otherSpeed != 0.0 && std::abs (lastSyncSourcePosition - m) <= 0.2)
    {
    }
    else
    {
        // Reached when the source has stopped or has moved more than 0.2 since the last block. If
        // it still plays and the user last touched it at least 200 ms ago, this play head is
        // aligned anew; otherwise following ends.
        const auto now = juce::Time::currentTimeMillis();

        if (otherSpeed != 0.0 && now - otherInteraction >= 200)
        {
            const double r = remainder (m - syncOffset, syncPeriod);
            double q;

            {
                const juce::ScopedLock sl (playHead.lock);
                q = playHead.getPositionForStreamTime (playHead.currentStreamTime);
            }

            // Keeps this play head in its present period and takes only the place within it from
            // the source: at 9.1 with a period of 2 the base is 8, and with r = 1.3 the new
            // position is 9.3.
            const double base = syncPeriod != 0.0 ? std::floor (q / syncPeriod) * syncPeriod : 0.0;
            alignTo (remainder (base + r, loopLength));
        }
        else
        {
            // The weak reference itself is released on the message thread.
            isFollowingSource = false;
        }
    }

    // Stored on every pass, so the 0.2 limit measures the source's movement over one block and not
    // since the last alignment.
    lastSyncSourcePosition = m;
}

void EditPlaybackContext::renderWaveOutput (WaveOutputDeviceInstance& w, double start, double end,
                                            float* const* outputs, int numOutputs, int numSamples)
{
    // prepareOutputDevices resizes the buffer under this lock, which must not happen in the middle
    // of a block.
    const juce::ScopedLock sl (w.lock);
    auto& device = w.getWaveOutput();

    auto channel = [outputs, numOutputs] (int index) -> float*
    {
        // A channel that the open device does not have gives null, and the mixing at the end
        // leaves it out.
        return juce::isPositiveAndBelow (index, numOutputs) ? outputs[index] : nullptr;
    };

    float* a;
    float* b;

    // A device without a left channel plays its right one as a single mono output.
    if (device.getLeftChannel() < 0)
    {
        a = channel (device.getRightChannel());
        b = nullptr;
    }
    else
    {
        a = channel (device.getLeftChannel());
        b = device.getRightChannel() >= 0 ? channel (device.getRightChannel()) : nullptr;
    }

    if (device.reversed)
        std::swap (a, b);

    w.midiBuffer.clearQuick();
    // The last argument reuses memory that is already large enough, so a block of the usual size
    // allocates nothing.
    w.audioBuffer.setSize (2, numSamples, false, false, true);
    auto& buffer = w.audioBuffer;

    if (w.rootNode != nullptr)
    {
        AudioRenderContext rc { playHead, { start, end }, &buffer, 0, numSamples,
                                &w.midiBuffer, 0.0, AudioRenderContext::contiguous, false };

        // A failing graph silences its own output for the block; the other outputs and
        // contexts go on.
        try
        {
            w.rootNode->prepareForNextBlock (rc);
            w.rootNode->renderOver (rc);
        }
        catch (const std::exception& e)
        {
            buffer.clear();
            countRenderException();
            juce::JUCEApplicationBase::sendUnhandledException (&e, __FILE__, __LINE__);
        }
        catch (...)
        {
            buffer.clear();
            countRenderException();
            juce::JUCEApplicationBase::sendUnhandledException (nullptr, __FILE__, __LINE__);
        }

        // Dither comes before the limiting below. Channels 0 and 2 use the first ditherer and 1
        // and 3 the second, as c & 1 picks it.
        if (device.dithering)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                ditherChannel (w.ditherers[c & 1], buffer.getWritePointer (c), numSamples);

        // Brings the length back to the block's if the graph left another, and keeps the audio and
        // the number of channels.
        buffer.setSize (buffer.getNumChannels(), numSamples, true, false, true);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* d = buffer.getWritePointer (c);

            for (int i = 0; i < numSamples; ++i)
            {
                // A graph that runs away is held to 3 in either direction: 4.2 becomes 3 and -7
                // becomes -3.
                if (d[i] > 3.0f)        d[i] = 3.0f;
                else if (d[i] < -3.0f)  d[i] = -3.0f;
            }
        }

        w.isBufferClear = false;
    }
    else if (! w.isBufferClear)
    {
        // Cleared once and then remembered, so an output without a graph costs little in each
        // following block.
        buffer.clear();
        w.isBufferClear = true;
    }

    const int numChannels = buffer.getNumChannels();

    // The audio is added, not copied, because several outputs and contexts may share a hardware
    // channel. A graph with one channel plays it on both sides, since jmin (0, 1) is 0.
    if (b != nullptr)
    {
        if (a != nullptr)
            juce::FloatVectorOperations::add (a, buffer.getReadPointer (0), numSamples);

        juce::FloatVectorOperations::add (b, buffer.getReadPointer (juce::jmin (numChannels - 1, 1)), numSamples);
    }
    else if (a != nullptr)
    {
        // Both channels go to a mono output at half level, so equal signals keep their level: 0.8
        // and 0.4 give 0.6. A single channel is added at full level.
        if (numChannels >= 2)
        {
            juce::FloatVectorOperations::addWithMultiply (a, buffer.getReadPointer (0), 0.5f, numSamples);
            juce::FloatVectorOperations::addWithMultiply (a, buffer.getReadPointer (1), 0.5f, numSamples);
        }
        else
        {
            juce::FloatVectorOperations::add (a, buffer.getReadPointer (0), numSamples);
        }
    }

    // Runs for each wave output, with or without a graph or a hardware channel, and sees the
    // signal after dither and limiting.
    levelMeasurer.processBuffer (buffer, 0, numSamples);
}

void EditPlaybackContext::countRenderException() noexcept
{
    if (auto* dm = getDeviceManager())
        ++dm->renderExceptions;
}

} // namespace quorvelle_engine
