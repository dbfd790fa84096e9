// The insert plug-in: which devices it sends to and returns from, what it does to its
// chain, and what its send node plays into the send device.
#include <tests/engine/quorvelle_PlaybackContextTestHelpers.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_InsertFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    constexpr int insertBlock = 256;

    class InsertFilterTest  : public PlaybackTest
    {
    protected:
        void TearDown() override
        {
            for (auto& f : inserts)
                if (f->getInitialiseCount() > 0)
                    f->baseClassDeinitialise();

            inserts.clear();
            PlaybackTest::TearDown();
        }

        InsertFilter& makeInsert (const juce::String& out, const juce::String& in, double adjustMs = 0.0)
        {
            auto f = edit->getFilterCache()->getOrCreateFilterForState (InsertFilter::create (out, in, adjustMs));
            EXPECT_NE (f, nullptr);
            inserts.add (f);

            AudioNodePrepareInfo info;
            info.sampleRate = 44100.0;
            info.blockSizeSamples = insertBlock;
            f->baseClassInitialise (info);
            return dynamic_cast<InsertFilter&> (*f);
        }

        /** One block of the chain through the insert: a ramp on two channels and a few
            MIDI messages go in; what the chain holds afterwards comes back.
        */
        void runChain (InsertFilter& f, juce::AudioBuffer<float>& audio, MidiMessageArray& midi)
        {
            audio.setSize (2, insertBlock);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < insertBlock; ++i)
                    audio.setSample (c, i, (c + 1) * 0.001f * (float) i);

            midi.clear();
            midi.add (juce::MidiMessage::noteOn (1, 60, 0.5f).withTimeStamp (3.0));
            midi.add (juce::MidiMessage::noteOff (1, 60).withTimeStamp (200.0));

            AudioRenderContext rc { playHead, { streamTime, streamTime + insertBlock / 44100.0 }, &audio, 0, insertBlock, &midi };
            f.applyToBuffer (rc);
        }

        /** What the insert's node for a device plays in one block. */
        void playSendNode (AudioNode& node, juce::AudioBuffer<float>& audio, MidiMessageArray& midi)
        {
            audio.setSize (2, insertBlock);
            audio.clear();
            midi.clear();
            AudioRenderContext rc { playHead, { streamTime, streamTime + insertBlock / 44100.0 }, &audio, 0, insertBlock, &midi };
            node.renderOver (rc);
        }

        PlayHead playHead;
        double streamTime = 1.0;
        juce::ReferenceCountedArray<AudioFilter> inserts;
    };
}

TEST_F (InsertFilterTest, ANewInsertNamesNoDevicesAndSilencesItsChain)
{
    auto& f = makeInsert ({}, {});
    EXPECT_EQ (f.getSendDeviceType(), InsertFilter::DeviceType::none);
    EXPECT_EQ (f.getReturnDeviceType(), InsertFilter::DeviceType::none);
    EXPECT_EQ (f.getName(), TRANS("Insert Plugin"));
    EXPECT_EQ (f.getLatencySeconds(), 0.0);
    EXPECT_TRUE (f.needsWholeBlocks());
    EXPECT_FALSE (f.canBeAddedToClip());

    juce::AudioBuffer<float> audio;
    MidiMessageArray midi;
    runChain (f, audio, midi);
    EXPECT_EQ (audio.getMagnitude (0, insertBlock), 0.0f);
    EXPECT_TRUE (midi.isEmpty());
}

TEST_F (InsertFilterTest, TheLatencyIsTheUsersAndStaysWithThePlugin)
{
    auto& f = makeInsert ({}, {}, 12.5);
    EXPECT_DOUBLE_EQ (f.getLatencySeconds(), 0.0125);
    EXPECT_EQ (f.getLatencySamples(), juce::roundToInt (0.0125 * 44100.0));

    juce::ValueTree other (ModelIds::FILTER);
    other.setProperty (ModelIds::name, "Tape echo", nullptr);
    other.setProperty (ModelIds::outputDevice, "Out 7", nullptr);
    other.setProperty (ModelIds::manualAdjustMs, 40.0, nullptr);
    f.restorePluginStateFromValueTree (other);

    EXPECT_EQ (f.getName(), "Tape echo");
    EXPECT_EQ (f.outputDevice.get(), "Out 7");
    EXPECT_EQ (f.manualAdjustMs.get(), 12.5);
}

TEST_F (InsertFilterTest, DeviceKindsComeFromTheEnabledDevicesOfTheirNames)
{
    ports.outputs = { "Synth A" };
    ports.inputs = { "Keys" };
    auto& dm = startDevices (false);
    dm.midiOutputs[0]->setEnabled (true);
    dm.midiInputs[0]->setEnabled (true);
    ASSERT_FALSE (dm.waveOutputs.isEmpty());
    ASSERT_FALSE (dm.waveInputs.isEmpty());
    const auto waveOut = dm.waveOutputs[0]->getName(), waveIn = dm.waveInputs[0]->getName();

    using T = InsertFilter::DeviceType;
    struct Case { juce::String out, in; T send, ret; };
    const Case cases[] = {
        { waveOut,   waveIn,  T::audio, T::audio },
        { "Synth A", "Keys",  T::midi,  T::midi },
        { waveOut,   "Keys",  T::audio, T::midi },
        { "nowhere", waveIn,  T::none,  T::audio },
        { waveIn,    waveOut, T::none,  T::none },    // an input is no send device, nor an output a return
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.out + " / " + c.in);
        auto& f = makeInsert (c.out, c.in);
        EXPECT_EQ (f.getSendDeviceType(), c.send);
        EXPECT_EQ (f.getReturnDeviceType(), c.ret);
    }

    // Only the send device's graph gets a node; renaming the device away leaves none.
    auto& f = makeInsert (waveOut, {});
    std::unique_ptr<AudioNode> node (f.createSendAudioNode (*dm.waveOutputs[0]));
    EXPECT_NE (node, nullptr);
    EXPECT_EQ (std::unique_ptr<AudioNode> (f.createSendAudioNode (*dm.midiOutputs[0])), nullptr);

    f.state.setProperty (ModelIds::outputDevice, "Out that was renamed", nullptr);
    EXPECT_EQ (f.getSendDeviceType(), T::none);

    for (auto* d : dm.waveOutputs)
        EXPECT_EQ (std::unique_ptr<AudioNode> (f.createSendAudioNode (*d)), nullptr);

    // A disabled MIDI output is not offered.
    dm.midiOutputs[0]->setEnabled (false);
    juce::StringArray names, shown;
    juce::BigInteger audio, midi;
    InsertFilter::getOutputDeviceChoices (names, shown, audio, midi);
    EXPECT_FALSE (names.contains ("Synth A"));
    EXPECT_TRUE (audio[names.indexOf (waveOut)]);
}

TEST_F (InsertFilterTest, ASendDeviceThatIsNotThereIsReportedOncePerName)
{
    auto& dm = startDevices (false);
    ASSERT_FALSE (dm.waveOutputs.isEmpty());
    auto& errors = TestCallouts::get().bubbleErrors;
    errors.clear();

    // No device chosen yet: the user knows the chain is silent, nothing is said.
    makeInsert ({}, {});
    EXPECT_TRUE (errors.isEmpty());

    // A named device that is not there is reported with its name, once per name.
    auto& f = makeInsert ("Gone Out", {});
    ASSERT_EQ (errors.size(), 1);
    EXPECT_TRUE (errors[0].contains ("\"Gone Out\"")) << errors[0];

    AudioNodePrepareInfo info;
    info.sampleRate = 44100.0;
    info.blockSizeSamples = insertBlock;
    f.baseClassDeinitialise();
    f.baseClassInitialise (info);
    EXPECT_EQ (errors.size(), 1);

    // Once the device is found, silence is over; a later loss is news again.
    f.state.setProperty (ModelIds::outputDevice, dm.waveOutputs[0]->getName(), nullptr);
    f.baseClassDeinitialise();
    f.baseClassInitialise (info);
    EXPECT_EQ (errors.size(), 1);

    f.state.setProperty (ModelIds::outputDevice, "Gone Out", nullptr);
    f.baseClassDeinitialise();
    f.baseClassInitialise (info);
    EXPECT_EQ (errors.size(), 2);
}

TEST_F (InsertFilterTest, TheSendNodePlaysTheChainsBlockIntoItsDevice)
{
    ports.outputs = { "Synth A" };
    auto& dm = startDevices (false);
    dm.midiOutputs[0]->setEnabled (true);

    // One block of the chain through an insert sending to a device, and what the
    // device's node then plays; the chain itself is left silent either way.
    auto sendThrough = [&] (OutputDevice& device, bool chainTwice, juce::AudioBuffer<float>& played, MidiMessageArray& playedMidi)
    {
        auto& f = makeInsert (device.getName(), {});
        std::unique_ptr<AudioNode> node (f.createSendAudioNode (device));
        ASSERT_NE (node, nullptr);

        juce::AudioBuffer<float> chain;
        MidiMessageArray chainMidi;
        runChain (f, chain, chainMidi);
        EXPECT_EQ (chain.getMagnitude (0, insertBlock), 0.0f);
        EXPECT_TRUE (chainMidi.isEmpty());

        // The chain reaching the insert again in the same block sends nothing more.
        if (chainTwice)
            f.applyToBuffer ({ playHead, { streamTime, streamTime + insertBlock / 44100.0 }, &chain, 0, insertBlock, &chainMidi });

        playSendNode (*node, played, playedMidi);
    };

    // Audio: the chain's block reaches the device.
    juce::AudioBuffer<float> played;
    MidiMessageArray playedMidi;
    sendThrough (*dm.waveOutputs[0], true, played, playedMidi);
    EXPECT_FLOAT_EQ (played.getSample (0, 100), 0.1f);
    EXPECT_FLOAT_EQ (played.getSample (1, 100), 0.2f);
    EXPECT_TRUE (playedMidi.isEmpty());

    // MIDI: the messages move to the MIDI device with their times; no audio goes.
    sendThrough (*dm.midiOutputs[0], false, played, playedMidi);
    ASSERT_EQ (playedMidi.size(), 2);
    EXPECT_TRUE (playedMidi[0].isNoteOn());
    EXPECT_EQ (playedMidi[0].getTimeStamp(), 3.0);
    EXPECT_TRUE (playedMidi[1].isNoteOff());
    EXPECT_EQ (playedMidi[1].getTimeStamp(), 200.0);
    EXPECT_EQ (played.getMagnitude (0, insertBlock), 0.0f);
}
