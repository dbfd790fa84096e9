#include <quorvelle_engine/model/automation/quorvelle_AutomatableEditElement.h>
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <algorithm>
#include <cmath>

namespace quorvelle_engine
{

/** A modulated parameter and the LFO that drives it, found on the message thread at
    each rebuild; the element's list changes only under its lock, under which the audio
    thread reads it.
*/
struct AutomatableEditElement::ModulationSource
{
    AutomatableParameter* parameter = nullptr;
    LFO::Ptr lfo;
};

void AutomatableEditElement::applyModulationAt (double time)
{
    for (auto& source : modulationSources)
    {
        auto& lfo = *source.lfo;

        if (lfo.isInEdit() && lfo.isEnabledAt (time))
        {
            const auto range = source.parameter->getValueRange();
            source.parameter->setParameter (range.getStart() + lfo.getValueAt (time) * range.getLength(), true);
        }
    }
}

AutomatableEditElement::AutomatableEditElement (Edit& e, juce::ValueTree& state)
    : edit (e), elementState (state)
{
    remapOnTempoChange.referTo (elementState, ModelIds::remapOnTempoChange, &edit.getUndoManager(), false);
}

AutomatableEditElement::~AutomatableEditElement()
{
    deferredCurveUpdateTimer.stopTimer();

    // The LFOs are let go outside the lock: the last reference deletes one.
    std::vector<ModulationSource> oldSources;
    const juce::ScopedLock sl (lock);

    oldSources.swap (modulationSources);
    modulatedParameters.clear();
    interpolatedPoints.clear();
    curveSnapshots.clear();
    parameterTree.clear();
    automatableParams.clear();
}

void AutomatableEditElement::addAutomatableParameter (AutomatableParameter* p)
{
    jassert (p != nullptr);
    automatableParams.add (p);
}

//==============================================================================
void AutomatableEditElement::buildParameterTree()
{
    for (auto* p : automatableParams)
        parameterTree.rootNode->addSubNode (new ParameterTreeNode (p));
}

const ParameterTreeNode& AutomatableEditElement::getParameterTreeRoot()
{
    if (! parameterTreeBuilt)
    {
        parameterTreeBuilt = true;
        buildParameterTree();
    }

    return *parameterTree.rootNode;
}

void AutomatableEditElement::getFlattenedParameterTree (juce::ReferenceCountedArray<AutomatableParameter>& result)
{
    getParameterTreeRoot();

    std::function<void (const ParameterTreeNode&)> visit = [&] (const ParameterTreeNode& node)
    {
        for (auto* sub : node.subNodes)
        {
            if (sub->type == ParameterTreeNode::parameterType)
            {
                if (sub->parameter != nullptr)
                    result.add (sub->parameter);
            }
            else
            {
                visit (*sub);
            }
        }
    };

    visit (*parameterTree.rootNode);
}

//==============================================================================
std::vector<AutomatableEditElement::InterpolatedPointList::Entry>
AutomatableEditElement::sampleCurve (const std::vector<AutomationCurve::AutomationPoint>& points,
                                     float valueWithoutPoints, double valueStep)
{
    std::vector<InterpolatedPointList::Entry> entries;

    if (points.empty())
        return entries;

    // Samples at k * 0.01 s from 0 to a second past the last point, but never past the
    // longest range the transport plays: a point stored far in the future adds nothing
    // that can be heard.
    const double end = std::min (points.back().time + 1.0, longestSampledTime);

    if (! (end > 0.0))
        return entries;

    using Index = long long;
    const auto timeOf = [] (Index k) { return (double) k * sampleInterval; };
    const auto valueAt = [&] (Index k) { return AutomationCurve::getValueAt (points, timeOf (k), valueWithoutPoints); };

    Index numSamples = (Index) std::ceil (end / sampleInterval);

    while (numSamples > 0 && timeOf (numSamples - 1) >= end)   --numSamples;
    while (timeOf (numSamples) < end)                          ++numSamples;

    // The index of the first sample after a time.
    const auto firstSampleAfter = [&] (double t) -> Index
    {
        if (t < 0.0)
            return 0;

        if (t >= end)
            return numSamples;

        auto k = (Index) std::floor (t / sampleInterval);

        while (k > 0 && timeOf (k - 1) > t)   --k;
        while (timeOf (k) <= t)               ++k;

        return std::min (k, numSamples);
    };

    const auto differs = [valueStep] (float v, float last)
    {
        const double change = std::abs ((double) v - (double) last);
        return valueStep > 0.0 ? change >= valueStep : change > 0.0;
    };

    entries.push_back ({ 0.0, valueAt (0) });

    // Between two neighbouring point times (and before the first, after the last) the
    // curve only rises or only falls, so once a sample is close to the last entry, the
    // first later one that is not is found by bisection instead of by visiting every
    // sample: the work grows with the number of points and entries, not with the times.
    Index k = 1, pieceEnd = 0;
    size_t nextPoint = 0;

    while (k < numSamples)
    {
        while (pieceEnd <= k && nextPoint < points.size())
            pieceEnd = firstSampleAfter (points[nextPoint++].time);

        if (pieceEnd <= k)
            pieceEnd = numSamples;

        const float last = entries.back().value;

        if (const float v = valueAt (k); differs (v, last))
        {
            entries.push_back ({ timeOf (k), v });
            ++k;
            continue;
        }

        if (! differs (valueAt (pieceEnd - 1), last))
        {
            k = pieceEnd;
            continue;
        }

        Index same = k, different = pieceEnd - 1;

        while (different - same > 1)
        {
            const Index mid = same + (different - same) / 2;

            if (differs (valueAt (mid), last))
                different = mid;
            else
                same = mid;
        }

        entries.push_back ({ timeOf (different), valueAt (different) });
        k = different + 1;
    }

    return entries;
}

//==============================================================================
void AutomatableEditElement::triggerDeferredCurveUpdate()
{
    if (! deferredCurveUpdateTimer.isTimerRunning())
        deferredCurveUpdateTimer.startTimer (10);
}

void AutomatableEditElement::updateInterpolatedPoints()
{
    CRASH_TRACER;
    juce::OwnedArray<InterpolatedPointList> newTables;
    juce::OwnedArray<CurveSnapshot> newSnapshots;
    juce::ReferenceCountedArray<AutomatableParameter> newModulated;
    std::vector<ModulationSource> newSources;

    for (auto* p : automatableParams)
    {
        if (const auto sourceID = p->getAutomationSourceID(); sourceID.isValid())
        {
            newModulated.add (p);

            // An LFO never modulates its own parameters; a source that names nothing
            // leaves the parameter undriven.
            if (auto* lfo = dynamic_cast<LFO*> (edit.findEditElementForID (sourceID)))
                if (static_cast<AutomatableEditElement*> (lfo) != this)
                    newSources.push_back ({ p, lfo });

            continue;
        }

        auto& curve = p->getCurve();

        if (curve.getNumPoints() == 0)
            continue;

        auto points = curve.getAllPoints();
        const auto range = p->getValueRange();
        const double valueStep = (double) range.getLength() * 0.00390625;

        auto table = std::make_unique<InterpolatedPointList>();
        table->parameter = p;
        table->points = sampleCurve (points, p->getCurrentValue(), valueStep);

        if (table->points.size() > 1)
            newTables.add (table.release());

        auto snapshot = std::make_unique<CurveSnapshot>();
        snapshot->parameter = p;
        snapshot->points = std::move (points);
        newSnapshots.add (snapshot.release());
    }

    {
        const juce::ScopedLock sl (lock);
        modulationSources.swap (newSources);
        interpolatedPoints.swapWith (newTables);
        curveSnapshots.swapWith (newSnapshots);
        modulatedParameters.swapWith (newModulated);
        activeAutomation.store (! interpolatedPoints.isEmpty() || ! modulatedParameters.isEmpty());
        lastTime.store (-1.0);
    }

    // The old tables go here, outside the lock.
}

void AutomatableEditElement::updateCurvePointsNow()
{
    CRASH_TRACER;

    if (edit.isLoadInProgress)
        return;

    updateInterpolatedPoints();

    // While the transport plays, the playback graph applies the new tables block by block.
    if (auto* transport = edit.getTransport(); transport != nullptr && transport->playing)
        return;

    // While stopped the parameters take the curves' exact values at the play position,
    // which is the edit view's cursor; the automation read switch lives beside it.
    auto viewState = edit.state.getChildWithName (ModelIds::VIEWSTATE);
    const double position = viewState.getProperty (ModelIds::cursorpos, 0.0);
    const bool readMode = viewState.getProperty (ModelIds::automationRead, true);

    if (position != lastTime.load())
    {
        lastTime.store (position);

        if (readMode)
            updateParametersAtTime (position);
    }
}

void AutomatableEditElement::applyInterpolatedPointsAt (double time)
{
    const juce::ScopedLock sl (lock);

    for (auto* table : interpolatedPoints)
    {
        const auto& points = table->points;
        const int num = (int) points.size();
        int e = juce::isPositiveAndBelow (table->lastIndex, num) ? table->lastIndex : 0;

        if (time > points[(size_t) e].time)
        {
            while (e + 1 < num && points[(size_t) e + 1].time < time)
                ++e;
        }
        else
        {
            while (e > 0 && points[(size_t) e].time >= time)
                --e;
        }

        if (e != table->lastIndex)
        {
            table->lastIndex = e;
            table->parameter->setParameter (points[(size_t) e].value, true);
        }
    }

    applyModulationAt (time);
}

void AutomatableEditElement::updateParametersAtTime (double time)
{
    // Evaluates the copies of the curves taken by the last rebuild, never the trees, so
    // that the audio thread may call it while the user edits the curves.
    const juce::ScopedLock sl (lock);

    for (auto* snapshot : curveSnapshots)
    {
        auto* p = snapshot->parameter;

        if (! p->isRecording.load())
            p->setParameter (AutomationCurve::getValueAt (snapshot->points, time, p->getCurrentValue()), true);
    }

    applyModulationAt (time);
}

bool AutomatableEditElement::getCurveValues (const AutomatableParameter& p, double startTime, double interval,
                                             float* dest, int numValues) const
{
    const juce::ScopedLock sl (lock);

    for (auto* snapshot : curveSnapshots)
    {
        if (snapshot->parameter != &p)
            continue;

        const auto& points = snapshot->points;

        if (points.empty() || p.isRecording.load())
            return false;

        const size_t num = points.size();

        // The times only grow, so the segment is found once and then walked forward.
        size_t next = (size_t) (std::lower_bound (points.begin(), points.end(), startTime,
                                                  [] (const AutomationCurve::AutomationPoint& a, double t) { return a.time < t; })
                                  - points.begin());

        for (int i = 0; i < numValues; ++i)
        {
            const double t = startTime + interval * i;

            while (next < num && points[next].time < t)
                ++next;

            if (next == 0)
                dest[i] = points.front().value;
            else if (next == num)
                dest[i] = points.back().value;
            else
                dest[i] = AutomationCurve::getSegmentValue (points[next - 1].time, points[next - 1].value,
                                                            points[next].time, points[next].value,
                                                            points[next - 1].curve, t);
        }

        return true;
    }

    return false;
}

int AutomatableEditElement::getNumInterpolatedPointLists() const
{
    const juce::ScopedLock sl (lock);
    return interpolatedPoints.size();
}

std::vector<AutomatableEditElement::InterpolatedPointList::Entry>
AutomatableEditElement::getInterpolatedPoints (const AutomatableParameter* p) const
{
    const juce::ScopedLock sl (lock);

    for (auto* table : interpolatedPoints)
        if (table->parameter == p)
            return table->points;

    return {};
}

} // namespace quorvelle_engine
