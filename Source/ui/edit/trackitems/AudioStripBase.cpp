// The audio clip strip: thumbnail set-up, children, layout, loop drags, plug-in drops and
// painting.

#include "AudioStripBase.h"
#include "CompEditor.h"
#include "../ClipEffectsEditor.h"

#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include "AudioStripFadeDragger.h"
#include "MelodyneButton.h"
#include "TakesButton.h"

#include "../StripWindow.h"
#include "../TrackItemHolder.h"
#include "../NewItemGenerators.h"
#include "../plugins/FilterComponent.h"
#include "../../plugins/FilterType.h"
#include "../../ColourScheme.h"
#include "../../DrawingHelpers.h"
#include "../../PredefinedGraphics.h"
#include "../../PreviewManager.h"
#include "../../QuorvelleLookAndFeel.h"

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_CompManager.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // Keeps the strip of an audio clip in step with the clip and handles its mouse and drop
    // actions. changeToSelectable brings markers, plug-in tiles, buttons and editors up to date,
    // lays them out and then refreshes the thumbnail, and paint draws from that stored state.
    // mouseDown decides between dragging a loop line, auditioning and the base class's handling,
    // and mouseDrag and mouseUp follow that decision. Once the edit is being deleted the clip
    // pointers are null, so most entry points test audioClip first.
    bool viewOption (int index)
    {
        return UserSettings::getInstance().getViewOption (index);
    }

    /** Files that exist as files (not folders, not empty paths). */
    bool isExistingFile (const juce::File& f)
    {
        return f.getFullPathName().isNotEmpty() && f.existsAsFile();
    }
}

//==============================================================================
void AudioStripBase::StripRepainter::timerCallback()
{
    // The timer stops itself once the clip has no render status left. The repaint still follows,
    // so the last status text is replaced by the clip's name.
    if (strip.audioClip == nullptr || strip.audioClip->getRenderStatusText().isEmpty())
        stopTimer();

    strip.repaint();
}

//==============================================================================
AudioStripBase::AudioStripBase (AudioClipBase& c, SelectionManager& sm)
    : StripComponent (c, sm),
      audioClip (&c),
      waveClip (dynamic_cast<WaveAudioClip*> (&c))
{
    // Must exist before updateThumbnail, which may start its timer.
    repainter = std::make_unique<StripRepainter> (*this);
    updateThumbnail();

    // The overlay of a selected clip follows from the base; the handles are made here.
    if (isSelected())
        updateFadeDraggers (true);

    changeToSelectable();
}

AudioStripBase::~AudioStripBase()
{
    // Ends an audition that refers to this strip, without creating a preview manager just for
    // that.
    if (auto* previews = PreviewManager::getInstanceIfExists())
        previews->endStripPreviewOf (*this);

    releaseClip();
    repainter.reset();
}

// Runs from the destructor and also from editIsBeingDeleted, so it may run twice for one strip and
// has to cope with members that are already gone.
void AudioStripBase::releaseClip()
{
    // The comp manager is told to forget this strip before the take thumbnails and comp editor are
    // destroyed.
    if (waveClip != nullptr && waveClip->hasAnyTakes())
        if (auto* cm = waveClip->getCompManager())
            cm->setStripToUpdate (nullptr);

    compEditor.reset();
    clipEffectsDeleter.reset();
    clipEffectsEditor.reset();
    takeThumbnails.clear();
    melodyneButton.reset();
    takesButton.reset();
    pluginTiles.clear();
    // If the strip goes away while the mouse is down, mouseUp will not come to end the hold, so it
    // ends here.
    rebuildHold.reset();

    if (repainter != nullptr)
        repainter->stopTimer();

    thumbnail.reset();
    fadeInDragger.reset();
    fadeOutDragger.reset();
}

void AudioStripBase::editIsBeingDeleted()
{
    // Must come before the pointers are cleared, because it reaches the comp manager through
    // waveClip.
    releaseClip();
    audioClip = nullptr;
    waveClip = nullptr;
    StripComponent::editIsBeingDeleted();
}

TransportControl* AudioStripBase::getTransport() const
{
    return audioClip != nullptr ? audioClip->edit.getTransport() : nullptr;
}

// The view state of the enclosing holder takes precedence. The edit's own serves while the strip
// is not a child of a holder, as during construction.
EditViewState* AudioStripBase::findEditViewState() const
{
    if (audioClip == nullptr)
        return nullptr;

    if (auto* holder = dynamic_cast<TrackItemHolder*> (getParentComponent()))
        return &holder->getViewState();

    return &audioClip->edit.getViewState();
}

juce::Array<AudioClipBase*> AudioStripBase::getSelectedAudioClips() const
{
    juce::Array<AudioClipBase*> clips;
    auto& sm = getSelectionManager();

    for (int i = 0; i < sm.getNumObjectsSelected(); ++i)
        if (auto* c = dynamic_cast<AudioClipBase*> (sm.getSelectedObject (i)))
            clips.add (c);

    return clips;
}

//==============================================================================
void AudioStripBase::updateThumbnail()
{
    // Ends in one of three states: a wave clip whose file is missing, a readable source with a
    // thumbnail, or no thumbnail and perhaps a status text. paint tells them apart by
    // statusMessage and thumbnail alone.
    CRASH_TRACER;
    if (audioClip == nullptr)
        return;

    auto& clip = *audioClip;
    const auto source = clip.getAudioFile();
    const bool showingTakes = waveClip != nullptr && waveClip->hasAnyTakes() && waveClip->isShowingTakes();

    // A wave clip always reads a file: one that is not there is drawn as missing.
    if (! isExistingFile (source.file) && waveClip != nullptr)
    {
        thumbnail.reset();
        // The message is left empty on purpose: a text here would keep paint from reaching its
        // take lanes or its "File missing" branch.
        statusMessage = {};

        if (auto* cm = waveClip->getCompManager())
        {
            // Even without the clip's main file the takes can have files of their own, so their
            // lanes are still kept up to date.
            if (showingTakes)
            {
                cm->setStripToUpdate (this);
                cm->updateThumbnails (*this, takeThumbnails);
            }
            else
            {
                cm->setStripToUpdate (nullptr);
                takeThumbnails.clear();
            }
        }
        else
        {
            takeThumbnails.clear();
        }

        return;
    }

    // A source that has no hash or reports no sample rate counts as unreadable and goes on to the
    // status texts below.
    if (source.hash != 0 && source.getInfo().sampleRate > 0.0)
    {
        if (! viewOption (UserSettings::waveformsVisible))
        {
            thumbnail.reset();
        }
        else
        {
            // With takes showing, the top lane draws the source itself; otherwise the clip's proxy
            // file is drawn.
            const auto shown = showingTakes ? source : clip.getProxyFileForClip();

            if (thumbnail == nullptr)
            {
                thumbnail = std::make_unique<SmartThumbnail> (shown, *this, &clip.edit);
            }
            else if (thumbnail->file.hash != shown.hash)
            {
                // The thumbnail's file is fixed at its making: a new one replaces it.
                thumbnail = std::make_unique<SmartThumbnail> (shown, *this, &clip.edit);
                thumbnail->audioFileChanged();
                repaint();
            }

            if (showingTakes)
                if (auto* cm = waveClip->getCompManager())
                    cm->updateThumbnails (*this, takeThumbnails);
        }

        // Repaints five times a second so that render progress shows. The repainter stops by
        // itself when the status text is empty.
        if (clip.needsRenderedFile())
            repainter->startTimer (200);

        statusMessage = {};
        return;
    }

    thumbnail.reset();

    // For a wave clip the file exists at this point, so it must be unreadable. Other clips supply
    // their own status, and with none the message stays empty.
    if (waveClip != nullptr)
        statusMessage = "(" + TRANS("Can't read this file") + ")";
    else if (const auto text = clip.getClipStatusText(); text.isNotEmpty())
        statusMessage = "(" + text + ")";
    else
        statusMessage = {};

    if (clip.needsRenderedFile())
        repainter->startTimer (200);
}

//==============================================================================
void AudioStripBase::changeToSelectable()
{
    // The order matters: tiles, button and editors are made or removed first because resized
    // places them, and the thumbnail comes last.
    CRASH_TRACER;
    if (audioClip == nullptr)
        return;

    StripComponent::changeToSelectable();
    auto& clip = *audioClip;

    if (viewOption (UserSettings::waveformMarkersVisible))
        markerTimes = clip.getRescaledMarkPoints();
    else
        markerTimes.clear();

    // Plug-in tiles: kept while they show the clip's plug-ins in order.
    juce::Array<AudioFilter*> filters;

    if (auto* list = clip.getFilterList())
        for (auto* f : list->getFilters())
            filters.add (f);

    // Counts are compared first, so the loop cannot index past the tiles. Tiles for A, B are kept
    // while the list is A, B, but a change to B, A rebuilds them all.
    bool tilesMatch = (int) pluginTiles.size() == filters.size();

    for (int i = 0; tilesMatch && i < filters.size(); ++i)
        tilesMatch = &pluginTiles[(size_t) i]->getFilter() == filters[i];

    if (! tilesMatch)
    {
        pluginTiles.clear();

        for (auto* f : filters)
            if (auto tile = createFilterComponent (*f, getSelectionManager()))
            {
                addAndMakeVisible (*tile);
                pluginTiles.push_back (std::move (tile));
            }
    }

    if (clip.hasAnyTakes())
    {
        if (takesButton == nullptr)
        {
            takesButton = std::make_unique<TakesButton> (*this);
            addAndMakeVisible (*takesButton);
        }
    }
    else
    {
        takesButton.reset();
    }

    updateCompEditor();
    updateClipEffectsEditor();

    resized();
    updateThumbnail();
}

// Needs a non-null audioClip, which changeToSelectable has tested before calling.
void AudioStripBase::updateClipEffectsEditor()
{
    auto& clip = *audioClip;
    auto* effects = clip.getClipEffects();

    if (effects != nullptr && clip.effectsVisible.get() && clip.allowsClipEffects())
    {
        if (clipEffectsEditor == nullptr)
        {
            if (auto* vs = findEditViewState())
            {
                clipEffectsEditor = std::make_unique<ClipEffectsEditor> (*vs, effects);
                addAndMakeVisible (*clipEffectsEditor);
            }

            // Watches the clip's state so that the editor disappears as soon as the effects are
            // removed, without waiting for the next changeToSelectable.
            clipEffectsDeleter = std::make_unique<ClipEffectsDeleter> (*this, clip.state);
        }

        if (clipEffectsEditor != nullptr)
        {
            clipEffectsEditor->setVisible (true);
            auto range = getEditorTimeRange();
            clipEffectsEditor->setDisplayTime (range);
            clipEffectsEditor->toFront (false);
        }
    }
    else
    {
        clipEffectsEditor.reset();
        clipEffectsDeleter.reset();
    }

    // Tiles are drawn at half strength while the effects editor is open and return to full
    // strength when it closes.
    for (auto& tile : pluginTiles)
    {
        const float alpha = clipEffectsEditor != nullptr ? 0.5f : 1.0f;

        if (tile->getAlpha() != alpha)
            tile->setAlpha (alpha);
    }
}

// A ValueTree listener also hears of removals deeper in the tree, so only a direct EFFECTS child
// of the clip counts. The watcher itself is left in place, since it is the object running this
// callback.
void AudioStripBase::ClipEffectsDeleter::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent == state && child.hasType (ModelIds::EFFECTS))
        strip.clipEffectsEditor.reset();
}

void AudioStripBase::updatePosition (TrackItemHolder& holder)
{
    StripComponent::updatePosition (holder);
    positionFadeDraggers();

    if (compEditor != nullptr)
    {
        const auto range = getEditorTimeRange();
        compEditor->visibleStart = range.getStart();
        compEditor->visibleEnd = range.getEnd();
        // Called directly because a new visible range with unchanged bounds would not trigger a
        // layout.
        compEditor->resized();
    }

    if (clipEffectsEditor != nullptr && audioClip != nullptr && audioClip->getClipEffects() != nullptr)
    {
        auto range = getEditorTimeRange();
        clipEffectsEditor->setDisplayTime (range);
    }
}

// While the clip has takes that are not showing, the editor is only hidden and can be shown again
// as it was. It is destroyed when the clip has no takes left.
void AudioStripBase::updateCompEditor()
{
    auto* clip = waveClip;

    if (clip != nullptr && clip->hasAnyTakes() && clip->isShowingTakes())
    {
        if (compEditor == nullptr)
        {
            if (auto* cm = clip->getCompManager())
            {
                compEditor = std::make_unique<CompEditor> (*this, *cm, 0);
                // Index 0 puts the editor behind the strip's other children, so buttons and fade
                // handles stay on top of it.
                addAndMakeVisible (*compEditor, 0);
                const auto range = getEditorTimeRange();
                compEditor->visibleStart = range.getStart();
                compEditor->visibleEnd = range.getEnd();
            }
        }

        if (compEditor != nullptr)
        {
            compEditor->updateWarning();
            compEditor->setVisible (true);
        }
    }
    else if (compEditor != nullptr)
    {
        compEditor->setVisible (false);

        if (clip == nullptr || ! clip->hasAnyTakes())
            compEditor.reset();
    }
}

void AudioStripBase::selectionStatusChanged (bool isNowSelected)
{
    StripComponent::selectionStatusChanged (isNowSelected);

    updateFadeDraggers (isNowSelected);
}

// The two fade handles exist only while the clip is selected. positionFadeDraggers does nothing
// until both are there, so the layout runs after both have been made.
void AudioStripBase::updateFadeDraggers (bool isNowSelected)
{
    if (audioClip == nullptr)
        return;

    if (isNowSelected)
    {
        if (fadeInDragger == nullptr)
        {
            fadeInDragger = std::make_unique<FadeDragger> (*this, true);
            addAndMakeVisible (*fadeInDragger);
        }

        if (fadeOutDragger == nullptr)
        {
            fadeOutDragger = std::make_unique<FadeDragger> (*this, false);
            addAndMakeVisible (*fadeOutDragger);
        }

        resized();
    }
    else
    {
        fadeInDragger.reset();
        fadeOutDragger.reset();

        // Markers are drawn below a visible overlay while the clip is selected and move up when it
        // is not, so they have to be drawn again.
        if (! audioClip->getRescaledMarkPoints().isEmpty())
            repaint();
    }
}

//==============================================================================
juce::Range<double> AudioStripBase::getEditorTimeRange() const
{
    // Gives the visible part of the strip in seconds from itemStart, snapped to whole pixels. With
    // 10 s across a 1000 pixel bar, a strip from 2 s to 5.004 s and itemStart 2, the edges round
    // to pixels 0 and 300, giving 0 to 3 s. Without a window or a usable scale the range is empty.
    auto* window = findParentComponentOfClass<StripWindow>();

    if (window == nullptr || window->timeBar.getWidth() <= 0)
        return {};

    const auto& bar = window->timeBar;
    const double timePerPixel = (bar.endTime - bar.startTime) / bar.getWidth();

    // Written as a negation so that a NaN scale is rejected too.
    if (! (timePerPixel > 0.0))
        return {};

    const double a = std::round ((leftEdgeTime - itemStart) / timePerPixel);
    const double b = std::round ((rightEdgeTime - itemStart) / timePerPixel);
    const double start = a * timePerPixel;
    return { start, juce::jmax (start, start + (b - a) * timePerPixel) };
}

// Gathers the strip's size and times in one value, so that painting and the time-based loop-line
// test turn times into pixels the same way.
AudioStripPainting::Geometry AudioStripBase::getGeometry() const
{
    AudioStripPainting::Geometry g;
    g.width = getWidth();
    g.height = getHeight();
    g.itemStart = itemStart;
    g.leftEdgeTime = leftEdgeTime;
    g.rightEdgeTime = rightEdgeTime;
    g.editorRange = getEditorTimeRange();
    return g;
}

void AudioStripBase::positionFadeDraggers()
{
    if (fadeInDragger == nullptr || fadeOutDragger == nullptr || audioClip == nullptr)
        return;

    // The handles give way to the effects editor and are hidden on strips under 17 pixels, where
    // two 8 pixel squares would hardly fit.
    const bool show = getWidth() >= 17 && clipEffectsEditor == nullptr;
    fadeInDragger->setVisible (show);
    fadeOutDragger->setVisible (show);

    const auto geo = getGeometry();
    const double length = audioClip->getLength();
    const int inX = geo.x (audioClip->getFadeInLength());
    // Eight pixels are taken off so that the handle's right edge sits where the fade-out begins.
    const int outX = geo.x (length - audioClip->getFadeOutLength()) - 8;
    const auto* overlay = getOverlayComponent();
    const int y = overlay != nullptr && overlay->isVisible() ? overlay->getHeight() + 1 : 1;

    // When long fades cross, the handles swap places and the fade-in one stays on the left: with
    // inX 60 and outX 40 it goes to 40 and the other to 60.
    fadeInDragger->setBounds (juce::jmin (inX, outX), y, 8, 8);
    fadeOutDragger->setBounds (juce::jmax (inX, outX), y, 8, 8);
}

// Besides placing children, this creates and removes the Melodyne button, whose existence depends
// on the strip's size. A strip with no area leaves its children where they were.
void AudioStripBase::resized()
{
    CRASH_TRACER;
    StripComponent::resized();
    const int w = getWidth(), h = getHeight();

    if (w == 0 || h == 0 || audioClip == nullptr)
        return;

    int x = w - 8;

    // Runs backwards so that the last plug-in ends up rightmost. Tiles are 46 wide but only 40
    // apart, so they overlap by 6: at width 200 the last starts at 152 and the one before it at
    // 112.
    for (auto it = pluginTiles.rbegin(); it != pluginTiles.rend(); ++it)
    {
        auto& tile = **it;
        // An unselected strip 60 high gives top 22 and height 30. A selected one 50 high is held
        // down to top 20, leaving 22. Under 7 pixels of height the tile is hidden.
        const int ty = juce::jmax (h - 38, isSelected() ? 20 : 3);
        const int th = h - 8 - ty;

        if (w < 17 || th < 7)
        {
            tile.setVisible (false);
            continue;
        }

        tile.setVisible (true);
        x -= 40;
        tile.setBounds (x, ty, 46, juce::jmin (th, 30));
    }

    positionFadeDraggers();

    if (takesButton != nullptr)
    {
        takesButton->setVisible (h >= 41);
        takesButton->setBounds (w - 18, h - 17, 14, 14);
    }

    if (compEditor != nullptr)
    {
        auto* overlay = getOverlayComponent();
        // The comp editor starts two pixels inside the overlay's lower edge when the overlay
        // shows, otherwise at the top.
        const int top = overlay != nullptr && overlay->isVisible() && isSelected() ? overlay->getHeight() - 2 : 0;
        compEditor->setBounds (0, top, w, juce::jmax (0, h - top));
    }

    if (audioClip->elastiqueMode.get() == AudioClipBase::modeMelodyne && h >= 41 && w >= 81)
    {
        if (melodyneButton == nullptr)
        {
            melodyneButton = std::make_unique<MelodyneButton> (*audioClip);
            addAndMakeVisible (*melodyneButton);
        }

        // Five pixels stay free on each side until the button reaches its full width of 100: a
        // strip 81 wide gives 71 starting at x 5.
        const int bw = juce::jmin (w - 10, 100);
        melodyneButton->setBounds ((w - bw) / 2, (h - 16) / 2, bw, 16);
    }
    else
    {
        melodyneButton.reset();
    }

    if (clipEffectsEditor != nullptr)
        clipEffectsEditor->setBounds (0, 16, w, juce::jmax (0, h - 16));
}

//==============================================================================
int AudioStripBase::getLoopLineIndexAt (int x) const
{
    // Returns the number of the loop boundary near x, or -1. Boundary 0, where the loop's content
    // begins, is never returned. mouseMove and mouseDown ask only when the strip is at least 17
    // pixels wide, so the width divided by below is not zero.
    if (audioClip == nullptr)
        return -1;

    auto& clip = *audioClip;
    const auto geo = getGeometry();
    const double offset = clip.getOffset(), length = clip.getLength();

    if (clip.isLooping() && ! clip.beatBasedLooping() && clip.getLoopLength() > 0.0)
    {
        const double L = clip.getLoopLength();

        // Boundary k lies at k × L − offset; the walk starts a little before x.
        for (double k = juce::jmax (0.0, std::floor ((geo.timeAtX (x - 4) + offset) / L)); ; k += 1.0)
        {
            // With a 2 s loop and an offset of 0.5 s, boundaries 1, 2 and 3 lie at 1.5, 3.5 and
            // 5.5 s.
            const double w = -offset + k * L;

            // The walk ends at the clip's end or, below, at the first boundary too far right of
            // the mouse or beyond the strip, so it does not visit every loop of a long clip.
            if (! (w < length))
                return -1;

            const int bx = geo.x (w);

            if (bx >= juce::jmin (getWidth(), x + 4))
                return -1;

            // A line is hit from 4 pixels left of x up to, but not including, 4 pixels right of
            // it, and the leftmost such line wins. The number is limited before the cast because a
            // double too large for an int has no defined result.
            if (k >= 1.0 && bx >= x - 4)
                return (int) juce::jmin (k, (double) std::numeric_limits<int>::max());
        }
    }

    // Beat-based loops repeat by beats, so under tempo changes the lines are not evenly spaced in
    // time and each one goes through the tempo sequence.
    if (clip.beatBasedLooping() && clip.getLoopLengthBeats() > 0.0)
    {
        const double B = clip.getLoopLengthBeats();
        const double n = std::ceil (clip.getLengthInBeats() / B);
        auto& ts = clip.edit.getTempoSequence();
        const double bpm = [&] { auto* t = ts.getTempoAt (clip.getStartTime()); return t != nullptr ? t->getBpm() : 120.0; }();
        // The offset is in seconds and is turned into beats at the tempo of the clip's start: 0.5
        // s at 120 bpm is one beat.
        const double startBeat = ts.timeToBeats (clip.getStartTime());
        const double span = rightEdgeTime - leftEdgeTime;

        if (n <= 0.0 || ! (span > 0.0))
            return -1;

        // Only the boundaries near x are looked at.
        const double beatAtX = ts.timeToBeats (leftEdgeTime + x * span / getWidth()) - startBeat + offset * bpm / 60.0;
        // Starts one boundary before the one left of x and tries at most four. At beat 9 with
        // 4-beat loops, floor (2.25) - 1 makes it start at 1.
        const double first = juce::jmax (1.0, std::floor (beatAtX / B) - 1.0);

        for (double k = first; k <= juce::jmin (n, first + 3.0); k += 1.0)
        {
            const double t = ts.beatsToTime (startBeat + k * B - offset * bpm / 60.0);
            // The limit keeps a far-off line within int range before rounding. The reach here is 2
            // pixels either way, narrower than for time-based loops.
            const int bx = (int) std::lround (juce::jlimit (-1.0e6, 1.0e6, getWidth() * (t - leftEdgeTime) / span));

            if (std::abs (x - bx) <= 2)
                return (int) k;
        }
    }

    return -1;
}

void AudioStripBase::mouseMove (const juce::MouseEvent& e)
{
    // Stored because getMouseCursor and getTooltip are asked without a mouse position.
    mouseOverLoopLine = getWidth() >= 17 && getLoopLineIndexAt (e.x) >= 0;
    StripComponent::mouseMove (e);
}

juce::MouseCursor AudioStripBase::getMouseCursor()
{
    return mouseOverLoopLine ? juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor) : juce::MouseCursor();
}

juce::String AudioStripBase::getTooltip()
{
    if (mouseOverLoopLine)
        return TRANS("Drag here to change the loop length (hold down ctrl to slip the loop contents)") + "$loopline";

    return TRANS("Click to select this clip; hold down shift/command/alt to select multiple clips") + "$clip";
}

void AudioStripBase::mouseDown (const juce::MouseEvent& e)
{
    if (audioClip == nullptr)
        return;

    // The hold lasts from this press until mouseUp.
    if (auto* t = getTransport())
        rebuildHold = std::make_unique<TransportControl::ScopedRebuildHold> (*t);

    // Fixed at the press, so the drag keeps hold of the same boundary while the line moves under
    // the mouse.
    draggedLoopLine = getWidth() >= 17 ? getLoopLineIndexAt (e.x) : -1;

    auto* previews = PreviewManager::getInstanceIfExists();
    const bool auditioning = previews != nullptr && previews->getStripPreview() != nullptr
                               && previews->getStripPreview()->belongsTo (*this);

    // On a single click a loop line takes precedence, even over a running audition, which is
    // ended.
    if (e.getNumberOfClicks() < 2 && draggedLoopLine >= 0)
    {
        previewing = false;

        if (previews != nullptr)
            previews->endStripPreviewOf (*this);

        audioClip->edit.restartUndoTransactionTimer();
        loopDragStartTime = getClipTimeAt (e.x);
        // A plain drag changes the loop length. Shift, alt or command, settled at the press, makes
        // it slip the contents instead.
        loopDragChangesLength = ! (e.mods.isShiftDown() || e.mods.isAltDown() || e.mods.isCommandDown());
        return;
    }

    // A double-click auditions the clip from the time under the mouse, as does any press
    // while its audition plays.
    if ((e.getNumberOfClicks() >= 2 && ! e.mouseWasDraggedSinceMouseDown()) || auditioning)
    {
        // A clip with nothing to hear (its file missing, empty or unreadable) gets no
        // audition; the press still ends any other.
        previewing = true;

        // previewing is already set, so even when no audition comes back the rest of this press
        // stays away from the base class, which has not seen its mouseDown.
        if (auto* preview = PreviewManager::getInstance().addStripPreview (*this, *audioClip))
        {
            preview->setPosition (getEditTimeAt (e.x));
            preview->letPlay();
        }

        return;
    }

    previewing = false;
    StripComponent::mouseDown (e);
}

// For a strip showing 10 to 14 s at width 400, x 100 gives 11 s. Positions outside the strip give
// times beyond its edges.
double AudioStripBase::getEditTimeAt (int x) const
{
    return leftEdgeTime + (rightEdgeTime - leftEdgeTime) * x / juce::jmax (1, getWidth());
}

// The same point counted from itemStart: with itemStart 9, the 11 s above becomes 2 s.
double AudioStripBase::getClipTimeAt (int x) const
{
    return (rightEdgeTime - leftEdgeTime) * x / juce::jmax (1, getWidth()) + (leftEdgeTime - itemStart);
}

void AudioStripBase::mouseDrag (const juce::MouseEvent& e)
{
    if (audioClip == nullptr)
        return;

    if (draggedLoopLine < 0 && previewing)
    {
        // The audition follows the mouse while it stays on the strip, and the edit's
        // playhead follows too (through the audition, which that move must not end).
        const double t = getEditTimeAt (e.x);
        StripPreview* preview = nullptr;

        if (getLocalBounds().contains (e.getPosition()))
        {
            // Asked for on each move, so the audition starts again when the mouse returns after
            // leaving the strip had ended it.
            preview = PreviewManager::getInstance().addStripPreview (*this, *audioClip);

            if (preview != nullptr)
                preview->setPosition (t);
        }
        else if (auto* previews = PreviewManager::getInstanceIfExists())
        {
            previews->endStripPreviewOf (*this);
        }

        if (auto* transport = getTransport())
        {
            // Off the strip, or with nothing to hear, there is no audition to protect and the
            // transport is moved directly.
            if (preview != nullptr)
                preview->moveEditCursor (*transport, t);
            else
                transport->setCurrentPosition (t, false, false);
        }

        return;
    }

    if (draggedLoopLine < 0)
    {
        StripComponent::mouseDrag (e);
        return;
    }

    const double t = getClipTimeAt (e.x);
    // The boundary, the mode and the starting time all come from mouseDown; only the current time
    // and the modifiers are taken from this event.
    dragLoopBoundaryTo (*audioClip, findEditViewState(), t, e.mods, draggedLoopLine, loopDragChangesLength, loopDragStartTime);
}

void AudioStripBase::mouseUp (const juce::MouseEvent& e)
{
    // Released before the null test, so the hold ends even if the clip has gone during the press.
    rebuildHold.reset();

    if (audioClip == nullptr)
        return;

    if (draggedLoopLine >= 0)
    {
        audioClip->edit.restartUndoTransactionTimer();
        return;
    }

    if (! previewing)
    {
        StripComponent::mouseUp (e);
        return;
    }

    // The audition is looked up again because a drag off the strip may have ended it. One still
    // there is allowed to go on after the release.
    if (auto* previews = PreviewManager::getInstanceIfExists())
        if (auto* preview = previews->getStripPreview(); preview != nullptr && preview->belongsTo (*this))
            preview->letPlay();
}

//==============================================================================
bool AudioStripBase::isInterestedInDragSource (const SourceDetails& d)
{
    return dynamic_cast<FilterDragSource*> (d.description.getObject()) != nullptr;
}

void AudioStripBase::itemDragEnter (const SourceDetails&)
{
    dropHighlight = true;
    repaint();
}

void AudioStripBase::itemDragExit (const SourceDetails&)
{
    dropHighlight = false;
    repaint();
}

void AudioStripBase::itemDragMove (const SourceDetails&) {}

void AudioStripBase::itemDropped (const SourceDetails& d)
{
    if (audioClip == nullptr)
        return;

    auto& edit = audioClip->edit;
    edit.restartUndoTransactionTimer();

    if (auto* source = dynamic_cast<FilterDragSource*> (d.description.getObject()))
    {
        if (auto plugin = createDroppedFilter (*source, edit, ChooserMode::clipPlugins, *this))
        {
            juce::String message;
            auto* list = audioClip->getFilterList();

            // A missing list gives the same message as a full one, so the list is known to exist
            // wherever the message stays empty. Five filters are the limit: a sixth is refused.
            if (! plugin->canBeAddedToClip())
                message = TRANS("Can't add this kind of filter to a clip!");
            else if (list == nullptr || list->getFilters().size() >= 5)
                message = TRANS("Can't add any more filters to this clip!");

            if (message.isNotEmpty())
            {
                BubbleController::showBubbleMessage (message, this, getLocalBounds(), 0);
            }
            else
            {
                // Taken out of wherever it was before it goes into this clip's list.
                plugin->removeFilter();
                list->insertFilterAndSelect (*plugin, -1, &getSelectionManager());
            }
        }
    }

    // A drop need not be followed by itemDragExit, so the highlight is cleared here as well.
    dropHighlight = false;
    repaint();
    edit.restartUndoTransactionTimer();
}

//==============================================================================
void AudioStripBase::paint (juce::Graphics& g)
{
    CRASH_TRACER;
    if (audioClip == nullptr)
        return;

    auto& clip = *audioClip;
    const int w = getWidth(), h = getHeight();

    if (dropHighlight)
        g.fillAll (schemeColours.red.withMultipliedAlpha (0.5f));

    // Narrower strips show nothing but the drop highlight.
    if (w < 32)
        return;

    // The margin is a twentieth of the height but at least 2 pixels: a strip 100 high gives 5 and
    // leaves a band of 95. With a 20 pixel overlay showing, waveTop below becomes 5 + 20 - 2 = 23.
    const int m = juce::jmax (2, h / 20);
    const int band = h - m;
    const auto* overlay = getOverlayComponent();
    const bool overlayShown = overlay != nullptr && overlay->isVisible() && isSelected();

    if (band >= 15)
    {
        const auto cb = g.getClipBounds();
        const juce::Rectangle<int> area (cb.getX() - 1, cb.getY(), juce::jmax (0, cb.getWidth() + 2), juce::jmax (0, cb.getHeight()));
        const int waveTop = overlayShown ? m + overlay->getHeight() - 2 : m;

        // A status text takes the place of waveform, loop lines and markers. Strips too low for
        // the text show none of these either, while fades are still drawn.
        if (statusMessage.isNotEmpty())
        {
            if (band >= 36)
            {
                g.setColour (getPaletteColourForHue (clip.getColour().getHue()).contrasting (0.5f));
                g.setFont (juce::Font (13.0f));
                g.drawText (statusMessage, 0, 0, w, band, juce::Justification::centred, false);
            }
        }
        else
        {
            if (viewOption (UserSettings::waveformsVisible) && clipEffectsEditor == nullptr)
            {
                if (clip.hasAnyTakes() && clip.isShowingTakes())
                {
                    if (waveClip != nullptr)
                        drawTakeLanes (g, area, m, waveTop);
                }
                else if (thumbnail != nullptr)
                {
                    drawWaveformRegions (g, clip, *thumbnail, area, waveTop, band - waveTop);
                }
                else if (! clip.hasValidRenderedFile())
                {
                    drawMessage (g, "(" + TRANS("File missing") + ")", { 0, 0, w, h });
                }
            }
            else
            {
                // With waveforms hidden or the effects editor open, the loop lines are drawn by
                // themselves, as drawWaveformSection is not there to add them.
                if (clip.beatBasedLooping())
                    drawBeatLoopLines (g, clip, area.getX(), area.getRight());
                else if (clip.getLoopLength() > 0.0)
                    drawTimeLoopLines (g, clip, area.getX(), area.getRight());

                // Frees the waveform while it is not drawn; updateThumbnail makes a new one when
                // it next runs.
                thumbnail.reset();
            }

            drawMarkers (g, waveTop + 2);
        }

        if (clipEffectsEditor == nullptr)
            drawFades (g, clip, area, isSelected() ? waveTop : 0);
    }

    auto text = clip.getName();

    // Takes are counted from 0 but shown from 1.
    if (clip.hasAnyTakes())
        text << " [take " << (clip.getCurrentTake() + 1) << "]";

    // Proxy progress takes precedence over the clip's render status, and both replace the name. A
    // progress of 0.45 reads "45%", while anything under one per cent shows dots instead of "0%".
    if (thumbnail != nullptr && thumbnail->isGeneratingProxy())
    {
        const int p = (int) (thumbnail->getLoadingProgress() * 100.0f);
        text = TRANS("Rendering") + (p >= 1 ? ": " + juce::String (p) + "%" : juce::String ("..."));
    }
    else if (const auto message = clip.getRenderStatusText(); message.isNotEmpty())
    {
        text = message;
    }

    if (! clip.isPartOfGroup() && viewOption (UserSettings::clipNamesVisible))
    {
        juce::Path icon;

        if (clip.linkId.get().isValid())
            icon = PredefinedGraphics::getInstance().link;

        drawNameLabel (g, text, viewOption (UserSettings::waveformsVisible), icon);
    }
}

void AudioStripBase::drawTakeLanes (juce::Graphics& g, juce::Rectangle<int> area, int m, int waveTop)
{
    // The height is shared by one lane for the comp on top and one per take. A strip 120 high with
    // a margin of 6, a waveTop of 24 and three takes has lanes of 102 / 4 = 25.5 pixels, all moved
    // down by 18, so the last one ends at 120.
    auto* cm = waveClip->getCompManager();

    if (cm == nullptr)
        return;

    const int n = cm->getNumTakes();
    const float laneHeight = (float) (getHeight() + m - waveTop) / (float) (n + 1);
    const int p = (int) (cm->getRenderProgress() * 100.0f);

    // Progress below zero or at 100 per cent shows no message.
    if (p >= 0 && p <= 99)
        drawMessage (g, TRANS("Building comp") + ": " + juce::String (p) + "%", { 0, 0, getWidth(), juce::roundToInt (laneHeight) });

    if (thumbnail != nullptr)
        drawWaveformRegions (g, *audioClip, *thumbnail, area, waveTop - m, juce::roundToInt (laneHeight));

    juce::RectangleList<float> separators;

    for (int i = 0; i < takeThumbnails.size(); ++i)
    {
        // Each lane is rounded from the exact height, so rounding errors do not add up down the
        // strip.
        const int laneY = juce::roundToInt ((float) (i + 1) * laneHeight) + waveTop - m;

        if (auto* t = takeThumbnails[i])
            drawWaveformRegions (g, *audioClip, *t, area, laneY, juce::roundToInt (laneHeight));
        else
            drawMessage (g, "(" + TRANS("File missing") + ")", { 0, laneY, getWidth(), (int) laneHeight });

        // The one pixel lines are collected and filled after the loop, which keeps them on top of
        // all the waveforms.
        separators.addWithoutMerging ({ 0.0f, (float) laneY + laneHeight - 1.0f, (float) getWidth(), 1.0f });
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x3f));
    g.fillRectList (separators);
}

void AudioStripBase::drawWaveformRegions (juce::Graphics& g, AudioClipBase& clip, juce::AudioThumbnailBase& thumb,
                                          juce::Rectangle<int> area, int y, int h)
{
    // Parts of the strip that others overlap get another waveform colour than the free parts, so
    // the waveform is drawn region by region, each cut to the area being repainted.
    juce::RectangleList<int> covered, uncovered;
    getOverlapRegions (covered, uncovered);
    auto* lf = dynamic_cast<QuorvelleLookAndFeel*> (&getLookAndFeel());

    auto drawList = [&] (const juce::RectangleList<int>& list, bool isUncovered)
    {
        const auto colour = lf != nullptr ? lf->getClipWaveformColour (clip.getColour(), isUncovered, clip.isMuted())
                                          : juce::Colours::white.withAlpha (isUncovered ? 0.6f : 0.2f);

        for (auto& r : list)
        {
            const int x0 = juce::jmax (area.getX(), r.getX()), x1 = juce::jmin (area.getRight(), r.getRight());
            drawWaveformSection (g, clip, thumb, colour, x0, x1, y, h, 0, true);
        }
    };

    drawList (uncovered, true);
    drawList (covered, false);
}

// Packs what the shared painting code needs into one Section. lastPicture is a member, so the
// picture drawn last is still there at the next paint.
void AudioStripBase::drawWaveformSection (juce::Graphics& g, AudioClipBase& clip, juce::AudioThumbnailBase& thumb,
                                          juce::Colour colour, int x0, int x1, int y, int h, int xOffset, bool withLoopLines)
{
    AudioStripPainting::Section s;
    s.thumbnail = &thumb;
    s.colour = colour;
    s.loopLineColour = schemeColours.backgroundContrastColour;
    s.x0 = x0;
    s.x1 = x1;
    s.y = y;
    s.h = h;
    s.xOffset = xOffset;
    s.withLoopLines = withLoopLines;
    s.lanes = waveClip != nullptr && clip.hasAnyTakes() && clip.isShowingTakes();

    // The speed ratio is set only when take lanes are showing; otherwise the Section keeps its
    // default.
    if (s.lanes)
        if (auto* cm = waveClip->getCompManager())
            s.compSpeedRatio = cm->sourceToEditRatio;

    // A thumbnail still waiting for its new file shows the last picture faintly.
    if (auto* smart = dynamic_cast<SmartThumbnail*> (&thumb))
        s.loading = smart->needsToReload() || smart->getTotalLength() <= 0.0;

    s.clipBounds = g.getClipBounds();
    s.shadeOutsideRange = [this] (juce::Graphics& gr, double a, double b) { shadeOutsideRange (gr, a, b); };
    AudioStripPainting::drawWaveformSection (g, clip, getGeometry(), s, lastPicture);
}

void AudioStripBase::drawMessage (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> r)
{
    // A strip of 35 pixels or less has no room for the text.
    if (getHeight() <= 35)
        return;

    g.setColour (getPaletteColourForHue (audioClip->getColour().getHue()).contrasting (1.0f));
    g.setFont (juce::Font (13.0f, juce::Font::italic));
    g.drawText (text, r, juce::Justification::centred, false);
}

void AudioStripBase::drawFades (juce::Graphics& g, AudioClipBase& clip, juce::Rectangle<int> area, int top)
{
    AudioStripPainting::drawFades (g, clip, getGeometry(), area, top);
}

void AudioStripBase::drawMarkers (juce::Graphics& g, int y)
{
    AudioStripPainting::drawMarkers (g, getGeometry(), markerTimes, y);
}

void AudioStripBase::drawTimeLoopLines (juce::Graphics& g, AudioClipBase& clip, int x0, int x1)
{
    AudioStripPainting::drawTimeLoopLines (g, clip, getGeometry(), schemeColours.backgroundContrastColour, x0, x1);
}

void AudioStripBase::drawBeatLoopLines (juce::Graphics& g, AudioClipBase& clip, int x0, int x1)
{
    AudioStripPainting::drawBeatLoopLines (g, clip, getGeometry(), schemeColours.backgroundContrastColour, x0, x1);
}

void AudioStripBase::paintGhost (juce::Graphics& g, juce::Rectangle<int> r)
{
    if (audioClip == nullptr)
        return;

    // Without a loaded waveform no ghost is drawn.
    if (thumbnail == nullptr)
        return;

    auto* lf = dynamic_cast<QuorvelleLookAndFeel*> (&getLookAndFeel());
    auto colour = lf != nullptr ? lf->getClipWaveformColour (audioClip->getColour(), false, audioClip->isMuted())
                                : juce::Colours::white.withAlpha (0.2f);
    // Starts from the colour of overlapped parts and doubles its opacity, held at 255 so that it
    // fits a byte: the fallback's alpha of 51 becomes 102.
    colour = colour.withAlpha ((juce::uint8) juce::jmin (255, colour.getAlpha() * 2));
    // The whole strip is drawn, moved right by the target's x, as the ghost may be painted away
    // from the strip's own origin.
    drawWaveformSection (g, *audioClip, *thumbnail, colour, 0, getWidth(), r.getY(), r.getHeight(), r.getX(), false);
}
