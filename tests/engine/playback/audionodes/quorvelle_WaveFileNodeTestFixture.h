// The fixture the wave-file player node tests share: test WAV files mapped by the file
// cache, a play head, and a loop that renders a node block by block in stream time.
#pragma once

#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNode.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>

#include <initializer_list>
#include <vector>

namespace quorvelle_test
{

/** Writes a 32-bit WAV file of `frames` frames at `sampleRate` whose channel c holds
    value (c, frame), and drops any map the file cache kept of an earlier file at that path.
*/
template <typename ValueFunction>
juce::File writeTestWav (const juce::File& file, int channels, int frames, double sampleRate, ValueFunction&& value)
{
    juce::AudioBuffer<float> b (channels, frames);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, value (c, i));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), sampleRate,
                                                                     (unsigned int) channels, 32, {}, 0));
    EXPECT_NE (w, nullptr);
    EXPECT_TRUE (w->writeFromAudioSampleBuffer (b, 0, frames));
    w.reset();

    // An earlier test may have left a map of a file at the same path.
    quorvelle_engine::AudioFileManager::getInstance()->releaseFile (quorvelle_engine::AudioFile (file));
    return file;
}

/** How WaveFileNodeTest::render() hands the blocks to the node. */
struct WaveNodeBlocks
{
    bool offline = false;       ///< blocks of an offline render
    int channels = 2;           ///< channels of the block buffer
    float initialValue = 0.0f;  ///< what the block holds before the node renders
    bool adding = false;        ///< renderAdding in place of renderOver
};

/** A temp folder, a play head and stream time for rendering a file player node at
    `rate`, block by block.
*/
class WaveFileNodeTest : public EngineTest
{
protected:
    // A power of two, so that block boundaries and loop ends are exact in seconds.
    static constexpr double rate = 32768.0;

    ScopedTempFolder temp;
    quorvelle_engine::PlayHead playHead;
    juce::int64 streamSamples = 0;

    void TearDown() override
    {
        mappedFiles.clear();
        EngineTest::TearDown();
    }

    /** Has the cache map the files and keeps them mapped until the test ends: live blocks
        wait only briefly for the cache, so every read of a test is then delivered.
    */
    void keepMapped (std::initializer_list<juce::File> files)
    {
        auto& cache = quorvelle_engine::AudioFileManager::getInstance()->cache;

        for (auto& f : files)
            mappedFiles.push_back (cache.createReader (quorvelle_engine::AudioFile (f)));

        ASSERT_TRUE (pumpUntil ([&]
        {
            for (auto& f : files)
                if (! cache.isFileMapped (quorvelle_engine::AudioFile (f)))
                    return false;

            return true;
        }));
    }

    void prepare (quorvelle_engine::AudioNode& node, int blockSize)
    {
        quorvelle_engine::AudioNodePrepareInfo info;
        info.sampleRate = rate;
        info.blockSizeSamples = blockSize;
        info.playHead = &playHead;
        node.prepareAudioNodeToPlay (info);
    }

    void playFrom (double editTime, bool loop = false, double loopEnd = 1000.0)
    {
        playHead.setCurrentStreamTime ((double) streamSamples / rate);
        playHead.play (editTime, loopEnd, loop);
    }

    /** Renders the next numSamples of stream time in blocks; the first block gets
        firstContinuity, the others follow on contiguously.
    */
    juce::AudioBuffer<float> render (quorvelle_engine::AudioNode& node, int numSamples, int blockSize,
                                     int firstContinuity = quorvelle_engine::AudioRenderContext::contiguous,
                                     WaveNodeBlocks blocks = {})
    {
        using quorvelle_engine::AudioRenderContext;
        const int channels = blocks.channels;
        juce::AudioBuffer<float> out (channels, numSamples), block (channels, blockSize);

        for (int pos = 0; pos < numSamples; pos += blockSize)
        {
            const int n = std::min (blockSize, numSamples - pos);
            const double t0 = (double) streamSamples / rate, t1 = (double) (streamSamples + n) / rate;
            playHead.setCurrentStreamTime (t0);

            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), blocks.initialValue, blockSize);

            AudioRenderContext rc { playHead, { t0, t1 }, &block, 0, n, nullptr, 0.0,
                                    pos == 0 ? firstContinuity : (int) AudioRenderContext::contiguous, blocks.offline };
            node.prepareForNextBlock (rc);

            if (blocks.adding)
                node.renderAdding (rc);
            else
                node.renderOver (rc);

            for (int c = 0; c < channels; ++c)
                out.copyFrom (c, pos, block, c, 0, n);

            streamSamples += n;
        }

        return out;
    }

private:
    std::vector<quorvelle_engine::AudioFileCache::ReaderPtr> mappedFiles;
};

} // namespace quorvelle_test
