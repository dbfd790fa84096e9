// Parameter declaration, factory programs, user presets, A/B slots and the settings file
// of every effect processor.
#include "quorvelle_QuorvelleAudioProcessor.h"

namespace quorvelle
{

namespace
{
    // Gives the effect processors their common services around processEffect: parameters,
    // programs, presets, A/B comparison and settings. A parameter's index, its place in the order
    // of adding, gives the identifier under which programs store its value. Factory and user
    // programs share one list; user ones carry a userProgram mark and have files in the presets
    // folder. The A/B slots live in the parameter state's tree as alternate properties, exchanged
    // through the undo manager. Settings are one file object per effect name, shared by the living
    // processors.
    juce::File getSettingsFileFor (const juce::String& effectName)
    {
        auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("Application Support/Quorvelle")
                          .getChildFile (effectName);
        folder.createDirectory();   // a failure leaves the settings unsaved
        return folder.getChildFile (effectName + ".settings");
    }

    juce::PropertiesFile::Options getSettingsOptions()
    {
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        // A change is written about three seconds later; the processor's destructor saves at once
        // what is still pending.
        o.millisecondsBeforeSaving = 3000;
        return o;
    }

    /** The settings of an effect type, shared while any of its processors lives. */
    std::shared_ptr<juce::PropertiesFile> getSharedSettings (const juce::String& effectName)
    {
        // Weak entries do not keep a settings object alive: once the last processor of a type is
        // gone, lock() gives null and the next processor reads the file anew.
        static std::map<juce::String, std::weak_ptr<juce::PropertiesFile>> open;
        auto& entry = open[effectName];

        if (auto existing = entry.lock())
            return existing;

        auto made = std::make_shared<juce::PropertiesFile> (getSettingsFileFor (effectName), getSettingsOptions());
        entry = made;
        return made;
    }

    /** Exchanges property p with its alternate q, or copies p into q the first time. */
    void exchange (juce::ValueTree& tree, const juce::Identifier& p, const juce::Identifier& q, juce::UndoManager* um)
    {
        if (tree.hasProperty (q))
        {
            const auto kept = tree.getProperty (p);
            tree.setProperty (p, tree.getProperty (q), um);
            tree.setProperty (q, kept, um);
        }
        else
        {
            // The second slot starts as a copy, so the first switch leaves the current value as it
            // is.
            tree.setProperty (q, tree.getProperty (p), um);
        }
    }
}

//==============================================================================
QuorvelleAudioProcessor::QuorvelleAudioProcessor (const EffectInfo& i)
    : ValueTreeAudioProcessor (i),
      settings (getSharedSettings (i.name))
{
    triggerAsyncUpdate();
}

QuorvelleAudioProcessor::~QuorvelleAudioProcessor()
{
    // A pending update must not reach an object that is being destroyed.
    cancelPendingUpdate();
    settings->saveIfNeeded();
}

//==============================================================================
void QuorvelleAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    prepareEffect (sampleRate, maximumBlockSize);
}

void QuorvelleAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int ins = getTotalNumInputChannels();
    const int outs = getTotalNumOutputChannels();

    // Outputs without a matching input may arrive with leftover content: with 1 input and 2
    // outputs, channel 1 is silenced before the effect runs. The limit keeps the loop inside a
    // buffer with fewer channels.
    if (outs > ins && ! buffer.hasBeenCleared())
        for (int ch = ins; ch < juce::jmin (outs, buffer.getNumChannels()); ++ch)
            buffer.clear (ch, 0, buffer.getNumSamples());

    EffectProcessContext context { buffer, midi, ins, outs, buffer.getNumChannels(), buffer.getNumSamples() };
    processEffect (context);
}

//==============================================================================
void QuorvelleAudioProcessor::addParameter (const juce::String& name, const juce::String& label,
                                            juce::NormalisableRange<float> range,
                                            std::function<juce::String (float)> valueToText,
                                            std::function<float (const juce::String&)> textToValue,
                                            float defaultValue)
{
    // Taken before the parameter is added, so it is the index the new one will get.
    const int index = getParameters().size();
    valueToTextGiven[index] = valueToText != nullptr;
    textToValueGiven[index] = textToValue != nullptr;

    const juce::String id (getParameterIdentifier (index));

    // The wrappers hold copies of the functions. Calling an empty one would throw, so each is
    // attached below only if it was given.
    auto toText = [valueToText] (float v, int) { return valueToText (v); };
    auto fromText = [textToValue] (const juce::String& t) { return textToValue (t); };

    // The state's own parameter class: a host that sets a value without notifying (as
    // automation does) still updates the raw value that the audio code reads.
    juce::AudioProcessorValueTreeStateParameterAttributes attributes;
    attributes = attributes.withLabel (label);

    if (valueToText)
        attributes = attributes.withStringFromValueFunction (toText);

    if (textToValue)
        attributes = attributes.withValueFromStringFunction (fromText);

    auto* parameter = parameterState.createAndAddParameter (std::make_unique<juce::AudioProcessorValueTreeState::Parameter> (
        juce::ParameterID (id, 1), name, range, defaultValue, attributes));

    // The state's parameter passes a value set without notifying on only when it differs
    // from the last value it passed, which starts as -1: a host's first change of a
    // parameter to exactly -1 (a pan fully left) would never reach the raw value or the
    // saved state. Passing the default once makes that comparison start from the default.
    if (parameter != nullptr)
        parameter->setValue (parameter->getValue());
}

bool QuorvelleAudioProcessor::hasValueToText (int index) const
{
    auto found = valueToTextGiven.find (index);
    return found != valueToTextGiven.end() && found->second;
}

bool QuorvelleAudioProcessor::hasTextToValue (int index) const
{
    auto found = textToValueGiven.find (index);
    return found != textToValueGiven.end() && found->second;
}

juce::ValueTree QuorvelleAudioProcessor::createProgramTree() const
{
    juce::ValueTree t (EffectIds::PROGRAM);
    t.setProperty (EffectIds::pluginID, info.identifier, nullptr);
    return t;
}

void QuorvelleAudioProcessor::addFactoryProgram (const juce::String& name, const juce::Array<float>& values)
{
    juce::ValueTree program (EffectIds::PROGRAM);
    program.setProperty (EffectIds::pluginID, info.identifier, nullptr);
    // Factory programs are marked version 1, whatever getProgramVersion returns, and have no
    // userProgram mark, so a reload of the user presets leaves them in place.
    program.setProperty (EffectIds::programVersion, 1, nullptr);
    program.setProperty (EffectIds::name, name, nullptr);

    for (int i = 0; i < values.size(); ++i)
        addParamChild (program, getParameterIdentifier (i), values[i]);

    programs.appendChild (program, nullptr);
}

void QuorvelleAudioProcessor::addParamChild (juce::ValueTree& parent, const juce::String& identifier, float value)
{
    juce::ValueTree p (EffectIds::PARAM);
    p.setProperty (EffectIds::id, identifier, nullptr);
    p.setProperty (EffectIds::value, (double) value, nullptr);
    parent.appendChild (p, nullptr);
}

//==============================================================================
void QuorvelleAudioProcessor::setABState (int newState)
{
    auto& state = parameterState.state;

    // The steps below swap the slots, so a repeated call for the same state has to stop here or it
    // would bring back the other slot. A tree without the property counts as state 0.
    if ((int) state.getProperty (EffectIds::state, 0) == newState)
        return;

    state.setProperty (EffectIds::state, newState, &undoManager);

    // Trace for one parameter: at 0.2, the first switch copies 0.2 to altValue. Changed to 0.7 and
    // switched back, value is 0.2 again and altValue 0.7. The undo manager records each step.
    for (auto child : state)
        if (child.hasType (EffectIds::PARAM))
            exchange (child, EffectIds::value, EffectIds::altValue, &undoManager);

    exchange (state, EffectIds::currentProgram, EffectIds::altCurrentProgram, &undoManager);
    exchange (state, EffectIds::programDirty, EffectIds::altProgramDirty, &undoManager);
}

int QuorvelleAudioProcessor::getABState() const
{
    return (int) parameterState.state.getProperty (EffectIds::state, 0);
}

//==============================================================================
juce::File QuorvelleAudioProcessor::getPresetsFolder() const
{
    auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                      .getChildFile ("Audio/Presets/Quorvelle/" + getName());
    folder.createDirectory();
    return folder;
}

juce::File QuorvelleAudioProcessor::getPresetFile (const juce::String& programName) const
{
    // Characters that a legal file name cannot hold are removed, so "A/B" is kept in AB.preset;
    // the program's own name property is not altered.
    return getPresetsFolder().getChildFile (juce::File::createLegalFileName (programName + ".preset"));
}

bool QuorvelleAudioProcessor::isUsablePresetName (const juce::String& name)
{
    const auto legal = juce::File::createLegalFileName (name.trim());
    return legal.trim().isNotEmpty() && ! legal.startsWithChar ('.');
}

std::unique_ptr<juce::XmlElement> QuorvelleAudioProcessor::readPresetXml (const juce::File& file)
{
    return juce::XmlDocument (file).getDocumentElement();
}

void QuorvelleAudioProcessor::reloadUserPrograms()
{
    // Runs backwards because a removal shifts the later children down. Only marked user programs
    // go; the files read below are appended after what remains.
    for (int i = programs.getNumChildren(); --i >= 0;)
        if ((bool) programs.getChild (i).getProperty (EffectIds::userProgram, false))
            programs.removeChild (i, nullptr);

    for (const auto& entry : juce::RangedDirectoryIterator (getPresetsFolder(), true, "*.preset", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        juce::ValueTree program;

        if (auto xml = readPresetXml (file))
            program = juce::ValueTree::fromXml (*xml);

        if (! program.isValid())
        {
            // Kept in the list, so that choosing it says what became of it.
            program = juce::ValueTree (EffectIds::PROGRAM);
            program.setProperty (EffectIds::userProgram, true, nullptr);
            program.setProperty (EffectIds::pluginID, info.identifier, nullptr);
            program.setProperty (EffectIds::name, file.getFileNameWithoutExtension(), nullptr);
            program.setProperty (EffectIds::presetProblem, "damaged", nullptr);
        }
        else if ((int) program.getProperty (EffectIds::programVersion, 1) > getProgramVersion())
        {
            // A file of version 3 in an effect at version 2 is marked but keeps its values; a file
            // without a version counts as 1.
            program.setProperty (EffectIds::presetProblem, "newer", nullptr);
        }

        programs.appendChild (program, nullptr);
    }
}

juce::ValueTree QuorvelleAudioProcessor::createProgramFromCurrentValues (const juce::String& name, bool userPreset) const
{
    juce::ValueTree program (EffectIds::PROGRAM);

    if (userPreset)
        program.setProperty (EffectIds::userProgram, true, nullptr);

    program.setProperty (EffectIds::pluginID, info.identifier, nullptr);
    program.setProperty (EffectIds::programVersion, getProgramVersion(), nullptr);
    program.setProperty (EffectIds::name, name, nullptr);

    for (int i = 0; i < getParameters().size(); ++i)
        addParamChild (program, getParameterIdentifier (i), getParameterValueInUnits (i));

    return program;
}

bool QuorvelleAudioProcessor::writePresetFile (const juce::ValueTree& program)
{
    const auto target = getPresetFile (program.getProperty (EffectIds::name).toString());
    const auto text = program.toXmlString();

    // Written beside the old file and moved over it only once every byte is on disk.
    juce::TemporaryFile temp (target);
    bool ok = false;

    {
        // The inner block closes the stream before the move, since some platforms refuse to move
        // an open file.
        juce::FileOutputStream out (temp.getFile(), 32768);

        if (out.openedOk())
        {
            ok = out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
            // Small writes stay in the 32768-byte buffer, so a disk error may show up only in the
            // flush; the status is therefore read after it.
            out.flush();
            ok = ok && out.getStatus().wasOk();
        }
    }

    ok = ok && temp.overwriteTargetFileWithTemporary();

    // The path goes in after translation, because TRANS looks up the fixed text with its
    // placeholder.
    if (! ok)
        reportProblem (TRANS("The preset file \"XZZX\" could not be written").replace ("XZZX", target.getFullPathName()));

    return ok;
}

bool QuorvelleAudioProcessor::createUserPreset (const juce::String& name)
{
    auto program = createProgramFromCurrentValues (name, true);
    programs.appendChild (program, nullptr);
    // The program stays in the list and is selected even when the file cannot be written; the
    // result reports only on the file.
    const bool written = writePresetFile (program);
    setCurrentProgram (programs.getNumChildren() - 1);
    return written;
}

bool QuorvelleAudioProcessor::isCurrentProgramUserPreset()
{
    const int index = getCurrentProgram();
    return index >= 0 && (bool) programs.getChild (index).getProperty (EffectIds::userProgram, false);
}

bool QuorvelleAudioProcessor::saveCurrentPreset()
{
    if (! isCurrentProgramUserPreset())
        return false;

    // A ValueTree is a handle to shared data, so these changes alter the entry in the list itself.
    auto program = programs.getChild (getCurrentProgram());
    program.setProperty (EffectIds::programVersion, getProgramVersion(), nullptr);
    // The values are written anew in the present version, so an earlier "newer" or "damaged" mark
    // no longer applies.
    program.removeProperty (EffectIds::presetProblem, nullptr);
    program.removeAllChildren (nullptr);

    for (int i = 0; i < getParameters().size(); ++i)
        addParamChild (program, getParameterIdentifier (i), getParameterValueInUnits (i));

    return writePresetFile (program);
}

bool QuorvelleAudioProcessor::deleteCurrentPreset()
{
    if (! isCurrentProgramUserPreset())
        return false;

    const int index = getCurrentProgram();
    const auto file = getPresetFile (getProgramName (index));

    if (file.exists())
    {
        // The framework moves files only into a trash folder that is there already.
        juce::File ("~/.local/share/Trash/files").createDirectory();

        if (! file.moveToTrash())
        {
            reportProblem (TRANS("The preset file \"XZZX\" could not be moved to the trash").replace ("XZZX", file.getFullPathName()));
            return false;
        }
    }

    // The entry goes only after its file has been dealt with; were the file still there, the next
    // reload would bring the preset back.
    programs.removeChild (index, nullptr);
    return true;
}

//==============================================================================
int QuorvelleAudioProcessor::getColourScheme() const
{
    return settings->getIntValue ("colourScheme", 0);
}

void QuorvelleAudioProcessor::setColourScheme (int scheme)
{
    // Reaches the other living processors of the same effect name too, since they share the
    // settings object.
    settings->setValue ("colourScheme", scheme);
}

} // namespace quorvelle
