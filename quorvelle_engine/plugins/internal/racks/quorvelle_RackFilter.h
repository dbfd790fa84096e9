// The plug-in that places a rack type in a plug-in list, with its routing and levels.
#pragma once

#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>

namespace quorvelle_engine
{

class SelectionManager;

//==============================================================================
/** A dry/wet level: shown in dB ("-INF dB" for 0), entered in dB. */
class RackWetDryAutomatableParam  : public AutomatableParameter
{
public:
    using AutomatableParameter::AutomatableParameter;

    juce::String valueToString (float) const override;
    float stringToValue (const juce::String&) const override;
};

/** The right input level: inactive while the instance links its input levels. */
class RackInputAutomatableParameter  : public AutomatableParameter
{
public:
    using AutomatableParameter::AutomatableParameter;
    bool isParameterActive() const override;
};

/** The right output level: inactive while the instance links its output levels. */
class RackOutputAutomatableParameter  : public AutomatableParameter
{
public:
    using AutomatableParameter::AutomatableParameter;
    bool isParameterActive() const override;
};

//==============================================================================
/** A rack instance, plug-in type "rack". It routes the block's left and right channels
    into two input pins of its rack type, takes two output pins back at its output
    levels, and mixes them with the dry signal (delayed by the rack's latency, so that
    both line up). Every instance of a rack type plays the same graph.
*/
class RackFilter  : public AudioFilter
{
public:
    explicit RackFilter (const AudioFilterCreationInfo&);
    ~RackFilter() override;

    static const char* xmlTypeName;

    /** A new FILTER state of type "rack" for a rack type. */
    static juce::ValueTree create (const RackFilterType&);

    //==============================================================================
    juce::String getSelectableDescription() override;
    juce::String getName() override;
    juce::String getPluginType() override                   { return xmlTypeName; }
    juce::String getTooltip() override;

    void initialiseFilter (const AudioNodePrepareInfo&) override;
    void reinitialiseFilter (const AudioNodePrepareInfo&) override;
    void deinitialiseFilter() override;
    void applyToBuffer (const AudioRenderContext&) override;
    void prepareForNextBlock (const AudioRenderContext&) override;

    int getNumOutputChannels (int) override                 { return 2; }
    bool producesAudioWithoutInput() override               { return true; }
    bool takesAudioInput() override                         { return true; }
    bool takesMidiInput() override                          { return true; }
    bool isInstrument() override                            { return true; }
    bool canBeAddedToRack() override                        { return false; }
    bool needsWholeBlocks() override                        { return true; }

    /** The graph's latency, plus one block while two or more instances share the rack. */
    double getLatencySeconds() override;
    int getLatencySamples() override;

    /** The instance's own parameters, then those of the rack's plug-ins. */
    void updateParametersAtTime (double time) override;

    //==============================================================================
    /** "<none>" followed by the rack's input (output) pins 1 to n-1; position k is pin k. */
    juce::StringArray getInputChoices (bool numbered) const;
    juce::StringArray getOutputChoices (bool numbered) const;

    /** Routes side 0 (left) or 1 (right) to the pin with this name; "<none>" stores -1. */
    void setInputByName (int side, const juce::String& name);
    void setOutputByName (int side, const juce::String& name);

    /** "<n>. <pin name>" of a routing, or "<none>". */
    juce::String getInputName (bool right) const;
    juce::String getOutputName (bool right) const;

    /** Replaces the instance in its list by copies of the rack's plug-ins in the order of
        their x positions, as one undo step. When the list can't take them all, nothing
        changes and "Unable to replace rack with plugins" is shown.
    */
    void replaceWithPlugins (SelectionManager*);

    RackFilterType* getRackType() const noexcept            { return rackType.get(); }

    //==============================================================================
    const int rackTypeID;
    RackFilterType::Ptr rackType;

    /** While on, the right level follows the left level parameter; never stored. */
    bool inputsLinked = true, outputsLinked = true;

    juce::CachedValue<int> leftTo, rightTo, leftFrom, rightFrom;
    juce::CachedValue<float> dry, wet, leftInDb, rightInDb, leftOutDb, rightOutDb;

    AutomatableParameter::Ptr dryParam, wetParam, leftInParam, rightInParam, leftOutParam, rightOutParam;

    //==============================================================================
    /** The gains of one block, worked out from the parameters. */
    struct Gains
    {
        float inLeft = 0, inRight = 0, outLeft = 0, outRight = 0;
    };

    Gains getCurrentGains() const noexcept;

    /** Audio-thread state that the rack type's process reads and updates. */
    Gains previousGains;
    juce::AudioBuffer<float> dryDelay { 1, 64 };
    int latencySamples = 0, dryDelayPosition = 0;

private:
    void prepareDryPath();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RackFilter)
};

} // namespace quorvelle_engine
