#pragma once

// A drop that brings up a menu, driven on a screen test's display: the drag with real X
// input, the menu that must wait for the user, and a click on one of its items.

#include "quorvelle_XTestSupport.h"
#include "quorvelle_XGestures.h"

#include <algorithm>
#include <string>
#include <vector>

namespace quorvelle_app_test
{

/** Drags from the point (a first small move that starts the drag, then six steps) onto
    the target and lets go there: the menu the drop brings up must show and still be there
    a second and a half later; the item so many items above its last lights under the
    pointer and takes a click, and the menu goes. The last item lies near the menu's
    bottom edge; the height of the band it lights is the height of an item. Failures name
    what was dropped.
*/
inline void dropAndClickMenuItem (const ColourSchemeRun& run, juce::Point<int> from, juce::Point<int> to,
                                  int itemsAboveLast, const juce::String& what)
{
    const auto str = [] (int v) { return std::to_string (v); };
    std::vector<juce::Point<int>> path { from, from + juce::Point<int> (8, 0) };

    for (int step = 1; step <= 6; ++step)
        path.push_back (from + (to - from) * step / 6);

    const auto windowsBefore = run.x().listViewableWindows();
    ASSERT_TRUE (dragThrough (run.displayName(), path));

    const auto menu = waitForMenuWindow (run.x(), windowsBefore, 10000);
    ASSERT_NE (menu, 0u) << "no menu after the drop of " << what << "\n" << run.log();
    ASSERT_TRUE (waitFor ([&] { return run.x().getScreenBounds (menu).getHeight() > 40; }, 5000));
    juce::Thread::sleep (1500);

    const auto windows = run.x().listViewableWindows();
    ASSERT_TRUE (std::any_of (windows.begin(), windows.end(), [menu] (auto& w) { return w.first == menu; }))
        << "the menu of " << what << " closed by itself";

    const auto area = run.x().getScreenBounds (menu);
    const auto lightsUnder = [&] (juce::Point<int> p)
    {
        const auto before = run.x().grabScreen (area);
        juce::Image after;

        if (! (run.xdo ({ "mousemove", str (p.x), str (p.y) })
                && waitFor ([&] { after = run.x().grabScreen (area); return countPixelsChanged (before, after, area.withZeroOrigin()) > 40; }, 5000)))
            return juce::Range<int>();

        // The rows around the pointer's that the light changed.
        const auto rowChanged = [&] (int y) { return countPixelsChanged (before, after, { 0, y, area.getWidth(), 1 }) > area.getWidth() / 3; };
        int top = p.y - area.getY(), bottom = top;

        while (top > 0 && rowChanged (top - 1))                    --top;
        while (bottom < area.getHeight() && rowChanged (bottom))   ++bottom;

        return juce::Range<int> (top, bottom) + area.getY();
    };

    auto item = lightsUnder ({ area.getCentreX(), area.getBottom() - 10 });
    ASSERT_GT (item.getLength(), 8) << "the last item of the menu of " << what << " did not light under the pointer";

    if (itemsAboveLast > 0)
    {
        const int y = (item.getStart() + item.getEnd()) / 2 - itemsAboveLast * item.getLength();
        item = lightsUnder ({ area.getCentreX(), y });
        ASSERT_GT (item.getLength(), 8) << "the item " << itemsAboveLast << " above the last did not light";
    }

    saveScreenshot (run.x().grabScreen (area), run.name + " menu of " + what);
    ASSERT_TRUE (run.xdo ({ "click", "1" }));
    EXPECT_TRUE (waitForWindowGone (run.x(), menu, 5000)) << "the menu of " << what << " stayed after the click";
}

} // namespace quorvelle_app_test
