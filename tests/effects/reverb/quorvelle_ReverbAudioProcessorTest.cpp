// The reverb: its parameter texts and programs, the dry path, the decay time against
// the time its feedback and tank lengths give, predelay, size changes, and input that is
// not a number.

#include "../quorvelle_EffectTestHelpers.h"
#include "../quorvelle_SignalTestHelpers.h"
#include <quorvelle_effects/reverb/quorvelle_ReverbAudioProcessor.h>
#include <quorvelle_effects/filters/quorvelle_BiquadFilter.h>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    constexpr double reverbRate = 44100.0;

    // The helpers are static, so the tests' captureless lambdas can call them without the fixture
    // object.
    class ReverbTest  : public ::testing::Test
    {
    protected:
        // value is the normalised position from 0 to 1, not a figure in Hz, ms or dB.
        static void set (ReverbAudioProcessor& r, int index, float value)
        {
            r.getRangedParameter (index)->setValueNotifyingHost (value);
        }

        /** A reverb giving only its tank (mix 1, early/late 1), undamped. */
        static std::unique_ptr<ReverbAudioProcessor> tankOnly (float decay, float size)
        {
            auto r = std::make_unique<ReverbAudioProcessor>();
            set (*r, ReverbAudioProcessor::dampingIndex, 0.0f);
            set (*r, ReverbAudioProcessor::bandwidthIndex, 1.0f);
            set (*r, ReverbAudioProcessor::decayIndex, decay);
            set (*r, ReverbAudioProcessor::sizeIndex, size);
            set (*r, ReverbAudioProcessor::mixIndex, 1.0f);
            set (*r, ReverbAudioProcessor::earlyLateIndex, 1.0f);
            // The parameters are set before this call, and 512 matches the default block size of
            // runBlocks.
            r->prepareToPlay (reverbRate, 512);
            settle (*r);
            return r;
        }

        /** One block of one sample: every ramped value reaches its target. */
        static void settle (ReverbAudioProcessor& r)
        {
            // The block is silent, so the ramps finish without putting any sound into the tank.
            juce::AudioBuffer<float> one (2, 1);
            one.clear();
            juce::MidiBuffer midi;
            r.processBlock (one, midi);
        }

        // Both channels carry a unit impulse at sample 0, so an index in the result is the delay
        // in samples since the impulse.
        static juce::AudioBuffer<float> impulseResponse (ReverbAudioProcessor& r, int n)
        {
            juce::AudioBuffer<float> in (2, n);
            in.clear();
            in.setSample (0, 0, 1.0f);
            in.setSample (1, 0, 1.0f);
            return runBlocks (r, in, 2);
        }

        // As a fixture member this exists before a test body creates its reverbs and outlives them
        // all.
        ScopedPresetsFolder presets { "#QSpaciator" };
    };
}

TEST_F (ReverbTest, ParameterTextsReadBothWays)
{
    ReverbAudioProcessor r;
    auto p = [&r] (int i) { return r.getRangedParameter (i); };

    // value is a normalised position: for parameter 0, 0.5 lies midway between 18500 and 100 Hz,
    // hence "9300 Hz"; for parameter 6 it is a linear gain, 20 log10 0.5 = -6.02 dB.
    struct Text { int index; float value; const char* text; };
    const Text texts[] = {
        { 0, 0.0f, "18500 Hz" }, { 0, 0.5f, "9300 Hz" }, { 0, 1.0f, "100 Hz" },
        { 2, 0.0f, "100 Hz" }, { 2, 1.0f, "18500 Hz" }, { 1, 0.5f, "0.40" },
        { 4, 1.0f, "200 ms" }, { 5, 0.5f, "50%" }, { 7, 0.15f, "15 %" }, { 8, 0.75f, "75 %" },
        { 6, 1.0f, "+0.00 dB" }, { 6, 0.5f, "-6.02 dB" }, { 6, 0.0f, "-INF dB" },
    };

    for (auto& t : texts)
        EXPECT_EQ (p (t.index)->getText (t.value, 100), t.text) << t.index << " " << t.value;

    // The way back accepts a number without its unit, "-6" giving 10^(-6/20) = 0.501187, and a
    // unit without a number, "dB" giving 0 dB, a gain of 1.
    struct Value { int index; const char* text; float value; };
    const Value values[] = {
        { 0, "9300 Hz", 0.5f }, { 6, "-INF dB", 0.0f }, { 6, "-6", 0.501187f }, { 6, "-120", 0.0f },
        { 6, "dB", 1.0f }, { 5, "40%", 0.4f }, { 4, "100 ms", 0.5f },
    };

    // getValueForText gives a normalised position, which convertFrom0to1 turns into the
    // parameter's own range. For parameter 0 that range is not in Hz: "9300 Hz" has to give 0.5.
    for (auto& v : values)
        EXPECT_NEAR (p (v.index)->convertFrom0to1 (p (v.index)->getValueForText (v.text)), v.value, 1.0e-5f) << v.text;
}

TEST_F (ReverbTest, ProgramsHoldTheirValues)
{
    ReverbAudioProcessor r;
    ASSERT_EQ (r.getNumPrograms(), 6);
    // The space at the end is part of the name.
    EXPECT_EQ (r.getProgramName (0), "Default Prog ");
    EXPECT_EQ (r.getProgramName (5), "Halves");

    const float defaults[] = { 0, 0.5f, 1, 0.5f, 0, 0.5f, 1, 0.15f, 0.75f };

    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ (r.getParameterValueInUnits (i), defaults[i]) << i;

    r.setCurrentProgram (2);    // "Stadium": size 1, mix 0.35, the rest the defaults
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ (r.getParameterValueInUnits (i), i == 5 ? 1.0f : (i == 7 ? 0.35f : defaults[i])) << i;

    r.setCurrentProgram (5);
    EXPECT_FLOAT_EQ (r.getParameterValueInUnits (5), 1.0f);
}

TEST_F (ReverbTest, TheDryPathAndTheGain)
{
    struct Case { float mix, gain; };

    // With mix 0 only the dry signal is left, scaled by the gain. The last case has mix 0.7 and
    // gain 0, so it shows that the gain silences the tank's share too.
    for (auto c : { Case { 0.0f, 1.0f }, Case { 0.0f, 0.5f }, Case { 0.7f, 0.0f } })
    {
        ReverbAudioProcessor r;
        set (r, ReverbAudioProcessor::mixIndex, c.mix);
        set (r, ReverbAudioProcessor::gainIndex, c.gain);
        // There is no settle here and the comparison starts at sample 0, so mix and gain must
        // stand at their targets from the first block on.
        r.prepareToPlay (reverbRate, 512);
        const auto input = sineBuffer (2, 4096, 700, reverbRate);
        const auto out = runBlocks (r, input, 2);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4096; ++i)
                ASSERT_EQ (out.getSample (ch, i), c.gain * input.getSample (ch, i)) << c.mix << " " << c.gain << " " << i;
    }
}

TEST_F (ReverbTest, TheDecayTimeFollowsTheFeedbackAndTheTankLength)
{
    // Each half of the tank (two all-passes and two delays, lossless but for the damping
    // low-pass) passes its signal on at the feedback gain g = 0.7995 decay + 0.005, so
    // the level falls by -20 log10 g dB per half; a half lasts the mean of the two halves'
    // lengths, 0.3595 s, times the size factor 0.95 size + 0.05.
    struct Case { float decay, size; };

    for (auto c : { Case { 0.3f, 0.5f }, Case { 0.5f, 0.5f }, Case { 0.5f, 1.0f }, Case { 0.8f, 0.4f } })
    {
        // For decay 0.5 and size 0.5, g is 0.40475, a loss of 7.86 dB per half, and a half lasts
        // 0.189 s, so falling by 60 dB takes about 1.44 s.
        const double g = 0.7995 * c.decay + 0.005;
        const double half = 0.3595 * (0.95 * c.size + 0.05);
        const double expectedSeconds = 60.0 / (-20.0 * std::log10 (g)) * half;

        auto r = tankOnly (c.decay, c.size);
        // The margin keeps the -35 dB point well inside the response, so that cutting off the end
        // hardly bends the curve there. 1.44 s gives about 2.23 s.
        const int n = (int) (reverbRate * (expectedSeconds * 1.2 + 0.5));
        auto ir = impulseResponse (*r, n);

        // Below 3 kHz, where the damping low-pass takes nothing away.
        BiquadFilter lowPass;
        // The enumerator needs its namespace because the local filter of the same name hides it.
        lowPass.setCoefficients (BiquadFilter::calculateCoefficients (reverbRate, 3000, 0.707, 0, quorvelle::lowPass));
        lowPass.process (ir.getWritePointer (0), n);

        // Schroeder's backward integration, and the slope between -5 and -35 dB.
        std::vector<double> energy ((size_t) n);
        double sum = 0;

        // Running from the end, each entry becomes the energy from sample i onwards. The curve
        // therefore never rises, and energy[0] is the total.
        for (int i = n; --i >= 0;)
            energy[(size_t) i] = (sum += (double) ir.getSample (0, i) * ir.getSample (0, i));

        // Gives the time of the first sample at or below dB relative to the total energy, or the
        // whole length if the curve never gets that low.
        auto timeAt = [&] (double dB)
        {
            for (int i = 0; i < n; ++i)
                if (10.0 * std::log10 (energy[(size_t) i] / energy[0]) <= dB)
                    return i / reverbRate;

            return (double) n / reverbRate;
        };

        // The 30 dB between the two points are doubled to give the time for 60 dB. Starting at -5
        // dB leaves out the onset.
        const double measured = (timeAt (-35.0) - timeAt (-5.0)) * 2.0;
        EXPECT_NEAR (measured, expectedSeconds, 0.1 * expectedSeconds) << c.decay << " " << c.size;
    }
}

TEST_F (ReverbTest, PredelayHoldsBackTheTank)
{
    auto firstSound = [] (float predelay)
    {
        auto r = tankOnly (0.5f, 0.5f);
        set (*r, ReverbAudioProcessor::predelayIndex, predelay);
        // tankOnly has already settled with the old predelay, so the new one needs its own
        // settling block; otherwise it could still be moving when the impulse arrives.
        settle (*r);
        const auto ir = impulseResponse (*r, 20000);

        // 20000 samples leave room for the longest predelay, 8820 samples, and the tank's own
        // delay after it. -1 stands for no sound at all.
        for (int i = 0; i < 20000; ++i)
            if (std::abs (ir.getSample (0, i)) > 1.0e-9f)
                return i;

        return -1;
    };

    const int direct = firstSound (0.0f), late = firstSound (1.0f);
    ASSERT_GT (direct, 0);
    // 0.2 s at 44100 Hz is 8820 samples, so the expected difference is 8819.
    EXPECT_EQ (late - direct, (int) (0.2 * reverbRate) - 1);     // predelay 0 is one sample already
}

TEST_F (ReverbTest, ANewSizeCutsTheTankAndTheSameSizeChangesNothing)
{
    auto run = [] (float sizeAfter)
    {
        auto r = tankOnly (0.8f, 0.5f);
        // The fixed seed gives every run the same noise, so the runs differ only in sizeAfter.
        juce::Random random (3);
        juce::AudioBuffer<float> noise (2, 22050), silence (2, 22050);
        silence.clear();

        for (int i = 0; i < 22050; ++i)
            noise.setSample (0, i, random.nextFloat() - 0.5f);

        noise.copyFrom (1, 0, noise, 0, 0, 22050);
        // The output is dropped; this call is there to fill the tank, whose state carries over
        // into the next calls.
        runBlocks (*r, noise, 2);
        runBlocks (*r, silence, 2);            // 0.5 s of tail
        // The size changes while the tank still rings, and the block that follows takes it up
        // without a settling call.
        set (*r, ReverbAudioProcessor::sizeIndex, sizeAfter);
        return runBlocks (*r, silence, 2);
    };

    const auto ringing = run (0.5f), cut = run (0.6f);
    // The window runs from 0.1 to 0.3 s after the size was set. The check on tail makes sure there
    // is ringing left for the cut version to be compared with.
    const float tail = ringing.getMagnitude (0, 4410, 8820);
    EXPECT_GT (tail, 1.0e-3f);
    // The tank starts again only from the one sample of cross-feedback it kept.
    EXPECT_LT (cut.getMagnitude (0, 4410, 8820), tail * 0.1f);

    // A new reverb given the same noise and settings has to repeat the first run sample for
    // sample.
    const auto again = run (0.5f);
    for (int i = 0; i < 22050; ++i)
        ASSERT_EQ (again.getSample (0, i), ringing.getSample (0, i)) << i;
}

TEST_F (ReverbTest, InputThatIsNotANumberActsAsSilence)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    auto input = sineBuffer (2, 44100, 500, reverbRate);
    auto clean = input;

    // The channels are offset by one, so at any sample they hold different kinds of bad value. The
    // 300 samples end inside the first block of 512, which goes on with the sine.
    for (int i = 0; i < 300; ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            input.setSample (ch, i, bad[(size_t) (i + ch) % 3]);
            clean.setSample (ch, i, 0.0f);
        }

    ReverbAudioProcessor a, b;
    a.prepareToPlay (reverbRate, 512);
    b.prepareToPlay (reverbRate, 512);
    const auto out = runBlocks (a, input, 2), reference = runBlocks (b, clean, 2);

    // Equality also rules out NaN in the output, since NaN equals nothing. The default mix of 0.15
    // lets the tank be heard, so its state is compared along with the dry path.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 44100; ++i)
            ASSERT_EQ (out.getSample (ch, i), reference.getSample (ch, i)) << ch << ", " << i;

    // Values so large that the tank overflows: the output stays finite, then and after.
    ReverbAudioProcessor c;
    c.prepareToPlay (reverbRate, 512);
    juce::AudioBuffer<float> huge (2, 512);

    // 3.0e38 is just below the largest float, about 3.4e38, so adding two such values of the same
    // sign already gives infinity.
    for (int i = 0; i < 512; ++i)
        for (int ch = 0; ch < 2; ++ch)
            huge.setSample (ch, i, (i % 2 == 0 ? 3.0e38f : -3.0e38f));

    const auto hugeOut = runBlocks (c, huge, 2);

    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE (std::isfinite (hugeOut.getSample (0, i))) << i;

    // The same reverb goes on without being prepared again, so an infinity or NaN left in its tank
    // could still reach this output.
    const auto after = runBlocks (c, clean, 2);

    for (int i = 0; i < 44100; ++i)
        ASSERT_TRUE (std::isfinite (after.getSample (0, i))) << i;
}

