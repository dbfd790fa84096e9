#pragma once

// Shared by the playback context, transport and audio callback tests: a device manager
// over fake audio devices and fake MIDI ports, an edit whose tracks play small test
// nodes, and nodes whose output is known exactly.

#include "quorvelle_DeviceTestHelpers.h"
#include "quorvelle_FakeAudioDevice.h"
#include "quorvelle_JackServer.h"
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_LeafAudioNode.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <atomic>

namespace quorvelle_test
{
using namespace quorvelle_engine;

/** A leaf that writes a constant into every channel it renders (channel c gets
    values[c], the last value for further channels), and optionally throws.

    It also watches its own lifetime: being deleted while a block renders it is
    counted in deletedWhileRendering, which must stay 0.
*/
class ConstantNode : public LeafAudioNode
{
public:
    explicit ConstantNode (std::vector<float> channelValues, bool midi = false)
        : values (std::move (channelValues)), producesMidi (midi) { ++numAlive; }

    ~ConstantNode() override
    {
        if (rendering.load())
            ++deletedWhileRendering;

        --numAlive;
    }

    void getAudioNodeProperties (AudioNodeProperties& p) override
    {
        p.hasAudio = ! values.empty();
        p.hasMidi = producesMidi;
        p.numberOfChannels = (int) values.size();
    }

    void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override   {}
    bool pruneInputs (bool keepAudio, bool keepMidi) override             { return (keepAudio && ! values.empty()) || (keepMidi && producesMidi); }

    void renderAdding (const AudioRenderContext& rc) override
    {
        rendering = true;
        ++numRenders;

        if (shouldThrow.load())
        {
            rendering = false;
            throw std::runtime_error ("the test node failed");
        }

        if (rc.audioBuffer != nullptr && ! values.empty())
            for (int c = 0; c < rc.audioBuffer->getNumChannels(); ++c)
            {
                const float v = values[(size_t) std::min (c, (int) values.size() - 1)];
                auto* d = rc.audioBuffer->getWritePointer (c, rc.startSample);

                for (int i = 0; i < rc.numSamples; ++i)
                    d[i] += v;
            }

        if (producesMidi && rc.midiBuffer != nullptr)
            rc.midiBuffer->add (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).withTimeStamp (rc.midiTimeOffset));

        if (renderDelayMicroseconds > 0)
        {
            const auto until = juce::Time::getHighResolutionTicks()
                                 + juce::Time::secondsToHighResolutionTicks (renderDelayMicroseconds * 1.0e-6);

            while (juce::Time::getHighResolutionTicks() < until) {}
        }

        rendering = false;
    }

    std::vector<float> values;
    bool producesMidi;
    std::atomic<bool> shouldThrow { false }, rendering { false };
    std::atomic<int> numRenders { 0 };
    int renderDelayMicroseconds = 0;

    static inline std::atomic<int> numAlive { 0 }, deletedWhileRendering { 0 };
};

/** Finds every node of a type in a graph. */
template <typename NodeType>
juce::Array<NodeType*> findNodes (AudioNode* root)
{
    struct Finder : public AudioNode::Visitor
    {
        void visit (AudioNode& n) override
        {
            if (auto* t = dynamic_cast<NodeType*> (&n))
                found.add (t);
        }

        juce::Array<NodeType*> found;
    };

    Finder f;

    if (root != nullptr)
        root->visitNodes (f);

    return f.found;
}

//==============================================================================
/** An edit over a device manager with a fake audio device ("Out 1", "Out 2", 44100 Hz)
    and, when asked, fake MIDI outputs. Each audio track plays the node that
    makeTrackNode gives it.
*/
struct PlaybackTest  : public EditTest
{
    void SetUp() override
    {
        EditTest::SetUp();
        UserSettings::getInstance().setValue ("countInMode", 0);
        engineSources = PlaybackGraphSources::get();
    }

    void TearDown() override
    {
        // The engine's own builders again, for the tests that follow in this process.
        PlaybackGraphSources::get() = engineSources;
        edit.reset();
        manager.reset();
        EditTest::TearDown();
    }

    /** Starts the device layer. With runCallbacks the fake device renders blocks on a
        thread of its own; otherwise the tests drive blocks by hand.
    */
    DeviceManager& startDevices (bool runCallbacks, int blockSize = 512)
    {
        fake->runCallbacks = runCallbacks;
        fake->defaultBufferSize = blockSize;
        manager = std::make_unique<DeviceManager>();
        manager->deviceManager.addAudioDeviceType (std::make_unique<FakeAudioIODeviceType> (fake));
        manager->initialise();

        if (! runCallbacks)
            manager->deviceManager.removeAudioCallback (manager.get());

        return *manager;
    }

    /** Routes every audio track of the edit to the default audio output and lets each
        play the node that the function makes.
    */
    void playTracksThrough (std::function<AudioNode* (AudioTrack&)> makeTrackNode)
    {
        for (auto* t : edit->getTracksOfType<AudioTrack>())
            t->getOutput().setOutputToDefaultDevice (false);

        PlaybackGraphSources::get().createAudioTrackNode = [makeTrackNode] (AudioTrack& t, const AudioNodeBuildParams&)
        {
            return makeTrackNode (t);
        };
    }

    TransportControl& transport()   { return edit->getTransportControl(); }

    /** Renders one block into the given channels the way the callback does. */
    void renderBlock (std::vector<std::vector<float>>& channels, int numSamples)
    {
        std::vector<float*> outs;

        for (auto& c : channels)
        {
            c.assign ((size_t) numSamples, 0.0f);
            outs.push_back (c.data());
        }

        manager->currentLoad = 0.0;
        manager->audioDeviceIOCallback (nullptr, 0, outs.data(), (int) outs.size(), numSamples);
    }

    PlaybackGraphSources engineSources;
    std::shared_ptr<FakeAudioDeviceSetup> fake = std::make_shared<FakeAudioDeviceSetup>();
    FakeMidiPorts ports;
    std::unique_ptr<DeviceManager> manager;
};

//==============================================================================
/** A PlaybackTest with a private JACK server that the test starts. The server is the
    fixture's, so it outlives the test body and TearDown: the device manager, with the
    JACK audio device and the JACK MIDI ports it opened, is deleted while the server
    still runs, also when an assertion leaves the body early. A JACK client whose
    server has gone may still call back into a device that is being deleted.
*/
struct JackPlaybackTest  : public PlaybackTest
{
    void TearDown() override
    {
        PlaybackTest::TearDown();
        server.stop();
    }

    JackServer server;
};

} // namespace quorvelle_test
