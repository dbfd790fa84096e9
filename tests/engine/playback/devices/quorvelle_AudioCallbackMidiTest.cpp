// The MIDI output step of the audio callback: timecode and clock land on the positions
// computed from the edit time, the tempo map and the frame rate; a MIDI output's graph
// that throws costs only its own messages.

#include "quorvelle_PlaybackContextTestHelpers.h"
#include <quorvelle_engine/model/automation/quorvelle_TempoSections.h>

#include <cmath>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    using Timecode = MidiOutputDevice::TimecodeGenerator;
    using Clock = MidiOutputDevice::MidiClockGenerator;

    // Builds a generator without a device. The rate code is 1 for 25 fps, 2 for 30 and 0 for the
    // rest, and the drop-frame flag is kept apart from it. Four quarter frames make a frame, so 25
    // fps gives an interval of 0.01 s and 24 fps one of 1/96 s.
    Timecode makeTimecode (int fps, double offset, bool dropFrame = false)
    {
        Timecode tc;
        tc.framesPerSecond = fps;
        tc.rateCode = fps == 25 ? 1 : (fps == 30 ? 2 : 0);
        tc.offset = offset;
        tc.dropFrame = dropFrame;
        tc.quarterFrameInterval = 1.0 / (4.0 * fps);
        return tc;
    }

    // One time signature from beat 0 holds for the whole map; each tempo gives its beat, its bpm
    // and its curve.
    TempoSectionTablePtr tempoMap (std::vector<TempoChangeInput> tempos, int numerator = 4, int denominator = 4)
    {
        return TempoSectionTable::build (tempos, { { 0, numerator, denominator, false } });
    }

    // Two hex digits per byte with spaces between, so a whole message can be compared as text,
    // such as "f2 0c 00".
    juce::String bytesOf (const juce::MidiMessage& m)
    {
        return juce::String::toHexString (m.getRawData(), m.getRawDataSize());
    }

    /** Renders the clock for consecutive blocks of stream time, the play head at
        speed 1 from edit time `from`; collects the absolute edit time of every message.
    */
    struct ClockRun
    {
        // The clock keeps its state between calls of run(), which lets a test play on, or jump, by
        // calling run() again with another start.
        explicit ClockRun (TempoSectionTablePtr map)   { clock.reset (std::move (map)); }

        void run (double from, int numBlocks, int blockSize = 512, double rate = 44100.0, bool recording = false)
        {
            for (int b = 0; b < numBlocks; ++b)
            {
                // Worked out from the block number and not summed up, so rounding errors don't
                // grow over hundreds of blocks and the ticks can be held to 1e-9 s.
                const double start = from + b * blockSize / rate;
                MidiMessageArray out;
                clock.generate (out, { start, start + blockSize / rate }, true, recording);

                // The generator stamps messages from the start of their block; adding the start
                // gives edit time.
                for (auto& m : out)
                    messages.add (m.withTimeStamp (m.getTimeStamp() + start));
            }
        }

        juce::Array<double> tickTimes() const
        {
            juce::Array<double> t;

            // 0xf8 is the MIDI timing clock, sent 24 times per quarter note.
            for (auto& m : messages)
                if (m.getRawData()[0] == 0xf8)
                    t.add (m.getTimeStamp());

            return t;
        }

        Clock clock;
        MidiMessageArray messages;
    };
}

//==============================================================================
TEST (MidiTimecodeTest, TimesSplitIntoFieldsAtEachFrameRate)
{
    struct Case { int fps; double offset, time; int hours, minutes, seconds, frames; };
    // Fractions of a frame are cut off, not rounded: 3725.5 s is 1:02:05 and half a second, which
    // at 25 fps is 12.5 frames and gives 12. Likewise 0.99 s at 24 fps is 23.76 frames and gives
    // 23.
    const Case cases[] = {
        { 25,  0.0, 3725.5,  1, 2, 5, 12 },
        { 30,  0.0, 3725.5,  1, 2, 5, 15 },
        { 24,  0.0, 59.99,   0, 0, 59, 23 },
        { 25, 10.0, -3.0,    0, 0, 7, 0 },    // the offset moves the time into the positive
        { 24,  0.0, -5.0,    0, 0, 0, 0 },    // negative times count as 0
        { 30,  0.0, 90061.0, 25, 1, 1, 0 },   // hours are not wrapped
    };

    for (auto& c : cases)
    {
        auto tc = makeTimecode (c.fps, c.offset);
        tc.splitTime (c.time);
        EXPECT_EQ (tc.hours, c.hours) << c.fps << " fps, " << c.time;
        EXPECT_EQ (tc.minutes, c.minutes) << c.fps << " fps, " << c.time;
        EXPECT_EQ (tc.seconds, c.seconds) << c.fps << " fps, " << c.time;
        EXPECT_EQ (tc.frames, c.frames) << c.fps << " fps, " << c.time;
    }

    auto tc = makeTimecode (25, 0.0);
    tc.splitTime (3725.5);
    // The hours byte carries the rate code above the hours: 0x21 is code 1, for 25 fps, shifted up
    // five bits, plus hour 1. Then come 2 minutes, 5 seconds and 0x0c, which is 12 frames.
    EXPECT_EQ (bytesOf (tc.createFullFrame()), "f0 7f 7f 01 01 21 02 05 0c f7");
}

TEST (MidiTimecodeTest, QuarterFramesFallOnMultiplesOfTheIntervalFromTimeZero)
{
    auto tc = makeTimecode (25, 0.0);
    tc.quarterFrameInterval = 0.01;
    tc.lastPlaying = true;   // already playing: no full frame is due

    MidiMessageArray out;
    tc.generate (out, 0.005, { 0.005, 0.035 }, true, false, 1000);

    ASSERT_EQ (out.size(), 3);
    // The block runs from 0.005 to 0.035 s and holds the multiples 0.01, 0.02 and 0.03, numbers 1
    // to 3 from time zero. Stamps count from the block's start, so the first is 0.01 - 0.005.
    const int pieces[] = { 1, 2, 3 };
    const double stamps[] = { 0.005, 0.015, 0.025 };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (out[i].getRawData()[0], 0xf1);
        EXPECT_EQ (out[i].getRawData()[1] >> 4, pieces[i]);
        EXPECT_NEAR (out[i].getTimeStamp(), stamps[i], 1.0e-12);
    }
}

TEST (MidiTimecodeTest, TheLastPieceCarriesTheRateBits)
{
    struct Case { int fps; bool dropFrame; int nibble; };
    // Piece 7 holds the top bit of the hours, 0 here, with the two rate bits above it. 25 fps is
    // 1, shifted to 2; 30 fps is 3, shifted to 6; 30 drop-frame is 2, shifted to 4.
    const Case cases[] = { { 24, false, 0 }, { 25, false, 2 }, { 30, false, 6 }, { 30, true, 4 } };

    for (auto& c : cases)
    {
        auto tc = makeTimecode (c.fps, 0.0, c.dropFrame);
        tc.lastPlaying = true;
        MidiMessageArray out;
        const double q = tc.quarterFrameInterval;
        // The block's edges lie half an interval away from the nearest multiples, so rounding
        // can't add or lose a piece. Multiple 8 wraps round to piece 0.
        tc.generate (out, 6.5 * q, { 6.5 * q, 8.5 * q }, true, false, 1000);   // pieces 7 and 0

        ASSERT_EQ (out.size(), 2);
        EXPECT_EQ (out[0].getRawData()[1], 0x70 | c.nibble) << c.fps << " fps";
        EXPECT_EQ (out[1].getRawData()[1] >> 4, 0);
    }
}

TEST (MidiTimecodeTest, FullFramesAtStartStopAndAtMostEveryFiftyMillisecondsWhileDragging)
{
    auto tc = makeTimecode (25, 0.0);
    MidiMessageArray out;

    tc.generate (out, 1.0, { 1.0, 1.01 }, true, false, 1000);      // starts playing
    ASSERT_EQ (out.size(), 1);
    // Ten bytes mark a full frame, where a quarter frame has two. It comes alone, although 1.0 s
    // is itself a multiple of the interval.
    EXPECT_EQ (out[0].getRawDataSize(), 10);

    out.clear();
    tc.generate (out, 2.0, { 2.0, 2.01 }, false, false, 1100);     // stops
    ASSERT_EQ (out.size(), 1);
    EXPECT_EQ (out[0].getRawDataSize(), 10);

    out.clear();
    tc.generate (out, 2.0, { 2.0, 2.01 }, false, true, 1200);      // drag starts
    tc.generate (out, 2.1, { 2.1, 2.11 }, false, true, 1230);      // within 50 ms: nothing
    tc.generate (out, 2.2, { 2.2, 2.21 }, false, true, 1251);      // after 50 ms
    tc.generate (out, 2.2, { 2.2, 2.21 }, false, true, 1400);      // same time: nothing
    // The array isn't cleared between the four drag calls, so the 2 counts them together: those at
    // 1200 and 1251 ms send, 51 ms apart, and the other two add nothing.
    EXPECT_EQ (out.size(), 2);
}

//==============================================================================
TEST (MidiClockTest, TicksLandOnTheComputedPositionsAtEachTempo)
{
    struct Case { double bpm; int numerator, denominator; };
    const Case cases[] = { { 120.0, 4, 4 }, { 90.0, 4, 4 }, { 140.0, 6, 8 }, { 33.0, 3, 4 }, { 300.0, 7, 8 } };

    for (auto& c : cases)
    {
        ClockRun r (tempoMap ({ { 0, c.bpm, 0.0f } }, c.numerator, c.denominator));
        r.run (0.0, 200);

        ASSERT_GE (r.messages.size(), 3);
        // A song position of 0 and a Start come ahead of the first tick.
        EXPECT_EQ (bytesOf (r.messages[0]), "f2 00 00");
        EXPECT_EQ (bytesOf (r.messages[1]), "fa");
        EXPECT_EQ (r.messages[0].getTimeStamp(), 0.0);

        // A quarter note lasts 60 / bpm s whatever the time signature.
        const auto ticks = r.tickTimes();
        const double secondsPerTick = 60.0 / (c.bpm * 24.0);
        const double rendered = 200 * 512 / 44100.0;
        // Tick k counts if it lies before the end of the last block. At 120 bpm 2.322 s hold
        // 111.46 ticks' time, so ticks 0 to 111 make 112. The small subtraction keeps rounding
        // from adding a tick that would fall right on the end.
        EXPECT_EQ (ticks.size(), (int) std::ceil (rendered / secondsPerTick - 1.0e-9)) << c.bpm << " bpm";

        for (int k = 0; k < ticks.size(); ++k)
            ASSERT_NEAR (ticks[k], k * secondsPerTick, 1.0e-9) << c.bpm << " bpm, tick " << k;
    }
}

TEST (MidiClockTest, TicksFollowATempoChange)
{
    // 120 bpm for four beats (2 s), then 60 bpm (a curve of 1 holds the first tempo
    // up to the second point).
    ClockRun r (tempoMap ({ { 0, 120.0, 1.0f }, { 4, 60.0, 1.0f } }));
    r.run (0.0, 400);

    const auto ticks = r.tickTimes();
    ASSERT_GT (ticks.size(), 150);

    for (int k = 0; k < ticks.size(); ++k)
    {
        // Four beats of 24 ticks put tick 96 at the change, 2 s in; after it ticks are 1/24 s
        // apart, so tick 120 falls at 3 s.
        const double expected = k < 96 ? k * 0.5 / 24.0 : 2.0 + (k - 96) / 24.0;

        // Ticks are placed linearly within a block; only the block across the change is
        // off, by less than the block's length.
        ASSERT_NEAR (ticks[k], expected, 512 / 44100.0) << "tick " << k;

        // 0.02 s is longer than a block of about 0.0116 s, so the ticks that pass here lie outside
        // the block across the change and must be exact.
        if (std::abs (expected - 2.0) > 0.02)
        {
            ASSERT_NEAR (ticks[k], expected, 1.0e-9) << "tick " << k;
        }
    }
}

TEST (MidiClockTest, AJumpBackWaitsForTheNextQuarterNoteAndContinuesThere)
{
    ClockRun r (tempoMap ({ { 0, 120.0, 0.0f } }));
    r.run (0.0, 100);
    // Only the collected messages go; the clock still remembers where it was, and that makes the
    // next run a jump.
    r.messages.clear();

    // Back to 1.01 s: the next quarter note is at 1.5 s, position 3 (twelve sixteenths).
    r.run (1.01, 60);
    ASSERT_GE (r.messages.size(), 3);
    EXPECT_EQ (bytesOf (r.messages[0]), "f2 0c 00");
    EXPECT_EQ (bytesOf (r.messages[1]), "fb");
    EXPECT_EQ (bytesOf (r.messages[2]), "f8");
    // Position and Continue carry the start of the block that holds the quarter note, not the
    // note's own time: 42 whole blocks fit into the 0.49 s, which gives about 1.4976 s, and the
    // tick follows at 1.5 s.
    EXPECT_NEAR (r.messages[0].getTimeStamp(), 1.01 + std::floor ((1.5 - 1.01) / (512 / 44100.0)) * 512 / 44100.0, 1.0e-9);
    EXPECT_NEAR (r.messages[2].getTimeStamp(), 1.5, 1.0e-9);
}

TEST (MidiClockTest, RecordingStartsWithStartAndStoppingSendsOneStop)
{
    ClockRun r (tempoMap ({ { 0, 120.0, 0.0f } }));
    r.clock.generate (r.messages, { 3.0 - 0.001, 3.0 + 0.01 }, true, true);
    ASSERT_GE (r.messages.size(), 2);
    // At 120 bpm 3 s is quarter note 6, or 24 sixteenths, which is 0x18. The block starts 1 ms
    // early so that the note falls inside it.
    EXPECT_EQ (bytesOf (r.messages[0]), "f2 18 00");
    EXPECT_EQ (bytesOf (r.messages[1]), "fa");   // Start, not Continue, while recording

    r.messages.clear();
    r.clock.generate (r.messages, { 3.01, 3.02 }, false, false);
    r.clock.generate (r.messages, { 3.02, 3.03 }, false, false);
    // The first block that isn't playing sends the Stop, and the second adds nothing.
    ASSERT_EQ (r.messages.size(), 1);
    EXPECT_EQ (bytesOf (r.messages[0]), "fc");
}

TEST (MidiClockTest, APreRollNeverSendsANegativeSongPosition)
{
    // At 300 bpm the 0.2 s pre-roll before time 0 holds a whole quarter note.
    ClockRun r (tempoMap ({ { 0, 300.0, 0.0f } }));
    r.run (-0.2, 25);

    ASSERT_GE (r.messages.size(), 2);
    EXPECT_EQ (bytesOf (r.messages[0]), "f2 00 00");
    EXPECT_EQ (bytesOf (r.messages[1]), "fa");
    // The quarter note at -0.2 s is passed over and the clock starts with the one at 0. Its block
    // begins after 17 whole blocks, at about -0.0026 s, so the stamp may be negative though the
    // position isn't.
    EXPECT_NEAR (r.messages[0].getTimeStamp(), -0.2 + std::floor (0.2 / (512 / 44100.0)) * 512 / 44100.0, 1.0e-9);
}

//==============================================================================
namespace
{
    struct MidiOutputStepTest  : public PlaybackTest
    {
        void SetUp() override
        {
            PlaybackTest::SetUp();
            // The port list is set before startDevices(), and the output is enabled and open
            // before the context is made, which then has one MIDI device to dispatch to.
            ports.outputs = { "Synth" };
            startDevices (false, 512);
            synth = manager->midiOutputs[0];
            synth->setEnabled (true);
            ASSERT_TRUE (synth->isOpen());

            context = std::make_unique<EditPlaybackContext> (edit->getViewState());
            context->midiDispatcher.stopTimer();   // the test reads the queue itself
            ASSERT_EQ (context->midiDispatcher.devices.size(), 1);
        }

        void TearDown() override
        {
            // The context was built on the view state of the base's edit, so it goes before the
            // base tears down.
            context.reset();
            PlaybackTest::TearDown();
        }

        // Called once a test has set the flags of the output. Looping is off and the end lies far
        // beyond the blocks rendered, so playback runs straight on from 0.
        void startPlaying()
        {
            context->prepareOutputDevices (0.0);
            context->playHead.play (0.0, 172800.0, false);
        }

        // A copy of all that was queued so far: with the timer stopped the messages of successive
        // blocks pile up in order.
        juce::Array<juce::MidiMessage> queued() const   { return context->midiDispatcher.devices[0]->messages; }

        MidiOutputDevice* synth = nullptr;
        std::unique_ptr<EditPlaybackContext> context;
        // The braced 2 is a count, as an int doesn't convert to a vector<float> implicitly: two
        // channels, both empty at first.
        std::vector<std::vector<float>> channels { 2 };
    };
}

TEST_F (MidiOutputStepTest, ClockIsStampedInEditTimeLaterByThePreDelay)
{
    synth->sendMidiClock = true;
    synth->preDelay = 20;
    startPlaying();

    for (int b = 0; b < 100; ++b)
        renderBlock (channels, 512);

    juce::Array<double> ticks;

    for (auto& m : queued())
        if (m.getRawData()[0] == 0xf8)
            ticks.add (m.getTimeStamp());

    ASSERT_GT (ticks.size(), 50);

    for (int k = 0; k < ticks.size(); ++k)
        ASSERT_NEAR (ticks[k], k * 0.5 / 24.0 + 0.02, 1.0e-9) << "tick " << k;

    EXPECT_EQ (queued()[0].getRawData()[0], 0xf2);
}

TEST_F (MidiOutputStepTest, TimecodeQuarterFramesFollowThePlayHead)
{
    synth->sendTimecode = true;
    startPlaying();

    for (int b = 0; b < 40; ++b)
        renderBlock (channels, 512);

    const auto q = queued();
    ASSERT_GT (q.size(), 10);
    EXPECT_EQ (q[0].getRawDataSize(), 10);   // the full frame of the start

    // 24 frames per second: a quarter frame every 1/96 s, numbered from time 0.
    for (int i = 1; i < q.size(); ++i)
    {
        ASSERT_EQ (q[i].getRawData()[0], 0xf1);
        // The stamp times 96 must be a whole number, and its lowest three bits name the piece: a
        // stamp of 10/96 s gives 10 and so piece 2.
        const double n = q[i].getTimeStamp() * 96.0;
        ASSERT_NEAR (n, std::round (n), 1.0e-6);
        EXPECT_EQ (q[i].getRawData()[1] >> 4, ((int) std::round (n)) & 7);
    }
}

TEST_F (MidiOutputStepTest, AGraphThatThrowsStillLetsTheClockThrough)
{
    synth->sendMidiClock = true;
    startPlaying();

    auto* node = new ConstantNode ({}, true);
    node->shouldThrow = true;
    // The graph takes ownership; the plain pointer stays usable for the flag and the counter as
    // long as this node remains its root.
    context->midiOutputs[0]->replaceRootNode (std::unique_ptr<AudioNode> (node));

    for (int b = 0; b < 50; ++b)
        renderBlock (channels, 512);

    int ticks = 0;

    for (auto& m : queued())
        ticks += m.getRawData()[0] == 0xf8 ? 1 : 0;

    EXPECT_GT (ticks, 20);
    // The node was asked in all 50 blocks, so a throw doesn't take the graph out of later ones.
    EXPECT_EQ (node->numRenders.load(), 50);

    node->shouldThrow = false;
    renderBlock (channels, 512);
    int noteOns = 0;

    for (auto& m : queued())
        noteOns += m.isNoteOn() ? 1 : 0;

    // The queue still holds the 50 blocks that threw, so a single note-on means that they left
    // none behind and that the graph's messages are back in the first block without a throw.
    EXPECT_EQ (noteOns, 1);
}
