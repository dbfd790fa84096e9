// The combining node's inputs added in any order: it renders, visits and prunes them as
// it would the same inputs added in the order of their starts.

#include "quorvelle_AudioNodeTestNodes.h"
#include <quorvelle_engine/playback/audionodes/quorvelle_CombiningAudioNode.h>
#include <algorithm>

using namespace quorvelle_test;

namespace
{
    /** A noise source that notes its seed in a log each time it renders. */
    struct LoggingNode : public NoiseSourceNode
    {
        LoggingNode (int seed, std::vector<int>& logToUse, int channels = 2, bool midi = false)
            : NoiseSourceNode (seed, channels, midi), log (logToUse) {}

        void renderAdding (const AudioRenderContext& rc) override   { log.push_back (seed); NoiseSourceNode::renderAdding (rc); }

        std::vector<int>& log;
    };

    struct Placed
    {
        double start, end;
        int seed;
        bool audio = true;   // false: the input produces MIDI only
    };

    /** Overlapping inputs over five buckets: one spans them all, two pairs share a start,
        one starts just before a bucket's edge and two on it.
    */
    const std::vector<Placed> fixture = {
        { 0.0,  30.0, 1 },
        { 2.0,  9.0,  2 },
        { 2.0,  4.0,  3, false },
        { 7.99, 8.01, 4 },
        { 8.0,  12.0, 5, false },
        { 8.0,  8.5,  6 },
        { 15.0, 23.5, 7 },
        { 23.0, 24.0, 8, false },
    };

    /** The order the inputs play in when added in this order (indices into the fixture):
        by start, and among equal starts the one added later first.
    */
    std::vector<int> playingOrder (const std::vector<int>& added)
    {
        std::vector<int> order (added.rbegin(), added.rend());
        std::stable_sort (order.begin(), order.end(), [] (int a, int b) { return fixture[(size_t) a].start < fixture[(size_t) b].start; });
        return order;
    }

    std::vector<int> seedsOf (const std::vector<int>& indices)
    {
        std::vector<int> seeds;

        for (auto i : indices)
            seeds.push_back (fixture[(size_t) i].seed);

        return seeds;
    }

    std::vector<int> visitedSeeds (AudioNode& node)
    {
        struct Collector : public AudioNode::Visitor
        {
            void visit (AudioNode& n) override
            {
                if (auto* source = dynamic_cast<NoiseSourceNode*> (&n))
                    seeds.push_back (source->seed);
            }

            std::vector<int> seeds;
        };

        Collector c;
        node.visitNodes (c);
        return c.seeds;
    }

    void prepare (AudioNode& node, PlayHead& ph)
    {
        juce::Array<AudioNode*> roots { &node };
        AudioNodePrepareInfo info;
        info.startTime = 0.0;
        info.sampleRate = 44100.0;
        info.blockSizeSamples = 512;
        info.rootNodes = &roots;
        info.playHead = &ph;
        AudioNodeProperties props;
        node.getAudioNodeProperties (props);
        node.prepareAudioNodeToPlay (info);
    }

    struct Block
    {
        double editStart;
        bool wrapsAtLoopEnd = false;
    };

    /** Blocks of 512 samples: inside one input, where inputs start or end inside the block,
        over the pairs with equal starts, across a bucket's edge, past every input, and one
        that wraps from just before 8.005 s back to 2 s.
    */
    const Block blocks[] = { { 0.0 }, { 1.995 }, { 3.0 }, { 7.985 }, { 8.2 }, { 23.1 }, { 29.995 }, { 40.0 }, { 8.0, true } };

    AudioRenderContext contextFor (PlayHead& ph, const Block& block, juce::AudioBuffer<float>& buffer)
    {
        ph.speed = 1.0;
        ph.streamSyncTime = 0.0;
        ph.sourceSyncTime = block.editStart;
        ph.looping = block.wrapsAtLoopEnd;
        ph.rollInToLoop = false;
        ph.loopStart = 2.0;
        ph.loopEnd = 8.005;
        ph.setCurrentStreamTime (0.0);
        return { ph, { 0.0, buffer.getNumSamples() / 44100.0 }, &buffer, 0, buffer.getNumSamples(), nullptr, 0.0, 1, false };
    }

    /** Checks a combining node built from the inputs in `added` (the fixture's inputs that
        `kept` lists are those left in it) against nodes of one input each: for every block,
        its samples must be, bit for bit, those of the kept inputs each rendered alone and
        added in their playing order, and outside a wrapping block they render in that order.
    */
    void expectRendersAsInputsInPlayingOrder (CombiningAudioNode& node, std::vector<int>& log,
                                              const std::vector<int>& added, const std::vector<int>& kept)
    {
        std::vector<int> order;

        for (auto i : playingOrder (added))
            if (std::find (kept.begin(), kept.end(), i) != kept.end())
                order.push_back (i);

        std::vector<int> referenceLog;
        std::vector<std::unique_ptr<CombiningAudioNode>> singles;

        for (auto i : order)
        {
            const auto& p = fixture[(size_t) i];
            singles.push_back (std::make_unique<CombiningAudioNode>());
            singles.back()->addInput (p.start, p.end, new LoggingNode (p.seed, referenceLog, p.audio ? 2 : 0, ! p.audio));
        }

        PlayHead ph;
        juce::AudioBuffer<float> block (2, 512), expected (2, 512);

        for (const auto& b : blocks)
        {
            SCOPED_TRACE ("block at " + juce::String (b.editStart).toStdString());
            log.clear();
            referenceLog.clear();

            const auto rc = contextFor (ph, b, block);
            node.prepareForNextBlock (rc);
            node.renderOver (rc);

            expected.clear();
            const auto ref = contextFor (ph, b, expected);

            for (auto& single : singles)
                single->renderAdding (ref);

            if (! b.wrapsAtLoopEnd)
            {
                EXPECT_EQ (log, referenceLog);
            }

            for (int c = 0; c < 2; ++c)
                EXPECT_EQ (std::memcmp (block.getReadPointer (c), expected.getReadPointer (c), sizeof (float) * 512), 0) << "channel " << c;
        }
    }

    struct AddingOrder
    {
        const char* name;
        std::vector<int> added;
        bool preparedFirst = true;
    };

    const AddingOrder addingOrders[] = {
        { "strictly later starts, each appended",      { 0, 1, 3, 4, 6, 7 } },
        { "in start order, equal starts in turn",      { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { "last first",                                { 7, 6, 5, 4, 3, 2, 1, 0 } },
        { "shuffled",                                  { 4, 0, 6, 2, 7, 1, 5, 3 } },
        { "shuffled, rendered without being prepared", { 5, 3, 7, 0, 2, 6, 1, 4 }, false },
        { "one out of order at the end",               { 0, 1, 3, 4, 6, 7, 2, 5 } },
    };
}

TEST (CombiningAudioNodeTest, InputsAddedInAnyOrderPlayInStartOrder)
{
    for (const auto& tc : addingOrders)
    {
        SCOPED_TRACE (tc.name);
        std::vector<int> log;
        CombiningAudioNode node;

        for (auto i : tc.added)
        {
            const auto& p = fixture[(size_t) i];
            node.addInput (p.start, p.end, new LoggingNode (p.seed, log, p.audio ? 2 : 0, ! p.audio));
        }

        EXPECT_EQ (node.getNumInputs(), (int) tc.added.size());

        PlayHead ph;

        if (tc.preparedFirst)
            prepare (node, ph);

        expectRendersAsInputsInPlayingOrder (node, log, tc.added, tc.added);
        EXPECT_EQ (visitedSeeds (node), seedsOf (playingOrder (tc.added)));
    }
}

TEST (CombiningAudioNodeTest, PruningInputsAddedOutOfOrderKeepsTheRestInStartOrder)
{
    // The MIDI-only inputs go when only audio is wanted; everything goes when nothing is.
    const std::vector<int> added { 4, 0, 6, 2, 7, 1, 5, 3 };
    std::vector<int> log;
    CombiningAudioNode node;

    for (auto i : added)
    {
        const auto& p = fixture[(size_t) i];
        node.addInput (p.start, p.end, new LoggingNode (p.seed, log, p.audio ? 2 : 0, ! p.audio));
    }

    EXPECT_TRUE (node.pruneInputs (true, false));

    std::vector<int> audioInputs;

    for (auto i : playingOrder (added))
        if (fixture[(size_t) i].audio)
            audioInputs.push_back (i);

    EXPECT_EQ (node.getNumInputs(), (int) audioInputs.size());
    EXPECT_EQ (visitedSeeds (node), seedsOf (audioInputs));

    PlayHead ph;
    prepare (node, ph);
    expectRendersAsInputsInPlayingOrder (node, log, added, audioInputs);

    EXPECT_FALSE (node.pruneInputs (false, false));
    EXPECT_EQ (node.getNumInputs(), 0);
    EXPECT_TRUE (visitedSeeds (node).empty());
    expectRendersAsInputsInPlayingOrder (node, log, added, {});
}
