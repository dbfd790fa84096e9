// Handles, curves, dragging and adding bands of the graphical band editor.
#include "quorvelle_MultipleFilterEditor.h"

namespace quorvelle
{

//==============================================================================
ParameterLink::ParameterLink (QuorvelleAudioProcessor& p, const juce::String& id)
{
    // An identifier without a parameter leaves the link unconnected: value and range stay as
    // declared, and both setters do nothing.
    const int index = p.findParameterIndex (id);
    parameter = p.getRangedParameter (index);

    if (parameter != nullptr)
    {
        value = p.parameterState.getRawParameterValue (id);
        range = parameter->getNormalisableRange();
    }
}

// Applies the range's skew to the linear proportion. In a range of 0 to 10 with skew 0.5, the
// value 2.5 has proportion 0.25 and normalises to 0.5. An empty range gives 0 instead of dividing
// by zero.
float ParameterLink::getNormalised() const noexcept
{
    if (range.end <= range.start)
        return 0.0f;

    auto t = (get() - range.start) / (range.end - range.start);

    if (range.skew != 1.0f && t > 0.0f)
        t = std::pow (t, range.skew);

    return t;
}

// Takes a plain value, not a normalised one, and converts it the way getNormalised does, since the
// host call expects 0 to 1.
void ParameterLink::set (float v) const
{
    if (parameter == nullptr)
        return;

    // Snaps to the nearest step counted from the range start: with start 0 and interval 0.5, 3.3
    // becomes 3.5. Snapping comes before the clamp because rounding can overshoot the end: in 0 to
    // 10 with interval 3, 11 rounds to 12 and is then held at 10.
    if (range.interval > 0.0f)
        v = range.start + range.interval * std::floor ((v - range.start) / range.interval + 0.5f);

    v = juce::jlimit (range.start, range.end, v);
    auto t = range.end > range.start ? (v - range.start) / (range.end - range.start) : 0.0f;

    if (range.skew != 1.0f && t > 0.0f)
        t = std::pow (t, range.skew);

    parameter->setValueNotifyingHost (t);
}

void ParameterLink::setNormalised (float t) const
{
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, t));
}

juce::Colour getBandColour (int index, int numBands)
{
    // Spreads the hues evenly round the colour circle: of 8 bands, index 2 gets hue 0.25, and
    // index 8 wraps back to 0.
    const float hue = numBands > 0 ? (float) (index % numBands) / (float) numBands : 0.0f;
    return juce::Colours::red.withHue (hue).withBrightness (0.85f).withSaturation (0.75f);
}

//==============================================================================
MultipleFilterEditor::BandHandle::BandHandle (MultipleFilterEditor& editor, QuorvelleAudioProcessor& p,
                                              const FilterSetup& s, FilterBase* filter)
    : bandIndex (s.bandIndex), settings (&editor.settings),
      graph (&editor.settings, editor.collection, p, s.parameterIDs, juce::Array<FilterBase*> { filter }),
      frequency (p, s.frequencyParameterID), gain (p, s.gainParameterID), q (p, s.qParameterID),
      state (p, s.stateParameterID), shape (p, s.shapeParameterID), slope (p, s.slopeParameterID),
      unityShapes (s.unityShapes), bottomFillShapes (s.bottomFillShapes), offValue (s.offValue), onValue (s.onValue)
{
}

MultipleFilterEditor::OverallCurve::OverallCurve (MultipleFilterEditor& editor, QuorvelleAudioProcessor& p,
                                                  juce::Array<juce::String> ids, juce::Array<FilterBase*> filters)
    : processor (p), graph (&editor.settings, editor.collection, p, std::move (ids), filters)
{
}

//==============================================================================
MultipleFilterEditor::MultipleFilterEditor (QuorvelleAudioProcessor& p, FilterCollectionBase& c,
                                            const juce::Array<FilterSetup>& setups, bool withOverallCurve)
    : collection (c)
{
    // Bands that are off are listed too, so a position in this array equals the band index used to
    // look up each handle's filter. The curves keep these raw pointers, so the collection must
    // outlive the editor.
    const auto filters = collection.getFilters (0, false);

    for (auto& s : setups)
    {
        auto* h = handles.add (new BandHandle (*this, p, s, filters[s.bandIndex]));
        h->timer.addComponent (this);

        h->colour = getBandColour (h->bandIndex, collection.getNumBands());
        auto& curve = h->graph.curve;
        curve.strokeColourHighlighted = h->colour;
        curve.strokeColour = h->colour.withAlpha ((juce::uint8) juce::roundToInt (h->colour.getAlpha() * 0.5f));
        curve.fillColourHighlighted = h->colour.withAlpha ((juce::uint8) 0x4c);
        curve.fillColour = h->colour.withAlpha ((juce::uint8) 0x33);
        curve.strokeHighlighted = { 1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt };
        curve.strokeNormal = { 1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt };
        curve.fillFromBottom = h->bottomFillShapes.contains (h->getShape());
    }

    if (withOverallCurve)
    {
        // The combined curve depends on the parameters of every band, so it watches all their
        // identifiers together; a change to one of them marks it dirty.
        juce::Array<juce::String> ids;

        for (auto& s : setups)
            ids.addArray (s.parameterIDs);

        overall = std::make_unique<OverallCurve> (*this, p, ids, filters);
        overall->timer.addComponent (this);
        auto& curve = overall->graph.curve;
        curve.strokeColourHighlighted = juce::Colours::black;
        curve.strokeColour = juce::Colours::black.withAlpha ((juce::uint8) 0x7f);
        curve.fillColourHighlighted = juce::Colours::black.withAlpha ((juce::uint8) 0x7f);
        curve.fillColour = juce::Colours::transparentBlack;
        curve.strokeHighlighted = { 2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt };
        curve.strokeNormal = { 1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt };
    }

    // Registered last, because the callback walks the handles and the overall curve. The direct
    // call then sets the highlights, fill sides and counted bands, which would otherwise wait for
    // the first parameter change.
    collection.addListener (this);
    filtersChanged();
}

MultipleFilterEditor::~MultipleFilterEditor()
{
    // Order matters: first the callbacks stop, then the drag goes, since it points at a handle,
    // and the handles are removed last.
    collection.removeListener (this);
    drag.reset();
    overall.reset();

    for (int i = handles.size(); --i >= 0;)
        handles.remove (i);
}

//==============================================================================
juce::Point<float> MultipleFilterEditor::getHandlePosition (const BandHandle& h) const
{
    const auto& s = settings;
    const float f = h.frequency.get();
    const float x = s.logFrequencyScale
        ? s.width * (std::log10 (f) - std::log10 (s.minFrequency)) / (std::log10 (s.maxFrequency) - std::log10 (s.minFrequency))
        : s.width * (f - s.minFrequency) / (s.maxFrequency - s.minFrequency);

    // For these shapes the handle does not ride on its curve: its height depends on the axes
    // alone, so changing the band's gain leaves it in place.
    if (h.unityShapes.contains (h.getShape()))
    {
        const float lo = s.decibelScale ? s.minDecibels : s.minGain;
        const float hi = s.decibelScale ? s.maxDecibels : s.maxGain;
        return { x, s.height + 5.0f - s.height * (1.0f - lo) / (hi - lo) };
    }

    // Computed from the band's current design, not from the stored path, so it is right even while
    // the curve is dirty, provided the collection has been updated.
    return { x, h.graph.curve.getYForX (x) };
}

// The ellipse serves twice: getHandleAt tests the mouse against it and paintMarkerAndHandles fills
// it, so the clickable area matches what is drawn.
void MultipleFilterEditor::rebuildHitPath (BandHandle& h)
{
    const auto p = getHandlePosition (h);
    h.hitPath.clear();
    h.hitPath.addEllipse (p.x - h.size / 2.0f, p.y - h.size / 2.0f, h.size, h.size);
}

void MultipleFilterEditor::updateHandlePaths()
{
    // The handle heights come from the filters' responses, so pending parameter changes must be
    // designed in first.
    collection.update();

    for (auto* h : handles)
        if (h->isActive())
            rebuildHitPath (*h);
}

// Where handles overlap, the first active one in array order wins. The paths date from the last
// rebuildHitPath; an inactive band may still hold an old one, hence the isActive test.
MultipleFilterEditor::BandHandle* MultipleFilterEditor::getHandleAt (juce::Point<float> point) const
{
    for (auto* h : handles)
        if (h->isActive() && h->hitPath.contains (point))
            return h;

    return nullptr;
}

bool MultipleFilterEditor::isNearOverallCurve (juce::Point<float> point) const
{
    // The distance is measured to the path as last rebuilt, so before the first paint nothing
    // counts as near.
    if (overall == nullptr || overall->graph.curve.strokePath.isEmpty())
        return false;

    juce::Point<float> nearest;
    overall->graph.curve.strokePath.getNearestPoint (point, nearest);
    return nearest.getDistanceFrom (point) < overall->markerSize;
}

// Reverses getYForMagnitude but answers in decibels on both scales. Halfway up the default axes it
// gives -27.3 dB on the decibel scale; on the linear one the gain there is 0.7506, or -2.5 dB.
float MultipleFilterEditor::getLevelForY (float y) const noexcept
{
    const auto& s = settings;

    if (s.height <= 0.0f)
        return s.decibelScale ? 0.0f : -100.0f;

    const float h = (s.height - y) / s.height;

    if (s.decibelScale)
        return s.minDecibels + h * (s.maxDecibels - s.minDecibels);

    const float g = s.minGain + h * (s.maxGain - s.minGain);
    return g <= 0.0f ? -100.0f : juce::jmax (-100.0f, 20.0f * std::log10 (g));
}

// The graphs mark themselves dirty only when a parameter changes, so a change to the shared axes
// or size has to be announced here.
void MultipleFilterEditor::markAllCurvesDirty()
{
    for (auto* h : handles)
        h->graph.curve.dirty = true;

    if (overall != nullptr)
        overall->graph.curve.dirty = true;

    repaint();
}

//==============================================================================
void MultipleFilterEditor::setHighlight (BandHandle* handle, int mode, juce::Point<float> point)
{
    // Mode 0 with a handle means "let go, but check": if the point still lies in the square round
    // the handle, it keeps the hover mode 1 instead of fading out. Callers pass 1 for hovering and
    // 2 for dragging.
    if (handle != nullptr && mode == 0)
    {
        const auto centre = getHandlePosition (*handle);
        const juce::Rectangle<float> box (centre.x - handle->size / 2.0f, centre.y - handle->size / 2.0f, handle->size, handle->size);
        mode = box.contains (point) ? 1 : 0;
    }

    // At most one handle is lit; giving the others 0 is what ends an earlier highlight.
    for (auto* h : handles)
        h->timer.setState (h == handle ? mode : 0);

    if (overall != nullptr)
        overall->timer.setState (handle == nullptr && isNearOverallCurve (point) ? 1 : 0);
}

// Shared by the mouse callbacks. Without a drag it refreshes the hovered handle and the marker on
// the overall curve; with one it writes the dragged band's parameters, and the curves follow
// through the parameter listeners.
void MultipleFilterEditor::updateFromMouse (const juce::MouseEvent& e)
{
    const auto point = e.position;

    if (drag == nullptr)
    {
        auto* hit = getHandleAt (point);

        if (hit != hovered)
        {
            hovered = hit;
            repaint();
        }

        if (overall != nullptr)
        {
            // -1 means no marker, which is what paintMarkerAndHandles tests for.
            overall->hoverX = -1;
            overall->hoverPath.clear();

            if (hovered == nullptr && ! overall->graph.curve.strokePath.isEmpty())
            {
                juce::Point<float> nearest;
                overall->graph.curve.strokePath.getNearestPoint (point, nearest);

                if (nearest.getDistanceFrom (point) < overall->markerSize)
                {
                    // The nearest point is cut to a whole column and y is worked out again for
                    // that column, so the marker sits exactly on the curve.
                    overall->hoverX = (int) nearest.x;
                    const float m = overall->markerSize;
                    const float y = overall->graph.curve.getYForX ((float) overall->hoverX);
                    overall->hoverPath.addEllipse ((float) overall->hoverX - m / 2.0f, y - m / 2.0f, m, m);
                }
            }
        }
    }
    else
    {
        if (overall != nullptr)
        {
            overall->hoverX = -1;
            overall->hoverPath.clear();
        }

        auto& h = *drag->handle;

        if (drag->qMode)
        {
            // Upward movement raises Q, and the full height covers the whole normalised range: in
            // an area 200 pixels high, 10 pixels up add 0.05.
            if (settings.height > 0.0f)
                h.q.setNormalised (juce::jlimit (0.0f, 1.0f, h.q.getNormalised() + (drag->startY - point.y) / settings.height));

            // Q moves in increments from its present value, so the reference must follow the
            // mouse; otherwise the same distance would be added again on each event.
            drag->startY = point.y;
        }
        else
        {
            // Subtracting the grab offset keeps the handle from jumping sideways when it is picked
            // up off centre.
            h.frequency.set ((float) settings.getFrequencyForX (point.x - drag->xOffset));

            // Unlike Q, gain is reckoned from the values at the start of the drag, which stay
            // fixed. The full height spans the decibel range: on the default axes, 10 pixels up in
            // 100 add about 6.2 dB.
            if (settings.height > 0.0f)
                h.gain.set (drag->startGain + (drag->startY - (point.y - drag->yOffset)) / settings.height
                                                * (settings.maxDecibels - settings.minDecibels));
        }
    }

    repaint();
}

void MultipleFilterEditor::startDrag (BandHandle& h, juce::Point<float> point, bool qMode)
{
    // Gain is read back from the parameter, so a value that was snapped or clamped when set is the
    // one the drag continues from.
    drag = std::make_unique<DragState>();
    drag->handle = &h;
    drag->startX = point.x;
    drag->startY = point.y;
    drag->xOffset = point.x - getHandlePosition (h).x;
    drag->startFrequency = h.frequency.get();
    drag->startGain = h.gain.get();
    drag->startQ = h.q.getNormalised();
    drag->qMode = qMode;
}

void MultipleFilterEditor::mouseMove (const juce::MouseEvent& e)
{
    setHighlight (getHandleAt (e.position), 1, e.position);
    updateFromMouse (e);
}

void MultipleFilterEditor::mouseEnter (const juce::MouseEvent& e)     { updateFromMouse (e); }
void MultipleFilterEditor::mouseDrag (const juce::MouseEvent& e)      { updateFromMouse (e); }

void MultipleFilterEditor::mouseExit (const juce::MouseEvent& e)
{
    // The handle found here goes in with mode 0, so setHighlight decides by position whether it
    // stays lit.
    setHighlight (getHandleAt (e.position), 0, e.position);
    updateFromMouse (e);
}

void MultipleFilterEditor::mouseDown (const juce::MouseEvent& e)
{
    // A menu click ends here and starts no drag, whether or not it hits a handle.
    if (e.mods.isPopupMenu())
    {
        if (auto* h = getHandleAt (e.position))
            showBandMenu (h->bandIndex);

        return;
    }

    // Refreshes hovered for this position, since the test for adding a band below relies on it.
    updateFromMouse (e);

    if (auto* h = getHandleAt (e.position))
    {
        // Holding one of these modifiers makes the drag change Q instead of frequency and gain. On
        // macOS a Ctrl-click already counts as a menu click and does not get this far.
        startDrag (*h, e.position, e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown() || e.mods.isCommandDown());
        bandDragStarted (h->bandIndex);
    }
    else if (hovered == nullptr && drag == nullptr && isNearOverallCurve (e.position))
    {
        // A press on the overall curve, away from the handles, switches on the first inactive
        // band. If all are in use, nothing is added.
        BandHandle* free = nullptr;

        for (auto* candidate : handles)
        {
            if (! candidate->isActive())
            {
                free = candidate;
                break;
            }
        }

        if (free != nullptr)
        {
            // The new band takes the overall curve's level here, so that the curve keeps
            // its shape under the mouse.
            const float level = getLevelForY (overall->graph.curve.getYForX (e.position.x));
            // The level above has to be read before this line, because once switched on the new
            // band can itself count towards the overall curve.
            free->state.set (free->onValue);
            free->frequency.set ((float) settings.getFrequencyForX (e.position.x));
            free->gain.set (level);
            free->shape.set (defaultShape);
            free->q.set (1.0f);
            // The new settings must be designed in before the handle is placed, as its height may
            // come from the band's response. startDrag in turn needs the handle's position for its
            // grab offset.
            collection.update();
            rebuildHitPath (*free);
            startDrag (*free, e.position, false);
            updateFromMouse (e);
        }
    }

    if (drag != nullptr)
        setHighlight (drag->handle, 2, e.position);
}

void MultipleFilterEditor::mouseUp (const juce::MouseEvent& e)
{
    // Runs while the drag still exists, so the release position is applied to the band. The
    // highlight also needs the drag's handle, which is why the reset comes last.
    updateFromMouse (e);
    setHighlight (drag != nullptr ? drag->handle : nullptr, 0, e.position);
    drag.reset();

    // A press that moved was a drag and reports no click. A double click reports both: bandClicked
    // on the first release, bandDoubleClicked on the second.
    if (! e.mouseWasDraggedSinceMouseDown())
    {
        if (auto* h = getHandleAt (e.position))
        {
            if (e.getNumberOfClicks() >= 2)
                bandDoubleClicked (h->bandIndex);
            else
                bandClicked (h->bandIndex);
        }
    }
}

void MultipleFilterEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (auto* h = getHandleAt (e.position))
    {
        // The wheel moves Q in normalised steps: a deltaY of 0.5 adds 0.075. For a reversed wheel
        // the sign is turned back.
        const float delta = wheel.deltaY * 0.15f * (wheel.isReversed ? -1.0f : 1.0f);
        h->q.setNormalised (juce::jlimit (0.0f, 1.0f, h->q.getNormalised() + delta));
    }
}

// Points away from the handles and the overall curve are refused, so JUCE passes those mouse
// events to whatever lies behind the editor.
bool MultipleFilterEditor::hitTest (int x, int y)
{
    const juce::Point<float> p ((float) x, (float) y);
    return getHandleAt (p) != nullptr || isNearOverallCurve (p);
}

void MultipleFilterEditor::resized()
{
    // The curves hold a pointer to these settings and see the new size at once, but their paths
    // are in pixels and must be recomputed.
    settings.width = (float) getWidth();
    settings.height = (float) getHeight();
    markAllCurvesDirty();
}

//==============================================================================
void MultipleFilterEditor::paintCurves (juce::Graphics& g)
{
    // Brings the filters up to date before the curves sample them; rebuild would otherwise draw
    // the old response and clear the dirty flag.
    collection.update();

    for (auto* h : handles)
    {
        if (! h->isActive())
            continue;

        auto& curve = h->graph.curve;
        curve.rebuild();
        curve.draw (g, curve.strokePath, curve.fillPath, h->timer.getLevel());
        // Moves the handle along with its curve, so that later mouse tests match what is on
        // screen.
        rebuildHitPath (*h);
    }

    if (overall != nullptr)
    {
        auto& curve = overall->graph.curve;
        curve.rebuild();
        curve.draw (g, curve.strokePath, curve.fillPath, overall->timer.getLevel());
    }
}

void MultipleFilterEditor::paintMarkerAndHandles (juce::Graphics& g)
{
    if (overall != nullptr && overall->hoverX != -1)
    {
        const float m = overall->markerSize;
        const float y = overall->graph.curve.getYForX ((float) overall->hoverX);
        const juce::Rectangle<float> marker ((float) overall->hoverX - m / 2.0f, y - m / 2.0f, m, m);
        g.setColour (juce::Colours::white);
        g.fillEllipse (marker);
        g.setColour (juce::Colours::black);
        g.drawEllipse (marker, 1.0f);
    }

    for (auto* h : handles)
    {
        if (! h->isActive())
            continue;

        auto c = h->colour;

        // An active band whose state is not its on value keeps its handle, drawn at half opacity.
        if (h->state.get() != h->onValue)
            c = c.withAlpha ((juce::uint8) juce::roundToInt (c.getAlpha() * 0.5f));

        g.setColour (c);
        g.fillPath (h->hitPath);

        if (h == hovered)
        {
            g.setColour (juce::Colour (0xffe6e6e6));
            g.strokePath (h->hitPath, juce::PathStrokeType (1.0f));
        }
    }
}

void MultipleFilterEditor::paint (juce::Graphics& g)
{
    // The order is needed twice over: painting the curves also refreshes the handle paths used
    // next, and the handles must lie on top.
    paintCurves (g);
    paintMarkerAndHandles (g);
}

void MultipleFilterEditor::filtersChanged()
{
    // The bands' states as the change left them, so that the highlight follows at once.
    collection.update();

    for (int i = 0; i < handles.size(); ++i)
    {
        auto* h = handles[i];
        const bool fromBottom = h->bottomFillShapes.contains (h->getShape());

        // The side of the fill is built into the path, so a change needs a rebuild. The highlight
        // below is read at drawing time and needs none.
        if (fromBottom != h->graph.curve.fillFromBottom)
        {
            h->graph.curve.fillFromBottom = fromBottom;
            h->graph.curve.dirty = true;
        }

        h->graph.curve.highlighted = collection.isBandEnabled (i);
    }

    if (overall != nullptr)
    {
        // Only bands that are on enter the product; curveFilters keeps the full set, so a band
        // switched on again is counted without rebuilding the graph object.
        overall->graph.curve.countedFilters = collection.getFilters (0, true);
        overall->graph.curve.dirty = true;
    }

    repaint();
}

} // namespace quorvelle
