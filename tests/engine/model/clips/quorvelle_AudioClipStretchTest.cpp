// Stretched audio clips: the nodes that speed-ramp fades are built of, what a stretched
// clip plays while its render is missing (its file, stretched in real time), that such a
// clip keeps its pitch when only its speed changes and its length in beats when the tempo
// changes, and the real-time preview node of file previews.

#include "quorvelle_AudioClipTestHelpers.h"
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_WaveAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_FadeInOutAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_SpeedRampAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_SubSampleWaveAudioNode.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // At 44100 Hz a 441 Hz tone has a period of exactly 100 frames, so positions counted in frames
    // turn into cycles without rounding.
    constexpr double sineRate = 44100.0;
    constexpr double sineHz = 441.0;

    // Writes the same tone at half amplitude to both channels. Its RMS level is 0.5 / √2, about
    // 0.354, so the tests can ask for more than 0.2 and still leave room for what stretching does
    // to the level.
    juce::File writeSine (const juce::File& file, double seconds, double rate = sineRate)
    {
        const int frames = (int) (seconds * rate);
        juce::AudioBuffer<float> b (2, frames);

        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
                b.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * sineHz * i / rate));

        juce::WavAudioFormat wav;
        // A FileOutputStream appends to a file that exists, so a leftover would stay in front of
        // the new data.
        file.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 32, {}, 0));
        w->writeFromAudioSampleBuffer (b, 0, frames);
        // Destroying the writer completes the WAV header and closes the stream it owns. Until then
        // the file on disk can't be relied on, so this comes before the file manager is involved.
        w.reset();
        AudioFileManager::getInstance()->releaseFile (AudioFile (file));
        return file;
    }

    /** The frequency of a steady tone, from its rising zero crossings. */
    double measureFrequency (const juce::AudioBuffer<float>& b, int start, int num, double rate)
    {
        // The first crossing only marks the start; each later one closes a period. Crossings at
        // 100, 200 and 300 give 2 periods over 200 samples, and 2 × 44100 / 200 = 441 Hz.
        int first = -1, last = -1, crossings = 0;

        for (int i = start + 1; i < start + num; ++i)
        {
            // The test is strict on one side only, so a sample that is exactly zero counts once:
            // as the end of a rise, not as the start of the next. Only channel 0 is read.
            if (b.getSample (0, i - 1) < 0.0f && b.getSample (0, i) >= 0.0f)
            {
                if (first < 0)  first = i;
                else            ++crossings;

                last = i;
            }
        }

        // Silence or a single crossing yields 0, which fails any comparison with an expected pitch
        // and also avoids dividing by a zero distance.
        return crossings > 0 ? crossings * rate / (last - first) : 0.0;
    }

    // Gives each test its own folder and a four-second tone, long enough that the clips below
    // don't run out of source even at twice the speed.
    class AudioClipStretchTest  : public AudioClipTestBase
    {
    protected:
        void SetUp() override
        {
            AudioClipTestBase::SetUp();
            sine = writeSine (temp.folder.getChildFile ("sine.wav"), 4.0);
            mapFile (sine);
        }

        ScopedTempFolder temp;
        juce::File sine;
    };
}

// Checks the nesting from the outside in: fade node, then the ramp node if there is one, then the
// player. A fade set to ramp brings in both the ramp node and the sub-sample player.
TEST_F (AudioClipStretchTest, SpeedRampFadesWrapTheResamplingPlayer)
{
    struct Case
    {
        const char* name;
        juce::NamedValueSet properties;
        bool expectRamp, expectSubSample;
    };

    // Even a 1 ms ramp counts. The last case has a ramp behaviour but no fade-in length, so no
    // ramp is expected; its plain fade-out is there so that a fade node still exists for the loop
    // to look into.
    const Case cases[] = {
        { "speed-ramp fade-in",                 { { "fadeIn", 0.5 }, { "fadeInBehaviour", 1 } },                  true,  true },
        { "speed-ramp fade-out",                { { "fadeOut", 0.25 }, { "fadeOutBehaviour", 1 } },                true,  true },
        { "very short speed ramp",              { { "fadeIn", 0.001 }, { "fadeInBehaviour", 1 } },                 true,  true },
        { "gain fades",                         { { "fadeIn", 0.5 }, { "fadeOut", 0.5 } },                         false, false },
        { "ramp behaviour without a fade",      { { "fadeIn", 0.0 }, { "fadeInBehaviour", 1 }, { "fadeOut", 0.2 } }, false, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* clip = addClip (1.0, 2.0, 0.0, c.properties, sine);
        auto node = clip->createAudioNode();
        auto* fade = dynamic_cast<FadeInOutAudioNode*> (node.get());
        ASSERT_NE (fade, nullptr);

        auto* ramp = dynamic_cast<SpeedRampAudioNode*> (fade->getInput());
        EXPECT_EQ (ramp != nullptr, c.expectRamp);
        // Without a ramp the player sits directly beneath the fade node, so it is taken from one
        // level higher.
        auto* source = ramp != nullptr ? ramp->getInput() : fade->getInput();
        EXPECT_EQ (dynamic_cast<SubSampleWaveAudioNode*> (source) != nullptr, c.expectSubSample);
        EXPECT_EQ (dynamic_cast<WaveAudioNode*> (source) != nullptr, ! c.expectSubSample);
        clip->removeFromParent();
    }
}

// The crossfade length comes from the overlap, 2.0 − 1.5 = 0.5 s, while the clip's stored fade-in
// stays unset. The ramp node appears for the computed length, but the player remains the plain
// one.
TEST_F (AudioClipStretchTest, AnAutomaticCrossfadeWithARampBehaviourButNoStoredFadeUsesThePlainPlayer)
{
    addClip (0.0, 2.0, 0.0, {}, sine);
    auto* later = addClip (1.5, 2.0, 0.0, { { "autoCrossfade", true }, { "fadeInBehaviour", 1 } }, sine);
    later->updateAutoCrossfades (false);
    ASSERT_GT (later->getFadeInLength(), 0.0);

    auto node = later->createAudioNode();
    auto* fade = dynamic_cast<FadeInOutAudioNode*> (node.get());
    ASSERT_NE (fade, nullptr);
    auto* ramp = dynamic_cast<SpeedRampAudioNode*> (fade->getInput());
    ASSERT_NE (ramp, nullptr);
    EXPECT_NE (dynamic_cast<WaveAudioNode*> (ramp->getInput()), nullptr);
}

TEST_F (AudioClipStretchTest, AStretchedClipWithoutItsRenderStretchesItsFileAndAsksForTheRender)
{
    auto* clip = addClip (0.0, 1.0, 0.0, { { "speed", 2.0 }, { "elastiqueMode", 6 } }, sine);
    ASSERT_TRUE (clip->needsStretchedRender());
    // A render already on disk would be played instead, and the checks below would then prove
    // nothing about the live stretch.
    ASSERT_FALSE (clip->getProxyFileForClip().file.existsAsFile());

    // Counted before the node is made, so that a rise can only come from createAudioNode() asking
    // for the render.
    const int starts = clip->getNumFileTimerStarts();
    auto node = clip->createAudioNode();
    auto* live = dynamic_cast<AudioClipBase::TimestretchingPreviewAudioNode*> (node.get());
    ASSERT_NE (live, nullptr);
    EXPECT_GT (clip->getNumFileTimerStarts(), starts);
    // The ratio is output time per source time, the inverse of speed: 1 / 2.0 = 0.5.
    EXPECT_FLOAT_EQ (live->getSettings().timeRatio, 0.5f);
    EXPECT_EQ (live->getSettings().file.file, sine);

    // Once the render exists the clip plays it with a plain player.
    const auto render = clip->getProxyFileForClip();
    // Any readable file at the render's path will do, as only the type of the resulting player is
    // checked.
    writeSine (render.file, 1.0);
    AudioFileManager::getInstance()->validateFile (render, true);
    // Assigning the new node destroys the old one, so "live" must not be used from here on.
    node = clip->createAudioNode();
    EXPECT_NE (dynamic_cast<WaveAudioNode*> (node.get()), nullptr);
}

TEST_F (AudioClipStretchTest, OnlyChangingTheSpeedKeepsThePitch)
{
    struct Case { const char* name; int mode; double speed; double expectedHz; };

    // Modes 6 and 7 stretch and keep 441 Hz. Mode 0 resamples, so twice the speed also doubles the
    // pitch to 882 Hz.
    const Case cases[] = {
        { "stretched at twice the speed",   6, 2.0, sineHz },
        { "stretched at half the speed",    7, 0.5, sineHz },
        { "resampled without a mode",       0, 2.0, 2.0 * sineHz },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* clip = addClip (0.0, 1.5, 0.0, { { "speed", c.speed }, { "elastiqueMode", c.mode } }, sine);
        auto node = clip->createAudioNode();
        ASSERT_NE (node, nullptr);
        const auto out = renderChain (*node, 0.0, (int) (1.5 * sineRate), 512, 2, sineRate, true);

        // Measures from 0.5 s to 1.3 s, leaving out the start of the render. The 2 % tolerance is
        // about 9 Hz, far less than the error a resampled clip would show.
        const double hz = measureFrequency (out, (int) (0.5 * sineRate), (int) (0.8 * sineRate), sineRate);
        EXPECT_NEAR (hz, c.expectedHz, c.expectedHz * 0.02);
        // Zero crossings say nothing about loudness, so the level is checked separately.
        EXPECT_GT (out.getRMSLevel (0, (int) (1.0 * sineRate), (int) (0.4 * sineRate)), 0.2f);
        clip->removeFromParent();
    }
}

TEST_F (AudioClipStretchTest, ATempoFollowingClipKeepsItsBeatsAndItsPitchWhenTheTempoChanges)
{
    auto* clip = addClip (0.0, 2.0, 0.0, { { "autoTempo", true }, { "elastiqueMode", 6 } }, sine);
    clip->loopInfo.setDouble (ModelIds::numBeats, 8.0);   // 4 s of source: 120 bpm, as the edit
    // At 120 bpm the 2 s clip holds 4 beats; at 60 bpm the same 4 beats last 4 s. The count must
    // be read before the tempo changes.
    const double beats = clip->getLengthInBeats();

    edit->getTempoSequence().getTempo (0)->set (0, 60.0, 0.0f, true);
    EXPECT_NEAR (clip->getLengthInBeats(), beats, 1.0e-9);
    EXPECT_NEAR (clip->getLength(), 4.0, 1.0e-9);

    auto node = clip->createAudioNode();
    auto* live = dynamic_cast<AudioClipBase::TimestretchingPreviewAudioNode*> (node.get());
    ASSERT_NE (live, nullptr);
    EXPECT_FLOAT_EQ (live->getSettings().timeRatio, 2.0f);   // a source second now lasts two

    const auto out = renderChain (*node, 0.0, (int) (4.0 * sineRate), 512, 2, sineRate, true);
    EXPECT_NEAR (measureFrequency (out, (int) (1.0 * sineRate), (int) (2.0 * sineRate), sineRate), sineHz, sineHz * 0.02);

    // The source lasts the whole stretched clip: its last second still sounds.
    EXPECT_GT (out.getRMSLevel (0, (int) (3.0 * sineRate), (int) (0.8 * sineRate)), 0.2f);
}

TEST_F (AudioClipStretchTest, ThePreviewNodeFollowsTheSourceTempoAndCorrectsForTheDeviceRate)
{
    // The file runs at 48 kHz and the device below at 44.1 kHz, so both stretcher settings need a
    // correction.
    const auto file48 = writeSine (temp.folder.getChildFile ("sine48.wav"), 2.0, 48000.0);
    mapFile (file48);

    auto* clip = addClip (0.0, 2.0, 0.0, { { "autoTempo", true }, { "elastiqueMode", 6 } }, file48);
    clip->previewTimestretch = true;
    clip->loopInfo.setDouble (ModelIds::numBeats, 4.0);   // 120 bpm
    edit->getTempoSequence().getTempo (0)->set (0, 100.0, 0.0f, false);

    auto node = clip->createAudioNode();
    auto* preview = dynamic_cast<AudioClipBase::TimestretchingPreviewAudioNode*> (node.get());
    ASSERT_NE (preview, nullptr);
    // The source is 120 bpm and the edit 100, so each source second has to last 120 / 100 = 1.2
    // seconds.
    EXPECT_FLOAT_EQ (preview->getSettings().timeRatio, 1.2f);

    AudioNodePrepareInfo info;
    PlayHead playHead;
    info.sampleRate = 44100.0;
    info.blockSizeSamples = 1024;
    info.playHead = &playHead;
    preview->prepareAudioNodeToPlay (info);

    EXPECT_TRUE (preview->hasStretcher());
    // Frames recorded at 48 kHz sound about 1.47 semitones too low at 44.1 kHz, so the pitch is
    // raised by that much.
    EXPECT_NEAR (preview->getPitchSemitones(), 12.0 * std::log2 (48000.0 / 44100.0), 1.0e-4);
    // One source second is 48000 frames in and 1.2 × 44100 = 52920 frames out, a ratio of 1.1025.
    EXPECT_NEAR (preview->getStretchRatio(), 1.2 * 44100.0 / 48000.0, 1.0e-5);

    // A ratio below the stretcher's range is held at 0.1.
    AudioClipBase::TimestretchingPreviewAudioNode::Settings s;
    s.file = AudioFile (sine);
    s.editTime = { 0.0, 10.0 };
    s.timeRatio = 0.01f;
    s.mode = 6;
    // The tone and the device share one rate, so no rate correction enters and the 0.01 meets the
    // limit unchanged.
    AudioClipBase::TimestretchingPreviewAudioNode fast (s);
    info.sampleRate = sineRate;
    fast.prepareAudioNodeToPlay (info);
    EXPECT_FLOAT_EQ (fast.getStretchRatio(), 0.1f);
}

TEST_F (AudioClipStretchTest, APreviewWithoutAStretcherStaysSilentAndReturns)
{
    // None of these modes gives the node a stretcher. A clip loads mode 3 as 6, but these settings
    // go straight to the node and skip that step.
    for (int mode : { 0, 5, 3 })
    {
        AudioClipBase::TimestretchingPreviewAudioNode::Settings s;
        s.file = AudioFile (sine);
        s.editTime = { 0.0, 10.0 };
        s.mode = mode;
        AudioClipBase::TimestretchingPreviewAudioNode node (s);
        const auto out = renderChain (node, 0.0, 8192, 512, 2, sineRate, true);
        EXPECT_FALSE (node.hasStretcher());
        EXPECT_EQ (out.getMagnitude (0, 8192), 0.0f) << mode;
    }
}

TEST_F (AudioClipStretchTest, TheLiveStretchPlaysOnlyInsideTheClip)
{
    // The speed is left alone: a pitch change by itself is enough to call for the live stretch.
    auto* clip = addClip (1.0, 1.0, 0.0, { { "pitchChange", 3.0 }, { "elastiqueMode", 6 } }, sine);
    auto node = clip->createAudioNode();
    ASSERT_NE (dynamic_cast<AudioClipBase::TimestretchingPreviewAudioNode*> (node.get()), nullptr);

    // The render covers 0.5 s to 2.5 s of the edit, so the clip fills the buffer from 0.5 s to 1.5
    // s. Its start, frame 22050, is not a multiple of 512, so the silence must end inside a block,
    // not at a block's edge.
    const auto out = renderChain (*node, 0.5, (int) (2.0 * sineRate), 512, 2, sineRate, true);
    EXPECT_EQ (out.getMagnitude (0, (int) (0.5 * sineRate)), 0.0f);
    EXPECT_EQ (out.getMagnitude ((int) (1.5 * sineRate), (int) (0.5 * sineRate)), 0.0f);
    // Three semitones raise 441 Hz to about 524 Hz, which the last check measures inside the clip
    // only.
    EXPECT_GT (out.getRMSLevel (0, (int) (1.0 * sineRate), (int) (0.4 * sineRate)), 0.2f);

    // Three semitones up.
    EXPECT_NEAR (measureFrequency (out, (int) (0.8 * sineRate), (int) (0.6 * sineRate), sineRate),
                 sineHz * std::pow (2.0, 3.0 / 12.0), sineHz * 0.02);
}
