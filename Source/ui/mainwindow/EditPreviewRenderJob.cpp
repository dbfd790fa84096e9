// The background render of an edit's preview file, started when its tab closes.

#include "EditPreviewRenderJob.h"
#include "CpuUsageViewer.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <utility>
#include <vector>

using namespace quorvelle_engine;

namespace
{
    constexpr int pollIntervalMs = 100;
    constexpr double previewSampleRate = 44100.0;
    constexpr int previewBitDepth = 16;
    constexpr int previewQualityIndex = 8;
    constexpr int blockSizeWithoutDevice = 16;

    /** How long the message thread waits for a stopped render to let go of its file. */
    constexpr int renderStopTimeoutMs = 30000;

    int getCurrentBlockSize()
    {
        if (auto* dm = DeviceManager::getInstanceIfExists())
            if (auto* device = dm->deviceManager.getCurrentAudioDevice())
                return std::max (1, device->getCurrentBufferSizeSamples());

        return blockSizeWithoutDevice;
    }

    /** Returns once the pool has let the render go. A render that was told to stop says
        so at once, while its thread may still be ending the block it writes, or moving a
        result it has just finished into place.
    */
    void waitUntilRenderHasStopped (RenderManager::Job& render)
    {
        if (auto* jobs = BackgroundJobManager::getInstanceWithoutCreating())
            if (! jobs->getThreadPool().removeJob (&render, true, renderStopTimeoutMs))
                juce::Logger::writeToLog ("*** ERROR: The edit preview's render did not stop: " + render.getJobName());
    }
}

//==============================================================================
struct EditPreviewRenderJob::CompletionRelay  : public RenderManager::Job::Listener
{
    explicit CompletionRelay (EditPreviewRenderJob& o) : owner (&o) {}

    void renderJobFinished (RenderManager::Job& job, bool completedOk) override
    {
        // Held while the owner handles it, so that the owner's destructor on the pool
        // waits for the handling to end.
        const juce::ScopedLock sl (lock);

        if (owner != nullptr)
            owner->renderJobFinished (job, completedOk);
    }

    void detach()
    {
        const juce::ScopedLock sl (lock);
        owner = nullptr;
    }

    juce::CriticalSection lock;
    EditPreviewRenderJob* owner;
};

struct EditPreviewRenderJob::Leftover
{
    CompletionRelay* relay = nullptr;
    EditRenderJob::Ptr render;
    std::unique_ptr<juce::TemporaryFile> file;
};

struct EditPreviewRenderJob::Registry
{
    juce::CriticalSection lock;
    juce::Array<EditPreviewRenderJob*> jobs;
    std::vector<std::unique_ptr<Leftover>> leftovers;
};

EditPreviewRenderJob::Registry& EditPreviewRenderJob::getRegistry()
{
    static Registry registry;
    return registry;
}

void EditPreviewRenderJob::finishLeftovers()
{
    CRASH_TRACER;
    JUCE_ASSERT_MESSAGE_THREAD

    std::vector<std::unique_ptr<Leftover>> taken;

    {
        auto& registry = getRegistry();
        const juce::ScopedLock sl (registry.lock);
        std::swap (taken, registry.leftovers);
    }

    for (auto& l : taken)
    {
        if (l->render != nullptr)
        {
            l->render->removeListener (l->relay);

            // A job the pool deleted unrun (its drain at shutdown) never asked it to stop.
            l->render->cancel();
            waitUntilRenderHasStopped (*l->render);
        }

        delete l->relay;

        // The last reference deletes the render, and the edit it owns, here; then a file
        // the render moved into place as it was stopped goes too.
        l->render = nullptr;
        l->file.reset();
    }
}

void EditPreviewRenderJob::stopAllRenders()
{
    CRASH_TRACER;
    JUCE_ASSERT_MESSAGE_THREAD

    finishLeftovers();

    juce::Array<EditRenderJob::Ptr> renders;

    {
        // Held throughout, so that no job listed here is deleted meanwhile.
        auto& registry = getRegistry();
        const juce::ScopedLock sl (registry.lock);

        for (auto* job : registry.jobs)
        {
            const juce::ScopedLock rl (job->renderLock);

            if (job->renderJob != nullptr)
                renders.addIfNotAlreadyThere (job->renderJob);
        }

        // All are told first, so that they stop side by side.
        for (auto& r : renders)
            r->cancel();

        for (auto& r : renders)
            waitUntilRenderHasStopped (*r);

        // Each job hears of the end of its render as from the render itself, and lets go.
        for (auto* job : registry.jobs)
        {
            EditRenderJob::Ptr render;

            {
                const juce::ScopedLock rl (job->renderLock);
                render = job->renderJob;
            }

            if (render != nullptr)
                job->renderJobFinished (*render, render->hasCompletedOk());
        }
    }

    // The last references: the renders and the edits they own are deleted here.
    renders.clear();
}

//==============================================================================
bool EditPreviewRenderJob::isPreviewUpToDate (Edit& edit, const juce::File& previewFile)
{
    return previewFile.existsAsFile()
            && (! edit.hasChangedSinceSaved() || ! edit.getUndoManager().canUndo());
}

juce::File EditPreviewRenderJob::getTemporaryFileFor (const juce::File& previewFile)
{
    // One name per preview: a second close of the same edit while its render runs asks
    // for the same destination, and so joins that render.
    return previewFile.getSiblingFile (previewFile.getFileNameWithoutExtension() + "_rendering"
                                         + previewFile.getFileExtension());
}

juce::String EditPreviewRenderJob::getJobNameFor (const ProjectItem* item)
{
    return TRANS("Rendering Edit preview") + ": " + (item != nullptr ? item->getName() : juce::String());
}

bool EditPreviewRenderJob::startIfNeeded (std::unique_ptr<Edit>& edit)
{
    CRASH_TRACER;
    JUCE_ASSERT_MESSAGE_THREAD

    if (edit == nullptr || ! UserSettings::getInstance().getBool ("renderEditPreviews", true))
        return false;

    auto* pm = ProjectManager::getInstance();
    auto item = pm != nullptr ? pm->getProjectItem (edit->getProjectItemID()) : nullptr;

    if (item == nullptr)
        return false;

    const auto previewFile = item->getPreviewFile();

    if (previewFile == juce::File() || isPreviewUpToDate (*edit, previewFile))
        return false;

    // From here on the render owns the edit.
    std::unique_ptr<Edit> handedOver (std::move (edit));
    std::unique_ptr<EditPreviewRenderJob> job (new EditPreviewRenderJob (item, previewFile));

    if (auto* transport = handedOver->getTransport())
        transport->releasePlaybackContext();

    CpuUsageViewer::closeWindowForEdit (*handedOver);

    if (auto* surfaces = ExternalControllerManager::getInstanceIfExists())
        if (auto* shown = surfaces->getCurrentEditViewState(); shown != nullptr && &shown->edit == handedOver.get())
            surfaces->setCurrentEdit (nullptr, nullptr);

    Renderer::Parameters p (*handedOver);

    for (int i = 0; i < handedOver->getTotalNumTracks(); ++i)
        p.tracksToRender.setBit (i);

    p.destFile = job->tempFile->getFile();
    p.audioFormat = AudioFileFormatManager::getInstance()->formatOgg.get();
    p.bitDepth = previewBitDepth;
    p.blockSize = getCurrentBlockSize();
    p.sampleRate = previewSampleRate;
    p.time = { 0.0, std::max (0.0, handedOver->getLength()) };
    p.stereo = true;
    p.usePlugins = true;
    p.useMasterPlugins = true;
    p.realTime = false;
    p.dither = false;
    p.normalise = false;
    p.trimSilence = false;
    p.separateTracks = false;
    p.quality = previewQualityIndex;
    p.addAntiDenormalNoise = (bool) GlobalFunctions::getProperty ("addAntiDenormalNoise", false);
    p.renderDialogFlag = false;

    job->followRender (EditRenderJob::findOrStartRenderJob (p, std::move (handedOver)));

    auto* jobs = BackgroundJobManager::getInstance();
    job->manager = jobs;
    jobs->addJob (job.get());
    jobs->getThreadPool().addJob (job.release(), true);
    return true;
}

//==============================================================================
EditPreviewRenderJob::EditPreviewRenderJob (ProjectItem::Ptr item, const juce::File& previewFile)
    : ThreadPoolJobWithProgress (getJobNameFor (item.get())),
      projectItem (std::move (item)),
      tempFile (std::make_unique<juce::TemporaryFile> (previewFile, getTemporaryFileFor (previewFile)))
{
    auto& registry = getRegistry();
    const juce::ScopedLock sl (registry.lock);
    registry.jobs.add (this);
}

EditPreviewRenderJob::~EditPreviewRenderJob()
{
    CRASH_TRACER;

    {
        auto& registry = getRegistry();
        const juce::ScopedLock sl (registry.lock);
        registry.jobs.removeFirstMatchingValue (this);
    }

    // Then the relay lets go of this job: a completion being handled on the message
    // thread ends before the rest goes.
    if (relay != nullptr)
        relay->detach();

    EditRenderJob::Ptr render;

    {
        const juce::ScopedLock sl (renderLock);
        std::swap (render, renderJob);
    }

    if (render != nullptr)
    {
        // Ended before its render reported (cancelled, or drained at shutdown): the render
        // is stopped, and the relay it lists, the render and its file are let go of on
        // the message thread, where the render calls its listeners.
        render->cancel();

        auto leftover = std::make_unique<Leftover>();
        leftover->relay = std::exchange (relay, nullptr);
        leftover->render = std::move (render);
        leftover->file = std::move (tempFile);

        {
            auto& registry = getRegistry();
            const juce::ScopedLock sl (registry.lock);
            registry.leftovers.push_back (std::move (leftover));
        }

        if (juce::MessageManager::existsAndIsCurrentThread())
            finishLeftovers();
        else
            juce::MessageManager::callAsync ([] { finishLeftovers(); });
    }
    else
    {
        // The render has reported, which took the relay off its list (or there was none).
        delete std::exchange (relay, nullptr);
    }

    if (projectItem != nullptr)
    {
        if (auto* pm = ProjectManager::getInstance())
        {
            Project::Ptr project;

            {
                const juce::ScopedLock sl (pm->lock);
                project = pm->findProjectWithId (projectItem->getID().getProjectID());
            }

            // Only the views are told (a change notice reaches only listeners that are
            // there): the preview is no part of the project file.
            if (project != nullptr)
                project->Selectable::changed();
        }
    }

    if (manager != nullptr)
        manager->removeRecordsFor (*this);

    // A failed render's file goes with the job (a stopped one's with its leftover).
    tempFile.reset();
    projectItem = nullptr;
}

void EditPreviewRenderJob::followRender (EditRenderJob::Ptr job)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (job == nullptr)
        return;

    {
        const juce::ScopedLock sl (renderLock);
        renderJob = job;
    }

    // A render that has already reported will not report again.
    if (job->isFinished())
    {
        renderJobFinished (*job, job->hasCompletedOk());
        return;
    }

    relay = new CompletionRelay (*this);
    job->addListener (relay);
}

juce::ThreadPoolJob::JobStatus EditPreviewRenderJob::runJob()
{
    {
        const juce::ScopedLock sl (renderLock);

        if (shouldExit())
        {
            if (renderJob != nullptr)
                renderJob->cancel();

            return jobHasFinished;
        }

        if (renderJob == nullptr)
            return jobHasFinished;
    }

    juce::Thread::sleep (pollIntervalMs);
    return jobNeedsRunningAgain;
}

float EditPreviewRenderJob::getCurrentTaskProgress()
{
    const juce::ScopedLock sl (renderLock);
    return renderJob != nullptr ? renderJob->getCurrentTaskProgress() : 1.0f;
}

void EditPreviewRenderJob::renderJobFinished (RenderManager::Job& job, bool completedOk)
{
    JUCE_ASSERT_MESSAGE_THREAD

    EditRenderJob::Ptr finished;

    {
        const juce::ScopedLock sl (renderLock);

        if (renderJob == nullptr || renderJob.get() != &job)
            return;

        finished = renderJob;
    }

    waitUntilRenderHasStopped (*finished);

    if (completedOk && tempFile != nullptr && tempFile->getFile().existsAsFile())
        if (! tempFile->overwriteTargetFileWithTemporary())
            juce::Logger::writeToLog ("*** ERROR: The edit preview could not be moved to " + tempFile->getTargetFile().getFullPathName());

    if (relay != nullptr)
        finished->removeListener (relay);

    {
        const juce::ScopedLock sl (renderLock);

        // Whatever is left of the render's file goes now, before another close of the
        // same edit can start a render into it.
        tempFile.reset();
        renderJob = nullptr;
    }

    // The last reference hands the render (and the edit it owns) to the render manager,
    // which deletes both here on the message thread.
    finished = nullptr;
}
