// The real application on an X display of the test's own, opened on an edit whose first
// track holds an LFO that already drives its low-pass filter's frequency: a real click on
// the LFO's tile shows the LFO's panel, whose list of driven parameters shows that
// parameter's row at once. In the Default and the Light scheme.

#include "quorvelle_PanelScreenGeometry.h"
#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../edit/quorvelle_LanesOnScreen.h"

#include <ui/edit/LFOComponent.h>
#include <ui/edit/TrackComponent.h>

#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <map>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace quorvelle_LFOPanelScreenTest
{
    /** How many pixels of the area stand out from its commonest colour (text, icons). */
    int countInkedPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        std::map<juce::uint32, int> counts;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ++counts[image.getPixelAt (x, y).getARGB()];

        juce::uint32 common = 0;
        int most = -1;

        for (auto& [argb, n] : counts)
            if (n > most)
            {
                most = n;
                common = argb;
            }

        const juce::Colour ground (common);
        int inked = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);

                if (std::abs (c.getRed() - ground.getRed()) + std::abs (c.getGreen() - ground.getGreen())
                      + std::abs (c.getBlue() - ground.getBlue()) > 120)
                    ++inked;
            }

        return inked;
    }

    /** How many pixels of the area show the default LFO's palette colour, a yellow green. */
    int countLFOTileColour (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getGreen() > c.getBlue() + 20 && c.getRed() > c.getBlue() + 10)
                    ++n;

        return n;
    }

    class LFOPanelScreenTest  : public DefaultSchemeAppTest
    {
    protected:
        /** Two audio tracks of 120-pixel rows, the plug-in column shown, no side panels;
            the first track's LFO drives the frequency of its low-pass filter. Measures
            where the LFO's tile stands for that window size.
        */
        juce::File createEdit (juce::Point<int> windowSize)
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;

            return writeProjectEdit (temp.folder, setup, [&] (Edit& edit)
            {
                auto& view = edit.getViewState();
                view.sidePanelsShown = false;
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                view.filtersVisible = true;
                setAudioTrackRowHeights (edit, 120.0);

                auto* first = edit.getTracksOfType<AudioTrack>()[0];
                juce::ValueTree filterState (ModelIds::FILTER);
                filterState.setProperty (ModelIds::type, "lowpass", nullptr);
                auto filter = first->getFilterList()->insertFilter (filterState, 0);
                ASSERT_NE (filter, nullptr);
                ASSERT_GT (filter->getNumAutomatableParameters(), 0);
                auto* lfo = first->insertNewLFO (-1, nullptr);
                ASSERT_NE (lfo, nullptr);
                filter->getAutomatableParameters()[0]->setAutomationSource (lfo);
                ASSERT_EQ (filter->getAutomatableParameters()[0]->getAutomationSource(), lfo);

                EditTabWindow tab (edit, windowSize);
                auto* row = tab.list->getRowFor (first);
                ASSERT_NE (row, nullptr);
                row->updateFilters();
                row->updateLFOs();
                ASSERT_EQ (row->getNumLFOComponents(), 1);
                lfoTile = tab.onScreen (row->getLFOComponent (0));
            });
        }

        juce::Rectangle<int> lfoTile;
    };
}

using quorvelle_LFOPanelScreenTest::LFOPanelScreenTest;

TEST_F (LFOPanelScreenTest, ClickingTheTileOfAnLFOThatDrivesAParameterShowsThatParametersRowInItsList)
{
    ColourSchemeRuns runs;
    runs.name = "LFO panel";
    runs.screen = "1600x1000x24";
    runs.size = { 1600, 1000 };
    runs.pointer = { 1590, 990 };
    runs.userSettings.set ("popupHelpEnabled", "0");

    const auto editFile = createEdit (runs.size);
    ASSERT_FALSE (lfoTile.isEmpty());

    juce::MemoryBlock original;
    ASSERT_TRUE (editFile.loadFileAsData (original));

    // The parameter list fills the panel's grid from column 24, rows 0 to 6; inside its
    // frame and margin its first row shows the parameter's name and its delete cross.
    const PanelScreenGeometry geometry (runs.size);
    const auto listArea = geometry.rowBounds (24, 0, 8, 7);
    const auto listInside = listArea.reduced (8);
    const auto firstRow = listInside.withHeight (juce::jmin (listInside.getHeight(), 30));

    forEachColourScheme (temp.folder, runs, [&]
    {
        EXPECT_TRUE (editFile.replaceWithData (original.getData(), original.getSize()));
        return editFile;
    },
    [&] (ColourSchemeRun& run)
    {
        // The LFO's tile is drawn once the edit has loaded.
        const auto tileCore = lfoTile.reduced (3);
        juce::Image shot;
        const bool loaded = waitFor ([&]
        {
            shot = run.grab();
            return quorvelle_LFOPanelScreenTest::countLFOTileColour (shot, tileCore) > tileCore.getWidth() * tileCore.getHeight() / 4;
        }, run.settleTimeoutMs()) && run.app.waitUntilSteady (shot, 10000);

        if (run.warmUp)
            return;

        ASSERT_TRUE (loaded) << "the edit did not settle";
        saveScreenshot (shot, run.name + " loaded");

        // A real click on the LFO's tile selects it: the panel shows the LFO's rows.
        juce::Image panelShown;
        ASSERT_TRUE (run.app.clickAndWaitUntilAreaChanges (lfoTile.getCentre(), geometry.panel, panelShown, 5000))
            << "no LFO panel appeared";
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (runs.pointer.x), std::to_string (runs.pointer.y) }));
        EXPECT_TRUE (run.app.waitUntilSteady (panelShown, 5000));
        saveScreenshot (panelShown, run.name + " LFO selected");

        // The driven parameter's row is drawn in the list at once: ink in its first row,
        // and nothing more below it (one parameter, so no hint either).
        EXPECT_GT (quorvelle_LFOPanelScreenTest::countInkedPixels (panelShown, firstRow), 40) << "the list shows no row";
        const auto below = juce::Rectangle<int>::leftTopRightBottom (listInside.getX(), firstRow.getBottom() + 4,
                                                                      listInside.getRight(), listInside.getBottom());
        EXPECT_LT (quorvelle_LFOPanelScreenTest::countInkedPixels (panelShown, below), 10) << "more than one row, or the hint, in the list";

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
