#pragma once

#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>
#include <atomic>

namespace quorvelle_engine
{

/** Runs the background renders of files that clips play instead of their source (comps
    of takes, proxies): at most one job per file, none when a readable file is already
    there, and never a half-written file left behind. One per process, held by the
    AudioFileManager.
*/
class AudioProxyGenerator
{
public:
    AudioProxyGenerator() = default;
    ~AudioProxyGenerator();

    /** A render into one file. Subclasses write the file in render(), updating
        `progress`; the job deletes the file first, and again when render() fails.
    */
    class GeneratorJob  : public ThreadPoolJobWithProgress
    {
    public:
        explicit GeneratorJob (const AudioFile& proxyFile);
        ~GeneratorJob() override;

        JobStatus runJob() override;
        float getCurrentTaskProgress() override     { return progress.load(); }

        /** Writes the file; true when it was written completely. Pool thread. */
        virtual bool render() = 0;

        const AudioFile proxy;
        std::atomic<float> progress { 0.0f };
        AudioProxyGenerator* generator = nullptr;

    private:
        JUCE_DECLARE_NON_COPYABLE (GeneratorJob)
    };

    /** Takes the job and starts it, unless its file is already readable or a job for the
        same file runs: then the job is deleted.
    */
    void beginJob (GeneratorJob*);

    /** Stops any job making the file (waiting up to 10 s) and deletes the file. */
    void deleteProxy (const AudioFile&);

    bool isProxyBeingGenerated (const AudioFile&) const;

    /** The progress of the job making the file; 1 when there is none. */
    float getProportionComplete (const AudioFile&) const;

    static constexpr int stopTimeoutMs = 10000;

private:
    juce::Array<GeneratorJob*> activeJobs;
    juce::CriticalSection jobListLock;

    GeneratorJob* findJob (juce::int64 hash) const;
    void removeJob (GeneratorJob*);

    JUCE_DECLARE_NON_COPYABLE (AudioProxyGenerator)
};

} // namespace quorvelle_engine
