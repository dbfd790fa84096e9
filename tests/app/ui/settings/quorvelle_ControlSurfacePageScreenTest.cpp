// The Control Surfaces page in the real application under Xvfb: the user makes a new
// user-mapped controller with the page's button and names it, selects it in the list and
// gets its panel, hides its MIDI input with the panel's switch, and the controller is kept
// with that setting in the user settings. In both colour schemes.

#include "../../quorvelle_XTestSupport.h"

#include <ui/ColourScheme.h>

using namespace quorvelle_app_test;

namespace
{
    // Window coordinates below the 24-pixel menu bar and the 30-pixel tab bar: the
    // "Settings" tab, the page list's "Control Surfaces" and "Loop Database" rows (30
    // pixels each, the seventh and sixth), and on the page the create button, the row of
    // the new controller (after the Mackie unit, the four other hardware surfaces and the
    // Automap surface) and the panel's "Hide MIDI Input Device" switch.
    const juce::Point<int> surfacesRowCentre (100, 24 + 30 + 6 + 6 * 30 + 15),
                           loopsRowCentre (100, 24 + 30 + 6 + 5 * 30 + 15),
                           createButtonCentre (360, 592), seventhControllerRowCentre (300, 77 + 6 * 22),
                           hideInputCentre (280, 681), editMappingsCentre (875, 681);

    using ControlSurfacePageScreenTest = ::testing::Test;
}

TEST_F (ControlSurfacePageScreenTest, ANewUserMappedControllerIsNamedSelectedAndItsInputHidden)
{
    if (auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    TempFolder temp;

    // No audio device is needed: the page works without one.
    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1600x1000x24", JackScreenSession::Jack::down));
    auto& x = *session.x;
    const auto d = session.server.displayName;
    const auto click = [&] (juce::Point<int> p) { return clickAt (d, p); };

    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const bool light = juce::String (scheme) != "Default";
        const auto shotName = [&] (const char* what) { return juce::String ("control surfaces ") + what + " " + scheme; };
        const AppHome home (temp.folder.getChildFile (juce::String (scheme).removeCharacters (" ")));

        if (light)
        {
            ASSERT_TRUE (storeLightSchemeSetting (home));
        }

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, {}, { 1280, 800 }));
        const auto windowArea = app.getArea();
        const auto origin = windowArea.getPosition();
        const auto log = home.getLogFile();
        ASSERT_TRUE (waitFor ([&] { return log.loadFileAsString().contains ("Main window shown"); }, 10000));
        ASSERT_TRUE (app.waitUntilSteady());

        // The tab shows its page list and page below the menu and tab bars; the pages
        // start 204 pixels in.
        const juce::Rectangle<int> tabArea (0, 24 + 30, windowArea.getWidth(), windowArea.getHeight() - 24 - 30);
        juce::Image empty;
        ASSERT_TRUE (app.clickAndWaitUntilAreaChanges (origin + settingsTabCentre, tabArea)) << "the Settings tab";
        ASSERT_TRUE (app.clickAndWaitUntilAreaChanges (origin + surfacesRowCentre, tabArea.withTrimmedLeft (204), empty))
            << "the Control Surfaces page";
        saveScreenshot (empty, shotName ("page"));

        // The page's button asks for the new controller's name.
        ASSERT_TRUE (click (origin + createButtonCentre));
        unsigned long nameBox = 0;
        ASSERT_TRUE (waitFor ([&] { return (nameBox = x.findViewableWindow ("New Custom Control Surface")) != 0; }, 5000))
            << "the name box did not open";
        const auto box = x.getScreenBounds (nameBox);
        juce::Image boxShot;
        ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (box); }, boxShot)) << "the name box";
        saveScreenshot (boxShot, shotName ("name box"));
        // The name field lies across the box below its "Name:" label, at five eighths of its
        // height; the typed name goes to it once the box has the keyboard.
        ASSERT_TRUE (click ({ box.getCentreX(), box.getY() + box.getHeight() * 5 / 8 }));
        ASSERT_TRUE (waitForInputFocus (x, nameBox, 5000)) << "the name box did not take the keyboard";
        ASSERT_TRUE (runXdotool (d, { "type", "--delay", "30", "Desk" }));
        ASSERT_TRUE (runXdotool (d, { "key", "Return" }));
        ASSERT_TRUE (waitFor ([&] { return x.findViewableWindow ("New Custom Control Surface") == 0; }, 5000));
        juce::Image withController;
        ASSERT_TRUE (app.waitUntilSteady (withController));
        saveScreenshot (withController, shotName ("with a new controller"));

        // Its row shows its panel in the holder below the list: the port and colour rows on
        // the left, the counts and the mapping and file buttons on the right.
        const juce::Rectangle<int> holderArea (206, 620, 1070, 175);
        const auto holderEmpty = countPixelsUnlike (empty, holderArea, empty.getPixelAt (holderArea.getX() + 2, holderArea.getBottom() - 2), 40);
        ASSERT_TRUE (click (origin + seventhControllerRowCentre));
        juce::Image panel;
        EXPECT_TRUE (waitFor ([&]
        {
            panel = x.grabScreen (windowArea);
            return countPixelsUnlike (panel, holderArea, empty.getPixelAt (holderArea.getX() + 2, holderArea.getBottom() - 2), 40)
                     > holderEmpty + 3000;
        }, 5000)) << "no panel for the new controller";
        ASSERT_TRUE (app.waitUntilSteady (panel));
        saveScreenshot (panel, shotName ("controller panel"));

        // Without a MIDI input its mappings cannot be edited: the user is told so.
        ASSERT_TRUE (click (origin + editMappingsCentre));
        unsigned long warning = 0;
        EXPECT_TRUE (waitFor ([&] { return (warning = x.findViewableWindow ("Error")) != 0; }, 5000)) << "no warning";

        if (warning != 0)
        {
            juce::Image warningShot;
            ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (x.getScreenBounds (warning)); }, warningShot))
                << "the warning";
            saveScreenshot (warningShot, shotName ("no input warning"));
            ASSERT_TRUE (waitForInputFocus (x, warning, 5000)) << "the warning did not take the keyboard";
            ASSERT_TRUE (runXdotool (d, { "key", "Return" }));
            EXPECT_TRUE (waitFor ([&] { return x.findViewableWindow ("Error") == 0; }, 5000)) << "the warning stayed";
            ASSERT_TRUE (app.waitUntilSteady()) << "the page after the warning";
        }

        // The switch hides the input; the controller is kept with it, and the next page
        // change writes the user settings.
        // Its light sits at the row's left end.
        const juce::Rectangle<int> lightArea (origin.x + 210, origin.y + hideInputCentre.y - 7, 16, 14);
        const auto unlit = x.grabScreen (lightArea);
        ASSERT_TRUE (click (origin + hideInputCentre));
        EXPECT_TRUE (waitFor ([&]
        {
            const auto now = x.grabScreen (lightArea);
            int differing = 0;

            for (int py = 0; py < now.getHeight(); ++py)
                for (int px = 0; px < now.getWidth(); ++px)
                    if (! coloursMatch (now.getPixelAt (px, py), unlit.getPixelAt (px, py), 40))
                        ++differing;

            return differing > 10;
        }, 5000)) << "the switch did not light";
        juce::Image hidden;
        ASSERT_TRUE (app.waitUntilSteady (hidden));
        saveScreenshot (hidden, shotName ("input hidden"));

        ASSERT_TRUE (click (origin + loopsRowCentre));
        EXPECT_TRUE (waitFor ([&]
        {
            const auto text = home.getUserSettingsFile().loadFileAsString();
            return text.contains ("name=\"Desk\"") && text.contains ("eatsMidi=\"1\"");
        }, 5000)) << home.getUserSettingsFile().loadFileAsString();

        EXPECT_TRUE (app.quit (20000));
    }
}
