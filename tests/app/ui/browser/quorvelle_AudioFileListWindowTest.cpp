// The Files pane's list in a real main window on an X display of the test's own: the
// context menu of a row (tags, the folder on the desktop, the folder in the pane), the
// preview of the selected row with its ring and auto-play, and the window's preview set
// playing the lists that show, restarting those that play, and shift-drags taking the
// selection of every side panel.

#include "../plugins/quorvelle_PluginWindowChildSupport.h"
#include "../../quorvelle_EditTabTestSupport.h"
#include "../../projects/quorvelle_LibraryDialogTestSupport.h"

#include <misc/Launcher.h>
#include <projects/LibraryManager.h>
#include <projects/TagDialog.h>
#include <ui/browser/BrowserPanel.h>
#include <ui/edit/EditSidePanel.h>
#include <ui/edit/StripWindow.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/WindowManager.h>
#include <ui/PreviewManager.h>
#include <ui/properties/ButtonPropertyComp.h>
#include <quorvelle_FakeAudioDevice.h>
#include <quorvelle_TestEdits.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_FileDragList.h>
#include <quorvelle_engine/utilities/quorvelle_FileUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::pumpUntil;

namespace
{
    juce::MouseEvent rightClickOn (juce::Component& c)
    {
        const auto now = juce::Time::getCurrentTime();
        const auto mods = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
        return { juce::Desktop::getInstance().getMainMouseSource(), { 20.0f, 5.0f }, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, now, { 20.0f, 5.0f }, now, 1, false };
    }

    /** An edit tab in a main window, its side panel showing the Files pane on a folder of
        a wave file, a sub-folder and a MIDI file; the libraries in folders of the test.
    */
    class AudioFileListWindowChild  : public AppTest
    {
    protected:
        void SetUp() override
        {
            if (! enterChildDisplay())
                GTEST_SKIP() << "started by the audio file list screen test only";

            AppTest::SetUp();
            const auto config = temp.folder.getChildFile ("config");
            config.createDirectory();
            configHome.emplace ("XDG_CONFIG_HOME", config.getFullPathName());
            libraries = std::make_unique<juce::SharedResourcePointer<LibraryManager>>();
            ASSERT_TRUE (pumpUntil ([&] { return libraries->get().loopLibrary->state.isValid(); }, 10000));
            libraries->get().loopLibrary->setLibraryTree (juce::ValueTree (ModelIds::LOOPS));

            folder = temp.folder.getChildFile ("Browse");
            wave = writeWave (folder.getChildFile ("Loop.wav"), 1);
            folder.getChildFile ("Sub").createDirectory();
            folder.getChildFile ("tune.mid").replaceWithText ("x");

            // A device that never calls back: previews start playing and stay at their start.
            devices = quorvelle_test::createDeviceLayerWithoutCallbacks (fake);

            projects.setUp (temp.folder.getChildFile ("projects"));
            item = createEditItem (*projects.project, "files");
            ASSERT_NE (item, nullptr);
            mainWindow = windows.createNewWindow();
            ASSERT_NE (mainWindow, nullptr);
            tab = mainWindow->getContent().showEdit (item);
            ASSERT_TRUE (waitUntilLoaded (tab));
            ASSERT_NE (tab->getStripWindow(), nullptr);

            pane = showFiles (0, folder);
            ASSERT_NE (pane, nullptr);
            Launcher::setProgramStarter ([this] (const juce::StringArray& a) { launched.add (a.joinIntoString ("|")); return true; });
        }

        void TearDown() override
        {
            if (! enterChildDisplay())
                return;

            Launcher::setProgramStarter ({});
            juce::ModifierKeys::currentModifiers = {};
            windows.closeAllWindows (false);
            pump (50);
            item = nullptr;
            projects.tearDown();
            devices.reset();
            libraries.reset();
            configHome.reset();
            AppTest::TearDown();
        }

        static juce::File writeWave (const juce::File& f, int seed, double seconds = 2.0)
        {
            quorvelle_test::WaveFileFormat format;
            format.seconds = seconds;
            f.getParentDirectory().createDirectory();
            quorvelle_test::getGeneratedWaveFile (seed, format).copyFileTo (f);
            return f;
        }

        StripWindow& window()   { return *tab->getStripWindow(); }

        /** The Files pane of the side panel, in front, on screen and listing the folder. */
        BrowserPanel* showFiles (int sidePanelIndex, const juce::File& f)
        {
            auto* p = window().showBrowserPanel (sidePanelIndex);

            if (p == nullptr || ! pumpUntil ([p] { return p->isShowing() && p->fileList.getHeight() > 60; }, 10000))
                return nullptr;

            p->changeFolder (f.getFullPathName());
            return pumpUntil ([p] { return ! p->isListing(); }, 10000) ? p : nullptr;
        }

        int rowOf (BrowserPanel& p, const juce::File& f)   { return p.fileList.getFiles().indexOf (f); }

        void selectOnly (BrowserPanel& p, const juce::File& f)
        {
            p.fileList.listBox.selectRow (rowOf (p, f));
        }

        /** Right-clicks the row of the file; the texts of the menu shown, or none. */
        juce::StringArray rightClick (BrowserPanel& p, const juce::File& f)
        {
            const auto before = responder.menusShown.size();
            p.fileList.listBoxItemClicked (rowOf (p, f), rightClickOn (p.fileList.listBox));
            return responder.menusShown.size() > before ? responder.menusShown.back() : juce::StringArray();
        }

        bool lastMenuItemEnabled (int index) const   { return responder.menuItemsEnabled.back()[index]; }

        std::optional<quorvelle_test::ScopedEnvironmentVariable> configHome;
        std::shared_ptr<quorvelle_test::FakeAudioDeviceSetup> fake = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
        std::unique_ptr<DeviceManager> devices;
        std::unique_ptr<juce::SharedResourcePointer<LibraryManager>> libraries;
        juce::File folder, wave;
        EditTabProjects projects;
        ProjectItem::Ptr item;
        WindowManager windows;
        MainWindow* mainWindow = nullptr;
        juce::Component::SafePointer<EditTab> tab;
        BrowserPanel* pane = nullptr;
        juce::StringArray launched;
    };
}

TEST_F (AudioFileListWindowChild, TheRowMenuOffersTagsTheFolderAndBrowsingOnlyForFilesThatExist)
{
    // A file that has gone: no menu at all.
    ASSERT_TRUE (wave.moveFileTo (folder.getChildFile ("moved.wav")));
    EXPECT_TRUE (rightClick (*pane, wave).isEmpty());

    // Nor does a double-click on it play anything or open anything.
    selectOnly (*pane, wave);
    pane->fileList.listBoxItemDoubleClicked (rowOf (*pane, wave), rightClickOn (pane->fileList.listBox));
    pump (200);
    EXPECT_EQ (pane->fileList.player->edit, nullptr);
    EXPECT_EQ (pane->getCurrentFolder(), folder.getFullPathName());
    ASSERT_TRUE (folder.getChildFile ("moved.wav").moveFileTo (wave));

    // The pane shows the file's folder already, so browsing there is off.
    const juce::StringArray items { "Set tags...", "Open the folder containing this file...", "Browse to folder containing this file" };
    selectOnly (*pane, wave);
    responder.menuAnswers.push_back (AudioFileList::revealItem);
    EXPECT_EQ (rightClick (*pane, wave), items);
    EXPECT_TRUE (lastMenuItemEnabled (0));
    EXPECT_TRUE (lastMenuItemEnabled (1));
    EXPECT_FALSE (lastMenuItemEnabled (2));

    // The folder goes to the file manager as one argument.
    EXPECT_EQ (launched, juce::StringArray ("xdg-open|" + folder.getFullPathName()));

    // In the drives view the root's row browses to the root.
    pane->changeFolder (temp.folder.getChildFile ("no such folder").getFullPathName());
    ASSERT_TRUE (pumpUntil ([&] { return ! pane->isListing(); }, 10000));
    const juce::File root ("/");
    ASSERT_GE (rowOf (*pane, root), 0);
    responder.menuAnswers.push_back (AudioFileList::browseToFolderItem);
    EXPECT_EQ (rightClick (*pane, root), items);
    EXPECT_TRUE (lastMenuItemEnabled (2));
    EXPECT_EQ (pane->getCurrentFolder(), juce::String ("/"));

    // With the side panels hidden the pane is not looked at: browsing is on.
    pane->changeFolder (folder.getFullPathName());
    ASSERT_TRUE (pumpUntil ([&] { return ! pane->isListing(); }, 10000));
    tab->getViewState()->sidePanelsShown = false;
    ASSERT_FALSE (rightClick (*pane, wave).isEmpty());
    EXPECT_TRUE (lastMenuItemEnabled (2));
}

TEST_F (AudioFileListWindowChild, SetTagsFromTheMenuTagsTheSelectedFilesOfTheLoopFolders)
{
    GlobalFunctions::setProperty ("loopPaths", folder.getFullPathName());
    const auto midi = folder.getChildFile ("tune.mid");
    auto& list = pane->fileList;
    list.listBox.selectRow (rowOf (*pane, wave));
    list.listBox.selectRow (rowOf (*pane, midi), false, false);

    int numItems = 0;
    responder.menuAnswers.push_back (AudioFileList::setTagsItem);
    responder.dialogAnswers.push_back ([&] (juce::Component& c)
    {
        auto& dialog = dynamic_cast<TagDialogueBox&> (c);
        numItems = dialog.items.size();
        typeIntoDialogRow (dialog, "Add Tag", "Groove");
        pressDialogButton (dialog, 1);
        return 0;
    });

    rightClick (*pane, wave);
    ASSERT_EQ (responder.dialogsRun.size(), 1u);
    EXPECT_EQ (numItems, 2);

    auto& loops = *libraries->get().loopLibrary;

    for (auto& f : { wave, midi })
    {
        const auto entry = loops.state.getChildWithProperty (ModelIds::path, f.getFullPathName());
        ASSERT_TRUE (entry.isValid()) << f.getFileName();
        EXPECT_TRUE (getTagsFromTree (entry).contains ("Groove")) << f.getFileName();
    }
}

TEST_F (AudioFileListWindowChild, TheSelectedAudioRowPreviewsAndItsRowCarriesTheRing)
{
    auto& list = pane->fileList;
    list.handleOptionsMenuResult (AudioFileList::autoPlayItem);    // auto-play off
    ASSERT_FALSE (list.autoPlay);

    // A folder row cannot be played.
    list.listBox.selectRow (rowOf (*pane, folder.getChildFile ("Sub")));
    EXPECT_FALSE (list.playButton.isEnabled());

    selectOnly (*pane, wave);
    EXPECT_TRUE (list.playButton.isEnabled());
    list.playButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return list.player->edit != nullptr; }, 5000));
    EXPECT_EQ (list.player->file, wave);
    EXPECT_TRUE (list.player->isLooping());
    EXPECT_TRUE (PreviewManager::getInstance().players.contains (list.player.get()));
    EXPECT_NE (list.levelMeter, nullptr);

    // The loaded row hosts the ring; the other rows have no component.
    const int row = rowOf (*pane, wave);
    ASSERT_TRUE (pumpUntil ([&] { return list.listBox.getComponentForRowNumber (row) != nullptr; }, 2000));
    EXPECT_EQ (list.previewTransport->getParentComponent(), list.listBox.getComponentForRowNumber (row));
    EXPECT_EQ (list.listBox.getComponentForRowNumber (0), nullptr);
    EXPECT_TRUE (list.stopButton.isVisible());

    // The pane's stopPreview (what a side panel calls before another preview) unloads it.
    pane->stopPreview();
    EXPECT_EQ (list.player->edit, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return list.playButton.isVisible(); }, 2000));
    ASSERT_TRUE (pumpUntil ([&] { return list.listBox.getComponentForRowNumber (row) == nullptr; }, 2000));
}

TEST_F (AudioFileListWindowChild, AutoPlayStartsShortlyAfterTheSelectionUnlessItMovesOn)
{
    auto& list = pane->fileList;
    ASSERT_TRUE (list.autoPlay);

    // Selected and left: the preview starts by itself.
    selectOnly (*pane, wave);
    EXPECT_EQ (list.player->edit, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return list.player->edit != nullptr; }, 3000));

    // Moved on to a folder at once: nothing starts.
    pane->stopPreview();
    list.listBox.deselectAllRows();
    selectOnly (*pane, wave);
    list.listBox.selectRow (rowOf (*pane, folder.getChildFile ("Sub")));
    pump (400);
    EXPECT_EQ (list.player->edit, nullptr);

    // "Auto-play" switched off stops the running preview.
    selectOnly (*pane, wave);
    ASSERT_TRUE (pumpUntil ([&] { return list.player->edit != nullptr; }, 3000));
    list.handleOptionsMenuResult (AudioFileList::autoPlayItem);
    EXPECT_EQ (list.player->edit, nullptr);
    UserSettings::getInstance().setString ("audioFileListAutoPlay", "1");
}

TEST_F (AudioFileListWindowChild, ThePreviewSetPlaysTheShowingListsAndShiftDragsTakeEverySidePanel)
{
    // The side panel's "Add" button adds a second one.
    auto* first = dynamic_cast<EditSidePanel*> (window().getSidePanel (0));
    ASSERT_NE (first, nullptr);
    first->addButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return window().getNumSidePanels() == 2; }, 2000));
    const auto other = writeWave (temp.folder.getChildFile ("Other/Beat.wav"), 2);
    auto* second = showFiles (1, other.getParentDirectory());
    ASSERT_NE (second, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return tab->getViewState()->sidePanelsCount.get() == 2; }, 2000));

    auto& a = pane->fileList;
    auto& b = second->fileList;
    a.handleOptionsMenuResult (AudioFileList::autoPlayItem);
    b.autoPlay = false;
    selectOnly (*pane, wave);
    selectOnly (*second, other);

    // Play all: both lists show, both play; with two side panels the set is selected.
    window().filePreviewSet.playAll();
    EXPECT_EQ (a.player->file, wave);
    EXPECT_EQ (b.player->file, other);
    auto* selection = tab->getSelectionManager();
    EXPECT_TRUE (selection->isSelected (&window().filePreviewSet));

    // The properties area then shows the set's rows; its "Stop All" stops both.
    const auto findRow = [&] (const juce::String& label) -> PropertyComp*
    {
        std::function<PropertyComp* (juce::Component&)> search = [&] (juce::Component& c) -> PropertyComp*
        {
            if (auto* row = dynamic_cast<PropertyComp*> (&c); row != nullptr && row->propertyID.text == label && row->isShowing())
                return row;

            for (auto* child : c.getChildren())
                if (auto* found = search (*child))
                    return found;

            return nullptr;
        };

        return search (*tab);
    };

    ASSERT_TRUE (pumpUntil ([&] { return findRow ("Stop All") != nullptr; }, 3000));
    EXPECT_NE (findRow ("Play All"), nullptr);
    auto* stopRow = dynamic_cast<ButtonPropertyComp*> (findRow ("Stop All"));
    ASSERT_NE (stopRow, nullptr);
    ASSERT_NE (stopRow->getEditor(), nullptr);
    stopRow->getEditor()->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return a.player->edit == nullptr && b.player->edit == nullptr; }, 2000));
    window().filePreviewSet.playAll();

    // Re-trigger off: starting one leaves the other where it is; on, the other starts
    // again from its start.
    ASSERT_TRUE (b.isPreviewPlaying());
    b.player->viewState->cursorPosition = 1.0;
    a.startPlaying();
    EXPECT_NEAR (b.player->viewState->cursorPosition.get(), 1.0, 1.0e-9);

    UserSettings::getInstance().setString ("retriggerPreview", "1");
    a.startPlaying();
    ASSERT_NE (b.player->viewState, nullptr);
    EXPECT_NEAR (b.player->viewState->cursorPosition.get(), 0.0, 1.0e-6);
    EXPECT_TRUE (b.isPreviewPlaying());
    UserSettings::getInstance().setString ("retriggerPreview", "0");

    // A shift-drag from one list carries both panes' selections and stops the previews.
    juce::SparseSet<int> rows;
    rows.addRange ({ rowOf (*pane, wave), rowOf (*pane, wave) + 1 });
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::shiftModifier;
    auto both = a.getDragSourceDescription (rows);
    juce::ModifierKeys::currentModifiers = {};
    auto* dragged = FileDragList::getFrom (both);
    ASSERT_NE (dragged, nullptr);
    EXPECT_EQ (dragged->files.joinIntoString ("|"), wave.getFullPathName() + "|" + other.getFullPathName());
    EXPECT_EQ (dragged->placement, 1);
    EXPECT_EQ (a.player->edit, nullptr);
    EXPECT_EQ (b.player->edit, nullptr);
    EXPECT_FALSE (selection->isSelected (&window().filePreviewSet));

    // Without shift only this list's rows travel.
    auto own = a.getDragSourceDescription (rows);
    ASSERT_NE (FileDragList::getFrom (own), nullptr);
    EXPECT_EQ (FileDragList::getFrom (own)->files, juce::StringArray (wave.getFullPathName()));
    EXPECT_EQ (FileDragList::getFrom (own)->placement, 0);

    // The second side panel turned to another pane: play all leaves its list stopped.
    window().showSidePanelPane (1, "Tracks");
    ASSERT_TRUE (pumpUntil ([&] { return ! second->isShowing(); }, 2000));
    window().filePreviewSet.playAll();
    EXPECT_EQ (a.player->file, wave);
    EXPECT_EQ (b.player->edit, nullptr);
}

TEST (AudioFileListScreenTest, TheFileListWorksInARealMainWindow)
{
    if (! findProgram ("Xvfb").existsAsFile())
        GTEST_SKIP() << "Xvfb is not installed";

    expectChildTestsPass ("AudioFileListWindowChild.*", "5 tests");
}
