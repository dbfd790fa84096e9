// When an open edit's temporary copy is written automatically.

#include "AutoSaveTimer.h"
#include "EditTab.h"
#include "MainWindow.h"

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

AutoSaveTimer::AutoSaveTimer (EditTab& o)  : owner (o) {}

AutoSaveTimer::~AutoSaveTimer()
{
    stopTimer();
}

void AutoSaveTimer::autoSaveDone()
{
    changedSince = 0;
    notBefore = now() + holdOffMs;
}

void AutoSaveTimer::attemptAutoSave()
{
    auto* edit = owner.getEdit();

    if (edit == nullptr)
        return;

    const auto time = now();

    if (changedSince == 0)
    {
        if (edit->hasChangedSinceSaved() && edit->getUndoManager().canUndo())
            changedSince = time;

        return;
    }

    // Written since the change was seen (saved by hand, say): nothing is pending now.
    if (edit->getLastChangeTime() >= changedSince)
    {
        changedSince = 0;
        notBefore = time + holdOffMs;
        return;
    }

    const auto interval = UserSettings::getInstance().getDouble ("autoSaveInterval", 5.0);

    if (interval <= 0.0 || time < notBefore)
        return;

    if (time < changedSince + (juce::int64) (juce::jmin (interval, 60.0) * 60000.0))
        return;

    if (auto* window = MainWindow::findFor (&owner); window != nullptr && window->isRunningTaskWithProgressBar())
        return;

    if (isMouseButtonDown())
        return;

    if (auto* transport = owner.getTransport(); transport != nullptr && (transport->playing || transport->recording))
        return;

    owner.autoSaveNow();
}
