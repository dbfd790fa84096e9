// The curve shaping of automatable parameters: ramps over the marked region and
// periodic patterns.

#include "AutomatableParameterPropertyPanel.h"
#include "../widgets/MenuHelpers.h"

#include "../ColourScheme.h"
#include "../edit/TrackViewHelpers.h"
#include "../../commands/QuorvelleCommandManager.h"
#include "../properties/ButtonPropertyComp.h"
#include "../properties/NumberPropertyComp.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurveRegions.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterRegionEdits.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;
using Point = AutomationCurve::AutomationPoint;

namespace
{
    // Reshapes automation curves from the rows of a panel: point values are displaced or scaled,
    // patterns are written over the marked region, and curve sections are copied, pasted, thinned
    // or deleted. setProperty receives the row changes, collects the selected parameters and hands
    // them to the matching helper. A pattern passes from showPatternMenu, which asks for shape and
    // length, through getPatternPeriod and createPatternPoints to applyPattern, which fits it to
    // each parameter's range. Three static switches, shared by all panels of the class, decide
    // whether a slider acts uniformly or as a ramp.
    constexpr double closingGap = 1.0e-6;

    // Both ends are included, so a point exactly at s or e counts. The callers only ask whether
    // the result is zero.
    int countPointsIn (const AutomationCurve& curve, double s, double e)
    {
        int n = 0;

        for (int i = 0; i < curve.getNumPoints(); ++i)
            if (const double t = curve.getPointTime (i); t >= s && t <= e)
                ++n;

        return n;
    }

    // Raises an end that lies below the start up to the start, so that clipValue in rampCurve gets
    // an ordered range: 5 to 2 becomes 5 to 5.
    juce::Range<float> clampRangeOf (const AutomatableParameter& p)
    {
        const auto r = p.getValueRange();
        return { r.getStart(), std::max (r.getStart(), r.getEnd()) };
    }
}

namespace CurveShaping
{

std::vector<Point> createPatternPoints (int shape, double s, double e, double period)
{
    std::vector<Point> points;

    // The negated comparison also turns away a NaN period. A period of zero would never move the
    // loops below past s.
    if (! (period > 0.0) || s > e)
        return points;

    if (shape == sine)
    {
        // Each cycle is drawn with twelve points, 30 degrees apart. With s = 0 and a period of 1.2
        // they lie 0.1 apart: i = 3 gives time 0.3 and value 1, i = 9 gives time 0.9 and value 0.
        for (double c = s; c <= e; c += period)
            for (int i = 0; i < 12; ++i)
            {
                const double t = c + i * period / 12.0;

                // Leaving the inner loop is enough: once a point of this cycle lies past e, the
                // next cycle start does too, and the outer loop ends.
                if (t > e)
                    break;

                points.push_back ({ t, 0.5f + 0.5f * std::sin ((float) i * juce::MathConstants<float>::pi / 6.0f), 0.0f });
            }

        return points;
    }

    // One cycle of each of the other shapes as (offset in periods, value) pairs; the
    // cycle start moves on by one period after the offsets marked as the cycle's end.
    struct Step { double offset; float value; };
    std::vector<Step> cycle;

    switch (shape)
    {
        // Two pairs with the same offset make a vertical edge, and their order gives the direction
        // of the jump: the square falls from 1 to 0 at half a period.
        case square:    cycle = { { 0.0, 1.0f }, { 0.5, 1.0f }, { 0.5, 0.0f }, { 1.0, 0.0f } }; break;
        case triangle:  cycle = { { 0.0, 0.5f }, { 0.25, 1.0f }, { 0.75, 0.0f }, { 1.0, 0.5f } }; break;
        case rampUp:    cycle = { { 0.0, 0.0f }, { 1.0, 1.0f }, { 1.0, 0.0f } }; break;
        case rampDown:  cycle = { { 0.0, 1.0f }, { 1.0, 0.0f }, { 1.0, 1.0f } }; break;
        default:        return points;
    }

    // A square from 0 to 2 with period 1 gives (0, 1), (0.5, 1), (0.5, 0), (1, 0), (1, 1), (1.5,
    // 1), (1.5, 0), (2, 0) and, from the cycle that starts exactly at e, (2, 1).
    for (double c = s; c <= e; c += period)
        for (auto& step : cycle)
        {
            const double t = c + step.offset * period;

            // Cycle starts come from repeated addition, so the last edge can land a rounding error
            // past e; the gap still lets it in. Returning is right because offsets never decrease
            // within a cycle, so whatever follows is later still.
            if (t > e + closingGap)
                return points;

            points.push_back ({ t, step.value, 0.0f });
        }

    return points;
}

// A result of 0 means that no period can be given, which showPatternMenu reports as an error. Over
// a region of 8 seconds, id 4 gives 2 seconds. At 120 bpm with denominator 4 a beat lasts 240 /
// 480 = 0.5 seconds, so id 240, a quarter of a beat, gives 0.125 seconds.
double getPatternPeriod (int menuId, juce::Range<double> markedRegion, double bpm, int denominator)
{
    if (menuId <= 0)
        return 0.0;

    // Repetitions depend on the region alone, so this case comes before the tempo is checked.
    if (menuId < 60)
        return markedRegion.getLength() / menuId;

    if (bpm <= 0.0 || denominator <= 0)
        return 0.0;

    return (menuId / 960.0) * 240.0 / (bpm * denominator);
}

double getPatternPeriod (int menuId, EditViewState& viewState)
{
    auto& tempo = viewState.edit.getTempoSequence();
    // These values stay in force when no tempo setting is found at the cursor; the denominator
    // also stays at 4 when the setting has no time signature.
    double bpm = 120.0;
    int denominator = 4;

    if (auto* setting = tempo.getTempoAt (viewState.cursorPosition.get()))
    {
        bpm = setting->getBpm();

        if (auto* sig = tempo.getTimeSigAtBeat (setting->getStartBeat()))
            denominator = sig->denominator.get();
    }

    return getPatternPeriod (menuId, viewState.getMarkedRegion(), bpm, denominator);
}

void applyPattern (AutomatableParameter& param, double s, double e, const std::vector<Point>& pattern)
{
    auto& curve = param.getCurve();
    const auto range = param.getValueRange();
    // Both old values have to be read before the points are removed, since afterwards the curve
    // between s and e no longer has its former shape.
    const float startValue = curve.getValueAt (s);
    const float endValue = curve.getValueAt (e);

    curve.removePointsInRange (s, e);
    // Holding the old value at s keeps the stretch that leads up to the region as it was; without
    // it the curve would run straight towards the first pattern point.
    curve.addPoint (s, startValue, 0.0f);

    // Turns proportions into parameter values: for a range of -10 to 10, a pattern value of 0.25
    // becomes -10 + 20 * 0.25 = -5.
    for (auto& p : pattern)
        curve.addPoint (p.time, range.getStart() + range.getLength() * p.value, 0.0f);

    // Lies slightly after e because the pattern may have a point at e itself.
    curve.addPoint (e + closingGap, std::max (startValue, endValue), 0.0f);
    // Comes last, when all the points are in place. Ramps, for instance, end one cycle and begin
    // the next with the same point, which leaves doubles to drop.
    curve.removeNonChangingPoints (s, e);
}

void showPatternMenu (const juce::Array<AutomatableParameter*>& params, EditViewState& viewState)
{
    CRASH_TRACER;

    if (params.isEmpty())
    {
        showBubbleMessageError (TRANS("No automation selected"));
        return;
    }

    // The shape ids start at 1, which leaves 0 to mean that the menu was dismissed.
    juce::PopupMenu shapes;
    addItemWithShortcut (shapes, TRANS("Sin"), sine, 0, nullptr);
    addItemWithShortcut (shapes, TRANS("Square"), square, 0, nullptr);
    addItemWithShortcut (shapes, TRANS("Triangle"), triangle, 0, nullptr);
    addItemWithShortcut (shapes, TRANS("Ramp Up"), rampUp, 0, nullptr);
    addItemWithShortcut (shapes, TRANS("Ramp Down"), rampDown, 0, nullptr);

    const int shape = showMenuAtButtonUnderMouse (shapes);

    if (shape == 0)
        return;

    juce::PopupMenu lengths;

    // The item ids carry the value itself. A repetition count has to stay below 60 and a note
    // length must not, or getPatternPeriod would take it for the other kind.
    for (int n : { 1, 2, 3, 4, 7, 8, 12, 16, 32 })
        addItemWithShortcut (lengths, juce::String (n) + " " + (n == 1 ? TRANS("repitition") : TRANS("repititions")),
                             n, 0, nullptr);

    lengths.addSeparator();

    const std::pair<const char*, int> notes[] = { { "1/16 beat", 60 }, { "1/12 beat", 80 }, { "1/8 beat", 120 },
                                                  { "1/6 beat", 160 }, { "1/4 beat", 240 }, { "1/3 beat", 320 },
                                                  { "1/2 beat", 480 }, { "2/3 beat", 640 }, { "3/4 beat", 720 },
                                                  { "1 beat", 960 }, { "2 beats", 1920 }, { "4 beats", 3840 },
                                                  { "8 beats", 7680 } };

    for (auto& [text, ticks] : notes)
        addItemWithShortcut (lengths, TRANS(text), ticks, 0, nullptr);

    const int length = showMenuAtButtonUnderMouse (lengths);

    if (length == 0)
        return;

    const double period = getPatternPeriod (length, viewState);

    // An empty marked region gets here with any repetition count, as its length of 0 divided by
    // the count is still 0.
    if (period <= 0.0)
    {
        showBubbleMessageError (TRANS("Selection is too short"));
        return;
    }

    // Stands after both menus and the period check, so a dismissed menu or an unusable length
    // leaves the undo timer alone.
    params.getFirst()->getEdit().restartUndoTransactionTimer();

    const auto region = getRegionInCurveTime (*params.getFirst(), viewState.getMarkedRegion());
    const double s = region.getStart(), e = region.getEnd();
    const auto pattern = createPatternPoints (shape, s, e, period);

    // One set of points serves all the parameters, because its values are proportions that
    // applyPattern scales to each range.
    for (auto* p : params)
        applyPattern (*p, s, e, pattern);
}

juce::Range<double> getRegionInCurveTime (const AutomatableParameter& param, juce::Range<double> editRegion)
{
    // Moves the region to the curve's own origin and then scales it by the rate. With origin 10
    // and rate 2, an edit region of 12 to 15 becomes 4 to 10.
    const auto [origin, rate] = getPluginCurveTimeBase (dynamic_cast<const AudioFilter*> (&param.getOwner()));
    const double s = (editRegion.getStart() - origin) * rate;
    // The end is never allowed before the start; a reversed region collapses to an empty one at s.
    return { s, std::max ((editRegion.getEnd() - origin) * rate, s) };
}

// Works on the values the curve holds at the time of the call and keeps no record of earlier
// steps. During a slider drag, setProperty therefore undoes the previous step before calling this
// again; otherwise the ramps would pile up.
void rampCurve (EditViewState& viewState, AutomatableParameter& param, bool isDisplace, bool fromStart, float amount)
{
    const auto region = getRegionInCurveTime (param, viewState.getMarkedRegion());
    const double s = region.getStart(), e = region.getEnd();
    auto& curve = param.getCurve();

    // The message depends on a held mouse button, so a value that arrives in another way changes
    // nothing and shows nothing.
    if (countPointsIn (curve, s, e) == 0 && juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
    {
        showBubbleMessageError (TRANS("This region of the curve doesn't contain any points to move"));
        return;
    }

    // At amount 0 the values are simply left as they are, which during a drag are the ones
    // restored by the undo. The test on e and s also protects the division by e - s below.
    if (amount == 0.0f || std::isnan (amount) || e <= s)
        return;

    const auto limits = clampRangeOf (param);

    for (int i = curve.getNumPoints(); --i >= 0;)
    {
        const double t = curve.getPointTime (i);

        if (t < s || t >= e)
            continue;

        // For a region of 2 to 6 and a point at 3, along is 0.25. From the start x is 0.75, so
        // displacing by 0.4 adds 0.3; from the end x is 0.25 and adds 0.1. Scaling with amount 1
        // multiplies by 10 where x is 1 and by about 3.16 where x is 0.5.
        const float along = (float) ((t - s) / (e - s));
        const float x = fromStart ? 1.0f - along : along;
        const float v = curve.getPointValue (i);
        const float shaped = isDisplace ? v + amount * x : v * std::pow (10.0f, amount * x);

        // Clipping loses the difference between points pushed to the same limit. Only the undo in
        // setProperty brings it back when the slider returns.
        curve.setPointValue (i, limits.clipValue (shaped));
    }
}

} // namespace CurveShaping

//==============================================================================
namespace
{

    // These texts are the property ids of the three switches, compared in setProperty and
    // getProperty, so the rows and both methods have to use the same constants.
    const char* onlyMarkedText = "Only Displace/Scale the Marked Region";
    const char* rampStartText  = "Ramp from the start of the Marked Region";
    const char* rampEndText    = "Ramp from the end of the Marked Region";

    // Returns a pointer to an element that stays with the clipboard, or null when it holds no
    // curve. It is meant for immediate use, not for keeping across a change of the clipboard.
    const juce::XmlElement* firstCurveSection()
    {
        for (auto* e : Clipboard::getInstance()->getItems())
            if (e->getTagName().equalsIgnoreCase ("CURVESECTION"))
                return e;

        return nullptr;
    }

    void removeAllPoints (AutomatableParameter& p)
    {
        p.getCurve().removePointsInRange (-1.0e12, 1.0e12);
    }

}

// Objects of other types are passed over, so the result can be empty although the selection is
// not; callers have to test before taking the first or last entry.
juce::Array<AutomatableParameter*> AutomatableParameterSelectableClass::getSelectedParameters (const SelectableList& selection)
{
    juce::Array<AutomatableParameter*> result;

    for (auto* s : selection)
        if (auto* p = dynamic_cast<AutomatableParameter*> (s))
            result.addIfNotAlreadyThere (p);

    return result;
}

juce::String AutomatableParameterSelectableClass::getDescriptionOfSelectedGroup (const SelectableList& selection)
{
    if (selection.size() < 2)
        return TRANS("Automation Curve");

    return juce::String (selection.size()) + " " + TRANS("Automation curves");
}

void AutomatableParameterSelectableClass::addClipboardEntriesFor (CopyParams& params)
{
    if (params.editViewState == nullptr)
        return;

    const auto region = params.editViewState->getMarkedRegion();

    for (auto* p : getSelectedParameters (params.items))
    {
        // The region is the same for every parameter, so returning here shows the message once
        // instead of once per curve. Exactly what counts as too short is a length under 0.01.
        if (region.getEnd() < region.getStart() + 0.01)
        {
            showBubbleMessageError (TRANS("The marked region of this curve was too short to copy to the clipboard"));
            return;
        }

        // A null section adds nothing. release gives up ownership, so the list is responsible for
        // the element from here on.
        if (auto section = copyCurveSection (p->getCurve(), region.getStart(), region.getEnd()))
            params.list.add (section.release());
    }
}

// Empties the curves but leaves the parameters themselves in place.
void AutomatableParameterSelectableClass::deleteSelected (const SelectableList& selection, bool)
{
    for (auto* p : getSelectedParameters (selection))
    {
        removeAllPoints (*p);
        p->getEdit().restartUndoTransactionTimer();
    }
}

bool AutomatableParameterSelectableClass::pasteClipboard (const SelectableList& selection, EditViewState* viewState)
{
    return viewState != nullptr && pasteCurveSection (*viewState, selection, false);
}

bool AutomatableParameterSelectableClass::pasteCurveSection (EditViewState& viewState, const SelectableList& selection,
                                                             bool fitToMarks)
{
    // Only the first selected object is considered: if it is no parameter, nothing is pasted even
    // when parameters follow it.
    auto* first = selection.isEmpty() ? nullptr : dynamic_cast<AutomatableParameter*> (selection.getFirst());
    auto* section = firstCurveSection();

    if (first == nullptr || section == nullptr)
        return false;

    // Stays at 0 to 0 for a plain paste at the cursor and is filled only when fitting to the
    // marks.
    juce::Range<double> fit;

    if (fitToMarks)
    {
        const auto region = viewState.getMarkedRegion();

        if (region.getEnd() - 0.01 <= region.getStart())
        {
            showBubbleMessageError (TRANS("The marked region was too short to paste into"));
            return false;
        }

        fit = region;
    }

    // The namespace is needed: within this class the plain name finds the member function, which
    // hides the engine's function of the same name.
    quorvelle_engine::pasteCurveSection (first->getCurve(), *section, viewState.cursorPosition.get(),
                                         fit.getStart(), fit.getEnd());
    return true;
}

UIPropertySet AutomatableParameterSelectableClass::createPropertySet (const SelectableList& selection)
{
    UIPropertySet set (selection);
    const auto params = getSelectedParameters (selection);

    // Starting from reversed extremes lets the first parameter set both limits. Ranges of -10 to 0
    // and 0 to 20 give lo = -10, hi = 20 and a span of 30, so the displace slider runs from -30 to
    // 30 in steps of 0.06.
    double hi = -1.0e10, lo = 1.0e10;

    for (auto* p : params)
    {
        hi = std::max (hi, (double) p->getValueRange().getEnd());
        lo = std::min (lo, (double) p->getValueRange().getStart());
    }

    const double span = std::abs (hi - lo);

    set.addTextProperty (PropertyID ("Curve"), {}, 0, 0, 20, 4.0f, 1, juce::Colours::transparentBlack,
                         schemeColours.schemeTextColour);
    set.addProperty (new EndlessSliderPropertyComp (PropertyID ("Displace Curve"),
                                                    TRANS("Adds/subtracts from the values of points in the curve"),
                                                    selection, false, -span, span, 0.002 * span), 0, 2, 14, 1);
    set.addProperty (new EndlessSliderPropertyComp (PropertyID ("Scale Curve"),
                                                    TRANS("Scales the values of points in the curve by using a multiplication factor"),
                                                    selection, false, -1.0, 1.0, 0.003), 0, 3, 14, 1);
    set.addToggleButtonProperty (PropertyID (onlyMarkedText), {}, 3, 0, 4, 14);
    set.addToggleButtonProperty (PropertyID (rampStartText), {}, 3, 0, 5, 14);
    set.addToggleButtonProperty (PropertyID (rampEndText), {}, 3, 0, 6, 14);
    set.addButtonProperty (PropertyID ("Create Pattern Between the Marked Region<p>"),
                           TRANS("Create automation based on a preset pattern"), 3, 0, 7, 14);
    set.addButtonProperty (PropertyID ("Simplify<p>"), TRANS("Removes unneccessary points from the curve"), 3, 22, 0, 10);
    set.addButtonProperty (PropertyID ("Delete Points from Curve<p>"),
                           TRANS("Deletes all the points from the curve, or just a subset"), 2, 22, 1, 10);
    set.addButtonProperty (PropertyID ("Copy Marked Region to Clipboard"),
                           TRANS("Copy the marked section of the curve to the clipboard") + " %%copy%%", 1, 22, 3, 10);
    set.addButtonProperty (PropertyID ("Paste from Clipboard<p>"),
                           TRANS("Paste any curves on the clipboard in at the cursor position"), 1, 22, 4, 10);
    return set;
}

void AutomatableParameterSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;
    const auto parameters = getSelectedParameters (params.selection);
    auto* viewState = params.editViewState;

    if (is (id, "Copy Marked Region to Clipboard"))
    {
        TrackViewHelpers::invokeCommand (getBuiltInCommandID ("Copy"));
    }
    else if (is (id, "Paste from Clipboard<p>"))
    {
        const bool canPaste = firstCurveSection() != nullptr;
        juce::PopupMenu m;
        addItemWithShortcut (m, TRANS("Paste curves at cursor position"), 1, getBuiltInCommandID ("Paste"),
                             TrackViewHelpers::getCommandManager(), canPaste);
        addItemWithShortcut (m, TRANS("Paste curves to fit between in/out markers"), 2, 0, nullptr, canPaste);
        const int r = showMenuAtButtonUnderMouse (m);

        // Pasting at the cursor goes through the Paste command, while the fitted paste calls
        // pasteCurveSection directly because it needs the extra flag.
        if (r == 1)
            TrackViewHelpers::invokeCommand (getBuiltInCommandID ("Paste"));
        else if (r == 2 && viewState != nullptr)
            pasteCurveSection (*viewState, params.selection, true);
    }
    else if (is (id, "Create Pattern Between the Marked Region<p>"))
    {
        if (viewState != nullptr)
            CurveShaping::showPatternMenu (parameters, *viewState);
    }
    else if (is (id, onlyMarkedText) || is (id, rampStartText) || is (id, rampEndText))
    {
        // Clearing all three before setting one keeps them exclusive. Switching the active one off
        // writes false and leaves all of them off, which makes the sliders act on the curve
        // uniformly.
        onlyMarkedRegion = rampFromStart = rampFromEnd = false;
        (is (id, onlyMarkedText) ? onlyMarkedRegion : is (id, rampStartText) ? rampFromStart : rampFromEnd) = (bool) params.value;

        // Setting one switch may have cleared another, so the panels are refreshed to show the
        // current state of all three.
        for (auto* s : params.selection)
            SelectionManager::refreshSelectionsContaining (s);
    }
    else if (is (id, "Delete Points from Curve<p>"))
    {
        if (viewState == nullptr)
            return;

        juce::PopupMenu m;
        addItemWithShortcut (m, TRANS("Delete all points from the curve"), 1, 0, nullptr);
        addItemWithShortcut (m, TRANS("Delete points within the marked region"), 2, 0, nullptr);
        addItemWithShortcut (m, TRANS("Delete points in the marked region and close the gap"), 3, 0, nullptr);
        const int r = showMenuAtButtonUnderMouse (m);

        if (r == 0)
            return;

        const auto region = viewState->getMarkedRegion();

        for (auto* p : parameters)
        {
            p->getEdit().restartUndoTransactionTimer();
            auto& curve = p->getCurve();

            // Each parameter is judged by itself: one without points in the region gets the
            // message, while the others still lose theirs.
            if (r == 1)
                removeAllPoints (*p);
            else if (r == 2 && countPointsIn (curve, region.getStart(), region.getEnd()) > 0)
                curve.removePointsInRange (region.getStart(), region.getEnd());
            else if (r == 2)
                showBubbleMessageError (TRANS("Couldn't find any points inside the marked region"));
            else if (r == 3)
                removeRegionAndCloseGap (curve, region.getStart(), region.getEnd());
        }
    }
    else if (is (id, "Simplify<p>"))
    {
        if (viewState == nullptr)
            return;

        juce::PopupMenu marked, whole, m;

        // Ids 1 to 3 are the levels for the marked region and 4 to 6 the same levels for the whole
        // curve, so (r - 1) % 3 gives the level in both cases: id 5 is Medium for the whole curve,
        // level 1.
        for (int i = 0; i < 3; ++i)
        {
            const juce::String level (i == 0 ? TRANS("Light") : i == 1 ? TRANS("Medium") : TRANS("Strong"));
            addItemWithShortcut (marked, level, 1 + i, 0, nullptr);
            addItemWithShortcut (whole, level, 4 + i, 0, nullptr);
        }

        m.addSubMenu (TRANS("Simplify only in marked region"), marked);
        m.addSubMenu (TRANS("Simplify the entire curve"), whole);
        const int r = showMenuAtButtonUnderMouse (m);

        if (r <= 0)
            return;

        const auto region = r <= 3 ? viewState->getMarkedRegion() : juce::Range<double> (0.0, 1.0e10);

        for (auto* p : parameters)
        {
            p->getEdit().restartUndoTransactionTimer();
            removeRedundantPoints (*p, (r - 1) % 3, region.getStart(), region.getEnd());
        }
    }
    else if (is (id, "Displace Curve") || is (id, "Scale Curve"))
    {
        const bool displace = is (id, "Displace Curve");
        const auto amount = (float) (double) params.value;

        if (! rampFromStart && ! rampFromEnd)
        {
            // Without the marked-region switch, or without a view state to take the region from,
            // adjustRegion receives the empty range 0 to 0.
            const auto region = onlyMarkedRegion && viewState != nullptr ? viewState->getMarkedRegion()
                                                                         : juce::Range<double>();

            for (auto* p : parameters)
                adjustRegion (*p, displace, region.getStart(), region.getEnd(), amount);
        }
        else if (viewState != nullptr && ! parameters.isEmpty())
        {
            // A drag keeps replacing its own previous step until a new transaction begins.
            auto& undo = parameters.getLast()->getEdit().getUndoManager();

            if (undo.getNumActionsInCurrentTransaction() > 0)
                undo.undo();

            // The undo stands ahead of this loop because parameters of one edit share its undo
            // manager; undoing once per parameter would take back the ramp just written to the
            // previous one. At most one switch is on, so rampFromStart being false here means a
            // ramp from the end.
            for (auto* p : parameters)
                CurveShaping::rampCurve (*viewState, *p, displace, rampFromStart, amount);
        }
    }
}

// The name row shows the first parameter only, and the switches ignore the selection because they
// are shared. The sliders have no stored value, so their ids give an empty result.
juce::var AutomatableParameterSelectableClass::getProperty (const GetPropertyParams& params)
{
    const auto parameters = getSelectedParameters (params.selection);

    if (parameters.isEmpty())
        return {};

    const auto& id = params.propertyID;

    if (is (id, "Curve"))           return parameters.getFirst()->getFullName();
    if (is (id, onlyMarkedText))    return onlyMarkedRegion;
    if (is (id, rampStartText))     return rampFromStart;
    if (is (id, rampEndText))       return rampFromEnd;

    return {};
}
