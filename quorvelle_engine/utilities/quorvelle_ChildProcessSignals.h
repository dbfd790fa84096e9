// Making a child copy of the program end at once when it crashes.
#pragma once

namespace quorvelle_engine
{

/** Makes the crash signals (SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT) kill the process at
    once, without a crash report: for the child copies of the program, whose parent
    notices their end. System calls are interrupted by the signal (no SA_RESTART).
*/
void killProcessOnCrashSignals();

} // namespace quorvelle_engine
