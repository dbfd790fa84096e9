// The real application on an X display of the test's own, opened on an edit whose first
// track holds the suite's equaliser with one peak band switched on: a click on the
// equaliser's tile opens its own editor in the plug-in window; dragging the band's handle
// with the mouse moves it, and the response curve under it rises, in both colour schemes.

#include "quorvelle_SuiteEffectScreenSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/plugins/FilterComponent.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>

#include <quorvelle_effects/quorvelle_EffectSuite.h>
#include <quorvelle_effects/eq/quorvelle_EqualiserAudioProcessor.h>
#include <quorvelle_effects/filters/quorvelle_MultipleFilterEditor.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class EqualiserWindowScreenTest  : public LookAndFeelTest
    {
    protected:
        /** The edit, with the equaliser first on track 1 and its first band a peak at 1 kHz;
            sets where its tile is in the track list of that width.
        */
        juce::File createEdit (int listWidth)
        {
            // The equaliser's saved state, with band 1 on.
            quorvelle::EqualiserAudioProcessor eq;

            for (auto [index, value] : { std::pair<int, float> { 0, 1.0f }, { 1, 1000.0f }, { 2, 0.0f }, { 3, 1.0f }, { 4, 2.0f } })
            {
                auto* p = eq.getRangedParameter (index);
                p->setValueNotifyingHost (p->convertTo0to1 (value));
            }

            return writeEditWithSuiteEffect (temp.folder.getChildFile (juce::Uuid().toString()), eq, quorvelle::EqualiserAudioProcessor::getEffectInfo(),
                                             listWidth, tileInList);
        }

        /** The centre of the pixels of the colour (within the tolerance) in the area, and
            their number.
        */
        static std::pair<juce::Point<int>, int> findColour (const juce::Image& shot, juce::Rectangle<int> area, juce::Colour c, int tolerance)
        {
            juce::int64 sx = 0, sy = 0;
            int n = 0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (coloursMatch (shot.getPixelAt (x, y), c, tolerance))
                    {
                        sx += x;
                        sy += y;
                        ++n;
                    }

            return { n > 0 ? juce::Point<int> ((int) (sx / n), (int) (sy / n)) : juce::Point<int>(), n };
        }

        juce::Rectangle<int> tileInList;
    };
}

TEST_F (EqualiserWindowScreenTest, TheEqualisersEditorOpensFromItsTileAndABandIsDraggedOnItsCurve)
{
    const auto bandColour = quorvelle::getBandColour (0, 5);

    // Each run opens an edit of its own, as the application closed at the end of a run may
    // have written the last one.
    forEachColourScheme (temp.folder, suiteEffectWindowRuns ("equaliser window"), [&]
    {
        auto editFile = createEdit (suiteEffectWindowListWidth());
        EXPECT_FALSE (tileInList.isEmpty());
        return editFile;
    },
    [&] (ColourSchemeRun& run)
    {
        ASSERT_FALSE (tileInList.isEmpty());
        const auto& name = run.name;
        const auto grab = [&] { return run.grab(); };

        // A click on the tile opens the plug-in window with the equaliser's own editor.
        juce::Rectangle<int> area;
        const auto editorWindow = openEditorWindowFromTile (run, suiteEffectWindowTileOnScreen (tileInList), "#QEqualiser", { 700, 300 }, area);
        ASSERT_NE (editorWindow, 0u);

        // The band's handle, in its colour, once the editor has painted it: in the graph,
        // below the window's title, the editor's title bar and the row of band switches
        // (the first of which has the band's colour too).
        const auto graphArea = area.withTrimmedTop (110).withTrimmedBottom (30);
        std::pair<juce::Point<int>, int> handle;
        ASSERT_TRUE (waitFor ([&] { handle = findColour (grab(), graphArea, bandColour, 30); return handle.second > 40; }, 10000))
            << handle.second;
        juce::Image before;
        ASSERT_TRUE (run.app.waitUntilSteady (before, 5000, { area })) << "the editor";
        saveScreenshot (before, name);
        handle = findColour (before, graphArea, bandColour, 30);
        ASSERT_LT (handle.second, 200) << "only the handle has the band's colour there";
        const auto start = handle.first;

        // Dragged 80 px right and 60 px up with the mouse.
        const auto end = start + juce::Point<int> (80, -60);
        std::vector<juce::Point<int>> path { start };

        for (int step = 1; step <= 8; ++step)
            path.push_back (start + (end - start) * step / 8);

        ASSERT_TRUE (dragThrough (run.displayName(), path));
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (area.getX() + 3), std::to_string (area.getBottom() - 3) }));

        // The handle follows the mouse to where it was let go.
        std::pair<juce::Point<int>, int> moved;
        EXPECT_TRUE (waitFor ([&] { moved = findColour (grab(), { end.x - 12, end.y - 12, 24, 24 }, bandColour, 30); return moved.second > 40; }, 10000))
            << moved.second;
        juce::Image after;
        ASSERT_TRUE (run.app.waitUntilSteady (after, 5000, { area })) << "the editor after the drag";
        saveScreenshot (after, name + " band dragged");
        EXPECT_LE (moved.first.getDistanceFrom (end), 3) << moved.first.toString() << " for " << end.toString();
        EXPECT_EQ (findColour (after, { start.x - 6, start.y - 6, 12, 12 }, bandColour, 30).second, 0) << "the handle left its place";

        // The response rose under the band: where the line was flat, it now stands above
        // its old place, and the area under it changed.
        EXPECT_GT (meanPixelDifference (before, after, { end.x - 40, end.y - 5, 80, start.y - end.y + 10 }), 3.0);

        run.x().requestClose (editorWindow);
        EXPECT_TRUE (waitFor ([&]
        {
            for (auto& w : run.x().listViewableWindows())
                if (w.first == editorWindow)
                    return false;

            return true;
        }, 10000)) << "the editor did not close";
    });
}
