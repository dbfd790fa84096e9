// Relinking lost files: the bare names searched for, the background walk of a folder the
// user gives (case-sensitive names, no duplicates, never round a link), the relink that
// points the items at the chosen candidates, and the dialog: its rows where they belong,
// the Root Directory chooser through the dialog seam, a folder clicked in the Search
// Location tree walked with the spinner up, the results' rows and the picked match
// previewed, the question before a walk of a system folder, and the relink buttons.

#include "../../../import/quorvelle_ImportTestSupport.h"

#include <ui/projects/import/RelinkLostFiles.h>
#include <ui/projects/import/RelinkLostFilesComponent.h>
#include <ui/properties/ButtonPropertyComp.h>
#include <ui/properties/UIPropertyPanel.h>
#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include "../../../quorvelle_XTestSupport.h"
#include "../../quorvelle_LookAndFeelTestSupport.h"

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
namespace
{
    class RelinkDialogTest  : public RelinkLostFilesTest
    {
    protected:
        void SetUp() override
        {
            RelinkLostFilesTest::SetUp();
            LookAndFeelInstances::getInstance()->createLookAndFeels();
        }

        void TearDown() override
        {
            if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
            {
                instances->setLightColourScheme (false);
                instances->refreshFontsAndColours();
            }

            RelinkLostFilesTest::TearDown();
        }

        /** The dialog's row with that caption, or null. */
        static PropertyComp* rowNamed (RelinkLostFilesComponent& d, const juce::String& caption)
        {
            if (auto* pane = dynamic_cast<DialogueContentPane*> (d.getContentComponent()))
                for (auto* child : pane->propertyPanel.getChildren())
                    if (auto* row = dynamic_cast<PropertyComp*> (child); row != nullptr && row->getName() == caption)
                        return row;

            return nullptr;
        }

        /** Presses and releases the left button at the point of the tree (tree
            co-ordinates), as a hand on the mouse would.
        */
        static void clickTree (juce::TreeView& tree, juce::Point<int> p)
        {
            auto* content = tree.getViewport()->getViewedComponent();
            ASSERT_NE (content, nullptr);
            const auto at = content->getLocalPoint (&tree, p).toFloat();
            const auto now = juce::Time::getCurrentTime();
            const juce::ModifierKeys held (juce::ModifierKeys::leftButtonModifier);
            auto event = [&] (juce::ModifierKeys mods)
            {
                return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f,
                                         0.0f, 0.0f, content, content, now, at, now, 1, false);
            };

            content->mouseDown (event (held));
            content->mouseUp (event ({}));
        }

        /** Runs the messages posted so far. */
        static void flushMessages()
        {
            auto done = std::make_shared<bool> (false);
            juce::MessageManager::callAsync ([done] { *done = true; });
            ASSERT_TRUE (pumpUntil ([done] { return *done; }));
        }

        /** Clicks the button of a button row. */
        static void clickRow (RelinkLostFilesComponent& d, const juce::String& caption)
        {
            auto* row = dynamic_cast<ButtonPropertyComp*> (rowNamed (d, caption));
            ASSERT_NE (row, nullptr) << caption;
            row->getEditor()->triggerClick();
            flushMessages();
        }

        /** The row of the record of the item in the results tree. */
        static RelinkLostFilesComponent::ResultItem* resultRowFor (RelinkLostFilesComponent& d, ProjectItemID id)
        {
            auto* root = d.getResultsTree().getRootItem();

            for (int i = 0; i < root->getNumSubItems(); ++i)
                if (auto* row = dynamic_cast<RelinkLostFilesComponent::ResultItem*> (root->getSubItem (i)))
                    if (row->record.itemID == id)
                        return row;

            ADD_FAILURE() << "no row";
            return nullptr;
        }

        /** The folder tree's row showing the folder, once listed; null after the time. */
        static juce::TreeViewItem* waitForFolderRow (RelinkLostFilesComponent& d, const juce::String& name)
        {
            juce::TreeViewItem* found = nullptr;

            pumpUntil ([&]
            {
                auto& tree = d.getFolderTree();

                for (int i = 0; i < tree.getNumRowsInTree(); ++i)
                    if (auto* item = tree.getItemOnRow (i); item != nullptr && juce::File (item->getUniqueName()).getFileName() == name)
                        found = item;

                return found != nullptr && tree.getItemComponent (found) != nullptr;
            }, 10000);

            return found;
        }

        /** Gives the Root Directory chooser the folder the way its browse button does. */
        void chooseRoot (RelinkLostFilesComponent& d, const juce::File& folder)
        {
            responder.fileAnswers.push_back ({ folder });
            juce::Button* browse = nullptr;

            for (auto* child : d.getRootDirectoryChooser().getChildren())
                if (auto* b = dynamic_cast<juce::Button*> (child))
                    browse = b;

            ASSERT_NE (browse, nullptr);
            browse->triggerClick();
            ASSERT_TRUE (pumpUntil ([&] { return d.getDirectoryToSearch() == folder; }, 5000));
        }
    };
}

TEST_F (RelinkDialogTest, TheRowsLieWhereTheGridPutsThemAndTheDialogOpensOnTheProjectFolder)
{
    RelinkLostFilesComponent d (*project);
    EXPECT_EQ (d.getName(), "Relink Lost Files");
    EXPECT_EQ (d.getShownButtonName (0), "Done");

    // The rows at their places on the grid of 18 columns and 29 rows.
    struct Place { const char* caption; int x, y, w, h; };
    const Place places[] = {
        { "Search Recursively", 14, 3, 4, 1 }, { "Search for All Files", 10, 3, 4, 1 }, { "Root Directory", 0, 4, 18, 1 },
        { "Search Location", 0, 5, 18, 8 }, { "Searching", 0, 13, 17, 1 }, { "wait", 17, 13, 1, 1 },
        { "Search Results", 0, 18, 16, 10 }, { "File Preview", 16, 18, 2, 10 }, { "Show Unlocated Files", 6, 28, 4, 1 },
        { "Relink Selected Files", 10, 28, 4, 1 }, { "Relink All Files", 14, 28, 4, 1 },
    };

    for (auto& p : places)
    {
        auto* row = rowNamed (d, p.caption);
        ASSERT_NE (row, nullptr) << p.caption;
        EXPECT_EQ (juce::Rectangle<int> (row->gridX, row->gridY, row->gridWidth, row->gridHeight),
                   juce::Rectangle<int> (p.x, p.y, p.w, p.h)) << p.caption;
    }

    // What each custom row holds, right of its label of two columns (none for the
    // spinner and the preview).
    auto* pane = dynamic_cast<DialogueContentPane*> (d.getContentComponent());
    ASSERT_NE (pane, nullptr);
    const int column = pane->propertyPanel.getWidth() / 18;
    auto boundsIn = [&] (juce::Component& c) { return pane->propertyPanel.getLocalArea (&c, c.getLocalBounds()); };
    EXPECT_NEAR (boundsIn (d.getFolderTree()).getX(), 2 * column, 2);
    EXPECT_NEAR (boundsIn (d.getFolderTree()).getHeight(), rowNamed (d, "Search Location")->getHeight(), 1);
    EXPECT_EQ (boundsIn (d.getSpinner()).getX(), rowNamed (d, "wait")->getX());
    EXPECT_LT (boundsIn (d.getResultsTree()).getRight(), boundsIn (d.getPreview()).getX() + 2);
    EXPECT_GT (boundsIn (d.getResultsTree()).getY(), boundsIn (d.getSearchingField()).getBottom());

    // The chooser, the tree and the field start on the project's folder; the help text
    // and the flags read back through the rows.
    const auto folder = project->getProjectFolder();
    EXPECT_EQ (d.getRootDirectoryChooser().getCurrentFile(), folder);
    EXPECT_EQ (d.getFolderList().getDirectory(), folder);
    EXPECT_EQ (d.getSearchingField().getText(), folder.getFullPathName());
    EXPECT_TRUE ((bool) d.getProperty ("Search Recursively"));
    EXPECT_FALSE ((bool) d.getProperty ("Search for All Files"));
    EXPECT_TRUE ((bool) d.getProperty ("Show Unlocated Files"));
    EXPECT_TRUE (d.getSearchingField().isReadOnly());
}

TEST_F (RelinkDialogTest, AFolderClickedInTheTreeIsWalkedAndAClickedMatchIsPreviewedAndRelinked)
{
    RelinkLostFilesComponent d (*project);
    ASSERT_TRUE (pumpUntil ([&] { return ! d.isSearching(); }, 10000));

    // Two missing files without matches, shown open and one line high; "keep" (its file
    // is there) is not shown.
    auto* kickRow = resultRowFor (d, kick->getID());
    auto* snareRow = resultRowFor (d, snare->getID());
    auto* keepRow = resultRowFor (d, keep->getID());
    ASSERT_TRUE (kickRow != nullptr && snareRow != nullptr && keepRow != nullptr);
    EXPECT_EQ (kickRow->getItemHeight(), 18);
    EXPECT_EQ (keepRow->getItemHeight(), 0);
    EXPECT_FALSE (kickRow->mightContainSubItems());

    // The root chosen through the seam's folder chooser, then the "Moved" folder clicked
    // in the Search Location tree: it is walked with the spinner showing.
    chooseRoot (d, outside);

    if (HasFatalFailure())
        return;

    ASSERT_EQ (responder.fileRequests.size(), 1u);
    EXPECT_EQ (responder.fileRequests[0].mode, UIResponder::FileChooserRequest::Mode::chooseFolder);
    EXPECT_EQ (d.getFolderList().getDirectory(), outside);

    auto* movedRow = waitForFolderRow (d, "Moved");
    ASSERT_NE (movedRow, nullptr) << "the tree does not list the folder";
    clickTree (d.getFolderTree(), movedRow->getItemPosition (true).getCentre());
    EXPECT_EQ (d.getDirectoryToSearch(), moved);
    EXPECT_EQ (d.getSearchingField().getText(), moved.getFullPathName());

    ASSERT_TRUE (pumpUntil ([&] { return ! d.isSearching() && kickRow->record.matches.size() == 2; }, 10000));

    // Open with its two matches, three lines high.
    EXPECT_EQ (kickRow->getItemHeight(), 3 * 18);
    EXPECT_TRUE (kickRow->mightContainSubItems());
    ASSERT_EQ (snareRow->record.matches, juce::StringArray (moved.getChildFile ("Drums/snare.wav").getFullPathName()));

    // A click on the kick's second match picks it, and the preview describes the file.
    pumpUntil ([&] { return d.getResultsTree().getItemComponent (kickRow) != nullptr; }, 2000);
    const int otherKick = kickRow->record.matches.indexOf (moved.getChildFile ("Other/kick.wav").getFullPathName());
    ASSERT_GE (otherKick, 0);
    const auto kickArea = kickRow->getItemPosition (true);
    clickTree (d.getResultsTree(), { kickArea.getX() + 40, kickArea.getY() + 18 * (otherKick + 1) + 9 });
    EXPECT_EQ (kickRow->record.selectedMatch, otherKick);
    EXPECT_TRUE (d.getPreview().getDescriptionLabel().getText().isNotEmpty());

    // "Relink All Files": each item points at its pick; "keep" at its own file.
    clickRow (d, "Relink All Files");
    EXPECT_EQ (kick->getSourceFile(), moved.getChildFile ("Other/kick.wav"));
    EXPECT_EQ (snare->getSourceFile(), moved.getChildFile ("Drums/snare.wav"));
    EXPECT_EQ (keep->getSourceFile().getFileName(), "keep.wav");
    EXPECT_TRUE (keep->getSourceFile().existsAsFile());
}

TEST_F (RelinkDialogTest, OnlyTheSelectedRowsAreRelinkedAndAMatchThatVanishedIsSkipped)
{
    RelinkLostFilesComponent d (*project);
    d.setDirectoryToSearch (moved);
    auto* kickRow = resultRowFor (d, kick->getID());
    auto* snareRow = resultRowFor (d, snare->getID());
    ASSERT_TRUE (kickRow != nullptr && snareRow != nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return ! d.isSearching() && kickRow->record.matches.size() == 2
                                           && snareRow->record.matches.size() == 1; }, 10000));
    ASSERT_TRUE (pumpUntil ([&] { return d.getResultsTree().getItemComponent (snareRow) != nullptr; }, 2000));

    // A click on a row's name line selects the row and picks nothing new.
    const auto snareArea = snareRow->getItemPosition (true);
    clickTree (d.getResultsTree(), { snareArea.getX() + 20, snareArea.getY() + 9 });
    EXPECT_TRUE (snareRow->isSelected());
    EXPECT_FALSE (kickRow->isSelected());
    EXPECT_EQ (snareRow->record.selectedMatch, 0);

    // "Relink Selected Files" takes the snare only.
    clickRow (d, "Relink Selected Files");
    EXPECT_EQ (snare->getSourceFile(), moved.getChildFile ("Drums/snare.wav"));
    EXPECT_FALSE (kick->getSourceFile().existsAsFile());

    // The kick's first match is deleted before "Relink All Files": the kick stays lost.
    kickRow = resultRowFor (d, kick->getID());
    ASSERT_NE (kickRow, nullptr);
    ASSERT_TRUE (juce::File (kickRow->record.matches[kickRow->record.selectedMatch]).deleteFile());
    clickRow (d, "Relink All Files");
    EXPECT_FALSE (kick->getSourceFile().existsAsFile());
    EXPECT_EQ (snare->getSourceFile(), moved.getChildFile ("Drums/snare.wav"));
}

TEST_F (RelinkDialogTest, TheFlagRowsShowAndHideRowsAndRecursionWalksAgain)
{
    RelinkLostFilesComponent d (*project);
    auto* kickRow = resultRowFor (d, kick->getID());
    auto* keepRow = resultRowFor (d, keep->getID());
    ASSERT_TRUE (kickRow != nullptr && keepRow != nullptr);

    // Without recursion "Moved" holds nothing of the kick's name (only "Kick.wav").
    clickRow (d, "Search Recursively");
    EXPECT_FALSE ((bool) d.getProperty ("Search Recursively"));
    d.setDirectoryToSearch (moved);
    ASSERT_TRUE (pumpUntil ([&] { return ! d.isSearching(); }, 10000));
    flushMessages();
    EXPECT_TRUE (kickRow->record.matches.isEmpty());

    // Unlocated files hide on their flag; "Search for All Files" shows the one present.
    EXPECT_EQ (kickRow->getItemHeight(), 18);
    clickRow (d, "Show Unlocated Files");
    EXPECT_EQ (kickRow->getItemHeight(), 0);
    EXPECT_EQ (keepRow->getItemHeight(), 0);
    clickRow (d, "Search for All Files");
    EXPECT_EQ (kickRow->getItemHeight(), 18);
    EXPECT_EQ (keepRow->getItemHeight(), 18);
    EXPECT_EQ (keepRow->record.matches, juce::StringArray (keep->getSourceFile().getFullPathName()));

    // Recursion turned on walks the folder again, into its sub-folders.
    clickRow (d, "Search Recursively");
    EXPECT_TRUE ((bool) d.getProperty ("Search Recursively"));
    ASSERT_TRUE (pumpUntil ([&] { return ! d.isSearching() && kickRow->record.matches.size() == 2; }, 10000));
    EXPECT_EQ (kickRow->getItemHeight(), 3 * 18);
}

TEST_F (RelinkDialogTest, AWalkOfARootOrTheHomeFolderIsAskedForFirst)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    struct Case { const char* what; juce::File folder; bool recursive; bool answer; bool asked; bool walked; };
    const Case cases[] = {
        { "the root, refused", juce::File ("/"), true, false, true, false },
        { "home, agreed", home, true, true, true, true },
        { "home without recursion", home, false, false, false, true },
        { "a project folder", moved, true, false, false, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        responder.boxes.clear();
        RelinkLostFilesComponent d (*project);

        if (! c.recursive)
            d.setProperty ("Search Recursively", false);

        responder.okCancelAnswers.push_back (c.answer);
        d.setDirectoryToSearch (c.folder);
        responder.okCancelAnswers.clear();

        ASSERT_EQ (responder.boxes.size(), c.asked ? 1u : 0u);

        if (c.asked)
        {
            EXPECT_EQ (responder.boxes[0].title, "Are you sure?");
            EXPECT_TRUE (responder.boxes[0].message.startsWith ("Scanning system folders can take a long time"));
        }

        // Refused, the tree and the chooser stay on the folder searched before.
        EXPECT_EQ (d.getDirectoryToSearch(), c.walked ? c.folder : project->getProjectFolder());
        EXPECT_EQ (d.getRootDirectoryChooser().getCurrentFile(), project->getProjectFolder());
        EXPECT_EQ (d.getFolderList().getDirectory(), project->getProjectFolder());
    }
}

TEST_F (RelinkDialogTest, TheSpinnerShowsWhileAWalkRunsAndClosingDuringOneStopsIt)
{
    // Enough folders that a walk takes several slices.
    const auto many = outside.getChildFile ("Many");

    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE (many.getChildFile ("f" + juce::String (i)).getChildFile ("g").createDirectory().wasOk());

    {
        RelinkLostFilesComponent d (*project);
        ASSERT_TRUE (pumpUntil ([&] { return ! d.isSearching() && ! d.getSpinner().isVisible(); }, 10000));
        d.setDirectoryToSearch (many);
        EXPECT_TRUE (pumpUntil ([&] { return d.getSpinner().isVisible() || ! d.isSearching(); }, 10000));
        EXPECT_TRUE (d.isSearching() && d.getSpinner().isVisible()) << "no spinner during the walk";
        EXPECT_TRUE (pumpUntil ([&] { return ! d.isSearching() && ! d.getSpinner().isVisible(); }, 20000))
            << "the spinner stays after the walk";
    }

    const auto started = juce::Time::getMillisecondCounter();
    {
        RelinkLostFilesComponent d (*project);
        d.setDirectoryToSearch (many);
        EXPECT_TRUE (d.isSearching());
    }

    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u);
}

TEST_F (RelinkDialogTest, MissingFilesShowInTheSchemesYellowAndThePickedMatchInItsCyan)
{
    auto* instances = LookAndFeelInstances::getInstance();

    for (bool light : { false, true })
    {
        SCOPED_TRACE (light ? "Light" : "Default");
        instances->setLightColourScheme (light);
        instances->refreshFontsAndColours();   // as the running application does for a new scheme
        RelinkLostFilesComponent d (*project);
        auto* kickRow = resultRowFor (d, kick->getID());
        auto* snareRow = resultRowFor (d, snare->getID());
        ASSERT_TRUE (kickRow != nullptr && snareRow != nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return ! d.isSearching() && d.getResultsTree().getItemComponent (snareRow) != nullptr; }, 5000));

        // The dialog as its window draws it.
        auto paint = [&] { flushMessages(); return d.createComponentSnapshot (d.getLocalBounds(), true, 1.0f); };

        // A name without a match is in the scheme's yellow, a picked match filled with its
        // cyan at half opacity; on a light list both are darkened to 5/7.
        const auto back = schemeColours.containerBackground;
        const auto brightness = std::sqrt (0.241 * back.getFloatRed() * back.getFloatRed() + 0.691 * back.getFloatGreen() * back.getFloatGreen()
                                           + 0.068 * back.getFloatBlue() * back.getFloatBlue());
        EXPECT_EQ (brightness > 0.6, light);
        const float factor = brightness > 0.6 ? 0.71428573f : 1.0f;
        const auto scale = [factor] (juce::Colour c) { return juce::Colour ((juce::uint8) (c.getRed() * factor), (juce::uint8) (c.getGreen() * factor),
                                                                            (juce::uint8) (c.getBlue() * factor)); };
        const auto yellow = scale (schemeColours.yellow);
        const auto results = d.getLocalArea (&d.getResultsTree(), d.getResultsTree().getLocalBounds());

        const auto lineOf = [&] (juce::TreeViewItem& row, int line)
        {
            auto r = row.getItemPosition (true);
            return juce::Rectangle<int> (results.getX() + r.getX(), results.getY() + r.getY() + 18 * line, 100, 18);
        };

        // The strongest ink of a line: the pixel farthest from the list's background.
        const auto inkOf = [&] (const juce::Image& image, juce::Rectangle<int> area)
        {
            const auto background = image.getPixelAt (results.getRight() - 20, area.getY() + 1);
            auto ink = background;

            for (int x = area.getX(); x < area.getRight(); ++x)
                for (int y = area.getY(); y < area.getBottom(); ++y)
                    if (colourDistance (image.getPixelAt (x, y), background) > colourDistance (ink, background))
                        ink = image.getPixelAt (x, y);

            return ink;
        };

        const auto before = paint();
        saveScreenshot (before, juce::String ("relink dialog before the walk ") + (light ? "Light" : "Default"));
        EXPECT_LT (colourDistance (inkOf (before, lineOf (*kickRow, 0)), yellow), 40) << describe (inkOf (before, lineOf (*kickRow, 0)));

        // The help texts are written on the window's background.
        EXPECT_GT (countPixelsUnlike (before, { 0, 0, d.getWidth(), 60 }, before.getPixelAt (2, 2), 80), 500);

        d.setDirectoryToSearch (moved);
        ASSERT_TRUE (pumpUntil ([&] { return ! d.isSearching() && kickRow->record.matches.size() == 2
                                               && d.getResultsTree().getItemComponent (kickRow) != nullptr; }, 10000));
        const auto after = paint();
        saveScreenshot (after, juce::String ("relink dialog ") + (light ? "Light" : "Default"));

        // Found, the name is in the text colour, and the picked (first) match is filled.
        EXPECT_GT (colourDistance (inkOf (after, lineOf (*kickRow, 0)), yellow), 100);
        const auto cyan = scale (schemeColours.cyan).withAlpha ((juce::uint8) 0x7f);
        const auto picked = lineOf (*kickRow, 1), other = lineOf (*kickRow, 2);
        const auto fill = after.getPixelAt (picked.getX() + 11, picked.getY() + 1);
        const auto unpicked = after.getPixelAt (other.getX() + 11, other.getY() + 1);
        EXPECT_LT (colourDistance (fill, unpicked.overlaidWith (cyan)), 12) << describe (fill) << " over " << describe (unpicked);

        // Both matches are written to be read on the list: ink on both lines.
        EXPECT_GT (countPixelsUnlike (after, other.withWidth (300), unpicked, 100), 40);
        EXPECT_GT (countPixelsUnlike (after, picked.withWidth (300), fill, 100), 40);
    }
}
