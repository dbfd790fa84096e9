/*
 * Keeps a clip's chain of effects in step with its ValueTree and decides when rendered files are
 * out of date. Children of the tree become effect objects through ClipEffect::create, and an
 * effect's hash covers the chain up to itself and names its result file. An edit stops the running
 * render at once, while caches are dropped later by the list's timer, which waits as long as a
 * RenderHold exists. ClipPropertyWatcher does the same for changes to the clip itself, whose range
 * and speed are cached in the render time info.
 */
#include "quorvelle_ClipEffects.h"
#include "quorvelle_ClipEffectTypes.h"
#include "quorvelle_WarpTimeRendering.h"
#include "quorvelle_FilterClipEffect.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableEditElement.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_WaveAudioNode.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

namespace
{
    /** The 101-multiplier hash of a text's code points, wrapping at 64 bits. */
    juce::uint64 hashText101 (const juce::String& text) noexcept
    {
        // Unsigned arithmetic makes the wrap-around well defined. The text "ab" gives 97 * 101 +
        // 98 = 9895.
        juce::uint64 t = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            t = t * 101u + (juce::uint64) p.getAndAdvance();

        return t;
    }

    struct EffectTypeEntry
    {
        ClipEffectKind kind;
        const char* typeText;
        const char* label;
    };

    // Parsing, stored text, labels and the check on insertion all read this table. A new kind
    // needs a row here and a case in ClipEffect::create.
    constexpr EffectTypeEntry effectTypes[] =
    {
        { volume,        "volume",        "Volume" },
        { fadeInOut,     "fadeInOut",     "Fade In/Out" },
        { tapeStartStop, "tapeStartStop", "Tape Stop/Start" },
        { stepVolume,    "stepVolume",    "Step Volume" },
        { pitchShift,    "pitchShift",    "Pitch Shift" },
        { warpTime,      "warpTime",      "Warp Time" },
        { normalise,     "normalise",     "Normalise" },
        { makeMono,      "makeMono",      "Mono" },
        { reverse,       "reverse",       "Reverse" },
        { invert,        "invert",        "Phase Invert" },
        { filter,        "filter",        "Plugin" }
    };

    const EffectTypeEntry* findEntry (ClipEffectKind k) noexcept
    {
        for (auto& e : effectTypes)
            if (e.kind == k)
                return &e;

        return nullptr;
    }
}

// The type's hash is multiplied by the tree's place among its siblings, so moving a tree changes
// the result. A tree without a parent has index -1, which makes that factor 0.
juce::int64 hashStateTree (juce::int64 seed, const juce::ValueTree& tree)
{
    auto h = (juce::uint64) seed;
    const auto t = hashText101 (tree.getType().toString());
    const auto parent = tree.getParent();
    const juce::int64 index = parent.isValid() ? parent.indexOf (tree) : -1;
    h ^= t * (juce::uint64) (index + 1);

    // Values are joined by XOR, so the order in which the properties are stored has no influence.
    for (int i = tree.getNumProperties(); --i >= 0;)
        h ^= hashText101 (tree.getProperty (tree.getPropertyName (i)).toString());

    // The running hash is handed down as the seed, so the child's result already contains what was
    // gathered so far.
    for (int i = tree.getNumChildren(); --i >= 0;)
        h = (juce::uint64) hashStateTree ((juce::int64) h, tree.getChild (i));

    return (juce::int64) h;
}

//==============================================================================
ClipEffectRenderTimeInfo::ClipEffectRenderTimeInfo (ClipEffects& list)
{
    auto& clip = list.clip;
    speedRatio = clip.getSpeedRatio();

    // With auto-tempo the ratio follows from the tempos: an edit at 120 bpm and a source at 100
    // bpm give 1.2.
    if (clip.autoTempo.get())
    {
        const double sourceBpm = clip.getLoopInfoBeatsPerSecond (AudioFile (clip.getOriginalFile()).getInfo()) * 60.0;
        auto& ts = clip.edit.getTempoSequence();
        TempoSetting* setting = ts.getNumTempos() > 0 ? ts.getTempo (0) : nullptr;

        // Keeps the last listed tempo that starts no later than the clip; if there is none, the
        // first tempo stands. The one ratio applies to the whole clip.
        for (int i = 0; i < ts.getNumTempos(); ++i)
            if (ts.getTempo (i)->getStartTime() <= clip.getStartTime())
                setting = ts.getTempo (i);

        // With no tempo setting or no source tempo, the clip's own speed ratio stays in force.
        if (setting != nullptr && sourceBpm > 0.0)
            speedRatio = setting->getBpm() / sourceBpm;
    }

    // A looping clip uses its loop as the range. Otherwise the range is the whole source at the
    // current speed: 6 s of source at 1.5 last 4 s, and a ratio of 0 gives an empty range.
    const bool looping = clip.isLooping();
    start = looping ? clip.getLoopStart() : 0.0;
    const double length = looping ? clip.getLoopLength()
                                  : (speedRatio > 0.0 ? clip.getSourceLength() / speedRatio : 0.0);
    end = std::max (start + length, start);
}

//==============================================================================
ClipEffect::ClipEffect (const juce::ValueTree& v, ClipEffects& list)
    : edit (list.clip.edit), state (v), clipEffects (list)
{
    // The ValueTree is a shared handle, so edits made through other handles on the same tree
    // arrive here too.
    state.addListener (this);
}

ClipEffect::~ClipEffect()
{
    state.removeListener (this);
}

AudioClipBase& ClipEffect::getClip() const noexcept     { return clipEffects.clip; }

// The render is stopped straight away, but the hash and file names are dropped in
// ClipEffects::timerCallback, so a burst of edits can be handled in one go.
void ClipEffect::valueTreeChanged()
{
    clipEffects.cancelClipRender();
    clipEffects.restartTimer();
}

juce::int64 ClipEffect::getOwnHash()
{
    return hashStateTree (0, state);
}

// Covers the clip's ID and the effects from the first up to this one. Editing the second of three
// effects therefore renames the second and third results and leaves the first usable.
juce::int64 ClipEffect::getHash()
{
    const auto& parent = clipEffects.state;
    const int n = parent.indexOf (state);
    auto h = (juce::uint64) (juce::int64) n ^ (juce::uint64) getClip().itemID.getRawID();

    for (int i = 0; i <= n; ++i)
    {
        const auto child = parent.getChild (i);

        // Effects are matched by state, not by index, because a child of unknown type has no
        // effect in the chain. Such a child adds nothing but still takes up a position.
        for (auto* e : clipEffects.getEffects())
            if (e->state == child)
            {
                // The factor ties an effect's hash to its place, so swapping two effects changes
                // the result.
                h ^= (juce::uint64) e->getOwnHash() * (juce::uint64) (i + 1);
                break;
            }
    }

    return (juce::int64) h;
}

AudioFile ClipEffect::getResultFile()
{
    // The file is fixed at the first request and kept until clearResultFile, so later calls return
    // the same file even if the state has changed meanwhile.
    if (destinationFile.hash != 0)
        return destinationFile;

    const auto folder = edit.getTempDirectory (true);
    // With the hash in the name, a changed chain gets a new file, while returning to earlier
    // settings leads back to the earlier name.
    destinationFile = AudioFile (folder.getChildFile ("clip_" + getClip().itemID.toFileNameForm() + "_"
                                                      + juce::String::toHexString (getHash()) + ".wav"));
    return destinationFile;
}

void ClipEffect::clearResultFile()
{
    destinationFile = {};
}

const ClipEffectRenderTimeInfo& ClipEffect::getRenderTimeInfo() const
{
    return clipEffects.getRenderTimeInfo();
}

// The first node of the plug-in, fade and step chains. A negative length is taken as 0, giving an
// empty range.
AudioNode* ClipEffect::createSourceNode (const AudioFile& source, double sourceLength)
{
    return new WaveAudioNode (source, { 0.0, std::max (0.0, sourceLength) }, 0.0, {}, 1.0,
                              nullptr, nullptr, nullptr, true, true);
}

//==============================================================================
ClipEffectKind ClipEffect::parseEffectType (const juce::var& v)
{
    // The text has to match the table exactly, including case. A value that isn't a string counts
    // as none.
    if (v.isString())
    {
        const auto text = v.toString();

        for (auto& e : effectTypes)
            if (text == e.typeText)
                return e.kind;
    }

    return none;
}

juce::var ClipEffect::effectTypeText (ClipEffectKind k)
{
    if (auto* e = findEntry (k))
        return juce::String (e->typeText);

    return {};
}

juce::String ClipEffect::getEffectTypeLabel (ClipEffectKind k)
{
    if (auto* e = findEntry (k))
        return TRANS (e->label);

    return "<" + TRANS ("None") + ">";
}

void ClipEffect::fillEffectTypeMenu (juce::PopupMenu& m)
{
    struct Section { const char* header; ClipEffectKind kinds[3]; };

    // The array holds three kinds per section, so none fills the spare place and is skipped below.
    static constexpr Section sections[] =
    {
        { "Volume",     { volume, fadeInOut, stepVolume } },
        { "Time/Pitch", { pitchShift, tapeStartStop, warpTime } },
        { "Effects",    { filter, reverse, none } },
        { "Mastering",  { normalise, makeMono, invert } }
    };

    for (auto& s : sections)
    {
        m.addSectionHeader (TRANS (s.header));

        // The item ID is the kind's number, so the menu's result can be cast back to a kind.
        for (auto k : s.kinds)
            if (k != none)
                m.addItem ((int) k, getEffectTypeLabel (k), true, false);
    }
}

void ClipEffect::insertNewEffectState (Edit& e, juce::ValueTree effects, ClipEffectKind kind, int insertIndex)
{
    if (! effects.isValid() || findEntry (kind) == nullptr)
        return;

    auto* um = &e.getUndoManager();

    // An index outside the list becomes -1, which addChild takes as the end.
    if (insertIndex < 0 || insertIndex > effects.getNumChildren())
        insertIndex = -1;

    // The new tree is filled in without the undo manager while it is still detached, so adding the
    // effect is a single undoable change at the end.
    juce::ValueTree v (ModelIds::EFFECT);
    v.setProperty (ModelIds::type, effectTypeText (kind), nullptr);

    if (kind == filter)
    {
        // A plug-in effect carries the state of the plug-in the user picks for it; the
        // plug-in stays unloaded until the effect renders.
        auto plugin = showPluginSelectionPopup (clipPluginChooserMode, e);

        if (plugin == nullptr)
        {
            // The user opened an empty list to add a plug-in and thought better of it.
            if (effects.getNumChildren() == 0)
            {
                // The parent is fetched first, because the effects tree no longer has one after
                // removeChild. Both removals can be undone.
                auto clipState = effects.getParent();
                clipState.removeChild (effects, um);
                clipState.removeProperty (ModelIds::effectsVisible, um);
            }

            return;
        }

        // Processing is switched off before the flush, so that the state stored in the effect is
        // taken afterwards.
        if (plugin->process.get())
            plugin->process = false;

        plugin->flushPluginStateToValueTree();
        v.appendChild (plugin->state, nullptr);
    }

    effects.addChild (v, insertIndex, um);
}

std::unique_ptr<ClipEffect> ClipEffect::create (const juce::ValueTree& v, ClipEffects& list)
{
    switch (parseEffectType (v.getProperty (ModelIds::type)))
    {
        case volume:        return std::make_unique<VolumeEffect> (v, list);
        // Both types share a class, which looks at the stored type again when it renders.
        case fadeInOut:
        case tapeStartStop: return std::make_unique<FadeInOutEffect> (v, list);
        case stepVolume:    return std::make_unique<StepVolumeEffect> (v, list);
        case pitchShift:    return std::make_unique<PitchShiftEffect> (v, list);
        case normalise:     return std::make_unique<NormaliseEffect> (v, list);
        case makeMono:      return std::make_unique<MakeMonoEffect> (v, list);
        case reverse:       return std::make_unique<ReverseEffect> (v, list);
        case invert:        return std::make_unique<InvertEffect> (v, list);
        case warpTime:      return std::make_unique<WarpTimeEffect> (v, list);
        case filter:        return std::make_unique<FilterEffect> (v, list);
        case none:
        default:            break;
    }

    // The effect stays in the tree, keeping its place, but takes no part in the chain.
    writeErrorLine ("Clip effect of unknown type \"" + v.getProperty (ModelIds::type).toString()
                      + "\" left out of the chain of clip \"" + list.clip.getName() + "\"");
    return {};
}

//==============================================================================
ClipEffects::ClipEffects (const juce::ValueTree& v, AudioClipBase& c)
    : ValueTreeObjectList<ClipEffect> (v), clip (c), state (v)
{
    // Filling the list relies on the overrides of this class, which can't be reached from the base
    // constructor. The clip reference is already set by then, as the effects need it.
    populateObjects();
    clipPropertyWatcher = std::make_unique<ClipPropertyWatcher> (*this, clip.state);
}

ClipEffects::~ClipEffects()
{
    // The timer and the watcher go first, so neither can act on effects being deleted. The effects
    // are released here because destroyObject can't be reached from the base destructor.
    stopTimer();
    clipPropertyWatcher.reset();
    releaseAllObjects();
}

void ClipEffects::callListeners (const std::function<void (Listener&)>& f)
{
    // Counting down lets a listener remove itself during the call without another being skipped.
    for (int i = listeners.size(); --i >= 0;)
        if (auto* l = listeners[i])
            f (*l);
}

juce::int64 ClipEffects::getHash()
{
    // -1 stands for a hash not yet worked out and is also the answer for an empty chain.
    if (cachedHash != -1)
        return cachedHash;

    if (objectArray.isEmpty())
        return -1;

    // The last effect's hash takes in those before it, so it stands for the whole chain.
    cachedHash = objectArray.getLast()->getHash();
    return cachedHash;
}

// Built on first use and dropped by ClipPropertyWatcher when the clip's range or speed changes.
// The reference must not be kept across such a change.
const ClipEffectRenderTimeInfo& ClipEffects::getRenderTimeInfo()
{
    if (renderTimeInfo == nullptr)
        renderTimeInfo = std::make_unique<ClipEffectRenderTimeInfo> (*this);

    return *renderTimeInfo;
}

void ClipEffects::clearResultFiles()
{
    for (auto* e : objectArray)
    {
        // The file goes first, so that an effect asking for its result in inputChanged gets a
        // newly derived name.
        e->clearResultFile();
        e->inputChanged();
    }
}

void ClipEffects::invalidateCachedFiles()
{
    cachedHash = -1;
    clearResultFiles();
}

void ClipEffects::cancelClipRender()
{
    clip.stopRenderJob();
}

juce::int64 ClipEffects::hashFilter (const juce::ValueTree& effectState, const AutomatableEditElement& element)
{
    const auto parent = effectState.getParent();
    const int index = parent.isValid() ? parent.indexOf (effectState) : -1;
    // The product is taken in 32 unsigned bits and then widened as a signed number. The first
    // effect starts from 6356, the second from 12712 and a detached state from 0.
    auto h = (juce::int64) (juce::int32) ((juce::uint32) (index + 1) * 6356u);

    const auto& params = element.getAutomatableParameters();

    for (int i = params.size(); --i >= 0;)
    {
        auto* p = params.getObjectPointerUnchecked (i);
        const auto& curve = p->getCurve();

        // A parameter without curve points counts by its current value, 0.5 giving 317. With
        // points, the curve counts instead, since the current value moves during playback.
        if (curve.getNumPoints() == 0)
        {
            h ^= (juce::int64) (p->getCurrentValue() * 635.0f);
        }
        else
        {
            for (int j = 0; j < curve.getNumPoints(); ++j)
                h ^= (juce::int64) (curve.getPointTime (j) * 63542.0)
                   ^ (juce::int64) (curve.getPointValue (j) * 72634.0f)
                   ^ (juce::int64) (curve.getPointCurve (j) * 82635.0f);
        }
    }

    return h;
}

bool ClipEffects::isSuitableChild (const juce::ValueTree& v) const
{
    return v.hasType (ModelIds::EFFECT);
}

ClipEffect* ClipEffects::createNewObject (const juce::ValueTree& v)
{
    auto e = ClipEffect::create (v, *this);
    // Listeners hear of the effect before release hands its ownership to the list.
    callListeners ([&] (Listener& l) { l.effectAdded (e.get()); });
    return e.release();
}

void ClipEffects::destroyObject (ClipEffect* e)
{
    // Sent before the delete, so listeners can still use the effect during the call.
    callListeners ([e] (Listener& l) { l.effectRemoved (e); });
    delete e;
}

void ClipEffects::objectWasAdded (ClipEffect*)     { invalidateCachedFiles(); }
void ClipEffects::objectWasRemoved (ClipEffect*)   { invalidateCachedFiles(); }

void ClipEffects::objectsWereReordered()
{
    // An effect's position is part of its hash, so a new order makes the cached hash and file
    // names stale.
    invalidateCachedFiles();
    cancelClipRender();
    restartTimer();
    callListeners ([] (Listener& l) { l.effectsReordered(); });
}

void ClipEffects::timerCallback()
{
    // Returning without stopping the timer makes it try again at the next interval, until the last
    // hold is gone.
    if (renderHoldCount > 0)
        return;

    // The caches are cleared before the listeners are told, so a listener asking for the hash gets
    // a new one.
    invalidateCachedFiles();
    callListeners ([] (Listener& l) { l.effectChainChanged(); });
    stopTimer();
}

//==============================================================================
ClipEffects::RenderHold::RenderHold (ClipEffects& l)  : list (&l)
{
    // Holds are counted, so several effects can delay the chain at the same time.
    ++l.renderHoldCount;
}

ClipEffects::RenderHold::~RenderHold()
{
    // The check covers a hold that outlives its list.
    if (auto* l = list.get())
        --l->renderHoldCount;
}

//==============================================================================
ClipEffects::ClipPropertyWatcher::ClipPropertyWatcher (ClipEffects& o, const juce::ValueTree& v)
    : owner (o), clipState (v)
{
    clipState.addListener (this);
}

ClipEffects::ClipPropertyWatcher::~ClipPropertyWatcher()
{
    clipState.removeListener (this);
    // An update still queued would otherwise reach a watcher that no longer exists.
    cancelPendingUpdate();
}

void ClipEffects::ClipPropertyWatcher::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    // A ValueTree listener also hears of changes in child trees, the effects among them; only the
    // clip's own properties matter here.
    if (tree != clipState)
        return;

    // Both groups drop the time info and the hash. Moving or trimming the clip stops there, while
    // a change of speed, loop or auto-tempo also clears the result files.
    const bool timing = id == ModelIds::start || id == ModelIds::length || id == ModelIds::offset;
    const bool stretch = id == ModelIds::speed || id == ModelIds::loopStart || id == ModelIds::loopLength
                          || id == ModelIds::loopStartBeats || id == ModelIds::loopLengthBeats
                          || id == ModelIds::autoTempo;

    if (! (timing || stretch))
        return;

    owner.renderTimeInfo.reset();
    owner.cachedHash = -1;

    if (stretch)
        triggerAsyncUpdate();
}

void ClipEffects::ClipPropertyWatcher::handleAsyncUpdate()
{
    // The hash is reset again because it may have been asked for between the property change and
    // this call.
    owner.cachedHash = -1;
    owner.clearResultFiles();
}

} // namespace quorvelle_engine
