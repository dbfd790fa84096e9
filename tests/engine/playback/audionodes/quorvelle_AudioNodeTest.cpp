/*
 * Tests the shared behaviour of audio nodes: clearing a block, adding the output of a node that
 * can only replace, splitting a block at the loop end, pruning inputs and running without an
 * input. Contexts are built by hand, so each test picks the exact sample range, times and
 * continuity flags. ReplacingNode and splitSections make the results visible, the first as a known
 * constant and note, the second as a list of the sections produced.
 */
#include "quorvelle_AudioNodeTestNodes.h"
#include <quorvelle_engine/playback/audionodes/quorvelle_MixerAudioNode.h>

using namespace quorvelle_test;

namespace
{
    /** Records the sections the loop split hands it. */
    struct Section { int startSample, numSamples, continuity; double editStart, editEnd, midiOffset; };

    // Maps the stream range through the given play head and returns the callback's sections in
    // call order. The context carries no MIDI list and starts with a MIDI offset of 0 and
    // continuity 1, so other values in a section come from the split.
    std::vector<Section> splitSections (PlayHead& ph, double streamStart, double streamEnd, int numSamples)
    {
        std::vector<Section> sections;
        juce::AudioBuffer<float> buffer (2, numSamples);
        AudioRenderContext rc { ph, { streamStart, streamEnd }, &buffer, 0, numSamples, nullptr, 0.0, 1, false };

        AudioNode::renderSplitAtLoop (rc, [&] (const AudioRenderContext& s, juce::Range<double> r)
        {
            sections.push_back ({ s.startSample, s.numSamples, s.continuity, r.getStart(), r.getEnd(), s.midiTimeOffset });
        });

        return sections;
    }

    /** A node whose only rendering replaces the block: one MIDI message and a constant. */
    struct ReplacingNode : public NoiseSourceNode
    {
        ReplacingNode() : NoiseSourceNode (0, 2, true) {}

        void renderOver (const AudioRenderContext& rc) override
        {
            AudioRenderContext::clearAll (rc);

            for (int c = 0; c < rc.audioBuffer->getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (rc.audioBuffer->getWritePointer (c, rc.startSample), 0.25f, rc.numSamples);

            rc.midiBuffer->add (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));
        }

        void renderAdding (const AudioRenderContext& rc) override   { callRenderOver (*this, rc); }
    };
}

TEST (AudioNodeTest, ClearAllMarksOnlyAWholeBufferClear)
{
    PlayHead ph;
    juce::AudioBuffer<float> buffer (2, 64);
    MidiMessageArray midi;

    for (const bool whole : { true, false })
    {
        // Taking a write pointer also drops the buffer's cleared flag, so the second pass doesn't
        // inherit it from the first.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, 64);

        midi.add (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1));
        // The partial case clears samples 16 to 31, so sample 20 becomes silent and sample 40
        // keeps its 1.0. The MIDI list has no sample range and is emptied in both cases.
        const int start = whole ? 0 : 16, length = whole ? 64 : 16;
        AudioRenderContext::clearAll ({ ph, {}, &buffer, start, length, &midi, 0.0, 1, false });

        EXPECT_EQ (buffer.hasBeenCleared(), whole);
        EXPECT_TRUE (midi.isEmpty());
        EXPECT_EQ (buffer.getSample (1, 20), 0.0f);
        EXPECT_EQ (buffer.getSample (1, 40), whole ? 0.0f : 1.0f);
    }
}

TEST (AudioNodeTest, CallRenderOverAddsAudioAndAppendsMidi)
{
    PlayHead ph;
    ReplacingNode node;
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c, 10), 0.5f, 20);

    MidiMessageArray midi;
    midi.add (juce::MidiMessage::noteOn (1, 10, (juce::uint8) 1));

    AudioNode::callRenderOver (node, { ph, { 0.0, 0.1 }, &buffer, 10, 20, &midi, 0.0, 1, false });

    // The 0.5 already there plus the node's 0.25. Had the node cleared this buffer directly, 0.25
    // would be left.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 10), 0.75f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 29), 0.75f);
    EXPECT_EQ (buffer.getSample (0, 30), 0.0f);          // outside the block: untouched
    ASSERT_EQ (midi.size(), 2);
    EXPECT_EQ (midi[0].getNoteNumber(), 10);             // kept, new message after it
    EXPECT_EQ (midi[1].getNoteNumber(), 60);

    // An empty list is written directly; a destination marked clear takes a copy.
    midi.clear();
    buffer.clear();
    AudioNode::callRenderOver (node, { ph, { 0.0, 0.1 }, &buffer, 0, 64, &midi, 0.0, 1, false });
    // The flag must be gone once audio is written, since JUCE treats a flagged buffer as silent.
    EXPECT_FALSE (buffer.hasBeenCleared());
    EXPECT_FLOAT_EQ (buffer.getSample (1, 63), 0.25f);
    EXPECT_EQ (midi.size(), 1);
}

TEST (AudioNodeTest, LoopSplitGivesTwoSectionsWithTheirFlags)
{
    PlayHead ph;
    ph.looping = true;
    ph.loopStart = 2.0;
    ph.loopEnd = 4.0;
    ph.speed = 1.0;
    ph.sourceSyncTime = 3.9;   // stream 0 is edit 3.9

    // The block covers edit times 3.9 to 4.1. The first 0.1 s reaches the loop end and the other
    // 0.1 s continues from 2.0 to 2.1, which is about 100 samples each, give or take one for
    // rounding.
    const auto s = splitSections (ph, 0.0, 0.2, 200);
    ASSERT_EQ (s.size(), 2u);
    EXPECT_EQ (s[0].numSamples + s[1].numSamples, 200);
    EXPECT_NEAR (s[0].numSamples, 100, 1);
    // The first section keeps the incoming flag and gains the loop-end one, while the second
    // carries only the loop-start flag.
    EXPECT_EQ (s[0].continuity, 1 | AudioRenderContext::lastBlockOfLoop);
    EXPECT_EQ (s[1].continuity, AudioRenderContext::firstBlockOfLoop);
    EXPECT_EQ (s[1].startSample, s[0].numSamples);
    // Message times in the second section are shifted by the length of the first, so they still
    // count from the start of the whole block.
    EXPECT_NEAR (s[1].midiOffset, 0.1, 1e-9);
    EXPECT_NEAR (s[1].editStart, 2.0, 1e-9);
    EXPECT_NEAR (s[1].editEnd, 2.1, 1e-9);

    // A block ending exactly at the loop end is one section marked as the loop's last.
    ph.sourceSyncTime = 3.8;
    const auto t = splitSections (ph, 0.0, 0.2, 200);
    ASSERT_EQ (t.size(), 1u);
    EXPECT_EQ (t[0].continuity, 1 | AudioRenderContext::lastBlockOfLoop);

    // Without a loop the block is handed on unchanged.
    ph.looping = false;
    const auto u = splitSections (ph, 0.0, 0.2, 200);
    ASSERT_EQ (u.size(), 1u);
    EXPECT_EQ (u[0].continuity, 1);
    EXPECT_NEAR (u[0].editStart, 3.8, 1e-9);
}

TEST (AudioNodeTest, PruningForMidiLeavesOnlyTheRoot)
{
    MixerAudioNode root (false, false);
    // The raw pointer is read again after pruning, which relies on root having kept this mixer for
    // the sake of its MIDI source.
    auto* inner = new MixerAudioNode (false, false);
    inner->addInput (new NoiseSourceNode (1));
    inner->addInput (new NoiseSourceNode (2, 2, true));
    root.addInput (inner);
    root.addInput (new NoiseSourceNode (3));

    EXPECT_TRUE (root.pruneInputs (false, true));        // the MIDI source survives
    ASSERT_EQ (root.getNumInputs(), 1);
    EXPECT_EQ (inner->getNumInputs(), 1);

    MixerAudioNode audioOnly (false, false);
    audioOnly.addInput (new NoiseSourceNode (1));
    audioOnly.addInput (new NoiseSourceNode (2));
    // False tells the caller that nothing useful is left. The node doesn't remove itself, it only
    // ends up without inputs.
    EXPECT_FALSE (audioOnly.pruneInputs (false, true));
    EXPECT_EQ (audioOnly.getNumInputs(), 0);
}

TEST (AudioNodeTest, SingleInputNodeWithoutInput)
{
    PlayHead ph;
    SingleInputAudioNode node (nullptr);
    AudioNodeProperties props;
    node.getAudioNodeProperties (props);
    EXPECT_FALSE (props.hasAudio || props.hasMidi);
    EXPECT_TRUE (node.isReadyToRender());
    EXPECT_EQ (node.getFilter(), nullptr);
    EXPECT_FALSE (node.pruneInputs (true, true));

    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    node.renderAdding ({ ph, { 0.0, 0.01 }, &buffer, 0, 16, nullptr, 0.0, 1, false });
    // The cleared flag survives only if nothing asked for a write pointer, so this also shows that
    // the buffer was not touched.
    EXPECT_TRUE (buffer.hasBeenCleared());

    // Counts visited nodes. With no input, the node itself is the only one.
    struct Counter : AudioNode::Visitor { int n = 0; void visit (AudioNode&) override { ++n; } } counter;
    node.visitNodes (counter);
    EXPECT_EQ (counter.n, 1);
}
