// Binding the curve editor to a parameter's automation curve, its colours, tooltip and
// value bubble.

#include "AutomationCurveEditor.h"
#include "AutomationButtons.h"
#include "../TrackViewHelpers.h"
#include "../../ColourScheme.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomationCurve.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <cmath>
#include <limits>

using namespace quorvelle_engine;

//==============================================================================
juce::String AutomationCurveEditorPoint::getSelectableDescription()
{
    return TRANS("Automation Point");
}

void AutomationCurveEditorPoint::selectionStateChanged (bool isNowSelected)
{
    // The base class has to be called first, as the object may be gone after the next statement.
    CurveEditorPoint::selectionStateChanged (isNowSelected);

    // The point frees itself on deselection. It must therefore live on the heap, as createPoint
    // makes it, and no pointer to it may be used after it is deselected.
    if (! isNowSelected)
        delete this;
}

//==============================================================================
AutomationCurveEditor::AutomationCurveEditor (EditViewState& vs, SelectionManager& sm, Track* t)
    : CurveEditor (vs, sm), track (t)
{
    // Without a track there are no buttons, hence the null checks on them further down. No
    // parameter is bound here in either case; updateCurveSource does that.
    if (track == nullptr)
        return;

    automationButton = new AutomationButton (track, &sm);
    addTrackButton = new AutomationTrackButton (track);
    addAndMakeVisible (automationButton);
    addAndMakeVisible (addTrackButton);

    if (track->type == Track::automationTrack)
    {
        removeTrackButton = new RemoveAutomationTrackButton (track);
        addAndMakeVisible (removeTrackButton);
    }
}

AutomationCurveEditor::~AutomationCurveEditor()
{
    // The editor must be taken off both the parameter and the tree, or they could call a destroyed
    // listener.
    if (parameter != nullptr)
        parameter->removeListener (this);

    curveState.removeListener (this);
    parameter = nullptr;
}

AutomatableParameter* AutomationCurveEditor::findCurveParameter()
{
    return track != nullptr ? track->getCurrentAutoParam() : nullptr;
}

// Rebinds the editor when the track shows another parameter. It can be called repeatedly, since an
// unchanged parameter returns early; the range and the curve for new points are thus read only
// when the parameter changes.
void AutomationCurveEditor::updateCurveSource()
{
    auto* p = findCurveParameter();

    // The pointer comes from the track, so it is checked for being alive before anything
    // dereferences it.
    if (p != nullptr && ! Selectable::isAlive (p))
        p = nullptr;

    if (p == parameter.get())
        return;

    if (parameter != nullptr)
        parameter->removeListener (this);

    // A ValueTree keeps its listeners when assigned to and tells them it was redirected, so the
    // editor is removed before curveState gets another tree and added again afterwards.
    curveState.removeListener (this);
    parameter = p;
    // getPointValues notices only a changed point count. Going from one curve of five points to
    // another of five would otherwise keep showing the old ones.
    forgetPointCopy();

    if (p != nullptr)
    {
        const auto range = p->getValueRange();
        // A range of -60 to 6 is stored as valueMin -60 and valueRange 66.
        valueMin = range.getStart();
        valueRange = range.getLength();
        itemSelected = selectionManager.isSelected (p);
        newPointCurve = p->isDiscrete() ? 1.0f : 0.0f;
        curveState = p->getCurve().state;
        curveState.addListener (this);
        p->addListener (this);
    }
    else
    {
        // An invalid tree makes getNumPoints return 0.
        curveState = {};
    }

    if (track != nullptr)
        track->changed();

    repaint();
    updateLineThickness();
}

AutomationCurve* AutomationCurveEditor::getCurve() const
{
    // The result points into the bound parameter, so it should be fetched anew for each use and
    // not kept across a rebind. Null means nothing is bound.
    return parameter != nullptr ? &parameter->getCurve() : nullptr;
}

//==============================================================================
bool AutomationCurveEditor::hitTest (int x, int y)
{
    // While a point is hovered the whole component accepts the mouse.
    if (pointUnderMouse >= 0)
        return true;

    // JUCE offers the mouse to children only where the parent's hitTest accepts it, so the button
    // areas must be claimed here. This keeps the buttons usable when no parameter is bound.
    for (juce::Component* b : { (juce::Component*) automationButton, (juce::Component*) addTrackButton,
                                (juce::Component*) removeTrackButton })
        if (b != nullptr && b->getBounds().contains (x, y))
            return true;

    return parameter != nullptr && CurveEditor::hitTest (x, y);
}

void AutomationCurveEditor::paint (juce::Graphics& g)
{
    if (parameter != nullptr)
        CurveEditor::paint (g);
}

void AutomationCurveEditor::resized()
{
    const int w = getWidth();

    // At width 200 the "A" button spans x 187 to 199 with "+" below it, and "-" spans 173 to 185
    // to the left of "A".
    if (automationButton != nullptr)    automationButton->setBounds (w - 13, 2, 12, 12);
    if (addTrackButton != nullptr)      addTrackButton->setBounds (w - 13, 16, 12, 12);
    if (removeTrackButton != nullptr)   removeTrackButton->setBounds (w - 27, 2, 12, 12);
}

juce::String AutomationCurveEditor::getTooltip()
{
    // A point takes precedence over a curve handle, the same order as in getBubbleText.
    if (pointUnderMouse >= 0)
        return TRANS("Click and drag to move this point; command-shift-drag to move all points; double-click to delete") + "$automationcurve";

    if (curveUnderMouse >= 0)
        return TRANS("Click and drag to curve this line");

    // Off the points and handles a drag moves the line up or down (the segment's two
    // points, or the end point beside the mouse); only a double-click adds a point.
    return TRANS("Drag up or down to move this line; double-click (or alt-click) to create a new point") + "$automationcurve";
}

//==============================================================================
float AutomationCurveEditor::getValueAt (double t)      { auto* c = getCurve(); return c != nullptr ? c->getValueAt (t) : 0.0f; }
// With no parameter bound these accessors answer zero, so callers need no check of their own.
double AutomationCurveEditor::getPointTime (int i)      { auto* c = getCurve(); return c != nullptr ? c->getPointTime (i) : 0.0; }
float AutomationCurveEditor::getPointValue (int i)      { auto* c = getCurve(); return c != nullptr ? c->getPointValue (i) : 0.0f; }
float AutomationCurveEditor::getPointCurve (int i)      { auto* c = getCurve(); return c != nullptr ? c->getPointCurve (i) : 0.0f; }
int AutomationCurveEditor::getNumPoints()               { return curveState.isValid() ? curveState.getNumChildren() : 0; }

// Reads each point from the curve once and then answers from pointCopy. A changed count resets the
// copy, but an edit that keeps the count, such as moving a point, needs forgetPointCopy.
CurveEditor::PointValues AutomationCurveEditor::getPointValues (int i)
{
    auto* c = getCurve();

    if (c == nullptr)
        return {};

    const int n = getNumPoints();

    // Indices outside the curve, such as -1 or n, go straight to the curve and are never cached.
    if (! juce::isPositiveAndBelow (i, n))
        return { c->getPointTime (i), c->getPointValue (i), c->getPointCurve (i) };

    // A NaN time marks an entry not read yet. Going from four points to five marks all five this
    // way, and each is filled when first asked for.
    if ((int) pointCopy.size() != n)
        pointCopy.assign ((size_t) n, { std::numeric_limits<double>::quiet_NaN(), 0.0f, 0.0f });

    auto& p = pointCopy[(size_t) i];

    if (std::isnan (p.time))
        p = { c->getPointTime (i), c->getPointValue (i), c->getPointCurve (i) };

    return p;
}

void AutomationCurveEditor::removePoint (int i)
{
    auto* c = getCurve();

    if (c == nullptr || i < 0 || i >= getNumPoints())
        return;

    // Passing the undo manager makes the removal undoable.
    c->state.removeChild (i, &parameter->getEdit().getUndoManager());
    c->checkParentState();
}

int AutomationCurveEditor::addPoint (double t, float v, float curve)
{
    auto* c = getCurve();
    // -1 tells the caller that no point was added.
    return c != nullptr ? c->addPoint (t, v, curve) : -1;
}

std::pair<double, float> AutomationCurveEditor::getCurveHandlePosition (int i)
{
    auto* c = getCurve();
    return c != nullptr ? c->getCurveHandlePosition (i) : std::pair<double, float>();
}

std::pair<double, float> AutomationCurveEditor::getBezierControlPoint (int i)
{
    auto* c = getCurve();
    return c != nullptr ? c->getBezierPoint (i) : std::pair<double, float>();
}

int AutomationCurveEditor::nextIndexAfter (double t)
{
    // The points are in time order: a binary search keeps painting and hit testing of
    // long curves to the points in view.
    auto* c = getCurve();

    // Finds the first point at or after t, from 0 up to the point count, so the result may lie one
    // past the last point. With times 0, 2, 2, 5, a t of 2 gives 1 and a t of 6 gives 4.
    if (c == nullptr)
        return 0;

    int lo = 0, hi = getNumPoints();

    while (lo < hi)
    {
        const int mid = (lo + hi) / 2;

        if (c->getPointTime (mid) < t)
            lo = mid + 1;
        else
            hi = mid;
    }

    return lo;
}

void AutomationCurveEditor::getBezierEnds (int i, double& t1, float& v1, double& t2, float& v2)
{
    // With no curve the four outputs are left untouched, so the caller should initialise them.
    if (auto* c = getCurve())
        c->getBezierEnds (i, t1, v1, t2, v2);
}

int AutomationCurveEditor::movePoint (int i, bool removeIntermediatePoints, double t, float v)
{
    auto* c = getCurve();
    // Removing points in between can shift the indices, so callers must carry on with the returned
    // index.
    return c != nullptr ? c->movePoint (i, t, v, removeIntermediatePoints) : i;
}

void AutomationCurveEditor::setValueWhenNoPoints (float v)
{
    // With no points there is nothing in the curve to edit, so the value goes to the parameter
    // itself.
    if (parameter != nullptr)
        parameter->setParameter (v, false);
}

CurveEditorPoint* AutomationCurveEditor::createPoint (int i)
{
    // The caller has to select the new object, since its deselection is what deletes it.
    return new AutomationCurveEditorPoint (i, this);
}

int AutomationCurveEditor::setPointCurve (int i, float curve)
{
    if (auto* c = getCurve())
        c->setPointCurve (i, curve);

    // Changing the curvature does not reorder the points, so the index stays valid.
    return i;
}

juce::String AutomationCurveEditor::getCurveName()
{
    return parameter != nullptr ? parameter->getFullName() : juce::String();
}

int AutomationCurveEditor::getLabelRightEdge()
{
    // The label ends where the leftmost button of the top row begins: at width 200 that is 173
    // with a "-" button and 187 without. The fallback gives the same 187.
    if (removeTrackButton != nullptr)   return removeTrackButton->getX();
    if (automationButton != nullptr)    return automationButton->getX();
    return getWidth() - 13;
}

Selectable* AutomationCurveEditor::getItem()
{
    return parameter.get();
}

//==============================================================================
juce::Colour AutomationCurveEditor::getCurveColour()
{
    return itemSelected ? schemeColours.red : schemeColours.glow.withAlpha ((juce::uint8) 0xcc);
}

juce::Colour AutomationCurveEditor::getLabelTextColour()         { return schemeColours.glow.withAlpha ((juce::uint8) 0xcc); }
juce::Colour AutomationCurveEditor::getSelectedPointColour()     { return schemeColours.red; }
juce::Colour AutomationCurveEditor::getBackgroundColour()        { return schemeColours.automationPointBackground; }
juce::Colour AutomationCurveEditor::getLabelBackgroundColour()   { return schemeColours.automationPointBackground.withAlpha ((juce::uint8) 0xe6); }
juce::Colour AutomationCurveEditor::getPointColour()             { return schemeColours.automationPointOutline; }

//==============================================================================
juce::String AutomationCurveEditor::getBubbleText (juce::Rectangle<int>& area)
{
    if (parameter == nullptr)
        return {};

    auto squareAround = [this] (double t, float v)
    {
        // An 11 by 11 square centred on the position: x 100 gives a left edge of 95.
        return juce::Rectangle<int> (juce::roundToInt (timeToX (t)) - 5, (int) valueToY (v) - 5, 11, 11);
    };

    // The hovered index is remembered from earlier, so it is checked against the present count
    // before use.
    if (pointUnderMouse >= 0 && pointUnderMouse < getNumPoints())
    {
        const double t = getPointTime (pointUnderMouse);
        const float v = getPointValue (pointUnderMouse);
        auto text = TRANS("Time") + " = " + TrackViewHelpers::formatTime (edit, t)
                      + "\n" + TRANS("Value") + " = " + parameter->valueToString (v);

        if (parameter->hasLabels())
            if (auto label = parameter->getLabelForValue (v); label.isNotEmpty())
                text << " (" << label << ")";

        area = squareAround (t, v);
        return text;
    }

    // A segment joins point i to point i + 1, so the last point has no handle: four points allow 0
    // to 2.
    if (curveUnderMouse >= 0 && curveUnderMouse < getNumPoints() - 1)
    {
        const auto [t, v] = getCurveHandlePosition (curveUnderMouse);
        area = squareAround (t, v);
        return TRANS("Curvature") + " = " + juce::String (getPointCurve (curveUnderMouse), 3);
    }

    return {};
}

void AutomationCurveEditor::showBubbleForPointUnderMouse()
{
    juce::Rectangle<int> area;
    const auto text = getBubbleText (area);

    // The area is set only together with a text, so an empty text shows nothing; a bubble already
    // on screen is not hidden here.
    if (text.isNotEmpty())
        BubbleController::showBubbleMessage (text, this, area,
                                             juce::BubbleComponent::above | juce::BubbleComponent::below);
}

void AutomationCurveEditor::hideBubble()
{
    hideBubbleMessage();
}
