#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>

#include <atomic>
#include <vector>

namespace quorvelle_engine
{

class Edit;

//==============================================================================
/** A node of the grouping of an element's parameters that control surfaces walk. */
struct ParameterTreeNode
{
    enum Type { parameterType = 0, groupType = 1 };

    ParameterTreeNode (const juce::String& nodeName, Type t) : name (nodeName), type (t) {}
    ParameterTreeNode (AutomatableParameter* p) : parameter (p), type (parameterType) {}

    ParameterTreeNode* addSubNode (ParameterTreeNode* n)    { n->parent = this; return subNodes.add (n); }

    juce::String name;
    AutomatableParameter::Ptr parameter;
    Type type = groupType;
    juce::OwnedArray<ParameterTreeNode> subNodes;
    ParameterTreeNode* parent = nullptr;
};

struct AutomatableParameterTree
{
    AutomatableParameterTree() : rootNode (std::make_unique<ParameterTreeNode> ("root", ParameterTreeNode::groupType)) {}

    /** Replaces the tree with a new, empty root group named "root"; the old nodes go
        children first, releasing their parameters.
    */
    void clear()        { rootNode = std::make_unique<ParameterTreeNode> ("root", ParameterTreeNode::groupType); }

    std::unique_ptr<ParameterTreeNode> rootNode;
};

//==============================================================================
/** The base of every object with automatable parameters (plug-ins, LFOs).

    For playback it keeps, per curve-driven parameter, a table of (time, value) steps
    sampled every 10 ms and a copy of the curve's points; the tables are rebuilt on the
    message thread 10 ms after the first of a burst of changes. The audio thread reads
    only these tables and copies, never the state trees.
*/
class AutomatableEditElement
{
public:
    AutomatableEditElement (Edit&, juce::ValueTree& elementState);
    virtual ~AutomatableEditElement();

    virtual Edit& getEdit() const               { return edit; }

    /** The element's own state tree, where its curves and automation sources live. */
    const juce::ValueTree& getElementState() const noexcept     { return elementState; }

    /** Sets every parameter to its automation value at the time (modulated parameters
        from their source, curve-driven ones from the curve's exact value).
    */
    virtual void updateParametersAtTime (double time);

    /** Fills the parameter tree; by default every parameter, in order, as a leaf. */
    virtual void buildParameterTree();

    //==============================================================================
    void addAutomatableParameter (AutomatableParameter*);
    int getNumAutomatableParameters() const                 { return automatableParams.size(); }
    AutomatableParameter* getAutomatableParameter (int i) const { return automatableParams[i].get(); }
    const juce::ReferenceCountedArray<AutomatableParameter>& getAutomatableParameters() const { return automatableParams; }

    /** The parameters of the tree's leaves, depth first; the tree is built on first use. */
    void getFlattenedParameterTree (juce::ReferenceCountedArray<AutomatableParameter>& result);

    /** The root of the parameter tree, built on first use. */
    const ParameterTreeNode& getParameterTreeRoot();

    //==============================================================================
    /** Rebuilds the step tables now (message thread). */
    void updateInterpolatedPoints();
    /** Rebuilds the step tables unless the edit is loading. */
    void updateCurvePointsNow();
    /** Starts the 10 ms rebuild timer unless it is already running. */
    void triggerDeferredCurveUpdate();

    /** Audio thread, per block while playing: sets each curve-driven parameter to the
        step it is in, touching it only when the step changes.
    */
    void applyInterpolatedPointsAt (double time);

    /** Audio thread: writes into dest[i] the value that the parameter's curve has at the
        edit time startTime + i * interval (interval >= 0), read from the copy of the curve
        that the last rebuild took. Answers false, writing nothing, when that copy has no
        points for the parameter (no curve, a modulated parameter) or while the parameter
        is being recorded.
    */
    bool getCurveValues (const AutomatableParameter&, double startTime, double interval,
                         float* dest, int numValues) const;

    bool hasActiveAutomation() const noexcept               { return activeAutomation.load(); }
    double getLastTime() const noexcept                     { return lastTime.load(); }
    void setLastTime (double t) noexcept                    { lastTime.store (t); }

    /** How long after a parameter was changed by hand the stopped edit's cursor leaves
        the element's automation alone, so that the user's own move is not undone.
    */
    static constexpr juce::uint32 manualChangeHoldMs = 150;

    /** Called when one of the parameters is changed by hand (not by automation). */
    void noteChangedByHand() noexcept
    {
        lastManualChange.store (juce::jmax ((juce::uint32) 1, juce::Time::getApproximateMillisecondCounter()));
    }

    /** True when a parameter was changed by hand less than the given time before now
        (both on the approximate millisecond counter).
    */
    bool wasChangedByHandWithin (juce::uint32 milliseconds, juce::uint32 now) const noexcept
    {
        const auto stamp = lastManualChange.load();
        return stamp != 0 && now - stamp < milliseconds;
    }

    juce::CachedValue<bool> remapOnTempoChange;
    AutomatableParameterTree parameterTree;

    /** The step table of one curve-driven parameter. */
    struct InterpolatedPointList
    {
        struct Entry { double time; float value; };

        AutomatableParameter* parameter = nullptr;
        std::vector<Entry> points;
        int lastIndex = -1;
    };

    /** The step table of a curve's points (in time order): its value every 0.01 s from 0
        to a second past the last point, kept where it has moved by at least the value
        step since the last entry kept (by anything, for a step of 0). The first entry is
        at 0. Sampling stops at the longest range the transport plays, and the work done
        grows with the number of points and entries, not with how far apart they are.
    */
    static std::vector<InterpolatedPointList::Entry> sampleCurve (const std::vector<AutomationCurve::AutomationPoint>&,
                                                                  float valueWithoutPoints, double valueStep);

    /** Curves are sampled this often, in seconds. */
    static constexpr double sampleInterval = 0.01;

    /** Nothing plays later than this: the longest play range (48 hours) and a second. */
    static constexpr double longestSampledTime = 172800.0 + 1.0;

    /** Number of step tables, and the entries of one (tests and diagnostics). */
    int getNumInterpolatedPointLists() const;
    std::vector<InterpolatedPointList::Entry> getInterpolatedPoints (const AutomatableParameter*) const;

    juce::CriticalSection lock;

private:
    struct CurveSnapshot
    {
        AutomatableParameter* parameter = nullptr;
        std::vector<AutomationCurve::AutomationPoint> points;
    };

    struct DeferredCurveUpdateTimer  : public juce::Timer
    {
        explicit DeferredCurveUpdateTimer (AutomatableEditElement& e) : element (e) {}
        void timerCallback() override   { stopTimer(); element.updateCurvePointsNow(); }
        AutomatableEditElement& element;
    };

    Edit& edit;
    juce::ValueTree elementState;
    juce::ReferenceCountedArray<AutomatableParameter> automatableParams;
    bool parameterTreeBuilt = false;
    std::atomic<bool> activeAutomation { false };
    std::atomic<double> lastTime { 0.0 };
    std::atomic<juce::uint32> lastManualChange { 0 };   // 0: never
    juce::OwnedArray<InterpolatedPointList> interpolatedPoints;
    juce::OwnedArray<CurveSnapshot> curveSnapshots;
    juce::ReferenceCountedArray<AutomatableParameter> modulatedParameters;

    /** The LFO of each modulated parameter whose source names one. */
    struct ModulationSource;
    std::vector<ModulationSource> modulationSources;

    /** Sets every modulated parameter whose LFO is on at the time to the LFO's output
        spread over its range. Called with the lock held.
    */
    void applyModulationAt (double time);

    DeferredCurveUpdateTimer deferredCurveUpdateTimer { *this };

    JUCE_DECLARE_NON_COPYABLE (AutomatableEditElement)
};

} // namespace quorvelle_engine
