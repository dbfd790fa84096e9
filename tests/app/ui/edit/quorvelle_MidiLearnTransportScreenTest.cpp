// The real application on an X display of the test's own, with a private JACK server and
// a JACK MIDI port of the test's own as the input of a user-mapped controller: the
// transport's "MIDI Learn" button puts the learn strip over the tracks; a click on the
// strip's "Add Marker" makes the status line wait for a control; a controller moved on
// the port is bound to it ("Assignment made"), and moving it again adds a marker to the
// edit, as the saved edit shows. The button switches the strip off again. Both schemes.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../quorvelle_LookAndFeelTestSupport.h"
#include "../transport/quorvelle_TransportGeometry.h"
#include "quorvelle_EditScreenWaits.h"

#include <ui/edit/MidiLearnTransport.h>
#include <ui/edit/StripWindow.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/transport/ModeButtons.h>
#include <ui/transport/TransportComponent.h>
#include <tests/engine/quorvelle_JackMidiFeed.h>

#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_MidiLearn.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/playback/devices/quorvelle_JackLibrary.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    std::string str (int v)     { return std::to_string (v); }

    const juce::String controllerName ("Learner"), feedPort ("qvmidifeed:out");

    /** The user settings of a run: the light scheme when asked for, and one user-mapped
        controller without mappings.
    */
    bool storeSettingsWithController (const AppHome& home, bool lightScheme)
    {
        juce::XmlElement settings ("USERSETTINGS");

        if (lightScheme)
        {
            auto* s = settings.createNewChildElement ("SETTING");
            s->setAttribute ("name", "lowContrastUI");
            s->createNewChildElement ("STRING")->setAttribute ("value", "1");
        }

        auto* s = settings.createNewChildElement ("SETTING");
        s->setAttribute ("name", "customMidiControllers");
        auto* surfaces = s->createNewChildElement ("MIDICUSTOMCONTROLSURFACES");
        surfaces->createNewChildElement ("MIDICUSTOMCONTROLSURFACE")->setAttribute ("name", controllerName);

        home.getUserSettingsFile().getParentDirectory().createDirectory();
        return settings.writeTo (home.getUserSettingsFile());
    }

    /** The number of marker clips in the saved edit; -1 when it cannot be read. */
    int countSavedMarkers (const juce::File& editFile)
    {
        auto xml = juce::parseXML (editFile);

        if (xml == nullptr)
            return -1;

        int n = 0;

        for (auto* track = xml->getChildByName ("MARKERTRACK"); track != nullptr; track = track->getNextElementWithTagName ("MARKERTRACK"))
            for (auto* child : track->getChildIterator())
                if (child->hasTagName ("MARKER") || child->getStringAttribute ("type") == "marker")
                    ++n;

        return n;
    }

    /** Where the application lays out its parts in a main window of the size, as the
        same components lay themselves out here.
    */
    struct LearnGeometry
    {
        explicit LearnGeometry (juce::Point<int> size)
        {
            auto edit = Edit::createNewEdit();
            const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
            const int tabHeight = size.y - tabTop;

            // The transport panel and its "MIDI Learn" button.
            const TransportGeometry transportGeometry (size.x, size.y);
            SelectionManager selection;
            TransportComponent panel (edit->getViewState(), edit->getTransportControl(), selection, true);
            panel.setBounds (transportGeometry.panel);
            auto* learn = panel.modeButtons->getButton (ModeButtons::midiLearn);
            learnButton = learn->getBounds() + panel.modeButtons->getPosition() + panel.getPosition();

            // The edit window fills the tab above the controls, 4 pixels in; the strip lies
            // over its clip lanes, from under the 40-pixel time bar down to the scroll bar.
            const int controls = juce::jlimit (100, 250, juce::roundToInt (tabHeight * 0.25));
            const int windowWidth = size.x - 8, windowHeight = tabHeight - controls;
            {
                StripWindow window (*edit, edit->getViewState(), edit->getTransportControl(), nullptr);
                auto tracks = std::make_unique<TrackComponentHolder> (*edit, edit->getViewState(), selection);
                auto* list = tracks.get();
                list->setEditWindow (&window);
                window.setTrackList (std::move (tracks), [list] { return juce::Range<int> (list->getClipLeft(), list->getClipRight()); });
                window.setSize (windowWidth, windowHeight);
                MidiLearn::setActive (true);

                if (auto* shown = window.getMidiLearnTransport())
                    strip = shown->getBounds() + juce::Point<int> (4, tabTop);

                MidiLearn::setActive (false);
                window.setTrackList (nullptr, {});
            }

            MidiLearnTransport transport (getParameterControlMappings (*edit).getChangeHandler());
            transport.setBounds (strip);
            const auto onBoard = [&] (juce::Component& c) { return c.getBounds() + transport.board.getPosition() + strip.getPosition(); };
            addMarker = onBoard (*transport.addMarker);
            selectClip = onBoard (*transport.selectClip);
            status = transport.status.getBounds() + strip.getPosition();
        }

        juce::Rectangle<int> learnButton, strip, addMarker, selectClip, status;
    };

    class MidiLearnTransportScreenTest  : public LookAndFeelTest {};
}

TEST_F (MidiLearnTransportScreenTest, TheStripLearnsAControllerFromTheMidiPortThatThenAddsMarkers)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    auto& lib = JackLibrary::get();

    if (! lib.isLoaded())
        GTEST_SKIP() << "the JACK library is not installed";

    const juce::Point<int> size (1600, 1000);
    const LearnGeometry where (size);
    ASSERT_FALSE (where.addMarker.isEmpty());
    ASSERT_TRUE (where.strip.contains (where.addMarker));
    ASSERT_TRUE (where.strip.contains (where.selectClip)) << "\"Select Clip\" leaves the strip";

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1600x1000x24"));
    auto& server = session.server;

    // The port that plays into the application, there before it starts.
    quorvelle_test::PlayingClient feed (lib);
    ASSERT_TRUE (feed.active) << "the playing client did not start";

    for (const char* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const bool light = juce::String (scheme) != "Default";
        const juce::String name = juce::String ("midi learn strip ") + scheme;
        const auto folder = temp.folder.getChildFile (name.removeCharacters (" -"));

        quorvelle_test::TestEditSetup setup;
        setup.numTracks = 2;
        folder.getChildFile ("edit").createDirectory();
        const auto editFile = writeProjectEdit (folder.getChildFile ("edit"), setup);
        const int markersAtStart = countSavedMarkers (editFile);
        ASSERT_GE (markersAtStart, 0);

        const AppHome home (folder);
        ASSERT_TRUE (prepareJackHome (home, light, editFile));
        ASSERT_TRUE (storeSettingsWithController (home, light));
        juce::StringPairArray props;
        props.set ("midiin_" + feedPort, "<SETTINGS enabled=\"1\"/>");
        props.set ("externControlIn_" + controllerName, feedPort);
        props.set ("externControlEnable_" + controllerName, "1");
        storeApplicationProperties (home.getPropertiesFile(), props);

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, { editFile.getFullPathName().toStdString() }, size));

        const auto click = [&] (juce::Point<int> p) { return clickAt (server.displayName, p); };

        // The controller has its port before anything is learnt.
        ASSERT_TRUE (waitFor ([&] { return home.getLogFile().loadFileAsString().contains ("MIDI External controller assigned: " + feedPort); }, 30000))
            << home.getLogFile().loadFileAsString();

        const auto background = getSchemeColour (scheme, "background");
        juce::Image before;
        ASSERT_TRUE (waitFor ([&] { before = app.grab(); return countPixelsUnlike (before, where.learnButton, background, 12) > 20; }, 30000))
            << "the transport panel was not drawn";
        EXPECT_TRUE (waitForSteadyPicture (app, 10000, before)) << "the window kept changing after the transport panel showed";
        saveScreenshot (before, name + " edit");

        // No window manager gives the window the keys and the front: take them.
        ASSERT_TRUE (runXdotool (server.displayName, { "windowfocus", std::to_string (app.window) }));

        // "MIDI Learn": the strip darkens the track area and shows its board.
        ASSERT_TRUE (click (where.learnButton.getCentre()));
        juce::Image shown;
        ASSERT_TRUE (waitFor ([&] { shown = app.grab(); return meanPixelDifference (shown, before, where.strip.reduced (20)) > 20.0; }, 10000))
            << "no strip over the tracks";
        EXPECT_TRUE (waitForSteadyPicture (app, 5000, shown)) << "the window kept changing after the strip showed";
        saveScreenshot (shown, name + " strip");
        EXPECT_GT (countPixelsUnlike (shown, where.addMarker.reduced (4), shown.getPixelAt (where.strip.getX() + 3, where.strip.getBottom() - 3), 30), 20)
            << "no \"Add Marker\" button where the strip puts it";

        // The mouse on "Add Marker" frames it; a click makes the status line wait.
        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", str (where.addMarker.getCentreX()), str (where.addMarker.getCentreY()) }));
        juce::Image listening;
        EXPECT_TRUE (waitForAreaChange (app, shown, where.addMarker, 2.0, 5000, listening)) << "the mouse on \"Add Marker\" did not frame it";
        EXPECT_TRUE (waitForSteadyPicture (app, 5000, listening)) << "the window kept changing after the frame showed";
        saveScreenshot (listening, name + " framed");
        ASSERT_TRUE (runXdotool (server.displayName, { "click", "1" }));
        juce::Image waiting;
        ASSERT_TRUE (waitFor ([&] { waiting = app.grab(); return meanPixelDifference (waiting, listening, where.status) > 2.0; }, 10000))
            << "the status line did not change";
        EXPECT_TRUE (waitForSteadyPicture (app, 5000, waiting)) << "the window kept changing after the status line changed";
        saveScreenshot (waiting, name + " waiting");

        // Controller 20 moved on the port, until the engine's port has connected and the
        // status line says the assignment was made.
        bool assigned = false;

        for (int i = 0; i < 40 && ! assigned; ++i)
        {
            ASSERT_TRUE (feed.send ({ 0xb0, 20, 127 }));
            ASSERT_TRUE (feed.send ({ 0xb0, 20, 0 }));
            assigned = waitFor ([&] { return meanPixelDifference (app.grab(), waiting, where.status) > 2.0; }, 500);
        }

        ASSERT_TRUE (assigned) << "no assignment\n" << home.getLogFile().loadFileAsString();
        saveScreenshot (app.grab(), name + " assigned");

        // Saved (ctrl + s) now and after the controller moved once more: one marker more.
        const auto save = [&] (int expectedMarkers)
        {
            // A new marker is selected and its name editor takes the keys, also when it
            // comes after the click: a click on the strip's bare corner gives them back to
            // the window, and both are sent again every two seconds until the file changes.
            const auto modified = editFile.getLastModificationTime();
            int found = -1, polls = 0;
            const bool saved = waitFor ([&]
            {
                if (polls++ % 40 == 0)
                {
                    // (xdotool gives the window the focus before it returns; the window
                    // takes the click and the keys in the order the server sends them.)
                    runXdotool (server.displayName, { "windowfocus", std::to_string (app.window) });
                    click ({ where.strip.getX() + 20, where.strip.getBottom() - 20 });
                    runXdotool (server.displayName, { "key", "ctrl+s" });
                }

                if (editFile.getLastModificationTime() == modified)
                    return false;

                found = countSavedMarkers (editFile);
                return expectedMarkers < 0 ? found >= 0 : found == expectedMarkers;
            }, 15000);

            if (! saved)
                ADD_FAILURE() << "the edit was not saved with " << expectedMarkers << " markers (" << found << " found)";

            return found;
        };

        // Moving it while it was learnt may already have added markers: count them first,
        // once the window has drawn what the messages sent so far did.
        juce::Image learnt;
        EXPECT_TRUE (waitForSteadyPicture (app, 5000, learnt)) << "the window kept changing after the assignment";
        const int markersLearnt = save (-1);
        ASSERT_GE (markersLearnt, markersAtStart);
        ASSERT_TRUE (feed.send ({ 0xb0, 20, 127 }));
        ASSERT_TRUE (feed.send ({ 0xb0, 20, 0 }));
        EXPECT_EQ (save (markersLearnt + 1), markersLearnt + 1) << "the learnt controller added no marker";
        saveScreenshot (app.grab(), name + " marker added");

        // "MIDI Learn" again: the strip goes.
        ASSERT_TRUE (click (where.learnButton.getCentre()));
        // (The tracks may show the new markers, so the picture need not be the first one.)
        const double darkened = meanPixelDifference (shown, before, where.strip.reduced (20));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (app.grab(), before, where.strip.reduced (20)) < darkened / 4; }, 10000))
            << "the strip stayed";
        saveScreenshot (app.grab(), name + " strip gone");

        const auto errors = getUnexpectedErrorLines (home.getLogFile().loadFileAsString());
        EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
    }
}
