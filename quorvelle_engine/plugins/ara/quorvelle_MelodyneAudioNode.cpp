// The playback node of a Melodyne clip: the clip's own plug-in instance renders its
// playback region for the edit time of each block.
#include <quorvelle_engine/plugins/ara/quorvelle_MelodyneFileReader.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_LeafAudioNode.h>
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>

namespace quorvelle_engine
{

// Each block goes from renderOver, split at the loop points, to renderSection, which fits the
// buffer to the plug-in's channels, lets the plug-in process it in place and then applies the
// clip's levels. The plug-in learns the edit time only through the playhead that
// prepareAudioNodeToPlay installs, so nothing is rendered before that call has succeeded.
class MelodyneFileReader::MelodyneAudioNode  : public LeafAudioNode
{
public:
    MelodyneAudioNode (AudioClipBase& c, MelodyneFileReader& r, const ClipLevelPointers& l)
        : clip (&c), reader (&r), levels (l), fileInfo (c.getAudioFile().getInfo())
    {
    }

    ~MelodyneAudioNode() override
    {
        // The instance holds a bare pointer to the playhead, so it is detached before the playhead
        // goes. The reader must still be held here, because findInstance goes through its player.
        if (auto* instance = findInstance())
            instance->setPlayHead (nullptr);

        playhead.reset();
        reader = nullptr;
        clip = nullptr;
    }

    void getAudioNodeProperties (AudioNodeProperties& p) override
    {
        p.hasAudio = true;
        p.numberOfChannels = std::max (p.numberOfChannels, fileInfo.numChannels);
    }

    void prepareAudioNodeToPlay (const AudioNodePrepareInfo& info) override
    {
        auto* plugin = findPlugin();
        auto* instance = findInstance();

        // Without a plug-in the playhead is not made, and renderSection then leaves the buffer as
        // it is.
        if (plugin == nullptr || instance == nullptr)
            return;

        // The plug-in is initialised again only when the sample rate or block size differs from
        // what it already runs at.
        if (instance->getSampleRate() != info.sampleRate || instance->getBlockSize() != info.blockSizeSamples)
            plugin->initialiseFilter (info);

        // Assigning the new playhead deletes the one from an earlier prepare, so the instance must
        // let go of that one first.
        instance->setPlayHead (nullptr);
        playhead = std::make_unique<VSTPlugin::VSTPlayHead> (*plugin, info.playHead);
        instance->setPlayHead (playhead.get());
        // renderSection reads the channel counts from this copy for each block.
        instance->fillInPluginDescription (description);
        midi.ensureSize (2048);
    }

    bool pruneInputs (bool keepAudio, bool) override        { return keepAudio; }

    bool isReadyToRender() override
    {
        // Only a running analysis holds rendering back; a reader with no player or no analyser
        // counts as ready.
        auto* player = reader->player.get();
        return player == nullptr || player->contentAnalyser == nullptr || ! player->isAnalysing();
    }

    void renderOver (const AudioRenderContext& rc) override
    {
        AudioNode::renderSplitAtLoop (rc, [this] (const AudioRenderContext& section, juce::Range<double> editTime)
                                          {
                                              renderSection (section, editTime);
                                          });
    }

    void renderAdding (const AudioRenderContext& rc) override
    {
        AudioNode::callRenderOver (*this, rc);
    }

private:
    // The plug-in is looked up through the reader on each call, and null is returned when any link
    // of the chain is absent.
    VSTPlugin* findPlugin() const noexcept
    {
        auto* player = reader->player.get();

        if (player == nullptr || player->binding == nullptr)
            return nullptr;

        return player->binding->plugin.get();
    }

    juce::AudioPluginInstance* findInstance() const noexcept
    {
        auto* plugin = findPlugin();
        return plugin != nullptr ? plugin->getAudioPluginInstance() : nullptr;
    }

    /** Gives the block a channel count on the audio thread. Growing a block with its
        content kept would allocate, so a mono block becomes stereo in the storage it
        already has (its new channel a copy of the first); more channels than that are
        rare enough to be given as the framework gives them.
    */
    static void setNumChannels (juce::AudioBuffer<float>& buffer, int numChannels, const AudioRenderContext& rc)
    {
        // The setSize flags keep the old content, leave added channels uncleared and avoid a new
        // allocation where the storage is large enough. Added channels may therefore hold stale
        // data until someone clears them.
        if (numChannels == 2)
            makeBufferStereo (buffer, rc.startSample, rc.numSamples);
        else
            buffer.setSize (numChannels, buffer.getNumSamples(), true, false, true);
    }

    void renderSection (const AudioRenderContext& rc, juce::Range<double> editTime)
    {
        auto* buffer = rc.audioBuffer;
        auto* instance = findInstance();

        if (buffer == nullptr || rc.numSamples <= 0 || instance == nullptr || playhead == nullptr)
            return;

        if (instance->getPlayHead() != playhead.get())
            instance->setPlayHead (playhead.get());

        midi.clear();

        if (rc.midiBuffer != nullptr)
            for (auto& m : *rc.midiBuffer)
                midi.addEvent (m, (int) std::min (2147483647.0, m.getTimeStamp() * instance->getSampleRate()));

        playhead->setBlockPosition (editTime.getStart(), rc.playHead.speed != 0.0);

        // Fit the block to the plug-in's channels.
        const int cb = std::max (1, buffer->getNumChannels());
        const int ni = description.numInputChannels, no = description.numOutputChannels;
        // Processing happens in place, so the block needs room for inputs and outputs alike: 2 in
        // and 1 out gives 2 channels, 1 in and 2 out gives 2, and a plug-in that reports none
        // still gets 1.
        const int c = ni > 1 ? std::max (ni, no) : (no > 0 ? no : 1);
        // Read before the buffer is changed, so that a silent block can skip the mixing and
        // clearing below.
        const bool clear = buffer->hasBeenCleared();

        if (cb == 2 && ni == 1)
        {
            if (! clear)
            {
                // Stereo is folded to mono as the mean of both sides: 0.8 and 0.4 sum to 1.2 and
                // are halved to 0.6.
                buffer->addFrom (0, rc.startSample, *buffer, 1, rc.startSample, rc.numSamples);
                buffer->applyGain (0, rc.startSample, rc.numSamples, 0.5f);
            }

            setNumChannels (*buffer, c, rc);
        }
        else if (cb == 1 && ni == 2)
        {
            setNumChannels (*buffer, c, rc);     // the new right channel copies the left
        }
        else
        {
            setNumChannels (*buffer, c, rc);

            // Channels the incoming block did not have are silenced: going from 2 to 4 clears
            // channels 2 and 3.
            if (! clear)
                for (int ch = cb; ch < c; ++ch)
                    buffer->clear (ch, rc.startSample, rc.numSamples);
        }

        // The view shares the buffer's memory and starts at rc.startSample, so the plug-in's
        // output lands in place and the rest of the block stays untouched. Asking for write
        // pointers also drops the buffer's cleared flag; with it still set, the applyGain calls
        // below would do nothing.
        juce::AudioBuffer<float> view (buffer->getArrayOfWritePointers(), c, rc.startSample, rc.numSamples);
        instance->processBlock (view, midi);

        // The clip's levels.
        const float g = levels.isMuted() ? 0.0f : levels.getGain();
        float left = g, right = g;

        if (c >= 2)
        {
            // The pan is linear: gain 0.8 with pan 0.5 gives 0.4 on the left and 1.2 on the right.
            // A mono block skips this and keeps the plain gain.
            const float p = levels.getPan();
            left = g - p * g;
            right = g + p * g;
        }

        if (rc.playHead.userDragging)
        {
            left *= 0.4f;
            right *= 0.4f;
        }

        for (int ch = 0; ch < c; ++ch)
        {
            // Even channels take the left gain and odd ones the right, so further channels repeat
            // the pair.
            const float gain = (ch % 2) == 0 ? left : right;

            if (gain == 0.0f)
                buffer->clear (ch, rc.startSample, rc.numSamples);
            else if (gain != 1.0f)
                buffer->applyGain (ch, rc.startSample, rc.numSamples, gain);
        }
    }

    // The clip and reader are held by counted references, so both outlive the node's use of them.
    juce::ReferenceCountedObjectPtr<AudioClipBase> clip;
    MelodyneFileReader::Ptr reader;
    ClipLevelPointers levels;
    AudioFileInfo fileInfo;
    juce::MidiBuffer midi;
    juce::PluginDescription description;
    std::unique_ptr<VSTPlugin::VSTPlayHead> playhead;
};

std::unique_ptr<AudioNode> MelodyneFileReader::createAudioNode (const ClipLevelPointers& levels)
{
    // A reader whose constructor could not set up its plug-in and region has no player, and so
    // gives no node.
    if (player == nullptr)
        return {};

    return std::make_unique<MelodyneAudioNode> (player->clip, *this, levels);
}

} // namespace quorvelle_engine
