// Renders an edit into a file as a shared job of the render manager.
#include "quorvelle_EditRenderJob.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

EditRenderJob::Ptr EditRenderJob::findOrStartRenderJob (const Renderer::Parameters& p, std::unique_ptr<Edit> edit)
{
    CRASH_TRACER;

    if (p.destFile == juce::File() || (p.edit == nullptr && edit == nullptr))
        return {};

    const AudioFile dest (p.destFile);

    if (auto existing = RenderManager::getInstance()->findJob (dest.hash))
        if (auto* editJob = dynamic_cast<EditRenderJob*> (existing.get()))
            return Ptr (editJob);   // a handed-over edit goes with `edit` here

    return Ptr (new EditRenderJob (p, std::move (edit)));
}

EditRenderJob::EditRenderJob (const Renderer::Parameters& p, std::unique_ptr<Edit> edit)
    : RenderManager::Job (AudioFile (p.destFile), TRANS("Rendering") + "..."),
      ownedEdit (std::move (edit)), params (p)
{
    if (ownedEdit != nullptr)
        params.edit = ownedEdit.get();

    // The graph is taken from the edit here, on the thread that owns the edit.
    task = std::make_unique<Renderer::RenderTaskList> (getJobName(), params);

    if (params.addToProjectType != 0)
        if (auto* pm = ProjectManager::getInstance())
        {
            const juce::ScopedLock sl (pm->lock);
            project = pm->findProjectWithId (params.edit->getProjectID());
        }
}

EditRenderJob::~EditRenderJob()
{
    task.reset();
}

juce::String EditRenderJob::getErrorMessage() const
{
    const juce::ScopedLock sl (jobLock);
    return errorMessage;
}

juce::ReferenceCountedArray<ProjectItem> EditRenderJob::getItemsCreated() const
{
    const juce::ScopedLock sl (jobLock);
    return itemsCreated;
}

bool EditRenderJob::setUpRender()
{
    return task != nullptr;
}

bool EditRenderJob::renderNextBlock()
{
    const bool done = task->runJob() == jobHasFinished;
    progress = task->getCurrentTaskProgress();
    return done;
}

bool EditRenderJob::completeRender()
{
    CRASH_TRACER;

    const bool ok = task->hasCompleted() && ! shouldExit();

    {
        const juce::ScopedLock sl (jobLock);
        errorMessage = ok ? juce::String() : task->getErrorMessage();
    }

    if (! ok)
    {
        task->discardResults();
        return false;
    }

    const auto files = task->getDestinationFiles();

    if (params.separateTracks)
    {
        // The manager brings the main destination's cached information up to date; the
        // per-track files are brought up to date here.
        juce::MessageManager::callAsync ([files]
        {
            if (auto* afm = AudioFileManager::getInstanceWithoutCreating())
                for (auto& f : files)
                    afm->validateFile (AudioFile (f), true);
        });
    }

    if (project != nullptr)
    {
        for (auto& f : files)
        {
            if (auto item = Renderer::createProjectItemForRender (*project, params, f))
            {
                const juce::ScopedLock sl (jobLock);
                itemsCreated.add (item);
            }
        }
    }

    return ok;
}

} // namespace quorvelle_engine

void juce::ContainerDeletePolicy<quorvelle_engine::EditRenderJob>::destroy (quorvelle_engine::EditRenderJob* job)
{
    quorvelle_engine::RenderManager::getInstance()->deleteJob (job);
}
