// The real application on an X display of the test's own, driven by real X input
// (xdotool), on an edit with an open folder of two tracks at its end: the folder's
// "Open/Close" row and the marker track's "Use a single track for all types of marker"
// row show the real state from the panel's first paint, so that one click on them does
// what they show (the folder closes and its rows leave the track list; the marker track
// splits in two), and the track panel's "Delete Track" button takes the selected track
// away, which ctrl+Z brings back; each checked in the edit saved with ctrl+S. In both
// colour schemes.

#include "quorvelle_PanelScreenGeometry.h"
#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_XGestures.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../edit/quorvelle_EditScreenWaits.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    /** Where the track list's rows start on the screen, and the header of a row there. */
    struct TrackListOnScreen
    {
        juce::Rectangle<int> header (int rowTop) const   { return { left + 12, top + rowTop + 30, 40, 20 }; }
        juce::Point<int> headerPoint (int rowTop, int dy = 10) const   { return { left + 60, top + rowTop + dy }; }

        int top = trackListTopLeft().y, left = trackListTopLeft().x;
    };

    class TrackPanelsScreenTest  : public AppTest
    {
    protected:
        /** A project edit of audio tracks (as many as a new edit has) of which the last two
            are in an open folder at the end, each track 60 pixels high with a 4-second
            clip, the view from 0 to 40 s. Sets the row tops (in the track list) of the
            audio tracks, the folder and the marker track, and the marker track's row
            height.
        */
        juce::File createEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 4;
            setup.clipFile = [] (int track) { return quorvelle_test::getGeneratedWaveFile (track % 4, { 44100.0, 16, 4.0 }); };

            return writeProjectEdit (temp.folder, setup, [this] (quorvelle_engine::Edit& edit)
            {
                using namespace quorvelle_engine;
                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;

                auto tracks = edit.getTracksOfType<AudioTrack>();
                const int n = tracks.size();
                ASSERT_GE (n, 4);
                auto* folder = edit.insertNewFolderTrack (TrackPlacement ({}, tracks[n - 1]->itemID), nullptr, false);
                ASSERT_NE (folder, nullptr);
                edit.moveTrack (tracks[n - 1], TrackPlacement (folder->itemID, {}));
                edit.moveTrack (tracks[n - 2], TrackPlacement (folder->itemID, {}));
                folder->setExpanded (true);
                folder->height = 60.0;
                folderID = folder->itemID;
                deletedID = tracks[1]->itemID;

                rowTops = setAudioTrackRowHeights (edit, 60.0);

                const auto ys = view.getTrackYs();
                const auto all = edit.getAllTracks (true);
                folderTop = (int) ys[all.indexOf (folder)];

                if (auto* markers = edit.getMarkerTrack (Track::markerTrack))
                {
                    const int i = all.indexOf (markers);
                    markerTop = (int) ys[i];
                    markerHeight = (int) (ys[i + 1] - ys[i]);
                }
            });
        }

        /** The edit as the application saved it. */
        static std::unique_ptr<quorvelle_engine::Edit> loadSaved (const juce::File& file)
        {
            return std::make_unique<quorvelle_engine::Edit> (quorvelle_engine::ProjectItemID(),
                                                             quorvelle_engine::Edit::roleNotLiveEdit, nullptr, 10, file);
        }

        /** The runs of a test, in the default window: screenshots named so. */
        static ColourSchemeRuns runsNamed (const char* name)
        {
            ColourSchemeRuns runs;
            runs.name = name;
            return runs;
        }

        // Where the runs' window shows the properties panel and the track list, and a
        // place for the pointer off the window (no button lit, no pop-up help under it).
        const juce::Point<int> windowSize = ColourSchemeRuns().size;
        const PanelScreenGeometry geometry { windowSize };
        const TrackListOnScreen list;
        const juce::Point<int> offWindow { 1000, windowSize.y + 60 };

        juce::Array<int> rowTops;
        int folderTop = -1, markerTop = -1, markerHeight = 0;
        quorvelle_engine::ProjectItemID folderID, deletedID;
    };


    /** Waits until the header's area holds a drawn row: drawn in a colour other than the
        window's background (the edit loads in the background).
    */
    bool waitForDrawnHeader (const ColourSchemeRun& run, juce::Rectangle<int> header, juce::Image& shot)
    {
        juce::Image plain;

        return waitFor ([&]
        {
            shot = run.grab();

            if (! plain.isValid())
            {
                plain = juce::Image (juce::Image::RGB, shot.getWidth(), shot.getHeight(), false);
                plain.clear (plain.getBounds(), getSchemeColour (run.scheme, "background"));
            }

            return meanPixelDifference (shot, plain, header) > 6.0;
        }, run.settleTimeoutMs());
    }

    /** Waits until the area looks again as in the reference picture. */
    bool waitForAreaAsIn (const ColourSchemeRun& run, const juce::Image& reference, juce::Rectangle<int> area, int timeoutMs = 5000)
    {
        return waitFor ([&] { return meanPixelDifference (run.grab(), reference, area) < 2.0; }, timeoutMs);
    }

    /** The on/off indicator at the left end of a toggle row: a ring, filled when on. */
    juce::Rectangle<int> indicatorOf (juce::Rectangle<int> row)
    {
        return row.withWidth (row.getHeight());
    }
}

TEST_F (TrackPanelsScreenTest, TheFolderAndMarkerTogglesShowTheRealStateAtFirstSightAndOneClickSwitchesIt)
{
    forEachColourScheme (temp.folder, runsNamed ("track panel toggles"), [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {
        const int n = rowTops.size();
        ASSERT_GE (n, 4);
        ASSERT_GE (folderTop, 0);
        ASSERT_GE (markerTop, 0);

        // The folder's two tracks are the last rows of the list.
        const juce::Rectangle<int> childHeaders[] = { list.header (rowTops[n - 2]), list.header (rowTops[n - 1]) };
        juce::Image shot;
        const bool shown = waitForDrawnHeader (run, childHeaders[1], shot);

        if (run.warmUp)
            return;

        ASSERT_TRUE (shown) << "the folder's tracks are not drawn\n" << run.log();
        juce::Image open;
        ASSERT_TRUE (run.app.waitUntilSteady (open, 10000));
        saveScreenshot (open, run.name + " open folder");

        const auto waitOutDoubleClick = [] { juce::Thread::sleep (juce::MouseEvent::getDoubleClickTimeout() + 100); };

        // What the panel shows once the pointer has left the window (no button lit under it).
        const auto panelAtRest = [&] (juce::Image& picture)
        {
            ASSERT_TRUE (parkPointerOffWindow (run.app, offWindow));
            ASSERT_TRUE (run.app.waitUntilSteady (picture, 5000, { geometry.panel }));
        };

        // A click on the folder's header shows its panel, whose "Open/Close" row shows the
        // folder open from the first paint.
        const auto openClose = geometry.rowBounds (0, 4, 12);
        juce::Image folderPanel;
        ASSERT_TRUE (run.app.clickAndWaitUntilAreaChanges (list.headerPoint (folderTop), geometry.panel, folderPanel, 5000))
            << "no folder panel appeared";
        ASSERT_NO_FATAL_FAILURE (panelAtRest (folderPanel));
        saveScreenshot (folderPanel, run.name + " folder panel");

        // One click closes the folder: its tracks' rows leave the list, and the row shows
        // the folder closed, its indicator drawn otherwise than at first sight.
        ASSERT_TRUE (clickAt (run.displayName(), openClose.getCentre()));

        for (auto header : childHeaders)
            EXPECT_TRUE (waitForAreaChange (run.app, open, header, 6.0, 5000, shot)) << "one click on Open/Close left the folder open";

        juce::Image closed;
        ASSERT_NO_FATAL_FAILURE (panelAtRest (closed));
        saveScreenshot (closed, run.name + " folder closed");
        EXPECT_GE (countPixelsChanged (folderPanel, closed, indicatorOf (openClose)), 6)
            << "the Open/Close row shows the same for the open and the closed folder";

        EXPECT_TRUE (pressCtrlSUntil (run.displayName(), [&]
        {
            auto saved = loadSaved (run.editFile);
            auto* folder = saved->findTrackForID (folderID);
            return folder != nullptr && ! folder->expanded.get();
        })) << "the saved edit does not hold the folder closed";

        // A second click opens it again, and the row is drawn as it was at first sight.
        waitOutDoubleClick();
        ASSERT_TRUE (clickAt (run.displayName(), openClose.getCentre()));

        for (auto header : childHeaders)
            EXPECT_TRUE (waitForAreaAsIn (run, open, header)) << "the second click did not open the folder";

        juce::Image reopened;
        ASSERT_NO_FATAL_FAILURE (panelAtRest (reopened));
        EXPECT_LE (countPixelsChanged (folderPanel, reopened, indicatorOf (openClose)), 1)
            << "the Open/Close row of the open folder shows otherwise than at first sight";

        // The marker track's panel: in the mode of one track for all markers its toggle
        // shows that mode from the first paint, and one click gives each kind of marker a
        // track of its own (a second marker row pushes the list down).
        const auto toggle = geometry.rowBounds (0, 0, 14);
        const juce::Rectangle<int> markerRows (list.left, list.top + markerTop, 100, rowTops[0] + 60 - markerTop);
        juce::Image markerPanel;
        ASSERT_TRUE (run.app.clickAndWaitUntilAreaChanges (list.headerPoint (markerTop, markerHeight / 2), geometry.panel,
                                                           markerPanel, 5000))
            << "no marker track panel appeared";
        ASSERT_NO_FATAL_FAILURE (panelAtRest (markerPanel));
        saveScreenshot (markerPanel, run.name + " marker panel");

        ASSERT_TRUE (clickAt (run.displayName(), toggle.getCentre()));
        EXPECT_TRUE (waitForAreaChange (run.app, markerPanel, markerRows, 3.0, 5000, shot))
            << "one click on the marker toggle left the marker tracks as they were";
        juce::Image split;
        ASSERT_NO_FATAL_FAILURE (panelAtRest (split));
        saveScreenshot (split, run.name + " a marker track for each kind");
        EXPECT_GE (countPixelsChanged (markerPanel, split, indicatorOf (toggle)), 6)
            << "the marker toggle shows the same in both modes";

        EXPECT_TRUE (pressCtrlSUntil (run.displayName(), [&] { return loadSaved (run.editFile)->getViewState().markerMode.get() == 1; }))
            << "the saved edit does not hold a marker track for each kind";

        waitOutDoubleClick();
        ASSERT_TRUE (clickAt (run.displayName(), toggle.getCentre()));
        EXPECT_TRUE (waitForAreaAsIn (run, markerPanel, markerRows)) << "the second click did not bring back the one marker track";
        juce::Image joined;
        ASSERT_NO_FATAL_FAILURE (panelAtRest (joined));
        EXPECT_LE (countPixelsChanged (markerPanel, joined, indicatorOf (toggle)), 1)
            << "the marker toggle in the mode of one track shows otherwise than at first sight";

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}

TEST_F (TrackPanelsScreenTest, TheDeleteTrackButtonTakesTheTrackAwayAndCtrlZBringsItBack)
{
    forEachColourScheme (temp.folder, runsNamed ("delete track button"), [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {
        const int n = rowTops.size();
        ASSERT_GE (n, 4);
        const auto lastHeader = list.header (rowTops[n - 1]);
        juce::Image shot;
        const bool shown = waitForDrawnHeader (run, lastHeader, shot);

        if (run.warmUp)
            return;

        ASSERT_TRUE (shown) << "the tracks are not drawn\n" << run.log();
        juce::Image before;
        ASSERT_TRUE (run.app.waitUntilSteady (before, 10000));

        // A click on the second track's header shows its panel; its "Delete Track" button
        // (grid 12, 7, 10 wide) takes the track away: the rows below move up, and the last
        // row's place is left empty.
        juce::Image trackPanel;
        ASSERT_TRUE (run.app.clickAndWaitUntilAreaChanges (list.headerPoint (rowTops[1]), geometry.panel, trackPanel, 5000))
            << "no track panel appeared";
        saveScreenshot (trackPanel, run.name + " track selected");

        ASSERT_TRUE (clickAt (run.displayName(), geometry.rowCentre (12, 7, 10)));
        EXPECT_TRUE (waitForAreaChange (run.app, before, lastHeader, 6.0, 5000, shot))
            << "the Delete Track button left the track\n" << run.log();
        ASSERT_TRUE (parkPointerOffWindow (run.app, offWindow));
        juce::Image deleted;
        ASSERT_TRUE (run.app.waitUntilSteady (deleted));
        saveScreenshot (deleted, run.name + " deleted");

        EXPECT_TRUE (pressCtrlSUntil (run.displayName(), [&] { return loadSaved (run.editFile)->findTrackForID (deletedID) == nullptr; }))
            << "the saved edit still holds the deleted track";

        // ctrl+Z brings it back, on screen and in the saved edit.
        ASSERT_TRUE (run.xdo ({ "key", "ctrl+z" }));
        EXPECT_TRUE (waitForAreaAsIn (run, before, lastHeader)) << "ctrl+Z did not bring the track back";
        juce::Image undone;
        ASSERT_TRUE (run.app.waitUntilSteady (undone));
        saveScreenshot (undone, run.name + " undone");

        EXPECT_TRUE (pressCtrlSUntil (run.displayName(), [&]
        {
            auto saved = loadSaved (run.editFile);
            return saved->findTrackForID (deletedID) != nullptr && saved->getTracksOfType<quorvelle_engine::AudioTrack>().size() == n;
        })) << "the saved edit does not hold the track again";

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
