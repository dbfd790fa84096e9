// The node over a track whose own MIDI input is enabled: the track is rendered a block
// ahead, so its MIDI reaches the input before it sounds, while the track's audio and MIDI
// leave the node at their own times, also after the play head jumps.

#include <tests/engine/quorvelle_PlaybackContextTestHelpers.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    constexpr double nodeRate = 44100.0;
    constexpr int nodeBlock = 512;

    /** Plays the stream position as audio (sample value = stream sample index / 1e6) and
        one note-on at a stream time.
    */
    struct StreamRampNode  : public LeafAudioNode
    {
        explicit StreamRampNode (double noteTime) : noteAt (noteTime) {}

        void getAudioNodeProperties (AudioNodeProperties& p) override   { p.hasAudio = p.hasMidi = true; p.numberOfChannels = 2; }
        void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override {}
        bool pruneInputs (bool, bool) override                        { return true; }
        void renderAdding (const AudioRenderContext& rc) override      { callRenderOver (*this, rc); }

        void renderOver (const AudioRenderContext& rc) override
        {
            const auto first = (juce::int64) std::llround (rc.streamTime.getStart() * nodeRate);

            if (rc.audioBuffer != nullptr)
                for (int c = 0; c < rc.audioBuffer->getNumChannels(); ++c)
                    for (int i = 0; i < rc.numSamples; ++i)
                        rc.audioBuffer->setSample (c, rc.startSample + i, (float) (first + i) * 1.0e-6f);

            if (rc.midiBuffer != nullptr)
            {
                rc.midiBuffer->clearQuick();

                if (noteAt >= rc.streamTime.getStart() && noteAt < rc.streamTime.getStart() + rc.numSamples / nodeRate)
                    rc.midiBuffer->add (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)
                                          .withTimeStamp (noteAt - rc.streamTime.getStart() + rc.midiTimeOffset));
            }
        }

        const double noteAt;
    };

    struct TrackMidiInputNodeTest  : public PlaybackTest
    {
        void SetUp() override
        {
            PlaybackTest::SetUp();
            startDevices (false, nodeBlock);
            edit->ensureNumberOfAudioTracks (1);
            input = &edit->getTracksOfType<AudioTrack>()[0]->getMidiInputDevice();
            input->setEnabled (true);
            ASSERT_TRUE (input->isEnabled());
        }

        void prepare (AudioNode& node)
        {
            AudioNodePrepareInfo info;
            info.sampleRate = nodeRate;
            info.blockSizeSamples = nodeBlock;
            info.playHead = &playHead;
            node.prepareAudioNodeToPlay (info);
        }

        /** Renders the block starting at a stream sample; its MIDI goes to `midi`. */
        void renderBlock (AudioNode& node, juce::int64 firstSample, int continuity)
        {
            audio.setSize (2, nodeBlock, false, false, true);
            midi.clearQuick();
            const double start = firstSample / nodeRate;
            AudioRenderContext rc { playHead, { start, start + nodeBlock / nodeRate }, &audio, 0, nodeBlock, &midi, 0.0, continuity };
            node.prepareForNextBlock (rc);
            node.renderOver (rc);
        }

        bool audioIsStreamRamp (juce::int64 firstSample) const
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < nodeBlock; ++i)
                    if (audio.getSample (c, i) != (float) (firstSample + i) * 1.0e-6f)
                        return false;

            return true;
        }

        VirtualMidiInputDevice* input = nullptr;
        PlayHead playHead;
        juce::AudioBuffer<float> audio { 2, nodeBlock };
        MidiMessageArray midi;
    };
}

TEST_F (TrackMidiInputNodeTest, TheInputHearsANoteTheBlockBeforeItSoundsAndTheTrackPlaysItOnTime)
{
    const juce::int64 noteSample = 4 * nodeBlock + 157;
    MidiInputDevice::MidiInputDeviceAudioNode node (*input, new StreamRampNode (noteSample / nodeRate));
    prepare (node);

    for (int b = 0; b < 7; ++b)
    {
        SCOPED_TRACE (b);
        renderBlock (node, (juce::int64) b * nodeBlock,
                     b == 0 ? (int) AudioRenderContext::playheadJumped : (int) AudioRenderContext::contiguous);

        // The track's own output is the block itself, a note only in its block.
        EXPECT_TRUE (audioIsStreamRamp ((juce::int64) b * nodeBlock));
        ASSERT_EQ (midi.size(), b == 4 ? 1 : 0);

        if (b == 4)
        {
            EXPECT_NEAR (midi[0].getTimeStamp(), 157 / nodeRate, 1.0e-9);
        }

        // Once the block before the note's has rendered, the input has the note.
        EXPECT_EQ (input->keyboardState.isNoteOn (1, 60), b >= 3);
    }

    node.releaseAudioNodeResources();
}

TEST_F (TrackMidiInputNodeTest, AfterAJumpTheFirstBlockIsTheNewPlaceAndNothingOfTheOldOne)
{
    // The note lies just after where the play head leaves off: it must not be heard
    // after the jump, which goes elsewhere.
    const juce::int64 noteSample = 3 * nodeBlock + 10;
    MidiInputDevice::MidiInputDeviceAudioNode node (*input, new StreamRampNode (noteSample / nodeRate));
    prepare (node);

    renderBlock (node, 0, AudioRenderContext::playheadJumped);
    renderBlock (node, nodeBlock, AudioRenderContext::contiguous);
    renderBlock (node, 2 * nodeBlock, AudioRenderContext::contiguous);

    const juce::int64 elsewhere = 100 * nodeBlock;
    renderBlock (node, elsewhere, AudioRenderContext::playheadJumped);
    EXPECT_TRUE (audioIsStreamRamp (elsewhere));
    EXPECT_TRUE (midi.isEmpty());

    renderBlock (node, elsewhere + nodeBlock, AudioRenderContext::contiguous);
    EXPECT_TRUE (audioIsStreamRamp (elsewhere + nodeBlock));
    EXPECT_TRUE (midi.isEmpty());
    node.releaseAudioNodeResources();
}
