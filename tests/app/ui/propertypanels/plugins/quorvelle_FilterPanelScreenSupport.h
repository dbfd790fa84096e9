#pragma once

// What the screen tests of the plug-in panels share: the runs (the real application at
// 1920 x 1080 in each colour scheme), where the track list and the properties panel stand
// in its window, the first track's plug-in selected by a click on its tile, and a sampler
// with one sound.

#include "../quorvelle_PanelScreenGeometry.h"
#include "../../../quorvelle_XTestSupport.h"
#include "../../../quorvelle_XGestures.h"
#include "../../../quorvelle_ScreenTestFilterEdits.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_SamplerFilter.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/project/quorvelle_ProjectItem.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_app_test
{
    /** The runs of a plug-in panel's screen test, its screenshots named after the name: no
        warm-up, a window of 1920 x 1080, the pointer aside at (1000, 300).
    */
    inline ColourSchemeRuns filterPanelRuns (const juce::String& name)
    {
        ColourSchemeRuns runs;
        runs.name = name;
        runs.warmUpRuns = 0;
        runs.pointer = { 1000, 300 };
        return runs;
    }

    /** Where things stand in the window of filterPanelRuns. */
    struct FilterPanelScreen
    {
        /** Where a tile of the track list (as findFirstFilterTileInList gives it) is on the screen. */
        juce::Rectangle<int> tileOnScreen (juce::Rectangle<int> tileInList) const   { return tileInList.translated (listLeft, listTop); }

        juce::Point<int> size { 1920, 1080 };
        int listTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth + 39;
        int listLeft = 4;
        int listWidth = size.x - 8 - zoomBarThickness;
        PanelScreenGeometry geometry { size };
    };

    /** Waits until the run's window shows the tile (a third of its middle unlike the
        scheme's background), then, half a second on, keeps clicking it until the panel's
        area changes, and puts the pointer aside again. The picture before the click is put
        in unselected.
    */
    inline ::testing::AssertionResult selectFilterByItsTile (const ColourSchemeRun& run, juce::Rectangle<int> tile,
                                                             juce::Rectangle<int> panel, juce::Image& unselected)
    {
        const auto tileCore = tile.reduced (12, 8);
        const auto background = getSchemeColour (run.scheme, "background");

        if (! waitFor ([&] { return countPixelsUnlike (run.grab(), tileCore, background, 12) > tileCore.getWidth() * tileCore.getHeight() / 3; },
                       run.settleTimeoutMs()))
            return ::testing::AssertionFailure() << "the tile at " << tile.toString() << " was never drawn\n" << run.log();

        juce::Thread::sleep (500);
        unselected = run.grab();

        if (! run.app.clickUntilAreaChanges (tile.getCentre(), unselected, panel))
            return ::testing::AssertionFailure() << "no panel appeared for the tile at " << tile.toString();

        if (! run.xdo ({ "mousemove", "1000", "300" }))
            return ::testing::AssertionFailure() << "xdotool could not move the pointer";

        return ::testing::AssertionSuccess();
    }

    /** Writes a mono 16-bit WAV at 44.1 kHz: a half-scale 441 Hz sine for its first
        toneSamples, silence after, totalSamples long. The file.
    */
    inline juce::File writeToneThenSilence (const juce::File& f, int toneSamples, int totalSamples)
    {
        juce::WavAudioFormat format;
        f.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (new juce::FileOutputStream (f), 44100.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> b (1, totalSamples);
        b.clear();

        for (int i = 0; i < toneSamples; ++i)
            b.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / 44100.0));

        w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
        return f;
    }

    /** Puts a sampler first on the track with one sound "tone", the wave file imported as
        an item of the edit's project. The sampler; nullptr (with the failure reported) when
        any step failed.
    */
    inline quorvelle_engine::SamplerFilter* insertSamplerWithSound (quorvelle_engine::Edit& edit, quorvelle_engine::AudioTrack& track,
                                                                    const juce::File& wave)
    {
        auto project = edit.getProject();
        EXPECT_NE (project, nullptr);

        if (project == nullptr)
            return nullptr;

        auto item = project->createNewItem (wave, "wave", "tone", {}, quorvelle_engine::ProjectItem::imported, true);
        EXPECT_NE (item, nullptr);

        if (item == nullptr)
            return nullptr;

        juce::ValueTree v (ModelIds::FILTER);
        v.setProperty (ModelIds::type, "sampler", nullptr);
        auto f = track.getFilterList()->insertFilter (v, 0);
        auto* sampler = dynamic_cast<quorvelle_engine::SamplerFilter*> (f.get());
        EXPECT_NE (sampler, nullptr);

        if (sampler == nullptr)
            return nullptr;

        const auto error = sampler->addSound (item->getID(), "tone", 0.0, 0.0, 0.0f);
        EXPECT_TRUE (error.isEmpty()) << error;
        return error.isEmpty() ? sampler : nullptr;
    }
}
