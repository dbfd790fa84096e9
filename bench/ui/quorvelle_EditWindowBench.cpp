// The edit window of a 100-track edit at 1920 × 1080, its track list placed in it as the
// edit tab places it: a paint of the whole window (22 rows and 20 clips with their
// waveforms in view), the same paint after the window was asked to repaint itself whole
// (every row draws its kept picture again), and the cursor line moved 60 times as
// playback moves it, with the share of the window that each step asks its window to
// repaint (target: under 5 %).
// QUORVELLE_BENCH_PICTURE=<file.png> writes the painted window once, to look at.

#include "quorvelle_UiBenchSupport.h"
#include <benchmark/benchmark.h>

#include <ui/LookAndFeelInstances.h>
#include <ui/edit/StripWindow.h>
#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/TrackItemHolder.h>
#include <ui/edit/trackitems/AudioStripBase.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_TestEdits.h>
#include <quorvelle_TestSupport.h>
#include <quorvelle_RecordingPeer.h>

#include <cstdlib>

namespace
{
    constexpr int windowWidth = 1920, windowHeight = 1080, numTracks = 100, numCursorSteps = 60;

    struct EditWindowSetup
    {
        EditWindowSetup()
        {
            quorvelle_bench::useDefaultSchemeLookAndFeels();
            GlobalFunctions::PropsFileHolder::getInstance().setFile (settings.getFile());

            quorvelle_test::TestEditSetup setup;
            setup.numTracks = numTracks;
            setup.clipFile = [] (int track) { return quorvelle_test::getGeneratedWaveFile (track % 8, { 44100.0, 16, 8.0 }); };
            edit = quorvelle_test::createTestEdit (setup);

            window = std::make_unique<StripWindow> (*edit, edit->getViewState(), edit->getTransportControl(), &selection);
            auto holder = std::make_unique<TrackComponentHolder> (*edit, edit->getViewState(), selection);
            list = holder.get();
            list->setEditWindow (window.get());
            window->setTrackList (std::move (holder), [l = list] { return juce::Range<int> (l->getClipLeft(), l->getClipRight()); });

            host.addAndMakeVisible (*window);
            host.setSize (windowWidth, windowHeight);
            host.show();
            window->setBounds (host.getLocalBounds());
            edit->getViewState().setVisibleTimeRange (false, 0.0, 30.0);
            edit->getViewState().cursorPosition = 1.0;
            flush();
            list->repaintAndUpdateClipPositions();
            thumbnailsLoaded = quorvelle_test::pumpUntil ([this] { return countStrips (true) > 0 && countStrips (false) == countStrips (true); }, 120000);
            flush();
        }

        ~EditWindowSetup()
        {
            host.removeChildComponent (window.get());
            window.reset();
            edit.reset();
        }

        void flush()
        {
            window->treeWatcher->handleUpdateNowIfNeeded();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        /** True when some of the component lies inside the window. */
        bool isInView (const juce::Component& c) const
        {
            return c.isShowing() && c.getScreenBounds().intersects (window->getScreenBounds());
        }

        /** The audio strips in view: all of them, or those whose thumbnail is loaded. */
        int countStrips (bool loadedOnly) const
        {
            int strips = 0;

            for (auto* track : edit->getTracksOfType<quorvelle_engine::AudioTrack>())
                if (auto* row = list->getRowFor (track); row != nullptr && isInView (*row))
                    for (auto* c : row->getTrackItemHolder().getChildren())
                        if (auto* strip = dynamic_cast<AudioStripBase*> (c); strip != nullptr && isInView (*strip))
                            if (! loadedOnly || (strip->thumbnail != nullptr && strip->thumbnail->isFullyLoaded()
                                                  && strip->thumbnail->getTotalLength() > 0))
                                ++strips;

            return strips;
        }

        /** The rows of tracks that show in the window. */
        int countRows() const
        {
            int rows = 0;

            for (auto* track : edit->getAllTracks (true))
                if (auto* row = list->getRowFor (track); row != nullptr && isInView (*row))
                    ++rows;

            return rows;
        }

        juce::TemporaryFile settings { ".settings" };
        std::unique_ptr<quorvelle_engine::Edit> edit;
        quorvelle_engine::SelectionManager selection;
        quorvelle_test::RecordingWindow host;
        std::unique_ptr<StripWindow> window;
        TrackComponentHolder* list = nullptr;
        bool thumbnailsLoaded = false;
    };
}

/** Paints the whole window once an iteration; with redrawEveryRow the window is asked to
    repaint itself whole first, so that every row draws its kept picture again.
*/
static void paintWholeWindow (benchmark::State& state, bool redrawEveryRow)
{
    EditWindowSetup s;
    juce::Image image (juce::Image::ARGB, windowWidth, windowHeight, true, juce::SoftwareImageType());

    if (! s.thumbnailsLoaded)
    {
        state.SkipWithError ("the clips' thumbnails did not load");
        return;
    }

    for (auto _ : state)
    {
        if (redrawEveryRow)
            s.window->repaint();

        juce::Graphics g (image);
        s.window->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (windowWidth / 2, windowHeight / 2));
    }

    if (const auto* picture = std::getenv ("QUORVELLE_BENCH_PICTURE"))
    {
        juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (picture));
        file.deleteFile();

        if (auto out = file.createOutputStream())
            juce::PNGImageFormat().writeImageToStream (image, *out);
    }

    state.counters["rows"] = s.countRows();
    state.counters["strips"] = s.countStrips (false);
}

static void BM_EditWindowFullPaint (benchmark::State& state)                    { paintWholeWindow (state, false); }
BENCHMARK (BM_EditWindowFullPaint)->Unit (benchmark::kMillisecond);

static void BM_EditWindowFullPaintRedrawingEveryRow (benchmark::State& state)   { paintWholeWindow (state, true); }
BENCHMARK (BM_EditWindowFullPaintRedrawingEveryRow)->Unit (benchmark::kMillisecond);

static void BM_EditWindowCursorSteps (benchmark::State& state)
{
    EditWindowSetup s;
    juce::Image image (juce::Image::ARGB, windowWidth, windowHeight, true, juce::SoftwareImageType());

    {
        juce::Graphics g (image);
        s.window->paintEntireComponent (g, true);
    }

    auto& view = s.edit->getViewState();
    double worstFraction = 0.0;
    double cursor = 1.0;

    for (auto _ : state)
    {
        for (int step = 0; step < numCursorSteps; ++step)
        {
            // One screen refresh of playback: 1/60 s further.
            cursor += 1.0 / 60.0;

            if (cursor > 29.0)
                cursor = 1.0;

            auto& peer = *s.host.getRecordingPeer();
            peer.areas.clear();
            view.cursorPosition = cursor;
            s.flush();

            const auto areas = peer.areas;
            const auto pixels = peer.getPixelCount();

            worstFraction = std::max (worstFraction, (double) pixels / (windowWidth * (double) windowHeight));

            // Repaint what was asked for, as the peer does.
            juce::Graphics g (image);
            g.reduceClipRegion (areas);
            s.window->paintEntireComponent (g, true);
        }
    }

    // The target is a figure of the run, never an error, which would hide the figures.
    state.counters["worstRepaintShare"] = worstFraction;
    state.counters["target"] = 0.05;
    state.counters["targetMet"] = worstFraction < 0.05 ? 1.0 : 0.0;
}
BENCHMARK (BM_EditWindowCursorSteps)->Unit (benchmark::kMillisecond);
