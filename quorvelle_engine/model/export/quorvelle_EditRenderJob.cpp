// Renders an edit into a file as a shared job of the render manager.
#include "quorvelle_EditRenderJob.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include "quorvelle_RenderOptions.h"
#include <quorvelle_engine/model/clips/quorvelle_EditClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileUtils.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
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

//==============================================================================
/** The render jobs of the edit clips inside the edit being rendered that have not
    finished yet. Their completion reaches this listener on the message thread, where the
    last one lets the job build its graph.
*/
struct EditRenderJob::NestedRenders  : public RenderManager::Job::Listener
{
    explicit NestedRenders (EditRenderJob& j) : owner (j) {}

    ~NestedRenders() override
    {
        for (auto* j : pending)
            j->removeListener (this);
    }

    void add (RenderManager::Job& j)
    {
        if (pending.contains (&j))
            return;

        pending.add (&j);
        j.addListener (this);
    }

    bool allFinished() const
    {
        for (auto* j : pending)
            if (! j->isFinished())
                return false;

        return true;
    }

    void renderJobFinished (RenderManager::Job&, bool) override
    {
        if (allFinished() && ! owner.graphReady)
            owner.buildGraph();
    }

    EditRenderJob& owner;
    juce::ReferenceCountedArray<RenderManager::Job> pending;
};

//==============================================================================
EditRenderJob::Ptr EditRenderJob::createForEditClip (const AudioFile& dest, std::unique_ptr<RenderOptions> options,
                                                     ProjectItemID sourceID, bool reverse, const juce::String& jobName)
{
    CRASH_TRACER;

    if (dest.isNull() || options == nullptr || ! sourceID.isValid())
        return {};

    if (auto existing = RenderManager::getInstance()->findJob (dest.hash))
        if (auto* editJob = dynamic_cast<EditRenderJob*> (existing.get()))
            return Ptr (editJob);

    auto* pm = ProjectManager::getInstance();
    auto item = pm != nullptr ? pm->getProjectItem (sourceID) : nullptr;

    if (item == nullptr)
        return {};

    dest.file.getParentDirectory().createDirectory();

    // Rendered forwards beside the destination, then turned round into it.
    options->destFile = reverse ? dest.file.getSiblingFile ("forward_" + dest.file.getFileName()) : dest.file;

    auto source = std::make_unique<Edit> (sourceID, Edit::roleNotLiveEdit, nullptr, 1);
    auto params = options->getRenderParameters (*source, nullptr, {});

    // The clip counts on the length stored with the item: the render covers exactly that.
    if (const auto storedLength = item->getLengthInSeconds(); storedLength > 0.0)
        params.time = { 0.0, storedLength };

    return Ptr (new EditRenderJob (params, std::move (source), dest, reverse, jobName));
}

EditRenderJob::EditRenderJob (const Renderer::Parameters& p, std::unique_ptr<Edit> edit)
    : RenderManager::Job (AudioFile (p.destFile), TRANS("Rendering") + "...", true),
      ownedEdit (std::move (edit)), params (p)
{
    if (ownedEdit != nullptr)
        params.edit = ownedEdit.get();

    buildGraph();
}

EditRenderJob::EditRenderJob (const Renderer::Parameters& p, std::unique_ptr<Edit> edit, const AudioFile& dest,
                              bool reverse, const juce::String& jobName)
    : RenderManager::Job (dest, jobName, ! reverse),   // a reversed result is turned round into the destination
      ownedEdit (std::move (edit)), reverseResult (reverse), params (p)
{
    params.edit = ownedEdit.get();

    // Edit clips inside the edit start their own renders when they first look at their
    // sources; the graph is built once those files exist.
    for (auto* track : ownedEdit->getTracksOfType<ClipTrack>())
    {
        for (auto* clip : track->getClips())
        {
            if (auto* editClip = dynamic_cast<EditClip*> (clip))
            {
                editClip->runPendingSourceRefresh();

                if (auto* nested = editClip->getRenderJob(); nested != nullptr && ! nested->isFinished())
                {
                    if (nestedRenders == nullptr)
                        nestedRenders = std::make_unique<NestedRenders> (*this);

                    nestedRenders->add (*nested);
                }
            }
        }
    }

    if (nestedRenders == nullptr || nestedRenders->allFinished())
        buildGraph();
}

void EditRenderJob::buildGraph()
{
    // One audio file written forwards can be pictured as it is written.
    params.thumbnail = nullptr;

    if (params.audioFormat != nullptr && ! params.separateTracks && ! reverseResult)
    {
        if (thumbnail == nullptr)
            thumbnail = std::make_unique<QuorvelleThumbnail> (256, AudioFileFormatManager::getInstance()->readableFormats,
                                                              *AudioFileManager::getInstance()->thumbnailCache);

        params.thumbnail = thumbnail.get();
    }

    // The graph is taken from the edit on the thread that owns the edit.
    task = std::make_unique<Renderer::RenderTaskList> (getJobName(), params);

    // The job's stop reaches the list, and through the list the render under way, at its
    // next block: otherwise a render would run on to the end of its time for the call
    // after the stop, and a list whose renders complete within one call would move its
    // files over the older ones.
    task->setStoppedWith (this);

    if (params.addToProjectType != 0)
        if (auto* pm = ProjectManager::getInstance())
        {
            const juce::ScopedLock sl (pm->lock);
            project = pm->findProjectWithId (params.edit->getProjectID());
        }

    graphReady = true;
}

EditRenderJob::~EditRenderJob()
{
    nestedRenders.reset();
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
    return graphReady ? task != nullptr : nestedRenders != nullptr;
}

bool EditRenderJob::renderNextBlock()
{
    if (! graphReady)
    {
        // The renders this one plays are still running.
        juce::Thread::sleep (10);
        return false;
    }

    const bool done = task->runJob() == jobHasFinished;
    progress = task->getCurrentTaskProgress();
    return done;
}

bool EditRenderJob::completeRender()
{
    CRASH_TRACER;

    if (! graphReady)
        return false;

    // A completed list has moved its files over the older ones: a stop that came after
    // its last look is too late to keep them, and the report says what is there. A
    // result still to be turned round into the destination is not in place yet.
    bool ok = task->hasCompleted() && (writesBesideDestination || ! shouldExit());

    {
        const juce::ScopedLock sl (jobLock);
        errorMessage = ok ? juce::String() : task->getErrorMessage();
    }

    if (! ok)
    {
        task->discardResults();

        // The forward render is the job's own file, not the destination: a list that
        // moved it into place before the stop reached it leaves it there, and nothing
        // else would ever delete it.
        if (reverseResult && params.destFile != destination.file)
            params.destFile.deleteFile();

        return false;
    }

    auto files = task->getDestinationFiles();

    if (reverseResult && params.destFile != destination.file)
    {
        // The render was written forwards beside the destination and is turned round into it.
        std::atomic<float> reverseProgress { 0.0f };
        ok = AudioFileUtils::reverse (params.destFile, destination.file, reverseProgress, this, false);
        params.destFile.deleteFile();

        if (! ok)
        {
            const juce::ScopedLock sl (jobLock);
            errorMessage = TRANS("The render could not be reversed");
            return false;
        }

        files = { destination.file };
    }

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
