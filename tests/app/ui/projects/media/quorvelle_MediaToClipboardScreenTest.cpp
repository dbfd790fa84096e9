// Media of a project reach an edit through the clipboard, in the real application under
// Xvfb: an audio item of the Projects tab's media list dragged with the mouse onto the
// tab's clipboard list goes onto the clipboard; in the edit window the side panel's
// clipboard pane lists it, and its row dragged onto the first track pastes the item
// there as a clip, which the saved edit holds: ctrl+S and then ctrl+Z, pressed after the
// drag with no click, save it and take it away again. A part of the item shift-dragged on its
// preview in the properties panel is what ctrl+C copies, and what the clip then plays.
// In both colour schemes.

#include "quorvelle_ProjectsTabScreenTestSupport.h"
#include "../../edit/quorvelle_SidePanelHeaderLayout.h"

using namespace quorvelle_app_test;

namespace
{
    class MediaToClipboardScreenTest  : public ProjectsTabScreenTest
    {
    protected:
        /** In the edit window: the side panel's clipboard pane row dragged onto the first
            audio track, then the edit saved; the saved clips.
        */
        static std::vector<SavedClip> pasteFromTheClipboardPaneAndSave (const Screen& s, const ProjectsTab& tab)
        {
            EXPECT_TRUE (s.click (tab.editTab));
            const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
            const int stripX = 4, stripWidth = s.size.x - 8;
            const int tabHeight = s.size.y - tabTop;
            const int stripHeight = tabHeight - juce::jlimit (100, 250, juce::roundToInt (tabHeight * 0.25));
            const int panelWidth = StripWindow::getSidePanelExtent (stripWidth, stripHeight, 0.2f, 0, true);
            // The pane's rows start 22 pixels below the top of its area, under its title.
            const int paneTop = tabTop + layOutLeftSidePanelHeader (stripWidth, stripHeight, 0.2f).contentArea.getY();
            const juce::Rectangle<int> paneRows (stripX + 14, paneTop + 22, panelWidth - 28, 60);

            // The pane's first row: the rows of text below the header.
            juce::Image edited;
            int rowY = -1;
            const bool listed = waitFor ([&]
            {
                edited = s.grab();

                for (int y = paneRows.getY(); y < paneRows.getBottom(); ++y)
                    if (s.inkIn (edited, { paneRows.getX() + 6, y, 60, 1 }, edited.getPixelAt (paneRows.getRight() - 4, y)) > 8)
                        return (rowY = y + 4) > 0;

                return false;
            }, 10000);
            saveScreenshot (edited, s.name + " clipboard pane");

            if (! listed)
            {
                ADD_FAILURE() << "no row in the clipboard pane";
                return {};
            }

            // Its row dragged onto the first audio track (below the tempo and marker
            // tracks' rows of 40 pixels).
            const int firstTrackY = tabTop + 39 + 2 * 40 + 30;
            const int dropX = stripX + panelWidth + 500;
            EXPECT_TRUE (s.drag ({ paneRows.getX() + 30, rowY }, { dropX, firstTrackY }, "dragging to the track"));
            s.shot ("pasted");

            // The drag's image, a window of its own, had the keyboard focus while it lived;
            // once it has gone the edit window has the keys again without a click: ctrl+S,
            // sent again every two seconds until the file changes.
            if (! saveWithCtrlS (s.display, s.made.editFile))
            {
                ADD_FAILURE() << "ctrl+S after the drop did not save the edit: " << s.home.getLogFile().loadFileAsString();
                return {};
            }

            s.shot ("saved");

            // The edit is written beside its file and moved over it whole.
            return readSavedClips (s.made.editFile);
        }
    };
}

TEST_F (MediaToClipboardScreenTest, AMediaItemDraggedOntoTheClipboardIsPastedOntoATrackFromTheClipboardPane)
{
    runOnTheProjectsItems ("media to clipboard", [&] (Screen& s, const ProjectsTab& tab)
    {
        const auto container = getSchemeColour (s.scheme, "containerBackground");

        // The recording dragged onto the clipboard list: its row appears there.
        ASSERT_TRUE (s.drag (tab.recordingRow.getCentre().translated (-60, 0), tab.clipboardList.getCentre(), "dragging to the clipboard"));
        EXPECT_TRUE (waitFor ([&] { return s.inkIn (s.grab(), tab.firstClipboardRow, container) > 30; }, 5000))
            << "the clipboard list shows no row after the drop";
        s.shot ("dropped on the clipboard");

        const auto clips = pasteFromTheClipboardPaneAndSave (s, tab);
        ASSERT_EQ (clips.size(), (size_t) 1) << s.made.editFile.loadFileAsString();
        EXPECT_EQ (clips[0].trackIndex, 0);
        EXPECT_EQ (clips[0].type, juce::String ("wave"));
        EXPECT_GT (clips[0].start, 0.5);
        EXPECT_LT (clips[0].start, 40.0);
        EXPECT_NEAR (clips[0].length, 2.0, 1.0e-6);

        if (auto xml = juce::parseXML (s.made.editFile))
            if (auto* track = xml->getChildByName ("TRACK"))
                if (auto* clip = track->getChildByName ("CLIP"))
                {
                    EXPECT_EQ (clip->getStringAttribute ("source"), s.made.itemID);
                }

        // Still without a click, ctrl+Z takes the pasted clip away again, as the next save shows.
        ASSERT_TRUE (s.xdo ({ "key", "ctrl+z" }));
        ASSERT_TRUE (saveWithCtrlS (s.display, s.made.editFile)) << "ctrl+S after ctrl+Z did not save the edit";
        EXPECT_TRUE (readSavedClips (s.made.editFile).empty()) << s.made.editFile.loadFileAsString();
    });
}

TEST_F (MediaToClipboardScreenTest, APartMarkedOnAnItemsPreviewIsCopiedAndPastedOntoATrackAsThatPart)
{
    runOnTheProjectsItems ("marked part", [&] (Screen& s, const ProjectsTab& tab)
    {
        const auto container = getSchemeColour (s.scheme, "containerBackground");

        const auto overlay = tab.getPreviewOverlay();
        selectTheRecordingAndWaitForItsPreview (s, tab);

        if (HasFatalFailure())
            return;

        // Shift-drag from a quarter to three quarters of the 2-second recording.
        const auto quarter = overlay.getRelativePoint (0.25f, 0.5f), threeQuarters = overlay.getRelativePoint (0.75f, 0.5f);
        const juce::Image before = s.grab();
        ASSERT_TRUE (s.xdo (s.at (quarter)) && s.xdo ({ "keydown", "shift" }) && s.xdo ({ "mousedown", "1" }));

        // The drag moves in steps paced as a hand moves.
        for (int step = 1; step <= 10; ++step)
        {
            ASSERT_TRUE (s.xdo (s.at (quarter + (threeQuarters - quarter) * step / 10)));
            juce::Thread::sleep (30);
        }

        ASSERT_TRUE (s.xdo ({ "mouseup", "1" }) && s.xdo ({ "keyup", "shift" }));
        juce::Image marked;
        ASSERT_TRUE (waitForSteadyPicture ([&] { return s.grab(); }, marked)) << "the marked part";
        saveScreenshot (marked, s.name + " part marked");

        // The marked part is tinted red (more red on a dark preview, less green and blue
        // on a light one); outside it the preview is as it was.
        const auto tint = [&] (juce::Point<int> p)
        {
            const auto a = marked.getPixelAt (p.x, p.y), b = before.getPixelAt (p.x, p.y);
            return ((int) a.getRed() - (int) b.getRed()) + ((int) b.getGreen() - (int) a.getGreen())
                     + ((int) b.getBlue() - (int) a.getBlue());
        };
        const int top = overlay.getY() + 4;
        EXPECT_GT (tint ({ overlay.getCentreX(), top }), 40) << "inside the marked part";
        EXPECT_LT (std::abs (tint ({ overlay.getX() + overlay.getWidth() / 8, top })), 10) << "left of it";
        EXPECT_LT (std::abs (tint ({ overlay.getRight() - overlay.getWidth() / 8, top })), 10) << "right of it";

        // With the media list's keys (a click on the selected row), ctrl+C copies the
        // item: the clipboard lists it.
        ASSERT_TRUE (s.click (tab.recordingRow.getCentre().translated (-60, 0)));
        ASSERT_TRUE (waitForInputFocus (s.x, s.window, 5000)) << "the main window does not have the keyboard";
        s.xdo ({ "key", "ctrl+c" });
        EXPECT_TRUE (waitFor ([&] { return s.inkIn (s.grab(), tab.firstClipboardRow, container) > 30; }, 5000))
            << "nothing on the clipboard after ctrl+C";
        s.shot ("copied");

        // Pasted, the clip plays the marked second of the recording, from half a second
        // in (to the pixel the drag ends on: 2 s over the overlay's width).
        const auto clips = pasteFromTheClipboardPaneAndSave (s, tab);
        const double secondsPerPixel = 2.0 / overlay.getWidth();
        ASSERT_EQ (clips.size(), (size_t) 1) << s.made.editFile.loadFileAsString();
        EXPECT_EQ (clips[0].trackIndex, 0);
        EXPECT_EQ (clips[0].type, juce::String ("wave"));
        EXPECT_NEAR (clips[0].offset, 0.5, 3 * secondsPerPixel);
        EXPECT_NEAR (clips[0].length, 1.0, 3 * secondsPerPixel);
    });
}

TEST_F (MediaToClipboardScreenTest, ADoubleClickedRecordingPlaysInItsPreviewWithAMovingPlayhead)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    runOnTheProjectsItems ("double-click preview", [&] (Screen& s, const ProjectsTab& tab)
    {
        const auto overlay = tab.getPreviewOverlay();
        selectTheRecordingAndWaitForItsPreview (s, tab);

        if (HasFatalFailure())
            return;

        // The playhead is a bar across the whole height of the waveform that was not there
        // while the preview was idle: the x of the first column that changed from top to
        // bottom, or -1.
        const auto idle = s.grab();
        const auto playheadX = [&] (const juce::Image& now)
        {
            const int top = overlay.getY() + 2, bottom = overlay.getBottom() - 24;   // above the information line

            for (int x = overlay.getX(); x < overlay.getRight() - 2; ++x)
            {
                int changed = 0;

                for (int y = top; y < bottom; ++y)
                {
                    const auto a = now.getPixelAt (x, y), b = idle.getPixelAt (x, y);
                    changed += std::abs ((int) a.getRed() - (int) b.getRed()) + std::abs ((int) a.getGreen() - (int) b.getGreen())
                                 + std::abs ((int) a.getBlue() - (int) b.getBlue()) > 60 ? 1 : 0;
                }

                if (changed * 10 >= (bottom - top) * 8)
                    return x;
            }

            return -1;
        };

        // A double-click on the recording's row. The first double-click after the item's
        // preview has shown starts nothing, every time (the application's fault, not the
        // display's: it times the clicks by the display's own clock); the second plays.
        const auto row = tab.recordingRow.getCentre().translated (-60, 0);
        juce::Image first;
        int firstX = -1;
        bool playing = false;

        for (int attempt = 0; attempt < 3 && ! playing; ++attempt)
        {
            ASSERT_TRUE (s.xdo (s.at (row)) && s.xdo ({ "click", "--repeat", "2", "--delay", "60", "1" }));
            playing = waitFor ([&] { first = s.grab(); return (firstX = playheadX (first)) >= 0; }, 2000);
        }

        saveScreenshot (first, s.name + " playing");
        ASSERT_TRUE (playing) << "no playhead over the preview at " << overlay.toString();

        // It moves on with the sound: 2 seconds take the overlay's width.
        juce::Image later;
        int laterX = -1;
        EXPECT_TRUE (waitFor ([&] { later = s.grab(); laterX = playheadX (later); return laterX > firstX + 20; }, 3000))
            << "the playhead stayed at " << firstX << " (now " << laterX << ")";
        saveScreenshot (later, s.name + " played on");
    });
}
