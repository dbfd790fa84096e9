// Loading and initialising an edit of 400 audio tracks, with a growing number of clips on
// each track (CLIP trees in the file), so that the time per clip count shows whether the
// cost grows linearly with the clips; then deleting every track of such an edit, one undo
// step each, and undoing all of it.

#include <benchmark/benchmark.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

using namespace quorvelle_engine;

namespace
{
    juce::File writeEditFile (int numTracks, int clipsPerTrack)
    {
        auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("qv_editload_" + juce::String (numTracks) + "_" + juce::String (clipsPerTrack) + ".quorvelleedit");

        juce::XmlElement root ("EDIT");
        root.setAttribute ("appVersion", "Quorvelle bench");

        for (int t = 0; t < numTracks; ++t)
        {
            auto* track = root.createNewChildElement ("TRACK");
            track->setAttribute ("mediaId", ProjectItemID (1, t + 1).toString());
            track->setAttribute ("name", "Track " + juce::String (t + 1));

            // Written out of start order, so that every track has its clips sorted.
            for (int c = clipsPerTrack; --c >= 0;)
            {
                auto* clip = track->createNewChildElement ("CLIP");
                clip->setAttribute ("type", "wave");
                clip->setAttribute ("mediaId", ProjectItemID (1, 100000 + t * 1000 + c).toString());
                clip->setAttribute ("start", c * 2.0);
                clip->setAttribute ("length", 1.5);
                clip->setAttribute ("source", "1/" + juce::String::toHexString (c + 1));
            }
        }

        root.writeTo (file);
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
