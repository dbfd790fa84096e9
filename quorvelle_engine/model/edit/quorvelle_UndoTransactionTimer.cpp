#include "quorvelle_UndoTransactionTimer.h"
#include "quorvelle_Edit.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

UndoTransactionTimer::UndoTransactionTimer (Edit& e)  : edit (e) {}
UndoTransactionTimer::~UndoTransactionTimer()  { stopTimer(); }

void UndoTransactionTimer::timerCallback()
{
    CRASH_TRACER;

    // A drag in progress stays one transaction however long it lasts.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return;

    stopTimer();
    edit.getUndoManager().beginNewTransaction();
}

} // namespace quorvelle_engine
