/*
 * Renders the audio nodes that mute a track, inject live MIDI into it or send it to a side chain,
 * one block at a time, and compares the output with a source whose samples can be computed from
 * seed, channel and stream position. The driver has to prepare a node before rendering; it then
 * steps through 128-sample blocks and leaves the results in its buffer and MIDI list. Tests clear
 * that list before a further block whose MIDI they count. Input nodes are handed over with new and
 * not deleted here; the raw pointers kept serve only to read render counts or the send's block.
 */
#include "quorvelle_AudioNodeTestNodes.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_TrackMutingAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_LiveMidiInjectingAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_SidechainSendAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_MuteAudioNode.h>

using namespace quorvelle_engine;
using quorvelle_test::NoiseSourceNode;
using quorvelle_test::BlockDriver;

namespace
{
    /** An audio track that other tracks' plug-ins take as their side-chain input. */
    struct SidechainSourceTrack  : public AudioTrack
    {
        using AudioTrack::AudioTrack;
        // Answering true makes the muting node treat this track as one whose signal is still
        // needed while it is muted.
        bool isSidechainSource() const override     { return true; }
    };

    class TrackNodeTest  : public quorvelle_test::EditTest
    {
    protected:
        void SetUp() override
        {
            // The base set-up comes first because the edit has to exist before its first audio
            // track can be looked up. The audible flag is then set by hand, and tests flip it
            // directly.
            EditTest::SetUp();
            track = edit->getTracksOfType<AudioTrack>().getFirst();
            track->audible = true;
        }

        static bool blockIsSilent (const juce::AudioBuffer<float>& b, int numSamples)
        {
            // Compares with exact zero and no tolerance, so even a faint remainder of the input
            // fails the check.
            for (int c = 0; c < b.getNumChannels(); ++c)
                if (b.getMagnitude (c, 0, numSamples) != 0.0f)
                    return false;

            return true;
        }

        /** True when the block holds exactly the source's samples for the given stream
            sample position.
        */
        static bool blockMatchesSource (const juce::AudioBuffer<float>& b, int seed, juce::int64 firstSample, int numSamples)
        {
            // Reads two channels, so it suits the two-channel sources used here. Equality is
            // exact: a gain, a fade or a shift by one sample would make it fail.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < numSamples; ++i)
                    if (b.getSample (c, i) != NoiseSourceNode::valueAt (seed, c, firstSample + i))
                        return false;

            return true;
        }

        static bool isAllNotesOff (const juce::MidiMessage& m)
        {
            // Looks for a message of one raw byte, the marker the muting node sends, and not for
            // the usual all-notes-off controller message, which has three bytes.
            return m.getRawDataSize() == 1 && m.getRawData()[0] == TrackMutingAudioNode::allNotesOffByte;
        }

        AudioTrack* track = nullptr;
        PlayHead playHead;
    };
}

//==============================================================================
TEST_F (TrackNodeTest, MutingPassesTheInputWhileAudibleAndSendsOneAllNotesOffWhenFallingSilent)
{
    // The seed is 3, there are two channels, and the last argument makes the source add a note-on
    // to every block it renders.
    auto* source = new NoiseSourceNode (3, 2, true);
    TrackMutingAudioNode node (*track, source, false);
    BlockDriver driver (node, playHead);
    driver.prepare();

    driver.renderBlock();
    EXPECT_TRUE (blockMatchesSource (driver.buffer, 3, 0, 128));
    ASSERT_EQ (driver.midi.size(), 1);
    EXPECT_TRUE (driver.midi[0].isNoteOn());

    // From here on there are two kinds of silent block. The first after the change still renders
    // the input and sends the marker; those after it skip the input altogether, so the render
    // count stays at 2.
    track->audible = false;
    driver.midi.clearQuick();
    driver.renderBlock();
    EXPECT_TRUE (blockIsSilent (driver.buffer, 128));
    ASSERT_EQ (driver.midi.size(), 1);
    EXPECT_TRUE (isAllNotesOff (driver.midi[0]));
    EXPECT_EQ (source->numRenders.load(), 2);   // rendered this once more, then dropped

    driver.midi.clearQuick();
    driver.renderBlock();
    EXPECT_TRUE (blockIsSilent (driver.buffer, 128));
    EXPECT_TRUE (driver.midi.isEmpty());
    EXPECT_EQ (source->numRenders.load(), 2);   // not rendered while silent

    track->audible = true;
    driver.midi.clearQuick();
    driver.renderBlock();
    // Three blocks have gone by, though the source rendered only two of them. The samples start at
    // 3 * 128 = 384, so the source follows the stream position and not its own number of renders.
    EXPECT_TRUE (blockMatchesSource (driver.buffer, 3, 3 * 128, 128));
}

TEST_F (TrackNodeTest, MutingWhileAddingKeepsTheInputForTheBlockOfTheChange)
{
    auto* source = new NoiseSourceNode (5, 2, true);
    TrackMutingAudioNode node (*track, source, false);
    BlockDriver driver (node, playHead);
    driver.prepare();

    juce::AudioBuffer<float> block (2, 64);
    MidiMessageArray midi;
    // Builds the context by hand to reach the adding path with blocks of 64 samples. Buffer and
    // list are emptied each time because the node adds to what they hold. The MIDI offset of 0.25
    // is there to be found again as the marker's time stamp.
    auto renderAddingBlock = [&] (double start)
    {
        block.clear();
        midi.clearQuick();
        AudioRenderContext rc { playHead, { start, start + 64 / 44100.0 }, &block, 0, 64, &midi, 0.25,
                                AudioRenderContext::contiguous, false };
        node.renderAdding (rc);
    };

    // The flag changes only after the node was built and prepared while audible, so the first
    // block rendered counts as the block of the change.
    track->audible = false;
    renderAddingBlock (0.0);

    // The block of the change: the 0xFD marker at the block's MIDI offset, and still the
    // input's own output.
    ASSERT_EQ (midi.size(), 2);
    EXPECT_TRUE (isAllNotesOff (midi[0]));
    EXPECT_EQ (midi[0].getTimeStamp(), 0.25);
    EXPECT_TRUE (midi[1].isNoteOn());
    EXPECT_TRUE (blockMatchesSource (block, 5, 0, 64));

    renderAddingBlock (64 / 44100.0);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_TRUE (blockIsSilent (block, 64));
}

TEST_F (TrackNodeTest, ATrackMutedWhenTheGraphIsBuiltSendsNoAllNotesOff)
{
    // Muted before the node is built, so there is no change from audible to silent, and the very
    // first block is already silent without a marker.
    track->audible = false;
    TrackMutingAudioNode node (*track, new NoiseSourceNode (1, 2, true), false);
    BlockDriver driver (node, playHead);
    driver.prepare();
    driver.renderBlock();

    EXPECT_TRUE (driver.midi.isEmpty());
    EXPECT_TRUE (blockIsSilent (driver.buffer, 128));
}

TEST_F (TrackNodeTest, AMutedSideChainSourceKeepsRenderingItsInputButIsNotHeard)
{
    juce::ValueTree v (ModelIds::TRACK);
    // The track is built from a bare state tree, so it needs an ID of its own; the send below is
    // created with that ID.
    v.setProperty (ModelIds::mediaId, edit->createNewItemID().toString(), nullptr);
    Track::Ptr sidechainTrack (new SidechainSourceTrack (*edit, v, 0));
    // The fixture's set-up did this only for its own track.
    sidechainTrack->audible = true;

    auto* source = new NoiseSourceNode (9, 2, true);
    auto* send = new SidechainSendAudioNode (source, sidechainTrack->itemID);
    // The chain is source, send, muting node. Muting acts above the send, so the send can go on
    // taking in the signal while nothing reaches the output.
    TrackMutingAudioNode node (*sidechainTrack, send, false);
    BlockDriver driver (node, playHead);
    driver.prepare();

    driver.renderBlock();
    sidechainTrack->audible = false;

    // Starts at 1 because block 0 was rendered while audible; block * 128 is then the stream
    // position of each muted block.
    for (int block = 1; block < 4; ++block)
    {
        driver.midi.clearQuick();
        driver.renderBlock();

        EXPECT_TRUE (blockIsSilent (driver.buffer, 128));
        EXPECT_TRUE (driver.midi.isEmpty()) << "a side-chain source sends no all-notes-off";

        // The send still holds the track's signal for the current block.
        EXPECT_TRUE (blockMatchesSource (send->getCurrentBlock(), 9, block * 128, 128));
    }

    // Four blocks were played, one audible and three muted, and the send works one block ahead,
    // which makes five renders of the source.
    EXPECT_EQ (source->numRenders.load(), 5);
}

//==============================================================================
TEST_F (TrackNodeTest, InjectedMidiReachesTheNextBlockOfThePreparedNode)
{
    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90);
    // No node stands for the track yet, so the message is refused and not kept for later.
    EXPECT_FALSE (LiveMidiInjectingAudioNode::injectMessage (*track, note));

    {
        // This source makes no MIDI, so whatever turns up in the list was injected.
        auto* source = new NoiseSourceNode (2, 2, false);
        LiveMidiInjectingAudioNode node (*track, source);
        BlockDriver driver (node, playHead);

        EXPECT_FALSE (LiveMidiInjectingAudioNode::injectMessage (*track, note)) << "not registered before preparation";
        driver.prepare();
        EXPECT_TRUE (LiveMidiInjectingAudioNode::injectMessage (*track, note));

        // A block without a MIDI list leaves the message waiting.
        driver.renderBlock (-1, false);
        driver.midi.clearQuick();

        driver.renderBlock();
        ASSERT_EQ (driver.midi.size(), 1);
        EXPECT_TRUE (driver.midi[0].isNoteOn());
        EXPECT_EQ (driver.midi[0].getNoteNumber(), 60);
        // An injected message carries no position of its own within the block and comes out at its
        // start.
        EXPECT_EQ (driver.midi[0].getTimeStamp(), 0.0);
        // This is the second block rendered, so the audio starts at sample 128: passing MIDI in
        // leaves the input's audio as it is.
        EXPECT_TRUE (blockMatchesSource (driver.buffer, 2, 128, 128));

        // A message is delivered once; the following block no longer has it.
        driver.midi.clearQuick();
        driver.renderBlock();
        EXPECT_TRUE (driver.midi.isEmpty());

        // Releasing the resources ends the registration made by preparing, even though the node
        // itself still exists.
        node.releaseAudioNodeResources();
        EXPECT_FALSE (LiveMidiInjectingAudioNode::injectMessage (*track, note));
    }

    EXPECT_FALSE (LiveMidiInjectingAudioNode::injectMessage (*track, note));
}

TEST_F (TrackNodeTest, ANewlyPreparedNodeTakesOverMessagesWaitingInTheOldGraph)
{
    // The node works without an input, so its output is the injected MIDI alone.
    LiveMidiInjectingAudioNode oldNode (*track, nullptr);
    BlockDriver oldDriver (oldNode, playHead);
    oldDriver.prepare();

    ASSERT_TRUE (LiveMidiInjectingAudioNode::injectMessage (*track, juce::MidiMessage::noteOn (1, 61, (juce::uint8) 80)));
    ASSERT_TRUE (LiveMidiInjectingAudioNode::injectMessage (*track, juce::MidiMessage::noteOff (1, 61)));

    LiveMidiInjectingAudioNode newNode (*track, nullptr);
    BlockDriver newDriver (newNode, playHead);
    // Preparing the second node for the same track moves the waiting messages over to it, in their
    // order. The old node is rendered first below to show that nothing was left behind to be
    // played twice.
    newDriver.prepare();

    oldDriver.renderBlock();
    EXPECT_TRUE (oldDriver.midi.isEmpty());

    newDriver.renderBlock();
    ASSERT_EQ (newDriver.midi.size(), 2);
    EXPECT_TRUE (newDriver.midi[0].isNoteOn());
    EXPECT_TRUE (newDriver.midi[1].isNoteOff());

    // Another track's node takes nothing of this one's.
    auto* other = edit->insertNewAudioTrack ({}, nullptr);
    ASSERT_NE (other, nullptr);
    LiveMidiInjectingAudioNode otherNode (*other, nullptr);
    BlockDriver otherDriver (otherNode, playHead);
    otherDriver.prepare();
    ASSERT_TRUE (LiveMidiInjectingAudioNode::injectMessage (*other, juce::MidiMessage::noteOn (2, 40, (juce::uint8) 70)));
    // The first track's node renders before the other track's message is collected. If waiting
    // messages were shared between tracks, it would pick that one up here.
    newDriver.midi.clearQuick();
    newDriver.renderBlock();
    EXPECT_TRUE (newDriver.midi.isEmpty());
    otherDriver.renderBlock();
    EXPECT_EQ (otherDriver.midi.size(), 1);
}

//==============================================================================
TEST_F (TrackNodeTest, SideChainSendPassesTheCurrentBlockComputedOneBlockAhead)
{
    const auto id = track->itemID;
    auto* source = new NoiseSourceNode (4, 2, true);
    auto* send = new SidechainSendAudioNode (source, id);
    MuteAudioNode root (send);   // a graph above the send, as the renderer builds it

    // The search starts at the top of the graph and finds the send below the mute node by its
    // track ID. An ID that no send carries gives an empty list.
    EXPECT_EQ (SidechainSendAudioNode::findSends (root, id), juce::Array<SidechainSendAudioNode*> { send });
    EXPECT_TRUE (SidechainSendAudioNode::findSends (root, edit->createNewItemID()).isEmpty());

    // A second send, driven directly, because the graph above serves only for the search and is
    // not rendered.
    SidechainSendAudioNode direct (new NoiseSourceNode (4, 2, true), id);
    BlockDriver driver (direct, playHead);
    driver.prepare();

    for (int block = 0; block < 4; ++block)
    {
        driver.midi.clearQuick();
        driver.renderBlock();
        EXPECT_TRUE (blockMatchesSource (driver.buffer, 4, block * 128, 128)) << block;
        // Working ahead must not show from outside: the block offered to side-chain readers and
        // the block played are both the one at the current position.
        EXPECT_TRUE (blockMatchesSource (direct.getCurrentBlock(), 4, block * 128, 128)) << block;
        EXPECT_EQ (driver.midi.size(), 1) << "the MIDI kept from the block before";
    }
}

TEST_F (TrackNodeTest, MuteNodeRendersItsInputButAddsNothing)
{
    auto* source = new NoiseSourceNode (6, 2, true);
    MuteAudioNode node (source);
    BlockDriver driver (node, playHead);
    driver.prepare();

    driver.renderBlock();
    EXPECT_TRUE (blockIsSilent (driver.buffer, 128));
    EXPECT_TRUE (driver.midi.isEmpty());
    // Silence alone would not prove that the input still runs; the render count does.
    EXPECT_EQ (source->numRenders.load(), 1);

    // Adding onto a block leaves what it held.
    juce::AudioBuffer<float> block (2, 32);
    block.clear();
    // One known sample and one MIDI message are put in beforehand. The source makes both audio and
    // a note-on, so anything let through would alter the peak of 0.5 or the list size of 1.
    block.setSample (0, 5, 0.5f);
    MidiMessageArray midi;
    midi.add (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1));
    AudioRenderContext rc { playHead, { 0.0, 32 / 44100.0 }, &block, 0, 32, &midi, 0.0, AudioRenderContext::contiguous, false };
    node.renderAdding (rc);

    EXPECT_EQ (source->numRenders.load(), 2);
    EXPECT_EQ (block.getSample (0, 5), 0.5f);
    EXPECT_EQ (block.getMagnitude (0, 32), 0.5f);
    EXPECT_EQ (midi.size(), 1);
}
