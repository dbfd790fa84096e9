// Unpacking a project archive as a background job under the progress display.
#include "quorvelle_ArchiveFile.h"
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

namespace
{
    /** Unpacks all members inside a background job. */
    struct UnpackJob  : public ThreadPoolJobWithProgress
    {
        UnpackJob (ArchiveFile& a, const juce::File& t, const juce::StringArray& s)
            : ThreadPoolJobWithProgress (TRANS("Unpacking archive") + "..."), archive (a), target (t), skip (s) {}

        JobStatus runJob() override
        {
            // Hands itself over as the job, so that a stop request can reach the unpacking loop,
            // and shares the atomic progress, which the display reads while this thread writes it.
            // The job reports itself finished even when unpacking fails; the outcome is in result.
            result = archive.extractAll (target, written, skip, this, &progress);
            return jobHasFinished;
        }

        float getCurrentTaskProgress() override { return progress.load(); }
        bool canCancel() override               { return true; }

        ArchiveFile& archive;
        juce::File target;
        juce::StringArray skip;
        juce::Array<juce::File> written;
        // Starts as a failure, so that a job which never ran cannot pass for a success.
        juce::Result result { juce::Result::fail ("not run") };
        std::atomic<float> progress { 0.0f };
    };
}

bool ArchiveFile::extractAllAsTask (const juce::File& targetFolder, bool askBeforeOverwriting,
                                    juce::Array<juce::File>& filesWritten, bool& wasAborted)
{
    wasAborted = false;
    juce::StringArray skip;

    if (askBeforeOverwriting)
    {
        for (auto* e : entries)
        {
            const auto target = targetFolder.getChildFile (e->storedName);

            // A name that checkStoredName refuses gets no question, because it fails the whole
            // archive in extractAll anyway. Declining adds the stored name, not the target path,
            // since that is what skip is matched against.
            if (checkStoredName (e->storedName).isEmpty() && target.existsAsFile()
                 && ! showOkCancelBoxAsync (TRANS("Unpacking archive"),
                                            TRANS("The file XZZX already exists - do you want to overwrite it?")
                                                .replace ("XZZX", target.getFullPathName())))
                skip.add (e->storedName);
        }
    }

    UnpackJob job (*this, targetFolder, skip);

    // A false return is taken as a stop by the user: filesWritten stays untouched and the job's
    // result is not looked at.
    if (! runTaskWithProgressBar (nullptr, job))
    {
        wasAborted = true;
        return false;
    }

    // Appends, so whatever the caller's list already held stays in it.
    filesWritten.addArray (job.written);

    if (job.result.failed())
        juce::Logger::writeToLog ("Unpacking " + file.getFullPathName() + " failed: " + job.result.getErrorMessage());

    return job.result.wasOk();
}

} // namespace quorvelle_engine
