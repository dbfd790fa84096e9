// The parameter-change broadcaster: changes from another thread folded into one call on
// the message thread, changes on the message thread delivered at once, and listeners that
// remove themselves while being called.

#include "../quorvelle_EffectTestHelpers.h"
#include <quorvelle_effects/filters/quorvelle_ParameterChangeBroadcaster.h>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    struct Counter  : public ParameterChangeBroadcaster::Listener
    {
        void parametersChanged() override
        {
            ++calls;
            onCall();
        }

        int calls = 0;
        std::function<void()> onCall = [] {};
    };

    /** Runs the message loop until everything posted before this call was delivered. */
    void drainMessages()
    {
        std::atomic<bool> reached { false };
        juce::MessageManager::callAsync ([&reached] { reached = true; });
        ASSERT_TRUE (pumpUntil ([&reached] { return reached.load(); }));
    }
}

TEST (ParameterChangeBroadcaster, ABurstFromAnotherThreadGivesOneCallOnTheMessageThread)
{
    FiveKnobEffect fx;
    ParameterChangeBroadcaster b (fx, { "alpha", "bravo", "charlie" });
    Counter a, c;
    std::atomic<bool> onMessageThread { true };
    a.onCall = [&] { onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread(); };
    b.addListener (&a);
    b.addListener (&c);
    b.addListener (&c);          // no duplicates
    b.addListener (nullptr);     // ignored

    std::thread audio ([&fx]
    {
        for (int i = 0; i < 20; ++i)
        {
            fx.set (0, 0.01f * (float) i);
            fx.set (1, (float) (i % 10));
            fx.set (2, 100.0f + (float) i);
        }
    });
    audio.join();
    EXPECT_EQ (a.calls, 0);      // nothing before the message thread runs

    drainMessages();
    EXPECT_EQ (a.calls, 1);
    EXPECT_EQ (c.calls, 1);
    EXPECT_TRUE (onMessageThread);

    // A parameter outside the set is not heard.
    fx.set (3, 2.0f);
    drainMessages();
    EXPECT_EQ (a.calls, 1);
}

TEST (ParameterChangeBroadcaster, AChangeOnTheMessageThreadDeliversAtOnceAndDropsAPendingOne)
{
    FiveKnobEffect fx;
    ParameterChangeBroadcaster b (fx, { "alpha" });
    Counter a;
    b.addListener (&a);

    std::thread audio ([&fx] { fx.set (0, 0.3f); });
    audio.join();
    EXPECT_EQ (a.calls, 0);

    fx.set (0, 0.6f);            // the message thread: delivered now
    EXPECT_EQ (a.calls, 1);

    drainMessages();             // and the pending delivery does not follow
    EXPECT_EQ (a.calls, 1);
}

TEST (ParameterChangeBroadcaster, AListenerRemovingItselfSkipsNoOther)
{
    FiveKnobEffect fx;
    ParameterChangeBroadcaster b (fx, { "alpha" });
    Counter first, middle, last;
    b.addListener (&first);
    b.addListener (&middle);
    b.addListener (&last);
    middle.onCall = [&] { b.removeListener (&middle); };

    fx.set (0, 0.4f);
    fx.set (0, 0.5f);
    EXPECT_EQ (first.calls, 2);
    EXPECT_EQ (middle.calls, 1);
    EXPECT_EQ (last.calls, 2);

    // One that removes every listener ends the round.
    last.onCall = [&] { b.removeListener (&first); b.removeListener (&last); };
    fx.set (0, 0.6f);
    EXPECT_EQ (last.calls, 3);
    EXPECT_EQ (first.calls, 2);
}

TEST (ParameterChangeBroadcaster, AnEmptySetNeverCallsAndDestructionUnregisters)
{
    FiveKnobEffect fx;
    Counter a;

    {
        ParameterChangeBroadcaster none (fx, {});
        none.addListener (&a);
        fx.set (0, 0.9f);
        drainMessages();
        EXPECT_EQ (a.calls, 0);
    }

    {
        ParameterChangeBroadcaster gone (fx, { "alpha" });
        gone.addListener (&a);
        std::thread audio ([&fx] { fx.set (0, 0.1f); });
        audio.join();
    }   // destroyed with a delivery pending

    fx.set (0, 0.2f);            // would reach a freed listener if still registered
    drainMessages();
    EXPECT_EQ (a.calls, 0);
}
