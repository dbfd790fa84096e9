// Programs, saved state, dirty flag and undo grouping of every effect processor.
#include "quorvelle_ValueTreeAudioProcessor.h"
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle
{

ValueTreeAudioProcessor::ValueTreeAudioProcessor (const EffectInfo& i)
    : juce::AudioPluginInstance (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                                  .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      info (i)
{
    // The listener stays on the state's tree object when the effect assigns its program
    // tree, and moves with every later assignment.
    parameterState.state.addListener (this);
}

ValueTreeAudioProcessor::~ValueTreeAudioProcessor()
{
    stopTimer();
    parameterState.state.removeListener (this);
}

//==============================================================================
int ValueTreeAudioProcessor::getCurrentProgram()
{
    const auto current = parameterState.state.getProperty (EffectIds::currentProgram);

    for (int i = 0; i < programs.getNumChildren(); ++i)
        if (programs.getChild (i).getProperty (EffectIds::name) == current)
            return i;

    return -1;
}

void ValueTreeAudioProcessor::setCurrentProgram (int index)
{
    auto& state = parameterState.state;
    const auto program = programs.getChild (index);   // invalid when out of range

    // The first program a state gets (the one an effect's constructor loads) is no undo
    // step: before it the effect had no settings to go back to, and undoing it straight
    // after opening the effect would leave the effect without a program.
    const bool firstProgram = ! hasSettings;
    auto* um = firstProgram ? nullptr : &undoManager;

    std::map<juce::String, juce::ValueTree> params;

    for (auto child : state)
        if (child.hasType (EffectIds::PARAM))
            params[child.getProperty (EffectIds::id).toString()] = child;

    const auto problem = program.getProperty (EffectIds::presetProblem).toString();

    if (program.isValid() && problem.isNotEmpty())
    {
        // A preset that could not be read: the defaults, rather than whatever the last
        // program left behind.
        for (int i = 0; i < getParameters().size(); ++i)
            if (auto* p = getRangedParameter (i))
                if (auto found = params.find (p->paramID); found != params.end())
                    found->second.setProperty (EffectIds::value, (double) p->convertFrom0to1 (p->getDefaultValue()), um);

        const auto name = program.getProperty (EffectIds::name).toString();
        reportProblem (problem == "newer"
                         ? TRANS("The preset \"XZZX\" was saved by a newer version of the effect: the default settings are loaded instead").replace ("XZZX", name)
                         : TRANS("The preset \"XZZX\" is damaged: the default settings are loaded instead").replace ("XZZX", name));
    }
    else
    {
        for (auto child : program)
        {
            const auto key = child.getProperty (EffectIds::id).toString();
            auto found = params.find (key);

            if (found == params.end())
                continue;

            auto value = child.getProperty (EffectIds::value);

            if (auto* p = getRangedParameter (findParameterIndex (key)); p != nullptr && ! value.isVoid())
                value = sanitiseValue (*p, value);

            found->second.setProperty (EffectIds::value, value, um);
        }
    }

    if (firstProgram)
    {
        // Each parameter holds the value nearest to the program's that its range can; the
        // tree takes that value now, outside the history, or the state would write it back
        // later as a change (an undo step, and the program marked changed).
        for (auto& [id, param] : params)
            if (auto* p = getRangedParameter (findParameterIndex (id)); p != nullptr && param.hasProperty (EffectIds::value))
                if (const auto held = (double) p->convertFrom0to1 (p->getValue()); (double) param.getProperty (EffectIds::value) != held)
                    param.setProperty (EffectIds::value, held, nullptr);
    }

    state.setProperty (EffectIds::currentProgram, program.getProperty (EffectIds::name), um);
    state.setProperty (EffectIds::programDirty, false, um);
    hasSettings = true;
}

const juce::String ValueTreeAudioProcessor::getProgramName (int index)
{
    return programs.getChild (index).getProperty (EffectIds::name).toString();
}

//==============================================================================
void ValueTreeAudioProcessor::getStateInformation (juce::MemoryBlock& block)
{
    // The tree takes parameter changes over on a timer: values the host set since the
    // last tick (automation, a render without a message loop) are written into it first.
    juce::MemoryOutputStream out (block, false);
    parameterState.copyState().writeToStream (out);
}

void ValueTreeAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    juce::MemoryInputStream in (data, (size_t) sizeInBytes, false);
    auto tree = juce::ValueTree::readFromStream (in);

    if (! tree.isValid() || ! tree.hasType (EffectIds::PROGRAM)
         || tree.getProperty (EffectIds::pluginID).toString() != info.identifier)
        return;

    // A value out of range would otherwise stay in the tree and be saved again.
    for (auto child : tree)
        if (child.hasType (EffectIds::PARAM))
            if (auto* p = getRangedParameter (findParameterIndex (child.getProperty (EffectIds::id).toString())))
            {
                child.setProperty (EffectIds::value, sanitiseValue (*p, child.getProperty (EffectIds::value)), nullptr);

                if (child.hasProperty (EffectIds::altValue))
                    child.setProperty (EffectIds::altValue, sanitiseValue (*p, child.getProperty (EffectIds::altValue)), nullptr);
            }

    hasSettings = true;
    parameterState.replaceState (tree);
}

void ValueTreeAudioProcessor::fillInPluginDescription (juce::PluginDescription& d) const
{
    d = createPluginDescription (info);
}

//==============================================================================
void ValueTreeAudioProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Values that a state takes before its first program (the parameters' defaults as it
    // is made, then that program's) are no change to mark or to undo.
    if (property == EffectIds::value && tree.hasType (EffectIds::PARAM) && hasSettings)
    {
        if (undoManager.isPerformingUndoRedo())
        {
            // The undo puts the dirty flag back itself. The value it puts back may be one
            // the parameter cannot hold exactly (a value the host wrote, read through the
            // parameter's range); the parameter then holds a neighbour, and the state
            // would write that back later as a new change, which ends the redo history.
            // So the tree takes the neighbour at once, outside the history.
            keepValueTheParameterHolds (tree);
            return;
        }

        tree.getParent().setProperty (EffectIds::programDirty, true, &undoManager);
        startTimer (250);
    }
}

void ValueTreeAudioProcessor::keepValueTheParameterHolds (juce::ValueTree& param)
{
    auto* p = getRangedParameter (findParameterIndex (param.getProperty (EffectIds::id).toString()));
    const auto* stored = param.getPropertyPointer (EffectIds::value);

    if (p == nullptr || stored == nullptr || ! (stored->isDouble() || stored->isInt() || stored->isInt64()))
        return;

    const auto asFloat = (float) (double) *stored;
    const auto held = p->convertFrom0to1 (p->convertTo0to1 (asFloat));

    if (held != asFloat)
        param.setProperty (EffectIds::value, (double) held, nullptr);
}

void ValueTreeAudioProcessor::timerCallback()
{
    // A drag goes on: its changes belong to one transaction.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return;

    undoManager.beginNewTransaction();
    stopTimer();
}

//==============================================================================
int ValueTreeAudioProcessor::findParameterIndex (const juce::String& identifier) const
{
    if (identifier.isEmpty())
        return -1;

    for (int i = 0; i < getParameters().size(); ++i)
        if (identifier == getParameterIdentifier (i))
            return i;

    return -1;
}

juce::RangedAudioParameter* ValueTreeAudioProcessor::getRangedParameter (int index) const
{
    return dynamic_cast<juce::RangedAudioParameter*> (getParameters()[index]);
}

double ValueTreeAudioProcessor::sanitiseValue (const juce::RangedAudioParameter& p, const juce::var& v) const
{
    const auto& range = p.getNormalisableRange();
    const auto fallback = (double) p.convertFrom0to1 (p.getDefaultValue());

    double x;

    if (v.isString())
    {
        const auto text = v.toString().trim();

        if (! text.containsOnly ("0123456789+-.eE") || text.isEmpty())
            return fallback;

        x = text.getDoubleValue();
    }
    else if (v.isDouble() || v.isInt() || v.isInt64() || v.isBool())
        x = (double) v;
    else
        return fallback;

    if (! std::isfinite (x))
        return fallback;

    return juce::jlimit ((double) range.start, (double) range.end, x);
}

float ValueTreeAudioProcessor::getParameterValueInUnits (int index) const
{
    if (auto* p = getRangedParameter (index))
        return p->convertFrom0to1 (p->getValue());

    return 0.0f;
}

void ValueTreeAudioProcessor::reportProblem (const juce::String& text)
{
    ::showBubbleMessageError (text);
}

} // namespace quorvelle
