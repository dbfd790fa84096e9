// The application's start/stop and record actions on its active edit, shared by the control surfaces.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

namespace TransportActions
{
    /** Stops the active edit's transport when it plays (passing on whether Ctrl is held),
        else starts playing. Nothing without an active edit.
    */
    void startStopPlayback();

    /** Stops the active edit's transport when it records, else starts recording. */
    void record();
}

} // namespace quorvelle_engine
