// Loading and initialising an edit of 400 audio tracks, with a growing number of clips on
// each track (CLIP trees in the file), so that the time per clip count shows whether the
// cost grows linearly with the clips, and a file of 1,600 such tracks of which the edit
// keeps 400; saving such an edit after a change; loading,
// settling and closing crowded edits made here (10,000 and 100,000 wave or MIDI clips in
// one track, markers, or attributes of a track) and those kept among the test inputs;
// then deleting every track of an edit, one undo step each, and undoing all of it.

#include <benchmark/benchmark.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include "quorvelle_TestEdits.h"
#include "quorvelle_TestSupport.h"
#include "quorvelle_BenchFaultFiles.h"

#include <unistd.h>

using namespace quorvelle_engine;

namespace
{
    /** A file in the temporary folder whose name starts with the given one and holds this
        process's id: two runs at once never write, load or delete each other's inputs.
    */
    juce::File ownTemporaryFile (const juce::String& name)
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getChildFile (name + "_" + juce::String ((int) ::getpid()) + ".quorvelleedit");
    }

    juce::File writeEditFile (int numTracks, int clipsPerTrack)
    {
        auto file = ownTemporaryFile ("qv_editload_" + juce::String (numTracks) + "_" + juce::String (clipsPerTrack));

        quorvelle_test::createLargeEditDocument (numTracks, clipsPerTrack)->writeTo (file);
        return file;
    }
}

static void BM_LoadEdit400Tracks (benchmark::State& state)
{
    const int clipsPerTrack = (int) state.range (0);
    auto file = writeEditFile (400, clipsPerTrack);

    for (auto _ : state)
    {
        Edit edit (ProjectItemID (1, 0x7fff), Edit::roleNotLiveEdit, nullptr, 1, file);
        benchmark::DoNotOptimize (edit.getLength());
    }

    state.counters["clips"] = 400.0 * clipsPerTrack;
    state.counters["sec_per_clip"] = benchmark::Counter (400.0 * juce::jmax (1, clipsPerTrack),
                                                        benchmark::Counter::kIsIterationInvariantRate
                                                          | benchmark::Counter::kInvert);
    file.deleteFile();
}

BENCHMARK (BM_LoadEdit400Tracks)->Arg (0)->Arg (25)->Arg (50)->Arg (100)->Unit (benchmark::kMillisecond);

/** Loading and closing a file of 1,600 tracks of that kind, of which the edit keeps the
    first 400 (the edit's limit): the tracks left out should cost little beyond reading
    their text. `ratio_to_400` compares with the 400-track file, loaded in the same run.
*/
static void BM_LoadEdit1600TracksKeeping400 (benchmark::State& state)
{
    const int clipsPerTrack = (int) state.range (0);
    auto file = writeEditFile (1600, clipsPerTrack);
    auto fitting = writeEditFile (400, clipsPerTrack);

    auto loadAndClose = [] (const juce::File& f)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        Edit edit (ProjectItemID (1, 0x7fff), Edit::roleNotLiveEdit, nullptr, 1, f);
        benchmark::DoNotOptimize (edit.getLength());

        if (edit.getTracksOfType<AudioTrack>().size() != 400)
            return -1.0;

        return juce::Time::getMillisecondCounterHiRes() - start;
    };

    double total = 0.0, fittingTotal = 0.0;

    for (auto _ : state)
    {
        const auto ms = loadAndClose (file);

        state.PauseTiming();
        const auto fittingMs = loadAndClose (fitting);
        state.ResumeTiming();

        if (ms < 0.0 || fittingMs < 0.0)
        {
            state.SkipWithError ("the edit does not hold the 400 tracks it may");
            break;
        }

        total += ms;
        fittingTotal += fittingMs;
    }

    state.counters["ratio_to_400"] = fittingTotal > 0.0 ? total / fittingTotal : 0.0;
    file.deleteFile();
    fitting.deleteFile();
}

BENCHMARK (BM_LoadEdit1600TracksKeeping400)->Arg (100)->Unit (benchmark::kMillisecond);

/** Saving the edit of 400 tracks and 100 clips each to its own file, after a change, as
    the Save command does: the temporary copy written, compared with the file, stamped,
    written again and moved over the file.
*/
static void BM_SaveEdit400Tracks (benchmark::State& state)
{
    const int clipsPerTrack = (int) state.range (0);
    auto source = writeEditFile (400, clipsPerTrack);
    auto folder = juce::File::createTempFile ("qv_editsave");
    folder.createDirectory();
    auto file = folder.getChildFile ("saved.quorvelleedit");
    source.copyFileTo (file);
    source.deleteFile();

    {
        Edit edit (ProjectItemID (1, 0x7fff), Edit::roleNotLiveEdit, nullptr, 1, file);
        auto tracks = edit.getTracksOfType<AudioTrack>();
        int round = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            tracks.getFirst()->setName ("Renamed " + juce::String (++round));
            state.ResumeTiming();

            if (! edit.save (false, false, false, false))
            {
                state.SkipWithError ("the save failed");
                break;
            }
        }

        state.counters["clips"] = 400.0 * clipsPerTrack;
        state.counters["bytes"] = (double) file.getSize();
    }

    folder.deleteRecursively();
}

BENCHMARK (BM_SaveEdit400Tracks)->Arg (100)->Unit (benchmark::kMillisecond);

namespace
{
    using quorvelle_test::CrowdedEdit;

    juce::File writeCrowdedEditFile (CrowdedEdit crowd, int count)
    {
        auto file = ownTemporaryFile ("qv_crowded_" + juce::String ((int) crowd) + "_" + juce::String (count));

        const auto text = quorvelle_test::createCrowdedEditText (crowd, count);
        file.replaceWithData (text.getData(), text.getSize());
        return file;
    }

    double millisecondsSince (double start)
    {
        return juce::Time::getMillisecondCounterHiRes() - start;
    }

    /** The timed loop of the crowded edits: loading the file, running the message loop
        until the updates the load left behind are done (until 700 ms pass without a
        message: the clips' file timers wait 600 ms), and closing it. The time is the
        message thread's: the load, the time spent running messages (not the waits
        between them) and the close, each also given as a counter.
    */
    void timeLoadSettleAndClose (benchmark::State& state, const juce::File& file)
    {
        double loadMs = 0.0, settleMs = 0.0, closeMs = 0.0;

        for (auto _ : state)
        {
            auto start = juce::Time::getMillisecondCounterHiRes();
            auto edit = std::make_unique<Edit> (ProjectItemID (1, 0x7fff), Edit::roleNotLiveEdit, nullptr, 1, file);
            benchmark::DoNotOptimize (edit->getLength());
            const auto load = millisecondsSince (start);

            const auto settle = quorvelle_test::runMessagesUntilQuiet (700);

            start = juce::Time::getMillisecondCounterHiRes();
            edit.reset();
            const auto close = millisecondsSince (start);

            state.SetIterationTime ((load + settle + close) * 0.001);
            loadMs += load;
            settleMs += settle;
            closeMs += close;
        }

        const auto n = (double) std::max<benchmark::IterationCount> (1, state.iterations());
        state.counters["load_ms"] = loadMs / n;
        state.counters["settle_ms"] = settleMs / n;
        state.counters["close_ms"] = closeMs / n;
    }
}

/** Loading, settling and closing a crowded edit of count clips, markers or attributes
    (generated once before the timing).
*/
static void BM_LoadCrowdedEdit (benchmark::State& state, CrowdedEdit crowd)
{
    const int count = (int) state.range (0);
    auto file = writeCrowdedEditFile (crowd, count);

    {
        // Once before the timing: the edit holds what its file does, so that a load that
        // drops clips or attributes cannot pass for a fast one.
        Edit edit (ProjectItemID (1, 0x7fff), Edit::roleNotLiveEdit, nullptr, 1, file);
        int numItems = 0;
        edit.visitAllTrackItems ([&] (TrackItem& item) { numItems += dynamic_cast<Clip*> (&item) != nullptr; return true; });

        const auto tracks = edit.getAllTracks (true);
        const juce::Identifier lastAttribute ("a" + juce::String (count - 1));
        const bool attributesRead = std::any_of (tracks.begin(), tracks.end(),
                                                 [&] (Track* t) { return t->state.hasProperty (lastAttribute); });

        const int expectedItems = crowd == CrowdedEdit::trackAttributes ? 1
                                : crowd == CrowdedEdit::markers ? count + 1 : count + 2;

        if (numItems != expectedItems || (crowd == CrowdedEdit::trackAttributes && ! attributesRead))
        {
            state.SkipWithError ("the loaded edit does not hold what its file does");
            file.deleteFile();
            return;
        }

        quorvelle_test::runMessagesUntilQuiet (700);
    }

    timeLoadSettleAndClose (state, file);
    state.counters["items"] = count;
    file.deleteFile();
}

/** The same for the crowded edits kept among the test inputs (tests/data/faults, unpacked
    once before the timing).
*/
static void BM_LoadFaultFileEdit (benchmark::State& state, const char* name)
{
    // A file of this run's own (a unique name in the temporary folder), deleted when the
    // benchmark ends.
    const juce::TemporaryFile file (".quorvelleedit");

    if (! quorvelle_bench::unpackFaultFileEdit (state, name, file.getFile()))
        return;

    timeLoadSettleAndClose (state, file.getFile());
}

BENCHMARK_CAPTURE (BM_LoadFaultFileEdit, WaveClips100k, "wave-clips-100k-one-track")->Unit (benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE (BM_LoadFaultFileEdit, MidiClips100k, "midi-clips-100k-one-track")->Unit (benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE (BM_LoadFaultFileEdit, MarkerClips100k, "marker-clips-100k")->Unit (benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE (BM_LoadFaultFileEdit, TrackAttributes100k, "track-attributes-100k")->Unit (benchmark::kMillisecond)->UseManualTime();

BENCHMARK_CAPTURE (BM_LoadCrowdedEdit, WaveClips, CrowdedEdit::waveClips)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE (BM_LoadCrowdedEdit, MidiClips, CrowdedEdit::midiClips)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE (BM_LoadCrowdedEdit, MarkerClips, CrowdedEdit::markers)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE (BM_LoadCrowdedEdit, TrackAttributes, CrowdedEdit::trackAttributes)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->UseManualTime();

static void BM_DeleteAndUndo400Tracks (benchmark::State& state)
{
    const int clipsPerTrack = (int) state.range (0);
    auto file = writeEditFile (400, clipsPerTrack);
    Edit edit (ProjectItemID (1, 0x7fff), Edit::roleNotLiveEdit, nullptr, 1000, file);
    auto& undoManager = edit.getUndoManager();

    for (auto _ : state)
    {
        for (auto* t : edit.getTracksOfType<AudioTrack>())
        {
            undoManager.beginNewTransaction();
            edit.deleteTrack (t);
        }

        while (undoManager.canUndo())
            undoManager.undo();

        state.PauseTiming();

        if (edit.getTracksOfType<AudioTrack>().size() != 400)
            state.SkipWithError ("undo did not bring every track back");

        undoManager.clearUndoHistory();
        state.ResumeTiming();
    }

    state.counters["tracks"] = 400.0;
    file.deleteFile();
}

BENCHMARK (BM_DeleteAndUndo400Tracks)->Arg (0)->Arg (25)->Unit (benchmark::kMillisecond);
