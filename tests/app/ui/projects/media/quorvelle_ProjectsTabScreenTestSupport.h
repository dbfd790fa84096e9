#pragma once

// What the screen tests of the Projects tab share, in the real application under Xvfb: a
// listed project "Songs" with an edit of two empty tracks and a 2-second recording "Drum
// loop", the application started on it in a warm-up, the Default and the Light scheme,
// where the tab lays out its parts, and the steps that show the project's items and
// select the recording.

#include "../../../quorvelle_XTestSupport.h"
#include "../../../quorvelle_ScreenTestEdits.h"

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

namespace quorvelle_app_test
{
    class ProjectsTabScreenTest  : public AppTest
    {
    protected:
        struct Made
        {
            juce::File editFile, projectFile;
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

                made.projectFile = project->getProjectFile();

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

            /** Clicks the left button at the point of the window. */
            bool click (juce::Point<int> p) const           { return clickAt (display, origin + p); }

            juce::Image grab() const                        { return x.grabScreen ({ origin.x, origin.y, size.x, size.y }); }

            /** Keeps a picture of the window once it holds still. */
            void shot (const char* what) const
            {
                juce::Image image;
                EXPECT_TRUE (waitForSteadyPicture ([this] { return grab(); }, image)) << what;
                saveScreenshot (image, name + " " + what);
            }

            int inkIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour base) const
            {
                return countPixelsUnlike (image, area, base, 60);
            }

            /** A drag as a hand makes it: press, a hold, the way over in steps paced as a
                hand moves, a picture over the target once it holds still, release.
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

                ASSERT_TRUE (run.app.waitUntilSteady()) << "the window at the start";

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
                const auto previewRow = getPreviewRow();
                const int W = previewRow.getWidth() - 4, C = 24;
                return { previewRow.getX() + 2, previewRow.getY() + 2, W - C - 2, previewRow.getHeight() - 4 };
            }

            /** The item panel's whole preview row. */
            juce::Rectangle<int> getPreviewRow() const
            {
                const juce::Rectangle<int> panel (properties.getX() + 4, properties.getY() + 6,
                                                  properties.getWidth() - 8, properties.getHeight() - 12);
                struct Row  : public PropertyComp { Row() : PropertyComp (PropertyID ("r"), {}, {}) {} } row;
                row.gridX = 8; row.gridY = 3; row.gridWidth = 24; row.gridHeight = 5;
                return UIPropertyPanel::getRowBounds (row, panel.getWidth(), panel.getHeight(), DetailComponentHolder::numGridColumns,
                                                      DetailComponentHolder::minGridRows, 1) + panel.getPosition();
            }

            juce::Rectangle<int> properties, clipboardList, firstClipboardRow;

            // The tab bar's buttons ("Projects" first, the edit's tab third), the project's
            // row in the tree and the recording's in the Assets panel.
            static constexpr int tabButtonY = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth / 2;
            const juce::Point<int> projectsTab { 38, tabButtonY }, editTab { 190, tabButtonY };
            const juce::Rectangle<int> projectRow { 40, 88, 120, 16 }, recordingRow { 690, 128, 290, 18 };

            // The media list's title, at its top left.
            const juce::Rectangle<int> listTitle { 374, 68, 200, 16 };
        };

        /** Opens the Projects tab and chooses the project, which lists its items. */
        static void showTheProjectsItems (const Screen& s, const ProjectsTab& tab)
        {
            const auto container = getSchemeColour (s.scheme, "containerBackground");
            ASSERT_TRUE (s.click (tab.projectsTab));
            const bool treeShown = waitFor ([&] { return s.inkIn (s.grab(), tab.projectRow, container) > 20; }, 30000);
            s.shot ("projects tab");
            ASSERT_TRUE (treeShown) << s.home.getLogFile().loadFileAsString();
            EXPECT_LT (s.inkIn (s.grab(), tab.firstClipboardRow, container), 5) << "the clipboard is not empty at the start";

            // The list's title ("All items in project: ...") shows once the project is
            // chosen.
            ASSERT_TRUE (waitForInputFocus (s.x, s.window, 5000)) << "the click on the tab did not give the window the focus";
            ASSERT_TRUE (s.click (tab.projectRow.getCentre()));
            ASSERT_TRUE (waitFor ([&] { return s.inkIn (s.grab(), tab.listTitle, container) > 40; }, 10000))
                << "the media list did not show the project";
            ASSERT_TRUE (waitFor ([&] { return s.inkIn (s.grab(), tab.recordingRow, container) > 40; }, 10000))
                << "the media list did not show the project's items";
            s.shot ("project chosen");
        }

        /** runInBothSchemes with the Projects tab opened on the project's items first
            (showTheProjectsItems); the steps are left out where that failed.
        */
        void runOnTheProjectsItems (const juce::String& title, const std::function<void (Screen&, const ProjectsTab&)>& steps)
        {
            runInBothSchemes (title, [&] (Screen& s)
            {
                const ProjectsTab tab (s.size);
                showTheProjectsItems (s, tab);

                if (! ::testing::Test::HasFatalFailure())
                    steps (s, tab);
            });
        }

        /** Clicks the recording's row: its panel shows, with the waveform over its preview. */
        static void selectTheRecordingAndWaitForItsPreview (const Screen& s, const ProjectsTab& tab)
        {
            const auto overlay = tab.getPreviewOverlay();
            const juce::Rectangle<int> waveBand (overlay.getX() + 10, overlay.getY() + overlay.getHeight() / 4 - 3, overlay.getWidth() - 20, 6);   // the first channel
            ASSERT_TRUE (s.click (tab.recordingRow.getCentre().translated (-60, 0)));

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
    };
}
