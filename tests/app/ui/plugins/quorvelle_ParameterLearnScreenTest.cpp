// The real application on an X display of the test's own, with a private JACK server and
// a JACK MIDI port of the test's own as a MIDI input: the automation button of a track,
// dragged onto the track's reverb tile, offers "Learn"; the Parameter Learn window it
// opens lists the reverb parameter that a controller mapped in the edit moves when the
// port plays that controller; "OK" makes it the curve the track shows, which the saved
// edit keeps; the MIDI Controller Mappings window lists the mapping. Both schemes.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/automation/AutomationButtons.h>
#include <ui/edit/plugins/FilterComponent.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <tests/engine/quorvelle_JackMidiFeed.h>

#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/devices/quorvelle_JackLibrary.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_TestEdits.h>

#include <sys/wait.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    constexpr int learnedCc7 = 0x10000 + 7;

    std::string learnStr (int v)     { return std::to_string (v); }

    class ParameterLearnScreenTest  : public LookAndFeelTest
    {
    protected:
        /** The edit: a reverb first on track 1 and controller 7 on channel 1 mapped to its
            first parameter; notes where its tile and the track's automation button are in
            a track list of that width, as the application lays it out.
        */
        juce::File createEdit (const juce::File& folder, int listWidth)
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;
            folder.createDirectory();

            return writeProjectEdit (folder, setup, [&] (Edit& edit)
            {
                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                view.filtersVisible = true;
                setAudioTrackRowHeights (edit, 60.0);

                auto* track = edit.getTracksOfType<AudioTrack>()[0];
                juce::ValueTree reverbState (ModelIds::FILTER);
                reverbState.setProperty (ModelIds::type, "reverb", nullptr);
                auto reverb = track->getFilterList()->insertFilter (reverbState, 0);
                ASSERT_NE (reverb, nullptr);

                auto* learnt = reverb->getAutomatableParameter (0);
                ASSERT_NE (learnt, nullptr);
                paramID = learnt->getParamID();
                paramName = learnt->getParameterName();

                auto& mappings = getParameterControlMappings (edit);
                mappings.setParametersFromRow (0, { learnt });
                mappings.setLearningRow (0);
                mappings.sendChange (learnedCc7, 1, 0.0f);
                mappings.setLearntParam (false);
                ASSERT_EQ (mappings.getMapping (0).controllerID, learnedCc7);
                auto stored = edit.state.getOrCreateChildWithName (ModelIds::CONTROLLERMAPPINGS, nullptr);
                mappings.saveTo (stored);
                ASSERT_EQ (edit.state.getChildWithName (ModelIds::CONTROLLERMAPPINGS).getNumChildren(), 1);

                SelectionManager selection;
                TrackComponentHolder list (edit, view, selection);
                list.setBounds (0, 0, listWidth, 800);
                auto* row = list.getRowFor (track);
                ASSERT_NE (row, nullptr);
                row->updateFilters();
                ASSERT_GT (row->getNumFilterComponents(), 0);
                auto* tile = row->getFilterComponent (0);
                tileInList = list.getLocalArea (tile, tile->getLocalBounds());

                // The automation button of the track's own lane (the first one of the row).
                std::function<AutomationButton* (juce::Component&)> findButton = [&] (juce::Component& c) -> AutomationButton*
                {
                    for (auto* child : c.getChildren())
                    {
                        if (auto* b = dynamic_cast<AutomationButton*> (child))
                            if (b->track == track)
                                return b;

                        if (auto* found = findButton (*child))
                            return found;
                    }

                    return nullptr;
                };

                auto* button = findButton (list);
                ASSERT_NE (button, nullptr);
                buttonInList = list.getLocalArea (button, button->getLocalBounds());
            });
        }

        juce::Rectangle<int> tileInList, buttonInList;
        juce::String paramID, paramName;
    };
}

TEST_F (ParameterLearnScreenTest, AControllerMovedWhileTheLearnWindowIsOpenBecomesTheTracksCurve)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    auto& lib = JackLibrary::get();

    if (! lib.isLoaded())
        GTEST_SKIP() << "the JACK library is not installed";

    const juce::Point<int> size (1600, 1000);
    const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
    const int listTop = tabTop + 39, listLeft = 4;
    const int listWidth = size.x - 8 - zoomBarThickness;

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1600x1000x24"));
    auto& server = session.server;
    auto& x = *session.x;

    // The port that plays into the application, there before it starts.
    quorvelle_test::PlayingClient feed (lib);
    ASSERT_TRUE (feed.active) << "the playing client did not start";

    for (const char* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const juce::String name = juce::String ("parameter learn ") + scheme;
        const auto folder = temp.folder.getChildFile (name.removeCharacters (" -"));

        // A fresh edit for each run: the first one saves its own.
        const auto editFile = createEdit (folder.getChildFile ("edit"), listWidth);
        ASSERT_FALSE (tileInList.isEmpty());
        ASSERT_FALSE (buttonInList.isEmpty());

        const AppHome home (folder);
        ASSERT_TRUE (prepareJackHome (home, juce::String (scheme) != "Default", editFile));
        juce::StringPairArray props;
        props.set ("midiin_qvmidifeed:out", "<SETTINGS enabled=\"1\" controllerMessages=\"1\"/>");
        storeApplicationProperties (home.getPropertiesFile(), props);

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, { editFile.getFullPathName().toStdString() }, size));

        const auto tile = tileInList.translated (listLeft, listTop);
        const auto button = buttonInList.translated (listLeft, listTop);
        const auto background = getSchemeColour (scheme, "background");

        juce::Image shot;
        ASSERT_TRUE (waitFor ([&] { shot = app.grab(); return countPixelsUnlike (shot, tile.reduced (12, 8), background, 12) > 100; }, 30000))
            << home.getLogFile().loadFileAsString();
        ASSERT_TRUE (app.waitUntilSteady (shot)) << "the edit";
        saveScreenshot (shot, name + " edit");

        // Drag the automation button onto the tile: the parameter menu pops up; its first
        // item is "Learn". A menu shown while no window of the application has the
        // keyboard focus closes at once: a click on the empty space below the tracks gives
        // the main window the focus first.
        const int emptyY = listTop + tileInList.getBottom() + 600;
        const auto from = button.getCentre(), to = tile.getCentre();
        ASSERT_TRUE (clickAt (server.displayName, { 600, emptyY }));
        ASSERT_TRUE (waitForInputFocus (x, app.window, 5000)) << "the click did not give the main window the focus";

        const auto windowsBefore = x.listViewableWindows();
        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", learnStr (from.x), learnStr (from.y), "mousedown", "1" }));

        // The drag goes in steps 50 ms apart, as a hand moves it.
        for (int step = 1; step <= 10; ++step)
        {
            const auto p = from + (to - from) * step / 10;
            ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", learnStr (p.x), learnStr (p.y), "sleep", "0.05" }));

            if (step == 8)
                saveScreenshot (app.grab(), name + " dragging");
        }

        // The drag's picture had the keyboard focus, and no window manager gives it back
        // when the picture goes: the menu of the drop waits for the keys all the same.
        ASSERT_TRUE (runXdotool (server.displayName, { "mouseup", "1" }));

        // The drag's picture may linger for a moment: the menu is the window that stays
        // once it has gone.
        unsigned long menu = 0;
        ASSERT_TRUE (waitFor ([&]
        {
            menu = waitForMenuWindow (x, windowsBefore, 0);
            return menu != 0 && x.listViewableWindows().size() == windowsBefore.size() + 1;
        }, 10000)) << "no menu appeared\n" << describeWindows (x, app.window);
        ASSERT_TRUE (app.waitUntilSteady (shot)) << "the parameter menu";
        saveScreenshot (shot, name + " menu");
        ASSERT_TRUE (chooseInShownMenuWithKeys (x, server.displayName, menu, { "Down", "Return" })) << "the menu did not take the keys";

        unsigned long learnWindow = 0;
        ASSERT_TRUE (waitFor ([&] { learnWindow = x.findViewableWindow (TRANS("Parameter Learn")); return learnWindow != 0; }, 10000))
            << "no Parameter Learn window\n" << describeWindows (x, app.window);
        // The window can show a moment before it has its size (on a loaded machine, with
        // the height of a title bar of its own that it then drops for the native one).
        juce::Rectangle<int> learnArea;
        EXPECT_TRUE (waitFor ([&]
        {
            learnArea = x.getScreenBounds (learnWindow);
            return learnArea.getWidth() == 250 + 8 && learnArea.getHeight() == 160 + 8;
        }, 10000)) << "the Parameter Learn window is " << learnArea.toString();

        // The window's first row, inside its 4-pixel border.
        const auto content = learnArea.getPosition() + juce::Point<int> (4, 4);
        const juce::Rectangle<int> firstRow (content.x + 10, content.y + 29 + 3, 180, 16);
        juce::Image empty;
        ASSERT_TRUE (app.waitUntilSteady (empty)) << "the Parameter Learn window";
        saveScreenshot (empty, name + " window");

        // The controller, moved once the application's MIDI input has connected to the
        // port that plays into it: the row shows it.
        ASSERT_TRUE (waitFor ([&] { return ! getJackPortConnections (session.jack.getServerName(), "qvmidifeed:out").isEmpty(); }, 20000))
            << "the application did not connect to the playing port\n" << home.getLogFile().loadFileAsString();
        ASSERT_TRUE (feed.send ({ 0xb0, 7, 20 }));
        ASSERT_TRUE (waitFor ([&] { return meanPixelDifference (app.grab(), empty, firstRow) > 4.0; }, 5000))
            << "the moved parameter was not listed\n" << home.getLogFile().loadFileAsString();
        ASSERT_TRUE (app.waitUntilSteady (shot)) << "the learnt parameter's row";
        saveScreenshot (shot, name + " learnt");

        // OK hands it to the automation button: the track shows its curve.
        const auto ok = content + juce::Point<int> (190 + 12, 129 + 12);
        ASSERT_TRUE (clickAt (server.displayName, ok));
        EXPECT_TRUE (waitFor ([&] { return x.findViewableWindow (TRANS("Parameter Learn")) == 0; }, 10000)) << "the window did not close";

        // Saved (ctrl+s, after a click below the tracks gives the main window the keys), the
        // edit names the parameter as the track's curve.
        ASSERT_TRUE (clickAt (server.displayName, { 600, emptyY }));
        ASSERT_TRUE (runXdotool (server.displayName, { "key", "ctrl+s" }));
        EXPECT_TRUE (waitFor ([&]
        {
            auto xml = juce::parseXML (editFile);

            if (xml == nullptr)
                return false;

            for (auto* track = xml->getChildByName ("TRACK"); track != nullptr; track = track->getNextElementWithTagName ("TRACK"))
                if (track->getStringAttribute ("currentAutoParamTag") == paramID)
                    return true;

            return false;
        }, 10000)) << "the saved edit does not show " << paramID << "\n" << home.getLogFile().loadFileAsString();
        saveScreenshot (app.grab(), name + " curve");

        // The mappings window (its key, "ctrl + shift + M", is Alt+Shift+M here) lists
        // controller 7 and the parameter.
        ASSERT_TRUE (runXdotool (server.displayName, { "key", "alt+shift+m" }));
        unsigned long mappingsWindow = 0;
        EXPECT_TRUE (waitFor ([&] { mappingsWindow = x.findViewableWindow (TRANS("MIDI Controller Mappings")); return mappingsWindow != 0; }, 10000))
            << describeWindows (x, app.window);

        if (mappingsWindow != 0)
        {
            // Its first row shows the controller at the left and the parameter at the right,
            // once the window has drawn itself.
            const auto area = x.getScreenBounds (mappingsWindow);
            juce::Image mappingsShot;
            int controllerInk = 0, parameterInk = 0;

            waitFor ([&]
            {
                mappingsShot = x.grabScreen (area);
                const auto fill = mappingsShot.getPixelAt (area.getWidth() / 2 + 40, area.getHeight() - 20);
                const int rowTop = area.getHeight() - 600 + 4;
                controllerInk = countPixelsUnlike (mappingsShot, { 10, rowTop, 300, 18 }, fill, 40);
                parameterInk = countPixelsUnlike (mappingsShot, { area.getWidth() / 2 + 10, rowTop, 300, 18 }, fill, 40);
                return controllerInk > 30 && parameterInk > 30;
            }, 10000);

            saveScreenshot (mappingsShot, name + " mappings");
            EXPECT_GT (controllerInk, 30) << "no controller text";
            EXPECT_GT (parameterInk, 30) << "no parameter text";
            // The window opens on the press of the chord's "m": on a loaded machine JUCE's
            // count of held modifiers can miss the releases that follow, and then takes the
            // Escape for Alt+Shift+Escape, which closes nothing. Alt and Shift pressed and
            // released once more set it right, as a user's next key would.
            ASSERT_TRUE (runXdotool (server.displayName, { "key", "alt", "shift" }));
            ASSERT_TRUE (runXdotool (server.displayName, { "key", "Escape" }));
            EXPECT_TRUE (waitFor ([&] { return x.findViewableWindow (TRANS("MIDI Controller Mappings")) == 0; }, 10000));
        }

        const auto errors = getUnexpectedErrorLines (home.getLogFile().loadFileAsString());
        EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
    }
}
