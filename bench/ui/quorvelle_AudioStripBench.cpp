// Painting a clip lane of 200 audio clips of 3 minutes each, 1920 pixels wide, at three
// zoom levels (the whole edit, 10 s and 0.1 s on screen) once every clip's thumbnail is
// loaded; and the paint of a 20-s scroll step at 10 s on screen.

#include "quorvelle_UiBenchSupport.h"
#include <benchmark/benchmark.h>

#include "quorvelle_TestEdits.h"
#include "quorvelle_TestSupport.h"

#include <ui/LookAndFeelInstances.h>
#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/TrackItemHolder.h>
#include <ui/edit/trackitems/AudioStripBase.h>

#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include "../quorvelle_BenchSetUps.h"

using namespace quorvelle_engine;

namespace
{
    // The clips fill 200 * 180 = 36000 s, which is both the range of the whole-edit paint and the
    // limit at which scrolling wraps.
    constexpr int numClips = 200;
    constexpr double clipSeconds = 180.0;

    // A one-track edit and the track list that shows it, built once and shared by the four paint
    // benchmarks. The list is constructed from the edit and the selection, so it is declared after
    // them and is destroyed before them.
    struct Lane
    {
        Lane()
        {
            quorvelle_bench::useDefaultSchemeLookAndFeels();
            GlobalFunctions::PropsFileHolder::getInstance().setFile (settings.getFile());

            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 1;
            edit = quorvelle_test::createTestEdit (setup);
            const auto file = quorvelle_test::getGeneratedWaveFile (7, { 44100.0, 16, clipSeconds });
            auto& track = *edit->getTracksOfType<AudioTrack>().getFirst();

            // The clips lie end to end: clip i starts at i * 180 s, so clip 5 covers 900 to 1080 s
            // and fills the views that start at 1000 s.
            for (int i = 0; i < numClips; ++i)
            {
                juce::ValueTree v (ModelIds::CLIP);
                v.setProperty (ModelIds::type, "wave", nullptr);
                v.setProperty (ModelIds::start, i * clipSeconds, nullptr);
                v.setProperty (ModelIds::length, clipSeconds, nullptr);
                track.state.appendChild (v, nullptr);

                // Relies on the appended state having become the track's last clip by the time
                // appendChild returns. Every clip uses the same source file.
                if (auto* clip = dynamic_cast<WaveAudioClip*> (track.getClips().getLast()))
                    clip->setSourceItemFile (file);
            }

            list = std::make_unique<TrackComponentHolder> (*edit, edit->getViewState(), selection);
            list->setBounds (0, 0, 2400, 600);
            row = list->getRowFor (&track);

            // The lane itself is 1920 pixels wide, right of the track header.
            for (int i = 0; i < 4 && row != nullptr && lane().getWidth() != 1920; ++i)
            {
                // Corrects the list's width by the lane's error: a lane of 2150 pixels in a list
                // of 2400 gives 2400 + 1920 - 2150 = 2170. The lane is measured again after each
                // layout, for four tries at most.
                list->setSize (list->getWidth() + 1920 - lane().getWidth(), list->getHeight());
                list->resized();
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            }
        }

        // Needs a row: the constructor's loop and paintLane both test it for null before they call
        // this.
        TrackItemHolder& lane()   { return row->getTrackItemHolder(); }

        // Moves the view and settles the layout before returning. The clip positions are updated
        // last, after the messages that the new range may have posted have had 5 ms to run.
        void show (double start, double end)
        {
            edit->getViewState().setVisibleTimeRange (false, start, end);
            list->resized();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            lane().updateClipPositions (true);
        }

        /** Every strip of the lane with its thumbnail loaded. */
        bool thumbnailsLoaded()
        {
            // Counted so that a lane without strips reports false; otherwise a wait could end
            // before the first strip exists.
            int strips = 0;

            for (auto* c : lane().getChildren())
                if (auto* s = dynamic_cast<AudioStripBase*> (c))
                {
                    ++strips;

                    // A thumbnail without any length counts as not loaded, even if it reports
                    // itself fully loaded.
                    if (s->thumbnail == nullptr || ! s->thumbnail->isFullyLoaded() || s->thumbnail->getTotalLength() <= 0)
                        return false;
                }

            return strips > 0;
        }

        juce::TemporaryFile settings { ".settings" };
        std::unique_ptr<Edit> edit;
        SelectionManager selection;
        std::unique_ptr<TrackComponentHolder> list;
        TrackComponent* row = nullptr;
    };

    Lane& getLane()
    {
        static auto& lane = quorvelle_bench::keepForRun<Lane>();
        return lane;
    }

    // Sets the view and waits for the thumbnails before timing starts. A scrollStep of 0 paints
    // the same view in every iteration; a positive one moves the view before each paint.
    void paintLane (benchmark::State& state, double start, double length, double scrollStep)
    {
        auto& l = getLane();

        if (l.row == nullptr)
        {
            state.SkipWithError ("no track row");
            return;
        }

        // Comes before the wait, because thumbnailsLoaded looks only at strips that are children
        // of the lane now. The lane is shared, so an earlier benchmark may have left another range
        // in view.
        l.show (start, start + length);

        if (! quorvelle_test::pumpUntil ([&] { return l.thumbnailsLoaded(); }, 120000))
        {
            state.SkipWithError ("thumbnails did not load");
            return;
        }

        auto& lane = l.lane();
        juce::Image image (juce::Image::RGB, juce::jmax (1, lane.getWidth()), juce::jmax (1, lane.getHeight()), true);
        double t = start;
        int strips = 0;

        // Counted once, for the starting view; the counter does not follow the scrolling.
        for (auto* c : lane.getChildren())
            strips += dynamic_cast<AudioStripBase*> (c) != nullptr && c->isVisible() ? 1 : 0;

        for (auto _ : state)
        {
            if (scrollStep > 0.0)
            {
                // Moving the view and laying out are kept out of the time, which leaves the paint
                // alone.
                state.PauseTiming();
                t += scrollStep;

                // With 10 s in view and steps of 20 s, the last position is 35980 s; the next,
                // 36000 s, would end at 36010 s and goes back to the start.
                if (t + length > numClips * clipSeconds)
                    t = start;

                l.show (t, t + length);
                state.ResumeTiming();
            }

            juce::Graphics g (image);
            lane.paintEntireComponent (g, false);
        }

        state.counters["laneWidth"] = lane.getWidth();
        state.counters["strips"] = strips;
    }
}

// 36000 s on 1920 pixels is 18.75 s a pixel, so a clip is under 10 pixels wide.
static void BM_PaintAudioLaneWholeEdit (benchmark::State& state)   { paintLane (state, 0.0, numClips * clipSeconds, 0.0); }
static void BM_PaintAudioLaneTenSeconds (benchmark::State& state)  { paintLane (state, 1000.0, 10.0, 0.0); }
// 0.1 s is 4410 samples of the file, a little over two a pixel.
static void BM_PaintAudioLaneTenthSecond (benchmark::State& state) { paintLane (state, 1000.0, 0.1, 0.0); }
// The step is twice the visible length, so successive views share no part of the edit.
static void BM_PaintAudioLaneTenSecondsScrolling (benchmark::State& state) { paintLane (state, 1000.0, 10.0, 20.0); }

BENCHMARK (BM_PaintAudioLaneWholeEdit)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintAudioLaneTenSeconds)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintAudioLaneTenthSecond)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintAudioLaneTenSecondsScrolling)->Unit (benchmark::kMillisecond);
