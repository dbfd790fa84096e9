// The queue of changed parameters shared by the Automap mappings, and their connection.
#include "quorvelle_AutoMap.h"
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>

namespace quorvelle_engine
{

namespace
{
    // Room for a burst of automation changes between two message-loop turns, so that the
    // audio thread's queueing normally does not allocate.
    constexpr int reservedQueueSize = 512;
}

AutoMap::AutoMap (NovationAutomap* ownerToUse)
    : owner (ownerToUse), connection (&getNullAutomapConnection())
{
    pendingParams.ensureStorageAllocated (reservedQueueSize);
    paramsBeingReported.ensureStorageAllocated (reservedQueueSize);
}

AutoMap::~AutoMap()
{
    cancelPendingUpdate();
}

int AutoMap::connect (Automap::Client& client)
{
    connection = createAutomapConnection (&client, &connectionStatus);

    if (connectionStatus != automapConnected)
        writeErrorLine ("Automap connection failed");

    return connectionStatus;
}

void AutoMap::queueParamChange (AutomatableParameter* parameter)
{
    if (parameter == nullptr || isSettingParam.load())
        return;

    {
        const juce::ScopedLock sl (pendingLock);
        pendingParams.add (parameter);
    }

    triggerAsyncUpdate();
}

void AutoMap::handleAsyncUpdate()
{
    {
        const juce::ScopedLock sl (pendingLock);
        pendingParams.swapWith (paramsBeingReported);
    }

    for (auto& parameter : paramsBeingReported)
        paramValueChanged (parameter.get());

    // Dropping the references may delete parameters whose owners went away meanwhile; that
    // happens here, on the message thread. The storage stays for the next turn.
    paramsBeingReported.clearQuick();
}

void AutoMap::reportTransportState (int code, bool isOn)
{
    connection->TransportChanged (code, isOn ? 1.0f : 0.0f);
}

TempoSetting* AutoMap::findTempoAtCursor (EditViewState* viewState)
{
    return viewState != nullptr ? viewState->edit.getTempoSequence().getTempoAt (viewState->cursorPosition.get())
                                : nullptr;
}

void AutoMap::reportTempoAtCursor (EditViewState* viewState)
{
    if (auto* tempo = findTempoAtCursor (viewState))
    {
        const double bpm = tempo->getBpm();

        if (std::abs (bpm - lastReportedBpm) > 0.25)
        {
            lastReportedBpm = bpm;
            connection->TransportChanged (6, (float) bpm);
        }
    }
}

} // namespace quorvelle_engine
