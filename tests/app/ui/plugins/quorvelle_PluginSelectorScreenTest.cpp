// The real application on an X display of the test's own, opened on an edit of one track
// with a clip and knowing Debian's LSP parametric equaliser: a right click on the edit
// window's new-plug-in tile opens the plug-in selector, typing in its search field leaves
// the equaliser's tile, and a real X drag (xdotool) of that tile onto the clip puts the
// equaliser there; the edit saved with ctrl+S holds it. In the Default and the Light
// colour scheme.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../edit/quorvelle_StripWindowTestSupport.h"
#include <tests/engine/plugins/quorvelle_ExternalPluginTestHelpers.h>

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/plugins/PluginSelector.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_TestEdits.h>

#include <signal.h>

using namespace quorvelle_app_test;

namespace
{
    constexpr const char* lspEqualiserURI = "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo";

    /** Where the parts the test uses lie on the screen, for a main window of that size at
        the screen's top-left corner: the edit window sits 4 pixels in from its tab's
        sides, above the controls area. Measured on an edit window of that size made in
        this process, which lays itself out as the application's does.
    */
    struct SelectorGeometry
    {
        juce::Point<int> newPluginTile, searchBox, firstTile, header;
        juce::Rectangle<int> selector;
    };

    SelectorGeometry measureGeometry (juce::Point<int> screenSize)
    {
        const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        const int tabHeight = screenSize.y - tabTop;
        const int controls = juce::jlimit (100, 250, juce::roundToInt (tabHeight * 0.25));
        const juce::Point<int> origin (4, tabTop);

        EditWindowFixture fixture (1);
        auto& window = *fixture.window;
        window.setSize (screenSize.x - 8, tabHeight - controls);

        SelectorGeometry g;
        auto& tile = window.itemVisibilityPanel->newPluginTile;
        g.newPluginTile = origin + window.getLocalArea (&tile, tile.getLocalBounds()).getCentre();

        window.showPluginSelector (true);
        auto* selector = window.getPluginSelector();
        g.selector = selector->getBounds() + origin;
        g.searchBox = origin + window.getLocalArea (&selector->searchBox, selector->searchBox.getLocalBounds()).getCentre();
        g.header = g.selector.getPosition() + juce::Point<int> (selector->searchBox.getRight() + 20, 20);

        selector->filterBySearchText ("Parametric");

        if (auto* row = dynamic_cast<PluginSelector::PluginListModel::RowComponent*> (selector->list.getComponentForRowNumber (0)))
            if (auto* first = row->getThumbnail (0))
                g.firstTile = origin + window.getLocalArea (first, first->getLocalBounds()).getCentre();

        return g;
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

    juce::KnownPluginList known;
    known.addType (eq);

    ColourSchemeRuns runs;
    runs.name = "plugin selector";
    // The equaliser is known; no pop-up help covers the tiles.
    runs.properties.set ("knownPluginList64", known.createXml()->toString());
    runs.userSettings.set ("popupHelpEnabled", "0");
    runs.closeTimeoutMs = 20000;
    const auto size = runs.size;

    const auto editFile = createEdit();
    ASSERT_GE (rowTops.size(), 1);
    juce::MemoryBlock original;
    ASSERT_TRUE (editFile.loadFileAsData (original));

    const auto geometry = measureGeometry (size);
    ASSERT_FALSE (geometry.firstTile.isOrigin()) << "no tile for the equaliser in the measured selector";

    const auto str = [] (int v) { return std::to_string (v); };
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
        auto& x = run.x();
        const auto moveTo = [&] (juce::Point<int> p) { return run.xdo ({ "mousemove", str (p.x), str (p.y) }); };
        juce::Thread::sleep (1000);
        ASSERT_TRUE (resizeUntilItHolds (x, run.app.window, size)) << run.app.output.loadFileAsString();

        juce::Image shot;
        juce::Range<int> strip;
        const bool clipShown = waitFor ([&] { shot = run.grab(); strip = findLongestRun (shot, clipY, 120, size.x - 450, isClipRed);
                                              return strip.getLength() > 60; }, run.settleTimeoutMs());

        if (run.warmUp)
            return;

        ASSERT_TRUE (clipShown) << "no clip strip on the track";
        const auto dark = getSchemeColour (run.scheme, "dark");
        const auto isSelectorShown = [&] (const juce::Image& image)
        {
            return coloursMatch (image.getPixelAt (geometry.header.x, geometry.header.y), dark, 30);
        };

        EXPECT_FALSE (isSelectorShown (shot));

        // 1. A right click on the new-plug-in tile opens the selector over the tracks.
        ASSERT_TRUE (moveTo (geometry.newPluginTile));
        juce::Thread::sleep (200);
        ASSERT_TRUE (run.xdo ({ "click", "3" }));
        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); return isSelectorShown (shot); }, 5000))
            << shot.getPixelAt (geometry.header.x, geometry.header.y).toDisplayString (false) << " " << dark.toDisplayString (false);
        juce::Thread::sleep (300);
        saveScreenshot (run.grab(), run.name + " open");

        // 2. Typing in the search field leaves one tile: the equaliser's, at the start of
        //    the grid, with a "?" while it has no picture and its name underneath.
        ASSERT_TRUE (moveTo (geometry.searchBox));
        ASSERT_TRUE (run.xdo ({ "click", "1" }));
        juce::Thread::sleep (200);
        ASSERT_TRUE (run.xdo ({ "type", "--delay", "50", "Parametric" }));
        juce::Thread::sleep (800);
        shot = run.grab();
        saveScreenshot (shot, run.name + " searched");

        const juce::Rectangle<int> tileArea (geometry.firstTile.x - 60, geometry.firstTile.y - 60, 120, 120);
        const auto rightOfTile = tileArea.translated (tileArea.getWidth() * 2, 0);
        EXPECT_GT (countPixelsUnlike (shot, tileArea, dark, 40), 30) << "nothing drawn on the equaliser's tile";
        EXPECT_EQ (countPixelsUnlike (shot, rightOfTile, dark, 40), 0) << "a second tile is shown";

        // 3. A real drag of the tile: the selector goes as it starts; dropped on the clip,
        //    the equaliser goes on the clip.
        ASSERT_TRUE (moveTo (geometry.firstTile));
        juce::Thread::sleep (200);
        ASSERT_TRUE (run.xdo ({ "mousedown", "1" }));
        ASSERT_TRUE (moveTo (geometry.firstTile + juce::Point<int> (10, 10)));
        juce::Thread::sleep (300);

        const juce::Point<int> target ((strip.getStart() + strip.getEnd()) / 2, clipY);

        for (int step = 1; step <= 5; ++step)
        {
            ASSERT_TRUE (moveTo (geometry.firstTile + (target - geometry.firstTile) * step / 5));
            juce::Thread::sleep (80);
        }

        juce::Thread::sleep (300);
        shot = run.grab();
        saveScreenshot (shot, run.name + " dragging");
        EXPECT_FALSE (isSelectorShown (shot)) << "the selector is still shown while the tile is dragged";
        ASSERT_TRUE (run.xdo ({ "mouseup", "1" }));
        juce::Thread::sleep (1500);
        saveScreenshot (run.grab(), run.name + " dropped");

        // 4. Saved with ctrl+S (the keys are back with the edit window once the drag is
        //    over), the clip holds the equaliser.
        const auto before = run.editFile.getLastModificationTime();
        ASSERT_TRUE (moveTo ({ size.x - 300, clipY + 100 }));
        ASSERT_TRUE (run.xdo ({ "key", "ctrl+s" }));
        EXPECT_TRUE (waitFor ([&] { return run.editFile.getLastModificationTime() != before; }, 10000)) << "the edit was not saved";
        juce::Thread::sleep (300);

        EXPECT_EQ (readClipPlugins (run.editFile), juce::StringArray ("vst " + eq.name)) << run.log();
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
