// The base of every effect of the suite: parameter declaration, factory programs, user
// presets, A/B slots, the per-effect settings file and the two processing hooks.
#pragma once

#include "quorvelle_ValueTreeAudioProcessor.h"
#include <quorvelle_engine/plugins/quorvelle_ProcessingPromises.h>

namespace quorvelle
{

//==============================================================================
/** One block as an effect's processEffect sees it. */
struct EffectProcessContext
{
    juce::AudioBuffer<float>& buffer;
    juce::MidiBuffer& midi;
    int numInputChannels;    ///< over all input buses
    int numOutputChannels;   ///< over all output buses
    int numBufferChannels;
    int numSamples;
};

//==============================================================================
/** An effect's constructor: construct this base with the effect's EffectInfo, call
    addParameter for every parameter in index order, assign createProgramTree to
    parameterState.state, add the factory programs, call setCurrentProgram (0), then set
    up its buses. User presets are read asynchronously on the message thread shortly
    after.
*/
class QuorvelleAudioProcessor  : public ValueTreeAudioProcessor,
                                 public quorvelle_engine::ProcessingPromises,
                                 private juce::AsyncUpdater
{
public:
    ~QuorvelleAudioProcessor() override;

    /** True: an effect of the suite reads its side chain, and may clean samples that
        are not numbers out of it or filter it in place, but never makes a silent
        side-chain channel sound, so the host clears the silent side chain it adds once
        (checked for every effect type and factory program by the framework's tests).
    */
    bool leavesSilentInputOnlyChannelsSilent() const override       { return true; }

    /** True: an effect of the suite takes an input sample that is not finite as 0 and
        keeps what it writes within the float's range, so its output channels hold only
        finite numbers (checked for every effect type and factory program by the
        framework's tests, with such samples in either channel width the host gives).
    */
    bool writesOnlyFiniteSamples() const override                   { return true; }

    //==============================================================================
    void releaseResources() override {}

    /** Calls prepareEffect with the same values. */
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;

    /** Clears the output channels beyond the inputs (unless the buffer is marked clear),
        then calls processEffect once.
    */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using ValueTreeAudioProcessor::processBlock;

    /** Audio thread: prepares the signal processing. */
    virtual void prepareEffect (double sampleRate, int blockSize)   { juce::ignoreUnused (sampleRate, blockSize); }

    /** Audio thread: processes one block; no allocation, no lock. */
    virtual void processEffect (EffectProcessContext&)               {}

    /** True builds the effect's editor directly, false inside the resizable frame. */
    virtual bool isEditorFixedSize() const                          { return false; }

    //==============================================================================
    /** Declares the next parameter: its index is the number declared before, its
        identifier getParameterIdentifier of that index. defaultValue is in the
        parameter's own units.
    */
    void addParameter (const juce::String& name, const juce::String& label,
                       juce::NormalisableRange<float> range,
                       std::function<juce::String (float)> valueToText,
                       std::function<float (const juce::String&)> textToValue,
                       float defaultValue);

    /** Whether addParameter was given a value-to-text (or text-to-value) function for
        the index; false for an index never declared.
    */
    bool hasValueToText (int index) const;
    bool hasTextToValue (int index) const;

    /** A new parameter state tree of type PROGRAM with the effect's pluginID. */
    juce::ValueTree createProgramTree() const;

    /** Appends a factory program; value i is for the parameter of index i. */
    void addFactoryProgram (const juce::String& name, const juce::Array<float>& values);

    /** Appends a PARAM (id, value) to the parent, without undo. */
    static void addParamChild (juce::ValueTree& parent, const juce::String& identifier, float value);

    //==============================================================================
    /** Makes slot 0 (A) or 1 (B) current, exchanging the values, program name and dirty
        flag with the other slot's, through the undo manager. Nothing happens when the slot
        is current already.
    */
    void setABState (int newState);

    /** The current slot: 0 (A) or 1 (B). */
    int getABState() const;

    //==============================================================================
    /** The folder of the effect's presets, "Audio/Presets/Quorvelle/<name>" in the user's
        application data folder, created when missing.
    */
    juce::File getPresetsFolder() const;

    /** The file a program of that name is kept in. */
    juce::File getPresetFile (const juce::String& programName) const;

    /** Whether a new user preset can be saved under the name: once trimmed, the name
        must leave a file name of its own (not empty, not hidden) when the characters a
        file name cannot hold are taken out.
    */
    static bool isUsablePresetName (const juce::String& name);

    /** Replaces the user presets of the program list with those found in the presets
        folder and its subfolders. A file that is not XML, or that holds a program of a
        later version, is listed under its name and loads the defaults when chosen.
    */
    void reloadUserPrograms();

    /** Saves the current parameter values as a new user preset of that name, appends it
        and makes it current. Returns false, with a message, when the file could not be
        written (the preset stays in the list).
    */
    bool createUserPreset (const juce::String& name);

    /** Writes the current values into the current user preset and its file. */
    bool saveCurrentPreset();

    /** Moves the current user preset's file to the trash and removes it from the list;
        when the file could not be moved the preset stays, and a message says so.
    */
    bool deleteCurrentPreset();

    /** Whether the current program is a user preset. */
    bool isCurrentProgramUserPreset();

    //==============================================================================
    /** The effect type's settings file ("<name>.settings"), holding "colourScheme"; one
        object for all processors of the type.
    */
    juce::PropertiesFile& getSettings()                              { return *settings; }

    /** 0 dark (also when absent), 1 light. */
    int getColourScheme() const;
    void setColourScheme (int);

    /** Reads a preset file as a program tree: null when it is not XML. */
    static std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File&);

protected:
    explicit QuorvelleAudioProcessor (const EffectInfo&);

    /** The tree of a program holding every parameter's current value. */
    juce::ValueTree createProgramFromCurrentValues (const juce::String& name, bool userPreset) const;

    /** Writes a program to its file through a temporary sibling; false when any step failed. */
    bool writePresetFile (const juce::ValueTree& program);

private:
    void handleAsyncUpdate() override                               { reloadUserPrograms(); }

    // Shared by every processor of the type, so that a scheme chosen in one editor
    // switches the open editors of the others too.
    std::shared_ptr<juce::PropertiesFile> settings;
    std::map<int, bool> valueToTextGiven, textToValueGiven;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvelleAudioProcessor)
};

} // namespace quorvelle
