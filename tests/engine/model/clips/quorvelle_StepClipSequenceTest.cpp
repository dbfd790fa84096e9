/*
 * Checks the notes a step clip makes from its stored grid, from single steps up to playback
 * through its track. Clips are built from literal trees by makeClip, turned into a MIDI sequence
 * by generate, flattened to SequenceNote values and compared with tables of expected notes. The
 * playback test instead renders an audio node block by block and collects the MIDI that comes out.
 * Positions are given in beats and rely on the 120 bpm that SetUp checks. The groove test
 * registers a template in a shared manager and takes it out again at its end.
 */
#include "quorvelle_MidiClipTestHelpers.h"
#include "quorvelle_AudioNodeTestNodes.h"
#include <quorvelle_engine/model/clips/quorvelle_StepClip.h>
#include <quorvelle_engine/model/automation/quorvelle_GrooveTemplate.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNodeBuildParams.h>
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    /** One generated note: start and end in edit beats (or seconds), note, velocities. */
    struct SequenceNote
    {
        // The end is -1 when the note-on has no matching note-off.
        double start, end;
        int channel, note, velocity, releaseVelocity;
    };

    // Walks the note-ons only and takes each end from the paired note-off, so the result keeps the
    // sequence's order of starts.
    std::vector<SequenceNote> sequenceNotesOf (const juce::MidiMessageSequence& s)
    {
        std::vector<SequenceNote> notes;

        for (auto* e : s)
        {
            if (! e->message.isNoteOn())
                continue;

            // A missing note-off gives -1 for both end and release velocity, values that no
            // expected note uses, so an unpaired note fails the comparison instead of crashing it.
            const double end = e->noteOffObject != nullptr ? e->noteOffObject->message.getTimeStamp() : -1.0;
            const int release = e->noteOffObject != nullptr ? e->noteOffObject->message.getVelocity() : -1;
            notes.push_back ({ e->message.getTimeStamp(), end, e->message.getChannel(),
                               e->message.getNoteNumber(), e->message.getVelocity(), release });
        }

        return notes;
    }

    /** A pattern row written directly in its stored form. */
    struct Row
    {
        int channel;
        // Written like a binary number: the last character is step 0, so "100" switches on step 2
        // and "10" step 1.
        const char* steps;
        // Values separated by spaces and, unlike the steps, running left to right from step 0.
        // Null leaves the property out, and the steps then play at the channel's full velocity.
        const char* velocities = nullptr;
        // Same order as the velocities. A gate multiplies the step's length: 0.5 makes a
        // quarter-beat step sound for 0.125 beats, 2 for half a beat.
        const char* gates = nullptr;
    };

    struct PatternSpec
    {
        // The section lasts numNotes times noteLength, in beats: 16 steps of 0.25 make 4 beats.
        int numNotes;
        double noteLength;
        std::vector<Row> rows;
    };

    class StepClipSequenceTest  : public MidiClipTest
    {
    protected:
        void SetUp() override
        {
            MidiClipTest::SetUp();
            // makeClip turns beats into seconds with a fixed factor of 0.5, which holds only at
            // this tempo. A fatal failure in SetUp keeps the test body from running with wrong
            // positions.
            ASSERT_DOUBLE_EQ (tempo().getBpmAt (0.0), 120.0);   // half a second per beat below
        }

        /** A step clip on the track, in beats at 120 bpm, with the given patterns and
            sequence and the default eight channels.
        */
        StepClip* makeClip (double startBeats, double lengthBeats, double offsetBeats,
                            const std::vector<PatternSpec>& patterns, const char* sequence,
                            bool repeat = false, double speed = 1.0)
        {
            juce::ValueTree v (ModelIds::CLIP);
            v.setProperty (ModelIds::type, "sequencer", nullptr);
            // Clip positions are stored in seconds: a start at beat 2 is written as 1.0.
            v.setProperty (ModelIds::start, startBeats * 0.5, nullptr);
            v.setProperty (ModelIds::length, lengthBeats * 0.5, nullptr);
            v.setProperty (ModelIds::offset, offsetBeats * 0.5, nullptr);
            v.setProperty (ModelIds::speed, speed, nullptr);
            v.setProperty (ModelIds::repeatSequence, repeat, nullptr);
            v.setProperty (ModelIds::sequence, sequence, nullptr);

            juce::ValueTree list (ModelIds::PATTERNS);

            for (auto& p : patterns)
            {
                juce::ValueTree pattern (ModelIds::PATTERN);
                pattern.setProperty (ModelIds::numNotes, p.numNotes, nullptr);
                pattern.setProperty (ModelIds::noteLength, p.noteLength, nullptr);

                for (auto& r : p.rows)
                {
                    // Rows have no channel number of their own; their position among the children
                    // is the channel. A spec that only names channel 2 therefore gets empty rows 0
                    // and 1 before it.
                    while (pattern.getNumChildren() <= r.channel)
                        pattern.appendChild (juce::ValueTree (ModelIds::CHANNEL), nullptr);

                    auto row = pattern.getChild (r.channel);
                    row.setProperty (ModelIds::pattern, r.steps, nullptr);

                    if (r.velocities != nullptr)
                        row.setProperty (ModelIds::velocities, r.velocities, nullptr);

                    if (r.gates != nullptr)
                        row.setProperty (ModelIds::gates, r.gates, nullptr);
                }

                list.appendChild (pattern, nullptr);
            }

            v.appendChild (list, nullptr);
            // The tree joins the track only when complete, so the clip is created with its
            // patterns and sequence already in place.
            track->state.appendChild (v, nullptr);

            // Equality of ValueTrees means the same shared node, not equal content, so this finds
            // the new clip even beside one with identical properties.
            for (auto* c : track->getClips())
                if (c->state == v)
                    return dynamic_cast<StepClip*> (c);

            return nullptr;
        }

        // In beats the notes carry edit positions, in seconds they count from the clip's start:
        // for a clip at beat 2, a note on step 0 is at 2.0 in the first form and 0.0 in the
        // second.
        std::vector<SequenceNote> generate (StepClip& clip, bool seconds = false)
        {
            juce::MidiMessageSequence s;
            clip.generateMidiSequence (s, seconds);
            return sequenceNotesOf (s);
        }
    };

    void expectSequenceNotes (const std::vector<SequenceNote>& actual, const std::vector<SequenceNote>& expected, const juce::String& label)
    {
        // Stops before the loop when the counts differ, since indexing the shorter vector would
        // run past its end.
        ASSERT_EQ (actual.size(), expected.size()) << label;

        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_NEAR (actual[i].start, expected[i].start, 1e-9) << label << " note " << i;
            EXPECT_NEAR (actual[i].end, expected[i].end, 1e-9) << label << " note " << i;
            EXPECT_EQ (actual[i].channel, expected[i].channel) << label << " note " << i;
            EXPECT_EQ (actual[i].note, expected[i].note) << label << " note " << i;
            EXPECT_EQ (actual[i].velocity, expected[i].velocity) << label << " note " << i;
            EXPECT_EQ (actual[i].releaseVelocity, expected[i].releaseVelocity) << label << " note " << i;
        }
    }

    // One note on the first step of a four-beat pattern. Channel 0 defaults to note 36 on MIDI
    // channel 10 with velocity 96, hence those numbers in the tables.
    const PatternSpec firstStep16 { 16, 0.25, { { 0, "1" } } };
}

TEST_F (StepClipSequenceTest, PatternsGenerateTheirNotes)
{
    struct Case
    {
        const char* label;
        double start, length, offset;
        std::vector<PatternSpec> patterns;
        const char* sequence;
        bool repeat;
        double speed;
        std::vector<SequenceNote> expected;
    };

    // Notes that would ring past a clip ending at beat 4 stop 0.0001 beats before it.
    const double end = 4.0 - 0.0001;

    // Step velocity 64 on a channel at 96 gives 96 * 64 / 127, about 48, while the release stays
    // 96. With start 4 and offset 1 the section begins at beat 3, so its four steps end just as
    // the clip starts, and the next section would begin at 7, where the clip ends. With offset
    // 0.125 the first note spans 3.875..4.125 and is cut to 4.0; the next starts at 7.875 and is
    // cut at 7.9999. At speed 2 a step lasts 0.125 beats, so step 8 falls on beat 1 and the
    // section repeats every 2.
    const std::vector<Case> cases = {
        { "one step", 0, 4, 0, { firstStep16 }, "0", false, 1.0,
          { { 0.0, 0.25, 10, 36, 96, 96 } } },
        { "the last section repeats", 0, 8, 0, { firstStep16 }, "0", false, 1.0,
          { { 0.0, 0.25, 10, 36, 96, 96 }, { 4.0, 4.25, 10, 36, 96, 96 } } },
        { "two channels and step velocities", 2, 4, 0,
          { { 16, 0.25, { { 0, "100", "127 127 64" }, { 2, "10001", nullptr, "1 1 1 1 0.5" } } } }, "0", false, 1.0,
          { { 2.0, 2.25, 10, 42, 96, 96 }, { 2.5, 2.75, 10, 36, 48, 96 }, { 3.0, 3.125, 10, 42, 96, 96 } } },
        { "a long gate at the clip end is cut just before it", 0, 4, 0,
          { { 16, 0.25, { { 1, "1000000000000000", nullptr, "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 2" } } } }, "0", false, 1.0,
          { { 3.75, end, 10, 38, 96, 96 } } },
        { "steps before an offset of one beat never sound", 4, 3, 1,
          { { 16, 0.25, { { 0, "1111" } } } }, "0", false, 1.0, {} },
        { "a step across the clip start is cut to it", 4, 4, 0.125, { firstStep16 }, "0", false, 1.0,
          { { 4.0, 4.125, 10, 36, 96, 96 }, { 7.875, 7.9999, 10, 36, 96, 96 } } },
        { "speed 2 halves the steps", 0, 4, 0, { { 16, 0.25, { { 0, "100000001" } } } }, "0", false, 2.0,
          { { 0.0, 0.125, 10, 36, 96, 96 }, { 1.0, 1.125, 10, 36, 96, 96 },
            { 2.0, 2.125, 10, 36, 96, 96 }, { 3.0, 3.125, 10, 36, 96, 96 } } },
        { "a step of velocity 0 sends nothing", 0, 4, 0,
          { { 16, 0.25, { { 0, "11", "0 127" } } } }, "0", false, 1.0,
          { { 0.25, 0.5, 10, 36, 96, 96 } } },
        { "steps at or beyond the pattern's length never sound", 0, 4, 0,
          { { 4, 0.25, { { 0, "110001" } } } }, "0", false, 1.0,
          { { 0.0, 0.25, 10, 36, 96, 96 }, { 1.0, 1.25, 10, 36, 96, 96 },
            { 2.0, 2.25, 10, 36, 96, 96 }, { 3.0, 3.25, 10, 36, 96, 96 } } },
        { "no sections, no notes", 0, 8, 0, { firstStep16 }, "", true, 1.0, {} },
        { "a section naming no pattern is silent", 0, 8, 0, { firstStep16 }, "5,0", true, 1.0, {} },
    };

    for (auto& c : cases)
    {
        auto* clip = makeClip (c.start, c.length, c.offset, c.patterns, c.sequence, c.repeat, c.speed);
        ASSERT_NE (clip, nullptr) << c.label;
        expectSequenceNotes (generate (*clip), c.expected, c.label);
        // Leaves the track free of this clip before the next case puts its own over the same
        // range.
        clip->removeFromParent();
    }
}

TEST_F (StepClipSequenceTest, SectionStartsFollowTheRepeatMode)
{
    // Two beats long and without rows: section starts depend on pattern lengths alone, not on
    // steps that are on.
    const PatternSpec eightSteps { 8, 0.25, {} };

    struct Case { const char* sequence; bool repeat; double length; std::vector<double> starts; };
    // Pattern 0 lasts 4 beats and pattern 1 lasts 2. Repeating "0,1" cycles every 6 beats: 0, 4,
    // 6, 10, 12, 16. Without repeat only the last section goes on, every 2 beats from 4 until the
    // clip ends at 11. An empty sequence still yields starts every 4 beats, although such a clip
    // plays no notes. In "1,7,0" the section for pattern 7 gets its start at 2, but nothing
    // follows it.
    const Case cases[] = {
        { "0,1", true, 17.0, { 0, 4, 6, 10, 12, 16 } },
        { "0,1", false, 11.0, { 0, 4, 6, 8, 10 } },
        { "", false, 9.0, { 0, 4, 8 } },
        { "", true, 9.0, { 0, 4, 8 } },
        { "1,7,0", true, 20.0, { 0, 2 } },     // a section without a pattern ends the list
    };

    for (auto& c : cases)
    {
        auto* clip = makeClip (0, c.length, 0, { firstStep16, eightSteps }, c.sequence, c.repeat);
        ASSERT_NE (clip, nullptr);
        auto starts = clip->getPatternStartBeats();
        ASSERT_EQ ((size_t) starts.size(), c.starts.size()) << c.sequence << " " << c.repeat;

        for (size_t i = 0; i < c.starts.size(); ++i)
            EXPECT_NEAR (starts[(int) i], c.starts[i], 1e-9) << c.sequence;

        clip->removeFromParent();
    }

    // An offset starts the first section before the clip.
    auto* offsetClip = makeClip (4, 4, 1, { firstStep16 }, "0");
    ASSERT_NE (offsetClip, nullptr);
    EXPECT_NEAR (offsetClip->getPatternStartBeats().getFirst(), 3.0, 1e-9);
}

TEST_F (StepClipSequenceTest, ChannelGroovesMoveTheirNotesAndUnknownNamesDoNot)
{
    auto* manager = GrooveTemplateManager::getInstance();
    GrooveTemplate swing;
    swing.name = "Step Swing";
    swing.numberOfNotes = 2;
    swing.notesPerBeat = 4;
    // Four notes per beat make the template's slots as long as one step. Slot 1 is shifted, which
    // is where the step written as "10" lies, at 0.25.
    swing.setShift (1, 1.0f);
    manager->updateTemplate (-1, swing);

    auto* clip = makeClip (0, 4, 0, { { 16, 0.25, { { 0, "10" }, { 1, "10" } } } }, "0");
    ASSERT_NE (clip, nullptr);
    clip->getChannels()[0]->groove = "Step Swing";
    clip->getChannels()[1]->groove = "No Such Groove";

    // A copy, so the expected values don't depend on the template staying in the manager.
    GrooveShape shape = *manager->getTemplateByName ("Step Swing");
    auto notes = generate (*clip);
    ASSERT_EQ (notes.size(), 2u);
    // Two channels play the same step, so the notes are told apart by number instead of by order:
    // 36 belongs to channel 0, the grooved one.
    const auto& grooved = notes[0].note == 36 ? notes[0] : notes[1];
    const auto& plain = notes[0].note == 36 ? notes[1] : notes[0];

    EXPECT_NEAR (grooved.start, applyGrooveToBeat (shape, 0.25), 1e-9);
    EXPECT_NEAR (grooved.end, applyGrooveToBeat (shape, 0.5), 1e-9);
    // Without this, a warp that moves nothing would satisfy the two checks above.
    EXPECT_GT (grooved.start, 0.25);
    EXPECT_NEAR (plain.start, 0.25, 1e-9);
    EXPECT_NEAR (plain.end, 0.5, 1e-9);

    // In seconds the grooved note goes through the same warp of edit time.
    auto seconds = generate (*clip, true);
    ASSERT_EQ (seconds.size(), 2u);
    const auto& groovedSeconds = seconds[0].note == 36 ? seconds[0] : seconds[1];
    // Beat 0.25 is 0.125 s at 120 bpm, and the clip starts at 0, so clip time and edit time agree
    // here.
    EXPECT_NEAR (groovedSeconds.start, applyGrooveInTime (shape, tempo(), 0.125), 1e-9);

    // The manager is shared by everything in the process, so a leftover template would be visible
    // to later tests. Deletion runs from the end so that the remaining indices stay valid.
    for (int i = manager->getNumTemplates(); --i >= 0;)
        if (manager->getTemplate (i)->name == "Step Swing")
            manager->deleteTemplate (i);
}

TEST_F (StepClipSequenceTest, VelocitiesScaleByTheChannelAndTimesConvertToSeconds)
{
    auto* clip = makeClip (2, 4, 0, { { 16, 0.25, { { 0, "1", "64" } } } }, "0");
    ASSERT_NE (clip, nullptr);

    struct Case { int channelVelocity, stepVelocity, expected; };
    // The result is channel velocity times step velocity over 127: 100 * 64 / 127 is 50.4 and
    // becomes 50, 64 * 2 / 127 becomes 1. A channel velocity of 200 is limited to 127.
    const Case cases[] = {
        { 96, 127, 96 }, { 127, 127, 127 }, { 100, 64, 50 }, { 127, 1, 1 }, { 200, 127, 127 }, { 64, 2, 1 },
    };

    for (auto& c : cases)
    {
        clip->getChannels()[0]->velocity = c.channelVelocity;
        // Writes into the clip's own state through the pattern handle, so the next generate call
        // picks it up.
        clip->getPatterns()[0].setVelocity (0, 0, c.stepVelocity);
        auto notes = generate (*clip, true);
        ASSERT_EQ (notes.size(), 1u) << c.channelVelocity;
        EXPECT_EQ (notes[0].velocity, c.expected) << c.channelVelocity << " " << c.stepVelocity;
        // The release velocity follows the channel alone; the step's velocity has no part in it.
        EXPECT_EQ (notes[0].releaseVelocity, std::min (127, c.channelVelocity));
        EXPECT_NEAR (notes[0].start, 0.0, 1e-9);       // seconds from the clip's start
        EXPECT_NEAR (notes[0].end, 0.125, 1e-9);
    }

    // MIDI channels outside 1..16 are limited.
    clip->getChannels()[0]->channel = 40;
    EXPECT_EQ (generate (*clip)[0].channel, 16);
    clip->getChannels()[0]->channel = -3;
    EXPECT_EQ (generate (*clip)[0].channel, 1);
}

TEST_F (StepClipSequenceTest, TheClipPlaysThroughItsTrack)
{
    // Steps 0 and 8 of a 16-step pattern: notes every two beats, one second apart.
    auto* clip = makeClip (2, 4, 0, { { 16, 0.25, { { 0, "100000001" } } } }, "0");
    ASSERT_NE (clip, nullptr);

    AudioNodeBuildParams params;
    params.forRender = true;
    params.includePlugins = false;
    // The node takes its notes from the grid at this point, which is what the edits below are
    // checked against.
    std::unique_ptr<AudioNode> node (track->createAudioNode (params));
    ASSERT_NE (node, nullptr);

    // Edits of the grid reach only new nodes; the level reaches this one at once.
    clip->getPatterns()[0].setStep (0, 4, true);
    clip->volDb = -6.0f;

    PlayHead playHead;
    playHead.play (0.0, 10.0, false);
    BlockDriver driver (*node, playHead, 2, 512);
    driver.prepare();

    juce::Array<std::pair<double, int>> noteOns;
    juce::Array<double> noteOffs;

    // Four seconds run past the clip, which plays from 1 s to 3 s, so a stray extra note would be
    // caught too.
    while (driver.samplesDone < (juce::int64) (4.0 * driver.sampleRate))
    {
        // Read before rendering, because renderBlock moves samplesDone on to the next block.
        // Message times count from the start of their block and need this added.
        const double blockStart = driver.samplesDone / driver.sampleRate;
        // Emptied before each block; messages left from the previous one would be collected twice
        // and at the wrong time.
        driver.midi.clearQuick();
        driver.renderBlock();

        for (auto& m : driver.midi)
        {
            if (m.isNoteOn())
                noteOns.add ({ blockStart + m.getTimeStamp(), m.getVelocity() });
            else if (m.isNoteOff() && m.getNoteNumber() == 36)
                noteOffs.add (blockStart + m.getTimeStamp());
        }
    }

    // Two and not three: step 4, switched on after the node was built, would have sounded at 1.5
    // s.
    ASSERT_EQ (noteOns.size(), 2);
    EXPECT_NEAR (noteOns[0].first, 1.0, 1e-6);
    EXPECT_NEAR (noteOns[1].first, 2.0, 1e-6);
    // The -6 dB set after the build is applied to the velocity: 96 * 0.501 is about 48.
    EXPECT_EQ (noteOns[0].second, juce::roundToInt (96 * std::pow (10.0, -6.0 / 20.0)));
    ASSERT_GE (noteOffs.size(), 2);
    // A quarter beat after the first note-on, 0.125 s at this tempo.
    EXPECT_NEAR (noteOffs[0], 1.125, 1e-6);
}

TEST_F (StepClipSequenceTest, StoredStepCountsAndLengthsAreReadWithinLimits)
{
    // A file asking for 2^31 steps of almost no length: building the playback would walk
    // every one of them.
    auto* clip = makeClip (0, 4, 0, { { 16, 0.25, { { 0, "1" } } } }, "0");
    ASSERT_NE (clip, nullptr);
    // A Pattern is a handle on the clip's stored pattern, so properties set through it change what
    // the clip itself reads.
    StepClip::Pattern pattern (*clip, 0);
    pattern.state.setProperty (ModelIds::numNotes, "2147483648", nullptr);
    pattern.state.setProperty (ModelIds::noteLength, 1.0e-9, nullptr);

    // The count is limited to 1,024 and the tiny length is raised to a 64th of a beat, which
    // bounds the work of generating the sequence below.
    ASSERT_EQ (pattern.getNumNotes(), 1024);
    EXPECT_DOUBLE_EQ (pattern.getNoteLength(), 1.0 / 64.0);

    juce::MidiMessageSequence s;
    clip->generateMidiSequence (s, false);

    // Lengths that no number or no step can take read as no length: nothing plays.
    struct Case { const char* stored; double expected; };
    // Stored as text, as a file would hold them. Negative and non-finite lengths become 0 and not
    // the lower limit of 1/64; a huge but finite one is limited to 64 beats.
    const Case cases[] = { { "-1", 0.0 }, { "nan", 0.0 }, { "inf", 0.0 }, { "1e300", 64.0 }, { "0.5", 0.5 } };

    for (auto& c : cases)
    {
        pattern.state.setProperty (ModelIds::noteLength, c.stored, nullptr);
        EXPECT_DOUBLE_EQ (pattern.getNoteLength(), c.expected) << c.stored;
    }

    pattern.state.setProperty (ModelIds::numNotes, "-5", nullptr);
    EXPECT_EQ (pattern.getNumNotes(), 0);
}

TEST_F (StepClipSequenceTest, StoredRowsAreReadNoFurtherThanAPatternCanPlay)
{
    // A hostile row: 5,000 steps on, 200,000 velocities and gates. Only the first 1,024
    // steps can ever play: the row reads as those, whatever it stores beyond them.
    const auto steps = juce::String::repeatedString ("1", 5000);
    // The first value differs from the rest, which shows that reading starts at the front and
    // keeps that end when the row is shortened.
    const auto velocities = "90 " + juce::String::repeatedString ("100 ", 200000);
    const auto gates = "0.5 " + juce::String::repeatedString ("0.25 ", 200000);
    // The raw pointers reach into the three strings above, which must live until makeClip has
    // stored them.
    auto* clip = makeClip (0, 1024, 0, { { 4096, 1.0e-9, { { 0, steps.toRawUTF8(), velocities.toRawUTF8(), gates.toRawUTF8() } } } }, "0");
    ASSERT_NE (clip, nullptr);
    StepClip::Pattern pattern (*clip, 0);

    const auto read = pattern.getChannelSteps (0);
    // Highest bit 1,023 together with 1,024 set bits means that steps 0 to 1,023 are on without a
    // gap.
    EXPECT_EQ (read.getHighestBit(), StepClip::Pattern::maxNumNotes - 1);
    EXPECT_EQ (read.countNumberOfSetBits(), StepClip::Pattern::maxNumNotes);

    const auto v = pattern.getVelocities (0);
    ASSERT_EQ (v.size(), StepClip::Pattern::maxNumNotes);
    EXPECT_EQ (v[0], 90);
    EXPECT_EQ (v[1023], 100);

    const auto g = pattern.getGates (0);
    ASSERT_EQ (g.size(), StepClip::Pattern::maxNumNotes);
    EXPECT_DOUBLE_EQ (g[0], 0.5);
    EXPECT_DOUBLE_EQ (g[1023], 0.25);

    // 1,024 steps of a 64th beat make a section of 16 beats: the clip of 1,024 beats plays
    // 64 of them, one note per step read, none for the stored steps beyond.
    juce::MidiMessageSequence s;
    clip->generateMidiSequence (s, false);
    int ons = 0;

    for (auto* e : s)
        ons += e->message.isNoteOn() ? 1 : 0;

    EXPECT_EQ (ons, StepClip::Pattern::maxNumNotes * 64);

    // A set step beyond what a pattern plays reads as no step.
    auto row = pattern.state.getChild (0);
    // With the last character as step 0, the leading "1" before 2,000 zeros is step 2,000, far
    // past the last playable one.
    row.setProperty (ModelIds::pattern, "1" + juce::String::repeatedString ("0", 2000), nullptr);
    EXPECT_TRUE (pattern.getChannelSteps (0).isZero());
}
