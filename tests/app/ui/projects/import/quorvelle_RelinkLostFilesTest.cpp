// Relinking lost files: the bare names searched for, the background walk of a folder the
// user gives (case-sensitive names, no duplicates, never round a link), and the relink
// that points the items at the chosen candidates.

#include "../../../import/quorvelle_ImportTestSupport.h"

#include <ui/projects/import/RelinkLostFiles.h>
#include <ui/projects/import/RelinkLostFilesComponent.h>
#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include "../../../quorvelle_XTestSupport.h"

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::pumpUntil;

TEST (RelinkFileNames, AreTheBareNamesOfPathsFromAnySystem)
{
    struct Case { const char* stored; const char* name; };

    for (auto c : { Case { "C:\\Audio\\kick.wav", "kick.wav" }, Case { "Sounds\\kick.wav", "kick.wav" },
                    Case { "kick.wav", "kick.wav" }, Case { "/home/me/Audio/kick.wav", "kick.wav" },
                    Case { "~/Audio/kick.wav", "kick.wav" }, Case { "Audio/Loops/kick.wav", "kick.wav" },
                    Case { "D:/Audio/kick.wav", "D:/Audio/kick.wav" }, Case { "", "" } })
        EXPECT_EQ (RelinkLostFiles::getBareFileName (c.stored), juce::String (c.name)) << c.stored;
}

class RelinkLostFilesTest  : public ImportTest
{
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        const auto media = project->getProjectFolder().getChildFile ("Audio");
        kick = project->createNewItem (writeWave (media.getChildFile ("kick.wav")), "wave", "kick", {}, 5, false);
        snare = project->createNewItem (writeWave (media.getChildFile ("snare.wav")), "wave", "snare", {}, 5, false);
        keep = project->createNewItem (writeWave (media.getChildFile ("keep.wav")), "wave", "keep", {}, 5, false);

        // The drum files move to a folder of their own; "keep" stays.
        moved = outside.getChildFile ("Moved");
        moved.getChildFile ("Drums").createDirectory();
        for (auto* name : { "kick.wav", "snare.wav" })
            ASSERT_TRUE (media.getChildFile (name).moveFileTo (moved.getChildFile ("Drums").getChildFile (name)));

        writeWave (moved.getChildFile ("Kick.wav"));             // a name that differs in case
        writeWave (moved.getChildFile ("Other/kick.wav"), 1.0, 3);
    }

    /** Scans the folder to its end and adds what was found to the records. */
    void scan (std::vector<RelinkLostFiles::FileToFind>& files, const juce::File& folder, bool recursive)
    {
        RelinkLostFiles::MissingFileFilter filter;
        filter.setFileList (files);
        juce::TimeSliceThread thread ("file search thread");
        RelinkLostFiles::FileScanner scanner (filter, thread);
        thread.startThread();
        scanner.beginScan (folder, recursive);
        ASSERT_TRUE (pumpUntil ([&] { return ! scanner.isScanning(); }, 10000));
        RelinkLostFiles::addMatches (files, scanner.getFoundFiles());
        thread.stopThread (5000);
    }

    static int indexFor (const std::vector<RelinkLostFiles::FileToFind>& files, ProjectItemID id)
    {
        for (size_t i = 0; i < files.size(); ++i)
            if (files[i].itemID == id)
                return (int) i;

        ADD_FAILURE() << "no record";
        return 0;
    }

    static RelinkLostFiles::FileToFind& recordFor (std::vector<RelinkLostFiles::FileToFind>& files, ProjectItemID id)
    {
        return files[(size_t) indexFor (files, id)];
    }

    ProjectItem::Ptr kick, snare, keep;
    juce::File moved;
};

TEST_F (RelinkLostFilesTest, TheWalkFindsMovedFilesByTheirExactNames)
{
    auto files = RelinkLostFiles::findFilesToFind (*project);
    ASSERT_EQ (files.size(), 3u);
    EXPECT_TRUE (recordFor (files, kick->getID()).isMissing);
    EXPECT_TRUE (recordFor (files, kick->getID()).matches.isEmpty());
    EXPECT_FALSE (recordFor (files, keep->getID()).isMissing);
    EXPECT_EQ (recordFor (files, keep->getID()).matches, juce::StringArray (keep->getSourceFile().getFullPathName()));

    // Without recursion nothing lies directly in the folder but the differently cased one.
    scan (files, moved, false);
    EXPECT_TRUE (recordFor (files, kick->getID()).matches.isEmpty());

    scan (files, moved, true);
    auto kickMatches = recordFor (files, kick->getID()).matches;
    kickMatches.sort (false);
    EXPECT_EQ (kickMatches, juce::StringArray (moved.getChildFile ("Drums/kick.wav").getFullPathName(),
                                               moved.getChildFile ("Other/kick.wav").getFullPathName()));
    EXPECT_EQ (recordFor (files, snare->getID()).matches,
               juce::StringArray (moved.getChildFile ("Drums/snare.wav").getFullPathName()));

    // A second walk of the same folder lists nothing twice.
    scan (files, moved, true);
    EXPECT_EQ (recordFor (files, kick->getID()).matches.size(), 2);
}

TEST_F (RelinkLostFilesTest, ALinkBackUpTheTreeIsNotFollowed)
{
    ASSERT_TRUE (moved.createSymbolicLink (moved.getChildFile ("Drums/loop"), false));
    auto files = RelinkLostFiles::findFilesToFind (*project);
    scan (files, moved, true);
    EXPECT_EQ (recordFor (files, snare->getID()).matches.size(), 1);
}

TEST_F (RelinkLostFilesTest, RelinkPointsTheItemsAtTheChosenFiles)
{
    auto files = RelinkLostFiles::findFilesToFind (*project);
    scan (files, moved, true);

    // Choose the second kick candidate; the snare's choice lies past its candidates.
    auto& kickRecord = recordFor (files, kick->getID());
    kickRecord.selectedMatch = kickRecord.matches.indexOf (moved.getChildFile ("Other/kick.wav").getFullPathName());
    auto& snareRecord = recordFor (files, snare->getID());
    snareRecord.selectedMatch = 5;

    EXPECT_EQ (RelinkLostFiles::performRelink (*project, files, nullptr), 2);   // kick, and keep to itself
    EXPECT_EQ (kick->getSourceFile(), moved.getChildFile ("Other/kick.wav"));
    EXPECT_FALSE (snare->getSourceFile().existsAsFile());
    EXPECT_EQ (keep->getSourceFile().getFileName(), "keep.wav");

    // Only the rows given.
    snareRecord.selectedMatch = 0;
    juce::Array<int> onlySnare;
    onlySnare.add (indexFor (files, snare->getID()));
    EXPECT_EQ (RelinkLostFiles::performRelink (*project, files, &onlySnare), 1);
    EXPECT_EQ (snare->getSourceFile(), moved.getChildFile ("Drums/snare.wav"));
}

//==============================================================================
TEST_F (RelinkLostFilesTest, TheDialogSearchesTheChosenFolderAndRelinksWhatIsPicked)
{
    RelinkLostFilesComponent dialog (*project);

    // Missing files show (the one still there does not, until "Search for All Files").
    auto shownNames = [&]
    {
        juce::StringArray names;

        for (auto& r : dialog.getRows())
            if (r.match < 0)
                names.add (dialog.getFilesToFind()[(size_t) r.record].fileName);

        names.sort (false);
        return names;
    };

    EXPECT_EQ (shownNames(), juce::StringArray ("kick.wav", "snare.wav"));
    dialog.getSearchAllToggle().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return shownNames().size() == 3; }));
    dialog.getSearchAllToggle().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return shownNames().size() == 2; }));

    // The folder the user gives is walked in the background.
    responder.fileAnswers.push_back ({ moved });
    dialog.setDirectoryToSearch (moved);
    ASSERT_TRUE (pumpUntil ([&] { return ! dialog.isSearching() && dialog.getRows().size() == 5; }, 10000));

    // Picking a candidate row, then relinking all, points the items there.
    const auto& rows = dialog.getRows();
    int otherKickRow = -1;

    for (int i = 0; i < (int) rows.size(); ++i)
        if (rows[(size_t) i].match >= 0
             && dialog.getFilesToFind()[(size_t) rows[(size_t) i].record].matches[rows[(size_t) i].match]
                  == moved.getChildFile ("Other/kick.wav").getFullPathName())
            otherKickRow = i;

    ASSERT_GE (otherKickRow, 0);
    dialog.selectMatch (rows[(size_t) otherKickRow].record, rows[(size_t) otherKickRow].match);

    EXPECT_EQ (dialog.relink (false), 3);   // "keep" is pointed at its own file again
    EXPECT_EQ (kick->getSourceFile(), moved.getChildFile ("Other/kick.wav"));
    EXPECT_EQ (snare->getSourceFile(), moved.getChildFile ("Drums/snare.wav"));
}

class RelinkDialogPaintTest  : public RelinkLostFilesTest
{
protected:
    void TearDown() override
    {
        if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
            instances->setLightColourScheme (false);

        RelinkLostFilesTest::TearDown();
    }
};

TEST_F (RelinkDialogPaintTest, MissingFilesShowInTheWarningColourInBothSchemes)
{
    auto* instances = LookAndFeelInstances::getInstance();
    instances->createLookAndFeels();

    for (bool light : { false, true })
    {
        SCOPED_TRACE (light ? "Light" : "Default");
        instances->setLightColourScheme (light);
        instances->refreshFontsAndColours();   // as the running application does for a new scheme
        RelinkLostFilesComponent dialog (*project);
        juce::Image image (juce::Image::RGB, dialog.getWidth(), dialog.getHeight(), true);
        {
            juce::Graphics g (image);
            dialog.paintEntireComponent (g, false);
        }

        saveScreenshot (image, juce::String ("relink dialog ") + (light ? "Light" : "Default"));

        // The dialog is drawn on the scheme's own background, not a plain window's grey.
        EXPECT_EQ (image.getPixelAt (dialog.getWidth() / 2, dialog.getHeight() - 3), schemeColours.containerBackground);

        // The first row of the list names a missing file without a match, in the
        // scheme's yellow: pixels of that hue where the name is written.
        const auto listArea = dialog.getList().getBounds();
        const auto yellow = schemeColours.yellow;
        int inked = 0;

        for (int x = listArea.getX(); x < listArea.getX() + 80; ++x)
            for (int y = listArea.getY(); y < listArea.getY() + RelinkLostFilesComponent::rowHeight; ++y)
            {
                const auto c = image.getPixelAt (x, y);

                if (std::abs (c.getRed() - yellow.getRed()) < 40 && std::abs (c.getGreen() - yellow.getGreen()) < 40
                     && std::abs (c.getBlue() - yellow.getBlue()) < 40)
                    ++inked;
            }

        EXPECT_GT (inked, 5);
    }
}
