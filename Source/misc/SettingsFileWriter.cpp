/*
 * Refuses an empty path or an existing folder and makes the parent folder if missing, before the
 * engine's FileReplacement swaps in the new content.
 */
#include "SettingsFileWriter.h"

#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_FileReplacement.h>

bool replaceFileContentSafely (const juce::File& target, const void* data, size_t numBytes)
{
    CRASH_TRACER;

    if (target == juce::File() || target.isDirectory()
         || ! target.getParentDirectory().createDirectory())
        return false;

    return quorvelle_engine::FileReplacement::replaceFileContent (target, data, numBytes).wasOk();
}
