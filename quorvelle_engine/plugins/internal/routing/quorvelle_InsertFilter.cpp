// The insert plug-in and the nodes that play its send and fill its return.
#include <quorvelle_engine/plugins/internal/routing/quorvelle_InsertFilter.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_LeafAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_MixerAudioNode.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_InputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_PlaybackGraphSources.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

// Swaps a block of a plug-in chain for what comes back from outboard hardware, using buffers that
// two graph nodes share with the plug-in. In the chain, applyToBuffer stores the incoming block in
// the send buffer, clears it and fills it from the return buffer. In the send device's graph, one
// node plays the send buffer and another renders the return device's live input into the return
// buffer. Which buffers are used depends on the send and return types, which are looked up from
// the device names at construction and after a name changes. Preparing must come before rendering,
// as it sizes and clears the audio buffers.
QV_REGISTER_BUILT_IN_FILTER_TYPE (InsertFilter, "insert")

const char* InsertFilter::xmlTypeName = "insert";

namespace
{
    constexpr int midiCapacity = 1024;

    /** Lets every output device's graph play the sends of the edit's inserts. */
    struct InsertSendRegistration
    {
        InsertSendRegistration()
        {
            // The hook is called for one output device at a time, and an insert answers with a
            // node just for its own send device, so null results are normal and skipped. Frozen
            // inserts add no nodes.
            PlaybackGraphSources::get().createInsertSendNodes = [] (Edit& edit, OutputDevice& device, juce::Array<AudioNode*>& nodes)
            {
                for (auto* f : edit.getAllFilters (false))
                    if (auto* insert = dynamic_cast<InsertFilter*> (f))
                        if (! insert->frozen.get())
                            if (auto* n = insert->createSendAudioNode (device))
                                nodes.add (n);
            };
        }
    };

    // Constructing this object during static initialisation is what installs the hook; nothing
    // else refers to it.
    const InsertSendRegistration insertSendRegistration;

    InsertFilter::DeviceType findDeviceType (const juce::String& wanted, const juce::StringArray& names,
                                             const juce::BigInteger& audio, const juce::BigInteger& midi)
    {
        // The position in names is also the bit number in both sets: with names "Out" and "Synth",
        // audio bit 0 and MIDI bit 1, "Synth" is found at 1 and gives midi. If an audio and a MIDI
        // device share a name, the first match counts, and the callers list audio first.
        const int k = names.indexOf (wanted);

        if (k < 0)
            return InsertFilter::DeviceType::none;

        if (audio[k])   return InsertFilter::DeviceType::audio;
        if (midi[k])    return InsertFilter::DeviceType::midi;
        return InsertFilter::DeviceType::none;
    }

    /** Adds the enabled devices; with hideSurfaceOutputs, not the MIDI outputs that a
        control surface drives.
    */
    template <typename DeviceList>
    void addChoices (const DeviceList& devices, juce::StringArray& names, juce::StringArray& shown,
                     juce::BigInteger& positions, bool hideSurfaceOutputs = false)
    {
        auto* surfaces = hideSurfaceOutputs ? ExternalControllerManager::getInstanceIfExists() : nullptr;

        for (auto* d : devices)
        {
            if (! d->isEnabled())
                continue;

            // The test is made at compile time because isUsingOutputDevice is asked about MIDI
            // outputs alone; for other device lists the call is not instantiated. The decay strips
            // the reference that dereferencing d gives.
            if constexpr (std::is_same_v<std::decay_t<decltype (*d)>, MidiOutputDevice>)
                if (surfaces != nullptr && surfaces->isUsingOutputDevice (d))
                    continue;

            // The bit must be set before the name is added: with two names in the list, the new
            // one goes to index 2 and names.size() is still 2.
            positions.setBit (names.size());
            names.add (d->getName());
            shown.add (d->getDisplayName());
        }
    }
}

//==============================================================================
/** Plays the insert's send buffer (or send MIDI) into its device's output. */
class InsertFilter::InsertAudioNode  : public LeafAudioNode
{
public:
    explicit InsertAudioNode (InsertFilter& f) : owner (&f) {}

    void getAudioNodeProperties (AudioNodeProperties& p) override
    {
        // Either side counts, so an insert that sends MIDI and returns audio reports both kinds
        // and two channels.
        p.hasAudio = owner->sendType == DeviceType::audio || owner->returnType == DeviceType::audio;
        p.hasMidi = owner->sendType == DeviceType::midi || owner->returnType == DeviceType::midi;
        p.numberOfChannels = p.hasAudio ? 2 : 1;
    }

    void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override   {}
    bool pruneInputs (bool keepAudio, bool keepMidi) override             { return keeps (*owner, keepAudio, keepMidi); }

    void renderAdding (const AudioRenderContext& rc) override
    {
        const ScopedCrashTrace trace (__FILE__, "fillSendBuffer", __LINE__);
        auto& f = *owner;

        // Moving empties sendMidi, so a message goes out to the device once, even if no new block
        // reaches the insert before the next render.
        if (f.sendType == DeviceType::midi && rc.midiBuffer != nullptr)
            moveMidi (f.sendMidi, *rc.midiBuffer);

        if (f.sendType == DeviceType::audio && rc.audioBuffer != nullptr)
            copyBlock (f.sendBuffer, 0, *rc.audioBuffer, rc.startSample, rc.numSamples);
    }

    // Shared by both nodes, so that they give the same answer. With a MIDI send and an audio
    // return, a graph that keeps MIDI alone still keeps the return node, though that node handles
    // audio.
    static bool keeps (InsertFilter& f, bool keepAudio, bool keepMidi)
    {
        const bool audio = f.sendType == DeviceType::audio || f.returnType == DeviceType::audio;
        const bool midi = f.sendType == DeviceType::midi || f.returnType == DeviceType::midi;
        return (keepAudio && audio) || (keepMidi && midi);
    }

private:
    // The counted reference keeps the insert, and with it the buffers, alive for as long as a
    // graph holds this node.
    juce::ReferenceCountedObjectPtr<InsertFilter> owner;
};

/** Renders the return device's live input into the insert's return buffer (or return
    MIDI); it adds nothing to its own device's output.
*/
class InsertFilter::InsertReturnAudioNode  : public SingleInputAudioNode
{
public:
    InsertReturnAudioNode (AudioNode* liveInput, InsertFilter& f)
        : SingleInputAudioNode (liveInput), owner (&f)
    {
        midi.ensureStorageAllocated (midiCapacity);
    }

    bool pruneInputs (bool keepAudio, bool keepMidi) override
    {
        // The live input is asked to keep both kinds whatever this graph wants, because its output
        // goes to the insert's chain and not to this device. A MIDI output's graph may have no use
        // for audio while the insert waits for an audio return.
        if (input != nullptr)
            input->pruneInputs (true, true);

        return InsertAudioNode::keeps (*owner, keepAudio, keepMidi);
    }

    void releaseAudioNodeResources() override                 { midi.clearQuick(); }

    void renderOver (const AudioRenderContext& rc) override
    {
        // renderAdding leaves the caller's buffers untouched, so they have to be cleared here or
        // old content would be played.
        AudioRenderContext::clearAll (rc);
        renderAdding (rc);
    }

    void renderAdding (const AudioRenderContext& rc) override
    {
        // There are at least two channels, to match the stereo return buffer: a mono context gets
        // 2, a six-channel one gets 6, of which copyBlock later takes the first two. The length is
        // at least one sample, even for an empty block.
        const int channels = std::max (2, rc.audioBuffer != nullptr ? rc.audioBuffer->getNumChannels() : 2);
        AudioScratchBuffer scratch (channels, std::max (1, rc.numSamples));
        scratch.buffer.clear();
        midi.clearQuick();

        if (input != nullptr)
        {
            // The copy keeps the block's timing but points at private buffers, so the live input
            // does not leak into the send device's output. The scratch buffer starts at its own
            // sample 0, whatever rc.startSample is.
            AudioRenderContext own (rc);
            own.audioBuffer = &scratch.buffer;
            own.startSample = 0;
            own.midiBuffer = &midi;
            input->renderAdding (own);
        }

        const ScopedCrashTrace trace (__FILE__, "fillReturnBuffer", __LINE__);
        auto& f = *owner;

        // Without an input the scratch buffer is still silent, and copying it wipes the previous
        // block from the return buffer.
        if (f.returnType == DeviceType::midi)
            moveMidi (midi, f.returnMidi);
        else if (f.returnType == DeviceType::audio)
            copyBlock (scratch.buffer, 0, f.returnBuffer, 0, rc.numSamples);
    }

private:
    juce::ReferenceCountedObjectPtr<InsertFilter> owner;
    MidiMessageArray midi;
};

//==============================================================================
InsertFilter::InsertFilter (const AudioFilterCreationInfo& info)
    : AudioFilter (info)
{
    auto* um = &edit.getUndoManager();
    name.referTo (state, ModelIds::name, um, {});
    inputDevice.referTo (state, ModelIds::inputDevice, um, {});
    outputDevice.referTo (state, ModelIds::outputDevice, um, {});
    manualAdjustMs.referTo (state, ModelIds::manualAdjustMs, um, 0.0);

    sendMidi.ensureStorageAllocated (midiCapacity);
    returnMidi.ensureStorageAllocated (midiCapacity);

    // A plug-in being made (an edit being loaded) is not a change of the edit.
    findDeviceTypes();
}

InsertFilter::~InsertFilter()
{
    notifyListenersOfDeletion();
}

juce::ValueTree InsertFilter::create (const juce::String& outputName, const juce::String& inputName, double adjustMs)
{
    juce::ValueTree v (ModelIds::FILTER);
    // No undo manager is passed, since this tree is new and belongs to no edit yet.
    v.setProperty (ModelIds::type, xmlTypeName, nullptr);
    v.setProperty (ModelIds::outputDevice, outputName, nullptr);
    v.setProperty (ModelIds::inputDevice, inputName, nullptr);
    v.setProperty (ModelIds::manualAdjustMs, adjustMs, nullptr);
    return v;
}

juce::String InsertFilter::getName()
{
    return name.get().isNotEmpty() ? name.get() : TRANS("Insert Plugin");
}

void InsertFilter::restorePluginStateFromValueTree (const juce::ValueTree& v)
{
    for (auto* value : { &name, &outputDevice, &inputDevice })
    {
        const auto& id = value->getPropertyID();

        // A property missing from v keeps its present value, and an equal one is not written,
        // which spares a needless device lookup.
        if (v.hasProperty (id) && v.getProperty (id).toString() != value->get())
            *value = v.getProperty (id).toString();
    }
}

//==============================================================================
void InsertFilter::getInputDeviceChoices (juce::StringArray& names, juce::StringArray& shown,
                                          juce::BigInteger& audio, juce::BigInteger& midi)
{
    // With no device manager the lists stay empty, and findDeviceTypes then gives none for the
    // return.
    if (auto* dm = DeviceManager::getInstanceIfExists())
    {
        addChoices (dm->waveInputs, names, shown, audio);
        addChoices (dm->midiInputs, names, shown, midi);
    }
}

void InsertFilter::getOutputDeviceChoices (juce::StringArray& names, juce::StringArray& shown,
                                           juce::BigInteger& audio, juce::BigInteger& midi)
{
    if (auto* dm = DeviceManager::getInstanceIfExists())
    {
        addChoices (dm->waveOutputs, names, shown, audio);
        // MIDI outputs driven by a control surface are left out, and findDeviceTypes uses this
        // same list, so an insert that names such an output has no send device.
        addChoices (dm->midiOutputs, names, shown, midi, true);
    }
}

void InsertFilter::updateDeviceTypes()
{
    // The types come first, so that whatever is refreshed or notified afterwards reads the new
    // ones.
    findDeviceTypes();
    SelectionManager::refreshSelectionsContaining (this);
    changed();
}

void InsertFilter::findDeviceTypes()
{
    juce::StringArray names, shown;
    juce::BigInteger audio, midi;

    getInputDeviceChoices (names, shown, audio, midi);
    returnType = findDeviceType (inputDevice.get(), names, audio, midi);

    // The choice methods append, so the input lists must be emptied first. Otherwise, after three
    // inputs, the first output would land at index 3, and an input with the same name would be
    // found before it.
    names.clear();
    shown.clear();
    audio.clear();
    midi.clear();
    getOutputDeviceChoices (names, shown, audio, midi);
    sendType = findDeviceType (outputDevice.get(), names, audio, midi);
}

void InsertFilter::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    if (v == state && (id == ModelIds::outputDevice || id == ModelIds::inputDevice))
    {
        auto& value = id == ModelIds::outputDevice ? outputDevice : inputDevice;
        // The cached value listens to the same tree and may be told of the change after this
        // method, so it is refreshed by hand; the lookup could otherwise use the old name.
        value.forceUpdateOfCachedValue();
        updateDeviceTypes();
    }

    AudioFilter::valueTreePropertyChanged (v, id);
}

//==============================================================================
void InsertFilter::initialiseFilter (const AudioNodePrepareInfo& info)
{
    const int size = std::max (1, info.blockSizeSamples);
    sendBuffer.setSize (2, size);
    returnBuffer.setSize (2, size);

    // A buffer already marked as cleared needs no second pass. The mark matters later too, as
    // copyBlock uses it to recognise silence.
    if (! sendBuffer.hasBeenCleared())     sendBuffer.clear();
    if (! returnBuffer.hasBeenCleared())   returnBuffer.clear();

    // Forgets the last block's time, so that playback restarted from the same position still sends
    // its first block.
    lastSendTime = -1.0e300;
    reinitialiseFilter (info);
    reportMissingSendDevice();
}

void InsertFilter::reportMissingSendDevice()
{
    const auto deviceName = outputDevice.get();

    // Finding the device, or having no name set, also clears the remembered name: if a device
    // comes back and then goes missing again, the user is told again.
    if (sendType != DeviceType::none || deviceName.isEmpty())
    {
        reportedMissingSendDevice.clear();
        return;
    }

    if (deviceName == reportedMissingSendDevice)
        return;

    reportedMissingSendDevice = deviceName;
    showBubbleMessageError (TRANS("The insert plugin's send device \"XZZX\" can't be found, so the plugins after the insert are silent.")
                              .replace ("XZZX", deviceName));
}

void InsertFilter::reinitialiseFilter (const AudioNodePrepareInfo&)
{
    // Milliseconds to seconds: 12 ms become 0.012 s, or 576 samples at 48000 Hz. This is the one
    // place that sets the latency, so a new adjustment takes effect when the graph is next
    // prepared.
    latencySeconds = manualAdjustMs.get() * 0.001;
}

void InsertFilter::deinitialiseFilter()
{
    sendBuffer.setSize (2, 32);
    returnBuffer.setSize (2, 32);
    sendMidi.clearQuick();
    returnMidi.clearQuick();
}

void InsertFilter::copyBlock (const juce::AudioBuffer<float>& source, int sourceStart,
                              juce::AudioBuffer<float>& target, int targetStart, int numSamples) noexcept
{
    const int c = std::min (source.getNumChannels(), target.getNumChannels());
    // The count is cut to what both buffers hold after their start positions: asking for 512
    // samples from position 256 of a 512-sample source copies 256. Channels and samples outside
    // the shared range keep their content.
    const int n = std::min ({ numSamples, source.getNumSamples() - sourceStart, target.getNumSamples() - targetStart });

    if (n <= 0 || c <= 0)
        return;

    // A silent source clears the target's range without reading samples, and if the target is
    // marked silent as well there is nothing to do.
    if (source.hasBeenCleared())
    {
        if (! target.hasBeenCleared())
            for (int i = c; --i >= 0;)
                target.clear (i, targetStart, n);

        return;
    }

    for (int i = c; --i >= 0;)
        target.copyFrom (i, targetStart, source, i, sourceStart, n);
}

void InsertFilter::moveMidi (MidiMessageArray& source, MidiMessageArray& target)
{
    // Appends to what target already holds. The two arrays must be different, or the messages
    // would be lost when source is emptied.
    target.addArray (source);
    source.clearQuick();
}

void InsertFilter::applyToBuffer (const AudioRenderContext& rc)
{
    const ScopedCrashTrace trace (__FILE__, "applyToBuffer", __LINE__);

    // A chain that reaches the insert a second time in the same block gets the return
    // again, but sends nothing more: what it holds now is the return itself.
    const bool firstInBlock = rc.streamTime.getStart() != lastSendTime;
    lastSendTime = rc.streamTime.getStart();

    if (firstInBlock)
    {
        if (sendType == DeviceType::midi && rc.midiBuffer != nullptr)
            moveMidi (*rc.midiBuffer, sendMidi);

        if (sendType == DeviceType::audio && rc.audioBuffer != nullptr)
            copyBlock (*rc.audioBuffer, rc.startSample, sendBuffer, 0, rc.numSamples);
    }

    // Must come after the send has been captured. From here on the block holds nothing of the
    // input, so what follows in the chain hears just the return.
    AudioRenderContext::clearAll (rc);

    // Without a send device the block stays silent, even when a return device exists.
    if (sendType == DeviceType::none)
        return;

    if (returnType == DeviceType::midi && rc.midiBuffer != nullptr)
        for (auto& m : returnMidi)
            rc.midiBuffer->add (m);

    if (returnType == DeviceType::midi && firstInBlock)
        returnMidi.clearQuick();

    // The return buffer is copied and not emptied, so a second pass in the same block gets the
    // same audio. On a mono track just the first channel is taken.
    if (returnType == DeviceType::audio && rc.audioBuffer != nullptr)
        copyBlock (returnBuffer, 0, *rc.audioBuffer, rc.startSample, rc.numSamples);
}

//==============================================================================
AudioNode* InsertFilter::createSendAudioNode (OutputDevice& device)
{
    const ScopedCrashTrace trace (__FILE__, "createSendAudioNode", __LINE__);

    if (device.getName() != outputDevice.get())
        return nullptr;

    auto* send = new InsertAudioNode (*this);

    // From here on, each case that lacks something for the return falls back to the bare send
    // node, so the hardware is still fed: no return device, no playback context, no instance with
    // that name or no live input.
    if (returnType == DeviceType::none)
        return send;

    auto& context = edit.getTransportControl().playbackContext;

    if (context == nullptr)
        return send;

    for (auto* list : { &context->waveInputs, &context->midiInputs })
    {
        for (auto* instance : *list)
        {
            // Instances are matched by name, wave inputs before MIDI inputs, and the search ends
            // at the first match even if it offers no live input.
            if (instance->owner.getName() != inputDevice.get())
                continue;

            if (auto* live = instance->createLiveInputNode())
            {
                auto* mixer = new MixerAudioNode (false, false);
                mixer->addInput (send);
                // The return node adds no sound to the mix; it is put there so that the send
                // device's graph renders it and thereby fills the return buffer.
                mixer->addInput (new InsertReturnAudioNode (live, *this));
                return mixer;
            }

            return send;
        }
    }

    return send;
}

} // namespace quorvelle_engine
