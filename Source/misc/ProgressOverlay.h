#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine { class ThreadPoolJobWithProgress; }

/** Runs the job on a thread of its own while a modal overlay covers the host component
    (or, with no host, a small window of its own): the job's name, a progress bar fed
    from the job every 33 ms and a "Cancel" button that asks the job to stop. Returns
    once the job's body has returned: true when it ran to its end, false when it was
    cancelled.
*/
bool runJobWithProgressOverlay (juce::Component* host, quorvelle_engine::ThreadPoolJobWithProgress&);
