// The real application on an X display of the test's own, opened on an edit whose first
// track holds the built-in reverb and with a preset library that holds a reverb preset:
// a click on the reverb's tile shows its panel, the preset row's Load button opens the menu
// of reverb presets, choosing the preset with xdotool changes the panel's sliders, the edit
// saved with ctrl+S holds the preset's values, and ctrl+Z then ctrl+S give the old values
// back; in both colour schemes, with screenshots.

#include "../quorvelle_PanelScreenGeometry.h"
#include "../../../quorvelle_XTestSupport.h"
#include "../../../quorvelle_ScreenTestEdits.h"
#include "../../quorvelle_LookAndFeelTestSupport.h"

#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/plugins/FilterComponent.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/properties/UIPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/propertypanels/plugins/FilterPresetComponent.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_ReverbFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>


using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** The saved edit's reverb state, or an invalid tree. */
    juce::ValueTree savedReverb (const juce::File& editFile)
    {
        std::function<juce::ValueTree (const juce::ValueTree&)> find = [&] (const juce::ValueTree& v) -> juce::ValueTree
        {
            if (v.hasType (ModelIds::FILTER) && v[ModelIds::type].toString() == "reverb")
                return v;

            for (auto child : v)
                if (auto found = find (child); found.isValid())
                    return found;

            return {};
        };

        if (auto xml = juce::parseXML (editFile))
            return find (juce::ValueTree::fromXml (*xml));

        return {};
    }

    /** Writes a preset library holding two reverb presets into the home's preferences:
        "Small Room", then "Cathedral" (which the menu lists first).
    */
    bool writeLibraryWithReverbPresets (const AppHome& home)
    {
        juce::ValueTree presets (ModelIds::PRESETS);

        for (auto [name, room, damp] : { std::tuple { "Small Room", 0.1f, 0.9f }, { "Cathedral", 0.95f, 0.05f } })
        {
            juce::ValueTree preset (ModelIds::PRESET);
            preset.setProperty (ModelIds::name, name, nullptr);
            preset.setProperty (ModelIds::tags, "Plugin", nullptr);
            juce::ValueTree filter (ModelIds::FILTER);
            filter.setProperty (ModelIds::type, "reverb", nullptr);
            filter.setProperty (ModelIds::id, "777", nullptr);
            filter.setProperty ("roomSize", room, nullptr);
            filter.setProperty ("damp", damp, nullptr);
            preset.appendChild (filter, nullptr);
            presets.appendChild (preset, nullptr);
        }

        const auto file = home.home.getChildFile (".config/Quorvelle/Presets.qvlpresets");
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);

        if (! out.openedOk())
            return false;

        presets.writeToStream (out);
        out.flush();
        return ! out.getStatus().failed();
    }

    class FilterPresetScreenTest  : public LookAndFeelTest
    {
    protected:
        /** The edit, with a reverb first on track 1; notes where its tile is in the track
            list of that width, as the application lays it out.
        */
        juce::File createEdit (int listWidth)
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;

            return writeProjectEdit (temp.folder.getChildFile (juce::Uuid().toString()), setup, [&] (Edit& edit)
            {
                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                view.filtersVisible = true;
                setAudioTrackRowHeights (edit, 60.0);

                auto* track = edit.getTracksOfType<AudioTrack>()[0];
                juce::ValueTree v (ModelIds::FILTER);
                v.setProperty (ModelIds::type, "reverb", nullptr);
                v.setProperty ("roomSize", 0.3f, nullptr);
                v.setProperty ("damp", 0.5f, nullptr);
                ASSERT_NE (track->getFilterList()->insertFilter (v, 0), nullptr);

                tileInList = findFirstFilterTileInList (edit, *track, listWidth);
            });
        }

        juce::Rectangle<int> tileInList;
    };
}

TEST_F (FilterPresetScreenTest, ChoosingAPresetFromTheRowChangesTheReverbAndUndoTakesItBack)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const juce::Point<int> size (1920, 1080);
    const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
    const int listTop = tabTop + 39, listLeft = 4;
    const int listWidth = size.x - 8 - 14;

    // The properties panel sits in the middle of the edit tab's bottom quarter, its rows on
    // a grid of 32 columns (as the edit tab and the panel holder lay them out).
    const PanelScreenGeometry geometry (size);
    const auto panel = geometry.panel;

    const auto cellOnScreen = [&] (int gx, int gy, int gw, int gh) { return geometry.rowBounds (gx, gy, gw, gh); };

    // The preset row's Load button, as the row lays its buttons out, and the sliders of
    // room size and damping.
    const auto presetRow = cellOnScreen (24, 5, 8, 1);
    const int buttonWidth = (int) std::floor (0.23333333 * presetRow.getWidth());
    const juce::Rectangle<int> loadButton (presetRow.getRight() - 2 - 3 * buttonWidth, presetRow.getY() + 2,
                                           buttonWidth, presetRow.getHeight() - 4);
    const auto sliders = cellOnScreen (0, 0, 14, 2);
    ASSERT_GT (loadButton.getWidth(), 20);

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1920x1200x24"));
    auto& server = session.server;
    auto& x = *session.x;

    for (const char* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const auto editFile = createEdit (listWidth);
        ASSERT_FALSE (tileInList.isEmpty());
        const juce::String name = juce::String ("preset row ") + scheme;
        const AppHome home (temp.folder.getChildFile (name.removeCharacters (" ")));
        ASSERT_TRUE (prepareJackHome (home, juce::String (scheme) != "Default", editFile));
        ASSERT_TRUE (writeLibraryWithReverbPresets (home));
        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", "1000", "300" }));

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, { editFile.getFullPathName().toStdString() }, size));
        const auto grab = [&] { return app.grab(); };

        const auto tile = tileInList.translated (listLeft, listTop);
        const auto tileCore = tile.reduced (12, 8);
        const auto background = getSchemeColour (scheme, "background");

        juce::Image shot;
        EXPECT_TRUE (waitFor ([&] { shot = grab(); return countPixelsUnlike (shot, tileCore, background, 12) > tileCore.getWidth() * tileCore.getHeight() / 3; }, 30000))
            << home.getLogFile().loadFileAsString();
        juce::Thread::sleep (500);
        const auto unselected = grab();

        // A click on the tile selects the reverb: its panel with the preset row appears.
        const auto click = tile.getCentre();
        EXPECT_TRUE (app.clickUntilAreaChanges (click, unselected, panel)) << "no reverb panel appeared";

        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", "1000", "300" }));
        juce::Thread::sleep (500);
        const auto selected = grab();
        saveScreenshot (selected, name + " reverb selected");

        // The row's buttons stand out from the row's box: the Load button is drawn there.
        EXPECT_GT (countPixelsUnlike (selected, loadButton.reduced (3), selected.getPixelAt (presetRow.getX() + 3, presetRow.getCentreY()), 10),
                   loadButton.getWidth());

        // Load opens the menu of reverb presets below the button.
        const auto windowsBefore = x.listViewableWindows();
        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", std::to_string (loadButton.getCentreX()),
                                                       std::to_string (loadButton.getCentreY()), "click", "1" }));
        const auto menu = waitForMenuWindow (x, windowsBefore, 5000);
        ASSERT_NE (menu, 0u) << "the Load menu did not show";
        const auto menuArea = x.getScreenBounds (menu);
        EXPECT_GE (menuArea.getHeight(), 40);
        juce::Thread::sleep (400);
        saveScreenshot (grab(), name + " load menu");

        // Down and Return choose the first entry, "Cathedral"; the menu goes.
        ASSERT_TRUE (runXdotool (server.displayName, { "key", "Down", "Return" }));
        const auto menuGone = [&]
        {
            const auto windows = x.listViewableWindows();
            return std::none_of (windows.begin(), windows.end(), [menu] (auto& w) { return w.first == menu; });
        };

        EXPECT_TRUE (waitFor (menuGone, 3000)) << "the Load menu stayed";
        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", "1000", "300" }));

        // The room size and damping sliders move.
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (grab(), selected, sliders) > 0.5; }, 5000))
            << "the sliders did not change";
        juce::Thread::sleep (300);
        saveScreenshot (grab(), name + " preset loaded");

        // ctrl+S saves the edit, whose reverb then has the preset's values.
        const auto saveUntil = [&] (const std::function<bool (const juce::ValueTree&)>& wanted)
        {
            int presses = 0;
            juce::ValueTree saved;

            const bool ok = waitFor ([&]
            {
                if (presses++ % 40 == 0)
                    runXdotool (server.displayName, { "key", "ctrl+s" });

                saved = savedReverb (editFile);
                return saved.isValid() && wanted (saved);
            }, 10000);

            return std::make_pair (ok, saved);
        };

        auto [loaded, afterLoad] = saveUntil ([] (const juce::ValueTree& v) { return (float) v.getProperty ("roomSize", 0.0f) > 0.9f; });
        EXPECT_TRUE (loaded) << "saved room size: " << afterLoad.getProperty ("roomSize").toString();
        EXPECT_NEAR ((float) afterLoad.getProperty ("roomSize"), 0.95f, 0.001f);
        EXPECT_NEAR ((float) afterLoad.getProperty ("damp"), 0.05f, 0.001f);

        // ctrl+Z undoes the preset as one step: saved again, the reverb is as it was.
        ASSERT_TRUE (runXdotool (server.displayName, { "key", "ctrl+z" }));
        auto [undone, afterUndo] = saveUntil ([] (const juce::ValueTree& v) { return (float) v.getProperty ("roomSize", 1.0f) < 0.5f; });
        EXPECT_TRUE (undone) << "saved room size: " << afterUndo.getProperty ("roomSize").toString();
        EXPECT_NEAR ((float) afterUndo.getProperty ("roomSize", 0.3f), 0.3f, 0.001f);
        EXPECT_NEAR ((float) afterUndo.getProperty ("damp", 0.5f), 0.5f, 0.001f);
        saveScreenshot (grab(), name + " preset undone");

        app.close();

        EXPECT_TRUE (getUnexpectedErrorLines (home.getLogFile().loadFileAsString()).isEmpty())
            << home.getLogFile().loadFileAsString();
    }
}
