// The click track node: where the clicks fall, which sound or note each one uses, and
// how loud.

#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/playback/audionodes/quorvelle_ClickNode.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    /** A mono WAV file of `length` samples, all of one value. */
    juce::File writeClickFile (const juce::File& folder, const juce::String& name, float value, int length)
    {
        // The samples are constant, so a rendered value shows which file was played and at what
        // gain, whatever the offset into the sound. Use a new name for each call in a folder: a
        // FileOutputStream opened on an existing file starts writing at its end.
        auto file = folder.getChildFile (name);
        juce::AudioBuffer<float> b (1, length);
        for (int i = 0; i < length; ++i)
            b.setSample (0, i, value);

        juce::WavAudioFormat wav;
        // The writer takes over the stream and completes the file when it is destroyed. That
        // happens as this function returns, so callers get a finished file.
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 24, {}, 0));
        w->writeFromAudioSampleBuffer (b, 0, length);
        return file;
    }

    struct ClickNodeTest  : public EngineTest
    {
        // At 120 bpm in 4/4 a beat lasts 0.5 s and a bar 2 s, the timing behind the expected
        // positions below. The big sound is at 1.0 and the small one at 0.5, so level alone tells
        // them apart. Tests that need other sounds or notes change the properties after this has
        // run.
        void SetUp() override
        {
            EngineTest::SetUp();
            tempo = TempoSectionTable::build ({ { 0, 120.0, 0.0f } }, { { 0, 4, 4, false } });
            GlobalFunctions::setProperty ("clickTrackSampleBig", writeClickFile (temp.folder, "big.wav", 1.0f, 10).getFullPathName());
            GlobalFunctions::setProperty ("clickTrackSampleSmall", writeClickFile (temp.folder, "small.wav", 0.5f, 10).getFullPathName());
        }

        // The two lambdas read the fixture's members when the node calls them, so a test can set
        // level and emphasis without passing them in. They capture this, so a node must not
        // outlive the fixture.
        std::unique_ptr<ClickNode> makeNode (bool midi)
        {
            return std::make_unique<ClickNode> (*tempo, 10.0, midi, 20.0,
                                                ClickNode::LiveSettings { [this] { return level; }, [this] { return emphasis; } });
        }

        /** Renders [start, start + seconds) of edit time in blocks, from a play start. */
        juce::AudioBuffer<float> renderAudio (ClickNode& node, double start, double seconds, int blockSize = 512)
        {
            AudioNodePrepareInfo info;
            info.startTime = start;
            info.sampleRate = 44100.0;
            info.blockSizeSamples = blockSize;
            info.playHead = &playHead;
            node.prepareAudioNodeToPlay (info);

            // Stream time 0 is tied to edit time `start` here. The loop below can then count
            // stream time from 0 wherever in the edit playback begins.
            playHead.setCurrentStreamTime (0.0);
            playHead.play (start, 1000.0, false);

            const int total = (int) (seconds * 44100.0);
            // The contents of a new AudioBuffer are undefined, so the silence checks also depend
            // on renderOver replacing all of the block it is given.
            juce::AudioBuffer<float> out (2, total), block (2, blockSize);
            MidiMessageArray midiList;

            for (int pos = 0; pos < total; pos += blockSize)
            {
                // The last block may be short: 2.5 s is 110250 samples, which makes 215 blocks of
                // 512 and one of 170.
                const int n = std::min (blockSize, total - pos);
                // Both times are worked out from the sample position instead of being summed up.
                // One block's end is therefore the very same number as the next one's start, and a
                // click on the boundary is neither lost nor doubled by rounding.
                AudioRenderContext rc { playHead, { pos / 44100.0, (pos + n) / 44100.0 }, &block, 0, n, &midiList };
                node.renderOver (rc);
                for (int c = 0; c < 2; ++c)
                    out.copyFrom (c, pos, block, c, 0, n);
            }

            return out;
        }

        ScopedTempFolder temp;
        TempoSectionTablePtr tempo;
        PlayHead playHead;
        // Read through the lambdas in makeNode. At 1.0 the sounds come out at their file level.
        float level = 1.0f;
        bool emphasis = true;
    };
}

TEST_F (ClickNodeTest, ClicksFallOnEveryBeatAndBarStartsUseTheBigSound)
{
    auto node = makeNode (false);
    ASSERT_GE (node->getClickTimes().size(), 40);
    // This closing entry is included in size(), so size() is not a plain count of beats. Entry 3
    // is 3 * 0.5 = 1.5 s.
    EXPECT_EQ (node->getClickTimes().getLast(), 1000000.0);
    EXPECT_DOUBLE_EQ (node->getClickTimes()[3], 1.5);

    auto out = renderAudio (*node, 0.0, 2.5);

    for (int k = 0; k < 5; ++k)
    {
        // Click 1 is expected at sample 22050 and click 4 at 88200. Clicks 0 and 4 start bars, so
        // they should read 1.0 and the others 0.5.
        const int at = juce::roundToInt (k * 0.5 * 44100.0);
        const float expected = k % 4 == 0 ? 1.0f : 0.5f;

        for (int c = 0; c < 2; ++c)
        {
            // The sound files hold 10 samples: offsets 0 and 9 are the first and last of them, and
            // offset 10 must already be silent.
            EXPECT_NEAR (out.getSample (c, at), expected, 1.0e-5f) << "click " << k;
            EXPECT_NEAR (out.getSample (c, at + 9), expected, 1.0e-5f) << "click " << k;
            EXPECT_EQ (out.getSample (c, at + 10), 0.0f) << "click " << k;
        }

        // Click 0 has no sample before it to look at.
        if (at > 0)
        {
            EXPECT_EQ (out.getSample (0, at - 1), 0.0f) << "click " << k;
        }
    }
}

TEST_F (ClickNodeTest, WithoutEmphasisEveryClickUsesTheSmallSound)
{
    emphasis = false;
    auto node = makeNode (false);
    // 2.1 s reaches just past the second bar start at sample 88200. Both samples checked are bar
    // starts, which would read 1.0 with emphasis on.
    auto out = renderAudio (*node, 0.0, 2.1);
    EXPECT_NEAR (out.getSample (0, 0), 0.5f, 1.0e-5f);
    EXPECT_NEAR (out.getSample (0, 88200), 0.5f, 1.0e-5f);
}

TEST_F (ClickNodeTest, StartingJustAfterAClickPlaysTheRestOfIt)
{
    // 4 samples after the click at 0.5 s: its last 6 samples open the block.
    auto node = makeNode (false);
    // The click lies before the first block, so looking only for clicks inside the block would
    // miss it. Samples 0 to 5 come from file samples 4 to 9, and sample 6 is past the end.
    auto out = renderAudio (*node, 0.5 + 4 / 44100.0, 0.1);
    EXPECT_NEAR (out.getSample (0, 0), 0.5f, 1.0e-5f);
    EXPECT_NEAR (out.getSample (0, 5), 0.5f, 1.0e-5f);
    EXPECT_EQ (out.getSample (0, 6), 0.0f);
}

TEST_F (ClickNodeTest, TheLevelIsClampedAndGivesTheVelocity)
{
    // The level is limited to 0.2 .. 1.0 before use: 0.05 becomes 0.2 and 1.5 becomes 1.0. The
    // velocity is that level times 127, rounded: 25.4 gives 25 and 63.5 gives 64.
    struct Case { float level; float audioGain; int velocity; };
    const Case cases[] = { { 0.05f, 0.2f, 25 }, { 1.5f, 1.0f, 127 }, { 0.5f, 0.5f, 64 } };

    for (auto& c : cases)
    {
        level = c.level;
        emphasis = false;
        auto audio = makeNode (false);
        // Without emphasis the click at 0 is the small sound, so the expected sample is 0.5 times
        // the gain, 0.1 in the first case.
        EXPECT_NEAR (renderAudio (*audio, 0.0, 0.01).getSample (0, 0), 0.5f * c.audioGain, 1.0e-5f) << c.level;

        auto midiNode = makeNode (true);
        AudioNodePrepareInfo info;
        midiNode->prepareAudioNodeToPlay (info);
        // renderAudio has used the same play head, so stream time 0 is tied to edit time 0 again
        // before the MIDI render.
        playHead.setCurrentStreamTime (0.0);
        playHead.play (0.0, 1000.0, false);
        MidiMessageArray list;
        juce::AudioBuffer<float> block (1, 512);
        // The block covers about 11.6 ms, so only the click at 0 falls in it and the list must
        // hold exactly one message.
        midiNode->renderOver ({ playHead, { 0.0, 512 / 44100.0 }, &block, 0, 512, &list });
        ASSERT_EQ (list.size(), 1);
        EXPECT_EQ (list[0].getVelocity(), c.velocity) << c.level;
    }
}

TEST_F (ClickNodeTest, MidiClicksAreNoteOnsOnChannelTenAtTheirTimes)
{
    GlobalFunctions::setProperty ("clickTrackMidiNoteBig", 200);   // out of range: the default
    GlobalFunctions::setProperty ("clickTrackMidiNoteLittle", 42);

    auto node = makeNode (true);
    AudioNodePrepareInfo info;
    node->prepareAudioNodeToPlay (info);
    playHead.setCurrentStreamTime (0.0);
    playHead.play (0.0, 1000.0, false);

    MidiMessageArray list;
    // No audio buffer is passed, as MIDI clicks need only the message list. The last argument,
    // 0.25, is an offset that must show up in every timestamp.
    AudioRenderContext rc { playHead, { 0.0, 2.2 }, nullptr, 0, (int) (2.2 * 44100), &list, 0.25 };
    node->renderAdding (rc);

    ASSERT_EQ (list.size(), 5);
    for (int k = 0; k < 5; ++k)
    {
        // 0x90 is the note-on status and the low four bits hold the channel counted from 0, so 9
        // means channel 10.
        EXPECT_EQ (list[k].getRawData()[0], 0x99);
        EXPECT_EQ (list[k].getNoteNumber(), k % 4 == 0 ? 37 : 42);
        EXPECT_DOUBLE_EQ (list[k].getTimeStamp(), k * 0.5 + 0.25);
    }
}

TEST_F (ClickNodeTest, ABlockThatWrapsAtTheLoopEndStampsItsSecondPartAfterTheFirst)
{
    auto node = makeNode (true);
    AudioNodePrepareInfo info;
    info.startTime = 1.8;
    node->prepareAudioNodeToPlay (info);

    // Loop [0, 2) playing from 1.8: a 0.4 s block covers 1.8 .. 2.0 and then 0 .. 0.2.
    playHead.setCurrentStreamTime (0.0);
    playHead.play (0.0, 2.0, true);
    // The position is set after play() because play() gets the whole loop as its range. Stream
    // time 0 then falls on edit time 1.8.
    playHead.setPosition (1.8);

    MidiMessageArray list;
    node->renderAdding ({ playHead, { 0.0, 0.4 }, nullptr, 0, (int) (0.4 * 44100), &list });

    ASSERT_EQ (list.size(), 1);                      // only the click at 0 in the second part
    // The click at edit time 0 comes after the 0.2 s left before the loop end, so it is stamped
    // 0.2 and not 0. The loop end at 2.0 is excluded and must not give a click of its own.
    EXPECT_NEAR (list[0].getTimeStamp(), 0.2, 1.0e-9);
    EXPECT_EQ (list[0].getNoteNumber(), 37);
}

TEST_F (ClickNodeTest, ClickSoundsPlayFromEveryFormatTheClickDialogAccepts)
{
    // A tenth of a second of a 441 Hz tone: nothing like the built-in click's burst.
    const auto tone = [] (int i) { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 441.0 * i / 44100.0); };
    // 4410 samples last 0.1 s, well short of the next click at 0.5 s, so the render holds this one
    // sound only.
    juce::AudioBuffer<float> b (1, 4410);

    for (int i = 0; i < b.getNumSamples(); ++i)
        b.setSample (0, i, tone (i));

    // The lossless formats are written with 16 bits, whose step of about 0.00003 fits within
    // 1.0e-4. Ogg Vorbis is lossy and needs the wider limit.
    struct Case { const char* name; std::function<juce::AudioFormat*()> make; float tolerance; };
    const Case cases[] =
    {
        { "tone.wav",  [] { return new juce::WavAudioFormat(); },       1.0e-4f },
        { "tone.aiff", [] { return new juce::AiffAudioFormat(); },      1.0e-4f },
        { "tone.aif",  [] { return new juce::AiffAudioFormat(); },      1.0e-4f },
        { "tone.flac", [] { return new juce::FlacAudioFormat(); },      1.0e-4f },
        { "tone.ogg",  [] { return new juce::OggVorbisAudioFormat(); }, 0.05f },
    };

    emphasis = false;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto file = temp.folder.getChildFile (c.name);
        std::unique_ptr<juce::AudioFormat> format (c.make());
        std::unique_ptr<juce::AudioFormatWriter> w (format->createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (w, nullptr);
        ASSERT_TRUE (w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples()));
        // Destroying the writer flushes and closes the file. Without this the node could open it
        // while it is still incomplete.
        w.reset();

        // Emphasis is off, so the click at 0 uses this property. A format that failed to load
        // would give the built-in click instead and miss the tone by far more than the tolerance.
        GlobalFunctions::setProperty ("clickTrackSampleSmall", file.getFullPathName());
        auto node = makeNode (false);
        const auto out = renderAudio (*node, 0.0, 0.2);

        float worst = 0.0f;

        for (int i = 0; i < 4410; ++i)
            worst = std::max (worst, std::abs (out.getSample (0, i) - tone (i)));

        EXPECT_LT (worst, c.tolerance);
        EXPECT_EQ (out.getMagnitude (0, 4500, 4000), 0.0f) << "the sound ends with the file";
    }
}

TEST_F (ClickNodeTest, SettingsAndBuiltInSounds)
{
    GlobalFunctions::setProperty ("clickTrackMidiNoteBig", 200);
    EXPECT_EQ (ClickNode::getClickMidiNote (true), 37);
    ClickNode::setClickMidiNote (false, 60);
    EXPECT_EQ (ClickNode::getClickMidiNote (false), 60);

    // An unreadable file falls back to the built-in sound.
    auto bad = temp.folder.getChildFile ("bad.wav");
    bad.replaceWithText ("not a wave file");
    ClickNode::setClickSample (true, bad.getFullPathName());
    // The setting keeps the unreadable path as given. The fallback happens only when the sound is
    // loaded for playing.
    EXPECT_EQ (ClickNode::getClickSample (true), bad.getFullPathName());
    EXPECT_EQ (ClickNode::decodeClickSound ("RIFF", 4, 44100.0), nullptr);

    emphasis = true;
    auto node = makeNode (false);
    auto out = renderAudio (*node, 0.0, 0.05);
    auto builtIn = ClickNode::createBuiltInClick (true, 44100.0);
    // The built-in click must be clearly audible, or the comparison below could pass with two
    // silent buffers.
    EXPECT_GT (builtIn->getMagnitude (0, 0, builtIn->getNumSamples()), 0.5f);
    EXPECT_NEAR (out.getSample (0, 100), builtIn->getSample (0, 100), 1.0e-6f);

    // A file at another rate is resampled to the playback rate.
    auto file = writeClickFile (temp.folder, "long.wav", 0.5f, 4410);
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    // 4410 samples at 44100 Hz last 0.1 s, which at 88200 Hz takes 8820 samples.
    auto resampled = ClickNode::decodeClickSound (data.getData(), data.getSize(), 88200.0);
    ASSERT_NE (resampled, nullptr);
    EXPECT_EQ (resampled->getNumSamples(), 8820);
}
