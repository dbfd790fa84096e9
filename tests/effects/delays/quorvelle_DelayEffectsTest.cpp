// The stereo and tape delays as a host runs them: delay times to the sample from the line's
// read rule, feedback and cross-feed, sources, trim, tempo-synchronised times, wow, hiss,
// the shared glides and texts, and bad input.

#include "../quorvelle_EffectTestHelpers.h"
#include <quorvelle_effects/delays/quorvelle_StereoDelayAudioProcessor.h>
#include <quorvelle_effects/delays/quorvelle_TapeDelayAudioProcessor.h>
#include <quorvelle_effects/quorvelle_EffectSuite.h>
#include <quorvelle_effects/dsp/quorvelle_WideKernels.h>
#include <functional>
#include <optional>
#include <vector>

using namespace quorvelle;

namespace
{
    void set (QuorvelleAudioProcessor& fx, const char* id, float v)
    {
        auto* p = fx.getRangedParameter (fx.findParameterIndex (id));
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    /** The output of an impulse on the chosen inputs at sample 512 (after one silent block,
        which carries the first block's crossfade from silence to the sources).
    */
    juce::AudioBuffer<float> impulseResponse (QuorvelleAudioProcessor& fx, int samples, bool left, bool right, float level = 1.0f)
    {
        juce::AudioBuffer<float> out (2, samples);
        juce::AudioBuffer<float> b (2, 512);
        juce::MidiBuffer midi;

        for (int start = -512; start < samples; start += 512)
        {
            b.clear();

            if (start == 0)
            {
                if (left)  b.setSample (0, 0, level);
                if (right) b.setSample (1, 0, level);
            }

            fx.processBlock (b, midi);

            if (start >= 0)
                for (int ch = 0; ch < 2; ++ch)
                    out.copyFrom (ch, start, b, ch, 0, juce::jmin (512, samples - start));
        }

        return out;
    }

    /** The first sample whose magnitude is above the threshold, or -1. */
    int firstSound (const juce::AudioBuffer<float>& b, int channel, int from = 0, float threshold = 1.0e-6f)
    {
        for (int i = from; i < b.getNumSamples(); ++i)
            if (std::abs (b.getSample (channel, i)) > threshold)
                return i;

        return -1;
    }

    /** The sum of the samples around an echo: its level through the wide low and high cuts
        (which keep a few per cent of it outside the window, the same for every echo).
    */
    float echoSum (const juce::AudioBuffer<float>& b, int channel, int at)
    {
        float s = 0.0f;

        for (int i = juce::jmax (0, at - 2); i < juce::jmin (b.getNumSamples(), at + 12); ++i)
            s += b.getSample (channel, i);

        return s;
    }

    /** Where a later echo starts: the first sample louder than the cut filters' tail. */
    int nextEcho (const juce::AudioBuffer<float>& b, int channel, int from)
    {
        return firstSound (b, channel, from, 0.02f);
    }

    /** Whole samples of delay of a time in seconds: the line reads (rate - 1) x t samples
        back, and never less than one.
    */
    int wholeSamples (double rate, float seconds)
    {
        return (int) std::floor (juce::jmax (1.0f, ((float) rate - 1.0f) * seconds));
    }

    /** Runs the check on each form of the held kernels this processor has: its own kernels
        and, where they are the 512-bit ones, the AVX2 forms beside them (which a
        Scoped256BitKernels makes the effects take). A fatal failure ends the check of that form.
    */
    void onEachHeldKernelForm (const std::function<void()>& check)
    {
        for (const bool narrow : use512BitKernels() ? std::vector<bool> { false, true } : std::vector<bool> { false })
        {
            std::optional<Scoped256BitKernels> narrowKernels;

            if (narrow)
                narrowKernels.emplace();

            SCOPED_TRACE (narrow ? "the 256-bit kernels" : "the processor's own kernels");
            check();
        }
    }

    struct Presets
    {
        quorvelle_test::ScopedPresetsFolder a { "#QStereo Delay" }, b { "#QTape Delay" };
    };
}

class DelayEffectsTest  : public ::testing::Test
{
protected:
    Presets presets;
};

TEST_F (DelayEffectsTest, TheStereoDelaysTimesAreExactToTheSample)
{
    struct Case { double rate; float ms; };
    const Case cases[] = { { 44100.0, 0.0f }, { 44100.0, 125.0f }, { 44100.0, 1000.0f }, { 48000.0, 333.3f },
                           { 48000.0, 2.0f }, { 96000.0, 4999.9f } };

    for (auto& c : cases)
    {
        StereoDelayAudioProcessor fx;
        set (fx, "delaysync", 0.0f);
        set (fx, "ldelayms", c.ms);
        set (fx, "rdelayms", c.ms * 0.5f);
        set (fx, "dry", 0.0f);
        set (fx, "wet", 100.0f);
        set (fx, "lfeedback", 0.0f);
        set (fx, "rfeedback", 0.0f);
        fx.prepareToPlay (c.rate, 512);

        // The times as the parameters hold them, on their 0.1 ms steps.
        const float leftMs = fx.getParameterValueInUnits (StereoDelayAudioProcessor::lDelayMsIndex);
        const float rightMs = fx.getParameterValueInUnits (StereoDelayAudioProcessor::rDelayMsIndex);
        EXPECT_NEAR (leftMs, c.ms, 0.051f);
        const int left = wholeSamples (c.rate, leftMs * 0.001f);
        const int right = wholeSamples (c.rate, rightMs * 0.001f);
        const auto out = impulseResponse (fx, juce::jmax (left, right) + 600, true, true);

        EXPECT_EQ (firstSound (out, 0), left) << c.rate << " " << c.ms;
        EXPECT_EQ (firstSound (out, 1), right) << c.rate << " " << c.ms;
    }
}

TEST_F (DelayEffectsTest, TheStereoDelaysFeedbackCrossFeedAndSources)
{
    const double rate = 44100.0;
    const int k = wholeSamples (rate, 0.1f);   // 100 ms
    const int j = wholeSamples (rate, 0.05f);  // 50 ms

    struct Case { float feedback, cross; };
    const Case cases[] = { { 50.0f, 0.0f }, { -50.0f, 0.0f }, { 90.0f, 0.0f }, { 0.0f, 50.0f } };

    for (auto& c : cases)
    {
        StereoDelayAudioProcessor fx;
        set (fx, "delaysync", 0.0f);
        set (fx, "ldelayms", 100.0f);
        set (fx, "rdelayms", 50.0f);
        set (fx, "rsource", 0.0f);           // only the left line hears the input
        set (fx, "lfeedback", c.feedback);
        set (fx, "rfeedback", 0.0f);
        set (fx, "rcrossfeedback", c.cross); // the right line takes the left echo
        set (fx, "dry", 0.0f);
        set (fx, "wet", 100.0f);
        fx.prepareToPlay (rate, 512);

        const auto out = impulseResponse (fx, 3 * k + 600, true, false);
        const float first = echoSum (out, 0, k);
        EXPECT_NEAR (first, 1.0f, 0.05f);

        if (c.feedback != 0.0f)
        {
            const int second = nextEcho (out, 0, k + 20);
            EXPECT_NEAR (second, 2 * k, 1) << c.feedback;
            EXPECT_NEAR (echoSum (out, 0, second) / first, c.feedback * 0.01f, 0.01f) << c.feedback;
        }
        else
        {
            EXPECT_EQ (nextEcho (out, 0, k + 20), -1);
        }

        if (c.cross != 0.0f)
        {
            // The left echo enters the right line at k and comes out j samples later.
            const int heard = firstSound (out, 1);
            EXPECT_NEAR (heard, k + j, 1) << c.cross;
            EXPECT_NEAR (echoSum (out, 1, heard) / first, 0.5f, 0.01f);
        }
        else
        {
            EXPECT_EQ (firstSound (out, 1), -1);
        }
    }

    // L - R of equal inputs is silence; L + R doubles; the input level scales only the lines.
    struct SourceCase { float source, input; float expected; };
    const SourceCase sources[] = { { 4.0f, 0.0f, 0.0f }, { 3.0f, 0.0f, 2.0f }, { 1.0f, -36.0f, 0.015849f } };

    for (auto& s : sources)
    {
        StereoDelayAudioProcessor fx;
        set (fx, "delaysync", 0.0f);
        set (fx, "ldelayms", 100.0f);
        set (fx, "lsource", s.source);
        set (fx, "input", s.input);
        set (fx, "lfeedback", 0.0f);
        set (fx, "wet", 100.0f);
        set (fx, "dry", 100.0f);
        fx.prepareToPlay (rate, 512);

        const auto out = impulseResponse (fx, k + 600, true, true);
        EXPECT_NEAR (out.getSample (0, 0), 1.0f, 1.0e-3f);              // dry at full level
        EXPECT_NEAR (echoSum (out, 0, k), s.expected, 0.05f * juce::jmax (1.0f, s.expected)) << s.source;
    }
}

TEST_F (DelayEffectsTest, SynchronisedTimesFollowTheBar)
{
    StereoDelayAudioProcessor stereo;
    TapeDelayAudioProcessor tape;

    struct Case { int note; float offset; int numerator; double bpm; float stereoMs, tapeMs; };
    const Case cases[] =
    {
        { 1, 1.0f, 4, 120.0, 500.0f, 500.0f }, { 1, 2.0f, 4, 120.0, 1000.0f, 1000.0f }, { 3, 1.0f, 4, 120.0, 125.0f, 125.0f },
        { 0, 2.0f, 4, 30.0, 5000.0f, 5000.0f }, { 3, 1.0f, 4, 300.0, 50.0f, 60.0f }, { 2, 1.0f, 3, 90.0, 250.0f, 250.0f },
    };

    for (auto& c : cases)
    {
        set (stereo, "ldelaynote", (float) c.note);
        set (stereo, "ldelayoffset", c.offset);
        set (tape, "delayNote", (float) c.note);
        set (tape, "delayNoteOffset", c.offset);
        EXPECT_NEAR (stereo.getDelayMs (false, c.numerator, c.bpm), c.stereoMs, 1.0e-3f) << c.note << " " << c.bpm;
        EXPECT_NEAR (tape.getDelayMs (c.numerator, c.bpm), c.tapeMs, 1.0e-3f) << c.note << " " << c.bpm;
    }

    // The defaults without a play head: a sixteenth of a 4/4 bar at 120, 125 ms.
    StereoDelayAudioProcessor fresh;
    set (fresh, "dry", 0.0f);
    set (fresh, "wet", 100.0f);
    fresh.prepareToPlay (44100.0, 512);
    const auto out = impulseResponse (fresh, 6000, true, false);
    EXPECT_EQ (firstSound (out, 0), wholeSamples (44100.0, 0.125f));

    // Sync off uses the milliseconds whatever the note.
    set (tape, "delaySync", 0.0f);
    set (tape, "delayMS", 321.0f);
    EXPECT_FLOAT_EQ (tape.getDelayMs (4, 120.0), 321.0f);
}

TEST_F (DelayEffectsTest, TheTapeDelaysEchoesAlternateAndTheTrimSplitsTheTimes)
{
    const double rate = 44100.0;

    struct Case { float ms, trim, feedback; };
    const Case cases[] = { { 400.0f, 1.5f, 50.0f }, { 100.0f, 1.0f, 50.0f }, { 200.0f, 0.6667f, 90.0f } };

    for (auto& c : cases)
    {
        TapeDelayAudioProcessor fx;
        set (fx, "delaySync", 0.0f);
        set (fx, "delayMS", c.ms);
        set (fx, "delayTrim", c.trim);
        set (fx, "feedback", c.feedback);
        set (fx, "dry", 0.0f);
        set (fx, "wet", 100.0f);
        fx.prepareToPlay (rate, 512);

        const float trim = fx.getParameterValueInUnits (TapeDelayAudioProcessor::delayTrimIndex);
        const int left = wholeSamples (rate, 0.001f * c.ms * trim);
        const int right = wholeSamples (rate, 0.001f * c.ms / trim);
        const auto out = impulseResponse (fx, 2 * left + right + 600, true, false);

        // Left, then right, then left again, each echo the feedback's share of the one before.
        EXPECT_EQ (firstSound (out, 0), left) << c.ms << " " << c.trim;
        const int second = firstSound (out, 1);
        EXPECT_NEAR (second, left + right, 1) << c.ms << " " << c.trim;
        const int third = nextEcho (out, 0, left + 20);
        EXPECT_NEAR (third, 2 * left + right, 2);

        const float f = c.feedback * 0.01f;
        const float first = echoSum (out, 0, left);
        EXPECT_NEAR (first, 1.0f, 0.06f);
        EXPECT_NEAR (echoSum (out, 1, second) / first, f, 0.01f);
        EXPECT_NEAR (echoSum (out, 0, third) / first, f * f, 0.01f);
    }
}

TEST_F (DelayEffectsTest, WowMovesTheReadPositionAndHissHasItsLevel)
{
    const double rate = 44100.0;

    // A quarter-hertz wow at full depth moves the delay by up to 10 ms along a sine.
    {
        TapeDelayAudioProcessor fx;
        set (fx, "delaySync", 0.0f);
        set (fx, "delayMS", 500.0f);
        set (fx, "feedback", 0.0f);
        set (fx, "wowFreq", 0.25f);
        set (fx, "wowInt", 100.0f);
        set (fx, "dry", 0.0f);
        set (fx, "wet", 100.0f);
        fx.prepareToPlay (rate, 512);

        // The impulse goes in at sample 512 of the run, after one silent block.
        const int start = 512;
        const auto out = impulseResponse (fx, 40000, true, false);
        const int heard = firstSound (out, 0);
        ASSERT_GT (heard, 0);

        // At the sample it is heard, the delay is 0.5 s plus 10 ms of the wow's sine.
        const double t = 0.5 + 0.01 * std::sin (juce::MathConstants<double>::twoPi * 0.25 * (heard + start) / rate);
        EXPECT_NEAR (heard, (rate - 1.0) * t, 2.0) << fx.getParameterValueInUnits (TapeDelayAudioProcessor::wowFreqIndex);
        EXPECT_GT (heard, wholeSamples (rate, 0.5f) + 100);   // clearly moved
    }

    // Full noise: hiss of standard deviation 0.01 on each side, independent, not delayed.
    {
        TapeDelayAudioProcessor fx;
        fx.setNoiseSeed (11);
        set (fx, "noise", 100.0f);
        set (fx, "dry", 0.0f);
        set (fx, "wet", 100.0f);
        fx.prepareToPlay (rate, 512);
        const auto out = impulseResponse (fx, 44100, false, false, 0.0f);
        const float l = out.getRMSLevel (0, 4096, 40000), r = out.getRMSLevel (1, 4096, 40000);
        EXPECT_NEAR (l, 0.01f, 0.0012f);
        EXPECT_NEAR (r, 0.01f, 0.0012f);

        double cross = 0.0;

        for (int i = 4096; i < 44096; ++i)
            cross += out.getSample (0, i) * out.getSample (1, i);

        EXPECT_LT (std::abs (cross / 40000.0) / (l * r), 0.05);
    }
}

TEST_F (DelayEffectsTest, TheTapeDelaysHeldBlocksMatchSampleBySampleOnesAndSilentHissKeepsItsNumbers)
{
    // Without wow or flutter depth nothing moves the reads: a block whose settings hold
    // runs the lines a stretch at a time. A wow rate that glides changes no sample then,
    // but takes its blocks one sample at a time: the two must agree, over more than the
    // line's length, in blocks of an odd length.
    struct Case { float ms, trim, feedback; };
    const Case cases[] = { { 60.0f, 1.0f, 60.0f }, { 5000.0f, 1.5f, 90.0f }, { 333.3f, 0.6667f, 40.0f } };
    constexpr int blockLength = 509, numBlocks = 700;

    for (const auto& c : cases)
    {
        TapeDelayAudioProcessor held, gliding;

        for (auto* fx : { &held, &gliding })
        {
            set (*fx, "delaySync", 0.0f);
            set (*fx, "delayMS", c.ms);
            set (*fx, "delayTrim", c.trim);
            set (*fx, "feedback", c.feedback);
            fx->prepareToPlay (44100.0, blockLength);
        }

        juce::MidiBuffer midi;
        juce::Random random (3);
        juce::AudioBuffer<float> a (2, blockLength), b (2, blockLength);
        float echoes = 0.0f;

        for (int block = 0; block < numBlocks; ++block)
        {
            if (block % 2 == 1)
                set (gliding, "wowFreq", block % 4 == 1 ? 0.5f : 0.7f);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockLength; ++i)
                    a.setSample (ch, i, block % 50 < 10 ? random.nextFloat() - 0.5f : 0.0f);

            b.makeCopyOf (a);
            held.processBlock (a, midi);
            gliding.processBlock (b, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockLength; ++i)
                    ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << c.ms << " ms, block " << block
                                                                          << ", channel " << ch << ", sample " << i;

            if (block % 50 >= 10)
                echoes = std::max (echoes, a.getMagnitude (0, blockLength));
        }

        EXPECT_GT (echoes, 1.0e-3f) << c.ms << " ms";
    }

    // Hiss that is silent for a while and then heard is the hiss of a generator that drew
    // its numbers all along: here against a level too low to hear, which draws them too.
    {
        TapeDelayAudioProcessor silent, faint;

        for (auto* fx : { &silent, &faint })
        {
            fx->setNoiseSeed (21);
            set (*fx, "dry", 0.0f);
            set (*fx, "wet", 100.0f);
            fx->prepareToPlay (44100.0, 512);
        }

        set (faint, "noise", 0.01f);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> a (2, 512), b (2, 512);
        double difference = 0.0, heard = 0.0;

        for (int block = 0; block < 30; ++block)
        {
            if (block == 10)
                for (auto* fx : { &silent, &faint })
                    set (*fx, "noise", 100.0f);

            a.clear();
            b.clear();
            silent.processBlock (a, midi);
            faint.processBlock (b, midi);

            if (block >= 12)
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                    {
                        difference = std::max (difference, (double) std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
                        heard = std::max (heard, (double) std::abs (a.getSample (ch, i)));
                    }
        }

        EXPECT_GT (heard, 0.01);
        EXPECT_LT (difference, 1.0e-5);
    }

    // The hiss is that of juce::Random from its seed, each number from the polar method,
    // at the level of full noise, through the side's cuts.
    {
        TapeDelayAudioProcessor fx;
        fx.setNoiseSeed (21);
        set (fx, "noise", 100.0f);
        set (fx, "dry", 0.0f);
        set (fx, "wet", 100.0f);
        fx.prepareToPlay (44100.0, 512);

        juce::Random numbers[] = { juce::Random (21), juce::Random (22) };
        DelayCutFilters cuts[2];
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> out (2, 512);
        std::vector<float> expected (512);

        for (auto& c : cuts)
            c.set (44100.0, 20.0, 20000.0);

        for (int block = 0; block < 6; ++block)
        {
            out.clear();
            fx.processBlock (out, midi);

            for (int side = 0; side < 2; ++side)
            {
                for (auto& e : expected)
                {
                    float u, v, s;

                    do
                    {
                        u = 2.0f * numbers[side].nextFloat() - 1.0f;
                        v = 2.0f * numbers[side].nextFloat() - 1.0f;
                        s = u * u + v * v;
                    }
                    while (s <= 0.0f || s >= 1.0f);

                    e = u * std::sqrt (-2.0f * std::log (s) / s) * 0.01f;
                }

                cuts[side].process (expected.data(), 512);

                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (out.getSample (side, i), expected[(size_t) i]) << "block " << block << ", side " << side << ", sample " << i;
            }
        }
    }
}

TEST_F (DelayEffectsTest, SilentHissInBlocksOfAnyLengthLeavesJuceRandomWhereItsOwnDrawsWould)
{
    // Silent hiss draws its points in runs of tries, with what is left of a block one try at
    // a time. Blocks shorter than a run, of a run's length and longer must leave the
    // generators where drawing each point in turn would: the hiss heard afterwards is
    // juce::Random's numbers after as many points, through the level's rise and the cuts;
    // on the wide kernels and on the baseline ones.
    const int lengths[] = { 1, 3, 4, 5, 8, 9, 61, 509 };
    constexpr int numSilentBlocks = 5, numHeardBlocks = 3, heardLength = 512;
    const float fullLevel = 100.0f * 0.01f * 0.01f;

    auto polarNumber = [] (juce::Random& random)
    {
        float u, v, s;

        do
        {
            u = 2.0f * random.nextFloat() - 1.0f;
            v = 2.0f * random.nextFloat() - 1.0f;
            s = u * u + v * v;
        }
        while (s <= 0.0f || s >= 1.0f);

        return u * std::sqrt (-2.0f * std::log (s) / s);
    };

    for (const bool baseline : { false, true })
    for (const int length : lengths)
    {
        std::optional<ScopedBaselineKernels> kernels;

        if (baseline)
            kernels.emplace();

        TapeDelayAudioProcessor fx;
        fx.setNoiseSeed (21);
        set (fx, "dry", 0.0f);
        set (fx, "wet", 100.0f);
        fx.prepareToPlay (44100.0, heardLength);
        juce::MidiBuffer midi;
        juce::Random numbers[] = { juce::Random (21), juce::Random (22) };
        DelayCutFilters cuts[2];
        LinearRampedValue levels[2];

        for (auto& c : cuts)
            c.set (44100.0, 20.0, 20000.0);

        // The silent blocks' output is the cuts' own on silence (their offsets against
        // numbers too small for a float leave traces far below hearing).
        for (int block = 0; block < numSilentBlocks; ++block)
        {
            juce::AudioBuffer<float> b (2, length), silence (1, length);
            b.clear();
            fx.processBlock (b, midi);

            for (int side = 0; side < 2; ++side)
            {
                silence.clear();
                cuts[side].process (silence.getWritePointer (0), length);

                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (b.getSample (side, i), silence.getSample (0, i)) << length;
            }
        }

        set (fx, "noise", 100.0f);

        for (int side = 0; side < 2; ++side)
        {
            for (int i = 0; i < numSilentBlocks * length; ++i)
                polarNumber (numbers[side]);

            levels[side].reset (44100.0, 0.01);
            levels[side].setTargetValue (fullLevel);
        }

        juce::AudioBuffer<float> out (2, heardLength), expected (1, heardLength);

        for (int block = 0; block < numHeardBlocks; ++block)
        {
            out.clear();
            fx.processBlock (out, midi);

            for (int side = 0; side < 2; ++side)
            {
                for (int i = 0; i < heardLength; ++i)
                    expected.setSample (0, i, polarNumber (numbers[side]));

                levels[side].applyGain (expected, heardLength);
                cuts[side].process (expected.getWritePointer (0), heardLength);

                for (int i = 0; i < heardLength; ++i)
                    ASSERT_EQ (out.getSample (side, i), expected.getSample (0, i))
                        << "blocks of " << length << (baseline ? " on the baseline kernels" : "") << ", heard block "
                        << block << ", side " << side << ", sample " << i;
            }
        }

        EXPECT_GT (out.getMagnitude (0, heardLength), 1.0e-3f) << length;
    }
}

TEST_F (DelayEffectsTest, GlidesTextsAndProgramValues)
{
    CosineRampedValue cosine;
    cosine.reset (44100.0, 0.2);
    EXPECT_EQ (cosine.getLength(), 8820);
    cosine.setTargetValue (1.0f);

    float v = 0.0f;

    for (int i = 0; i < 4410; ++i)
        v = cosine.getNextValue();

    EXPECT_NEAR (v, 0.5f, 1.0e-4f);            // half way along the half cosine
    cosine.setTargetValue (0.0f);               // back from where it is, without a jump
    EXPECT_NEAR (cosine.getNextValue(), 0.5f, 1.0e-4f);

    for (int i = 0; i < 8820; ++i)
        v = cosine.getNextValue();

    EXPECT_EQ (v, 0.0f);

    LinearRampedValue linear;
    linear.reset (44100.0, 0.01);
    linear.setTargetValue (1.0f);

    for (int i = 0; i < 440; ++i)
        linear.getNextValue();

    EXPECT_NEAR (linear.getNextValue(), 1.0f, 1.0e-5f);    // the 441st step
    EXPECT_FALSE (linear.isRamping());
    EXPECT_EQ (linear.getNextValue(), 1.0f);

    const auto source = getSourceToTextFunction();
    EXPECT_EQ (source (3.0f), "L + R");
    EXPECT_EQ (source (4.0f), "L - R");
    EXPECT_EQ (source (2.5f), "");

    const auto offset = getOffsetToTextFunction();
    const auto toOffset = getTextToOffsetFunction();
    EXPECT_EQ (offset (1.0f), "0.00%");
    EXPECT_EQ (offset (0.5f), "-50.00%");
    EXPECT_EQ (offset (2.0f), "100.00%");
    EXPECT_FLOAT_EQ (toOffset ("25"), 1.25f);
    EXPECT_FLOAT_EQ (toOffset (" -50%"), 0.5f);
    EXPECT_FLOAT_EQ (toOffset ("none"), 1.0f);
    EXPECT_FLOAT_EQ (toOffset (offset (1.0f)), 1.0f);

    // The factory programs hold the defaults, the identifiers are fixed.
    StereoDelayAudioProcessor stereo;
    TapeDelayAudioProcessor tape;
    EXPECT_EQ (stereo.getProgramName (0), "Default Prog ");
    EXPECT_EQ (stereo.getParameters().size(), 22);
    EXPECT_EQ (juce::String (stereo.getParameterIdentifier (21)), "wet");
    EXPECT_EQ (juce::String (stereo.getParameterIdentifier (22)), "");
    EXPECT_EQ (tape.getParameters().size(), 16);
    EXPECT_EQ (juce::String (tape.getParameterIdentifier (5)), "delayMS");
    EXPECT_EQ (juce::String (tape.getParameterIdentifier (16)), "");

    // The wow's 0.901 Hz lies between the 0.01 steps of its range: it is held as 0.9.
    const std::pair<const char*, float> tapeDefaults[] = { { "wowFreq", 0.9f }, { "flutterFreq", 28.45f }, { "delayTrim", 1.0f },
                                                           { "dry", 70.0f }, { "highcut", 20000.0f } };

    for (auto& [id, value] : tapeDefaults)
    {
        auto program = tape.programs.getChild (0).getChildWithProperty (EffectIds::id, id);
        EXPECT_NEAR ((float) program[EffectIds::value], value, 1.0e-3f) << id;
    }

    EXPECT_NEAR ((float) stereo.programs.getChild (0).getChildWithProperty (EffectIds::id, "lpan")[EffectIds::value], -1.0f, 1.0e-6f);
}

TEST_F (DelayEffectsTest, TheSourceAndNoteTextsNameEachWholeValueOfTheirListAndNothingElse)
{
    struct Case { std::function<juce::String (float)> text; std::vector<const char*> names; };
    const Case cases[] = { { getSourceToTextFunction(), { "Off", "Left", "Right", "L + R", "L - R" } },
                           { getNoteDelayToTextFunction(), { "Half", "Quarter", "Eight", "Sixteenth" } } };

    for (const auto& c : cases)
    {
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ (c.text ((float) i), c.names[i]);

        for (const float v : { -1.0f, 0.5f, (float) c.names.size() - 0.5f, (float) c.names.size(),
                               std::numeric_limits<float>::quiet_NaN() })
            EXPECT_EQ (c.text (v), "") << v;
    }
}

TEST_F (DelayEffectsTest, BadInputAndExtremeSettingsLeaveNoNaN)
{
    const std::function<std::unique_ptr<QuorvelleAudioProcessor>()> makers[] =
    {
        [] { return std::make_unique<StereoDelayAudioProcessor>(); },
        [] { auto f = std::make_unique<TapeDelayAudioProcessor>(); set (*f, "wowInt", 50.0f); set (*f, "flutterInt", 50.0f); return f; },
    };

    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1.0e-40f, std::numeric_limits<float>::max() };

    for (size_t m = 0; m < std::size (makers); ++m)
    {
        for (float value : bad)
        {
            auto fx = makers[m]();
            auto reference = makers[m]();
            fx->prepareToPlay (44100.0, 512);
            reference->prepareToPlay (44100.0, 512);
            juce::AudioBuffer<float> b (2, 512), r (2, 512);
            juce::MidiBuffer midi;

            for (int block = 0; block < 100; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        b.setSample (ch, i, 0.3f * (float) std::sin (0.02 * (block * 512 + i)));

                r.makeCopyOf (b);

                if (block < 3)
                    for (int i = block; i < 512; i += 50)
                        b.setSample (0, i, value);

                fx->processBlock (b, midi);
                reference->processBlock (r, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        ASSERT_TRUE (std::isfinite (b.getSample (ch, i))) << m << " " << value << " " << block;
            }

            // Ten seconds later every echo of the bad blocks has died away (30 % feedback).
            for (int block = 0; block < 900; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        b.setSample (ch, i, 0.3f * (float) std::sin (0.02 * ((block + 100) * 512 + i)));

                r.makeCopyOf (b);
                fx->processBlock (b, midi);
                reference->processBlock (r, midi);
            }

            EXPECT_NEAR (b.getRMSLevel (0, 0, 512), r.getRMSLevel (0, 0, 512), 1.0e-3f) << m << " " << value;
        }

        // Every parameter at either end, switching between them: never a sample that is not finite.
        for (float end : { 0.0f, 1.0f })
        {
            auto fx = makers[m]();

            for (auto* p : fx->getParameters())
                p->setValueNotifyingHost (end);

            fx->prepareToPlay (44100.0, 512);
            juce::AudioBuffer<float> b (2, 512);
            juce::MidiBuffer midi;
            juce::Random random (3);

            for (int block = 0; block < 600; ++block)
            {
                if (block % 200 == 100)
                    for (auto* p : fx->getParameters())
                        p->setValueNotifyingHost (1.0f - p->getValue());

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        b.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

                fx->processBlock (b, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        ASSERT_TRUE (std::isfinite (b.getSample (ch, i))) << m << " " << end << " " << block;
            }
        }
    }
}

TEST_F (DelayEffectsTest, TheStereoDelayGivesTheSameEchoesWhetherOrNotAGlideRunsElsewhere)
{
    // One side's line stays silent (its source off, nothing fed across into it) while its
    // delay time glides: that glide changes no sample, so the block that holds its settings
    // and the block that takes them sample by sample must agree to the bit.
    struct Case { const char* silentSide; float feedback, pan, lowCut, highCut, delayMs; };
    const Case cases[] = { { "r", 60.0f, -1.0f, 20.0f, 20000.0f, 3.0f }, { "r", -40.0f, 0.3f, 200.0f, 3000.0f, 11.7f },
                           { "l", 80.0f, 1.0f, 20.0f, 20000.0f, 7.3f }, { "l", 25.0f, -0.5f, 500.0f, 9000.0f, 2.05f } };

    for (auto& c : cases)
    {
        const juce::String silent (c.silentSide), sounding (c.silentSide[0] == 'r' ? "l" : "r");
        StereoDelayAudioProcessor held, gliding;

        for (auto* fx : { &held, &gliding })
        {
            set (*fx, "delaysync", 0.0f);
            set (*fx, (silent + "source").toRawUTF8(), 0.0f);
            set (*fx, (silent + "crossfeedback").toRawUTF8(), 0.0f);
            set (*fx, (sounding + "source").toRawUTF8(), 3.0f);
            set (*fx, (sounding + "feedback").toRawUTF8(), c.feedback);
            set (*fx, (sounding + "crossfeedback").toRawUTF8(), 50.0f);
            set (*fx, (sounding + "pan").toRawUTF8(), c.pan);
            set (*fx, (sounding + "lowcut").toRawUTF8(), c.lowCut);
            set (*fx, (sounding + "highcut").toRawUTF8(), c.highCut);
            set (*fx, (sounding + "delayms").toRawUTF8(), c.delayMs);
            fx->prepareToPlay (48000.0, 512);
        }

        juce::MidiBuffer midi;
        juce::Random random (11);
        juce::AudioBuffer<float> a (2, 512), b (2, 512);
        float echoes = 0.0f;

        for (int block = 0; block < 12; ++block)
        {
            if (block == 1)
                set (gliding, (silent + "delayms").toRawUTF8(), 900.0f);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    a.setSample (ch, i, block < 3 ? random.nextFloat() - 0.5f : 0.0f);

            b.makeCopyOf (a);
            held.processBlock (a, midi);
            gliding.processBlock (b, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "silent " << c.silentSide << ", block " << block
                                                                          << ", channel " << ch << ", sample " << i;

            // The first block after the input stops holds echoes only.
            if (block == 3)
                echoes = a.getMagnitude (0, 512) + a.getMagnitude (1, 512);
        }

        EXPECT_GT (echoes, 1.0e-3f) << "silent " << c.silentSide;
    }
}

TEST_F (DelayEffectsTest, TheStereoDelaysHeldBlocksMatchSampleBySampleOnesAcrossTheLinesEndAtEveryTapLength)
{
    // As above, one side silent and gliding in one of the two: over more than the line's
    // 5.1 s, in blocks of an odd length, so that runs of four samples meet the end of the
    // line and the start of blocks at every offset; taps of one to four samples are too
    // short to be taken four at a time, longer ones are. The sounding side cross-fed and
    // panned, and as the defaults leave it (no cross-feed, panned wholly to its side),
    // where the held blocks leave out the products with gains of 0 and 1.
    struct Setting { float crossFeedback, pan; };
    const Setting settings[] = { { 50.0f, 0.3f }, { 0.0f, -1.0f } };
    const float delaysMs[] = { 0.0f, 0.1f, 0.2f, 3.0f, 5000.0f };
    constexpr int blockLength = 509, numBlocks = 500;

    for (const auto& setting : settings)
        for (float delayMs : delaysMs)
        {
            StereoDelayAudioProcessor held, gliding;

            for (auto* fx : { &held, &gliding })
            {
                set (*fx, "delaysync", 0.0f);
                set (*fx, "rsource", 0.0f);
                set (*fx, "rcrossfeedback", 0.0f);
                set (*fx, "lsource", 3.0f);
                set (*fx, "lfeedback", 70.0f);
                set (*fx, "lcrossfeedback", setting.crossFeedback);
                set (*fx, "lpan", setting.pan);
                set (*fx, "ldelayms", delayMs);
                fx->prepareToPlay (48000.0, blockLength);
            }

            juce::MidiBuffer midi;
            juce::Random random (5);
            juce::AudioBuffer<float> a (2, blockLength), b (2, blockLength);

            for (int block = 0; block < numBlocks; ++block)
            {
                // Every other block the silent side's time moves again, so the glide never ends.
                if (block % 2 == 1)
                    set (gliding, "rdelayms", block % 4 == 1 ? 900.0f : 1800.0f);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockLength; ++i)
                        a.setSample (ch, i, random.nextFloat() - 0.5f);

                b.makeCopyOf (a);
                held.processBlock (a, midi);
                gliding.processBlock (b, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockLength; ++i)
                        ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "cross-feed " << setting.crossFeedback << ", pan "
                                                                              << setting.pan << ", " << delayMs << " ms, block "
                                                                              << block << ", channel " << ch << ", sample " << i;
            }
        }
}

TEST_F (DelayEffectsTest, TheDryAndWetMixGivesEachSampleItsOwnSumWhileTheLevelsGlideAndOnceTheyHold)
{
    // Blocks of lengths around the steps of several samples, with levels that glide over
    // the first few samples (or not at all), and values that round differently in every
    // product: each sample is dry x in + wet x echo at the levels of that sample, rounded
    // as one float product after another.
    for (int n : { 0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 37, 512 })
        for (int glide : { 0, 2, 5, 11 })
        {
            LinearRampedValue dry, wet, dryLevels, wetLevels;

            for (auto* v : { &dry, &wet, &dryLevels, &wetLevels })
            {
                v->reset (1000.0, 0.001 * glide);
                v->setTargetValue (0.3f);
            }

            for (auto* v : { &dry, &dryLevels })
                v->setTargetValue (0.7f);

            std::vector<float> left ((size_t) n), right ((size_t) n), echoLeft ((size_t) n), echoRight ((size_t) n);

            for (int i = 0; i < n; ++i)
            {
                left[(size_t) i] = std::sin (0.37f * (float) i) * 0.9f;
                right[(size_t) i] = std::cos (1.13f * (float) i) * 0.8f;
                echoLeft[(size_t) i] = 1.0f / (float) (i + 3);
                echoRight[(size_t) i] = -0.1f * (float) (i % 7) + 0.05f;
            }

            auto expectedLeft = left, expectedRight = right;

            for (int i = 0; i < n; ++i)
            {
                const float d = dryLevels.getNextValue(), w = wetLevels.getNextValue();
                const float dl = d * left[(size_t) i], wl = w * echoLeft[(size_t) i];
                const float dr = d * right[(size_t) i], wr = w * echoRight[(size_t) i];
                expectedLeft[(size_t) i] = dl + wl;
                expectedRight[(size_t) i] = dr + wr;
            }

            mixDryAndWet (left.data(), right.data(), echoLeft.data(), echoRight.data(), n, dry, wet);

            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ (left[(size_t) i], expectedLeft[(size_t) i]) << n << " samples, glide " << glide << ", sample " << i;
                ASSERT_EQ (right[(size_t) i], expectedRight[(size_t) i]) << n << " samples, glide " << glide << ", sample " << i;
            }
        }
}

TEST_F (DelayEffectsTest, StereoDelaysThatTakeTurnsOnOneThreadEachGiveWhatTheyGiveAlone)
{
    // Delays that run one after another on a thread write their echoes into memory they
    // share: nothing of one block's echoes may reach another delay's block, or the same
    // delay's next one. Each delay here runs alone first, then all three take turns, block
    // by block, on the same inputs: every output must be the same bit for bit. The settings
    // take the held path with the input channels as feeds, made sources with an input gain,
    // and taps shorter than a block that glide; the lengths take blocks too long for every
    // pooled record as well.
    struct Setting { const char* id; float value; };
    const std::vector<std::vector<Setting>> settings {
        {},
        { { "delaysync", 0.0f }, { "input", -6.0f }, { "lsource", 3.0f }, { "lfeedback", 70.0f }, { "lcrossfeedback", -30.0f },
          { "ldelayms", 3.1f }, { "rdelayms", 250.0f }, { "rpan", -0.2f } },
        { { "delaysync", 0.0f }, { "lfeedback", -60.0f }, { "rcrossfeedback", 45.0f }, { "ldelayms", 0.4f }, { "rdelayms", 1.2f },
          { "lpan", 0.2f }, { "rpan", -0.3f }, { "llowcut", 300.0f }, { "rhighcut", 5000.0f } } };
    const int lengths[] = { 512, 3, 16384, 41000, 64, 509, 41000, 8, 16384, 1 };
    constexpr int glideBlock = 5;

    auto makeDelay = [&] (size_t k)
    {
        auto fx = std::make_unique<StereoDelayAudioProcessor>();

        for (const auto& s : settings[k])
            set (*fx, s.id, s.value);

        fx->prepareToPlay (48000.0, 512);
        return fx;
    };

    auto input = [] (size_t k, int block, int n)
    {
        juce::Random random ((juce::int64) (1000 * k + (size_t) block + 1));
        juce::AudioBuffer<float> b (2, n);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                b.setSample (ch, i, random.nextFloat() - 0.5f);

        return b;
    };

    juce::MidiBuffer midi;
    std::vector<std::vector<juce::AudioBuffer<float>>> alone (settings.size());

    for (size_t k = 0; k < settings.size(); ++k)
    {
        auto fx = makeDelay (k);

        for (int block = 0; block < (int) std::size (lengths); ++block)
        {
            if (block == glideBlock)
                set (*fx, "ldelayms", 40.0f);

            auto b = input (k, block, lengths[block]);
            fx->processBlock (b, midi);
            alone[k].push_back (b);
        }
    }

    std::vector<std::unique_ptr<StereoDelayAudioProcessor>> delays;

    for (size_t k = 0; k < settings.size(); ++k)
        delays.push_back (makeDelay (k));

    for (int block = 0; block < (int) std::size (lengths); ++block)
        for (size_t k = 0; k < delays.size(); ++k)
        {
            if (block == glideBlock)
                set (*delays[k], "ldelayms", 40.0f);

            auto b = input (k, block, lengths[block]);
            delays[k]->processBlock (b, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < lengths[block]; ++i)
                    ASSERT_EQ (b.getSample (ch, i), alone[k][(size_t) block].getSample (ch, i))
                        << "delay " << k << ", block " << block << ", channel " << ch << ", sample " << i;
        }

    // The echoes are heard: a long block is more than its dry part (70 % of the input).
    constexpr int longBlock = 8;

    for (size_t k = 0; k < settings.size(); ++k)
    {
        const auto in = input (k, longBlock, lengths[longBlock]);
        double echoes = 0.0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < lengths[longBlock]; ++i)
                echoes += std::abs (alone[k][(size_t) longBlock].getSample (ch, i) - 0.7 * in.getSample (ch, i));

        EXPECT_GT (echoes, 100.0) << "delay " << k;
    }
}

TEST_F (DelayEffectsTest, TheStereoDelaysLinesTakeAChannelAsItIsOrAMadeSourceAlike)
{
    // A side fed one input channel at 0 dB reads that channel itself; "L + R" and "Off" are
    // made apart. With the right input silent, left for "L + R" and right for "Off" are
    // the same inputs as "Left" and "Right": the echoes must be the same bit for bit, with
    // feedback, cross-feed, pans and a glide of the times, in blocks of several lengths.
    StereoDelayAudioProcessor direct, made;

    for (auto* fx : { &direct, &made })
    {
        set (*fx, "delaysync", 0.0f);
        set (*fx, "lfeedback", 60.0f);
        set (*fx, "lcrossfeedback", 20.0f);
        set (*fx, "rfeedback", -40.0f);
        set (*fx, "rcrossfeedback", 35.0f);
        set (*fx, "lpan", -0.4f);
        set (*fx, "rpan", 0.6f);
        set (*fx, "ldelayms", 13.7f);
        set (*fx, "rdelayms", 21.3f);
        fx->prepareToPlay (48000.0, 512);
    }

    set (made, "lsource", 3.0f);
    set (made, "rsource", 0.0f);
    ASSERT_EQ (direct.getParameterValueInUnits (direct.findParameterIndex ("lsource")), 1.0f);
    ASSERT_EQ (direct.getParameterValueInUnits (direct.findParameterIndex ("rsource")), 2.0f);

    juce::MidiBuffer midi;
    juce::Random random (11);
    int sounding = 0;

    for (int block = 0; block < 120; ++block)
    {
        if (block == 60)
            for (auto* fx : { &direct, &made })
                set (*fx, "ldelayms", 30.1f);

        const int n = block % 3 == 0 ? 509 : (block % 3 == 1 ? 64 : 3);
        juce::AudioBuffer<float> a (2, n), b (2, n);
        a.clear();

        for (int i = 0; i < n; ++i)
            a.setSample (0, i, random.nextFloat() - 0.5f);

        b.makeCopyOf (a);
        direct.processBlock (a, midi);
        made.processBlock (b, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "block " << block << ", channel " << ch << ", sample " << i;
                sounding += ch == 1 && a.getSample (ch, i) != 0.0f ? 1 : 0;
            }
    }

    EXPECT_GT (sounding, 1000) << "the cross-feed and pans bring the left echoes to the right output";
}

namespace stereo_delay_reference
{
    /** A second-order section as its difference equation in direct form I, in extended
        precision: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
    */
    struct DirectFormOne
    {
        long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

        double process (const Dsp::BiquadStage& s, double x)
        {
            const long double y = s.b0 * (long double) x + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return (double) y;
        }
    };

    /** The one section of a second-order Butterworth low-pass or high-pass at a corner. */
    Dsp::BiquadStage cutSection (bool lowPass, double rate, double corner)
    {
        const Dsp::ParameterSet p { rate, 2.0, corner, 0, 0, 0, 0, 0 };

        if (lowPass)
        {
            Dsp::Butterworth::Design::LowPass<4> d;
            d.design (p);
            return d.cascade.stages[0];
        }

        Dsp::Butterworth::Design::HighPass<4> d;
        d.design (p);
        return d.cascade.stages[0];
    }

    /** A side's high cut (a low-pass) and then its low cut (a high-pass). */
    struct Cuts
    {
        Dsp::BiquadStage low, high;
        DirectFormOne lowState, highState;

        double process (double x)    { return highState.process (high, lowState.process (low, x)); }
    };

    /** A line that remembers every sample written to it and reads d samples back between
        the two written samples around it.
    */
    struct PlainLine
    {
        std::vector<double> written;

        double read (float d) const
        {
            const int k = (int) std::floor (d);
            const double f = (double) d - k;
            auto at = [this] (int back) { const int i = (int) written.size() - back; return i >= 0 ? written[(size_t) i] : 0.0; };
            return (1.0 - f) * at (k) + f * at (k + 1);
        }
    };

    /** Block lengths that meet the delay's and the cuts' runs of four samples at every
        offset, and single samples.
    */
    constexpr int blockLengths[] = { 509, 4, 3, 64, 1, 512, 7, 130 };

    /** The same, and a long block whose length is not a multiple of four, most of it in the
        cuts' steps of eight samples.
    */
    constexpr int effectBlockLengths[] = { 509, 4, 3, 64, 1, 512, 7, 130, 4099 };

    /** Runs the effect over two channels in blocks of the lengths above in turn. */
    void renderInBlocks (QuorvelleAudioProcessor& fx, juce::AudioBuffer<float>& signal)
    {
        juce::MidiBuffer midi;

        for (int start = 0, b = 0; start < signal.getNumSamples(); ++b)
        {
            const int n = juce::jmin (effectBlockLengths[b % std::size (effectBlockLengths)], signal.getNumSamples() - start);
            float* channels[] = { signal.getWritePointer (0, start), signal.getWritePointer (1, start) };
            juce::AudioBuffer<float> block (channels, 2, n);
            fx.processBlock (block, midi);
            start += n;
        }
    }

    /** Noise and a sine on each channel, different on the two. */
    juce::AudioBuffer<float> noiseAndSine (int n, int seed)
    {
        juce::AudioBuffer<float> b (2, n);
        juce::Random random (seed);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                b.setSample (ch, i, 0.4f * (random.nextFloat() - 0.5f) + 0.3f * (float) std::sin (0.013 * (ch + 1) * i));

        return b;
    }
}

TEST_F (DelayEffectsTest, TheStereoDelayRendersAsAPlainDelayLineAndTheCutsDifferenceEquations)
{
    using namespace stereo_delay_reference;

    // Each line takes its own input channel, feeds back into itself and across into the
    // other; the pans share the echoes out; the cuts shape each output side's echoes; the
    // dry and wet levels mix them with the input. On the processor's wide kernels and on
    // the baseline ones; taps of one sample up to thousands, among them one of eight
    // samples, too short for eight samples at a time but not for four.
    struct Case { double rate; float ms[2], feedback[2], cross[2], pan[2], lowCut[2], highCut[2], dry, wet; };
    const Case cases[] =
    {
        { 44100.0, { 125.0f, 50.0f }, { 30.0f, -45.0f }, { 0.0f, 20.0f }, { -1.0f, 1.0f }, { 20.0f, 20.0f }, { 20000.0f, 20000.0f }, 70.0f, 30.0f },
        { 44100.0, { 3.0f, 7.3f }, { 80.0f, 60.0f }, { 10.0f, -10.0f }, { -1.0f, 1.0f }, { 200.0f, 450.5f }, { 3000.0f, 12000.0f }, 0.0f, 100.0f },
        { 48000.0, { 0.0f, 0.1f }, { 50.0f, 0.0f }, { 0.0f, 40.0f }, { 0.3f, -0.6f }, { 1000.0f, 20.0f }, { 1200.0f, 800.0f }, 100.0f, 50.0f },
        { 48000.0, { 61.7f, 13.3f }, { -90.0f, 95.0f }, { 5.0f, 0.0f }, { 0.0f, 0.5f }, { 20.0f, 5000.0f }, { 800.0f, 19000.0f }, 20.0f, 80.0f },
        { 96000.0, { 33.3f, 2.0f }, { 70.0f, -70.0f }, { -25.0f, 25.0f }, { -1.0f, 1.0f }, { 5000.0f, 40.0f }, { 15000.0f, 20000.0f }, 50.0f, 50.0f },
        { 44100.0, { 0.2f, 40.0f }, { 60.0f, -30.0f }, { 20.0f, 10.0f }, { -1.0f, 1.0f }, { 100.0f, 20.0f }, { 8000.0f, 20000.0f }, 50.0f, 50.0f },
    };

    for (size_t c = 0; c < std::size (cases); ++c)
    {
        juce::AudioBuffer<float> onWideKernels;

        for (bool baseline : { false, true })
        {
            const auto& k = cases[c];
            std::optional<ScopedBaselineKernels> heldOff;

            if (baseline)
                heldOff.emplace();

            StereoDelayAudioProcessor fx;
            set (fx, "delaysync", 0.0f);

            for (int side = 0; side < 2; ++side)
            {
                const juce::String s (side == 0 ? "l" : "r");
                set (fx, (s + "delayms").toRawUTF8(), k.ms[side]);
                set (fx, (s + "feedback").toRawUTF8(), k.feedback[side]);
                set (fx, (s + "crossfeedback").toRawUTF8(), k.cross[side]);
                set (fx, (s + "pan").toRawUTF8(), k.pan[side]);
                set (fx, (s + "lowcut").toRawUTF8(), k.lowCut[side]);
                set (fx, (s + "highcut").toRawUTF8(), k.highCut[side]);
            }

            set (fx, "dry", k.dry);
            set (fx, "wet", k.wet);
            fx.prepareToPlay (k.rate, 512);

            // The first block fades the lines' sources in from silence: it is silent here.
            juce::AudioBuffer<float> silence (2, 512);
            silence.clear();
            juce::MidiBuffer midi;
            fx.processBlock (silence, midi);

            const int n = 12000;
            const auto input = noiseAndSine (n, (int) c + 1);
            auto output = input;
            renderInBlocks (fx, output);

            // The reference, from the settings as the parameters hold them.
            using P = StereoDelayAudioProcessor;
            auto units = [&fx] (int index) { return fx.getParameterValueInUnits (index); };
            struct SideIndices { int ms, feedback, cross, pan, lowCut, highCut; };
            const SideIndices indices[2] = { { P::lDelayMsIndex, P::lFeedbackIndex, P::lCrossFeedbackIndex, P::lPanIndex, P::lLowCutIndex, P::lHighCutIndex },
                                             { P::rDelayMsIndex, P::rFeedbackIndex, P::rCrossFeedbackIndex, P::rPanIndex, P::rLowCutIndex, P::rHighCutIndex } };
            PlainLine lines[2];
            Cuts cuts[2];
            float taps[2];
            double feedback[2], cross[2], pan[2];

            for (int side = 0; side < 2; ++side)
            {
                // The line reads (rate - 1) x t samples back, and never less than one.
                const auto& index = indices[side];
                taps[side] = juce::jmax (1.0f, ((float) k.rate - 1.0f) * (units (index.ms) * 0.001f));
                feedback[side] = units (index.feedback) * 0.01;
                cross[side] = units (index.cross) * 0.01;
                pan[side] = units (index.pan);
                cuts[side].low = cutSection (true, k.rate, units (index.highCut));
                cuts[side].high = cutSection (false, k.rate, units (index.lowCut));
            }

            const double dry = units (P::dryIndex) * 0.01, wet = units (P::wetIndex) * 0.01;
            auto toLeft = [] (double p) { return p < 0.0 ? 1.0 : 1.0 - p; };
            auto toRight = [] (double p) { return p < 0.0 ? 1.0 + p : 1.0; };
            double peak = 0.0;

            for (int i = 0; i < n; ++i)
            {
                const double x[2] = { input.getSample (0, i), input.getSample (1, i) };
                const double d[2] = { lines[0].read (taps[0]), lines[1].read (taps[1]) };

                for (int side = 0; side < 2; ++side)
                    lines[side].written.push_back (x[side] + feedback[side] * d[side] + cross[side] * d[1 - side]);

                const double echoes[2] = { toLeft (pan[0]) * d[0] + toLeft (pan[1]) * d[1],
                                           toRight (pan[0]) * d[0] + toRight (pan[1]) * d[1] };

                for (int ch = 0; ch < 2; ++ch)
                {
                    const double expected = dry * x[ch] + wet * cuts[ch].process (echoes[ch]);
                    peak = std::max (peak, std::abs (expected - dry * x[ch]));
                    ASSERT_NEAR (output.getSample (ch, i), expected, 1.0e-4)
                        << "case " << c << (baseline ? " (baseline kernels)" : "") << ", channel " << ch << ", sample " << i;
                }
            }

            EXPECT_GT (peak, 0.1) << "case " << c << ": the echoes are heard";

            // The two kernels differ in the last bits only (the baseline ones round between
            // the two cuts, the wide ones go on in double).
            if (! baseline)
            {
                onWideKernels.makeCopyOf (output);
                continue;
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_NEAR (onWideKernels.getSample (ch, i), output.getSample (ch, i), 1.0e-5)
                        << "case " << c << ", channel " << ch << ", sample " << i;
        }
    }
}

TEST_F (DelayEffectsTest, BothSidesCutsTogetherFilterAsEachSideAloneThroughGlidesShortBlocksAndEchoesThatAreNotFinite)
{
    using namespace stereo_delay_reference;

    // Each side's cuts taken together with the other side's (where no cut glides, the wide
    // kernels hold their memory in a recursion of their own and hand it back when a corner
    // moves) and the same cuts each on their own, in blocks of every length around the
    // steps of four: the outputs agree but for the rounding between the sections. Corners
    // move on one side or both, glide and settle again; an infinite or not-a-number echo
    // drops the rest of its side's block on both and leaves the other side as it was.
    struct Move { int at; float lowCut[2], highCut[2]; };
    struct Case { double rate; float lowCut[2], highCut[2]; Move moves[2]; int infiniteAt, notANumberAt; };
    const Case cases[] =
    {
        { 44100.0, { 20.0f, 20.0f }, { 20000.0f, 20000.0f }, { { 5003, { 20.0f, 300.0f }, { 20000.0f, 20000.0f } },
                                                               { 9001, { 150.0f, 300.0f }, { 6000.0f, 9000.0f } } }, 14011, 17777 },
        { 48000.0, { 200.0f, 40.0f }, { 3000.0f, 19000.0f }, { { 2048, { 40.0f, 40.0f }, { 19000.0f, 800.0f } },
                                                               { 2600, { 1000.0f, 40.0f }, { 1200.0f, 800.0f } } }, 12000, 12001 },
        { 96000.0, { 5000.0f, 20.0f }, { 15000.0f, 20000.0f }, { { 777, { 20.0f, 20.0f }, { 20000.0f, 20000.0f } },
                                                                 { 16000, { 20.0f, 20.0f }, { 500.0f, 20000.0f } } }, 3000, 19000 },
    };

    for (size_t c = 0; c < std::size (cases); ++c)
    {
        const auto& k = cases[c];
        DelayCutFilters together[2], alone[2];

        for (int side = 0; side < 2; ++side)
        {
            together[side].set (k.rate, k.lowCut[side], k.highCut[side]);
            alone[side].set (k.rate, k.lowCut[side], k.highCut[side]);
        }

        const int n = 20000;
        auto a = noiseAndSine (n, (int) c + 7);
        a.setSample (0, k.infiniteAt, std::numeric_limits<float>::infinity());
        a.setSample (1, k.notANumberAt, std::numeric_limits<float>::quiet_NaN());
        auto b = a;
        int droppedFrom[2] = { n, n };

        for (int start = 0, block = 0, move = 0; start < n; ++block)
        {
            const int length = juce::jmin (blockLengths[block % std::size (blockLengths)], n - start);

            if (move < 2 && start >= k.moves[move].at)
            {
                for (int side = 0; side < 2; ++side)
                {
                    together[side].set (k.rate, k.moves[move].lowCut[side], k.moves[move].highCut[side]);
                    alone[side].set (k.rate, k.moves[move].lowCut[side], k.moves[move].highCut[side]);
                }

                ++move;
            }

            for (int side = 0; side < 2; ++side)
                if (const int bad = side == 0 ? k.infiniteAt : k.notANumberAt; start <= bad && bad < start + length)
                    droppedFrom[side] = bad;

            DelayCutFilters::process (together[0], a.getWritePointer (0, start), together[1], a.getWritePointer (1, start), length);

            for (int side = 0; side < 2; ++side)
                alone[side].process (b.getWritePointer (side, start), length);

            for (int side = 0; side < 2; ++side)
                for (int i = start; i < start + length; ++i)
                {
                    const bool dropped = droppedFrom[side] <= i && i < start + length && droppedFrom[side] >= start;
                    ASSERT_TRUE (std::isfinite (a.getSample (side, i))) << "case " << c << ", side " << side << ", sample " << i;

                    if (dropped)
                    {
                        ASSERT_EQ (a.getSample (side, i), 0.0f) << "case " << c << ", side " << side << ", sample " << i;
                        ASSERT_EQ (b.getSample (side, i), 0.0f) << "case " << c << ", side " << side << ", sample " << i;
                    }
                    else
                    {
                        ASSERT_NEAR (a.getSample (side, i), b.getSample (side, i), 1.0e-5)
                            << "case " << c << ", side " << side << ", sample " << i;
                    }
                }

            start += length;
        }

        // The sides start again from rest after the blocks they dropped, and sound.
        for (int side = 0; side < 2; ++side)
            EXPECT_GT (a.getMagnitude (side, juce::jmin (droppedFrom[side] + 1000, n - 600), 500), 0.01f) << "case " << c << ", side " << side;
    }
}

TEST_F (DelayEffectsTest, AnInputSampleThatIsNotFiniteIsHeardAsAZeroOnEveryPathOfTheStereoDelay)
{
    using namespace stereo_delay_reference;

    // Not-a-number and infinite input samples, alone and in runs, on both channels and at
    // the ends of blocks and of the steps of four and eight, against the same input with 0
    // in their place: the same output to the bit, whether the lines read the channels
    // themselves and hold (the defaults), take a made source or an input gain, or glide;
    // and where both lines read the right channel, which holds only finite samples, while
    // the left one's go to the output alone.
    struct Case { const char* name; float inputDecibels, leftSource; bool gliding, leftOnly = false; };
    const Case cases[] = { { "defaults", 0.0f, 1.0f, false }, { "input gain", -6.0f, 1.0f, false },
                           { "made source", 0.0f, 3.0f, false }, { "gliding", 0.0f, 1.0f, true },
                           { "both lines from the right", 0.0f, 2.0f, false, true } };
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    for (const auto& k : cases)
    {
        StereoDelayAudioProcessor fx, reference;

        for (auto* p : { &fx, &reference })
        {
            set (*p, "input", k.inputDecibels);
            set (*p, "lsource", k.leftSource);
            set (*p, "ldelayms", 3.0f);
            set (*p, "rdelayms", 41.0f);
            set (*p, "delaysync", 0.0f);
            p->prepareToPlay (44100.0, 4099);
        }

        const int n = 30000;
        auto signal = noiseAndSine (n, 11), cleaned = signal;
        int placed = 0;

        for (int at : { 0, 7, 8, 509, 510, 511, 600, 1020, 4100, 9000, 9001, 9002, 9003, 17001, 25555 })
            for (int ch = 0; ch < (k.leftOnly ? 1 : 2); ++ch)
            {
                signal.setSample (ch, at + 3 * ch, bad[placed++ % std::size (bad)]);
                cleaned.setSample (ch, at + 3 * ch, 0.0f);
            }

        juce::MidiBuffer midi;

        for (int start = 0, b = 0; start < n; ++b)
        {
            const int length = juce::jmin (effectBlockLengths[b % std::size (effectBlockLengths)], n - start);

            if (k.gliding && b % 3 == 0)
                for (auto* p : { &fx, &reference })
                    set (*p, "lfeedback", b % 2 == 0 ? 45.0f : 30.0f);

            for (auto [p, source] : { std::pair { &fx, &signal }, { &reference, &cleaned } })
            {
                float* channels[] = { source->getWritePointer (0, start), source->getWritePointer (1, start) };
                juce::AudioBuffer<float> block (channels, 2, length);
                p->processBlock (block, midi);
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = start; i < start + length; ++i)
                    ASSERT_EQ (signal.getSample (ch, i), cleaned.getSample (ch, i)) << k.name << ", channel " << ch << ", sample " << i;

            start += length;
        }
    }
}

TEST_F (DelayEffectsTest, APreparedLineIsSilentAtEveryTapWhateverWasWrittenBeforeAndWhetherItKeepsItsLength)
{
    // A line written part of the way, to its end, or round it more than once (sample by
    // sample or through the held lines' runs), then prepared again at its length or at
    // another: every tap reads 0, and so do the samples the line holds.
    struct Case { int written; bool held; float seconds; };
    const Case cases[] = { { 0, false, 0.5f }, { 7, false, 0.5f }, { 499, true, 0.5f }, { 500, false, 0.5f },
                           { 1234, true, 0.5f }, { 1234, false, 0.5f }, { 1234, true, 0.3f }, { 333, true, 0.7f } };

    for (const auto& k : cases)
    {
        InterpolatingDelayLine left, right;
        left.prepare (1000.0, 0.5f);
        right.prepare (1000.0, 0.5f);
        std::vector<float> feed ((size_t) k.written), wet ((size_t) k.written);

        for (int i = 0; i < k.written; ++i)
            feed[(size_t) i] = 0.25f + 0.001f * (float) i;

        if (k.held)
        {
            const auto tap = left.tapFor (0.02f);

            for (int start = 0; start < k.written; start += 61)
            {
                const int n = juce::jmin (61, k.written - start);
                runHeldLines (left, right, tap, tap, { 0.5f, 0.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f },
                              feed.data() + start, feed.data() + start, wet.data() + start, wet.data() + start, n);
            }
        }
        else
        {
            for (float x : feed)
            {
                left.write (x);
                right.write (x);
            }
        }

        for (auto* line : { &left, &right })
        {
            line->prepare (1000.0, k.seconds);
            const auto label = juce::String (k.written) + (k.held ? " held" : "") + " samples, " + juce::String (k.seconds) + " s";
            ASSERT_EQ (line->length, (int) std::ceil (k.seconds * 1000.0f)) << label;
            ASSERT_EQ (line->writePosition, 0) << label;

            for (int i = 0; i < line->length; ++i)
                ASSERT_EQ (line->samples[(size_t) i], 0.0f) << label << ", sample " << i;

            for (int back = 1; back < line->length; ++back)
                ASSERT_EQ (line->read (InterpolatingDelayLine::Tap { back, 0.5f }), 0.0f) << label << ", tap " << back;
        }
    }
}

TEST_F (DelayEffectsTest, TheCutsWithTheMixGiveTheCutsAndThenTheMixToTheBitThroughGlidesAndSamplesThatAreNotFinite)
{
    onEachHeldKernelForm ([&]
    {
        using namespace stereo_delay_reference;

        // The cuts with the mix of their echoes into the dry signal (where the levels hold, a
        // piece at a time behind the cuts) against the cuts and then the mix, in long blocks
        // and blocks around the steps of eight: the same to the bit. An infinite or not-a-number
        // echo, or echoes so loud that the cuts' output passes the float range, silence the rest
        // of their side's block; dry samples that are not finite count as 0 where the dry signal
        // is not known to be finite.
        constexpr float loud = std::numeric_limits<float>::max();
        struct Case { double rate, glideSeconds; float dry, wet; bool dryIsFinite; int infiniteEchoAt, notANumberEchoAt, loudEchoesAt, badDryAt[2]; };
        const Case cases[] =
        {
            { 44100.0, 0.0, 0.7f, 0.3f, true, -1, -1, -1, { -1, -1 } },
            { 48000.0, 0.0, 0.7f, 0.3f, true, 6000, 13001, -1, { -1, -1 } },
            { 44100.0, 0.0, 0.5f, 0.5f, false, -1, -1, 9000, { 70, 20500 } },
            { 96000.0, 0.05, 0.2f, 0.9f, false, 16390, 8, -1, { 4100, -1 } },
        };
        constexpr int lengths[] = { 16384, 509, 64, 4099, 8, 1, 3000, 12 };

        for (size_t c = 0; c < std::size (cases); ++c)
        {
            const auto& k = cases[c];
            // The defaults' corners, where the cuts take their steps of eight; the dry and wet
            // levels of the mixing path and of the other, each gliding from 0.
            DelayCutFilters mixing[2], alone[2];
            LinearRampedValue levels[2][2];

            for (int side = 0; side < 2; ++side)
            {
                mixing[side].set (k.rate, 20.0, 20000.0);
                alone[side].set (k.rate, 20.0, 20000.0);
            }

            for (auto& path : levels)
                for (int v = 0; v < 2; ++v)
                {
                    path[v].reset (k.rate, k.glideSeconds);
                    path[v].setTargetValue (v == 0 ? k.dry : k.wet);
                }

            const int n = 30000;
            auto echoes = noiseAndSine (n, (int) c + 3), dry = noiseAndSine (n, (int) c + 30);

            if (k.infiniteEchoAt >= 0)    echoes.setSample (0, k.infiniteEchoAt, std::numeric_limits<float>::infinity());
            if (k.notANumberEchoAt >= 0)  echoes.setSample (1, k.notANumberEchoAt, std::numeric_limits<float>::quiet_NaN());
            if (k.loudEchoesAt >= 0)      for (int i = 0; i < 40; ++i) echoes.setSample (0, k.loudEchoesAt + i, loud);
            if (k.badDryAt[0] >= 0)       dry.setSample (0, k.badDryAt[0], std::numeric_limits<float>::infinity());
            if (k.badDryAt[1] >= 0)       dry.setSample (1, k.badDryAt[1], std::numeric_limits<float>::quiet_NaN());

            auto echoesAlone = echoes, dryAlone = dry;

            for (int start = 0, block = 0; start < n; ++block)
            {
                const int length = juce::jmin (lengths[block % std::size (lengths)], n - start);
                DelayCutFilters::processThenMix (mixing[0], echoes.getWritePointer (0, start), mixing[1], echoes.getWritePointer (1, start),
                                                 length, dry.getWritePointer (0, start), dry.getWritePointer (1, start),
                                                 levels[0][0], levels[0][1], k.dryIsFinite);

                DelayCutFilters::process (alone[0], echoesAlone.getWritePointer (0, start), alone[1], echoesAlone.getWritePointer (1, start), length);

                if (! k.dryIsFinite)
                    for (int side = 0; side < 2; ++side)
                        flushNonFinite (dryAlone.getWritePointer (side, start), length);

                mixDryAndWet (dryAlone.getWritePointer (0, start), dryAlone.getWritePointer (1, start), echoesAlone.getReadPointer (0, start),
                              echoesAlone.getReadPointer (1, start), length, levels[1][0], levels[1][1]);

                for (int side = 0; side < 2; ++side)
                    for (int i = start; i < start + length; ++i)
                    {
                        ASSERT_TRUE (std::isfinite (dry.getSample (side, i))) << "case " << c << ", side " << side << ", sample " << i;
                        ASSERT_EQ (dry.getSample (side, i), dryAlone.getSample (side, i)) << "case " << c << ", side " << side << ", sample " << i;
                    }

                start += length;
            }
        }
    });
}

TEST_F (DelayEffectsTest, BothSidesCutsKeepToTheirDifferenceEquationsOverLongBlocksOfSlowAndLoudEchoesAndCarryOnAsTheSectionsWhenACornerMoves)
{
    onEachHeldKernelForm ([&]
    {
        using namespace stereo_delay_reference;

        // Long blocks (the render's 16384 samples among them) of echoes that lean on the low
        // cut's memory: a slow sine and a constant part under the noise, up to a level far
        // above 1. Both sides together keep to the two cuts' difference equations in double,
        // block after block, within the floats' rounding (relative to the level);
        // once a corner moves, they go on as each side's sections on their own do. The sides'
        // corners are the same in some cases and differ in others; both corners lie low on one
        // side, where any recursion of the two cuts as one is at its most sensitive.
        struct Case { double rate; float lowCut[2], highCut[2]; float level, constant; float movedLowCut, movedHighCut; };
        const Case cases[] =
        {
            { 48000.0, { 20.0f, 20.0f }, { 20000.0f, 20000.0f }, 1.0f, 0.5f, 300.0f, 20000.0f },
            { 44100.0, { 20.0f, 20.0f }, { 20000.0f, 20000.0f }, 3.0e4f, -0.2f, 20.0f, 8000.0f },
            { 96000.0, { 20.0f, 45.0f }, { 200.0f, 30000.0f }, 1.0f, 1.0f, 2000.0f, 2500.0f },
            { 8000.0, { 20.0f, 1000.0f }, { 3900.0f, 1200.0f }, 10.0f, 0.0f, 20.0f, 3900.0f },
            { 192000.0, { 20.0f, 20.0f }, { 20000.0f, 20000.0f }, 1.0f, 1.0f, 20.0f, 150.0f },
        };
        const int lengths[] = { 16384, 8, 9, 15, 4096, 1, 3000, 16384, 12 };
        const int n = 70000, movedAt = 16384 + 8 + 9 + 15 + 4096 + 1 + 3000 + 16384 + 12 + 16384;

        for (size_t c = 0; c < std::size (cases); ++c)
        {
            const auto& k = cases[c];
            DelayCutFilters together[2], alone[2];
            Cuts reference[2];

            for (int side = 0; side < 2; ++side)
            {
                together[side].set (k.rate, k.lowCut[side], k.highCut[side]);
                alone[side].set (k.rate, k.lowCut[side], k.highCut[side]);
                reference[side].low = cutSection (true, k.rate, k.highCut[side]);
                reference[side].high = cutSection (false, k.rate, k.lowCut[side]);
            }

            juce::AudioBuffer<float> a (2, n);
            juce::Random random ((int) c + 11);

            for (int side = 0; side < 2; ++side)
                for (int i = 0; i < n; ++i)
                    a.setSample (side, i, k.level * (0.3f * (random.nextFloat() - 0.5f) + k.constant
                                                       + 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * (3.0 + side) * i / k.rate)));

            auto b = a;
            std::vector<double> expected[2];

            for (int side = 0; side < 2; ++side)
                for (int i = 0; i < movedAt; ++i)
                    expected[side].push_back (reference[side].process (a.getSample (side, i)));

            // Held cuts run in double and round to float at their outputs alone, so that the
            // equations in double leave the floats' own rounding; the sections on their own
            // also round between the two cuts.
            const float toEquations = 3.0e-7f * juce::jmax (1.0f, k.level), toSections = 1.0e-5f * juce::jmax (1.0f, k.level);
            float largest = 0.0f;

            for (int start = 0, block = 0; start < n; ++block)
            {
                const int length = juce::jmin (lengths[block % std::size (lengths)], n - start);

                if (start == movedAt)
                    for (auto* cuts : { &together[0], &together[1], &alone[0], &alone[1] })
                        cuts->set (k.rate, k.movedLowCut, k.movedHighCut);

                DelayCutFilters::process (together[0], a.getWritePointer (0, start), together[1], a.getWritePointer (1, start), length);

                for (int side = 0; side < 2; ++side)
                {
                    alone[side].process (b.getWritePointer (side, start), length);

                    for (int i = start; i < start + length; ++i)
                    {
                        if (i < movedAt)
                        {
                            ASSERT_NEAR (a.getSample (side, i), expected[side][(size_t) i], toEquations)
                                << "case " << c << ", side " << side << ", sample " << i;
                            largest = juce::jmax (largest, std::abs (a.getSample (side, i)));
                        }

                        ASSERT_NEAR (a.getSample (side, i), b.getSample (side, i), toSections)
                            << "case " << c << ", side " << side << ", sample " << i;
                    }
                }

                start += length;
            }

            EXPECT_GT (largest, 0.05f * k.level) << "case " << c << ": the echoes pass the cuts";
        }
    });
}

TEST_F (DelayEffectsTest, BothSidesCutsKeepToTheirDifferenceEquationsWhereAnEchoThatIsNotFiniteFallsAtTheSeamsOfTheirPieces)
{
    onEachHeldKernelForm ([&]
    {
        using namespace stereo_delay_reference;

        // Held cuts take a block's echoes eight samples a step and 64 samples a piece (and
        // formerly went 128 samples a piece, four samples a step). An echo that is not
        // finite on one side, at either side of such a seam, four samples before one, near a
        // block's end or in a short block, silences its side from that sample to the block's
        // end; before it, and on the other side throughout, both sides keep to the two cuts'
        // difference equations in double within the floats' rounding, and after the silence
        // the side starts again from rest (its equations restarted). The equations in double
        // round far below a float's step, so the floats' own rounding (3e-7 of the level, as
        // over long blocks) bounds the difference.
        struct Case { int length, badAt, badSide; float bad; };
        const Case cases[] =
        {
            { 512, 127, 0, std::numeric_limits<float>::infinity() },     // the first piece's last sample
            { 512, 128, 1, std::numeric_limits<float>::quiet_NaN() },    // the second piece's first
            { 512, 124, 1, -std::numeric_limits<float>::infinity() },    // four before the seam: the next piece's first sums
            { 512, 255, 0, std::numeric_limits<float>::quiet_NaN() },    // the second piece's last
            { 512, 256, 0, std::numeric_limits<float>::infinity() },     // the third piece's first
            { 440, 390, 1, std::numeric_limits<float>::infinity() },     // a last piece of 56
            { 440, 430, 0, std::numeric_limits<float>::quiet_NaN() },    // its end
            { 120, 60, 1, std::numeric_limits<float>::quiet_NaN() },     // a block of one piece
        };
        const double rate = 48000.0;
        const float lowCut[2] = { 20.0f, 35.0f }, highCut[2] = { 20000.0f, 12000.0f };

        for (size_t c = 0; c < std::size (cases); ++c)
        {
            const auto& k = cases[c];
            DelayCutFilters cuts[2];
            Cuts reference[2];

            for (int side = 0; side < 2; ++side)
            {
                cuts[side].set (rate, lowCut[side], highCut[side]);
                reference[side].low = cutSection (true, rate, highCut[side]);
                reference[side].high = cutSection (false, rate, lowCut[side]);
            }

            // Two blocks before the one with the bad echo and one after it.
            const int n = 4 * k.length, badAt = 2 * k.length + k.badAt;
            auto a = noiseAndSine (n, (int) c + 31);
            auto input = a;
            a.setSample (k.badSide, badAt, k.bad);

            for (int start = 0; start < n; start += k.length)
                DelayCutFilters::process (cuts[0], a.getWritePointer (0, start), cuts[1], a.getWritePointer (1, start), k.length);

            for (int side = 0; side < 2; ++side)
                for (int i = 0; i < n; ++i)
                {
                    const bool silenced = side == k.badSide && i >= badAt && i < 3 * k.length;

                    if (side == k.badSide && i == 3 * k.length)
                        reference[side] = Cuts { reference[side].low, reference[side].high };

                    const float expected = silenced ? 0.0f : (float) reference[side].process (input.getSample (side, i));
                    ASSERT_NEAR (a.getSample (side, i), expected, silenced ? 0.0f : 3.0e-7f)
                        << "case " << c << ", side " << side << ", sample " << i;
                }
        }
    });
}

TEST_F (DelayEffectsTest, BothSidesHeldCutsStayWithinAHundredAndTwentyDecibelsOfTheSectionsInDoubleAtEveryCornerAndRate)
{
    onEachHeldKernelForm ([&]
    {
        using namespace stereo_delay_reference;

        // Held cuts run as one recursion in double where its rounding allows it, and as the
        // sections where both corners lie so low against the rate that it would not. Against the two sections' difference equations in
        // long double, over full-scale echoes that lean on every part of the cuts' memory
        // (noise, a sine just above the low cut, a step that holds for a third of a second
        // and one that drops back), block after block of the lengths a render and a device
        // give, the difference stays below 1e-6 of full scale (-120 dB), the least step of a
        // 20-bit output and far below anything heard through an echo. The recursion's
        // rounding grows as its denominators' product at 0 Hz shrinks (both corners lower
        // against the rate), and float's would pass that at the defaults' 20 Hz. Echoes
        // scaled near the top of the float range keep to the sections at their own scale, none
        // of them taken for one that is not finite although a block's outputs sum past the
        // range.
        struct Case { double rate; float lowCut[2], highCut[2]; double scale = 1.0; };
        const Case cases[] =
        {
            { 48000.0, { 20.0f, 20.0f }, { 20000.0f, 20000.0f } },       // the defaults
            { 44100.0, { 20.0f, 20.0f }, { 20000.0f, 20000.0f } },
            { 48000.0, { 20.0f, 20.0f }, { 1000.0f, 1100.0f } },         // a low high cut the recursion still takes
            { 192000.0, { 20.0f, 20.0f }, { 20000.0f, 20000.0f } },      // the lowest corner against the rate
            { 48000.0, { 20000.0f, 20.0f }, { 20.0f, 20.0f } },          // both cuts at their far limits, both low
            { 192000.0, { 20000.0f, 20.0f }, { 20000.0f, 20.0f } },      // both high; a low-pass at 20 Hz
            { 8000.0, { 20.0f, 3000.0f }, { 20000.0f, 3900.0f } },       // corners past the Nyquist frequency, kept below it
            { 96000.0, { 20.0f, 440.0f }, { 20.5f, 450.0f } },           // a narrow band
            { 96000.0, { 20.0f, 20.0f }, { 20.0f, 19000.0f } },          // both corners low at a high rate
            { 48000.0, { 20.0f, 20.0f }, { 20000.0f, 20000.0f }, 1.0e37 },   // the defaults, echoes of some 1e37
        };
        constexpr int lengths[] = { 16384, 512, 4, 1, 509, 128, 7, 4099 };

        for (size_t c = 0; c < std::size (cases); ++c)
        {
            const auto& k = cases[c];
            DelayCutFilters cuts[2];
            Cuts reference[2];

            for (int side = 0; side < 2; ++side)
            {
                cuts[side].set (k.rate, k.lowCut[side], k.highCut[side]);
                const double highest = 0.49 * k.rate;
                reference[side].low = cutSection (true, k.rate, juce::jmin ((double) k.highCut[side], highest));
                reference[side].high = cutSection (false, k.rate, juce::jmin ((double) k.lowCut[side], highest));
            }

            const int n = (int) (1.5 * k.rate);
            juce::AudioBuffer<float> a (2, n);
            juce::Random random ((int) c + 41);

            for (int side = 0; side < 2; ++side)
                for (int i = 0; i < n; ++i)
                {
                    const double t = i / k.rate;
                    const float step = t < 0.2 ? 0.0f : (t < 0.533 ? 0.5f : -0.2f);
                    a.setSample (side, i, (float) (k.scale * (step + 0.25f * (random.nextFloat() - 0.5f)
                                                              + 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * (23.0 + 7.0 * side) * t))));
                }

            const auto input = a;
            double worst = 0.0, largest = 0.0;

            for (int start = 0, block = 0; start < n; ++block)
            {
                const int length = juce::jmin (lengths[block % std::size (lengths)], n - start);
                DelayCutFilters::process (cuts[0], a.getWritePointer (0, start), cuts[1], a.getWritePointer (1, start), length);
                start += length;
            }

            for (int side = 0; side < 2; ++side)
                for (int i = 0; i < n; ++i)
                {
                    const double expected = reference[side].process (input.getSample (side, i));
                    worst = std::max (worst, std::abs (a.getSample (side, i) - expected));
                    largest = std::max (largest, std::abs (expected));
                }

            EXPECT_LT (worst, 1.0e-6 * k.scale) << "case " << c;
            EXPECT_GT (largest, 1.0e-3 * k.scale) << "case " << c << ": something passes the cuts";
        }
    });
}

TEST_F (DelayEffectsTest, HeldCutsComeToRestAfterTheEchoesStopAndSoundAgainFromRestWhenTheyReturn)
{
    onEachHeldKernelForm ([&]
    {
        using namespace stereo_delay_reference;

        // Half a second of echoes, then silence, through held cuts at the defaults in blocks of
        // a device's lengths: the echoes' tails die away without ever passing through the
        // denormal range (slow on most processors) and come to rest below 1e-9 (the sections'
        // alternating offset of 1e-10 keeps them off exact zeros), where they stay; echoes
        // that come back are heard as from rest.
        for (const double rate : { 44100.0, 48000.0 })
        {
            DelayCutFilters cuts[2];

            for (auto& c : cuts)
                c.set (rate, 20.0, 20000.0);

            const int n = (int) (4.0 * rate), echoesEnd = (int) (0.5 * rate), backAt = (int) (3.5 * rate);
            auto a = noiseAndSine (n, 5);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = echoesEnd; i < backAt; ++i)
                    a.setSample (ch, i, 0.0f);

            const auto input = a;
            Cuts fromRest[2];

            for (int side = 0; side < 2; ++side)
            {
                fromRest[side].low = cutSection (true, rate, 20000.0);
                fromRest[side].high = cutSection (false, rate, 20.0);
            }

            for (int start = 0, block = 0; start < n; ++block)
            {
                const int length = juce::jmin (blockLengths[block % std::size (blockLengths)], n - start);
                DelayCutFilters::process (cuts[0], a.getWritePointer (0, start), cuts[1], a.getWritePointer (1, start), length);
                start += length;
            }

            for (int side = 0; side < 2; ++side)
            {
                int lastSound = -1;

                for (int i = 0; i < backAt; ++i)
                {
                    const float y = std::abs (a.getSample (side, i));
                    ASSERT_TRUE (y == 0.0f || y >= std::numeric_limits<float>::min()) << "rate " << rate << ", side " << side << ", sample " << i;

                    if (y > 1.0e-9f)
                        lastSound = i;
                }

                EXPECT_GT (lastSound, echoesEnd) << "rate " << rate << ", side " << side << ": the tail rings on";
                EXPECT_LT (lastSound, backAt - (int) (0.5 * rate)) << "rate " << rate << ", side " << side << ": the tail comes to rest";

                for (int i = backAt; i < n; ++i)
                    ASSERT_NEAR (a.getSample (side, i), fromRest[side].process (input.getSample (side, i)), 1.0e-6)
                        << "rate " << rate << ", side " << side << ", sample " << i;
            }
        }
    });
}

TEST_F (DelayEffectsTest, GlidingTimesAndCutsMoveTheEchoesWithoutASingleStepLargerThanTheSignalsOwn)
{
    // A sine through the left line alone, the echo only. Its largest step from one sample
    // to the next is 2 sin (pi f / rate) of its level: a time that glides slowly bends the
    // pitch by a few per cent at most, and cuts that glide near the sine change its level
    // and phase only smoothly. A glide taken in steps (a time or a corner that holds over
    // a block or a few dozen samples and then jumps) shows as a larger step. (A high cut
    // that rises fast from just above the sine lifts its level for a moment by more than
    // that: the sections' memory lags the new corner. Not among these cases.)
    struct Case { const char* what; const char* id; float from, to, frequency; };
    const Case cases[] =
    {
        { "time longer", "ldelayms", 100.0f, 104.0f, 700.0f },
        { "time shorter", "ldelayms", 40.0f, 37.5f, 1500.0f },
        { "high cut falling", "lhighcut", 20000.0f, 1500.0f, 300.0f },
        { "high cut rising", "lhighcut", 2500.0f, 12000.0f, 400.0f },
        { "low cut rising towards the sine", "llowcut", 20.0f, 400.0f, 600.0f },
        { "low cut rising below the sine", "llowcut", 20.0f, 1000.0f, 1500.0f },
    };

    constexpr double rate = 44100.0;
    constexpr float level = 0.5f;

    for (const auto& c : cases)
    {
        StereoDelayAudioProcessor fx;
        set (fx, "delaysync", 0.0f);
        set (fx, "ldelayms", 20.0f);
        set (fx, "lfeedback", 0.0f);
        set (fx, "rsource", 0.0f);
        set (fx, "dry", 0.0f);
        set (fx, "wet", 100.0f);
        set (fx, c.id, c.from);
        fx.prepareToPlay (rate, 512);

        const int n = 44100;
        juce::AudioBuffer<float> signal (2, n);
        signal.clear();

        // The sine starts at its zero crossing one block in, after the sources' fade.
        for (int i = 512; i < n; ++i)
            signal.setSample (0, i, level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * c.frequency * (i - 512) / rate));

        // The glide starts 0.3 s in, once the echo has settled, inside a block.
        const int glideAt = 13230 + 77;
        juce::MidiBuffer midi;
        float largestStep = 0.0f, settledStep = 0.0f;

        for (int start = 0; start < n;)
        {
            const int length = start < glideAt && glideAt < start + 512 ? glideAt - start : juce::jmin (512, n - start);
            float* channels[] = { signal.getWritePointer (0, start), signal.getWritePointer (1, start) };
            juce::AudioBuffer<float> block (channels, 2, length);

            if (start == glideAt)
                set (fx, c.id, c.to);

            fx.processBlock (block, midi);
            start += length;
        }

        for (int i = glideAt - 4410; i < n; ++i)
        {
            const float step = std::abs (signal.getSample (0, i) - signal.getSample (0, i - 1));
            largestStep = std::max (largestStep, step);

            if (i < glideAt)
                settledStep = std::max (settledStep, step);
        }

        const float own = 2.0f * level * (float) std::sin (juce::MathConstants<double>::pi * c.frequency / rate);
        EXPECT_GT (settledStep, 0.5f * own) << c.what << ": the echo sounds before the glide";
        EXPECT_LT (largestStep, 1.05f * own) << c.what;
    }
}

TEST_F (DelayEffectsTest, TheHalfCosineGlideFillsBlocksAsItStepsAndItsSineIsTheNearestFloat)
{
    // Over the glide's whole range of angles (a little past each end): within half a
    // float's last place of the sine in double.
    constexpr int points = 200000;

    for (int i = 0; i <= points; ++i)
    {
        const float x = (float) (-1.5707965 + 3.141593 * i / points);
        const double exact = std::sin ((double) x);
        const float nearest = (float) exact;
        const double halfPlace = 0.5 * (std::nextafter (std::abs (nearest), 2.0f) - std::abs (nearest));
        ASSERT_LE (std::abs ((double) CosineRampedValue::halfTurnSine (x) - exact), halfPlace * (1.0 + 1.0e-6)) << x;
    }

    // Blocks of any length give the values one step at a time gives, through a change of
    // target in the middle of a glide and past its end.
    CosineRampedValue stepped, filled;

    for (auto* v : { &stepped, &filled })
    {
        v->reset (48000.0, 0.01);
        v->setTargetValue (0.25f);
    }

    std::vector<float> block (700);
    int taken = 0;

    for (int length : { 1, 7, 64, 3, 200, 130, 700, 5, 300 })
    {
        if (taken > 250 && taken < 330)
            for (auto* v : { &stepped, &filled })
                v->setTargetValue (-0.5f);

        filled.fill (block.data(), length);

        for (int i = 0; i < length; ++i)
            ASSERT_EQ (block[(size_t) i], stepped.getNextValue()) << "sample " << taken + i;

        taken += length;
    }

    EXPECT_FALSE (filled.isRamping());
    EXPECT_EQ (block[0], -0.5f);
}

// At the lower sample rates the default high cut (20 kHz) lies at or above the Nyquist
// frequency; the cuts must still settle after an impulse and pass a tone well below their
// corners, and where the corners fit the rate they are the designs asked for.
TEST_F (DelayEffectsTest, TheSineOfATurnIsTheLibrarysInEveryQuarterAndRoundsToTheSameFloat)
{
    // The tape delay's wow and flutter: sin (2 pi p) for phases from 0 to 1, brought into
    // the quarter turns around 0 and a half turn. At the quarters' edges and inside them
    // it is std::sin's to double precision, and the same float once rounded; only right by
    // the crossings of 0, where the library's own 2 pi p is off by its last bit, can the
    // floats differ by as much.
    std::vector<double> phases = { 0.0, 1.0e-12, 0.1, 0.2499999999, 0.25, 0.2500000001, 0.4, 0.5, 0.6,
                                   0.7499999999, 0.75, 0.7500000001, 0.9, 1.0 - 1.0e-12 };
    juce::Random random (7);

    for (int i = 0; i < 100000; ++i)
        phases.push_back (random.nextDouble());

    for (const double p : phases)
    {
        const double library = std::sin (juce::MathConstants<double>::twoPi * p);
        ASSERT_NEAR (CosineRampedValue::sineOfTurn (p), library, 2.0e-15) << p;
        const float rounded = (float) CosineRampedValue::sineOfTurn (p);

        if (std::abs (library) > 1.0e-6)
            ASSERT_EQ (rounded, (float) library) << p;
        else
            ASSERT_NEAR (rounded, (float) library, 2.0e-15) << p;
    }
}

TEST_F (DelayEffectsTest, CutsWhoseCornerLiesPastTheNyquistFrequencyStayStableAndPassWhatLiesBelowIt)
{
    struct Case { double rate, lowCut, highCut; };

    for (auto c : { Case { 16000.0, 20.0, 20000.0 }, Case { 22050.0, 20.0, 20000.0 }, Case { 32000.0, 20.0, 20000.0 },
                    Case { 40000.0, 20.0, 20000.0 }, Case { 32000.0, 30000.0, 20000.0 }, Case { 44100.0, 20.0, 20000.0 } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, cuts " + juce::String (c.lowCut) + " and " + juce::String (c.highCut));

        // The impulse response dies away and stays finite.
        {
            DelayCutFilters cuts;
            cuts.set (c.rate, c.lowCut, c.highCut);
            std::vector<float> x (20000, 0.0f);
            x[0] = 1.0f;
            cuts.process (x.data(), (int) x.size());

            double tail = 0.0;

            for (size_t i = 0; i < x.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (x[i])) << "at sample " << i;
                ASSERT_LT (std::abs (x[i]), 4.0f) << "at sample " << i;

                if (i >= x.size() - 1000)
                    tail += (double) x[i] * x[i];
            }

            EXPECT_LT (tail, 1.0e-12);
        }

        // A 1 kHz tone (between the corners, where the low cut is below it) keeps its level
        // within 0.5 dB once settled.
        if (c.lowCut < 1000.0)
        {
            DelayCutFilters cuts;
            cuts.set (c.rate, c.lowCut, c.highCut);
            std::vector<float> x (16000);

            for (size_t i = 0; i < x.size(); ++i)
                x[i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) i / c.rate);

            cuts.process (x.data(), (int) x.size());
            float peak = 0.0f;

            for (size_t i = x.size() / 2; i < x.size(); ++i)
                peak = std::max (peak, std::abs (x[i]));

            EXPECT_NEAR (juce::Decibels::gainToDecibels (peak), 0.0f, 0.5f);
        }
    }
}
