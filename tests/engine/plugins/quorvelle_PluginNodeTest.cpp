/*
 * Renders plug-ins through the audio nodes they create and checks node kind, initialisation,
 * bypass, clamping, sub-blocks, latency, failures and side-chaining. A test inserts a filter in
 * the first track's list, wraps a source node with createAudioNode, prepares the result through a
 * FilterBlockRenderer and renders blocks into that renderer's buffer. Samples are compared with
 * PositionSourceNode::valueAt, which depends on channel and stream position, so a shifted or
 * altered block shows up. Where blocks follow one another, samplesDone has to be read before
 * renderBlock to know the position at which the block starts.
 */
#include "quorvelle_PluginTestFilters.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    class PluginNodeTest  : public FirstTrackEditTest
    {
    protected:
        AudioFilterList& list()     { return *track->getFilterList(); }

        /** Gives the plug-in's gain parameter a curve, so that it counts as automated. */
        static void automate (AudioFilter& f)
        {
            auto* p = f.getAutomatableParameter (0);
            // The curve runs from 1 at 0 s to 2 at 1 s. The interpolated points are refreshed
            // after both edits and before the automation state is asked for.
            p->getCurve().addPoint (0.0, 1.0f, 0.0f);
            p->getCurve().addPoint (1.0, 2.0f, 0.0f);
            f.updateInterpolatedPoints();
            // A fatal assertion returns from this helper only, so a calling test carries on after
            // a failure here.
            ASSERT_TRUE (f.hasActiveAutomation());
        }

    };
}

//==============================================================================
TEST_F (PluginNodeTest, TheNodeKindFollowsAutomationAndTheNeedsOfTheWholeList)
{
    auto* f = insertTestFilter<TestGainFilter> (list());
    ASSERT_NE (f, nullptr);

    // Builds a new node at each call, because the kind is settled when the node is created: a node
    // made before the automation was added could not show the change.
    auto isFineGrain = [f]
    {
        std::unique_ptr<AudioNode> node (f->createAudioNode (new PositionSourceNode(), false));
        return dynamic_cast<FineGrainFilterAudioNode*> (node.get()) != nullptr;
    };

    EXPECT_FALSE (isFineGrain());

    automate (*f);
    EXPECT_TRUE (isFineGrain());

    // A plug-in of the same list that needs whole blocks makes every node a whole-block one.
    auto* sender = insertTestFilter<TestGainFilter> (list());
    ASSERT_NE (sender, nullptr);
    sender->wholeBlocks = true;
    // f is still automated here, so the changed answer comes from the second plug-in in the list
    // and not from f itself.
    EXPECT_FALSE (isFineGrain());
}

TEST_F (PluginNodeTest, InitialisationIsCountedOverEveryNodeThatPlaysThePlugin)
{
    auto* f = insertTestFilter<TestGainFilter> (list());
    ASSERT_NE (f, nullptr);

    // Two nodes play the same plug-in, and each of them will hold one initialisation of it.
    std::unique_ptr<AudioNode> first (f->createAudioNode (new PositionSourceNode(), false));
    std::unique_ptr<AudioNode> second (f->createAudioNode (new PositionSourceNode(), false));

    FilterBlockRenderer a (2, 256, 44100.0), b (2, 256, 44100.0);
    // Traced through: the first prepare brings the count to 1 with a full initialise, the repeated
    // one adds nothing, and the second node brings it to 2 through the lighter reinitialise.
    a.prepare ({ first.get() });
    a.prepare ({ first.get() });   // a node prepares its plug-in once
    b.prepare ({ second.get() });

    EXPECT_EQ (f->numInitialise, 1);
    EXPECT_EQ (f->numReinitialise, 1);
    EXPECT_EQ (f->getInitialiseCount(), 2);

    // The node gives up its one count at the first release and has none left for the second, so
    // the count goes from 2 to 1 and the plug-in stays initialised for the other node.
    first->releaseAudioNodeResources();
    first->releaseAudioNodeResources();
    EXPECT_EQ (f->numDeinitialise, 0);

    second.reset();   // deleting a prepared node releases it
    EXPECT_EQ (f->numDeinitialise, 1);
    EXPECT_EQ (f->getInitialiseCount(), 0);

    // A change of sample rate initialises fully again and resets the plug-in.
    const int resetsBefore = f->numReset;
    FilterBlockRenderer c (2, 256, 48000.0);
    // The first node was released above but not deleted, so it can be prepared again, and
    // numInitialise goes from 1 to 2.
    c.prepare ({ first.get() });
    EXPECT_EQ (f->numInitialise, 2);
    EXPECT_EQ (f->numReset, resetsBefore + 1);
    EXPECT_EQ (f->sampleRate, 48000.0);
}

TEST_F (PluginNodeTest, BypassRules)
{
    auto* f = insertTestFilter<TestGainFilter> (list());
    ASSERT_NE (f, nullptr);
    // A gain of 2 tells the two outcomes apart: a processed block comes out doubled, a bypassed
    // one at its input level.
    f->gainParam->setParameter (2.0f, false);

    // One prepared node serves all the cases. The flags change between its blocks, so the bypass
    // decision has to be taken per block and not when the node is created or prepared.
    std::unique_ptr<AudioNode> node (f->createAudioNode (new PositionSourceNode(), false));
    FilterBlockRenderer r (2, 64, 44100.0);
    r.prepare ({ node.get() });

    struct Case { const char* what; bool enabled, frozen, offline, lowLatency; float expectedGain; };
    // Freezing bypasses the plug-in in live playback but not offline, while the low-latency bypass
    // holds in both.
    const Case cases[] = {
        { "enabled, live",                   true,  false, false, false, 2.0f },
        { "disabled",                        false, false, false, false, 1.0f },
        { "frozen, live",                    true,  true,  false, false, 1.0f },
        { "frozen, offline",                 true,  true,  true,  false, 2.0f },
        { "bypassed for low-latency",        true,  false, false, true,  1.0f },
        { "bypassed for low-latency, offline", true, false, true, true,  1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        f->enabled = c.enabled;
        f->frozen = c.frozen;
        f->setBypassedForLowLatency (c.lowLatency);

        // The stream runs on from case to case, so the expected input depends on how many samples
        // went before: the third case starts at sample 128.
        const auto start = r.samplesDone;
        r.renderBlock (64, AudioRenderContext::contiguous, c.offline);

        for (int i = 0; i < 64; i += 7)
            EXPECT_FLOAT_EQ (r.buffer.getSample (1, i), c.expectedGain * PositionSourceNode::valueAt (1, start + i));

        if (c.expectedGain == 1.0f)
        {
            // A bypassed block has to bring the measured time back to exactly zero. The doubled
            // cases are left out, as their time depends on the machine.
            EXPECT_EQ (f->getAverageProcessMs(), 0.0);
        }
    }

    // A jump resets the plug-in even while it is bypassed.
    f->enabled = false;
    // The last case also left the low-latency bypass on, so the plug-in is bypassed for two
    // reasons when the jump arrives.
    const int resets = f->numReset;
    r.renderBlock (64, AudioRenderContext::playheadJumped);
    EXPECT_EQ (f->numReset, resets + 1);
}

TEST_F (PluginNodeTest, ClampingLimitsTheWholeBufferButLeavesNaN)
{
    auto* f = insertTestFilter<TestGainFilter> (list());
    ASSERT_NE (f, nullptr);
    f->clampOutput = true;

    // Puts one value above the limit, one below it, a NaN and one within the limits at the start
    // of channel 0.
    struct ConstantNode  : public PositionSourceNode
    {
        void renderAdding (const AudioRenderContext& rc) override
        {
            rc.audioBuffer->setSample (0, rc.startSample, 5.0f);
            rc.audioBuffer->setSample (0, rc.startSample + 1, -4.0f);
            rc.audioBuffer->setSample (0, rc.startSample + 2, std::numeric_limits<float>::quiet_NaN());
            rc.audioBuffer->setSample (0, rc.startSample + 3, 2.5f);
        }
    };

    std::unique_ptr<AudioNode> node (f->createAudioNode (new ConstantNode(), false));
    FilterBlockRenderer r (2, 16, 44100.0);
    r.prepare ({ node.get() });
    r.renderBlock();

    // The limits are 3 and -3: 5 becomes 3, -4 becomes -3, and 2.5 passes unchanged.
    EXPECT_EQ (r.buffer.getSample (0, 0), 3.0f);
    EXPECT_EQ (r.buffer.getSample (0, 1), -3.0f);
    // NaN compares unequal even to itself, so an equality check could not confirm it.
    EXPECT_TRUE (std::isnan (r.buffer.getSample (0, 2)));
    EXPECT_EQ (r.buffer.getSample (0, 3), 2.5f);
}

TEST_F (PluginNodeTest, FineGrainSubBlocksFollowTheSampleRate)
{
    // The size grows with the rate so that a sub-block keeps a similar length in time: 128 samples
    // at 44100 Hz, 256 at 88200 and 512 at 176400 all last about 2.9 ms. The step to 256 is
    // already made at 66150 Hz, one and a half times 44100.
    struct Rate { double rate; int size; };

    for (auto c : { Rate { 22050.0, 128 }, Rate { 44100.0, 128 }, Rate { 48000.0, 128 }, Rate { 88200.0, 256 },
                    Rate { 96000.0, 256 }, Rate { 176400.0, 512 }, Rate { 192000.0, 512 }, Rate { 66150.0, 256 } })
        EXPECT_EQ (FineGrainFilterAudioNode::getSubBlockSizeForSampleRate (c.rate), c.size) << c.rate;
}

TEST_F (PluginNodeTest, FineGrainNodeSplitsBlocksAndCarriesMidiThroughSubBlocks)
{
    auto* f = insertTestFilter<TestGainFilter> (list());
    ASSERT_NE (f, nullptr);
    automate (*f);

    std::unique_ptr<AudioNode> node (f->createAudioNode (new PositionSourceNode(), false));
    ASSERT_NE (dynamic_cast<FineGrainFilterAudioNode*> (node.get()), nullptr);

    const double rate = 48000.0;
    FilterBlockRenderer r (2, 512, rate);
    r.prepare ({ node.get() });

    // Adds one note to the rendered audio, stamped in seconds from the start of the block. 200
    // samples at 48000 Hz lies inside the second sub-block, which covers samples 128 to 255.
    struct MidiSource  : public PositionSourceNode
    {
        void renderOver (const AudioRenderContext& rc) override
        {
            PositionSourceNode::renderOver (rc);
            rc.midiBuffer->add (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).withTimeStamp (200.0 / 48000.0));
        }
    };

    f->blockSizes.clear();
    r.renderBlock (512);
    // The block of 512 is an exact multiple of 128, so no shorter piece is left over.
    EXPECT_EQ (f->blockSizes, juce::Array<int> ({ 128, 128, 128, 128 }));

    f->blockSizes.clear();
    r.renderBlock (300);
    // The remainder is processed as a short last sub-block: 300 - 2 * 128 = 44.
    EXPECT_EQ (f->blockSizes, juce::Array<int> ({ 128, 128, 44 }));

    // MIDI: a note 200 samples into the block reaches the second sub-block 72 samples in.
    std::unique_ptr<AudioNode> midiNode (f->createAudioNode (new MidiSource(), false));
    FilterBlockRenderer m (2, 512, rate);
    m.prepare ({ midiNode.get() });
    f->midiSeen.clear();
    m.renderBlock (512);

    // Each entry pairs the start of a sub-block in the block with the note's time inside that
    // sub-block, here 128 and 200 - 128 = 72. A single entry also shows that the note was not
    // handed to several sub-blocks.
    ASSERT_EQ (f->midiSeen.size(), 1);
    EXPECT_EQ (f->midiSeen[0].first, 128);
    EXPECT_NEAR (f->midiSeen[0].second * rate, 72.0, 1.0e-6);

    // On the way out the time counts from the start of the whole block again: 128 + 72 = 200.
    ASSERT_EQ (m.midi.size(), 1);
    EXPECT_NEAR (m.midi[0].getTimeStamp() * rate, 200.0, 1.0e-6);
}

TEST_F (PluginNodeTest, LatencyIsCompensatedSoThatTheOutputIsAligned)
{
    auto* f = insertTestFilter<LatencyTestFilter> (list());
    ASSERT_NE (f, nullptr);

    // The pointer is kept to read the start time the source was prepared with, so the node that
    // was given the source has to stay alive until then.
    auto* source = new PositionSourceNode();
    std::unique_ptr<AudioNode> node (f->createAudioNode (source, false));

    const double rate = 44100.0;
    FilterBlockRenderer r (2, 256, rate);
    // Starting at 1 s rather than 0 shows that the latency is added to the start time and does not
    // replace it.
    r.prepare ({ node.get() }, 1.0);

    // The input is prepared and rendered the plug-in's latency ahead.
    EXPECT_DOUBLE_EQ (source->preparedStartTime, 1.0 + LatencyTestFilter::latency / rate);
    EXPECT_DOUBLE_EQ (f->getLatencySeconds(), LatencyTestFilter::latency / rate);

    // Counting gives one failure at the end instead of up to 4 * 256 * 2 = 2048 separate ones.
    int mismatches = 0;

    for (int block = 0; block < 4; ++block)
    {
        const auto start = r.samplesDone;
        r.renderBlock();

        for (int i = 0; i < 256; ++i)
        {
            // Positions run on over the four blocks, so an error at a block boundary is caught as
            // well.
            const auto pos = start + i;

            if (pos < LatencyTestFilter::latency)
                continue;   // the delay line starts silent

            for (int c = 0; c < 2; ++c)
                if (std::abs (r.buffer.getSample (c, i) - PositionSourceNode::valueAt (c, pos)) > 1.0e-6f)
                    ++mismatches;
        }
    }

    EXPECT_EQ (mismatches, 0);
}

TEST_F (PluginNodeTest, APluginThatThrowsIsBypassedReportedAndPlaybackGoesOn)
{
    CapturingLogger logger;
    auto* f = insertTestFilter<ThrowingTestFilter> (list());
    ASSERT_NE (f, nullptr);

    std::unique_ptr<AudioNode> node (f->createAudioNode (new PositionSourceNode(), false));
    FilterBlockRenderer r (2, 128, 44100.0);
    r.prepare ({ node.get() });

    for (int block = 0; block < 3; ++block)
    {
        const auto start = r.samplesDone;
        ASSERT_NO_THROW (r.renderBlock());

        // Every block, the failing one included, carries the input unchanged.
        for (int i = 0; i < 128; i += 5)
            ASSERT_FLOAT_EQ (r.buffer.getSample (0, i), PositionSourceNode::valueAt (0, start + i)) << block;
    }

    EXPECT_TRUE (f->hasFailedWhileProcessing());
    // Three blocks were rendered but the plug-in was entered once: the failure in the first block
    // keeps it from being called for the other two.
    EXPECT_EQ (f->numCalls.load(), 1);

    // The report arrives by way of the message loop, so the loop has to run before the log and the
    // error bubbles are looked at.
    ASSERT_TRUE (pumpUntil ([&] { return logger.contains ("Thrower"); }));
    EXPECT_TRUE (logger.hasLineStartingWith ("*** ERROR: "));
    EXPECT_EQ (TestCallouts::get().bubbleErrors.size(), 1);

    // Initialising it again gives it another chance.
    f->shouldThrow = false;
    // A node that is still prepared does not prepare its plug-in a second time, so the release has
    // to come first for the failure state to be cleared.
    node->releaseAudioNodeResources();
    r.prepare ({ node.get() });
    EXPECT_FALSE (f->hasFailedWhileProcessing());

    const auto start = r.samplesDone;
    r.renderBlock();
    // The halved level shows that the plug-in processes again, as a bypassed block would carry the
    // input at full level.
    EXPECT_FLOAT_EQ (r.buffer.getSample (0, 3), 0.5f * PositionSourceNode::valueAt (0, start + 3));
}

TEST_F (PluginNodeTest, APluginThatNeverThrowsRunsOnTheBlockWithoutACopyToGiveBack)
{
    // The node keeps a copy of each block only for a plug-in that may throw: one that says
    // it never does and throws all the same leaves its failed block silent (the copy it was
    // not given), then is bypassed like any plug-in that failed.
    struct Case { bool claimsNeverToThrow; bool failedBlockIsTheInput; };

    for (auto c : { Case { false, true }, Case { true, false } })
    {
        SCOPED_TRACE (c.claimsNeverToThrow ? "never throws" : "may throw");
        auto* f = insertTestFilter<ThrowingTestFilter> (list());
        ASSERT_NE (f, nullptr);
        // Set before the node is created and prepared, so the claim is known at whichever point
        // the node acts on it.
        f->claimsNeverToThrow = c.claimsNeverToThrow;

        std::unique_ptr<AudioNode> node (f->createAudioNode (new PositionSourceNode(), false));
        FilterBlockRenderer r (2, 128, 44100.0);
        r.prepare ({ node.get() });

        for (int block = 0; block < 2; ++block)
        {
            const auto start = r.samplesDone;
            ASSERT_NO_THROW (r.renderBlock());
            // For the plug-in that claims never to throw, block 0 is expected silent and block 1
            // equal to the input. For the other one both blocks equal the input.
            const bool expectInput = block > 0 || c.failedBlockIsTheInput;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 128; ++i)
                    ASSERT_EQ (r.buffer.getSample (ch, i), expectInput ? PositionSourceNode::valueAt (ch, start + i) : 0.0f)
                        << "block " << block << " channel " << ch << " sample " << i;
        }

        EXPECT_TRUE (f->hasFailedWhileProcessing());
        node->releaseAudioNodeResources();
    }
}

TEST_F (PluginNodeTest, SidechainInputIsAssembledFromTheWires)
{
    edit->ensureNumberOfAudioTracks (2);
    auto tracks = edit->getTracksOfType<AudioTrack>();
    ASSERT_GE (tracks.size(), 2);
    // The second track is the source. The name passed below counts tracks from 1, hence the "2. "
    // in front of it.
    auto* source = tracks[1];

    auto* f = insertTestFilter<TestGainFilter> (list());
    ASSERT_NE (f, nullptr);
    f->inputNames = { "In 1", "In 2" };
    f->outputNames = { "Left", "Right" };
    // Sized for the channels and block length rendered below, so that the filter's input can be
    // kept for checking.
    f->captured.setSize (2, 128);

    f->setSidechainSourceByName ("2. " + source->getName());
    ASSERT_EQ (f->sidechainSourceID.get(), source->itemID);
    // A wire pairs a source channel with an input of the plug-in. Channels 0 and 1, the track's
    // own, both go to input 0, and the side-chain's channels 2 and 3 both go to input 1.
    EXPECT_EQ (wiresOf (*f), (WireVector { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 1 } }));
    pumpMessageLoop (20);   // the wire list's notices

    // The quarter level tells the side-chain signal from the track's own. The node is tagged with
    // the ID the filter holds as its side-chain source, which is what links the two.
    std::unique_ptr<AudioNode> sendNode (new SidechainSendAudioNode (new PositionSourceNode (2, 0.25f), source->itemID));
    std::unique_ptr<AudioNode> chain (f->createAudioNode (new PositionSourceNode(), false));
    ASSERT_NE (dynamic_cast<SidechainReceiveWrapperAudioNode*> (chain.get()), nullptr);

    FilterBlockRenderer r (2, 128, 44100.0);
    // Both nodes are prepared and rendered by one renderer, which puts the sender in the same
    // graph as the receiver.
    r.prepare ({ chain.get(), sendNode.get() });

    const auto start = r.samplesDone;
    r.renderBlock();

    for (int i = 0; i < 128; i += 9)
    {
        const auto pos = start + i;
        // Two wires that end at the same input are summed, so each captured channel holds the sum
        // of a left and a right sample.
        EXPECT_NEAR (f->captured.getSample (0, i), PositionSourceNode::valueAt (0, pos) + PositionSourceNode::valueAt (1, pos), 1.0e-6f);
        EXPECT_NEAR (f->captured.getSample (1, i), 0.25f * (PositionSourceNode::valueAt (0, pos) + PositionSourceNode::valueAt (1, pos)), 1.0e-6f);
    }

    // The chain hands on the track's own channel count.
    EXPECT_EQ (r.buffer.getNumChannels(), 2);

    // Without the source in the graph the side-chain input is silent; the own signal stays.
    std::unique_ptr<AudioNode> lonely (f->createAudioNode (new PositionSourceNode(), false));
    FilterBlockRenderer s (2, 128, 44100.0);
    s.prepare ({ lonely.get() });
    s.renderBlock();
    // This renderer is new and starts at position 0, so sample 10 of the block is also stream
    // position 10.
    EXPECT_NEAR (f->captured.getSample (0, 10), PositionSourceNode::valueAt (0, 10) + PositionSourceNode::valueAt (1, 10), 1.0e-6f);
    EXPECT_EQ (f->captured.getSample (1, 10), 0.0f);
}
