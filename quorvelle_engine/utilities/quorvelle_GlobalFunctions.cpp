#include "quorvelle_GlobalFunctions.h"

// Process-wide values that belong to the engine itself; the application's call-outs
// are defined by the application.
std::atomic<bool> isSecondaryProcess { false };
