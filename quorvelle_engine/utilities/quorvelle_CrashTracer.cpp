#include "quorvelle_CrashTracer.h"
#include "../quorvelle_JuceHeaders.h"

namespace quorvelle_engine
{

namespace CrashTraceDetail
{
    // Storage is shrunk after a removal only while its capacity exceeds both 100
    // entries and twice the number of entries, and never below 100 entries.
    using List = juce::Array<CrashTraceEntry*, juce::CriticalSection, 100>;

    List& getList()
    {
        static List list = []
        {
            List l;
            l.ensureStorageAllocated (64);
            return l;
        }();
        return list;
    }

    // Built during static initialisation, before any traced code runs.
    [[maybe_unused]] static List& initialList = getList();
}

void pushCrashTraceEntry (CrashTraceEntry& e)
{
    CrashTraceDetail::getList().add (&e);
}

void popCrashTraceEntry (CrashTraceEntry& e)
{
    auto& list = CrashTraceDetail::getList();
    const juce::ScopedLock sl (list.getLock());

    for (int i = 0; i < list.size(); ++i)
    {
        if (list.getUnchecked (i) == &e)
        {
            list.remove (i);
            return;
        }
    }
}

ScopedCrashTrace::ScopedCrashTrace (const char* file, const char* function, int line,
                                    const char* pluginName) noexcept
{
    entry.file = file;
    entry.function = function;
    entry.pluginName = pluginName;
    entry.line = (int32_t) line;
    entry.thread = pthread_self();
    pushCrashTraceEntry (entry);
}

ScopedCrashTrace::~ScopedCrashTrace() noexcept
{
    popCrashTraceEntry (entry);
}

} // namespace quorvelle_engine
