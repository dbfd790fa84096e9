// The real application on an X display of the test's own, opened on an edit whose first
// track holds an LSP equaliser before its fader and meter: the track header shows the
// equaliser's tile; a click on it opens the plug-in's editor window; the tile's menu
// deletes the plug-in and undo brings it back, in both colour schemes.

#include "../../../quorvelle_XTestSupport.h"
#include "../../../quorvelle_ScreenTestEdits.h"
#include "../quorvelle_EditScreenWaits.h"
#include "../../quorvelle_LookAndFeelTestSupport.h"

#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/plugins/FilterComponent.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <tests/engine/plugins/quorvelle_ExternalPluginTestHelpers.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class FilterTileScreenTest  : public LookAndFeelTest
    {
    protected:
        /** The edit, with the equaliser first on track 1; sets where its tile is in the
            track list of that width, as the application lays it out.
        */
        juce::File createEdit (const juce::PluginDescription& eq, int listWidth)
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;

            return writeProjectEdit (temp.folder, setup, [&] (Edit& edit)
            {
                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                view.filtersVisible = true;
                setAudioTrackRowHeights (edit, 60.0);

                auto* track = edit.getTracksOfType<AudioTrack>()[0];
                ASSERT_NE (track->getFilterList()->insertFilter (VSTPlugin::create (eq), 0), nullptr);

                tileInList = findFirstFilterTileInList (edit, *track, listWidth);
            });
        }

        juce::Rectangle<int> tileInList;
    };
}

TEST_F (FilterTileScreenTest, AnEqualisersTileOpensItsEditorAndItsMenuDeletesItWithUndo)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const auto eq = quorvelle_test::scanIntoKnownList ("LV2", "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo");

    if (eq.name.isEmpty())
        GTEST_SKIP() << "lsp-plugins-lv2 is not installed";

    const juce::Point<int> size (1600, 1000);

    // Where the track list is: below the menu bar, the tab bar and the time bar, 4
    // pixels in from the tab's left, as the edit window lays it out.
    const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
    const int listTop = tabTop + 39, listLeft = 4;
    const int listWidth = size.x - 8 - zoomBarThickness;
    const auto editFile = createEdit (eq, listWidth);
    ASSERT_FALSE (tileInList.isEmpty());

    juce::KnownPluginList known;
    known.addType (eq);
    const auto knownXml = known.createXml();

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1600x1000x24"));
    auto& server = session.server;
    auto& x = *session.x;

    for (const char* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const juce::String name = juce::String ("plug-in tile ") + scheme;
        const AppHome home (temp.folder.getChildFile (name.removeCharacters (" -")));
        ASSERT_TRUE (prepareJackHome (home, juce::String (scheme) != "Default", editFile));
        juce::StringPairArray props;
        props.set ("knownPluginList64", knownXml->toString (juce::XmlElement::TextFormat().singleLine()));
        storeApplicationProperties (home.getPropertiesFile(), props);

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, { editFile.getFullPathName().toStdString() }, size));

        const auto tile = tileInList.translated (listLeft, listTop);
        const auto tileCore = tile.reduced (12, 8);
        const auto background = getSchemeColour (scheme, "background");

        // The tile is drawn once the edit has loaded: its block differs from the background.
        juce::Image shot;
        EXPECT_TRUE (waitFor ([&] { shot = app.grab(); return countPixelsUnlike (shot, tileCore, background, 12) > tileCore.getWidth() * tileCore.getHeight() / 3; }, 30000))
            << home.getLogFile().loadFileAsString();
        juce::Image shown;
        EXPECT_TRUE (waitForSteadyPicture (app, 10000, shown)) << "the window kept changing after the tile showed";
        saveScreenshot (shown, name);

        // A click selects the tile and opens the equaliser's editor in a window of its own.
        const auto click = tile.getCentre();
        const auto windowsBefore = x.listViewableWindows().size();
        ASSERT_TRUE (clickAt (server.displayName, click));
        EXPECT_TRUE (waitForMoreWindows (x, windowsBefore, 20000)) << "no editor window appeared";

        // The window may show before it bears its name.
        unsigned long editor = 0;
        EXPECT_TRUE (waitFor ([&]
        {
            for (auto& w : x.listViewableWindows())
                if (w.first != app.window && w.second.containsIgnoreCase ("Equalizer"))
                    editor = w.first;

            return editor != 0;
        }, 10000)) << "no window named after the equaliser\n" << describeWindows (x, app.window);

        if (editor != 0)
        {
            // Drawn once its area is more than one plain colour.
            EXPECT_TRUE (waitFor ([&]
            {
                const auto area = x.getScreenBounds (editor);
                const auto editorShot = x.grabScreen (area);
                return area.getWidth() > 50 && countPixelsUnlike (editorShot, editorShot.getBounds(), editorShot.getPixelAt (2, 2), 30) > 1000;
            }, 10000)) << "the editor window was never drawn";
            saveScreenshot (app.grab(), name + " editor open");
            x.requestClose (editor);
            EXPECT_TRUE (waitFor ([&] { return x.listViewableWindows().size() == windowsBefore; }, 10000)) << "the editor did not close";
        }

        // Its menu's last item deletes the plug-in: the row lays out its other tiles there.
        const auto windowsBeforeMenu = x.listViewableWindows();
        ASSERT_TRUE (clickAt (server.displayName, click, 3));
        const auto menu = waitForMenuWindow (x, windowsBeforeMenu, 5000);
        EXPECT_NE (menu, 0u) << "no menu appeared";

        if (menu != 0)
        {
            juce::Image menuShot;
            EXPECT_TRUE (waitForSteadyPicture (x, x.getScreenBounds (menu), 5000, menuShot)) << "the menu kept changing";
        }

        saveScreenshot (app.grab(), name + " menu");
        ASSERT_TRUE (runXdotool (server.displayName, { "key", "Up", "Return" }));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (app.grab(), shown, tileCore) > 20.0; }, 5000)) << "the tile did not go";
        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", "0", "0" }));
        juce::Image gone;
        EXPECT_TRUE (waitForSteadyPicture (app, 5000, gone)) << "the window kept changing after the tile went";
        saveScreenshot (gone, name + " deleted");

        // Undo (ctrl+z, after a click on the empty space below the tracks gives the main
        // window the keyboard) brings it back where it was.
        const int emptyY = listTop + tileInList.getBottom() + 600;
        ASSERT_TRUE (clickAt (server.displayName, { 600, emptyY }));
        ASSERT_TRUE (runXdotool (server.displayName, { "key", "ctrl+z" }));
        // The tile is back where it was: that place no longer looks as it did without it. (It
        // need not look as it did at first, when the pointer lay over it.)
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (app.grab(), gone, tileCore) > 20.0; }, 5000)) << "undo did not bring the tile back";
        saveScreenshot (app.grab(), name + " undone");

        // The edit is left as the test changed it: the application is ended at once, not
        // asked to close (which would wait on its question whether to save).
        app.close (0);
    }
}
