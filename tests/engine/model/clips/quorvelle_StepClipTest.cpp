/*
 * Checks how a step clip builds channels, patterns and sections from its ValueTree, and how edits
 * are written back to it. Clips are made by appending a tree to the track; the tests then compare
 * the clip's objects with the stored properties. Sections are the PatternInstance objects that
 * follow the comma-separated sequence property, and a pattern's row at an index belongs to the
 * channel at that index, so edits to channels have to move the rows as well. Change messages
 * arrive through the message loop, which the tests pump before counting them. The last test saves
 * an edit and loads it again.
 */
#include "quorvelle_MidiClipTestHelpers.h"
#include <quorvelle_engine/model/clips/quorvelle_StepClip.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Holds neither channels, patterns nor a sequence, so the clip has to supply them itself.
    // Start and length are in seconds.
    juce::ValueTree stepClipTree (double start = 0.0, double length = 2.0)
    {
        juce::ValueTree v (ModelIds::CLIP);
        v.setProperty (ModelIds::type, "sequencer", nullptr);
        v.setProperty (ModelIds::start, start, nullptr);
        v.setProperty (ModelIds::length, length, nullptr);
        return v;
    }

    juce::ValueTree channelsTree (int count)
    {
        juce::ValueTree channels (ModelIds::CHANNELS);

        for (int i = 0; i < count; ++i)
        {
            juce::ValueTree c (ModelIds::CHANNEL);
            // Notes from 70 up occur neither in the default kit nor as the 60 of an added channel,
            // so a kept channel can be told from a new one. Names are left out on purpose of the
            // checks on empty names.
            c.setProperty (ModelIds::note, 70 + i, nullptr);
            channels.appendChild (c, nullptr);
        }

        return channels;
    }

    // Counts callbacks only. It has to be removed from the clip before it goes out of scope.
    struct ChangeCounter  : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override    { ++count; }
        int count = 0;
    };

    class StepClipTest  : public MidiClipTest
    {
    protected:
        StepClip* addStepClip (const juce::ValueTree& v)
        {
            // The tree is shared with the track, not copied, so the comparison below finds the
            // clip made from this very node.
            track->state.appendChild (v, nullptr);

            for (auto* c : track->getClips())
                if (c->state == v)
                    return dynamic_cast<StepClip*> (c);

            return nullptr;
        }

        StepClip* addStepClip()     { return addStepClip (stepClipTree()); }

        // Reads the stored row directly, past the lenient readers of Pattern, so that tests can
        // check the exact text written. An index without a child gives an invalid tree, whose
        // properties read as empty.
        juce::ValueTree row (StepClip& clip, int pattern, int channel)
        {
            return clip.state.getChildWithName (ModelIds::PATTERNS).getChild (pattern).getChild (channel);
        }
    };
}

TEST_F (StepClipTest, AnEmptyClipGetsTheDrumKitOnePatternAndOneSection)
{
    auto* clip = addStepClip();
    ASSERT_NE (clip, nullptr);

    // The default kit in channel order; the tables of notes and names run in parallel.
    const int notes[] = { 36, 38, 42, 46, 39, 45, 50, 51 };
    const char* names[] = { "Bass Drum 1", "Acoustic Snare", "Closed Hi-Hat", "Open Hi-Hat",
                            "Hand Clap", "Low Tom", "High Tom", "Ride Cymbal 1" };

    auto channels = clip->state.getChildWithName (ModelIds::CHANNELS);
    ASSERT_EQ (channels.getNumChildren(), 8);
    ASSERT_EQ (clip->getChannels().size(), 8);

    for (int i = 0; i < 8; ++i)
    {
        auto c = channels.getChild (i);
        EXPECT_EQ ((int) c[ModelIds::note], notes[i]);
        EXPECT_EQ ((int) c[ModelIds::channel], 10);
        EXPECT_EQ ((int) c[ModelIds::velocity], 96);
        EXPECT_EQ (c[ModelIds::name].toString(), names[i]);
        // The channel object wraps the stored node itself, so objects and tree have to agree in
        // order as well as in number.
        EXPECT_EQ (clip->getChannels()[i]->state, c);
    }

    auto patterns = clip->state.getChildWithName (ModelIds::PATTERNS);
    ASSERT_EQ (patterns.getNumChildren(), 1);
    EXPECT_EQ ((int) patterns.getChild (0)[ModelIds::numNotes], 16);
    EXPECT_DOUBLE_EQ ((double) patterns.getChild (0)[ModelIds::noteLength], 0.25);
    EXPECT_EQ (clip->state[ModelIds::sequence].toString(), "0");
    ASSERT_EQ (clip->getPatternInstances().size(), 1);
    EXPECT_EQ (clip->getPatternInstances()[0]->patternIndex, 0);

    EXPECT_FALSE (clip->isMidi());
    EXPECT_TRUE (clip->beatBasedLooping());
    EXPECT_FALSE (clip->supportsLooping());
    EXPECT_EQ (clip->getDefaultColour(), juce::Colour (0xff00ff00));
}

TEST_F (StepClipTest, ClipsWithFewChannelsAreToppedUpAndOthersKeptAsTheyAre)
{
    auto one = stepClipTree();
    one.appendChild (channelsTree (1), nullptr);
    auto* a = addStepClip (one);
    ASSERT_NE (a, nullptr);
    // A single channel is kept and one with note 60 is added to make two. The default kit comes
    // only when the clip has no channels.
    ASSERT_EQ (a->getChannels().size(), 2);
    EXPECT_EQ (a->getChannels()[0]->note.get(), 70);
    EXPECT_EQ (a->getChannels()[1]->note.get(), 60);

    auto three = stepClipTree (4.0);
    three.appendChild (channelsTree (3), nullptr);
    auto* b = addStepClip (three);
    ASSERT_NE (b, nullptr);
    ASSERT_EQ (b->getChannels().size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (b->getChannels()[i]->note.get(), 70 + i);
        // Stored channels don't receive names from the kit; an empty name stays empty.
        EXPECT_TRUE (b->getChannels()[i]->name.get().isEmpty());
    }

    // Without a name the display falls back to the channel's number counted from one, so index 2
    // shows "3".
    EXPECT_EQ (b->getChannels()[2]->getDisplayName(), "3");
}

TEST_F (StepClipTest, SectionsFollowTheSequenceAndKeepObjectsWhosePatternStays)
{
    auto* clip = addStepClip();
    ASSERT_NE (clip, nullptr);
    ChangeCounter counter;
    clip->addChangeListener (&counter);

    // The clip has one pattern only, yet the section for pattern 1 is made: sections follow the
    // text, whether or not the pattern exists.
    clip->state.setProperty (ModelIds::sequence, "0,1,0", nullptr);
    ASSERT_EQ (clip->getPatternInstances().size(), 3);
    // The pointers hold references. A section dropped from the clip stays alive, so its address
    // can't be reused by a new one and the comparisons below mean what they say.
    StepClip::PatternInstance::Ptr first = clip->getPatternInstances()[0];
    StepClip::PatternInstance::Ptr second = clip->getPatternInstances()[1];
    StepClip::PatternInstance::Ptr third = clip->getPatternInstances()[2];

    // Only the middle entry changes, so the objects on either side must survive; anything that
    // refers to them stays valid.
    clip->state.setProperty (ModelIds::sequence, "0,2,0", nullptr);
    ASSERT_EQ (clip->getPatternInstances().size(), 3);
    EXPECT_EQ (clip->getPatternInstances()[0], first);
    EXPECT_NE (clip->getPatternInstances()[1], second);
    EXPECT_EQ (clip->getPatternInstances()[1]->patternIndex, 2);
    EXPECT_EQ (clip->getPatternInstances()[2], third);
    // A section that has left the clip has no position any more and answers -1.
    EXPECT_EQ (second->getSequenceIndex(), -1);

    // Delivers the messages of the earlier changes first, so that the count below belongs to the
    // next change alone.
    pumpMessageLoop (20);
    counter.count = 0;
    clip->state.setProperty (ModelIds::sequence, "", nullptr);
    EXPECT_TRUE (clip->getPatternInstances().isEmpty());
    pumpMessageLoop (20);
    EXPECT_EQ (counter.count, 1);

    // Tokens are read leniently; unknown indices stay in the sequence.
    clip->state.setProperty (ModelIds::sequence, " 2x,abc,-1,+7", nullptr);
    juce::Array<int> indices;

    for (auto* s : clip->getPatternInstances())
        indices.add (s->patternIndex);

    // " 2x" gives its leading number 2, "abc" gives 0, and "-1" and "+7" keep their values
    // although no such patterns exist.
    EXPECT_EQ (indices, juce::Array<int> ({ 2, 0, -1, 7 }));
    clip->removeChangeListener (&counter);
}

TEST_F (StepClipTest, RemovedSectionsLeaveEverySelection)
{
    auto* clip = addStepClip();
    ASSERT_NE (clip, nullptr);
    clip->state.setProperty (ModelIds::sequence, "0,0", nullptr);

    SelectionManager sm;
    // Keeps the section alive after the clip drops it, so that the selection can still be asked
    // about it.
    StepClip::PatternInstance::Ptr second = clip->getPatternInstances()[1];
    sm.select (second.get(), false);
    ASSERT_TRUE (sm.isSelected (second.get()));

    clip->state.setProperty (ModelIds::sequence, "0", nullptr);
    EXPECT_FALSE (sm.isSelected (second.get()));
}

TEST_F (StepClipTest, NewSectionsClampTheirPatternAndUndoRebuildsTheSections)
{
    auto* clip = addStepClip();
    ASSERT_NE (clip, nullptr);
    // Two added patterns make three, so the valid indices are 0 to 2.
    clip->insertNewPattern (-1);
    clip->insertNewPattern (-1);
    ASSERT_EQ (clip->getPatterns().size(), 3);

    struct Case { int pattern, position; const char* expected; };
    // The arguments are pattern first, then position. Each case builds on the sequence left by the
    // one before.
    const Case cases[] = {
        { 7, -1, "0,2" },      // beyond the patterns: the last one
        { -4, 0, "0,0,2" },    // negative: the first one
        { 1, 99, "0,0,2,1" },  // past the end: appended
    };

    for (auto& c : cases)
    {
        clip->insertPatternInstance (c.pattern, c.position);
        EXPECT_EQ (clip->state[ModelIds::sequence].toString(), c.expected) << c.pattern;
    }

    // Here the section comes first and the pattern second. A section of -1 changes nothing, while
    // one past the end, 10 with four sections, appends a single section and fills no gap.
    clip->setPatternForInstance (1, 2);
    EXPECT_EQ (clip->state[ModelIds::sequence].toString(), "0,2,2,1");
    clip->setPatternForInstance (-1, 2);
    EXPECT_EQ (clip->state[ModelIds::sequence].toString(), "0,2,2,1");
    clip->setPatternForInstance (10, 1);
    EXPECT_EQ (clip->state[ModelIds::sequence].toString(), "0,2,2,1,1");

    // Starts a fresh transaction so that the undo takes back this insertion and none of the edits
    // above.
    edit->getUndoManager().beginNewTransaction();
    clip->insertPatternInstance (2, 0);
    ASSERT_EQ (clip->getPatternInstances().size(), 6);
    edit->getUndoManager().undo();
    EXPECT_EQ (clip->state[ModelIds::sequence].toString(), "0,2,2,1,1");
    EXPECT_EQ (clip->getPatternInstances().size(), 5);
}

TEST_F (StepClipTest, ChannelsAreLimitedAndKeepThePatternRowsAligned)
{
    auto* clip = addStepClip();
    ASSERT_NE (clip, nullptr);
    clip->insertNewPattern (-1);

    // Mark the rows of channels 0..3 in both patterns so that their moves can be seen.
    for (auto& p : clip->getPatterns())
        for (int c = 0; c < 4; ++c)
            p.setStep (c, c, true);

    // Inserting at 0 must also put an empty row at the front of both patterns. Otherwise the steps
    // would stay at their old index and play on the wrong channel.
    clip->insertNewChannel (0);
    ASSERT_EQ (clip->getChannels().size(), 9);
    EXPECT_EQ (clip->getChannels()[0]->note.get(), 60);

    for (auto& p : clip->getPatterns())
    {
        EXPECT_TRUE (p.getChannelSteps (0).isZero());

        for (int c = 0; c < 4; ++c)
            EXPECT_EQ (p.getChannelSteps (c + 1).findNextSetBit (0), c);
    }

    // Channel 1 is now the former channel 0. Once it is gone, index 1 holds the former channel 1
    // again, recognised by its step 1.
    clip->removeChannel (1);
    ASSERT_EQ (clip->getChannels().size(), 8);

    for (auto& p : clip->getPatterns())
        EXPECT_EQ (p.getChannelSteps (1).findNextSetBit (0), 1) << "channel 1 of old moved down";

    // With eight channels, 8 is one past the end. Both calls are ignored; -1 means the end for
    // insertion but nothing for removal.
    clip->removeChannel (8);
    clip->removeChannel (-1);
    EXPECT_EQ (clip->getChannels().size(), 8);

    // Undo of an insertion takes the channel and its rows away again.
    edit->getUndoManager().beginNewTransaction();
    // The number of rows is compared with its own earlier value and not with the number of
    // channels.
    const int rowsBefore = clip->getPatterns()[0].state.getNumChildren();
    clip->insertNewChannel (2);
    edit->getUndoManager().undo();
    EXPECT_EQ (clip->getChannels().size(), 8);
    EXPECT_EQ (clip->getPatterns()[0].state.getNumChildren(), rowsBefore);

    // Stops at 19 so that the 20th channel, the last one allowed, can be shown to go in without a
    // message. The next one is refused and leaves both the objects and the tree as they were.
    while (clip->getChannels().size() < 19)
        clip->insertNewChannel (-1);

    TestCallouts::get().bubbleErrors.clear();
    clip->insertNewChannel (-1);
    EXPECT_EQ (clip->getChannels().size(), 20);
    EXPECT_TRUE (TestCallouts::get().bubbleErrors.isEmpty());

    clip->insertNewChannel (-1);
    EXPECT_EQ (clip->getChannels().size(), 20);
    EXPECT_EQ (clip->state.getChildWithName (ModelIds::CHANNELS).getNumChildren(), 20);
    ASSERT_EQ (TestCallouts::get().bubbleErrors.size(), 1);
    EXPECT_EQ (TestCallouts::get().bubbleErrors[0], "This clip already contains the maximum number of channels!");
}

TEST_F (StepClipTest, RowEditsWriteTheStoredForms)
{
    auto* clip = addStepClip();
    ASSERT_NE (clip, nullptr);
    // A copy of the handle, not of the data: edits through it land in the clip's tree, where row
    // finds them.
    auto p = clip->getPatterns()[0];

    p.setStep (0, 0, true);
    p.setStep (0, 4, true);
    EXPECT_EQ (row (*clip, 0, 0)[ModelIds::pattern].toString(), "10001");

    for (int i = 0; i < 4; ++i)
        p.setStep (1, i, true);

    EXPECT_EQ (row (*clip, 0, 1)[ModelIds::pattern].toString(), "1111");
    // A row with no steps is written as "0", not as empty text.
    p.setChannelSteps (1, {});
    EXPECT_EQ (row (*clip, 0, 1)[ModelIds::pattern].toString(), "0");

    p.setVelocity (2, 5, 100);
    // Setting step 5 fills the five steps before it with 127, since the position in the text is
    // the step number. It also switches the step on.
    EXPECT_EQ (row (*clip, 0, 2)[ModelIds::velocities].toString(), "127 127 127 127 127 100");
    EXPECT_TRUE (p.getChannelSteps (2)[5]);

    // Velocity 0 switches the step off and stays stored. Switching the step on again replaces it
    // with 96, because a step of velocity 0 would send no note.
    p.setVelocity (2, 5, 0);
    EXPECT_FALSE (p.getChannelSteps (2)[5]);
    EXPECT_EQ (p.getVelocities (2)[5], 0);
    p.setStep (2, 5, true);
    EXPECT_EQ (p.getVelocities (2)[5], 96);

    p.setGate (3, 2, 0.5);
    // Steps before the edited one are filled with a gate of 1, the full step length.
    EXPECT_EQ (row (*clip, 0, 3)[ModelIds::gates].toString(), "1 1 0.5");

    // Rows above the 20th are never edited.
    const auto before = p.state.createCopy();
    p.setStep (20, 0, true);
    p.setVelocity (20, 0, 50);
    p.setGate (20, 0, 0.5);
    EXPECT_TRUE (p.state.isEquivalentTo (before));
}

TEST_F (StepClipTest, StoredRowsReadLeniently)
{
    auto* clip = addStepClip();
    ASSERT_NE (clip, nullptr);
    auto p = clip->getPatterns()[0];
    // Makes sure that the row exists before r is taken from it.
    p.setStep (0, 0, true);
    auto r = row (*clip, 0, 0);

    struct Case { const char* gates; std::vector<double> expected; };
    // Gates may be fractions: 1/3 is divided out, division by zero gives 0, and 2/4/8 uses just
    // the first two numbers, 0.5. Tabs and line breaks separate values like spaces. Text that is
    // no number gives 0 but keeps its place, so later gates stay on their steps.
    const Case cases[] = {
        { "1/3 1/0 2/4/8", { 1.0 / 3.0, 0.0, 0.5 } },
        { "  0.25\t\n2 ", { 0.25, 2.0 } },
        { "x 1", { 0.0, 1.0 } },
    };

    for (auto& c : cases)
    {
        r.setProperty (ModelIds::gates, c.gates, nullptr);
        auto gates = p.getGates (0);
        ASSERT_EQ ((size_t) gates.size(), c.expected.size()) << c.gates;

        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR (gates[(int) i], c.expected[i], 1e-12) << c.gates;
    }

    r.setProperty (ModelIds::velocities, " 12 -3  x9 7abc ", nullptr);
    // Negative velocities are returned as stored; the reader doesn't limit them.
    EXPECT_EQ (p.getVelocities (0), juce::Array<int> ({ 12, -3, 0, 7 }));

    r.setProperty (ModelIds::pattern, "1a0-1", nullptr);
    // Characters other than 0 and 1 are skipped and take up no step.
    EXPECT_EQ (p.getChannelSteps (0).toString (2), "101");
}

TEST_F (StepClipTest, ShiftsRandomisingAndEveryNthStep)
{
    auto* clip = addStepClip();
    ASSERT_NE (clip, nullptr);
    auto p = clip->getPatterns()[0];

    p.setStep (0, 15, true);
    p.shiftChannel (0, true);
    // Step 16 lies past the 16 steps of the pattern, so no cell shows it, but it stays stored and
    // the shift back brings it into view again.
    EXPECT_TRUE (p.getChannelSteps (0)[16]);
    EXPECT_FALSE (clip->getCell (0, 0, 15));
    p.shiftChannel (0, false);
    EXPECT_TRUE (clip->getCell (0, 0, 15));

    p.setStep (0, 0, true);
    p.shiftChannel (0, false);
    // Shifting towards the start has no such reserve: step 0 is dropped without wrapping round,
    // and step 15 becomes step 14.
    EXPECT_EQ (p.getChannelSteps (0).toString (2), "100000000000000");

    p.setEveryNthStep (1, 4);
    // Steps 0, 4, 8 and 12, counted from the right.
    EXPECT_EQ (p.getChannelSteps (1).toString (2), "1000100010001");

    // The outcome is random, so the test checks what holds for every outcome: each step sounds on
    // exactly one channel.
    p.randomiseSteps();
    for (int step = 0; step < 16; ++step)
    {
        int on = 0;

        for (int c = 0; c < clip->getChannels().size(); ++c)
            on += clip->getCell (0, c, step) ? 1 : 0;

        EXPECT_EQ (on, 1) << step;
    }

    p.randomiseChannel (2);
    // Holds for an empty row as well, whose highest bit is -1.
    EXPECT_LT (p.getChannelSteps (2).getHighestBit(), 16);
}

TEST_F (StepClipTest, PatternListOperations)
{
    // A new pattern takes its length from the time signature: three beats of four steps give the
    // 12 checked below, so the signature has to be set first.
    tempo().getTimeSig (0)->setStringTimeSig ("3/4");
    auto* clip = addStepClip();
    ASSERT_NE (clip, nullptr);

    // Appending returns 2, the number of patterns afterwards, while the new pattern itself is at
    // index 1.
    EXPECT_EQ (clip->insertNewPattern (-1), 2);
    auto added = clip->getPatterns()[1];
    EXPECT_EQ (added.getNumNotes(), 12);
    EXPECT_DOUBLE_EQ (added.getNoteLength(), 0.25);

    clip->getPatterns()[0].setStep (0, 3, true);
    // Puts a copy of pattern 0 at index 1, which moves the 12-step pattern to index 2.
    EXPECT_EQ (clip->insertPattern (clip->getPatterns()[0], 1), 1);
    EXPECT_TRUE (clip->getCell (1, 0, 3));
    // The handle names a pattern that doesn't exist. Nothing is inserted, and the result is the
    // unchanged size of the list.
    EXPECT_EQ (clip->insertPattern (StepClip::Pattern (*clip, 42), -1), 3);
    EXPECT_EQ (clip->getPatterns().size(), 3);

    clip->insertNewPattern (-1);
    ASSERT_EQ (clip->getPatterns().size(), 4);
    clip->getPatterns()[2].setStep (1, 1, true);
    // Uses patterns 2 and 0, which leaves 1 and 3 to be removed.
    clip->state.setProperty (ModelIds::sequence, "2,0,2", nullptr);
    const auto pattern2 = clip->getPatterns()[2].state;

    clip->removeUnusedPatterns();
    EXPECT_EQ (clip->getPatterns().size(), 2);
    // The former pattern 2 is the same node as before, now at index 1. The sequence has to be
    // renumbered with it, or its sections would point at a pattern that is gone.
    EXPECT_EQ (clip->getPatterns()[1].state, pattern2);
    EXPECT_EQ (clip->state[ModelIds::sequence].toString(), "1,0,1");

    // A cell at or past the pattern's steps is never set.
    const int n = clip->getPatterns()[0].getNumNotes();
    clip->setCell (0, 2, n, true);
    EXPECT_FALSE (clip->getCell (0, 2, n));
    clip->setCell (0, 2, n - 1, true);
    EXPECT_TRUE (clip->getCell (0, 2, n - 1));
    EXPECT_FALSE (clip->getCell (0, 2, -1));
    EXPECT_FALSE (clip->getCell (9, 2, 0));
}

TEST_F (StepClipTest, SettingsAreCopiedOnlyFromOtherStepClips)
{
    auto* a = addStepClip();
    auto* b = addStepClip (stepClipTree (4.0));
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    // Gives the source a value of its own in each setting checked below, so that a setting left
    // uncopied shows up.
    b->setName ("Beat");
    b->repeatSequence = true;
    b->volDb = -6.0f;
    b->insertNewChannel (-1);
    b->getPatterns()[0].setStep (3, 7, true);
    b->insertNewPattern (-1);
    b->state.setProperty (ModelIds::sequence, "1,0", nullptr);

    juce::ValueTree wave (ModelIds::CLIP);
    wave.setProperty (ModelIds::type, "wave", nullptr);
    wave.setProperty (ModelIds::name, "Other", nullptr);
    wave.setProperty (ModelIds::length, 1.0, nullptr);
    track->state.appendChild (wave, nullptr);
    Clip* waveClip = nullptr;

    for (auto* c : track->getClips())
        if (c->state == wave)
            waveClip = c;

    ASSERT_NE (waveClip, nullptr);
    const auto before = a->state.createCopy();
    // A wave clip is no valid source: not even its name is taken over.
    a->copySettingsFrom (*waveClip);
    EXPECT_TRUE (a->state.isEquivalentTo (before));

    a->copySettingsFrom (*b);
    EXPECT_EQ (a->getName(), "Beat");
    EXPECT_TRUE (a->repeatSequence.get());
    EXPECT_FLOAT_EQ (a->volDb.get(), -6.0f);
    // The eight default channels plus the one added to the source.
    EXPECT_EQ (a->getChannels().size(), 9);
    EXPECT_TRUE (a->getCell (0, 3, 7));
    ASSERT_EQ (a->getPatternInstances().size(), 2);
    EXPECT_EQ (a->getPatternInstances()[0]->patternIndex, 1);
    // The source starts at 4 s; the position is not among the settings copied.
    EXPECT_EQ (a->getStartTime(), 0.0);
}

TEST_F (StepClipTest, Descriptions)
{
    auto* clip = addStepClip();
    ASSERT_NE (clip, nullptr);
    clip->setName ("Beat");
    clip->state.setProperty (ModelIds::sequence, "0,0", nullptr);

    EXPECT_EQ (clip->getSelectableDescription(), "Step Clip - \"Beat\"");
    // Sections and patterns are shown counted from one: index 1 is Section 2, and pattern index 0
    // is Pattern 1.
    EXPECT_EQ (clip->getPatternInstances()[1]->getSelectableDescription(), "Beat  -  Section 2 (Pattern 1)");

    StepClip::PatternInstance::Ptr gone = clip->getPatternInstances()[1];
    clip->state.setProperty (ModelIds::sequence, "0", nullptr);
    // A removed section has index -1, which the same counting turns into Section 0. It still knows
    // its clip's name and its pattern.
    EXPECT_EQ (gone->getSelectableDescription(), "Beat  -  Section 0 (Pattern 1)");
}

TEST_F (StepClipTest, StepClipsGoOnlyOnAudioTracksAndMuteThroughUndo)
{
    auto* clip = addStepClip();
    ASSERT_NE (clip, nullptr);
    EXPECT_TRUE (clip->canGoOnTrack (*track));

    edit->getUndoManager().beginNewTransaction();
    clip->setMuted (true);
    // Muting goes through the edit's undo manager, so one undo reverses it.
    EXPECT_TRUE (clip->isMuted());
    edit->getUndoManager().undo();
    EXPECT_FALSE (clip->isMuted());
}

TEST_F (StepClipTest, SavedStepClipsReloadWithTheirGrid)
{
    ScopedTempFolder temp;
    auto file = temp.folder.getChildFile ("Beat.quorvelleedit");
    ProjectItemID clipID;

    {
        // The inner block destroys this edit before the file is loaded, so the second one can get
        // its clip from nowhere but the file.
        Edit saved (ProjectItemID(), 0, nullptr, 1, file);
        auto* t = saved.getTracksOfType<AudioTrack>().getFirst();
        ASSERT_NE (t, nullptr);
        auto v = stepClipTree (1.0, 4.0);
        t->state.appendChild (v, nullptr);
        auto* clip = dynamic_cast<StepClip*> (t->getClips().getLast());
        ASSERT_NE (clip, nullptr);
        // Copied out because the clip is destroyed together with its edit at the end of the block.
        clipID = clip->itemID;

        clip->insertNewPattern (-1);
        // Setting a velocity also switches the step on, which is why the cell is expected to be on
        // after loading.
        clip->getPatterns()[1].setVelocity (4, 3, 70);
        clip->getPatterns()[1].setGate (4, 3, 0.5);
        clip->getChannels()[4]->groove = "Swing";
        clip->insertPatternInstance (1, -1);
        clip->repeatSequence = true;
        ASSERT_TRUE (saved.save (false, false, true, false));
    }

    Edit loaded (ProjectItemID(), 0, nullptr, 1, file);
    auto* t = loaded.getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (t, nullptr);
    ASSERT_EQ (t->getClips().size(), 1);
    auto* clip = dynamic_cast<StepClip*> (t->getClips().getFirst());
    ASSERT_NE (clip, nullptr);

    EXPECT_EQ (clip->itemID, clipID);
    EXPECT_EQ (clip->getChannels().size(), 8);
    // The groove is kept as a name, so it comes back whether or not a template of that name is
    // registered.
    EXPECT_EQ (clip->getChannels()[4]->groove.get(), "Swing");
    EXPECT_EQ (clip->getPatterns().size(), 2);
    EXPECT_TRUE (clip->getCell (1, 4, 3));
    EXPECT_EQ (clip->getPatterns()[1].getVelocities (4)[3], 70);
    EXPECT_DOUBLE_EQ (clip->getPatterns()[1].getGates (4)[3], 0.5);
    EXPECT_TRUE (clip->repeatSequence.get());
    ASSERT_EQ (clip->getPatternInstances().size(), 2);
    // The default section 0 comes first; the one inserted at -1 was appended after it.
    EXPECT_EQ (clip->getPatternInstances()[1]->patternIndex, 1);
}
