#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/utilities/quorvelle_AsyncFunctionCaller.h>

#include <vector>

using namespace quorvelle_engine;

namespace
{
    /** Pumps the message loop until the caller has nothing pending. */
    bool runPending (AsyncFunctionCaller& caller)
    {
        return quorvelle_test::pumpUntil ([&] { return ! caller.isUpdatePending(); }, 2000);
    }
}

TEST (AsyncFunctionCaller, TriggersBetweenTwoPassesRunEachFunctionOnceInIdOrder)
{
    std::vector<int> calls;
    AsyncFunctionCaller caller;

    for (int id : { 30, 10, 20 })
        caller.addFunction (id, [&calls, id] { calls.push_back (id); });

    for (int i = 0; i < 5; ++i)
        caller.triggerFunction (30);

    caller.triggerFunction (10);
    caller.triggerFunction (99);   // no function under this id
    EXPECT_TRUE (calls.empty());   // nothing runs at the trigger itself

    ASSERT_TRUE (runPending (caller));
    EXPECT_EQ (calls, (std::vector<int> { 10, 30 }));

    // An id never triggered, or one that already ran, stays quiet in later passes.
    calls.clear();
    caller.triggerFunction (20);
    ASSERT_TRUE (runPending (caller));
    EXPECT_EQ (calls, (std::vector<int> { 20 }));

    // An id with no function asks for no pass at all.
    caller.triggerFunction (99);
    EXPECT_FALSE (caller.isUpdatePending());
}

TEST (AsyncFunctionCaller, FunctionsThatTriggerDuringAPassAreNotLost)
{
    std::vector<int> calls;
    AsyncFunctionCaller caller;
    int selfRuns = 0;

    // 1 triggers itself once more, and 2, which lies ahead in this pass; 3 triggers 1,
    // which lies behind it.
    caller.addFunction (1, [&]
    {
        calls.push_back (1);

        if (++selfRuns == 1)
        {
            caller.triggerFunction (1);
            caller.triggerFunction (2);
        }
    });
    caller.addFunction (2, [&] { calls.push_back (2); });
    caller.addFunction (3, [&]
    {
        calls.push_back (3);

        if (selfRuns < 3)
            caller.triggerFunction (1);
    });

    caller.triggerFunction (3);
    caller.triggerFunction (1);
    ASSERT_TRUE (runPending (caller));

    // First pass: 1 (marks 1 and 2), 2, 3 (marks 1, already marked); second pass: 1,
    // then 3 is not pending.
    EXPECT_EQ (calls, (std::vector<int> { 1, 2, 3, 1 }));
}

TEST (AsyncFunctionCaller, ReplacingOrDestroyingDropsWhatWasPending)
{
    std::vector<int> calls;

    {
        AsyncFunctionCaller caller;
        caller.addFunction (1, [&] { calls.push_back (1); });
        caller.triggerFunction (1);

        // A new function under the id is not pending, so neither runs.
        caller.addFunction (1, [&] { calls.push_back (11); });
        quorvelle_test::pumpMessageLoop (30);
        EXPECT_TRUE (calls.empty());

        caller.triggerFunction (1);
    }

    // Destroyed with a run pending: the pass never comes.
    quorvelle_test::pumpMessageLoop (30);
    EXPECT_TRUE (calls.empty());
}

TEST (AsyncFunctionCaller, AFunctionMayReplaceItselfWhileItRuns)
{
    std::vector<int> calls;
    AsyncFunctionCaller caller;
    const std::vector<int> captured { 7, 8, 9 };   // held by the running function

    caller.addFunction (1, [&, captured]
    {
        caller.addFunction (1, [&] { calls.push_back (2); });
        caller.triggerFunction (1);

        // Still running the first function: what it holds must still be there.
        calls.push_back (captured.back());
    });

    caller.triggerFunction (1);
    ASSERT_TRUE (runPending (caller));
    EXPECT_EQ (calls, (std::vector<int> { 9, 2 }));
}
