/*
 * Pumps the message loop until three ticks are counted, checks that none follow stopTimer, then
 * calls timerCallback by hand to show that a null callback is skipped.
 */
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/utilities/quorvelle_LambdaTimer.h>

using namespace quorvelle_engine;

TEST (LambdaTimer, EachTickCallsTheFunctionAndNoFunctionIsHarmless)
{
    int ticks = 0;
    LambdaTimer timer ([&] { ++ticks; });
    timer.startTimer (10);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ticks >= 3; }, 2000));

    timer.stopTimer();
    const int afterStop = ticks;
    quorvelle_test::pumpMessageLoop (60);
    EXPECT_EQ (ticks, afterStop);

    timer.callback = nullptr;
    timer.timerCallback();
    EXPECT_EQ (ticks, afterStop);
}
