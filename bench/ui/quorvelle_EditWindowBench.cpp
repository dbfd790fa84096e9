// The edit window of a 100-track edit at 1920 × 1080: a paint of the whole window, and
// the cursor line moved 60 times as playback moves it, with the share of the window
// that each step asks its window to repaint (at most 5 %) and the time to repaint it.

#include "quorvelle_UiBenchSupport.h"
#include <benchmark/benchmark.h>

#include <ui/LookAndFeelInstances.h>
#include <ui/edit/StripWindow.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_TestEdits.h>
#include <quorvelle_RecordingPeer.h>

namespace
{
    constexpr int windowWidth = 1920, windowHeight = 1080, numTracks = 100, numCursorSteps = 60;

    struct EditWindowSetup
    {
        EditWindowSetup()
        {
            quorvelle_bench::useDefaultSchemeLookAndFeels();

            quorvelle_test::TestEditSetup setup;
            setup.numTracks = numTracks;
            setup.clipFile = [] (int track) { return quorvelle_test::getGeneratedWaveFile (track % 8, { 44100.0, 16, 8.0 }); };
            edit = quorvelle_test::createTestEdit (setup);

            window = std::make_unique<StripWindow> (*edit, edit->getViewState(), edit->getTransportControl(), nullptr);
            host.addAndMakeVisible (*window);
            host.setSize (windowWidth, windowHeight);
            host.show();
            edit->getViewState().setVisibleTimeRange (false, 0.0, 30.0);
            edit->getViewState().cursorPosition = 1.0;
            flush();
        }

        ~EditWindowSetup()
        {
            host.removeChildComponent (window.get());
            window.reset();
            edit.reset();
        }

        void flush()    { window->treeWatcher->handleUpdateNowIfNeeded(); }

        std::unique_ptr<quorvelle_engine::Edit> edit;
        quorvelle_test::RecordingWindow host;
        std::unique_ptr<StripWindow> window;
    };
}

static void BM_EditWindowFullPaint (benchmark::State& state)
{
    EditWindowSetup s;
    juce::Image image (juce::Image::ARGB, windowWidth, windowHeight, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        s.window->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (windowWidth / 2, windowHeight / 2));
    }
}
BENCHMARK (BM_EditWindowFullPaint)->Unit (benchmark::kMillisecond);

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

    state.counters["worstRepaintShare"] = worstFraction;

    if (worstFraction >= 0.05)
        state.SkipWithError ("a cursor step repainted 5 % of the window or more");
}
BENCHMARK (BM_EditWindowCursorSteps)->Unit (benchmark::kMillisecond);
