// The time-stretcher's real-time cost: one stereo stream stretched by 1.5 (and, in a
// second set, also shifted up 3 semitones) through the front end, one 512-frame output
// block per iteration at 44.1 kHz, for each mode. The "budget" counter is the share of a
// block's real-time budget (512 / 44100 s) that producing one block takes. The input is
// a pre-computed chord, so the benchmark times the stretcher alone.

#include <benchmark/benchmark.h>
#include <quorvelle_engine/timestretch/quorvelle_TimeStretch.h>

using namespace quorvelle_engine;

namespace
{
    constexpr double stretchBenchSampleRate = 44100.0;
    constexpr int stretchBenchBlockSize = 512;

    void stretchOneBlock (benchmark::State& state, float semitones)
    {
        const auto mode = (TimeStretcher::Mode) state.range (0);
        TimeStretcher ts;
        ts.initialise (stretchBenchSampleRate, stretchBenchBlockSize, 2, mode, {}, false);

        if (! ts.isInitialised())
        {
            state.SkipWithError ("no stretcher");
            return;
        }

        ts.setSpeedAndPitch (1.5f, semitones);

        // Ten seconds of a three-note chord, looped.
        constexpr int sourceLength = 10 * (int) stretchBenchSampleRate;
        juce::AudioBuffer<float> source (2, sourceLength + ts.getMaxFramesNeeded());

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < source.getNumSamples(); ++i)
            {
                const double t = (i % sourceLength) / stretchBenchSampleRate;
                source.setSample (c, i, (float) (0.2 * (std::sin (2 * juce::MathConstants<double>::pi * 220.0 * t)
                                                        + std::sin (2 * juce::MathConstants<double>::pi * 277.2 * t + c)
                                                        + std::sin (2 * juce::MathConstants<double>::pi * 329.6 * t))));
            }

        juce::AudioBuffer<float> output (2, stretchBenchBlockSize);
        float* outputs[] = { output.getWritePointer (0), output.getWritePointer (1), nullptr };
        int position = 0;

        auto nextBlock = [&]
        {
            const int need = ts.getFramesNeeded();
            const float* inputs[] = { source.getReadPointer (0, position), source.getReadPointer (1, position), nullptr };
            ts.processData (inputs, need, outputs);
            position = (position + need) % sourceLength;
        };

        // Past the start-up, where the engine fills its analysis window.
        for (int i = 0; i < 50; ++i)
            nextBlock();

        for (auto _ : state)
        {
            nextBlock();
            benchmark::DoNotOptimize (output.getReadPointer (0)[stretchBenchBlockSize - 1]);
        }

        state.counters["budget"] = benchmark::Counter ((double) state.iterations() * stretchBenchBlockSize / stretchBenchSampleRate,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void BM_TimeStretchBlock (benchmark::State& state)            { stretchOneBlock (state, 0.0f); }
    void BM_TimeStretchAndPitchShiftBlock (benchmark::State& state) { stretchOneBlock (state, 3.0f); }
}

BENCHMARK (BM_TimeStretchBlock)->DenseRange (TimeStretcher::elastiquePro, TimeStretcher::elastiqueMonophonic)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TimeStretchAndPitchShiftBlock)->DenseRange (TimeStretcher::elastiquePro, TimeStretcher::elastiqueMonophonic)->Unit (benchmark::kMicrosecond);
