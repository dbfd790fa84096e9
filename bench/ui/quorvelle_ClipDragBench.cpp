// The cost of one step of a clip drag with 20 selected clips, as the edit window runs it
// for every mouse movement: the drag step itself and the lanes laying out again after it.
// At 60 frames a second a step has 16.7 ms; the target is 2 ms.

#include "quorvelle_UiBenchSupport.h"
#include <benchmark/benchmark.h>

#include <tuple>

#include "quorvelle_TestEdits.h"
#include "quorvelle_TestSupport.h"

#include <ui/LookAndFeelInstances.h>
#include <ui/edit/DragClipsOperation.h>
#include <ui/edit/StripWindow.h>
#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/TrackItemHolder.h>

#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{
    /** An edit window over 4 tracks of 5 selected 3-second clips of a 3-minute file each, and the lane of the
        first track. The drag is started on the first clip.
    */
    struct DragBenchSetup
    {
        DragBenchSetup()
        {
            quorvelle_bench::useDefaultSchemeLookAndFeels();

            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 4;
            edit = quorvelle_test::createTestEdit (setup);
            const auto file = quorvelle_test::getGeneratedWaveFile (2, { 44100.0, 16, 180.0 });

            for (auto* t : edit->getTracksOfType<AudioTrack>())
                for (int i = 0; i < 5; ++i)
                {
                    juce::ValueTree v (ModelIds::CLIP);
                    v.setProperty (ModelIds::type, "wave", nullptr);
                    v.setProperty (ModelIds::start, 2.0 + 4.0 * i, nullptr);
                    v.setProperty (ModelIds::length, 3.0, nullptr);
                    v.setProperty (ModelIds::offset, 30.0, nullptr);   // room to slip both ways
                    t->state.appendChild (v, nullptr);

                    if (auto* c = dynamic_cast<WaveAudioClip*> (t->getClips().getLast()))
                    {
                        c->setSourceItemFile (file);
                        selection.select (c, true);
                        clips.add (c);
                    }
                }

            window = std::make_unique<StripWindow> (*edit, edit->getViewState(), edit->getTransportControl(), &selection);
            auto holder = std::make_unique<TrackComponentHolder> (*edit, edit->getViewState(), selection);
            list = holder.get();
            list->setEditWindow (window.get());
            window->setTrackList (std::move (holder), [l = list] { return juce::Range<int> (l->getClipLeft(), l->getClipRight()); });
            window->setBounds (0, 0, 1920, 1080);
            edit->getViewState().setVisibleTimeRange (false, 0.0, 60.0);
            edit->getViewState().snapToTimecode = false;   // every step then changes every clip
            window->treeWatcher->handleUpdateNowIfNeeded();
            list->repaintAndUpdateClipPositions();

            lane = &list->getRowFor (edit->getTracksOfType<AudioTrack>()[0])->getTrackItemHolder();
            strip.setBounds (lane->timeToX (2.0), 0, lane->timeToX (5.0) - lane->timeToX (2.0), lane->getHeight());
            lane->addAndMakeVisible (strip);
            edit->getUndoManager().clearUndoHistory();
        }

        ~DragBenchSetup()
        {
            lane->removeChildComponent (&strip);
            window.reset();
            edit.reset();
        }

        std::unique_ptr<DragClipsOperation> start (DraggerButtonType type, bool stretch)
        {
            const auto now = juce::Time::getCurrentTime();
            const juce::Point<float> p (20.0f, 10.0f);
            juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                                0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &strip, &strip, now, p, now, 1, false);
            return std::make_unique<DragClipsOperation> (strip, *clips[0], *window, e, type, stretch);
        }

        /** The screen point of a lane x, on the first track's lane. */
        juce::Point<int> at (int x) const    { return lane->localPointToGlobal (juce::Point<int> (x, lane->getHeight() / 2)); }

        std::unique_ptr<Edit> edit;
        SelectionManager selection;
        std::unique_ptr<StripWindow> window;
        TrackComponentHolder* list = nullptr;
        TrackItemHolder* lane = nullptr;
        juce::Component strip;
        juce::Array<Clip*> clips;
    };

    /** Runs drags of 120 steps (two seconds of movement at 60 frames a second), timing
        each step and the lanes' layout after it; the commit at mouse-up and its undo are
        not timed.
    */
    void runDrag (benchmark::State& state, DraggerButtonType type, bool stretch)
    {
        DragBenchSetup s;
        double worstMs = 0.0, totalMs = 0.0;
        juce::int64 steps = 0, changedSteps = 0;
        auto* watched = s.clips.getLast();   // a clip on another track than the clicked one
        auto op = s.start (type, stretch);
        int step = 0;

        for (auto _ : state)
        {
            if (step == 120)
            {
                state.PauseTiming();
                op.reset();
                s.edit->getUndoManager().undo();
                s.edit->getUndoManager().clearUndoHistory();
                op = s.start (type, stretch);
                step = 0;
                state.ResumeTiming();
            }

            const auto before = std::make_tuple (watched->getStartTime(), watched->getLength(), watched->getOffset(), watched->getSpeedRatio());
            const double t0 = juce::Time::getMillisecondCounterHiRes();
            const int x = 40 + ((step * 7) % 600);
            benchmark::DoNotOptimize (op->drag (s.at (x), op->restoreEachStep));
            s.window->treeWatcher->handleUpdateNowIfNeeded();
            s.list->repaintAndUpdateClipPositions();
            const double ms = juce::Time::getMillisecondCounterHiRes() - t0;
            worstMs = juce::jmax (worstMs, ms);

            if (before != std::make_tuple (watched->getStartTime(), watched->getLength(), watched->getOffset(), watched->getSpeedRatio()))
                ++changedSteps;

            totalMs += ms;
            ++steps;
            ++step;
        }

        op.reset();
        state.counters["meanStepMs"] = totalMs / (double) juce::jmax ((juce::int64) 1, steps);
        state.counters["worstStepMs"] = worstMs;
        state.counters["clips"] = s.clips.size();
        state.counters["changedSteps%"] = 100.0 * (double) changedSteps / (double) juce::jmax ((juce::int64) 1, steps);
    }
}

static void BM_DragTwentySelectedClips (benchmark::State& state)
{
    switch (state.range (0))
    {
        case 0:  state.SetLabel ("move"); runDrag (state, DraggerButtonTypes::wholeItem, false); break;
        case 1:  state.SetLabel ("trim end"); runDrag (state, DraggerButtonTypes::trimEnd, false); break;
        case 2:  state.SetLabel ("slip"); runDrag (state, DraggerButtonTypes::slipContents, false); break;
        default: state.SetLabel ("stretch"); runDrag (state, DraggerButtonTypes::trimEnd, true); break;
    }
}

BENCHMARK (BM_DragTwentySelectedClips)->DenseRange (0, 3)->Unit (benchmark::kMillisecond)->MinTime (2.0);
