// The real application on an X display of the test's own, driven with real X input
// (xdotool) in the Default and the Light scheme: the rollover help line over the edit
// window's zoom-in button names the button and the key of the "Zoom in" command; the
// "New Tab" button after the tab buttons lights up under the pointer and a click on it
// opens a new edit of the project in a tab of its own.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../widgets/quorvelle_FakeMousePointer.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/StatusDisplays.h>
#include <quorvelle_TestEdits.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>

using namespace quorvelle_app_test;

namespace quorvelle_MainWindowContentScreenTest
{
    /** The bounding box of the pixels of the area unlike the colour by more than 40
        (colourDistance), in the area's own coordinates; empty when there are none.
    */
    juce::Rectangle<int> findInkIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
    {
        int left = area.getWidth(), top = area.getHeight(), right = -1, bottom = -1;

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                if (colourDistance (image.getPixelAt (area.getX() + x, area.getY() + y), background) > 40)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }

        return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
    }

    /** Where the help line's text goes for the tooltip, in the line's own area: the line
        painted in this process with the application's look-and-feel, over the tab bar's
        colour.
    */
    juce::Rectangle<int> findHelpTextArea (juce::Rectangle<int> line, const juce::String& tooltip)
    {
        struct TipComp  : public juce::Component, public juce::SettableTooltipClient {};
        TipComp tip;
        tip.setTooltip (tooltip);
        FakeMousePointer pointer;
        pointer.underMouse = &tip;

        RolloverHelpDisplay display;
        display.setSize (line.getWidth(), line.getHeight());
        display.update();

        juce::Image image (juce::Image::ARGB, line.getWidth(), line.getHeight(), true);
        {
            juce::Graphics g (image);
            g.fillAll (schemeColours.tabBarBackground);
            display.paint (g);
        }

        return findInkIn (image, image.getBounds(), schemeColours.tabBarBackground);
    }

    /** One track with a 4-second clip, the view from 0 to 20 s, in a new folder of the
        folder (a project of its own for each run).
    */
    juce::File createOneTrackEdit (const juce::File& parent)
    {
        static int made = 0;
        const auto folder = parent.getChildFile ("edit" + juce::String (++made));
        quorvelle_test::TestEditSetup setup;
        setup.numTracks = 1;
        setup.clipFile = [] (int) { return quorvelle_test::getGeneratedWaveFile (0, { 44100.0, 16, 4.0 }); };

        return writeProjectEdit (folder, setup, [] (quorvelle_engine::Edit& edit)
        {
            auto& view = edit.getViewState();
            view.viewLeft = 0.0;
            view.viewRight = 20.0;
            view.minimalTransportBar = false;
            view.controlsVisible = true;
        });
    }

    class MainWindowContentScreenTest  : public AppTest {};
}

using namespace quorvelle_MainWindowContentScreenTest;

TEST_F (MainWindowContentScreenTest, TheHelpLineOverTheZoomInButtonShowsTheKeyOfTheZoomInCommand)
{
    const auto str = [] (int v) { return std::to_string (v); };
    ColourSchemeRuns runs;
    runs.name = "help line zoom key";
    runs.userSettings.set ("popupHelpEnabled", "0");
    const auto size = runs.size;

    // The line's rows, above the edge of the tab bar's row, and where its text goes with
    // the key the application maps to "Zoom in" (the up arrow) and without it.
    auto& instances = *LookAndFeelInstances::getInstance();
    instances.createLookAndFeels();
    instances.chooseFont();
    instances.setLightColourScheme (false);

    MainWindowContent content;
    content.setSize (size.x, size.y - MainWindow::menuBarHeight);
    const auto line = content.getRolloverHelpDisplay().getBounds().translated (0, MainWindow::menuBarHeight).withTrimmedBottom (1);
    const auto key = juce::KeyPress (juce::KeyPress::upKey).getTextDescription().toUpperCase();
    const auto withKey = findHelpTextArea (line, TRANS("Zoom in") + " [" + key + "]$horizontalzoomin");
    const auto withoutKey = findHelpTextArea (line, TRANS("Zoom in") + " $horizontalzoomin");
    ASSERT_FALSE (withKey.isEmpty());
    ASSERT_GT (withoutKey.getX() - withKey.getX(), 20) << "the key would not show in the line";

    // The horizontal zoom bar along the bottom of the edit window; its zoom-in button is
    // the third square from its right end (zoom out, fit, zoom in, 2 pixels in).
    const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
    const int tabHeight = size.y - tabTop;
    const int stripHeight = tabHeight - juce::jlimit (100, 250, juce::roundToInt (tabHeight * 0.25));
    const int barWidth = size.x - 8 - zoomBarThickness;
    const juce::Point<int> zoomIn (4 + barWidth - 2 - (5 * zoomBarThickness) / 2, tabTop + stripHeight - zoomBarThickness / 2);

    forEachColourScheme (temp.folder, runs, [&] { return createOneTrackEdit (temp.folder.getChildFile ("edits")); },
                         [&] (ColourSchemeRun& run)
    {
        juce::Image shot;
        ASSERT_TRUE (run.app.waitUntilSteady (shot)) << run.log();

        if (run.warmUp)
            return;

        const auto bar = shot.getPixelAt (line.getX() + 1, line.getY() + 1);
        ASSERT_TRUE (run.xdo ({ "mousemove", str (zoomIn.x), str (zoomIn.y - 60) }));
        ASSERT_TRUE (run.xdo ({ "mousemove", str (zoomIn.x), str (zoomIn.y) }));

        juce::Rectangle<int> shown;
        const bool read = waitFor ([&]
        {
            shot = run.grab();
            shown = findInkIn (shot, line, bar);
            return std::abs (shown.getX() - withKey.getX()) <= 3 && std::abs (shown.getRight() - withKey.getRight()) <= 3;
        }, 5000);
        saveScreenshot (shot, run.name);
        saveScreenshot (shot.getClippedImage (line.expanded (0, 2)), run.name + " line");
        EXPECT_TRUE (read) << "the help line shows text at " << shown.toString() << "; with the key it goes at " << withKey.toString()
                           << ", without it at " << withoutKey.toString();
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}

TEST_F (MainWindowContentScreenTest, TheNewTabButtonLightsUnderThePointerAndOpensANewEditOfTheProject)
{
    const auto str = [] (int v) { return std::to_string (v); };
    ColourSchemeRuns runs;
    runs.name = "new tab button";
    runs.userSettings.set ("popupHelpEnabled", "0");
    const auto size = runs.size;

    // The tab bar's part of the tab row, as the window's content lays it out.
    MainWindowContent content;
    content.setSize (size.x, size.y - MainWindow::menuBarHeight);
    const auto tabBar = content.getTabBar().getBounds().translated (0, MainWindow::menuBarHeight);

    forEachColourScheme (temp.folder, runs, [&] { return createOneTrackEdit (temp.folder.getChildFile ("edits")); },
                         [&] (ColourSchemeRun& run)
    {
        juce::Image shot;
        ASSERT_TRUE (run.app.waitUntilSteady (shot)) << run.log();

        if (run.warmUp)
            return;

        // The button is the last thing drawn in the bar: the rightmost column of the
        // bar's middle rows unlike the bar's colour is its right edge.
        const auto background = shot.getPixelAt (tabBar.getRight() - 2, tabBar.getY() + 2);
        const auto findButtonRight = [&] (const juce::Image& im)
        {
            for (int x = tabBar.getRight() - 1; x > tabBar.getX(); --x)
                for (int y = tabBar.getY() + 8; y < tabBar.getBottom() - 8; ++y)
                    if (colourDistance (im.getPixelAt (x, y), background) > 30)
                        return x + 1;

            return -1;
        };

        const int right = findButtonRight (shot);
        saveScreenshot (shot, run.name);
        ASSERT_GT (right, tabBar.getX() + 2 * MainWindowContent::NewTabButton::width) << "no New Tab button after the tab buttons";
        const juce::Rectangle<int> button (right - MainWindowContent::NewTabButton::width, tabBar.getY() + 4,
                                           MainWindowContent::NewTabButton::width, tabBar.getHeight() - 8);

        // Its plus stands out in its middle.
        EXPECT_GT (countPixelsUnlike (shot, button.withSizeKeepingCentre (8, 8), background, 60), 10) << "no plus on the button";

        // Under the pointer its face takes a tint of the scheme's light colour.
        const juce::Point<int> face (button.getX() + 9, button.getY() + 4);
        const auto idle = shot.getPixelAt (face.x, face.y);
        ASSERT_TRUE (run.xdo ({ "mousemove", str (button.getCentreX()), str (button.getCentreY()) }));
        auto lit = idle;
        EXPECT_TRUE (waitFor ([&]
        {
            shot = run.grab();
            lit = shot.getPixelAt (face.x, face.y);
            return colourDistance (lit, idle) >= 6;
        }, 5000)) << "the face did not change under the pointer: " << idle.toDisplayString (true) << " " << lit.toDisplayString (true);
        saveScreenshot (shot.getClippedImage (tabBar), run.name + " hovered");

        // A click opens a new edit of the edit's project in a tab of its own: its file is
        // in the project's folder, and its tab button pushes the New Tab button along.
        const auto folder = run.editFile.getParentDirectory();
        const auto editsBefore = folder.findChildFiles (juce::File::findFiles, true, "*.quorvelleedit").size();
        ASSERT_TRUE (clickAt (run.displayName(), button.getCentre()));

        int movedRight = -1;
        EXPECT_TRUE (waitFor ([&]
        {
            shot = run.grab();
            movedRight = findButtonRight (shot);
            return folder.findChildFiles (juce::File::findFiles, true, "*.quorvelleedit").size() == editsBefore + 1
                && movedRight > right + 20;
        }, 15000)) << "no new edit tab: the button's right edge is at " << movedRight << ", was " << right;

        ASSERT_TRUE (run.xdo ({ "mousemove", str (size.x / 2), str (size.y / 2) }));
        ASSERT_TRUE (run.app.waitUntilSteady (shot));
        saveScreenshot (shot, run.name + " new tab");
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
