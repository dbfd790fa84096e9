#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class Edit;

/** Groups a burst of changes to an edit into one undo transaction: each request restarts
    a 50 ms wait, and when it runs out with no mouse button held a new transaction begins
    on the edit's undo manager.
*/
class UndoTransactionTimer  : public juce::Timer
{
public:
    explicit UndoTransactionTimer (Edit&);
    ~UndoTransactionTimer() override;

    static constexpr int groupingIntervalMs = 50;

    /** Starts the 50 ms wait again from now. */
    void restart();

    void timerCallback() override;

    Edit& edit;

private:
    // The timer thread may deliver a restarted timer early (it counts from its own last
    // wake-up), so the callback checks the time of the last request itself.
    double lastRequestMs = 0.0;
};

} // namespace quorvelle_engine
