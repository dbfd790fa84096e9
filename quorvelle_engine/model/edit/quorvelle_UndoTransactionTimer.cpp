#include "quorvelle_UndoTransactionTimer.h"
#include "quorvelle_Edit.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

UndoTransactionTimer::UndoTransactionTimer (Edit& e)  : edit (e) {}
UndoTransactionTimer::~UndoTransactionTimer()  { stopTimer(); }

void UndoTransactionTimer::restart()
{
    lastRequestMs = juce::Time::getMillisecondCounterHiRes();
    startTimer (groupingIntervalMs);
}

void UndoTransactionTimer::hold()
{
    ++holds;
}

void UndoTransactionTimer::release()
{
    jassert (holds > 0);

    if (--holds <= 0)
    {
        holds = 0;
        restart();
    }
}

void UndoTransactionTimer::timerCallback()
{
    CRASH_TRACER;
    const auto sinceLastRequest = juce::Time::getMillisecondCounterHiRes() - lastRequestMs;

    if (sinceLastRequest < groupingIntervalMs)
    {
        startTimer (juce::jmax (1, groupingIntervalMs - (int) sinceLastRequest));
        return;
    }

    // A drag in progress, or an operation holding the step, stays one transaction
    // however long it lasts.
    if (holds > 0 || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
    {
        startTimer (groupingIntervalMs);
        return;
    }

    stopTimer();
    edit.getUndoManager().beginNewTransaction();
}

//==============================================================================
UndoStepCloser::UndoStepCloser (Edit& e)  : edit (e)
{
    edit.getUndoManager().addChangeListener (this);
}

UndoStepCloser::~UndoStepCloser()
{
    edit.getUndoManager().removeChangeListener (this);
}

void UndoStepCloser::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The undo manager reports every change of its history; only an open transaction
    // that holds changes needs closing (an undo or a redo begins a new one itself).
    if (edit.getUndoManager().getNumActionsInCurrentTransaction() > 0)
        edit.restartUndoTransactionTimer();
}

} // namespace quorvelle_engine
