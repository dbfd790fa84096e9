// The plug-in list page in the real application under Xvfb: the Settings tab is opened
// with a click, the page's "Scanning and Sorting..." menu scans a VST3 folder whose first
// bundle crashes the scanner and then the system's LV2 plug-ins, and the table shows the
// failed file and the plug-ins found, in both colour schemes.

#include "../../quorvelle_AppTestSupport.h"
#include "quorvelle_SettingsTestSupport.h"
#include "../../quorvelle_XTestSupport.h"
#include <quorvelle_effects/quorvelle_EffectSuite.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/settings/SettingsPanel.h>

#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>

using namespace quorvelle_app_test;

namespace
{
    /** The position of the "Plugins" page in the settings screen's list. */
    int findPluginsPageIndex()
    {
        quorvelle_engine::FilterManager::getInstance()->initialise();
        const auto pages = SettingsPanel::createStandardPages();

        // The application has its device layer, so its list starts with the two device
        // pages, which a screen built in this test process (without one) leaves out.
        const int devicePages = quorvelle_engine::DeviceManager::getInstanceIfExists() == nullptr ? 2 : 0;

        for (size_t i = 0; i < pages.size(); ++i)
            if (pages[i]->getName() == "Plugins")
                return (int) i + devicePages;

        return -1;
    }

    /** The pixels of the area that are saturated and of about the colour's hue. */
    int countPixelsOfHue (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, float minSaturation = 0.3f)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);

                if (p.getSaturation() > minSaturation && std::abs (p.getHue() - colour.getHue()) < 0.05f)
                    ++n;
            }

        return n;
    }

    class PluginSettingsScreenTest  : public AppTest {};
}

TEST_F (PluginSettingsScreenTest, ScanningFromThePageListsTheCrashingPluginAsFailedAndTheOthers)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const auto pageIndex = findPluginsPageIndex();
    ASSERT_GE (pageIndex, 0);

    // The VST3 folder: a bundle that crashes whoever loads it, then a working one.
    const auto vst3Folder = temp.folder.getChildFile ("vst3");
    ASSERT_TRUE (bundleOfModule (QUORVELLE_CRASH_ON_LOAD_MODULE).copyDirectoryTo (vst3Folder.getChildFile ("QuorvelleCrashOnLoad.vst3")));
    ASSERT_TRUE (bundleOfModule (QUORVELLE_TEST_GAIN_VST3_MODULE).copyDirectoryTo (vst3Folder.getChildFile ("QuorvelleTestGain.vst3")));

    // No audio device is needed: the page works without one.
    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1600x1000x24", JackScreenSession::Jack::down));
    auto& x = *session.x;
    const auto d = session.server.displayName;

    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const AppHome home (temp.folder.getChildFile (juce::String (scheme).removeCharacters (" ")));
        if (juce::String (scheme) != "Default")
        {
            ASSERT_TRUE (storeLightSchemeSetting (home));
        }

        juce::StringPairArray properties;
        properties.set ("lastPluginScanPath_VST3", vst3Folder.getFullPathName());
        storeApplicationProperties (home.getPropertiesFile(), properties);

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, {}, { 1280, 800 }));

        const auto origin = app.origin;
        const auto grab = [&] { return app.grab(); };
        const auto click = [&] (int cx, int cy)
        {
            return clickAt (d, { origin.x + cx, origin.y + cy });
        };
        const auto key = [&] (const char* name) { return runXdotool (d, { "key", name }); };

        // The content starts below the menu bar with the tab bar; the settings screen's
        // page list has 30-pixel rows from 6 pixels in, its selected row highlighted in a
        // see-through tint of the highlight colour.
        const int top = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        const auto highlight = getSchemeColour (scheme, "mediaListHighlight");
        const auto rowShown = [&] (int row)
        {
            return countPixelsOfHue (grab(), { 8, top + 6 + row * 30 + 2, 150, 26 }, highlight, 0.1f) > 150 * 26 / 2;
        };

        // The Settings tab's button is the second one on the tab bar: click along the
        // bar until the settings screen shows.
        bool opened = false;

        for (int bx = 30; bx < 400 && ! opened; bx += 15)
        {
            ASSERT_TRUE (click (bx, MainWindow::menuBarHeight + 15));
            opened = waitFor ([&] { return rowShown (0); }, 600);
        }

        if (! opened)
            saveScreenshot (grab(), juce::String ("plugin page settings not opened ") + scheme);

        ASSERT_TRUE (opened) << "the settings screen did not open";

        if (pageIndex != 0)
        {
            ASSERT_TRUE (click (60, top + 6 + pageIndex * 30 + 15));
            ASSERT_TRUE (waitFor ([&] { return rowShown (pageIndex); }, 5000));
        }

        saveScreenshot (grab(), juce::String ("plugin page before scan ") + scheme);

        // The page: beside the 200-pixel list column and a 4-pixel gap. Its table's
        // component sits at (10, 10), its options button at its bottom left.
        const int pageX = SettingsPanel::listColumnWidth + 4;
        const int pageW = 1280 - pageX, pageH = 800 - top;
        const int h = pageH - 12, c = std::min (pageW - 12, 920), a = h - std::min (h, 130) - 8;
        const juce::Rectangle<int> list (pageX + 10, top + 10, c - 8, a - 10);
        const juce::Point<int> optionsButton (list.getX() + 40, list.getBottom() - 2 - 12);

        // The table's rows, below its 24-pixel header, 18 pixels each.
        const auto rowArea = [&] (int row) { return juce::Rectangle<int> (list.getX() + 90, list.getY() + 24 + row * 18, 300, 18); };
        const auto container = getSchemeColour (scheme, "containerBackground");
        const auto rowHasText = [&] (int row) { return countPixelsUnlike (grab(), rowArea (row), container, 60) > 20; };
        // Before a scan the list holds only the effect suite's own effects, which sort
        // first by their "#Q" names; what the scan finds comes after them.
        quorvelle::registerEffectTypes();
        const int firstScannedRow = quorvelle::PluginTypeBase::getAllTypes().size();
        ASSERT_GT (firstScannedRow, 0);
        EXPECT_TRUE (rowHasText (firstScannedRow - 1)) << "the effect suite's last effect is not listed";
        EXPECT_TRUE (rowHasText (0)) << "the effect suite's effect is not listed";
        EXPECT_FALSE (rowHasText (firstScannedRow)) << "the list holds more than the suite's effects before the scan";

        // "Scanning and Sorting..." > "Scan for new or updated VST3 plug-ins" (the one
        // before last), then "Scan" for the remembered folder.
        auto windowsBefore = x.listViewableWindows().size();
        ASSERT_TRUE (click (optionsButton.x, optionsButton.y));
        ASSERT_TRUE (waitForMoreWindows (x, windowsBefore, 5000)) << "no menu appeared";
        saveScreenshot (grab(), juce::String ("plugin page options menu ") + scheme);
        ASSERT_TRUE (key ("Up"));
        ASSERT_TRUE (key ("Up"));
        ASSERT_TRUE (key ("Return"));
        ASSERT_TRUE (waitFor ([&] { return x.findViewableWindows ("Select folders to scan...").size() == 1; }, 5000))
            << "no folder question";
        ASSERT_TRUE (key ("Return"));

        // The crash costs only its own file: a box names it, and the table shows the
        // plug-in found and the failed file.
        ASSERT_TRUE (waitFor ([&] { return x.findViewableWindows ("Scan complete").size() == 1; }, 60000))
            << home.getLogFile().loadFileAsString();
        ASSERT_TRUE (waitFor ([&] { return rowHasText (firstScannedRow) && rowHasText (firstScannedRow + 1); }, 5000));
        saveScreenshot (grab(), juce::String ("plugin page after vst3 scan ") + scheme);
        ASSERT_TRUE (key ("Return"));
        ASSERT_TRUE (waitFor ([&] { return x.findViewableWindows ("Scan complete").empty(); }, 5000));

        // The failed file is drawn in the error colour, the plug-in in the text colour.
        const auto red = getSchemeColour (scheme, "red");
        EXPECT_GT (countPixelsOfHue (grab(), rowArea (firstScannedRow + 1), red), 10) << "the failed file is not drawn in the error colour";
        EXPECT_EQ (countPixelsOfHue (grab(), rowArea (firstScannedRow), red), 0) << "the plug-in found is drawn in the error colour";

        // The system's LV2 plug-ins: the last item.
        windowsBefore = x.listViewableWindows().size();
        ASSERT_TRUE (click (optionsButton.x, optionsButton.y));
        ASSERT_TRUE (waitForMoreWindows (x, windowsBefore, 5000)) << "no menu appeared";
        ASSERT_TRUE (key ("Up"));
        ASSERT_TRUE (key ("Return"));
        ASSERT_TRUE (waitFor ([&] { return x.findViewableWindows ("Select folders to scan...").size() == 1; }, 5000));
        ASSERT_TRUE (key ("Return"));

        // The scanner logs the end of each scan; the table is then full.
        // (The scanner ends, and logs it, after the progress display has gone.)
        const auto scansEnded = [&]
        {
            const auto log = home.getLogFile().loadFileAsString();
            int n = 0;

            for (int i = log.indexOf ("----- Ended Plugin Scan"); i >= 0; i = log.indexOf (i + 1, "----- Ended Plugin Scan"))
                ++n;

            return n;
        };
        ASSERT_TRUE (waitFor ([&] { return scansEnded() >= 2; }, 240000)) << home.getLogFile().loadFileAsString();
        ASSERT_TRUE (waitFor ([&] { return rowHasText (25); }, 5000));
        saveScreenshot (grab(), juce::String ("plugin page after lv2 scan ") + scheme);

        ASSERT_TRUE (app.quit (20000));

        const auto saved = readSavedKnownList (home.getPropertiesFile());
        EXPECT_TRUE (saved.contains ("QuorvelleTestGain"));
        EXPECT_TRUE (saved.contains ("http://gareus.org/oss/lv2/balance"));
        EXPECT_TRUE (saved.contains (vst3Folder.getChildFile ("QuorvelleCrashOnLoad.vst3").getFullPathName()));
        // Besides the crash itself (logged once per try) and the missing audio device,
        // nothing went wrong.
        juce::StringArray unexpected;

        for (auto& line : getUnexpectedErrorLines (home.getLogFile().loadFileAsString()))
            if (! line.contains ("Plugin crashed:  " + vst3Folder.getChildFile ("QuorvelleCrashOnLoad.vst3").getFullPathName())
                 && ! line.contains ("no audio device could be opened"))
                unexpected.add (line);

        EXPECT_TRUE (unexpected.isEmpty()) << unexpected.joinIntoString ("\n");
    }
}
