// The audio file player node: which file samples land in which block samples (offsets,
// looped sections, blocks split at the play head's loop end), the crossfades after jumps
// and failed reads, live gain, pan and mute, files that are missing, and reads that must
// not wait for a cache that has not mapped the file yet.

#include "quorvelle_WaveFileNodeTestFixture.h"
#include <quorvelle_engine/playback/audionodes/quorvelle_WaveAudioNode.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // A power of two, so that block boundaries and loop ends are exact in seconds.
    constexpr double waveRate = 32768.0;
    constexpr int waveFileFrames = 3 * 32768;

    float fileValue (int channel, int frame)
    {
        return (float) (((juce::int64) frame * 7919 + channel * 104729) % 100003 - 50001) / 65536.0f;
    }

    juce::File writeNodeWav (const juce::File& file, int channels)
    {
        return writeTestWav (file, channels, waveFileFrames, waveRate, fileValue);
    }

    /** Frames of the file as the framework's own WAV reader sees them. */
    juce::AudioBuffer<float> readDirectly (const juce::File& file, int start, int num)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (new juce::FileInputStream (file), true));
        juce::AudioBuffer<float> b ((int) r->numChannels, num);
        r->read (&b, 0, num, start, true, true);
        return b;
    }

    /** Stops the reader cache's mapping threads for a while; starts them again when asked
        or when it goes.
    */
    struct MapperPause
    {
        explicit MapperPause (AudioFileCache& c) : cache (c), size (c.getCacheSizeSamples())   { cache.stopThreads(); }
        ~MapperPause()   { resume(); }

        void resume()
        {
            if (paused)
            {
                paused = false;
                // A change of size restarts the threads.
                cache.setCacheSizeSamples (size > AudioFileCache::minCacheSizeSamples ? size - 1 : size + 1);
                cache.setCacheSizeSamples (size);
            }
        }

        AudioFileCache& cache;
        const juce::int64 size;
        bool paused = true;
    };
}

class WaveAudioNodeTest : public WaveFileNodeTest
{
protected:
    juce::File stereoFile, monoFile;

    void SetUp() override
    {
        WaveFileNodeTest::SetUp();
        stereoFile = writeNodeWav (temp.folder.getChildFile ("stereo.wav"), 2);
        monoFile = writeNodeWav (temp.folder.getChildFile ("mono.wav"), 1);
        keepMapped ({ stereoFile, monoFile });
    }

    std::unique_ptr<WaveAudioNode> makeNode (const juce::File& file, juce::Range<double> range, double offset = 0.0,
                                             juce::Range<double> loop = {}, bool left = true, bool right = true,
                                             const float* gain = nullptr, const float* pan = nullptr,
                                             const bool* mute = nullptr)
    {
        return std::make_unique<WaveAudioNode> (AudioFile (file), range, offset, loop, 1.0, gain, pan, mute, left, right);
    }

    static float crossfaded (float last, float sample, int i, int length)
    {
        const float a = (float) i / (float) length;
        return (1.0f - a) * last + a * sample;
    }
};

TEST_F (WaveAudioNodeTest, PlaysTheFileSampleExactly)
{
    struct Case
    {
        const char* name;
        double rangeStart, offset, playFrom;
        double loopStart, loopEnd;   // seconds of the file; equal for none
        int blockSize;
    };

    const Case cases[] = {
        { "from the file's start",                   0.0,   0.0,    0.0,    0.0,  0.0,  128 },
        { "offset into the file, later in the edit", 1.0,   0.25,   1.0,    0.0,  0.0,  128 },
        { "started inside the range",                0.5,   0.125,  0.75,   0.0,  0.0,  100 },
        { "uneven blocks",                           0.0,   0.0,    0.0,    0.0,  0.0,  37 },
        { "looped section, wrapping inside blocks",  0.0,   0.0,    0.0,    0.5,  0.75, 100 },
        { "looped section with an offset",           2.0,   0.1,    2.0,    0.5,  0.75, 128 },
    };

    constexpr int numSamples = 20000;

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        streamSamples = 0;
        auto node = makeNode (stereoFile, { tc.rangeStart, 100.0 }, tc.offset, { tc.loopStart, tc.loopEnd });
        prepare (*node, tc.blockSize);
        playFrom (tc.playFrom);
        const auto out = render (*node, numSamples, tc.blockSize);

        const int first = (int) std::lround ((tc.playFrom - tc.rangeStart + tc.offset) * waveRate);
        const bool looped = tc.loopEnd > tc.loopStart;
        const int loopStart = (int) (tc.loopStart * waveRate), loopLength = (int) ((tc.loopEnd - tc.loopStart) * waveRate);
        const auto whole = readDirectly (stereoFile, 0, waveFileFrames);

        for (int i = 0; i < numSamples; ++i)
        {
            const int frame = looped ? loopStart + (first + i) % loopLength : first + i;

            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (out.getSample (c, i), whole.getSample (c, frame)) << "sample " << i << " channel " << c;
        }
    }
}

TEST_F (WaveAudioNodeTest, ABlockThatWrapsAtThePlayHeadLoopEndRestartsWithAShortCrossfade)
{
    // Edit loop [0, 0.25 s) = 8192 samples; blocks of 96 are split at the loop end into
    // 32 + 64 samples the first time and 64 + 32 the second.
    auto node = makeNode (monoFile, { 0.0, 100.0 }, 0.0);
    prepare (*node, 96);
    playFrom (0.0, true, 0.25);
    constexpr int loopLength = 8192, numSamples = 2 * loopLength + 500;
    const auto out = render (*node, numSamples, 96, AudioRenderContext::contiguous, { .channels = 1 });
    const auto file = readDirectly (monoFile, 0, loopLength);

    for (int i = 0; i < numSamples; ++i)
    {
        const int intoLoop = i % loopLength;
        float expected = file.getSample (0, intoLoop);

        // Each pass starts at the loop start, ramped from the sample before: silence
        // at the first, the loop's last sample at the others.
        if (intoLoop < WaveAudioNode::jumpFadeLength)
            expected = crossfaded (i < loopLength ? 0.0f : file.getSample (0, loopLength - 1),
                                   expected, intoLoop, WaveAudioNode::jumpFadeLength);

        ASSERT_FLOAT_EQ (out.getSample (0, i), expected) << "sample " << i;
    }
}

TEST_F (WaveAudioNodeTest, JumpsAreRampedFromThePreviousBlocksLastSample)
{
    // Offline, only a loop restart is ramped: a render that starts or moves plays its
    // material unchanged from the first sample.
    struct Case { const char* name; int continuity; bool offline, moves; int fadeLength; };
    const Case cases[] = {
        { "contiguous",                  AudioRenderContext::contiguous,       false, false, 0 },
        { "play head jumped",            AudioRenderContext::playheadJumped,   false, true,  WaveAudioNode::jumpFadeLength },
        { "loop restarted",              AudioRenderContext::firstBlockOfLoop, false, true,  WaveAudioNode::jumpFadeLength },
        { "offline, play head jumped",   AudioRenderContext::playheadJumped,   true,  true,  0 },
        { "offline, loop restarted",     AudioRenderContext::firstBlockOfLoop, true,  true,  WaveAudioNode::jumpFadeLength },
    };

    const auto file = readDirectly (stereoFile, 0, waveFileFrames);

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        streamSamples = 0;
        auto node = makeNode (stereoFile, { 0.0, 100.0 });
        prepare (*node, 256);
        playFrom (0.0);
        const auto before = render (*node, 1000, 256, AudioRenderContext::contiguous, { .offline = tc.offline });

        int next = 1000;

        if (tc.moves)
        {
            playFrom (1.5);
            next = (int) (1.5 * waveRate);
        }

        const auto after = render (*node, 256, 256, tc.continuity, { .offline = tc.offline });

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
            {
                float expected = file.getSample (c, next + i);

                if (i < tc.fadeLength)
                    expected = crossfaded (before.getSample (c, 999), expected, i, tc.fadeLength);

                ASSERT_FLOAT_EQ (after.getSample (c, i), expected) << "sample " << i << " channel " << c;
            }
    }
}

TEST_F (WaveAudioNodeTest, LiveGainPanAndMuteAreReadEveryBlock)
{
    float gain = 0.5f, pan = 0.5f;
    bool mute = false;
    auto node = makeNode (stereoFile, { 0.0, 100.0 }, 0.0, {}, true, true, &gain, &pan, &mute);
    prepare (*node, 128);
    playFrom (0.0);
    const auto file = readDirectly (stereoFile, 0, 1024);

    auto first = render (*node, 128, 128);
    gain = 2.0f;
    pan = -1.0f;
    auto second = render (*node, 128, 128);
    mute = true;
    auto third = render (*node, 128, 128);

    for (int i = 0; i < 128; ++i)
    {
        ASSERT_FLOAT_EQ (first.getSample (0, i), 0.25f * file.getSample (0, i));          // g − pan × g
        ASSERT_FLOAT_EQ (first.getSample (1, i), 0.75f * file.getSample (1, i));          // g + pan × g
        ASSERT_FLOAT_EQ (second.getSample (0, i), 4.0f * file.getSample (0, 128 + i));
        ASSERT_EQ (second.getSample (1, i), 0.0f);
    }

    EXPECT_EQ (third.getMagnitude (0, 128), 0.0f);

    // A single destination channel takes the gain without pan.
    mute = false;
    gain = 0.5f;
    streamSamples = 0;
    auto monoOut = makeNode (stereoFile, { 0.0, 100.0 }, 0.0, {}, true, true, &gain, &pan, &mute);
    prepare (*monoOut, 128);
    playFrom (0.0);
    const auto one = render (*monoOut, 128, 128, AudioRenderContext::contiguous, { .channels = 1 });

    for (int i = 0; i < 128; ++i)
        ASSERT_FLOAT_EQ (one.getSample (0, i), 0.5f * file.getSample (0, i));
}

TEST_F (WaveAudioNodeTest, ChannelCountFollowsTheFileAndTheChosenSides)
{
    struct Case { const char* name; bool useFile; bool stereo; bool left, right; int channels; };
    const Case cases[] = {
        { "stereo, both sides",       true,  true,  true,  true,  2 },
        { "stereo, neither side set", true,  true,  false, false, 2 },
        { "stereo, left only",        true,  true,  true,  false, 1 },
        { "stereo, right only",       true,  true,  false, true,  1 },
        { "mono",                     true,  false, true,  true,  1 },
        { "missing file",             false, true,  true,  true,  1 },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        auto node = makeNode (tc.useFile ? (tc.stereo ? stereoFile : monoFile) : temp.folder.getChildFile ("none.wav"),
                              { 0.0, 10.0 }, 0.0, {}, tc.left, tc.right);
        AudioNodeProperties props;
        node->getAudioNodeProperties (props);
        EXPECT_TRUE (props.hasAudio);
        EXPECT_FALSE (props.hasMidi);
        EXPECT_EQ (props.numberOfChannels, tc.channels);
        EXPECT_TRUE (node->pruneInputs (true, false));
        EXPECT_FALSE (node->pruneInputs (false, true));
    }

    // One side of a stereo file plays on both output channels.
    auto rightOnly = makeNode (stereoFile, { 0.0, 10.0 }, 0.0, {}, false, true);
    prepare (*rightOnly, 64);
    playFrom (0.0);
    const auto out = render (*rightOnly, 64, 64);
    const auto file = readDirectly (stereoFile, 0, 64);

    for (int i = 0; i < 64; ++i)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (out.getSample (c, i), file.getSample (1, i));
}

TEST_F (WaveAudioNodeTest, AMissingFilePlaysSilenceAndIsNeverReady)
{
    auto missing = makeNode (temp.folder.getChildFile ("gone.wav"), { 0.0, 10.0 });
    prepare (*missing, 128);
    EXPECT_FALSE (missing->isReadyToRender());
    playFrom (0.0);

    juce::AudioBuffer<float> block (2, 128);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.3f, 128);

    playHead.setCurrentStreamTime (0.0);
    AudioRenderContext rc { playHead, { 0.0, 128 / waveRate }, &block, 0, 128, nullptr };
    missing->prepareForNextBlock (rc);
    missing->renderAdding (rc);
    EXPECT_EQ (block.getSample (0, 0), 0.3f);   // adds nothing
    EXPECT_EQ (block.getSample (1, 127), 0.3f);
    missing->renderOver (rc);
    EXPECT_EQ (block.getMagnitude (0, 128), 0.0f);

    // No file at all is ready at once and plays nothing either.
    WaveAudioNode none (AudioFile(), { 0.0, 10.0 }, 0.0, {}, 1.0, nullptr, nullptr, nullptr, true, true);
    prepare (none, 128);
    EXPECT_TRUE (none.isReadyToRender());
    none.renderOver (rc);
    EXPECT_EQ (block.getMagnitude (0, 128), 0.0f);

    // A readable file is ready; once released, it is opened again on asking.
    auto present = makeNode (stereoFile, { 0.0, 10.0 });
    EXPECT_TRUE (present->isReadyToRender());
    present->releaseAudioNodeResources();
    EXPECT_TRUE (present->isReadyToRender());
}

TEST_F (WaveAudioNodeTest, ReadsWaitOnlyBrieflyForAFileTheCacheHasNotMapped)
{
    auto& cache = AudioFileManager::getInstance()->cache;
    MapperPause pause (cache);
    const auto file = writeNodeWav (temp.folder.getChildFile ("unmapped.wav"), 2);
    const auto direct = readDirectly (file, 0, 4096);

    auto node = makeNode (file, { 0.0, 100.0 });
    prepare (*node, 512);
    EXPECT_TRUE (node->isReadyToRender());   // the rate is known before the file is mapped
    ASSERT_FALSE (cache.isFileMapped (AudioFile (file)));
    playFrom (0.0);

    auto timed = [&] (auto&& fn)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        fn();
        return juce::Time::getMillisecondCounterHiRes() - start;
    };

    // Live: silence after a few milliseconds, not a wait for the file.
    juce::AudioBuffer<float> out;
    EXPECT_LT (timed ([&] { out = render (*node, 512, 512); }), 100.0);
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);

    // Offline, the block waits until the file is mapped, and then it is exact.
    pause.resume();
    out = render (*node, 512, 512, AudioRenderContext::contiguous, { .offline = true });

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (out.getSample (c, i), direct.getSample (c, 512 + i)) << i;

    // Unmapped again while playing: the next live block fades out from the last sample
    // over 40 samples instead of waiting.
    MapperPause pauseAgain (cache);
    AudioFileManager::getInstance()->releaseFile (AudioFile (file));
    ASSERT_FALSE (cache.isFileMapped (AudioFile (file)));
    EXPECT_LT (timed ([&] { out = render (*node, 512, 512); }), 100.0);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
        {
            const float expected = i < WaveAudioNode::failedReadFadeLength
                                       ? crossfaded (direct.getSample (c, 1023), 0.0f, i, WaveAudioNode::failedReadFadeLength)
                                       : 0.0f;
            ASSERT_FLOAT_EQ (out.getSample (c, i), expected) << i;
        }

    // Once mapped again, playback carries on exactly where it should be.
    pauseAgain.resume();
    out = render (*node, 512, 512, AudioRenderContext::contiguous, { .offline = true });

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (out.getSample (c, i), direct.getSample (c, 1536 + i)) << i;
}

TEST_F (WaveAudioNodeTest, RenderingOverAWholeBlockGivesWhatClearingItAndAddingGive)
{
    // The node renders over a block that holds other audio; a twin renders the same
    // blocks added onto the block cleared first. Every sample, bit for bit, and the
    // block's clear mark are the same, whichever way the block is filled: straight from
    // the file, resampled, faded, muted, cut off by the clip's end or not reached at all.
    juce::WavAudioFormat wav;
    const auto integerFile = temp.folder.getChildFile ("int24.wav");

    {
        juce::AudioBuffer<float> b (2, waveFileFrames);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < waveFileFrames; ++i)
                b.setSample (c, i, fileValue (c, i));

        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (integerFile), waveRate,
                                                                         2, 24, {}, 0));
        ASSERT_NE (w, nullptr);
        ASSERT_TRUE (w->writeFromAudioSampleBuffer (b, 0, waveFileFrames));
    }

    keepMapped ({ integerFile });

    struct Case
    {
        const char* name;
        bool integerSamples, offline;
        int channels, firstContinuity;
        double rangeStart, rangeEnd, speed;
        float gain, pan;
    };

    const Case cases[] = {
        { "offline, from the file, unity gain",     true,  true,  2, AudioRenderContext::contiguous,     0.0, 100.0, 1.0, 1.0f,  0.0f },
        { "offline, float file, gain and pan",      false, true,  2, AudioRenderContext::contiguous,     0.0, 100.0, 1.0, 0.7f,  0.3f },
        { "live, faded in after a jump",            true,  false, 2, AudioRenderContext::playheadJumped, 0.0, 100.0, 1.0, 1.0f,  0.0f },
        { "resampled",                              true,  true,  2, AudioRenderContext::contiguous,     0.0, 100.0, 1.5, 1.0f,  0.0f },
        { "muted by a gain of 0",                   true,  true,  2, AudioRenderContext::contiguous,     0.0, 100.0, 1.0, 0.0f,  0.0f },
        { "one block channel",                      true,  true,  1, AudioRenderContext::contiguous,     0.0, 100.0, 1.0, 1.0f,  0.0f },
        { "the clip ends inside the third block",   true,  true,  2, AudioRenderContext::contiguous,     0.0, 0.02,  1.0, 1.0f,  0.0f },
        { "the clip starts after the first blocks", false, true,  2, AudioRenderContext::contiguous,     0.02, 100.0, 1.0, 1.0f, 0.0f },
    };

    constexpr int blockSize = 256, numBlocks = 6;

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        const auto& file = tc.integerSamples ? integerFile : stereoFile;
        float gain = tc.gain, pan = tc.pan;
        WaveAudioNode over (AudioFile (file), { tc.rangeStart, tc.rangeEnd }, 0.0, {}, tc.speed, &gain, &pan, nullptr, true, true);
        WaveAudioNode adding (AudioFile (file), { tc.rangeStart, tc.rangeEnd }, 0.0, {}, tc.speed, &gain, &pan, nullptr, true, true);
        prepare (over, blockSize);
        prepare (adding, blockSize);
        streamSamples = 0;
        playFrom (0.0);

        juce::AudioBuffer<float> overBlock (tc.channels, blockSize), addedBlock (tc.channels, blockSize);

        for (int b = 0; b < numBlocks; ++b)
        {
            const double t0 = (double) (b * blockSize) / waveRate, t1 = (double) ((b + 1) * blockSize) / waveRate;
            playHead.setCurrentStreamTime (t0);
            const int continuity = b == 0 ? tc.firstContinuity : (int) AudioRenderContext::contiguous;

            for (auto* block : { &overBlock, &addedBlock })
                for (int c = 0; c < tc.channels; ++c)
                    juce::FloatVectorOperations::fill (block->getWritePointer (c), 0.375f, blockSize);

            AudioRenderContext overContext { playHead, { t0, t1 }, &overBlock, 0, blockSize, nullptr, 0.0, continuity, tc.offline };
            AudioRenderContext addedContext { playHead, { t0, t1 }, &addedBlock, 0, blockSize, nullptr, 0.0, continuity, tc.offline };

            over.prepareForNextBlock (overContext);
            over.renderOver (overContext);

            adding.prepareForNextBlock (addedContext);
            AudioRenderContext::clearAll (addedContext);
            adding.renderAdding (addedContext);

            ASSERT_EQ (overBlock.hasBeenCleared(), addedBlock.hasBeenCleared()) << "block " << b;

            for (int c = 0; c < tc.channels; ++c)
                ASSERT_EQ (std::memcmp (overBlock.getReadPointer (c), addedBlock.getReadPointer (c), sizeof (float) * blockSize), 0)
                    << "block " << b << ", channel " << c;
        }

        // Where the clip plays from its first frame, the block holds the file's audio, not silence.
        if (tc.gain != 0.0f && tc.rangeStart == 0.0 && tc.rangeEnd > 1.0)
        {
            EXPECT_GT (overBlock.getMagnitude (0, 0, blockSize), 0.01f);
        }
    }
}

TEST_F (WaveAudioNodeTest, AFileReadStraightIntoASilentBlockGivesTheSamplesAddingThemGives)
{
    // Adding x to silence gives +0 where x is -0. A file of floating-point samples may
    // hold -0, and at unity gain its left side still becomes +0 there; every other value
    // is the file's own.
    const auto file = writeTestWav (temp.folder.getChildFile ("zeros.wav"), 2, 4096, waveRate,
                                    [] (int, int i) { return i % 2 == 0 ? -0.0f : fileValue (0, i); });
    keepMapped ({ file });

    auto node = makeNode (file, { 0.0, 100.0 });
    prepare (*node, 512);
    playFrom (0.0);
    const auto out = render (*node, 512, 512, AudioRenderContext::contiguous, { .offline = true });

    for (int i = 0; i < 512; ++i)
    {
        if (i % 2 == 0)
            ASSERT_FALSE (std::signbit (out.getSample (0, i))) << "sample " << i;
        else
            ASSERT_EQ (out.getSample (0, i), fileValue (0, i)) << "sample " << i;
    }
}
