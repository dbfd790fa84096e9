// The application's start/stop and record actions on its active edit.
#include "quorvelle_TransportActions.h"
#include "quorvelle_TransportControl.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

void TransportActions::startStopPlayback()
{
    if (auto* edit = getActiveEdit())
    {
        auto& transport = edit->getTransportControl();

        // The Ctrl state becomes stop()'s discardRecordings flag: held, it throws away the take in
        // progress, or shows an error bubble when nothing is being recorded.
        if (transport.playing)
            transport.stop (juce::ModifierKeys::currentModifiers.isCtrlDown(), false, true, false);
        else
            transport.play (false);
    }
}

void TransportActions::record()
{
    if (auto* edit = getActiveEdit())
    {
        auto& transport = edit->getTransportControl();

        // Keeps the take, since discardRecordings is false; the stop also ends playback and allows
        // an MMC stop.
        if (transport.recording)
            transport.stop (false, false, true, false);
        else
            transport.record (false);
    }
}

} // namespace quorvelle_engine
