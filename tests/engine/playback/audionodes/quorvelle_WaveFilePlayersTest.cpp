// Both audio file players (the one that keeps its resamplers' history from block to block and
// the one that interpolates each block afresh at its own ratio) through a table of settings:
// speeds, fractional offsets, looped sections, mono files, jumps, dragging, gain and pan, one
// output channel, adding onto a block. Each case's output is held to the bits the players
// gave when the table was written, so that a change in how they read, resample, blend or add
// shows as the case it breaks.

#include "quorvelle_WaveFileNodeTestFixture.h"
#include <quorvelle_engine/playback/audionodes/quorvelle_WaveAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_SubSampleWaveAudioNode.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Two seconds at the fixture's rate. A case renders 5000 samples, about 0.15 s, and the latest
    // jump goes to 0.4 s.
    constexpr int playerFileFrames = 2 * 32768;

    // The modulus is prime and larger than the file is long, so no value repeats within a channel,
    // and a read that is one frame off changes the output. Results lie within about ±0.763, and
    // dividing a whole number this small by 65536 is exact in a float. Frame 0 gives -50001 /
    // 65536 in channel 0 and, as 104729 % 100003 is 4726, -45275 / 65536 in channel 1.
    float playerFileValue (int channel, int frame)
    {
        return (float) (((juce::int64) frame * 7919 + channel * 104729) % 100003 - 50001) / 65536.0f;
    }

    /** FNV-1a over the bit patterns of every sample, channel after channel. */
    juce::uint64 hashOfSamples (const juce::AudioBuffer<float>& b)
    {
        juce::uint64 h = 14695981039346656037ull;

        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                // The hash takes the bits and not the value: a change in the last place of one
                // sample, or 0.0 turned into -0.0, gives another result.
                juce::uint32 bits;
                const float v = b.getSample (c, i);
                std::memcpy (&bits, &v, sizeof (bits));

                for (int k = 0; k < 4; ++k)
                {
                    // Shifting takes the low byte first whatever the byte order of the machine, so
                    // the table's values don't depend on it.
                    h ^= (bits >> (8 * k)) & 0xffu;
                    h *= 1099511628211ull;
                }
            }

        return h;
    }

    // Chooses the node class in the test: continuous makes a WaveAudioNode, eachBlockAfresh a
    // SubSampleWaveAudioNode.
    enum class Player { continuous, eachBlockAfresh };

    // The table fills this by position, so the order of the fields is the order of the columns; a
    // field added in the middle shifts every row.
    struct PlayerCase
    {
        const char* name;
        Player player;
        bool monoFile;
        // The offset is in samples at the fixture's rate and is turned into seconds for the node:
        // 10.3 becomes 10.3 / 32768, about 0.000314 s, which lies between two frames.
        double speed, offsetSamples;
        double loopStart, loopEnd;     // seconds of the file, start = end for none
        int blockSize;
        float gain, pan;
        WaveNodeBlocks blocks;
        // Any value but 0 also moves the play head to 0.4 s before the second part, so the
        // firstBlockOfLoop rows jump as well.
        int jumpContinuity;            // 0: no jump; else the second part starts with it
        bool dragging;
        // The hash over both parts joined, 5000 samples per channel.
        juce::uint64 expected;
    };
}

class WaveFilePlayersTest : public WaveFileNodeTest
{
protected:
    juce::File stereoFile, monoFile;

    void SetUp() override
    {
        WaveFileNodeTest::SetUp();
        // Both files come from the same function, so the mono file equals the left channel of the
        // stereo one. They have to be written before keepMapped(), because writeTestWav() makes
        // the cache release the file it has just written.
        stereoFile = writeTestWav (temp.folder.getChildFile ("stereo.wav"), 2, playerFileFrames, rate, playerFileValue);
        monoFile = writeTestWav (temp.folder.getChildFile ("mono.wav"), 1, playerFileFrames, rate, playerFileValue);
        keepMapped ({ stereoFile, monoFile });
    }
};

TEST_F (WaveFilePlayersTest, EveryCaseRendersTheBitsTheTableHolds)
{
    using RC = AudioRenderContext;
    constexpr auto C = Player::continuous;
    constexpr auto F = Player::eachBlockAfresh;

    const PlayerCase cases[] = {
        { "continuous, speed 1",                   C, false, 1.0,  0.0,    0.0, 0.0,  128, 1.0f,  0.0f,  {},                              0,                   false, 0x73f441eae66c4ea5ull },
        { "continuous, speed 1, gain and pan",     C, false, 1.0,  0.0,    0.0, 0.0,  100, 0.7f,  0.3f,  {},                              0,                   false, 0x21a35bf95b87af82ull },
        { "continuous, half speed",                C, false, 0.5,  0.0,    0.0, 0.0,  128, 1.0f,  0.0f,  {},                              0,                   false, 0x2060d321eb5b9392ull },
        { "continuous, 1.37, fractional offset",   C, false, 1.37, 10.3,   0.0, 0.0,  96,  0.8f, -0.4f,  {},                              0,                   false, 0x51d228cfd243e55aull },
        { "continuous, 0.73, jump",                C, false, 0.73, 0.0,    0.0, 0.0,  128, 1.0f,  0.0f,  {},                              RC::playheadJumped,  false, 0x393c1bf58a3b8277ull },
        { "continuous, speed 1, jump, dragged",    C, false, 1.0,  0.0,    0.0, 0.0,  64,  1.0f,  0.2f,  {},                              RC::playheadJumped,  true, 0x35c64ade1a072157ull },
        { "continuous, 1.5, looped section",       C, false, 1.5,  0.0,    0.25, 0.5, 128, 1.0f,  0.0f,  {},                              0,                   false, 0x7c535366919c8148ull },
        { "continuous, mono file, one channel",    C, true,  1.25, 0.0,    0.0, 0.0,  128, 0.5f,  0.5f,  { .channels = 1 },               0,                   false, 0xc525ec57ab71aaecull },
        { "continuous, adding, offline loop",      C, false, 1.0,  0.0,    0.0, 0.0,  128, 1.0f,  0.0f,  { .offline = true, .initialValue = 0.25f, .adding = true }, RC::firstBlockOfLoop, false, 0x20df36a8c4946a1aull },
        { "afresh, speed 1",                       F, false, 1.0,  0.0,    0.0, 0.0,  128, 1.0f,  0.0f,  {},                              0,                   false, 0x73f441eae66c4ea5ull },
        { "afresh, half speed, gain and pan",      F, false, 0.5,  0.0,    0.0, 0.0,  100, 0.7f,  0.3f,  {},                              0,                   false, 0x67f427eb08d46f0aull },
        { "afresh, 1.37, fractional offset",       F, false, 1.37, 10.3,   0.0, 0.0,  96,  0.8f, -0.4f,  {},                              0,                   false, 0x8a013cf244825d63ull },
        { "afresh, 0.73, jump",                    F, false, 0.73, 0.0,    0.0, 0.0,  128, 1.0f,  0.0f,  {},                              RC::playheadJumped,  false, 0xe0b6bfbfc1d7927bull },
        { "afresh, 2, jump, dragged",              F, false, 2.0,  0.5,    0.0, 0.0,  64,  1.0f,  0.2f,  {},                              RC::playheadJumped,  true, 0x918561d9ba9fcb5bull },
        { "afresh, 1.5, looped section",           F, false, 1.5,  0.0,    0.25, 0.5, 128, 1.0f,  0.0f,  {},                              0,                   false, 0xb77acfba258d2210ull },
        { "afresh, mono file, one channel",        F, true,  1.25, 0.0,    0.0, 0.0,  128, 0.5f,  0.5f,  { .channels = 1 },               0,                   false, 0x84e7c7472c4685d4ull },
        { "afresh, adding, offline loop",          F, false, 1.0,  0.25,   0.0, 0.0,  128, 1.0f,  0.0f,  { .offline = true, .initialValue = 0.25f, .adding = true }, RC::firstBlockOfLoop, false, 0xfc242c5f5dba8423ull },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        // The rows share one fixture, so stream time and the drag flag go back to their start
        // here; otherwise a row's bits would depend on the rows before it.
        streamSamples = 0;
        playHead.userDragging = false;
        // The node is given the addresses of these three, so they are declared ahead of it and
        // outlive it.
        float gain = tc.gain, pan = tc.pan;
        bool mute = false;
        const AudioFile file (tc.monoFile ? monoFile : stereoFile);
        // The range of 100 s reaches far past the last edit time rendered, about 0.46 s, so the
        // end of the clip plays no part in the hashes.
        const juce::Range<double> range (0.0, 100.0), loop (tc.loopStart, tc.loopEnd);
        const double offset = tc.offsetSamples / rate;

        std::unique_ptr<AudioNode> node;

        if (tc.player == Player::continuous)
            node = std::make_unique<WaveAudioNode> (file, range, offset, loop, tc.speed, &gain, &pan, &mute, true, true);
        else
            node = std::make_unique<SubSampleWaveAudioNode> (file, range, offset, loop, tc.speed, &gain, &pan, &mute, true, true);

        prepare (*node, tc.blockSize);
        // A failure here ends the whole test and leaves the later rows unchecked, while the
        // expectations at the end of the loop let the next row run.
        ASSERT_TRUE (node->isReadyToRender());
        playFrom (0.0);

        // With most block sizes the parts end in a short block: 3000 samples in blocks of 128 are
        // 23 full ones and one of 56. The expected hashes hold for these lengths and this split.
        constexpr int firstPart = 3000, secondPart = 2000;
        const auto before = render (*node, firstPart, tc.blockSize, RC::contiguous, tc.blocks);

        // Without a jump the play head runs on from 3000 / 32768 s, about 0.092 s, and the second
        // part continues the first. With one, edit time 0.4 s is tied to that same stream time.
        if (tc.jumpContinuity != 0)
            playFrom (0.4);

        // Dragging covers the second part alone, so the first part of a dragged row is ordinary
        // playback.
        playHead.userDragging = tc.dragging;
        const auto after = render (*node, secondPart, tc.blockSize, tc.jumpContinuity != 0 ? tc.jumpContinuity : (int) RC::contiguous,
                                   tc.blocks);
        playHead.userDragging = false;

        juce::AudioBuffer<float> whole (before.getNumChannels(), firstPart + secondPart);

        for (int c = 0; c < whole.getNumChannels(); ++c)
        {
            whole.copyFrom (c, 0, before, c, 0, firstPart);
            whole.copyFrom (c, firstPart, after, c, 0, secondPart);
        }

        // The players play something in every case: a hash of silence would hold nothing.
        // Both play the file's own samples at speed 1, so those two rows hold one value.
        EXPECT_GT (whole.getMagnitude (0, whole.getNumSamples()), 0.01f);
        // On a mismatch the message gives the hash just rendered in hex, in the form the table
        // uses, with the row's name from the trace.
        EXPECT_EQ (hashOfSamples (whole), tc.expected) << "0x" << std::hex << hashOfSamples (whole);
    }
}
