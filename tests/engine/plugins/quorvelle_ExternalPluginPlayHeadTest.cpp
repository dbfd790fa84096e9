// What an external plug-in is told about the edit's position, tempo, time signature,
// loop and transport.

#include "quorvelle_ExternalPluginTestHelpers.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // The play head object handed to external plug-ins is questioned directly in most tests, using
    // a plug-in that cannot be loaded, since only its link to the edit matters. Position and
    // playing state come from setBlockPosition, loop points from the engine's play head and the
    // frame rate from properties of the edit's state. The last test goes the whole way and renders
    // a real plug-in that writes what it was told into its audio output.
    class ExternalPluginPlayHeadTest  : public EditTest
    {
    protected:
        /** An external plug-in of a kind nobody knows: enough to own a play head. */
        VSTPlugin& unavailablePlugin()
        {
            juce::ValueTree v (ModelIds::FILTER);
            v.setProperty (ModelIds::type, "vst", nullptr);
            v.setProperty (ModelIds::name, "Nobody knows me", nullptr);
            auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
            // The track's list keeps the plug-in after this local pointer is gone, which is what
            // makes the returned reference usable. Calling again inserts another plug-in.
            auto f = track->getFilterList()->insertFilter (v, -1);
            return *dynamic_cast<VSTPlugin*> (f.get());
        }

        PlayHead playHead;
    };
}

TEST_F (ExternalPluginPlayHeadTest, PositionsAtTheDefaultTempoAndSignature)
{
    // 120 bpm in 4/4 from time 0: two quarter notes a second, a bar every 2 s.
    struct Case { double time; double ppq, lastBar; juce::int64 samples; };
    // At 1.25 s that gives 2.5 quarters and 55125 samples at 44.1 kHz. At 2.5 s the position is
    // 5.0, inside the bar that began at 4.0. 1.00001 s is 44100.441 samples and must come out as
    // the whole number 44100.
    const Case cases[] = { { 1.25, 2.5, 0.0, 55125 },
                           { 2.5, 5.0, 4.0, 110250 },
                           { 1.00001, 2.00002, 0.0, 44100 },
                           { 0.0, 0.0, 0.0, 0 } };

    auto& plugin = unavailablePlugin();
    VSTPlugin::VSTPlayHead head (plugin, &playHead);

    for (auto& c : cases)
    {
        // The playing flag passed here is what the plug-in hears: the fixture's play head was
        // never started, yet the transport must read as playing.
        head.setBlockPosition (c.time, true);
        auto pos = head.getPosition();
        ASSERT_TRUE (pos.hasValue());
        EXPECT_NEAR (*pos->getPpqPosition(), c.ppq, 1.0e-9) << c.time;
        EXPECT_NEAR (*pos->getPpqPositionOfLastBarStart(), c.lastBar, 1.0e-9) << c.time;
        EXPECT_EQ (*pos->getTimeInSamples(), c.samples) << c.time;
        EXPECT_DOUBLE_EQ (*pos->getTimeInSeconds(), c.time);
        EXPECT_DOUBLE_EQ (*pos->getBpm(), 120.0);
        EXPECT_EQ (pos->getTimeSignature()->numerator, 4);
        EXPECT_EQ (pos->getTimeSignature()->denominator, 4);
        EXPECT_TRUE (pos->getIsPlaying());
        EXPECT_FALSE (pos->getIsLooping());
        // Loop points are present even without a loop, with both ends at zero.
        EXPECT_EQ (pos->getLoopPoints()->ppqStart, 0.0);
        EXPECT_EQ (pos->getLoopPoints()->ppqEnd, 0.0);
    }
}

TEST_F (ExternalPluginPlayHeadTest, BeforeTheFirstBlockTheTransportIsAtZeroAndStopped)
{
    // setBlockPosition is left out on purpose, so these are the values a plug-in gets if it asks
    // before any block was played.
    VSTPlugin::VSTPlayHead head (unavailablePlugin(), &playHead);
    auto pos = head.getPosition();
    EXPECT_FALSE (pos->getIsPlaying());
    EXPECT_EQ (*pos->getTimeInSeconds(), 0.0);
    EXPECT_EQ (*pos->getPpqPosition(), 0.0);
    EXPECT_FALSE (pos->getIsRecording());
}

TEST_F (ExternalPluginPlayHeadTest, LoopPointsAreInQuarterNotes)
{
    // At two quarters a second, 1.0 s and 3.0 s become 2.0 and 6.0. The loop is read without a
    // block position having been set.
    playHead.setLoopTimes (true, 1.0, 3.0);
    VSTPlugin::VSTPlayHead head (unavailablePlugin(), &playHead);
    auto pos = head.getPosition();
    EXPECT_TRUE (pos->getIsLooping());
    EXPECT_NEAR (pos->getLoopPoints()->ppqStart, 2.0, 1.0e-9);
    EXPECT_NEAR (pos->getLoopPoints()->ppqEnd, 6.0, 1.0e-9);
}

TEST_F (ExternalPluginPlayHeadTest, FrameRateFollowsTheEditsTimecode)
{
    struct Case { const char* format; int fps; juce::AudioPlayHead::FrameRateType expected; };
    // A rate of 29 has no match here and falls back to 24. With the format in milliseconds the
    // stored 25 is ignored and the answer is 24 as well.
    const Case cases[] = { { "frames", 25, juce::AudioPlayHead::fps25 },
                           { "frames", 30, juce::AudioPlayHead::fps30 },
                           { "frames", 29, juce::AudioPlayHead::fps24 },
                           { "millisecs", 25, juce::AudioPlayHead::fps24 } };

    auto& plugin = unavailablePlugin();

    for (auto& c : cases)
    {
        edit->state.setProperty (ModelIds::timecodeFormat, c.format, nullptr);
        edit->state.setProperty (ModelIds::fps, c.fps, nullptr);
        // Built anew after the properties are set, so the check holds whether the head reads them
        // when made or when asked.
        VSTPlugin::VSTPlayHead head (plugin, &playHead);
        EXPECT_EQ (head.getPosition()->getFrameRate()->getType(), c.expected) << c.format << " " << c.fps;
    }
}

TEST_F (ExternalPluginPlayHeadTest, APluginPlayedInARenderHearsTheTempoAndPosition)
{
    ScopedTempFolder temp;
    auto description = scanIntoKnownList ("VST3", testGainBundle().getFullPathName());
    auto sine = writeSineFile (temp.folder.getChildFile ("sine.wav"), 2.0);
    auto e = createEditWithPlugin (sine, VSTPlugin::create (description));
    auto* plugin = findExternalPlugin (*e);
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (plugin->getAudioPluginInstance(), nullptr);

    // Switching the probe on makes the plug-in replace its audio with the numbers it is told:
    // position on channel 0, tempo on channel 1.
    for (auto* p : plugin->getAutomatableParameters())
        if (p->getParameterName() == "Probe")
            p->setParameter (1.0f, false);

    auto out = renderEdit (*e, temp.folder.getChildFile ("probe.wav"), 2.0);
    ASSERT_EQ (out.getNumSamples(), 88200);

    // The plug-in writes the quarter-note position and tempo it is told at the start of
    // each block it processes; each new value must be the position of the sample where
    // it starts, played 100 samples ahead of the edit (the latency it reports).
    int changes = 0;

    // Starts at 1 because each sample is compared with the one before it.
    for (int i = 1; i < out.getNumSamples(); ++i)
    {
        EXPECT_EQ (out.getSample (1, i), 120.0f) << i;

        if (out.getSample (0, i) != out.getSample (0, i - 1))
        {
            ++changes;
            // A value that starts at sample 412 must be 2 * 512 / 44100, about 0.02322. One sample
            // is worth about 0.000045 quarters, so the tolerance of 0.00001 catches a position
            // that is off by a single sample.
            EXPECT_NEAR (out.getSample (0, i), 2.0 * (i + 100) / 44100.0, 1.0e-5) << i;
        }
    }

    // Without this a position that never moved would pass, as the loop checks positions only where
    // they change.
    EXPECT_GT (changes, 4);
}
