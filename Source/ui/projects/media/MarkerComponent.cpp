// The markers over a media preview's waveform.

#include "MarkerComponent.h"
#include "MediaPreviewComponent.h"

#include "../../ColourScheme.h"

#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipServices.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

// Kind is split into two flags; a plain point is the case where both are false. The forClip flag
// decides where a point is stored (the clip's loop info or the item's marked points) and which
// outline it gets. All three are fixed for the marker's life.
MarkerComponent::MarkerComponent (MediaPreviewComponent& o, Kind kind, bool clip)
    : owner (&o), isMaker (kind == Kind::maker), forClip (clip), isInOut (kind == Kind::inOut)
{
    // The fill depends on whether the pointer is over the marker, so entering and leaving must
    // repaint it.
    setRepaintsOnMouseActivity (true);
}

juce::String MarkerComponent::getTooltip()
{
    if (isMaker)
        return TRANS("Drag this onto the wave file to create a new marker point") + "$previewmarkermaker";

    return TRANS("Marks an interesting point in the wave file - drag left/right to move") + "$previewmarker";
}

void MarkerComponent::resized()
{
    // The outline is rebuilt from the current size, one pixel inside the edges to leave room for
    // the stroke. A clip's marker of 10 by 12 becomes the five-sided flag (1,1), (9,1), (9,6),
    // (5,11), (1,6); an item's is a plain triangle. In and out bars need no path, as paint fills
    // them directly.
    shape.clear();

    if (isInOut)
        return;

    const float w = (float) getWidth(), h = (float) getHeight();

    if (forClip)
    {
        shape.startNewSubPath (1.0f, 1.0f);
        shape.lineTo (w - 1.0f, 1.0f);
        shape.lineTo (w - 1.0f, h / 2.0f);
        shape.lineTo (w / 2.0f, h - 1.0f);
        shape.lineTo (1.0f, h / 2.0f);
        shape.closeSubPath();
    }
    else
    {
        shape.addTriangle (1.0f, 1.0f, w - 1.0f, 1.0f, w / 2.0f, h - 1.0f);
    }
}

juce::Colour MarkerComponent::getFillColour (bool clipMarker, bool detectedBeat, bool underPointer)
{
    if (! clipMarker)
        return schemeColours.warning.withAlpha ((juce::uint8) (underPointer ? 0xaa : 0x66));

    return (detectedBeat ? schemeColours.cyan : schemeColours.yellow).withAlpha ((juce::uint8) (underPointer ? 0xdd : 0x99));
}

void MarkerComponent::paint (juce::Graphics& g)
{
    if (deletePending)
        return;

    if (isInOut)
    {
        g.fillAll (schemeColours.warning.withAlpha ((juce::uint8) 0x7f));
        g.setColour (schemeColours.warning);
        g.fillRect (1, 0, 2, getHeight());
        return;
    }

    // The typeOne flag is what getFillColour receives as detectedBeat.
    g.setColour (getFillColour (forClip, typeOne, isMouseOverOrDragging()));
    g.fillPath (shape);
    g.setColour (juce::Colours::black);
    g.strokePath (shape, juce::PathStrokeType (1.0f));
}

void MarkerComponent::mouseDown (const juce::MouseEvent& e)
{
    // Remembers where inside the marker the press landed; pointerXOverWave and the maker's own
    // movement subtract it, so the marker does not jump to the pointer.
    mouseDownX = e.x;
    dragging = rangeChanged = deletePending = false;

    // Whatever this gesture does to the clip is one step of its edit's undo history.
    if (owner->clip != nullptr)
        owner->clip->edit.getUndoManager().beginNewTransaction();
}

double MarkerComponent::pointerXOverWave (const juce::MouseEvent& e) const
{
    // Measured from the waveform's left edge, so that the marker's middle stays under the
    // point of it that was pressed.
    const auto* overlay = owner->overlay.get();
    // Since e.x is relative to the marker, adding getX() keeps the result right while the marker
    // moves. A marker at x 100, 10 wide, pressed at 3 and with the pointer now at 23 gives 23 +
    // 100 + 5 - 3 = 125: its middle, once at 105, has moved by the same 20 pixels.
    return (double) (e.x + getX() + getWidth() / 2 - mouseDownX - (overlay != nullptr ? overlay->getX() : 0));
}

void MarkerComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (owner->overlay == nullptr)
        return;

    if (! dragging)
    {
        const auto offset = e.getOffsetFromDragStart();

        // A press becomes a drag after 4 pixels sideways or more than 10 up or down. Anything less
        // leaves dragging false, and mouseUp then ignores the gesture.
        if (std::abs (offset.x) < 4 && std::abs (offset.y) <= 10)
            return;

        if (owner->isInReadOnlyProject())
        {
            BubbleController::showBubbleMessage (TRANS("Can't change the markers in a read-only project"), this);
            return;
        }

        dragging = true;
    }

    // The drag methods write to the model, which may delete this marker, so no member may be
    // touched afterwards until the pointer has been checked.
    const juce::Component::SafePointer<MarkerComponent> self (this);

    if (isMaker)
        setTopLeftPosition (getX() + e.x - mouseDownX, getY());
    else if (isInOut)
        dragInOut (e);
    else
        dragPoint (e);

    if (self == nullptr)
        return;

    // Far above or below its row, a point goes when released (and shows nothing till then).
    deletePending = ! isInOut && (unsigned int) (e.y + 30) > 100u;
    // The unsigned comparison above tests both limits at once: y of -30 gives 0 and 70 gives 100,
    // which both stay, while -31 wraps to a huge number and 71 gives 101, which both mark the
    // point for removal.
    repaint();
}

void MarkerComponent::dragInOut (const juce::MouseEvent& e)
{
    auto* clip = owner->clip;
    const auto& overlay = *owner->overlay;
    const double w = overlay.getWidth();

    if (clip == nullptr || w <= 0.0)
        return;

    // Clamping keeps the value inside the visible range. With 400 pixels showing 0 to 8 seconds at
    // 44100 Hz, pixel 100 is 2 seconds, or sample 88200.
    const double px = juce::jlimit (0.0, w, pointerXOverWave (e));
    const auto value = (juce::int64) (owner->sampleRate * (overlay.viewStart + (overlay.viewEnd - overlay.viewStart) * px / w));
    const bool isOut = this == owner->outMarker.get();

    // A copy of the clip's loop info, changed and written back whole: the clip's own tree
    // takes the new values through the edit's undo manager.
    auto info = owner->getLoopInfo();
    juce::int64 a = isOut ? info.getInMarker() : value;
    juce::int64 b = isOut ? value : info.getOutMarker();

    // Dragging one bar past the other swaps the values, so the in marker never exceeds the out
    // marker. An out marker of -1 is a value of its own: it skips the swap, and the clamp below
    // lets it through.
    if (b != -1 && b < a)
        std::swap (a, b);

    const auto limit = owner->lengthInSamples;
    info.setInt64 (ModelIds::inMarker, juce::jlimit ((juce::int64) 0, limit, a));
    info.setInt64 (ModelIds::outMarker, juce::jlimit ((juce::int64) -1, limit, b));
    const juce::Component::SafePointer<MarkerComponent> self (this);
    clip->setLoopInfo (info);

    if (self == nullptr)
        return;

    // Tells mouseUp that the range moved, so beat detection waits for the release and does not run
    // on each mouse move.
    rangeChanged = true;
    owner->updateMarkers();
}

void MarkerComponent::dragPoint (const juce::MouseEvent& e)
{
    const auto& overlay = *owner->overlay;
    const double w = overlay.getWidth();

    if (w <= 0.0)
        return;

    const double t = overlay.viewStart + (overlay.viewEnd - overlay.viewStart) * juce::jlimit (0.0, w, pointerXOverWave (e)) / w;

    // Writing back may rebuild the panel this marker is in.
    const juce::Component::SafePointer<MarkerComponent> self (this);

    if (forClip)
    {
        if (owner->clip == nullptr)
            return;

        // A moved point is the user's own, no longer a detected beat.
        auto info = owner->getLoopInfo();
        info.changeLoopPoint (index, (juce::int64) (t * owner->sampleRate + 0.5), 0);
        owner->clip->setLoopInfo (info);
    }
    else if (owner->item != nullptr)
    {
        auto points = owner->item->getMarkedPoints();

        // An index beyond the stored points adds the time as a new point.
        if (index < points.size())
            points.set (index, t);
        else
            points.add (t);

        setMarkedPoints (*owner->item, points);
    }

    if (self == nullptr)
        return;

    owner->updateMarkers();

    // Checked once more, because updateMarkers may delete this marker too.
    if (self != nullptr)
        typeOne = false;
}

void MarkerComponent::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    dragging = false;

    const juce::Component::SafePointer<MarkerComponent> self (this);

    // A new loop range needs the beats found again.
    if (rangeChanged && owner->clip != nullptr && owner->clip->autoDetectBeats.get())
        owner->clip->setAutoDetectBeats (true);

    if (self == nullptr)
        return;

    repaint();

    if (isMaker)
    {
        if (! deletePending)
            owner->addMarker (getX() + getWidth() / 2);
    }
    else if (! isInOut && deletePending)
    {
        // Cleared before the call, since no member may be touched once deleteMarker has run.
        deletePending = false;
        owner->deleteMarker (index);   // may delete this marker
    }
}
