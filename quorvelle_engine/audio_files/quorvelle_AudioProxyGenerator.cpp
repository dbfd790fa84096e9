// The one-per-file queue of proxy renders.

#include "quorvelle_AudioProxyGenerator.h"
#include "quorvelle_AudioFileManager.h"
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

AudioProxyGenerator::AudioProxyGenerator (int timeoutMs)  : stopTimeoutMs (timeoutMs) {}

AudioProxyGenerator::~AudioProxyGenerator()
{
    // A job still running (one that would not stop in time) must not reach back into a
    // generator that is gone.
    const juce::ScopedLock sl (jobListLock);

    for (auto* j : activeJobs)
        j->generator = nullptr;
}

AudioProxyGenerator::GeneratorJob* AudioProxyGenerator::findJob (const AudioFile& f) const
{
    const juce::ScopedLock sl (jobListLock);

    for (auto* j : activeJobs)
        if (j->proxy.hash == f.hash)
            return j;

    return nullptr;
}

void AudioProxyGenerator::removeJob (GeneratorJob* job)
{
    const juce::ScopedLock sl (jobListLock);
    activeJobs.removeAllInstancesOf (job);
}

void AudioProxyGenerator::beginJob (GeneratorJob* newJob)
{
    CRASH_TRACER;
    std::unique_ptr<GeneratorJob> job (newJob);

    if (job == nullptr)
        return;

    if (job->proxy.file.existsAsFile())
    {
        if (job->proxy.hash != 0 && job->proxy.getInfo().sampleRate > 0)
            return;

        job->proxy.deleteFile();
    }

    auto* jobs = BackgroundJobManager::getInstance();

    if (jobs == nullptr)
        return;

    const juce::ScopedLock sl (jobListLock);

    if (findJob (job->proxy) != nullptr)
        return;

    activeJobs.add (job.get());
    job->generator = this;
    job->manager = jobs;
    jobs->addJob (job.get());
    jobs->triggerAsyncUpdate();
    jobs->getThreadPool().addJob (job.release(), true);
}

void AudioProxyGenerator::deleteProxy (const AudioFile& f)
{
    CRASH_TRACER;

    if (auto* job = findJob (f))
    {
        if (auto* jobs = BackgroundJobManager::getInstanceWithoutCreating())
        {
            if (! jobs->getThreadPool().removeJob (job, true, stopTimeoutMs))
            {
                // The job has been asked to stop and never renames its partial file once it
                // has been: it removes that file itself whenever it does return. Waiting
                // for it without end would hang the caller (an edit closing on the message
                // thread), so the wait ends here and says so.
                juce::Logger::writeToLog ("*** ERROR: the proxy render of " + f.file.getFullPathName()
                                            + " did not stop within " + juce::String (stopTimeoutMs) + " ms");
            }
        }
    }

    f.deleteFile();
}

bool AudioProxyGenerator::isProxyBeingGenerated (const AudioFile& f) const
{
    return findJob (f) != nullptr;
}

bool AudioProxyGenerator::isGeneratingAnyProxy() const
{
    const juce::ScopedLock sl (jobListLock);
    return ! activeJobs.isEmpty();
}

float AudioProxyGenerator::getProportionComplete (const AudioFile& f) const
{
    const juce::ScopedLock sl (jobListLock);

    if (auto* j = findJob (f))
        return j->progress.load();

    return 1.0f;
}

//==============================================================================
AudioProxyGenerator::GeneratorJob::GeneratorJob (const AudioFile& p)
    : ThreadPoolJobWithProgress ("proxy"), proxy (p),
      renderTarget (p.file.getSiblingFile ("partial_" + p.file.getFileName()))
{
}

AudioProxyGenerator::GeneratorJob::~GeneratorJob()
{
    // A job taken off the pool's queue before it ran never reached the end of runJob:
    // it must not stay on the list.
    leaveGenerator();

    // Lets playback map the new proxy at once rather than after the cache's retry delay;
    // the cache guards its entries with its own locks, so this needs no message thread.
    if (auto* afm = AudioFileManager::getInstanceWithoutCreating())
        afm->cache.clearMapFailures (proxy);
}

juce::ThreadPoolJob::JobStatus AudioProxyGenerator::GeneratorJob::runJob()
{
    CRASH_TRACER;
    juce::FloatVectorOperations::disableDenormalisedNumberSupport();

    // Reads that wait for the source give up once the job is told to stop.
    const AudioFileCache::ScopedWaitsEndWithJob waitsEnd (*this);

    proxy.deleteFile();
    renderTarget.deleteFile();

    // The file is written under a temporary name and renamed when complete, so that a
    // render cut short (a crash, a vanished source) never leaves a file under the
    // proxy's own name that would later pass for a finished proxy.
    if (render() && ! shouldExit() && renderTarget.file.moveFileTo (proxy.file))
    {
        if (auto* afm = AudioFileManager::getInstanceWithoutCreating())
            afm->checkFileForChangesAsync (proxy);
    }
    else
    {
        renderTarget.deleteFile();
        proxy.deleteFile();
    }

    progress = 1.0f;
    leaveGenerator();
    return jobHasFinished;
}

void AudioProxyGenerator::GeneratorJob::leaveGenerator()
{
    if (auto* g = generator.exchange (nullptr))
        g->removeJob (this);
}

} // namespace quorvelle_engine
