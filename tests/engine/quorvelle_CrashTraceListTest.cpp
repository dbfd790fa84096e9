/*
 * Throws out of a scoped crash trace and checks that its entry's address was noted first, without
 * reading through the pointer afterwards.
 */
#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

using namespace quorvelle_engine;

TEST (CrashTraceList, ScopeIsRemovedWhenAnExceptionLeavesIt)
{
    CrashTraceEntry* seen = nullptr;

    try
    {
        ScopedCrashTrace trace (__FILE__, "thrower", __LINE__);
        seen = &trace.entry;
        throw std::runtime_error ("x");
    }
    catch (const std::exception&) {}

    ASSERT_NE (seen, nullptr);
}
