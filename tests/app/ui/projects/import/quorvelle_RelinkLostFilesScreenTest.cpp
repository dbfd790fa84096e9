// Relinking a lost file in the real application under Xvfb, driven by real X input: the
// project's recording is moved into a folder of its own while the application runs; the
// musician chooses the project, presses "Find Lost Files..." in its panel, clicks the
// folder in the dialog's Search Location tree, picks the match found under the lost
// file's name, presses "Relink All Files" and "Done". The saved project then names the
// moved file. In both colour schemes.

#include "../media/quorvelle_ProjectsTabScreenTestSupport.h"
#include "../../quorvelle_LookAndFeelTestSupport.h"

#include <ui/projects/import/RelinkLostFilesComponent.h>

using namespace quorvelle_app_test;

namespace
{
    class RelinkLostFilesScreenTest  : public ProjectsTabScreenTest
    {
    protected:
        /** Where a row of the grid (columns and rows) lies in a panel of that size. */
        static juce::Rectangle<int> gridArea (int x, int y, int w, int h, juce::Rectangle<int> panel, int columns, int rows)
        {
            struct Row  : public PropertyComp { Row() : PropertyComp (PropertyID ("r"), {}, {}) {} } row;
            row.gridX = x; row.gridY = y; row.gridWidth = w; row.gridHeight = h;
            return UIPropertyPanel::getRowBounds (row, panel.getWidth(), panel.getHeight(), columns, rows, 0) + panel.getPosition();
        }

        /** The stored file of the named item in the project file as last saved. */
        static juce::String savedFileOf (const juce::File& projectFile, const juce::String& itemName)
        {
            quorvelle_engine::Project p (projectFile);
            juce::Array<quorvelle_engine::ProjectItemID> ids;
            p.getAllProjectItemIDs (ids);

            for (auto id : ids)
                if (auto item = p.getProjectItemForID (id); item != nullptr && item->getName() == itemName)
                    return item->getFileText();

            return {};
        }
    };
}

TEST_F (RelinkLostFilesScreenTest, ALostRecordingIsFoundInTheFolderClickedAndRelinked)
{
    runOnTheProjectsItems ("relink lost files", [&] (Screen& s, const ProjectsTab& tab)
    {
        // The recording goes into a folder of its own.
        const auto folder = s.made.projectFile.getParentDirectory();
        const auto moved = folder.getChildFile ("Moved");
        ASSERT_TRUE (moved.createDirectory().wasOk());
        ASSERT_TRUE (folder.getChildFile ("Drum loop.wav").moveFileTo (moved.getChildFile ("Drum loop.wav")));

        // "Find Lost Files..." in the project's panel (row 4, columns 22 to 31).
        const juce::Rectangle<int> panel (tab.properties.getX() + 4, tab.properties.getY() + 6,
                                          tab.properties.getWidth() - 8, tab.properties.getHeight() - 12);
        const auto findButton = gridArea (22, 4, 10, 1, panel, DetailComponentHolder::numGridColumns, DetailComponentHolder::minGridRows);
        ASSERT_TRUE (s.click (findButton.getCentre()));

        unsigned long dialog = 0;
        ASSERT_TRUE (waitFor ([&] { dialog = s.x.findViewableWindow ("Relink Lost Files"); return dialog != 0; }, 10000))
            << "the dialog did not open\n" << s.home.getLogFile().loadFileAsString();
        const auto area = s.x.getScreenBounds (dialog);
        const auto grab = [&] { return s.x.grabScreen (area); };
        const auto clickIn = [&] (juce::Point<int> p) { return clickAt (s.display, area.getPosition() + p); };

        // The dialog's grid: 18 columns and 29 rows inside its margins, over the help line
        // and the button row.
        const int rest = area.getHeight() - 30;
        const juce::Rectangle<int> grid (6, 4, area.getWidth() - 12, rest - 20 - 8);
        const auto rowArea = [&] (int x, int y, int w, int h) { return gridArea (x, y, w, h, grid, 18, 29); };
        const int labelWidth = grid.getWidth() * 2 / 18;
        const auto treeArea = rowArea (0, 5, 18, 8).withTrimmedLeft (labelWidth);
        const auto resultsArea = rowArea (0, 18, 16, 10).withTrimmedLeft (labelWidth);
        const auto background = grab().getPixelAt (resultsArea.getX() + resultsArea.getWidth() / 2, resultsArea.getBottom() - 20);

        // The lost file's name shows in the results, and the project's folders in the tree.
        const juce::Rectangle<int> firstResult (resultsArea.getX() + 20, resultsArea.getY(), 200, 18);
        ASSERT_TRUE (waitFor ([&] { const auto shot = grab(); return countPixelsUnlike (shot, firstResult, background, 60) > 20
                                                                   && countPixelsUnlike (shot, treeArea.withHeight (18), background, 60) > 20; }, 10000))
            << "the dialog shows no lost file or no folder";
        juce::Image opened;
        ASSERT_TRUE (waitForSteadyPicture (grab, opened)) << "the dialog";
        saveScreenshot (opened, s.name + " opened");

        // The folders listed under the project's folder, in the tree's order.
        juce::StringArray folders;

        for (const auto& e : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
            folders.add (e.getFile().getFileName());

        std::sort (folders.begin(), folders.end(), [] (const juce::String& a, const juce::String& b) { return a.compareNatural (b) < 0; });
        const int movedRow = folders.indexOf ("Moved");
        ASSERT_GE (movedRow, 0);
        ASSERT_TRUE (clickIn ({ treeArea.getX() + 80, treeArea.getY() + RelinkLostFilesComponent::lineHeight * movedRow + 9 }));

        // The walk finds the file: its path shows as the lost file's first match.
        const juce::Rectangle<int> firstMatch (resultsArea.getX() + 40, resultsArea.getY() + 18, 300, 18);
        ASSERT_TRUE (waitFor ([&] { return countPixelsUnlike (grab(), firstMatch, background, 60) > 40; }, 15000))
            << "no match under the lost file";
        juce::Image found;
        ASSERT_TRUE (waitForSteadyPicture (grab, found)) << "the dialog with the match";
        saveScreenshot (found, s.name + " found");

        // Picked (and previewed), then relinked; "Done" closes the dialog.
        ASSERT_TRUE (clickIn (firstMatch.getCentre()));
        juce::Image picked;
        // The preview beside the results shows the picked file's format and its buttons.
        EXPECT_TRUE (waitFor ([&] { picked = grab(); return countPixelsChanged (found, picked, found.getBounds()) > 200; }, 5000))
            << "no preview of the picked match";
        EXPECT_TRUE (waitForSteadyPicture (grab, picked)) << "the dialog with the match picked";
        saveScreenshot (picked, s.name + " picked");
        ASSERT_TRUE (clickIn (rowArea (14, 28, 4, 1).getCentre()));
        EXPECT_TRUE (waitFor ([&] { return savedFileOf (s.made.projectFile, "Drum loop") == "Moved/Drum loop.wav"; }, 15000))
            << savedFileOf (s.made.projectFile, "Drum loop");
        ASSERT_TRUE (clickIn ({ area.getWidth() / 2, area.getHeight() - 15 }));
        EXPECT_TRUE (waitFor ([&] { return s.x.findViewableWindow ("Relink Lost Files") == 0; }, 10000)) << "Done left the dialog open";
        s.shot ("relinked");
    });
}
