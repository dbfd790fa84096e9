// Renders of warped audio: a warped wave clip's playback file, and the warp-time clip effect.
#pragma once

#include <quorvelle_engine/model/clips/quorvelle_ClipEffectRenderJobs.h>
#include <quorvelle_engine/model/clips/quorvelle_WarpTimeManager.h>

namespace quorvelle_engine
{

/** The stretch mode a warp renders with: the clip's, with "disabled" and Melodyne
    replaced by the professional mode.
*/
TimeStretcher::Mode getWarpRenderMode (const AudioClipBase&);

//==============================================================================
/** The whole-clip render of a warped wave clip: the source stretched between its warp
    markers, from warp time 0 to the warp end marker. The segments are made from the
    markers when the job is made, on the message thread.

    A warp that fails (or is stopped) is a failed job, so that no render file is left and
    the clip does not take unwarped audio for its warped render.
*/
class WarpTimeRenderJob  : public RenderManager::Job
{
public:
    WarpTimeRenderJob (const AudioFile& destination, const AudioFile& source,
                       std::unique_ptr<AudioClipBase::LoopRenderInfo>, const juce::String& name);

    /** The job for a clip and its render file. */
    static RenderManager::Job::Ptr create (AudioClipBase&, const AudioFile& destination);

protected:
    bool setUpRender() override                     { return true; }
    bool renderNextBlock() override;
    bool completeRender() override                  { return succeeded; }

private:
    const AudioFile source;
    const std::unique_ptr<AudioClipBase::LoopRenderInfo> loopRenderInfo;
    bool succeeded = false;
};

//==============================================================================
/** The "warpTime" clip effect: its own warp markers, in the EFFECT tree's WARPTIME
    child, bend the audio that reaches it (the clip's unprocessed file for the first
    effect, else the result of the effect before it).
*/
class WarpTimeEffect  : public ClipEffect
{
public:
    WarpTimeEffect (const juce::ValueTree&, ClipEffects&);
    ~WarpTimeEffect() override;

    /** Points the markers at the audio that now reaches the effect; markers that exist
        stay as they are.
    */
    void inputChanged() override;

    ClipEffectRenderJob::Ptr createRenderJob (const AudioFile& source, double sourceLength) override;

    /** The exclusive or of the bit patterns of every marker's two times and of the warp
        end.
    */
    juce::int64 getOwnHash() override;

    /** Called by the load-finished callback: the first inputChanged. */
    void editFinishedLoading();

    WarpTimeManager& getWarpTimeManager() const noexcept    { return *warpManager; }

private:
    WarpTimeManager::Ptr warpManager;
    std::unique_ptr<juce::Timer> loadFinishedCallback;

    JUCE_DECLARE_NON_COPYABLE (WarpTimeEffect)
};

/** Renders the effect's source through its warp segments. A failed render is a failed
    step, so the chain reports it instead of passing the unwarped audio on.
*/
class WarpTimeEffectRenderJob  : public BlockBasedRenderJob
{
public:
    WarpTimeEffectRenderJob (const AudioFile& destination, const AudioFile& source, double sourceLength,
                             const AudioClipBase&, const WarpTimeManager&);

    bool renderNextBlock() override;
    bool completeRender() override;

protected:
    const juce::AudioBuffer<float>& processBlock (juce::AudioBuffer<float>& block, int) override   { return block; }

private:
    AudioClipBase::LoopRenderInfo loopRenderInfo;
    const WarpTimeManager::Snapshot markers;
    bool succeeded = false;
};

} // namespace quorvelle_engine
