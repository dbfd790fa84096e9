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

            return writeEditWithSuiteEffect (temp.folder, eq, quorvelle::EqualiserAudioProcessor::getEffectInfo(), listWidth, tileInList);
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
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const juce::Point<int> size (1600, 1000);
    const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
    const int listTop = tabTop + 39, listLeft = 4;
    const int listWidth = size.x - 8 - 14;
    const auto editFile = createEdit (listWidth);
    ASSERT_FALSE (tileInList.isEmpty());

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1600x1000x24"));
    auto& server = session.server;
    auto& x = *session.x;
    const auto bandColour = quorvelle::getBandColour (0, 5);

    for (const char* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const juce::String name = juce::String ("equaliser window ") + scheme;
        const AppHome home (temp.folder.getChildFile (name.removeCharacters (" -")));
        ASSERT_TRUE (prepareJackHome (home, juce::String (scheme) != "Default", editFile));

        ChildProcess child;
        const auto output = home.home.getChildFile ("output.txt");
        unsigned long window = 0;
        ASSERT_TRUE (startApplicationWindow (child, x, { editFile.getFullPathName().toStdString() },
                                             home.getEnvironment (server.displayName, session.jack.getServerName()), output, window));
        ASSERT_TRUE (resizeUntilItHolds (x, window, size)) << output.loadFileAsString();

        const auto grab = [&] { return x.grabScreen ({ 0, 0, size.x, size.y }); };
        const auto tile = tileInList.translated (listLeft, listTop);
        const auto background = getSchemeColour (scheme, "background");
        EXPECT_TRUE (waitFor ([&] { return countPixelsUnlike (grab(), tile.reduced (12, 8), background, 12) > 0; }, 30000))
            << home.getLogFile().loadFileAsString();

        // A click on the tile opens the plug-in window with the equaliser's own editor.
        juce::Rectangle<int> area;
        const auto editorWindow = openEditorWindowFromTile (x, server.displayName, window, tile, "#QEqualiser", { 700, 300 }, area);
        ASSERT_NE (editorWindow, 0u);

        // The band's handle, in its colour, once the editor has painted it: in the graph,
        // below the window's title, the editor's title bar and the row of band switches
        // (the first of which has the band's colour too).
        const auto graphArea = area.withTrimmedTop (110).withTrimmedBottom (30);
        std::pair<juce::Point<int>, int> handle;
        ASSERT_TRUE (waitFor ([&] { handle = findColour (grab(), graphArea, bandColour, 30); return handle.second > 40; }, 10000))
            << handle.second;
        juce::Thread::sleep (300);
        const auto before = grab();
        saveScreenshot (before, name);
        handle = findColour (before, graphArea, bandColour, 30);
        ASSERT_LT (handle.second, 200) << "only the handle has the band's colour there";
        const auto start = handle.first;

        // Dragged 80 px right and 60 px up with the mouse.
        const auto end = start + juce::Point<int> (80, -60);
        std::vector<std::string> gesture { "mousemove", std::to_string (start.x), std::to_string (start.y), "mousedown", "1" };

        for (int step = 1; step <= 8; ++step)
        {
            const auto p = start + (end - start) * step / 8;
            for (auto& s : { std::string ("mousemove"), std::to_string (p.x), std::to_string (p.y), std::string ("sleep"), std::string ("0.05") })
                gesture.push_back (s);
        }

        gesture.push_back ("mouseup");
        gesture.push_back ("1");
        ASSERT_TRUE (runXdotool (server.displayName, gesture));
        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", std::to_string (area.getX() + 3), std::to_string (area.getBottom() - 3) }));

        // The handle follows the mouse to where it was let go.
        std::pair<juce::Point<int>, int> moved;
        EXPECT_TRUE (waitFor ([&] { moved = findColour (grab(), { end.x - 12, end.y - 12, 24, 24 }, bandColour, 30); return moved.second > 40; }, 10000))
            << moved.second;
        juce::Thread::sleep (300);
        const auto after = grab();
        saveScreenshot (after, name + " band dragged");
        EXPECT_LE (moved.first.getDistanceFrom (end), 3) << moved.first.toString() << " for " << end.toString();
        EXPECT_EQ (findColour (after, { start.x - 6, start.y - 6, 12, 12 }, bandColour, 30).second, 0) << "the handle left its place";

        // The response rose under the band: where the line was flat, it now stands above
        // its old place, and the area under it changed.
        EXPECT_GT (meanPixelDifference (before, after, { end.x - 40, end.y - 5, 80, start.y - end.y + 10 }), 3.0);

        x.requestClose (editorWindow);
        EXPECT_TRUE (waitFor ([&]
        {
            for (auto& w : x.listViewableWindows())
                if (w.first == editorWindow)
                    return false;

            return true;
        }, 10000)) << "the editor did not close";
    }
}
