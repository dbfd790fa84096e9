// The effect suite's processors on one block at 44.1 kHz, at 128 and 512 samples: each
// registered effect type with fixed settings and with its parameters moving every block
// (a gain ramp for the converters), run through processBlock as a host runs it. The
// Butterworth designs are measured too: a settled 4th-order low-pass and one gliding. The
// "budget" counter is the share of the block's real-time budget that one block takes.

#include <benchmark/benchmark.h>
#include <quorvelle_effects/quorvelle_EffectSuite.h>
#include <quorvelle_effects/dsp/quorvelle_FilterDesign.h>
#include <quorvelle_effects/dsp/quorvelle_WideKernels.h>
#include <quorvelle_effects/eq/quorvelle_EqualiserAudioProcessor.h>
#include <quorvelle_effects/delays/quorvelle_DelayPieces.h>

namespace
{
    constexpr double suiteBenchSampleRate = 44100.0;

    void setBudget (benchmark::State& state, int blockSize)
    {
        state.counters["budget"] = benchmark::Counter (blockSize / suiteBenchSampleRate, benchmark::Counter::kIsIterationInvariantRate
                                                                                 | benchmark::Counter::kInvert);
    }

    /** Runs the effect on noise, or on the samples that sample (channel, index) gives. */
    void runEffect (benchmark::State& state, const char* identifier, bool moving,
                    const std::function<void (juce::AudioProcessor&)>& setUp = {},
                    const std::function<float (int, int)>& sample = {})
    {
        const int blockSize = (int) state.range (0);
        quorvelle::registerEffectTypes();
        auto* type = quorvelle::PluginTypeBase::findType (identifier);

        if (type == nullptr)
        {
            state.SkipWithError ("effect type not registered");
            return;
        }

        auto effect = type->createInstance();
        effect->enableAllBuses();

        if (setUp)
            setUp (*effect);

        effect->prepareToPlay (suiteBenchSampleRate, blockSize);

        const int channels = std::max (effect->getTotalNumInputChannels(), effect->getTotalNumOutputChannels());
        juce::AudioBuffer<float> input (channels, blockSize), buffer (channels, blockSize);
        juce::Random random (1);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (ch, i, sample ? sample (ch, i) : random.nextFloat() * 2.0f - 1.0f);

        juce::MidiBuffer midi;
        int block = 0;

        for (auto _ : state)
        {
            if (moving)
                for (auto* p : effect->getParameters())
                    p->setValue ((block & 1) != 0 ? 0.9f : 0.8f);

            ++block;

            for (int ch = 0; ch < channels; ++ch)
                buffer.copyFrom (ch, 0, input, ch, 0, blockSize);

            effect->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[blockSize - 1]);
        }

        setBudget (state, blockSize);
    }

    void runLowPass (benchmark::State& state, bool gliding)
    {
        using namespace quorvelle::Dsp;
        const int blockSize = (int) state.range (0);
        SmoothedFilterDesign<Butterworth::Design::LowPass<4>, 1, DirectFormII> filter (1024);
        filter.setParameters ({ suiteBenchSampleRate, 4, 2000, 0, 0, 0, 0, 0 });

        std::vector<float> samples ((size_t) blockSize);
        juce::Random random (1);
        float* channels[] = { samples.data() };
        int block = 0;

        for (auto _ : state)
        {
            if (gliding)
                filter.setParameters ({ suiteBenchSampleRate, 4, (block++ & 1) != 0 ? 2000.0 : 3000.0, 0, 0, 0, 0, 0 });

            for (auto& s : samples)
                s = random.nextFloat() * 2.0f - 1.0f;

            filter.process (blockSize, channels);
            benchmark::DoNotOptimize (samples.back());
        }

        setBudget (state, blockSize);
    }
}

static void BM_MonoStereoFixed (benchmark::State& state)    { runEffect (state, "#QMono Stereo", false); }
static void BM_MonoStereoMoving (benchmark::State& state)   { runEffect (state, "#QMono Stereo", true); }
static void BM_LowPass4Settled (benchmark::State& state)    { runLowPass (state, false); }
static void BM_LowPass4Gliding (benchmark::State& state)    { runLowPass (state, true); }

BENCHMARK (BM_MonoStereoFixed)->Arg (128)->Arg (512);
BENCHMARK (BM_MonoStereoMoving)->Arg (128)->Arg (512);
BENCHMARK (BM_LowPass4Settled)->Arg (128)->Arg (512);
BENCHMARK (BM_LowPass4Gliding)->Arg (128)->Arg (512);

// The equaliser, crossover, reverb, chorus, flanger and bit crusher, as above.
static void BM_EqualiserFixed (benchmark::State& state)     { runEffect (state, "#QEqualiser", false); }
static void BM_EqualiserMoving (benchmark::State& state)    { runEffect (state, "#QEqualiser", true); }

/** The equaliser with the bands of the 64-track render switched in: a low shelf, two peaks
    and a high shelf; also on 16384 samples, the least block a render hands its plug-ins.
*/
static void BM_EqualiserFourBands (benchmark::State& state)
{
    runEffect (state, "#QEqualiser", false, [] (juce::AudioProcessor& p)
    {
        if (auto* eq = dynamic_cast<quorvelle::EqualiserAudioProcessor*> (&p))
        {
            const float settings[4][5] = { { 1, 120, 3, 0.7f, 1 }, { 1, 800, -4, 1.5f, 2 },
                                           { 1, 3000, 2, 2, 2 }, { 1, 9000, -3, 0.7f, 5 } };

            for (int b = 0; b < 4; ++b)
                for (int k = 0; k < 5; ++k)
                {
                    auto* parameter = eq->getRangedParameter (6 * b + k);
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 (settings[b][k]));
                }
        }
    });
}

/** The same on the x86-64 baseline kernels, whatever the processor has. */
static void BM_EqualiserFourBandsBaselineKernels (benchmark::State& state)
{
    const quorvelle::ScopedBaselineKernels baseline;
    BM_EqualiserFourBands (state);
}

static void BM_CrossoverFixed (benchmark::State& state)     { runEffect (state, "#QCrossover", false); }
static void BM_CrossoverMoving (benchmark::State& state)    { runEffect (state, "#QCrossover", true); }
static void BM_ReverbFixed (benchmark::State& state)        { runEffect (state, "#QSpaciator", false); }
static void BM_ReverbMoving (benchmark::State& state)       { runEffect (state, "#QSpaciator", true); }
static void BM_ChorusFixed (benchmark::State& state)        { runEffect (state, "#QChorus", false); }
static void BM_ChorusMoving (benchmark::State& state)       { runEffect (state, "#QChorus", true); }
static void BM_FlangerFixed (benchmark::State& state)       { runEffect (state, "#QFlanger", false); }
static void BM_FlangerMoving (benchmark::State& state)      { runEffect (state, "#QFlanger", true); }
static void BM_BitCrusherFixed (benchmark::State& state)    { runEffect (state, "#QCrusher", false); }
static void BM_BitCrusherMoving (benchmark::State& state)   { runEffect (state, "#QCrusher", true); }

BENCHMARK (BM_EqualiserFixed)->Arg (128)->Arg (512);
BENCHMARK (BM_EqualiserMoving)->Arg (128)->Arg (512);
BENCHMARK (BM_EqualiserFourBands)->Arg (128)->Arg (512)->Arg (16384);
BENCHMARK (BM_EqualiserFourBandsBaselineKernels)->Arg (128)->Arg (512);
BENCHMARK (BM_CrossoverFixed)->Arg (128)->Arg (512);
BENCHMARK (BM_CrossoverMoving)->Arg (128)->Arg (512);
BENCHMARK (BM_ReverbFixed)->Arg (128)->Arg (512);
BENCHMARK (BM_ReverbMoving)->Arg (128)->Arg (512);
BENCHMARK (BM_ChorusFixed)->Arg (128)->Arg (512);
BENCHMARK (BM_ChorusMoving)->Arg (128)->Arg (512);
BENCHMARK (BM_FlangerFixed)->Arg (128)->Arg (512);
BENCHMARK (BM_FlangerMoving)->Arg (128)->Arg (512);
BENCHMARK (BM_BitCrusherFixed)->Arg (128)->Arg (512);
BENCHMARK (BM_BitCrusherMoving)->Arg (128)->Arg (512);

// The dynamics and delay effects, each fixed and with its parameters moving; the stereo
// delay fixed also on 16384 samples, the least block a render hands its plug-ins, where its
// lines and buffers no longer fit the first cache.
static void BM_CompressorFixed (benchmark::State& state)      { runEffect (state, "#QCompressor", false); }
static void BM_CompressorMoving (benchmark::State& state)     { runEffect (state, "#QCompressor", true); }

// The compressor fixed on what the 64-track render gives it: a tone of 0.2 on each channel
// (the second an octave and a bit above the first) with a little noise. Its mean square
// ripples, so the envelope turns between attack and release every few dozen samples, as
// noise does not make it.
static void BM_CompressorOnTones (benchmark::State& state)
{
    juce::Random random (1);
    runEffect (state, "#QCompressor", false, {}, [&] (int channel, int i)
    {
        const double frequency = 147.0 * (channel + 1) * (channel == 1 ? 1.06 : 1.0);
        return 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / suiteBenchSampleRate)
                 + 0.01f * (random.nextFloat() * 2.0f - 1.0f);
    });
}

static void BM_LimiterFixed (benchmark::State& state)         { runEffect (state, "#QLimiter", false); }
static void BM_LimiterMoving (benchmark::State& state)        { runEffect (state, "#QLimiter", true); }
static void BM_GateExpanderFixed (benchmark::State& state)    { runEffect (state, "#QGate/Expander", false); }
static void BM_GateExpanderMoving (benchmark::State& state)   { runEffect (state, "#QGate/Expander", true); }
static void BM_BusCompressorFixed (benchmark::State& state)   { runEffect (state, "#QBus Compressor", false); }
static void BM_BusCompressorMoving (benchmark::State& state)  { runEffect (state, "#QBus Compressor", true); }
static void BM_DuckerFixed (benchmark::State& state)          { runEffect (state, "#QDucker", false); }
static void BM_DuckerMoving (benchmark::State& state)         { runEffect (state, "#QDucker", true); }
static void BM_StereoDelayFixed (benchmark::State& state)     { runEffect (state, "#QStereo Delay", false); }
static void BM_StereoDelayMoving (benchmark::State& state)    { runEffect (state, "#QStereo Delay", true); }
static void BM_TapeDelayFixed (benchmark::State& state)       { runEffect (state, "#QTape Delay", false); }
static void BM_TapeDelayMoving (benchmark::State& state)      { runEffect (state, "#QTape Delay", true); }

BENCHMARK (BM_CompressorFixed)->Arg (128)->Arg (512);
BENCHMARK (BM_CompressorMoving)->Arg (128)->Arg (512);
BENCHMARK (BM_CompressorOnTones)->Arg (16384);
BENCHMARK (BM_LimiterFixed)->Arg (128)->Arg (512);
BENCHMARK (BM_LimiterMoving)->Arg (128)->Arg (512);
BENCHMARK (BM_GateExpanderFixed)->Arg (128)->Arg (512);
BENCHMARK (BM_GateExpanderMoving)->Arg (128)->Arg (512);
BENCHMARK (BM_BusCompressorFixed)->Arg (128)->Arg (512);
BENCHMARK (BM_BusCompressorMoving)->Arg (128)->Arg (512);
BENCHMARK (BM_DuckerFixed)->Arg (128)->Arg (512);
BENCHMARK (BM_DuckerMoving)->Arg (128)->Arg (512);
BENCHMARK (BM_StereoDelayFixed)->Arg (128)->Arg (512)->Arg (16384);
BENCHMARK (BM_StereoDelayMoving)->Arg (128)->Arg (512);
BENCHMARK (BM_TapeDelayFixed)->Arg (128)->Arg (512);
BENCHMARK (BM_TapeDelayMoving)->Arg (128)->Arg (512);

// The stereo delay's cuts alone at their defaults (20 Hz and 20 kHz at 48 kHz, as in the
// 64-track render) on both sides' echoes of noise, a block at a time: the recursion that
// the render spends most of the delay's time in.
static void BM_StereoDelayCuts (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    quorvelle::DelayCutFilters cuts[2];

    for (auto& c : cuts)
        c.set (48000.0, 20.0, 20000.0);

    juce::AudioBuffer<float> echoes (2, blockSize), buffer (2, blockSize);
    juce::Random random (1);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            echoes.setSample (ch, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));

    for (auto _ : state)
    {
        buffer.makeCopyOf (echoes, true);
        quorvelle::DelayCutFilters::process (cuts[0], buffer.getWritePointer (0), cuts[1], buffer.getWritePointer (1), blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (1)[blockSize - 1]);
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}

/** The same on the cuts' 256-bit (AVX2) steps, which processors without AVX-512 take. */
static void BM_StereoDelayCuts256BitKernels (benchmark::State& state)
{
    const quorvelle::Scoped256BitKernels narrow;
    BM_StereoDelayCuts (state);
}

BENCHMARK (BM_StereoDelayCuts)->Arg (512)->Arg (16384);
BENCHMARK (BM_StereoDelayCuts256BitKernels)->Arg (512)->Arg (16384);
