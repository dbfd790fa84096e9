/*
 * Renders a small MIDI clip through MidiAudioNode one block at a time and inspects the messages it
 * emits. MidiFixture places the sequence at 10 s in the edit, and its render method maps each
 * block onto an edit time and empties the message list first, so the counts describe the latest
 * block alone. The node keeps state between blocks, which is why several tests render a sequence
 * of blocks in order and change the level or mute values in between.
 */
#include "quorvelle_AudioNodeTestNodes.h"
#include <quorvelle_engine/playback/audionodes/quorvelle_MidiAudioNode.h>

using namespace quorvelle_test;

namespace
{
    // Holds the level and mute values that the node reads, bound to properties of one ValueTree. A
    // test changes the clip by assigning to them between renders. The group is declared before the
    // two values because they are constructed with it.
    struct ClipValues : juce::ReferenceCountedObject
    {
        ClipValues()
        {
            level.referTo (state, "level", nullptr, 0.0f);
            mute.referTo (state, "mute", nullptr, false);
        }

        CachedPropertyGroup properties;
        juce::ValueTree state { "CLIP" };
        CachedProperty<float> level { properties };
        CachedProperty<bool> mute { properties };
    };

    /** Channel 1: program 5 at 0.1 s, controller 7 at 0.2 and 0.3 s (values 10, 20), a
        pitch bend at 0.4 s, a note held from 0.5 to 3 s and a short one at 1.1 to 1.2 s.
        Channel 2: one note from 0.6 to 0.7 s.
    */
    juce::MidiMessageSequence makeSequence()
    {
        juce::MidiMessageSequence s;
        s.addEvent (juce::MidiMessage::programChange (1, 5).withTimeStamp (0.1));
        s.addEvent (juce::MidiMessage::controllerEvent (1, 7, 10).withTimeStamp (0.2));
        s.addEvent (juce::MidiMessage::controllerEvent (1, 7, 20).withTimeStamp (0.3));
        s.addEvent (juce::MidiMessage::pitchWheel (1, 9000).withTimeStamp (0.4));
        s.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).withTimeStamp (0.5));
        s.addEvent (juce::MidiMessage::noteOff (1, 60).withTimeStamp (3.0));
        s.addEvent (juce::MidiMessage::noteOn (2, 62, (juce::uint8) 100).withTimeStamp (0.6));
        s.addEvent (juce::MidiMessage::noteOff (2, 62).withTimeStamp (0.7));
        s.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100).withTimeStamp (1.1));
        s.addEvent (juce::MidiMessage::noteOff (1, 64).withTimeStamp (1.2));
        // Pairs each note-on with its note-off, which has to happen after the last event is added.
        s.updateMatchedPairs();
        return s;
    }

    // The values member comes before the node because the node's initialiser dereferences it, and
    // members are initialised in declaration order. With the default start, clip time t is edit
    // time 10 + t, and the clip ends at 14.
    struct MidiFixture
    {
        MidiFixture (double clipStart = 10.0)
            : values (new ClipValues()),
              node (makeSequence(), { clipStart, clipStart + 4.0 }, 1, values->level, values->mute, values)
        {
            midi.ensureStorageAllocated (256);
        }

        /** Renders [editStart, editStart + length) as one block. */
        void render (double editStart, double length, int continuity = AudioRenderContext::contiguous)
        {
            midi.clearQuick();
            ph.speed = 1.0;
            ph.streamSyncTime = 0.0;
            // Stream time 0 stands for editStart, so the block always begins at stream 0 and
            // message times count from its start: the note at clip time 1.1 lies 0.05 s into a
            // block that starts at 11.05.
            ph.sourceSyncTime = editStart;
            AudioRenderContext rc { ph, { 0.0, length }, nullptr, 0, 0, &midi, 0.0, continuity, false };
            node.renderOver (rc);
        }

        int count (const std::function<bool (const juce::MidiMessage&)>& pred) const
        {
            int n = 0;
            for (auto& m : midi)
                if (pred (m))
                    ++n;
            return n;
        }

        juce::ReferenceCountedObjectPtr<ClipValues> values;
        MidiAudioNode node;
        PlayHead ph;
        MidiMessageArray midi;
    };
}

TEST (MidiAudioNodeTest, StartingInsideAHeldNoteChasesStateAndResendsIt)
{
    MidiFixture f;
    // Edit time 11.0 is clip time 1.0, after the program, controller and pitch bend events. A jump
    // there must restore the state they left.
    f.render (11.0, 0.05, AudioRenderContext::playheadJumped);

    ASSERT_GE (f.midi.size(), 4);
    EXPECT_EQ (f.count ([] (auto& m) { return m.isProgramChange() && m.getProgramChangeNumber() == 5; }), 1);
    EXPECT_EQ (f.count ([] (auto& m) { return m.isController() && m.getControllerNumber() == 7; }), 1);
    // Only the later of the two controller values, 20 rather than 10, is in force at 1.0 s.
    EXPECT_EQ (f.count ([] (auto& m) { return m.isController() && m.getControllerValue() == 20; }), 1);
    EXPECT_EQ (f.count ([] (auto& m) { return m.isPitchWheel(); }), 1);

    // Note 60 is held across 1.0 s and sounds again 0.1 ms into the block; note 62 ended.
    const int resent = f.count ([] (auto& m) { return m.isNoteOn() && m.getNoteNumber() == 60
                                                        && std::abs (m.getTimeStamp() - 0.0001) < 1e-9; });
    EXPECT_EQ (resent, 1);
    EXPECT_EQ (f.count ([] (auto& m) { return m.isNoteOn() && m.getNoteNumber() == 62; }), 0);

    // A contiguous block later in the clip chases nothing and plays what falls in it.
    f.render (11.05, 0.1);
    ASSERT_EQ (f.midi.size(), 1);
    EXPECT_TRUE (f.midi[0].isNoteOn());
    EXPECT_EQ (f.midi[0].getNoteNumber(), 64);
    EXPECT_NEAR (f.midi[0].getTimeStamp(), 0.05, 1e-9);
}

TEST (MidiAudioNodeTest, LevelScalesVelocities)
{
    MidiFixture f;
    // A level of -6 dB is a gain of about 0.501, which turns velocity 100 into 50.
    f.values->level = -6.0f;
    f.render (11.05, 0.1);
    ASSERT_EQ (f.midi.size(), 1);
    EXPECT_EQ (f.midi[0].getVelocity(), 50);
}

TEST (MidiAudioNodeTest, BlockEndingAtTheLoopEndEndsSoundingNotes)
{
    MidiFixture f;
    // The block covers clip times 0.8 to 1.0, inside note 60. Its own note-off at 3.0 s would not
    // be reached before the loop wraps, so one is sent at the block's end, 0.2 s in.
    f.render (10.8, 0.2, AudioRenderContext::contiguous | AudioRenderContext::lastBlockOfLoop);

    EXPECT_EQ (f.count ([] (auto& m) { return m.isNoteOff() && m.getNoteNumber() == 60
                                                 && std::abs (m.getTimeStamp() - 0.2) < 1e-9; }), 1);

    // Both channels used by the sequence get the two controllers, even channel 2, whose only note
    // ended at 0.7 s, before this block.
    for (int channel : { 1, 2 })
    {
        EXPECT_EQ (f.count ([channel] (auto& m) { return m.isController() && m.getChannel() == channel && m.getControllerNumber() == 121; }), 1);
        EXPECT_EQ (f.count ([channel] (auto& m) { return m.isController() && m.getChannel() == channel && m.getControllerNumber() == 123; }), 1);
    }
}

TEST (MidiAudioNodeTest, MutingSendsNoteOffsOncePerMute)
{
    MidiFixture f;
    // Renders one audible block first, so that the node goes from unmuted to muted in the next
    // one.
    f.render (10.9, 0.1);

    auto noteOffsOf60 = [&f] { return f.count ([] (auto& m) { return m.isNoteOff() && m.getNoteNumber() == 60; }); };

    f.values->mute = true;
    f.render (11.0, 0.1);
    EXPECT_EQ (noteOffsOf60(), 1);
    f.render (11.1, 0.1);
    EXPECT_TRUE (f.midi.isEmpty());

    // An unmuted block in between arms the node again, so the second mute sends its own note-off.
    f.values->mute = false;
    f.render (11.2, 0.1);
    f.values->mute = true;
    f.render (11.3, 0.1);
    EXPECT_EQ (noteOffsOf60(), 1);
}

TEST (MidiAudioNodeTest, ReportsMidiOnlyAndPrunesForAudio)
{
    MidiFixture f;
    AudioNodeProperties p;
    f.node.getAudioNodeProperties (p);
    EXPECT_TRUE (p.hasMidi);
    EXPECT_FALSE (p.hasAudio);
    // The first flag asks for audio and the second for MIDI. The result says whether the node is
    // worth keeping, so this one stays only when MIDI is wanted.
    EXPECT_FALSE (f.node.pruneInputs (true, false));
    EXPECT_TRUE (f.node.pruneInputs (false, true));
}
