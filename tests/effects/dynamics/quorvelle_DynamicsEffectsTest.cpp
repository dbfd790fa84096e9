// The five dynamics effects as a host runs them: static curves at twelve levels against the
// textbook soft-knee formulas in decibels, latency, identifiers and programs, buses, the
// compressor's sidechain, filter and monitoring, and bad input at every effect.

#include "../quorvelle_EffectTestHelpers.h"
#include <quorvelle_effects/dynamics/quorvelle_CompressorAudioProcessor.h>
#include <quorvelle_effects/dynamics/quorvelle_LimiterAudioProcessor.h>
#include <quorvelle_effects/dynamics/quorvelle_GateExpanderAudioProcessor.h>
#include <quorvelle_effects/dynamics/quorvelle_BusCompressorAudioProcessor.h>
#include <quorvelle_effects/dynamics/quorvelle_DuckerAudioProcessor.h>
#include <quorvelle_effects/quorvelle_EffectSuite.h>
#include <quorvelle_effects/dsp/quorvelle_WideKernels.h>
#include <optional>

using namespace quorvelle;

namespace
{
    constexpr double dynamicsRate = 44100.0;
    // Several of these levels fall exactly on thresholds used below (-36, -30, -24 and -12 dB), so
    // the corner of the curve itself is tested as well as both sides of it.
    const float levels[12] = { -54.0f, -48.0f, -42.0f, -36.0f, -33.0f, -30.0f, -27.0f, -24.0f, -18.0f, -12.0f, -6.0f, -1.0f };

    // Takes the value in the parameter's own units and hands the host's 0 to 1 form to the
    // parameter. It must return void because ASSERT_NE returns from the enclosing function; a
    // failure ends only this helper, and the calling test runs on with the setting unchanged.
    void setDynamicsParameter (QuorvelleAudioProcessor& fx, const char* id, float v)
    {
        auto* p = fx.getRangedParameter (fx.findParameterIndex (id));
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    // Processing is in place, so one buffer has to hold whichever side has more channels. The
    // compressor with its sidechain has 3 inputs and 2 outputs and gets 3 channels; the limiter
    // gets 2.
    int channelsOf (juce::AudioProcessor& fx)
    {
        return juce::jmax (fx.getTotalNumInputChannels(), fx.getTotalNumOutputChannels());
    }

    /** Feeds constant levels (main on channels 0 and 1, the sidechain on channel 2) for the
        number of samples in blocks of 512, and gives the last block.
    */
    juce::AudioBuffer<float> runConstant (juce::AudioProcessor& fx, float main, float side, int samples)
    {
        // At least one sample has to be asked for, since the buffer is first filled inside the
        // loop. The count is rounded up to whole blocks: 88200 samples become 173 blocks, or 88576
        // samples.
        const int channels = channelsOf (fx);
        juce::AudioBuffer<float> b (channels, 512);
        juce::MidiBuffer midi;

        for (int done = 0; done < samples; done += 512)
        {
            // The levels are written again before each block because processBlock leaves its
            // output in the same buffer; without this the effect would be fed its own result.
            for (int ch = 0; ch < channels; ++ch)
                juce::FloatVectorOperations::fill (b.getWritePointer (ch), ch < 2 ? main : side, 512);

            fx.processBlock (b, midi);
        }

        return b;
    }

    // The sign is dropped, so an inverted output reads the same. A level of 0.5 gives -6.02 dB,
    // and 0 gives minus infinity.
    float toDb (float v)   { return 20.0f * std::log10 (std::abs (v)); }

    /** The gain in dB of the compressor (mode 0) or expander (mode 1) curve at level x, with
        threshold t, ratio r and knee k, from the soft-knee formula in decibels.
    */
    double curveGainDb (int mode, double x, double t, double r, double k, bool limit)
    {
        // The slope is the change of gain for each decibel past the threshold. Ratio 4 gives 1/4 -
        // 1 = -0.75, so -12 dB against a threshold of -30 dB loses 13.5 dB. With limit the slope
        // is -1: the whole excess goes and the ratio plays no part.
        const double slope = limit ? -1.0 : 1.0 / r - 1.0;

        if (mode == 0)
        {
            // The knee reaches k decibels to each side of the threshold, 2k in all. The parabola
            // is 0 at t - k and slope * k at t + k, so it meets both straight parts without a
            // step. With t = -24, k = 10 and ratio 2, a level of -24 gives -0.5 * 100 / 40 = -1.25
            // dB. Testing k > 0 first keeps the division by zero out.
            if (k > 0.0 && x > t - k && x < t + k)
                return slope * (x - t + k) * (x - t + k) / (4.0 * k);

            return x >= t ? slope * (x - t) : 0.0;
        }

        // The expander's knee is the mirror image: slope * k at t - k, falling to 0 at t + k. With
        // t = -30, k = 12 and ratio 3, a level of -30 gives -2/3 * 144 / 48 = -2 dB.
        if (k > 0.0 && x >= t - k && x < t + k)
            return slope * (x - t - k) * (x - t - k) / (4.0 * k);

        // Below the threshold the loss grows with the distance under it. The gate's ratio of 10 at
        // 24 dB under the threshold gives -0.9 * 24 = -21.6 dB.
        return x >= t ? 0.0 : slope * (t - x);
    }

    template <typename Effect>
    std::unique_ptr<Effect> prepared()
    {
        // The effect comes back prepared with its default settings, so whatever a test sets
        // afterwards reaches a running effect. Such tests have to process enough samples for the
        // change to settle before they read a level.
        auto fx = std::make_unique<Effect>();
        fx->prepareToPlay (dynamicsRate, 512);
        return fx;
    }

    struct DynamicsPresets
    {
        // These strings have to equal the names the effects return from getName, which the
        // identifiers test below compares with the same five texts.
        quorvelle_test::ScopedPresetsFolder a { "#QCompressor" }, b { "#QLimiter" }, c { "#QGate/Expander" },
                                            d { "#QBus Compressor" }, e { "#QDucker" };
    };
}

class DynamicsEffectsTest  : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so the five folder scopes open before the
    // test body creates an effect and close after the body's local effects are gone.
    DynamicsPresets presets;
};

TEST_F (DynamicsEffectsTest, TheCompressorsStaticCurvesMatchTheFormulaAtTwelveLevels)
{
    // The fourth case keeps a ratio of 2 with limit on; its expected slope is still -1, which
    // shows that limit overrides the ratio. The last two cases run the expander, one of them
    // through its knee.
    struct Case { int mode; float threshold, ratio, knee; bool limit; float makeUp; };
    const Case cases[] = { { 0, -30.0f, 4.0f, 0.0f, false, 0.0f }, { 0, -24.0f, 2.0f, 10.0f, false, 3.0f },
                           { 0, -36.0f, 100.0f, 0.0f, false, 0.0f }, { 0, -20.0f, 2.0f, 0.0f, true, 0.0f },
                           { 1, -30.0f, 2.0f, 0.0f, false, 0.0f }, { 1, -30.0f, 3.0f, 12.0f, false, -6.0f } };

    for (auto& c : cases)
        for (float x : levels)
        {
            // A new compressor for each level means no envelope carries over from the level
            // before, and the settings are in place before prepareToPlay.
            CompressorAudioProcessor fx;
            setDynamicsParameter (fx, "dynamicsMode", (float) c.mode);
            setDynamicsParameter (fx, "threshold", c.threshold);
            setDynamicsParameter (fx, "ratio", c.ratio);
            setDynamicsParameter (fx, "softKnee", c.knee);
            setDynamicsParameter (fx, "limit", c.limit ? 1.0f : 0.0f);
            setDynamicsParameter (fx, "makeUpGain", c.makeUp);
            fx.prepareToPlay (dynamicsRate, 512);

            // Two seconds is four times the default release of 500 ms, so the last sample shows
            // the settled gain. The input is constant, so its RMS equals its peak and the
            // detector's mode does not alter the expected value.
            const auto out = runConstant (fx, juce::Decibels::decibelsToGain (x), 0.0f, 44100 * 2);
            // Make-up is added after the curve and is not seen by it. In the second case a level
            // of -18 lies in the knee: -0.5 * 16 * 16 / 40 = -3.2 dB, and with 3 dB of make-up the
            // output is -18.2 dB.
            const double expected = x + curveGainDb (c.mode, x, c.threshold, c.ratio, c.knee, c.limit) + c.makeUp;

            EXPECT_NEAR (toDb (out.getSample (0, 511)), expected, 0.1) << c.mode << " " << c.threshold << " " << c.ratio << " at " << x;
            // Equality is exact because both channels carry the same samples and must take the
            // same gain; a detector or gain kept separately for each channel would show here.
            EXPECT_EQ (out.getSample (1, 511), out.getSample (0, 511));
        }
}

TEST_F (DynamicsEffectsTest, TheOtherDynamicsEffectsCurvesMatchTheFormulaAtTwelveLevels)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<QuorvelleAudioProcessor>()> make;
        int mode; double threshold, ratio, knee; bool limit; double makeUp, inputGain;
        bool sidechain;
    };

    // The numbers beside each factory restate its settings in the formula's terms, and some come
    // from the effect's defaults: the limiter's knee of 5, the gate's ratio of 10, and the
    // ducker's -30 dB and ratio of 2. A changed default has to be changed here too. The limiter's
    // ratio of 1 is a filler, as limit ignores it.
    const Case cases[] =
    {
        { "limiter", [] { auto f = std::make_unique<LimiterAudioProcessor>(); setDynamicsParameter (*f, "ceiling", -12.0f); setDynamicsParameter (*f, "softknee", 0.0f); return f; },
          0, -12.0, 1.0, 0.0, true, 0.0, 0.0, false },
        { "limiter knee", [] { auto f = std::make_unique<LimiterAudioProcessor>(); setDynamicsParameter (*f, "ceiling", -20.0f); setDynamicsParameter (*f, "release", 50.0f); return f; },
          0, -20.0, 1.0, 5.0, true, 0.0, 0.0, false },
        { "limiter gains", [] { auto f = std::make_unique<LimiterAudioProcessor>(); setDynamicsParameter (*f, "ceiling", -30.0f); setDynamicsParameter (*f, "softknee", 0.0f);
                                // The input gain acts before the detector and the output level
                                // after the ceiling. A level of -24 dB enters as -18, is brought
                                // down to the ceiling of -30, and leaves at -33 dB.
                                setDynamicsParameter (*f, "gain", 6.0f); setDynamicsParameter (*f, "outputLevel", -3.0f); return f; },
          0, -30.0, 1.0, 0.0, true, -3.0, 6.0, false },
        { "gate", [] { auto f = std::make_unique<GateExpanderAudioProcessor>(); setDynamicsParameter (*f, "threshold", -30.0f); return f; },
          1, -30.0, 10.0, 0.0, false, 0.0, 0.0, false },
        { "gate knee", [] { auto f = std::make_unique<GateExpanderAudioProcessor>(); setDynamicsParameter (*f, "threshold", -24.0f); setDynamicsParameter (*f, "ratio", 2.0f);
                            setDynamicsParameter (*f, "knee", 6.0f); setDynamicsParameter (*f, "hold", 0.0f); return f; },
          1, -24.0, 2.0, 6.0, false, 0.0, 0.0, false },
        { "bus", [] { auto f = std::make_unique<BusCompressorAudioProcessor>(); setDynamicsParameter (*f, "threshold", -24.0f); setDynamicsParameter (*f, "ratio", 4.0f);
                      setDynamicsParameter (*f, "makeupGain", 6.0f); return f; },
          0, -24.0, 4.0, 0.0, false, 6.0, 0.0, false },
        { "ducker", [] { auto f = std::make_unique<DuckerAudioProcessor>(); setDynamicsParameter (*f, "threshold", -36.0f); setDynamicsParameter (*f, "ratio", 3.0f); return f; },
          0, -36.0, 3.0, 0.0, false, 0.0, 0.0, true },
        { "ducker without sidechain", [] { auto f = std::make_unique<DuckerAudioProcessor>(); setDynamicsParameter (*f, "sidechain", 0.0f); return f; },
          0, -30.0, 2.0, 0.0, false, 0.0, 0.0, false },
    };

    for (auto& c : cases)
        for (float x : levels)
        {
            auto fx = c.make();
            fx->prepareToPlay (dynamicsRate, 512);

            // The ducker's main signal stays at -6 dB while its sidechain carries the level.
            const float main = c.sidechain ? 0.5f : juce::Decibels::decibelsToGain (x);
            const auto out = runConstant (*fx, main, c.sidechain ? juce::Decibels::decibelsToGain (x) : 0.0f, 44100 * 2);
            // For the ducker the signal being turned down and the level being measured are
            // separate. A sidechain at -12 dB is 24 dB over the threshold of -36, so ratio 3 takes
            // 16 dB off the main signal: -6.02 becomes -22.02 dB.
            const double in = c.sidechain ? toDb (0.5f) : x + c.inputGain;
            // The detector never reads above full scale.
            const double gain = curveGainDb (c.mode, juce::jmin (0.0, c.sidechain ? (double) x : in), c.threshold, c.ratio, c.knee, c.limit);
            const double expected = juce::jmin (in + gain, 0.0) + c.makeUp;

            EXPECT_NEAR (toDb (out.getSample (0, 511)), expected, 0.1) << c.name << " at " << x;
            EXPECT_EQ (out.getSample (1, 511), out.getSample (0, 511)) << c.name;
        }
}

TEST_F (DynamicsEffectsTest, LatencyIsTenMillisecondsForEveryLookahead)
{
    // The lookahead's identifier is not spelled alike in every effect, so it travels with the
    // case.
    struct Case { const char* name; std::function<std::unique_ptr<QuorvelleAudioProcessor>()> make; const char* lookahead; };
    const Case cases[] =
    {
        { "compressor", [] { return std::make_unique<CompressorAudioProcessor>(); }, "lookahead" },
        { "limiter", [] { return std::make_unique<LimiterAudioProcessor>(); }, "lookagead" },
        { "gate", [] { return std::make_unique<GateExpanderAudioProcessor>(); }, "lookahead" },
    };

    for (auto& c : cases)
        for (double r : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
            for (float ms : { 0.0f, 2.5f, 10.0f })
            {
                // The lookahead is set before prepareToPlay, and the expected latency does not
                // depend on it: a host sees the same delay for 0, 2.5 and 10 ms.
                auto fx = c.make();
                setDynamicsParameter (*fx, c.lookahead, ms);

                if (auto* g = dynamic_cast<GateExpanderAudioProcessor*> (fx.get()))
                    setDynamicsParameter (*g, "threshold", -60.0f);   // nothing gated

                // With the threshold at full scale the compressor has nothing to take off. The
                // limiter needs no such setting: its ceiling is 0 dB and its knee of 5 reaches
                // down to -5 dB, while the click is at -6.02.
                if (auto* comp = dynamic_cast<CompressorAudioProcessor*> (fx.get()))
                    setDynamicsParameter (*comp, "threshold", 0.0f);

                fx->prepareToPlay (r, 512);
                // The cast cuts the fraction off: 22050 Hz gives 220.5 and so 220 samples. At
                // 192000 Hz it is 1920.
                const int latency = (int) (r * 0.01);
                EXPECT_EQ (fx->getLatencySamples(), latency) << c.name;

                // Settle the gains at a steady level, then a click: it comes out that late.
                runConstant (*fx, 0.0f, 0.0f, 4096);
                const int channels = channelsOf (*fx);
                // The block must hold the click and its delay at the highest rate, 100 + 1920 =
                // 2020 samples. It is also four times the size announced to prepareToPlay, so the
                // effects have to cope with a longer block than they were told of.
                juce::AudioBuffer<float> b (channels, 2048);
                b.clear();
                b.setSample (0, 100, 0.5f);
                b.setSample (1, 100, 0.5f);
                juce::MidiBuffer midi;
                fx->processBlock (b, midi);

                int peak = 0;

                // The strict comparison keeps the first of equal peaks. If nothing comes out, the
                // peak stays at 0 and the check below fails, since it expects at least 100.
                for (int i = 0; i < 2048; ++i)
                    if (std::abs (b.getSample (0, i)) > std::abs (b.getSample (0, peak)))
                        peak = i;

                EXPECT_EQ (peak, 100 + latency) << c.name << " " << r << " " << ms;
                // The right channel has to arrive at the same sample; its level is bounded only
                // loosely, as the subject here is time.
                EXPECT_GT (std::abs (b.getSample (1, peak)), 0.05f) << c.name;
            }
}

TEST_F (DynamicsEffectsTest, IdentifiersProgramsAndDescriptions)
{
    // The count of parameters and the count of entries in the stored program are separate numbers:
    // the compressor has 23 and 12, the gate 7 and 6. A new parameter changes the first and not
    // necessarily the second.
    struct Case
    {
        std::function<std::unique_ptr<QuorvelleAudioProcessor>()> make;
        const char* name; int parameters; const char* program; int programEntries; int ins, outs;
        std::vector<std::pair<const char*, float>> defaults;
    };

    const Case cases[] =
    {
        { [] { return std::make_unique<CompressorAudioProcessor>(); }, "#QCompressor", 23, "Comp Prog 1", 12, 3, 2,
          { { "threshold", -30.0f }, { "ratio", 2.0f }, { "attack", 50.0f }, { "release", 500.0f }, { "softClipThreshold", -6.0f },
            { "filterFrequency", 440.0f }, { "filterQ", 1.0f } } },
        { [] { return std::make_unique<LimiterAudioProcessor>(); }, "#QLimiter", 6, "Limiter Prog 1", 6, 2, 2,
          { { "softknee", 5.0f }, { "release", 2.0f }, { "ceiling", 0.0f }, { "lookagead", 0.0f } } },
        { [] { return std::make_unique<GateExpanderAudioProcessor>(); }, "#QGate/Expander", 7, "GateExpander Prog 1", 6, 2, 2,
          { { "threshold", -18.0f }, { "ratio", 10.0f }, { "attack", 1.0f }, { "hold", 2.0f }, { "release", 100.0f }, { "lookahead", 0.0f } } },
        { [] { return std::make_unique<BusCompressorAudioProcessor>(); }, "#QBus Compressor", 5, "Bus Compressor Prog 1", 5, 2, 2,
          { { "threshold", -30.0f }, { "ratio", 2.0f }, { "makeupGain", 0.0f } } },
        { [] { return std::make_unique<DuckerAudioProcessor>(); }, "#QDucker", 3, "Ducker Prog 1", 3, 3, 2,
          { { "sidechain", 1.0f }, { "threshold", -30.0f }, { "ratio", 2.0f } } },
    };

    // The types are registered first because the loop looks each one up by name with findType.
    registerEffectTypes();

    for (auto& c : cases)
    {
        auto fx = c.make();
        EXPECT_EQ (fx->getName(), c.name);
        EXPECT_EQ (fx->getParameters().size(), c.parameters) << c.name;
        // The index just past the last parameter and the index -1 both have to give an empty
        // identifier instead of reading outside the list.
        EXPECT_EQ (juce::String (fx->getParameterIdentifier (c.parameters)), "") << c.name;
        EXPECT_EQ (juce::String (fx->getParameterIdentifier (-1)), "") << c.name;
        EXPECT_EQ (fx->getProgramName (0), c.program);
        EXPECT_EQ (fx->getCurrentProgram(), 0) << c.name;
        EXPECT_EQ (fx->programs.getChild (0).getNumChildren(), c.programEntries) << c.name;
        EXPECT_EQ (fx->getTotalNumInputChannels(), c.ins) << c.name;
        EXPECT_EQ (fx->getTotalNumOutputChannels(), c.outs) << c.name;

        // The effect is new, so these are the values it starts with. They are compared with a
        // small tolerance because they are held as floats and read back in units.
        for (auto& [id, v] : c.defaults)
            EXPECT_NEAR (fx->getParameterValueInUnits (fx->findParameterIndex (id)), v, 1.0e-3f) << c.name << " " << id;

        auto* type = PluginTypeBase::findType (c.name);
        // ASSERT rather than EXPECT, because the following lines use the pointer.
        ASSERT_NE (type, nullptr) << c.name;
        EXPECT_EQ (type->getPluginDescription().fileOrIdentifier, c.name);
        EXPECT_EQ (type->getPluginDescription().pluginFormatName, "QuorvelleInternal");
        EXPECT_NE (type->createInstance(), nullptr);
    }

    // The lookahead ends at 10 ms.
    LimiterAudioProcessor limiter;
    // Ten milliseconds is also the whole latency, and the audio cannot be given a gain from
    // further ahead than it is delayed. A wider range would need a longer delay with it.
    setDynamicsParameter (limiter, "lookagead", 25.0f);
    EXPECT_FLOAT_EQ (limiter.getParameterValueInUnits (LimiterAudioProcessor::lookaheadIndex), 10.0f);
}

TEST_F (DynamicsEffectsTest, SidechainEffectsKeepMainBusesAlikeAndTheSidechainMono)
{
    CompressorAudioProcessor fx;
    EXPECT_EQ (fx.getBusCount (true), 2);
    EXPECT_EQ (fx.getBus (true, 1)->getName(), "Sidechain");

    // The layout is fetched afresh before each group of changes, so every refusal has one cause.
    // checkBusesLayoutSupported only asks and leaves the effect's own layout as it was. Here main
    // input and output are alike, yet 5.1 is still refused.
    auto layout = fx.getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE (fx.checkBusesLayoutSupported (layout));

    layout = fx.getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    EXPECT_FALSE (fx.checkBusesLayoutSupported (layout));

    layout = fx.getBusesLayout();
    // A mono input with a stereo output is refused; once the output is mono too, the same layout
    // is accepted. This is the pair of widths that must go together.
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE (fx.checkBusesLayoutSupported (layout));
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_TRUE (fx.checkBusesLayoutSupported (layout));

    // Asking for a mono main input makes the output mono too.
    EXPECT_TRUE (fx.getBus (true, 0)->setCurrentLayout (juce::AudioChannelSet::mono()));
    EXPECT_EQ (fx.getMainBusNumOutputChannels(), 1);
}

TEST_F (DynamicsEffectsTest, TheCompressorsSidechainTriggersFiltersAndIsMonitored)
{
    // A loud sidechain compresses a quiet main signal only with the trigger on.
    for (bool trigger : { false, true })
    {
        // The main signal is at -40 dB, under the threshold of -30, so it cannot compress itself.
        // With the trigger on, the sidechain at -6.02 dB is 23.98 dB over, which at ratio 4 takes
        // off 17.98 dB and leaves about -58 dB.
        auto fx = prepared<CompressorAudioProcessor>();
        setDynamicsParameter (*fx, "threshold", -30.0f);
        setDynamicsParameter (*fx, "ratio", 4.0f);
        setDynamicsParameter (*fx, "useSidechain", trigger ? 1.0f : 0.0f);
        const auto out = runConstant (*fx, 0.01f, 0.5f, 44100);
        const double expected = trigger ? toDb (0.01f) + curveGainDb (0, toDb (0.5f), -30.0, 4.0, 0.0, false) : toDb (0.01f);
        EXPECT_NEAR (toDb (out.getSample (0, 511)), expected, 0.1) << trigger;
    }

    // A high-pass sidechain filter at 5 kHz takes away a constant sidechain: no compression.
    {
        // Threshold and ratio stay at -30 dB and 2, so without the filter this sidechain would
        // take about 12 dB off. A constant has no content above 0 Hz, so the high-pass leaves the
        // detector nothing and the main signal passes.
        auto fx = prepared<CompressorAudioProcessor>();
        setDynamicsParameter (*fx, "useSidechain", 1.0f);
        setDynamicsParameter (*fx, "filterState", 1.0f);
        setDynamicsParameter (*fx, "filterShape", 6.0f);
        setDynamicsParameter (*fx, "filterFrequency", 5000.0f);
        const auto out = runConstant (*fx, 0.01f, 0.5f, 44100);
        EXPECT_NEAR (toDb (out.getSample (0, 511)), toDb (0.01f), 0.1);
    }

    // Monitoring: one block crossfades, then the outputs are the sidechain alone.
    {
        auto fx = prepared<CompressorAudioProcessor>();
        // A threshold of 0 dB keeps the gain at 1, so the samples below can be compared directly
        // with the values fed in.
        setDynamicsParameter (*fx, "threshold", 0.0f);
        setDynamicsParameter (*fx, "useSidechain", 1.0f);
        setDynamicsParameter (*fx, "lookahead", 10.0f);   // no compensation delay: the blocks line up
        runConstant (*fx, 0.2f, 0.6f, 4096);
        // Switched on between two blocks, after the effect has settled, so that the crossfade
        // begins at the first sample of the next block.
        setDynamicsParameter (*fx, "monitorSidechain", 1.0f);

        juce::AudioBuffer<float> b (3, 512);
        juce::MidiBuffer midi;

        auto fill = [&b]
        {
            juce::FloatVectorOperations::fill (b.getWritePointer (0), 0.2f, 512);
            juce::FloatVectorOperations::fill (b.getWritePointer (1), 0.2f, 512);
            juce::FloatVectorOperations::fill (b.getWritePointer (2), 0.6f, 512);
        };

        fill();
        fx->processBlock (b, midi);

        for (int i : { 0, 128, 256, 511 })
        {
            // The fade runs over the block's length: from 0.2 to 0.6 it passes 0.3 at sample 128
            // and 0.4 at sample 256. At sample 511 it is still one step short of the full 0.6.
            const float w = (float) i / 512.0f;
            EXPECT_NEAR (b.getSample (0, i), 0.2f * (1.0f - w) + 0.6f * w, 1.0e-3f) << i;
        }

        fill();
        fx->processBlock (b, midi);

        for (int i : { 0, 300, 511 })
        {
            EXPECT_NEAR (b.getSample (0, i), 0.6f, 1.0e-5f);
            EXPECT_NEAR (b.getSample (1, i), 0.6f, 1.0e-5f);
        }
    }

    // Without the trigger the sidechain is cleared, so monitoring gives silence.
    {
        auto fx = prepared<CompressorAudioProcessor>();
        setDynamicsParameter (*fx, "monitorSidechain", 1.0f);
        // This run takes up the crossfade and the 441 samples of delay, so the following block
        // holds only the monitored signal. It must be exactly 0, which a cleared sidechain gives.
        runConstant (*fx, 0.2f, 0.6f, 2048);
        const auto out = runConstant (*fx, 0.2f, 0.6f, 512);
        EXPECT_EQ (out.getMagnitude (0, 0, 512), 0.0f);
    }
}

TEST_F (DynamicsEffectsTest, TheCompressorSilencesAnUnusedSidechainUnlessTheHostSaysItIsSilenceAndNothingWroteIt)
{
    // The sidechain here holds 0.6 throughout, so a clear that is left out shows; the main
    // output must be the same whatever the host says.
    struct Case { const char* name; bool hostSaysSilent, filterOn; float sidechainAfter; };
    const Case cases[] = {
        { "the host says nothing: cleared",                              false, false, 0.0f },
        { "the host says silence: left as it is",                        true,  false, 0.6f },
        { "the host says silence but the filter wrote into it: cleared", true,  true,  0.0f },
    };

    juce::AudioBuffer<float> reference;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto fx = prepared<CompressorAudioProcessor>();
        setDynamicsParameter (*fx, "filterState", c.filterOn ? 1.0f : 0.0f);
        // The call tells the effect that channel 2, an input without an output, is silent already.
        // The claim is untrue here, and that is what makes a skipped clear visible as 0.6.
        fx->setInputOnlyChannelsSilent (c.hostSaysSilent);
        const auto out = runConstant (*fx, 0.5f, 0.6f, 4096);
        ASSERT_EQ (out.getNumChannels(), 3);
        EXPECT_EQ (out.getMagnitude (2, 0, 512), c.sidechainAfter);
        // The magnitude alone would be satisfied by a single sample of 0.6. With the minimum equal
        // to it as well, every sample of the block has that value.
        EXPECT_EQ (out.findMinMax (2, 0, 512).getStart(), c.sidechainAfter);

        // The buffer starts with no channels, so the first case fills it and the others are
        // compared with that one. The order of the table therefore matters: the plain case, with
        // no filter and no word from the host, has to stay first.
        if (reference.getNumChannels() == 0)
        {
            reference = out;
            EXPECT_LT (out.getSample (0, 511), 0.45f);   // compressed
        }

        // Equality is exact: with the trigger off, neither the filter running on the sidechain nor
        // the host's word may alter a single bit of the main outputs.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (out.getSample (ch, i), reference.getSample (ch, i)) << ch << " " << i;
    }
}

TEST_F (DynamicsEffectsTest, TheDuckerLeavesItsSidechainChannelSilentAndPassesUnderASilentSidechain)
{
    // A silent sidechain is below any threshold, so the gain is 1 although the main signal itself
    // is far above -30 dB.
    auto fx = prepared<DuckerAudioProcessor>();
    const auto out = runConstant (*fx, 0.5f, 0.0f, 44100);
    EXPECT_NEAR (out.getSample (0, 511), 0.5f, 1.0e-5f);
    EXPECT_EQ (out.getMagnitude (2, 0, 512), 0.0f);

    // With the sidechain bus off the main signal drives itself.
    auto off = std::make_unique<DuckerAudioProcessor>();
    auto layout = off->getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::disabled();
    // The layout is changed before prepareToPlay. With the bus disabled the effect has two
    // channels, so runConstant writes no sidechain at all.
    ASSERT_TRUE (off->setBusesLayout (layout));
    off->prepareToPlay (dynamicsRate, 512);
    const auto self = runConstant (*off, 0.5f, 0.0f, 44100);
    // Driven by itself at -6.02 dB, the main signal is 23.98 dB over the threshold and loses half
    // of that, ending near -18 dB. The sidechain's meter must not pick up that level and stays at
    // -100.
    EXPECT_NEAR (toDb (self.getSample (0, 511)), toDb (0.5f) + curveGainDb (0, toDb (0.5f), -30.0, 2.0, 0.0, false), 0.1);
    EXPECT_FLOAT_EQ (off->sidechainMeasurer.getLevel(), -100.0f);
}

TEST_F (DynamicsEffectsTest, BadInputLeavesNoNaNAndNoStuckState)
{
    // The first two makers switch on paths that are off by default: the sidechain with its filter,
    // then the expander with soft clip and a lookahead. Each of these holds state of its own that
    // a NaN could stay in.
    const std::function<std::unique_ptr<QuorvelleAudioProcessor>()> makers[] =
    {
        [] { auto f = std::make_unique<CompressorAudioProcessor>(); setDynamicsParameter (*f, "useSidechain", 1.0f); setDynamicsParameter (*f, "filterState", 1.0f);
             setDynamicsParameter (*f, "filterShape", 2.0f); setDynamicsParameter (*f, "filterGain", 12.0f); return f; },
        [] { auto f = std::make_unique<CompressorAudioProcessor>(); setDynamicsParameter (*f, "dynamicsMode", 1.0f); setDynamicsParameter (*f, "softClip", 1.0f);
             setDynamicsParameter (*f, "lookahead", 3.0f); return f; },
        [] { return std::make_unique<LimiterAudioProcessor>(); },
        [] { return std::make_unique<GateExpanderAudioProcessor>(); },
        [] { return std::make_unique<BusCompressorAudioProcessor>(); },
        [] { return std::make_unique<DuckerAudioProcessor>(); },
    };

    // Besides NaN and the infinities there is a subnormal number, and the largest float, which is
    // finite itself but overflows to infinity when a detector squares it in single precision.
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1.0e-40f, std::numeric_limits<float>::max() };

    // The offset keeps the phase running from block to block, so the joins add no clicks of their
    // own.
    auto sine = [] (juce::AudioBuffer<float>& b, int offset)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, 0.3f * (float) std::sin (0.03 * (offset + i)));
    };

    for (size_t m = 0; m < std::size (makers); ++m)
        for (float value : bad)
        {
            auto fx = makers[m]();
            // The second effect gets the same settings and the same sine without the bad samples,
            // which shows what the first has to return to.
            auto reference = makers[m]();
            fx->prepareToPlay (dynamicsRate, 512);
            reference->prepareToPlay (dynamicsRate, 512);

            const int channels = channelsOf (*fx);
            juce::AudioBuffer<float> b (channels, 512), r (channels, 512);
            juce::MidiBuffer midi;
            int offset = 0;

            // Blocks with bad samples on every channel, the sidechain too.
            for (int block = 0; block < 4; ++block, offset += 512)
            {
                sine (b, offset);
                sine (r, offset);

                // Nine samples of each channel are replaced in every block, 61 apart. The start
                // moves by 7 with each block (0, 7, 14, 21), so the bad values meet different
                // positions, the very first sample included.
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = block * 7; i < 512; i += 61)
                        b.setSample (ch, i, value);

                fx->processBlock (b, midi);
                reference->processBlock (r, midi);

                for (int ch = 0; ch < juce::jmin (2, channels); ++ch)
                    for (int i = 0; i < 512; ++i)
                        ASSERT_TRUE (std::isfinite (b.getSample (ch, i))) << m << " " << value << " " << ch << " " << i;
            }

            // Five seconds of clean input after (ten release times of the longest default):
            // the same level as an effect that never saw them.
            for (int block = 0; block < 450; ++block, offset += 512)
            {
                sine (b, offset);
                sine (r, offset);
                fx->processBlock (b, midi);
                reference->processBlock (r, midi);
            }

            // Levels are compared, not samples. A NaN left in the state also fails here, since a
            // comparison with NaN is never true.
            EXPECT_NEAR (b.getRMSLevel (0, 0, 512), r.getRMSLevel (0, 0, 512), 1.0e-3f) << m << " " << value;
        }
}

TEST_F (DynamicsEffectsTest, ParametersAtTheirExtremesStayStable)
{
    const std::function<std::unique_ptr<QuorvelleAudioProcessor>()> makers[] =
    {
        [] { return std::make_unique<CompressorAudioProcessor>(); },
        [] { return std::make_unique<LimiterAudioProcessor>(); },
        [] { return std::make_unique<GateExpanderAudioProcessor>(); },
        [] { return std::make_unique<BusCompressorAudioProcessor>(); },
        [] { return std::make_unique<DuckerAudioProcessor>(); },
    };

    for (size_t m = 0; m < std::size (makers); ++m)
        for (float end : { 0.0f, 1.0f })
        {
            auto fx = makers[m]();

            // Every parameter goes to the same end of its range at once, switches included, before
            // the effect is prepared.
            for (auto* p : fx->getParameters())
                p->setValueNotifyingHost (end);

            fx->prepareToPlay (dynamicsRate, 512);
            const int channels = channelsOf (*fx);
            juce::AudioBuffer<float> b (channels, 512);
            juce::MidiBuffer midi;
            // The seed is constant, so a failing block can be reproduced.
            juce::Random random (7);

            // The parameters flip at blocks 10, 30, 50, 70 and 90. Each flip comes while the
            // effect is running, and between flips there are twenty blocks in which a growing
            // output would show.
            for (int block = 0; block < 100; ++block)
            {
                // Every other block switches all parameters between their two ends.
                if (block % 20 == 10)
                    for (auto* p : fx->getParameters())
                        p->setValueNotifyingHost (1.0f - p->getValue());

                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < 512; ++i)
                        b.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

                fx->processBlock (b, midi);

                for (int ch = 0; ch < juce::jmin (2, channels); ++ch)
                {
                    const auto range = b.findMinMax (ch, 0, 512);
                    ASSERT_TRUE (std::isfinite (range.getStart()) && std::isfinite (range.getEnd())) << m << " " << end << " " << block;
                    // The larger of the negated minimum and the maximum is the peak. 200 is about
                    // +46 dB over the noise's full scale: room for the gains at their highest, but
                    // not for an output that runs away.
                    ASSERT_LT (juce::jmax (-range.getStart(), range.getEnd()), 200.0f) << m << " " << end << " " << block;
                }
            }
        }
}

TEST_F (DynamicsEffectsTest, TheCompressorRendersASignalAsItsFormulasGiveWithinATenThousandth)
{
    // Two seconds of stereo music-like signal (tones in loud and quiet stretches, with a
    // little noise) through the compressor in blocks of changing length, against the
    // compressor worked out here in double precision from its formulas: the detector (the
    // louder channel or the mean of both), the mean square of RMS detection as a one-pole
    // filter at 100 Hz, the envelope's one-pole attack and release of exp (-2 / samples),
    // the soft-knee curve in decibels, the gains and the soft clip, all 10 ms late, the
    // audio taking the gain of the detector's sample its lookahead after it. The glides
    // from the settings before the first block have ended after 441 samples. The settings
    // run to the ends of their ranges.
    struct Case
    {
        // False for peak means RMS detection, and true for sum means the mean of both channels
        // instead of the louder one. The lookahead has a default, so cases that leave it out run
        // with 0 ms.
        int mode;
        float threshold, ratio, attack, release, knee;
        bool peak, sum, limit;
        float inputGain, makeUp;
        bool softClip;
        float clipThreshold;
        float lookahead = 0.0f;   // ms
    };

    const Case cases[] = {
        { 0, -30.0f, 2.0f, 50.0f, 500.0f, 0.0f, false, false, false, 0.0f, 0.0f, false, 0.0f },   // the factory program
        { 0, -20.0f, 4.0f, 1.0f, 50.0f, 6.0f, true, false, false, 0.0f, 2.0f, false, 0.0f },
        { 0, -12.0f, 2.0f, 0.1f, 20.0f, 0.0f, true, false, true, 3.0f, 0.0f, false, 0.0f },
        { 1, -20.0f, 3.0f, 5.0f, 100.0f, 10.0f, false, false, false, 0.0f, 0.0f, false, 0.0f },
        { 0, -24.0f, 8.0f, 10.0f, 200.0f, 12.0f, false, true, false, 6.0f, -3.0f, false, 0.0f },
        { 0, -18.0f, 3.0f, 20.0f, 300.0f, 0.0f, true, false, false, 6.0f, 9.0f, true, -6.0f },
        // The settings at the ends of their ranges: the shortest attack and release, the
        // longest, the ratio of 100 and of 1, the widest knee, and a lookahead.
        { 0, -40.0f, 100.0f, 0.1f, 1.0f, 0.0f, false, false, false, 0.0f, 0.0f, false, 0.0f },
        { 0, -30.0f, 2.0f, 100.0f, 1000.0f, 0.0f, false, false, false, 0.0f, 0.0f, false, 0.0f },
        { 0, -60.0f, 1.0f, 50.0f, 500.0f, 60.0f, false, false, false, 0.0f, 4.0f, false, 0.0f },
        { 0, -30.0f, 100.0f, 10.0f, 100.0f, 60.0f, false, true, false, 0.0f, 0.0f, false, 0.0f },
        { 0, -30.0f, 2.0f, 50.0f, 500.0f, 0.0f, false, false, false, 0.0f, 0.0f, false, 0.0f, 5.0f },
        { 0, -24.0f, 4.0f, 0.1f, 50.0f, 0.0f, true, false, false, 0.0f, 0.0f, false, 0.0f, 10.0f },
    };

    // Comparison starts at sample 1024, past the 441 samples of the glides. The latency is 10 ms
    // at 44100 Hz.
    constexpr int length = 88200, latency = 441, settled = 1024;
    constexpr double pi = juce::MathConstants<double>::pi;
    std::vector<float> left ((size_t) length), right ((size_t) length);
    juce::Random random (11);

    for (int i = 0; i < length; ++i)
    {
        const double t = i / dynamicsRate;
        // The loudness changes every quarter of a second, through 0.05, 0.8 and 0.3 in turn, so
        // attack and release both have work to do. The channels carry different tones, which makes
        // the louder channel and the mean give different detector readings.
        const double loudness = (i / 11025) % 3 == 0 ? 0.05 : ((i / 11025) % 3 == 1 ? 0.8 : 0.3);
        left[(size_t) i] = (float) (loudness * (0.8 * std::sin (2.0 * pi * 220.0 * t) + 0.1 * std::sin (2.0 * pi * 3000.0 * t))
                                      + 0.01 * (random.nextDouble() - 0.5));
        right[(size_t) i] = (float) (loudness * 0.6 * std::sin (2.0 * pi * 330.0 * t + 1.0) + 0.01 * (random.nextDouble() - 0.5));
    }

    for (const bool baseline : { false, true })
    for (auto& c : cases)
    {
        // Both the kernels this processor takes and the baseline ones every processor has.
        std::optional<ScopedBaselineKernels> baselineKernels;

        // The optional keeps the baseline choice in force until the end of this pass, and being
        // declared before the compressor it is released after it.
        if (baseline)
            baselineKernels.emplace();

        CompressorAudioProcessor fx;
        setDynamicsParameter (fx, "dynamicsMode", (float) c.mode);
        setDynamicsParameter (fx, "threshold", c.threshold);
        setDynamicsParameter (fx, "ratio", c.ratio);
        setDynamicsParameter (fx, "attack", c.attack);
        setDynamicsParameter (fx, "release", c.release);
        setDynamicsParameter (fx, "softKnee", c.knee);
        setDynamicsParameter (fx, "rmsPeak", c.peak ? 1.0f : 0.0f);
        setDynamicsParameter (fx, "maxSumDetect", c.sum ? 1.0f : 0.0f);
        setDynamicsParameter (fx, "limit", c.limit ? 1.0f : 0.0f);
        setDynamicsParameter (fx, "inputGain", c.inputGain);
        setDynamicsParameter (fx, "makeUpGain", c.makeUp);
        setDynamicsParameter (fx, "softClip", c.softClip ? 1.0f : 0.0f);
        setDynamicsParameter (fx, "softClipThreshold", c.clipThreshold);
        setDynamicsParameter (fx, "lookahead", c.lookahead);
        fx.prepareToPlay (dynamicsRate, 512);
        ASSERT_EQ (fx.getLatencySamples(), latency);

        std::vector<float> outLeft ((size_t) length), outRight ((size_t) length);
        juce::AudioBuffer<float> b (channelsOf (fx), 512);
        juce::MidiBuffer midi;
        // The lengths repeat every 1530 samples and include short and odd ones, so the result
        // cannot depend on where blocks begin. The last block is cut to what is left, 281 samples.
        const int blockLengths[] = { 512, 160, 37, 512, 8, 301 };

        for (int start = 0, k = 0; start < length; ++k)
        {
            const int m = juce::jmin (blockLengths[k % 6], length - start);
            b.setSize (b.getNumChannels(), m, false, false, true);
            // Only channels 0 and 1 are copied in, so clearing leaves the sidechain silent.
            b.clear();
            b.copyFrom (0, 0, left.data() + start, m);
            b.copyFrom (1, 0, right.data() + start, m);
            fx.processBlock (b, midi);
            std::copy (b.getReadPointer (0), b.getReadPointer (0) + m, outLeft.begin() + start);
            std::copy (b.getReadPointer (1), b.getReadPointer (1) + m, outRight.begin() + start);
            start += m;
        }

        // The share of the new square taken in for each sample, about 0.0141 for 100 Hz at 44100
        // Hz.
        const double meanSquareShare = 1.0 - std::exp (-2.0 * pi * 100.0 / dynamicsRate);
        // An attack of 50 ms is 2205 samples, giving a factor of exp (-2 / 2205), about 0.9991.
        // After the stated time about 13.5 % of a step is still to go, which is e to the -2.
        const double attack = std::exp (-2.0 / (c.attack * 0.001 * dynamicsRate)), release = std::exp (-2.0 / (c.release * 0.001 * dynamicsRate));
        const double inGain = std::pow (10.0, c.inputGain / 20.0), makeUp = std::pow (10.0, c.makeUp / 20.0);
        const double clip = std::pow (10.0, c.clipThreshold / 20.0);
        double meanSquare = 0.0, envelope = 0.0, largestGainDb = 0.0;

        // The gain from the detector's sample i; the audio takes it the lookahead later.
        const int ahead = (int) (float) ((double) c.lookahead * 0.001 * dynamicsRate);
        std::vector<double> gains ((size_t) length);

        for (int i = 0; i < length; ++i)
        {
            // The detector reads the input before the input gain, which is applied only to the
            // audio further down. Raising the input gain here therefore does not deepen the
            // compression, unlike in the limiter's cases above.
            const double a = std::abs ((double) left[(size_t) i]), b2 = std::abs ((double) right[(size_t) i]);
            const double level = c.sum ? (a + b2) * 0.5 : std::max (a, b2);
            double x = level;

            if (! c.peak)
            {
                meanSquare += (level * level - meanSquare) * meanSquareShare;
                x = std::sqrt (meanSquare);
            }

            // The factor is the part of the old distance that remains, so a value near 1 moves
            // slowly. A level above the envelope uses the attack, one at or below it the release.
            envelope = x + (envelope - x) * (x > envelope ? attack : release);
            // The envelope is held to full scale, as in the other effects, and a value under
            // 1.0e-8 becomes exactly 0. In decibels that is minus infinity, for which the
            // compressor's curve gives 0 dB and the expander's a gain of 0.
            envelope = juce::jlimit (0.0, 1.0, std::abs (envelope) < 1.0e-8 ? 0.0 : envelope);

            const double gainDb = curveGainDb (c.mode, 20.0 * std::log10 (envelope), c.threshold, c.ratio, c.knee, c.limit);
            gains[(size_t) i] = std::pow (10.0, gainDb / 20.0) * makeUp;

            if (i >= settled)
                largestGainDb = std::max (largestGainDb, std::abs (gainDb));
        }

        for (int i = settled; i + latency < length && i + ahead < length; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                // The audio sample i takes the gain worked out from sample i + ahead, so with a
                // lookahead the gain is already moving when a loud passage arrives.
                double y = (ch == 0 ? left : right)[(size_t) i] * inGain * gains[(size_t) (i + ahead)];

                // The two weights add up to 1, so the result stays within full scale. At -6 dB the
                // weight is 0.501, and a sample of 2 gives 0.501 + 0.964 * 0.499 = 0.982.
                if (c.softClip)
                    y = juce::jlimit (-1.0, 1.0, y) * clip + std::tanh (y) * (1.0 - clip);

                const double out = (ch == 0 ? outLeft : outRight)[(size_t) (i + latency)];
                ASSERT_NEAR (out, y, 1.0e-4) << "case " << (&c - cases) << ", baseline " << baseline << ", channel " << ch
                                             << ", sample " << i;
            }

        // Every setting works on the signal: the curve takes decibels off it somewhere, but
        // for a ratio of 1, which leaves every level as it is.
        if (c.ratio > 1.0f)
        {
            // Without this check a case whose level never reached its curve would agree with the
            // model while testing nothing but the make-up gain.
            EXPECT_GT (largestGainDb, 3.0) << "case " << (&c - cases);
        }
    }
}
