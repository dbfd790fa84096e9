// The editors of an audio clip's effect chain laid over its strip.

#include "ClipEffectsEditor.h"
#include "StripWindow.h"
#include "TrackComponentHolder.h"
#include "WarpTimeEditor.h"
#include "trackitems/StripComponent.h"
#include "trackitems/WarningComponent.h"
#include "trackitems/AudioStripFadeDragger.h"
#include "../ColourScheme.h"
#include "../QuorvelleLookAndFeel.h"
#include "../PredefinedGraphics.h"
#include "../../misc/Mods.h"
#include "../../misc/UIInteraction.h"
#include "../widgets/MenuHelpers.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_FilterClipEffect.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_AudioFadeCurve.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

using namespace quorvelle_engine;

namespace
{
    /** The selection manager of the nearest ancestor that has one, else the strip's. */
    SelectionManager* findSelectionManager (juce::Component& c)
    {
        // An ancestor of the right type that answers null does not end the search; the next one up
        // is tried.
        for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
            if (auto* owner = dynamic_cast<SelectionManager::ComponentWithSelectionManager*> (p))
                if (auto* sm = owner->getSelectionManager())
                    return sm;

        if (auto* strip = c.findParentComponentOfClass<StripComponent>())
            return &strip->getSelectionManager();

        // Reached while the component is not yet inside a strip or window. Callers must handle
        // null: the curve rows cannot be made without a selection manager.
        return nullptr;
    }

    /** The tempo setting in force at the time: the last one starting at or before it,
        else the first.
    */
    TempoSetting* tempoInForceAt (TempoSequence& ts, double t)
    {
        // Relies on the settings being in order of start time. With settings at 0, 10 and 20, a
        // time of 12 finds the one at 10.
        for (int i = ts.getNumTempos(); --i >= 0;)
            if (ts.getTempo (i)->getStartTime() <= t)
                return ts.getTempo (i);

        return ts.getNumTempos() > 0 ? ts.getTempo (0) : nullptr;
    }
}

//==============================================================================
ClipEffectsEditor::ClipEffectsEditor (EditViewState& vs, ClipEffects* list)
    : viewState (vs), clipEffects (list), clip (list->clip)
{
    CRASH_TRACER;
    warning = std::make_unique<WarningComponent> (TRANS("When using multiple tempo changes effect editing will not be aligned with playback."));
    // Starts hidden; setDisplayTime() decides when the warning shows.
    addChildComponent (*warning, -1);
    warning->setAlwaysOnTop (true);

    // Listens to its nested children as well, so mouseEnter() and mouseExit() below also run for
    // the rows and their contents.
    addMouseListener (this, true);
    list->addListener (this);
    clip.addSelectableListener (this);

    // The listener callbacks only trigger these functions, so the work happens later on the
    // message thread, after the change that caused it is complete, and several triggers can share
    // one run.
    asyncCaller.addFunction (rebuildEditorsId, [this] { rebuildEditors(); });
    asyncCaller.addFunction (refreshThumbnailsId, [this]
    {
        for (auto* e : editors)
            if (e != nullptr)
                e->updateThumbnail();
    });
    // A step volume grid depends on the clip's position and the tempo as well as on the row's
    // size. Setting unchanged bounds does not call resized(), so those rows are laid out
    // explicitly.
    asyncCaller.addFunction (relayoutId, [this]
    {
        resized();

        for (auto* e : editors)
            if (e != nullptr && ClipEffect::parseEffectType (e->state.getProperty (ModelIds::type)) == stepVolume)
                e->resized();
    });

    // Not built directly, since the constructor runs before this component has a parent, and
    // creating the rows needs the ancestors to find a selection manager.
    asyncCaller.triggerFunction (rebuildEditorsId);
}

ClipEffectsEditor::~ClipEffectsEditor()
{
    // The chain may be gone before this component, hence the check.
    if (auto* list = clipEffects.get())
        list->removeListener (this);

    clip.removeSelectableListener (this);
    // The queued functions use this object and its rows, so none may run once the teardown has
    // begun.
    asyncCaller.cancelPendingUpdate();
    warning.reset();

    // The rows are deleted here, while the members and the component they belong to still exist.
    for (int i = editors.size(); --i >= 0;)
        editors.remove (i);
}

std::optional<int> ClipEffectsEditor::clipTimeToStripX (double t) const
{
    auto* strip = findParentComponentOfClass<StripComponent>();

    // No answer without a strip or with an empty visible span. Writing the comparison as a
    // negation also catches NaN edges.
    if (strip == nullptr || ! (strip->rightEdgeTime > strip->leftEdgeTime))
        return {};

    // Clip time plus the item's start is edit time, which is then placed within the visible span.
    // For a strip 200 px wide showing 10 to 20 s, an item starting at 12 and t = 3: 200 * (3 + 12
    // - 10) / 10 = 100.
    return juce::roundToInt (strip->getWidth() * (t + strip->itemStart - strip->leftEdgeTime)
                               / (strip->rightEdgeTime - strip->leftEdgeTime));
}

// Takes the visible range in clip time and replaces it with the matching range of the source,
// which the rows use for their waveforms. The clip-time part is kept in clipRange to place the
// rows, the converted one in displayRange. With NaN input or no chain the caller's range is left
// as it was.
void ClipEffectsEditor::setDisplayTime (juce::Range<double>& range)
{
    CRASH_TRACER;

    // Done before any early return, because scrolling can move rows under a resting mouse without
    // a mouse event.
    for (auto* e : editors)
        if (e != nullptr)
            e->updateEditorButtons();

    auto* list = clipEffects.get();

    if (list == nullptr || std::isnan (range.getStart()) || std::isnan (range.getEnd()))
        return;

    const double offset = clip.getOffset();
    const double ratio = list->getRenderTimeInfo().speedRatio;
    const double sourceLength = clip.getSourceLength();

    if (clip.autoTempo.get())
    {
        auto& ts = clip.edit.getTempoSequence();
        const double a = clip.getStartTime();
        const double b = std::max (a + sourceLength - offset, a);
        // Compares the settings themselves, not their tempo: the warning shows when a different
        // setting is in force at the start of the clip than at the end of its remaining source.
        warning->setVisible (tempoInForceAt (ts, a) != tempoInForceAt (ts, b));
    }
    else
    {
        warning->setVisible (false);
    }

    // The length of clip time that has source material behind it. A speed ratio of 0 or less
    // counts as none instead of being divided by.
    const double available = clip.isLooping() ? clip.getLoopLength() - offset
                                              : (ratio > 0.0 ? (sourceLength - offset) / ratio : 0.0);
    const double s = range.getStart();
    // Never before s, so a view lying wholly past the material gives an empty range, not a
    // reversed one.
    const double e = std::max (std::min (available, range.getEnd()), s);
    const double loopStart = clip.isLooping() ? clip.getLoopStart() : 0.0;

    // Unlooped at ratio 1 with offset 1 and source length 11, 10 s are available: a view of 0 to
    // 15 is cut to 0 to 10 and becomes source 1 to 11. Looped from 4 for 3 s with offset 0, a view
    // of 0 to 8 is cut to 0 to 3 and becomes 4 to 7.
    const double newStart = (s + offset + loopStart) * ratio;
    const double newEnd = std::max ((e + offset + loopStart) * ratio, newStart);
    range = juce::Range<double> (newStart, newEnd);

    bool changed = false;

    // Both ranges are compared, as zooming or trimming may change one without the other, and an
    // unchanged view is spared the layout and repaint.
    if (clipRange.getStart() != s || clipRange.getEnd() != e)
    {
        clipRange = juce::Range<double> (s, e);
        changed = true;
    }

    if (displayRange != range)
    {
        displayRange = range;
        changed = true;
    }

    if (changed)
        resized();
}

void ClipEffectsEditor::resized()
{
    CRASH_TRACER;
    // The full width is used until a clip range is known and a strip can map it.
    int x = 0, w = getWidth();

    if (! clipRange.isEmpty())
    {
        const auto x0 = clipTimeToStripX (clipRange.getStart());
        const auto x1 = clipTimeToStripX (clipRange.getEnd());

        if (x0 && x1)
        {
            x = std::min (*x0, *x1);
            w = std::max (0, *x1 - *x0);
        }
    }

    const int n = editors.size();

    if (n > 0)
    {
        // Whole pixels only: three rows in a height of 100 get 33 each, leaving 1 px at the
        // bottom.
        const int rowHeight = getHeight() / n;

        if (getHeight() > 0 && w > 0 && ! displayRange.isEmpty())
        {
            int y = 0, remaining = getHeight();

            for (auto* e : editors)
            {
                // An empty slot counts in the row height but takes no space of its own, so the
                // rows below move up.
                if (e == nullptr)
                    continue;

                e->setVisible (true);
                // Set before the bounds, so the layout that a size change triggers already works
                // with the new range.
                e->setTimeRange (displayRange);
                const int h = std::min (remaining, rowHeight);
                e->setBounds (x, y, w, h);
                y += h;
                remaining -= h;
            }
        }
        else
        {
            // Without room or without any range to show, the rows are hidden rather than given
            // empty bounds.
            for (auto* e : editors)
                if (e != nullptr)
                    e->setVisible (false);
        }
    }

    const int iconSize = std::min (getHeight(), 14);
    warning->setBounds (1, getHeight() - 16 - iconSize, std::min (getWidth(), 14), iconSize);
    repaint();
}

void ClipEffectsEditor::paint (juce::Graphics& g)
{
    if (findParentComponentOfClass<StripComponent>() == nullptr)
        return;

    // Shades the part after the clip's last available material. The rectangle may run past the
    // right edge, where the component's clipping cuts it off.
    if (const auto x = clipTimeToStripX (clipRange.getEnd()))
    {
        const auto contrast = schemeColours.background.getPerceivedBrightness() >= 0.6f ? juce::Colours::black
                                                                                        : juce::Colours::white;
        g.setColour (contrast.withAlpha ((juce::uint8) 0x3f));
        g.fillRect (*x, 0, getWidth(), getHeight());
    }
}

// Makes the row that suits the effect's type. The result is null for an unknown type, for an
// effect object that is not of the expected class, and for a curve type when no selection manager
// is found; rebuildEditors() then skips the effect.
std::unique_ptr<ClipEffectEditor> ClipEffectsEditor::createEditorFor (ClipEffect& e)
{
    switch (ClipEffect::parseEffectType (e.state.getProperty (ModelIds::type)))
    {
        case fadeInOut:
            if (auto* f = dynamic_cast<FadeInOutEffect*> (&e))
                return std::make_unique<FadeInOutEditor> (*f, juce::Colours::white);
            break;

        // Uses the same effect class and editor as the fades; only the curve's colour differs.
        case tapeStartStop:
            if (auto* f = dynamic_cast<FadeInOutEffect*> (&e))
                return std::make_unique<FadeInOutEditor> (*f, juce::Colours::black);
            break;

        // These have nothing to edit in the row, so the base editor with its waveform, label and
        // buttons is enough.
        case normalise:
        case makeMono:
        case reverse:
        case invert:
            return std::make_unique<ClipEffectEditor> (e);

        case stepVolume:
            if (auto* sv = dynamic_cast<StepVolumeEffect*> (&e))
                return std::make_unique<StepVolumeEditor> (*sv);
            break;

        case volume:
            if (auto* v = dynamic_cast<VolumeEffect*> (&e))
                if (auto* sm = findSelectionManager (*this))
                    return std::make_unique<VolumeEditor> (*v, viewState, *sm);
            break;

        case pitchShift:
            if (auto* p = dynamic_cast<PitchShiftEffect*> (&e))
                if (auto* sm = findSelectionManager (*this))
                    return std::make_unique<PitchShiftEditor> (*p, viewState, *sm);
            break;

        case filter:
            if (auto* f = dynamic_cast<FilterEffect*> (&e))
                if (auto* sm = findSelectionManager (*this))
                    return std::make_unique<FilterEditor> (*f, viewState, *sm);
            break;

        case warpTime:
            if (auto* w = dynamic_cast<WarpTimeEffect*> (&e))
                return std::make_unique<WarpTimeEditor> (*w);
            break;

        case none:
        default:
            break;
    }

    return {};
}

// Matches rows to effects by index. A row that already belongs to the effect at its index is kept
// with its state, any other is replaced, and missing ones are added. Without a chain or selection
// manager only the layout is redone.
void ClipEffectsEditor::rebuildEditors()
{
    auto* list = clipEffects.get();

    if (list != nullptr && findSelectionManager (*this) != nullptr)
    {
        const auto& effects = list->getEffects();

        for (int i = 0; i < effects.size(); ++i)
        {
            auto* effect = effects.getUnchecked (i);

            if (effect == nullptr)
                continue;

            // An index past the end gives null here, which leads to a new row being added.
            auto* existing = editors[i];

            if (existing != nullptr && &existing->effect == effect)
            {
                existing->setVisible (true);
                addChildComponent (*existing, -1);
            }
            else if (auto newEditor = createEditorFor (*effect))
            {
                existing = newEditor.get();

                // Replacing deletes the row that stood at this index for another effect, as
                // happens after a reordering.
                if (i < editors.size())
                    editors.set (i, newEditor.release(), true);
                else
                    editors.add (newEditor.release());

                existing->setVisible (true);
                addChildComponent (*existing, -1);
            }
            else
            {
                continue;
            }

            // Each row goes behind the ones before it, so the stacking follows the chain's order
            // with the first effect in front.
            existing->toBack();
        }
    }

    resized();
}

// Hover over this component or a row is passed to the parent in the parent's coordinates, so it
// still notices the mouse although the rows cover it.
void ClipEffectsEditor::mouseEnter (const juce::MouseEvent& e)
{
    if (auto* p = getParentComponent())
        p->mouseEnter (e.getEventRelativeTo (p));
}

void ClipEffectsEditor::mouseExit (const juce::MouseEvent& e)
{
    if (auto* p = getParentComponent())
        p->mouseExit (e.getEventRelativeTo (p));
}

// The clip renders its chain again by itself when the chain settles (its own listener of
// the chain restarts its file timer). A chain that gained or lost an effect is made to
// settle again, so that the clip renders the new chain; a burst of changes renders once.
void ClipEffectsEditor::requestRender()
{
    if (auto* list = clipEffects.get())
        list->restartTimer();
}

void ClipEffectsEditor::effectChainChanged()
{
    asyncCaller.triggerFunction (refreshThumbnailsId);
}

void ClipEffectsEditor::effectAdded (ClipEffect*)
{
    requestRender();
    asyncCaller.triggerFunction (refreshThumbnailsId);
    asyncCaller.triggerFunction (rebuildEditorsId);
}

void ClipEffectsEditor::effectRemoved (ClipEffect* e)
{
    CRASH_TRACER;

    // The row goes immediately, not in the queued rebuild, because it holds a reference to the
    // effect being removed. Removing its slot also moves the later rows down, in step with the
    // chain.
    for (int i = 0; i < editors.size(); ++i)
    {
        if (editors[i] != nullptr && &editors[i]->effect == e)
        {
            editors.remove (i);
            break;
        }
    }

    requestRender();
    asyncCaller.triggerFunction (refreshThumbnailsId);
    asyncCaller.triggerFunction (rebuildEditorsId);
}

void ClipEffectsEditor::effectsReordered()
{
    asyncCaller.triggerFunction (refreshThumbnailsId);
    asyncCaller.triggerFunction (rebuildEditorsId);
}

void ClipEffectsEditor::clipSourceChanged()
{
    asyncCaller.triggerFunction (refreshThumbnailsId);
}

void ClipEffectsEditor::selectableObjectChanged (Selectable*)
{
    // The clip may have moved or changed length, which alters where the rows and the step cells
    // stand.
    asyncCaller.triggerFunction (relayoutId);
}

//==============================================================================
ClipEffectEditor::ClipEffectEditor (ClipEffect& e)
    : effect (e), clip (e.getClip()), state (e.state)
{
    CRASH_TRACER;
    // Both watchers listen to nested children too, so presses and hover on handles, grids or
    // curves inside the row count as well.
    mouseDownWatcher = std::make_unique<MouseDownWatcher> (*this);
    addMouseListener (mouseDownWatcher.get(), true);
    hoverWatcher = std::make_unique<HoverWatcher> ([this] { updateEditorButtons(); });
    addMouseListener (hoverWatcher.get(), true);
    updateThumbnail();
}

ClipEffectEditor::~ClipEffectEditor()
{
    // Asks for the manager without creating it, so that destroying a row during shutdown does not
    // bring a new one to life.
    if (previousThumbnail != nullptr)
        if (auto* m = AudioFileManager::getInstanceWithoutCreating())
            m->releaseFile (previousThumbnail->file);

    // The button column is a child of the window, not of this row, yet refers to the row and
    // reports to its hover watcher. It therefore goes first.
    buttons.reset();
    // The watchers are unregistered before they are destroyed. Destroying the mouse-down watcher
    // also drops a render hold it still has, for a row deleted in mid-press.
    removeMouseListener (mouseDownWatcher.get());
    removeMouseListener (hoverWatcher.get());
    mouseDownWatcher.reset();
    hoverWatcher.reset();
    thumbnail.reset();
    previousThumbnail.reset();
}

void ClipEffectEditor::setTimeRange (juce::Range<double> r)
{
    // setDisplayTime() leads here through every layout, so an unchanged range returns without
    // another layout and repaint.
    if (r == timeRange)
        return;

    timeRange = r;
    resized();
    repaint();
}

// Follows the effect's result file by its hash, where 0 stands for no file. Going from file A to B
// keeps A's thumbnail as the previous one, which paint() shows until B has samples; going from B
// to no file drops both.
void ClipEffectEditor::updateThumbnail()
{
    const auto file = effect.getResultFile();
    const auto oldHash = thumbnail != nullptr ? thumbnail->file.hash : (juce::int64) 0;

    if (file.hash == oldHash)
        return;

    // The old thumbnail has to be moved aside before the next step assigns the new one over it.
    if (file.hash != 0)
        previousThumbnail = std::move (thumbnail);
    else
        previousThumbnail.reset();

    if (file.hash != 0)
        thumbnail = std::make_unique<SmartThumbnail> (file, *this, &clip.edit);
    else
        thumbnail.reset();

    if (thumbnail != nullptr && thumbnail->getNumSamplesFinished() > 0 && previousThumbnail != nullptr)
    {
        if (auto* m = AudioFileManager::getInstanceWithoutCreating())
            m->releaseFile (previousThumbnail->file);

        previousThumbnail.reset();
    }

    thumbnailChanged();
    repaint();
}

void ClipEffectEditor::paint (juce::Graphics& g)
{
    g.setColour (schemeColours.dark);
    g.fillRect (0, 0, getWidth(), std::min (getHeight(), 1));

    auto* lf = dynamic_cast<QuorvelleLookAndFeel*> (&getLookAndFeel());
    g.setColour (lf != nullptr ? lf->getClipWaveformColour (clip.getColour(), true, false)
                               : juce::Colours::white.withAlpha (0.6f));

    if (thumbnail != nullptr)
    {
        auto* shown = thumbnail.get();

        // While the new thumbnail has nothing to show, the previous one is drawn, so the row does
        // not go blank during a render.
        if ((thumbnail->needsToReload() || thumbnail->getNumSamplesFinished() <= 0) && previousThumbnail != nullptr)
            shown = previousThumbnail.get();

        if (shouldDrawThumbnail())
            shown->drawChannels (g, getLocalBounds(), timeRange.getStart(), timeRange.getEnd(), 1.0f);
    }
    else
    {
        g.setFont (14.0f);
        g.drawText ("(" + TRANS("File missing") + ")", getLocalBounds(), juce::Justification::centred, true);
    }
}

juce::String ClipEffectEditor::getLabelText() const
{
    const auto kind = ClipEffect::parseEffectType (state.getProperty (ModelIds::type));
    // The number is the effect's place in the chain counted from 1, read from the state tree so
    // that it follows reordering.
    auto text = juce::String (state.getParent().indexOf (state) + 1) + ". " + ClipEffect::getEffectTypeLabel (kind);

    if (kind == filter)
        if (auto* f = dynamic_cast<FilterEffect*> (&effect))
            if (auto* plugin = f->getFilter())
                text << ": " << plugin->getName();

    return text;
}

// Places the label in the bottom right corner, 2 px from the edge. A row of 300 x 40 with text 80
// wide gives x 206, y 25, width 92, height 15. A row narrower than the label gives it the whole
// width from x 0, and one under 20 px high gets no label.
juce::Rectangle<int> ClipEffectEditor::getLabelBox (int rowWidth, int rowHeight, int textWidth)
{
    if (rowHeight < 20)
        return {};

    const int w = std::min (textWidth + 12, rowWidth);
    const int h = std::min (rowHeight, 15);
    const int x = std::max (0, rowWidth - 2 - w);
    return { x, std::max (0, rowHeight - h), w, h };
}

void ClipEffectEditor::paintOverChildren (juce::Graphics& g)
{
    // The check includes children, so the label stays while the mouse is over a handle or curve
    // within the row.
    if (! isMouseOver (true))
        return;

    const auto text = getLabelText();
    const auto box = getLabelBox (getWidth(), getHeight(), (int) std::ceil (labelFont.getStringWidthFloat (text)));

    if (box.isEmpty())
        return;

    g.setColour (schemeColours.automationPointBackground.withAlpha ((juce::uint8) 0xe6));
    g.fillRect (box);
    g.setFont (labelFont);
    g.setColour (schemeColours.glow.withAlpha ((juce::uint8) 0xcc));
    g.drawText (text, box, juce::Justification::centred, true);
}

void ClipEffectEditor::updateSecondsPerPixel()
{
    // The scale that drags use to turn pixels into seconds. A width of 0, as before the first
    // layout, is treated as 1 to avoid dividing by zero.
    secondsPerPixel = timeRange.getLength() / (getWidth() <= 0 ? 1 : getWidth());
}

void ClipEffectEditor::resized()
{
    updateSecondsPerPixel();
    updateEditorButtons();
}

void ClipEffectEditor::moved()
{
    // The buttons are placed in the window's coordinates and do not move along with the row, so a
    // move without a resize must place them again.
    updateEditorButtons();
}

void ClipEffectEditor::updateEditorButtons()
{
    updateEditorButtonsFor (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse());
}

// Creates, moves or deletes the button column according to the component under the mouse. It
// exists only while the mouse is over the row, its children or the column itself.
void ClipEffectEditor::updateEditorButtonsFor (juce::Component* under)
{
    CRASH_TRACER;

    // The column has to be tested separately, as it is not a child of the row. Otherwise it would
    // vanish as soon as the mouse reached it.
    const bool keep = under != nullptr
                       && (under == this || isParentOf (under)
                            || (buttons != nullptr && (under == buttons.get() || buttons->isParentOf (under))));

    if (! keep)
    {
        buttons.reset();
        repaint();
        return;
    }

    auto* window = findParentComponentOfClass<StripWindow>();

    if (window == nullptr)
        return;

    if (buttons == nullptr)
    {
        buttons = std::make_unique<EditorButtons> (*this);
        // Called by hand to give the new column its colours before it first shows.
        buttons->lookAndFeelChanged();
        window->addAndMakeVisible (*buttons, -1);
        // With the watcher on the column too, leaving it for something other than the row runs
        // this check again and removes it.
        buttons->addMouseListener (hoverWatcher.get(), true);
    }

    // The column stands at the row's right edge, or at the right edge of the visible
    // clip lanes when the row runs on past them.
    int right = getWidth();

    // The lanes' position is converted to the row's coordinates before the two edges are compared.
    if (auto* lanes = dynamic_cast<TrackComponentHolder*> (window->getTrackList()))
        right = std::min (right, getLocalArea (lanes->getParentComponent(), lanes->getBounds()).getX() + lanes->getClipRight());

    // 20 x 80 is room for four square buttons, one below the other, starting at the row's top
    // whatever the row's height.
    buttons->setBounds (window->getLocalArea (this, juce::Rectangle<int> (right, 0, 20, 80)));
    repaint();
}

//==============================================================================
void ClipEffectEditor::MouseDownWatcher::mouseDown (const juce::MouseEvent&)
{
    // Cleared first because assigning alone would create the new hold before dropping the old one.
    // A press thus has one hold, which lasts until mouseUp().
    renderHold.reset();
    renderHold = std::make_unique<ClipEffects::RenderHold> (owner.effect.clipEffects);
}

void ClipEffectEditor::MouseDownWatcher::mouseUp (const juce::MouseEvent&)
{
    renderHold.reset();
}

//==============================================================================
ClipEffectEditor::EditorButtons::EditorButtons (ClipEffectEditor& o) : owner (o)
{
    auto& icons = PredefinedGraphics::getInstance();
    // The shapes are centred on the origin, with bars 10 long and 1.5 thick.
    juce::Path plus, bars, minus;
    plus.addRectangle (-5.0f, -0.75f, 10.0f, 1.5f);
    plus.addRectangle (-0.75f, -5.0f, 1.5f, 10.0f);
    minus.addRectangle (-5.0f, -0.75f, 10.0f, 1.5f);
    bars = icons.threeBars;

    const std::pair<EditorButton*, juce::Path> shapes[] = { { &addButton, plus }, { &moveButton, bars },
                                                            { &removeButton, minus }, { &propertiesButton, icons.cog } };

    for (auto& [b, path] : shapes)
    {
        b->setShape (path, false, true, false);
        b->setBorderSize (juce::BorderSize<int> (5));
        b->setWantsKeyboardFocus (false);
        b->addListener (this);
        addAndMakeVisible (*b);
    }

    // Effects without a property panel hide the button; resized() still leaves its space at the
    // bottom.
    propertiesButton.setVisible (owner.effect.hasPropertyPanel());
    setWantsKeyboardFocus (false);
}

void ClipEffectEditor::EditorButtons::lookAndFeelChanged()
{
    // The clip's colour blended 182/256 of the way towards the container background.
    const auto p = owner.clip.getColour();
    const auto c = schemeColours.containerBackground;
    // Integer arithmetic: from 100 towards 200, 100 * 182 >> 8 is 71, which gives 171.
    auto blend = [] (int from, int to) { return (juce::uint8) (from + (((to - from) * 182) >> 8)); };
    const auto background = juce::Colour (blend (p.getRed(), c.getRed()), blend (p.getGreen(), c.getGreen()),
                                          blend (p.getBlue(), c.getBlue()), (juce::uint8) 0xb6);
    const auto text = schemeColours.schemeTextColour;
    // One and a half times the text's opacity, limited to 255: an alpha of 200 would become 300
    // and is cut to 255.
    const auto pressed = text.withAlpha ((juce::uint8) std::min (255, (int) (text.getAlpha() * 1.5f)));

    for (auto* b : { &addButton, &moveButton, &removeButton, &propertiesButton })
    {
        b->setColour (juce::TextButton::buttonColourId, background);
        b->setColours (text, text, pressed);
        b->repaint();
    }
}

void ClipEffectEditor::EditorButtons::resized()
{
    const int s = std::min (getWidth(), getHeight());
    addButton.setBounds (0, 0, getWidth(), s);
    int y = s;

    for (auto* b : { &moveButton, &removeButton, &propertiesButton })
    {
        // Each button is square until the height runs out, and never negative: a column of 20 x 50
        // gives heights of 20, 20, 10 and 0.
        const int h = std::max (0, std::min (getWidth(), getHeight() - y));
        b->setBounds (0, y, getWidth(), h);
        y += h;
    }
}

void ClipEffectEditor::EditorButtons::EditorButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    g.fillAll (findColour (juce::TextButton::buttonColourId));

    if (isMouseOver || isButtonDown)
    {
        const auto l = schemeColours.light.withAlpha ((juce::uint8) 0x99);
        // Takes the distance to white down by a factor of 1.4: 115 is 140 away, which becomes 100,
        // so the result is 155.
        auto brighten = [] (juce::uint8 c) { return (juce::uint8) (255 - (255 - c) / 1.4); };
        g.setColour (juce::Colour (brighten (l.getRed()), brighten (l.getGreen()), brighten (l.getBlue()), l.getAlpha()));
        g.fillRect (0, 1, getWidth(), getHeight() - 2);
    }

    g.setColour (schemeColours.light.withAlpha ((juce::uint8) 0x19));
    g.fillRect (0, 0, getWidth(), std::min (getHeight(), 1));
    // Drawn last, so that the icon lies over the background and the highlight.
    EmptyShapeButton::paintButton (g, isMouseOver, isButtonDown);
}

void ClipEffectEditor::EditorButtons::buttonClicked (juce::Button* b)
{
    if (b == &addButton)            showAddMenu();
    else if (b == &moveButton)      showMoveMenu();
    else if (b == &removeButton)    removeEffect();
    else if (b == &propertiesButton)
        if (auto* sm = findSelectionManager (owner))
            owner.effect.showProperties (*sm);
}

void ClipEffectEditor::EditorButtons::showMenu (const juce::PopupMenu& menu,
                                                std::function<void (quorvelle_engine::Edit&, int)> apply)
{
    // The buttons go as soon as the mouse leaves them for the menu: its result is bound
    // to the edit window, and what it acts on is captured now.
    auto* window = findParentComponentOfClass<StripWindow>();

    if (window == nullptr)
        return;

    // Called only while the window, and so its edit, exists.
    showMenuWithCallback (menu, juce::PopupMenu::Options().withMousePosition(), *window,
                          [edit = &window->edit, apply = std::move (apply)] (int result)
                          {
                              // 0 means the menu was dismissed without a choice.
                              if (result != 0)
                                  apply (*edit, result);
                          });
}

void ClipEffectEditor::EditorButtons::showAddMenu()
{
    CRASH_TRACER;
    juce::PopupMenu m;
    ClipEffect::fillEffectTypeMenu (m);

    // Captures the effect's state tree, which is reference-counted, rather than the row, which may
    // be gone when the choice arrives.
    showMenu (m, [effectState = owner.state] (quorvelle_engine::Edit& edit, int r)
    {
        auto effects = effectState.getParent();

        // An effect removed while the menu was open has no parent any more, so there is no place
        // to insert next to.
        if (r <= 0 || ! effects.isValid())
            return;

        // The item's id is the effect kind itself, and the new effect goes directly after this
        // one.
        ClipEffect::insertNewEffectState (edit, effects, (ClipEffectKind) r, effects.indexOf (effectState) + 1);
        edit.restartUndoTransactionTimer();
    });
}

void ClipEffectEditor::EditorButtons::showMoveMenu()
{
    CRASH_TRACER;
    juce::PopupMenu before, after;
    const auto effects = owner.state.getParent();

    for (int i = 0; i < effects.getNumChildren(); ++i)
    {
        const auto child = effects.getChild (i);
        const auto name = juce::String (i + 1) + ". "
                            + ClipEffect::getEffectTypeLabel (ClipEffect::parseEffectType (child.getProperty (ModelIds::type)));
        const bool own = child == owner.state;
        // The id carries both the direction and the index: 10000 + i means before effect i, 20000
        // + i after it. The row's own effect is ticked in both menus and stays selectable;
        // choosing it moves nothing.
        before.addItem (10000 + i, name, true, own);
        after.addItem (20000 + i, name, true, own);
    }

    juce::PopupMenu m;
    m.addSubMenu (TRANS("Move before"), before);
    m.addSubMenu (TRANS("Move after"), after);

    showMenu (m, [effectState = owner.state] (quorvelle_engine::Edit& edit, int r)
    {
        applyMoveResult (effectState, edit, r);
    });
}

// Turns a move menu id into a position in the chain and moves the effect there. Ids outside the
// two ranges and effects no longer in a chain are ignored.
void ClipEffectEditor::EditorButtons::applyMoveResult (juce::ValueTree effectState, quorvelle_engine::Edit& edit, int r)
{
    if (r < 10000 || r >= 30000)
        return;

    auto effects = effectState.getParent();
    const int c = effects.indexOf (effectState);
    // The gap to move into, counted before the move: "before i" is gap i and "after i" is gap i +
    // 1, hence 19999.
    const int t = r < 20000 ? r - 10000 : r - 19999;

    if (c < 0)
        return;

    edit.restartUndoTransactionTimer();
    // Taking the effect out shifts the later ones down by one, so a gap beyond it loses one. Of
    // four effects, moving index 1 after index 3 gives r = 20003, t = 4 and destination 3; moving
    // index 3 before index 1 gives t = 1 and destination 1.
    const int destination = juce::jlimit (0, effects.getNumChildren() - 1, c < t ? t - 1 : t);

    // Choosing the present position adds nothing to the undo history.
    if (destination != c)
        effects.moveChild (c, destination, &edit.getUndoManager());
}

void ClipEffectEditor::EditorButtons::removeEffect()
{
    CRASH_TRACER;
    juce::PopupMenu m;
    m.addItem (1, TRANS("Remove effect"));

    // The row and these buttons go with the effect: the callback keeps what it needs.
    showMenu (m, [effectState = owner.state] (quorvelle_engine::Edit& edit, int r)
    {
        auto effects = effectState.getParent();

        if (r != 1 || ! effects.isValid())
            return;

        auto* um = &edit.getUndoManager();
        edit.restartUndoTransactionTimer();
        effects.removeChild (effectState, um);

        // An empty chain is taken off the clip together with its visibility property. All the
        // removals go through the same undo manager, so undo can bring them back.
        if (effects.getNumChildren() == 0)
        {
            // Read before the chain is detached, since afterwards it has no parent to ask for.
            auto clipState = effects.getParent();
            clipState.removeChild (effects, um);
            clipState.removeProperty (ModelIds::effectsVisible, um);
        }
    });
}

//==============================================================================
FadeInOutEditor::FadeInOutEditor (FadeInOutEffect& e, juce::Colour colour)
    : ClipEffectEditor (e), fadeEffect (e),
      fadeInValue (e.fadeIn.getPropertyAsValue()), fadeOutValue (e.fadeOut.getPropertyAsValue()),
      fadeInTypeValue (e.fadeInType.getPropertyAsValue()), fadeOutTypeValue (e.fadeOutType.getPropertyAsValue()),
      curveColour (colour), fadeInDragger (*this, true), fadeOutDragger (*this, false)
{
    addAndMakeVisible (fadeInDragger, -1);
    addAndMakeVisible (fadeOutDragger, -1);

    // Listening to the properties rather than to the drags means that undo and changes made
    // elsewhere update the row too.
    for (auto* v : { &fadeInValue, &fadeOutValue, &fadeInTypeValue, &fadeOutTypeValue })
        v->addListener (this);
}

FadeInOutEditor::~FadeInOutEditor()
{
    for (auto* v : { &fadeInValue, &fadeOutValue, &fadeInTypeValue, &fadeOutTypeValue })
        v->removeListener (this);
}

// The rendered part of the clip in source time, which the fades are measured from. A start of 1
// and an end of 5 at ratio 2 cover 2 to 10; an end before the start gives an empty range.
juce::Range<double> FadeInOutEditor::getCoveredRange() const
{
    const auto& t = effect.clipEffects.getRenderTimeInfo();
    return { t.start * t.speedRatio, std::max (t.end * t.speedRatio, t.start * t.speedRatio) };
}

void FadeInOutEditor::paint (juce::Graphics& g)
{
    // The waveform comes first, so that the curves are drawn over it.
    ClipEffectEditor::paint (g);

    const auto clipBounds = g.getClipBounds();
    const int cx = clipBounds.getX(), cw = clipBounds.getWidth();
    const auto covered = getCoveredRange();
    const float h = (float) getHeight();

    if (fadeEffect.fadeIn.get() > 0.0)
    {
        const int x1 = timeToX (covered.getStart()), x2 = timeToX (covered.getStart() + fadeEffect.fadeIn.get());

        // Skips a curve that lies wholly outside the area being redrawn, with 4 px to spare for
        // the width of its line.
        if (cx - 4 < x2)
        {
            g.setColour (curveColour);
            AudioFadeCurve::drawFadeCurve (g, fadeEffect.fadeInType.get(), cx, cw, (float) x1, (float) x2, 0.0f, h);
        }
    }

    if (fadeEffect.fadeOut.get() > 0.0)
    {
        // Runs from the end backwards, x1 being the silent end and x2 the point where the fade
        // begins, which mirrors the fade-in.
        const int x1 = timeToX (covered.getEnd()), x2 = timeToX (covered.getEnd() - fadeEffect.fadeOut.get());

        if (x2 < cx + cw + 4)
        {
            g.setColour (curveColour);
            AudioFadeCurve::drawFadeCurve (g, fadeEffect.fadeOutType.get(), cx, cw, (float) x1, (float) x2, 0.0f, h);
        }
    }
}

void FadeInOutEditor::updateDraggerPos()
{
    CRASH_TRACER;
    // Rows too small for the 8 px handles hide them, leaving the row free for other clicks.
    const bool show = getWidth() >= 17 && getHeight() > 16;
    fadeInDragger.setVisible (show);
    fadeOutDragger.setVisible (show);

    const auto& t = effect.clipEffects.getRenderTimeInfo();
    const double s = t.start * t.speedRatio;
    // The handle's own width is subtracted, so its right edge touches the start of the fade-out,
    // while the fade-in handle's left edge touches the end of the fade-in.
    const int outX = timeToX (std::max (t.end * t.speedRatio, s) - fadeEffect.fadeOut.get()) - 8;
    const int inX = timeToX (s + fadeEffect.fadeIn.get());

    // When the fades meet, the handles keep their sides and the fade-in one stays on the left: inX
    // 100 and outX 95 put it at 95 and the other at 100.
    fadeInDragger.setBounds (std::min (outX, inX), 1, 8, 8);
    fadeOutDragger.setBounds (std::max (outX, inX), 1, 8, 8);
}

void FadeInOutEditor::resized()
{
    updateSecondsPerPixel();
    updateEditorButtons();
    updateDraggerPos();
}

void FadeInOutEditor::valueChanged (juce::Value& v)
{
    // A change of curve type moves no handle and needs only the repaint.
    if (v.refersToSameSourceAs (fadeInValue) || v.refersToSameSourceAs (fadeOutValue))
        updateDraggerPos();

    repaint();
}

//==============================================================================
FadeInOutEditor::FadeDragger::FadeDragger (FadeInOutEditor& e, bool fadeIn)
    : editor (e), isFadeIn (fadeIn), fadeEffect (e.fadeEffect)
{
    setPaintingIsUnclipped (true);
}

void FadeInOutEditor::FadeDragger::mouseDown (const juce::MouseEvent& e)
{
    if (Mods::isPopupClick (e.mods))
    {
        showTypeMenu();
        return;
    }

    // Starts a new undo step, so that the drag can be undone on its own.
    fadeEffect.edit.getUndoManager().beginNewTransaction();
    // Held in the row's coordinates, because the handle moves under the mouse during the drag and
    // its own coordinates would shift with it.
    mouseDownX = e.x + getX();
    lengthAtMouseDown = isFadeIn ? fadeEffect.fadeIn.get() : fadeEffect.fadeOut.get();
}

void FadeInOutEditor::FadeDragger::mouseDrag (const juce::MouseEvent& e)
{
    if (Mods::isPopupClick (e.mods))
        return;

    // Measured from the press, not from the last event, so rounding does not add up. At 0.01 s per
    // pixel, dragging 30 px to the right makes a fade-in 0.3 s longer and a fade-out 0.3 s
    // shorter.
    const double d = (getX() + e.x - mouseDownX) * editor.secondsPerPixel;

    if (isFadeIn)
        fadeEffect.setFadeIn (lengthAtMouseDown + d);
    else
        fadeEffect.setFadeOut (lengthAtMouseDown - d);
}

void FadeInOutEditor::FadeDragger::mouseUp (const juce::MouseEvent& e)
{
    if (! Mods::isPopupClick (e.mods))
        fadeEffect.edit.restartUndoTransactionTimer();
}

void FadeInOutEditor::FadeDragger::paint (juce::Graphics& g)
{
    AudioStripBase::FadeDragger::paintHandle (g, getWidth(), getHeight(), isFadeIn, isMouseOverOrDragging (false));
}

juce::String FadeInOutEditor::FadeDragger::getTooltip()
{
    return TRANS("Changes the length of the fade in/out") + "$fadeinoutdragger";
}

void FadeInOutEditor::FadeDragger::showTypeMenu()
{
    CRASH_TRACER;
    const int current = isFadeIn ? fadeEffect.fadeInType.get() : fadeEffect.fadeOutType.get();
    juce::PopupMenu m;
    const char* names[] = { "Linear", "Convex", "Concave", "S-Curve" };

    for (int i = 0; i < 4; ++i)
        m.addItem (i + 1, names[i], true, current == i + 1);

    showMenuWithCallback (m, juce::PopupMenu::Options().withMousePosition(), *this, [this, current] (int r)
    {
        if (r <= 0)
            return;

        fadeEffect.edit.restartUndoTransactionTimer();

        // Choosing the type already in use writes nothing to the undo history.
        if (r != current)
            fadeEffect.state.setProperty (isFadeIn ? ModelIds::fadeInType : ModelIds::fadeOutType, r,
                                          &fadeEffect.edit.getUndoManager());
    });
}

//==============================================================================
StepVolumeEditor::StepVolumeEditor (StepVolumeEffect& e)
    : ClipEffectEditor (e), stepVolumeEffect (e),
      noteLengthValue (e.noteLength.getPropertyAsValue()), patternValue (e.pattern.getPropertyAsValue())
{
    grid = std::make_unique<VariationComponent> (*this);
    addAndMakeVisible (*grid);
    noteLengthValue.addListener (this);
    patternValue.addListener (this);
}

StepVolumeEditor::~StepVolumeEditor()
{
    noteLengthValue.removeListener (this);
    patternValue.removeListener (this);
    grid.reset();
}

// Lays out the pattern grid in musical time: every cell edge is a beat position turned into edit
// time, then into strip x, then into this row's coordinates. Cells can therefore differ in width
// where the tempo changes.
void StepVolumeEditor::resized()
{
    CRASH_TRACER;
    updateSecondsPerPixel();
    updateEditorButtons();

    auto* strip = findParentComponentOfClass<StripComponent>();

    if (strip == nullptr || ! (strip->rightEdgeTime > strip->leftEdgeTime))
        return;

    auto& ts = clip.edit.getTempoSequence();
    // The pattern counts from the start of the source, not from the clip's visible start, so with
    // an offset the grid begins to the left of the clip's edge.
    const double startBeat = ts.timeToBeats (clip.getStartTime() - clip.getOffset());
    const double endBeat = ts.timeToBeats (clip.getEndTime());
    const double noteLength = stepVolumeEffect.noteLength.get();

    // A zero, negative or NaN length would make the division below meaningless, so the previous
    // grid is kept.
    if (! (noteLength > 0.0))
        return;

    // Strip x of an edit time, in this row's coordinates.
    const double stripToRow = (double) getLocalPoint (strip, juce::Point<int>()).x;
    auto xOf = [&] (double t)
    {
        return strip->getWidth() * (t - strip->leftEdgeTime) / (strip->rightEdgeTime - strip->leftEdgeTime) + stripToRow;
    };

    const double x0 = xOf (ts.beatsToTime (startBeat));
    // A last, partly covered cell counts in full: 4.5 beats in steps of 1 give 5 cells. There is
    // at least one.
    const int n = std::max (1, (int) std::ceil ((endBeat - startBeat) / noteLength));

    grid->cellEdges.clearQuick();
    double beat = startBeat;
    double xn = x0;

    for (int k = 1; k <= n; ++k)
    {
        beat += noteLength;
        xn = xOf (ts.beatsToTime (beat));
        // Stores each cell's right edge relative to the grid's left side. The left edge is the
        // previous entry, or 0 for the first cell.
        grid->cellEdges.add ((float) (xn - x0));
    }

    grid->setBounds (juce::roundToInt (x0), 2, juce::roundToInt (xn - x0), getHeight() - 4);
    // Needs the new edges and the new height, so it follows both.
    grid->updatePaths();
    grid->setVisible (grid->getWidth() > 0 && grid->getHeight() > 0 && getWidth() > 0 && getHeight() > 0
                        && grid->getBounds().intersects (getLocalBounds()));
}

void StepVolumeEditor::valueChanged (juce::Value& v)
{
    if (v.refersToSameSourceAs (patternValue))
    {
        // A pattern change alters only which cells are filled; a new note length changes the edges
        // and needs the whole layout.
        grid->updatePaths();
        grid->repaint();
    }
    else if (v.refersToSameSourceAs (noteLengthValue))
    {
        resized();
    }
}

//==============================================================================
StepVolumeEditor::VariationComponent::VariationComponent (StepVolumeEditor& o) : owner (o) {}

int StepVolumeEditor::VariationComponent::getCellAt (int x) const
{
    if (x < 0)
        return -1;

    // The edges ascend, so the first one beyond x belongs to the cell. With edges 10, 20 and 30, x
    // = 10 is in cell 1 and x = 30 is past the end, giving -1.
    for (int i = 0; i < cellEdges.size(); ++i)
        if (cellEdges.getUnchecked (i) > (float) x)
            return i;

    return -1;
}

bool StepVolumeEditor::VariationComponent::updateHoveredCell (int x)
{
    const int cell = getCellAt (x);

    // The result tells mouseDrag() whether a new cell was entered, so a drag within one cell
    // writes its value only once.
    if (cell == hoveredCell)
        return false;

    hoveredCell = cell;
    repaint();
    return true;
}

void StepVolumeEditor::VariationComponent::updatePaths()
{
    CRASH_TRACER;
    cellsPath.clear();
    // Read once for all the cells rather than asking the effect for each one.
    const auto bits = owner.stepVolumeEffect.readPatternBits();
    const float h = (float) std::max (0, getHeight());

    for (int i = 0; i < cellEdges.size(); ++i)
    {
        if (! bits[i])
            continue;

        const float left = i == 0 ? 0.0f : cellEdges.getUnchecked (i - 1);
        const float right = cellEdges.getUnchecked (i);
        // Inset by half a pixel on each side, which leaves a 1 px gap between neighbouring filled
        // cells. The limits at 0 protect very narrow ones.
        cellsPath.addRoundedRectangle (left + 0.5f, 0.5f, std::max (0.0f, right - left - 1.0f), std::max (0.0f, h - 1.0f),
                                       2.0f, 2.0f, true, true, true, true);
    }
}

void StepVolumeEditor::VariationComponent::mouseMove (const juce::MouseEvent& e)     { updateHoveredCell (e.x); }

void StepVolumeEditor::VariationComponent::mouseExit (const juce::MouseEvent&)
{
    if (hoveredCell != -1)
    {
        hoveredCell = -1;
        repaint();
    }
}

void StepVolumeEditor::VariationComponent::mouseDown (const juce::MouseEvent& e)
{
    updateHoveredCell (e.x);
    auto& fx = owner.stepVolumeEffect;

    // As the tooltip says: shift clears, ctrl (command) fills, a plain press flips.
    if (e.mods.isShiftDown())
        dragValue = false;
    else if (e.mods.isCtrlDown() || e.mods.isCommandDown())
        dragValue = true;
    else
        dragValue = ! fx.isNoteOn (hoveredCell);

    // Comes before the first cell is written, so the change belongs to the new undo step.
    fx.edit.restartUndoTransactionTimer();

    if (hoveredCell >= 0)
        fx.setNoteOn (hoveredCell, dragValue);
}

void StepVolumeEditor::VariationComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (Mods::isPopupClick (e.mods))
        return;

    // Gives every cell the drag enters the value chosen at the press, so one stroke fills or
    // clears and does not flip each cell by its own state.
    if (updateHoveredCell (e.x) && hoveredCell >= 0)
        owner.stepVolumeEffect.setNoteOn (hoveredCell, dragValue);
}

void StepVolumeEditor::VariationComponent::mouseUp (const juce::MouseEvent& e)
{
    if (! Mods::isPopupClick (e.mods))
        updateHoveredCell (e.x);
}

void StepVolumeEditor::VariationComponent::paint (juce::Graphics& g)
{
    const auto contrast = schemeColours.containerBackground.getPerceivedBrightness() >= 0.6f ? juce::Colours::black
                                                                                             : juce::Colours::white;
    const int w = getWidth(), h = getHeight();
    juce::RectangleList<int> lines;

    if (w > 0)
        lines.addWithoutMerging ({ 0, 0, w, 1 });

    // The upright lines are left out when cells average under 2 px, where they would merge into a
    // solid block: 100 px for 60 cells gives 1.
    if (cellEdges.size() > 0 && w / cellEdges.size() >= 2)
    {
        for (auto edge : cellEdges)
            if ((int) edge < w - 1)
                lines.addWithoutMerging ({ (int) edge, 0, 1, h });

        lines.addWithoutMerging ({ 0, 0, 1, h });
    }

    if (w > 0)
        lines.addWithoutMerging ({ 0, h - 1, w, 1 });

    g.setColour (contrast.withAlpha ((juce::uint8) 0x19));
    g.fillRectList (lines);

    g.setColour (contrast.withAlpha ((juce::uint8) 0x51));
    g.fillPath (cellsPath);

    // The upper limit matters because a layout with fewer cells does not reset the hovered index.
    if (hoveredCell >= 0 && hoveredCell < cellEdges.size())
    {
        const float left = hoveredCell == 0 ? 0.0f : cellEdges.getUnchecked (hoveredCell - 1);
        const float right = cellEdges.getUnchecked (hoveredCell);
        g.setColour (contrast);
        // The corner radius is at most a fifth of the cell's width or height, so a cell 5 px wide
        // gets 1 instead of 2.
        g.drawRoundedRectangle (left + 0.5f, 1.0f, std::max (0.0f, right - left - 1.0f), std::max (0.0f, (float) h - 2.0f),
                                std::min ({ 2.0f, 0.2f * (right - left), 0.2f * (float) h }), 2.0f);
    }
}

juce::String StepVolumeEditor::VariationComponent::getTooltip()
{
    return TRANS("Left-click to flip cells; Hold shift to clear cells; Hold ctrl to fill cells; Right-click for options");
}

//==============================================================================
CurveEffectEditor::CurveEffectEditor (ClipEffect& e, EditViewState& vs, SelectionManager& sm)
    : ClipEffectEditor (e), viewState (vs), selectionManager (sm)
{
}

CurveEffectEditor::~CurveEffectEditor()
{
    // The curve editor was given a reference to this row, so it is destroyed while the row still
    // exists.
    curveEditor.reset();
}

// Called from the subclasses' constructors, not from this class's own: virtual calls made in the
// base constructor would not reach a subclass's overrides, and its members would not be set yet.
void CurveEffectEditor::createCurveEditor()
{
    curveEditor = std::make_unique<CurveEditor> (*this, viewState, selectionManager);
    addAndMakeVisible (*curveEditor);
    curveEditor->updateCurveSource();
    resized();
}

void CurveEffectEditor::resized()
{
    updateSecondsPerPixel();
    updateEditorButtons();

    if (curveEditor != nullptr)
        curveEditor->setBounds (getLocalBounds());
}

void CurveEffectEditor::setTimeRange (juce::Range<double> r)
{
    // Returns early inside when the range is unchanged, which is why the curve editor is updated
    // separately below.
    ClipEffectEditor::setTimeRange (r);

    // Copied on every call: the curve's mapping follows even when the row's range did not change.
    if (curveEditor != nullptr)
    {
        curveEditor->startTime = r.getStart();
        curveEditor->endTime = r.getEnd();
        curveEditor->repaint();
    }
}

//==============================================================================
PluginCurveEffectEditor::PluginCurveEffectEditor (PluginClipEffect& e, const juce::String& paramID,
                                                  EditViewState& vs, SelectionManager& sm)
    : CurveEffectEditor (e, vs, sm), pluginEffect (e), parameterID (paramID)
{
    createCurveEditor();
}

AutomatableParameter* PluginCurveEffectEditor::findCurveParameter()
{
    // Looked up by id on each call, so no pointer is kept that could outlive a replaced plug-in.
    // Null without a plug-in or a matching parameter.
    if (auto* plugin = pluginEffect.plugin.get())
        for (auto* p : plugin->getAutomatableParameters())
            if (p->getParamID() == parameterID)
                return p;

    return nullptr;
}

//==============================================================================
FilterEditor::FilterEditor (FilterEffect& e, EditViewState& vs, SelectionManager& sm)
    : CurveEffectEditor (e, vs, sm), filterEffect (e)
{
    // Taken before the curve editor and the button ask for the plug-in and its parameters. The
    // destructor gives back the matching release.
    if (auto* inhibitor = filterEffect.getUnloadInhibitor())
        inhibitor->holdLoaded();

    CRASH_TRACER;
    createCurveEditor();

    // A plug-in that is missing or has no parameters gets no button, as its menu would be empty.
    if (auto* plugin = filterEffect.getFilter(); plugin != nullptr && ! plugin->getAutomatableParameters().isEmpty())
    {
        addAndMakeVisible (parameterButton);
        parameterButton.updateGlyphs ("A", 2);
        parameterButton.onClick = [this] { showParameterMenu(); };
    }

    resized();
}

FilterEditor::~FilterEditor()
{
    // No properties panel may keep showing the plug-in once its row is gone.
    if (auto* plugin = filterEffect.getFilter())
        for (auto* sm : SelectionManager::getAllSelectionManagers())
            sm->deselect (plugin);

    // Released last, after the panels have let go of the plug-in.
    if (auto* inhibitor = filterEffect.getUnloadInhibitor())
        inhibitor->releaseLoaded();
}

AutomatableParameter* FilterEditor::findCurveParameter()
{
    auto* plugin = filterEffect.getFilter();
    const int index = filterEffect.currentCurve.get();

    // The stored index can be out of range for the plug-in now present, so it is checked at both
    // ends before use.
    if (plugin == nullptr || index < 0 || index >= plugin->getAutomatableParameters().size())
        return nullptr;

    return plugin->getAutomatableParameter (index);
}

void FilterEditor::resized()
{
    // The base lays out the curve over the whole row; the 12 px button then sits 2 px from the top
    // right corner.
    CurveEffectEditor::resized();
    parameterButton.setBounds (getWidth() - 14, 2, 12, 12);
}

void FilterEditor::showParameterMenu()
{
    auto* plugin = filterEffect.getFilter();

    if (plugin == nullptr)
        return;

    juce::PopupMenu m;
    const auto& params = plugin->getAutomatableParameters();
    const auto textColour = getLookAndFeel().findColour (juce::PopupMenu::textColourId);

    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = params.getObjectPointerUnchecked (i);
        auto name = p->getParameterName();

        // Keeps only the part after the last separator: "Band 1 >> Gain" is listed as "Gain".
        if (name.contains (" >> "))
            name = name.fromLastOccurrenceOf (" >> ", false, false);

        // Ids are the index plus 1, as 0 means no choice. Parameters whose curve has points stand
        // out by colour, inactive ones are disabled, and the one shown now is ticked.
        m.addColouredItem (i + 1, name, p->getCurve().getNumPoints() > 0 ? schemeColours.automatedParameterColour : textColour,
                           p->isParameterActive(), i == filterEffect.currentCurve.get());
    }

    // The choice reaches the row only while it still exists: the clip's effects may be
    // rebuilt, or the row deleted, while the menu shows.
    showMenuWithCallback (m, getOptionsAtButtonUnderMouse(), *this, [this] (int r)
    {
        if (r < 1)
            return;

        // Written only when the choice differs, so picking the ticked parameter leaves the state
        // untouched.
        if (r - 1 != filterEffect.currentCurve.get())
            filterEffect.currentCurve = r - 1;

        if (curveEditor != nullptr)
            curveEditor->updateCurveSource();
    });
}
