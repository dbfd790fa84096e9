// How a node without inputs renders over a block and takes part in a walk of its graph.
#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/playback/audionodes/quorvelle_LeafAudioNode.h>

using namespace quorvelle_engine;

namespace
{
    /** Adds 0.5 to every sample of its region and one note-on to the MIDI list. */
    struct HalfAddingNode : public LeafAudioNode
    {
        void getAudioNodeProperties (AudioNodeProperties& p) override        { p.hasAudio = p.hasMidi = true; p.numberOfChannels = 2; }
        void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override   {}
        bool pruneInputs (bool, bool) override                               { return true; }

        void renderAdding (const AudioRenderContext& rc) override
        {
            // The region's offset is applied here, so a length of 0 adds no audio at all.
            for (int c = 0; c < rc.audioBuffer->getNumChannels(); ++c)
                for (int i = 0; i < rc.numSamples; ++i)
                    rc.audioBuffer->addSample (c, rc.startSample + i, 0.5f);

            // Sent once per call whatever the sample count, so even the zero-length case produces
            // one note.
            rc.midiBuffer->add (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100));
        }
    };

    // Keeps the nodes in visiting order, repeats included, as plain pointers it does not own.
    struct Collector : public AudioNode::Visitor
    {
        void visit (AudioNode& n) override   { visited.push_back (&n); }
        std::vector<AudioNode*> visited;
    };
}

TEST (LeafAudioNodeTest, RenderingOverReplacesOnlyTheBlockRegionAndItsMidi)
{
    struct Case { int start, length; };

    // The whole buffer, a middle part, a part ending on the last sample (60 + 4 = 64) and an empty
    // one.
    for (const auto& c : { Case { 0, 64 }, Case { 16, 16 }, Case { 60, 4 }, Case { 8, 0 } })
    {
        SCOPED_TRACE (juce::String (c.start) + " + " + juce::String (c.length));
        PlayHead ph;
        juce::AudioBuffer<float> buffer (2, 64);
        MidiMessageArray midi;

        // Starting from 1.0 tells the outcomes apart: a replaced sample reads 0.5, one merely
        // added to 1.5, an untouched one 1.0.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, 64);

        // Two earlier events with note 60: if they survived, the list would hold three instead of
        // one.
        midi.add (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1));
        midi.add (juce::MidiMessage::noteOff (1, 60));

        HalfAddingNode node;
        node.renderOver ({ ph, {}, &buffer, c.start, c.length, &midi, 0.0, 1, false });

        // For 16 + 16, samples 16 to 31 must be 0.5 and the rest still 1.0.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), i >= c.start && i < c.start + c.length ? 0.5f : 1.0f)
                    << "channel " << ch << ", sample " << i;

        ASSERT_EQ (midi.size(), 1);
        EXPECT_EQ (midi[0].getNoteNumber(), 64);
        // A buffer still marked clear could be taken for silence by JUCE, despite the samples in
        // it.
        EXPECT_FALSE (buffer.hasBeenCleared());
    }
}

TEST (LeafAudioNodeTest, AWalkFromAParentReachesTheLeafOnceAndNoFilter)
{
    auto* leaf = new HalfAddingNode();
    SingleInputAudioNode parent (leaf);
    Collector collector;

    parent.visitNodes (collector);

    // Comparing whole vectors checks order and count together: parent first, then the leaf, with
    // no repeat.
    EXPECT_EQ (collector.visited, (std::vector<AudioNode*> { &parent, leaf }));
    EXPECT_EQ (leaf->getFilter(), nullptr);
    EXPECT_EQ (parent.getFilter(), nullptr);
}
