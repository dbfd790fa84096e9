// The real application on an X display of the test's own, driven with xdotool: a
// right-click on a wave file of the Files pane offers the row's menu, whose "Set tags..."
// opens the tag dialog; a typed tag and OK make the file a loop of the library, tagged,
// in the library's file; in both colour schemes.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_TestEdits.h>

#include <csignal>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    juce::File createFilesEdit (const juce::File& folder)
    {
        quorvelle_test::TestEditSetup setup;
        setup.numTracks = 1;

        return writeProjectEdit (folder, setup, [] (Edit& edit)
        {
            auto& view = edit.getViewState();
            view.sidePanelsShown = true;
            view.currentSidePanel = "Files";
        });
    }

    class AudioFileListAppScreenTest  : public AppTest {};
}

TEST_F (AudioFileListAppScreenTest, SetTagsFromAFileRowsMenuTagsTheFileInTheLoopLibrary)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1920x1200x24"));
    auto& x = *session.x;
    const auto& d = session.server.displayName;
    const juce::Point<int> size (1280, 800);

    for (int run = 0; run < 3; ++run)
    {
        const bool warmUp = run == 0;
        const char* scheme = run == 2 ? "Light Scheme" : "Default";
        SCOPED_TRACE (scheme);
        const juce::String name = juce::String ("file list tags ") + scheme + (warmUp ? " first start" : "");
        const AppHome home (temp.folder.getChildFile (name.removeCharacters (" ")));

        const auto editFile = createFilesEdit (home.home.getParentDirectory().getChildFile ("songs"));
        ASSERT_TRUE (prepareJackHome (home, false, editFile));

        // One wave file in a loop folder, not yet in the (empty) loop library; the Files
        // pane starts in that folder.
        const auto loops = home.home.getChildFile ("Loops");
        const auto loop = loops.getChildFile ("Bass Loop.wav");
        loops.createDirectory();
        ASSERT_TRUE (quorvelle_test::getGeneratedWaveFile (3, { 44100.0, 16, 2.0 }).copyFileTo (loop));
        const auto prefs = home.getPropertiesFile().getParentDirectory();
        prefs.createDirectory();
        prefs.getChildFile ("LoopLibrary.xml").replaceWithText (juce::ValueTree (ModelIds::LOOPS).toXmlString());

        juce::StringPairArray properties;
        properties.set ("loopPaths", loops.getFullPathName());
        properties.set ("userLoopPaths", loops.getChildFile ("User").getFullPathName());
        properties.set ("browserDirectory", loops.getFullPathName());
        storeApplicationProperties (home.getPropertiesFile(), properties);

        // No pop-up help over the rows, and no preview starting on the selection.
        juce::StringPairArray settings;
        settings.set ("popupHelpEnabled", "0");
        settings.set ("audioFileListAutoPlay", "0");

        if (juce::String (scheme) != "Default")
            settings.set ("lowContrastUI", "1");

        ASSERT_TRUE (storeUserSettings (home, settings));

        ChildProcess child;
        const auto output = home.home.getChildFile ("output.txt");
        unsigned long window = 0;
        ASSERT_TRUE (startApplicationWindow (child, x, { editFile.getFullPathName().toStdString() },
                                             home.getEnvironment (d, session.jack.getServerName()), output, window));
        const auto close = [&]
        {
            x.requestClose (window);

            if (! child.waitForExit (5000))
                kill (child.pid, SIGKILL);

            waitFor ([&] { return x.findViewableWindows ("Quorvelle").empty(); }, 10000);
        };

        if (warmUp)
        {
            resizeUntilItHolds (x, window, size);
            close();
            continue;
        }

        ASSERT_TRUE (resizeUntilItHolds (x, window, size)) << output.loadFileAsString();
        const auto grab = [&] { return x.grabScreen ({ 0, 0, size.x, size.y }); };

        // The Files pane sits below the side panel's 38-pixel header, 4 pixels in from the
        // edit window's left; its list starts 32 pixels down, below the folder's name.
        // The file's name shows on its one row, right of the row's icon.
        const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        const int rowTop = tabTop + 38 + 32;
        const juce::Rectangle<int> nameArea (4 + 6 + 22, rowTop + 2, 80, 14);
        const auto paneBackground = grab().getPixelAt (200, rowTop + 200);
        EXPECT_TRUE (waitFor ([&] { return countPixelsUnlike (grab(), nameArea, paneBackground, 40) > 40; }, 30000))
            << "the Files pane shows no file\n" << home.getLogFile().loadFileAsString();
        saveScreenshot (grab(), name + " pane");

        // A right-click on the row offers its menu at the mouse; "Set tags..." is its
        // first item.
        const juce::Point<int> rowPoint (70, rowTop + 9);
        const auto beforeMenu = grab();
        ASSERT_TRUE (runXdotool (d, { "mousemove", std::to_string (rowPoint.x), std::to_string (rowPoint.y), "click", "3" }));
        const juce::Rectangle<int> menuArea (rowPoint.x + 4, rowPoint.y + 4, 80, 16);
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (grab(), beforeMenu, menuArea) > 10.0; }, 5000))
            << "no menu appeared";
        saveScreenshot (grab(), name + " menu");

        // The menu takes a click on an item once it has shown the item under the mouse
        // highlighted.
        const juce::Point<int> firstItem (rowPoint.x + 52, rowPoint.y + 14);
        const juce::Rectangle<int> itemArea (firstItem.x - 40, firstItem.y - 6, 120, 12);
        const auto menuShown = grab();
        ASSERT_TRUE (runXdotool (d, { "mousemove", std::to_string (firstItem.x - 2), std::to_string (firstItem.y) }));
        ASSERT_TRUE (runXdotool (d, { "mousemove", std::to_string (firstItem.x), std::to_string (firstItem.y) }));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (grab(), menuShown, itemArea) > 10.0; }, 5000))
            << "the first item was not highlighted";
        const auto screen = [&] { return x.grabScreen ({ 0, 0, 1920, 1200 }); };
        const auto beforeDialog = screen();
        ASSERT_TRUE (runXdotool (d, { "click", "1" }));

        // The "Tags" dialog: a typed tag in "Add Tag", then OK.
        unsigned long dialogWindow = 0;
        EXPECT_TRUE (waitFor ([&] { dialogWindow = x.findViewableWindow ("Tags"); return dialogWindow != 0; }, 10000))
            << describeWindows (x, window);
        ASSERT_NE (dialogWindow, 0u);
        const auto box = x.getScreenBounds (dialogWindow);
        const juce::Rectangle<int> tagArea (box.getX() + 110, box.getY() + 4, box.getWidth() - 120, 24);
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (screen(), beforeDialog, box) > 5.0; }, 5000))
            << "the dialog was not drawn";
        const auto opened = screen();
        saveScreenshot (x.grabScreen (box), name + " dialog opened");

        const juce::Point<int> addTagField (box.getX() + 6 + 350, box.getY() + 4 + 13 * 24 + 12);
        ASSERT_TRUE (runXdotool (d, { "mousemove", std::to_string (addTagField.x), std::to_string (addTagField.y), "click", "1" }));
        ASSERT_TRUE (runXdotool (d, { "type", "--delay", "20", "Deep House" }));
        ASSERT_TRUE (runXdotool (d, { "key", "Return" }));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (screen(), opened, tagArea) > 2.0; }, 5000))
            << "no button for the typed tag";
        saveScreenshot (x.grabScreen (box), name + " dialog with the new tag");

        const juce::Point<int> okButton (box.getX() + box.getWidth() * 3 / 4, box.getBottom() - 15);
        ASSERT_TRUE (runXdotool (d, { "mousemove", std::to_string (okButton.x), std::to_string (okButton.y), "click", "1" }));
        EXPECT_TRUE (waitFor ([&] { return x.findViewableWindow ("Tags") == 0; }, 5000)) << "the dialog stayed";

        // The file became a loop of the library, with the tag, in the library's file.
        const auto libraryFile = prefs.getChildFile ("LoopLibrary.xml");
        const auto stored = [&]
        {
            if (auto xml = juce::parseXML (libraryFile))
                if (auto* entry = xml->getChildByName ("LOOP"))
                    return entry->getStringAttribute ("path") + " " + entry->getStringAttribute ("tags");

            return juce::String();
        };

        EXPECT_TRUE (waitFor ([&] { return stored().endsWith ("Deep_House"); }, 10000)) << stored();
        EXPECT_TRUE (stored().startsWith (loop.getFullPathName())) << stored();
        saveScreenshot (grab(), name + " after OK");

        EXPECT_TRUE (getUnexpectedErrorLines (home.getLogFile().loadFileAsString()).isEmpty())
            << home.getLogFile().loadFileAsString();

        close();
    }
}
