/*
 * Checks what looping does to MIDI clips, from the stored loop range to the samples at which notes
 * are sent. A test adds a clip through the fixture, sets a loop and then reads the looped copy,
 * the clip's own values or the messages rendered from its audio node. Clip positions, lengths and
 * offsets are in seconds while notes are in beats, so many expected numbers depend on the tempo
 * map. At 120 bpm one second is two beats.
 */
#include "quorvelle_MidiClipTestHelpers.h"
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNode.h>

#include <cmath>

using namespace quorvelle_engine;
using quorvelle_test::MidiClipTest;
using Sent = quorvelle_test::SentMidi;

namespace
{
    struct NoteSpan
    {
        int pitch;
        double start, length;
    };

    juce::Array<NoteSpan> spansOf (const MidiList& list)
    {
        juce::Array<NoteSpan> result;

        for (auto* n : list.getNotes())
            result.add ({ n->getNoteNumber(), n->getStartBeat(), n->getLengthBeats() });

        return result;
    }

    // A failed ASSERT_EQ returns from this helper only, which keeps the loop from indexing past
    // the notes that exist; the calling test carries on. Notes are compared in list order, so the
    // expected spans must be written in that order too.
    void expectSpans (const MidiList& list, std::initializer_list<NoteSpan> expected, const char* what)
    {
        auto actual = spansOf (list);
        ASSERT_EQ (actual.size(), (int) expected.size()) << what;
        int i = 0;

        for (auto& e : expected)
        {
            EXPECT_EQ (actual[i].pitch, e.pitch) << what << " note " << i;
            EXPECT_NEAR (actual[i].start, e.start, 1.0e-9) << what << " note " << i;
            EXPECT_NEAR (actual[i].length, e.length, 1.0e-9) << what << " note " << i;
            ++i;
        }
    }
}

TEST_F (MidiClipTest, LoopedCopiesRepeatTheLoopRangeForEveryPass)
{
    struct Case
    {
        const char* what;
        double offsetSeconds, loopStart, loopLength;
        // In the first case the note runs from beat 3 to 5 and is cut at the loop end, beat 4; its
        // last copy starts at 11, past the clip's 10 beats, because passes are copied whole. In
        // the last case the loop covers beats 2 to 6: pitch 60 keeps only beats 2 to 4 and moves
        // to 0, and pitch 62 starts exactly at the loop end and is left out.
        std::initializer_list<NoteSpan> notes, expected;
    };

    // Clips of 10 beats at 120 bpm.
    const Case cases[] = {
        { "three passes", 0.0, 0.0, 4.0, { { 60, 3.0, 2.0 } },
          { { 60, 3.0, 1.0 }, { 60, 7.0, 1.0 }, { 60, 11.0, 1.0 } } },
        { "an offset adds a pass", 1.0, 0.0, 4.0, { { 60, 3.0, 2.0 } },
          { { 60, 3.0, 1.0 }, { 60, 7.0, 1.0 }, { 60, 11.0, 1.0 }, { 60, 15.0, 1.0 } } },
        { "notes before the loop start and at its end", 0.0, 2.0, 4.0, { { 60, 1.0, 3.0 }, { 62, 6.0, 1.0 }, { 64, 3.0, 1.0 } },
          { { 60, 0.0, 2.0 }, { 64, 1.0, 1.0 }, { 60, 4.0, 2.0 }, { 64, 5.0, 1.0 }, { 60, 8.0, 2.0 }, { 64, 9.0, 1.0 } } },
    };

    for (auto& c : cases)
    {
        // In the second case the 1.0 second offset is 2 beats, so the clip reaches 12 beats into
        // the looped content. That is exactly three loops of 4, and the copy must still hold a
        // fourth pass.
        auto* clip = addClip (0.0, 5.0, c.offsetSeconds);
        ASSERT_NE (clip, nullptr);

        for (auto& n : c.notes)
            clip->getSequence().addNote (n.pitch, n.start, n.length, 100, 3, nullptr);

        clip->setLoopRangeBeats (c.loopStart, c.loopLength);
        auto copy = clip->createLoopedCopy (clip->getSequence());
        expectSpans (*copy, c.expected, c.what);
        clip->removeFromParent();
    }
}

TEST_F (MidiClipTest, LoopedCopiesKeepOnlyThePlainNoteAndTheEventsInsideTheLoop)
{
    auto* clip = addClip (0.0, 4.0);   // 8 beats
    ASSERT_NE (clip, nullptr);
    auto& take = clip->getSequence();
    take.setMidiChannel (7);
    auto* note = take.addNote (60, 0.5, 1.0, 90, 5, nullptr);
    note->setMute (true, nullptr);
    note->getNoteAutomation (nullptr).addControllerEvent (1, 128, 0.0, nullptr);
    // Just inside the loop end at beat 5.999, so it is kept and lands at 3.999 and 7.999. The next
    // event sits on beat 6.0 itself and is dropped, as the end of the range is exclusive.
    take.addControllerEvent (7, 128, 2.0 + 4.0 - 0.001, nullptr);
    take.addControllerEvent (7, 256, 6.0, nullptr);
    take.addSysExEvent (juce::MidiMessage::createSysExMessage ("\x01", 1), 3.0, nullptr);
    clip->setLoopRangeBeats (2.0, 4.0);

    // A note inside the range, muted and with automation.
    note->setStartAndLength (2.5, 1.0, nullptr);
    auto copy = clip->createLoopedCopy (take);

    ASSERT_EQ (copy->getNumNotes(), 2);

    for (auto* n : copy->getNotes())
    {
        EXPECT_FALSE (n->isMuted());
        EXPECT_EQ (n->getNoteAutomationIfPresent(), nullptr);
        EXPECT_FALSE (n->state.getChildWithName (ModelIds::NA).isValid());
        EXPECT_EQ (n->getVelocity(), 90);
        EXPECT_EQ (n->getColourIndex(), 5);
        // ValueTree equality means the same underlying node, so each copied note must point back
        // to the take's own note and not to a duplicate of it.
        EXPECT_EQ (n->sourceState, note->state);
    }

    ASSERT_EQ (copy->getNumControllerEvents(), 2);
    EXPECT_NEAR (copy->getControllerEvents()[0]->getBeatPosition(), 3.999, 1.0e-9);
    EXPECT_NEAR (copy->getControllerEvents()[1]->getBeatPosition(), 7.999, 1.0e-9);

    ASSERT_EQ (copy->getNumSysexEvents(), 2);
    EXPECT_NEAR (copy->getSysexEvents()[1]->getBeatPosition(), 5.0, 1.0e-9);
    EXPECT_EQ (copy->getSysexEvents()[0]->sourceState, take.getSysexEvents()[0]->state);
    EXPECT_EQ (copy->getMidiChannel(), 7);
    EXPECT_FALSE (copy->state.getParent().isValid());
}

TEST_F (MidiClipTest, SettingTheLoopRangeStoresItOnceWithoutNegatives)
{
    auto* clip = addClip (0.0, 3.0);   // 6 beats
    ASSERT_NE (clip, nullptr);
    clip->speedRatio = 2.0;

    // A negative start becomes 0 and the length stays 4; it is not shortened to the 3 beats that
    // lie after zero.
    clip->setLoopRangeBeats (-1.0, 4.0);
    EXPECT_EQ (clip->getLoopStartBeats(), 0.0);
    EXPECT_EQ (clip->getLoopLengthBeats(), 4.0);
    EXPECT_EQ (clip->getSpeedRatio(), 1.0);
    EXPECT_DOUBLE_EQ (clip->getOriginalLength(), 6.0);
    EXPECT_TRUE (clip->isLooping());
    EXPECT_TRUE (clip->beatBasedLooping());

    clip->speedRatio = 2.0;
    // The same range again counts as no change, so the speed of 2 survives where a real change
    // would reset it to 1.
    clip->setLoopRangeBeats (0.0, 4.0);
    EXPECT_EQ (clip->getSpeedRatio(), 2.0);

    clip->setLoopRangeBeats (1.0, -2.0);
    EXPECT_FALSE (clip->isLooping());
    EXPECT_EQ (clip->getLoopStartBeats(), 1.0);
}

TEST_F (MidiClipTest, LoopTimesUseTheTempoAtTheClipStart)
{
    setTempos ({ { 0, 120.0 }, { 4, 90.0 } });
    auto* clip = addClip (2.5, 6.0);   // starts after the change to 90 bpm
    ASSERT_NE (clip, nullptr);
    EXPECT_DOUBLE_EQ (clip->getStartTempo(), 90.0);

    // Both arguments are seconds. At 90 bpm a second holds 1.5 beats, so 1.0 and 2.0 become 1.5
    // and 3.0.
    clip->setLoopRange (1.0, 2.0);
    EXPECT_DOUBLE_EQ (clip->getLoopStartBeats(), 1.5);
    EXPECT_NEAR (clip->getLoopLengthBeats(), 3.0, 1.0e-9);
    EXPECT_DOUBLE_EQ (clip->getLoopStart(), 1.0);
    EXPECT_NEAR (clip->getLoopLength(), 2.0, 1.0e-9);

    // Across a tempo change the length in beats follows the map, not the start tempo.
    auto* early = addClip (1.0, 4.0);
    ASSERT_NE (early, nullptr);
    early->setLoopRange (0.0, 2.0);
    // The loop is measured on the map from the clip start at 1.0 to 3.0 seconds: 2 beats before
    // the change and 1.5 after it give 3.5, where the start tempo alone would give 4.
    EXPECT_NEAR (early->getLoopLengthBeats(), tempo().timeToBeats (3.0) - tempo().timeToBeats (1.0), 1.0e-9);
}

TEST_F (MidiClipTest, LoopingNTimesAndEndingTheLoop)
{
    // Three loops of a 4-beat clip whose offset shows content from beat 1.
    auto* clip = addClip (1.0, 2.0, 0.5);
    ASSERT_NE (clip, nullptr);
    clip->setNumberOfLoops (3);
    EXPECT_DOUBLE_EQ (clip->getOriginalLength(), 4.0);
    // The 0.5 second offset is 1 beat and moves into the loop start. The offset itself goes to 0;
    // kept in both places it would shift the content twice.
    EXPECT_DOUBLE_EQ (clip->getLoopStartBeats(), 1.0);
    EXPECT_DOUBLE_EQ (clip->getLoopLengthBeats(), 4.0);
    EXPECT_NEAR (clip->getLength(), 6.0, 1.0e-9);
    EXPECT_EQ (clip->getOffset(), 0.0);
    EXPECT_NEAR (clip->getStartTime(), 1.0, 1.0e-12);

    // A 16-beat clip looping 4 beats from beat 2 ends up 4 beats long at offset 2 beats.
    auto* looped = addClip (10.0, 8.0);
    ASSERT_NE (looped, nullptr);
    looped->setLoopRangeBeats (2.0, 4.0);
    looped->disableLooping();
    EXPECT_NEAR (looped->getLength(), 2.0, 1.0e-9);
    EXPECT_NEAR (looped->getOffset(), 1.0, 1.0e-9);
    EXPECT_EQ (looped->getLoopStartBeats(), 0.0);
    EXPECT_EQ (looped->getLoopLengthBeats(), 0.0);
    EXPECT_FALSE (looped->isLooping());
    EXPECT_DOUBLE_EQ (looped->getOriginalLength(), 16.0);

    // Loops never reach past the edit's maximum time.
    auto* late = addClip (Clip::maximumLength - 10.0, 2.0);
    ASSERT_NE (late, nullptr);
    // Loops of 2 seconds would need 2000 seconds, but only 10 are left before the limit.
    late->setNumberOfLoops (1000);
    EXPECT_LE (late->getEndTime(), Clip::maximumLength + 1.0e-6);
}

TEST_F (MidiClipTest, ScalingRescalesTheTakeAndTheLoop)
{
    auto* clip = addClip (2.0, 2.0);
    ASSERT_NE (clip, nullptr);
    clip->getSequence().addNote (60, 1.0, 1.0, 100, 0, nullptr);
    clip->setLoopRangeBeats (1.0, 2.0);

    clip->scaleAround (2.0, 2.0);
    expectSpans (clip->getSequence(), { { 60, 2.0, 2.0 } }, "scaled");
    EXPECT_DOUBLE_EQ (clip->getLoopStartBeats(), 2.0);
    EXPECT_DOUBLE_EQ (clip->getLoopLengthBeats(), 4.0);
    EXPECT_DOUBLE_EQ (clip->getLength(), 4.0);
}

TEST_F (MidiClipTest, LoopedPlaybackIsSampleExactAgainstTheTempoMap)
{
    setTempos ({ { 0, 120.0 }, { 3, 90.0 }, { 7, 140.0 } });
    const double clipStart = 0.5, clipEnd = 9.0;
    auto* clip = addClip (clipStart, clipEnd - clipStart);
    ASSERT_NE (clip, nullptr);

    auto& take = clip->getSequence();
    take.addNote (60, 0.5, 1.0, 100, 0, nullptr);    // starts before the loop: plays its second half
    take.addNote (62, 1.0, 0.5, 100, 0, nullptr);
    take.addNote (64, 2.2, 1.5, 100, 0, nullptr);
    take.addNote (65, 3.9, 0.5, 100, 0, nullptr);    // cut at the loop end
    clip->setLoopRangeBeats (1.0, 3.0);

    auto node = clip->createAudioNode();
    ASSERT_NE (node, nullptr);
    const double sr = 44100.0;
    const auto sent = quorvelle_test::renderMidiNode (*node, clipEnd + 0.5, 0.0, sr);

    auto& ts = tempo();
    const double contentStart = ts.timeToBeats (clipStart);
    const double clipEndContent = ts.timeToBeats (clipEnd) - contentStart;
    auto sampleOf = [&] (double editTime) { return (juce::int64) std::llround (editTime * sr); };

    struct Expected { int pitch; juce::int64 on, off; };
    juce::Array<Expected> expected;
    // Starts are relative to the loop start at beat 1: pitch 60 loses its first half, 64 moves
    // from 2.2 to 1.2, and 65 keeps only the 0.1 beat before the loop end at 4.
    const NoteSpan perPass[] = { { 60, 0.0, 0.5 }, { 62, 0.0, 0.5 }, { 64, 1.2, 1.5 }, { 65, 2.9, 0.1 } };

    // Six passes of 3 beats cover 18 beats, while the clip shows about 17.28. In the last pass
    // pitch 65 would start at 17.9, past the end, so 24 candidates become the 23 asserted below.
    for (int pass = 0; pass < 6; ++pass)
    {
        for (auto& n : perPass)
        {
            const double start = pass * 3.0 + n.start;

            if (start >= clipEndContent)
                continue;

            // A note-off is expected 0.0001 seconds before the note's end, about 4 samples at
            // 44100 Hz. The clip end is applied first: pitch 64 in the last pass would run to beat
            // 17.7 and is stopped at 9.0 seconds.
            const double offTime = juce::jmin (clipEnd, ts.beatsToTime (contentStart + start + n.length)) - 0.0001;
            expected.add ({ n.pitch, sampleOf (ts.beatsToTime (contentStart + start)), sampleOf (offTime) });
        }
    }

    ASSERT_EQ (expected.size(), 23);
    juce::Array<Sent> ons, offs;

    for (auto& s : sent)
    {
        if (s.message.isNoteOn())
            ons.add (s);
        else if (s.message.isNoteOff() && s.sample < sampleOf (clipEnd))
            offs.add (s);
    }

    ASSERT_EQ (ons.size(), expected.size());
    ASSERT_EQ (offs.size(), expected.size());

    for (auto& e : expected)
    {
        auto matches = [&e] (const juce::Array<Sent>& list, juce::int64 sample)
        {
            for (auto& s : list)
                if (s.message.getNoteNumber() == e.pitch && s.sample == sample)
                    return true;

            return false;
        };

        EXPECT_TRUE (matches (ons, e.on)) << "note-on " << e.pitch << " at sample " << e.on;
        EXPECT_TRUE (matches (offs, e.off)) << "note-off " << e.pitch << " at sample " << e.off;
    }
}

TEST_F (MidiClipTest, TheNodePlaysOnTheTakesChannelWithTheLiveLevel)
{
    auto* clip = addClip (1.0, 4.0);
    ASSERT_NE (clip, nullptr);
    auto& take = clip->getSequence();
    take.setMidiChannel (5);
    take.addControllerEvent (7, 99 * 128, 0.5, nullptr);
    take.addNote (60, 4.0, 1.0, 100, 0, nullptr);
    EXPECT_EQ (clip->getMaxNumChannels(), 0);

    struct Case { float volDb; int velocity; };

    // A gain of 6 dB nearly doubles velocity 100 and is held at 127; -6 dB gives about 50.1, sent
    // as 50.
    for (auto c : { Case { 6.0f, 127 }, Case { -6.0f, 50 }, Case { 0.0f, 100 } })
    {
        auto node = clip->createAudioNode();
        clip->volDb = c.volDb;   // read when playing, not when the node is made

        // Starting after the controller: its value is chased on the node's channel.
        const auto sent = quorvelle_test::renderMidiNode (*node, 2.0, 2.0);
        int controllers = 0, noteOns = 0;

        for (auto& s : sent)
        {
            EXPECT_EQ (s.message.getChannel(), 5);

            if (s.message.isControllerOfType (7))
            {
                ++controllers;
                EXPECT_EQ (s.message.getControllerValue(), 99);
            }
            else if (s.message.isNoteOn())
            {
                ++noteOns;
                EXPECT_EQ (s.message.getVelocity(), c.velocity) << c.volDb;
                // Beat 4 is 2 seconds into a clip that starts at 1.0, and samples count from the
                // edit's zero even though rendering starts at 2.0.
                EXPECT_EQ (s.sample, (juce::int64) std::llround (3.0 * 44100.0));
            }
        }

        // These counts also catch an empty render, in which none of the checks in the loop would
        // run.
        EXPECT_EQ (controllers, 1);
        EXPECT_EQ (noteOns, 1);
    }

    // A muted clip's node stays silent.
    clip->setMuted (true);
    auto node = clip->createAudioNode();
    const auto sent = quorvelle_test::renderMidiNode (*node, 4.0, 1.5);

    for (auto& s : sent)
        EXPECT_FALSE (s.message.isNoteOn());
}
