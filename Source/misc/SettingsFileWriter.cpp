#include "SettingsFileWriter.h"

#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

bool replaceFileContentSafely (const juce::File& target, const void* data, size_t numBytes)
{
    CRASH_TRACER;

    if (target == juce::File() || target.isDirectory()
         || ! target.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temp.getFile());

        if (! out.openedOk())
            return false;

        if (numBytes > 0 && ! out.write (data, numBytes))
            return false;

        // The stream's last buffer is written only here; its failure (a full disk, a
        // file size limit) must not let a short file replace a good one.
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    if (temp.getFile().getSize() != (juce::int64) numBytes)
        return false;

    return temp.overwriteTargetFileWithTemporary();
}
