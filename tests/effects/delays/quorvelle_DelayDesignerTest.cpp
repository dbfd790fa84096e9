// The delay designer as a host runs it: each tap's delay to the sample, feedback, level, pan,
// width and swap, the cut filters, the pitch shift (measured frequencies), tempo-synchronised
// timing, read-head crossfades, the switches, saved state, a new tap's state, and bad input.

#include "../quorvelle_EffectTestHelpers.h"
#include "../quorvelle_SignalTestHelpers.h"
#include <quorvelle_effects/delays/quorvelle_DelayDesignerAudioProcessor.h>
#include <quorvelle_effects/delays/quorvelle_DelayDesignerTap.h>
#include <quorvelle_effects/framework/quorvelle_PluginType.h>
#include <quorvelle_effects/quorvelle_EffectSuite.h>
#include <numeric>
#include <thread>

class DelayDesignerTest  : public ::testing::Test
{
protected:
    using DD = quorvelle::DelayDesignerAudioProcessor;
    using PitchShifter = quorvelle::PitchShifter;
    using TapDelayLine = quorvelle::TapDelayLine;
    using LinearRampedValue = quorvelle::LinearRampedValue;
    using BiquadFilter = quorvelle::BiquadFilter;

    static void setParameter (DD& fx, int index, float v)
    {
        auto* p = fx.getRangedParameter (index);
        ASSERT_NE (p, nullptr) << index;
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    static void setTap (DD& fx, int tap, int field, float v)    { setParameter (fx, DD::getTapParameterIndex (tap, field), v); }

    /** Wet only, every tap off. */
    static void wetOnly (DD& fx)
    {
        setParameter (fx, DD::dryIndex, 0.0f);
        setParameter (fx, DD::wetIndex, 100.0f);
    }

    /** A tap on at a delay in milliseconds, everything else at its default. */
    static void tapAt (DD& fx, int tap, float ms)
    {
        setTap (fx, tap, DD::tapEnableField, 1.0f);
        setTap (fx, tap, DD::delayMsField, ms);
    }

    /** Where a delay of seconds reads back: (rate - 1) x seconds samples, at least one,
        in single precision as the lines compute it.
    */
    static double readBack (double rate, float seconds)
    {
        return (double) std::max (1.0f, ((float) rate - 1.0f) * seconds);
    }

    /** Runs blocks of the size over a whole input. */
    static juce::AudioBuffer<float> run (DD& fx, const juce::AudioBuffer<float>& input, int blockSize = 512)
    {
        return quorvelle_test::runBlocks (fx, input, 2, blockSize);
    }

    static juce::AudioBuffer<float> impulses (int n, float left, float right, int at = 0)
    {
        juce::AudioBuffer<float> b (2, n);
        b.clear();
        b.setSample (0, at, left);
        b.setSample (1, at, right);
        return b;
    }

    /** The sum of a channel's samples in [from, to): an echo's level, however the line's
        interpolation spreads it over neighbouring samples.
    */
    static float sum (const juce::AudioBuffer<float>& b, int channel, int from, int to)
    {
        float s = 0.0f;

        for (int i = juce::jmax (0, from); i < juce::jmin (b.getNumSamples(), to); ++i)
            s += b.getSample (channel, i);

        return s;
    }

    static int firstSound (const juce::AudioBuffer<float>& b, int channel, int from = 0, float threshold = 1.0e-6f)
    {
        for (int i = from; i < b.getNumSamples(); ++i)
            if (std::abs (b.getSample (channel, i)) > threshold)
                return i;

        return -1;
    }

    /** The pitch of a tone whose phase jumps now and then (each new read head of a pitch
        shifter starts at another phase): the rate over the median period between upward
        zero crossings, each placed between its two samples.
    */
    static double medianPitch (const float* x, int start, int end, double rate)
    {
        std::vector<double> crossings, periods;

        for (int i = start + 1; i < end; ++i)
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
                crossings.push_back (i - 1 + x[i - 1] / (x[i - 1] - x[i]));

        for (size_t i = 1; i < crossings.size(); ++i)
            periods.push_back (crossings[i] - crossings[i - 1]);

        if (periods.empty())
            return 0.0;

        std::nth_element (periods.begin(), periods.begin() + (long) periods.size() / 2, periods.end());
        return rate / periods[periods.size() / 2];
    }

    /** A host position of a fixed tempo and metre. */
    struct FixedPlayHead  : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setTimeSignature (TimeSignature { numerator, denominator });
            return info;
        }

        double bpm = 120.0;
        int numerator = 4, denominator = 4;
    };

    static juce::AudioPlayHead::CurrentPositionInfo position (double bpm, int numerator)
    {
        juce::AudioPlayHead::CurrentPositionInfo p;
        p.bpm = bpm;
        p.timeSigNumerator = numerator;
        p.timeSigDenominator = 4;
        return p;
    }

    struct ChangeCounter  : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override    { ++count; }
        int count = 0;
    };

    quorvelle_test::ScopedPresetsFolder presets { "#QEcho Workbench" };
};

//==============================================================================
TEST_F (DelayDesignerTest, IdentifiersNamesAndTheChooserEntry)
{
    DD fx;
    ASSERT_EQ (fx.getParameters().size(), 268);

    struct Case { int index; const char* id; const char* name; };
    const Case cases[] =
    {
        { 0, "Tap1tapEnable", "T1: Enable" }, { 1, "Tap1delayMS", "T1: Delay" }, { 2, "Tap1delayIndex", "T1: Note Delay" },
        { 12, "Tap1level", "T1: Level" }, { 13, "Tap2tapEnable", "T2: Enable" }, { 11 * 13 + 4, "Tap12lowcut", "T12: Low Cut" },
        { 19 * 13 + 8, "Tap20transpose", "T20: Semitones" }, { 259, "Tap20level", "T20: Level" }, { 260, "sync", "Sync" },
        { 263, "feedbackEnable", "Feedback Enable" }, { 265, "feedbackTap", "Feedback Tap" }, { 267, "wet", "Wet" }
    };

    for (auto& c : cases)
    {
        EXPECT_STREQ (fx.getParameterIdentifier (c.index), c.id);
        EXPECT_EQ (fx.getParameters()[c.index]->getName (100), juce::String (c.name)) << c.index;
        EXPECT_EQ (fx.findParameterIndex (c.id), c.index);
    }

    EXPECT_STREQ (fx.getParameterIdentifier (268), "");
    EXPECT_STREQ (fx.getParameterIdentifier (-1), "");

    // The same text object every time, from whichever thread asks first.
    const char* fromOtherThread = nullptr;
    std::thread t ([&] { fromOtherThread = fx.getParameterIdentifier (100); });
    t.join();
    EXPECT_EQ (fromOtherThread, fx.getParameterIdentifier (100));

    EXPECT_EQ (fx.getName(), "#QEcho Workbench");
    EXPECT_EQ (fx.getNumPrograms(), 1);
    EXPECT_EQ (fx.getProgramName (0), "Factory Default");
    EXPECT_EQ (fx.getCurrentProgram(), 0);

    quorvelle::registerEffectTypes();
    auto* type = quorvelle::PluginTypeBase::findType ("#QEcho Workbench");
    ASSERT_NE (type, nullptr);
    EXPECT_EQ (type->getPluginDescription().numInputChannels, 2);
    EXPECT_EQ (type->getPluginDescription().numOutputChannels, 2);
}

TEST_F (DelayDesignerTest, TheFactoryProgramPassesSeventyPerCentOfTheInputAndNoTap)
{
    DD fx;
    fx.prepareToPlay (44100.0, 512);
    juce::Random random (7);
    juce::AudioBuffer<float> input (2, 44100);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    const auto out = run (fx, input);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (out.getSample (ch, i), 0.7f * input.getSample (ch, i), 1.0e-6f) << ch << ", " << i;
}

TEST_F (DelayDesignerTest, ASilentBlockMarkedClearStaysMarkedWhileNoTapSounds)
{
    // The block's start cleans the input of samples that are not finite; a block marked
    // clear holds none and keeps its mark, so that with no tap to add into it the output
    // is still known silent, with its meters fed or not.
    for (const bool editorOpen : { false, true })
    {
        DD fx;
        fx.prepareToPlay (44100.0, 512);

        if (editorOpen)
            fx.setLiveAudioCallback ([] (const juce::AudioBuffer<float>&) {});

        juce::AudioBuffer<float> b (2, 512);
        juce::MidiBuffer midi;

        for (int block = 0; block < 3; ++block)
        {
            b.clear();
            fx.processBlock (b, midi);
            EXPECT_TRUE (b.hasBeenCleared()) << "editor open " << editorOpen << ", block " << block;
            EXPECT_EQ (b.getMagnitude (0, 512), 0.0f);
        }

        fx.setLiveAudioCallback ({});
    }
}

TEST_F (DelayDesignerTest, EachTapsDelayIsExactToTheSample)
{
    struct Case { double rate; int tap; float ms; int blockSize; };
    const Case cases[] =
    {
        { 44100.0, 0, 500.0f, 512 },     // 22049.5 samples: half on each side
        { 44100.0, 6, 5.0f, 512 },       // shorter than a block: processed in chunks
        { 44100.0, 19, 0.005f, 512 },    // below 5 ms acts as 5 ms
        { 44100.0, 3, 1.0f, 64 },
        { 48000.0, 11, 123.456f, 480 },
        { 96000.0, 2, 2500.0f, 1024 },
        { 44100.0, 9, 10000.0f, 4096 },  // the longest
        { 1000.0, 4, 5.0f, 256 },        // a chunk of at least one sample
    };

    for (auto& c : cases)
    {
        DD fx;
        wetOnly (fx);
        tapAt (fx, c.tap, c.ms);
        fx.prepareToPlay (c.rate, c.blockSize);

        const float ms = fx.getParameterValueInUnits (DD::getTapParameterIndex (c.tap, DD::delayMsField));
        const double p = readBack (c.rate, juce::jmax (ms, 5.0f) * 0.001f);
        const int k = (int) std::floor (p);
        const float f = (float) (p - k);
        const auto out = run (fx, impulses (k + 2 * c.blockSize, 1.0f, -0.5f), c.blockSize);

        for (int ch = 0; ch < 2; ++ch)
        {
            const float g = ch == 0 ? 1.0f : -0.5f;
            EXPECT_EQ (firstSound (out, ch), k) << c.rate << " " << c.ms;
            EXPECT_NEAR (out.getSample (ch, k), g * (1.0f - f), 1.0e-4f) << c.rate << " " << c.ms;
            EXPECT_NEAR (out.getSample (ch, k + 1), g * f, 1.0e-4f) << c.rate << " " << c.ms;
            EXPECT_NEAR (sum (out, ch, 0, out.getNumSamples()), g, 1.0e-4f) << c.rate << " " << c.ms;
        }
    }

    // Twenty taps at twenty times all sound, each at its own place.
    DD fx;
    wetOnly (fx);

    for (int t = 0; t < DD::numTaps; ++t)
        tapAt (fx, t, 10.0f + 7.0f * (float) t);

    fx.prepareToPlay (44100.0, 512);
    const auto out = run (fx, impulses (8000, 1.0f, 1.0f));

    for (int t = 0; t < DD::numTaps; ++t)
    {
        const int k = (int) std::floor (readBack (44100.0, (10.0f + 7.0f * (float) t) * 0.001f));
        EXPECT_NEAR (sum (out, 0, k, k + 2), 1.0f, 1.0e-4f) << t;
        EXPECT_NEAR (sum (out, 1, k, k + 2), 1.0f, 1.0e-4f) << t;
    }

    // Nothing but the twenty echoes.
    EXPECT_NEAR (sum (out, 0, 0, 8000), 20.0f, 1.0e-3f);
    EXPECT_NEAR (out.getMagnitude (0, 0, 440), 0.0f, 1.0e-7f);
}

TEST_F (DelayDesignerTest, TheChunksOfABlockNeverReachIntoThemselves)
{
    struct Case { float ms; int block; int chunk; };
    const Case cases[] = { { 5.0f, 512, 210 }, { 500.0f, 512, 512 }, { 11.62f, 512, 512 }, { 11.6f, 512, 501 }, { 11.5f, 512, 497 },
                           { 5.0f, 64, 64 }, { 100.0f, 8192, 4400 } };

    for (auto& c : cases)
    {
        DD fx;
        tapAt (fx, 0, c.ms);
        fx.prepareToPlay (44100.0, c.block);
        EXPECT_EQ (fx.getTap (0).getChunkLength (c.block), c.chunk) << c.ms;
    }
}

TEST_F (DelayDesignerTest, TheFeedbackTapRepeatsAndFeedsEveryOtherTap)
{
    struct Case { float feedbackDb; float gain; };
    const Case cases[] = { { 0.0f, 1.0f }, { -6.0f, 0.50119f }, { -20.0f, 0.1f }, { 6.0f, 1.99526f } };
    const float rate = 44100.0f;
    const int k = (int) std::floor (readBack (rate, 0.1f));   // tap 3: 100 ms
    const int j = (int) std::floor (readBack (rate, 0.03f));  // tap 5: 30 ms

    for (auto& c : cases)
    {
        DD fx;
        wetOnly (fx);
        tapAt (fx, 2, 100.0f);
        tapAt (fx, 4, 30.0f);
        setParameter (fx, DD::feedbackEnableIndex, 1.0f);
        setParameter (fx, DD::feedbackTapParameterIndex, 3.0f);
        setParameter (fx, DD::feedbackLevelIndex, c.feedbackDb);
        fx.prepareToPlay (rate, 512);
        EXPECT_EQ (fx.getFeedbackTapIndex(), 2);

        const auto out = run (fx, impulses (4 * k + 2000, 1.0f, 0.0f));

        // Tap 3's echoes at k, 2k, 3k, each the one before times the gain; tap 5 echoes
        // the input at j and every echo of tap 3 j later, at the gain.
        for (int n = 1; n <= 3; ++n)
        {
            const float expected = std::pow (c.gain, (float) (n - 1));
            EXPECT_NEAR (sum (out, 0, n * k - 4, n * k + 5), expected, 2.0e-3f * expected) << c.feedbackDb << " " << n;
            EXPECT_NEAR (sum (out, 0, n * k + j - 4, n * k + j + 5), c.gain * expected, 2.0e-3f * expected) << c.feedbackDb << " " << n;
        }

        EXPECT_NEAR (sum (out, 0, j - 4, j + 5), 1.0f, 1.0e-4f);
        EXPECT_NEAR (sum (out, 0, j + 10, k - 4), 0.0f, 1.0e-6f);
        EXPECT_NEAR (sum (out, 1, 0, out.getNumSamples()), 0.0f, 1.0e-6f);
    }

    // Feedback off: a single echo per tap, and no feedback tap.
    DD fx;
    wetOnly (fx);
    tapAt (fx, 2, 100.0f);
    setParameter (fx, DD::feedbackEnableIndex, 0.0f);
    setParameter (fx, DD::feedbackTapParameterIndex, 3.0f);
    setParameter (fx, DD::feedbackLevelIndex, 0.0f);
    fx.prepareToPlay (rate, 512);
    EXPECT_EQ (fx.getFeedbackTapIndex(), -1);
    const auto out = run (fx, impulses (3 * k, 1.0f, 0.0f));
    EXPECT_NEAR (sum (out, 0, 0, k + 10), 1.0f, 1.0e-4f);
    EXPECT_NEAR (sum (out, 0, k + 10, 3 * k), 0.0f, 1.0e-6f);
}

TEST_F (DelayDesignerTest, LevelPanSpreadAndFlipOfATap)
{
    // A stereo impulse of 1 left and 0.5 right; each echo's level per side.
    struct Case { float level, pan, spread, flip; float left, right; };
    const Case cases[] =
    {
        { 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f },
        { -6.0f, 0.0f, 1.0f, 0.0f, 0.50119f, 0.25059f },
        { 6.0f, 0.0f, 1.0f, 0.0f, 1.99526f, 0.99763f },
        { -100.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f },
        { 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.5f },        // fully right: both sides on the right
        { 0.0f, -1.0f, 1.0f, 0.0f, 1.5f, 0.0f },
        { 0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f },        // half of the left moves right
        { 0.0f, -0.5f, 1.0f, 0.0f, 1.25f, 0.25f },
        { 0.0f, 0.0f, 0.0f, 0.0f, 0.75f, 0.75f },      // mono
        { 0.0f, 0.0f, 2.0f, 0.0f, 0.83333f, 0.16667f },// left - right / 3, right - left / 3
        { 0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 1.0f },        // swapped
        { 0.0f, 1.0f, 1.0f, 1.0f, 1.5f, 0.0f },        // panned, then swapped
        { -6.0f, 0.0f, 0.0f, 1.0f, 0.37589f, 0.37589f },
    };

    for (auto& c : cases)
    {
        DD fx;
        wetOnly (fx);
        tapAt (fx, 7, 50.0f);
        setTap (fx, 7, DD::levelField, c.level);
        setTap (fx, 7, DD::panField, c.pan);
        setTap (fx, 7, DD::spreadField, c.spread);
        setTap (fx, 7, DD::flipField, c.flip);
        fx.prepareToPlay (44100.0, 512);

        const auto out = run (fx, impulses (4096, 1.0f, 0.5f));
        const int k = (int) std::floor (readBack (44100.0, 0.05f));
        EXPECT_NEAR (sum (out, 0, k, k + 2), c.left, 1.0e-4f) << c.level << " " << c.pan << " " << c.spread << " " << c.flip;
        EXPECT_NEAR (sum (out, 1, k, k + 2), c.right, 1.0e-4f) << c.level << " " << c.pan << " " << c.spread << " " << c.flip;
        EXPECT_NEAR (sum (out, 0, 0, 4096), c.left, 1.0e-4f);
    }
}

TEST_F (DelayDesignerTest, TheCutFiltersHaveTheirResonanceAtTheirCorner)
{
    // A second-order section's gain at its own corner is its Q; far from the corner, on its
    // pass side, it is 1. The two sections in a row multiply.
    struct Case { float filterEnable, lowCut, highCut, resonance; double hz; double gain; double tolerance; };
    const Case cases[] =
    {
        { 1.0f, 20.0f, 1000.0f, 0.707f, 1000.0, 0.707, 0.01 },
        { 1.0f, 20.0f, 1000.0f, 4.0f, 1000.0, 4.0, 0.01 },
        { 1.0f, 2000.0f, 20000.0f, 0.707f, 2000.0, 0.707, 0.01 },
        { 1.0f, 2000.0f, 20000.0f, 0.5f, 2000.0, 0.5, 0.01 },
        { 1.0f, 20.0f, 1000.0f, 0.707f, 100.0, 1.0, 0.01 },
        // Far on the stop side: the analogue section's gain at the prewarped frequency ratio
        // r = tan(pi f / rate) / tan(pi corner / rate), 1 / |1 - r^2 + j r / Q| (low pass)
        // and r^2 / |1 - r^2 + j r / Q| (high pass).
        { 1.0f, 20.0f, 1000.0f, 0.707f, 8000.0, 0.01239, 0.0003 },
        { 1.0f, 2000.0f, 20000.0f, 0.707f, 125.0, 0.003853, 0.0001 },
        { 0.0f, 20.0f, 1000.0f, 4.0f, 1000.0, 1.0, 0.001 },        // off: no filter
    };

    const double rate = 44100.0;

    for (auto& c : cases)
    {
        DD fx;
        wetOnly (fx);
        tapAt (fx, 1, 10.0f);
        setTap (fx, 1, DD::filterEnableField, c.filterEnable);
        setTap (fx, 1, DD::lowCutField, c.lowCut);
        setTap (fx, 1, DD::highCutField, c.highCut);
        setTap (fx, 1, DD::resonanceField, c.resonance);
        fx.prepareToPlay (rate, 512);

        const int n = 44100;
        const auto out = run (fx, quorvelle_test::sineBuffer (2, n, c.hz, rate, 0.25f));
        const double level = quorvelle_test::componentLevel (out.getReadPointer (0), n / 2, n, c.hz, rate) / 0.25;
        EXPECT_NEAR (level, c.gain, c.tolerance) << c.lowCut << " " << c.highCut << " " << c.resonance << " at " << c.hz;
        const double right = quorvelle_test::componentLevel (out.getReadPointer (1), n / 2, n, c.hz, rate) / 0.25;
        EXPECT_NEAR (right, level, 1.0e-6);
    }
}

TEST_F (DelayDesignerTest, TheFilterSwitchFadesAndTheFiltersKeepTheirSettingsWhileOff)
{
    DD fx;
    wetOnly (fx);
    tapAt (fx, 0, 10.0f);
    setTap (fx, 0, DD::filterEnableField, 1.0f);
    setTap (fx, 0, DD::highCutField, 500.0f);
    fx.prepareToPlay (44100.0, 512);
    const auto coefficients = fx.getTap (0).filters[0].getTarget();

    // Switched off and faded out, a new corner does not reach the filters; the 4 kHz sine
    // passes whole.
    const int n = 22050;
    setTap (fx, 0, DD::filterEnableField, 0.0f);
    run (fx, quorvelle_test::sineBuffer (2, 1024, 4000.0, 44100.0, 0.25f));
    EXPECT_TRUE (fx.getTap (0).filters[0].getTarget() == coefficients);
    setTap (fx, 0, DD::highCutField, 5000.0f);
    auto out = run (fx, quorvelle_test::sineBuffer (2, n, 4000.0, 44100.0, 0.25f));
    EXPECT_TRUE (fx.getTap (0).filters[0].getTarget() == coefficients);
    EXPECT_NEAR (quorvelle_test::componentLevel (out.getReadPointer (0), n / 2, n, 4000.0, 44100.0), 0.25, 1.0e-3);

    // On again at 500 Hz: the filtered sine fades in over 10 ms, after which the section
    // holds the 4 kHz sine below a fiftieth.
    setTap (fx, 0, DD::highCutField, 500.0f);
    setTap (fx, 0, DD::filterEnableField, 1.0f);
    out = run (fx, quorvelle_test::sineBuffer (2, n, 4000.0, 44100.0, 0.25f));
    EXPECT_GT (quorvelle_test::componentLevel (out.getReadPointer (0), 0, 100, 4000.0, 44100.0), 0.25 * 0.7);
    EXPECT_LT (quorvelle_test::componentLevel (out.getReadPointer (0), 1024, n, 4000.0, 44100.0), 0.25 * 0.02);
}

//==============================================================================
TEST_F (DelayDesignerTest, ThePitchShifterMovesTheFrequencyBySemitones)
{
    const double rate = 44100.0;
    const double hz = 440.0;

    for (float t : { -12.0f, -7.0f, -1.0f, 0.0f, 3.0f, 7.0f, 12.0f })
    {
        DD fx;
        wetOnly (fx);
        tapAt (fx, 5, 10.0f);
        setTap (fx, 5, DD::transposeEnableField, 1.0f);
        setTap (fx, 5, DD::transposeField, t);
        fx.prepareToPlay (rate, 512);

        const int n = 3 * 44100;
        const auto out = run (fx, quorvelle_test::sineBuffer (2, n, hz, rate, 0.25f));
        const double expected = hz * std::pow (2.0, t / 12.0);

        for (int ch = 0; ch < 2; ++ch)
        {
            const double found = medianPitch (out.getReadPointer (ch), 44100, n, rate);
            EXPECT_NEAR (found, expected, expected * 0.01) << t << " channel " << ch;   // a sixth of a semitone

            // The crossing heads keep about the level: at most sqrt 2 where two heads of the
            // same phase overlap, and on the whole near the input's.
            const float inputRms = 0.25f / std::sqrt (2.0f);
            EXPECT_NEAR (out.getRMSLevel (ch, 44100, n - 44100), inputRms, inputRms * 0.3f) << t;
            EXPECT_LT (out.getMagnitude (ch, 44100, n - 44100), 0.25f * 1.42f) << t;

            // And the unshifted tone is gone.
            if (t != 0.0f)
            {
                EXPECT_LT (quorvelle_test::componentLevel (out.getReadPointer (ch), 44100, n, hz, rate), 0.25 * 0.1) << t;
            }
        }
    }
}

TEST_F (DelayDesignerTest, ThePitchShifterAtRestDelaysByTwentyMilliseconds)
{
    // Directly: the input comes back (rate - 1) x 0.02 = 881.98 samples later at unit gain.
    PitchShifter shifter;
    shifter.prepare (44100.0f);
    EXPECT_EQ (shifter.bufferA.length, 2205);
    std::vector<float> x (2000, 0.0f);
    x[0] = 1.0f;
    shifter.process (x.data(), (int) x.size());
    EXPECT_NEAR (x[881], 0.02f, 1.0e-3f);
    EXPECT_NEAR (x[882], 0.98f, 1.0e-3f);
    EXPECT_NEAR (std::accumulate (x.begin(), x.end(), 0.0f), 1.0f, 1.0e-5f);
    EXPECT_TRUE (shifter.activeA);
    EXPECT_FALSE (shifter.activeB);
    EXPECT_FLOAT_EQ (shifter.delayA, 0.02f);

    // In a tap, on top of the tap's own delay.
    DD fx;
    wetOnly (fx);
    tapAt (fx, 0, 100.0f);
    setTap (fx, 0, DD::transposeEnableField, 1.0f);
    fx.prepareToPlay (44100.0, 512);
    const auto out = run (fx, impulses (8000, 1.0f, 1.0f));
    const int k = (int) std::floor (readBack (44100.0, 0.1f)) + 881;
    EXPECT_EQ (firstSound (out, 0, 0, 1.0e-3f), k);
    EXPECT_NEAR (sum (out, 0, k - 2, k + 4), 1.0f, 1.0e-4f);
}

TEST_F (DelayDesignerTest, ThePitchShiftersHeadsCrossAtTheEndsOfTheirRange)
{
    // An octave up: heads fall from 40 ms to 0 in 40 ms, a new one starting as the old
    // one falls below 12 ms; an octave down: they rise from 0 to 40 ms in 80 ms, the next
    // starting as the old one passes 28 ms. The summed window power stays 1. While a
    // single head sounds at full gain, a 440 Hz sine comes out at exactly its pitch times
    // 2^(t / 12) (less the one part in 44100 of the read rule's rate - 1).
    for (float t : { 12.0f, -12.0f, 5.0f, -3.0f })
    {
        PitchShifter shifter;
        shifter.prepare (44100.0f);
        shifter.rate.setTargetValue (PitchShifter::getRateForSemitones (t, 44100.0f));
        std::vector<float> x (1, 0.0f);
        std::vector<float> output;
        std::vector<bool> single;
        int starts = 0;
        bool wasB = shifter.activeB, wasA = shifter.activeA;

        for (int i = 0; i < 44100; ++i)
        {
            x[0] = quorvelle_test::sineSample (440.0, 44100.0, i);
            shifter.process (x.data(), 1);
            output.push_back (x[0]);
            single.push_back ((shifter.activeA != shifter.activeB) && (shifter.activeA ? shifter.gainA : shifter.gainB) == 1.0f);

            if ((shifter.activeB && ! wasB) || (shifter.activeA && ! wasA))
            {
                ++starts;
                const float older = shifter.activeB && ! wasB ? shifter.delayA : shifter.delayB;

                if (i > 1000)
                {
                    EXPECT_NEAR (older, t > 0 ? 0.012f : 0.028f, 0.0001f) << t;
                }
            }

            wasA = shifter.activeA;
            wasB = shifter.activeB;

            const float pa = shifter.activeA ? shifter.gainA * shifter.gainA : 0.0f;
            const float pb = shifter.activeB ? shifter.gainB * shifter.gainB : 0.0f;

            if (i > 1000)
            {
                ASSERT_NEAR (pa + pb, 1.0f, 1.0e-2f) << t << " at " << i;
            }

            for (float d : { shifter.delayA, shifter.delayB })
                ASSERT_TRUE (d >= -0.0001f && d <= 0.0401f) << t << " " << d;
        }

        // One new head every 28 ms (up: 40 ms less the 12 ms overlap at full speed) or
        // every 56 ms (down: 28 ms of range at half speed).
        if (std::abs (t) == 12.0f)
        {
            EXPECT_NEAR (starts, t > 0 ? 1000.0 / 28.0 : 1000.0 / 56.0, 2.0) << t;
        }

        double periods = 0.0;
        int count = 0;
        double last = -1.0;

        for (int i = 2000; i < 44100; ++i)
        {
            if (! (single[(size_t) i] && single[(size_t) i - 1]))
            {
                last = -1.0;
                continue;
            }

            if (output[(size_t) i - 1] < 0.0f && output[(size_t) i] >= 0.0f)
            {
                const double at = i - 1 + output[(size_t) i - 1] / (output[(size_t) i - 1] - output[(size_t) i]);

                if (last >= 0.0)
                {
                    periods += at - last;
                    ++count;
                }

                last = at;
            }
        }

        ASSERT_GT (count, 50) << t;
        const double speed = 1.0 - (1.0 - std::pow (2.0, t / 12.0)) * 44099.0 / 44100.0;
        EXPECT_NEAR (44100.0 / (periods / count), 440.0 * speed, 440.0 * speed * 0.001) << t;
    }
}

//==============================================================================
TEST_F (DelayDesignerTest, TapTimingInMillisecondsAndOnTheGrid)
{
    struct Case { float sync, grid, swing; float ms, steps; double bpm; int numerator; float seconds; };
    const Case cases[] =
    {
        { 0.0f, 4.0f, 50.0f, 250.0f, 2.0f, 120.0, 4, 0.25f },
        { 0.0f, 4.0f, 50.0f, 0.005f, 2.0f, 120.0, 4, 0.005f },       // below 5 ms
        { 0.0f, 4.0f, 50.0f, 1.0f, 2.0f, 120.0, 4, 0.005f },
        { 0.0f, 4.0f, 50.0f, 10000.0f, 2.0f, 120.0, 4, 10.0f },
        { 1.0f, 4.0f, 50.0f, 250.0f, 2.0f, 120.0, 4, 0.25f },        // 1/16 at 120: 0.125 s a step
        { 1.0f, 4.0f, 50.0f, 250.0f, 3.0f, 120.0, 4, 0.375f },
        { 1.0f, 4.0f, 33.0f, 250.0f, 1.0f, 120.0, 4, 0.0825f },      // odd steps 0.66 of a step late
        { 1.0f, 4.0f, 33.0f, 250.0f, 3.0f, 120.0, 4, 0.3325f },
        { 1.0f, 4.0f, 99.0f, 250.0f, 1.0f, 120.0, 4, 0.2475f },      // 1.98 steps
        { 1.0f, 2.0f, 50.0f, 250.0f, 4.0f, 90.0, 3, 1.0f },          // 1/8 of a 3/4 bar at 90: 0.25 s
        { 1.0f, 0.0f, 50.0f, 250.0f, 2000.0f, 120.0, 4, 10.0f },     // beyond 10 s
        { 1.0f, 10.0f, 50.0f, 250.0f, 1.0f, 120.0, 4, 0.015625f },   // 1/128
        { 1.0f, 1.0f, 50.0f, 250.0f, 3.0f, 60.0, 7, 3.5f },          // 1/6 of a 7/4 bar at 60
        { 1.0f, 4.0f, 50.0f, 250.0f, 2.0f, -60.0, 0, 0.25f },        // no tempo, no metre: 120 in 4/4
    };

    for (auto& c : cases)
    {
        DD fx;
        setParameter (fx, DD::syncIndex, c.sync);
        setParameter (fx, DD::gridIndex, c.grid);
        setParameter (fx, DD::swingIndex, c.swing);
        setTap (fx, 13, DD::delayMsField, c.ms);
        setTap (fx, 13, DD::delayIndexField, c.steps);
        EXPECT_NEAR (getTapDelaySeconds (13, fx, position (c.bpm, c.numerator)), c.seconds, 2.0e-6f)
            << c.sync << " " << c.grid << " " << c.swing << " " << c.steps << " " << c.bpm;
    }
}

TEST_F (DelayDesignerTest, WritingATapsTimeStoresTheNearestStepOrTheMilliseconds)
{
    // A beat of exactly one second (59.999996 beats a minute, the bar length's own constant,
    // in 4/4) on a 1/16 grid: steps of 0.25 s, exact in floats, so that ties are ties.
    const auto exactBeat = position ((double) 59.999996f, 4);

    struct Case { float sync, swing; float seconds; int field; float stored; };
    const Case cases[] =
    {
        { 1.0f, 50.0f, 0.6f, DD::delayIndexField, 2.0f },      // 0.5 is nearer than 0.75
        { 1.0f, 50.0f, 0.625f, DD::delayIndexField, 2.0f },    // a tie keeps the earlier step
        { 1.0f, 50.0f, 0.65f, DD::delayIndexField, 3.0f },
        { 1.0f, 50.0f, 0.0f, DD::delayIndexField, 1.0f },      // never step 0
        { 1.0f, 50.0f, 20.0f, DD::delayIndexField, 40.0f },    // 10 s
        { 1.0f, 99.0f, 0.49f, DD::delayIndexField, 1.0f },     // 0.495 (swung) before 0.5
        { 1.0f, 99.0f, 0.499f, DD::delayIndexField, 2.0f },
        { 1.0f, 33.0f, 0.4f, DD::delayIndexField, 2.0f },      // 0.165, then 0.5
        { 0.0f, 50.0f, 0.25f, DD::delayMsField, 250.0f },
        { 0.0f, 50.0f, 0.001f, DD::delayMsField, 5.0f },
        { 0.0f, 50.0f, 11.0f, DD::delayMsField, 10000.0f },
    };

    for (auto& c : cases)
    {
        DD fx;
        setParameter (fx, DD::syncIndex, c.sync);
        setParameter (fx, DD::gridIndex, 4.0f);
        setParameter (fx, DD::swingIndex, c.swing);
        setTapDelaySeconds (17, fx, exactBeat, c.seconds);
        EXPECT_NEAR (fx.getParameterValueInUnits (DD::getTapParameterIndex (17, c.field)), c.stored, 1.0e-3f)
            << c.sync << " " << c.swing << " " << c.seconds;
    }

    // At 120 in 4/4 (steps of 0.125 s) 0.3 s is stored as step 2 (0.25 s).
    {
        DD fx;
        setParameter (fx, DD::syncIndex, 1.0f);
        setParameter (fx, DD::gridIndex, 4.0f);
        setTapDelaySeconds (3, fx, fx.lastPositionInfo, 0.3f);
        EXPECT_EQ (fx.getParameterValueInUnits (DD::getTapParameterIndex (3, DD::delayIndexField)), 2.0f);
        EXPECT_NEAR (getTapDelaySeconds (3, fx, fx.lastPositionInfo), 0.25f, 1.0e-6f);
    }

    // A fine grid at a fast tempo stops at the last step the parameter holds.
    DD fx;
    setParameter (fx, DD::syncIndex, 1.0f);
    setParameter (fx, DD::gridIndex, 10.0f);
    setTapDelaySeconds (0, fx, position (900.0, 1), 10.0f);
    EXPECT_EQ (fx.getParameterValueInUnits (DD::getTapParameterIndex (0, DD::delayIndexField)), 2000.0f);

    // A position without tempo or metre ends the search as at 120 in 4/4.
    setParameter (fx, DD::gridIndex, 4.0f);
    setTapDelaySeconds (0, fx, position (-10.0, 0), 0.3f);
    EXPECT_EQ (fx.getParameterValueInUnits (DD::getTapParameterIndex (0, DD::delayIndexField)), 2.0f);
}

TEST_F (DelayDesignerTest, SynchronisedTapsFollowTheHostsTempoAndTheProcessorTellsOfIt)
{
    DD fx;
    wetOnly (fx);
    tapAt (fx, 0, 500.0f);
    setParameter (fx, DD::syncIndex, 1.0f);
    setParameter (fx, DD::gridIndex, 2.0f);       // 1/8
    setTap (fx, 0, DD::delayIndexField, 2.0f);
    ChangeCounter changes;
    fx.addChangeListener (&changes);

    FixedPlayHead head;
    head.bpm = 100.0;
    head.numerator = 3;
    fx.setPlayHead (&head);
    fx.prepareToPlay (44100.0, 512);
    fx.dispatchPendingMessages();
    changes.count = 0;

    // A 3/4 bar at 100 is 1.8 s, an eighth of it 0.225 s, two steps 0.45 s.
    const auto out = run (fx, impulses (23000, 1.0f, 1.0f));
    fx.dispatchPendingMessages();
    const int k = (int) std::floor (readBack (44100.0, 0.45f));
    EXPECT_NEAR (sum (out, 0, k, k + 2), 1.0f, 1.0e-4f);
    EXPECT_EQ (fx.lastPositionInfo.bpm, 100.0);
    EXPECT_EQ (fx.lastPositionInfo.timeSigNumerator, 3);
    EXPECT_EQ (changes.count, 1);

    // The same tempo again tells nothing; a new one tells once.
    run (fx, impulses (2048, 0.0f, 0.0f));
    fx.dispatchPendingMessages();
    EXPECT_EQ (changes.count, 1);
    head.bpm = 150.0;
    run (fx, impulses (2048, 0.0f, 0.0f));
    fx.dispatchPendingMessages();
    EXPECT_EQ (changes.count, 2);
    EXPECT_EQ (fx.lastPositionInfo.bpm, 150.0);

    // Without a play head: 120 in 4/4, an eighth of the bar 0.25 s.
    fx.setPlayHead (nullptr);
    fx.prepareToPlay (44100.0, 512);
    const auto plain = run (fx, impulses (23000, 1.0f, 1.0f));
    EXPECT_EQ (fx.lastPositionInfo.bpm, 120.0);
    const int j = (int) std::floor (readBack (44100.0, 0.5f));
    EXPECT_NEAR (sum (plain, 0, j, j + 2), 1.0f, 1.0e-4f);
    fx.removeChangeListener (&changes);
}

//==============================================================================
TEST_F (DelayDesignerTest, AMovedDelayCrossfadesItsReadHeads)
{
    DD fx;
    wetOnly (fx);
    tapAt (fx, 0, 500.0f);
    fx.prepareToPlay (44100.0, 512);
    auto& tap = fx.getTap (0);

    // A constant input: both heads read the same value, so a linear crossfade keeps it.
    juce::AudioBuffer<float> dc (2, 44100);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (dc.getWritePointer (ch), 0.5f, dc.getNumSamples());

    run (fx, dc);
    EXPECT_EQ (tap.readHeads.size(), 1u);

    setTap (fx, 0, DD::delayMsField, 250.0f);
    juce::AudioBuffer<float> block (2, 512);
    block.copyFrom (0, 0, dc, 0, 0, 512);
    block.copyFrom (1, 0, dc, 1, 0, 512);
    juce::MidiBuffer midi;
    fx.processBlock (block, midi);
    EXPECT_EQ (tap.readHeads.size(), 2u);

    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (block.getSample (0, i), 0.5f, 1.0e-5f) << i;

    block.copyFrom (0, 0, dc, 0, 0, 512);
    block.copyFrom (1, 0, dc, 1, 0, 512);
    fx.processBlock (block, midi);
    EXPECT_EQ (tap.readHeads.size(), 1u);
    EXPECT_FLOAT_EQ (tap.readHeads.back()->delaySeconds, 0.25f);

    // An impulse through a change: during the 441 samples of the fade both delays are
    // heard, the old one fading out and the new one in, with no glide in between.
    DD moved;
    wetOnly (moved);
    tapAt (moved, 0, 20.0f);
    moved.prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> input (2, 4096);
    input.clear();

    for (int i = 0; i < 4096; ++i)
        input.setSample (0, i, (i % 64) == 0 ? 1.0f : 0.0f);

    juce::AudioBuffer<float> out (2, 4096), b (2, 64);

    for (int pos = 0; pos < 4096; pos += 64)
    {
        if (pos == 2048)
            setTap (moved, 0, DD::delayMsField, 20.5f);

        b.copyFrom (0, 0, input, 0, pos, 64);
        b.copyFrom (1, 0, input, 1, pos, 64);
        moved.processBlock (b, midi);
        out.copyFrom (0, pos, b, 0, 0, 64);
    }

    // 20 ms reads 881.98 back, 20.5 ms 904.03: the pulses every 64 samples land at offsets
    // 49/50 and 8/9 within each period of 64.
    float oldBefore = 0.0f, newBefore = 0.0f, oldAfter = 0.0f, newAfter = 0.0f;

    for (int period = 0; period < 64; ++period)
    {
        const int at = period * 64;
        const float o = sum (out, 0, at + 49, at + 51), n = sum (out, 0, at + 8, at + 10);

        if (at >= 1024 && at < 2048)     { oldBefore += o; newBefore += n; }
        if (at >= 2048 + 512 && at < 4096 - 64) { oldAfter += o; newAfter += n; }
    }

    EXPECT_NEAR (oldBefore, 16.0f, 1.0e-3f);
    EXPECT_NEAR (newBefore, 0.0f, 1.0e-5f);
    EXPECT_NEAR (oldAfter, 0.0f, 1.0e-5f);
    EXPECT_NEAR (newAfter, 1536.0f / 64.0f - 1.0f, 1.0e-3f);

    // Continuous automation opens a head per block and deletes the faded ones.
    int most = 0;

    for (int blockIndex = 0; blockIndex < 200; ++blockIndex)
    {
        setTap (moved, 0, DD::delayMsField, 30.0f + (float) blockIndex * 0.5f);
        b.clear();
        moved.processBlock (b, midi);
        most = std::max (most, (int) moved.getTap (0).readHeads.size());
    }

    EXPECT_LE (most, 441 / 64 + 2);
    EXPECT_GE (most, 441 / 64);
}

TEST_F (DelayDesignerTest, ASwitchedOffTapFadesThenNeitherReadsNorWrites)
{
    DD fx;
    wetOnly (fx);
    tapAt (fx, 0, 5.0f);
    fx.prepareToPlay (44100.0, 512);
    auto& tap = fx.getTap (0);

    juce::AudioBuffer<float> dc (2, 4096);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (dc.getWritePointer (ch), 0.5f, dc.getNumSamples());

    run (fx, dc);
    setTap (fx, 0, DD::tapEnableField, 0.0f);
    const auto fading = run (fx, dc);

    // Linear fade over 441 samples, then silence.
    EXPECT_NEAR (fading.getSample (0, 0), 0.5f, 1.0e-4f);
    EXPECT_NEAR (fading.getSample (0, 220), 0.5f * (1.0f - 220.0f / 441.0f), 1.0e-4f);
    EXPECT_NEAR (fading.getSample (0, 440), 0.5f * (1.0f - 440.0f / 441.0f), 1.0e-4f);
    EXPECT_EQ (fading.getMagnitude (0, 441, 4096 - 441), 0.0f);

    const int position = tap.lines[0].writePosition;
    const auto off = run (fx, dc);
    EXPECT_EQ (tap.lines[0].writePosition, position);
    EXPECT_EQ (off.getMagnitude (0, 0, 4096), 0.0f);

    // Bypassed blocks pass unchanged and feed nothing.
    setTap (fx, 0, DD::tapEnableField, 1.0f);
    run (fx, dc);
    const int fed = tap.lines[0].writePosition;
    juce::AudioBuffer<float> bypassed (dc);
    juce::MidiBuffer midi;
    fx.processBlockBypassed (bypassed, midi);
    EXPECT_EQ (tap.lines[0].writePosition, fed);

    for (int i = 0; i < bypassed.getNumSamples(); ++i)
        ASSERT_EQ (bypassed.getSample (0, i), 0.5f);
}

TEST_F (DelayDesignerTest, AZeroSampleRateWorksAsFortyFourPointOneKilohertz)
{
    DD fx;
    wetOnly (fx);
    tapAt (fx, 0, 500.0f);
    fx.prepareToPlay (0.0, 512);
    EXPECT_EQ (fx.getTap (0).lines[0].length, 445411);
    EXPECT_EQ (fx.getTap (0).pitchShifters[0].bufferA.length, 2205);
    const auto out = run (fx, impulses (23000, 1.0f, 1.0f));
    const double p = readBack (44100.0, fx.getParameterValueInUnits (DD::getTapParameterIndex (0, DD::delayMsField)) * 0.001f);
    const int k = (int) std::floor (p);
    EXPECT_EQ (k, 22049);
    EXPECT_NEAR (out.getSample (0, k), 1.0f - (p - k), 1.0e-4f);
    EXPECT_NEAR (out.getSample (0, k + 1), p - k, 1.0e-4f);
}

//==============================================================================
TEST_F (DelayDesignerTest, ANewTapStartsSilentAndSmall)
{
    DD::TapState tap;
    EXPECT_EQ (tap.tapIndex, 0);
    EXPECT_EQ (tap.sampleRate, 44100.0f);
    EXPECT_FALSE (tap.flip);
    EXPECT_TRUE (tap.readHeads.empty());

    for (auto* ramp : { &tap.enable, &tap.feedbackGain, &tap.level, &tap.filterMixes[0], &tap.filterMixes[1],
                        &tap.filterMixes[2], &tap.filterMixes[3], &tap.pan, &tap.spread, &tap.transposeMixes[0],
                        &tap.transposeMixes[1] })
    {
        EXPECT_EQ (ramp->getCurrentValue(), 0.0f);
        EXPECT_EQ (ramp->getTargetValue(), 0.0f);
        EXPECT_FALSE (ramp->isRamping());
        // No ramp length yet: a new target applies at once.
        LinearRampedValue copy = *ramp;
        copy.setTargetValue (1.0f);
        EXPECT_EQ (copy.getNextValue(), 1.0f);
    }

    const auto small = [] (const TapDelayLine& line)
    {
        return line.length == 45 && line.sampleRate == 44100.0f && line.writePosition == 0 && line.samples.size() == 45
            && std::all_of (line.samples.begin(), line.samples.end(), [] (float s) { return s == 0.0f; });
    };

    EXPECT_TRUE (small (tap.lines[0]));
    EXPECT_TRUE (small (tap.lines[1]));

    for (auto& shifter : tap.pitchShifters)
    {
        EXPECT_TRUE (small (shifter.bufferA));
        EXPECT_TRUE (small (shifter.bufferB));
        EXPECT_EQ (shifter.sampleRate, 44100.0f);
        EXPECT_EQ (shifter.rate.getTargetValue(), 0.0f);
        EXPECT_EQ (shifter.rangeEnd, 0.04f);
        EXPECT_EQ (shifter.fadeLength, 0.012f);
        EXPECT_EQ (shifter.fadeOutStart, 0.028f);
    }

    for (auto& filter : tap.filters)
    {
        EXPECT_EQ (filter.rampSamplesRemaining, -1);
        EXPECT_EQ (filter.rampLengthSamples, 0);
        EXPECT_TRUE (filter.getTarget() == BiquadFilter::Coefficients());
        EXPECT_TRUE (filter.getCurrent() == BiquadFilter::Coefficients());
    }

    // Unprepared and switched off it renders nothing and leaves its lines alone.
    juce::AudioBuffer<float> in (2, 64), out (2, 64);
    in.clear();
    in.setSample (0, 0, 1.0f);
    out.clear();
    tap.process (in, out, 64, false);
    EXPECT_TRUE (out.hasBeenCleared());
    EXPECT_EQ (tap.lines[0].writePosition, 0);

    // The processor numbers its twenty taps.
    DD fx;

    for (int t = 0; t < DD::numTaps; ++t)
        EXPECT_EQ (fx.getTap (t).tapIndex, t);
}

TEST_F (DelayDesignerTest, TheSavedStateComesBackWithTheSameSound)
{
    DD a;
    wetOnly (a);
    tapAt (a, 0, 120.0f);
    tapAt (a, 9, 333.0f);
    setTap (a, 9, DD::panField, -0.4f);
    setTap (a, 9, DD::filterEnableField, 1.0f);
    setTap (a, 9, DD::highCutField, 3000.0f);
    setTap (a, 9, DD::transposeEnableField, 1.0f);
    setTap (a, 9, DD::transposeField, 5.0f);
    setTap (a, 0, DD::levelField, -3.5f);
    setParameter (a, DD::feedbackEnableIndex, 1.0f);
    setParameter (a, DD::feedbackTapParameterIndex, 1.0f);
    setParameter (a, DD::feedbackLevelIndex, -9.0f);
    setParameter (a, DD::swingIndex, 61.0f);
    setParameter (a, DD::dryIndex, 40.0f);

    juce::MemoryBlock state;
    a.getStateInformation (state);

    DD b;
    b.setStateInformation (state.getData(), (int) state.getSize());

    for (int i = 0; i < DD::numParameters; ++i)
        EXPECT_EQ (b.getParameterValueInUnits (i), a.getParameterValueInUnits (i)) << a.getParameterIdentifier (i);

    a.prepareToPlay (44100.0, 512);
    b.prepareToPlay (44100.0, 512);
    juce::Random random (3);
    juce::AudioBuffer<float> input (2, 30000);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 30000; ++i)
            input.setSample (ch, i, random.nextFloat() - 0.5f);

    const auto outA = run (a, input), outB = run (b, input);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 30000; ++i)
            ASSERT_EQ (outA.getSample (ch, i), outB.getSample (ch, i)) << ch << ", " << i;

    EXPECT_GT (outA.getMagnitude (0, 15000, 15000), 0.1f);
}

TEST_F (DelayDesignerTest, BadInputAndExtremeSettingsLeaveNoNaNAndNothingStuck)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1.0e-40f, std::numeric_limits<float>::max() };

    struct Setting { int field; float value; };
    const std::vector<std::vector<Setting>> settings =
    {
        {},
        { { DD::filterEnableField, 1.0f }, { DD::lowCutField, 20000.0f }, { DD::highCutField, 20.0f }, { DD::resonanceField, 40.0f } },
        { { DD::filterEnableField, 1.0f }, { DD::lowCutField, 20.0f }, { DD::highCutField, 20000.0f }, { DD::resonanceField, 0.025f } },
        { { DD::transposeEnableField, 1.0f }, { DD::transposeField, 12.0f }, { DD::spreadField, 2.0f }, { DD::levelField, 6.0f } },
        { { DD::transposeEnableField, 1.0f }, { DD::transposeField, -12.0f }, { DD::panField, 1.0f }, { DD::flipField, 1.0f } },
    };

    for (size_t s = 0; s < settings.size(); ++s)
    {
        DD fx;
        setParameter (fx, DD::dryIndex, 100.0f);
        setParameter (fx, DD::wetIndex, 100.0f);
        setParameter (fx, DD::feedbackEnableIndex, 1.0f);
        setParameter (fx, DD::feedbackTapParameterIndex, 1.0f);
        setParameter (fx, DD::feedbackLevelIndex, 6.0f);

        for (int t = 0; t < 3; ++t)
        {
            tapAt (fx, t, 5.0f + 20.0f * (float) t);

            for (auto& setting : settings[s])
                setTap (fx, t, setting.field, setting.value);
        }

        fx.prepareToPlay (48000.0, 256);

        // Every kind of bad sample, on both sides, then two seconds of a loud sine that
        // the +6 dB feedback loop drives past the float range.
        juce::AudioBuffer<float> input (2, 96000);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (ch, i, i < 2560 ? bad[(size_t) (i + ch) % 5] : quorvelle_test::sineSample (300.0, 48000.0, i, 0.9f));

        const auto out = run (fx, input, 256);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << s << " " << ch << ", " << i;

        // Then, feedback off and the lines run through with silence, an impulse comes
        // through with its echoes and nothing else: no filter or shifter stays stuck.
        setParameter (fx, DD::feedbackEnableIndex, 0.0f);
        run (fx, impulses (48000 * 11, 0.0f, 0.0f), 4096);
        const auto clean = run (fx, impulses (9600, 1.0f, 1.0f), 256);

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < clean.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (clean.getSample (ch, i))) << s;

            EXPECT_NEAR (clean.getSample (ch, 0), 1.0f, 1.0e-6f) << s << " " << ch;
            EXPECT_LT (clean.getMagnitude (ch, 1, 9599), 8.0f) << s << " " << ch;
            EXPECT_LT (clean.getMagnitude (ch, 4800, 4800), 0.1f) << s << " " << ch;
        }
    }
}

TEST_F (DelayDesignerTest, AHostSettingAPanFullyLeftWithoutNotifyingReachesTheSoundAndTheState)
{
    // Hosts (and the edit's automation) set values without notifying. A first change to
    // exactly -1 must arrive like any other.
    DD fx;
    wetOnly (fx);
    tapAt (fx, 0, 50.0f);
    auto* pan = fx.getParameters()[DD::getTapParameterIndex (0, DD::panField)];
    auto* feedbackTap = fx.getParameters()[DD::feedbackTapParameterIndex];
    pan->setValue (0.0f);
    feedbackTap->setValue (1.0f);

    EXPECT_EQ (fx.getRawValue (DD::getTapParameterIndex (0, DD::panField)), -1.0f);
    EXPECT_EQ (fx.getRawValue (DD::feedbackTapParameterIndex), 20.0f);

    juce::MemoryBlock state;
    fx.getStateInformation (state);
    DD restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.getParameterValueInUnits (DD::getTapParameterIndex (0, DD::panField)), -1.0f);

    fx.prepareToPlay (44100.0, 512);
    const auto out = run (fx, impulses (4096, 1.0f, 0.5f));
    const int k = (int) std::floor (readBack (44100.0, 0.05f));
    EXPECT_NEAR (sum (out, 0, k, k + 2), 1.5f, 1.0e-4f);
    EXPECT_NEAR (sum (out, 1, 0, 4096), 0.0f, 1.0e-6f);
}
