#include "quorvelle_AudioProxyGenerator.h"
#include "quorvelle_AudioFileManager.h"
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

AudioProxyGenerator::~AudioProxyGenerator()
{
    // The jobs belong to the thread pool; only the list goes.
    const juce::ScopedLock sl (jobListLock);

    for (auto* j : activeJobs)
        j->generator = nullptr;

    activeJobs.clear();
}

AudioProxyGenerator::GeneratorJob* AudioProxyGenerator::findJob (juce::int64 hash) const
{
    for (auto* j : activeJobs)
        if (j->proxy.hash == hash)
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

    const auto& proxy = job->proxy;

    if (proxy.file.existsAsFile())
    {
        if (proxy.hash != 0 && proxy.getInfo().sampleRate > 0.0)
            return;

        proxy.deleteFile();
    }

    const juce::ScopedLock sl (jobListLock);

    if (findJob (proxy.hash) != nullptr)
        return;

    auto* bjm = BackgroundJobManager::getInstance();
    auto* j = job.release();
    j->generator = this;
    activeJobs.add (j);
    j->manager = bjm;
    bjm->addJob (j);
    bjm->triggerAsyncUpdate();
    bjm->getThreadPool().addJob (j, true);
}

void AudioProxyGenerator::deleteProxy (const AudioFile& file)
{
    CRASH_TRACER;
    GeneratorJob* job = nullptr;

    {
        const juce::ScopedLock sl (jobListLock);
        job = findJob (file.hash);
    }

    // The running job takes the list lock to leave the list, so it is not held here.
    if (job != nullptr)
    {
        if (auto* bjm = BackgroundJobManager::getInstanceWithoutCreating())
            bjm->getThreadPool().removeJob (job, true, stopTimeoutMs);

        removeJob (job);   // compares the pointer only: the pool may have deleted the job
    }

    file.deleteFile();
}

bool AudioProxyGenerator::isProxyBeingGenerated (const AudioFile& file) const
{
    const juce::ScopedLock sl (jobListLock);
    return findJob (file.hash) != nullptr;
}

float AudioProxyGenerator::getProportionComplete (const AudioFile& file) const
{
    const juce::ScopedLock sl (jobListLock);

    if (auto* j = findJob (file.hash))
        return j->progress.load();

    return 1.0f;
}

//==============================================================================
AudioProxyGenerator::GeneratorJob::GeneratorJob (const AudioFile& p)
    : ThreadPoolJobWithProgress ("proxy"), proxy (p)
{
}

AudioProxyGenerator::GeneratorJob::~GeneratorJob()
{
    // A job taken off the pool's queue before it ran never reached the end of runJob.
    if (generator != nullptr)
        generator->removeJob (this);

    // Playback may have given up mapping the file while it was missing; let it map the
    // finished file at once. Posted rather than waited for: the pool is drained from the
    // message thread at shutdown.
    const auto file = proxy.file;

    juce::MessageManager::callAsync ([file]
    {
        if (auto* afm = AudioFileManager::getInstanceWithoutCreating())
            afm->cache.clearMapFailures (AudioFile (file));
    });
}

juce::ThreadPoolJob::JobStatus AudioProxyGenerator::GeneratorJob::runJob()
{
    CRASH_TRACER;
    juce::FloatVectorOperations::disableDenormalisedNumberSupport();

    proxy.deleteFile();

    if (render())
    {
        if (auto* afm = AudioFileManager::getInstanceWithoutCreating())
            afm->checkFileForChangesAsync (proxy);
    }
    else
    {
        proxy.deleteFile();
    }

    progress = 1.0f;

    if (generator != nullptr)
        generator->removeJob (this);

    return jobHasFinished;
}

} // namespace quorvelle_engine
