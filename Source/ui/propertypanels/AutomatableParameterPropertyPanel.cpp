// The curve shaping of automatable parameters: ramps over the marked region and
// periodic patterns.

#include "AutomatableParameterPropertyPanel.h"
#include "../widgets/MenuHelpers.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;
using Point = AutomationCurve::AutomationPoint;

namespace
{
    constexpr double closingGap = 1.0e-6;

    int countPointsIn (const AutomationCurve& curve, double s, double e)
    {
        int n = 0;

        for (int i = 0; i < curve.getNumPoints(); ++i)
            if (const double t = curve.getPointTime (i); t >= s && t <= e)
                ++n;

        return n;
    }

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

    if (! (period > 0.0) || s > e)
        return points;

    if (shape == sine)
    {
        for (double c = s; c <= e; c += period)
            for (int i = 0; i < 12; ++i)
            {
                const double t = c + i * period / 12.0;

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
        case square:    cycle = { { 0.0, 1.0f }, { 0.5, 1.0f }, { 0.5, 0.0f }, { 1.0, 0.0f } }; break;
        case triangle:  cycle = { { 0.0, 0.5f }, { 0.25, 1.0f }, { 0.75, 0.0f }, { 1.0, 0.5f } }; break;
        case rampUp:    cycle = { { 0.0, 0.0f }, { 1.0, 1.0f }, { 1.0, 0.0f } }; break;
        case rampDown:  cycle = { { 0.0, 1.0f }, { 1.0, 0.0f }, { 1.0, 1.0f } }; break;
        default:        return points;
    }

    for (double c = s; c <= e; c += period)
        for (auto& step : cycle)
        {
            const double t = c + step.offset * period;

            if (t > e + closingGap)
                return points;

            points.push_back ({ t, step.value, 0.0f });
        }

    return points;
}

double getPatternPeriod (int menuId, juce::Range<double> markedRegion, double bpm, int denominator)
{
    if (menuId <= 0)
        return 0.0;

    if (menuId < 60)
        return markedRegion.getLength() / menuId;

    if (bpm <= 0.0 || denominator <= 0)
        return 0.0;

    return (menuId / 960.0) * 240.0 / (bpm * denominator);
}

double getPatternPeriod (int menuId, EditViewState& viewState)
{
    auto& tempo = viewState.edit.getTempoSequence();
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
    const float startValue = curve.getValueAt (s);
    const float endValue = curve.getValueAt (e);

    curve.removePointsInRange (s, e);
    curve.addPoint (s, startValue, 0.0f);

    for (auto& p : pattern)
        curve.addPoint (p.time, range.getStart() + range.getLength() * p.value, 0.0f);

    curve.addPoint (e + closingGap, std::max (startValue, endValue), 0.0f);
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

    if (period <= 0.0)
    {
        showBubbleMessageError (TRANS("Selection is too short"));
        return;
    }

    params.getFirst()->getEdit().restartUndoTransactionTimer();

    const auto region = viewState.getMarkedRegion();
    const double s = region.getStart(), e = std::max (region.getEnd(), s);
    const auto pattern = createPatternPoints (shape, s, e, period);

    for (auto* p : params)
        applyPattern (*p, s, e, pattern);
}

void rampCurve (EditViewState& viewState, AutomatableParameter& param, bool isDisplace, bool fromStart, float amount)
{
    const auto region = viewState.getMarkedRegion();
    const double s = region.getStart(), e = std::max (region.getEnd(), s);
    auto& curve = param.getCurve();

    if (countPointsIn (curve, s, e) == 0 && juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
    {
        showBubbleMessageError (TRANS("This region of the curve doesn't contain any points to move"));
        return;
    }

    if (amount == 0.0f || std::isnan (amount) || e <= s)
        return;

    const auto limits = clampRangeOf (param);

    for (int i = curve.getNumPoints(); --i >= 0;)
    {
        const double t = curve.getPointTime (i);

        if (t < s || t >= e)
            continue;

        const float along = (float) ((t - s) / (e - s));
        const float x = fromStart ? 1.0f - along : along;
        const float v = curve.getPointValue (i);
        const float shaped = isDisplace ? v + amount * x : v * std::pow (10.0f, amount * x);

        curve.setPointValue (i, limits.clipValue (shaped));
    }
}

} // namespace CurveShaping
