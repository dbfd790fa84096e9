// The shared scratch-buffer pool and the effect suite's per-id deferred callbacks.

#include <quorvelle_effects/framework/quorvelle_ScratchBufferList.h>
#include <quorvelle_effects/framework/quorvelle_AsyncFunctionCaller.h>
#include <tests/support/quorvelle_TestSupport.h>
#include <gtest/gtest.h>

using namespace quorvelle;
using namespace quorvelle_test;

TEST (ScratchBufferListTest, BuffersAreHandedOutFirstFreeFirstAndThePoolOnlyGrows)
{
    auto* pool = ScratchBufferList::getInstance();
    ASSERT_NE (pool, nullptr);
    EXPECT_EQ (ScratchBufferList::getInstance(), pool);

    // The pool is shared by the whole process, so its size is measured here and not assumed to be
    // exactly 8.
    const int start = pool->getNumEntries();
    EXPECT_GE (start, 8);

    std::vector<ScratchBufferList::Entry*> taken;

    // One take more than there are entries: with 8 free ones, the ninth take has to create an
    // entry.
    for (int i = 0; i < start + 1; ++i)
        taken.push_back (&pool->takeBuffer());

    EXPECT_EQ (pool->getNumEntries(), start + 1);
    // A set drops duplicates, so equal sizes mean that no entry was handed out twice.
    EXPECT_EQ (std::set<ScratchBufferList::Entry*> (taken.begin(), taken.end()).size(), taken.size());

    for (auto* e : taken)
        EXPECT_FALSE (e->isFree.load());

    EXPECT_EQ (taken[0]->buffer.getNumChannels(), 2);
    EXPECT_EQ (taken.back()->buffer.getNumSamples(), 44100);

    // A buffer comes back with its size and samples as its last user left them.
    taken[0]->buffer.setSize (1, 100, false, false, true);
    taken[0]->buffer.setSample (0, 7, 0.25f);

    for (auto* e : taken)
        e->isFree = true;

    auto& again = pool->takeBuffer();
    // The search starts from the first entry, so with all of them free the one taken first comes
    // back.
    EXPECT_EQ (&again, taken[0]);
    EXPECT_EQ (again.buffer.getNumSamples(), 100);
    EXPECT_EQ (again.buffer.getSample (0, 7), 0.25f);
    again.isFree = true;

    // Reserving makes room ahead of time: the next takes create nothing.
    pool->reserve (start + 3);
    // The argument is the total wanted, not an addition: the pool goes from start + 1 to start + 3
    // entries.
    const int reserved = pool->getNumEntries();
    EXPECT_EQ (reserved, start + 3);

    for (int i = 0; i < start + 3; ++i)
        taken.push_back (&pool->takeBuffer());

    EXPECT_EQ (pool->getNumEntries(), reserved);

    // The list now holds many entries twice, from both rounds; setting the flag again does no
    // harm.
    for (auto* e : taken)
        e->isFree = true;
}

TEST (AsyncFunctionCallerTest, MarksBeforeTheMessageThreadRunsAreDeliveredOncePerIdInOrder)
{
    AsyncFunctionCaller caller;
    std::vector<int> calls;
    // Registered as 2 then 1, and marked below as 2, 1, 2, so the expected 1, 2 can only come from
    // ordering by id.
    caller.addFunction (2, [&] { calls.push_back (2); });
    caller.addFunction (1, [&] { calls.push_back (1); });

    caller.updateAsync (7);     // never registered: nothing
    pumpMessageLoop (20);
    EXPECT_TRUE (calls.empty());

    std::thread other ([&] { caller.updateAsync (2); caller.updateAsync (1); caller.updateAsync (2); });
    // All three marks are made before messages are pumped, so the two for id 2 merge into one
    // call.
    other.join();

    ASSERT_TRUE (pumpUntil ([&] { return calls.size() >= 2; }));
    // Pumps on after the second call, so that a surplus third one would show up.
    pumpMessageLoop (20);
    EXPECT_EQ (calls, (std::vector<int> { 1, 2 }));

    // Replacing a callback: the new one runs.
    caller.addFunction (1, [&] { calls.push_back (10); });
    caller.updateAsync (1);
    ASSERT_TRUE (pumpUntil ([&] { return calls.size() == 3; }));
    EXPECT_EQ (calls.back(), 10);
}
