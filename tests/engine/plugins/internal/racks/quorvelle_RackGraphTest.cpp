// Rendering a rack's graph: sample-exact against the same plug-ins applied by hand,
// latency compensation across parallel paths, shared racks, MIDI, and graphs that are
// broken (loops, missing plug-ins or pins) or busy.
#include "quorvelle_RackTestHelpers.h"

#include <thread>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Default-made ID that stands for the rack itself at the end of a wire: as a source it means
    // the rack's inputs, as a destination its outputs. Pin 0 carries MIDI, pins 1 and 2 the left
    // and right audio, so pin n is buffer channel n - 1.
    const ProjectItemID rackPins;

    /** Applies a plug-in by hand, block by block, to a copy of a buffer. */
    juce::AudioBuffer<float> applyByHand (AudioFilter& f, const juce::AudioBuffer<float>& in, int block, PlayHead& ph)
    {
        // Works on a copy, so the caller can use one input for both the rack and the reference.
        juce::AudioBuffer<float> b (in);
        AudioNodePrepareInfo info;
        info.sampleRate = 44100.0;
        info.blockSizeSamples = block;
        // Initialised once for the whole buffer, not per block: a plug-in that delays its signal
        // has to carry samples over from one block to the next.
        f.baseClassInitialise (info);

        // The last block is cut to what is left. With 2683 samples and blocks of 512, five full
        // blocks run and the sixth starts at 2560 with 123 samples.
        for (int start = 0; start < b.getNumSamples(); start += block)
        {
            const int num = std::min (block, b.getNumSamples() - start);
            // Each block gets the same empty time range, so this suits only plug-ins whose output
            // doesn't depend on the edit time.
            AudioRenderContext rc { ph, { 0.0, 0.0 }, &b, start, num, nullptr };
            f.applyToBuffer (rc);
        }

        f.baseClassDeinitialise();
        return b;
    }

    /** The buffer moved later by a number of samples, silence in front. */
    juce::AudioBuffer<float> delayed (const juce::AudioBuffer<float>& in, int samples)
    {
        // A new buffer's samples are not initialised, so it must be cleared for the gap in front
        // to be silence.
        juce::AudioBuffer<float> b (in.getNumChannels(), in.getNumSamples());
        b.clear();

        // The length stays the same, so the tail falls off: 5 samples delayed by 2 put input 0..2
        // at output 2..4. A delay as long as the buffer or longer leaves pure silence.
        for (int c = 0; c < in.getNumChannels(); ++c)
            if (samples < in.getNumSamples())
                b.copyFrom (c, samples, in, c, 0, in.getNumSamples() - samples);

        return b;
    }

    // Adds src times gain into dest. The loop and length come from dest, so src needs at least as
    // many channels and samples.
    void addScaled (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& src, float gain)
    {
        for (int c = 0; c < dest.getNumChannels(); ++c)
            dest.addFrom (c, 0, src, c, 0, dest.getNumSamples(), gain);
    }

    // Wires left to left and right to right. MIDI on pin 0 is left out and needs its own wire.
    void connectStereo (RackFilterType& r, ProjectItemID from, ProjectItemID to)
    {
        r.addConnection (from, 1, to, 1);
        r.addConnection (from, 2, to, 2);
    }

    // One row of the rendering test: a rack to build and an independent way to work out what it
    // should give. The reference covers the wet signal only; the test adds the dry part itself.
    struct GraphCase
    {
        const char* name;
        // Linear gain of the unprocessed input in the expected output, not decibels: 0 leaves the
        // wet signal alone, 1 adds the input at full level.
        float dry;
        // What the instance must report, and also how far the dry signal is held back in the
        // expected output. It is that of the slowest path, not the sum over parallel paths.
        int latencySamples;
        /** Builds the rack's plug-ins and wires. */
        std::function<void (RackTest&, RackFilterType&)> build;
        /** The rack's wet output, worked out with separate plug-ins applied by hand. */
        std::function<juce::AudioBuffer<float> (RackTest&, const juce::AudioBuffer<float>&)> reference;
    };

    // Used both for the rack and for the plug-ins applied by hand, so the two sides see the same
    // block boundaries.
    const int testBlock = 512;
}

class RackGraphTest  : public RackTest
{
public:
    // Supplies the fixture's play head and the common block size. The plug-in should be a fresh
    // one and not one from the rack, or its state and counters would be shared with the rendering
    // under test.
    juce::AudioBuffer<float> byHand (AudioFilter::Ptr f, const juce::AudioBuffer<float>& in)
    {
        return applyByHand (*f, in, testBlock, playHead);
    }
};

namespace
{
    /** A path of two 100-sample latency plug-ins from the rack's inputs to its outputs, and
        beside it a gain of 0.5.
    */
    void buildTwoLatencyPluginsBesideAGain (RackTest& t, RackFilterType& r)
    {
        // The two in series make 200 samples, while the gain beside them has none, so the rack has
        // to delay the gain's path to line them up.
        auto l1 = t.make (LatencyTestFilter::getTypeName()), l2 = t.make (LatencyTestFilter::getTypeName());
        auto g = t.makeGain (0.5f);
        // The plug-ins go in before the wires that name their IDs.
        for (auto& f : { l1, l2, g })
            r.addFilter (f, { 0.5f, 0.5f }, false);
        connectStereo (r, rackPins, l1->itemID);
        connectStereo (r, l1->itemID, l2->itemID);
        connectStereo (r, l2->itemID, rackPins);
        // The second wire into each output pin: both paths end on the same pins, where they are
        // summed.
        connectStereo (r, rackPins, g->itemID);
        connectStereo (r, g->itemID, rackPins);
    }

    /** What that rack's wet output is, the two plug-ins applied by hand. */
    juce::AudioBuffer<float> twoLatencyPluginsBesideAGainByHand (RackTest& t, const juce::AudioBuffer<float>& in)
    {
        // This cast is unchecked. It holds because the tests pass *this from a RackGraphTest;
        // calling with any other RackTest would be undefined.
        auto& self = static_cast<RackGraphTest&> (t);
        auto slow = self.byHand (t.make (LatencyTestFilter::getTypeName()),
                                 self.byHand (t.make (LatencyTestFilter::getTypeName()), in));
        // The gain's path is held back to meet the slow one.
        addScaled (slow, delayed (in, 2 * LatencyTestFilter::latency), 0.5f);
        return slow;
    }
}

TEST_F (RackGraphTest, RendersLikeThePluginsAppliedByHandWithParallelPathsLinedUp)
{
    // Each case adds one thing to get wrong: order and product of gains, delay of a parallel path,
    // delay of the dry signal, delay of a path that never meets the slow one, crossed pins, and a
    // disabled plug-in.
    const GraphCase cases[] =
    {
        { "two gains in series", 0.0f, 0,
          [] (RackTest& t, RackFilterType& r)
          {
              // Together they make 0.5 x 3 = 1.5; a skipped plug-in would show as 0.5 or 3.
              auto a = t.makeGain (0.5f), b = t.makeGain (3.0f);
              r.addFilter (a, { 0.3f, 0.5f }, false);
              r.addFilter (b, { 0.6f, 0.5f }, false);
              connectStereo (r, rackPins, a->itemID);
              connectStereo (r, a->itemID, b->itemID);
              connectStereo (r, b->itemID, rackPins);
          },
          [] (RackTest& t, const juce::AudioBuffer<float>& in)
          {
              auto& self = static_cast<RackGraphTest&> (t);
              return self.byHand (t.makeGain (3.0f), self.byHand (t.makeGain (0.5f), in));
          } },

        { "a path of two 100-sample plug-ins beside a gain", 0.0f, 2 * LatencyTestFilter::latency,
          buildTwoLatencyPluginsBesideAGain,
          twoLatencyPluginsBesideAGainByHand },

        { "the same, with the dry signal mixed in", 1.0f, 2 * LatencyTestFilter::latency,
          buildTwoLatencyPluginsBesideAGain,
          twoLatencyPluginsBesideAGainByHand },

        { "a latency plug-in feeding one output, a gain the other, both lined up", 0.0f, LatencyTestFilter::latency,
          [] (RackTest& t, RackFilterType& r)
          {
              // The two paths never mix, yet the right channel must still be delayed by the
              // latency plug-in's 100 samples, or left and right would drift apart.
              auto l = t.make (LatencyTestFilter::getTypeName());
              auto g = t.makeGain (2.0f);
              r.addFilter (l, {}, false);
              r.addFilter (g, {}, false);
              r.addConnection (rackPins, 1, l->itemID, 1);
              r.addConnection (l->itemID, 1, rackPins, 1);
              r.addConnection (rackPins, 2, g->itemID, 2);
              r.addConnection (g->itemID, 2, rackPins, 2);
          },
          [] (RackTest& t, const juce::AudioBuffer<float>& in)
          {
              auto& self = static_cast<RackGraphTest&> (t);
              // Both channels go through the latency plug-in here, then the right one is replaced
              // by the gained signal, delayed by hand.
              auto out = self.byHand (t.make (LatencyTestFilter::getTypeName()), in);
              auto gained = delayed (self.byHand (t.makeGain (2.0f), in), LatencyTestFilter::latency);
              out.copyFrom (1, 0, gained, 1, 0, out.getNumSamples());
              return out;
          } },

        { "input pin 2 straight to output 1, a plug-in's pin 2 to output 2", 0.0f, 0,
          [] (RackTest& t, RackFilterType& r)
          {
              // Input pin 1 reaches the plug-in, but its output pin 1 is left unwired, so nothing
              // of the left input may be heard.
              auto g = t.makeGain (2.0f);
              r.addFilter (g, {}, false);
              connectStereo (r, rackPins, g->itemID);
              r.addConnection (g->itemID, 2, rackPins, 2);
              r.addConnection (rackPins, 2, rackPins, 1);
          },
          [] (RackTest&, const juce::AudioBuffer<float>& in)
          {
              // Needs no clear, as both channels are written in full. Left becomes input 2
              // unchanged, right becomes input 2 doubled.
              juce::AudioBuffer<float> out (2, in.getNumSamples());
              out.copyFrom (0, 0, in, 1, 0, in.getNumSamples());
              // Equal start and end gains turn the ramp into a copy at a fixed gain of 2.
              out.copyFromWithRamp (1, 0, in.getReadPointer (1), in.getNumSamples(), 2.0f, 2.0f);
              return out;
          } },

        { "a disabled plug-in between input and output passes its pins through", 0.0f, 0,
          [] (RackTest& t, RackFilterType& r)
          {
              // The gain of 3 makes a plug-in that runs in spite of being disabled easy to tell
              // from one that passes its input.
              auto g = t.makeGain (3.0f);
              r.addFilter (g, {}, false);
              connectStereo (r, rackPins, g->itemID);
              connectStereo (r, g->itemID, rackPins);
              g->setEnabled (false);
          },
          [] (RackTest&, const juce::AudioBuffer<float>& in) { return in; } },
    };

    // 5 x 512 + 123 = 2683 samples, so a rendering that counts on full blocks fails at the end.
    const int length = 5 * testBlock + 123;   // a last, shorter block
    const auto input = noise (2, length, 7);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto rack = newRack();
        c.build (*this, *rack);

        auto& instance = makeInstance (*rack);
        // The reference applies the dry level from sample 0, so it is set before anything plays. A
        // change between blocks would ramp over the next one and miss the expected values there.
        instance.dryParam->setParameter (c.dry, false);
        prepare (instance, testBlock);

        EXPECT_EQ (instance.getLatencySamples(), c.latencySamples);
        // The same latency in seconds at 44.1 kHz: 200 samples are about 0.004535 s.
        EXPECT_NEAR (instance.getLatencySeconds(), c.latencySamples / 44100.0, 1.0e-9);

        // Playing overwrites the buffer in place, so the input is kept apart for the reference.
        juce::AudioBuffer<float> played (input);
        playInBlocks (instance, played);

        auto expected = c.reference (*this, input);
        // The dry signal has to arrive with the wet one: at 200 samples of latency, output sample
        // 200 holds input sample 0. With dry at 0 this adds nothing.
        addScaled (expected, delayed (input, c.latencySamples), c.dry);

        EXPECT_LT (maxDifference (played, expected), 1.0e-6f);
    }
}

TEST_F (RackGraphTest, LevelChangesRampOverTheNextBlockFromTheOldGain)
{
    // A wire from input 1 to output 1 with 0 dB levels: the rack hands the left channel
    // back at its left output level.
    auto rack = newRack();
    // Only the left channel is wired, so no plug-in gain enters into the values below.
    rack->addConnection (rackPins, 1, rackPins, 1);
    auto& instance = makeInstance (*rack);
    prepare (instance, 100);

    juce::AudioBuffer<float> ones (2, 100);
    ones.clear();
    juce::FloatVectorOperations::fill (ones.getWritePointer (0), 1.0f, 100);

    // A first block at unity sets the gain the later ramp starts from.
    playBlock (instance, ones, 0, 100);
    EXPECT_FLOAT_EQ (ones.getSample (0, 99), 1.0f);

    instance.leftOutParam->setParameter (-6.0f, false);
    // The last block was processed in place, so the ones are written afresh before each call.
    juce::FloatVectorOperations::fill (ones.getWritePointer (0), 1.0f, 100);
    playBlock (instance, ones, 0, 100);

    // The level is in decibels: -6 dB is a gain of about 0.5012.
    const float target = std::pow (10.0f, -6.0f / 20.0f);

    // The ramp is linear and divides by the block length, so the first sample still has the old
    // gain and the last one stops a step short: sample 25 is about 0.8753, sample 99 about 0.5062.
    // The target itself is reached at the start of the next block.
    for (int i : { 0, 25, 50, 99 })
        EXPECT_NEAR (ones.getSample (0, i), 1.0f + i * (target - 1.0f) / 100.0f, 1.0e-5f) << i;

    // A third block with no change in level must hold the target from first sample to last, not
    // ramp again.
    juce::FloatVectorOperations::fill (ones.getWritePointer (0), 1.0f, 100);
    playBlock (instance, ones, 0, 100);
    EXPECT_NEAR (ones.getSample (0, 0), target, 1.0e-6f);
    EXPECT_NEAR (ones.getSample (0, 99), target, 1.0e-6f);
}

TEST_F (RackGraphTest, APluginThatTwoWiresReadRunsOncePerBlockAndOneThatFeedsNothingNever)
{
    auto rack = newRack();
    // The gains are 1 since the sound isn't checked here, only how often each plug-in is applied.
    auto read = makeGain (1.0f), idle = makeGain (1.0f);
    rack->addFilter (read, {}, false);
    rack->addFilter (idle, {}, false);
    connectStereo (*rack, rackPins, read->itemID);
    // Two wires leave the same output pin. A renderer that pulled the source anew for each wire
    // would apply it twice per block, 8 times in all.
    rack->addConnection (read->itemID, 1, rackPins, 1);
    rack->addConnection (read->itemID, 1, rackPins, 2);
    // Has inputs but no wire out, so nothing it makes can reach the rack's outputs.
    connectStereo (*rack, rackPins, idle->itemID);

    auto& instance = makeInstance (*rack);
    prepare (instance, 256);

    // Exactly four blocks of 256, hence the count of 4 below.
    auto b = noise (2, 256 * 4, 3);
    playInBlocks (instance, b);

    EXPECT_EQ (dynamic_cast<TestGainFilter&> (*read).numApplied, 4);
    EXPECT_EQ (dynamic_cast<TestGainFilter&> (*idle).numApplied, 0);
}

TEST_F (RackGraphTest, MidiLeavesOnlyThroughOutputPinZero)
{
    struct Case { const char* name; bool wireMidi; int expectedMessages; };
    const Case cases[] = { { "an empty rack drops the block's MIDI", false, 0 },
                           { "MIDI wired from input 0 through a plug-in to output 0", true, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto rack = newRack();

        if (c.wireMidi)
        {
            auto g = makeGain (1.0f);
            rack->addFilter (g, {}, false);
            rack->addConnection (rackPins, 0, g->itemID, 0);
            rack->addConnection (g->itemID, 0, rackPins, 0);
        }

        auto& instance = makeInstance (*rack);
        // No audio pins are wired to the outputs, so the wet signal is silent and the dry level of
        // 1 alone must give the input back bit for bit.
        instance.dryParam->setParameter (1.0f, false);
        prepare (instance, 64);

        auto audio = noise (2, 64, 1);
        const juce::AudioBuffer<float> original (audio);
        MidiMessageArray midi;
        // Both time stamps lie within the 64-sample block, which lasts about 1.45 ms at 44.1 kHz
        // for the first; the stamp must come through unchanged.
        midi.add (juce::MidiMessage::noteOn (1, 60, 0.5f).withTimeStamp (0.001));
        midi.add (juce::MidiMessage::noteOff (1, 60).withTimeStamp (0.002));

        playBlock (instance, audio, 0, 64, &midi);

        // An assert and not an expect, as the code below reads message 0.
        ASSERT_EQ (midi.size(), c.expectedMessages);

        if (c.expectedMessages > 0)
        {
            EXPECT_TRUE (midi[0].isNoteOn());
            EXPECT_DOUBLE_EQ (midi[0].getTimeStamp(), 0.001);
        }

        // Dry 1 and nothing wired to the audio outputs: the audio is as it was.
        EXPECT_EQ (maxDifference (audio, original), 0.0f);
    }
}

TEST_F (RackGraphTest, TwoInstancesShareOneRenderingOfTheSummedInputsOneBlockLate)
{
    auto rack = newRack();
    auto g = makeGain (2.0f);
    rack->addFilter (g, {}, false);
    connectStereo (*rack, rackPins, g->itemID);
    connectStereo (*rack, g->itemID, rackPins);

    // One instance on each of two tracks, both made from the same rack type.
    edit->ensureNumberOfAudioTracks (2);
    auto tracks = edit->getTracksOfType<AudioTrack>();
    ASSERT_GE (tracks.size(), 2);

    auto first = tracks[0]->getFilterList()->insertFilter (RackFilter::create (*rack), 0);
    auto second = tracks[1]->getFilterList()->insertFilter (RackFilter::create (*rack), 0);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    auto& a = dynamic_cast<RackFilter&> (*first);
    auto& b = dynamic_cast<RackFilter&> (*second);
    const int block = 128;
    // Both instances are in the edit before either is prepared, so the sharing is already known
    // when latency is worked out.
    prepare (a, block);
    prepare (b, block);
    EXPECT_EQ (rack->getNumInstancesInEdit(), 2);

    // Shared: one block more latency for each instance.
    EXPECT_EQ (a.getLatencySamples(), block);
    EXPECT_EQ (b.getLatencySamples(), block);

    // Different seeds give the two instances different inputs; with equal ones, a rack that heard
    // one of them twice would pass.
    const auto inA = noise (2, block * 4, 11), inB = noise (2, block * 4, 12);
    juce::AudioBuffer<float> outA (inA), outB (inB);

    for (int k = 0; k < 4; ++k)
    {
        // Once per round, before either instance plays: the pair then belongs to the same
        // rendering. Marking it again between the two calls would break them into separate rounds.
        rack->setRenderPending();
        playBlock (a, outA, k * block, block, nullptr, false);
        playBlock (b, outB, k * block, block, nullptr, false);
    }

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < block * 4; ++i)
        {
            // The first block is silent, as no summed input has been rendered yet. After that
            // sample i comes from i - 128: inputs of 0.25 and -0.1 give 2 x 0.15 = 0.3, and both
            // instances get that same sum.
            const float expected = i < block ? 0.0f
                                             : 2.0f * (inA.getSample (c, i - block) + inB.getSample (c, i - block));
            ASSERT_NEAR (outA.getSample (c, i), expected, 1.0e-6f) << c << " " << i;
            ASSERT_NEAR (outB.getSample (c, i), expected, 1.0e-6f) << c << " " << i;
        }
    }
}

TEST_F (RackGraphTest, AMonoBlockFeedsBothRoutesOfALoneInstance)
{
    auto rack = newRack();
    // Both input pins go to one output pin, so the result tells whether the single channel fed one
    // input or both.
    rack->addConnection (rackPins, 1, rackPins, 1);
    rack->addConnection (rackPins, 2, rackPins, 1);

    auto& lone = makeInstance (*rack);
    prepare (lone, 32);

    // One channel only: 0.25 into each input sums to 0.5 at output 1, whereas feeding just the
    // left input would give 0.25.
    juce::AudioBuffer<float> mono (1, 32);
    juce::FloatVectorOperations::fill (mono.getWritePointer (0), 0.25f, 32);
    playBlock (lone, mono, 0, 32);

    // Both routes reach output 1: the channel comes back twice.
    EXPECT_FLOAT_EQ (mono.getSample (0, 31), 0.5f);
}

TEST_F (RackGraphTest, WiresReadFromAFileThatLoopOrNameMissingPluginsOrPinsDoNotHangAndAreIgnored)
{
    // Builds a rack tree by hand, as a file may hold it: gains A (x2) and B (x3) with the
    // good wires in 1 -> A -> out 1, plus the case's bad ones.
    struct Case { const char* name; std::function<void (juce::ValueTree&, const juce::String& a, const juce::String& b)> addBad; };

    // Appends the wire straight to the tree, past addConnection(), so that wires it might refuse
    // can be put in. "0/0" is the rack's own ID in text form, and the null undo manager keeps the
    // change out of any undo history.
    auto wire = [] (juce::ValueTree& rack, const juce::String& src, int srcPin, const juce::String& dst, int dstPin)
    {
        rack.appendChild (juce::ValueTree (ModelIds::FILTERCONNECTION, { { ModelIds::src, src }, { ModelIds::srcPin, srcPin },
                                                                         { ModelIds::dst, dst }, { ModelIds::dstPin, dstPin } }), nullptr);
    };

    // The names are more than labels: the check at the end of the test picks out the loop case by
    // its prefix "a loop", so a renamed case would get the exact check.
    const Case cases[] =
    {
        { "a loop A -> B -> A",
          [wire] (juce::ValueTree& r, const juce::String& a, const juce::String& b) { wire (r, a, 1, b, 1); wire (r, b, 1, a, 1); } },
        { "a wire from a plug-in that is not in the rack",
          [wire] (juce::ValueTree& r, const juce::String&, const juce::String&) { wire (r, "0/7654321", 1, "0/0", 1); } },
        { "a wire into a plug-in that is not in the rack",
          [wire] (juce::ValueTree& r, const juce::String& a, const juce::String&) { wire (r, a, 1, "0/7654321", 1); } },
        { "a wire from a pin the plug-in does not have",
          [wire] (juce::ValueTree& r, const juce::String& a, const juce::String&) { wire (r, a, 9, "0/0", 1); } },
        { "a wire from a rack input pin that does not exist",
          [wire] (juce::ValueTree& r, const juce::String&, const juce::String& b) { wire (r, "0/0", 40, b, 1); } },
    };

    const auto input = noise (2, 1024, 5);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto aID = ProjectItemID::createNewID (0).toString(), bID = ProjectItemID::createNewID (0).toString();
        // Setting the lowest bit keeps the rack's ID from being zero.
        juce::ValueTree tree (ModelIds::RACKFILTER, { { ModelIds::id, juce::String::toHexString (RackFilterType::createNewRackID() | 1) } });

        // A goes in before B, and the gains below are set by index in that order.
        for (const auto& id : { aID, bID })
        {
            juce::ValueTree instance (ModelIds::FILTERINSTANCE);
            instance.appendChild (juce::ValueTree (ModelIds::FILTER, { { ModelIds::type, TestGainFilter::getTypeName() },
                                                                       { ModelIds::id, id } }), nullptr);
            tree.appendChild (instance, nullptr);
        }

        // The good wires come first and the bad one last, so the bad one has to be passed over
        // without harming what was already read.
        wire (tree, "0/0", 1, aID, 1);
        wire (tree, aID, 1, "0/0", 1);
        c.addBad (tree, aID, bID);

        auto rack = racks().getRackTypeForID (tree);
        ASSERT_NE (rack, nullptr);
        ASSERT_EQ (rack->getFilters().size(), 2);
        // The tree holds no gain values, so they are set once the rack is loaded. The reference
        // cast throws if the plug-in isn't a TestGainFilter.
        dynamic_cast<TestGainFilter&> (*rack->getFilters()[0]).gainParam->setParameter (2.0f, false);
        dynamic_cast<TestGainFilter&> (*rack->getFilters()[1]).gainParam->setParameter (3.0f, false);

        auto& instance = makeInstance (*rack);
        prepare (instance, 256);

        juce::AudioBuffer<float> played (input);
        playInBlocks (instance, played);

        // Checks the left channel, the only output any of these wires leads to. This much must
        // hold for the loop too.
        for (int i = 0; i < played.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (played.getSample (0, i))) << i;

        // The good path is intact; only a loop may add what it read from B's buffer.
        if (juce::String (c.name).startsWith ("a loop"))
            continue;

        // A bad wire that took effect would add to output 1 or change what A gets, so exactly
        // twice the input shows it was ignored.
        for (int i = 0; i < played.getNumSamples(); ++i)
            ASSERT_NEAR (played.getSample (0, i), 2.0f * input.getSample (0, i), 1.0e-6f) << i;
    }
}

TEST_F (RackGraphTest, AnInstanceAloneInLivePlaybackLetsTheBlockPassWhileTheRackIsBusy)
{
    auto rack = newRack();
    auto g = makeGain (4.0f);
    rack->addFilter (g, {}, false);
    connectStereo (*rack, rackPins, g->itemID);
    connectStereo (*rack, g->itemID, rackPins);

    auto& instance = makeInstance (*rack);
    prepare (instance, 64);

    auto b = noise (2, 64, 9);
    const juce::AudioBuffer<float> original (b);

    {
        // Held until the other thread has joined, so the rack is busy for the whole block.
        const juce::ScopedLock held (rack->lock);
        // Must be a separate thread: a juce::CriticalSection can be entered again by the thread
        // that holds it, so playing from here would find the rack free. If the instance waited for
        // the lock instead of passing the block on, the join would never return.
        std::thread audio ([&] { playBlock (instance, b, 0, 64); });
        audio.join();
    }

    // An exact comparison: the block is let through untouched, not silenced and not faded, and the
    // plug-in hasn't run.
    EXPECT_EQ (maxDifference (b, original), 0.0f);
    EXPECT_EQ (dynamic_cast<TestGainFilter&> (*g).numApplied, 0);

    // Free again: the next block is processed (dry 0, x4).
    playBlock (instance, b, 0, 64);
    // The buffer still holds the original noise after the passed block, so a single run through
    // the plug-in gives four times the original.
    EXPECT_NEAR (b.getSample (0, 10), 4.0f * original.getSample (0, 10), 1.0e-6f);
}
