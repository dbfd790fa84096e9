// The audio callback's cost while an edit of 100 tracks plays: one call of the device
// manager's callback per 128-sample block at 44.1 kHz, through the playback context,
// its graph and the wave output step. The "budget" counter is the share of a block's
// real-time budget (128 / 44100 s) that one callback takes.
//
// The tracks play whatever node the track graph gives them; until the track graph is
// registered, a stand-in node per track does a comparable light amount of work
// ("standInTracks" is then 1).

#include <benchmark/benchmark.h>
#include "quorvelle_TestSupport.h"
#include "quorvelle_FakeAudioDevice.h"
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNode.h>
#include <quorvelle_engine/playback/quorvelle_MixerThreadPool.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <cmath>

using namespace quorvelle_engine;

namespace
{
    /** A stereo sine with a slowly moving gain and pan: the per-sample work of a light
        track.
    */
    class StandInTrackNode : public AudioNode
    {
    public:
        explicit StandInTrackNode (int index) : frequency (80.0 + 5.0 * index) {}

        void getAudioNodeProperties (AudioNodeProperties& p) override   { p.hasAudio = true; p.numberOfChannels = 2; }
        void prepareAudioNodeToPlay (const AudioNodePrepareInfo& info) override
        {
            delta = juce::MathConstants<double>::twoPi * frequency / info.sampleRate;
        }
        bool pruneInputs (bool keepAudio, bool) override     { return keepAudio; }
        void releaseAudioNodeResources() override {}
        void visitNodes (Visitor& v) override                { v.visit (*this); }
        AudioFilter* getFilter() override                    { return nullptr; }

        void renderOver (const AudioRenderContext& rc) override
        {
            AudioRenderContext::clearAll (rc);
            renderAdding (rc);
        }

        void renderAdding (const AudioRenderContext& rc) override
        {
            auto* left = rc.audioBuffer->getWritePointer (0, rc.startSample);
            auto* right = rc.audioBuffer->getWritePointer (1, rc.startSample);

            for (int i = 0; i < rc.numSamples; ++i)
            {
                const float s = (float) std::sin (phase) * 0.01f;
                phase += delta;
                pan += 0.00001f * (0.5f - pan);
                left[i] += s * (1.0f - pan);
                right[i] += s * pan;
            }

            phase = std::fmod (phase, juce::MathConstants<double>::twoPi);
        }

    private:
        double frequency, delta = 0.0, phase = 0.0;
        float pan = 0.2f;
    };

    void playEdit (benchmark::State& state, int numCpus)
    {
        constexpr int numTracks = 100, blockSize = 128;
        constexpr double sampleRate = 44100.0;

        // Settings go to a file of the run's own, never to the user's.
        juce::TemporaryFile settings (".settings");
        GlobalFunctions::PropsFileHolder::getInstance().setFile (settings.getFile());
        quorvelle_test::TestCallouts::get().numCpus = numCpus;
        MultiCPU::updateNumCPUs();

        auto fake = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
        fake->defaultBufferSize = blockSize;
        fake->sampleRates = { sampleRate };

        {
            DeviceManager dm;
            dm.deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (fake));
            dm.initialise();
            dm.deviceManager.removeAudioCallback (&dm);   // blocks are driven by the benchmark

            auto edit = Edit::createNewEdit();
            edit->ensureNumberOfAudioTracks (numTracks);

            for (auto* t : edit->getTracksOfType<AudioTrack>())
                t->getOutput().setOutputToDefaultDevice (false);

            auto& sources = PlaybackGraphSources::get();
            const bool standIn = ! sources.createAudioTrackNode;

            if (standIn)
            {
                auto index = std::make_shared<int> (0);
                sources.createAudioTrackNode = [index] (AudioTrack&, const AudioNodeBuildParams&) -> AudioNode*
                {
                    return new StandInTrackNode ((*index)++);
                };
            }

            auto& transport = edit->getTransportControl();
            transport.play (false);

            juce::AudioBuffer<float> outputs (2, blockSize);

            for (auto _ : state)
            {
                dm.currentLoad = 0.0;   // no guard against overload: every block is rendered
                dm.audioDeviceIOCallback (nullptr, 0, outputs.getArrayOfWritePointers(), 2, blockSize);
                benchmark::DoNotOptimize (outputs.getReadPointer (0)[0]);
            }

            state.counters["budget"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
            state.counters["tracks"] = (double) edit->getTracksOfType<AudioTrack>().size();
            state.counters["threads"] = numCpus;
            state.counters["standInTracks"] = standIn ? 1 : 0;

            if (! transport.playing)
                state.SkipWithError ("the edit did not play");

            transport.stop (false, true, false, false);
            edit.reset();

            if (standIn)
                sources.createAudioTrackNode = nullptr;
        }

        quorvelle_test::TestCallouts::get().numCpus = 1;
        MultiCPU::updateNumCPUs();
    }

    void BM_AudioCallback100Tracks (benchmark::State& state)
    {
        const int requested = (int) state.range (0);
        playEdit (state, requested > 0 ? requested : juce::SystemStats::getNumCpus());
    }
}

// 1 thread, and 0 = every processor of the machine.
BENCHMARK (BM_AudioCallback100Tracks)->Arg (1)->Arg (0)->UseRealTime()->Unit (benchmark::kMicrosecond);
