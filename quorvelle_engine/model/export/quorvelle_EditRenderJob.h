// A render job that renders an edit (or some of its tracks and clips) into a file.
#pragma once

#include "quorvelle_RenderManager.h"
#include "quorvelle_Renderer.h"
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/audio_files/quorvelle_Thumbnail.h>

namespace quorvelle_engine
{

class Edit;
class RenderOptions;

//==============================================================================
/** Renders a parameter block's edit into its destination file on the background job
    manager's pool, through the renderer's block-by-block task.

    The rendering graph is built when the job is made, on the calling (message) thread,
    from the edit as it is then. The file is written beside the destination and moved
    into place only when the whole range was rendered and every write reached it; a
    stopped or failed job leaves the destination as it was (an older file there stays)
    and nothing beside it (it is made as a job that writes beside its destination); a
    stop that comes once the files are in place is too late, and the job reports its
    success. A job that reverses its result into the destination writes that file
    itself, and deletes it when it does not complete; the forward render it turns round,
    beside the destination, goes in every case, a stop that came after it was in place
    included. With separate files per track the job writes one file per track
    (Renderer::getSeparateTrackRenders) and keeps all of them or none. A non-zero
    add-to-project type makes each finished file an item of the edit's project.
*/
class EditRenderJob  : public RenderManager::Job
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<EditRenderJob>;

    /** The running or finished job that writes the parameters' destination file (matched
        by the hash of its path), or a new one. A handed-over edit (ownedEdit) belongs to
        the job that renders it: a new job deletes it when the job goes, and when a job
        already exists the given edit is deleted at once. With no destination file there
        is nothing to render and the result is null.
    */
    static Ptr findOrStartRenderJob (const Renderer::Parameters&, std::unique_ptr<Edit> ownedEdit = {});

    /** The job that renders an edit clip's source edit into the destination: the edit
        of the project item, loaded from its file as an edit that is not the user's,
        renders the tracks the options choose over its whole length with the options'
        format, rate, depth and channels; with reverse the result is written backwards.
        A job that already writes the destination is returned instead. Edit clips of the
        source edit whose render files are missing render first; this job waits for
        them. Null when the item is in no open project. Message thread.
    */
    static Ptr createForEditClip (const AudioFile& destination, std::unique_ptr<RenderOptions>,
                                  ProjectItemID sourceEdit, bool reverse, const juce::String& jobName);

    ~EditRenderJob() override;

    /** The reason of a failure; empty after a successful render. */
    juce::String getErrorMessage() const;

    /** The project items made from the result (normally the rendered file). */
    juce::ReferenceCountedArray<ProjectItem> getItemsCreated() const;

    /** The parameters the job renders with. */
    const Renderer::Parameters& getParameters() const noexcept     { return params; }

    /** The picture of the audio the job has written so far, filled as it renders; null
        for a job that writes no single audio file forwards (a MIDI file, a file per
        track, a result turned round).
    */
    QuorvelleThumbnail* getThumbnail() const noexcept               { return thumbnail.get(); }

protected:
    bool setUpRender() override;
    bool renderNextBlock() override;
    bool completeRender() override;

private:
    EditRenderJob (const Renderer::Parameters&, std::unique_ptr<Edit> ownedEdit);
    EditRenderJob (const Renderer::Parameters&, std::unique_ptr<Edit> ownedEdit, const AudioFile& destination,
                   bool reverse, const juce::String& jobName);

    /** Waits for the renders of the edit's own edit clips before the graph is built. */
    struct NestedRenders;

    std::unique_ptr<Edit> ownedEdit;   // destroyed after the task, which uses its objects
    std::unique_ptr<NestedRenders> nestedRenders;
    std::atomic<bool> graphReady { false };
    const bool reverseResult = false;

    void buildGraph();
    Renderer::Parameters params;
    std::unique_ptr<QuorvelleThumbnail> thumbnail;   // destroyed after the task, which writes into it
    std::unique_ptr<Renderer::RenderTaskList> task;
    Project::Ptr project;
    juce::String errorMessage;
    juce::ReferenceCountedArray<ProjectItem> itemsCreated;

    JUCE_DECLARE_NON_COPYABLE (EditRenderJob)
};

} // namespace quorvelle_engine

namespace juce
{
    /** The last reference to an edit render job hands it to the render manager. */
    template <>
    struct ContainerDeletePolicy<quorvelle_engine::EditRenderJob>
    {
        static void destroy (quorvelle_engine::EditRenderJob* job);
    };
}
