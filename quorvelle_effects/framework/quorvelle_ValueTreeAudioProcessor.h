// The lower base of every effect processor: parameters in one state tree, programs,
// saved state, the A/B slots' storage and undo grouping.
#pragma once

#include "quorvelle_EffectIds.h"
#include "quorvelle_EffectInfo.h"

namespace quorvelle
{

//==============================================================================
/** Keeps an effect's parameters in a juce::AudioProcessorValueTreeState whose tree (type
    PROGRAM) holds one PARAM (id, value) per parameter and the current program, dirty
    flag and A/B slot; keeps the program list (PROGRAMS) and answers the host's program
    and state calls from them.

    Everything here runs on the message thread; the audio thread reads parameters only
    through the raw value pointers of the parameter state.
*/
class ValueTreeAudioProcessor  : public juce::AudioPluginInstance,
                                 public juce::ValueTree::Listener,
                                 private juce::Timer
{
public:
    ~ValueTreeAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override                  { return info.name; }
    double getTailLengthSeconds() const override                 { return 0.0; }
    bool acceptsMidi() const override                            { return info.acceptsMidi; }
    bool producesMidi() const override                           { return info.producesMidi; }
    juce::String getParameterID (int index) override             { return getParameterIdentifier (index); }

    /** The number of programs: factory programs, then user presets. */
    int getNumPrograms() override                                { return programs.getNumChildren(); }

    /** The index of the first program whose name equals the state's currentProgram; -1
        when none does.
    */
    int getCurrentProgram() override;

    /** Copies the values of program index into the parameters (identifiers the effect
        does not have are skipped, values out of range are clamped), names it current and
        clears the dirty flag, all through the undo manager. An index out of range keeps
        the values and leaves no current program. A user preset that could not be read
        loads the defaults and says why. The first program of a state that has never had
        one (the program an effect's constructor loads) is no undo step, so a newly
        opened effect has nothing to undo.
    */
    void setCurrentProgram (int index) override;

    /** The name of the program at index; empty when out of range. */
    const juce::String getProgramName (int index) override;

    /** Program names are not changed from the host. */
    void changeProgramName (int, const juce::String&) override   {}

    /** The parameter state tree in the framework's binary tree form. */
    void getStateInformation (juce::MemoryBlock&) override;

    /** Restores a state written by getStateInformation of the same effect (type PROGRAM,
        pluginID equal to the effect's identifier); other data is ignored. Parameter values
        out of their range are clamped to it, unreadable ones take the default.
    */
    void setStateInformation (const void* data, int sizeInBytes) override;

    void fillInPluginDescription (juce::PluginDescription&) const override;
    void* getPlatformSpecificData() override                     { return this; }

    /** The fixed identifier of parameter index (empty text for an index the effect does
        not have); the order of the effect's addParameter calls follows this table.
    */
    virtual const char* getParameterIdentifier (int index) const = 0;

    /** Written as programVersion into saved presets. */
    virtual int getProgramVersion() const                        { return 1; }

    //==============================================================================
    /** Sets programDirty when a parameter's value changes and restarts the 250 ms timer
        that closes the undo transaction; not before the state's first program.
    */
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    //==============================================================================
    /** The index of the parameter with the identifier, or -1. */
    int findParameterIndex (const juce::String& identifier) const;

    /** The parameter of index as the ranged parameter the state made, or null. */
    juce::RangedAudioParameter* getRangedParameter (int index) const;

    /** A value from a file, a program or a saved state made fit for the parameter: a
        number is limited to the parameter's range, anything unreadable (text that is no
        number, NaN, void) gives the default.
    */
    double sanitiseValue (const juce::RangedAudioParameter&, const juce::var&) const;

    /** The parameter's current value in its own units. */
    float getParameterValueInUnits (int index) const;

    juce::UndoManager undoManager { 30000, 30 };
    juce::AudioProcessorValueTreeState parameterState { *this, &undoManager };
    juce::ValueTree programs { EffectIds::PROGRAMS };
    const EffectInfo info;

protected:
    /** Builds the framework's default buses (stereo "Input", stereo "Output"). */
    explicit ValueTreeAudioProcessor (const EffectInfo&);

    /** Called with the text to show when something the user asked for could not be done
        as asked (a preset that could not be read, a file that could not be written).
    */
    void reportProblem (const juce::String& text);

private:
    void timerCallback() override;

    /** Gives the tree the value its parameter holds for the value stored there, when
        the two differ (the parameter's range cannot hold every value exactly).
    */
    void keepValueTheParameterHolds (juce::ValueTree& param);

    /** Whether the state has had a program or a restored state: until then its values are
        no change to mark or to undo, and the first program is no undo step. Kept apart
        from the state's own properties, so that a restored state that names no current
        program is followed like any other.
    */
    bool hasSettings = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueTreeAudioProcessor)
};

} // namespace quorvelle
