// The Files pane: its rows for a folder (types, hidden entries, order), the drives view,
// a listing that runs in the background for a huge folder and a folder that links back
// to itself, the shortened header, the up button, folder rows that open, and a row
// dragged onto a track that makes the clip (undone in one step).

#include "../edit/quorvelle_TrackListTestSupport.h"
#include "../../import/quorvelle_CopyQuestionAnswers.h"

#include <ui/browser/BrowserPanel.h>
#include <ui/PreviewManager.h>
#include <quorvelle_engine/utilities/quorvelle_FileDragList.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_TestSupport.h>

#include <unistd.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::pumpUntil;

namespace
{
    juce::StringArray fileNamesOf (const juce::Array<juce::File>& files)
    {
        juce::StringArray names;

        for (auto& f : files)
            names.add (f.getFileName());

        return names;
    }

    class BrowserPanelTest  : public TrackListTest
    {
    protected:
        void SetUp() override
        {
            TrackListTest::SetUp();
            folder = temp.folder.getChildFile ("Browse");
            folder.createDirectory();
        }

        /** Waits until the pane's listing for its current folder has arrived. */
        bool listed (BrowserPanel& p, int timeoutMs = 20000)
        {
            return pumpUntil ([&] { return ! p.isListing(); }, timeoutMs);
        }

        /** A 2-second wave file "Loop.wav" in the folder. */
        juce::File writeLoop (int variant)
        {
            quorvelle_test::WaveFileFormat format;
            format.seconds = 2.0;
            const auto wave = folder.getChildFile ("Loop.wav");
            quorvelle_test::getGeneratedWaveFile (variant, format).copyFileTo (wave);
            return wave;
        }

        juce::File folder;
    };
}

TEST_F (BrowserPanelTest, AFolderListsItsFoldersThenItsMediaFilesByNameWithoutHiddenEntries)
{
    for (auto name : { "b.WAV", "a.mid", "C.flac", "notes.txt", ".hidden.wav", "song.qvledit", "loop.Aif" })
        folder.getChildFile (name).replaceWithText ("x");

    for (auto name : { "Zeta", "alpha", ".git" })
        folder.getChildFile (name).createDirectory();

    struct Case { const char* name; juce::StringArray expected; };
    const Case cases[] =
    {
        { "whole folder", { "alpha", "Zeta", "a.mid", "b.WAV", "C.flac", "loop.Aif" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (fileNamesOf (BrowserPanel::listFolder (folder, BrowserPanel::maxEntries, {})), c.expected);
    }

    // An empty folder gives no rows; a limit stops the reading early.
    auto empty = temp.folder.getChildFile ("Empty");
    empty.createDirectory();
    EXPECT_TRUE (BrowserPanel::listFolder (empty, BrowserPanel::maxEntries, {}).isEmpty());
    EXPECT_LE (BrowserPanel::listFolder (folder, 3, {}).size(), 3);
}

TEST_F (BrowserPanelTest, TheDrivesViewStartsWithTheDocumentsFolderAndNamesItself)
{
    makeEdit (1);
    FilePreviewSet previews (*edit);
    BrowserPanel panel (*edit, previews);
    panel.setBounds (0, 0, 300, 400);
    ASSERT_TRUE (listed (panel));

    panel.changeFolder (temp.folder.getChildFile ("missing").getFullPathName());
    ASSERT_TRUE (listed (panel));
    const auto rows = panel.fileList.getFiles();
    ASSERT_FALSE (rows.isEmpty());
    EXPECT_EQ (rows[0], juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    EXPECT_TRUE (rows.contains (juce::File ("/")));
    EXPECT_EQ (GlobalFunctions::getProperty ("browserDirectory").toString(), temp.folder.getChildFile ("missing").getFullPathName());
}

TEST_F (BrowserPanelTest, AHugeFolderListsInTheBackgroundAndALinkLoopDoesNotHang)
{
    // 100,000 files: changeFolder hands the listing to the background and returns; the
    // rows arrive later, all of them.
    auto huge = temp.folder.getChildFile ("Huge");
    huge.createDirectory();

    for (int i = 0; i < 100000; ++i)
    {
        const auto path = huge.getChildFile ("f" + juce::String (i).paddedLeft ('0', 6) + ".wav").getFullPathName();
        FILE* f = fopen (path.toRawUTF8(), "w");
        ASSERT_NE (f, nullptr);
        fclose (f);
    }

    makeEdit (1);
    FilePreviewSet previews (*edit);
    BrowserPanel panel (*edit, previews);
    ASSERT_TRUE (listed (panel));

    panel.changeFolder (huge.getFullPathName());
    EXPECT_TRUE (panel.isListing());          // nothing was listed on the message thread
    ASSERT_TRUE (listed (panel, 60000));
    ASSERT_EQ (panel.fileList.getFiles().size(), 100000);
    EXPECT_EQ (panel.fileList.getFiles()[0].getFileName(), juce::String ("f000000.wav"));
    EXPECT_EQ (panel.fileList.getFiles()[99999].getFileName(), juce::String ("f099999.wav"));

    // A folder holding a link to itself: one folder row, which opens into the same rows.
    auto loop = temp.folder.getChildFile ("Loop");
    loop.createDirectory();
    loop.getChildFile ("beat.wav").replaceWithText ("x");
    ASSERT_EQ (symlink (loop.getFullPathName().toRawUTF8(), loop.getChildFile ("again").getFullPathName().toRawUTF8()), 0);

    panel.changeFolder (loop.getFullPathName());
    ASSERT_TRUE (listed (panel));
    EXPECT_EQ (fileNamesOf (panel.fileList.getFiles()), juce::StringArray ({ "again", "beat.wav" }));

    // Opening the folder row three times follows the link three levels down, each a
    // plain listing.
    auto expected = loop;

    for (int level = 1; level <= 3; ++level)
    {
        expected = expected.getChildFile ("again");
        panel.fileList.returnKeyPressed (0);   // the folder's path goes out as an action message
        ASSERT_TRUE (pumpUntil ([&] { return panel.getCurrentFolder() == expected.getFullPathName(); }, 2000)) << level;
        ASSERT_TRUE (listed (panel));
        EXPECT_EQ (fileNamesOf (panel.fileList.getFiles()), juce::StringArray ({ "again", "beat.wav" })) << level;
    }

    // The up button goes back one level.
    const auto before = juce::File (panel.getCurrentFolder());
    panel.upButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return panel.getCurrentFolder() == before.getParentDirectory().getFullPathName(); }, 2000));
}

TEST_F (BrowserPanelTest, TheHeaderDropsLeadingFoldersUntilThePathFits)
{
    const juce::Font font (14.0f);
    const juce::String path ("/Users/name/Music/Loops");
    const auto widthOf = [&] (const char* t) { return juce::roundToInt (std::ceil (font.getStringWidthFloat (t))); };

    struct Case { int width; const char* expected; };
    const Case cases[] =
    {
        { 1000,                           "/Users/name/Music/Loops" },
        { widthOf ("...name/Music/Loops"), "...name/Music/Loops" },
        { widthOf ("...Music/Loops"),      "...Music/Loops" },
        { widthOf ("...Loops") ,           "...Loops" },
        { 5,                               "Loops" },
    };

    for (auto& c : cases)
        EXPECT_EQ (BrowserPanel::getHeaderText (path, font, c.width), juce::String (c.expected)) << c.width;
}

TEST_F (BrowserPanelTest, ADraggedRowMakesTheClipOnTheTrackAndUndoRemovesIt)
{
    const auto wave = writeLoop (3);
    folder.getChildFile ("Sub").createDirectory();
    folder.getChildFile ("broken.wav").replaceWithText ("not audio");

    makeEdit (2);
    selection->editViewState = &edit->getViewState();   // a drop pastes through the view's manager,
    selection->edit = edit.get();                        // which an edit tab ties to its view
    edit->getViewState().snapToTimecode = false;
    FilePreviewSet previews (*edit);
    BrowserPanel panel (*edit, previews);
    panel.setBounds (0, 0, 300, 400);
    panel.changeFolder (folder.getFullPathName());
    ASSERT_TRUE (listed (panel));
    ASSERT_EQ (fileNamesOf (panel.fileList.getFiles()), juce::StringArray ({ "Sub", "broken.wav", "Loop.wav" }));

    // Only playable rows travel: the folder and the broken file are left out.
    juce::SparseSet<int> rows;
    rows.addRange ({ 0, 3 });
    const auto description = panel.fileList.getDragSourceDescription (rows);
    auto* dragged = FileDragList::getFrom (description);
    ASSERT_NE (dragged, nullptr);
    EXPECT_EQ (dragged->files, juce::StringArray (wave.getFullPathName()));

    juce::SparseSet<int> folderOnly;
    folderOnly.addRange ({ 0, 1 });
    EXPECT_TRUE (panel.fileList.getDragSourceDescription (folderOnly).isVoid());

    // Dropped on the second track's lane at x = 250.
    auto* track = audioTracks()[1];
    auto& lane = rowOf (*track).getTrackItemHolder();
    juce::DragAndDropTarget::SourceDetails onLane (description, &panel.fileList.listBox, { 250, 5 });
    ASSERT_TRUE (lane.isInterestedInDragSource (onLane));
    newTransaction();
    // The file lies outside the project's folder: the drop asks whether to copy it in.
    // Then whether to detect the tempo of its clip ("No").
    const auto dialogsBefore = responder.dialogsRun.size();
    responder.dialogAnswers.push_back (answerCopy (2));
    responder.dialogAnswers.push_back ([] (juce::Component&) { return 2; });
    dragInAndDrop (lane, onLane);
    ASSERT_EQ (responder.dialogsRun.size(), dialogsBefore + 2);
    EXPECT_EQ (responder.dialogsRun.back(), "Detect Tempo");
    ASSERT_EQ (track->getClips().size(), 1);
    EXPECT_NEAR (track->getClips()[0]->getStartTime(), 250 * 20.0 / lane.getWidth(), 1.0e-6);
    EXPECT_NEAR (track->getClips()[0]->getLength(), 2.0, 1.0e-3);

    newTransaction();
    edit->getUndoManager().undo();
    EXPECT_EQ (track->getClips().size(), 0);
}

TEST_F (BrowserPanelTest, TheSelectedAudioRowPreviewsAndItsRowCarriesTheRing)
{
    const auto wave = writeLoop (1);
    folder.getChildFile ("Sub").createDirectory();

    makeEdit (1);
    FilePreviewSet previews (*edit);
    BrowserPanel panel (*edit, previews);
    panel.setBounds (0, 0, 300, 400);
    panel.changeFolder (folder.getFullPathName());
    ASSERT_TRUE (listed (panel));
    auto& list = panel.fileList;

    // A folder row cannot be played.
    list.listBox.selectRow (0);
    EXPECT_FALSE (list.playButton.isEnabled());

    list.listBox.selectRow (1);
    EXPECT_TRUE (list.playButton.isEnabled());

    // Off screen (no main window here) the play button leaves the list idle; loaded
    // through its player, the preview shows in the row.
    list.playButton.triggerClick();
    quorvelle_test::pumpMessageLoop (20);
    EXPECT_EQ (list.player->edit, nullptr);
    list.player->loadFile (wave, false, edit.get(), 0);
    ASSERT_TRUE (pumpUntil ([&] { return list.player->edit != nullptr; }, 5000));
    EXPECT_EQ (list.player->file, wave);
    EXPECT_TRUE (PreviewManager::getInstance().players.contains (list.player.get()));

    // The loaded row hosts the ring; the other row has no component.
    ASSERT_TRUE (pumpUntil ([&] { return list.listBox.getComponentForRowNumber (1) != nullptr; }, 2000));
    EXPECT_EQ (list.previewTransport->getParentComponent(), list.listBox.getComponentForRowNumber (1));
    EXPECT_EQ (list.listBox.getComponentForRowNumber (0), nullptr);
    EXPECT_TRUE (list.stopButton.isVisible());

    // The pane's stopPreview (what a side panel calls before another preview) unloads it.
    panel.stopPreview();
    EXPECT_EQ (list.player->edit, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return list.playButton.isVisible(); }, 2000));
}

//==============================================================================
namespace
{
    /** The texts of a menu's items, "-" for a separator. */
    juce::StringArray menuTexts (const juce::PopupMenu& m)
    {
        juce::StringArray texts;

        for (juce::PopupMenu::MenuItemIterator i (m); i.next();)
            texts.add (i.getItem().isSeparator ? juce::String ("-") : i.getItem().text);

        return texts;
    }

    class FolderMenuTest  : public BrowserPanelTest
    {
    protected:
        void SetUp() override
        {
            BrowserPanelTest::SetUp();
            UserSettings::getInstance().setString ("folderBookmarks", {});
            BookmarkManager::deleteInstance();
        }

        void TearDown() override
        {
            BookmarkManager::deleteInstance();
            BrowserPanelTest::TearDown();
        }

        juce::String stored() const   { return UserSettings::getInstance().getString ("folderBookmarks", {}); }
    };
}

TEST_F (FolderMenuTest, BookmarksAreStoredAfterABarEachAndReadBackFromNonEmptyPieces)
{
    struct Case { const char* text; juce::StringArray paths; };
    const Case cases[] =
    {
        { "", {} },
        { "|/home/a/Loops|/media/b/Samples", { "/home/a/Loops", "/media/b/Samples" } },
        { "||/home/a/Loops|", { "/home/a/Loops" } },
        { "/home/a|b", { "/home/a" } },   // a path holding "|" falls apart; its relative tail names no folder
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::StringArray paths;

        for (auto& f : BookmarkManager::fromSettingText (c.text))
            paths.add (f.getFullPathName());

        EXPECT_EQ (paths, c.paths);
    }

    const juce::Array<juce::File> two { juce::File ("/home/a/Loops"), juce::File ("/media/b/Samples") };
    EXPECT_EQ (BookmarkManager::toSettingText (two), juce::String ("|/home/a/Loops|/media/b/Samples"));
    EXPECT_EQ (BookmarkManager::fromSettingText (BookmarkManager::toSettingText (two)), two);
}

TEST_F (FolderMenuTest, TheMenuBookmarksTheFolderGoesBackToItAndAsksWhenItHasGone)
{
    makeEdit (1);
    FilePreviewSet previews (*edit);
    BrowserPanel panel (*edit, previews);
    panel.setBounds (0, 0, 300, 400);
    panel.changeFolder (folder.getFullPathName());
    ASSERT_TRUE (listed (panel));

    auto texts = menuTexts (panel.createFolderMenu());
    ASSERT_GE (texts.size(), 4);
    EXPECT_EQ (texts[0], juce::String ("Project files"));
    EXPECT_EQ (texts[1], juce::String ("Project folder"));
    EXPECT_TRUE (texts.contains ("Refresh"));
    EXPECT_EQ (texts[texts.size() - 1], juce::String ("Bookmark current folder"));

    // Bookmarked, the folder is in the menu and in the setting; bookmarking again is not
    // offered, removing is.
    panel.handleFolderMenuResult (BrowserPanel::bookmarkItem);
    EXPECT_EQ (stored(), "|" + folder.getFullPathName());
    texts = menuTexts (panel.createFolderMenu());
    EXPECT_TRUE (texts.contains (folder.getFullPathName()));
    EXPECT_EQ (texts[texts.size() - 1], juce::String ("Delete bookmark for current folder"));
    EXPECT_FALSE (texts.contains ("Bookmark current folder"));

    // From elsewhere the bookmark leads back.
    panel.changeFolder (temp.folder.getFullPathName());
    ASSERT_TRUE (listed (panel));
    panel.handleFolderMenuResult (BrowserPanel::firstBookmarkItem);
    EXPECT_EQ (panel.getCurrentFolder(), folder.getFullPathName());
    ASSERT_TRUE (listed (panel));

    // The folder gone: picking its bookmark asks; Cancel keeps it and shows the drives.
    panel.changeFolder (temp.folder.getFullPathName());
    ASSERT_TRUE (folder.moveFileTo (temp.folder.getChildFile ("Moved")));
    responder.okCancelAnswers = { false };
    panel.handleFolderMenuResult (BrowserPanel::firstBookmarkItem);
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, juce::String ("Folder not found"));
    EXPECT_EQ (responder.boxes[0].message, juce::String ("Folder not found: do you want to delete this bookmark?"));
    EXPECT_EQ (responder.boxes[0].buttons, juce::StringArray ({ "Delete", "Cancel" }));
    ASSERT_TRUE (listed (panel));
    EXPECT_EQ (panel.fileList.getFiles()[0], juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    EXPECT_EQ (stored(), "|" + folder.getFullPathName());

    // "Delete" removes it; the menu then has neither item of the current folder.
    panel.changeFolder (temp.folder.getFullPathName());
    responder.okCancelAnswers = { true };
    panel.handleFolderMenuResult (BrowserPanel::firstBookmarkItem);
    EXPECT_EQ (responder.boxes.size(), 2u);
    EXPECT_EQ (stored(), juce::String());
    texts = menuTexts (panel.createFolderMenu());
    EXPECT_FALSE (texts.contains (folder.getFullPathName()));
    EXPECT_FALSE (texts.contains ("Bookmark current folder")) << "a folder that does not exist cannot be bookmarked";
    EXPECT_FALSE (texts.contains ("Delete bookmark for current folder"));
}

TEST_F (FolderMenuTest, TheButtonShowsTheMenuThroughTheDialogSeamAndItsRootsOpenTheirFolders)
{
    makeEdit (1);
    FilePreviewSet previews (*edit);
    BrowserPanel panel (*edit, previews);
    panel.setBounds (0, 0, 300, 400);
    ASSERT_TRUE (listed (panel));
    EXPECT_TRUE (panel.browseButton.isEnabled());

    juce::StringArray rootNames, rootPaths;
    juce::FileBrowserComponent::getDefaultRoots (rootNames, rootPaths);
    ASSERT_FALSE (rootNames.isEmpty());
    int firstRoot = 0;

    while (firstRoot < rootNames.size() && rootNames[firstRoot].isEmpty())
        ++firstRoot;

    ASSERT_LT (firstRoot, rootNames.size());
    responder.menuTextAnswers = { rootNames[firstRoot] };
    panel.browseButton.triggerClick();
    pumpUntil ([&] { return ! responder.menusShown.empty(); }, 2000);
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_TRUE (responder.menusShown[0].contains ("Refresh"));
    EXPECT_EQ (panel.getCurrentFolder(), rootPaths[firstRoot]);
}

TEST_F (FolderMenuTest, TheProjectViewListsTheProjectsMediaInItsOrderAndFollowsItsChanges)
{
    makeEdit (1);
    const auto media = project->getProjectFolder();
    const auto take = media.getChildFile ("take.wav"), tune = media.getChildFile ("tune.mid");
    const auto otherEdit = media.getChildFile ("Other.quorvelleedit"), notes = media.getChildFile ("notes.txt");

    for (auto f : { take, tune, otherEdit, notes })
        ASSERT_TRUE (f.replaceWithText ("x"));

    ASSERT_NE (project->createNewItem (tune, "midi", "tune", {}, 5, false), nullptr);
    ASSERT_NE (project->createNewItem (notes, "wave", "notes", {}, 5, false), nullptr);
    ASSERT_NE (project->createNewItem (take, "wave", "take", {}, 2, false), nullptr);
    ASSERT_NE (project->createNewItem (otherEdit, "edit", "Other", {}, 1, false), nullptr);
    project->createNewItem (media.getChildFile ("gone.wav"), "wave", "gone", {}, 2, false);

    FilePreviewSet previews (*edit);
    BrowserPanel panel (*edit, previews);
    panel.setBounds (0, 0, 300, 400);
    ASSERT_TRUE (listed (panel));
    panel.handleFolderMenuResult (BrowserPanel::projectFilesItem);
    EXPECT_EQ (panel.getCurrentFolder(), juce::String (BrowserPanel::projectFolderName));
    EXPECT_FALSE (panel.isListing());

    // In the project's order; the text file, the missing file and this edit's own (empty)
    // file are left out, the other edit is listed.
    EXPECT_EQ (fileNamesOf (panel.fileList.getFiles()), juce::StringArray ({ "tune.mid", "take.wav", "Other.quorvelleedit" }));
    const auto texts = menuTexts (panel.createFolderMenu());
    EXPECT_FALSE (texts.contains ("Bookmark current folder"));
    EXPECT_FALSE (texts.contains ("Delete bookmark for current folder"));

    // A new item of the project shows shortly after.
    const auto late = media.getChildFile ("late.flac");
    ASSERT_TRUE (late.replaceWithText ("x"));
    ASSERT_NE (project->createNewItem (late, "wave", "late", {}, 5, false), nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return panel.fileList.getFiles().contains (late); }, 3000))
        << fileNamesOf (panel.fileList.getFiles()).joinIntoString ("|");

    // "Project folder" shows the folder of the project's file.
    panel.handleFolderMenuResult (BrowserPanel::projectFolderItem);
    EXPECT_EQ (panel.getCurrentFolder(), project->getProjectFolder().getFullPathName());
}
