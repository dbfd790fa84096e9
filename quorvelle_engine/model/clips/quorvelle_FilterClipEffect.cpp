// The plug-in clip effect and the counting that keeps its plug-in loaded only while needed.
#include "quorvelle_FilterClipEffect.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_MessageThreadCallback.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

//==============================================================================
FilterUnloadInhibitor::FilterUnloadInhibitor (AudioFilter::Ptr p, std::function<void()> callback)
    : plugin (std::move (p)), onLoadChange (std::move (callback))
{
}

// The timer goes first so that no job check can release a hold during destruction. Whatever the
// count, one unload is enough. It still calls onLoadChange, so the callback's owner must be alive
// here.
FilterUnloadInhibitor::~FilterUnloadInhibitor()
{
    stopTimer();

    if (holdCount > 0)
        callBlocking ([this] { unload(); });

    pendingJobs.clear();
    plugin = nullptr;
}

// Holds nest: only the first one loads the plug-in, and each needs its own releaseLoaded.
void FilterUnloadInhibitor::holdLoaded()
{
    if (holdCount++ == 0)
        callBlocking ([this] { load(); });
}

void FilterUnloadInhibitor::releaseLoaded()
{
    jassert (holdCount > 0);

    if (--holdCount == 0)
        callBlocking ([this] { unload(); });
}

void FilterUnloadInhibitor::load()
{
    if (plugin != nullptr && ! plugin->process.get())
        plugin->process = true;

    if (onLoadChange != nullptr)
        onLoadChange();
}

// The callback comes after process is switched off, so a listener that reads process sees the
// plug-in as unloaded.
void FilterUnloadInhibitor::unload()
{
    if (plugin != nullptr && plugin->process.get())
    {
        // Unloading lets the plug-in's instance go: what was changed in it while it was
        // loaded (in its editor, say) is kept in its tree first. An undo that removes the
        // effect takes no new undoable changes, and its tree goes anyway.
        if (! plugin->getEdit().getUndoManager().isPerformingUndoRedo())
            plugin->flushPluginStateToValueTree();
        plugin->process = false;
    }

    if (onLoadChange != nullptr)
        onLoadChange();
}

// A running timer means that the jobs' shared count is already taken, so the check must come
// before startTimer. A job added meanwhile joins the list without another hold.
void FilterUnloadInhibitor::keepLoadedForJob (ClipEffect::ClipEffectRenderJob::Ptr job)
{
    // One count stands for all the pending jobs together.
    if (! isTimerRunning())
        holdLoaded();

    pendingJobs.add (job);
    startTimer (jobCheckIntervalMs);
}

// Walks backwards so that removing a job doesn't shift those still to be checked. The first
// unfinished job ends the pass: with A done, B running and C done, C is removed and A waits for a
// later tick.
void FilterUnloadInhibitor::timerCallback()
{
    for (int i = pendingJobs.size(); --i >= 0;)
    {
        if (pendingJobs.getUnchecked (i)->progress.load() < 1.0f)
            return;

        pendingJobs.remove (i);
    }

    // With the timer stopped before the release, the next job takes a fresh hold.
    stopTimer();
    releaseLoaded();
}

//==============================================================================
FilterEffect::FilterEffect (const juce::ValueTree& v, ClipEffects& list)
    : ClipEffect (v, list)
{
    // The curve choice can be undone; the hash is derived from the effect's state, so it is stored
    // without an undo step.
    currentCurve.referTo (state, ModelIds::currentCurve, &edit.getUndoManager(), 0);
    hash.referTo (state, ModelIds::hash, nullptr, 0);

    auto filterState = state.getChildWithName (ModelIds::FILTER);

    // Without a FILTER child both plugin and unloadInhibitor stay null, which the other methods
    // have to allow for.
    if (! filterState.isValid())
        return;

    // A reopened effect starts with its plug-in unloaded.
    filterState.setProperty (ModelIds::process, false, nullptr);

    callBlocking ([this, filterState]
    {
        if (auto* cache = edit.getFilterCache())
            plugin = cache->getOrCreateFilterForState (filterState);
    });

    if (plugin != nullptr)
    {
        // From here on, loads and unloads through the inhibitor bring the parameter listeners up
        // to date by this callback.
        unloadInhibitor = std::make_unique<FilterUnloadInhibitor> (plugin, [this] { updateParameterListeners(); });

        if (plugin->process.get())
            updateParameterListeners();
    }
}

FilterEffect::~FilterEffect()
{
    stopTimer();
    // Destroying the inhibitor may unload the plug-in and call updateParameterListeners, so it has
    // to happen while plugin and this object are still intact.
    unloadInhibitor.reset();

    if (plugin != nullptr)
        for (auto* p : plugin->getAutomatableParameters())
            p->removeListener (this);

    renderHold.reset();
    plugin = nullptr;
}

void FilterEffect::updateParameterListeners()
{
    if (plugin == nullptr)
        return;

    const bool loaded = plugin->process.get();

    for (auto* p : plugin->getAutomatableParameters())
    {
        if (loaded)
            p->addListener (this);
        else
            p->removeListener (this);
    }
}

// Each change restarts the 250 ms wait while one RenderHold spans them all: changes at 0, 100 and
// 200 ms let it go at about 450 ms.
void FilterEffect::curveHasChanged()
{
    ClipEffect::valueTreeChanged();

    if (renderHold == nullptr)
        renderHold = std::make_unique<ClipEffects::RenderHold> (clipEffects);

    startTimer (250);
}

void FilterEffect::timerCallback()
{
    // The timer keeps running during a drag, so the hold stays until a tick finds the mouse
    // buttons up.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return;

    renderHold.reset();
    stopTimer();
}

// The plug-in is held while the node is built, and the job gets its hold before this one is
// released. The count goes 1, 2, 1, so the plug-in isn't unloaded in between.
ClipEffect::ClipEffectRenderJob::Ptr FilterEffect::createRenderJob (const AudioFile& source, double sourceLength)
{
    CRASH_TRACER;

    if (unloadInhibitor != nullptr)
        unloadInhibitor->holdLoaded();

    const auto destination = getResultFile();
    auto* node = createSourceNode (source, sourceLength);

    if (plugin != nullptr)
    {
        // holdLoaded loads only on the first hold; this covers a plug-in switched off while other
        // holds exist.
        if (! plugin->process.get())
            plugin->process = true;

        // Without a plug-in the job renders the source node alone.
        node = plugin->createAudioNode (node, false);
    }

    ClipEffectRenderJob::Ptr job (new AudioNodeRenderJob (node, source, destination, renderBlockSize, prerollSeconds));

    if (unloadInhibitor != nullptr)
    {
        unloadInhibitor->keepLoadedForJob (job);
        unloadInhibitor->releaseLoaded();
    }

    return job;
}

// The hash is worked out afresh while the plug-in is loaded, as its state may be changing, or when
// none is stored, which 0 stands for.
juce::int64 FilterEffect::getOwnHash()
{
    if (plugin == nullptr)
        return hash.get();

    // A stored hash names the result without loading an unloaded plug-in.
    if (plugin->process.get() || hash.get() == 0)
    {
        // The inhibitor is created together with the plug-in, so it needs no null check here. The
        // hold loads an unloaded plug-in just for the hashing.
        unloadInhibitor->holdLoaded();
        const auto h = ClipEffects::hashFilter (state, *plugin);

        if (h != hash.get())
            hash = h;

        unloadInhibitor->releaseLoaded();
    }

    return hash.get();
}

void FilterEffect::writeStateToTree()
{
    if (plugin != nullptr)
        plugin->flushPluginStateToValueTree();
}

void FilterEffect::showProperties (SelectionManager& sm)
{
    if (plugin == nullptr)
        return;

    sm.select (plugin.get(), false);

    if (auto* vst = dynamic_cast<VSTPlugin*> (plugin.get()))
        vst->windowState.openedByUser();
}

} // namespace quorvelle_engine
