// The playback context: its device instances, the graph of each output device, the
// wave output step of the audio callback and rebuilding the graph while blocks render.

#include "quorvelle_PlaybackContextTestHelpers.h"
#include "quorvelle_PluginTestFilters.h"
#include <quorvelle_engine/playback/audionodes/quorvelle_ClickNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_FadeInOutAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_MixerAudioNode.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>

#include <cmath>
#include <limits>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // The instance keeps ownership. The pointer is null once the graph is cleared and must be
    // fetched again after each rebuild, which replaces the nodes.
    AudioNode* rootOf (OutputDeviceInstance& i)   { return i.rootNode.get(); }
}

TEST_F (PlaybackTest, ContextHasOneInstancePerEnabledOutputAndRegistersItself)
{
    // Named before startDevices, so that the manager it returns already lists both synths when
    // their flags are set.
    ports.outputs = { "Synth A", "Synth B" };
    auto& dm = startDevices (false);
    dm.midiOutputs[0]->setEnabled (true);
    dm.midiOutputs[1]->setEnabled (false);

    EditPlaybackContext context (edit->getViewState());
    // The instances are made by the constructor from the devices enabled at that moment, so Synth
    // B gets none. The graph is a separate step, which is why nodesAllocated is still false below.
    EXPECT_EQ (context.waveOutputs.size(), 1);
    ASSERT_EQ (context.midiOutputs.size(), 1);
    EXPECT_EQ (&context.midiOutputs[0]->owner, dm.midiOutputs[0]);
    EXPECT_EQ (context.midiDispatcher.devices.size(), 1);
    EXPECT_TRUE (dm.activeContexts.contains (&context));
    EXPECT_FALSE (context.nodesAllocated);
}

TEST_F (PlaybackTest, AnEditMadeForRenderingIsNeverRegistered)
{
    auto& dm = startDevices (false);
    auto renderEdit = Edit::createNewEdit ({}, Edit::roleNotLiveEdit);

    // The constructor is the same as for a live edit. The role given when the edit was created is
    // what keeps the context out of activeContexts.
    EditPlaybackContext context (renderEdit->getViewState());
    EXPECT_FALSE (dm.activeContexts.contains (&context));
}

TEST_F (PlaybackTest, TracksJoinTheGraphOfTheDeviceTheirOutputNames)
{
    startDevices (false);
    edit->ensureNumberOfAudioTracks (3);
    auto tracks = edit->getTracksOfType<AudioTrack>();
    ASSERT_EQ (tracks.size(), 3);

    // The factory hands over a bare new node and the graph that takes it deletes it, as the count
    // of live nodes at the end of the test confirms.
    playTracksThrough ([] (AudioTrack&) { return new ConstantNode ({ 0.1f }); });
    tracks[1]->process = false;                              // not processed: left out
    tracks[2]->getOutput().setOutputFromName ("nowhere");    // no such device

    EditPlaybackContext context (edit->getViewState());
    context.createAudioNodes (false, 0.0);
    ASSERT_EQ (context.waveOutputs.size(), 1);

    // Of three tracks only the first is left: the second is not processed and the third names a
    // device that does not exist. Such a track is skipped without an error.
    EXPECT_EQ (findNodes<ConstantNode> (rootOf (*context.waveOutputs[0])).size(), 1);
    EXPECT_TRUE (context.nodesAllocated);

    context.clearNodes();
    EXPECT_EQ (rootOf (*context.waveOutputs[0]), nullptr);
    EXPECT_FALSE (context.nodesAllocated);
    EXPECT_EQ (ConstantNode::numAlive.load(), 0);
}

TEST_F (PlaybackTest, ATrackThatFeedsAnotherHasNoDeviceAndASubmixPlaysToTheDevicesOfItsTracks)
{
    startDevices (false);
    edit->ensureNumberOfAudioTracks (2);
    auto tracks = edit->getTracksOfType<AudioTrack>();
    ASSERT_EQ (tracks.size(), 2);
    auto* folder = edit->insertNewFolderTrack ({}, nullptr, false);
    ASSERT_NE (folder, nullptr);
    // With a filter in its own list the folder reports itself as a submix, so its tracks play
    // through it and not straight to a device.
    ASSERT_NE (folder->getFilterList()->insertFilter (VolumeAndPanFilter::create(), -1), nullptr);
    ASSERT_TRUE (folder->isSubmixFolder());
    auto* inFolder = edit->insertNewAudioTrack (TrackPlacement (folder->itemID, {}), nullptr);
    ASSERT_NE (inFolder, nullptr);
    ASSERT_EQ (edit->getTracksOfType<AudioTrack>().size(), 3);
    // Records which tracks the build asks a node for. The number of nodes alone would not tell the
    // second track from the first.
    juce::Array<AudioTrack*> trackNodes;
    playTracksThrough ([&] (AudioTrack& t) { trackNodes.add (&t); return new ConstantNode ({ 0.1f }); });
    tracks[0]->getOutput().setOutputToTrack (tracks[1]);

    int folderNodes = 0;
    // Counts the folder's node separately, so that it cannot be mistaken for one of a track inside
    // it.
    PlaybackGraphSources::get().createFolderTrackNode = [&] (FolderTrack&, const AudioNodeBuildParams&)
    {
        ++folderNodes;
        return new ConstantNode ({ 0.2f });
    };

    // The first track plays through the second, the folder's track through the folder.
    EditPlaybackContext context (edit->getViewState());
    context.createAudioNodes (false, 0.0);
    ASSERT_EQ (context.waveOutputs.size(), 1);
    EXPECT_EQ (trackNodes, juce::Array<AudioTrack*> ({ tracks[1] }));
    EXPECT_EQ (folderNodes, 1);
    // One node for the second track and one for the folder. The first track and the track in the
    // folder get none of their own at this level, or their sound would reach the device twice.
    EXPECT_EQ (findNodes<ConstantNode> (rootOf (*context.waveOutputs[0])).size(), 2);

    // A folder whose tracks reach no device plays nowhere.
    context.clearNodes();
    // Only the list is emptied. folderNodes keeps its 1, so an unchanged count after the next
    // build means that the folder was not asked for a node again.
    trackNodes.clear();
    inFolder->getOutput().setOutputFromName ("nowhere");
    context.createAudioNodes (false, 0.0);
    EXPECT_EQ (trackNodes, juce::Array<AudioTrack*> ({ tracks[1] }));
    EXPECT_EQ (folderNodes, 1);
}

TEST_F (PlaybackTest, InsertSendsReplaceTheMasterChainOfTheirDevice)
{
    startDevices (false);
    playTracksThrough ([] (AudioTrack&) { return new ConstantNode ({ 0.1f }); });

    int masterChains = 0, wrapped = 0;
    // Stands in for the master chain and returns the chain untouched, so the counter shows only
    // whether the step was run.
    PlaybackGraphSources::get().applyMasterChain = [&] (Edit&, AudioNode* chain, bool, bool) { ++masterChains; return chain; };
    // A fade-in of 2 s makes the build add a fade node, which serves below as a sign that the
    // master section was applied.
    edit->state.getChildWithName (ModelIds::MASTERVOLUME).setProperty (ModelIds::fadeIn, 2.0, nullptr);

    EditPlaybackContext context (edit->getViewState());
    context.nodeWrapper = [&] (AudioNode* n) { ++wrapped; return n; };

    context.createAudioNodes (false, 0.0);
    EXPECT_EQ (masterChains, 1);
    EXPECT_EQ (wrapped, 1);
    EXPECT_EQ (findNodes<FadeInOutAudioNode> (rootOf (*context.waveOutputs[0])).size(), 1);

    // Nodes added to the array pass to the graph, like those of the track factory.
    PlaybackGraphSources::get().createInsertSendNodes = [] (Edit&, OutputDevice&, juce::Array<AudioNode*>& sends)
    {
        sends.add (new ConstantNode ({ 0.2f }));
    };

    // The second build on the same context replaces the first graph. With sends present the root
    // is a mixer of the track's node and the send's node, and the fade, the master chain and the
    // wrapper are all left out: both counters stay at 1.
    context.createAudioNodes (false, 0.0);
    auto* root = rootOf (*context.waveOutputs[0]);
    EXPECT_NE (dynamic_cast<MixerAudioNode*> (root), nullptr);
    EXPECT_EQ (findNodes<ConstantNode> (root).size(), 2);
    EXPECT_TRUE (findNodes<FadeInOutAudioNode> (root).isEmpty());
    EXPECT_EQ (masterChains, 1);
    EXPECT_EQ (wrapped, 1);
}

TEST_F (PlaybackTest, AnEmptyWrapperLeavesTheChainAsItIs)
{
    startDevices (false);
    playTracksThrough ([] (AudioTrack&) { return new ConstantNode ({ 0.1f }); });

    EditPlaybackContext context (edit->getViewState());
    // Calling an empty std::function throws, so the build must test the wrapper before it uses it
    // and otherwise pass the chain on.
    context.nodeWrapper = nullptr;
    context.createAudioNodes (false, 0.0);
    EXPECT_EQ (findNodes<ConstantNode> (rootOf (*context.waveOutputs[0])).size(), 1);
}

TEST_F (PlaybackTest, TheClickJoinsTheGraphWhenItIsActiveOrCountingIn)
{
    startDevices (false);

    // The click is expected when active && (! onlyRecording || recording), or when a recording
    // runs with a count-in mode other than 0. The fifth case has the click switched off and still
    // gets one, for the count-in alone.
    struct Case { bool active, onlyRecording, recording; int countInMode; bool expectClick; };
    const Case cases[] = {
        { false, false, false, 0, false },
        { true,  false, false, 0, true  },
        { true,  true,  false, 0, false },   // only while recording
        { true,  true,  true,  0, true  },
        { false, false, true,  1, true  },   // the count-in of a recording
        { false, false, true,  0, false },
    };

    // One context serves all the cases: each createAudioNodes call reads the settings afresh, so
    // they have to be written before it.
    EditPlaybackContext context (edit->getViewState());

    for (auto& c : cases)
    {
        auto click = edit->state.getChildWithName (ModelIds::CLICKTRACK);
        click.setProperty (ModelIds::active, c.active, nullptr);
        click.setProperty (ModelIds::onlyRecording, c.onlyRecording, nullptr);
        transport().recording = c.recording;
        // The user settings are a shared instance and keep the value after this test. The last
        // case leaves it at 0.
        UserSettings::getInstance().setValue ("countInMode", c.countInMode);

        context.createAudioNodes (false, 0.0);
        const auto clicks = findNodes<ClickNode> (rootOf (*context.waveOutputs[0]));
        EXPECT_EQ (clicks.size(), c.expectClick ? 1 : 0)
            << "active " << c.active << ", only recording " << c.onlyRecording << ", recording " << c.recording;
    }

    // The last case leaves the flag set although nothing is being recorded, so it is put back
    // before the context and the fixture are torn down.
    transport().recording = false;
}

TEST_F (PlaybackTest, ReleasingAndRebuildingTheDevicesRebuildsABuiltGraph)
{
    startDevices (false);
    playTracksThrough ([] (AudioTrack&) { return new ConstantNode ({ 0.1f }); });

    EditPlaybackContext context (edit->getViewState());
    context.createAudioNodes (false, 0.0);

    // Releasing destroys the instances together with their graphs, so for a while nodesAllocated
    // is true with no nodes behind it.
    context.releaseDeviceList();
    EXPECT_TRUE (context.waveOutputs.isEmpty());
    EXPECT_TRUE (context.nodesAllocated);   // remembered for the rebuild

    // The new instance gets its graph from this call alone, without another createAudioNodes,
    // because nodesAllocated was still true.
    context.rebuildDeviceList();
    ASSERT_EQ (context.waveOutputs.size(), 1);
    EXPECT_EQ (findNodes<ConstantNode> (rootOf (*context.waveOutputs[0])).size(), 1);
}

//==============================================================================
namespace
{
    /** The master volume and pan set through their parameters, the volume in decibels by
        the fader law: position = exp ((dB - 6) / 20).
    */
    void setMasterVolumeAndPan (Edit& e, double dB, float pan)
    {
        // A failed ASSERT in a helper returns from the helper only: the failure is recorded, but
        // the calling test goes on.
        auto* master = dynamic_cast<VolumeAndPanFilter*> (e.getMasterVolumeFilter());
        ASSERT_NE (master, nullptr);
        // The fader position for 0 dB is exp (-0.3), about 0.741, and for -6 dB exp (-0.6), about
        // 0.549. The top position of 1 stands for +6 dB.
        master->volumeParameter->setParameter ((float) std::exp ((dB - 6.0) * 0.05), false);
        master->panParameter->setParameter (pan, false);
    }
}

TEST_F (PlaybackTest, TheDeviceHearsTheMixThroughTheMasterPluginsAndTheMasterVolumeAndPan)
{
    startDevices (false);
    edit->ensureNumberOfAudioTracks (1);
    // The channels differ, so swapped sides would show in the results.
    playTracksThrough ([] (AudioTrack&) { return new ConstantNode ({ 0.5f, 0.25f }); });

    const double minus6 = std::pow (10.0, -6.0 / 20.0);

    // The default pan law is linear: the left gain is g (1 - pan), the right g (1 + pan).
    enum Master { none, gainOfTwo, disabledGainOfTwo };
    struct Case { const char* what; double dB; float pan; Master plugin; double left, right; };
    // Worked through for "pan half right": the left is 0.5 * (1 - 0.5) = 0.25 and the right 0.25 *
    // (1 + 0.5) = 0.375, each times the -6 dB gain. Hard left doubles the left channel to 1.0, as
    // the linear law gives 1 - (-1) = 2. The plug-in's gain of 2 also doubles the mix, and when
    // disabled it passes the sound unchanged.
    const Case cases[] =
    {
        { "-6 dB halves the mix",         -6.0,  0.0f, none,              0.5 * minus6,          0.25 * minus6 },
        { "pan hard left at 0 dB",         0.0, -1.0f, none,              1.0,                   0.0 },
        { "pan half right at -6 dB",      -6.0,  0.5f, none,              0.25 * minus6,         0.375 * minus6 },
        { "a master plug-in",             -6.0,  0.0f, gainOfTwo,         minus6,                0.5 * minus6 },
        { "a disabled master plug-in",    -6.0,  0.0f, disabledGainOfTwo, 0.5 * minus6,          0.25 * minus6 },
    };

    for (auto& c : cases)
    {
        // The edit outlives the pass, so the plug-in of the previous case has to go or its gain
        // would be applied as well.
        edit->getMasterFilterList()->removeAllFilters();

        if (c.plugin != none)
        {
            auto* gain = insertTestFilter<TestGainFilter> (*edit->getMasterFilterList());
            ASSERT_NE (gain, nullptr);
            gain->gainParam->setParameter (2.0f, false);
            gain->setEnabled (c.plugin == gainOfTwo);
        }

        setMasterVolumeAndPan (*edit, c.dB, c.pan);

        // Made anew in each pass, after the plug-ins and the volume are set, and destroyed at its
        // end, so the contexts of two cases never render together.
        EditPlaybackContext context (edit->getViewState());
        context.createAudioNodes (false, 0.0);
        context.prepareOutputDevices (0.0);

        // The second block: the first may still ramp from the gains of an earlier graph.
        std::vector<std::vector<float>> out (2);
        renderBlock (out, 512);
        renderBlock (out, 512);

        for (int i = 0; i < 512; ++i)
        {
            // Each sample is compared, so a gain that was still ramping would fail at some point
            // in the block.
            ASSERT_NEAR (out[0][(size_t) i], c.left, 1.0e-6) << c.what << ", sample " << i;
            ASSERT_NEAR (out[1][(size_t) i], c.right, 1.0e-6) << c.what << ", sample " << i;
        }
    }
}

TEST_F (PlaybackTest, OnlyTheFirstMasterPluginGetsTheAntiDenormalNoise)
{
    startDevices (false);
    edit->ensureNumberOfAudioTracks (1);
    playTracksThrough ([] (AudioTrack&) { return new ConstantNode ({ 0.0f, 0.0f }); });

    auto& list = *edit->getMasterFilterList();
    auto* first = insertTestFilter<TestGainFilter> (list);
    auto* second = insertTestFilter<TestGainFilter> (list);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    // Room for one sample on each of two channels, made before any block is rendered.
    first->captured.setSize (2, 1);
    second->captured.setSize (2, 1);
    setMasterVolumeAndPan (*edit, 0.0, 0.0f);

    EditPlaybackContext context (edit->getViewState());
    // The input is pure silence, so whatever the plug-ins capture was added by the graph built
    // here.
    context.createAudioNodes (true, 0.0);
    context.prepareOutputDevices (0.0);

    std::vector<std::vector<float>> out (2);
    renderBlock (out, 512);

    // Silence plus the guard of 4.5e-8 reaches the first plug-in and passes the second
    // (gain 1) and the master volume at 0 dB without another guard.
    EXPECT_FLOAT_EQ (first->captured.getSample (0, 0), 4.5e-8f);
    // A second guard in front of this plug-in would have doubled the value to 9e-8.
    EXPECT_FLOAT_EQ (second->captured.getSample (0, 0), 4.5e-8f);
    EXPECT_NEAR (out[1][100], 4.5e-8f, 1.0e-14f);
}

TEST_F (PlaybackTest, AMidiDeviceGetsTheMasterVolumeButNotTheMasterPlugins)
{
    ports.outputs = { "Synth A" };
    auto& dm = startDevices (false);
    dm.midiOutputs[0]->setEnabled (true);
    edit->ensureNumberOfAudioTracks (2);
    auto tracks = edit->getTracksOfType<AudioTrack>();

    playTracksThrough ([] (AudioTrack&) { return new ConstantNode ({ 0.5f }, true); });
    // Only the second track goes to the synth. The first keeps its default output, so both devices
    // have a graph to compare.
    tracks[1]->getOutput().setOutputFromName (dm.midiOutputs[0]->getName());

    auto* gain = insertTestFilter<TestGainFilter> (*edit->getMasterFilterList());
    ASSERT_NE (gain, nullptr);

    EditPlaybackContext context (edit->getViewState());
    context.createAudioNodes (false, 0.0);
    ASSERT_EQ (context.midiOutputs.size(), 1);
    ASSERT_EQ (context.waveOutputs.size(), 1);

    // Lists the filters of one device's graph in the order findNodes meets them, starting at the
    // root.
    auto filtersIn = [] (OutputDeviceInstance& i)
    {
        juce::Array<AudioFilter*> filters;

        for (auto* n : findNodes<FilterAudioNode> (rootOf (i)))
            filters.add (n->getFilter());

        return filters;
    };

    const auto midi = filtersIn (*context.midiOutputs[0]);
    const auto wave = filtersIn (*context.waveOutputs[0]);
    EXPECT_EQ (midi, juce::Array<AudioFilter*> ({ edit->getMasterVolumeFilter() }));
    // The volume comes first because it is nearest to the device: the plug-in feeds it and so
    // works on the mix before the master volume does.
    EXPECT_EQ (wave, juce::Array<AudioFilter*> ({ edit->getMasterVolumeFilter(), gain }));
}

TEST_F (PlaybackTest, ClearingTheGraphEndsTheHeldNotesLastAndDropsWhatItHadQueued)
{
    // Messages the graph rendered ahead, queued for their time, never go out after the
    // note-offs that clearing the graph sends: a note-on among them would sound on with
    // nothing to end it.
    ports.outputs = { "Synth A" };
    auto& dm = startDevices (false);
    auto* synth = dm.midiOutputs[0];
    synth->setEnabled (true);
    // Without controller messages, ending the held note sends exactly two messages, which the
    // count below relies on.
    synth->sendControllerOffMessages = false;

    EditPlaybackContext context (edit->getViewState());
    ASSERT_EQ (context.midiOutputs.size(), 1);
    auto& dispatcher = context.midiDispatcher;
    double hostMs = 1000.0;
    dispatcher.getHostTimeMs = [&hostMs] { return hostMs; };
    dispatcher.stopTimer();   // ticks are driven by hand below
    context.prepareOutputDevices (0.0);

    // Sent straight to the device and not through the queue, so the device itself knows that note
    // 60 is sounding and has to be ended.
    synth->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));
    auto at = [&] (juce::MidiMessage m, double ahead) { m.setTimeStamp (dispatcher.lastPosition + ahead); return m; };
    // Both are still ahead of the clock, by 50 and 100 ms, when the graph is cleared. The note-off
    // for 60 is dropped too, so the one that goes out must come from silencing the device.
    dispatcher.addMessages (*context.midiOutputs[0], { at (juce::MidiMessage::noteOff (1, 60), 0.05),
                                                       at (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90), 0.1) });
    // Forgets the note-on just sent, so that only what clearing the graph causes is counted.
    ports.sent.clear();

    context.clearNodes();
    hostMs += 500.0;   // both would be due now
    dispatcher.hiResTimerCallback();

    // The held note's note-off and all-notes-off, and nothing after them.
    const auto sent = ports.sentTo (0);
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_TRUE (sent[0].isNoteOff() && sent[0].getNoteNumber() == 60);
    EXPECT_TRUE (sent[1].isAllNotesOff());
    EXPECT_TRUE (dispatcher.devices[0]->messages.isEmpty());
}

//==============================================================================
namespace
{
    /** Two mono outputs, "Output 1" on channel 0 and "Output 2" on channel 1, each
        playing its own node.
    */
    struct WaveOutputStepTest  : public PlaybackTest
    {
        // The order matters: the stereo pair is split and both channels are enabled before the
        // device list is rebuilt, and the outputs are enabled before the context is made, since it
        // creates instances for enabled outputs only.
        void SetUp() override
        {
            PlaybackTest::SetUp();
            startDevices (false, 64);
            manager->setWaveOutChannelsStereo (0, false);
            manager->outEnabled.setRange (0, 2, true);
            manager->rebuildWaveDeviceList();
            // The blocks of these tests come from renderBlock, so the manager is taken off the
            // device's callback list and nothing else advances the stream time between them.
            manager->deviceManager.removeAudioCallback (manager.get());
            ASSERT_EQ (manager->waveOutputs.size(), 2);

            for (auto* d : manager->waveOutputs)
                d->setEnabledFlagOnly (true);

            context = std::make_unique<EditPlaybackContext> (edit->getViewState());
            ASSERT_EQ (context->waveOutputs.size(), 2);
            context->prepareOutputDevices (0.0);
        }

        void TearDown() override
        {
            // The context refers to the edit and to the manager's devices, so it goes before the
            // base class takes those down.
            context.reset();
            PlaybackTest::TearDown();
        }

        // The instance owns the node. The returned pointer is good until the next install on the
        // same output or the end of the context.
        ConstantNode* install (int output, std::vector<float> values)
        {
            auto* n = new ConstantNode (std::move (values));
            context->waveOutputs[output]->replaceRootNode (std::unique_ptr<AudioNode> (n));
            return n;
        }

        std::unique_ptr<EditPlaybackContext> context;
        // Two empty channels: an int does not convert to a vector of floats, so the braces select
        // the constructor that takes a size.
        std::vector<std::vector<float>> channels { 2 };
    };
}

TEST_F (WaveOutputStepTest, AMonoOutputTakesTheMeanOfTwoChannelsOrTheOtherOneWhenReversed)
{
    // Two channels into one output are averaged, not added: 0.1 + 0.3 = 0.4. Reversed, the output
    // plays the second channel alone at full level, 0.6.
    struct Case { bool reversed; float expected; };
    const Case cases[] = { { false, 0.5f * 0.2f + 0.5f * 0.6f }, { true, 0.6f } };

    for (auto& c : cases)
    {
        manager->waveOutputs[0]->reversed = c.reversed;
        install (0, { 0.2f, 0.6f });
        renderBlock (channels, 64);
        EXPECT_FLOAT_EQ (channels[0][10], c.expected) << "reversed " << c.reversed;
    }
}

TEST_F (WaveOutputStepTest, SamplesAreClampedToThreeAndNonNormalValuesNeverReachTheDevice)
{
    // The limit is 3 and not 1, so 2.5 passes unchanged. 1.0e-40 is below the smallest normal
    // float, about 1.2e-38, and becomes 0 just as NaN does.
    struct Case { float value, expected; };
    const Case cases[] = { { 5.0f, 3.0f }, { -7.5f, -3.0f }, { 2.5f, 2.5f },
                           { std::numeric_limits<float>::quiet_NaN(), 0.0f }, { 1.0e-40f, 0.0f } };

    manager->waveOutputs[0]->reversed = false;

    for (auto& c : cases)
    {
        install (0, { c.value });
        renderBlock (channels, 64);
        // An exact comparison: the limit, the zero and a value within range must all arrive
        // without rounding.
        EXPECT_EQ (channels[0][0], c.expected) << "rendered " << c.value;
    }
}

TEST_F (WaveOutputStepTest, AGraphThatThrowsSilencesOnlyItsOwnOutput)
{
    auto* failing = install (0, { 0.3f });
    install (1, { 0.4f });
    failing->shouldThrow = true;

    // The counter belongs to the manager, so the test measures its growth and not its value.
    const int before = manager->renderExceptions.load();

    for (int block = 0; block < 3; ++block)
    {
        renderBlock (channels, 64);
        EXPECT_EQ (channels[0][5], 0.0f);
        EXPECT_FLOAT_EQ (channels[1][5], 0.4f);
    }

    // One exception for each of the three blocks: the failing graph is tried again every time and
    // not taken out. The stream time still advances by full blocks, 3 * 64 / 44100, so the other
    // output keeps its timing.
    EXPECT_EQ (manager->renderExceptions.load() - before, 3);
    EXPECT_DOUBLE_EQ (manager->streamTime.load(), 3 * 64 / 44100.0);

    // The same node plays again in the next block, with no rebuild or reset in between.
    failing->shouldThrow = false;
    renderBlock (channels, 64);
    EXPECT_FLOAT_EQ (channels[0][5], 0.3f);
}

TEST_F (WaveOutputStepTest, ASuspendedEditOrOneBeingRenderedRendersNothingAndItsPlayHeadWaits)
{
    install (0, { 0.3f });
    // The play head has to be running, or it would stand still with or without the hold.
    context->playHead.play (0.0, 100.0, false);

    // Both holds share one signature, so a pointer to the setter lets the same steps run for each.
    // noexcept is part of that type.
    const struct { const char* hold; void (Edit::*set) (bool) noexcept; } holds[] =
    {
        { "suspended playback", &Edit::setPlaybackSuspended },
        { "the Render dialog's mark", &Edit::setBeingRendered },
    };

    for (auto& h : holds)
    {
        SCOPED_TRACE (h.hold);
        renderBlock (channels, 64);
        // Taken after a block that did render, so an exact match later means that the held block
        // did not touch the play head at all.
        const double streamBefore = context->playHead.currentStreamTime;

        ((*edit).*h.set) (true);
        renderBlock (channels, 64);
        EXPECT_EQ (channels[0][5], 0.0f);
        EXPECT_EQ (context->playHead.currentStreamTime, streamBefore);

        ((*edit).*h.set) (false);
        // Releasing the hold is enough for the installed graph to sound again.
        renderBlock (channels, 64);
        EXPECT_FLOAT_EQ (channels[0][5], 0.3f);
    }
}

TEST_F (WaveOutputStepTest, DitherAddsNoMoreThanTheLeastSignificantBit)
{
    // 2^-31 is about 4.7e-10, far below the spacing of floats near 0.25, about 3e-8. The tolerance
    // therefore has to allow for rounding more than for the noise.
    manager->waveOutputs[0]->dithering = true;
    install (0, { 0.25f });
    renderBlock (channels, 64);

    // 32-bit device: power 31, so the noise stays within 2^-31 and the error feedback
    // within a few of those.
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR (channels[0][(size_t) i], 0.25f, 1.0e-6f);
}

//==============================================================================
TEST_F (PlaybackTest, RebuildingWhilePlayingNeverSilencesABlockNorFreesAGraphInUse)
{
    startDevices (true, 128);
    // A static counter shared by all nodes, so an earlier test could have left a value in it.
    ConstantNode::deletedWhileRendering = 0;

    playTracksThrough ([] (AudioTrack&)
    {
        auto* n = new ConstantNode ({ 0.25f });
        n->renderDelayMicroseconds = 200;   // widens the window in which a swap could hurt
        return n;
    });

    // A new edit's master volume is at -3 dB: at 0 dB every block carries the full 0.25.
    setMasterVolumeAndPan (*edit, 0.0, 0.0f);

    // Atomic because the audio callback writes them while the test reads them.
    std::atomic<int> blocks { 0 }, silentBlocks { 0 };
    // Wraps the real call so that each block can be inspected as soon as it has been rendered, on
    // the thread that rendered it.
    manager->seams.fillNextAudioBlock = [&] (EditPlaybackContext& c, double start, double end,
                                             float* const* outs, int numOuts, int numSamples)
    {
        c.fillNextAudioBlock (start, end, outs, numOuts, numSamples);

        // Blocks rendered while the play head is stopped are not counted, as silence is expected
        // there.
        if (c.playHead.speed != 0.0)
        {
            ++blocks;

            // One sample from the middle stands for the block: a block without a graph would give
            // 0, and 0.2 leaves some margin below the expected 0.25.
            if (std::abs (outs[0][numSamples / 2]) < 0.2f)
                ++silentBlocks;
        }
    };

    transport().play (false);
    ASSERT_TRUE (transport().playing);
    // Playback may start with silent blocks, so the test waits until more than five have been
    // rendered and then resets the count. From here on each silent block is put down to a rebuild.
    ASSERT_TRUE (pumpUntil ([&] { return blocks.load() > 5; }, 5000));
    silentBlocks = 0;

    for (int i = 0; i < 150; ++i)
    {
        // Forces a new graph on each pass while the callback may be inside the old one, which must
        // stay alive until that block is finished.
        transport().ensureContextAllocated (true);
        // The pauses add up to at least 150 ms, time for the more than 20 blocks required below.
        // At 44.1 kHz a block of 128 samples lasts about 2.9 ms.
        juce::Thread::sleep (1);
    }

    // Read before stop, so the number covers only blocks from the time of playing and rebuilding.
    const int rendered = blocks.load();
    transport().stop (false, false, false, false);

    EXPECT_GT (rendered, 20);
    EXPECT_EQ (silentBlocks.load(), 0);
    EXPECT_EQ (ConstantNode::deletedWhileRendering.load(), 0);
    EXPECT_EQ (manager->renderExceptions.load(), 0);
}
