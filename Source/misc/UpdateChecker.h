// Asking the maker's web interface whether a newer version of the application exists.
#pragma once

#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

namespace UpdateChecker
{
    /** The running build's version and its number. */
    constexpr const char* runningVersion = "7.2.1";
    constexpr int runningVersionNumber = 0x70201;

    /** The application property holding the number of the newest version the user asked
        not to be told about again (0 when absent).
    */
    constexpr const char* lastVersionNagProperty = "lastVersionNag";

    /** The number of a version text: its first three tokens (cut at "," and ".",
        trimmed, empty ones dropped) as t0 × 65536 + t1 × 256 + t2; with a fourth token
        that is multiplied by 256 and the fourth added. A missing token, or one without
        leading digits, counts as 0.
    */
    juce::int64 getVersionNumber (const juce::String& versionText);

    /** The request value that asks for the newest version: "versionQ" and the running
        version's major number ("versionQ7").
    */
    juce::String getVersionRequestValue();

    //==============================================================================
    /** One check, run on a thread of the background-job pool. Every message to the user
        is shown on the message thread while the job waits for it. An automatic check
        says nothing unless a newer version exists that the user has not silenced; a
        check the user asked for also reports that there is none, and a failed
        connection.
    */
    class CheckForUpdatesJob  : public quorvelle_engine::ThreadPoolJobWithProgress
    {
    public:
        explicit CheckForUpdatesJob (bool userRequested);
        ~CheckForUpdatesJob() override;

        JobStatus runJob() override;
        float getCurrentTaskProgress() override     { return progress.load(); }
        bool canCancel() override                   { return true; }

        /** The steps of runJob, callable on any thread but the message thread. */
        void checkForUpdates();

        /** What the job showed the user, in order. */
        enum class Kind { couldNotConnect, newVersionAvailable, noUpdates };

        const bool userRequested;
        std::atomic<float> progress { 0.0f };
        juce::String latestVersion;
        int dialogResult = -1;   // 0 "Download", 1 "Later"

    private:
        void showOnMessageThread (Kind);
        void show (Kind);

        JUCE_DECLARE_NON_COPYABLE (CheckForUpdatesJob)
    };

    /** Starts a check on the background-job pool, which deletes the job when it ends,
        and returns at once.
    */
    void startUpdateCheck (bool userRequested);
}
