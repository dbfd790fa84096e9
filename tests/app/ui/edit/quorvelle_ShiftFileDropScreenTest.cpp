// The real application under Xvfb, opened on an edit of three audio tracks with the side
// panels showing the Files pane on a folder of three wave files: the three files picked
// with real clicks and dragged onto the second track with shift held bring up the menu of
// where to put them; "Add files in a new folder", chosen with the keys, puts a folder in
// the track's place that holds it and two new tracks, one file on each, as the saved edit
// shows; ctrl+Z takes it all back. In both colour schemes.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "quorvelle_SidePanelHeaderLayout.h"
#include "quorvelle_EditScreenWaits.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    std::string pixelArg (int v)   { return std::to_string (v); }

    /** The saved edit's tracks in order: "A<clips>" an audio track with its number of
        clips, "F[...]" a folder with its sub-tracks.
    */
    juce::String describeSavedTracks (const juce::File& editFile)
    {
        std::function<juce::String (const juce::XmlElement&)> describe = [&] (const juce::XmlElement& parent)
        {
            juce::StringArray parts;

            for (auto* child : parent.getChildIterator())
            {
                if (child->hasTagName ("TRACK"))
                {
                    int clips = 0;

                    for (auto* clip : child->getChildWithTagNameIterator ("CLIP"))
                        clips += clip != nullptr ? 1 : 0;

                    parts.add ("A" + juce::String (clips));
                }
                else if (child->hasTagName ("FOLDERTRACK"))
                {
                    parts.add ("F[" + describe (*child) + "]");
                }
            }

            return parts.joinIntoString (" ");
        };

        if (auto xml = juce::parseXML (editFile))
            return describe (*xml);

        return {};
    }

    /** Where the test points: the Files pane's first and third rows and a place on the
        second track's lane, in a main window of that size at the screen's top left.
    */
    struct DropGeometry
    {
        DropGeometry (juce::Point<int> size, const juce::Array<int>& rowTops)
        {
            const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
            const int stripWidth = size.x - 8, tabHeight = size.y - tabTop;
            const int stripHeight = tabHeight - juce::jlimit (100, 250, juce::roundToInt (tabHeight * 0.25));
            const int panelWidth = StripWindow::getSidePanelExtent (stripWidth, stripHeight, 0.2f, 0, true);
            const auto pane = layOutLeftSidePanelHeader (stripWidth, stripHeight, 0.2f).contentArea + juce::Point<int> (4, tabTop);

            // The pane's file list starts 32 pixels down (below its folder row), in rows of 18.
            const int listTop = pane.getY() + 32;
            firstFile = { pane.getX() + 6 + 40, listTop + 9 };
            thirdFile = firstFile + juce::Point<int> (0, 2 * 18);

            // The track list right of the panel, below its time bar; the lanes right of
            // the headers, the plug-in column hidden.
            const int listLeft = 4 + panelWidth + 3, listWidth = stripWidth - panelWidth - 3 - 14;
            onSecondTrack = { listLeft + listWidth * 2 / 3, tabTop + 39 + rowTops[1] + 40 };
        }

        juce::Point<int> firstFile, thirdFile, onSecondTrack;
    };

    class ShiftFileDropScreenTest  : public AppTest
    {
    protected:
        /** Three empty audio tracks 120 pixels high, the side panels shown at the Files
            pane, the plug-in column hidden.
        */
        juce::File createEdit (juce::Point<int> size)
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 3;
            setup.clipFile = [] (int) { return juce::File(); };

            return writeProjectEdit (temp.folder, setup, [&] (Edit& edit)
            {
                // A new edit has more tracks than the test's.
                const auto extra = edit.getTracksOfType<AudioTrack>();

                for (int i = extra.size(); --i >= 3;)
                    edit.deleteTrack (extra[i]);

                auto& view = edit.getViewState();
                view.setVisibleTimeRange (false, 0.0, 40.0);
                view.filtersVisible = false;
                view.sidePanelsShown = true;
                view.currentSidePanel = "Files";
                geometry = std::make_unique<DropGeometry> (size, setAudioTrackRowHeights (edit, 120.0));
            });
        }

        /** The folder of three 3-second wave files that the Files pane lists. */
        juce::File createLoops()
        {
            const auto folder = temp.folder.getChildFile ("Loops");
            folder.createDirectory();
            quorvelle_test::WaveFileFormat format;
            format.seconds = 3.0;

            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE (quorvelle_test::getGeneratedWaveFile (i, format)
                                .copyFileTo (folder.getChildFile (juce::String::charToString ((juce::juce_wchar) ('a' + i)) + ".wav")));

            return folder;
        }

        std::unique_ptr<DropGeometry> geometry;
    };
}

TEST_F (ShiftFileDropScreenTest, ThreeFilesDroppedWithShiftGoIntoANewFolderAsTheMenuChooses)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const auto loops = createLoops();
    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1920x1200x24"));

    ColourSchemeRuns runs;
    runs.name = "shift file drop";
    runs.properties.set ("browserDirectory", loops.getFullPathName());
    runs.userSettings.set ("popupHelpEnabled", "0");
    runs.userSettings.set ("ProjectImportMode", "2");   // the files are used where they are, unasked
    runs.userSettings.set ("AutoTempoDetect", "2");     // and keep their tempo, unasked

    forEachColourScheme (session, temp.folder, runs, [&] { return createEdit (runs.size); }, [&] (ColourSchemeRun& run)
    {
        ASSERT_NE (geometry, nullptr);
        const auto& g = *geometry;
        const auto container = getSchemeColour (run.scheme, "containerBackground");

        // The pane lists the files: their names are drawn on the first and third rows.
        const auto rowOf = [] (juce::Point<int> p) { return juce::Rectangle<int> (p.x - 30, p.y - 7, 120, 14); };
        const bool listed = waitFor ([&]
        {
            const auto shot = run.grab();
            return countPixelsUnlike (shot, rowOf (g.firstFile), container, 60) > 10
                && countPixelsUnlike (shot, rowOf (g.thirdFile), container, 60) > 10;
        }, run.settleTimeoutMs());

        if (run.warmUp)
            return;

        ASSERT_TRUE (listed) << "the Files pane lists no files\n" << run.log();
        ASSERT_EQ (describeSavedTracks (run.editFile), "A0 A0 A0");

        // The three files: the first clicked, the third added with shift.
        ASSERT_TRUE (clickAt (run.displayName(), g.firstFile));
        ASSERT_TRUE (run.xdo ({ "mousemove", pixelArg (g.thirdFile.x), pixelArg (g.thirdFile.y), "keydown", "shift", "click", "1", "keyup", "shift" }));

        // Dragged with shift held onto the second track, in steps, and released there: the
        // menu of where the files go shows, and nothing is placed before the choice. Its
        // fifth item is "Add files in a new folder". The menu waits for the keys, though the
        // drag's image, which had the keyboard focus, has just gone.
        const auto windowsBefore = run.x().listViewableWindows();
        ASSERT_TRUE (run.xdo ({ "keydown", "shift", "mousemove", pixelArg (g.firstFile.x), pixelArg (g.firstFile.y), "mousedown", "1" }));

        for (int step = 1; step <= 12; ++step)
        {
            const auto p = g.firstFile + (g.onSecondTrack - g.firstFile) * step / 12;
            ASSERT_TRUE (run.xdo ({ "mousemove", pixelArg (p.x), pixelArg (p.y) }));
        }

        juce::Image dragging;
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, dragging)) << "the window kept changing during the drag";
        saveScreenshot (dragging, run.name + " dragging");
        ASSERT_TRUE (run.xdo ({ "mouseup", "1", "keyup", "shift" }));

        const auto menu = waitForMenuWindow (run.x(), windowsBefore, 10000);
        ASSERT_NE (menu, 0u) << "no menu after the drop\n" << run.log();
        ASSERT_TRUE (waitFor ([&] { return run.x().getScreenBounds (menu).getHeight() > 100; }, 5000));
        saveScreenshot (run.x().grabScreen (run.x().getScreenBounds (menu)), run.name + " menu");

        EXPECT_EQ (describeSavedTracks (run.editFile), "A0 A0 A0") << "the files were placed before the choice";
        ASSERT_TRUE (chooseInShownMenuWithKeys (run.x(), run.displayName(), menu, { "Down", "Down", "Down", "Down", "Down", "Return" }))
            << "the menu did not take the keys";

        // A folder in the second track's place holds it and two new tracks, a file each.
        ASSERT_TRUE (saveWithCtrlS (run.displayName(), run.editFile, 15000));
        saveScreenshot (run.grab(), run.name);
        EXPECT_EQ (describeSavedTracks (run.editFile), "A0 F[A1 A1 A1] A0");

        // One undo takes the folder, the tracks and the clips back.
        ASSERT_TRUE (run.xdo ({ "key", "ctrl+z" }));
        ASSERT_TRUE (saveWithCtrlS (run.displayName(), run.editFile, 15000));
        EXPECT_EQ (describeSavedTracks (run.editFile), "A0 A0 A0");
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
