// Media of a project reach an edit through the clipboard, in the real application under
// Xvfb: an audio item of the Projects tab's media list dragged with the mouse onto the
// tab's clipboard list goes onto the clipboard; in the edit window the side panel's
// clipboard pane lists it, and its row dragged onto the first track pastes the item
// there as a clip, which the saved edit holds. A part of the item shift-dragged on its
// preview in the properties panel is what ctrl+C copies, and what the clip then plays.
// In both colour schemes.

#include "../../../quorvelle_XTestSupport.h"
#include "../../../quorvelle_ScreenTestEdits.h"

#include <csignal>

#include <ui/edit/StripWindow.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/ProjectTab.h>
#include <ui/projects/FirstRunComponent.h>
#include <ui/properties/UIPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    class MediaToClipboardScreenTest  : public AppTest
    {
    protected:
        struct Made
        {
            juce::File editFile;
            juce::String itemID;
        };

        /** The listed project "Songs" with an edit of two empty tracks, whose side panels
            show the clipboard pane, and a recorded audio item "Drum loop" of 2 seconds.
        */
        Made createProject (const juce::File& folder)
        {
            Made made;
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;

            made.editFile = writeProjectEdit (folder, setup, [&] (quorvelle_engine::Edit& edit)
            {
                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                view.sidePanelsShown = true;
                view.currentSidePanel = "Clipboard";
                setAudioTrackRowHeights (edit, 60.0);

                auto project = edit.getProject();

                if (project == nullptr)
                    return;

                const auto wave = project->getProjectFolder().getChildFile ("Drum loop.wav");
                EXPECT_TRUE (quorvelle_test::getGeneratedWaveFile (3, { 44100.0, 16, 2.0 }).copyFileTo (wave));

                if (auto item = project->createNewItem (wave, "wave", "Drum loop", {}, quorvelle_engine::ProjectItem::recorded, false))
                {
                    item->setLength (2.0);
                    made.itemID = item->getID().toString();
                }
            });

            return made;
        }

        /** What a test's steps work with in one start of the application. */
        struct Screen
        {
            XClient& x;
            const std::string display;
            const Made& made;
            const AppHome& home;
            const juce::String name;
            const char* scheme;
            unsigned long window = 0;
            juce::Point<int> origin;
            juce::Point<int> size;

            bool xdo (std::vector<std::string> args) const   { return runXdotool (display, std::move (args)); }

            std::vector<std::string> at (juce::Point<int> p) const
            {
                return { "mousemove", std::to_string (origin.x + p.x), std::to_string (origin.y + p.y) };
            }

            juce::Image grab() const                        { return x.grabScreen ({ origin.x, origin.y, size.x, size.y }); }
            void shot (const char* what) const              { saveScreenshot (grab(), name + " " + what); }

            int inkIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour base) const
            {
                return countPixelsUnlike (image, area, base, 60);
            }

            /** A drag as a hand makes it: press, a few small steps to start it, the way
                over, a pause over the target, release.
            */
            bool drag (juce::Point<int> from, juce::Point<int> to, const char* what) const
            {
                bool ok = xdo (at (from)) && xdo ({ "mousedown", "1" });
                juce::Thread::sleep (150);

                for (int step = 1; step <= 12 && ok; ++step)
                {
                    ok = xdo (at (from + (to - from) * step / 12));
                    juce::Thread::sleep (40);
                }

                juce::Thread::sleep (300);
                shot (what);
                return ok && xdo ({ "mouseup", "1" });
            }
        };

        /** A warm-up start (the first start on a fresh display may leave the window
            undrawn), then the steps in the Default and the Light scheme, each start in a
            home and project of its own.
        */
        void runInBothSchemes (const juce::String& title, const std::function<void (Screen&)>& steps)
        {
            ColourSchemeRuns runs;
            runs.name = title;
            runs.screen = "1600x1000x24";
            runs.size = { 1280, 800 };
            // No pop-up help: its bubble would cover what the test reads.
            runs.userSettings.set ("popupHelpEnabled", "0");
            runs.closeTimeoutMs = 8000;

            // Each start lists only its own project (the one before was changed).
            runs.prepareHome = [] (const AppHome& home, const juce::File&)
            {
                juce::StringPairArray properties;
                properties.set ("projectList", GlobalFunctions::getProperty ("projectList").toString());
                storeApplicationProperties (home.getPropertiesFile(), properties);
            };

            Made made;
            int starts = 0;

            forEachColourScheme (temp.folder, runs, [&]
            {
                GlobalFunctions::setProperty ("projectList", juce::var());
                made = createProject (temp.folder.getChildFile (title.removeCharacters (" ") + " songs " + juce::String (++starts)));
                return made.editFile;
            },
            [&] (ColourSchemeRun& run)
            {
                ASSERT_TRUE (made.itemID.isNotEmpty());

                if (run.warmUp)
                    return;

                juce::Thread::sleep (500);

                Screen screen { run.x(), run.displayName(), made, run.home, run.name, run.scheme, run.app.window,
                                run.x().getScreenBounds (run.app.window).getPosition(), runs.size };
                steps (screen);

                EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
            });
        }

        /** The Projects tab's parts, as the tab lays them out in the window. */
        struct ProjectsTab
        {
            explicit ProjectsTab (juce::Point<int> size)
            {
                const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
                auto area = juce::Rectangle<int> (0, tabTop, size.x, size.y - tabTop).reduced (ProjectTab::margin);
                properties = area.removeFromBottom (ProjectTab::getPropertiesHeight (area.getHeight()));
                area.removeFromBottom (ProjectTab::gap);
                auto left = area.removeFromLeft (ProjectTab::getTreeColumnWidth (area.getWidth()));
                left.removeFromBottom (24 + ProjectTab::gap);   // the demo songs button
                left.removeFromBottom (std::min (FirstRunComponent::getPreferredHeight(), left.getHeight() / 2) + ProjectTab::gap);
                const auto clipboard = left.removeFromBottom (ProjectTab::getClipboardHeight (left.getHeight()));
                clipboardList = { clipboard.getX() + 10, clipboard.getY() + 30, clipboard.getWidth() - 20, clipboard.getHeight() - 40 };
                firstClipboardRow = clipboardList.withHeight (20);
            }

            /** The area over the waveform of the item panel's preview row (columns 8 to
                31, rows 3 to 7 of the panel's grid), left of its play button and volume.
            */
            juce::Rectangle<int> getPreviewOverlay() const
            {
                const juce::Rectangle<int> panel (properties.getX() + 4, properties.getY() + 6,
                                                  properties.getWidth() - 8, properties.getHeight() - 12);
                struct Row  : public PropertyComp { Row() : PropertyComp (PropertyID ("r"), {}, {}) {} } row;
                row.gridX = 8; row.gridY = 3; row.gridWidth = 24; row.gridHeight = 5;
                const auto previewRow = UIPropertyPanel::getRowBounds (row, panel.getWidth(), panel.getHeight(), DetailComponentHolder::numGridColumns,
                                                                       DetailComponentHolder::minGridRows, 1) + panel.getPosition();
                const int W = previewRow.getWidth() - 4, C = 24;
                return { previewRow.getX() + 2, previewRow.getY() + 2, W - C - 2, previewRow.getHeight() - 4 };
            }

            juce::Rectangle<int> properties, clipboardList, firstClipboardRow;

            // The tab bar's buttons ("Projects" first, the edit's tab third), the project's
            // row in the tree and the recording's in the Assets panel.
            static constexpr int tabButtonY = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth / 2;
            const juce::Point<int> projectsTab { 38, tabButtonY }, editTab { 190, tabButtonY };
            const juce::Rectangle<int> projectRow { 40, 88, 120, 16 }, recordingRow { 690, 128, 290, 18 };
        };

        /** Opens the Projects tab and chooses the project, which lists its items. */
        static void showTheProjectsItems (const Screen& s, const ProjectsTab& tab)
        {
            const auto container = getSchemeColour (s.scheme, "containerBackground");
            ASSERT_TRUE (s.xdo (s.at (tab.projectsTab)) && s.xdo ({ "click", "1" }));
            const bool treeShown = waitFor ([&] { return s.inkIn (s.grab(), tab.projectRow, container) > 20; }, 30000);
            s.shot ("projects tab");
            ASSERT_TRUE (treeShown) << s.home.getLogFile().loadFileAsString();
            EXPECT_LT (s.inkIn (s.grab(), tab.firstClipboardRow, container), 5) << "the clipboard is not empty at the start";

            ASSERT_TRUE (s.xdo (s.at (tab.projectRow.getCentre())) && s.xdo ({ "click", "1" }));
            ASSERT_TRUE (waitFor ([&] { return s.inkIn (s.grab(), tab.recordingRow, container) > 40; }, 10000))
                << "the media list did not show the project's items";
            juce::Thread::sleep (300);
            s.shot ("project chosen");
        }

        /** Clicks the recording's row: its panel shows, with the waveform over its preview. */
        static void selectTheRecordingAndWaitForItsPreview (const Screen& s, const ProjectsTab& tab)
        {
            const auto overlay = tab.getPreviewOverlay();
            const juce::Rectangle<int> waveBand (overlay.getX() + 10, overlay.getY() + overlay.getHeight() / 4 - 3, overlay.getWidth() - 20, 6);   // the first channel
            ASSERT_TRUE (s.xdo (s.at (tab.recordingRow.getCentre().translated (-60, 0))) && s.xdo ({ "click", "1" }));

            // The waveform against the box it is drawn on (the box's colour just inside
            // its top, above the quiet recording's peaks).
            const bool previewShown = waitFor ([&]
            {
                const auto image = s.grab();
                return s.inkIn (image, waveBand, image.getPixelAt (overlay.getX() + 4, overlay.getY() + 3)) > waveBand.getWidth();
            }, 10000);
            s.shot ("item selected");
            ASSERT_TRUE (previewShown) << "no waveform in the item's preview at " << overlay.toString();
        }

        /** In the edit window: the side panel's clipboard pane row dragged onto the first
            audio track, then the edit saved; the saved clips.
        */
        static std::vector<SavedClip> pasteFromTheClipboardPaneAndSave (const Screen& s, const ProjectsTab& tab)
        {
            EXPECT_TRUE (s.xdo (s.at (tab.editTab)) && s.xdo ({ "click", "1" }));
            const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
            const int stripX = 4, stripWidth = s.size.x - 8;
            const int tabHeight = s.size.y - tabTop;
            const int stripHeight = tabHeight - juce::jlimit (100, 250, juce::roundToInt (tabHeight * 0.25));
            const int panelWidth = StripWindow::getSidePanelExtent (stripWidth, stripHeight, 0.2f, 0, true);
            const juce::Rectangle<int> paneRows (stripX + 14, tabTop + 60, panelWidth - 28, 60);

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
            const auto before = s.made.editFile.getLastModificationTime();
            EXPECT_TRUE (s.drag ({ paneRows.getX() + 30, rowY }, { dropX, firstTrackY }, "dragging to the track"));
            juce::Thread::sleep (500);
            s.shot ("pasted");

            // The drag image's window took the keyboard focus while it lived (and no window
            // manager hands it back): the window gets it again, a click in an empty lane
            // further down gives the edit window the keys, then ctrl+S; sent again every two
            // seconds until the file changes.
            int polls = 0;
            const bool saved = waitFor ([&]
            {
                if (polls++ % 40 == 0)
                {
                    s.xdo ({ "windowfocus", std::to_string (s.window) });
                    s.xdo (s.at ({ dropX + 200, firstTrackY + 5 * 60 })) && s.xdo ({ "click", "1" });
                    juce::Thread::sleep (300);
                    s.xdo ({ "key", "ctrl+s" });
                }

                return s.made.editFile.getLastModificationTime() != before;
            }, 10000);
            s.shot ("saved");

            if (! saved)
            {
                ADD_FAILURE() << "the edit was not saved: " << s.home.getLogFile().loadFileAsString();
                return {};
            }

            juce::Thread::sleep (300);
            return readSavedClips (s.made.editFile);
        }
    };
}

TEST_F (MediaToClipboardScreenTest, AMediaItemDraggedOntoTheClipboardIsPastedOntoATrackFromTheClipboardPane)
{
    runInBothSchemes ("media to clipboard", [&] (Screen& s)
    {
        const ProjectsTab tab (s.size);
        const auto container = getSchemeColour (s.scheme, "containerBackground");
        showTheProjectsItems (s, tab);

        if (HasFatalFailure())
            return;

        // The recording dragged onto the clipboard list: its row appears there.
        ASSERT_TRUE (s.drag (tab.recordingRow.getCentre().translated (-60, 0), tab.clipboardList.getCentre(), "dragging to the clipboard"));
        EXPECT_TRUE (waitFor ([&] { return s.inkIn (s.grab(), tab.firstClipboardRow, container) > 30; }, 5000))
            << "the clipboard list shows no row after the drop";
        juce::Thread::sleep (300);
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
                    EXPECT_EQ (clip->getStringAttribute ("source"), s.made.itemID);
    });
}

TEST_F (MediaToClipboardScreenTest, APartMarkedOnAnItemsPreviewIsCopiedAndPastedOntoATrackAsThatPart)
{
    runInBothSchemes ("marked part", [&] (Screen& s)
    {
        const ProjectsTab tab (s.size);
        const auto container = getSchemeColour (s.scheme, "containerBackground");
        showTheProjectsItems (s, tab);

        if (HasFatalFailure())
            return;

        const auto overlay = tab.getPreviewOverlay();
        selectTheRecordingAndWaitForItsPreview (s, tab);

        if (HasFatalFailure())
            return;

        // Shift-drag from a quarter to three quarters of the 2-second recording.
        const auto quarter = overlay.getRelativePoint (0.25f, 0.5f), threeQuarters = overlay.getRelativePoint (0.75f, 0.5f);
        const juce::Image before = s.grab();
        ASSERT_TRUE (s.xdo (s.at (quarter)) && s.xdo ({ "keydown", "shift" }) && s.xdo ({ "mousedown", "1" }));

        for (int step = 1; step <= 10; ++step)
        {
            ASSERT_TRUE (s.xdo (s.at (quarter + (threeQuarters - quarter) * step / 10)));
            juce::Thread::sleep (30);
        }

        ASSERT_TRUE (s.xdo ({ "mouseup", "1" }) && s.xdo ({ "keyup", "shift" }));
        juce::Thread::sleep (400);
        const auto marked = s.grab();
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
        ASSERT_TRUE (s.xdo (s.at (tab.recordingRow.getCentre().translated (-60, 0))) && s.xdo ({ "click", "1" }));
        juce::Thread::sleep (300);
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

    runInBothSchemes ("double-click preview", [&] (Screen& s)
    {
        const ProjectsTab tab (s.size);
        showTheProjectsItems (s, tab);

        if (HasFatalFailure())
            return;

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

        // A double-click on the recording's row (again, should a loaded display have
        // delivered its two clicks too far apart to count as one).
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
