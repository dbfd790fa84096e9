// The background render of an edit's preview file, started when its tab closes.
#pragma once

#include <quorvelle_engine/model/export/quorvelle_EditRenderJob.h>
#include <quorvelle_engine/project/quorvelle_ProjectItem.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

#include <memory>

namespace quorvelle_engine { class Edit; }

//==============================================================================
/** Renders an edit that is being closed into its item's preview file
    ("previews/preview_<id>.ogg"), when that file is missing or no longer matches the
    edit.

    The edit is handed to an EditRenderJob, which owns it from then on. This job follows
    that render on the background job manager's pool (so that the task list shows its
    progress and can cancel it), moves the rendered file over the preview file when the
    render succeeded, and tells the project's views that something changed once it is
    gone. A failed or cancelled render leaves the previous preview file as it was and
    no temporary file behind.
*/
class EditPreviewRenderJob  : public quorvelle_engine::ThreadPoolJobWithProgress,
                              public quorvelle_engine::RenderManager::Job::Listener
{
public:
    /** Called by a closing edit tab with the edit it still owns. Takes the edit when a
        preview render is started for it (the edit is then null afterwards) and leaves it
        with the caller otherwise: when "renderEditPreviews" is off, when the edit's item
        is in no open project, or when the preview exists and the edit has no unsaved
        changes. Returns whether a render was started. Message thread.
    */
    static bool startIfNeeded (std::unique_ptr<quorvelle_engine::Edit>& edit);

    /** Whether the edit's preview file exists and the edit has nothing unsaved. */
    static bool isPreviewUpToDate (quorvelle_engine::Edit&, const juce::File& previewFile);

    ~EditPreviewRenderJob() override;

    JobStatus runJob() override;
    float getCurrentTaskProgress() override;
    bool canCancel() override                       { return true; }

    /** The render's completion, on the message thread: installs the file after a
        successful render and lets go of the render.
    */
    void renderJobFinished (quorvelle_engine::RenderManager::Job&, bool completedOk) override;

    /** The file the render writes before it is moved over the preview file: beside the
        preview, so that the move is a rename.
    */
    static juce::File getTemporaryFileFor (const juce::File& previewFile);

    /** The job's name in the task list. */
    static juce::String getJobNameFor (const quorvelle_engine::ProjectItem*);

    /** Stops every preview render that has not finished, and returns once each render has
        let go of its file: what a stopped render wrote is deleted, the preview files that
        were there stay as they were, and the edits the renders owned are deleted here.
        The preview jobs then end on the pool by themselves. Called when the application
        quits, before the temporary folder that holds the previews is cleaned, and while
        the engine the edits need is still there. Message thread.
    */
    static void stopAllRenders();

private:
    EditPreviewRenderJob (quorvelle_engine::ProjectItem::Ptr, const juce::File& previewFile);

    /** Forwards the render's completion while this job exists. It is listed with the
        render job and taken off its list on the message thread, so that the render
        never calls into a job that the pool has already deleted.
    */
    struct CompletionRelay;

    /** What a job that ended before its render reported leaves behind: the relay still
        listed with the render, the render, and the render's file. It is let go of on the
        message thread, the file only after the render has stopped writing it.
    */
    struct Leftover;

    /** The live jobs and the leftovers, shared by every job. */
    struct Registry;
    static Registry& getRegistry();

    static void finishLeftovers();

    void followRender (quorvelle_engine::EditRenderJob::Ptr);

    quorvelle_engine::ProjectItem::Ptr projectItem;

    juce::CriticalSection renderLock;   // guards renderJob: read on the pool, dropped on the message thread
    quorvelle_engine::EditRenderJob::Ptr renderJob;
    CompletionRelay* relay = nullptr;

    std::unique_ptr<juce::TemporaryFile> tempFile;

    JUCE_DECLARE_NON_COPYABLE (EditPreviewRenderJob)
};
