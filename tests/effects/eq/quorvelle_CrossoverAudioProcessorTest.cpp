// The crossover's signal path: each band's pair of outputs against its band-pass design,
// orders from Slope, bands switched off, a mono input, the fade-in of a new crossover,
// and input that is not a number.

#include "../quorvelle_EffectTestHelpers.h"
#include "../quorvelle_SignalTestHelpers.h"
#include <quorvelle_effects/eq/quorvelle_CrossoverAudioProcessor.h>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    constexpr double crossoverRate = 44100.0;

    class CrossoverTest  : public ::testing::Test
    {
    protected:
        // Takes the value in the parameter's own units, such as Hz or dB, and maps it to the 0 to
        // 1 that a JUCE parameter is set by.
        void set (CrossoverAudioProcessor& x, int index, float value)
        {
            auto* p = x.getRangedParameter (index);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        /** The levels in dB of a sine at hz on each of the outputs. */
        std::vector<double> measureDb (CrossoverAudioProcessor& x, double hz, int inputs = 2)
        {
            // One second is played but only its second half is measured, so that the fade-in and
            // the filters' start-up don't count. Each input has three outputs, one a band: 6 for
            // stereo, 3 for mono.
            const int n = 44100;
            const int outs = 3 * inputs;
            const auto out = runBlocks (x, sineBuffer (inputs, n, hz, crossoverRate), outs);
            std::vector<double> levels;

            // Levels are relative to 0.5: a component of 0.5 reads 0 dB, one of 0.25 about -6 dB.
            for (int ch = 0; ch < outs; ++ch)
                levels.push_back (toDb (componentLevel (out.getReadPointer (ch), n / 2, n, hz, crossoverRate) / 0.5));

            return levels;
        }

        /** The Butterworth band-pass of 1/Q octaves around f, worked out here. */
        static double designDb (double f, double q, int order, double hz, double sampleRate = crossoverRate)
        {
            // The edges lie 1/Q octaves apart with f as their geometric mean. For f 1000 and Q 1,
            // K is 2, L 707.1 and U 1414.2, so the design gets a centre of 1060.66 and a width of
            // 707.1.
            const double K = std::pow (2.0, 1.0 / q), L = f / std::sqrt (K), U = K * L;
            Dsp::FilterDesign<Dsp::Butterworth::Design::BandPass<10>, 1, Dsp::DirectFormII> d;
            // The design takes the arithmetic centre, not f, held to half the sample rate at most.
            d.setParameters ({ sampleRate, (double) order, std::min ((U + L) / 2, sampleRate / 2), U - L, 0, 0, 0, 0 });
            return toDb (std::abs (d.responseAt (hz / sampleRate)));
        }

        ScopedPresetsFolder presets { "#QCrossover" };
    };
}

TEST_F (CrossoverTest, ParametersProgramsAndChannels)
{
    CrossoverAudioProcessor x;
    EXPECT_EQ (x.getTotalNumInputChannels(), 2);
    EXPECT_EQ (x.getTotalNumOutputChannels(), 6);
    ASSERT_EQ (x.getParameters().size(), 20);
    EXPECT_EQ (x.getParameterID (5), "band1Slope");
    EXPECT_EQ (x.getParameterID (18), "outputGain");
    EXPECT_EQ (x.getParameterID (19), "analyserMode");
    EXPECT_EQ (x.getProgramName (0), "Crossover Prog 1");
    EXPECT_EQ (x.getProgramName (1), "Crossover Prog 2");
    EXPECT_FLOAT_EQ (x.getParameterValueInUnits (5), 4.0f);
    EXPECT_FLOAT_EQ (x.getParameterValueInUnits (13), 5000.0f);

    // The order is 2 x slope + 2, kept within 1 to 10: slope -1 comes to 0 and is raised to 1,
    // slope 5 comes to 12 and is cut to 10.
    struct Case { int slope, order; };
    for (auto c : { Case { 0, 2 }, Case { -1, 1 }, Case { 2, 6 }, Case { 3, 8 }, Case { 4, 10 }, Case { 5, 10 }, Case { 10, 10 } })
        EXPECT_EQ (CrossoverAudioProcessor::getOrderForSlope (c.slope), c.order) << c.slope;
}

TEST_F (CrossoverTest, EachPairCarriesItsBandPassWithinFiveHundredthsOfADecibel)
{
    CrossoverAudioProcessor x;       // 200, 1000, 5000 Hz, Q 1, order 10
    x.prepareToPlay (crossoverRate, 512);
    const double centres[] = { 200, 1000, 5000 };

    // 212, 1060.66 and 5303.3 Hz are the arithmetic centres of the three bands; the other
    // frequencies test the skirts, where an error of order or width shows most.
    for (double hz : { 150.0, 212.0, 600.0, 1060.66, 1300.0, 5303.3, 7000.0 })
    {
        const auto levels = measureDb (x, hz);

        for (int b = 0; b < 3; ++b)
        {
            const double expected = designDb (centres[b], 1.0, 10, hz);

            if (expected < -60.0)
                continue;    // below the noise of the measurement

            EXPECT_NEAR (levels[(size_t) (2 * b)], expected, 0.05) << "band " << b + 1 << " at " << hz;
            EXPECT_NEAR (levels[(size_t) (2 * b + 1)], expected, 0.05) << "band " << b + 1 << " right";
        }
    }

    // At its arithmetic centre (1.0607 x the frequency for Q 1) a band passes at 0 dB.
    EXPECT_NEAR (measureDb (x, 1060.66)[2], 0.0, 0.05);
}

TEST_F (CrossoverTest, SlopeGainAndTheHalfRateLimitShapeTheBands)
{
    struct Case { int slope; float gainDb; float frequency; double hz; };
    const Case cases[] = {
        { 2, 0.0f, 1000, 1500 }, { 3, 0.0f, 1000, 1500 }, { 4, 0.0f, 1000, 700 }, { 7, 0.0f, 1000, 700 },
        { 4, -6.0f, 1000, 1060.66 },
        { 3, 0.0f, 21000, 20000 },    // its centre would lie above half the rate
    };

    for (auto& c : cases)
    {
        CrossoverAudioProcessor x;
        // Band 2's parameters start at index 6, so these are its Slope, Gain and Frequency. Its
        // left output is channel 2, the one measured below.
        set (x, 6 + 5, (float) c.slope);
        set (x, 6 + 2, c.gainDb);
        set (x, 6 + 1, c.frequency);
        x.prepareToPlay (crossoverRate, 512);

        const double K = 2.0, L = c.frequency / std::sqrt (K), U = K * L;     // 2^(1/Q) for Q 1
        Dsp::FilterDesign<Dsp::Butterworth::Design::BandPass<10>, 1, Dsp::DirectFormII> d;
        // Slope 7 comes to order 16 and is cut to 10. At 21000 Hz the edges are 14849 and 29698,
        // and their centre of 22274 is held at 22050.
        d.setParameters ({ crossoverRate, (double) std::min (10, 2 * c.slope + 2), std::min ((U + L) / 2, crossoverRate / 2), U - L, 0, 0, 0, 0 });
        const double expected = toDb (std::abs (d.responseAt (c.hz / crossoverRate))) + c.gainDb;

        EXPECT_NEAR (measureDb (x, c.hz)[2], expected, 0.05) << c.slope << " " << c.frequency;
    }
}

TEST_F (CrossoverTest, BandsSwitchedOffCarryTheInputUnfiltered)
{
    CrossoverAudioProcessor x;

    for (int b = 0; b < 3; ++b)
        set (x, 6 * b, b == 1 ? 2.0f : 0.0f);      // 0 and 2 both leave the band out

    set (x, CrossoverAudioProcessor::outputGainIndex, -6.0f);
    x.prepareToPlay (crossoverRate, 512);
    const auto input = sineBuffer (2, 8192, 300, crossoverRate);
    const auto out = runBlocks (x, input, 6);
    const float g = std::pow (10.0f, -6.0f / 20.0f);

    // The check starts past the 441 samples of the fade-in. Even outputs carry the left input and
    // odd ones the right, hence ch % 2.
    for (int ch = 0; ch < 6; ++ch)
        for (int i = 1024; i < 8192; ++i)
            ASSERT_NEAR (out.getSample (ch, i), g * input.getSample (ch % 2, i), 1.0e-6f) << ch << ", " << i;
}

TEST_F (CrossoverTest, AMonoInputPutsBandBOnChannelB)
{
    CrossoverAudioProcessor x;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::discreteChannels (3));
    ASSERT_TRUE (x.setBusesLayout (layout));
    x.prepareToPlay (crossoverRate, 512);

    const double centres[] = { 200, 1000, 5000 };

    for (double hz : { 212.0, 1060.66, 5303.3 })
    {
        // With one input a band has one output, so band b is read at index b, not at 2 * b as in
        // stereo.
        const auto levels = measureDb (x, hz, 1);

        for (int b = 0; b < 3; ++b)
        {
            if (designDb (centres[b], 1.0, 10, hz) > -60.0)
            {
                EXPECT_NEAR (levels[(size_t) b], designDb (centres[b], 1.0, 10, hz), 0.05) << b << " " << hz;
            }
        }
    }
}

TEST_F (CrossoverTest, ANewCrossoverFadesInOverTenMilliseconds)
{
    CrossoverAudioProcessor x;

    // With the filters left out, an input of ones makes the output the fade's own gain.
    for (int b = 0; b < 3; ++b)
        set (x, 6 * b, 0.0f);

    juce::AudioBuffer<float> ones (6, 1024);
    ones.clear();

    for (int i = 0; i < 1024; ++i)
        ones.setSample (0, i, 1.0f);

    juce::MidiBuffer midi;
    x.processBlock (ones, midi);

    // The gain climbs by 1/441 a sample: 0 at first, 0.499 at 220, 0.995 at 439. The tolerance is
    // below one step of 0.0023, so a ramp that is a sample early or late fails.
    for (int i : { 0, 220, 439 })
        EXPECT_NEAR (ones.getSample (0, i), i / 441.0, 1.5e-3) << i;

    // Bands 2 and 3 take the same left input and the same fade, which has ended by sample 800.
    EXPECT_NEAR (ones.getSample (2, 220), 220 / 441.0, 1.5e-3);
    EXPECT_FLOAT_EQ (ones.getSample (4, 800), 1.0f);
}

TEST_F (CrossoverTest, InputThatIsNotANumberLeavesNoTrace)
{
    CrossoverAudioProcessor x;
    x.prepareToPlay (crossoverRate, 512);
    // Channel 2 is the left output of band 2, which passes its arithmetic centre of 1060.66 Hz at
    // a gain of 1.
    expectBadInputLeavesNoTrace (x, 6, 2, 1060.66, 1.0);
}
