#pragma once

// What the screen tests that tag a library item do in the real application: the item's
// menu opened with a right-click and its first item ("Set Tags...") highlighted, the
// "Tags" dialog found, a tag typed into it and OK clicked.

#include "../quorvelle_XTestSupport.h"

namespace quorvelle_app_test
{
    /** Right-clicks the row at the point of the run's window, waits for its menu at the
        mouse (saved as "<run> menu") and moves the mouse onto the menu's first item until
        it shows highlighted; the menu takes a click on an item only after that.
    */
    inline void highlightFirstItemOfRowMenu (const ColourSchemeRun& run, juce::Point<int> rowPoint)
    {
        const auto beforeMenu = run.grab();
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (rowPoint.x), std::to_string (rowPoint.y), "click", "3" }));
        const juce::Rectangle<int> menuArea (rowPoint.x + 4, rowPoint.y + 4, 80, 16);
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (run.grab(), beforeMenu, menuArea) > 10.0; }, 5000))
            << "no menu appeared";
        saveScreenshot (run.grab(), run.name + " menu");

        const juce::Point<int> firstItem (rowPoint.x + 52, rowPoint.y + 14);
        const juce::Rectangle<int> itemArea (firstItem.x - 40, firstItem.y - 6, 120, 12);
        const auto menuShown = run.grab();
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (firstItem.x - 2), std::to_string (firstItem.y) }));
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (firstItem.x), std::to_string (firstItem.y) }));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (run.grab(), menuShown, itemArea) > 10.0; }, 5000))
            << "the first item was not highlighted";
    }

    /** The whole screen of the runs' display, where the dialog opens. */
    inline juce::Image grabWholeScreen (const ColourSchemeRun& run)     { return run.x().grabScreen ({ 0, 0, 1920, 1200 }); }

    /** Waits for the "Tags" dialog's window; its bounds on the screen, or an empty area
        (with a failure naming the windows shown) when it did not come.
    */
    inline juce::Rectangle<int> waitForTagsDialog (const ColourSchemeRun& run)
    {
        auto& x = run.x();
        unsigned long dialogWindow = 0;
        EXPECT_TRUE (waitFor ([&] { dialogWindow = x.findViewableWindow ("Tags"); return dialogWindow != 0; }, 10000))
            << describeWindows (x, run.app.window);
        return dialogWindow != 0 ? x.getScreenBounds (dialogWindow) : juce::Rectangle<int>();
    }

    /** In the Tags dialog at box, drawn as `opened` shows it: types the tag into its "Add
        Tag" field and presses Return, waits for the new tag's button in the first row of
        buttons (saved as "<run> dialog with the new tag"), then clicks OK, the right half
        of the button row, and waits until the dialog has gone.
    */
    inline void addTagAndPressOk (const ColourSchemeRun& run, juce::Rectangle<int> box, const juce::Image& opened, const char* tag)
    {
        const juce::Rectangle<int> tagArea (box.getX() + 110, box.getY() + 4, box.getWidth() - 120, 24);
        const juce::Point<int> addTagField (box.getX() + 6 + 350, box.getY() + 4 + 13 * 24 + 12);
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (addTagField.x), std::to_string (addTagField.y), "click", "1" }));
        ASSERT_TRUE (run.xdo ({ "type", "--delay", "20", tag }));
        ASSERT_TRUE (run.xdo ({ "key", "Return" }));

        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (grabWholeScreen (run), opened, tagArea) > 2.0; }, 5000))
            << "no button for the typed tag";
        saveScreenshot (run.x().grabScreen (box), run.name + " dialog with the new tag");

        const juce::Point<int> okButton (box.getX() + box.getWidth() * 3 / 4, box.getBottom() - 15);
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (okButton.x), std::to_string (okButton.y), "click", "1" }));
        EXPECT_TRUE (waitFor ([&] { return run.x().findViewableWindow ("Tags") == 0; }, 5000)) << "the dialog stayed";
    }
}
