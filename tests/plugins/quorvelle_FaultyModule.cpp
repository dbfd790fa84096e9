// The module of a broken VST3 bundle: opening it crashes the process or never returns.
// The plug-in scanner must survive both.

#include <csignal>
#include <unistd.h>

extern "C" __attribute__ ((visibility ("default"))) bool ModuleEntry (void*)
{
   #if QUORVELLE_FAULT_CRASH
    std::raise (SIGSEGV);
   #else
    for (;;)
        ::pause();
   #endif
    return false;
}

extern "C" __attribute__ ((visibility ("default"))) bool ModuleExit()
{
    return true;
}

extern "C" __attribute__ ((visibility ("default"))) void* GetPluginFactory()
{
    return nullptr;
}
