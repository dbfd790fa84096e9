// The audio callback's cost while 16 tracks record: one call of the device manager's
// callback per 128-sample block at 44.1 kHz with 16 mono inputs, each armed on its own
// track, queueing every block for the recording thread. The "budget" counter is the share
// of a block's real-time budget (128 / 44100 s) that one callback takes; "dropped" counts
// the samples the recording queues had no room for (the loop runs faster than real time).

#include <benchmark/benchmark.h>
#include "quorvelle_TestSupport.h"
#include "quorvelle_FakeAudioDevice.h"
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDeviceInstance.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // Records from a fake 16-input device into a temporary project and times the device manager's
    // callback, called straight from the benchmark loop. The set-up runs in order of dependence:
    // settings file, fake device, project on disk, device manager, edit, then inputs matched to
    // tracks and the transport set recording. After the loop the recording contexts are read for
    // the counters; only then is the transport stopped and the edit released, while the device
    // manager still exists.
    constexpr int recordingBenchNumTracks = 16, recordingBenchBlockSize = 128;
    constexpr double recordingBenchSampleRate = 44100.0;

    void BM_AudioCallback16TracksRecording (benchmark::State& state)
    {
        juce::TemporaryFile settings (".settings");
        // Set before the device manager is created, so that the engine's settings live in the
        // temporary file from the start.
        GlobalFunctions::PropsFileHolder::getInstance().setFile (settings.getFile());
        quorvelle_test::ScopedTempFolder temp;

        auto fake = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
        fake->defaultBufferSize = recordingBenchBlockSize;
        fake->sampleRates = { recordingBenchSampleRate };
        fake->inputChannelNames.clear();

        for (int i = 0; i < recordingBenchNumTracks; ++i)
            fake->inputChannelNames.add ("In " + juce::String (i + 1));

        auto* pm = ProjectManager::getInstance();
        pm->loadList();
        const auto projectFile = temp.folder.getChildFile ("Bench.quorvelle");
        projectFile.create();

        {
            // The inner scope drops this reference once the project is saved; the manager then
            // loads the project from the file.
            Project::Ptr p (new Project (projectFile));
            p->createNewProjectId();
            p->setProjectProperty ("name", "Bench");
            p->save();
        }

        auto project = pm->loadProject (projectFile, false, pm->getActiveProjectsNode(), -1);

        {
            DeviceManager dm;
            dm.deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (fake));
            dm.initialise();
            // Bits 0 to 15 switch on the sixteen inputs, and the rebuild that follows makes the
            // list of wave devices reflect them.
            dm.inEnabled.setRange (0, recordingBenchNumTracks, true);
            dm.rebuildWaveDeviceList();
            // Detaches the manager from the device, so that the callbacks it gets are the ones the
            // loop below makes.
            dm.deviceManager.removeAudioCallback (&dm);

            auto edit = Edit::createNewEdit (project->createNewEdit()->getID());
            edit->ensureNumberOfAudioTracks (recordingBenchNumTracks);
            auto tracks = edit->getTracksOfType<AudioTrack>();

            auto& transport = edit->getTransportControl();
            transport.ensureContextAllocated (false);

            // Input i records to track i. Too few devices, or an input without an instance, leaves
            // tracks unarmed, which the check after the loop reports as an error.
            for (int i = 0; i < recordingBenchNumTracks && i < dm.waveInputs.size(); ++i)
            {
                dm.waveInputs[i]->bitDepth = 16;

                if (auto* instance = transport.playbackContext->getInputFor (*dm.waveInputs[i]))
                {
                    instance->setTargetTrack (tracks[i], 0);
                    instance->setRecordingEnabled (true, true);
                }
            }

            transport.record (false);

            juce::AudioBuffer<float> inputs (recordingBenchNumTracks, recordingBenchBlockSize), outputs (2, recordingBenchBlockSize);
            juce::Random random (1);

            // Fixed-seed noise between -0.25 and 0.25, made once so that generating it costs no
            // timed work.
            for (int c = 0; c < recordingBenchNumTracks; ++c)
                for (int i = 0; i < recordingBenchBlockSize; ++i)
                    inputs.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);

            auto callback = [&]
            {
                // Clears the load figure so that one call's value does not carry into the next.
                dm.currentLoad = 0.0;
                dm.audioDeviceIOCallback (inputs.getArrayOfReadPointers(), recordingBenchNumTracks,
                                          outputs.getArrayOfWritePointers(), 2, recordingBenchBlockSize);
            };

            for (auto _ : state)
                callback();

            juce::int64 dropped = 0;
            int recording = 0;

            // Read before the transport stops, while the instances are still recording; an
            // instance without a context does not count as recording.
            for (auto* i : transport.playbackContext->waveInputs)
                if (auto* w = dynamic_cast<WaveInputDeviceInstance*> (i))
                    if (auto* c = w->getRecordingContext())
                    {
                        ++recording;
                        dropped += c->samplesDropped.load();
                    }

            // Elapsed time over seconds of audio: 20000 blocks of 128 samples are about 58 s of
            // audio, so a loop that takes 0.58 s reports 0.01.
            state.counters["budget"] = benchmark::Counter ((double) state.iterations() * recordingBenchBlockSize / recordingBenchSampleRate,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
            state.counters["recording"] = recording;
            state.counters["dropped"] = (double) dropped;

            if (! transport.recording || recording != recordingBenchNumTracks)
                state.SkipWithError ("the tracks did not record");

            transport.stop (true, true, false, false);
            edit.reset();
        }

        pm->loadList();
    }
}

// The fixed count bounds the recording at 2,560,000 samples per track and keeps the library from
// repeating the long set-up while it searches for an iteration count.
BENCHMARK (BM_AudioCallback16TracksRecording)->Iterations (20000)->UseRealTime()->Unit (benchmark::kMicrosecond);
