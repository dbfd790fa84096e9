/*
 * Renders clips to playback sequences and checks the messages and times that come out. A test puts
 * notes, controllers or sysex into a clip's sequence at content beats, and exportClip returns the
 * result as a flat list in seconds from the clip start. Most expected times come from one path:
 * content beat, plus the beat where the content starts in the edit, converted to seconds, less the
 * clip start. Quantisation and groove move events along that path, and the clip edges cut or drop
 * them. Note-offs are expected 0.0001 s before the note's nominal end.
 */
#include "quorvelle_MidiClipTestHelpers.h"
#include <quorvelle_engine/model/automation/quorvelle_GrooveTemplate.h>

using namespace quorvelle_engine;
using quorvelle_test::messagesOf;

namespace
{
    /** At the default 120 bpm one beat lasts 0.5 s. */
    class MidiSequenceExportTest  : public quorvelle_test::MidiClipTest
    {
    protected:
        juce::Array<juce::MidiMessage> exportClip (MidiClip& clip)
        {
            juce::MidiMessageSequence s;
            clip.getSequence().createPlaybackSequence (s, clip, clip.getMaxNumChannels());
            return messagesOf (s);
        }

        // Used where other messages surround the ones of interest, so that a test can require an
        // exact number of one kind without relying on positions in the list.
        static int count (const juce::Array<juce::MidiMessage>& ms, const std::function<bool (const juce::MidiMessage&)>& pred)
        {
            int n = 0;

            for (auto& m : ms)
                if (pred (m))
                    ++n;

            return n;
        }
    };

    constexpr double exportTolerance = 1.0e-9;
}

TEST_F (MidiSequenceExportTest, SilentNotesSendNothing)
{
    auto* clip = addClip (0.0, 4.0);
    ASSERT_NE (clip, nullptr);
    auto& list = clip->getSequence();
    list.addNote (60, 1.0, 1.0, 100, 0, nullptr)->setMute (true, nullptr);
    // 0.00001 beat is 5 microseconds, shorter than the 0.0001 s taken off note ends, so nothing
    // would remain to play. The next note, at 0.001 beat or 0.5 ms, is long enough and is the one
    // that survives.
    list.addNote (61, 1.0, 0.00001, 100, 0, nullptr);
    list.addNote (62, 1.0, 0.001, 100, 0, nullptr);

    const auto ms = exportClip (*clip);
    ASSERT_EQ (ms.size(), 2);
    EXPECT_TRUE (ms[0].isNoteOn());
    EXPECT_EQ (ms[0].getNoteNumber(), 62);
    EXPECT_TRUE (ms[1].isNoteOff());
}

TEST_F (MidiSequenceExportTest, NotesAroundTheClipEdgesAreCutToTheClip)
{
    // Content starts at 1 s (beat 2); the clip plays content beats 2 to 10.
    auto* clip = addClip (2.0, 4.0, 1.0);
    ASSERT_NE (clip, nullptr);
    auto& list = clip->getSequence();
    list.addNote (60, 1.8, 1.0, 100, 0, nullptr);   // starts 0.2 beat before the clip
    list.addNote (61, 0.0, 1.4, 100, 0, nullptr);   // ends before the half beat before the clip
    list.addNote (62, 9.0, 5.0, 100, 0, nullptr);   // runs past the clip end
    list.addNote (63, 10.5, 1.0, 100, 0, nullptr);  // starts after the half beat past the end

    const auto ms = exportClip (*clip);
    ASSERT_EQ (ms.size(), 4);

    EXPECT_TRUE (ms[0].isNoteOn());
    EXPECT_EQ (ms[0].getNoteNumber(), 60);
    // The note started at content beat 1.8 but the clip starts at beat 2, so its start moves to 0.
    // Its end stays at beat 2.8, which is 0.8 beat or 0.4 s into the clip.
    EXPECT_NEAR (ms[0].getTimeStamp(), 0.0, exportTolerance);
    EXPECT_TRUE (ms[1].isNoteOff());
    EXPECT_NEAR (ms[1].getTimeStamp(), 0.4 - 0.0001, exportTolerance);

    EXPECT_EQ (ms[2].getNoteNumber(), 62);
    // (9 - 2) beats * 0.5 s = 3.5 s. The note would last until content beat 14, so its end is cut
    // to the clip's end at 4.0 s before the 0.0001 s is taken off.
    EXPECT_NEAR (ms[2].getTimeStamp(), 3.5, exportTolerance);
    EXPECT_TRUE (ms[3].isNoteOff());
    EXPECT_NEAR (ms[3].getTimeStamp(), 4.0 - 0.0001, exportTolerance);
}

TEST_F (MidiSequenceExportTest, AKeyRestruckBeforeItEndsSendsOneNoteOff)
{
    auto* clip = addClip (0.0, 4.0);
    ASSERT_NE (clip, nullptr);
    clip->getSequence().addNote (60, 0.0, 2.0, 100, 0, nullptr);
    clip->getSequence().addNote (60, 1.0, 2.0, 90, 0, nullptr);

    const auto ms = exportClip (*clip);
    // The first note's release would fall at about 1.0 s, in the middle of the second note on the
    // same key, and silence it. It is therefore left out, and the one release belongs to the
    // second note's end at beat 3.
    ASSERT_EQ (ms.size(), 3);
    EXPECT_TRUE (ms[0].isNoteOn());
    EXPECT_NEAR (ms[0].getTimeStamp(), 0.0, exportTolerance);
    EXPECT_TRUE (ms[1].isNoteOn());
    EXPECT_EQ (ms[1].getVelocity(), 90);
    EXPECT_NEAR (ms[1].getTimeStamp(), 0.5, exportTolerance);
    EXPECT_TRUE (ms[2].isNoteOff());
    EXPECT_NEAR (ms[2].getTimeStamp(), 1.5 - 0.0001, exportTolerance);
}

TEST_F (MidiSequenceExportTest, ControllerTypesBecomeTheirMessages)
{
    auto* clip = addClip (0.0, 4.0);
    ASSERT_NE (clip, nullptr);
    auto& list = clip->getSequence();
    list.setMidiChannel (3);
    // Controller values are 14-bit with the 7-bit number in the upper part: 640 = 5 * 128 gives
    // program 5. The extra argument, 2, is the bank, sent as controller 0 = 0 and controller 32 =
    // 2.
    list.addControllerEvent (MidiControllerEvent::programChangeType, 640, 2, 1.0, nullptr);
    list.addControllerEvent (MidiControllerEvent::pitchWheelType, 8192, 2.0, nullptr);
    // For aftertouch the extra argument is the key, here 64, and 50 * 128 gives a pressure of 50.
    list.addControllerEvent (MidiControllerEvent::aftertouchType, 50 * 128, 64, 3.0, nullptr);
    list.addControllerEvent (MidiControllerEvent::channelPressureType, 30 * 128, 4.0, nullptr);
    list.addControllerEvent (74, 127 * 128 + 127, 5.0, nullptr);
    // This type has no MIDI message of its own and sends nothing. Seven messages remain: three for
    // the program change and one for each of the other four events.
    list.addControllerEvent (MidiControllerEvent::noteVelocities, 1, 6.0, nullptr);

    auto ms = exportClip (*clip);
    ASSERT_EQ (ms.size(), 7);

    EXPECT_TRUE (ms[0].isControllerOfType (0));
    EXPECT_EQ (ms[0].getControllerValue(), 0);
    EXPECT_TRUE (ms[1].isControllerOfType (32));
    EXPECT_EQ (ms[1].getControllerValue(), 2);
    EXPECT_TRUE (ms[2].isProgramChange());
    EXPECT_EQ (ms[2].getProgramChangeNumber(), 5);

    // The bank messages share the time of the program change, so their order in the list is what
    // makes the bank arrive first.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (ms[i].getTimeStamp(), 0.5, exportTolerance);

    ASSERT_EQ (ms[3].getRawDataSize(), 3);
    // 0xe0 is the pitch wheel status and the low four bits hold the channel less one, so channel 3
    // gives 0xe2. The value 8192 is split into 7-bit halves, low half first: 0x00, then 0x40.
    EXPECT_EQ (ms[3].getRawData()[0], 0xe2);
    EXPECT_EQ (ms[3].getRawData()[1], 0x00);
    EXPECT_EQ (ms[3].getRawData()[2], 0x40);

    EXPECT_TRUE (ms[4].isAftertouch());
    EXPECT_EQ (ms[4].getNoteNumber(), 64);
    EXPECT_EQ (ms[4].getAfterTouchValue(), 50);
    EXPECT_TRUE (ms[5].isChannelPressure());
    EXPECT_EQ (ms[5].getChannelPressureValue(), 30);
    EXPECT_TRUE (ms[6].isControllerOfType (74));
    // 127 * 128 + 127 is sent as 127: the lower seven bits are dropped, not rounded up.
    EXPECT_EQ (ms[6].getControllerValue(), 127);

    for (auto& m : ms)
        EXPECT_EQ (m.getChannel(), 3);

    // Without the two bank messages the seven become five, and the program change itself comes
    // first.
    clip->sendBankChange = false;
    ms = exportClip (*clip);
    EXPECT_TRUE (ms[0].isProgramChange());
    EXPECT_EQ (ms.size(), 5);
}

TEST_F (MidiSequenceExportTest, ControllersBeforeTheClipSendOnlyTheirLatestValues)
{
    // The content starts 4 beats before the clip.
    auto* clip = addClip (2.0, 4.0, 2.0);
    ASSERT_NE (clip, nullptr);
    auto& list = clip->getSequence();
    list.addControllerEvent (7, 20 * 128, 1.0, nullptr);
    list.addControllerEvent (10, 64 * 128, 2.0, nullptr);
    list.addControllerEvent (7, 90 * 128, 3.0, nullptr);
    list.addControllerEvent (7, 40 * 128, 5.0, nullptr);
    list.addControllerEvent (7, 10 * 128, 12.5, nullptr);   // beyond the half beat past the end

    const auto ms = exportClip (*clip);
    // Controller 7 has values 20 and 90 before the clip, and the later one, 90, is sent at time 0
    // so that playback starts in the right state. The two values sent there follow the order of
    // their source events, beats 2 and 3. The event at beat 5 lies 1 beat into the clip and keeps
    // its own time, 0.5 s.
    ASSERT_EQ (ms.size(), 3);
    EXPECT_TRUE (ms[0].isControllerOfType (10));
    EXPECT_TRUE (ms[1].isControllerOfType (7));
    EXPECT_EQ (ms[1].getControllerValue(), 90);
    EXPECT_NEAR (ms[0].getTimeStamp(), 0.0, exportTolerance);
    EXPECT_NEAR (ms[1].getTimeStamp(), 0.0, exportTolerance);
    EXPECT_EQ (ms[2].getControllerValue(), 40);
    EXPECT_NEAR (ms[2].getTimeStamp(), 0.5, exportTolerance);
}

TEST_F (MidiSequenceExportTest, NoteAutomationPlaysFromTheNotesStart)
{
    auto* clip = addClip (0.0, 8.0);
    ASSERT_NE (clip, nullptr);
    auto* note = clip->getSequence().addNote (67, 4.0, 2.0, 100, 0, nullptr);
    ASSERT_NE (note, nullptr);
    auto& automation = note->getNoteAutomation (nullptr);
    // Positions are relative to the note, which starts at beat 4: 1.0 becomes beat 5, or 2.5 s.
    // The aftertouch at 0.5 gives 2.25 s and the sysex at 1.5 gives 2.75 s.
    automation.addControllerEvent (1, 33 * 128, 1.0, nullptr);
    automation.addControllerEvent (MidiControllerEvent::aftertouchType, 20 * 128, 0, 0.5, nullptr);
    automation.addControllerEvent (1, 99 * 128, 2.0, nullptr);   // at the note's end: not played
    automation.addSysExEvent (juce::MidiMessage::createSysExMessage ("\x43\x10", 2), 1.5, nullptr);

    const auto ms = exportClip (*clip);
    ASSERT_EQ (count (ms, [] (auto& m) { return m.isController(); }), 1);

    for (auto& m : ms)
    {
        if (m.isController())
        {
            EXPECT_EQ (m.getControllerValue(), 33);
            EXPECT_NEAR (m.getTimeStamp(), 2.5, exportTolerance);
        }
        else if (m.isAftertouch())
        {
            EXPECT_EQ (m.getNoteNumber(), 67);
            EXPECT_NEAR (m.getTimeStamp(), 2.25, exportTolerance);
        }
        else if (m.isSysEx())
        {
            EXPECT_NEAR (m.getTimeStamp(), 2.75, exportTolerance);
        }
    }

    EXPECT_EQ (count (ms, [] (auto& m) { return m.isAftertouch(); }), 1);
    EXPECT_EQ (count (ms, [] (auto& m) { return m.isSysEx(); }), 1);
    // The stored event is still at 0.5 after the export, so the shift by the note's start must be
    // made without changing the automation; otherwise a second export would shift it again.
    EXPECT_EQ (automation.getControllerEvents().getFirst()->getBeatPosition(), 0.5);
}

TEST_F (MidiSequenceExportTest, SysexEventsAreCopiedAtTheirTimes)
{
    auto* clip = addClip (1.0, 2.0);
    ASSERT_NE (clip, nullptr);
    const juce::uint8 bytes[] = { 0x7e, 0x7f, 0x06, 0x01 };
    auto& list = clip->getSequence();
    list.addSysExEvent (juce::MidiMessage::createSysExMessage (bytes, 4), 3.0, nullptr);
    list.addSysExEvent (juce::MidiMessage::createSysExMessage (bytes, 4), 7.0, nullptr);   // after the clip

    const auto ms = exportClip (*clip);
    ASSERT_EQ (ms.size(), 1);
    EXPECT_TRUE (ms[0].isSysEx());
    // The size and data exclude the framing bytes 0xf0 and 0xf7, so they compare directly with the
    // array.
    EXPECT_EQ (ms[0].getSysExDataSize(), 4);
    EXPECT_EQ (std::memcmp (ms[0].getSysExData(), bytes, 4), 0);
    // Beat 3 is 1.5 s after the content start, which is also the clip start here. The edit time
    // would be 2.5 s, but exported times leave out the clip's position.
    EXPECT_NEAR (ms[0].getTimeStamp(), 1.5, exportTolerance);
}

TEST_F (MidiSequenceExportTest, QuantisationSnapsToTheEditsBeatGrid)
{
    // The content starts at beat 4.2, off the grid.
    auto* clip = addClip (2.1, 4.0);
    ASSERT_NE (clip, nullptr);
    clip->getQuantisation().setType ("1/4 beat");
    // Snapping in clip beats would give 0.9 -> 1.0, which is edit beat 5.2. The expected 5.0 shows
    // that the edit's position is added first.
    clip->getSequence().addNote (60, 0.9, 1.0, 100, 0, nullptr);            // edit beat 5.1 -> 5.0
    clip->getSequence().addControllerEvent (1, 1 << 7, 1.93, nullptr);     // edit beat 6.13 -> 6.25

    auto ms = exportClip (*clip);
    ASSERT_EQ (ms.size(), 3);
    EXPECT_NEAR (ms[0].getTimeStamp(), 2.5 - 2.1, exportTolerance);
    EXPECT_NEAR (ms[1].getTimeStamp(), 3.0 - 0.0001 - 2.1, exportTolerance);   // quantised start plus length
    EXPECT_TRUE (ms[2].isController());
    EXPECT_NEAR (ms[2].getTimeStamp(), 3.125 - 2.1, exportTolerance);

    // Half the amount moves the note half the way: from 5.1 towards 5.0 gives beat 5.05, or 2.525
    // s.
    clip->getQuantisation().setAmount (0.5f);
    ms = exportClip (*clip);
    EXPECT_NEAR (ms[0].getTimeStamp(), 2.525 - 2.1, exportTolerance);
}

TEST_F (MidiSequenceExportTest, TheClipsGrooveMovesNotesButNotControllers)
{
    // The manager is a single instance shared by whatever runs in this process, so the templates
    // are reloaded before the test and again at its end.
    auto* manager = GrooveTemplateManager::getInstance();
    manager->reloadTemplates (nullptr);
    GrooveTemplate swing;
    swing.name = "Test swing";
    swing.numberOfNotes = 2;
    swing.notesPerBeat = 2;
    swing.shifts = { 0.0f, 1.0f };
    manager->updateTemplate (-1, swing);

    auto* clip = addClip (0.0, 4.0);
    ASSERT_NE (clip, nullptr);
    clip->getSequence().addNote (60, 0.5, 0.25, 100, 0, nullptr);
    clip->getSequence().addControllerEvent (1, 1 << 7, 0.5, nullptr);
    // The clip refers to its groove by name, so this string has to match the one in the template.
    // ValueTree is a handle to shared data, which lets a write through the temporary reach the
    // clip.
    clip->state.getChildWithName (ModelIds::GROOVE).setProperty (ModelIds::current, "Test swing", nullptr);

    const auto ms = exportClip (*clip);
    auto& ts = tempo();
    ASSERT_EQ (ms.size(), 3);
    // Both events are at beat 0.5. The controller stays at 0.25 s while the note moves later, so
    // the controller comes first. With two steps per beat a step lasts 0.25 s, and the full shift
    // of 1.0 adds half of that: 0.375 s.
    EXPECT_TRUE (ms[0].isController());
    EXPECT_NEAR (ms[0].getTimeStamp(), 0.25, exportTolerance);
    EXPECT_TRUE (ms[1].isNoteOn());
    EXPECT_NEAR (ms[1].getTimeStamp(), 0.375, exportTolerance);   // the off-beat moves half a step
    // The end goes through the groove as well, after the 0.0001 s is taken off: beat 0.75 is 0.375
    // s before both changes.
    EXPECT_NEAR (ms[2].getTimeStamp(), applyGrooveInTime (swing, ts, 0.375 - 0.0001), exportTolerance);

    manager->reloadTemplates (nullptr);
}

TEST_F (MidiSequenceExportTest, EventTimesFollowTheTempoMap)
{
    setTempos ({ { 0, 120.0 }, { 6, 60.0 }, { 10, 150.0 } });
    auto* clip = addClip (1.0, 12.0, 0.25);
    ASSERT_NE (clip, nullptr);
    // The content starts 0.25 s before the clip, at 0.75 s. Positions must be added as beats and
    // then converted as one sum, since a beat's length in seconds changes along the tempo map.
    const double contentStart = tempo().timeToBeats (0.75);
    const double beats[] = { 1.0, 4.5, 7.25, 10.0, 13.0 };

    for (auto b : beats)
        clip->getSequence().addNote (60, b, 0.5, 100, 0, nullptr);

    const auto ms = exportClip (*clip);
    ASSERT_EQ (ms.size(), 10);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR (ms[2 * i].getTimeStamp(), tempo().beatsToTime (contentStart + beats[i]) - 1.0, exportTolerance) << beats[i];
        // The 1.0001 is the clip start of 1.0 s plus the 0.0001 s taken off the note's end. Pairs
        // never overlap, so even indices are note-ons and odd ones note-offs.
        EXPECT_NEAR (ms[2 * i + 1].getTimeStamp(), tempo().beatsToTime (contentStart + beats[i] + 0.5) - 1.0001, exportTolerance) << beats[i];
    }
}
