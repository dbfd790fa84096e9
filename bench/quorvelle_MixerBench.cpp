// The mixer's cost: 100 stereo sources summed through a mixer node in 128-sample blocks
// at 44.1 kHz, with 1 thread, 2 threads and every processor of the machine. The plain
// sources do a little arithmetic per sample; the real ones are audio tracks, each a WAV
// clip through its volume-and-pan plug-in. The "budget" counter is the share of a block's
// real-time budget (128 / 44100 s) that rendering one block takes.

#include <benchmark/benchmark.h>
#include "quorvelle_TestSupport.h"
#include "quorvelle_TestEdits.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNodeBuildParams.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_LeafAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_MixerAudioNode.h>
#include <quorvelle_engine/playback/quorvelle_MixerThreadPool.h>
#include "quorvelle_BenchSetUps.h"

using namespace quorvelle_engine;

namespace
{
    constexpr int mixerBenchNumSources = 100, mixerBenchBlockSize = 128;
    constexpr double mixerBenchSampleRate = 44100.0;
    constexpr double mixerBenchLoopSeconds = 25.0;   // the play head loops over the first 25 s of the 30 s clips

    /** A stereo sine through a one-pole low-pass: a little work per sample. */
    class SineSourceNode : public LeafAudioNode
    {
    public:
        explicit SineSourceNode (int index) : frequency (110.0 + 7.0 * index) {}

        void getAudioNodeProperties (AudioNodeProperties& p) override   { p.hasAudio = true; p.numberOfChannels = 2; }
        void prepareAudioNodeToPlay (const AudioNodePrepareInfo& info) override
        {
            const double w = juce::MathConstants<double>::twoPi * frequency / info.sampleRate;
            coefficient = 2.0 * std::cos (w);
            y1 = std::sin (-w) * 0.1;
            y2 = std::sin (-2.0 * w) * 0.1;
        }
        bool pruneInputs (bool keepAudio, bool) override     { return keepAudio; }

        void renderAdding (const AudioRenderContext& rc) override
        {
            auto* left = rc.audioBuffer->getWritePointer (0, rc.startSample);
            auto* right = rc.audioBuffer->getWritePointer (1, rc.startSample);

            for (int i = 0; i < rc.numSamples; ++i)
            {
                const double y = coefficient * y1 - y2;
                y2 = y1;
                y1 = y;
                smoothed += 0.2 * (y - smoothed);
                left[i] += (float) y;
                right[i] += (float) smoothed;
            }
        }

    private:
        double frequency, coefficient = 0, y1 = 0, y2 = 0, smoothed = 0;
    };

    /** 100 tracks, each a 30 s stereo 24-bit WAV clip through volume and pan. */
    Edit& getTrackEdit()
    {
        static auto& edit = quorvelle_bench::keepForRun<std::unique_ptr<Edit>> ([]
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = mixerBenchNumSources;
            setup.clipFile = [] (int t) { return quorvelle_test::getGeneratedWaveFile (t, { mixerBenchSampleRate, 24, 30.0 }); };
            setup.addFilters = [] (int t, AudioFilterList& list)
            {
                quorvelle_test::addVolumeAndPan (list, 0.5f + 0.3f * (float) (t % 5) / 5.0f, (float) (t % 9) / 4.0f - 1.0f);
            };
            return quorvelle_test::createTestEdit (setup);
        }());

        return *edit;
    }

    void renderMixer (benchmark::State& state, bool tracks)
    {
        const int requested = (int) state.range (0);
        const int numThreadsInTotal = requested > 0 ? requested : juce::SystemStats::getNumCpus();
        quorvelle_test::TestCallouts::get().numCpus = numThreadsInTotal;
        MultiCPU::updateNumCPUs();

        MixerAudioNode mixer (false, numThreadsInTotal > 1);
        AudioNodeBuildParams build;

        for (int i = 0; i < mixerBenchNumSources; ++i)
        {
            if (tracks)
                mixer.addInput (getTrackEdit().getTracksOfType<AudioTrack>()[i]->createAudioNode (build));
            else
                mixer.addInput (new SineSourceNode (i));
        }

        PlayHead playHead;
        playHead.play (0.0, mixerBenchLoopSeconds, true);
        juce::Array<AudioNode*> roots { &mixer };

        AudioNodePrepareInfo info;
        info.sampleRate = mixerBenchSampleRate;
        info.blockSizeSamples = mixerBenchBlockSize;
        info.rootNodes = &roots;
        info.playHead = &playHead;
        AudioNodeProperties props;
        mixer.getAudioNodeProperties (props);
        mixer.prepareAudioNodeToPlay (info);

        juce::AudioBuffer<float> buffer (2, mixerBenchBlockSize);
        juce::int64 position = 0;
        float peak = 0.0f;

        auto renderBlock = [&]
        {
            const double start = (double) position / mixerBenchSampleRate;
            playHead.setCurrentStreamTime (start);
            AudioRenderContext rc { playHead, { start, start + mixerBenchBlockSize / mixerBenchSampleRate }, &buffer, 0, mixerBenchBlockSize,
                                    nullptr, 0.0, AudioRenderContext::contiguous, false };
            mixer.prepareForNextBlock (rc);
            mixer.renderOver (rc);
            position += mixerBenchBlockSize;
        };

        // The file players start once the cache has mapped their files.
        for (int attempt = 0; attempt < 500 && (attempt == 0 || buffer.getMagnitude (0, mixerBenchBlockSize) == 0.0f); ++attempt)
        {
            renderBlock();
            juce::Thread::sleep (2);
        }

        // One whole pass of the loop first, untimed: the first reading of each page of a
        // mapped file faults it in, which a benchmark rendering far faster than real
        // time would otherwise count in whichever thread count runs first.
        while (position < (juce::int64) (mixerBenchLoopSeconds * mixerBenchSampleRate))
            renderBlock();

        for (auto _ : state)
        {
            renderBlock();
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
            peak = std::max (peak, buffer.getMagnitude (0, mixerBenchBlockSize));
        }

        if (peak == 0.0f)
            state.SkipWithError ("the sources were silent");

        // Elapsed time ÷ (blocks × block duration): the share of the real-time budget.
        state.counters["budget"] = benchmark::Counter ((double) state.iterations() * mixerBenchBlockSize / mixerBenchSampleRate,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["threads"] = numThreadsInTotal;

        mixer.releaseAudioNodeResources();
        quorvelle_test::TestCallouts::get().numCpus = 1;
        MultiCPU::updateNumCPUs();
    }

    void BM_Mixer100StereoSources (benchmark::State& state)     { renderMixer (state, false); }
    void BM_Mixer100WaveTracks (benchmark::State& state)        { renderMixer (state, true); }
}

// 1 thread, 2 threads, and 0 = every processor of the machine.
BENCHMARK (BM_Mixer100StereoSources)->Arg (1)->Arg (2)->Arg (0)->UseRealTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Mixer100WaveTracks)->Arg (1)->Arg (2)->Arg (0)->UseRealTime()->Unit (benchmark::kMicrosecond);
