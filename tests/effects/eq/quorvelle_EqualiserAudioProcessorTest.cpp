// The equaliser's signal path: band responses measured at known frequencies against the
// designs, a fixed signal against the designs' difference equations, the output gain ramp,
// solo mode's filters, mono buffers, silent shapes, input that is not a number as the
// meters and the input's analyser see it, and parameters moved between blocks.

#include "../quorvelle_EffectTestHelpers.h"
#include "../quorvelle_SignalTestHelpers.h"
#include <quorvelle_effects/eq/quorvelle_EqualiserAudioProcessor.h>
#include <quorvelle_effects/dsp/quorvelle_WideKernels.h>
#include <optional>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    constexpr double equaliserRate = 44100.0;

    // One band's settings in the units of its parameters. The band counts from 0, so band 0 is the
    // one whose ids begin with band1.
    struct BandSetting { int band; float frequency, gainDb, q; int shape; };

    class EqualiserTest  : public ::testing::Test
    {
    protected:
        // Takes the value in the parameter's own units and maps it to 0 to 1. It goes through the
        // call that notifies the host, unlike the automation case further down, which sets the
        // value alone.
        void set (EqualiserAudioProcessor& eq, int index, float value)
        {
            auto* p = eq.getRangedParameter (index);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        void setBand (EqualiserAudioProcessor& eq, const BandSetting& b)
        {
            // Each band has six parameters in a row: State, Frequency, Gain, Q, Shape, Slope. Band
            // 4 starts at 24. State is set to 1, which switches the band on, and Slope at i + 5 is
            // left as it was.
            const int i = 6 * b.band;
            set (eq, i, 1.0f);
            set (eq, i + 1, b.frequency);
            set (eq, i + 2, b.gainDb);
            set (eq, i + 3, b.q);
            set (eq, i + 4, (float) b.shape);
        }

        /** The level in dB of a sine at hz after the equaliser, on channel ch. */
        double measureDb (EqualiserAudioProcessor& eq, double hz, int channels = 2, int ch = 0)
        {
            // Half a second is played and its second half measured, so the gain ramp and the
            // filters' settling, or the ring of an earlier sine through the same processor, don't
            // count. The result is relative to 0.5, which reads 0 dB.
            const int n = 22050;
            const auto out = runBlocks (eq, sineBuffer (channels, n, hz, equaliserRate), channels);
            return toDb (componentLevel (out.getReadPointer (ch), n / 2, n, hz, equaliserRate) / 0.5);
        }

        /** The level in dB of the designed biquads in series at hz. */
        static double designDb (std::initializer_list<BandSetting> bands, double hz)
        {
            // Filters in series multiply their magnitudes, so the product is taken in linear gain
            // and turned into dB once at the end. Two bands of +6 and -6 dB at hz would come to 0
            // dB.
            double g = 1.0;

            for (auto& b : bands)
            {
                BiquadFilter f;
                f.setCoefficients (BiquadFilter::calculateCoefficients (equaliserRate, b.frequency, b.q, b.gainDb, b.shape));
                // The response is asked for at a fraction of the sample rate: 1000 Hz at 44100 is
                // about 0.0227.
                g *= std::abs (f.getResponse (hz / equaliserRate));
            }

            return toDb (g);
        }

        ScopedPresetsFolder presets { "#QEqualiser" };
    };
}

TEST_F (EqualiserTest, ParametersAndProgramsAreAsDeclared)
{
    EqualiserAudioProcessor eq;
    // Five bands of six parameters, then Output Gain, Solo Band, Solo Gain and Analyser Mode. The
    // test stops here on another count, since the indices below rest on it.
    ASSERT_EQ (eq.getParameters().size(), 34);
    EXPECT_EQ (eq.getName(), "#QEqualiser");
    EXPECT_EQ (eq.getParameterID (0), "band1State");
    EXPECT_EQ (eq.getParameterID (29), "band5Slope");
    EXPECT_EQ (eq.getParameterID (33), "analyserMode");
    EXPECT_EQ (juce::String (eq.getParameterIdentifier (34)), "");
    EXPECT_EQ (eq.getParameters()[7]->getName (100), "Band 2 Frequency");
    EXPECT_EQ (eq.getNumPrograms(), 2);
    EXPECT_EQ (eq.getProgramName (1), "EQ Prog 2");

    // "EQ Prog 1" is current: bands off at 220 Hz, Slope 0, Solo Band -1.
    EXPECT_FLOAT_EQ (eq.getParameterValueInUnits (1), 220.0f);
    EXPECT_FLOAT_EQ (eq.getParameterValueInUnits (5), 0.0f);
    EXPECT_FLOAT_EQ (eq.getParameterValueInUnits (31), -1.0f);
    EXPECT_FLOAT_EQ (eq.getParameterValueInUnits (33), 3.0f);

    // The parameters' own defaults.
    auto* frequency = eq.getRangedParameter (1);
    // A parameter's own default differs from the value the current program gives it: 440 Hz here,
    // against the 220 Hz read above.
    EXPECT_NEAR (frequency->convertFrom0to1 (frequency->getDefaultValue()), 440.0f, 0.01f);
    auto* slope = eq.getRangedParameter (5);
    EXPECT_FLOAT_EQ (slope->getNormalisableRange().end, 9.0f);
}

TEST_F (EqualiserTest, WithEveryBandOffTheOutputIsTheInput)
{
    EqualiserAudioProcessor eq;
    eq.prepareToPlay (equaliserRate, 512);
    const auto input = sineBuffer (2, 4096, 1234.0, equaliserRate);
    const auto out = runBlocks (eq, input, 2);

    // Output Gain's 0 dB is held by its parameter within a millionth of a decibel.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_NEAR (out.getSample (ch, i), input.getSample (ch, i), 1.0e-6f);
}

TEST_F (EqualiserTest, BandResponsesMatchTheirDesignsWithinFiveHundredthsOfADecibel)
{
    struct Case { std::initializer_list<BandSetting> bands; double hz; };
    // The shapes are measured at their own frequency, on their slopes or well outside them. The
    // last two rows put three bands in series with unused bands between them, so a band that is
    // skipped or run twice shows.
    const Case cases[] = {
        { { { 0, 1000, 6, 1, peakNotch } }, 1000 },
        { { { 0, 1000, 6, 1, peakNotch } }, 500 },
        { { { 1, 200, -9, 0.7f, lowShelf } }, 60 },
        { { { 1, 200, -9, 0.7f, lowShelf } }, 2000 },
        { { { 2, 8000, 4, 0.7f, highShelf } }, 12000 },
        { { { 3, 300, 0, 0.7f, highPass } }, 150 },
        { { { 4, 3000, 0, 2, lowPass } }, 3000 },
        { { { 0, 2000, 0, 4, bandPass } }, 2200 },
        { { { 2, 1000, 0, 1, bandStop } }, 700 },
        { { { 0, 100, 3, 1, lowShelf }, { 2, 1000, -6, 2, peakNotch }, { 4, 10000, 5, 0.7f, highShelf } }, 1100 },
        { { { 0, 100, 3, 1, lowShelf }, { 2, 1000, -6, 2, peakNotch }, { 4, 10000, 5, 0.7f, highShelf } }, 90 },
    };

    for (auto& c : cases)
    {
        // A new processor for each case keeps bands of the case before from staying switched on.
        EqualiserAudioProcessor eq;

        for (auto& b : c.bands)
            setBand (eq, b);

        eq.prepareToPlay (equaliserRate, 512);
        const double expected = designDb (c.bands, c.hz);
        EXPECT_NEAR (measureDb (eq, c.hz), expected, 0.05) << c.hz << " Hz, " << c.bands.begin()->shape;
        EXPECT_NEAR (measureDb (eq, c.hz, 2, 1), expected, 0.05) << "right channel";
    }

    // And one independent of the designs: a +6 dB peak at 1 kHz raises a 1 kHz sine 6 dB.
    EqualiserAudioProcessor eq;
    // This one is played as constructed, with no call to prepareToPlay, and its expected level is
    // a plain number instead of a result of calculateCoefficients, which the equaliser might share
    // an error with.
    setBand (eq, { 1, 1000, 6, 1, peakNotch });
    EXPECT_NEAR (measureDb (eq, 1000), 6.0, 0.05);
}

TEST_F (EqualiserTest, AFixedSignalComesOutAsTheBandsDifferenceEquationsGive)
{
    // Each band on is y = b0 x + b1 x' + b2 x'' - a1 y' - a2 y'' with its design's
    // coefficients, worked out here in long double, in band order.
    struct Case { std::vector<BandSetting> bands; int blockSize; };
    // The same four bands run in blocks of 512 and 333, so filter state must carry over a block's
    // end wherever it falls. The third case lists its bands out of order, and the last uses blocks
    // of 5, shorter than a wide kernel may like to work in.
    const Case cases[] = {
        { { { 0, 120, 3, 0.7f, lowShelf }, { 1, 800, -4, 1.5f, peakNotch }, { 2, 3000, 2, 2, peakNotch }, { 3, 9000, -3, 0.7f, highShelf } }, 512 },
        { { { 0, 120, 3, 0.7f, lowShelf }, { 1, 800, -4, 1.5f, peakNotch }, { 2, 3000, 2, 2, peakNotch }, { 3, 9000, -3, 0.7f, highShelf } }, 333 },
        { { { 4, 50, 0, 0.9f, highPass }, { 0, 16000, 0, 0.7f, lowPass }, { 2, 2000, 0, 4, bandPass }, { 3, 250, 12, 0.3f, lowShelf },
            { 1, 6000, -18, 8, peakNotch } }, 512 },
        { { { 2, 1000, 0, 1, bandStop } }, 64 },
        { { { 1, 440, 9, 2, peakNotch }, { 3, 5000, 6, 1, highShelf } }, 5 },
    };

    const int n = 20000;
    juce::AudioBuffer<float> input (2, n);
    // The fixed seed gives the same noise in each run, so a failure can be repeated.
    juce::Random random (42);

    for (int i = 0; i < n; ++i)
    {
        // Noise reaches all frequencies and the sine adds a steady tone. The channels get
        // different signals, so swapped channels or filter state shared between them would show.
        input.setSample (0, i, 0.4f * (random.nextFloat() * 2.0f - 1.0f) + sineSample (97.0, equaliserRate, i, 0.3f));
        input.setSample (1, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f) + sineSample (5100.0, equaliserRate, i, 0.4f));
    }

    // The cases run twice, first held to the baseline kernels and then with the wide ones. Both
    // must agree with the same reference, which also bounds how far they can differ from each
    // other.
    for (const bool wide : { false, true })
        for (auto& c : cases)
        {
            // A processor without the wide kernels skips the second pass, so the test passes there
            // on the baseline alone.
            if (wide && ! processorHasWideKernels())
                continue;

            // Held in an optional so that it exists in the baseline pass only. It is declared
            // before the equaliser and so outlives it, which keeps the baseline in force while the
            // equaliser is built, prepared and played.
            std::optional<ScopedBaselineKernels> baseline;

            if (! wide)
                baseline.emplace();

            EqualiserAudioProcessor eq;

            for (auto& b : c.bands)
                setBand (eq, b);

            eq.prepareToPlay (equaliserRate, c.blockSize);
            const auto out = runBlocks (eq, input, 2, c.blockSize);

            struct Section { double b0, b1, b2, a1, a2; long double x1 = 0, x2 = 0, y1 = 0, y2 = 0; };
            std::vector<Section> sections;

            // The outer loop goes by band number, not by place in the case's list, because the
            // equaliser applies its bands in that order. Bands listed as 4, 0, 2, 3, 1 give
            // sections 0, 1, 2, 3, 4.
            for (int band = 0; band < EqualiserAudioProcessor::numBands; ++band)
                for (auto& b : c.bands)
                    if (b.band == band)
                    {
                        // Reads the values back from the parameters, so that rounding on the way
                        // through 0 to 1 is in the reference too and is not counted as an error of
                        // the filters. The design takes Q before gain, hence the order 1, 3, 2, 4.
                        auto unit = [&eq, band] (int k) { return eq.getParameterValueInUnits (6 * band + k); };
                        const auto d = BiquadFilter::calculateCoefficients (equaliserRate, unit (1), unit (3), unit (2), (int) unit (4));
                        sections.push_back ({ d.b0, d.b1, d.b2, d.a1, d.a2 });
                    }

            for (int ch = 0; ch < 2; ++ch)
            {
                // A copy for each channel, so the right one starts with its history at zero
                // instead of where the left one ended.
                auto channelSections = sections;
                float worst = 0.0f;

                for (int i = 0; i < n; ++i)
                {
                    long double v = input.getSample (ch, i);

                    for (auto& s : channelSections)
                    {
                        const long double y = s.b0 * v + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
                        // The older value has to be moved on before the newer one is overwritten;
                        // the other way round x1 and x2 would be equal. The section's output then
                        // becomes the next section's input.
                        s.x2 = s.x1; s.x1 = v;
                        s.y2 = s.y1; s.y1 = y;
                        v = y;
                    }

                    // Only the largest error is kept, so a failing case reports once a channel and
                    // not for each of 20000 samples.
                    worst = std::max (worst, std::abs (out.getSample (ch, i) - (float) v));
                }

                EXPECT_LT (worst, 1.0e-4f) << c.bands.size() << " bands in blocks of " << c.blockSize << ", channel " << ch << ", wide " << wide;
            }
        }
}

TEST_F (EqualiserTest, TheMetersShowThePeaksOfTheInputAndTheOutput)
{
    // Bands on at unity output gain, bands on below it, and none on; the right channel
    // at a quarter of the left's level.
    struct Case { bool bandOn; float outputGainDb; };
    const Case cases[] = { { true, 0.0f }, { true, -6.0f }, { false, 0.0f } };

    for (auto& c : cases)
    {
        EqualiserAudioProcessor eq;

        if (c.bandOn)
            setBand (eq, { 1, 1000, 6, 1, peakNotch });

        set (eq, EqualiserAudioProcessor::outputGainIndex, c.outputGainDb);
        eq.prepareToPlay (equaliserRate, 4096);

        // One block, after the output gain's ramp from its start has ended.
        juce::AudioBuffer<float> settle (2, 4096), block (2, 4096);
        // The silent block uses up the gain ramp, so the block that is measured has one gain from
        // its first sample to its last.
        settle.clear();
        juce::MidiBuffer midi;
        eq.processBlock (settle, midi);

        for (int i = 0; i < 4096; ++i)
        {
            block.setSample (0, i, sineSample (1000.0, equaliserRate, i, 0.5f));
            block.setSample (1, i, sineSample (1000.0, equaliserRate, i, 0.125f));
        }

        // The input's peaks have to be read before processBlock, which writes the output over the
        // same buffer.
        const float inLeft = block.getMagnitude (0, 0, 4096), inRight = block.getMagnitude (1, 0, 4096);

        eq.processBlock (block, midi);
        // In the order of the meters: input left, input right, output left, output right. An input
        // peak of 0.5 should read about -6.02 dB, and the right channel's 0.125 about -18.06 dB.
        const float expected[] = { inLeft, inRight, block.getMagnitude (0, 0, 4096), block.getMagnitude (1, 0, 4096) };

        for (int meter = 0; meter < 4; ++meter)
            EXPECT_NEAR (eq.levelMeasurers[meter].getLevel(), 20.0f * std::log10 (expected[meter]), 0.01f)
                << "meter " << meter << ", band " << c.bandOn << ", output gain " << c.outputGainDb;

        // The band raised the output 6 dB, the gain took that back down.
        EXPECT_NEAR (expected[2] / inLeft, std::pow (10.0f, ((c.bandOn ? 6.0f : 0.0f) + c.outputGainDb) / 20.0f), 0.01f);
    }
}

TEST_F (EqualiserTest, TheInputMetersAndTheInputAnalyserTakeTheInputWithItsNonFiniteSamplesAtZero)
{
    // With the bands on and off, with a listener on the input's analyser and without:
    // a signal with bad samples comes out, is metered and is analysed as the same signal
    // with 0 for them.
    struct Frames  : public BufferGenerator::Listener
    {
        // Copies the magnitudes into a vector of its own, so that the frames can be compared after
        // the run without relying on the analyser's memory.
        void newSpectrum (const float* magnitudes, int numBins, double) override   { frames.emplace_back (magnitudes, magnitudes + numBins); }
        std::vector<std::vector<float>> frames;
    };

    struct Case { bool bandOn, listened; };
    const Case cases[] = { { true, false }, { true, true }, { false, false }, { false, true } };
    const int n = 4096;
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    for (auto& c : cases)
    {
        juce::AudioBuffer<float> input (2, n), clean (2, n);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float v = sineSample (ch == 0 ? 1000.0 : 300.0, equaliserRate, i, ch == 0 ? 0.5f : 0.25f);
                // The bad samples are at 0, 997, 1994, 2991 and 3988 on the left, and three
                // samples later on the right, so the two channels are never bad at the same index.
                // They go through the three values in turn: NaN, infinity, minus infinity, NaN,
                // infinity.
                const bool isBad = i % 997 == ch * 3;
                input.setSample (ch, i, isBad ? bad[(size_t) (i / 997) % std::size (bad)] : v);
                clean.setSample (ch, i, isBad ? 0.0f : v);
            }

        std::vector<std::vector<float>> spectra[2];
        juce::AudioBuffer<float> outputs[2];
        float inputLevels[2][2] {};

        // Run 0 plays the signal with the bad samples and run 1 the one with zeros. Each has its
        // own processor, so both start from the same state and must end with equal results.
        for (int run = 0; run < 2; ++run)
        {
            EqualiserAudioProcessor eq;

            if (c.bandOn)
                setBand (eq, { 1, 1000, 6, 1, peakNotch });

            eq.prepareToPlay (equaliserRate, n);
            Frames frames;

            if (c.listened)
                eq.preAnalyser.addListener (&frames);

            outputs[run] = run == 0 ? input : clean;
            juce::MidiBuffer midi;
            eq.processBlock (outputs[run], midi);

            // The listener is destroyed before the equaliser, which was declared first, so it has
            // to be taken off here or the analyser would be left with a pointer to it.
            if (c.listened)
                eq.preAnalyser.removeListener (&frames);

            spectra[run] = frames.frames;

            for (int ch = 0; ch < 2; ++ch)
                inputLevels[run][ch] = eq.levelMeasurers[ch].getLevel();
        }

        const auto what = ::testing::Message() << "band " << c.bandOn << ", listened " << c.listened;

        for (int ch = 0; ch < 2; ++ch)
        {
            // Equality is exact. A NaN is equal to nothing, not even itself, so one that came
            // through to the output fails here as well.
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (outputs[0].getSample (ch, i), outputs[1].getSample (ch, i)) << what << ", channel " << ch << ", sample " << i;

            EXPECT_NEAR (inputLevels[0][ch], 20.0f * std::log10 (clean.getMagnitude (ch, 0, n)), 0.01f) << what;
            EXPECT_NEAR (inputLevels[0][ch], inputLevels[1][ch], 0.01f) << what;
        }

        // One block of n samples gives one spectrum for each whole fftSize in it. With no listener
        // added there is nothing to collect, and both lists stay empty.
        EXPECT_EQ (spectra[0].size(), c.listened ? (size_t) (n / BufferGenerator::fftSize) : 0u) << what;
        EXPECT_TRUE (spectra[0] == spectra[1]) << what;
    }
}

TEST_F (EqualiserTest, AParameterMovedBetweenBlocksTakesEffectFromTheNextBlocks)
{
    // A narrow peak at 1 kHz, played, then moved in each of the ways a host or the
    // editor moves it; its response follows the move.
    struct Move
    {
        // The change to make, the band that should be heard after it, and the sample rate to play
        // and design at from then on.
        const char* name;
        std::function<void (EqualiserAudioProcessor&)> apply;
        BandSetting after;
        double rate;
    };

    auto automate = [] (EqualiserAudioProcessor& eq, int index, float value)
    {
        auto* p = eq.getRangedParameter (index);
        // Sets the value without the notification that setValueNotifyingHost sends, so the
        // equaliser has to notice a change that was not announced that way.
        p->setValue (p->convertTo0to1 (value));
    };

    const BandSetting before { 0, 1000, 6, 8, peakNotch };
    // The band switched off is expected to measure as a peak of 0 dB, which is flat. The restored
    // state comes from a second equaliser. In the last row no parameter moves, but the
    // coefficients depend on the rate, so 1 kHz stays in place only if they are worked out again
    // for 48000.
    const Move moves[] = {
        { "notifying the host", [this] (EqualiserAudioProcessor& eq) { set (eq, 2, -6.0f); }, { 0, 1000, -6, 8, peakNotch }, equaliserRate },
        { "as automation", [automate] (EqualiserAudioProcessor& eq) { automate (eq, 1, 1500.0f); automate (eq, 4, (float) highShelf); },
          { 0, 1500, 6, 8, highShelf }, equaliserRate },
        { "a band switched off", [automate] (EqualiserAudioProcessor& eq) { automate (eq, 0, 0.0f); }, { 0, 1000, 0, 8, peakNotch }, equaliserRate },
        { "a state restored", [this] (EqualiserAudioProcessor& eq)
          {
              EqualiserAudioProcessor other;
              setBand (other, { 0, 700, 9, 8, peakNotch });
              juce::MemoryBlock state;
              other.getStateInformation (state);
              eq.setStateInformation (state.getData(), (int) state.getSize());
          },
          { 0, 700, 9, 8, peakNotch }, equaliserRate },
        { "a new sample equaliserRate", [] (EqualiserAudioProcessor& eq) { eq.prepareToPlay (48000.0, 512); }, before, 48000.0 },
    };

    auto levelDb = [] (EqualiserAudioProcessor& eq, double hz, double sampleRate)
    {
        // Half a second at either rate: 22050 samples at 44100, 24000 at 48000.
        const int n = (int) sampleRate / 2;
        const auto out = runBlocks (eq, sineBuffer (2, n, hz, sampleRate), 2);
        return toDb (componentLevel (out.getReadPointer (0), n / 2, n, hz, sampleRate) / 0.5);
    };

    auto designedDb = [] (const BandSetting& b, double hz, double sampleRate)
    {
        BiquadFilter f;
        f.setCoefficients (BiquadFilter::calculateCoefficients (sampleRate, b.frequency, b.q, b.gainDb, b.shape));
        return toDb (std::abs (f.getResponse (hz / sampleRate)));
    };

    for (auto& move : moves)
    {
        EqualiserAudioProcessor eq;
        setBand (eq, before);
        eq.prepareToPlay (equaliserRate, 512);
        // Playing before the move makes sure that the old coefficients are in use; without it the
        // move might be picked up as part of the first set-up. If the peak isn't there to begin
        // with, the rest would prove nothing, so the test stops.
        ASSERT_NEAR (levelDb (eq, 1000.0, equaliserRate), 6.0, 0.05) << move.name;

        move.apply (eq);

        // The three frequencies are those the band has before or after the moves, so a peak left
        // at its old place shows as well as one missing from its new place.
        for (double hz : { 700.0, 1000.0, 1500.0 })
        {
            EXPECT_NEAR (levelDb (eq, hz, move.rate), designedDb (move.after, hz, move.rate), 0.05) << move.name << " at " << hz << " Hz";
        }
    }
}

TEST_F (EqualiserTest, AnOutputGainChangeRampsLinearlyOverTenMilliseconds)
{
    EqualiserAudioProcessor eq;
    eq.prepareToPlay (equaliserRate, 1024);
    juce::AudioBuffer<float> ones (2, 1024);
    juce::MidiBuffer midi;

    ones.clear();
    for (int i = 0; i < 1024; ++i)
        ones.setSample (0, i, 1.0f);

    // The gain is changed after prepareToPlay, so the next block has to ramp from 0 dB to -6 dB
    // instead of starting there.
    set (eq, EqualiserAudioProcessor::outputGainIndex, -6.0f);
    eq.processBlock (ones, midi);
    const double g = std::pow (10.0, -6.0 / 20.0);

    // The ramp starts from the old gain at sample 0 and is linear in gain, not in dB: with g
    // 0.501, sample 220 is 1 - 0.499 x 220 / 441, about 0.751. From sample 441 on the gain is g.
    for (int i : { 0, 100, 220, 439 })
        EXPECT_NEAR (ones.getSample (0, i), 1.0 + (g - 1.0) * i / 441.0, 1.5e-3) << i;

    for (int i : { 441, 600, 1023 })
        EXPECT_NEAR (ones.getSample (0, i), g, 1.0e-6) << i;
}

TEST_F (EqualiserTest, SoloModePlaysTheBandsRegionThroughItsOwnFilters)
{
    auto response = [] (double cutoff, int shape, double hz)
    {
        BiquadFilter f;
        f.setCoefficients (BiquadFilter::calculateCoefficients (equaliserRate, cutoff, 1.0, 1.0f, shape));
        return std::abs (f.getResponse (hz / equaliserRate));
    };

    // A cutoff of 0 means that the solo path has no filter of that kind. Solo Band counts from 0.
    struct Case { int soloBand; BandSetting band; double lowPassAt, highPassAt; float soloGainDb; };
    // Half an octave as a ratio. With Q 1 the region is one octave wide, half on each side: 707.1
    // to 1414.2 Hz around 1000. With Q 0.5 it is two octaves, so the edges of 15000 Hz are 7500
    // and 30000, the upper one cut to 20000.
    const double s2 = std::sqrt (2.0);
    const Case cases[] = {
        // A low shelf soloed: a high pass at its frequency, whatever the other bands do.
        { 2, { 2, 200, 6, 1, lowShelf }, 0, 200, 0 },
        // A peak: a band pass 1/Q octaves wide around it, at Solo Gain.
        { 0, { 0, 1000, 6, 1, peakNotch }, 1000 * s2, 1000 / s2, -6 },
        // A high pass: a low pass at its frequency.
        { 4, { 4, 5000, 0, 1, highPass }, 5000, 0, 3 },
        // Solo Band 5 solos band 1; the upper edge is held at 20 kHz.
        { 5, { 0, 15000, 0, 0.5f, bandPass }, 20000, 15000 / 2, 0 },
    };

    for (auto& c : cases)
    {
        EqualiserAudioProcessor eq;
        setBand (eq, c.band);
        // The extra band raises 300 Hz by 12 dB, which is one of the frequencies measured, so it
        // would be heard at once if solo mode let it through.
        setBand (eq, { c.band.band == 1 ? 3 : 1, 300, 12, 1, peakNotch });   // ignored in solo
        set (eq, EqualiserAudioProcessor::soloBandIndex, (float) c.soloBand);
        set (eq, EqualiserAudioProcessor::soloGainIndex, c.soloGainDb);
        eq.prepareToPlay (equaliserRate, 512);

        for (double hz : { 100.0, 300.0, 1000.0, 6000.0 })
        {
            // Solo Gain and the two filters are multiplied as linear gains. The soloed band's own
            // boost is not among them: solo plays its region, not its effect.
            double g = std::pow (10.0, c.soloGainDb / 20.0);

            if (c.lowPassAt > 0)
                g *= response (c.lowPassAt, lowPass, hz);

            if (c.highPassAt > 0)
                g *= response (c.highPassAt, highPass, hz);

            EXPECT_NEAR (measureDb (eq, hz), toDb (g), 0.05) << "solo " << c.soloBand << " at " << hz;
        }
    }

    // A soloed band of shape 7 turns both solo filters off: the input at Solo Gain.
    EqualiserAudioProcessor eq;
    setBand (eq, { 1, 1000, 0, 1, 7 });
    set (eq, EqualiserAudioProcessor::soloBandIndex, 1.0f);
    set (eq, EqualiserAudioProcessor::soloGainIndex, -12.0f);
    eq.prepareToPlay (equaliserRate, 512);
    // Outside solo mode a band of this shape silences the output, as a later test shows, so a
    // level of -12 dB also proves that the band itself is not in the path.
    EXPECT_NEAR (measureDb (eq, 700), -12.0, 0.01);
}

TEST_F (EqualiserTest, AMonoBufferIsFilteredByTheLeftBandsAndAnalysedAsMono)
{
    struct Catcher  : public BufferGenerator::Listener
    {
        void newSpectrum (const float*, int, double) override   { ++frames; }
        // Declared before the equaliser, so the catchers outlive it even if the test ends early.
        std::atomic<int> frames { 0 };
    } pre, post;

    EqualiserAudioProcessor eq;
    setBand (eq, { 0, 1000, -6, 1, peakNotch });
    eq.prepareToPlay (equaliserRate, 512);
    eq.preAnalyser.addListener (&pre);
    eq.postAnalyser.addListener (&post);

    EXPECT_NEAR (measureDb (eq, 1000, 1), -6.0, 0.05);
    // The division is of integers: 22050 samples hold 10 whole frames of 2048, and the 1570 left
    // over make none. A mono buffer must give as many frames as that, not half or double.
    EXPECT_EQ (pre.frames.load(), 22050 / 2048);
    EXPECT_EQ (post.frames.load(), 22050 / 2048);
    eq.preAnalyser.removeListener (&pre);
    eq.postAnalyser.removeListener (&post);
}

TEST_F (EqualiserTest, ABandOfShapeSevenSilencesTheOutput)
{
    EqualiserAudioProcessor eq;
    setBand (eq, { 0, 1000, 0, 1, 7 });
    eq.prepareToPlay (equaliserRate, 512);
    const auto out = runBlocks (eq, sineBuffer (2, 2048, 440, equaliserRate), 2);
    // The magnitude is taken over both channels, and has to be exactly 0, from the first sample
    // on.
    EXPECT_EQ (out.getMagnitude (0, 2048), 0.0f);
}

TEST_F (EqualiserTest, InputThatIsNotANumberLeavesNoTrace)
{
    EqualiserAudioProcessor eq;
    setBand (eq, { 0, 1000, 6, 1, peakNotch });
    setBand (eq, { 1, 100, 12, 0.7f, lowShelf });
    eq.prepareToPlay (equaliserRate, 512);
    // The expected gain is linear, so the dB of the two bands in series are turned back into a
    // ratio.
    expectBadInputLeavesNoTrace (eq, 2, 0, 1000, std::pow (10.0, designDb ({ { 0, 1000, 6, 1, peakNotch },
                                                                              { 1, 100, 12, 0.7f, lowShelf } }, 1000) / 20));

    // And in solo mode.
    set (eq, EqualiserAudioProcessor::soloBandIndex, 0.0f);
    // The same processor goes on in solo mode, this time checked on the right channel. Band 1 is a
    // peak at 1000 Hz with Q 1, so its region lies between 707.1 and 1414.2 Hz, and the expected
    // gain is that of the low pass and high pass at those edges.
    expectBadInputLeavesNoTrace (eq, 2, 1, 1000, std::abs ([]
    {
        BiquadFilter lp, hp;
        lp.setCoefficients (BiquadFilter::calculateCoefficients (equaliserRate, 1000 * std::sqrt (2.0), 1, 1, lowPass));
        hp.setCoefficients (BiquadFilter::calculateCoefficients (equaliserRate, 1000 / std::sqrt (2.0), 1, 1, highPass));
        return lp.getResponse (1000 / equaliserRate) * hp.getResponse (1000 / equaliserRate);
    }()));
}
