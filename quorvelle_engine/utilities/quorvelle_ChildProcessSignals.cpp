// Making a child copy of the program end at once when it crashes.
#include "quorvelle_ChildProcessSignals.h"
#include <csignal>
#include <unistd.h>

namespace quorvelle_engine
{

namespace
{
    void killProcessOnSignal (int)
    {
        ::kill (::getpid(), SIGKILL);
    }
}

void killProcessOnCrashSignals()
{
    struct sigaction action {};
    action.sa_handler = killProcessOnSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = 0;

    for (auto sig : { SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT })
        ::sigaction (sig, &action, nullptr);
}

} // namespace quorvelle_engine
