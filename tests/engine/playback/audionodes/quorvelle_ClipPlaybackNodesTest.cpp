// The resampling file player and the speed-ramp node: exact file samples at ratio 1,
// interpolated values at other ratios and fractional positions, the blend after jumps
// and failed reads (which must not touch what other nodes added), gain and pan, blocks
// without duration, the source ranges a ramp asks for, pieces that tile the block
// exactly, and a ramp over a real file that lands back on normal playback.

#include "quorvelle_WaveFileNodeTestFixture.h"
#include <quorvelle_engine/playback/audionodes/quorvelle_SubSampleWaveAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_SpeedRampAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_LeafAudioNode.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // A power of two, so that block boundaries are exact in seconds.
    constexpr double rate = 32768.0;
    // Four seconds, or 131072 frames, which is longer than any stretch the tests read.
    constexpr int fileFrames = 4 * 32768;

    float noiseValue (int channel, juce::int64 frame)
    {
        // Neighbouring frames usually differ by 7919 / 65536, about 0.12, so a position wrong by
        // one sample fails clearly. The remainder runs from 0 to 100002, which keeps values within
        // about 0.763 of zero, below clipping. They are multiples of 1 / 65536, which a float
        // holds exactly, so tests may compare with ASSERT_EQ. Frames must not be negative, as the
        // remainder would then be negative too.
        return (float) ((frame * 7919 + channel * 104729) % 100003 - 50001) / 65536.0f;
    }

    float sineValue (int channel, juce::int64 frame)
    {
        // One cycle takes about 628 frames, smooth enough for interpolation to stay close to the
        // true curve. The channels are one radian apart, so swapping them would show.
        return 0.5f * (float) std::sin (0.01 * (double) frame + channel);
    }

    using FileFunction = float (*) (int, juce::int64);

    juce::File writeWav (const juce::File& file, int channels, FileFunction value)
    {
        return writeTestWav (file, channels, fileFrames, rate, value);
    }

    /** The file's value at a fractional position by five-point Lagrange interpolation
        around the whole sample below it; silence outside the file.
    */
    double interpolated (FileFunction value, int channel, double position)
    {
        // floor and not a cast: a cast rounds towards zero, which would give a negative fraction
        // for positions before the file.
        const auto whole = (juce::int64) std::floor (position);
        const double frac = position - (double) whole;
        double sum = 0.0;

        for (int k = 0; k < 5; ++k)
        {
            const auto frame = whole - 2 + k;
            // The five points are the frames from whole - 2 to whole + 2. Near either end of the
            // file some of them lie outside and count as silence.
            const double y = (frame >= 0 && frame < fileFrames) ? value (channel, frame) : 0.0;
            double w = 1.0;

            for (int j = 0; j < 5; ++j)
                if (j != k)
                    w *= (frac - (j - 2)) / (double) (k - j);

            sum += y * w;
        }

        return sum;
    }
}

//==============================================================================
class SubSampleWaveAudioNodeTest : public WaveFileNodeTest
{
protected:
    juce::File noiseFile, sineFile;

    void SetUp() override
    {
        // The base SetUp runs first, as the lines below use the fixture's folder. The files must
        // be written before keepMapped is given them.
        WaveFileNodeTest::SetUp();
        noiseFile = writeWav (temp.folder.getChildFile ("noise.wav"), 2, noiseValue);
        sineFile = writeWav (temp.folder.getChildFile ("sine.wav"), 2, sineValue);
        keepMapped ({ noiseFile, sineFile });
    }
};

TEST_F (SubSampleWaveAudioNodeTest, RatioOnePlaysTheFileSamples)
{
    struct Case { const char* name; double rangeStart, offset, playFrom, loopStart, loopEnd; int blockSize; };

    // The offset in the third row plus the 0.25 s between range start and play start gives 0.375
    // s, so its first output sample is file frame 12288.
    const Case cases[] = {
        { "from the file's start",            0.0, 0.0,  0.0,  0.0, 0.0,  128 },
        { "offset, later in the edit",        1.0, 0.25, 1.0,  0.0, 0.0,  128 },
        { "started inside the range",         0.5, 0.125, 0.75, 0.0, 0.0, 100 },
        { "uneven blocks",                    0.0, 0.0,  0.0,  0.0, 0.0,  37 },
        { "looped section",                   0.0, 0.0,  0.0,  0.5, 0.75, 100 },
    };

    // More than the 8192 frames of the looped section, so that case wraps once, and 12000 is a
    // multiple of none of the block sizes but 100, so the others end on a short block.
    constexpr int numSamples = 12000;

    for (auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        // The fixture is shared by all the cases, so its stream position goes back to 0 for each
        // new node.
        streamSamples = 0;
        // With null gain, pan and mute pointers the samples are expected unscaled. The two flags
        // at the end choose the left and right file channels.
        SubSampleWaveAudioNode node (AudioFile (noiseFile), { tc.rangeStart, 100.0 }, tc.offset,
                                     { tc.loopStart, tc.loopEnd }, 1.0, nullptr, nullptr, nullptr, true, true);
        prepare (node, tc.blockSize);
        ASSERT_TRUE (node.isReadyToRender());
        playFrom (tc.playFrom);
        const auto out = render (node, numSamples, tc.blockSize);

        const auto first = (juce::int64) std::llround ((tc.playFrom - tc.rangeStart + tc.offset) * rate);
        const auto loopStart = (juce::int64) (tc.loopStart * rate), loopLength = (juce::int64) ((tc.loopEnd - tc.loopStart) * rate);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
            {
                auto frame = first + i;

                // The section runs from frame 16384 for 8192 frames, so output sample 8192 is
                // frame 16384 again. With blocks of 100 that wrap falls inside a block.
                if (loopLength > 0)
                    frame = loopStart + (frame % loopLength);

                // An exact comparison: at ratio 1 and a whole position there must be no trace of
                // interpolation or gain rounding.
                ASSERT_EQ (out.getSample (c, i), noiseValue (c, frame)) << "channel " << c << " sample " << i;
            }
    }
}

TEST_F (SubSampleWaveAudioNodeTest, OtherRatiosGiveTheInterpolatedValues)
{
    struct Case { double speed, offset; int blockSize; };

    // Offsets that are not whole samples put every block's first position between two.
    for (auto tc : { Case { 0.5, 0.0, 128 }, Case { 1.5, 0.0, 100 }, Case { 0.75, 0.3 / rate, 64 },
                     Case { 2.0, 1000.7 / rate, 256 }, Case { 1.0, 10.25 / rate, 128 } })
    {
        SCOPED_TRACE (juce::String (tc.speed) + " " + juce::String (tc.offset * rate));
        streamSamples = 0;
        SubSampleWaveAudioNode node (AudioFile (noiseFile), { 0.0, 100.0 }, tc.offset, {}, tc.speed,
                                     nullptr, nullptr, nullptr, true, true);
        prepare (node, tc.blockSize);
        playFrom (0.0);
        const auto out = render (node, 5000, tc.blockSize);

        // The offset is in edit time and so is scaled by the speed along with i. For 2.0 and
        // 1000.7 the first sample comes from file position 2001.4. The last case runs at ratio 1
        // but from 10.25, so it still has to interpolate throughout.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 5000; ++i)
                ASSERT_NEAR (out.getSample (c, i), interpolated (noiseValue, c, (tc.offset * rate + i) * tc.speed), 2.0e-5)
                    << "channel " << c << " sample " << i;
    }
}

TEST_F (SubSampleWaveAudioNodeTest, BlendAfterJumpsAndWhileDragging)
{
    // The continuity flags decide whether to blend, not the position: the last case moves to 1 s
    // as well, but is flagged contiguous alone and must cut straight over. firstBlockOfLoop calls
    // for a blend even when combined with contiguous. Dragging lengthens the blend from 10 to 40
    // samples and lowers the new sound to 0.4.
    struct Case { int continuity; bool dragging; int blendLength; float gainScale; };

    for (auto tc : { Case { AudioRenderContext::playheadJumped, false, 10, 1.0f },
                     Case { AudioRenderContext::firstBlockOfLoop, false, 10, 1.0f },
                     Case { AudioRenderContext::contiguous | AudioRenderContext::firstBlockOfLoop, false, 10, 1.0f },
                     Case { AudioRenderContext::playheadJumped, true, 40, 0.4f },
                     Case { AudioRenderContext::contiguous, false, 0, 1.0f } })
    {
        SCOPED_TRACE (juce::String (tc.continuity) + (tc.dragging ? " dragging" : ""));
        streamSamples = 0;
        // The first block is rendered without dragging, so `last` is at full gain. Only the sound
        // after the jump carries gainScale.
        playHead.userDragging = false;
        SubSampleWaveAudioNode node (AudioFile (noiseFile), { 0.0, 100.0 }, 0.0, {}, 1.0, nullptr, nullptr, nullptr, true, true);
        prepare (node, 128);
        playFrom (0.0);
        const auto before = render (node, 128, 128);
        const float last = before.getSample (0, 127);

        // Jump to 1 s.
        playFrom (1.0);
        playHead.userDragging = tc.dragging;
        const auto after = render (node, 128, 128, tc.continuity);
        playHead.userDragging = false;

        for (int i = 0; i < 128; ++i)
        {
            const float own = noiseValue (0, (juce::int64) rate + i) * tc.gainScale;
            // At i = 0 the output is still the previous block's last sample, and at i = 5 of 10 it
            // is half of each. The test on blendLength comes first, so a length of 0 never leads
            // to a division.
            const float a = i < tc.blendLength ? (float) i / (float) tc.blendLength : 1.0f;
            ASSERT_NEAR (after.getSample (0, i), (1.0f - a) * last + a * own, 1.0e-6f) << i;
        }
    }
}

TEST_F (SubSampleWaveAudioNodeTest, FailedReadFadesToSilenceFromTheLastSample)
{
    auto& cache = AudioFileManager::getInstance()->cache;
    // The cache belongs to the shared AudioFileManager, so its size is noted here in order to be
    // put back before the test ends.
    const auto size = cache.getCacheSizeSamples();

    SubSampleWaveAudioNode node (AudioFile (noiseFile), { 0.0, 100.0 }, 0.0, {}, 1.0, nullptr, nullptr, nullptr, true, true);
    prepare (node, 128);
    playFrom (0.0);
    const float last = render (node, 128, 128).getSample (0, 127);
    // A last sample of zero would make the fade look the same as plain silence.
    ASSERT_NE (last, 0.0f);

    // The file is unmapped and nothing maps it again: a live read gives up after 3 ms.
    cache.stopThreads();
    // The threads have to be stopped before this, or one of them could map the file again before
    // the render.
    cache.releaseFile (AudioFile (noiseFile));
    const auto out = render (node, 128, 128);

    // A change of size restarts the cache's threads.
    cache.setCacheSizeSamples (size > AudioFileCache::minCacheSizeSamples ? size - 1 : size + 1);
    // The call above moves the size by one, going up if the cache is at its minimum, because
    // asking for the present size would change nothing. This one restores it. Both come before the
    // assertions, which leave the test on failure and would otherwise leave the shared cache
    // stopped.
    cache.setCacheSizeSamples (size);

    // The fade is linear over 40 samples: sample 20 is half of `last`, and from sample 40 on the
    // output is zero.
    for (int i = 0; i < 128; ++i)
        ASSERT_NEAR (out.getSample (0, i), i < 40 ? (1.0f - (float) i / 40.0f) * last : 0.0f, 1.0e-6f) << i;
}

TEST_F (SubSampleWaveAudioNodeTest, BlendingLeavesWhatOthersAddedAlone)
{
    SubSampleWaveAudioNode node (AudioFile (noiseFile), { 0.0, 100.0 }, 0.0, {}, 1.0, nullptr, nullptr, nullptr, true, true);
    prepare (node, 64);
    // Nothing has been rendered yet, so the blend starts from silence and the node's own part is
    // simply a times the file value.
    playFrom (2.0);

    // Added onto a block that already holds 0.25 everywhere, after a jump.
    const auto out = render (node, 64, 64, AudioRenderContext::playheadJumped, { .channels = 2, .initialValue = 0.25f, .adding = true });

    for (int i = 0; i < 64; ++i)
    {
        // Sample 0 must stay at exactly 0.25. A node that blended by scaling the whole buffer
        // would fade the 0.25 as well.
        const float a = i < 10 ? (float) i / 10.0f : 1.0f;
        ASSERT_NEAR (out.getSample (1, i), 0.25f + a * noiseValue (1, 2 * (juce::int64) rate + i), 1.0e-6f) << i;
    }
}

TEST_F (SubSampleWaveAudioNodeTest, GainPanAndMute)
{
    // The node gets the addresses of these values, so they are declared outside the loop and
    // outlive every node.
    const float gain = 0.5f, fullRight = 1.0f, halfLeft = -0.5f;
    const bool muted = true;

    // Left is gain * (1 - pan) and right is gain * (1 + pan): with 0.5 and a pan of -0.5 that is
    // 0.75 and 0.25. Into a single channel the pan has no effect and the gain alone remains.
    struct Case { const float* pan; const bool* mute; int channels; float left, right; };

    for (auto tc : { Case { &fullRight, nullptr, 2, 0.0f, 1.0f }, Case { &halfLeft, nullptr, 2, 0.75f, 0.25f },
                     Case { &fullRight, nullptr, 1, 0.5f, 0.5f }, Case { nullptr, &muted, 2, 0.0f, 0.0f } })
    {
        streamSamples = 0;
        SubSampleWaveAudioNode node (AudioFile (noiseFile), { 0.0, 100.0 }, 0.0, {}, 1.0, &gain, tc.pan, tc.mute, true, true);
        prepare (node, 128);
        playFrom (0.0);
        const auto out = render (node, 256, 128, AudioRenderContext::contiguous, { .channels = tc.channels });

        for (int i = 0; i < 256; ++i)
        {
            // A one-channel output is expected to hold the file's first channel, not a mix of
            // both.
            ASSERT_NEAR (out.getSample (0, i), tc.left * noiseValue (0, i), 1.0e-6f) << i;

            if (tc.channels > 1)
            {
                ASSERT_NEAR (out.getSample (1, i), tc.right * noiseValue (1, i), 1.0e-6f) << i;
            }
        }
    }
}

TEST_F (SubSampleWaveAudioNodeTest, ChannelCountsAndFilesThatCannotBeRead)
{
    // One chosen channel gives a mono node. Choosing neither counts as choosing both, so the
    // result is 2 and not 0.
    struct Case { bool left, right; int expected; };

    for (auto tc : { Case { true, false, 1 }, Case { false, true, 1 }, Case { true, true, 2 }, Case { false, false, 2 } })
    {
        SubSampleWaveAudioNode node (AudioFile (noiseFile), { 0.0, 10.0 }, 0.0, {}, 1.0, nullptr, nullptr, nullptr, tc.left, tc.right);
        AudioNodeProperties props;
        node.getAudioNodeProperties (props);
        EXPECT_EQ (props.numberOfChannels, tc.expected);
        EXPECT_TRUE (props.hasAudio);
    }

    // A missing file: not ready, and rendering leaves silence.
    SubSampleWaveAudioNode missing (AudioFile (temp.folder.getChildFile ("missing.wav")), { 0.0, 10.0 }, 0.0, {}, 1.0,
                                    nullptr, nullptr, nullptr, true, true);
    prepare (missing, 128);
    EXPECT_FALSE (missing.isReadyToRender());
    playFrom (0.0);
    // The buffer starts at 0.5, so a magnitude of zero shows that the node writes silence and does
    // not merely return without touching the block.
    const auto out = render (missing, 256, 128, AudioRenderContext::contiguous, { .channels = 2, .initialValue = 0.5f });
    EXPECT_EQ (out.getMagnitude (0, 256), 0.0f);
}

TEST_F (SubSampleWaveAudioNodeTest, BlocksWithoutDurationOrAfterTheClipRenderNothing)
{
    SubSampleWaveAudioNode node (AudioFile (noiseFile), { 0.0, 1.0 }, 0.0, {}, 1.0, nullptr, nullptr, nullptr, true, true);
    prepare (node, 128);
    juce::AudioBuffer<float> block (2, 128);

    // In order: a block of no duration, one of no samples, one that starts exactly where the clip
    // ends, and one whose end lies before its start. The third shows that the clip's end is not
    // part of it.
    struct Case { double start, end; int numSamples; };

    for (auto tc : { Case { 0.5, 0.5, 128 }, Case { 0.5, 0.6, 0 }, Case { 1.0, 1.1, 128 }, Case { 0.6, 0.5, 128 } })
    {
        // renderAdding leaves earlier contents in place, so the block has to be silent before each
        // case for the magnitude check to mean anything.
        block.clear();
        // Playing from the same value as the stream time makes stream and edit times equal, so the
        // times in the table can be read as edit times.
        playHead.setCurrentStreamTime (tc.start);
        playHead.play (tc.start, 1000.0, false);
        AudioRenderContext rc { playHead, { tc.start, tc.end }, &block, 0, tc.numSamples, nullptr, 0.0,
                                AudioRenderContext::contiguous, false };
        node.prepareForNextBlock (rc);
        node.renderAdding (rc);
        EXPECT_EQ (block.getMagnitude (0, 128), 0.0f) << tc.start << " " << tc.end;
    }
}

//==============================================================================
namespace
{
    /** Records the pieces it is asked for and fills each with its piece number. */
    struct RecordingNode : public LeafAudioNode
    {
        struct Request { juce::Range<double> stream; int startSample, numSamples; bool over; };

        void getAudioNodeProperties (AudioNodeProperties& p) override   { p.hasAudio = true; p.numberOfChannels = 2; }
        void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override {}
        bool pruneInputs (bool keepAudio, bool) override                 { return keepAudio; }

        // Both render calls end up here and differ only in `over`, which decides whether the old
        // buffer value is kept beneath the piece number.
        void record (const AudioRenderContext& rc, bool over)
        {
            // Stored before the fill, so that requests.size() is already this piece's number: the
            // first piece writes 1 and the second 2.
            requests.push_back ({ rc.streamTime, rc.startSample, rc.numSamples, over });

            // The request is recorded even without an audio buffer. With one, only the samples of
            // this piece are written, which lets tests check what lies beyond it.
            if (rc.audioBuffer != nullptr)
                for (int c = 0; c < rc.audioBuffer->getNumChannels(); ++c)
                    for (int i = 0; i < rc.numSamples; ++i)
                        rc.audioBuffer->getWritePointer (c, rc.startSample)[i] = (over ? 0.0f : rc.audioBuffer->getSample (c, rc.startSample + i))
                                                                                 + (float) requests.size();
        }

        void renderOver (const AudioRenderContext& rc) override     { record (rc, true); }
        void renderAdding (const AudioRenderContext& rc) override   { record (rc, false); }

        std::vector<Request> requests;
    };

    struct RampFixture
    {
        PlayHead playHead;
        // Handed to the ramp node on construction and never deleted here, so read it only while
        // `node` is alive. It has to stay declared before `node`, whose initialiser uses it.
        RecordingNode* input = new RecordingNode();
        std::unique_ptr<SpeedRampAudioNode> node;
        // Large enough for the longest block used, one second or 44100 samples. It starts with
        // undefined contents, so tests that read untouched or added samples clear or fill it
        // first.
        juce::AudioBuffer<float> buffer { 2, 65536 };

        RampFixture (juce::Range<double> in, juce::Range<double> out, int inType, int outType)
            : node (std::make_unique<SpeedRampAudioNode> (input, in, out, inType, outType))
        {
            // Stream time equals edit time.
            playHead.setCurrentStreamTime (0.0);
            playHead.play (0.0, 1000.0, false);
        }

        void renderOver (double start, double end, int numSamples, int startSample = 0)
        {
            AudioRenderContext rc { playHead, { start, end }, &buffer, startSample, numSamples, nullptr, 0.0,
                                    AudioRenderContext::contiguous, false };
            node->renderOver (rc);
        }
    };
}

TEST (SpeedRampAudioNodeTest, RampsAskForTheCurvesSourceRange)
{
    // Expected source times are the ramp's start plus the area under its speed curve. A linear
    // fade-in covers 0.5 + a * a / 2 of the second, so at a = 0.5 the source is at 10.625. A
    // linear fade-out covers a - a * a / 2, which gives 10.375. A fade-in starts late in the
    // source, at 10.5 when linear, so that it meets normal playback at 11.
    const double twoPi = juce::MathConstants<double>::twoPi;

    struct Case { const char* name; bool fadeIn; int type; double blockStart, blockEnd, sourceStart, sourceEnd; };

    const Case cases[] = {
        { "linear fade-in, first half",   true,  1, 10.0,  10.5, 10.5,  10.625 },
        { "S-curve fade-in, first half",  true,  4, 10.0,  10.5, 10.5,  10.5 + 0.25 - 1.0 / twoPi },
        { "linear fade-in, second half",  true,  1, 10.5,  11.0, 10.625, 11.0 },
        { "convex fade-in, whole",        true,  2, 10.0,  11.0, 11.0 - 2.0 / juce::MathConstants<double>::pi, 11.0 },
        { "linear fade-out, first half",  false, 1, 10.0,  10.5, 10.0,  10.375 },
        { "unknown type is linear",       false, 9, 10.0,  10.5, 10.0,  10.375 },
        { "concave fade-out, whole",      false, 3, 10.0,  11.0, 10.0,  10.0 + 1.0 - 2.0 / juce::MathConstants<double>::pi },
    };

    for (auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        // The ramp not under test is an empty range. The type is passed for both ends, and only
        // the one with a range can use it.
        RampFixture f (tc.fadeIn ? juce::Range<double> (10.0, 11.0) : juce::Range<double>(),
                       tc.fadeIn ? juce::Range<double>() : juce::Range<double> (10.0, 11.0), tc.type, tc.type);
        const int n = (int) std::lround ((tc.blockEnd - tc.blockStart) * 44100.0);
        f.renderOver (tc.blockStart, tc.blockEnd, n);

        // The block lies wholly inside one ramp, so it must reach the input as a single piece with
        // all its samples.
        ASSERT_EQ (f.input->requests.size(), 1u);
        const auto& r = f.input->requests[0];
        EXPECT_NEAR (r.stream.getStart(), tc.sourceStart, 1.0e-9);
        EXPECT_NEAR (r.stream.getEnd(), tc.sourceEnd, 1.0e-9);
        EXPECT_EQ (r.startSample, 0);
        EXPECT_EQ (r.numSamples, n);
        EXPECT_TRUE (r.over);
    }
}

TEST (SpeedRampAudioNodeTest, PiecesTileTheBlockExactly)
{
    // A block is cut wherever a ramp starts or ends inside it. In the row with 3 samples the cut
    // falls 1.5 samples in: whichever way that rounds, the pieces must be 1 and 2 samples long,
    // with none lost, repeated or empty.
    struct Case { double start, end; int numSamples, startSample; size_t expectedPieces; };

    // Fade-in over [10, 11], fade-out over [20, 21].
    const Case cases[] = {
        { 9.9,   10.1,  511, 0,   2 },   // before and inside the ramp-in
        { 10.9,  11.13, 333, 17,  2 },   // inside and after
        { 9.95,  11.05, 1001, 5,  3 },   // before, inside and after
        { 19.99, 20.01, 3, 0,     2 },   // rounding with very few samples
        { 20.7,  21.3,  777, 100, 2 },
    };

    for (auto& tc : cases)
    {
        SCOPED_TRACE (juce::String (tc.start) + " .. " + juce::String (tc.end));
        RampFixture f ({ 10.0, 11.0 }, { 20.0, 21.0 }, 1, 4);
        f.buffer.clear();
        f.renderOver (tc.start, tc.end, tc.numSamples, tc.startSample);

        const auto& pieces = f.input->requests;
        ASSERT_EQ (pieces.size(), tc.expectedPieces);
        // Where the next piece has to begin. Starting at startSample and adding up the lengths
        // shows gaps and overlaps alike, and the final value must be the block's end.
        int next = tc.startSample;

        for (auto& p : pieces)
        {
            EXPECT_EQ (p.startSample, next);
            EXPECT_GT (p.numSamples, 0);
            next += p.numSamples;
        }

        EXPECT_EQ (next, tc.startSample + tc.numSamples);
        EXPECT_EQ (f.buffer.getSample (0, tc.startSample + tc.numSamples), 0.0f);   // nothing written beyond

        // Before a ramp and after it, the input plays the edit times unchanged.
        if (tc.start < 10.0)
        {
            // The start is passed on untouched and can be compared exactly. The end comes from
            // splitting the block at 10.0, so it gets a small tolerance.
            EXPECT_EQ (pieces.front().stream.getStart(), tc.start);
            EXPECT_NEAR (pieces.front().stream.getEnd(), 10.0, 1.0e-9);
        }

        if (tc.end > 11.0 && tc.end < 20.0)
        {
            EXPECT_NEAR (pieces.back().stream.getStart(), 11.0, 1.0e-9);
        }

        if (tc.end > 21.0)
        {
            EXPECT_NEAR (pieces.back().stream.getStart(), 21.0, 1.0e-9);
        }
    }
}

TEST (SpeedRampAudioNodeTest, BlocksOutsideTheRampsOrWhileStoppedPassUnchanged)
{
    // The last two rows touch a ramp only at its edge, one starting at the ramp's end and one
    // ending at its start, and must not be split. The row at 10.2 lies inside a ramp, but with the
    // play head stopped there is no speed to change.
    struct Case { double start, end; bool stopped; };

    for (auto tc : { Case { 12.0, 12.1, false }, Case { 5.0, 5.1, false }, Case { 12.0, 12.1, true }, Case { 10.2, 10.3, true },
                     Case { 11.0, 11.1, false }, Case { 19.9, 20.0, false } })
    {
        RampFixture f ({ 10.0, 11.0 }, { 20.0, 21.0 }, 1, 1);

        if (tc.stopped)
            f.playHead.speed = 0.0;

        f.buffer.clear();
        AudioRenderContext rc { f.playHead, { tc.start, tc.end }, &f.buffer, 7, 100, nullptr, 0.0,
                                AudioRenderContext::contiguous, false };
        f.node->renderAdding (rc);

        ASSERT_EQ (f.input->requests.size(), 1u) << tc.start;
        // Compared exactly: a block that passes unchanged must not have its times recalculated.
        EXPECT_EQ (f.input->requests[0].stream, rc.streamTime);
        EXPECT_EQ (f.input->requests[0].startSample, 7);
        EXPECT_EQ (f.input->requests[0].numSamples, 100);
        EXPECT_FALSE (f.input->requests[0].over);   // added, as asked
    }
}

TEST (SpeedRampAudioNodeTest, BlocksWithoutDurationGoToTheInputOnce)
{
    // These blocks have samples but no duration. Two lie inside a ramp and one exactly on its
    // start, where working out a position from the duration would divide by zero.
    struct Case { double start, end; int numSamples; };

    for (auto tc : { Case { 10.5, 10.5, 128 }, Case { 10.0, 10.0, 64 }, Case { 20.5, 20.5, 1 } })
    {
        RampFixture f ({ 10.0, 11.0 }, { 20.0, 21.0 }, 1, 1);
        f.renderOver (tc.start, tc.end, tc.numSamples);

        // Nothing to re-time: the input gets the block as it is.
        ASSERT_EQ (f.input->requests.size(), 1u) << tc.start;
        EXPECT_EQ (f.input->requests[0].numSamples, tc.numSamples);
        EXPECT_EQ (f.input->requests[0].stream, juce::Range<double> (tc.start, tc.end));
    }

    // The opposite case: a real duration inside the ramp but no samples, where the input must not
    // be called at all.
    RampFixture f ({ 10.0, 11.0 }, {}, 1, 1);
    f.renderOver (10.2, 10.3, 0);
    EXPECT_TRUE (f.input->requests.empty());   // an empty block renders nothing
}

TEST (SpeedRampAudioNodeTest, TouchingBlockIsAddedOntoTheDestination)
{
    RampFixture f ({ 10.0, 11.0 }, {}, 1, 1);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (f.buffer.getWritePointer (c), 1.0f, 400);

    // The block crosses the ramp's start at 10.0, so it is rendered in two pieces, and both have
    // to keep the 1.0 already in the buffer.
    AudioRenderContext rc { f.playHead, { 9.99, 10.01 }, &f.buffer, 0, 400, nullptr, 0.0, AudioRenderContext::contiguous, false };
    f.node->renderAdding (rc);

    ASSERT_EQ (f.input->requests.size(), 2u);
    EXPECT_EQ (f.buffer.getSample (1, 0), 2.0f);                                         // 1 + first piece
    // The second piece writes 2 onto the 1 below it. A reading of 2 here would mean that the piece
    // had replaced the buffer instead of adding to it.
    EXPECT_EQ (f.buffer.getSample (1, f.input->requests[1].startSample), 3.0f);          // 1 + second piece
    EXPECT_EQ (f.buffer.getSample (0, 399), 3.0f);
}

TEST (SpeedRampAudioNodeTest, RampCurvesMeetNormalPlaybackAndFollowTheirSpeeds)
{
    const double pi = juce::MathConstants<double>::pi;

    for (int type : { 1, 2, 3, 4 })
    {
        SCOPED_TRACE (type);

        // A fade-in ends, and a fade-out starts, in step with normal playback.
        EXPECT_NEAR (SpeedRampAudioNode::getSourceFraction (type, true, 1.0), 1.0, 1.0e-12);
        EXPECT_NEAR (SpeedRampAudioNode::getSourceFraction (type, false, 0.0), 0.0, 1.0e-12);

        // The slope (the playback speed) runs from 0 to 1 in and from 1 to 0 out, as the
        // type's speed curve says.
        auto slope = [type] (bool in, double a)
        {
            // A central difference over a - h .. a + h. The values of a below stay away from 0 and
            // 1, so neither point leaves the ramp, and its error is far below the 1.0e-6 allowed.
            const double h = 1.0e-6;
            return (SpeedRampAudioNode::getSourceFraction (type, in, a + h) - SpeedRampAudioNode::getSourceFraction (type, in, a - h)) / (2 * h);
        };

        for (double a : { 0.1, 0.3, 0.5, 0.8, 0.95 })
        {
            // The straight line of type 1, which the conditions below replace for the other types.
            // At a = 0.5 the fade-in speed is 0.5 for types 1 and 4, about 0.707 for type 2 and
            // about 0.293 for type 3.
            double speedIn = a, speedOut = 1.0 - a;

            if (type == 2) { speedIn = std::sin (pi * a / 2); speedOut = std::cos (pi * a / 2); }
            if (type == 3) { speedIn = 1.0 - std::cos (pi * a / 2); speedOut = 1.0 - std::sin (pi * a / 2); }
            if (type == 4) { speedIn = (1.0 - std::cos (pi * a)) / 2; speedOut = (1.0 + std::cos (pi * a)) / 2; }

            EXPECT_NEAR (slope (true, a), speedIn, 1.0e-6) << a;
            EXPECT_NEAR (slope (false, a), speedOut, 1.0e-6) << a;
        }
    }

    // Both curves average half speed over the ramp, so a fade-in uses only the second half of its
    // source range and has to start at 0.5 to finish at 1.
    EXPECT_DOUBLE_EQ (SpeedRampAudioNode::getSourceFraction (1, true, 0.0), 0.5);
    EXPECT_DOUBLE_EQ (SpeedRampAudioNode::getSourceFraction (4, true, 0.0), 0.5);
}

TEST_F (SubSampleWaveAudioNodeTest, RampOverAFilePlaysTheRetimedSource)
{
    // A clip from 0 s with a linear fade-out ramp over [1, 2]: the source slows to a stop.
    auto* source = new SubSampleWaveAudioNode (AudioFile (sineFile), { 0.0, 2.0 }, 0.0, {}, 1.0,
                                               nullptr, nullptr, nullptr, true, true);
    SpeedRampAudioNode node (source, {}, { 1.0, 2.0 }, 1, 1);
    prepare (node, 256);
    // Ramps leave blocks alone while the play head's speed is 0, so it is set to normal speed
    // explicitly.
    playHead.speed = 1.0;
    playFrom (0.0);
    const auto out = render (node, (int) (2.0 * rate), 256);

    // Before the ramp the file plays as it is.
    for (int i = 0; i < (int) rate; i += 97)
        ASSERT_NEAR (out.getSample (0, i), sineValue (0, i), 1.0e-5f) << i;

    // Inside it each block starts where the curve puts the source.
    for (int blockStart = (int) rate + 256; blockStart < (int) (2.0 * rate); blockStart += 256 * 11)
    {
        // The ramp lasts one second from 1 s, so alpha is the fraction of it that has passed. The
        // first block checked starts at sample 33024, where alpha is 1 / 128. The linear curve is
        // then behind by alpha * alpha / 2, exactly one frame, so the source is at 33023.
        const double alpha = (blockStart - rate) / rate;
        const double sourcePosition = (1.0 + SpeedRampAudioNode::getSourceFraction (1, false, alpha)) * rate;
        // Only block starts are compared. The input is given one source range for each block, so
        // the curve is followed exactly at the ends of that range and only approximately in
        // between.
        ASSERT_NEAR (out.getSample (0, blockStart), interpolated (sineValue, 0, sourcePosition), 1.0e-4) << blockStart;
    }
}
