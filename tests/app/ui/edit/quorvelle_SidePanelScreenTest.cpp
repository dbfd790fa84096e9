// The real application on an X display of the test's own, opened on an edit of four
// tracks whose side panels are hidden: a real click (xdotool) on the collapsed side
// panel's button slides the side panels in, their header shows every pane button with
// its label whole, a click on "Tracks" brings the tracks pane to the front, its "Hide"
// button on a row hides that track in the track view, and a drag of the panel's edge to
// its narrowest puts the pane combo in the buttons' place. A plug-in typed into the
// search pane and dragged from its result row onto Track 1 shows as a new tile there and
// is saved with the edit; dragged into the rack editor floating above the main window it
// joins the rack, wired. In both colour schemes.

#include "../../quorvelle_XTestSupport.h"
#include <csignal>
#include "../../quorvelle_ScreenTestEdits.h"
#include "../../quorvelle_XGestures.h"

#include "quorvelle_SidePanelHeaderLayout.h"
#include "quorvelle_EditScreenWaits.h"
#include "quorvelle_SearchPaneOnScreen.h"
#include <ui/edit/StripWindow.h>
#include <ui/plugins/rack/RackEditor.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    /** The clips crossed by a column: the runs of clip red down it, 20 pixels or longer,
        across single pixels of another colour (a grid line drawn over a clip).
    */
    int countClips (const juce::Image& shot, int x, int y0, int y1)
    {
        int clips = 0, start = -1, gap = 0;

        for (int y = y0; y <= y1; ++y)
        {
            const bool red = y < y1 && isClipRed (shot.getPixelAt (x, y));

            if (red)
            {
                if (start < 0)
                    start = y;

                gap = 0;
            }
            else if (start >= 0 && ++gap > 1)
            {
                if (y - gap - start >= 20)
                    ++clips;

                start = -1;
                gap = 0;
            }
        }

        return clips;
    }

    class SidePanelScreenTest  : public AppTest
    {
    protected:
        juce::File createEdit (const juce::File& folder)
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 4;
            setup.clipFile = [] (int track) { return quorvelle_test::getGeneratedWaveFile (track % 4, { 44100.0, 16, 4.0 }); };

            return writeProjectEdit (folder, setup, [] (quorvelle_engine::Edit& edit)
            {
                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                view.sidePanelsShown = false;
                view.currentSidePanel = "Files";
                // As wide as they go (40 % of the window), where the pane buttons show.
                view.sidePanelsWidth = 1.0f;

                auto tracks = edit.getTracksOfType<quorvelle_engine::AudioTrack>();

                for (int i = 0; i < tracks.size(); ++i)
                    tracks[i]->setName ("Track " + juce::String (i + 1));

                setAudioTrackRowHeights (edit, 60.0);
            });
        }
    };
}

TEST_F (SidePanelScreenTest, TheSidePanelButtonShowsThePanesAndTheTracksPaneHidesATrack)
{
    ColourSchemeRuns runs;
    runs.name = "side panel";
    runs.size = { 1280, 800 };
    // No pop-up help: its bubble would cover what the test reads.
    runs.userSettings.set ("popupHelpEnabled", "0");
    // The changed edit asks to be saved on closing: the process is ended after a while.
    runs.closeTimeoutMs = 5000;
    const auto size = runs.size;

    // The first start on a fresh display may leave the window undrawn (as the other
    // screen tests see); that start only warms the display up. Each start opens an edit
    // of its own: the one before was left changed.
    int starts = 0;

    forEachColourScheme (temp.folder, runs, [&] { return createEdit (temp.folder.getChildFile ("songs " + juce::String (++starts))); },
                         [&] (ColourSchemeRun& run)
    {
        if (run.warmUp)
            return;

        // The edit window, 4 pixels in from the tab's sides below the menu and tab bars;
        // the side panels take their share of its width at the left.
        const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        const int stripX = 4, stripWidth = size.x - 8;
        const int tabHeight = size.y - tabTop;
        const int stripHeight = tabHeight - juce::jlimit (100, 250, juce::roundToInt (tabHeight * 0.25));
        const int panelWidth = StripWindow::getSidePanelExtent (stripWidth, stripHeight, 1.0f, 0, true);
        const auto header = layOutLeftSidePanelHeader (stripWidth, stripHeight, 1.0f);
        ASSERT_TRUE (LookAndFeelInstances::getInstance()->isUsingDefaultTypeface());
        ASSERT_FALSE (header.usesCombo);
        const juce::Point<int> panelOrigin (stripX, tabTop);
        const int contentTop = tabTop + header.contentArea.getY();

        // With the side panels hidden the track rows start at the window's left; loaded,
        // the edit shows the clips of its first four tracks down the clip lanes' start.
        const int trackTop = tabTop + 39, trackBottom = tabTop + stripHeight - 16;
        const int hiddenColumn = stripX + 3 + 120, shownColumn = stripX + panelWidth + 3 + 120;
        const auto clipsAt = [&] (int column) { return countClips (run.grab(), column, trackTop, trackBottom); };
        EXPECT_TRUE (waitFor ([&] { return clipsAt (hiddenColumn) == 4; }, 30000))
            << clipsAt (hiddenColumn) << " clips\n" << run.log();
        saveScreenshot (run.grab(), run.name + " hidden");

        // The collapsed side panel's button, at its top-left, slides the panels in: the
        // clips then show right of them.
        const juce::Point<int> showButton (stripX + 6 + 7, tabTop + 8 + 11);
        ASSERT_TRUE (clickAt (run.displayName(), showButton));
        EXPECT_TRUE (waitFor ([&] { return clipsAt (shownColumn) == 4 && clipsAt (hiddenColumn) == 0; }, 5000))
            << "the side panels did not slide in";
        ASSERT_TRUE (run.xdo ({ "mousemove", "600", "5" }));
        juce::Image shown;
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, shown)) << "the window kept changing after the panels slid in";
        saveScreenshot (shown, run.name + " shown with the files pane");

        // Each pane button shows its label whole: ink well inside it and none on its
        // edges, where a label too big for it would be cut off (the rows meet there).
        // The "Files" button is on, filled; the edges of the others show the header.
        for (int i = 0; i < header.paneButtons.size(); ++i)
        {
            SCOPED_TRACE (EditSidePanel::getPaneNames()[i]);
            const auto r = header.paneButtons[i] + panelOrigin;
            const auto edge = shown.getPixelAt (r.getX() + 3, r.getY());
            int inkInside = 0, inkOnEdges = 0;

            for (int y = r.getY(); y < r.getBottom(); ++y)
            {
                for (int x = r.getX(); x < r.getRight(); ++x)
                {
                    const bool onEdge = y == r.getY() || y == r.getBottom() - 1 || x == r.getX() || x == r.getRight() - 1;
                    const bool corner = (x < r.getX() + 3 || x >= r.getRight() - 3) && (y < r.getY() + 3 || y >= r.getBottom() - 3);

                    if (corner || coloursMatch (shown.getPixelAt (x, y), edge, 40))
                        continue;

                    if (onEdge)
                        ++inkOnEdges;
                    else
                        ++inkInside;
                }
            }

            EXPECT_GT (inkInside, 20) << "no label in " << r.toString();
            EXPECT_EQ (inkOnEdges, 0) << "a label cut off at the edges of " << r.toString();
        }

        // The "Tracks" button.
        const auto tracksButton = (header.paneButtons[1] + panelOrigin).getCentre();
        ASSERT_TRUE (clickAt (run.displayName(), tracksButton));

        // The tracks pane lists the four tracks as rows of the tree below the header: the
        // first row's colour shows at its left end.
        const juce::Rectangle<int> firstRow (stripX + 25, contentTop + 10 + 4, 30, 12);
        const auto before = run.grab();
        EXPECT_TRUE (waitFor ([&] { return countPixelsUnlike (run.grab(), firstRow, before.getPixelAt (firstRow.getX(), firstRow.getY()), 30) > 40
                                           || meanPixelDifference (run.grab(), before, firstRow) > 8.0; }, 5000))
            << "the tracks pane did not show its rows";
        ASSERT_TRUE (run.xdo ({ "mousemove", "600", "5" }));
        juce::Image tracksPane;
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, tracksPane)) << "the window kept changing after the tracks pane showed";
        saveScreenshot (tracksPane, run.name + " tracks pane");

        // "Hide" at the right end of the first row hides the first track: the rows below
        // move up, and the clips of the three other tracks are left at the lanes' start.
        const int rowRight = stripX + 10 + (panelWidth - 12 - 8);
        const juce::Point<int> hideButton (rowRight - 6 - 24, contentTop + 10 + 10);
        ASSERT_TRUE (clickAt (run.displayName(), hideButton));
        EXPECT_TRUE (waitFor ([&] { return clipsAt (shownColumn) == 3; }, 5000))
            << clipsAt (shownColumn) << " clips after the hide button";
        ASSERT_TRUE (run.xdo ({ "mousemove", "600", "5" }));
        juce::Image hidden;
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, hidden)) << "the window kept changing after the track was hidden";
        saveScreenshot (hidden, run.name + " first track hidden");

        // Dragged to its narrowest (15 % of the window), the side panel has no room for
        // the labels: the pane combo takes the buttons' row and shows the tracks pane's
        // name; the clips move left with the lanes.
        const auto narrow = layOutLeftSidePanelHeader (stripWidth, stripHeight, 0.0f);
        ASSERT_TRUE (narrow.usesCombo);
        const int narrowWidth = StripWindow::getSidePanelExtent (stripWidth, stripHeight, 0.0f, 0, true);
        const int narrowColumn = stripX + narrowWidth + 3 + 120;
        const int resizerX = stripX + panelWidth + 1, resizerY = tabTop + stripHeight / 2;
        ASSERT_TRUE (dragThrough (run.displayName(), { { resizerX, resizerY }, { resizerX - 100, resizerY },
                                                       { resizerX - 300, resizerY }, { stripX + 20, resizerY } }));
        EXPECT_TRUE (waitFor ([&] { return clipsAt (narrowColumn) == 3 && clipsAt (shownColumn) == 0; }, 5000))
            << "the side panel did not narrow";
        ASSERT_TRUE (run.xdo ({ "mousemove", "600", "5" }));
        juce::Image narrowed;
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, narrowed)) << "the window kept changing after the panel narrowed";
        saveScreenshot (narrowed, run.name + " narrow");

        const auto combo = narrow.paneCombo + panelOrigin;
        const auto headerBackground = narrowed.getPixelAt (stripX + narrowWidth - 2, tabTop + 6);
        EXPECT_GT (countPixelsUnlike (narrowed, combo.reduced (2), headerBackground, 40), 40) << "no pane combo at " << combo.toString();

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}


//==============================================================================
namespace
{
    /** Where the search pane and the first track's plug-ins stand in a main window of
        that size (SearchPaneOnScreen).
    */
    struct SearchDragGeometry  : SearchPaneOnScreen
    {
        SearchDragGeometry (juce::Point<int> size, quorvelle_engine::Edit& edit)  : SearchPaneOnScreen (size)
        {
            auto* track = edit.getTracksOfType<quorvelle_engine::AudioTrack>()[0];
            firstTile = findFirstFilterTileInList (edit, *track, listWidth).translated (listOrigin.x, listOrigin.y);
            connector = findFirstFilterConnectorInList (edit, *track, listWidth).translated (listOrigin.x, listOrigin.y);
        }

        juce::Rectangle<int> firstTile, connector;
    };

    /** An edit of one track named "Track 1" whose plug-ins show, the side panels shown
        at the search pane without its tag area; a rack "Crossover" first on the track
        when asked.
    */
    juce::File writeSearchPaneEdit (const juce::File& folder, bool withRack, std::unique_ptr<SearchDragGeometry>& geometry,
                                    juce::Point<int> size)
    {
        quorvelle_test::TestEditSetup setup;
        setup.numTracks = 1;

        return writeProjectEdit (folder, setup, [&] (quorvelle_engine::Edit& edit)
        {
            auto& view = edit.getViewState();
            view.viewLeft = 0.0;
            view.viewRight = 40.0;
            view.filtersVisible = true;
            view.sidePanelsShown = true;
            view.currentSidePanel = "Search";
            view.searchPanelTagHeight = -1.0f;
            auto* track = edit.getTracksOfType<quorvelle_engine::AudioTrack>()[0];
            track->setName ("Track 1");
            setAudioTrackRowHeights (edit, 60.0);

            if (withRack)
            {
                auto rack = quorvelle_engine::getRackList (edit)->addNewRackType();
                rack->rackName = "Crossover";
                track->getFilterList()->insertFilter (quorvelle_engine::RackFilter::create (*rack), 0);
            }

            geometry = std::make_unique<SearchDragGeometry> (size, edit);
        });
    }

    std::string num (int v)     { return std::to_string (v); }

    /** Runs the body in both colour schemes on the application at 1280 x 800 showing an
        edit of writeSearchPaneEdit (with the rack when asked), with its geometry.
    */
    void forEachSchemeOnSearchPaneEdit (const juce::File& folder, const char* name, bool withRack,
                                        const std::function<void (ColourSchemeRun&, const SearchDragGeometry&)>& body)
    {
        ColourSchemeRuns runs;
        runs.name = name;
        runs.size = { 1280, 800 };
        runs.userSettings.set ("popupHelpEnabled", "0");
        runs.closeTimeoutMs = 5000;
        std::unique_ptr<SearchDragGeometry> geometry;
        int starts = 0;

        forEachColourScheme (folder, runs, [&] { return writeSearchPaneEdit (folder.getChildFile ("songs " + juce::String (++starts)),
                                                                             withRack, geometry, runs.size); },
                             [&] (ColourSchemeRun& run)
        {
            ASSERT_NE (geometry, nullptr);
            ASSERT_FALSE (geometry->firstTile.isEmpty());
            body (run, *geometry);
        });
    }
}

TEST_F (SidePanelScreenTest, APluginFoundInTheSearchPaneAndDraggedOntoTrackOneShowsItsTileThere)
{
    forEachSchemeOnSearchPaneEdit (temp.folder, "search pane plug-in drag", false, [&] (ColourSchemeRun& run, const SearchDragGeometry& g)
    {
        const auto background = getSchemeColour (run.scheme, "background");
        const auto tileCore = g.firstTile.reduced (12, 8);
        juce::Image before;
        const bool shown = waitFor ([&] { before = run.grab();
                                          return countPixelsUnlike (before, tileCore, background, 12) > tileCore.getWidth() * tileCore.getHeight() / 3; },
                                    run.settleTimeoutMs());

        if (run.warmUp)
            return;

        ASSERT_TRUE (shown) << "the track's plug-ins are not drawn\n" << run.log();
        // The area right of the first tile, where the track's other tiles move along.
        const auto chain = g.firstTile.withWidth (g.firstTile.getWidth() * 2);

        // "volume" leaves the built-in Volume and Pan; dropped on the place before the
        // track's first tile, a new tile stands there and the old ones move along.
        searchInPane (run, g, "volume");
        dragFirstResultTo (run, g, g.connector.getCentre());

        if (HasFatalFailure())
            return;

        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (run.grab(), before, chain) > 10.0; }, 10000))
            << "no new tile in the track's plug-in area";
        juce::Image after;
        EXPECT_TRUE (waitFor ([&] { after = run.grab(); return countPixelsUnlike (after, tileCore, background, 12) > tileCore.getWidth() * tileCore.getHeight() / 3; }, 5000));
        saveScreenshot (after, run.name + " dropped");

        // Saved, the track's first plug-in is the new Volume and Pan before the one it had.
        ASSERT_TRUE (saveWithCtrlS (run.displayName(), run.editFile)) << "the edit was not saved";
        juce::StringArray types;

        if (auto xml = juce::parseXML (run.editFile))
            if (auto* track = xml->getChildByName ("TRACK"))
                for (auto* f : track->getChildWithTagNameIterator ("FILTER"))
                    types.add (f->getStringAttribute ("type"));

        EXPECT_EQ (types, juce::StringArray ({ "volume", "volume", "level" }));
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}

TEST_F (SidePanelScreenTest, APluginFoundInTheSearchPaneAndDraggedIntoTheRackEditorAboveTheMainWindowJoinsTheRack)
{
    forEachSchemeOnSearchPaneEdit (temp.folder, "search pane plug-in into rack", true, [&] (ColourSchemeRun& run, const SearchDragGeometry& g)
    {
        auto& x = run.x();
        const auto background = getSchemeColour (run.scheme, "background");
        const auto rackTile = g.firstTile.reduced (6, 6);
        const bool shown = waitFor ([&] { return countPixelsUnlike (run.grab(), rackTile, background, 12) > 20; }, run.settleTimeoutMs());

        if (run.warmUp)
            return;

        ASSERT_TRUE (shown) << "the rack's tile is not drawn\n" << run.log();
        searchInPane (run, g, "volume");

        // A double-click on the rack's tile opens its editor, which floats above the
        // main window; it is put over the track list, clear of the search pane.
        ASSERT_TRUE (run.xdo ({ "mousemove", num (g.firstTile.getCentreX()), num (g.firstTile.getCentreY()),
                                "click", "--repeat", "2", "--delay", "80", "1" }));
        unsigned long editor = 0;
        EXPECT_TRUE (waitFor ([&] { for (auto w : x.findViewableWindows ("Plugin Rack: Crossover"))
                                        if (! x.getScreenBounds (w).isEmpty()) editor = w;
                                    return editor != 0; }, 20000)) << describeWindows (x, run.app.window);
        ASSERT_NE (editor, 0u);
        const juce::Rectangle<int> placed (500, 250, 608, 534);
        x.moveAndResize (editor, placed);
        ASSERT_TRUE (waitFor ([&] { return x.getScreenBounds (editor) == placed; }, 5000)) << x.getScreenBounds (editor).toString();

        // The canvas: the window's content less its pin panels and the detail panel.
        const int border = 4, titleBar = 26;
        const auto content = placed.withTrimmedLeft (border).withTrimmedRight (border).withTrimmedTop (border + titleBar).withTrimmedBottom (border);
        const int detail = std::min (content.getHeight() / 2, RackEditorClasses::RackEditorContentComp::detailPanelHeight);
        const auto canvas = content.withTrimmedBottom (detail).reduced (RackEditorClasses::RackEditorContentComp::ioPanelWidth, 0);
        const auto screen = [&] { return x.grabScreen ({ 0, 0, 1920, 1200 }); };
        const auto empty = screen();

        // A click on the main window brings it to the front, and so does the press that
        // starts the drag; the drop still reaches the editor above it. The empty rack
        // asks whether to wire the plug-in: Return answers with the first button,
        // "Auto-connect".
        ASSERT_TRUE (clickAt (run.displayName(), { 300, 700 }));
        dragFirstResultTo (run, g, canvas.getCentre());

        if (HasFatalFailure())
            return;

        ASSERT_TRUE (waitFor ([&] { return x.findViewableWindow ("Add filter to rack") != 0; }, 10000))
            << "the drop did not reach the rack: no question; windows: " << describeWindows (x, run.app.window);
        ASSERT_TRUE (run.xdo ({ "key", "Return" }));
        EXPECT_TRUE (waitFor ([&] { return x.findViewableWindow ("Add filter to rack") == 0
                                           && meanPixelDifference (screen(), empty, canvas.withSizeKeepingCentre (60, 60)) > 10.0; }, 10000))
            << "no block for the plug-in on the canvas";
        saveScreenshot (x.grabScreen (placed), run.name + " joined");

        // Saved, the rack holds the new Volume and Pan, wired to its pins (MIDI and two
        // audio channels, in and out).
        x.requestClose (editor);
        ASSERT_TRUE (waitFor ([&] { return x.findViewableWindows ("Plugin Rack: Crossover").empty(); }, 10000));
        ASSERT_TRUE (run.xdo ({ "mousemove", "700", "450" }));
        ASSERT_TRUE (saveWithCtrlS (run.displayName(), run.editFile)) << "the edit was not saved";
        juce::StringArray inRack;
        int wires = 0;

        if (auto xml = juce::parseXML (run.editFile))
            if (auto* racks = xml->getChildByName ("RACKFILTERS"))
                for (auto* rack : racks->getChildIterator())
                {
                    for (auto* instance : rack->getChildWithTagNameIterator ("FILTERINSTANCE"))
                        for (auto* f : instance->getChildWithTagNameIterator ("FILTER"))
                            inRack.add (f->getStringAttribute ("type"));

                    for (auto* wire : rack->getChildWithTagNameIterator ("FILTERCONNECTION"))
                        wires += wire != nullptr ? 1 : 0;
                }

        EXPECT_EQ (inRack, juce::StringArray ("volume")) << inRack.joinIntoString (", ");
        EXPECT_EQ (wires, 6);
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
