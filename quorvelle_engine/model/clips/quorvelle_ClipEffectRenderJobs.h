#pragma once

#include <quorvelle_engine/model/clips/quorvelle_ClipEffects.h>
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNode.h>
#include <quorvelle_engine/model/export/quorvelle_RenderManager.h>

namespace quorvelle_engine
{

//==============================================================================
/** A step that reads its source block by block through a format reader and writes a
    WAV file of the source's rate, at least 16 bits. Each effect processes the blocks in
    processBlock; the blocks are read from the start unless readsBackwards.
*/
class BlockBasedRenderJob  : public ClipEffect::ClipEffectRenderJob
{
public:
    BlockBasedRenderJob (const AudioFile& destination, const AudioFile& source, double sourceLength);
    ~BlockBasedRenderJob() override;

    bool setUpRender() override;
    bool renderNextBlock() override;
    bool completeRender() override;

    static constexpr int blockSize = 32768;

protected:
    /** Processes a block of numSamples frames read from the source and returns the
        buffer to write: the block itself, changed in place, or one of the job's own.
    */
    virtual const juce::AudioBuffer<float>& processBlock (juce::AudioBuffer<float>& block, int numSamples) = 0;

    /** The number of channels of the result: the source's by default. */
    virtual int getNumDestinationChannels() const;

    bool readsBackwards = false;

    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<AudioFileWriter> writer;
    double sourceLength;
    juce::int64 position = 0, totalSamples = 0;

    /** False once a write failed: the result is then incomplete. */
    bool writtenOk = true;
};

//==============================================================================
/** A step that pulls its source through a graph of playback nodes and writes the
    range 0 .. the source's length, after rendering (and dropping) the pre-roll. The
    result is written to a "temp_effect_" sibling and moved over the destination only
    when the whole range was written.
*/
class AudioNodeRenderJob  : public ClipEffect::ClipEffectRenderJob
{
public:
    AudioNodeRenderJob (AudioNode* rootNode, const AudioFile& source, const AudioFile& destination,
                        int blockSize, double prerollSeconds);
    ~AudioNodeRenderJob() override;

    bool setUpRender() override;
    bool renderNextBlock() override;
    bool completeRender() override;

    const int blockSize;
    const double preroll;

    /** The blocks rendered before the first written one (known after set-up). */
    int getNumPrerollBlocks() const noexcept        { return numPrerollBlocksAtStart; }

private:
    std::unique_ptr<AudioNode> node;
    std::unique_ptr<AudioFileWriter> writer;
    AudioFile tempFile;
    bool tempFileComplete = false;   // every write and the header reached it
    PlayHead playHead;
    juce::AudioBuffer<float> buffer;
    juce::Array<AudioNode*> rootNodes;
    double sampleRate = 0.0, streamStart = 0.0, streamEnd = 0.0, streamPosition = 0.0;
    int numPrerollBlocks = 0, numPrerollBlocksAtStart = 0;
    int continuity = AudioRenderContext::playheadJumped;
    bool isSetUp = false;
};

//==============================================================================
/** The render job of a clip's effect chain: runs the steps one after the other and
    copies the last result to the clip's playback file.
*/
class AggregateJob  : public RenderManager::Job
{
public:
    AggregateJob (const AudioFile& destination, const AudioFile& source,
                  juce::ReferenceCountedArray<ClipEffect::ClipEffectRenderJob> steps,
                  const juce::String& name);
    ~AggregateJob() override;

    int getTotalJobs() const noexcept               { return totalJobs; }

protected:
    bool setUpRender() override                     { return true; }
    bool renderNextBlock() override;
    bool completeRender() override;

private:
    const AudioFile sourceFile;
    juce::File lastFile;
    juce::ReferenceCountedArray<ClipEffect::ClipEffectRenderJob> pendingJobs;
    ClipEffect::ClipEffectRenderJob::Ptr currentJob;
    int totalJobs = 0, completedJobs = 0;
};

//==============================================================================
/** The whole-clip render of a reversed clip: its source played backwards. */
class ReverseRenderJob  : public RenderManager::Job
{
public:
    ReverseRenderJob (const AudioFile& destination, const juce::File& source, const juce::String& name);

protected:
    bool setUpRender() override                     { return true; }
    bool renderNextBlock() override;
    bool completeRender() override                  { return succeeded; }

private:
    const juce::File source;
    bool succeeded = false;
};

} // namespace quorvelle_engine
