// The clip effect that renders a clip's audio through a plug-in, loading the plug-in only while it is needed.
#pragma once

#include <quorvelle_engine/model/clips/quorvelle_ClipEffectRenderJobs.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

namespace quorvelle_engine
{

//==============================================================================
/** Keeps a plug-in loaded (its "process" flag on) while anyone holds a count, and
    unloaded otherwise. Render jobs share one count, given up by a check every 30 s once
    all of them have reached the end. Loading and unloading happen on the message
    thread; a caller on another thread waits for them.
*/
class FilterUnloadInhibitor  : private juce::Timer
{
public:
    FilterUnloadInhibitor (AudioFilter::Ptr, std::function<void()> onLoadChange);
    ~FilterUnloadInhibitor() override;

    void holdLoaded();
    void releaseLoaded();

    /** Keeps the plug-in loaded until the job's progress has reached 1. */
    void keepLoadedForJob (ClipEffect::ClipEffectRenderJob::Ptr);

    int getHoldCount() const noexcept                   { return holdCount; }
    int getNumPendingJobs() const noexcept              { return pendingJobs.size(); }

    /** The 30-second check of the pending jobs (also called by tests). */
    void timerCallback() override;

    static constexpr int jobCheckIntervalMs = 30000;

private:
    int holdCount = 0;
    AudioFilter::Ptr plugin;
    juce::ReferenceCountedArray<ClipEffect::ClipEffectRenderJob> pendingJobs;
    std::function<void()> onLoadChange;

    void load();
    void unload();

    JUCE_DECLARE_NON_COPYABLE (FilterUnloadInhibitor)
};

//==============================================================================
/** The "filter" clip effect: renders the audio that reaches it through the plug-in of
    its EFFECT state's FILTER child. The plug-in starts unloaded; its hash is stored in
    the effect's "hash" so that the result's name is known without loading it. Only an
    automation change of one of its parameters (heard while it is loaded) invalidates
    the render; other changes of the EFFECT state do not.
*/
class FilterEffect  : public ClipEffect,
                      public AutomatableParameter::Listener,
                      private juce::Timer
{
public:
    FilterEffect (const juce::ValueTree&, ClipEffects&);
    ~FilterEffect() override;

    void valueTreeChanged() override                    {}
    void curveHasChanged() override;

    ClipEffectRenderJob::Ptr createRenderJob (const AudioFile& source, double sourceLength) override;
    juce::int64 getOwnHash() override;
    void writeStateToTree() override;
    bool hasPropertyPanel() const override              { return true; }
    void showProperties (SelectionManager&) override;

    AudioFilter* getFilter() const noexcept             { return plugin.get(); }
    FilterUnloadInhibitor* getUnloadInhibitor() const noexcept  { return unloadInhibitor.get(); }

    static constexpr int renderBlockSize = 512;
    static constexpr double prerollSeconds = 1.0;

    juce::CachedValue<int> currentCurve;
    juce::CachedValue<juce::int64> hash;

    /** Releases the render hold once no mouse button is held (also called by tests). */
    void timerCallback() override;

private:
    AudioFilter::Ptr plugin;
    std::unique_ptr<ClipEffects::RenderHold> renderHold;
    std::unique_ptr<FilterUnloadInhibitor> unloadInhibitor;

    void updateParameterListeners();

    JUCE_DECLARE_NON_COPYABLE (FilterEffect)
};

} // namespace quorvelle_engine
