// The Files pane: its rows for a folder (types, hidden entries, order), the drives view,
// a listing that runs in the background for a huge folder and a folder that links back
// to itself, the shortened header, the up button, folder rows that open, and a row
// dragged onto a track that makes the clip (undone in one step).

#include "../edit/quorvelle_TrackListTestSupport.h"

#include <ui/browser/BrowserPanel.h>
#include <ui/PreviewManager.h>
#include <quorvelle_engine/utilities/quorvelle_FileDragList.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_TestSupport.h>

#include <unistd.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::pumpUntil;

namespace
{
    juce::StringArray namesOf (const juce::Array<juce::File>& files)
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
        EXPECT_EQ (namesOf (BrowserPanel::listFolder (folder, BrowserPanel::maxEntries, {})), c.expected);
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
    EXPECT_EQ (namesOf (panel.fileList.getFiles()), juce::StringArray ({ "again", "beat.wav" }));

    // Opening the folder row three times follows the link three levels down, each a
    // plain listing.
    auto expected = loop;

    for (int level = 1; level <= 3; ++level)
    {
        expected = expected.getChildFile ("again");
        panel.fileList.returnKeyPressed (0);   // the folder's path goes out as an action message
        ASSERT_TRUE (pumpUntil ([&] { return panel.getCurrentFolder() == expected.getFullPathName(); }, 2000)) << level;
        ASSERT_TRUE (listed (panel));
        EXPECT_EQ (namesOf (panel.fileList.getFiles()), juce::StringArray ({ "again", "beat.wav" })) << level;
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
    edit->getViewState().snapToTimecode = false;
    FilePreviewSet previews (*edit);
    BrowserPanel panel (*edit, previews);
    panel.setBounds (0, 0, 300, 400);
    panel.changeFolder (folder.getFullPathName());
    ASSERT_TRUE (listed (panel));
    ASSERT_EQ (namesOf (panel.fileList.getFiles()), juce::StringArray ({ "Sub", "broken.wav", "Loop.wav" }));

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
    lane.itemDragEnter (onLane);
    lane.itemDragMove (onLane);
    lane.itemDropped (onLane);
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
