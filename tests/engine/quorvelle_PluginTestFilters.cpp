/*
 * Registers three of the header's test plug-ins as built-in types, each under its getTypeName()
 * string.
 */
#include "quorvelle_PluginTestFilters.h"

namespace quorvelle_test
{
    QV_REGISTER_BUILT_IN_FILTER_TYPE (TestGainFilter, TestGainFilter::getTypeName())
    QV_REGISTER_BUILT_IN_FILTER_TYPE (LatencyTestFilter, LatencyTestFilter::getTypeName())
    QV_REGISTER_BUILT_IN_FILTER_TYPE (ThrowingTestFilter, ThrowingTestFilter::getTypeName())
}
