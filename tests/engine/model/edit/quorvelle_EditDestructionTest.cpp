#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>

#if defined (__GLIBC__)
 #include <malloc.h>
#endif

using namespace quorvelle_engine;

namespace
{
    class EditDestructionTest  : public quorvelle_test::EngineTest
    {
    protected:
        void SetUp() override
        {
            EngineTest::SetUp();
            SelectableUpdateTimer::createInstance();
        }

        void TearDown() override
        {
            Edit::getDestructionStepRecorder() = nullptr;
            EngineTest::TearDown();
        }

        quorvelle_test::ScopedTempFolder temp;
    };

    struct DeletionWatcher  : public SelectableListener
    {
        void selectableObjectChanged (Selectable*) override {}
        void selectableObjectDeleted (Selectable*) override { ++deletions; if (onDeletion) onDeletion(); }
        int deletions = 0;
        std::function<void()> onDeletion;
    };

    /** An edit file with a folder in a folder, an audio track in the inner folder and a
        clip on that track.
    */
    std::unique_ptr<Edit> loadNestedFolderEdit (const juce::File& folder)
    {
        auto file = folder.getChildFile ("Folders.quorvelleedit");
        file.replaceWithText (R"(<EDIT><FOLDERTRACK mediaId="0/1"><FOLDERTRACK mediaId="0/2"><TRACK mediaId="0/3">)"
                              R"(<CLIP type="midi" mediaId="0/4" start="0" length="2"/></TRACK></FOLDERTRACK></FOLDERTRACK></EDIT>)");
        return std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, file);
    }

    template <typename Type>
    Type* find (Edit& edit, const char* id)
    {
        return dynamic_cast<Type*> (edit.findEditElementForID (ProjectItemID::fromString (id)));
    }
}

TEST_F (EditDestructionTest, StepsRunInTheirFixedOrder)
{
    juce::StringArray steps;
    Edit::getDestructionStepRecorder() = [&] (const char* s) { steps.add (s); };

    Edit::createNewEdit().reset();

    EXPECT_EQ (steps.joinIntoString (","),
               "cancelProxyRenders,deleteTreeWatcher,notifyListenersOfDeletion,detachControlSurfaces,"
               "deletePluginChangeTimer,deleteTempVersionFile,freePlaybackContext,clearUndoHistory,"
               "deleteTrackList,deletePitchSequence,deleteTempoSequence");
}

TEST_F (EditDestructionTest, ListenersHearOfTheDeletionOnceAndTracksGoWithTheEdit)
{
    DeletionWatcher editWatcher, trackWatcher;
    auto edit = Edit::createNewEdit();
    edit->addSelectableListener (&editWatcher);
    edit->getTracksOfType<AudioTrack>().getFirst()->addSelectableListener (&trackWatcher);

    edit.reset();
    EXPECT_EQ (editWatcher.deletions, 1);
    EXPECT_EQ (trackWatcher.deletions, 1);
}

TEST_F (EditDestructionTest, TempCopyOfALiveEditGoesButNotThatOfAnInspectingEdit)
{
    auto file = temp.folder.getChildFile ("Song.quorvelleedit");
    Edit::createNewEdit()->state.createXml()->writeTo (file);
    auto tempCopy = file.getSiblingFile (".tmp_Song");

    tempCopy.replaceWithText ("autosave");
    std::make_unique<Edit> (ProjectItemID(), Edit::roleNotLiveEdit | 2 | 4, nullptr, 1, file).reset();
    EXPECT_TRUE (tempCopy.existsAsFile());

    std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, file).reset();
    EXPECT_FALSE (tempCopy.existsAsFile());
}

TEST_F (EditDestructionTest, EditsBuiltOnALoadingThreadAreDeletedOnTheMessageThread)
{
    auto* deleter = Edit::EditDeleter::getInstance();
    ASSERT_NE (deleter, nullptr);
    EXPECT_EQ (Edit::EditDeleter::getInstance(), deleter);

    DeletionWatcher watchers[2];
    std::atomic<juce::Thread::ThreadID> deletingThread { nullptr };
    std::atomic<int> built { 0 };

    // Each job builds an edit on its own thread, as a cancelled load would, and hands it over.
    juce::ThreadPool pool (2);
    std::vector<Edit*> edits (2, nullptr);

    for (int i = 0; i < 2; ++i)
        pool.addJob ([&, i]
                     {
                         auto edit = Edit::createNewEdit();
                         edit->addSelectableListener (&watchers[i]);
                         edits[(size_t) i] = edit.get();
                         ++built;
                         Edit::EditDeleter::getInstance()->deleteEdit (std::move (edit));
                     });

    while (built.load() < 2 || pool.getNumJobs() > 0)
        juce::Thread::sleep (5);

    EXPECT_EQ (watchers[0].deletions + watchers[1].deletions, 0);
    EXPECT_EQ (deleter->getNumPending(), 2);

    Edit::getDestructionStepRecorder() = [&] (const char*) { deletingThread = juce::Thread::getCurrentThreadId(); };
    quorvelle_test::pumpUntil ([&] { return deleter->getNumPending() == 0; }, 2000);

    EXPECT_EQ (watchers[0].deletions, 1);
    EXPECT_EQ (watchers[1].deletions, 1);
    EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    EXPECT_EQ (deletingThread.load(), juce::Thread::getCurrentThreadId());
}

TEST_F (EditDestructionTest, SubTracksAndTheirClipsGoWhileTheFoldersAboveThemAreWhole)
{
    auto edit = loadNestedFolderEdit (temp.folder);
    Track* outer = find<FolderTrack> (*edit, "0/1");
    Track* inner = find<FolderTrack> (*edit, "0/2");
    auto* track = find<AudioTrack> (*edit, "0/3");
    auto* clip = find<Clip> (*edit, "0/4");
    ASSERT_TRUE (outer != nullptr && inner != nullptr && track != nullptr && clip != nullptr);

    // A folder whose destructor has finished is no longer a folder track; the clips of
    // its sub-tracks would then write into what is left of it.
    const auto isWholeFolder = [] (Track* t) { return dynamic_cast<FolderTrack*> (t) != nullptr; };
    juce::StringArray seen;
    DeletionWatcher clipWatcher, trackWatcher, innerWatcher;

    clipWatcher.onDeletion  = [&] { seen.add (juce::String ("clip ") + (isWholeFolder (inner) && isWholeFolder (outer) ? "whole" : "broken")); };
    trackWatcher.onDeletion = [&] { seen.add (juce::String ("track ") + (isWholeFolder (inner) && isWholeFolder (outer) ? "whole" : "broken")); };
    innerWatcher.onDeletion = [&] { seen.add (juce::String ("inner ") + (isWholeFolder (outer) ? "whole" : "broken")); };

    clip->addSelectableListener (&clipWatcher);
    track->addSelectableListener (&trackWatcher);
    inner->addSelectableListener (&innerWatcher);

    edit.reset();
    EXPECT_EQ (seen.joinIntoString (", "), "inner whole, track whole, clip whole");
}

TEST_F (EditDestructionTest, ASubTrackThatOutlivesItsFolderNoLongerPointsAtIt)
{
    auto edit = loadNestedFolderEdit (temp.folder);
    Track::Ptr track = find<AudioTrack> (*edit, "0/3");
    Clip::Ptr clip = find<Clip> (*edit, "0/4");
    ASSERT_TRUE (track != nullptr && clip != nullptr);
    ASSERT_NE (track->getParentFolderTrack(), nullptr);

    // Something else (a selection, say) holds the inner folder while its tree is taken
    // out of the edit; when it lets go, the folder goes and the track, held here, stays.
    Track::Ptr inner = find<FolderTrack> (*edit, "0/2");
    DeletionWatcher innerWatcher;
    inner->addSelectableListener (&innerWatcher);

    auto innerState = inner->state;
    innerState.getParent().removeChild (innerState, nullptr);
    ASSERT_EQ (innerWatcher.deletions, 0);
    ASSERT_EQ (track->getParentTrack(), inner.get());

    inner = nullptr;
    ASSERT_EQ (innerWatcher.deletions, 1);

    EXPECT_EQ (track->getParentTrack(), nullptr);
    EXPECT_EQ (track->getParentFolderTrack(), nullptr);

    // Moving the clip marks the folders above its track: there are none now.
    clip->setPosition (1.0, 2.0, 0.0);
    EXPECT_EQ (clip->getStartTime(), 1.0);

    // Putting the folder back builds a new folder object, which the track finds again.
    edit->state.getChildWithName (ModelIds::FOLDERTRACK).appendChild (innerState, nullptr);
    auto* newInner = find<FolderTrack> (*edit, "0/2");
    ASSERT_NE (newInner, nullptr);
    EXPECT_EQ (track->getParentFolderTrack(), newInner);
    EXPECT_EQ (newInner->getParentFolderTrack(), find<FolderTrack> (*edit, "0/1"));

    clip = nullptr;
    track = nullptr;
}

namespace
{
    /** A track (0/3) of five wave clips, 0/10 to 0/14, one second apart. */
    std::unique_ptr<Edit> loadTrackOfFiveClips (const juce::File& folder)
    {
        juce::String text ("<EDIT><TRACK mediaId=\"0/3\">");

        for (int i = 0; i < 5; ++i)
            text << "<CLIP type=\"wave\" mediaId=\"0/" << (10 + i) << "\" start=\"" << i << "\" length=\"0.5\"/>";

        text << "</TRACK></EDIT>";
        auto file = folder.getChildFile ("FiveClips.quorvelleedit");
        file.replaceWithText (text);
        return std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, file);
    }

    const char* const fiveClipIDs[] = { "0/10", "0/11", "0/12", "0/13", "0/14" };

    struct CountingTreeListener  : public juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override   { ++properties; }
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override                { ++added; }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override         { ++removed; }
        int properties = 0, added = 0, removed = 0;
    };
}

TEST_F (EditDestructionTest, WhileAnEditGoesNoIdLeadsToAnElementThatHasToldOfItsGoing)
{
    auto edit = loadTrackOfFiveClips (temp.folder);
    auto* closing = edit.get();

    juce::StringArray ids (fiveClipIDs, 5);
    ids.add ("0/3");

    // Each element, as it tells of its going, looks every id up: none may lead to an
    // element that told of its going before (a track tells before its clips go, and is
    // half destroyed while they do), and a clip going points at no track.
    std::vector<EditElement*> destroyed;
    juce::StringArray faults;
    std::vector<std::unique_ptr<DeletionWatcher>> watchers;

    for (auto& id : ids)
    {
        auto* element = find<EditElement> (*edit, id.toRawUTF8());
        ASSERT_NE (element, nullptr) << id;

        auto& watcher = *watchers.emplace_back (std::make_unique<DeletionWatcher>());
        watcher.onDeletion = [&, element, id]
        {
            if (auto* clip = dynamic_cast<Clip*> (element); clip != nullptr && clip->getTrack() != nullptr)
                faults.add (id + " still on its track");

            for (auto& other : ids)
                if (auto* found = closing->findEditElementForID (ProjectItemID::fromString (other));
                     found != nullptr && std::find (destroyed.begin(), destroyed.end(), found) != destroyed.end())
                    faults.add (other + " found while " + id + " goes");

            destroyed.push_back (element);
        };

        element->addSelectableListener (&watcher);
    }

    edit.reset();
    EXPECT_EQ (destroyed.size(), ids.size());
    EXPECT_EQ (faults.joinIntoString ("; "), "");
}

TEST_F (EditDestructionTest, AClipTakenOutOfAnOpenEditTellsItsListenersAndComesBackWithUndo)
{
    for (int index : { 0, 2, 4 })
    {
        SCOPED_TRACE (index);
        auto edit = loadTrackOfFiveClips (temp.folder);
        auto* track = find<AudioTrack> (*edit, "0/3");
        auto* clip = find<Clip> (*edit, fiveClipIDs[index]);
        ASSERT_TRUE (track != nullptr && clip != nullptr);

        DeletionWatcher watcher, othersWatcher;
        clip->addSelectableListener (&watcher);

        for (auto* other : track->getClips())
            if (other != clip)
                other->addSelectableListener (&othersWatcher);

        auto& undo = edit->getUndoManager();
        undo.beginNewTransaction();
        track->state.removeChild (clip->state, &undo);

        EXPECT_EQ (watcher.deletions, 1);
        EXPECT_EQ (othersWatcher.deletions, 0);
        EXPECT_EQ (edit->findEditElementForID (ProjectItemID::fromString (fiveClipIDs[index])), nullptr);
        ASSERT_EQ (track->getClips().size(), 4);

        for (auto* other : track->getClips())
            EXPECT_EQ (other->getTrack(), track);

        ASSERT_TRUE (undo.undo());
        auto* back = find<Clip> (*edit, fiveClipIDs[index]);
        ASSERT_NE (back, nullptr);
        EXPECT_EQ (back->getTrack(), track);
        EXPECT_EQ (back->getStartTime(), (double) index);
        EXPECT_EQ (track->getClips().size(), 5);
        EXPECT_EQ (track->getClips()[index], back);

        edit.reset();
        EXPECT_EQ (othersWatcher.deletions, 4);
    }
}

TEST_F (EditDestructionTest, ATreeHeldPastTheCloseReachesNoObjectOfTheClosedEdit)
{
    // Something outside the edit (a render's copy, a view) may still hold its tree when
    // the edit goes: the edit's objects must all have stopped listening to it, so that
    // changing the tree afterwards calls only the listeners that are still there.
    auto edit = loadTrackOfFiveClips (temp.folder);
    auto root = edit->state;
    CountingTreeListener listener;
    root.addListener (&listener);

    edit.reset();
    auto trackTree = root.getChildWithName (ModelIds::TRACK);
    juce::Array<juce::ValueTree> clipTrees;

    for (const auto& child : trackTree)
        if (child.hasType (ModelIds::CLIP))
            clipTrees.add (child);

    ASSERT_EQ (clipTrees.size(), 5);

    for (int i = 0; i < clipTrees.size(); ++i)
    {
        auto clipTree = clipTrees.getReference (i);
        clipTree.setProperty (ModelIds::start, 10.0 + i, nullptr);

        for (int j = clipTree.getNumChildren(); --j >= 0;)
            clipTree.removeChild (j, nullptr);

        clipTree.appendChild (juce::ValueTree (ModelIds::LOOPINFO), nullptr);
    }

    trackTree.removeChild (clipTrees.getFirst(), nullptr);
    root.setProperty (ModelIds::name, "after", nullptr);

    EXPECT_EQ (listener.properties, 6);
    EXPECT_EQ (listener.added, 5);
    EXPECT_GE (listener.removed, 1);
    root.removeListener (&listener);
}

#if defined (__GLIBC__)
namespace
{
    /** Frees more small blocks of one size than glibc's per-thread cache keeps and says
        whether the rest went to the fast bins (left unmerged) rather than being merged
        with their neighbours as they were freed.
    */
    bool smallFreedBlocksWaitUnmerged()
    {
        std::vector<void*> blocks (200);

        for (auto& b : blocks)
        {
            b = std::malloc (40);
            static_cast<volatile char*> (b)[0] = 1;
        }

        const auto before = mallinfo2().fsmblks;

        for (auto* b : blocks)
            std::free (b);

        return mallinfo2().fsmblks > before;
    }
}

TEST_F (EditDestructionTest, WhileEditsCloseTheBlocksFreedAreMergedAtOnceAndAfterwardsTheAllocatorIsAsBefore)
{
    ASSERT_TRUE (smallFreedBlocksWaitUnmerged());

    auto outer = loadNestedFolderEdit (temp.folder);
    auto inner = Edit::createNewEdit();
    auto* clip = find<Clip> (*outer, "0/4");
    ASSERT_NE (clip, nullptr);

    // The clip goes while its edit closes: an edit closed meanwhile (here the inner one,
    // from the outer's clip's notice) leaves the merging on until the outer has gone too.
    DeletionWatcher watcher;
    bool unmergedWhileClosing = true, unmergedAfterInnerClosed = true;

    watcher.onDeletion = [&]
    {
        unmergedWhileClosing = smallFreedBlocksWaitUnmerged();
        inner.reset();
        unmergedAfterInnerClosed = smallFreedBlocksWaitUnmerged();
    };

    clip->addSelectableListener (&watcher);

    // The edit's tree goes after its objects, with the edit's last members: a clip's
    // tree held here hears its track's tree go.
    struct ParentWatcher  : public juce::ValueTree::Listener
    {
        void valueTreeParentChanged (juce::ValueTree& v) override
        {
            if (! v.getParent().isValid())
                unmerged = smallFreedBlocksWaitUnmerged();
        }

        bool unmerged = true;
    } parentWatcher;

    auto clipTree = clip->state;
    clipTree.addListener (&parentWatcher);
    outer.reset();

    EXPECT_EQ (watcher.deletions, 1);
    EXPECT_FALSE (unmergedWhileClosing);
    EXPECT_FALSE (unmergedAfterInnerClosed);
    EXPECT_FALSE (clipTree.getParent().isValid());
    EXPECT_FALSE (parentWatcher.unmerged);
    clipTree.removeListener (&parentWatcher);
    EXPECT_TRUE (smallFreedBlocksWaitUnmerged());
}
#endif
