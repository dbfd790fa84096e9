// What the delay designer's block costs at 128 and 512 samples: with its factory program
// (every tap off), with all twenty taps plain, with all twenty filtered, pitch-shifted and
// one fed back, and with every tap's delay moving each block (a new read head per tap and
// block). The "budget" counter is the share of the block's real-time budget one block takes.

#include <benchmark/benchmark.h>
#include <quorvelle_effects/delays/quorvelle_DelayDesignerAudioProcessor.h>

namespace
{
    using DD = quorvelle::DelayDesignerAudioProcessor;
    constexpr double designerRate = 44100.0;

    // movingTaps starts from the same settings as plainTaps; fullTaps adds to them.
    enum class Load { factory, plainTaps, fullTaps, movingTaps };

    // Takes v in the parameter's own units, such as milliseconds or hertz, and converts it, since
    // setValueNotifyingHost expects a value from 0 to 1.
    void set (DD& fx, int index, float v)
    {
        auto* p = fx.getRangedParameter (index);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    void runDesigner (benchmark::State& state, Load load)
    {
        const int blockSize = (int) state.range (0);
        DD fx;

        if (load != Load::factory)
        {
            for (int t = 0; t < DD::numTaps; ++t)
            {
                set (fx, DD::getTapParameterIndex (t, DD::tapEnableField), 1.0f);
                // Spreads the delays 90 ms apart: tap 0 at 40 ms, tap 1 at 130 ms, tap 19 at 1750
                // ms.
                set (fx, DD::getTapParameterIndex (t, DD::delayMsField), 40.0f + 90.0f * (float) t);
                // Cycles through -0.8, -0.4, 0, 0.4 and 0.8.
                set (fx, DD::getTapParameterIndex (t, DD::panField), (float) (t % 5) * 0.4f - 0.8f);

                if (load == Load::fullTaps)
                {
                    set (fx, DD::getTapParameterIndex (t, DD::filterEnableField), 1.0f);
                    set (fx, DD::getTapParameterIndex (t, DD::lowCutField), 200.0f);
                    set (fx, DD::getTapParameterIndex (t, DD::highCutField), 6000.0f);
                    set (fx, DD::getTapParameterIndex (t, DD::transposeEnableField), 1.0f);
                    // Runs from -3 to 3 and repeats every seven taps, so taps 3, 10 and 17 get a
                    // shift of 0.
                    set (fx, DD::getTapParameterIndex (t, DD::transposeField), (float) (t % 7) - 3.0f);
                }
            }

            if (load == Load::fullTaps)
                set (fx, DD::feedbackEnableIndex, 1.0f);
        }

        fx.prepareToPlay (designerRate, blockSize);

        juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
        // The fixed seed gives every run the same noise, so that runs stay comparable.
        juce::Random random (1);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        juce::MidiBuffer midi;
        int block = 0;

        for (auto _ : state)
        {
            if (load == Load::movingTaps)
            {
                // Setting the parameters is kept out of the time; what the new delays cost inside
                // processBlock is still measured.
                state.PauseTiming();

                // Adds 0 to 49 ms, one more each block, then falls back to 0: tap 0 goes 40, 41,
                // up to 89, then 40 again. The first block sets the values already there.
                for (int t = 0; t < DD::numTaps; ++t)
                    set (fx, DD::getTapParameterIndex (t, DD::delayMsField), 40.0f + 90.0f * (float) t + (float) (block % 50));

                ++block;
                state.ResumeTiming();
            }

            // processBlock works in place, so without a fresh copy each block would process the
            // previous output. The copy is part of the measured time.
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, input, ch, 0, blockSize);

            fx.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[blockSize - 1]);
        }

        // The rate flag multiplies the block's length in seconds by the iterations and divides by
        // the time; kInvert turns that over, giving time per block over block length. At 128
        // samples the budget is about 2.9 ms, so a block taking 0.029 ms shows about 0.01.
        state.counters["budget"] = benchmark::Counter (blockSize / designerRate, benchmark::Counter::kIsIterationInvariantRate
                                                                                   | benchmark::Counter::kInvert);
    }

    void BM_DelayDesignerFactory (benchmark::State& state)      { runDesigner (state, Load::factory); }
    void BM_DelayDesignerPlainTaps (benchmark::State& state)    { runDesigner (state, Load::plainTaps); }
    void BM_DelayDesignerFullTaps (benchmark::State& state)     { runDesigner (state, Load::fullTaps); }
    void BM_DelayDesignerMovingTaps (benchmark::State& state)   { runDesigner (state, Load::movingTaps); }
}

BENCHMARK (BM_DelayDesignerFactory)->Arg (128)->Arg (512);
BENCHMARK (BM_DelayDesignerPlainTaps)->Arg (128)->Arg (512);
BENCHMARK (BM_DelayDesignerFullTaps)->Arg (128)->Arg (512);
BENCHMARK (BM_DelayDesignerMovingTaps)->Arg (128)->Arg (512);
