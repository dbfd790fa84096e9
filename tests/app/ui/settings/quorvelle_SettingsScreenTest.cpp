// The settings screen in the real application under Xvfb, as a new user meets it: no
// audio device opens at the start (no sound card, the JACK server not up yet), the user is
// told so in a bubble, opens Settings, picks the JACK device in the Audio Devices page with
// the mouse and keys, and the bubble goes; the test tone then reaches the server's ports
// and the choice is what the next start opens. In both colour schemes.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_JackTestSupport.h"

#include <ui/ColourScheme.h>

using namespace quorvelle_app_test;

namespace
{
    /** Pixels of the area unlike the colour (by more than a small tolerance). */
    int countUnlike (XClient& x, juce::Rectangle<int> screenArea, juce::Colour colour)
    {
        const auto shot = x.grabScreen (screenArea);
        return countPixelsUnlike (shot, shot.getBounds(), colour, 12);
    }

    // Window coordinates, below the 24-pixel menu bar: the "Settings" tab button, and the
    // device type list of the Audio Devices page (the page starts 204 pixels in, below
    // the 30-pixel tab bar; the list lies 154 pixels into the device chooser).
    const juce::Point<int> projectsTabCentre (39, 40), typeBoxCentre (512, 24 + 30 + 6 + 12),
                           midiRowCentre (100, 24 + 30 + 6 + 30 + 15), generalRowCentre (100, 24 + 30 + 6 + 90 + 15), lightSchemeToggleCentre (385, 187),
                           firstInputRowCentre (780, 24 + 30 + 20 + 30 + 20 + 10),
                           createVirtualInputCentre (410, 438), firstMidiRowCentre (600, 100), channelThreeCentre (377, 687), autoDetectCentre (624, 707), testButtonCentre (404, 24 + 30 + 6 + 5 * 30 + 12);

    // On the Audio Devices page: the left of the device type box, where its text starts,
    // and a part of the output box right of where "<< none >>" would end.
    const juce::Rectangle<int> typeBoxArea (368, 24 + 30 + 6 + 3, 72, 18), outputTextEndArea (445, 24 + 30 + 6 + 30 + 3, 70, 18);

    using SettingsScreenTest = ::testing::Test;
}

TEST_F (SettingsScreenTest, ANewUserChoosesTheJackDeviceAndTheWarningGoes)
{
    if (auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    TempFolder temp;

    // The server the application will find is not up when it starts.
    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1600x1000x24", JackScreenSession::Jack::down));
    auto& x = *session.x;
    const auto d = session.server.displayName;
    const auto click = [&] (juce::Point<int> p) { return clickAt (d, p); };

    // No sound card: ALSA is given a configuration that defines no device.
    const auto emptyAlsaConfig = temp.folder.getChildFile ("empty-alsa.conf");
    ASSERT_TRUE (emptyAlsaConfig.replaceWithText ({}));

    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const bool light = juce::String (scheme) != "Default";
        const auto shotName = [&] (const char* what) { return juce::String ("settings ") + what + " " + scheme; };

        // Whether the warning went with the choice can be told only while its own time
        // has not run out: a start too slow for that (a busy machine) is made again in a
        // fresh home, twice at most.
        for (int start = 1;; ++start)
        {
            const AppHome home (temp.folder.getChildFile (juce::String (scheme).removeCharacters (" ") + juce::String (start)));

            if (light)
            {
                ASSERT_TRUE (storeLightSchemeSetting (home));
            }

            // The last run's server goes down before this run's start.
            session.jack.stop();

            ApplicationOnScreen app (session);
            ASSERT_TRUE (app.startAsOpened (home, {}, { "ALSA_CONFIG_PATH=" + emptyAlsaConfig.getFullPathName().toStdString() }));
            auto& window = app.window;

            // The warning is up as soon as the window is; the server comes up now.
            const auto bubbleSeen = juce::Time::getMillisecondCounter();
            ASSERT_TRUE (session.jack.start (44100, 512));
            LevelClient listener (quorvelle_engine::JackLibrary::get());
            ASSERT_TRUE (listener.active);

            auto windowArea = x.getScreenBounds (window);

            if (windowArea.getWidth() < 1200 || windowArea.getHeight() < 700)
            {
                ASSERT_TRUE (resizeUntilItHolds (x, window, { 1280, 800 }));
                windowArea = x.getScreenBounds (window);
            }

            const auto origin = windowArea.getPosition();
            const auto background = getSchemeColour (scheme, "background");
            const auto log = home.getLogFile();
            ASSERT_TRUE (waitFor ([&] { return log.loadFileAsString().contains ("Main window shown"); }, 10000));

            // The projects screen of a new home shows the projects tree and the offer to make a
            // first project; the bubble is drawn over them.
            const auto tabArea = windowArea.withTrimmedTop (24 + 30);
            EXPECT_TRUE (waitFor ([&] { return countUnlike (x, tabArea, background) > 1000; }, 5000)) << "no warning bubble";
            saveScreenshot (x.grabScreen (windowArea), shotName ("warning at the start"));
            const auto withBubble = x.grabScreen (tabArea);

            // Once the bubble has gone, the screen differs from that picture where it was.
            const auto bubbleGone = [&]
            {
                const auto now = x.grabScreen (tabArea);
                int differing = 0;

                for (int py = 0; py < now.getHeight(); py += 2)
                    for (int px = 0; px < now.getWidth(); px += 2)
                        if (now.getPixelAt (px, py) != withBubble.getPixelAt (px, py))
                            ++differing;

                return differing > 250;
            };

            // Settings: the Audio Devices page without a device names the first kind of device
            // in its type box and says in the output box that none was found, a longer text
            // than "<< none >>" (ink well right of where that one ends).
            const auto typeText = typeBoxArea + origin, outputEnd = outputTextEndArea + origin;
            const auto boxFill = [&] (juce::Rectangle<int> area) { return x.grabScreen ({ area.getRight() + 80, area.getCentreY(), 1, 1 }).getPixelAt (0, 0); };
            ASSERT_TRUE (click (origin + settingsTabCentre));
            EXPECT_TRUE (waitFor ([&] { return countUnlike (x, typeText, boxFill (typeText)) > 25; }, 15000))
                << "the device type box is blank";
            EXPECT_TRUE (waitFor ([&] { return countUnlike (x, outputEnd, boxFill (outputEnd)) > 25; }, 15000))
                << "the output box does not say that no device was found";
            saveScreenshot (x.grabScreen (windowArea), shotName ("audio devices without a device"));

            // Then the JACK device: the device type list and its second entry.
            ASSERT_TRUE (click (origin + typeBoxCentre));
            const auto menu = waitForWindowBesides (x, window, 10000);
            ASSERT_NE (menu, 0u) << "no list of device types";
            const auto menuArea = x.getScreenBounds (menu);
            juce::Image menuShot;
            ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (menuArea); }, menuShot)) << "the list of device types";
            saveScreenshot (menuShot, shotName ("device types"));

            // One click chooses, however soon after the menu opened it comes.
            ASSERT_TRUE (click (menuArea.getPosition() + juce::Point<int> (60, menuArea.getHeight() * 3 / 4)));

            // The engine's ports appear on the server, and the warning has gone at once (its
            // own time would be up only later).
            juce::String enginePort;
            EXPECT_TRUE (waitFor ([&] { return (enginePort = quorvelle_test::JackServer::findEnginePort ("out_1")).isNotEmpty(); }, 10000))
                << log.loadFileAsString();
            EXPECT_TRUE (waitFor ([&] { return x.listViewableWindows().size() == 1; }, 5000)) << "the menu stayed";
            // Back on the projects screen, where the bubble has gone (the menu, gone from the
            // screen, has let go of the clicks: it ends its modal state before it hides).
            ASSERT_TRUE (click (origin + projectsTabCentre));
            const bool clean = waitFor (bubbleGone, 5000);

            const auto elapsed = juce::Time::getMillisecondCounter() - bubbleSeen;
            saveScreenshot (x.grabScreen (windowArea), shotName ("projects after the choice"));

            if (elapsed >= 6000 && start < 3)
                continue;

            if (elapsed < 6000)
                EXPECT_TRUE (clean) << "the warning stayed";
            else
                ADD_FAILURE() << "too slow (" << elapsed << " ms, three starts) to tell the warning going from its running out";

            ASSERT_TRUE (click (origin + settingsTabCentre));

            // The channel list shows the JACK device's outputs and inputs: rows of ink.
            const juce::Rectangle<int> channelRows (666, 24 + 30 + 20 + 30, 440, 80);
            juce::Image page;
            const auto channelInk = [&] { return countPixelsUnlike (page, channelRows, page.getPixelAt (channelRows.getRight() - 2, channelRows.getBottom() + 40), 40); };
            waitFor ([&] { page = x.grabScreen (windowArea); return channelInk() > 300; }, 10000);
            saveScreenshot (page, shotName ("audio devices"));
            EXPECT_GT (channelInk(), 300);

            // A click on the first input shows its panel in the holder below.
            const juce::Rectangle<int> holderArea (210, windowArea.getHeight() - 180, 980, 170);
            const auto holderBefore = countPixelsUnlike (page, holderArea, page.getPixelAt (holderArea.getX() + 2, holderArea.getBottom() - 2), 40);
            juce::Image withPanel;
            const auto panelInk = [&] { return countPixelsUnlike (withPanel, holderArea, page.getPixelAt (holderArea.getX() + 2, holderArea.getBottom() - 2), 40); };

            ASSERT_TRUE (click (origin + firstInputRowCentre));
            waitFor ([&] { withPanel = x.grabScreen (windowArea); return panelInk() > holderBefore + 1000; }, 10000);

            saveScreenshot (withPanel, shotName ("input panel"));
            EXPECT_GT (panelInk(), holderBefore + 1000) << "no panel for the input";

            // Its Auto-Detect button opens the recording synchronisation test.
            ASSERT_TRUE (click (origin + autoDetectCentre));
            unsigned long sync = 0;
            EXPECT_TRUE (waitFor ([&] { return (sync = x.findViewableWindow ("Recording Synchronisation Test")) != 0; }, 5000))
                << "no recording synchronisation test";

            if (sync != 0)
            {
                juce::Image syncShot;
                EXPECT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (x.getScreenBounds (sync)); }, syncShot))
                    << "the recording synchronisation test";
                saveScreenshot (syncShot, shotName ("recording synchronisation test"));
                x.requestClose (sync);
                EXPECT_TRUE (waitForWindowGone (x, sync, 10000)) << "the recording synchronisation test stayed";
                ASSERT_TRUE (app.waitUntilSteady()) << "the page after the recording synchronisation test";
            }

            // The test tone reaches the server through the engine's first output.
            ASSERT_TRUE (enginePort.isNotEmpty());
            ASSERT_TRUE (quorvelle_test::JackServer::connectPorts (enginePort, "qvlisten:in"));
            ASSERT_TRUE (click (origin + testButtonCentre));
            EXPECT_TRUE (waitFor ([&] { return listener.peak.load() > 0.1f; }, 5000)) << "peak " << listener.peak.load();

            // The second row of the page list opens the MIDI Devices page: its list and options.
            ASSERT_TRUE (click (origin + midiRowCentre));
            juce::Image midi;
            const auto titleInk = [&] { return countPixelsUnlike (midi, { 210, 24 + 30 + 6, 800, 30 }, midi.getPixelAt (1150, 300), 40); };
            waitFor ([&] { midi = x.grabScreen (windowArea); return titleInk() > 200; }, 10000);
            saveScreenshot (midi, shotName ("midi devices"));
            EXPECT_GT (titleInk(), 200) << "no list title";

            // A virtual MIDI input made with the page's button, named in the box that asks.
            ASSERT_TRUE (click (origin + createVirtualInputCentre));
            unsigned long nameBox = 0;
            ASSERT_TRUE (waitFor ([&] { return (nameBox = x.findViewableWindow ("Virtual MIDI device")) != 0; }, 5000))
                << "the name box did not open";

            // The name field runs across the middle of the box, below its question: a click
            // gives it the keys.
            const auto box = x.getScreenBounds (nameBox);
            juce::Image boxShot;
            ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (box); }, boxShot)) << "the name box";
            saveScreenshot (boxShot, shotName ("virtual input name box"));
            ASSERT_TRUE (click ({ box.getCentreX(), box.getCentreY() + 5 }));
            ASSERT_TRUE (waitForInputFocus (x, nameBox, 5000)) << "the name box did not take the keyboard";
            ASSERT_TRUE (runXdotool (d, { "type", "--delay", "30", "Pads" }));
            ASSERT_TRUE (runXdotool (d, { "key", "Return" }));
            ASSERT_TRUE (waitFor ([&] { return x.findViewableWindow ("Virtual MIDI device") == 0; }, 5000));

            // The list shows the new input once the device manager has opened it.
            juce::Image withVirtual;
            EXPECT_TRUE (waitFor ([&] { withVirtual = x.grabScreen (windowArea);
                                        return countPixelsUnlike (withVirtual, { 300, 92, 300, 16 }, withVirtual.getPixelAt (600, 300), 60) > 20; }, 10000))
                << "the new input's name is not in the list";
            saveScreenshot (withVirtual, shotName ("midi devices with a virtual input"));

            // Its row opens its panel along the bottom, with the keyboard that plays into it.
            ASSERT_TRUE (click (origin + firstMidiRowCentre));
            const juce::Rectangle<int> keyboardArea (212, 760, 880, 30);
            juce::Image inputPanel;
            waitFor ([&]
            {
                inputPanel = x.grabScreen (windowArea);
                return countPixelsUnlike (inputPanel, keyboardArea, juce::Colours::white, 60) > 500
                        && countPixelsUnlike (inputPanel, keyboardArea, juce::Colours::black, 60) > 5000;
            }, 10000);
            saveScreenshot (inputPanel, shotName ("midi input panel"));
            EXPECT_GT (countPixelsUnlike (inputPanel, keyboardArea, juce::Colours::white, 60), 500) << "no black keys";
            EXPECT_GT (countPixelsUnlike (inputPanel, keyboardArea, juce::Colours::black, 60), 5000) << "no white keys";

            // Channel 3 of its filter is turned off with a click, and the input keeps that.
            ASSERT_TRUE (click (origin + channelThreeCentre));
            EXPECT_TRUE (waitFor ([&]
            {
                juce::PropertiesFile::Options options;
                options.storageFormat = juce::PropertiesFile::storeAsBinary;
                juce::PropertiesFile props (home.getPropertiesFile(), options);
                auto xml = props.getXmlValue ("virtualmidiin_Pads");
                return xml != nullptr && xml->getStringAttribute ("disallowedChannels") == "100";
            }, 5000)) << "channel 3 was not shut";
            juce::Image channelOff;
            ASSERT_TRUE (app.waitUntilSteady (channelOff)) << "the panel with channel 3 off";
            saveScreenshot (channelOff, shotName ("midi input panel with channel 3 off"));

            // The fourth row (after the Plugins page) opens the General Behaviour page, whose first
            // rows (name, language, font, scheme) are drawn in the page area.
            ASSERT_TRUE (click (origin + generalRowCentre));
            const juce::Rectangle<int> firstRows (210, 24 + 30 + 6, 700, 6 * 23);
            juce::Image general;
            const auto pageUnchanged = [&]
            {
                return coloursMatch (general.getPixelAt (300, 300), page.getPixelAt (300, 300), 20)
                        && coloursMatch (general.getPixelAt (400, 80), page.getPixelAt (400, 80), 20);
            };
            waitFor ([&]
            {
                general = x.grabScreen (windowArea);
                return countPixelsUnlike (general, firstRows, general.getPixelAt (1100, 400), 40) > 2000 && ! pageUnchanged();
            }, 10000);
            saveScreenshot (general, shotName ("general behaviour"));
            EXPECT_GT (countPixelsUnlike (general, firstRows, general.getPixelAt (1100, 400), 40), 2000);
            EXPECT_FALSE (pageUnchanged()) << "the page did not change";

            // The scheme switch on that page, as the user clicks it: the window takes the other
            // scheme's colours and the screen stays on the General Behaviour page.
            ASSERT_TRUE (click (origin + lightSchemeToggleCentre));
            // The page list's column turns from dark to light (or back).
            const auto columnBefore = general.getPixelAt (100, 400);
            EXPECT_TRUE (waitFor ([&]
            {
                const auto now = x.grabScreen ({ origin.x + 100, origin.y + 400, 1, 1 }).getPixelAt (0, 0);
                return (now.getPerceivedBrightness() > 0.5f) != (columnBefore.getPerceivedBrightness() > 0.5f);
            }, 5000)) << "the scheme did not switch";

            // Drawn again whole in the new colours: the rows' ink, the same in two grabs running.
            juce::Image switched, previousSwitched;
            waitFor ([&]
            {
                previousSwitched = std::exchange (switched, x.grabScreen (windowArea));
                return countPixelsUnlike (switched, firstRows, switched.getPixelAt (1100, 400), 40) > 2000 && previousSwitched.isValid()
                        && meanPixelDifference (previousSwitched, switched, switched.getBounds()) == 0.0;
            }, 10000);
            saveScreenshot (switched, shotName ("general behaviour after the scheme switch"));
            EXPECT_GT (countPixelsUnlike (switched, firstRows, switched.getPixelAt (1100, 400), 40), 2000);

            // The choice is stored for the next start.
            ASSERT_TRUE (waitFor ([&]
            {
                juce::PropertiesFile::Options options;
                options.storageFormat = juce::PropertiesFile::storeAsBinary;
                juce::PropertiesFile props (home.getPropertiesFile(), options);
                return props.getValue ("audio_device_setup").contains ("deviceType=\"JACK\"");
            }, 5000));

            EXPECT_TRUE (app.quit (20000));
            break;
        }
    }
}
