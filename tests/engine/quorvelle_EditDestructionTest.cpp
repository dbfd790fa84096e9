/*
 * Pins down what happens when an Edit is destroyed: the order of its clean-up steps, what its
 * listeners hear, what becomes of its temp file and which thread does the work. The tests observe
 * this through the static step recorder and through DeletionWatcher counters. They share a fixture
 * that starts the selection update timer for each test and empties the recorder afterwards.
 */
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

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
            // The recorder is static while the lambdas put in it capture locals of a test body by
            // reference, so it must be emptied before another edit is destroyed.
            Edit::getDestructionStepRecorder() = nullptr;
            EngineTest::TearDown();
        }

        quorvelle_test::ScopedTempFolder temp;
    };

    struct DeletionWatcher  : public SelectableListener
    {
        void selectableObjectChanged (Selectable*) override {}
        void selectableObjectDeleted (Selectable*) override { ++deletions; }
        int deletions = 0;
    };
}

TEST_F (EditDestructionTest, StepsRunInTheirFixedOrder)
{
    juce::StringArray steps;
    Edit::getDestructionStepRecorder() = [&] (const char* s) { steps.add (s); };

    Edit::createNewEdit().reset();

    EXPECT_EQ (steps.joinIntoString (","),
               "cancelProxyRenders,deleteTreeWatcher,notifyListenersOfDeletion,detachControlSurfaces,"
               "deletePluginChangeTimer,deleteTempVersionFile,freePlaybackContext,clearUndoHistory,"
               "stopRackTimers,deleteTrackList,deletePitchSequence,deleteTempoSequence");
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
    // The unnamed edit is destroyed as this statement ends, so its own clean-up is over before the
    // temp copy is written.
    Edit::createNewEdit()->state.createXml()->writeTo (file);
    auto tempCopy = file.getSiblingFile (".tmp_Song");

    tempCopy.replaceWithText ("autosave");
    // The edit with roleNotLiveEdit goes first because it must leave the file, which the edit with
    // role 0 then has to delete.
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

    // The counter rises before the hand-over, so the pool must be empty too. Sleeping runs no
    // message loop, so both edits are still pending below.
    while (built.load() < 2 || pool.getNumJobs() > 0)
        juce::Thread::sleep (5);

    EXPECT_EQ (watchers[0].deletions + watchers[1].deletions, 0);
    EXPECT_EQ (deleter->getNumPending(), 2);

    // Set once no job is running, as the recorder is shared. Each step overwrites the id, which
    // ends up as that of the last step's thread.
    Edit::getDestructionStepRecorder() = [&] (const char*) { deletingThread = juce::Thread::getCurrentThreadId(); };
    quorvelle_test::pumpUntil ([&] { return deleter->getNumPending() == 0; }, 2000);

    EXPECT_EQ (watchers[0].deletions, 1);
    EXPECT_EQ (watchers[1].deletions, 1);
    EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    EXPECT_EQ (deletingThread.load(), juce::Thread::getCurrentThreadId());
}
