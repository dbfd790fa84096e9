// The ways in and out of the media list, each from where a musician starts it, in the
// application made in this process: media items dropped on an edit tab's button are
// pasted into that tab's edit (one undo step, the clipboard left empty), a paste on the
// Projects tab adds the clip sets' sources to the project it shows, and files dropped on
// the Projects tab are imported into that project; without a shown project the last two
// say what to do.

#include "../../../quorvelle_InProcessAppSupport.h"
#include "../../widgets/quorvelle_FakeMousePointer.h"

#include <ui/mainwindow/ProjectTab.h>
#include <ui/projects/media/MediaListComponent.h>

#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::pumpUntil;

namespace
{
    class MediaListTransfersScreenTest  : public InProcessAppTest
    {
    protected:
        void SetUp() override
        {
            InProcessAppTest::SetUp();

            if (IsSkipped() || HasFatalFailure())
                return;

            Clipboard::getInstance()->clear();
            openNewEdit ("Drums");

            if (HasFatalFailure())
                return;

            window = tab->findParentComponentOfClass<MainWindow>();
            ASSERT_NE (window, nullptr);
            window->toFront (true);

            auto& project = *inProcess.projects.project;
            const auto wave = project.getProjectFolder().getChildFile ("Drum loop.wav");
            ASSERT_TRUE (quorvelle_test::getGeneratedWaveFile (3, { 44100.0, 16, 2.0 }).copyFileTo (wave));
            loop = project.createNewItem (wave, "wave", "Drum loop", {}, ProjectItem::recorded, false);
            ASSERT_NE (loop, nullptr);
        }

        void TearDown() override
        {
            Clipboard::getInstance()->clear();
            InProcessAppTest::TearDown();
        }

        MainWindowContent& content()    { return window->getContent(); }

        MediaListComponent& mediaList()
        {
            auto* list = dynamic_cast<MediaListComponent*> (content().getProjectTab().getMediaList());
            EXPECT_NE (list, nullptr);
            return *list;
        }

        /** Shows the Projects tab with the project's items in its media list. */
        void showProjectsTab (Project::Ptr project)
        {
            content().showWorkspace();
            content().getProjectTab().showProjectInMediaList (project);
            ASSERT_EQ (mediaList().getShownProject(), project.get());
        }

        /** The media item of the project item in the current trees, selected alone. */
        MediaListComponent::MediaItem* selectInList (ProjectItemID id)
        {
            MediaListComponent::MediaItem* found = nullptr;

            for (auto* tree : mediaList().getCurrentTrees())
                for (int i = 0; i < tree->getNumRowsInTree(); ++i)
                    if (auto* m = dynamic_cast<MediaListComponent::MediaItem*> (tree->getItemOnRow (i)); m != nullptr && m->itemID == id)
                        found = m;

            if (found != nullptr)
            {
                found->setSelected (true, true);
                mediaList().pushSelection();
            }

            return found;
        }

        /** The centre of the tab bar button at the index, in the content's co-ordinates. */
        juce::Point<int> tabButtonCentre (int index)
        {
            auto* button = content().getTabBar().getTabButton (index);
            return content().getLocalArea (button, button->getLocalBounds()).getCentre();
        }

        int editTabIndex()      { return content().getTabs().indexOf (tab.getComponent()); }

        /** The clips of the edit's first audio track whose source is the item. */
        int countClipsOf (ProjectItemID id)
        {
            int n = 0;

            for (auto* clip : edit->getTracksOfType<AudioTrack>()[0]->getClips())
                n += clip->sourceId.get() == id ? 1 : 0;

            return n;
        }

        /** The project's item added last. */
        static ProjectItem::Ptr lastItemOf (Project& p)
        {
            juce::Array<ProjectItemID> ids;
            p.getAllProjectItemIDs (ids);
            return ids.isEmpty() ? nullptr : p.getProjectItemForID (ids.getLast());
        }

        MainWindow* window = nullptr;
        ProjectItem::Ptr loop;
    };
}

TEST_F (MediaListTransfersScreenTest, MediaDroppedOnAnEditTabArePastedIntoItsEdit)
{
    showProjectsTab (inProcess.projects.project);
    auto* row = selectInList (loop->getID());
    ASSERT_NE (row, nullptr);

    // The drag the tree starts: its description, the tree as the source.
    auto& tree = *row->getOwnerView();
    const juce::DragAndDropTarget::SourceDetails overProjects ("__mediaclipdrag", &tree, tabButtonCentre (0));
    const juce::DragAndDropTarget::SourceDetails overEdit ("__mediaclipdrag", &tree, tabButtonCentre (editTabIndex()));
    const juce::DragAndDropTarget::SourceDetails otherDrag ("something else", &tree, tabButtonCentre (editTabIndex()));

    // Only an edit tab's button takes the items: the framework asks while the pointer
    // is over a place (with the position where the drag began), then drops with the
    // place.
    FakeMousePointer pointer;
    const auto pointAt = [&] (juce::Point<int> p) { pointer.position = content().localPointToGlobal (p).toFloat(); };
    pointAt (tabButtonCentre (0));
    EXPECT_FALSE (content().isInterestedInDragSource (overProjects));
    pointAt (tabButtonCentre (editTabIndex()));
    EXPECT_FALSE (content().isInterestedInDragSource (otherDrag));
    ASSERT_TRUE (content().isInterestedInDragSource (overEdit));

    ASSERT_EQ (countClipsOf (loop->getID()), 0);
    content().itemDropped (overEdit);

    // The edit tab comes to the front with a clip of the item on its track, and the
    // clipboard holds nothing afterwards.
    EXPECT_EQ (content().getCurrentTab(), tab.getComponent());
    EXPECT_EQ (countClipsOf (loop->getID()), 1);
    EXPECT_TRUE (Clipboard::getInstance()->getItems().isEmpty());

    // One undo step takes it away again.
    edit->undoOrRedo (true);
    EXPECT_EQ (countClipsOf (loop->getID()), 0);
}

TEST_F (MediaListTransfersScreenTest, CtrlVOnTheProjectsTabAddsTheCopiedClipsSourcesToTheShownProject)
{
    // A clip of the loop on the edit's track, copied.
    auto* track = edit->getTracksOfType<AudioTrack>()[0];
    auto* clip = insertNewClipWithNewID (*track, "Drum loop", TrackItem::Type::wave, loop->getID(), false, false, 0.0, 2.0, 0.0, {});
    ASSERT_NE (clip, nullptr);
    tab->getSelectionManager()->select (clip, false);
    ASSERT_TRUE (tab->getSelectionManager()->copySelected());

    // Another project shown on the Projects tab.
    auto other = createListedProject (*inProcess.projects.manager, temp.folder, "Other");
    ASSERT_NE (other, nullptr);
    const auto pressCtrlV = [&]
    {
        auto* mappings = inProcess.app->getCommandManager().getKeyMappings();
        return mappings->keyPressed (juce::KeyPress ('v', juce::ModifierKeys::ctrlModifier, 0), &mediaList());
    };

    // Without a project shown, the key says what to do and nothing is added.
    content().showWorkspace();
    content().getProjectTab().showProjectInMediaList (nullptr);
    ASSERT_TRUE (pressCtrlV());
    EXPECT_TRUE (pumpUntil ([&] { return responder.getBubbleTexts().contains ("You need to view a project's contents to be able to paste things into it"); }, 2000))
        << responder.getBubbleTexts().joinIntoString ("|");
    EXPECT_EQ (other->getNumProjectItems(), 0);

    showProjectsTab (other);
    ASSERT_TRUE (pressCtrlV());
    ASSERT_EQ (other->getNumProjectItems(), 1);
    auto pasted = lastItemOf (*other);
    EXPECT_EQ (pasted->getName(), "Drum loop");
    EXPECT_EQ (pasted->getSourceFile(), loop->getSourceFile());
    EXPECT_EQ (pasted->getType(), "wave");

    // A second paste finds the item of the same file and type and adds none.
    ASSERT_TRUE (pressCtrlV());
    EXPECT_EQ (other->getNumProjectItems(), 1);
}

TEST_F (MediaListTransfersScreenTest, FilesDroppedOnTheProjectsTabJoinTheShownProject)
{
    auto& project = *inProcess.projects.project;
    const auto file = project.getProjectFolder().getChildFile ("Shaker.wav");
    ASSERT_TRUE (quorvelle_test::getGeneratedWaveFile (5, { 44100.0, 16, 1.0 }).copyFileTo (file));
    const juce::StringArray dropped (file.getFullPathName());
    auto& projectsTab = content().getProjectTab();

    // On an edit tab the window takes no audio file: the edit's own drop targets do.
    content().showTab (tab.getComponent());
    EXPECT_FALSE (window->isInterestedInFileDrag (dropped));

    // On the Projects tab without a shown project: the bubble says what to do.
    content().showWorkspace();
    projectsTab.showProjectInMediaList (nullptr);
    ASSERT_TRUE (window->isInterestedInFileDrag (dropped));
    const auto inTab = window->getLocalArea (&projectsTab, projectsTab.getLocalBounds()).getCentre();
    const int itemsBefore = project.getNumProjectItems();
    window->filesDropped (dropped, inTab.x, inTab.y);
    EXPECT_TRUE (pumpUntil ([&] { return responder.getBubbleTexts().contains ("Before drag-and-dropping audio files, select a project to which they should be added."); }, 2000))
        << responder.getBubbleTexts().joinIntoString ("|");
    EXPECT_EQ (project.getNumProjectItems(), itemsBefore);

    // With the project shown, the file becomes its item, selected in the list.
    showProjectsTab (inProcess.projects.project);
    window->filesDropped (dropped, inTab.x, inTab.y);
    ASSERT_EQ (project.getNumProjectItems(), itemsBefore + 1);
    auto added = project.getProjectItemForFile (file);
    ASSERT_NE (added, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return content().getProjectTab().getSelectionManager()->isSelected (added.get()); }, 2000));

    // A file that is no audio is refused with a bubble that names it.
    const auto text = project.getProjectFolder().getChildFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    window->filesDropped (juce::StringArray (text.getFullPathName()), inTab.x, inTab.y);
    EXPECT_EQ (project.getNumProjectItems(), itemsBefore + 1);
    EXPECT_TRUE (pumpUntil ([&] { return responder.getBubbleTexts().joinIntoString ("|").contains ("notes.txt"); }, 2000))
        << responder.getBubbleTexts().joinIntoString ("|");
}
