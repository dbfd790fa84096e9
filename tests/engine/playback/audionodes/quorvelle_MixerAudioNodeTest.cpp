#include "quorvelle_AudioNodeTestNodes.h"
#include <quorvelle_engine/playback/audionodes/quorvelle_MixerAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_CombiningAudioNode.h>
#include <quorvelle_engine/playback/quorvelle_MixerThreadPool.h>
#include <algorithm>
#include <map>
#include <set>

using namespace quorvelle_test;

namespace
{
    void setThreads (int numThreads)
    {
        TestCallouts::get().numCpus = numThreads + 1;
        MultiCPU::updateNumCPUs();
    }

    /** A mixer of sources and of combining nodes whose overlapping inputs make the sum
        depend on the order of additions. The plain sources keep their processor busy for
        the given time per block (so that the mixer finds the block worth sharing) and are
        listed in `plain` when given.
    */
    std::unique_ptr<MixerAudioNode> makeGraph (bool use64Bit, bool multiCpu, int numSources, bool withMidi,
                                               int busyMicroseconds = 0, std::vector<NoiseSourceNode*>* plain = nullptr)
    {
        auto mixer = std::make_unique<MixerAudioNode> (use64Bit, multiCpu);

        for (int i = 0; i < numSources; ++i)
        {
            if (i % 3 == 0)
            {
                auto* comb = new CombiningAudioNode();
                comb->addInput (0.0, 100.0, new NoiseSourceNode (1000 + i, 2, withMidi));
                comb->addInput (0.01, 100.0, new NoiseSourceNode (2000 + i));
                comb->addInput (0.02, 0.5, new NoiseSourceNode (3000 + i, 1));
                mixer->addInput (comb);
            }
            else
            {
                auto* source = new NoiseSourceNode (i, 2, withMidi);
                source->busyMicroseconds = busyMicroseconds;
                mixer->addInput (source);

                if (plain != nullptr)
                    plain->push_back (source);
            }
        }

        return mixer;
    }

    struct Rendered
    {
        std::vector<float> samples;
        std::vector<int> midiNotes;
    };

    Rendered render (AudioNode& root, int numBlocks, bool preload = false, int blockSize = 128)
    {
        PlayHead ph;
        ph.play (0.0, 1000.0, false);
        BlockDriver driver (root, ph, 2, blockSize);
        driver.prepare();
        Rendered r;

        for (int b = 0; b < numBlocks; ++b)
        {
            if (preload)   // audio already in the block before the mixer adds to it
            {
                driver.buffer.clear();
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (driver.buffer.getWritePointer (c), 0.125f, blockSize);
            }

            driver.playHead.setCurrentStreamTime (driver.samplesDone / 44100.0);
            AudioRenderContext rc { ph, { driver.samplesDone / 44100.0, (driver.samplesDone + blockSize) / 44100.0 },
                                    &driver.buffer, 0, blockSize, &driver.midi, 0.0, 1, false };
            root.prepareForNextBlock (rc);

            if (preload)
                root.renderAdding (rc);
            else
                root.renderOver (rc);

            driver.samplesDone += blockSize;

            for (int c = 0; c < 2; ++c)
                r.samples.insert (r.samples.end(), driver.buffer.getReadPointer (c), driver.buffer.getReadPointer (c) + blockSize);

            for (auto& m : driver.midi)
                r.midiNotes.push_back (m.getNoteNumber());

            driver.midi.clearQuick();
        }

        return r;
    }

    /** A sample of a single-precision mixer's block, summed as the mixer sums: the inputs
        of each group in order into the group's sum, then the groups' sums in order.
    */
    template <typename ValueOfInput>
    float mixedSample (int numInputs, ValueOfInput&& valueOfInput)
    {
        float sum = 0.0f;

        for (int first = 0; first < numInputs; first += MixerAudioNode::inputsPerGroup)
        {
            float group = 0.0f;

            for (int i = first; i < std::min (numInputs, first + MixerAudioNode::inputsPerGroup); ++i)
                group += valueOfInput (i);

            sum += group;
        }

        return sum;
    }

    bool bitIdentical (const std::vector<float>& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
    }

    int rendersOnOtherThreads (const std::vector<NoiseSourceNode*>& sources)
    {
        int n = 0;

        for (auto* s : sources)
            n += s->numRendersOnOtherThreads.load();

        return n;
    }

    void spinFor (int microseconds)
    {
        const auto end = juce::Time::getHighResolutionTicks() + juce::Time::getHighResolutionTicksPerSecond() * microseconds / 1000000;
        while (juce::Time::getHighResolutionTicks() < end) {}
    }

    /** A job whose tasks do the given work and note the thread each ran on. */
    struct RecordingJob : public MixerJob
    {
        RecordingJob (MixerJob::TaskClaim* claims, std::vector<juce::Thread::ThreadID>& ran, std::function<void()> workOfATask)
            : MixerJob ((int) ran.size(), claims), ranOn (ran), work (std::move (workOfATask)) {}

        void runTask (int index) override
        {
            work();
            ranOn[(size_t) index] = juce::Thread::getCurrentThreadId();
        }

        std::vector<juce::Thread::ThreadID>& ranOn;
        const std::function<void()> work;
    };

    struct ThreadNameFinder
    {
        static int countMixerThreads()
        {
            int n = 0;
            juce::File task ("/proc/self/task");

            for (auto& t : task.findChildFiles (juce::File::findDirectories, false))
                if (t.getChildFile ("comm").loadFileAsString().trim() == "mixer")
                    ++n;

            return n;
        }
    };
}

class MixerAudioNodeTest : public EngineTest
{
protected:
    void TearDown() override
    {
        setThreads (0);
        EngineTest::TearDown();
    }
};

TEST_F (MixerAudioNodeTest, OneInputIsForwardedStraight)
{
    MixerAudioNode mixer (true, true);
    auto* source = new NoiseSourceNode (5);
    mixer.addInput (source);
    mixer.addInput (nullptr);
    EXPECT_EQ (mixer.getNumInputs(), 1);

    PlayHead ph;
    ph.play (0.0, 10.0, false);
    BlockDriver driver (mixer, ph);
    driver.prepare();
    driver.renderBlock();

    EXPECT_EQ (source->numRenders.load(), 1);
    EXPECT_FLOAT_EQ (driver.buffer.getSample (1, 7), NoiseSourceNode::valueAt (5, 1, 7));
}

TEST_F (MixerAudioNodeTest, ThreadPoolSumIsBitIdenticalToTheSequentialSum)
{
    for (const bool use64Bit : { false, true })
    {
        setThreads (0);
        // Enough blocks that the mixer, which checks now and then whether sharing still
        // pays, shares some of them even on a busy machine.
        constexpr int numBlocks = 160;
        auto sequentialGraph = makeGraph (use64Bit, false, 24, true);
        const auto expected = render (*sequentialGraph, numBlocks);

        for (int threads = 1; threads <= 8; ++threads)
        {
            setThreads (threads);
            EXPECT_EQ (MultiCPU::MixerThreadPool::getInstance().getNumThreads(), threads);

            // Sources heavy enough that the blocks are shared out.
            std::vector<NoiseSourceNode*> plain;
            auto graph = makeGraph (use64Bit, true, 24, true, 40, &plain);
            const auto result = render (*graph, numBlocks);
            EXPECT_TRUE (graph->isUsingThreadPool());
            EXPECT_GT (rendersOnOtherThreads (plain), 0) << threads << " threads";
            EXPECT_TRUE (bitIdentical (result.samples, expected.samples)) << threads << " threads, 64-bit " << use64Bit;
            EXPECT_EQ (result.midiNotes, expected.midiNotes) << threads << " threads";
        }
    }

    // Every source's MIDI arrives: 16 plain sources and 8 combining nodes, one note each.
    setThreads (3);
    auto graph = makeGraph (false, true, 24, true);
    EXPECT_EQ (render (*graph, 1).midiNotes.size(), 24u);
}

TEST_F (MixerAudioNodeTest, MixerThreadsAreNamedAndFollowTheProcessorCount)
{
    setThreads (3);
    EXPECT_TRUE (pumpUntil ([] { return ThreadNameFinder::countMixerThreads() == 3; }, 2000));

    TestCallouts::get().numCpus = 1;
    MultiCPU::updateNumCPUs();
    EXPECT_EQ (MultiCPU::MixerThreadPool::getInstance().getNumThreads(), 0);
    EXPECT_TRUE (pumpUntil ([] { return ThreadNameFinder::countMixerThreads() == 0; }, 2000));

    // With no threads a multi-processor mixer renders sequentially.
    auto graph = makeGraph (false, true, 6, false);
    render (*graph, 1);
    EXPECT_FALSE (graph->isUsingThreadPool());
}

TEST_F (MixerAudioNodeTest, DoublePrecisionAddsToWhatTheBlockHeld)
{
    for (const bool pool : { false, true })
    {
        setThreads (pool ? 2 : 0);
        MixerAudioNode mixer (true, pool);
        mixer.addInput (new NoiseSourceNode (1));
        mixer.addInput (new NoiseSourceNode (2));

        PlayHead ph;
        ph.play (0.0, 10.0, false);
        BlockDriver driver (mixer, ph, 2, 256);
        driver.prepare();

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (driver.buffer.getWritePointer (c), 0.125f, 256);

        AudioRenderContext rc { ph, { 0.0, 100 / 44100.0 }, &driver.buffer, 50, 100, nullptr, 0.0, 1, false };
        mixer.prepareForNextBlock (rc);
        mixer.renderAdding (rc);

        for (int i : { 0, 49, 150, 255 })
            EXPECT_EQ (driver.buffer.getSample (0, i), 0.125f) << "outside the block, sample " << i;

        for (int i : { 0, 57, 99 })
        {
            const double expected = 0.125 + (double) NoiseSourceNode::valueAt (1, 1, i) + (double) NoiseSourceNode::valueAt (2, 1, i);
            EXPECT_EQ (driver.buffer.getSample (1, 50 + i), (float) expected) << i;
        }
    }
}

TEST_F (MixerAudioNodeTest, DoublePrecisionGroupsSumTheInputsThatSoundFromTheFirstOfThemInOrder)
{
    // Inputs of 2, 1 or no channels (a silent one leaves its block marked clear), in
    // blocks of one or two channels: each group's sum starts from the first input that
    // sounds and adds the others in order, in double precision, and the groups' sums are
    // added in order to what the block held. The same for the mixer alone and shared
    // out to its threads, in short blocks and in blocks long enough that the threads
    // render them input by input and add them up chunk by chunk.
    struct Case { const char* name; std::vector<int> channelsOfInputs; int blockChannels; bool blockHoldsAudio; };
    const Case cases[] = {
        { "stereo inputs, the last group short",        { 2, 2, 2, 2, 2, 2 },             2, false },
        { "silent inputs first and inside groups",      { 0, 2, 2, 0, 0, 0, 0, 2, 2, 0 }, 2, true },
        { "mono inputs among stereo ones",              { 1, 2, 1, 2, 2, 1, 1, 1 },       2, false },
        { "a group that is all silent",                 { 2, 2, 0, 0, 0, 0, 0, 0, 1 },    2, true },
        { "one-channel blocks",                         { 2, 1, 0, 2, 2 },                1, true },
    };

    for (const auto& tc : cases)
    {
        for (const int threads : { 0, 2 })
        for (const int numSamples : { 300, 8192 })
        {
            SCOPED_TRACE (juce::String (tc.name) + ", threads: " + juce::String (threads) + ", samples: " + juce::String (numSamples));
            setThreads (threads);
            MixerAudioNode mixer (true, threads > 0);
            std::vector<int> seeds;
            std::vector<NoiseSourceNode*> sources;

            // The first blocks render alone while the mixer measures the work. Which
            // threads get a processor is up to the host: with few processors free, the
            // long blocks go on (past the first eight) until a mixer thread rendered one
            // of their inputs.
            const bool mustBeShared = threads > 0 && numSamples > 300;
            const int numBlocks = numSamples > 300 ? 8 : 3;
            const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 20000.0;

            for (size_t i = 0; i < tc.channelsOfInputs.size(); ++i)
            {
                seeds.push_back (50 + (int) i);
                sources.push_back (new NoiseSourceNode (seeds.back(), tc.channelsOfInputs[i]));
                sources.back()->busyMicroseconds = numSamples > 300 ? 20 : 0;
                mixer.addInput (sources.back());
            }

            PlayHead ph;
            ph.play (0.0, 1000.0, false);
            BlockDriver driver (mixer, ph, tc.blockChannels, numSamples);
            driver.prepare();

            for (int b = 0; b < numBlocks || (mustBeShared && rendersOnOtherThreads (sources) == 0
                                                && juce::Time::getMillisecondCounterHiRes() < giveUpAt); ++b)
            {
                driver.buffer.clear();

                if (tc.blockHoldsAudio)
                    for (int c = 0; c < tc.blockChannels; ++c)
                        juce::FloatVectorOperations::fill (driver.buffer.getWritePointer (c), 0.125f, numSamples);

                const double start = (double) (b * numSamples) / 44100.0;
                ph.setCurrentStreamTime (start);
                AudioRenderContext rc { ph, { start, start + numSamples / 44100.0 }, &driver.buffer, 0, numSamples,
                                        nullptr, 0.0, 1, true };
                mixer.prepareForNextBlock (rc);
                mixer.renderAdding (rc);

                for (int c = 0; c < tc.blockChannels; ++c)
                    for (int i = 0; i < numSamples; ++i)
                    {
                        const auto position = (juce::int64) (b * numSamples + i);
                        double sum = tc.blockHoldsAudio ? 0.125 : 0.0;

                        for (size_t first = 0; first < seeds.size(); first += MixerAudioNode::inputsPerGroup)
                        {
                            double group = 0.0;
                            bool sounds = false;

                            for (size_t k = first; k < std::min (seeds.size(), first + MixerAudioNode::inputsPerGroup); ++k)
                            {
                                const int inputChannels = tc.channelsOfInputs[k];

                                if (inputChannels == 0)
                                    continue;

                                const float x = c < inputChannels ? NoiseSourceNode::valueAt (seeds[k], c, position) : 0.0f;
                                group = sounds ? group + (double) x : (double) x;
                                sounds = true;
                            }

                            if (sounds)
                                sum += group;
                        }

                        ASSERT_EQ (driver.buffer.getSample (c, i), (float) sum) << "block " << b << ", channel " << c << ", sample " << i;
                    }
            }

            if (mustBeShared)
            {
                EXPECT_GT (rendersOnOtherThreads (sources), 0);
            }
        }
    }
}

TEST_F (MixerAudioNodeTest, ALongDoublePrecisionBlockSummedOnTheThreadsStartsFromWhatTheBlockHeld)
{
    // Six groups of 4000 samples: long enough that the groups' sums are added into the
    // block by the threads, chunk by chunk (the last chunk shorter than the others). Each
    // sample added is the block's own value (or nothing when the block was clear) plus
    // each group's double sum in group order, and one rendered over is that sum alone
    // whatever the block held, the same for every thread count; outside the block's region
    // nothing changes. The last group has MIDI and no audio, and every source's MIDI
    // arrives in input order.
    constexpr int numSources = 24, bufferSize = 4200, regionStart = 100, regionLength = 4000, numBlocks = 12;
    std::vector<int> notes;

    // The sources belong to the mixer: their renders on other threads are counted while
    // it lives.
    auto renderBlocks = [&] (int threads, bool blockHoldsAudio, bool over, int firstSilent, int& rendersElsewhere)
    {
        setThreads (threads);
        MixerAudioNode mixer (true, threads > 0);
        std::vector<NoiseSourceNode*> sources;
        notes.clear();

        for (int i = 0; i < numSources; ++i)
        {
            sources.push_back (new NoiseSourceNode (i, i < firstSilent ? 2 : 0, true));
            sources.back()->busyMicroseconds = 40;
            mixer.addInput (sources.back());
        }

        PlayHead ph;
        ph.play (0.0, 100.0, false);
        BlockDriver driver (mixer, ph, 2, bufferSize);
        driver.prepare();
        std::vector<float> last;

        for (int b = 0; b < numBlocks; ++b)
        {
            driver.buffer.clear();

            if (blockHoldsAudio)
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (driver.buffer.getWritePointer (c), 0.125f, bufferSize);

            const double start = (double) b * regionLength / 44100.0;
            ph.setCurrentStreamTime (start);
            driver.midi.clearQuick();
            AudioRenderContext rc { ph, { start, start + regionLength / 44100.0 }, &driver.buffer, regionStart,
                                    regionLength, &driver.midi, 0.0, 1, true };
            mixer.prepareForNextBlock (rc);

            if (over)
                mixer.renderOver (rc);
            else
                mixer.renderAdding (rc);

            for (auto& m : driver.midi)
                notes.push_back (m.getNoteNumber());
        }

        for (int c = 0; c < 2; ++c)
            last.insert (last.end(), driver.buffer.getReadPointer (c), driver.buffer.getReadPointer (c) + bufferSize);

        EXPECT_EQ (driver.buffer.hasBeenCleared(), false);
        rendersElsewhere = rendersOnOtherThreads (sources);
        return last;
    };

    struct Case { const char* name; bool blockHoldsAudio, over; int firstSilent; };
    const Case cases[] = {
        { "added to a block that held audio",                 true,  false, 20 },
        { "added to a clear block",                           false, false, 20 },
        { "rendered over a block of audio",                   true,  true,  20 },
        { "rendered over a block of audio, every input silent", true, true, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const bool blockHoldsAudio = c.blockHoldsAudio;
        int aloneElsewhere = 0, sharedElsewhere = 0;
        const auto expected = renderBlocks (0, blockHoldsAudio, c.over, c.firstSilent, aloneElsewhere);
        const auto expectedNotes = notes;
        const auto result = renderBlocks (3, blockHoldsAudio, c.over, c.firstSilent, sharedElsewhere);

        EXPECT_EQ (aloneElsewhere, 0);
        EXPECT_GT (sharedElsewhere, 0);
        EXPECT_TRUE (bitIdentical (result, expected));
        ASSERT_EQ (notes.size(), (size_t) (numSources * numBlocks));
        EXPECT_EQ (notes, expectedNotes);

        for (int i = 0; i < numSources; ++i)
            EXPECT_EQ (notes[(size_t) i], i) << "the MIDI of a block arrives in input order";

        const float outside = blockHoldsAudio ? 0.125f : 0.0f;

        for (int i : { 0, regionStart - 1, regionStart + regionLength, bufferSize - 1 })
            EXPECT_EQ (result[(size_t) (bufferSize + i)], outside) << "outside the region, sample " << i;

        for (int i : { 0, 1, 2, 3, 1234, regionLength - 1 })
        {
            const auto position = (juce::int64) (numBlocks - 1) * regionLength + i;
            double sum = blockHoldsAudio && ! c.over ? 0.125 : 0.0;

            for (int first = 0; first < c.firstSilent; first += MixerAudioNode::inputsPerGroup)
            {
                double group = NoiseSourceNode::valueAt (first, 1, position);

                for (int s = first + 1; s < first + MixerAudioNode::inputsPerGroup; ++s)
                    group += NoiseSourceNode::valueAt (s, 1, position);

                sum += group;
            }

            EXPECT_EQ (result[(size_t) (bufferSize + regionStart + i)], (float) sum) << "sample " << i;
        }
    }
}

TEST_F (MixerAudioNodeTest, ALongBlockIsTheSameSumHoweverItsChunksFall)
{
    // Four groups in blocks long enough that the threads add the groups' sums chunk by
    // chunk: whole chunks only, a short last chunk, a last chunk of one sample, and as many
    // chunks as a block is ever cut into; over a block that held audio and one that was
    // clear. Every block is bit for bit the sum of one thread, and so is its MIDI.
    constexpr int numSources = 16, numBlocks = 10;

    for (const int blockSize : { 4096, 5000, 8193, 40000 })
    {
        for (const bool preload : { true, false })
        {
            setThreads (0);
            const auto expected = render (*makeGraph (true, false, numSources, true), numBlocks, preload, blockSize);

            // Which threads get a processor is up to the host: with few processors free,
            // the render is tried again until a mixer thread rendered some of it.
            setThreads (3);
            const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 20000.0;
            int sharedRenders = 0;

            for (int attempt = 0; attempt == 0 || (sharedRenders == 0 && juce::Time::getMillisecondCounterHiRes() < giveUpAt); ++attempt)
            {
                std::vector<NoiseSourceNode*> plain;
                auto mixer = makeGraph (true, true, numSources, true, 30, &plain);
                const auto result = render (*mixer, numBlocks, preload, blockSize);
                sharedRenders = rendersOnOtherThreads (plain);

                ASSERT_TRUE (bitIdentical (result.samples, expected.samples)) << blockSize << " samples, preloaded: " << preload;
                ASSERT_EQ (result.midiNotes, expected.midiNotes) << blockSize;
            }

            EXPECT_GT (sharedRenders, 0) << blockSize;
            EXPECT_FALSE (expected.midiNotes.empty());
        }
    }
}

TEST_F (MixerAudioNodeTest, ExceptionOnAMixerThreadReachesTheCaller)
{
    setThreads (4);
    MixerAudioNode mixer (false, true);
    std::vector<NoiseSourceNode*> sources;

    for (int i = 0; i < 16; ++i)
    {
        sources.push_back (new NoiseSourceNode (i));
        sources.back()->busyMicroseconds = 30;   // worth sharing
        mixer.addInput (sources.back());
    }

    PlayHead ph;
    ph.play (0.0, 10.0, false);
    BlockDriver driver (mixer, ph);
    driver.prepare();

    for (int b = 0; b < 3; ++b)
        driver.renderBlock();   // the mixer measures the work
    int thrownOnMixerThreads = 0;

    // Whether a helper takes the throwing input depends on which threads get a processor
    // first: on a loaded machine the calling thread may take every task of a block. The
    // attempts go on (past the first twenty) until one threw on a mixer thread.
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 20000.0;

    for (int attempt = 0; attempt < 20 || (thrownOnMixerThreads == 0 && juce::Time::getMillisecondCounterHiRes() < giveUpAt); ++attempt)
    {
        auto& thrower = *sources[(size_t) attempt % 16];
        const int before = thrower.numRendersOnOtherThreads.load();
        thrower.shouldThrow = true;
        EXPECT_THROW (driver.renderBlock(), std::runtime_error);
        thrower.shouldThrow = false;
        thrownOnMixerThreads += thrower.numRendersOnOtherThreads.load() - before;
    }

    EXPECT_GT (thrownOnMixerThreads, 0);

    // The pool and the mixer go on working afterwards, and every input still renders.
    const int before = sources[3]->numRenders.load();
    EXPECT_NO_THROW (driver.renderBlock());
    EXPECT_EQ (sources[3]->numRenders.load(), before + 1);
}

namespace
{
    /** Notes on which thread it was prepared and rendered, and whether every input of the
        mixer had been prepared for the block before it rendered.
    */
    struct PreparationCheckingNode : public NoiseSourceNode
    {
        PreparationCheckingNode (int id, std::atomic<int>& preparedInBlock, int numInputs)
            : NoiseSourceNode (id), prepared (preparedInBlock), numInputsOfMixer (numInputs)
        {
            busyMicroseconds = 20;   // worth sharing
        }

        void prepareForNextBlock (const AudioRenderContext& rc) override
        {
            NoiseSourceNode::prepareForNextBlock (rc);
            ++prepared;
            preparedOn = juce::Thread::getCurrentThreadId();
        }

        void renderAdding (const AudioRenderContext& rc) override
        {
            if (prepared.load() != numInputsOfMixer)
                ++rendersBeforeEveryInputWasPrepared;

            if (juce::Thread::getCurrentThreadId() != homeThread.load())
            {
                ++rendersOnMixerThreads;

                if (preparedOn.load() == juce::Thread::getCurrentThreadId())
                    ++preparedOnTheMixerThreadThatRendered;
            }

            NoiseSourceNode::renderAdding (rc);
        }

        std::atomic<int>& prepared;
        const int numInputsOfMixer;
        std::atomic<juce::Thread::ThreadID> preparedOn { nullptr };
        std::atomic<int> rendersBeforeEveryInputWasPrepared { 0 }, rendersOnMixerThreads { 0 },
                         preparedOnTheMixerThreadThatRendered { 0 };
    };
}

TEST_F (MixerAudioNodeTest, EveryInputIsPreparedOnceBeforeAnyRendersAndSharedOnesWhereTheyRender)
{
    setThreads (4);
    constexpr int numInputs = 16;
    std::atomic<int> prepared { 0 };
    MixerAudioNode mixer (true, true);
    std::vector<PreparationCheckingNode*> nodes;

    for (int i = 0; i < numInputs; ++i)
        mixer.addInput (nodes.emplace_back (new PreparationCheckingNode (i, prepared, numInputs)));

    PlayHead ph;
    ph.play (0.0, 100.0, false);
    BlockDriver driver (mixer, ph);
    driver.prepare();
    constexpr int numBlocks = 300;

    for (int b = 0; b < numBlocks; ++b)
    {
        prepared = 0;
        driver.renderBlock();
        ASSERT_EQ (prepared.load(), numInputs) << "block " << b;
    }

    int onMixerThreads = 0, preparedThere = 0;

    for (auto* n : nodes)
    {
        EXPECT_EQ (n->numBlockPreparations.load(), numBlocks);
        EXPECT_EQ (n->numRenders.load(), numBlocks);
        EXPECT_EQ (n->rendersBeforeEveryInputWasPrepared.load(), 0);
        onMixerThreads += n->rendersOnMixerThreads.load();
        preparedThere += n->preparedOnTheMixerThreadThatRendered.load();
    }

    // The mixer shared blocks (on a busy machine it finds sharing slower and shares only
    // its probe blocks), and shared inputs were prepared by the threads that rendered
    // them. How many depends on the machine: a faster thread takes over an input, and the
    // preparing thread prepares those whose helper is held up past its wait.
    EXPECT_GT (onMixerThreads, 0);
    EXPECT_GT (preparedThere, 0);
}

namespace
{
    /** Notes the block it was last prepared for, and counts the renders and readiness
        questions that came for a part of the stream it had not been prepared for.
    */
    struct ContextCheckingNode : public NoiseSourceNode
    {
        explicit ContextCheckingNode (int id) : NoiseSourceNode (id) {}

        void prepareForNextBlock (const AudioRenderContext& rc) override
        {
            NoiseSourceNode::prepareForNextBlock (rc);
            preparedStart = rc.streamTime.getStart();
            preparedEnd = rc.streamTime.getEnd();
        }

        bool isReadyToRender() override
        {
            if (preparedStart.load() != askedStart.load())
                ++askedBeforePreparation;

            return true;
        }

        void renderAdding (const AudioRenderContext& rc) override
        {
            if (rc.streamTime.getStart() < preparedStart.load() || rc.streamTime.getEnd() > preparedEnd.load())
                ++renderedOutsideThePreparedBlock;

            NoiseSourceNode::renderAdding (rc);
        }

        std::atomic<double> preparedStart { -1.0 }, preparedEnd { -1.0 }, askedStart { -1.0 };
        std::atomic<int> askedBeforePreparation { 0 }, renderedOutsideThePreparedBlock { 0 };
    };
}

TEST_F (MixerAudioNodeTest, InputsArePreparedForTheirBlockBeforeTheyAreAskedIfReadyOrRenderWhicheverWayTheBlockGoes)
{
    // The blocks take turns: rendered whole; asked whether it is ready first; rendered in
    // two halves, as a node that splits its block does; prepared and never rendered (its
    // inputs are then prepared for it when the next block is). The shared mixer must
    // prepare each input once per block with the block's context, and sum exactly what
    // the mixer that never shares sums.
    constexpr int numInputs = 16, numBlocks = 241, blockSize = 128;

    // The run keeps its mixer, which owns the nodes the checks below read.
    struct Run
    {
        std::unique_ptr<MixerAudioNode> mixer;
        std::vector<float> samples;
        std::vector<ContextCheckingNode*> nodes;
        int numPreparations = 0, numRenders = 0;
    };

    auto run = [&] (bool multiCpu)
    {
        setThreads (multiCpu ? 3 : 0);
        Run r;
        r.mixer = std::make_unique<MixerAudioNode> (false, multiCpu);
        auto& mixer = *r.mixer;

        for (int i = 0; i < numInputs; ++i)
        {
            r.nodes.push_back (new ContextCheckingNode (i));
            r.nodes.back()->busyMicroseconds = 20;   // worth sharing
            mixer.addInput (r.nodes.back());
        }

        PlayHead ph;
        ph.play (0.0, 100.0, false);
        BlockDriver driver (mixer, ph, 2, blockSize);
        driver.prepare();

        for (int b = 0; b < numBlocks; ++b)
        {
            const double start = (double) b * blockSize / 44100.0, middle = start + blockSize / 2 / 44100.0,
                         end = start + blockSize / 44100.0;
            ph.setCurrentStreamTime (start);
            AudioRenderContext whole { ph, { start, end }, &driver.buffer, 0, blockSize, nullptr, 0.0, 1, false };
            mixer.prepareForNextBlock (whole);
            ++r.numPreparations;

            switch (b % 4)
            {
                case 1:
                    for (auto* n : r.nodes)
                        n->askedStart = start;

                    EXPECT_TRUE (mixer.isReadyToRender());
                    [[fallthrough]];

                case 0:
                    mixer.renderOver (whole);
                    ++r.numRenders;
                    break;

                case 2:
                {
                    AudioRenderContext first { ph, { start, middle }, &driver.buffer, 0, blockSize / 2, nullptr, 0.0, 1, false };
                    AudioRenderContext second { ph, { middle, end }, &driver.buffer, blockSize / 2, blockSize / 2, nullptr, 0.0, 1, false };
                    mixer.renderOver (first);
                    mixer.renderOver (second);
                    r.numRenders += 2;
                    break;
                }

                default:
                    continue;   // never rendered
            }

            for (int c = 0; c < 2; ++c)
                r.samples.insert (r.samples.end(), driver.buffer.getReadPointer (c), driver.buffer.getReadPointer (c) + blockSize);
        }

        return r;
    };

    const auto expected = run (false);
    const auto shared = run (true);

    for (auto* n : shared.nodes)
    {
        EXPECT_EQ (n->numBlockPreparations.load(), shared.numPreparations);
        EXPECT_EQ (n->numRenders.load(), shared.numRenders);
        EXPECT_EQ (n->askedBeforePreparation.load(), 0);
        EXPECT_EQ (n->renderedOutsideThePreparedBlock.load(), 0);
    }

    std::vector<NoiseSourceNode*> sources (shared.nodes.begin(), shared.nodes.end());
    EXPECT_GT (rendersOnOtherThreads (sources), 0);
    EXPECT_TRUE (bitIdentical (shared.samples, expected.samples));
}

TEST_F (MixerAudioNodeTest, OnlyBlocksWorthSharingWakeTheMixerThreads)
{
    // A block is worth sharing when its inputs alone take at least twice the mixer's least
    // work per thread. The light graph does no work beyond its noise, in blocks short
    // enough to take a quarter of that alone in this build and on this machine as it is
    // now (an instrumented build's noise alone takes longer than the whole of it in 128
    // samples), so that a machine twice as busy by the time they render leaves them well
    // below it. Each plain source of the heavy graph spins for ten times the whole of it,
    // so that its blocks last long enough for a mixer thread to be given a processor on a
    // busy machine before the rendering thread has taken all the work itself. The heavy
    // graph's shared blocks put a good part of the renders on a mixer thread; a pre-empted
    // block may make the light graph share a block or two.
    const double worthSharing = 2.0 * MixerAudioNode::SharingChooser::minimumWorkPerThreadMicroseconds;

    // The median time of a block of the graph rendered on this thread alone.
    auto microsecondsAlone = [&] (int blockSize)
    {
        auto graph = makeGraph (false, false, 8, false);
        PlayHead ph;
        ph.play (0.0, 1000.0, false);
        BlockDriver driver (*graph, ph, 2, blockSize);
        driver.prepare();
        std::vector<double> times;

        for (int b = 0; b < 41; ++b)
        {
            const auto start = juce::Time::getHighResolutionTicks();
            driver.renderBlock();
            times.push_back (juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start) * 1.0e6);
        }

        std::nth_element (times.begin(), times.begin() + 20, times.end());
        return times[20];
    };

    const double wholeBlock = microsecondsAlone (128);
    const int lightBlockSize = juce::jlimit (8, 128, (int) (128.0 * worthSharing / 4.0 / wholeBlock) / 8 * 8);
    const double lightBlock = microsecondsAlone (lightBlockSize);
    ASSERT_LT (lightBlock, worthSharing * 0.75) << "no light block: " << lightBlockSize << " samples take " << lightBlock << " us";

    struct Case { int busyMicroseconds, blockSize; double leastShare, mostShare; };

    for (auto c : { Case { 0, lightBlockSize, 0.0, 0.1 }, Case { (int) (10.0 * worthSharing), 128, 0.02, 1.0 } })
    {
        setThreads (3);
        std::vector<NoiseSourceNode*> plain;
        auto graph = makeGraph (false, true, 8, false, c.busyMicroseconds, &plain);
        constexpr int numBlocks = 40;
        render (*graph, numBlocks, false, c.blockSize);
        EXPECT_TRUE (graph->isUsingThreadPool());

        const double share = rendersOnOtherThreads (plain) / (double) (plain.size() * numBlocks);
        const auto what = juce::String (c.busyMicroseconds) + " us per source, " + juce::String (c.blockSize) + " samples a block ("
                            + juce::String (lightBlock, 1) + " us alone for " + juce::String (lightBlockSize) + ")";
        EXPECT_GE (share, c.leastShare) << what;
        EXPECT_LE (share, c.mostShare) << what;
    }
}

TEST_F (MixerAudioNodeTest, SharingThatIsSlowerThanRenderingAloneIsGivenUp)
{
    // Each source is worth sharing by its work on the rendering thread, but takes far
    // longer on any other thread: after measuring both ways the mixer renders alone and
    // shares only the odd block that checks the measurement again.
    setThreads (3);
    MixerAudioNode mixer (false, true);
    std::vector<NoiseSourceNode*> sources;

    for (int i = 0; i < 8; ++i)
    {
        sources.push_back (new NoiseSourceNode (i));
        sources.back()->busyMicroseconds = 20;
        sources.back()->extraBusyMicrosecondsOnOtherThreads = 400;
        mixer.addInput (sources.back());
    }

    constexpr int numBlocks = 320;
    const auto rendered = render (mixer, numBlocks);
    const double share = rendersOnOtherThreads (sources) / (double) (sources.size() * numBlocks);

    // Without the measurement three quarters of the renders would be on the mixer threads.
    EXPECT_LT (share, 0.1);
    EXPECT_GT (rendersOnOtherThreads (sources), 0);   // it did measure sharing

    // The sum is the same whichever way a block went.
    for (int b = 0; b < numBlocks; b += 37)
        for (int i = 0; i < 128; i += 13)
        {
            const float expected = mixedSample (8, [&] (int s) { return NoiseSourceNode::valueAt (s, 0, (juce::int64) b * 128 + i); });

            ASSERT_EQ (rendered.samples[(size_t) b * 256 + (size_t) i], expected) << "block " << b;
        }
}

TEST_F (MixerAudioNodeTest, AJobIsHelpedOnlyByAsManyThreadsAsItAsksForAndAlwaysTheSameOnes)
{
    setThreads (6);
    auto& pool = MultiCPU::MixerThreadPool::getInstance();

    std::vector<MixerJob::TaskClaim> claims (24);
    std::set<juce::Thread::ThreadID> helpers;
    const auto self = juce::Thread::getCurrentThreadId();
    int tasksOnHelpers = 0;

    for (int j = 0; j < 100; ++j)
    {
        std::vector<juce::Thread::ThreadID> ranOn (24, nullptr);
        RecordingJob job (claims.data(), ranOn, [] { spinFor (50); });
        pool.runJob (job, 2);

        for (auto t : ranOn)
        {
            ASSERT_NE (t, nullptr);   // every task ran

            if (t != self)
            {
                helpers.insert (t);
                ++tasksOnHelpers;
            }
        }
    }

    EXPECT_GT (tasksOnHelpers, 0);
    EXPECT_LE (helpers.size(), 2u);
}

TEST_F (MixerAudioNodeTest, EachThreadOfAJobHasANumberOfItsOwnWhichANestedJobRestores)
{
    // A task uses what belongs to its thread by the thread's number in the job, so two
    // threads of one job must never have the same number. Half of the tasks run a small
    // job of their own, as a mixer inside a mixer does; after it they must see their own
    // number again.
    setThreads (4);
    auto& pool = MultiCPU::MixerThreadPool::getInstance();
    constexpr int tasksPerJob = 32, numHelpers = 3;

    struct NumberingJob : public MixerJob
    {
        NumberingJob (MixerJob::TaskClaim* claims, std::vector<MixerJob::TaskClaim>& innerClaimsToUse)
            : MixerJob (tasksPerJob, claims), innerClaims (innerClaimsToUse) {}

        void runTask (int index) override
        {
            const int before = getCurrentParticipant();
            const auto i = (size_t) index;

            if (index % 2 == 0)
            {
                auto& inner0 = innerSawZero[i];
                RecordingJob inner (&innerClaims[i * 4], innerRanOn[i], [&inner0]
                {
                    inner0 = inner0 && MixerJob::getCurrentParticipant() == 0;
                    spinFor (5);
                });

                inner.runTasksAsParticipant (0, 1);
            }

            spinFor (40);
            participant[i] = getCurrentParticipant();
            sameAfterNestedJob[i] = before == participant[i];
            thread[i] = juce::Thread::getCurrentThreadId();
        }

        // One entry per task, each written by the thread that runs the task.
        std::vector<MixerJob::TaskClaim>& innerClaims;
        std::vector<std::vector<juce::Thread::ThreadID>> innerRanOn = std::vector<std::vector<juce::Thread::ThreadID>> ((size_t) tasksPerJob, std::vector<juce::Thread::ThreadID> (4));
        std::vector<int> participant = std::vector<int> (tasksPerJob, -1);
        std::vector<char> sameAfterNestedJob = std::vector<char> (tasksPerJob, 0);
        std::vector<char> innerSawZero = std::vector<char> (tasksPerJob, 1);
        std::vector<juce::Thread::ThreadID> thread = std::vector<juce::Thread::ThreadID> (tasksPerJob, nullptr);
    };

    std::vector<MixerJob::TaskClaim> claims (tasksPerJob), innerClaims (tasksPerJob * 4);
    const auto self = juce::Thread::getCurrentThreadId();
    int tasksOnHelpers = 0;

    for (int j = 0; j < 20; ++j)
    {
        NumberingJob job (claims.data(), innerClaims);
        pool.runJob (job, numHelpers);
        EXPECT_EQ (MixerJob::getCurrentParticipant(), 0);

        std::map<int, juce::Thread::ThreadID> threadOfNumber;
        std::map<juce::Thread::ThreadID, int> numberOfThread;

        for (int i = 0; i < tasksPerJob; ++i)
        {
            const int n = job.participant[(size_t) i];
            const auto t = job.thread[(size_t) i];
            ASSERT_GE (n, 0);
            ASSERT_LE (n, numHelpers);
            EXPECT_TRUE (job.sameAfterNestedJob[(size_t) i]) << "task " << i;
            EXPECT_TRUE (job.innerSawZero[(size_t) i]) << "task " << i << ": a job run alone numbers its thread 0";
            EXPECT_EQ (t == self, n == 0) << "task " << i << ": only the thread that runs the job is 0";
            EXPECT_EQ (threadOfNumber.emplace (n, t).first->second, t) << "two threads numbered " << n;
            EXPECT_EQ (numberOfThread.emplace (t, n).first->second, n) << "a thread with two numbers";
            tasksOnHelpers += t != self ? 1 : 0;
        }
    }

    EXPECT_GT (tasksOnHelpers, 0);
}

TEST_F (MixerAudioNodeTest, AJobWakesEveryThreadItAsksForWhenAllSleep)
{
    // The thread that runs a job wakes one sleeping mixer thread and each thread that
    // joins wakes more; every thread must be reached. The tasks sleep rather than spin,
    // so that a machine with few processors still runs all the threads at once, and they
    // take long enough that the runner does not take over a sleeping thread's tasks.
    setThreads (5);
    auto& pool = MultiCPU::MixerThreadPool::getInstance();

    std::vector<MixerJob::TaskClaim> claims (12);

    for (int j = 0; j < 3; ++j)
    {
        // Long past the threads' polling: they are all asleep.
        juce::Thread::sleep (30);

        std::vector<juce::Thread::ThreadID> ranOn (12, nullptr);
        RecordingJob job (claims.data(), ranOn, [] { juce::Thread::sleep (15); });
        pool.runJob (job, 5);

        const std::set<juce::Thread::ThreadID> threads (ranOn.begin(), ranOn.end());
        EXPECT_EQ (threads.count (nullptr), 0u);
        EXPECT_EQ (threads.size(), 6u) << "job " << j;   // the five mixer threads and this one
    }
}

namespace
{
    /** The status files of the mixer threads. */
    juce::Array<juce::File> findMixerThreadStatusFiles()
    {
        juce::Array<juce::File> files;

        for (auto& t : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            if (t.getChildFile ("comm").loadFileAsString().trim() == "mixer")
                files.add (t.getChildFile ("status"));

        return files;
    }

    /** The times the threads of these status files have gone to sleep so far (each sleep
        on a futex is a voluntary switch; a yield that hands the processor on is not).
    */
    juce::int64 countSleeps (const juce::Array<juce::File>& statusFiles)
    {
        juce::int64 n = 0;

        for (auto& f : statusFiles)
        {
            const auto status = f.loadFileAsString();
            n += status.fromFirstOccurrenceOf ("\nvoluntary_ctxt_switches:", false, false).upToFirstOccurrenceOf ("\n", false, false)
                       .trim().getLargeIntValue();
        }

        return n;
    }
}

TEST_F (MixerAudioNodeTest, AfterALongOfflineBlockTheThreadsAreStillAwakeForTheNextOne)
{
    // An offline render hands its next block over as soon as its own thread has passed
    // this one on, usually within a millisecond of the block's end. Its blocks can last
    // longer than that: the threads must then still be polling when the next comes, not
    // asleep (to be woken one by one). The blocks here last 3 ms, the gaps between them
    // 0.6 ms, longer than idle threads poll between live blocks. Only the gaps that this
    // thread was not held up in (that ended within 0.9 ms of the block) are counted.
    setThreads (3);
    auto& pool = MultiCPU::MixerThreadPool::getInstance();
    std::vector<MixerJob::TaskClaim> claims (4);
    juce::Array<juce::File> statusFiles;

    for (int tries = 0; tries < 1000 && (statusFiles = findMixerThreadStatusFiles()).size() < 3; ++tries)
        juce::Thread::sleep (1);

    ASSERT_EQ (statusFiles.size(), 3);
    int gapsCounted = 0, gapsWithASleep = 0;

    for (int j = 0; j < 400 && gapsCounted < 20; ++j)
    {
        std::vector<juce::Thread::ThreadID> ranOn (4, nullptr);
        RecordingJob job (claims.data(), ranOn, [] { spinFor (3000); });
        job.nextJobFollowsSoon = true;
        pool.runJob (job, 3);
        const auto end = juce::Time::getHighResolutionTicks();

        const auto sleepsBefore = countSleeps (statusFiles);
        spinFor (600);
        const bool slept = countSleeps (statusFiles) != sleepsBefore;

        if (juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - end) < 0.9e-3)
        {
            ++gapsCounted;
            gapsWithASleep += slept ? 1 : 0;
        }
    }

    ASSERT_GE (gapsCounted, 10);
    EXPECT_LE (gapsWithASleep, gapsCounted / 5) << gapsCounted << " gaps";
}

TEST (MixerJobTest, AParticipantRunsTheTasksDealtToItFirstThenTheRestFromTheEnd)
{
    struct OrderJob : public MixerJob
    {
        explicit OrderJob (MixerJob::TaskClaim* claims) : MixerJob (8, claims) {}
        OrderJob (MixerJob::TaskClaim* claims, int firstPhase, int secondPhase) : MixerJob ({ firstPhase, secondPhase }, claims) {}
        void runTask (int index) override    { order.push_back (index); }
        std::vector<int> order;
    };

    // Eight tasks among three participants: runs of 2, 3 and 3 neighbouring tasks.
    std::vector<MixerJob::TaskClaim> claims (9);
    OrderJob job (claims.data());
    EXPECT_TRUE (job.runTasksAsParticipant (1, 3));
    EXPECT_EQ (job.order, (std::vector<int> { 2, 3, 4, 7, 6, 5, 1, 0 }));

    // Claimed tasks are never run twice.
    EXPECT_FALSE (job.runTasksAsParticipant (0, 3));
    EXPECT_EQ (job.order.size(), 8u);

    // Phase by phase: tasks 0-3, then 4-8, each dealt in runs and the rest from its end.
    std::vector<MixerJob::TaskClaim> phasedClaims (9);
    OrderJob phased (phasedClaims.data(), 4, 5);
    EXPECT_EQ (phased.numTasks, 9);
    EXPECT_TRUE (phased.runTasksAsParticipant (1, 3));
    EXPECT_EQ (phased.order, (std::vector<int> { 1, 3, 2, 0, 5, 6, 8, 7, 4 }));

    // A participant that comes when every task has been claimed has nothing to wait for.
    EXPECT_FALSE (phased.runTasksAsParticipant (2, 3));
}

TEST_F (MixerAudioNodeTest, EveryTaskOfAPhaseFinishesBeforeAnyTaskOfTheNextStarts)
{
    // Tasks of uneven lengths on four threads: no task of a phase may start while one of
    // the phase before is still running, on whichever threads they ran.
    setThreads (3);
    auto& pool = MultiCPU::MixerThreadPool::getInstance();
    constexpr int phases[] = { 7, 5, 9 }, numTasksInAll = 21;

    struct PhasedJob : public MixerJob
    {
        explicit PhasedJob (MixerJob::TaskClaim* claims) : MixerJob ({ 7, 5, 9 }, claims) {}

        void runTask (int index) override
        {
            starts[index] = clock++;
            spinFor (index % 3 == 0 ? 40 : 5);
            ends[index] = clock++;
            ranOn[index] = juce::Thread::getCurrentThreadId();
        }

        std::atomic<int> clock { 0 };
        int starts[numTasksInAll] {}, ends[numTasksInAll] {};
        juce::Thread::ThreadID ranOn[numTasksInAll] {};
    };

    std::vector<MixerJob::TaskClaim> claims (numTasksInAll);
    const auto self = juce::Thread::getCurrentThreadId();
    int tasksOnHelpers = 0;

    for (int j = 0; j < 50; ++j)
    {
        PhasedJob job (claims.data());
        pool.runJob (job, 3);
        EXPECT_EQ (job.clock.load(), 2 * numTasksInAll);   // every task ran once

        for (int phase = 0, begin = 0; phase < 2; begin += phases[phase++])
        {
            const int end = begin + phases[phase], nextEnd = end + phases[phase + 1];
            const int lastEnd = *std::max_element (job.ends + begin, job.ends + end);
            const int firstStartAfter = *std::min_element (job.starts + end, job.starts + nextEnd);
            ASSERT_LT (lastEnd, firstStartAfter) << "job " << j << ", phase " << phase;
        }

        for (auto t : job.ranOn)
            tasksOnHelpers += t != self ? 1 : 0;
    }

    EXPECT_GT (tasksOnHelpers, 0);
}

namespace
{
    juce::int64 ticksForMicroseconds (double us)
    {
        return (juce::int64) ((double) juce::Time::getHighResolutionTicksPerSecond() * us * 1.0e-6);
    }

    /** Drives a chooser through blocks whose times a function gives (block number and
        number of helpers, to microseconds); returns the helpers of each block.
    */
    template <typename TimeOfBlock>
    std::vector<int> chooseForBlocks (MixerAudioNode::SharingChooser& chooser, int numThreads, int firstBlock,
                                      int numBlocks, TimeOfBlock&& timeOfBlock)
    {
        std::vector<int> helpers;

        for (int b = firstBlock; b < firstBlock + numBlocks; ++b)
        {
            const int n = chooser.getNumHelpersForNextBlock (16, numThreads);
            helpers.push_back (n);
            chooser.blockRendered (n, n > 0, ticksForMicroseconds (timeOfBlock (b, n)));
        }

        return helpers;
    }

    /** A block's time when each helper takes its share of the work but costs the given
        hand-over time.
    */
    double sharedBlockTime (double work, double costPerHelper, int numHelpers)
    {
        return work / (numHelpers + 1) + costPerHelper * numHelpers;
    }

    int countShared (const std::vector<int>& helpers, size_t from = 0)
    {
        return (int) std::count_if (helpers.begin() + (std::ptrdiff_t) from, helpers.end(), [] (int n) { return n > 0; });
    }

    int countWith (const std::vector<int>& helpers, int numHelpers, size_t from)
    {
        return (int) std::count (helpers.begin() + (std::ptrdiff_t) from, helpers.end(), numHelpers);
    }
}

TEST (MixerSharingChooserTest, TheQuickestNumberOfHelpersIsFoundAndKept)
{
    // 400 microseconds of work alone. Each helper takes its share but costs the hand-over
    // time; now and then (every `heldUpEvery` blocks, 0: never; below 0: two blocks in a
    // row every so many) a shared block is held up. After 1000 blocks, nearly every block
    // of a steady machine must use the quickest of the tried numbers of helpers.
    struct Case { const char* what; double costPerHelper, heldUp; int heldUpEvery, numThreads, quickest; };

    const Case cases[] = {
        { "cheap hand-over",                              5.0,    0.0,   0, 15,  7 },
        { "... on three threads",                         5.0,    0.0,   0,  3,  3 },
        { "dear hand-over",                              25.0,    0.0,   0, 15,  3 },
        { "sharing slower",                             250.0,    0.0,   0, 15,  0 },
        { "cheap, a block in 16 held up for 5 ms",        5.0, 5000.0,  16, 15,  7 },
        { "... two in a row every 40 blocks",             5.0, 5000.0, -40, 15,  7 },
        { "every shared block held up",                   5.0, 3000.0,   1, 15,  0 },
    };

    using SC = MixerAudioNode::SharingChooser;

    for (auto& c : cases)
    {
        SC chooser;
        const auto helpers = chooseForBlocks (chooser, c.numThreads, 0, 4000, [&] (int b, int n)
        {
            if (n == 0)
                return 400.0;

            const bool heldUp = c.heldUpEvery > 0 ? b % c.heldUpEvery == 0
                                                  : c.heldUpEvery < 0 && (b % -c.heldUpEvery) < 2;
            return heldUp ? c.heldUp : sharedBlockTime (400.0, c.costPerHelper, n);
        });

        // Blocks held up now and then may make it wander between numbers of nearly the
        // same speed, but it must stay within a tenth of the quickest.
        const size_t settled = 1000;
        auto timeWith = [&] (int n) { return n == 0 ? 400.0 : sharedBlockTime (400.0, c.costPerHelper, n); };
        double total = 0.0;

        for (size_t b = settled; b < helpers.size(); ++b)
            total += timeWith (helpers[b]);

        EXPECT_LE (total / (double) (helpers.size() - settled), 1.1 * timeWith (c.quickest)) << c.what;

        if (c.heldUpEvery == 0)
        {
            EXPECT_GE (countWith (helpers, c.quickest, settled), (int) ((helpers.size() - settled) * 0.97)) << c.what;
        }

        // Only counts the chooser tries, and none beyond the threads or what the work is
        // worth (12 microseconds or more per thread).
        for (int n : helpers)
        {
            ASSERT_NE (std::find (std::begin (SC::helpersOfStep), std::end (SC::helpersOfStep), n), std::end (SC::helpersOfStep));
            ASSERT_LE (n, std::min (c.numThreads, 16 - 1)) << c.what;
        }
    }
}

TEST (MixerSharingChooserTest, AWayThatStaysTheSameIsCheckedLessOftenAndAChangeIsFound)
{
    MixerAudioNode::SharingChooser chooser;
    using SC = MixerAudioNode::SharingChooser;
    auto quiet = [] (int, int n) { return n == 0 ? 400.0 : sharedBlockTime (400.0, 5.0, n); };

    // Once the quickest is found, the checks come at doubling intervals up to the longest.
    const auto steady = chooseForBlocks (chooser, 15, 0, 6000, quiet);
    const size_t settled = 1000;
    const int checkBlocks = (int) (steady.size() - settled) - countWith (steady, 7, settled);
    EXPECT_GT (checkBlocks, 0);
    EXPECT_LE (checkBlocks, 6 * (int) SC::blocksPerCheck);   // a check every 64 blocks would be 234

    // The machine gets busy and sharing slower: the shared blocks themselves show it.
    const auto busy = chooseForBlocks (chooser, 15, 6000, 3000, [] (int, int n) { return n > 0 ? 900.0 : 400.0; });
    EXPECT_LT (countShared (busy, 20), 40);
    EXPECT_EQ (busy.back(), 0);

    // Quiet again: found at the latest one longest interval later, when the blocks have
    // been rendered alone all along.
    const auto again = chooseForBlocks (chooser, 15, 9000, 3 * (int) SC::mostBlocksBetweenChecks, quiet);
    const auto firstShared = std::find_if (again.begin(), again.end(), [] (int n) { return n > 0; });
    ASSERT_NE (firstShared, again.end());
    EXPECT_LE (firstShared - again.begin(), (std::ptrdiff_t) SC::mostBlocksBetweenChecks);
    EXPECT_GT (countShared (again, 2 * (size_t) SC::mostBlocksBetweenChecks), (int) SC::mostBlocksBetweenChecks - 20);
}

TEST (MixerSharingChooserTest, AFirstMeasurementThatMisledIsCorrectedWithinAFewDozenBlocks)
{
    // The first shared blocks are held up (the host had taken the processors away), so
    // sharing first looks slower than alone; afterwards it is more than twice as fast. A
    // render of a minute has under two hundred long blocks: the chooser must not spend a
    // third of them alone.
    MixerAudioNode::SharingChooser chooser;
    int sharedSoFar = 0;
    const auto helpers = chooseForBlocks (chooser, 15, 0, 200, [&] (int, int n)
    {
        if (n == 0)
            return 400.0;

        return ++sharedSoFar <= 3 ? 700.0 : sharedBlockTime (400.0, 5.0, n);
    });

    ASSERT_EQ (helpers[3], 15);  // the work is first shared as widely as it is worth
    EXPECT_EQ (helpers[6], 0);   // which looked slower
    const auto again = std::find_if (helpers.begin() + 6, helpers.end(), [] (int n) { return n > 0; });
    EXPECT_LE (again - helpers.begin(), 30);
    EXPECT_GE (countShared (helpers, 50), 140);
}

TEST (MixerSharingChooserTest, WorkTooSmallToShareRendersAloneAndAResetMeasuresAgain)
{
    MixerAudioNode::SharingChooser chooser;
    const auto small = chooseForBlocks (chooser, 15, 0, 500, [] (int, int) { return 15.0; });
    EXPECT_EQ (countShared (small), 0);

    // Larger work: once the median of the recent blocks alone shows it, the mixer shares
    // as widely as the work is worth (it may go back alone for a few blocks while the
    // average of the small work fades).
    auto larger = [] (int, int n) { return n > 0 ? 50.0 : 200.0; };
    const auto large = chooseForBlocks (chooser, 15, 500, 40, larger);
    EXPECT_EQ (large[0] + large[1], 0);
    EXPECT_EQ (large[2], 15);
    EXPECT_EQ (countShared (large, 20), 20);

    chooser.reset();
    EXPECT_EQ (chooseForBlocks (chooser, 15, 0, 4, larger), (std::vector<int> { 0, 0, 0, 15 }));
}

TEST (MixerSharingChooserTest, LongSharedBlocksAreNotCheckedAloneWhereThatCostsMuchButAChangedWorkIs)
{
    // An offline render of long blocks on eight processors: 12 ms of work alone, shared
    // with 100 microseconds a helper. After the first three blocks, which measure the
    // work, each block checked alone would cost about five shared blocks' time.
    MixerAudioNode::SharingChooser chooser;
    const auto render = chooseForBlocks (chooser, 7, 0, 530, [] (int, int n)
    {
        return n == 0 ? 12000.0 : sharedBlockTime (12000.0, 100.0, n);
    });

    EXPECT_EQ (countShared (render), 527);
    EXPECT_EQ (countShared (render, 3), 527);

    // Then the work shrinks to 20 microseconds, where each helper costs more than it
    // saves: rendering alone, the quickest way now, is found by the next check.
    const auto small = chooseForBlocks (chooser, 7, 530, 3000, [] (int, int n)
    {
        return n == 0 ? 20.0 : sharedBlockTime (20.0, 25.0, n);
    });

    const auto firstAlone = std::find (small.begin(), small.end(), 0);
    ASSERT_NE (firstAlone, small.end());
    EXPECT_LE (firstAlone - small.begin(), (std::ptrdiff_t) MixerAudioNode::SharingChooser::mostBlocksBetweenChecks);
    EXPECT_LE (countShared (small, small.size() - 2000), 60);
}

TEST_F (MixerAudioNodeTest, ThreadCountChangesWhileAMixerRenders)
{
    setThreads (3);
    constexpr int numSources = 12;
    MixerAudioNode mixer (false, true);

    for (int i = 0; i < numSources; ++i)
    {
        auto* source = new NoiseSourceNode (i);
        source->busyMicroseconds = 20;
        mixer.addInput (source);
    }

    PlayHead ph;
    ph.play (0.0, 1000.0, false);
    BlockDriver driver (mixer, ph);
    driver.prepare();

    std::atomic<bool> stop { false };
    std::atomic<int> wrongBlocks { 0 }, blocks { 0 };

    std::thread renderer ([&]
    {
        while (! stop)
        {
            const auto first = driver.samplesDone;
            driver.renderBlock();
            ++blocks;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; i += 7)
                {
                    const float expected = mixedSample (numSources, [&] (int s) { return NoiseSourceNode::valueAt (s, c, first + i); });

                    if (driver.buffer.getSample (c, i) != expected)
                        ++wrongBlocks;
                }
        }
    });

    for (int change = 0; change < 60; ++change)
    {
        setThreads ((change * 5) % 8);
        juce::Thread::sleep (3);
    }

    stop = true;
    renderer.join();

    EXPECT_EQ (wrongBlocks.load(), 0);
    EXPECT_GT (blocks.load(), 60);
}

TEST_F (MixerAudioNodeTest, NoInputsRendersNothing)
{
    MixerAudioNode mixer (true, true);
    PlayHead ph;
    BlockDriver driver (mixer, ph);
    driver.prepare();
    driver.buffer.clear();
    driver.renderBlock();
    EXPECT_TRUE (driver.buffer.hasBeenCleared());
    EXPECT_FALSE (mixer.pruneInputs (true, true));
}

//==============================================================================
namespace
{
    /** Records the order in which the combining node renders its inputs. */
    struct OrderNode : public NoiseSourceNode
    {
        OrderNode (int id, std::vector<int>& o) : NoiseSourceNode (id), order (o) {}
        void renderAdding (const AudioRenderContext& rc) override   { order.push_back (seed); NoiseSourceNode::renderAdding (rc); }
        std::vector<int>& order;
    };

    void renderAt (CombiningAudioNode& node, PlayHead& ph, double editStart, int numSamples, juce::AudioBuffer<float>& buffer)
    {
        ph.speed = 1.0;
        ph.streamSyncTime = 0.0;
        ph.sourceSyncTime = editStart;
        ph.setCurrentStreamTime (0.0);
        AudioRenderContext rc { ph, { 0.0, numSamples / 44100.0 }, &buffer, 0, numSamples, nullptr, 0.0, 1, false };
        node.prepareForNextBlock (rc);
        node.renderOver (rc);
    }
}

TEST (CombiningAudioNodeTest, AnInputThatCoversTheWholeBlockAloneRendersOverIt)
{
    // The block holds other audio first. Where one input covers it all, says it clears as
    // the combiner would and no loop is in play, that input renders over the block
    // itself; otherwise the combiner clears it and the inputs add to it. Either way the
    // block, bit for bit, and its clear mark are those of the combiner clearing it.
    struct Input { double start, end; bool replacing; };
    struct Case { const char* name; std::vector<Input> inputs; double blockStart; bool looping, forwarded; };

    const double blockLength = 256 / 44100.0;
    const Case cases[] = {
        { "one input covering the block",             { { 1.0, 3.0, true } },                      2.0, false, true },
        { "the block at the input's very start",      { { 1.0, 3.0, true } },                      1.0, false, true },
        { "the input starts inside the block",        { { 1.0, 3.0, true } },                      1.0 - blockLength / 2, false, false },
        { "the input ends inside the block",          { { 1.0, 3.0, true } },                      3.0 - blockLength / 2, false, false },
        { "a second input meets the block",           { { 1.0, 3.0, true }, { 2.0, 2.5, true } },  2.0, false, false },
        { "an input that clears in its own way",      { { 1.0, 3.0, false } },                     2.0, false, false },
        { "the play head loops",                      { { 1.0, 3.0, true } },                      2.0, true,  false },
        { "no input meets the block",                 { { 1.0, 3.0, true } },                      5.0, false, false },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        CombiningAudioNode node, reference;
        ReplacingNoiseNode* first = nullptr;

        for (size_t i = 0; i < tc.inputs.size(); ++i)
        {
            const auto& in = tc.inputs[i];
            NoiseSourceNode* input = in.replacing ? new ReplacingNoiseNode (10 + (int) i) : new NoiseSourceNode (10 + (int) i);

            if (i == 0 && in.replacing)
                first = static_cast<ReplacingNoiseNode*> (input);

            node.addInput (in.start, in.end, input);
            reference.addInput (in.start, in.end, new NoiseSourceNode (10 + (int) i));
        }

        juce::AudioBuffer<float> block (2, 256), expected (2, 256);

        for (auto* b : { &block, &expected })
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (b->getWritePointer (c), 0.375f, 256);

        PlayHead ph;
        ph.looping = tc.looping;
        ph.loopStart = 0.0;
        ph.loopEnd = 100.0;
        renderAt (node, ph, tc.blockStart, 256, block);
        renderAt (reference, ph, tc.blockStart, 256, expected);

        EXPECT_EQ (first != nullptr && first->numRendersOver.load() == 1, tc.forwarded);
        EXPECT_EQ (block.hasBeenCleared(), expected.hasBeenCleared());

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (block.getReadPointer (c), expected.getReadPointer (c), sizeof (float) * 256), 0) << "channel " << c;
    }
}

TEST (CombiningAudioNodeTest, BucketsFindTheInputsOfABlock)
{
    CombiningAudioNode node;
    auto* spanning = new NoiseSourceNode (1);
    node.addInput (0.0, 20.0, spanning);          // buckets 0 to 3
    node.addInput (5.0, 5.0, new NoiseSourceNode (2));   // empty range: discarded
    node.addInput (3.0, 1.0, new NoiseSourceNode (3));   // reversed: discarded
    EXPECT_EQ (node.getNumInputs(), 1);

    PlayHead ph;
    juce::AudioBuffer<float> buffer (2, 64);
    struct Case { double start; bool prepared; };

    for (auto c : { Case { 17.5, true }, Case { 25.0, true }, Case { 33.0, false }, Case { -1.0, false } })
    {
        const int before = spanning->numBlockPreparations.load();
        renderAt (node, ph, c.start, 64, buffer);
        EXPECT_EQ (spanning->numBlockPreparations.load() - before, c.prepared ? 1 : 0) << c.start;
    }
}

TEST (CombiningAudioNodeTest, InputsArePlacedOnTheirRanges)
{
    CombiningAudioNode node;
    node.addInput (1.0, 1.0 + 100 / 44100.0, new NoiseSourceNode (7));

    PlayHead ph;
    juce::AudioBuffer<float> buffer (2, 400);

    // The block starts 200 samples before the input and runs past its end. Sample
    // positions are truncated from times, so the edges may land one sample early.
    renderAt (node, ph, 1.0 - 200 / 44100.0, 400, buffer);

    EXPECT_EQ (buffer.getSample (0, 198), 0.0f);
    EXPECT_NE (buffer.getSample (0, 201), 0.0f);
    EXPECT_NE (buffer.getSample (0, 297), 0.0f);
    EXPECT_EQ (buffer.getSample (0, 300), 0.0f);

    // Blocks that miss the range leave the buffer silent.
    renderAt (node, ph, 2.0, 400, buffer);
    EXPECT_EQ (buffer.getMagnitude (0, 400), 0.0f);
}

TEST (CombiningAudioNodeTest, LaterInputWithTheSameStartRendersFirst)
{
    std::vector<int> order;
    CombiningAudioNode node;
    node.addInput (1.0, 3.0, new OrderNode (1, order));
    node.addInput (0.5, 3.0, new OrderNode (2, order));
    node.addInput (1.0, 3.0, new OrderNode (3, order));

    PlayHead ph;
    juce::AudioBuffer<float> buffer (2, 64);
    renderAt (node, ph, 2.0, 64, buffer);
    EXPECT_EQ (order, (std::vector<int> { 2, 3, 1 }));
}
