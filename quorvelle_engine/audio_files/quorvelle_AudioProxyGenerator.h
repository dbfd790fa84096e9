#pragma once

#include "quorvelle_AudioFile.h"
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

namespace quorvelle_engine
{

/** Runs the background renders of proxy files: ordinary audio files that clips play
    when they cannot play their source directly. At most one job runs per proxy file; a
    valid proxy is never rendered again, a half-written or unreadable one is deleted.
    One per process, owned by the AudioFileManager.
*/
class AudioProxyGenerator
{
public:
    /** How long deleteProxy() waits for a job that is asked to stop, by default. */
    static constexpr int defaultStopTimeoutMs = 10000;

    explicit AudioProxyGenerator (int stopTimeoutMs = defaultStopTimeoutMs);
    ~AudioProxyGenerator();

    /** A render of one proxy file. Subclasses write the file in render(), updating
        progress as they go; a failed render leaves no file behind.
        Needs the AudioFileManager to exist while it runs.
    */
    class GeneratorJob  : public ThreadPoolJobWithProgress
    {
    public:
        explicit GeneratorJob (const AudioFile& proxyFile);
        ~GeneratorJob() override;

        JobStatus runJob() override;
        float getCurrentTaskProgress() override     { return progress.load(); }

        /** Writes renderTarget; false on failure or when asked to stop. The job renames
            a complete file to the proxy's name.
        */
        virtual bool render() = 0;

        const AudioFile proxy;

        /** Where render() writes: a sibling of the proxy named "partial_" + its name. */
        const AudioFile renderTarget;
        std::atomic<float> progress { 0.0f };

    private:
        friend class AudioProxyGenerator;

        /** The generator that started the job (beginJob), which lists it until it ends;
            cleared by that generator's destructor.
        */
        std::atomic<AudioProxyGenerator*> generator { nullptr };

        void leaveGenerator();

        JUCE_DECLARE_NON_COPYABLE (GeneratorJob)
    };

    /** Takes ownership of the job: deletes it when its proxy is already usable or a job
        for the same file is queued or running, else starts it on the background pool.
    */
    void beginJob (GeneratorJob*);

    /** Stops any job for the file, waiting at most stopTimeoutMs (a job that is still
        running then is logged and left to end by itself: it writes nothing under the
        proxy's name once asked to stop), and deletes the file.
    */
    void deleteProxy (const AudioFile&);

    const int stopTimeoutMs;

    bool isProxyBeingGenerated (const AudioFile&) const;

    /** Whether any job is queued or running. */
    bool isGeneratingAnyProxy() const;

    /** The running job's progress, or 1 when there is none. */
    float getProportionComplete (const AudioFile&) const;

private:
    juce::Array<GeneratorJob*> activeJobs;
    juce::CriticalSection jobListLock;

    GeneratorJob* findJob (const AudioFile&) const;
    void removeJob (GeneratorJob*);

    JUCE_DECLARE_NON_COPYABLE (AudioProxyGenerator)
};

} // namespace quorvelle_engine
