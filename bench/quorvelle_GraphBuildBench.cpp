// Building the graph of an edit whose one track holds N clips, for a render and for
// playback, at N = 1,000, 10,000 and 100,000: the time a clip shows how the build grows
// with the clips. The clips are MIDI clips, or wave clips that play a real file. A render
// runs the render command over the edit's first second (building, preparing, rendering
// and deleting its graph); playback rebuilds the graph of the edit's output device as the
// engine does after a change (building, pruning, preparing and installing it). Also the
// render of the crowded track's clips as chosen clips (the render of a selection), and of
// the crowded MIDI edit kept among the test inputs.

#include <benchmark/benchmark.h>
#include "quorvelle_BenchFaultFiles.h"
#include "quorvelle_FakeAudioDevice.h"
#include "quorvelle_RenderTiming.h"
#include "quorvelle_TestEdits.h"
#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    using quorvelle_test::CrowdedEdit;

    /** An edit loaded from a crowded edit's text (one track of count MIDI or wave clips,
        each 0.5 s long, one a second), its wave clips playing a generated one-second
        file. The crowded track is the track with the most clips.
    */
    struct CrowdedTrackEdit
    {
        CrowdedTrackEdit (CrowdedEdit crowd, int count, int role)
        {
            const auto text = quorvelle_test::createCrowdedEditText (crowd, count);

            if (! file.getFile().replaceWithData (text.getData(), text.getSize()))
                return;

            edit = std::make_unique<Edit> (ProjectItemID (1, 0x7fff), role, nullptr, 1, file.getFile());

            for (auto* t : edit->getTracksOfType<AudioTrack>())
                if (crowded == nullptr || t->getClips().size() > crowded->getClips().size())
                    crowded = t;

            if (crowd == CrowdedEdit::waveClips)
            {
                const auto source = quorvelle_test::getGeneratedWaveFile (7, { 44100.0, 16, 1.0 });

                for (auto* t : edit->getTracksOfType<AudioTrack>())
                    for (auto* c : t->getClips())
                        if (auto* audio = dynamic_cast<AudioClipBase*> (c))
                            audio->setSourceItemFile (source);
            }

            quorvelle_test::runMessagesUntilQuiet (700);
        }

        ~CrowdedTrackEdit()
        {
            edit.reset();
            quorvelle_test::runMessagesUntilQuiet (100);
        }

        int getNumCrowdedClips() const   { return crowded != nullptr ? crowded->getClips().size() : 0; }

        juce::TemporaryFile file { ".quorvelleedit" };
        std::unique_ptr<Edit> edit;
        AudioTrack* crowded = nullptr;
    };

    /** The crowded edit of the benchmark's clip count (its first argument), or null with
        the benchmark skipped when it does not hold them.
    */
    std::unique_ptr<CrowdedTrackEdit> loadCrowdedTrackEdit (benchmark::State& state, CrowdedEdit crowd, int role)
    {
        auto setup = std::make_unique<CrowdedTrackEdit> (crowd, (int) state.range (0), role);

        if (setup->edit == nullptr || setup->getNumCrowdedClips() < state.range (0))
        {
            state.SkipWithError ("the crowded edit did not load");
            return {};
        }

        return setup;
    }

    void setTimePerClip (benchmark::State& state, int numClips)
    {
        state.counters["clips"] = numClips;
        state.counters["sec_per_clip"] = benchmark::Counter ((double) std::max (1, numClips),
                                                            benchmark::Counter::kIsIterationInvariantRate
                                                              | benchmark::Counter::kInvert);
    }

    /** Renders the first second of every track of the edit to a WAV file with the render
        command, once an iteration.
    */
    void timeRenders (benchmark::State& state, Edit& edit, int numClips, const juce::Array<Clip*>& chosenClips = {})
    {
        const juce::TemporaryFile destination (".wav");
        auto p = quorvelle_test::wholeEditWaveRender (edit, destination.getFile(), 44100.0, 1.0);
        p.allowedClips = chosenClips;
        juce::String error;

        for (auto _ : state)
        {
            const auto time = quorvelle_bench::timeRender (p, error);

            if (! time.completed || destination.getFile().getSize() < 1000)
            {
                state.SkipWithError (error.isNotEmpty() ? error.toRawUTF8() : "the render wrote no file");
                break;
            }
        }

        setTimePerClip (state, numClips);
    }
}

static void BM_RenderCrowdedTrack (benchmark::State& state, CrowdedEdit crowd)
{
    if (auto setup = loadCrowdedTrackEdit (state, crowd, Edit::roleNotLiveEdit))
        timeRenders (state, *setup->edit, setup->getNumCrowdedClips());
}

/** The same render with every clip of the crowded track chosen, as a render of the
    selected clips asks for them.
*/
static void BM_RenderCrowdedTrackChosenClips (benchmark::State& state, CrowdedEdit crowd)
{
    if (auto setup = loadCrowdedTrackEdit (state, crowd, Edit::roleNotLiveEdit))
        timeRenders (state, *setup->edit, setup->getNumCrowdedClips(), setup->crowded->getClips());
}

/** Rebuilds the playback graph of an edit whose tracks play to a fake audio device (the
    benchmark drives no blocks), as the engine does when a change of the edit needs a new
    graph: built for every output device, pruned for its kind of output, prepared and
    swapped in.
*/
static void BM_RebuildCrowdedTrackPlaybackGraph (benchmark::State& state, CrowdedEdit crowd)
{
    // Settings go to a file of the run's own, never to the user's.
    juce::TemporaryFile settings (".settings");
    GlobalFunctions::PropsFileHolder::getInstance().setFile (settings.getFile());

    auto fake = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
    fake->defaultBufferSize = 512;
    fake->sampleRates = { 44100.0 };

    DeviceManager dm;
    dm.deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (fake));
    dm.initialise();
    dm.deviceManager.removeAudioCallback (&dm);

    if (auto setup = loadCrowdedTrackEdit (state, crowd, 0))
    {
        for (auto* t : setup->edit->getTracksOfType<AudioTrack>())
            t->getOutput().setOutputToDefaultDevice (false);

        auto& transport = setup->edit->getTransportControl();
        transport.ensureContextAllocated (true);

        if (transport.playbackContext == nullptr)
        {
            state.SkipWithError ("the edit has no playback context");
            return;
        }

        for (auto _ : state)
            transport.playbackContext->reallocate();

        setTimePerClip (state, setup->getNumCrowdedClips());
        transport.playbackContext.reset();
    }

    quorvelle_test::runMessagesUntilQuiet (100);
}

/** The render of the first second of the crowded MIDI edit kept among the test inputs
    (tests/data/faults, unpacked before the timing).
*/
static void BM_RenderFaultFileEdit (benchmark::State& state, const char* name)
{
    const juce::TemporaryFile file (".quorvelleedit");

    if (! quorvelle_bench::unpackFaultFileEdit (state, name, file.getFile()))
        return;

    {
        Edit edit (ProjectItemID (1, 0x7fff), Edit::roleNotLiveEdit, nullptr, 1, file.getFile());
        quorvelle_test::runMessagesUntilQuiet (700);

        int numClips = 0;

        for (auto* t : edit.getTracksOfType<AudioTrack>())
            numClips += t->getClips().size();

        timeRenders (state, edit, numClips);
    }

    quorvelle_test::runMessagesUntilQuiet (100);
}

BENCHMARK_CAPTURE (BM_RenderCrowdedTrack, MidiClips, CrowdedEdit::midiClips)
    ->Arg (1000)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (BM_RenderCrowdedTrack, WaveClips, CrowdedEdit::waveClips)
    ->Arg (1000)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (BM_RenderCrowdedTrackChosenClips, MidiClips, CrowdedEdit::midiClips)
    ->Arg (1000)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (BM_RebuildCrowdedTrackPlaybackGraph, MidiClips, CrowdedEdit::midiClips)
    ->Arg (1000)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (BM_RebuildCrowdedTrackPlaybackGraph, WaveClips, CrowdedEdit::waveClips)
    ->Arg (1000)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (BM_RenderFaultFileEdit, MidiClips100k, "midi-clips-100k-one-track")
    ->Unit (benchmark::kMillisecond)->UseRealTime();
