// Where the plug-in selector's parts lie on the screen, and its search and drag by real X input.

#include "quorvelle_PluginSelectorScreenSupport.h"
#include "../edit/quorvelle_StripWindowTestSupport.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/plugins/PluginSelector.h>

namespace quorvelle_app_test
{
namespace
{
    // Measures the plug-in selector on an edit window built in the test's own process, then uses
    // those places to work the real application through X input. The measured geometry ties the
    // functions together: its header point serves as the probe for whether the selector shows, and
    // its other points are where the pointer goes. Opening and searching must come before
    // dragging, since the drag starts on the tile the search leaves. Each wait grabs the screen
    // again until a condition holds or its time runs out.
    bool movePointerTo (const ColourSchemeRun& run, juce::Point<int> p)
    {
        return run.xdo ({ "mousemove", std::to_string (p.x), std::to_string (p.y) });
    }

    // Judges by one pixel: the selector counts as shown when the header point is within 30 of the
    // scheme's dark colour.
    bool isSelectorShown (const juce::Image& image, const PluginSelectorGeometry& geometry, juce::Colour dark)
    {
        return coloursMatch (image.getPixelAt (geometry.header.x, geometry.header.y), dark, 30);
    }
}

PluginSelectorGeometry measurePluginSelectorGeometry (juce::Point<int> screenSize, const juce::String& searchText)
{
    const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
    const int tabHeight = screenSize.y - tabTop;
    // A quarter of the tab's height, held between 100 and 250: a tab 600 high gives 150, one 1100
    // high gives 250 instead of 275.
    const int controls = juce::jlimit (100, 250, juce::roundToInt (tabHeight * 0.25));
    const juce::Point<int> origin (4, tabTop);

    EditWindowFixture fixture (1);
    auto& window = *fixture.window;
    window.setSize (screenSize.x - 8, tabHeight - controls);

    PluginSelectorGeometry g;
    auto& tile = window.itemVisibilityPanel->newPluginTile;
    g.newPluginTile = origin + window.getLocalArea (&tile, tile.getLocalBounds()).getCentre();

    window.showPluginSelector (true);
    auto* selector = window.getPluginSelector();
    g.selector = selector->getBounds() + origin;
    g.searchBox = origin + window.getLocalArea (&selector->searchBox, selector->searchBox.getLocalBounds()).getCentre();
    // A point 20 pixels right of the search box and 20 below the selector's top, so that text
    // typed in the box can't change the probed pixel.
    g.header = g.selector.getPosition() + juce::Point<int> (selector->searchBox.getRight() + 20, 20);

    if (searchText.isNotEmpty())
        selector->filterBySearchText (searchText);

    // With no row or no thumbnail, firstTile stays at (0, 0), which callers test with isOrigin().
    if (auto* row = dynamic_cast<PluginSelector::PluginListModel::RowComponent*> (selector->list.getComponentForRowNumber (0)))
        if (auto* first = row->getThumbnail (0))
            g.firstTile = origin + window.getLocalArea (first, first->getLocalBounds()).getCentre();

    return g;
}

// A failed ASSERT only leaves this function, so callers check HasFatalFailure() before they go on.
void openPluginSelectorAndSearch (const ColourSchemeRun& run, const PluginSelectorGeometry& geometry, juce::Colour dark,
                                  const juce::String& searchText)
{
    juce::Image shot = run.grab();
    // Were the probe dark already, the wait after the right click would pass without the selector
    // having opened.
    EXPECT_FALSE (isSelectorShown (shot, geometry, dark));

    ASSERT_TRUE (movePointerTo (run, geometry.newPluginTile));
    ASSERT_TRUE (run.xdo ({ "click", "3" }));
    EXPECT_TRUE (waitFor ([&] { shot = run.grab(); return isSelectorShown (shot, geometry, dark); }, 5000))
        << shot.getPixelAt (geometry.header.x, geometry.header.y).toDisplayString (false) << " " << dark.toDisplayString (false);
    ASSERT_TRUE (run.app.waitUntilSteady (shot)) << "the selector";
    saveScreenshot (shot, run.name + " open");

    // The click gives the search field the keys: it reaches the window before them.
    ASSERT_TRUE (movePointerTo (run, geometry.searchBox));
    ASSERT_TRUE (run.xdo ({ "click", "1" }));
    ASSERT_TRUE (waitForInputFocus (run.x(), run.app.window, 5000)) << "the main window does not have the keyboard";
    ASSERT_TRUE (run.xdo ({ "type", "--delay", "50", searchText.toStdString() }));

    // The grid follows the typing: once the search holds, its one tile alone.
    const juce::Rectangle<int> tileArea (geometry.firstTile.x - 60, geometry.firstTile.y - 60, 120, 120);
    // Two widths along leaves a gap: for a tile centred at x 200, tileArea spans 140 to 260 and
    // this one 380 to 500.
    const auto rightOfTile = tileArea.translated (tileArea.getWidth() * 2, 0);
    // The result isn't needed: the last picture stays in shot, and the two checks below tell which
    // condition failed.
    waitFor ([&]
    {
        shot = run.grab();
        return countPixelsUnlike (shot, tileArea, dark, 40) > 30 && countPixelsUnlike (shot, rightOfTile, dark, 40) == 0;
    }, 10000);
    saveScreenshot (shot, run.name + " searched");

    EXPECT_GT (countPixelsUnlike (shot, tileArea, dark, 40), 30) << "nothing drawn on the searched tile";
    EXPECT_EQ (countPixelsUnlike (shot, rightOfTile, dark, 40), 0) << "a second tile is shown";
}

void dragFirstSelectorTileTo (const ColourSchemeRun& run, const PluginSelectorGeometry& geometry, juce::Colour dark, juce::Point<int> target)
{
    // The drag holds after its first move, as a hand does once the tile has come loose,
    // then moves in steps paced as a hand moves.
    ASSERT_TRUE (movePointerTo (run, geometry.firstTile));
    ASSERT_TRUE (run.xdo ({ "mousedown", "1" }));
    ASSERT_TRUE (movePointerTo (run, geometry.firstTile + juce::Point<int> (10, 10)));
    juce::Thread::sleep (300);

    for (int step = 1; step <= 5; ++step)
    {
        // Multiplying before dividing keeps the whole-number steps exact at the end: for a
        // distance of 503, step 1 moves 100 and step 5 the full 503.
        ASSERT_TRUE (movePointerTo (run, geometry.firstTile + (target - geometry.firstTile) * step / 5));
        juce::Thread::sleep (80);
    }

    juce::Image shot;
    EXPECT_TRUE (waitFor ([&] { shot = run.grab(); return ! isSelectorShown (shot, geometry, dark); }, 5000))
        << "the selector is still shown while the tile is dragged";
    ASSERT_TRUE (run.app.waitUntilSteady (shot)) << "the window while the tile is dragged";
    saveScreenshot (shot, run.name + " dragging");
    // The button is held until here, so the selector's going and the screenshot both belong to the
    // drag, and the release makes the drop.
    ASSERT_TRUE (run.xdo ({ "mouseup", "1" }));
}
}
