/*
 * Tests nodes that wrap one input and change when or how it is rendered: buffering ahead, fading,
 * following the play head and tapping the level. The inputs count their renders and record the
 * continuity they were given, so a test can check how the wrapper called them as well as the audio
 * that came out. BlockDriver prepares a node and then renders successive blocks, while some tests
 * build a context by hand to choose its times and flags. Play head changes made between blocks
 * show up in the next render.
 */
#include "quorvelle_AudioNodeTestNodes.h"
#include <quorvelle_engine/playback/audionodes/quorvelle_BufferingAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_FadeInOutAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_PlayHeadAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_PreviewLevelAudioNode.h>

using namespace quorvelle_test;

namespace
{
    /** A source of constant 1.0 on every channel. */
    struct OnesNode : NoiseSourceNode
    {
        OnesNode() : NoiseSourceNode (0, 2, true) {}

        void renderAdding (const AudioRenderContext& rc) override
        {
            ++numRenders;
            lastContinuity = rc.continuity;

            // A block may come without an audio buffer, and it still counts as a render.
            if (rc.audioBuffer != nullptr)
                for (int c = 0; c < rc.audioBuffer->getNumChannels(); ++c)
                    juce::FloatVectorOperations::add (rc.audioBuffer->getWritePointer (c, rc.startSample), 1.0f, rc.numSamples);
        }
    };
}

TEST (BufferingAudioNodeTest, RendersAheadInWholeBlocksAndAfterJumps)
{
    auto* source = new NoiseSourceNode (3);
    BufferingAudioNode node (source, 1000);
    PlayHead ph;
    ph.play (0.0, 100.0, false);
    BlockDriver driver (node, ph, 2, 256);
    driver.prepare();
    // The requested 1000 samples are rounded up to whole blocks of 256, giving 4 * 256 = 1024.
    EXPECT_EQ (node.getBufferLength(), 1024);

    for (int b = 0; b < 8; ++b)
    {
        driver.renderBlock();
        // One render of the source serves four blocks: the count is 1 for blocks 0 to 3 and 2 for
        // blocks 4 to 7.
        EXPECT_EQ (source->numRenders.load(), b / 4 + 1) << b;

        // The chunk started at stream 0 or 1024: the samples are the source's, in order.
        EXPECT_EQ (driver.buffer.getSample (0, 17), NoiseSourceNode::valueAt (3, 0, b * 256 + 17)) << b;
    }

    // A jump renders a new chunk at once.
    AudioRenderContext rc { ph, { 0.0, 256 / 44100.0 }, &driver.buffer, 0, 256, nullptr, 0.0,
                            AudioRenderContext::playheadJumped, false };
    node.renderOver (rc);
    EXPECT_EQ (source->numRenders.load(), 3);
}

TEST (FadeInOutAudioNodeTest, FadesTheBlockPartsInsideTheRanges)
{
    FadeInOutAudioNode node (new OnesNode(), { 0.0, 1.0 }, { 3.0, 4.0 }, 1, 1, true);
    PlayHead ph;
    ph.speed = 1.0;
    juce::AudioBuffer<float> buffer (2, 1000);

    // A block lasts 1 s and has 1000 samples, so sample 500 lies 0.5 s after editStart. Only the
    // position is set here; the speed stays as the test last left it.
    auto renderAt = [&] (double editStart)
    {
        ph.sourceSyncTime = editStart;
        node.renderOver ({ ph, { 0.0, 1.0 }, &buffer, 0, 1000, nullptr, 0.0, 1, false });
    };

    // Fade-in over [0, 1] and a block from 0.5 to 1.5: gain 0.5 → 1 over the first half.
    renderAt (0.5);
    EXPECT_NEAR (buffer.getSample (0, 0), 0.5f, 1e-6f);
    // Sample 250 is at edit time 0.75, three quarters through the fade-in.
    EXPECT_NEAR (buffer.getSample (1, 250), 0.75f, 1e-3f);
    EXPECT_EQ (buffer.getSample (0, 500), 1.0f);
    EXPECT_EQ (buffer.getSample (1, 999), 1.0f);

    // Fade-out ending inside the block silences the rest of it.
    renderAt (3.5);
    // Edit time 3.5 is halfway through the fade-out, which reaches its end at sample 500.
    EXPECT_NEAR (buffer.getSample (0, 0), 0.5f, 1e-6f);
    EXPECT_EQ (buffer.getSample (0, 500), 0.0f);
    EXPECT_EQ (buffer.getSample (1, 999), 0.0f);

    // Outside both ranges the input passes untouched; stopped, nothing is faded.
    renderAt (2.0);
    EXPECT_EQ (buffer.getSample (0, 0), 1.0f);
    ph.speed = 0.0;
    // Edit time 0 is the very start of the fade-in, where a moving play head would give silence.
    renderAt (0.0);
    EXPECT_EQ (buffer.getSample (0, 0), 1.0f);

    // renderAdding adds the faded block to what the buffer held.
    ph.speed = 1.0;
    ph.sourceSyncTime = 0.5;
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 2.0f, 1000);
    node.renderAdding ({ ph, { 0.0, 1.0 }, &buffer, 0, 1000, nullptr, 0.0, 1, false });
    // The held 2.0 plus the input's 1.0 faded to 0.5. Fading after the addition would give 1.5.
    EXPECT_NEAR (buffer.getSample (0, 0), 2.5f, 1e-6f);
}

TEST (PlayHeadAudioNodeTest, PlaysOnlyWhileMovingAndMarksJumps)
{
    auto* source = new OnesNode();
    PlayHeadAudioNode node (source);
    PlayHead ph;
    BlockDriver driver (node, ph);
    driver.prepare();

    // A jump is marked by a message of the single byte 0xfd. The tests empty the list before each
    // block they count, so a mark from an earlier block isn't counted again.
    auto jumpMarks = [&driver]
    {
        int n = 0;
        for (auto& m : driver.midi)
            if (m.getRawDataSize() == 1 && m.getRawData()[0] == 0xfd)
                ++n;
        return n;
    };

    // Stopped: nothing is rendered.
    driver.renderBlock();
    EXPECT_EQ (source->numRenders.load(), 0);
    EXPECT_TRUE (driver.buffer.hasBeenCleared());

    ph.play (0.0, 100.0, false);   // starting playback counts as a jump (not the first block)
    driver.midi.clearQuick();
    driver.renderBlock();
    EXPECT_EQ (jumpMarks(), 1);
    EXPECT_EQ (source->lastContinuity.load(), AudioRenderContext::playheadJumped);
    EXPECT_EQ (driver.buffer.getSample (0, 3), 1.0f);

    driver.midi.clearQuick();
    driver.renderBlock();
    EXPECT_EQ (jumpMarks(), 0);
    EXPECT_EQ (source->lastContinuity.load(), AudioRenderContext::contiguous);

    ph.setPosition (50.0);          // moving while playing
    driver.midi.clearQuick();
    driver.renderBlock();
    EXPECT_EQ (jumpMarks(), 1);
    EXPECT_EQ (source->lastContinuity.load(), AudioRenderContext::playheadJumped);

    // The first block after preparation never counts as a jump.
    PlayHeadAudioNode fresh (new OnesNode());
    BlockDriver second (fresh, ph);
    second.prepare();
    second.renderBlock();
    // OnesNode adds no MIDI of its own, so an empty list means no mark, although the play head is
    // already running at this point.
    EXPECT_EQ (second.midi.size(), 0);
}

TEST (PlayHeadAudioNodeTest, AnInputThatClearsAsItWouldRendersOverTheBlockUnlessAJumpIsMarked)
{
    // The block holds other audio first; each block is compared, bit for bit, with the
    // same node over a plain source (which the node clears for and adds).
    auto* source = new ReplacingNoiseNode (4, 2, true);
    // Both nodes follow the same play head, so a start or move in a step reaches them alike and
    // their outputs stay comparable.
    PlayHeadAudioNode node (source), reference (new NoiseSourceNode (4, 2, true));
    PlayHead ph;
    BlockDriver driver (node, ph), expected (reference, ph);
    driver.prepare();
    expected.prepare();

    // The last two fields are the number of renderOver calls expected in the step and the
    // continuity the source last saw. In the stopped step the source hasn't been rendered yet, so
    // its recorded continuity is still 0.
    struct Step { const char* name; bool play, withMidi; int rendersOver, continuity; };
    // A jump mark has to survive in the MIDI list, but an input that clears the block would empty
    // that list too. The node then clears the block itself and lets the input add. Without a list
    // there is nothing to mark, so even a jump can be rendered over.
    const Step steps[] = {
        { "stopped: silence, cleared here",           false, true,  0, 0 },
        { "started, a jump marked in the MIDI list",  true,  true,  0, AudioRenderContext::playheadJumped },
        { "playing on: rendered over by the input",   true,  true,  1, AudioRenderContext::contiguous },
        { "moved without a MIDI list: rendered over", true,  false, 1, AudioRenderContext::playheadJumped },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);

        // Playback starts once, in the second step, when the speed is still 0. The third step
        // changes nothing, and the fourth moves the play head.
        if (step.play && ph.speed == 0.0)
            ph.play (0.0, 100.0, false);
        else if (! step.withMidi)
            ph.setPosition (10.0);

        // The counter runs on through all the steps, so each one is judged by the difference.
        const int before = source->numRendersOver.load();

        for (auto* d : { &driver, &expected })
        {
            // Old audio that a node fails to clear would show up in the comparison.
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (d->buffer.getWritePointer (c), 0.375f, d->buffer.getNumSamples());

            d->midi.clearQuick();
            d->renderBlock (-1, step.withMidi);
        }

        EXPECT_EQ (source->numRendersOver.load() - before, step.rendersOver);
        EXPECT_EQ (driver.buffer.hasBeenCleared(), expected.buffer.hasBeenCleared());
        EXPECT_EQ (source->lastContinuity.load(), step.continuity);

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (driver.buffer.getReadPointer (c), expected.buffer.getReadPointer (c),
                                    sizeof (float) * (size_t) driver.buffer.getNumSamples()), 0) << "channel " << c;

        ASSERT_EQ (driver.midi.size(), expected.midi.size());

        for (int i = 0; i < driver.midi.size(); ++i)
            EXPECT_TRUE (driver.midi.getReference (i).getDescription() == expected.midi.getReference (i).getDescription());
    }
}

TEST (PreviewLevelAudioNodeTest, GraphsTappingOneSourceAreMeasuredTogetherOnce)
{
    PreviewLevelSource::Ptr source (new PreviewLevelSource());
    LevelWatcher watcher;
    source->measurer.addClient (watcher);

    // Both nodes share one source but have separate inputs, so their signals can only meet in the
    // source's measurement.
    PreviewLevelAudioNode a (new OnesNode(), source), b (new OnesNode(), source);
    PlayHead ph;
    ph.play (0.0, 100.0, false);
    BlockDriver da (a, ph), db (b, ph);
    da.prepare();
    db.prepare();

    da.renderBlock();
    db.renderBlock();
    EXPECT_EQ (watcher.levels[0].dB, -100.0f);   // measured when the next block is prepared

    da.renderBlock();   // the next block's preparation measures 1.0 + 1.0
    // The two signals are summed before measuring, and a peak of 2.0 is about 6.02 dB. Measured
    // separately, each would give 0 dB.
    EXPECT_NEAR (watcher.levels[0].dB, 20.0f * std::log10 (2.0f), 1e-4f);
    EXPECT_EQ (da.buffer.getSample (0, 0), 1.0f);   // the audio passes through unchanged
    // The measurer reports to this local object, so it is removed while both still exist.
    source->measurer.removeClient (watcher);
}
