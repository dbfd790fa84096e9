/*
 * Names a background job and, when the job is destroyed, asks its manager, if set, to remove its
 * records.
 */
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

ThreadPoolJobWithProgress::ThreadPoolJobWithProgress (const juce::String& jobName)
    : juce::ThreadPoolJob (jobName)
{
}

ThreadPoolJobWithProgress::~ThreadPoolJobWithProgress()
{
    CRASH_TRACER;

    // Derived parts are already destroyed here.
    if (manager != nullptr)
        manager->removeRecordsFor (*this);
}

} // namespace quorvelle_engine
