// The real application on an X display of the test's own, opened on an edit of one track
// with a clip and knowing Debian's LSP parametric equaliser: a right click on the edit
// window's new-plug-in tile opens the plug-in selector, typing in its search field leaves
// the equaliser's tile, and a real X drag (xdotool) of that tile onto the clip puts the
// equaliser there; the edit saved with ctrl+S holds it. Dragged onto the track header
// instead, the equaliser's tile shows there, a click on it opens its editor, which draws
// the plug-in's own face, the window closes, and the saved edit opens again with the
// tile. The new-plug-in tile dragged onto a track's connector opens the chooser's menu,
// where the program's own effects carry the built-in types' badge. In the Default and the
// Light colour scheme.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../../quorvelle_XGestures.h"
#include "../../quorvelle_ScreenTestFilterEdits.h"
#include "../edit/quorvelle_StripWindowTestSupport.h"
#include "quorvelle_PluginSelectorScreenSupport.h"
#include <tests/engine/plugins/quorvelle_ExternalPluginTestHelpers.h>

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/plugins/PluginSelector.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_TestEdits.h>

#include <X11/keysym.h>
#include <signal.h>

using namespace quorvelle_app_test;

namespace
{
    constexpr const char* lspEqualiserURI = "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo";

    /** The FILTER elements straight under the tracks of the saved edit, as "type name". */
    juce::StringArray readTrackPlugins (const juce::File& editFile)
    {
        juce::StringArray found;

        if (auto xml = juce::parseXML (editFile))
            for (auto* track : xml->getChildWithTagNameIterator ("TRACK"))
                for (auto* f : track->getChildWithTagNameIterator ("FILTER"))
                    found.add (f->getStringAttribute ("type") + " " + f->getStringAttribute ("name"));

        return found;
    }

    /** The FILTER elements of the clips of the saved edit, as "type name". */
    juce::StringArray readClipPlugins (const juce::File& editFile)
    {
        juce::StringArray found;

        if (auto xml = juce::parseXML (editFile))
            for (auto* track : xml->getChildWithTagNameIterator ("TRACK"))
                for (auto* clip : track->getChildWithTagNameIterator ("CLIP"))
                    for (auto* f : clip->getChildWithTagNameIterator ("FILTER"))
                        found.add (f->getStringAttribute ("type") + " " + f->getStringAttribute ("name"));

        return found;
    }

    std::string selectorStr (int v)     { return std::to_string (v); }

    bool moveMouse (const ColourSchemeRun& run, juce::Point<int> p)
    {
        return run.xdo ({ "mousemove", selectorStr (p.x), selectorStr (p.y) });
    }

    /** The icon of a menu's last row, cut out of a picture of the menu's window: the lowest
        band of rows that hold pixels unlike the menu's background in the icon column at the
        left (x 3 to 19: inside the window's edge and before the row's text; a gap of up to two rows inside it), above
        the window's bottom edge (4 rows), to the columns those pixels take. An invalid image
        when there is none.
    */
    juce::Image lastRowIcon (const juce::Image& menu)
    {
        const int w = menu.getWidth(), h = menu.getHeight();

        if (w < 30 || h < 10)
            return {};

        const auto bg = menu.getPixelAt (w - 12, h - 6);
        const auto inkAt = [&] (int x, int y) { return colourDistance (menu.getPixelAt (x, y), bg) > 60; };
        const auto rowHasInk = [&] (int y) { for (int x = 3; x < 20; ++x) if (inkAt (x, y)) return true; return false; };

        int bottom = h - 5;

        while (bottom >= 0 && ! rowHasInk (bottom))
            --bottom;

        if (bottom < 0)
            return {};

        int top = bottom;

        for (int gap = 0, y = bottom - 1; y >= 0 && gap <= 2; --y)
        {
            if (rowHasInk (y)) { top = y; gap = 0; }
            else               { ++gap; }
        }

        int left = 20, right = 0;

        for (int y = top; y <= bottom; ++y)
            for (int x = 3; x < 20; ++x)
                if (inkAt (x, y))
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                }

        return menu.getClippedImage ({ left, top, right - left + 1, bottom - top + 1 }).createCopy();
    }

    bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (! coloursMatch (a.getPixelAt (x, y), b.getPixelAt (x, y), 8))
                    return false;

        return true;
    }

    /** The settings of the runs: the equaliser known, no pop-up help over the tiles. */
    ColourSchemeRuns makeRuns (const juce::String& name, const juce::PluginDescription& eq)
    {
        juce::KnownPluginList known;
        known.addType (eq);

        ColourSchemeRuns runs;
        runs.name = name;
        runs.properties.set ("knownPluginList64", known.createXml()->toString());
        runs.userSettings.set ("popupHelpEnabled", "0");
        runs.closeTimeoutMs = 20000;
        return runs;
    }

    class PluginSelectorScreenTest  : public DefaultSchemeAppTest
    {
    protected:
        /** A project with an edit of one audio track of a 60-pixel row holding a clip of a
            ten-second file from 2 s to 6 s, the view from 0 to 40 s.
        */
        juce::File createEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 1;
            setup.clipFile = [] (int) { return quorvelle_test::getGeneratedWaveFile (5, { 44100.0, 16, 10.0 }); };

            return writeProjectEdit (temp.folder, setup, [this] (quorvelle_engine::Edit& edit)
            {
                if (auto* clip = edit.getTracksOfType<quorvelle_engine::AudioTrack>()[0]->getClips().getFirst())
                    clip->setPosition (2.0, 4.0, 0.0);

                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                rowTops = setAudioTrackRowHeights (edit, 60.0);
            });
        }

        juce::Array<int> rowTops;
    };
}

TEST_F (PluginSelectorScreenTest, TheSelectorOpensSearchesAndDragsTheLspEqualiserOntoAClip)
{
    const auto eq = quorvelle_test::scanIntoKnownList ("LV2", lspEqualiserURI);

    if (eq.name.isEmpty())
        GTEST_SKIP() << "lsp-plugins-lv2 is not installed";

    const auto runs = makeRuns ("plugin selector", eq);
    const auto size = runs.size;

    const auto editFile = createEdit();
    ASSERT_GE (rowTops.size(), 1);
    juce::MemoryBlock original;
    ASSERT_TRUE (editFile.loadFileAsData (original));

    const auto geometry = measurePluginSelectorGeometry (size, "Parametric");
    ASSERT_FALSE (geometry.firstTile.isOrigin()) << "no tile for the equaliser in the measured selector";

    const int listTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth + 39;
    const int clipY = listTop + rowTops[0] + 40;

    // A fresh display's first start is kept apart, as in the other screen tests.
    forEachColourScheme (temp.folder, runs, [&]
    {
        EXPECT_TRUE (editFile.replaceWithData (original.getData(), original.getSize()));
        return editFile;
    },
    [&] (ColourSchemeRun& run)
    {
        ASSERT_TRUE (resizeUntilItHolds (run.x(), run.app.window, size)) << run.app.output.loadFileAsString();

        juce::Image shot;
        juce::Range<int> strip;
        const bool clipShown = waitFor ([&] { shot = run.grab(); strip = findLongestRun (shot, clipY, 120, size.x - 450, isClipRed);
                                              return strip.getLength() > 60; }, run.settleTimeoutMs());

        if (run.warmUp)
            return;

        ASSERT_TRUE (clipShown) << "no clip strip on the track";
        const auto dark = getSchemeColour (run.scheme, "dark");

        // 1 and 2. The selector opens and the search leaves the equaliser's tile.
        openPluginSelectorAndSearch (run, geometry, dark, "Parametric");

        if (HasFatalFailure())
            return;

        // 3. A real drag of the tile: dropped on the clip, the equaliser goes on the clip.
        dragFirstSelectorTileTo (run, geometry, dark, { (strip.getStart() + strip.getEnd()) / 2, clipY });

        if (HasFatalFailure())
            return;

        // 4. Saved with ctrl+S (the keys are back with the edit window once the drag is
        //    over), the clip holds the equaliser: pressed again until the saved edit says so,
        //    as the drop may reach the edit after a first press.
        ASSERT_TRUE (moveMouse (run, { size.x - 300, clipY + 100 }));
        const juce::StringArray expected ("vst " + eq.name);
        EXPECT_TRUE (pressCtrlSUntil (run.displayName(), [&] { return readClipPlugins (run.editFile) == expected; }, 15000))
            << "the saved clip holds " << readClipPlugins (run.editFile).joinIntoString (", ") << "\n" << run.log();
        saveScreenshot (run.grab(), run.name + " dropped");

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}

TEST_F (PluginSelectorScreenTest, TheLspEqualiserDraggedOntoATrackHeaderOpensItsFaceAndReturnsWithTheEdit)
{
    const auto eq = quorvelle_test::scanIntoKnownList ("LV2", lspEqualiserURI);

    if (eq.name.isEmpty())
        GTEST_SKIP() << "lsp-plugins-lv2 is not installed";

    const auto runs = makeRuns ("plugin on header", eq);
    const auto size = runs.size;
    const int listTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth + 39, listLeft = 4;
    const int listWidth = size.x - 8 - zoomBarThickness;

    // The track shows its plug-ins: where its first connector is before the drop, and
    // where the equaliser's tile is once it is first in the chain.
    juce::Rectangle<int> connector, eqTile;
    quorvelle_test::TestEditSetup setup;
    setup.numTracks = 1;
    const auto editFile = writeProjectEdit (temp.folder, setup, [&] (quorvelle_engine::Edit& edit)
    {
        auto& view = edit.getViewState();
        view.viewLeft = 0.0;
        view.viewRight = 40.0;
        view.filtersVisible = true;
        setAudioTrackRowHeights (edit, 60.0);

        auto* track = edit.getTracksOfType<quorvelle_engine::AudioTrack>()[0];
        connector = findFirstFilterConnectorInList (edit, *track, listWidth);

        auto added = track->getFilterList()->insertFilter (quorvelle_engine::VSTPlugin::create (eq), 0);
        ASSERT_NE (added, nullptr);
        eqTile = findFirstFilterTileInList (edit, *track, listWidth);
        added->removeFilter();
    });

    ASSERT_FALSE (connector.isEmpty());
    ASSERT_FALSE (eqTile.isEmpty());
    connector.translate (listLeft, listTop);
    eqTile.translate (listLeft, listTop);
    const auto eqTileCore = eqTile.reduced (12, 8);

    juce::MemoryBlock original;
    ASSERT_TRUE (editFile.loadFileAsData (original));
    const auto geometry = measurePluginSelectorGeometry (size, "Parametric");
    ASSERT_FALSE (geometry.firstTile.isOrigin()) << "no tile for the equaliser in the measured selector";

    forEachColourScheme (temp.folder, runs, [&]
    {
        EXPECT_TRUE (editFile.replaceWithData (original.getData(), original.getSize()));
        return editFile;
    },
    [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();
        const auto background = getSchemeColour (run.scheme, "background");
        const auto dark = getSchemeColour (run.scheme, "dark");
        const auto tileDrawn = [&] (const juce::Image& shot)
        {
            return countPixelsUnlike (shot, eqTileCore, background, 12) > eqTileCore.getWidth() * eqTileCore.getHeight() / 3;
        };

        // The row is drawn once the edit has loaded: the fader's tile stands where the
        // equaliser's will.
        juce::Image before;
        const bool rowShown = waitFor ([&] { before = run.grab(); return tileDrawn (before); }, run.settleTimeoutMs());

        if (run.warmUp)
            return;

        ASSERT_TRUE (rowShown) << "the track's plug-ins are not drawn";
        ASSERT_TRUE (run.app.waitUntilSteady (before));

        // 1. The selector opens, the search leaves the equaliser, and it is dragged onto
        //    the connector before the track's first tile.
        openPluginSelectorAndSearch (run, geometry, dark, "Parametric");

        if (HasFatalFailure())
            return;

        dragFirstSelectorTileTo (run, geometry, dark, connector.getCentre());

        if (HasFatalFailure())
            return;

        // 2. Its tile is first in the header now: the other tiles moved along.
        ASSERT_TRUE (moveMouse (run, { size.x - 300, size.y - 300 }));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (run.grab(), before, eqTileCore) > 20.0; }, 10000))
            << "no tile for the equaliser in the track header";
        juce::Image dropped;
        ASSERT_TRUE (run.app.waitUntilSteady (dropped));
        saveScreenshot (dropped, run.name + " dropped");

        // 3. A click on the tile opens the editor in its own window, showing the plug-in's
        //    face: not one flat colour.
        ASSERT_TRUE (clickAt (run.displayName(), eqTile.getCentre()));
        unsigned long editor = 0;

        EXPECT_TRUE (waitFor ([&]
        {
            for (auto& w : x.listViewableWindows())
                if (w.first != run.app.window && w.second.containsIgnoreCase ("Equalizer"))
                    editor = w.first;

            return editor != 0;
        }, 20000)) << describeWindows (x, run.app.window);

        if (editor != 0)
        {
            // Inside the frame, below the title bar.
            juce::Rectangle<int> face;
            juce::Image shot;
            const bool drawn = waitFor ([&]
            {
                face = x.getScreenBounds (editor).withTrimmedTop (30).reduced (8);
                shot = x.grabScreen ({ 0, 0, 1920, 1200 });
                const auto middle = shot.getPixelAt (face.getCentreX(), face.getCentreY());
                return ! face.isEmpty() && countPixelsUnlike (shot, face, middle, 24) > face.getWidth() * face.getHeight() / 20;
            }, 30000);

            saveScreenshot (shot, run.name + " editor open");
            EXPECT_TRUE (drawn) << "the editor window shows one colour in " << face.toString().toStdString();

            // 4. Closed, it goes: the editor's own window, followed by its id. A count of
            //    all windows also counts what comes and goes beside it (a tip shown over the
            //    tile the pointer still rests on, a popup of the plug-in's face).
            x.requestClose (editor);
            EXPECT_TRUE (waitForWindowGone (x, editor, 10000))
                << "the editor did not close; " << describeWindows (x, editor);
            EXPECT_TRUE (waitFor ([&]
            {
                for (auto& w : x.listViewableWindows())
                    if (w.first != run.app.window && w.second.containsIgnoreCase ("Equalizer"))
                        return false;

                return true;
            }, 10000)) << "an editor window is still open; " << describeWindows (x, run.app.window);
        }

        // 5. Saved, the track holds the equaliser.
        ASSERT_TRUE (moveMouse (run, { size.x - 300, size.y - 300 }));
        ASSERT_TRUE (saveWithCtrlS (run.displayName(), run.editFile)) << "the edit was not saved";
        EXPECT_TRUE (readTrackPlugins (run.editFile).contains ("vst " + eq.name)) << readTrackPlugins (run.editFile).joinIntoString (", ");
        EXPECT_TRUE (readClipPlugins (run.editFile).isEmpty());
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
        run.app.close (runs.closeTimeoutMs);

        // 6. Opened again, the edit shows the equaliser's tile where it was.
        ApplicationOnScreen again (run.session);
        ASSERT_TRUE (again.start (run.home, { run.editFile.getFullPathName().toStdString() }, size));
        juce::Image reopened;
        EXPECT_TRUE (waitFor ([&] { reopened = again.grab();
                                    return tileDrawn (reopened) && meanPixelDifference (reopened, before, eqTileCore) > 20.0; }, 30000))
            << "the reopened edit does not show the equaliser's tile";
        saveScreenshot (reopened, run.name + " reopened");
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
        again.close (runs.closeTimeoutMs);
    });
}

TEST_F (PluginSelectorScreenTest, TheChoosersSuiteEffectsCarryTheBuiltInBadgeNotTheVstOne)
{
    ColourSchemeRuns runs;
    runs.name = "plugin chooser badges";
    runs.userSettings.set ("popupHelpEnabled", "0");
    runs.closeTimeoutMs = 20000;
    const auto size = runs.size;
    const int listTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth + 39, listLeft = 4;
    const int listWidth = size.x - 8 - zoomBarThickness;

    // Tracks showing their plug-ins: where the first track's first connector is. Nothing
    // is added and nothing saved, so each run starts on the file as written.
    juce::Rectangle<int> connector, faderTile;
    const auto editFile = writeEditWithFirstTrackFilter (temp.folder, listWidth, faderTile,
                                                         [&] (quorvelle_engine::Edit& edit, quorvelle_engine::AudioTrack& track)
    {
        connector = findFirstFilterConnectorInList (edit, track, listWidth);
    });

    ASSERT_FALSE (connector.isEmpty());
    connector.translate (listLeft, listTop);
    const auto geometry = measurePluginSelectorGeometry (size, {});

    forEachColourScheme (temp.folder, runs, [&] { return editFile; }, [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();
        const auto background = getSchemeColour (run.scheme, "background");
        juce::Image shot;
        const bool shown = waitFor ([&] { shot = run.grab(); return countPixelsUnlike (shot, connector, background, 12) > 0; },
                                    run.settleTimeoutMs());

        if (run.warmUp)
            return;

        ASSERT_TRUE (shown) << "the track's plug-ins are not drawn";
        ASSERT_TRUE (run.app.waitUntilSteady (shot));

        // The new plug-in tile dragged onto the track's connector asks which plug-in:
        // the built-in types in their folder, the program's own effects after the folders.
        const auto before = x.listViewableWindows();
        std::vector<juce::Point<int>> path { geometry.newPluginTile, geometry.newPluginTile + juce::Point<int> (10, 10) };

        for (int step = 1; step <= 5; ++step)
            path.push_back (geometry.newPluginTile + (connector.getCentre() - geometry.newPluginTile) * step / 5);

        ASSERT_TRUE (dragThrough (run.displayName(), path, 80));
        const auto menu = waitForMenuWindow (x, before, 10000);
        ASSERT_NE (menu, 0u) << describeWindows (x, run.app.window);

        // Down and Right open the first folder, "Quorvelle Plugins".
        const auto withMenu = x.listViewableWindows();
        ASSERT_TRUE (run.xdo ({ "key", "Down" }));
        ASSERT_TRUE (run.xdo ({ "key", "Right" }));
        const auto builtIns = waitForMenuWindow (x, withMenu, 5000);
        ASSERT_NE (builtIns, 0u) << describeWindows (x, run.app.window);

        // Both menus drawn: their last rows' icons steady.
        juce::Image effectIcon, builtInIcon;
        const bool drawn = waitFor ([&]
        {
            const auto a = lastRowIcon (x.grabScreen (x.getScreenBounds (menu)));
            const auto b = lastRowIcon (x.grabScreen (x.getScreenBounds (builtIns)));
            const bool steady = a.isValid() && b.isValid() && effectIcon.isValid() && builtInIcon.isValid()
                                 && sameImage (a, effectIcon) && sameImage (b, builtInIcon);
            effectIcon = a;
            builtInIcon = b;
            return steady;
        }, 10000);

        saveScreenshot (x.grabScreen ({ 0, 0, size.x, size.y }), run.name);
        ASSERT_TRUE (drawn) << "the menus' last rows show no steady icon";

        // The last effect ("#QTape Delay") carries the icon of the last built-in type
        // ("Insert"): its shape and size, drawn alike but for the edges that fall between
        // pixels in another place of the row.
        EXPECT_EQ (effectIcon.getBounds(), builtInIcon.getBounds()) << "the suite's effect carries another badge than the built-in types";

        if (effectIcon.getBounds() == builtInIcon.getBounds())
        {
            int differing = 0;

            for (int y = 0; y < effectIcon.getHeight(); ++y)
                for (int x0 = 0; x0 < effectIcon.getWidth(); ++x0)
                    if (colourDistance (effectIcon.getPixelAt (x0, y), builtInIcon.getPixelAt (x0, y)) > 60)
                        ++differing;

            EXPECT_LE (differing * 10, effectIcon.getWidth() * effectIcon.getHeight())
                << differing << " of the icons' pixels differ";
        }

        // Escape closes both menus and makes nothing.
        EXPECT_TRUE (sendKeyUntilWindowGone (x, builtIns, XK_Escape));
        EXPECT_TRUE (sendKeyUntilWindowGone (x, menu, XK_Escape));
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
