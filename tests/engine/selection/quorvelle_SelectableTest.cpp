/*
 * Checks the life of a Selectable: when it counts as alive, when its listeners hear of a change
 * and how its deletion is announced. Change notices go through SelectableUpdateTimer and arrive
 * later on the message thread, so the tests pump the message loop before they count them. Deletion
 * notices arrive at once, on the thread that deletes. Listeners are declared ahead of the objects
 * they listen to, because an object's destructor still calls them. The last tests cover
 * ReferenceCountedSelectable, where dropping the last reference starts the deletion.
 */
#include "quorvelle_TestSupport.h"

#include <quorvelle_engine/selection/quorvelle_ReferenceCountedSelectable.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace quorvelle_engine;

namespace
{

struct Thing  : public Selectable
{
    explicit Thing (juce::String n = "thing") : name (std::move (n)) {}
    // Has to be called here and not left to the base destructor: by then name is gone and a
    // listener's call to getSelectableDescription() would no longer reach this type.
    ~Thing() override { notifyListenersOfDeletion(); }

    juce::String getSelectableDescription() override   { return name; }

    juce::String name;
};

/** Sends its deletion notice only from the base destructor. */
struct LateNotifier  : public Selectable
{
    juce::String getSelectableDescription() override   { return "late"; }
};

/** Records what it hears, and on which thread; can run an action inside a notice. */
struct RecordingListener  : public SelectableListener
{
    explicit RecordingListener (juce::String n = {}) : name (std::move (n)) {}

    void selectableObjectChanged (Selectable* s) override
    {
        ++numChanged;
        changedOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        changedObjects.push_back (s);

        if (onChanged)
            onChanged (s);
    }

    void selectableObjectDeleted (Selectable* s) override
    {
        {
            // Objects may be deleted on several threads at once, so the thread id, the text and
            // the log entry are written under the lock.
            const std::lock_guard<std::mutex> lock (mutex);
            deletedOnThread = std::this_thread::get_id();

            if (readsDescription)
                descriptionWhenDeleted = s->getSelectableDescription();

            if (log != nullptr)
                log->add (name);
        }

        ++numDeleted;

        // Runs after the lock is released: std::mutex is not recursive, and the action may cause
        // another deletion notice for this same listener.
        if (onDeleted)
            onDeleted (s);
    }

    juce::String name;
    bool readsDescription = true;
    // Not owned; has to outlive the listener. The mutex belongs to one listener, so a log shared
    // by several is only for tests that delete on one thread.
    juce::StringArray* log = nullptr;
    std::function<void (Selectable*)> onChanged, onDeleted;

    std::atomic<int> numChanged { 0 }, numDeleted { 0 };
    std::atomic<bool> changedOnMessageThread { false };
    std::vector<Selectable*> changedObjects;   // message thread only
    std::mutex mutex;
    std::thread::id deletedOnThread;
    juce::String descriptionWhenDeleted;
};

class SelectionSelectables  : public quorvelle_test::EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SelectableUpdateTimer::createInstance();
    }
};

} // namespace

//==============================================================================
TEST_F (SelectionSelectables, ChangeNoticesAreDeferredAndCoalescedPerListener)
{
    RecordingListener a, b;   // made first: they hear the object's deletion notice
    Thing thing;
    thing.addSelectableListener (&a);
    thing.addSelectableListener (&b);
    thing.addSelectableListener (&a);   // no duplicates: still one notice for a

    thing.changed();
    thing.changed();
    thing.changed();

    EXPECT_EQ (a.numChanged, 0) << "change notices are never delivered synchronously";

    quorvelle_test::pumpMessageLoop (50);

    EXPECT_EQ (a.numChanged, 1);
    EXPECT_EQ (b.numChanged, 1);
    EXPECT_TRUE (a.changedOnMessageThread);
}

TEST_F (SelectionSelectables, ChangeMadeInsideAListenerSchedulesAnotherDelivery)
{
    RecordingListener listener;
    Thing thing;
    // numChanged is raised before this runs, which ends the chain: the first notice sees 1 and
    // changes the object again, the second sees 2 and does not.
    listener.onChanged = [&] (Selectable* s) { if (listener.numChanged == 1) s->changed(); };
    thing.addSelectableListener (&listener);

    thing.changed();

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return listener.numChanged == 2; }, 2000));
    quorvelle_test::pumpMessageLoop (30);
    EXPECT_EQ (listener.numChanged, 2);
}

TEST_F (SelectionSelectables, ChangeWithoutListenersIsNotRememberedForLaterListeners)
{
    RecordingListener listener;
    Thing thing;
    // If this change were kept for the object, the listener added next would hear of something
    // that happened before it was there.
    thing.changed();

    thing.addSelectableListener (&listener);
    quorvelle_test::pumpMessageLoop (50);

    EXPECT_EQ (listener.numChanged, 0);
}

TEST_F (SelectionSelectables, RemovedListenerIsNotTold)
{
    RecordingListener kept, removed;
    Thing thing;
    thing.addSelectableListener (&kept);
    thing.addSelectableListener (&removed);
    thing.changed();
    // The change is already pending when this listener leaves, so the listeners that count are
    // those present at delivery, not those at the time of changed().
    thing.removeSelectableListener (&removed);

    quorvelle_test::pumpMessageLoop (50);

    EXPECT_EQ (kept.numChanged, 1);
    EXPECT_EQ (removed.numChanged, 0);
}

TEST_F (SelectionSelectables, ObjectChangedThenDeletedBeforeDeliveryGetsOnlyTheDeletionNotice)
{
    RecordingListener listener;

    {
        Thing thing;
        thing.addSelectableListener (&listener);
        // Leaves a delivery pending when the scope ends and the object dies. Pumping the loop
        // afterwards must not reach the dead object.
        thing.changed();
    }

    EXPECT_EQ (listener.numDeleted, 1);
    quorvelle_test::pumpMessageLoop (50);
    EXPECT_EQ (listener.numChanged, 0);
}

TEST_F (SelectionSelectables, IsAliveTracksConstructionAndDeletion)
{
    EXPECT_FALSE (Selectable::isAlive (nullptr));

    auto* thing = new Thing();
    // Taken before the delete, since isAlive works on the address alone and can be asked about an
    // object that is gone.
    const Selectable* address = thing;
    EXPECT_TRUE (Selectable::isAlive (address));

    delete thing;
    EXPECT_FALSE (Selectable::isAlive (address));
}

TEST_F (SelectionSelectables, IsAliveAnswersForEachOfManyObjectsMadeAndDeletedInAnyOrder)
{
    // Enough objects to grow the registry several times, deleted in shuffled order with
    // new ones made in between, until it shrinks again; entries move as others leave.
    // Each live object must be found, and no deleted address that no live object took.
    juce::Random random (17);
    std::vector<std::unique_ptr<Thing>> live;
    std::vector<const Selectable*> deleted;

    auto countWrongAnswers = [&]
    {
        // The allocator may give a freed address to a new Thing, and isAlive is then right to
        // answer true. Only deleted addresses that are not in this set count as wrong.
        std::set<const Selectable*> liveAddresses;

        for (auto& t : live)
            liveAddresses.insert (t.get());

        int wrong = 0;

        for (auto& t : live)
            wrong += Selectable::isAlive (t.get()) ? 0 : 1;

        for (auto* d : deleted)
            wrong += liveAddresses.count (d) == 0 && Selectable::isAlive (d) ? 1 : 0;

        return wrong;
    };

    constexpr size_t most = 20000;

    for (int round = 0; round < 3; ++round)
    {
        while (live.size() < most)
            live.push_back (std::make_unique<Thing>());

        EXPECT_EQ (countWrongAnswers(), 0) << "made, round " << round;

        // Fisher-Yates shuffle: i runs from 20000 down to 2 and entry i - 1 is swapped with one of
        // the first i entries, so the order of deletion has nothing to do with the order of
        // creation.
        for (size_t i = live.size(); i > 1; --i)
            std::swap (live[i - 1], live[(size_t) random.nextInt ((int) i)]);

        // Runs until 1000 objects are left (20000 / 20). Each pass deletes one and every fourth
        // deletion brings a new one, so four passes lower the number by 3.
        while (live.size() > most / 20)
        {
            deleted.push_back (live.back().get());
            live.pop_back();

            if (deleted.size() % 4 == 0)
                live.insert (live.begin() + random.nextInt ((int) live.size() + 1), std::make_unique<Thing>());
        }

        EXPECT_EQ (countWrongAnswers(), 0) << "after deletions, round " << round;
    }

    live.clear();
    EXPECT_EQ (countWrongAnswers(), 0) << "all deleted";
}

TEST_F (SelectionSelectables, DeletionNoticeFromDerivedDestructorIsSentOnceWhileObjectIsComplete)
{
    RecordingListener listener;

    {
        Thing thing ("complete");
        thing.addSelectableListener (&listener);
        thing.notifyListenersOfDeletion();   // as a derived destructor would; the destructor calls it again
        // The object leaves the registry with the notice, not with its memory: it still exists
        // here, yet it no longer counts as alive.
        EXPECT_FALSE (Selectable::isAlive (&thing));
    }

    EXPECT_EQ (listener.numDeleted, 1);
    EXPECT_EQ (listener.descriptionWhenDeleted, "complete");
}

TEST_F (SelectionSelectables, BaseDestructorSendsTheNoticeWhenTheDerivedOneDidNot)
{
    RecordingListener listener;
    const Selectable* address = nullptr;

    {
        LateNotifier late;
        address = &late;
        late.addSelectableListener (&listener);
        listener.readsDescription = false;   // only the base part is left by then
    }

    EXPECT_EQ (listener.numDeleted, 1);
    EXPECT_FALSE (Selectable::isAlive (address));
}

TEST_F (SelectionSelectables, ListenersChangingTheListDuringTheDeletionNotice)
{
    // Listeners are told from the last added to the first; each step re-reads the list.
    struct Case
    {
        const char* description;
        // Called once the listeners are added in the order first, middle, last. It sets the
        // actions they take when the Thing is deleted.
        std::function<void (Selectable&, RecordingListener& first, RecordingListener& middle, RecordingListener& last)> setUp;
        juce::StringArray expectedOrder;
    };

    const Case cases[] =
    {
        { "nobody changes the list",
          [] (Selectable&, RecordingListener&, RecordingListener&, RecordingListener&) {},
          { "last", "middle", "first" } },

        { "the middle listener removes itself",
          [] (Selectable&, RecordingListener&, RecordingListener& middle, RecordingListener&)
          {
              middle.onDeleted = [&middle] (Selectable* s) { s->removeSelectableListener (&middle); };
          },
          { "last", "middle", "first" } },

        { "the last listener removes itself and the first",
          [] (Selectable&, RecordingListener& first, RecordingListener&, RecordingListener& last)
          {
              // The list is first, middle, last. After both removals only middle is left, so it is
              // told next, and first is not told at all.
              last.onDeleted = [&first, &last] (Selectable* s)
              {
                  s->removeSelectableListener (&last);
                  s->removeSelectableListener (&first);
              };
          },
          { "last", "middle" } },

        // The listeners after a removed one move down the list; none is told twice.
        { "the last listener removes the middle one and stays",
          [] (Selectable&, RecordingListener&, RecordingListener& middle, RecordingListener& last)
          {
              // Removing middle moves last from index 2 to index 1. A walk that only counted its
              // index down would find last there and tell it again.
              last.onDeleted = [&middle] (Selectable* s) { s->removeSelectableListener (&middle); };
          },
          { "last", "first" } },
    };

    for (auto& c : cases)
    {
        juce::StringArray log;
        RecordingListener first ("first"), middle ("middle"), last ("last");

        for (auto* l : { &first, &middle, &last })
            l->log = &log;

        {
            Thing thing;
            thing.addSelectableListener (&first);
            thing.addSelectableListener (&middle);
            thing.addSelectableListener (&last);
            c.setUp (thing, first, middle, last);
        }

        EXPECT_EQ (log, c.expectedOrder) << c.description;
    }
}

TEST_F (SelectionSelectables, DeletionNoticeRunsOnTheDeletingThread)
{
    RecordingListener listener;
    auto* thing = new Thing();
    thing->addSelectableListener (&listener);
    const Selectable* address = thing;

    std::thread::id deleter;
    std::thread t ([&] { deleter = std::this_thread::get_id(); delete thing; });
    // After the join the deleting thread's writes are visible here, so the listener's fields can
    // be read without its mutex.
    t.join();

    EXPECT_EQ (listener.numDeleted, 1);
    EXPECT_EQ (listener.deletedOnThread, deleter);
    EXPECT_FALSE (Selectable::isAlive (address));
}

TEST_F (SelectionSelectables, ObjectsMadeChangedAndDeletedOnManyThreads)
{
    constexpr int numThreads = 4, perThread = 300;
    RecordingListener listener;

    // Each thread writes only to its own inner vector, and the outer vectors get their full size
    // before the threads start, so no lock is needed.
    std::vector<std::vector<Thing*>> kept (numThreads);
    std::vector<std::vector<const Selectable*>> deleted (numThreads);
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
    {
        threads.emplace_back ([&, t]
        {
            for (int i = 0; i < perThread; ++i)
            {
                auto* thing = new Thing();
                thing->addSelectableListener (&listener);
                thing->changed();

                // Even passes delete and odd ones keep, which makes 150 of each per thread and 600
                // of each over the four threads.
                if (i % 2 == 0)
                {
                    deleted[(size_t) t].push_back (thing);
                    delete thing;
                }
                else
                {
                    kept[(size_t) t].push_back (thing);
                }
            }
        });
    }

    // The message thread keeps delivering while the others work.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return listener.numDeleted >= numThreads * perThread / 2; }, 20000));

    // The wait above can end with the last deletion, but pass 299 is odd and still adds a kept
    // object after it, so the lists are read only after the join.
    for (auto& t : threads)
        t.join();

    quorvelle_test::pumpMessageLoop (50);

    int numAlive = 0;

    for (auto& list : kept)
        for (auto* thing : list)
            numAlive += Selectable::isAlive (thing) ? 1 : 0;

    EXPECT_EQ (numAlive, numThreads * perThread / 2);

    // Every kept object's change reached the listener, on the message thread; no object
    // was told more than once (a deleted one may have been told before it died).
    for (auto& list : kept)
        for (auto* thing : list)
            EXPECT_NE (std::find (listener.changedObjects.begin(), listener.changedObjects.end(), thing),
                       listener.changedObjects.end());

    // The 600 kept objects give one notice each and the 600 deleted ones at most one, so the count
    // can be anything from 600 to 1200.
    EXPECT_LE (listener.numChanged, numThreads * perThread);
    EXPECT_TRUE (listener.changedOnMessageThread);

    for (auto& list : kept)
        for (auto* thing : list)
            delete thing;

    EXPECT_EQ (listener.numDeleted, numThreads * perThread);
}

TEST_F (SelectionSelectables, WithoutTheTimerObjectsAreNotRegisteredButStillAnnounceTheirDeletion)
{
    Thing registered;
    // The registrations go with the timer: registered still exists, but isAlive now says false. A
    // false answer therefore means "not registered", which is not the same as "deleted".
    delete SelectableUpdateTimer::getInstance();
    EXPECT_EQ (SelectableUpdateTimer::getInstance(), nullptr);
    EXPECT_FALSE (Selectable::isAlive (&registered));

    RecordingListener listener;

    {
        Thing unregistered;
        unregistered.addSelectableListener (&listener);
        unregistered.changed();   // no timer: nothing to post to, and no crash
        // Comes back while unregistered still exists, to show that a new timer does not pick up
        // older objects. The deletion notice at the end of the scope must arrive all the same.
        SelectableUpdateTimer::createInstance();
        EXPECT_FALSE (Selectable::isAlive (&unregistered)) << "made while there was no timer";
    }

    EXPECT_EQ (listener.numDeleted, 1);

    Thing later;
    EXPECT_TRUE (Selectable::isAlive (&later));
}

//==============================================================================
namespace
{
    struct CountedThing  : public ReferenceCountedSelectable
    {
        explicit CountedThing (juce::StringArray& l) : log (l) {}
        // Unlike Thing, sends no deletion notice itself: releasing the last reference does that
        // before this destructor runs, as the expected log shows.
        ~CountedThing() override { log.add ("destructor"); }

        juce::String getSelectableDescription() override   { return "counted"; }
        void lastReferenceReleased() override               { log.add ("lastReferenceReleased"); }

        juce::StringArray& log;
    };

    struct LoggingListener  : public SelectableListener
    {
        explicit LoggingListener (juce::StringArray& l) : log (l) {}
        void selectableObjectChanged (Selectable*) override {}
        void selectableObjectDeleted (Selectable* s) override   { log.add ("deleted " + s->getSelectableDescription()); }
        juce::StringArray& log;
    };
}

TEST_F (SelectionSelectables, CountedSelectableRunsItsHookThenOneDeletionNoticeWhenTheLastReferenceGoes)
{
    juce::StringArray log;
    LoggingListener listener (log);

    juce::ReferenceCountedObjectPtr<CountedThing> first (new CountedThing (log));
    first->addSelectableListener (&listener);
    const Selectable* address = first.get();

    juce::ReferenceCountedArray<CountedThing> array;
    // The array holds a reference of its own, so clearing first does not end the object;
    // array.clear() drops the last one.
    array.add (first);
    first = nullptr;

    EXPECT_TRUE (log.isEmpty()) << "the array still holds a reference";
    EXPECT_TRUE (Selectable::isAlive (address));

    array.clear();

    EXPECT_EQ (log, juce::StringArray ({ "lastReferenceReleased", "deleted counted", "destructor" }));
    EXPECT_FALSE (Selectable::isAlive (address));
}

TEST_F (SelectionSelectables, CountedSelectableReleasedOnAnotherThreadIsDeletedThere)
{
    juce::StringArray log;
    RecordingListener listener;

    ReferenceCountedSelectable::Ptr ptr (new CountedThing (log));
    ptr->addSelectableListener (&listener);

    std::thread::id releaser;
    // ptr is moved, not copied, since a reference left on this thread would keep the object alive
    // past p = nullptr. The lambda is mutable because it changes p.
    std::thread t ([&, p = std::move (ptr)] () mutable { releaser = std::this_thread::get_id(); p = nullptr; });
    t.join();

    EXPECT_EQ (listener.numDeleted, 1);
    EXPECT_EQ (listener.deletedOnThread, releaser);
    // The two entries are the hook and the destructor. This listener was given no log, so its
    // notice adds none.
    EXPECT_EQ (log.size(), 2);
}
