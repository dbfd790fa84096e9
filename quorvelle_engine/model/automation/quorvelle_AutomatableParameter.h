#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurve.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>

#include <atomic>
#include <functional>

namespace quorvelle_engine
{

class Edit;
class AutomatableEditElement;
class LFO;

//==============================================================================
/** One value of a plug-in or of an LFO that can change over time: set by the user,
    driven by its automation curve during playback, or modulated by an automation
    source. Shared through reference-counted pointers; the owning element's list holds
    one.
*/
class AutomatableParameter  : public juce::ReferenceCountedObject,
                              public Selectable,
                              public juce::ValueTree::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AutomatableParameter>;

    AutomatableParameter (const juce::String& paramID, const juce::String& name,
                          AutomatableEditElement& owner, float minimum, float maximum);
    ~AutomatableParameter() override;

    //==============================================================================
    virtual juce::String getParameterName() const                 { return parameterName; }
    virtual juce::String getParameterShortName (int) const        { return parameterName; }
    virtual juce::String getLabel() const                         { return {}; }
    virtual juce::String getPluginAndParamName() const;

    /** The name of the track that holds the parameter's plug-in or LFO as the track list
        shows it (a track without a name of its own included), " >> ", then
        getPluginAndParamName; without such a track getPluginAndParamName alone. Screens
        name parameters with it, and controller mappings find them again by it.
    */
    virtual juce::String getFullName() const;
    virtual juce::String getCurrentValueAsString() const          { return valueToString (getCurrentValue()); }
    virtual juce::String valueToString (float value) const        { return valueToStringFunction (value); }
    virtual float stringToValue (const juce::String& text) const  { return stringToValueFunction (text); }
    virtual void parameterChangeGestureBegin()                    {}
    virtual void parameterChangeGestureEnd()                      {}
    virtual bool isParameterActive() const                        { return true; }
    virtual bool isDiscrete() const                               { return false; }
    virtual int getNumberOfStates() const                         { return 0; }
    virtual float getValueForState (int) const                    { return 0.0f; }
    virtual int getStateForValue (float) const                    { return 0; }
    virtual bool hasLabels() const                                { return false; }
    virtual juce::String getLabelForValue (float) const           { return {}; }
    virtual float snapToState (float value) const                 { return value; }
    virtual juce::StringArray getAllLabels() const                { return {}; }

    juce::String getSelectableDescription() override;

    /** The hook through which a kind passes a new value on (a hosted plug-in sends it to
        the plug-in). Nothing by default.
    */
    virtual void parameterChanged (bool fromAutomation, float newValue)   { juce::ignoreUnused (fromAutomation, newValue); }

    /** Whether something (an LFO, a dragged control) may be assigned to the parameter: the
        parameter menus of drops offer only those that may. Every kind may by default.
    */
    virtual bool canBeAssigned() const                            { return true; }

    //==============================================================================
    float getCurrentValue() const noexcept                        { return currentValue.load (std::memory_order_relaxed); }
    juce::Range<float> getValueRange() const noexcept             { return valueRange; }
    AutomationCurve& getCurve() noexcept                          { return curve; }
    const AutomationCurve& getCurve() const noexcept              { return curve; }
    AutomatableEditElement& getOwner() const noexcept             { return owner; }
    Edit& getEdit() const noexcept;
    const juce::String& getParamID() const noexcept               { return paramID; }

    /** The one way the value changes: limited to the range and snapped to a state;
        nothing happens when it equals the current value. fromAutomation is true when
        automation playback or a modulation sets it.
    */
    void setParameter (float newValue, bool fromAutomation);

    /** The notice that the curve, or the value outside automation, changed: starts the
        owner's deferred table rebuild and tells the listeners (the newest first).
    */
    void curveHasChanged();

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void curveHasChanged() = 0;
    };

    void addListener (Listener* l)                                { listeners.add (l); }
    void removeListener (Listener* l)                             { listeners.remove (l); }

    /** Mirrors the value into a cached float property: the value becomes the cached one,
        changes by automation reach the property asynchronously without undo, manual
        changes at once through the cached value's undo manager.
    */
    void attachToCurrentValue (juce::CachedValue<float>&);

    /** Makes an LFO the automation source, stored as the AUTOMATIONSOURCE child through
        the edit's undo manager; null removes it. An LFO's own parameters are never
        modulated by that LFO: such a call does nothing.
    */
    void setAutomationSource (LFO*);

    /** The LFO of the edit that the AUTOMATIONSOURCE child names, or null. */
    LFO* getAutomationSource() const;

    /** The item ID of the plug-in or LFO that owns the parameter, or the null ID. */
    ProjectItemID getOwnerID() const;

    /** The item ID named by this parameter's AUTOMATIONSOURCE child, or the null ID. */
    ProjectItemID getAutomationSourceID() const;
    /** Finds the AUTOMATIONSOURCE child of this parameter, or an invalid tree. */
    juce::ValueTree getAutomationSourceTree() const;
    /** Re-reads the automation source and starts the owner's deferred rebuild. */
    void updateAutomationSource();

    /** Called by the edit's load-finished callback. */
    void editFinishedLoading();

    //==============================================================================
    const juce::String paramID;
    std::function<juce::String (float)> valueToStringFunction;
    std::function<float (const juce::String&)> stringToValueFunction;

    /** True while the automation recorder collects changes of this parameter; while set,
        stopped playback does not set it from its curve.
    */
    std::atomic<bool> isRecording { false };

protected:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void valueTreeParentChanged (juce::ValueTree&) override       {}
    void valueTreeRedirected (juce::ValueTree&) override          {}

private:
    struct AttachedValue;

    juce::Range<float> valueRange;
    AutomatableEditElement& owner;
    juce::String parameterName;
    juce::ValueTree parentState;
    std::unique_ptr<AttachedValue> attachedValue;
    juce::ValueTree attachedTree;
    juce::ListenerList<Listener> listeners;
    AutomationCurve curve;
    std::atomic<float> currentValue { 0.0f };
    std::unique_ptr<juce::Timer> loadFinishedCallback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomatableParameter)
};

//==============================================================================
/** A parameter whose values carry a unit text. */
class SuffixedParameter  : public AutomatableParameter
{
public:
    SuffixedParameter (const juce::String& paramID, const juce::String& name, AutomatableEditElement& owner,
                       float minimum, float maximum, const juce::String& suffixText)
        : AutomatableParameter (paramID, name, owner, minimum, maximum), suffix (suffixText) {}

    juce::String getLabel() const override     { return suffix; }

    juce::String suffix;
};

/** A parameter with a number of discrete states, optionally labelled. */
class DiscreteLabelledParameter  : public AutomatableParameter
{
public:
    DiscreteLabelledParameter (const juce::String& paramID, const juce::String& name, AutomatableEditElement& owner,
                               float minimum, float maximum, int numberOfStates, const juce::StringArray& stateLabels)
        : AutomatableParameter (paramID, name, owner, minimum, maximum),
          numStates (numberOfStates), labels (stateLabels) {}

    bool isDiscrete() const override                        { return numStates != 0; }
    int getNumberOfStates() const override                  { return numStates; }
    float getValueForState (int) const override;
    int getStateForValue (float) const override;
    bool hasLabels() const override                         { return ! labels.isEmpty(); }
    juce::String getLabelForValue (float) const override;
    float snapToState (float) const override;
    juce::StringArray getAllLabels() const override         { return labels; }

    const int numStates;
    const juce::StringArray labels;
};

} // namespace quorvelle_engine
