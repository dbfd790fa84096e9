/*
 * Renders MIDI clips with a chosen channel limit and checks which channel each note gets. A test
 * places notes in beats, exportClip flattens the clip into messages timed in seconds from the clip
 * start, and noteOnChannels reduces those to a list of channels. The tests cover a single shared
 * channel, a rotation that begins at channel 2, and the MPE zone used once a note carries
 * expression. A note that finds no free channel is left out of the export. The overflow flag
 * describes an export, so it is read after exportClip has run.
 */
#include "quorvelle_MidiClipTestHelpers.h"

#include <map>

using namespace quorvelle_engine;
using quorvelle_test::messagesOf;

namespace
{
    /** Clips at 120 bpm (0.5 s per beat) that spread their notes over channels. */
    class MidiSequenceChannelsTest  : public quorvelle_test::MidiClipTest
    {
    protected:
        // Start and offset are in seconds. A null clip is handed back instead of asserted on,
        // because a fatal gtest assertion can't be used in a function that returns a value;
        // callers assert on the pointer before they use it.
        MidiClip* makeClip (int maxChannels, double start = 0.0, double offset = 0.0)
        {
            auto* clip = addClip (start, 8.0, offset);

            if (clip != nullptr)
                clip->maxNumChannels = maxChannels;

            return clip;
        }

        // The limit set by makeClip enters the export here, through getMaxNumChannels. Callers
        // that care about the overflow flag must run this again after changing the notes.
        juce::Array<juce::MidiMessage> exportClip (MidiClip& clip)
        {
            juce::MidiMessageSequence s;
            clip.getSequence().createPlaybackSequence (s, clip, clip.getMaxNumChannels());
            return messagesOf (s);
        }

        /** The channel of each note-on, in order. */
        static juce::Array<int> noteOnChannels (const juce::Array<juce::MidiMessage>& ms)
        {
            juce::Array<int> channels;

            for (auto& m : ms)
                if (m.isNoteOn())
                    channels.add (m.getChannel());

            return channels;
        }

        static MidiNote* addNote (MidiClip& clip, int pitch, double start, double length, int velocity = 100)
        {
            return clip.getSequence().addNote (pitch, start, length, velocity, 0, nullptr);
        }
    };

    constexpr double tolerance = 1.0e-9;
}

TEST_F (MidiSequenceChannelsTest, OneChannelTakesNotesInTurnAndRefusesOverlaps)
{
    auto* clip = makeClip (1);
    ASSERT_NE (clip, nullptr);
    addNote (*clip, 60, 0.0, 1.0);
    addNote (*clip, 62, 1.0, 1.0);   // starts exactly where the first ends
    addNote (*clip, 64, 3.0, 1.0);

    auto ms = exportClip (*clip);
    EXPECT_EQ (noteOnChannels (ms), juce::Array<int> ({ 1, 1, 1 }));
    EXPECT_FALSE (clip->hasChannelOverflow());

    // Note 64 holds the only channel from beat 3 to beat 4, so a note at 3.5 has nowhere to go. It
    // is dropped rather than cutting the held note short, which is why the count stays at three.
    addNote (*clip, 65, 3.5, 1.0);
    ms = exportClip (*clip);
    EXPECT_EQ (noteOnChannels (ms).size(), 3);
    EXPECT_TRUE (clip->hasChannelOverflow());

    // The refused note was added last, so it is the last child of the sequence's state. The
    // following export is run for its effect on the flag; its messages are not needed.
    clip->getSequence().state.removeChild (clip->getSequence().state.getNumChildren() - 1, nullptr);
    exportClip (*clip);
    EXPECT_FALSE (clip->hasChannelOverflow());
}

TEST_F (MidiSequenceChannelsTest, FourChannelsRotateFromTheSecond)
{
    auto* clip = makeClip (4);
    ASSERT_NE (clip, nullptr);

    // Starts are 0.1 beat apart and lengths are 4 beats, so the four notes sound together from
    // beat 0.3 and each needs its own channel. The rotation wraps to channel 1 after channel 4.
    for (int i = 0; i < 4; ++i)
        addNote (*clip, 60 + i, 0.1 * i, 4.0);

    auto ms = exportClip (*clip);
    EXPECT_EQ (noteOnChannels (ms), juce::Array<int> ({ 2, 3, 4, 1 }));
    EXPECT_FALSE (clip->hasChannelOverflow());

    // Every note ends on the channel it started on.
    std::map<int, int> channelOfKey;

    for (auto& m : ms)
    {
        if (m.isNoteOn())
        {
            channelOfKey[m.getNoteNumber()] = m.getChannel();
        }
        else if (m.isNoteOff())
        {
            // A note-off with no earlier note-on makes the map insert 0, which is not a valid MIDI
            // channel, so that case fails here too.
            EXPECT_EQ (m.getChannel(), channelOfKey[m.getNoteNumber()]) << m.getNoteNumber();
        }
    }

    // At beat 0.5 the four channels are still held, the earliest until beat 4, so this fifth note
    // is refused.
    addNote (*clip, 70, 0.5, 1.0);
    ms = exportClip (*clip);
    EXPECT_EQ (noteOnChannels (ms).size(), 4);
    EXPECT_TRUE (clip->hasChannelOverflow());
}

TEST_F (MidiSequenceChannelsTest, ANoteBeforeTheClipNeitherTakesAChannelNorTurnsTheRotation)
{
    auto* clip = makeClip (4, 2.0, 2.0);   // the content starts 4 beats before the clip
    ASSERT_NE (clip, nullptr);
    addNote (*clip, 50, 0.0, 1.0);
    // The clip starts at content beat 4, so this note sounds at its very start. Channel 2 shows
    // that the rotation had not moved: had note 50 counted, this one would be on channel 3.
    addNote (*clip, 60, 4.0, 1.0);

    const auto ms = exportClip (*clip);
    EXPECT_EQ (noteOnChannels (ms), juce::Array<int> ({ 2 }));
    EXPECT_FALSE (clip->hasChannelOverflow());
}

TEST_F (MidiSequenceChannelsTest, PitchWheelAutomationCentresItsChannelBeforeAndAfter)
{
    auto* clip = makeClip (1);
    ASSERT_NE (clip, nullptr);
    auto* bent = addNote (*clip, 60, 0.0, 1.0);
    // Positions in note automation count from the note's start: 0.5 beat here is 0.25 s in the
    // export.
    bent->getNoteAutomation (nullptr).addControllerEvent (MidiControllerEvent::pitchWheelType, 12000, 0.5, nullptr);
    addNote (*clip, 62, 2.0, 1.0);
    addNote (*clip, 64, 4.0, 1.0);

    const auto ms = exportClip (*clip);
    juce::Array<double> centres;
    bool sawBend = false;

    for (auto& m : ms)
    {
        // 8192 is the centre of the 14-bit wheel range 0 to 16383. The flag below is assigned, not
        // accumulated, so an off-centre message at another time or value after the right one would
        // turn it false again.
        if (m.isPitchWheel() && m.getPitchWheelValue() == 8192)
            centres.add (m.getTimeStamp());
        else if (m.isPitchWheel())
            sawBend = std::abs (m.getTimeStamp() - 0.25) < tolerance && m.getPitchWheelValue() == 12000;
    }

    // Before the bent note and before the note after it; not before the third.
    ASSERT_EQ (centres.size(), 2);
    EXPECT_NEAR (centres[0], 0.0, tolerance);
    // Beat 2, where note 62 starts, is 1.0 s. The channel is centred there because note 60 left it
    // bent; by note 64 it has not been bent again.
    EXPECT_NEAR (centres[1], 1.0, tolerance);
    EXPECT_TRUE (sawBend);
}

TEST_F (MidiSequenceChannelsTest, NoteAutomationGoesToTheNotesOwnChannel)
{
    auto* clip = makeClip (2);
    ASSERT_NE (clip, nullptr);
    addNote (*clip, 60, 0.0, 4.0);
    auto* second = addNote (*clip, 64, 1.0, 2.0);
    // The third argument, 0, is not the key that gets sent: the message carries the key of the
    // owning note, 64. The event lies 1 beat into a note that starts at beat 1, so it plays at
    // beat 2, or 1.0 s.
    second->getNoteAutomation (nullptr).addControllerEvent (MidiControllerEvent::aftertouchType, 70 * 128, 0, 1.0, nullptr);

    const auto ms = exportClip (*clip);
    EXPECT_EQ (noteOnChannels (ms), juce::Array<int> ({ 2, 1 }));
    int aftertouches = 0;

    for (auto& m : ms)
    {
        if (m.isAftertouch())
        {
            ++aftertouches;
            EXPECT_EQ (m.getChannel(), 1);
            EXPECT_EQ (m.getNoteNumber(), 64);
            EXPECT_NEAR (m.getTimeStamp(), 1.0, tolerance);
        }
    }

    EXPECT_EQ (aftertouches, 1);
}

TEST_F (MidiSequenceChannelsTest, ExpressionSwitchesToAnMpeZoneOfFifteenMemberChannels)
{
    auto* clip = makeClip (16);
    ASSERT_NE (clip, nullptr);

    for (int i = 0; i < 15; ++i)
        addNote (*clip, 40 + i, 0.01 * i, 4.0);

    auto* expressive = clip->getSequence().getNotes().getFirst();
    // One EXP child on a single note switches the whole clip to MPE. Its position is relative to
    // the note, so b = 0.5 gives 0.25 s, and a bend of 48 reaches the top wheel value, 16383.
    expressive->state.appendChild (juce::ValueTree (ModelIds::EXP, { { ModelIds::b, 0.5 }, { ModelIds::pitchbend, 48.0 } }), nullptr);

    auto ms = exportClip (*clip);
    juce::Array<int> expected;

    for (int ch = 2; ch <= 16; ++ch)
        expected.add (ch);

    EXPECT_EQ (noteOnChannels (ms), expected);
    EXPECT_FALSE (clip->hasChannelOverflow());

    int bends = 0;

    for (auto& m : ms)
    {
        if (m.isPitchWheel())
        {
            ++bends;
            EXPECT_EQ (m.getChannel(), 2);
            EXPECT_EQ (m.getPitchWheelValue(), 16383);
            EXPECT_NEAR (m.getTimeStamp(), 0.25, tolerance);
        }
    }

    EXPECT_EQ (bends, 1);

    // A plain rotation would also give 2 to 16 for the first fifteen notes, and this sixteenth
    // would then wrap to channel 1. Its refusal is what shows that channel 1 is kept out of the
    // notes' reach in MPE mode.
    addNote (*clip, 70, 1.0, 1.0);
    ms = exportClip (*clip);
    EXPECT_EQ (noteOnChannels (ms).size(), 15);
    EXPECT_TRUE (clip->hasChannelOverflow());
}

TEST_F (MidiSequenceChannelsTest, MpeNotesCarryTheirVelocitiesAndInitialExpression)
{
    auto* clip = makeClip (4);
    ASSERT_NE (clip, nullptr);
    // A note-on with velocity 0 means note-off in MIDI, so the export has to raise this 0 to 1 for
    // the note to sound.
    auto* quiet = addNote (*clip, 60, 0.0, 1.0, 0);
    quiet->state.appendChild (juce::ValueTree (ModelIds::EXP, { { ModelIds::b, 0.0 }, { ModelIds::timbre, 0.5 } }), nullptr);
    auto* shaped = addNote (*clip, 62, 2.0, 1.0, 100);
    // These properties take precedence over the velocity of 100 given to addNote: 0.25 * 127 =
    // 31.75 is sent as 32, and 0.5 * 127 = 63.5 as 64.
    shaped->state.setProperty (ModelIds::noteOnVelocity, 0.25, nullptr);
    shaped->state.setProperty (ModelIds::noteOffVelocity, 0.5, nullptr);
    shaped->state.setProperty (ModelIds::pressure, 1.0, nullptr);
    shaped->state.setProperty (ModelIds::pitchbend, -48.0, nullptr);

    const auto ms = exportClip (*clip);

    // Note 60 on channel 2: velocity 0 is sent as 1, its release as 0.
    // Note 62 also on channel 2 (the lowest free one), with its initial bend and pressure
    // before the note-on.
    juce::Array<juce::MidiMessage> second;

    for (auto& m : ms)
    {
        // Note 60 ends at beat 1 and note 62 starts at beat 2, so channel 2 is free again. A
        // rotation would have moved on to channel 3.
        EXPECT_EQ (m.getChannel(), 2);

        if (m.getTimeStamp() >= 1.0 - tolerance)
            second.add (m);
        else if (m.isNoteOn())
            EXPECT_EQ (m.getVelocity(), 1);
        else if (m.isNoteOff())
            EXPECT_EQ (m.getVelocity(), 0);
        else
            EXPECT_TRUE (m.isControllerOfType (74) && m.getControllerValue() == 64);
    }

    ASSERT_EQ (second.size(), 4);
    EXPECT_TRUE (second[0].isPitchWheel());
    EXPECT_EQ (second[0].getPitchWheelValue(), 0);
    EXPECT_TRUE (second[1].isChannelPressure());
    EXPECT_EQ (second[1].getChannelPressureValue(), 127);
    EXPECT_TRUE (second[2].isNoteOn());
    EXPECT_EQ (second[2].getVelocity(), 32);
    EXPECT_NEAR (second[2].getTimeStamp(), 1.0, tolerance);
    EXPECT_TRUE (second[3].isNoteOff());
    EXPECT_EQ (second[3].getVelocity(), 64);
}

TEST_F (MidiSequenceChannelsTest, AMutedMpeNoteHoldsItsChannelSilently)
{
    auto* clip = makeClip (4);
    ASSERT_NE (clip, nullptr);
    auto* muted = addNote (*clip, 60, 0.0, 2.0);
    muted->setMute (true, nullptr);
    muted->state.appendChild (juce::ValueTree (ModelIds::EXP, { { ModelIds::b, 0.0 }, { ModelIds::pressure, 0.5 } }), nullptr);
    addNote (*clip, 62, 1.0, 2.0);
    addNote (*clip, 64, 3.0, 1.0);

    const auto ms = exportClip (*clip);
    // The muted note keeps channel 2 until beat 2, so the note at beat 1 gets channel 3. By beat 3
    // channel 2 is free and, being the lowest, is taken again.
    EXPECT_EQ (noteOnChannels (ms), juce::Array<int> ({ 3, 2 }));
    // Two note-on and note-off pairs; the muted note's pressure is not sent either.
    EXPECT_EQ (ms.size(), 4);
}
