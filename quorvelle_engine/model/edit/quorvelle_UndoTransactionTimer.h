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

    /** While held (the count above zero), the wait never ends in a new transaction: the
        changes of one operation that waits on the user or on a job between them stay
        one step. The last release starts the wait again.
    */
    void hold();
    void release();

    void timerCallback() override;

    Edit& edit;

private:
    // The timer thread may deliver a restarted timer early (it counts from its own last
    // wake-up), so the callback checks the time of the last request itself.
    double lastRequestMs = 0.0;
    int holds = 0;
};

//==============================================================================
/** Closes every undo step that a change leaves open: each change recorded in the edit's
    undo manager asks for a new transaction as restartUndoTransactionTimer does, so a
    gesture whose operation did not ask itself (a fader on a tile, a picture chosen, a
    row of a panel) still ends its own step, and the next gesture never joins it.
    Changes that follow each other within the grouping interval, or while a mouse button
    is held, stay one step as before; an undo or a redo leaves nothing open and asks for
    nothing.
*/
class UndoStepCloser  : private juce::ChangeListener
{
public:
    explicit UndoStepCloser (Edit&);
    ~UndoStepCloser() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    Edit& edit;
    JUCE_DECLARE_NON_COPYABLE (UndoStepCloser)
};

} // namespace quorvelle_engine
