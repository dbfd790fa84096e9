#pragma once

// A pipe as the older file at a render's destination holds the render at one moment. The
// render keeps the older file under a second name until its own file is in place, then
// opens it to let it go, and the opening of a pipe waits for its other end: the render
// stops just after its file went into place, until the test opens that end.

#include "quorvelle_TestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvelle_test
{
    /** Makes the file a pipe, the older file that will hold a render. */
    inline ::testing::AssertionResult makeHoldingPipe (const juce::File& file)
    {
        file.deleteFile();

        if (::mkfifo (file.getFullPathName().toRawUTF8(), 0600) != 0)
            return ::testing::AssertionFailure() << "no pipe at " << file.getFullPathName();

        return ::testing::AssertionSuccess();
    }

    /** Whether the file is there as a plain file: the render's own, moved over the pipe. */
    inline bool isPlainFile (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    }

    /** Opens the other end of the pipe the render keeps in the folder under a name that
        matches the pattern, so that the held render goes on; a failure unless there is one
        such file and the render opens it within the time.
    */
    inline ::testing::AssertionResult letHeldRenderGoOn (const juce::File& folder, const juce::String& keptPattern,
                                                        int timeoutMs = 10000)
    {
        const auto kept = folder.findChildFiles (juce::File::findFiles, false, keptPattern);

        if (kept.size() != 1)
        {
            juce::StringArray names;

            for (auto& f : folder.findChildFiles (juce::File::findFiles, false))
                names.add (f.getFileName());

            return ::testing::AssertionFailure() << kept.size() << " files named " << keptPattern << " among "
                                                 << names.joinIntoString (", ");
        }

        int writeEnd = -1;

        if (! pumpUntil ([&]
                         {
                             writeEnd = ::open (kept[0].getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                             return writeEnd >= 0;
                         }, timeoutMs))
            return ::testing::AssertionFailure() << "the render did not open the older file";

        ::close (writeEnd);
        return ::testing::AssertionSuccess();
    }
}
