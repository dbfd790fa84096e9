// The time-stretcher front end: mode names and the stored option text, which modes make
// a stretcher, the limits of the stretch ratio and pitch factor, and what the stretched
// audio sounds like: pitch kept while the duration changes, pitch doubled an octave up,
// output in time with the ratio, no gaps, the tail after the end, and the FIFO form that
// must not lose a block when the output FIFO is full.

#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/timestretch/quorvelle_TimeStretch.h>
#include <quorvelle_engine/timestretch/quorvelle_RubberBandStretcher.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioFifo.h>

#include <rubberband/RubberBandStretcher.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    using Options = TimeStretcher::ElastiqueProOptions;
    constexpr double stretchTestRate = 44100.0;

    Options makeOptions (bool midSide, bool sync, bool formants, int length)
    {
        Options o;
        o.stereoMidSide = midSide;
        o.syncStretchAndPitch = sync;
        o.preserveFormants = formants;
        o.peakPitchLength = length;
        return o;
    }

    RubberBandStretcher& engineOf (TimeStretcher& ts)
    {
        auto* s = dynamic_cast<RubberBandStretcher*> (ts.getStretcher());
        EXPECT_NE (s, nullptr);
        return *s;
    }

    /** A source signal: silence before `start`, a sine of `frequency` from `start` to
        `end` (seconds), silence after.
    */
    struct Tone
    {
        double frequency = 440.0, start = 0.0, end = 1.0e9;

        float at (juce::int64 frame) const
        {
            const double t = (double) frame / stretchTestRate;
            return (t >= start && t < end) ? 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * t) : 0.0f;
        }
    };

    /** Runs a stretcher the way the engine's callers do: asks how much input the next
        block needs, supplies it, keeps every output block. Stops after `inputFrames` of
        input, then flushes `flushBlocks` blocks.
    */
    std::vector<float> stretch (TimeStretcher& ts, const Tone& tone, juce::int64 inputFrames, int flushBlocks = 0,
                                int* largestDemand = nullptr, juce::int64* consumed = nullptr)
    {
        const int block = ts.getSamplesPerBlock();
        std::vector<float> out, in ((size_t) ts.getMaxFramesNeeded() + 1), left ((size_t) block), right ((size_t) block);
        juce::int64 position = 0;

        for (int guard = 0; guard < 100000; ++guard)
        {
            const int need = ts.getFramesNeeded();
            EXPECT_GE (need, 0);
            EXPECT_LE (need, ts.getMaxFramesNeeded());

            if (largestDemand != nullptr)
                *largestDemand = std::max (*largestDemand, need);

            if (position + need > inputFrames)
                break;

            for (int i = 0; i < need; ++i)
                in[(size_t) i] = tone.at (position + i);

            const float* inputs[] = { in.data(), in.data(), nullptr };
            float* outputs[] = { left.data(), right.data(), nullptr };
            ts.processData (inputs, need, outputs);
            position += need;
            out.insert (out.end(), left.begin(), left.end());
        }

        if (consumed != nullptr)
            *consumed = position;

        for (int i = 0; i < flushBlocks; ++i)
        {
            float* outputs[] = { left.data(), right.data(), nullptr };
            ts.flush (outputs);
            out.insert (out.end(), left.begin(), left.end());
        }

        return out;
    }

    /** The frequency of a sine between two times of a signal, from its upward zero
        crossings (interpolated between samples).
    */
    double measureFrequency (const std::vector<float>& s, double from, double to)
    {
        const auto first = (size_t) (from * stretchTestRate), last = std::min (s.size() - 1, (size_t) (to * stretchTestRate));
        double firstCrossing = -1.0, lastCrossing = -1.0;
        int crossings = 0;

        for (size_t i = first; i < last; ++i)
        {
            if (s[i] <= 0.0f && s[i + 1] > 0.0f)
            {
                const double t = (double) i + (double) (-s[i] / (s[i + 1] - s[i]));

                if (firstCrossing < 0.0)
                    firstCrossing = t;

                lastCrossing = t;
                ++crossings;
            }
        }

        return crossings < 2 ? 0.0 : (crossings - 1) / ((lastCrossing - firstCrossing) / stretchTestRate);
    }

    /** The time of the first sample louder than the threshold, in seconds; -1 if none. */
    double firstLoud (const std::vector<float>& s, float threshold = 0.1f)
    {
        for (size_t i = 0; i < s.size(); ++i)
            if (std::abs (s[i]) > threshold)
                return (double) i / stretchTestRate;

        return -1.0;
    }

    /** The time just after the last sample louder than the threshold, in seconds. */
    double lastLoud (const std::vector<float>& s, float threshold = 0.1f)
    {
        for (size_t i = s.size(); i > 0; --i)
            if (std::abs (s[i - 1]) > threshold)
                return (double) i / stretchTestRate;

        return -1.0;
    }

    /** The longest run of near-silent samples between two times. */
    int longestQuietRun (const std::vector<float>& s, double from, double to)
    {
        int longest = 0, run = 0;

        for (size_t i = (size_t) (from * stretchTestRate); i < std::min (s.size(), (size_t) (to * stretchTestRate)); ++i)
        {
            run = std::abs (s[i]) < 0.01f ? run + 1 : 0;
            longest = std::max (longest, run);
        }

        return longest;
    }
}

//==============================================================================
TEST (TimeStretchTest, ModeNamesAndMenuOrder)
{
    for (int mode : { 0, 1, 3, 4, 10, 12, -1 })
        EXPECT_TRUE (TimeStretcher::getNameOfMode (mode).isEmpty()) << mode;

    EXPECT_EQ (TimeStretcher::getNameOfMode (5), "Melodyne");
    EXPECT_EQ (TimeStretcher::getNameOfMode (6), "Elastique (Pro)");
    EXPECT_EQ (TimeStretcher::getNameOfMode (9), "Elastique (Monophonic)");

    const juce::StringArray menuOrder { "Elastique (Pro)", "Elastique (Efficient)", "Elastique (Mobile)", "Elastique (Monophonic)" };

    // No Melodyne plug-in can be hosted here, so both lists are the four stretch modes.
    EXPECT_EQ (TimeStretcher::getPossibleModes (true), menuOrder);
    EXPECT_EQ (TimeStretcher::getPossibleModes (false), menuOrder);

    for (int i = 0; i < menuOrder.size(); ++i)
        EXPECT_EQ ((int) TimeStretcher::getModeFromName (menuOrder[i]), 6 + i);

    EXPECT_EQ (TimeStretcher::getModeFromName ("Melodyne"), TimeStretcher::disabled);
    EXPECT_EQ (TimeStretcher::getModeFromName ("Elastique"), TimeStretcher::disabled);
}

TEST (TimeStretchTest, OptionsTextForm)
{
    struct Case { const char* text; Options expected; };

    const Case cases[] = {
        { "1/1/0/1/128", makeOptions (true, false, true, 128) },
        { "1/0/1/0/8",   makeOptions (false, true, false, 8) },
        { "1/7/x/0/32z", makeOptions (true, false, false, 32) },   // integers read as atoi does
        { "1/1/0/1",     Options() },                              // four tokens
        { "1/1/0/1/8/9", Options() },                              // six tokens
        { "2/1/1/1/64",  Options() },                              // another version
        { "",            Options() },
        { "garbage",     Options() },
    };

    for (auto& c : cases)
    {
        const auto read = Options::fromString (c.text);
        EXPECT_EQ (read.stereoMidSide, c.expected.stereoMidSide) << c.text;
        EXPECT_EQ (read.syncStretchAndPitch, c.expected.syncStretchAndPitch) << c.text;
        EXPECT_EQ (read.preserveFormants, c.expected.preserveFormants) << c.text;
        EXPECT_EQ (read.peakPitchLength, c.expected.peakPitchLength) << c.text;
    }

    EXPECT_EQ (Options().toString(), "1/0/0/0/64");
    EXPECT_EQ (makeOptions (true, true, false, 512).toString(), "1/1/1/0/512");

    const auto o = makeOptions (false, true, true, 16);
    EXPECT_TRUE (Options::fromString (o.toString()) == o);
    EXPECT_TRUE (o != Options());
}

TEST (TimeStretchTest, CachedOptionsAreWrittenOnlyWhenTheyChange)
{
    juce::UndoManager undo;
    juce::ValueTree clip ("CLIP");
    juce::CachedValue<Options> cached (clip, "elastiqueOptions", &undo);

    struct Counter : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override   { ++changes; }
        int changes = 0;
    } counter;

    clip.addListener (&counter);
    const auto o = makeOptions (true, false, true, 128);

    cached.setValue (o, &undo);
    cached.setValue (o, &undo);
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (clip["elastiqueOptions"].toString(), "1/1/0/1/128");

    undo.beginNewTransaction();
    cached.setValue (makeOptions (true, false, true, 256), &undo);
    EXPECT_EQ (counter.changes, 2);

    undo.undo();
    EXPECT_EQ (clip["elastiqueOptions"].toString(), "1/1/0/1/128");
    EXPECT_EQ (cached.get().peakPitchLength, 128);
    clip.removeListener (&counter);
}

TEST (TimeStretchTest, WhichModesMakeAStretcher)
{
    for (int mode : { 0, 1, 4, 5 })
    {
        TimeStretcher ts;
        ts.initialise (stretchTestRate, 512, 2, (TimeStretcher::Mode) mode, {}, false);
        EXPECT_FALSE (ts.isInitialised()) << mode;
        EXPECT_EQ (ts.getFramesNeeded(), 0);
        EXPECT_EQ (ts.getMaxFramesNeeded(), 0);
        EXPECT_FALSE (ts.setSpeedAndPitch (1.0f, 0.0f));
    }

    for (int mode : { 6, 7, 8, 9 })
    {
        TimeStretcher ts;
        ts.initialise (stretchTestRate, 512, 2, (TimeStretcher::Mode) mode, {}, false);
        ASSERT_TRUE (ts.isInitialised()) << mode;
        EXPECT_GT (ts.getMaxFramesNeeded(), 512);
        EXPECT_TRUE (ts.setSpeedAndPitch (1.5f, 0.0f));
    }

    // A mode without a stretcher keeps the one made before, and the block size it makes.
    TimeStretcher ts;
    ts.initialise (stretchTestRate, 256, 2, TimeStretcher::elastiqueEfficient, {}, false);
    auto* first = ts.getStretcher();

    for (auto mode : { TimeStretcher::disabled, TimeStretcher::melodyne })
    {
        ts.initialise (stretchTestRate, 1024, 2, mode, {}, false);
        EXPECT_EQ (ts.getStretcher(), first);
        EXPECT_EQ (ts.getSamplesPerBlock(), 256);
    }
}

TEST (TimeStretchTest, RefusedEngineIsLoggedAndLeavesNoStretcher)
{
    struct Case { double sampleRate; int block, channels; };

    for (auto c : { Case { 1000.0, 512, 2 }, Case { 400000.0, 512, 2 }, Case { stretchTestRate, 0, 2 }, Case { stretchTestRate, 512, 0 } })
    {
        CapturingLogger log;
        TimeStretcher ts;
        ts.initialise (stretchTestRate, 512, 2, TimeStretcher::elastiqueMobile, {}, false);
        ASSERT_TRUE (ts.isInitialised());

        // The failed stretcher replaces the working one, and then goes itself.
        ts.initialise (c.sampleRate, c.block, c.channels, TimeStretcher::elastiquePro, {}, false);
        EXPECT_FALSE (ts.isInitialised());
        EXPECT_TRUE (log.hasLineStartingWith ("*** ERROR: Cannot create Elastique"));

        float block[512] = {};
        float* outputs[] = { block, nullptr };
        ts.processData (nullptr, 0, outputs);
        ts.flush (outputs);
        EXPECT_EQ (ts.getFramesNeeded(), 0);
    }
}

TEST (TimeStretchTest, PitchFactorAndStretchRatioLimits)
{
    struct PitchCase { float semitones, factor; };

    for (auto c : { PitchCase { 12.0f, 2.0f }, PitchCase { -12.0f, 0.5f }, PitchCase { 30.0f, 4.0f },
                    PitchCase { -36.0f, 0.25f }, PitchCase { 24.0f, 4.0f }, PitchCase { 0.0f, 1.0f } })
    {
        TimeStretcher ts;
        ts.initialise (stretchTestRate, 512, 2, TimeStretcher::elastiquePro, {}, false);
        ASSERT_TRUE (ts.setSpeedAndPitch (1.0f, c.semitones));
        EXPECT_NEAR (engineOf (ts).getPitchScale(), c.factor, 1.0e-5f) << c.semitones;
    }

    EXPECT_EQ (RubberBandStretcher::getPitchFactor (0.0f), 1.0f);   // exactly, not through pow

    struct RatioCase { float asked; bool narrow; float used; };

    for (auto c : { RatioCase { 1.5f, false, 1.5f }, RatioCase { 0.1f, false, 0.1f }, RatioCase { 0.05f, false, 0.1f },
                    RatioCase { 0.0f, false, 0.1f }, RatioCase { -2.0f, false, 0.1f }, RatioCase { 0.2f, true, 0.25f },
                    RatioCase { 10.0f, false, 10.0f }, RatioCase { 25.0f, true, 10.0f } })
    {
        TimeStretcher ts;
        ts.initialise (stretchTestRate, 512, 2, TimeStretcher::elastiqueEfficient, {}, c.narrow);
        ASSERT_TRUE (ts.setSpeedAndPitch (c.asked, 0.0f));
        EXPECT_EQ (engineOf (ts).getStretchRatio(), c.used) << c.asked;
    }

    // Values that are not numbers are refused and change nothing.
    TimeStretcher ts;
    ts.initialise (stretchTestRate, 512, 2, TimeStretcher::elastiqueEfficient, {}, false);
    ASSERT_TRUE (ts.setSpeedAndPitch (2.0f, 3.0f));
    EXPECT_FALSE (ts.setSpeedAndPitch (std::numeric_limits<float>::quiet_NaN(), 0.0f));
    EXPECT_FALSE (ts.setSpeedAndPitch (1.0f, std::numeric_limits<float>::infinity()));
    EXPECT_EQ (engineOf (ts).getStretchRatio(), 2.0f);
    EXPECT_NEAR (engineOf (ts).getPitchScale(), RubberBandStretcher::getPitchFactor (3.0f), 1.0e-6f);

    // The narrow range keeps the largest input demand smaller.
    TimeStretcher narrow, wide;
    narrow.initialise (stretchTestRate, 512, 2, TimeStretcher::elastiqueEfficient, {}, true);
    wide.initialise (stretchTestRate, 512, 2, TimeStretcher::elastiqueEfficient, {}, false);
    EXPECT_LT (narrow.getMaxFramesNeeded(), wide.getMaxFramesNeeded());
}

TEST (TimeStretchTest, ProOptionsReachOnlyTheProMode)
{
    using RB = RubberBand::RubberBandStretcher;
    const auto allOn = makeOptions (true, true, true, 128);

    for (auto mode : { TimeStretcher::elastiqueEfficient, TimeStretcher::elastiqueMobile, TimeStretcher::elastiqueMonophonic })
        for (bool offline : { false, true })
            EXPECT_EQ (RubberBandStretcher::getEngineOptions (mode, allOn, offline),
                       RubberBandStretcher::getEngineOptions (mode, {}, offline)) << (int) mode;

    const int plain = RubberBandStretcher::getEngineOptions (TimeStretcher::elastiquePro, {}, false);
    const int withAll = RubberBandStretcher::getEngineOptions (TimeStretcher::elastiquePro, allOn, false);
    EXPECT_EQ (plain & (RB::OptionFormantPreserved | RB::OptionPitchHighConsistency | RB::OptionChannelsTogether), 0);
    EXPECT_NE (withAll & RB::OptionFormantPreserved, 0);
    EXPECT_NE (withAll & RB::OptionPitchHighConsistency, 0);
    EXPECT_NE (withAll & RB::OptionChannelsTogether, 0);

    // Every mode streams, on the caller's thread only.
    for (int mode = 6; mode <= 9; ++mode)
    {
        const int o = RubberBandStretcher::getEngineOptions ((TimeStretcher::Mode) mode, allOn, true);
        EXPECT_NE (o & RB::OptionProcessRealTime, 0);
        EXPECT_NE (o & RB::OptionThreadingNever, 0);
    }

    // The options given to initialise are the ones the engine is made with.
    TimeStretcher ts;
    ts.initialise (stretchTestRate, 512, 2, TimeStretcher::elastiquePro, allOn, false);
    EXPECT_EQ (engineOf (ts).getOptions(), withAll);
}

//==============================================================================
TEST (TimeStretchTest, StretchingKeepsPitchAndFollowsTheRatio)
{
    struct Case { TimeStretcher::Mode mode; int block; float ratio; };

    const Case cases[] = {
        { TimeStretcher::elastiquePro,        512,  1.5f },
        { TimeStretcher::elastiquePro,        1024, 1.5f },   // offline quality
        { TimeStretcher::elastiquePro,        256,  0.5f },
        { TimeStretcher::elastiqueEfficient,  512,  2.0f },
        { TimeStretcher::elastiqueMobile,     128,  1.5f },
        { TimeStretcher::elastiqueMonophonic, 1024, 0.75f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.mode) + " block " + juce::String (c.block) + " ratio " + juce::String (c.ratio));

        TimeStretcher ts;
        ts.initialise (stretchTestRate, c.block, 2, c.mode, {}, false);
        ASSERT_TRUE (ts.isInitialised());
        ts.setSpeedAndPitch (c.ratio, 0.0f);

        // Silence, then a tone from 0.5 s to 1.5 s of the source.
        const Tone tone { 440.0, 0.5, 1.5 };
        int largestDemand = 0;
        const auto out = stretch (ts, tone, (juce::int64) (2.0 * stretchTestRate), 40, &largestDemand);
        EXPECT_LE (largestDemand, ts.getMaxFramesNeeded());

        // Each output block is the block size; the output is as long as the ratio says.
        EXPECT_EQ (out.size() % (size_t) c.block, 0u);
        EXPECT_GT ((double) out.size() / stretchTestRate, 2.0 * c.ratio - 0.1);

        // The tone starts and ends where the ratio puts them.
        EXPECT_NEAR (firstLoud (out), 0.5 * c.ratio, 0.025);
        EXPECT_NEAR (lastLoud (out), 1.5 * c.ratio, 0.04);

        // Its pitch is kept, and it has no gaps.
        EXPECT_NEAR (measureFrequency (out, 0.6 * c.ratio, 1.4 * c.ratio), 440.0, 440.0 * 0.01);
        EXPECT_LT (longestQuietRun (out, 0.55 * c.ratio, 1.45 * c.ratio), 8);
    }
}

TEST (TimeStretchTest, ShiftingAnOctaveUpDoublesTheFrequency)
{
    for (auto mode : { TimeStretcher::elastiquePro, TimeStretcher::elastiqueEfficient })
    {
        for (float ratio : { 1.0f, 1.5f })
        {
            TimeStretcher ts;
            ts.initialise (stretchTestRate, 512, 2, mode, {}, false);
            ts.setSpeedAndPitch (ratio, 12.0f);
            const auto out = stretch (ts, Tone { 330.0 }, (juce::int64) (1.5 * stretchTestRate));

            EXPECT_NEAR (measureFrequency (out, 0.3 * ratio, 1.2 * ratio), 660.0, 660.0 * 0.01) << (int) mode << " " << ratio;
        }
    }
}

TEST (TimeStretchTest, ResetStartsAFreshStreamInTime)
{
    TimeStretcher ts;
    ts.initialise (stretchTestRate, 512, 1, TimeStretcher::elastiquePro, {}, false);
    ts.setSpeedAndPitch (2.0f, 0.0f);
    stretch (ts, Tone { 440.0 }, (juce::int64) stretchTestRate);   // a stream that is cut off

    // As after a seek: nothing of the old stream comes out, and the new one is in time.
    ts.reset();
    ts.setSpeedAndPitch (2.0f, 0.0f);
    const auto out = stretch (ts, Tone { 440.0, 0.25 }, (juce::int64) stretchTestRate);

    EXPECT_EQ (longestQuietRun (out, 0.0, 0.48), (int) (0.48 * stretchTestRate));
    EXPECT_NEAR (firstLoud (out), 0.5, 0.025);
}

TEST (TimeStretchTest, FlushGivesTheTailThenSilence)
{
    TimeStretcher ts;
    ts.initialise (stretchTestRate, 1024, 2, TimeStretcher::elastiquePro, {}, false);
    ts.setSpeedAndPitch (1.5f, 0.0f);

    // The input ends while the tone still sounds: flushing gives the rest of it.
    const Tone tone { 440.0, 0.0, 10.0 };
    const auto withoutFlush = stretch (ts, tone, (juce::int64) stretchTestRate);

    TimeStretcher again;
    again.initialise (stretchTestRate, 1024, 2, TimeStretcher::elastiquePro, {}, false);
    again.setSpeedAndPitch (1.5f, 0.0f);
    juce::int64 consumed = 0;
    const auto flushed = stretch (again, tone, (juce::int64) stretchTestRate, 200, nullptr, &consumed);

    EXPECT_GT (lastLoud (flushed), lastLoud (withoutFlush) + 0.02);
    EXPECT_NEAR (lastLoud (flushed), 1.5 * (double) consumed / stretchTestRate, 0.03);

    // Once the engine is empty, flushing and processing give silence, and ask for nothing.
    EXPECT_LT (lastLoud (flushed, 1.0e-6f), (double) flushed.size() / stretchTestRate - 0.5);
    EXPECT_EQ (again.getFramesNeeded(), 0);
}

//==============================================================================
TEST (TimeStretchTest, FifoFormKeepsABlockThatDoesNotFit)
{
    constexpr int block = 256;
    const Tone tone { 523.0 };

    // The reference: the same input through the pointer form.
    TimeStretcher direct;
    direct.initialise (stretchTestRate, block, 2, TimeStretcher::elastiqueEfficient, {}, false);
    direct.setSpeedAndPitch (1.25f, 0.0f);
    const auto expected = stretch (direct, tone, (juce::int64) (0.5 * stretchTestRate));

    TimeStretcher ts;
    ts.initialise (stretchTestRate, block, 2, TimeStretcher::elastiqueEfficient, {}, false);
    ts.setSpeedAndPitch (1.25f, 0.0f);

    AudioFifo input (2, ts.getMaxFramesNeeded() + 2000);
    AudioFifo output (2, block + 101);   // room for a block and 100 frames
    juce::AudioBuffer<float> source (2, ts.getMaxFramesNeeded());
    juce::AudioBuffer<float> read (2, block);
    std::vector<float> got;
    juce::int64 position = 0;
    int refusedWhileFull = 0;

    while (got.size() < expected.size())
    {
        const int need = ts.getFramesNeeded();

        if (input.getNumReady() < need)
        {
            const int n = need - input.getNumReady();

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    source.setSample (c, i, tone.at (position + i));

            ASSERT_TRUE (input.write (source, 0, n));
            position += n;
        }

        const int before = input.getNumReady();

        if (! ts.processData (input, need, output))
        {
            // A kept block waits for room: no input is taken meanwhile.
            EXPECT_EQ (input.getNumReady(), before);
            ++refusedWhileFull;

            // The reader takes a block only when the FIFO is full.
            ASSERT_TRUE (output.read (read, 0, block));
            got.insert (got.end(), read.getReadPointer (0), read.getReadPointer (0) + block);
        }
    }

    EXPECT_GT (refusedWhileFull, 0);

    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ (got[i], expected[i]) << "frame " << i;
}

TEST (TimeStretchTest, FifoFormWithoutEnoughInputOrStretcher)
{
    AudioFifo input (2, 8192), output (2, 8192);
    juce::AudioBuffer<float> source (2, 100);
    source.clear();
    ASSERT_TRUE (input.write (source, 0, 100));

    TimeStretcher none;
    EXPECT_FALSE (none.processData (input, 50, output));
    EXPECT_EQ (input.getNumReady(), 100);

    TimeStretcher ts;
    ts.initialise (stretchTestRate, 512, 2, TimeStretcher::elastiqueMobile, {}, false);
    ts.setSpeedAndPitch (1.0f, 0.0f);
    const int need = ts.getFramesNeeded();
    ASSERT_GT (need, 100);

    EXPECT_FALSE (ts.processData (input, need, output));
    EXPECT_EQ (input.getNumReady(), 100);
    EXPECT_EQ (output.getNumReady(), 0);
}

TEST (TimeStretchModes, AStoredNumberThatNamesNoModeGivesDisabled)
{
    struct Case { int stored; TimeStretcher::Mode expected; };
    const Case cases[] =
    {
        { -1, TimeStretcher::disabled }, { 0, TimeStretcher::disabled }, { 1, TimeStretcher::disabled },
        { 5, TimeStretcher::melodyne }, { 6, TimeStretcher::elastiquePro }, { 7, TimeStretcher::elastiqueEfficient },
        { 8, TimeStretcher::elastiqueMobile }, { 9, TimeStretcher::elastiqueMonophonic }, { 10, TimeStretcher::disabled },
        { 1 << 30, TimeStretcher::disabled },
    };

    for (auto& c : cases)
        EXPECT_EQ (TimeStretcher::toMode (c.stored), c.expected) << c.stored;
}
