// The automatable parameters of an external plug-in: forwarding to the instance and
// following its own changes.

#include <quorvelle_engine/plugins/vst/quorvelle_VSTAutomatableParameter.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>

#include <cmath>

namespace quorvelle_engine
{

// Values travel both ways between the edit's automation and one parameter of the plug-in instance,
// which is looked up by index at each access. Outgoing values pass through parameterChanged; a
// report from the instance only triggers an async update, and handleAsyncUpdate then reads the
// value. Nothing reaches an instance before attachToInstance or after detachFromInstance, and the
// texts then fall back to plain defaults. States and labels come from the description pointers,
// which the owner sets while building its parameter list and clears before it replaces the
// description.
VSTAutomatableParameter::VSTAutomatableParameter (const juce::String& id, const juce::String& name,
                                                  VSTPlugin& owner, int index)
    : AutomatableParameter (id, name, owner, 0.0f, 1.0f),
      parameterIndex (index)
{
}

VSTAutomatableParameter::~VSTAutomatableParameter()
{
    cancelPendingUpdate();
    detachFromInstance();
}

void VSTAutomatableParameter::attachToInstance (juce::AudioPluginInstance& i)
{
    // A parameter taken up again for a new instance must not stay registered with the old one.
    detachFromInstance();
    instance = &i;
    i.addListener (this);
}

void VSTAutomatableParameter::detachFromInstance()
{
    // The pointer becomes null before the listener is removed, so a repeated detach (from the
    // owner, then the destructor) finds null and does nothing.
    if (auto* i = instance.exchange (nullptr))
        i->removeListener (this);
}

juce::AudioProcessorParameter* VSTAutomatableParameter::getInstanceParameter() const
{
    // The array answers null for an index out of range, so an instance whose parameter list has
    // shrunk is treated like a missing one.
    if (auto* i = instance.load())
        return i->getParameters()[parameterIndex];

    return nullptr;
}

juce::String VSTAutomatableParameter::getParameterName() const
{
    // For the second of two parameters called "Gain" this holds "Gain (2)", while the instance
    // would answer "Gain" for both.
    if (describedName.isNotEmpty())
        return describedName;

    if (auto* p = getInstanceParameter())
        return p->getName (1024);

    return AutomatableParameter::getParameterName();
}

juce::String VSTAutomatableParameter::getLabel() const
{
    if (auto* p = getInstanceParameter())
        return p->getLabel();

    return {};
}

juce::String VSTAutomatableParameter::getCurrentValueAsString() const
{
    if (auto* p = getInstanceParameter())
        return p->getCurrentValueAsText();

    return {};
}

juce::String VSTAutomatableParameter::valueToString (float value) const
{
    if (auto* p = getInstanceParameter())
        return p->getText (value, 16);

    return juce::String (value, 3);
}

float VSTAutomatableParameter::stringToValue (const juce::String& text) const
{
    if (auto* p = getInstanceParameter())
        return p->getValueForText (text);

    if (text.contains ("INF"))
        return -100.0f;

    return text.retainCharacters ("0123456789.-").getFloatValue();
}

void VSTAutomatableParameter::parameterChangeGestureBegin()
{
    if (auto* p = getInstanceParameter())
        p->beginChangeGesture();
}

void VSTAutomatableParameter::parameterChangeGestureEnd()
{
    if (auto* p = getInstanceParameter())
        p->endChangeGesture();
}

void VSTAutomatableParameter::parameterChanged (bool fromAutomation, float newValue)
{
    // Under the instance's callback lock: its parameter objects may be rebuilt meanwhile
    // on the message thread (the plug-in said its parameters changed).
    if (auto* i = instance.load())
    {
        const juce::ScopedLock sl (i->getCallbackLock());

        // A value the instance already holds, such as one just read from it, is not set again, so
        // its own report does not echo back.
        if (auto* p = i->getParameters()[parameterIndex])
            if (p->getValue() != newValue)
                p->setValue (newValue);
    }

    // Values that follow the curve end here; otherwise playback would count as editing by hand and
    // make undo steps.
    if (! fromAutomation)
    {
        getEdit().startPluginChangeTimer();

        // The instance's state is the setting: the change becomes an undo step of its own.
        if (auto* external = dynamic_cast<VSTPlugin*> (&getOwner()))
            external->stateChangedByHand();

        // Plug-ins that mirror this one take over its new state.
        if (auto* plugin = dynamic_cast<AudioFilter*> (&getOwner()))
            getEdit().updateMirroredPlugin (*plugin);
    }
}

// Several reports before the message thread gets to run collapse into one update, which reads the
// value current by then; the reported value itself is ignored.
void VSTAutomatableParameter::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    // Any thread, the plug-in's audio thread included: the value is read on the
    // message thread.
    if (index == parameterIndex)
        triggerAsyncUpdate();
}

// Passing false makes this a change by hand. While the instance is still echoing a state it was
// given, the owner's stateChangedByHand drops it, so no undo step follows.
void VSTAutomatableParameter::handleAsyncUpdate()
{
    if (auto* p = getInstanceParameter())
        setParameter (p->getValue(), false);
}

void VSTAutomatableParameter::readValueFromInstance()
{
    // As a change that follows the curve: the value is the instance's own, so taking
    // it neither marks the edit changed nor sends it back.
    if (auto* p = getInstanceParameter())
        setParameter (p->getValue(), true);
}

//==============================================================================
juce::String VSTWetDryAutomatableParam::valueToString (float gain) const
{
    // The logarithm has no finite value at 0, so silence takes the -100 dB floor directly; a gain
    // of 0.5 gives about -6.0 dB.
    const float dB = gain > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (gain)) : -100.0f;
    return getGainDbText (dB, 1, -100.0f);
}

float VSTWetDryAutomatableParam::stringToValue (const juce::String& text) const
{
    if (text.contains ("INF"))
        return 0.0f;

    // Dropping the unit leaves a bare number: "-6.0 dB" becomes -6.0, a gain of about 0.501.
    const float dB = text.retainCharacters ("0123456789.-").getFloatValue();
    return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f;
}

} // namespace quorvelle_engine

namespace quorvelle_engine
{

//==============================================================================
// What the plug-in's parameter description says about a parameter.

namespace
{
    // The inclusive flags decide who owns a shared bound: with 0 to 0.5 (high exclusive) and 0.5
    // to 1 (low inclusive), 0.5 belongs to the second range only.
    bool rangeHolds (const VSTXML::Entry& e, float v) noexcept
    {
        const bool aboveLow = e.lowInclusive ? v >= e.low : v > e.low;
        const bool belowHigh = e.highInclusive ? v <= e.high : v < e.high;
        return aboveLow && belowHigh;
    }

    // Where ranges overlap the first entry wins; a missing type or a gap between ranges gives
    // null, and callers need a fallback for it.
    const VSTXML::Entry* findEntryHolding (const VSTXML::ValueType* type, float v) noexcept
    {
        if (type != nullptr)
            for (auto* e : type->entries)
                if (rangeHolds (*e, v))
                    return e;

        return nullptr;
    }
}

juce::String VSTAutomatableParameter::getParameterShortName (int maximumLength) const
{
    const auto full = getParameterName();

    if (full.length() <= maximumLength || describedParam == nullptr)
        return full;

    // A copy, because the sort below must not reorder the description's own list.
    auto names = describedParam->shortNames;

    if (names.isEmpty())
        return full;

    // A single short name is returned even when it exceeds the maximum length.
    if (names.size() == 1)
        return names[0];

    std::stable_sort (names.begin(), names.end(), [] (const juce::String& a, const juce::String& b)
                      { return a.length() < b.length(); });

    for (auto& n : names)
        if (n.length() <= maximumLength)
            return n;

    return names[names.size() - 1];
}

bool VSTAutomatableParameter::isDiscrete() const
{
    return describedParam != nullptr
            && (describedParam->numberOfStates > 1 || describedParam->type == "switch");
}

int VSTAutomatableParameter::getNumberOfStates() const
{
    // A switch that declares no state count still has two states; 0 means continuous.
    return isDiscrete() ? std::max (2, describedParam->numberOfStates) : 0;
}

float VSTAutomatableParameter::getValueForState (int state) const
{
    // The middle of the range lies inside it whichever bounds are inclusive: 0.25 to 0.5 gives
    // 0.375. A state without an entry falls through to even spacing.
    if (describedValueType != nullptr)
        if (auto* e = describedValueType->entries[state])
            return (e->low + e->high) * 0.5f;

    const int count = getNumberOfStates();

    if (count < 2)
        return 0.0f;

    // The states spread evenly with both ends included: state 2 of 5 gives 2 / 4 = 0.5.
    return juce::jlimit (0.0f, 1.0f, (float) state / (float) (count - 1));
}

int VSTAutomatableParameter::getStateForValue (float value) const
{
    if (! isDiscrete())
        return 0;

    if (describedValueType != nullptr)
        for (int i = 0; i < describedValueType->entries.size(); ++i)
            if (rangeHolds (*describedValueType->entries.getUnchecked (i), value))
                return i;

    const int count = getNumberOfStates();
    // The value range is cut into equal parts, one per state: with 5 states 0.5 gives floor (2.5)
    // = 2, and 1.0 gives 5, which the minimum brings back to 4.
    return std::min (count - 1, (int) std::floor ((float) count * value));
}

bool VSTAutomatableParameter::hasLabels() const
{
    if (describedParam == nullptr)
        return false;

    if (describedParam->type == "switch")
        return true;

    // The first entry's name stands for them all; later entries are not looked at.
    return describedValueType != nullptr && ! describedValueType->entries.isEmpty()
            && describedValueType->entries.getFirst()->name.isNotEmpty();
}

juce::String VSTAutomatableParameter::getLabelForValue (float value) const
{
    if (describedParam != nullptr && describedParam->type == "switch")
        return value < 0.5f ? TRANS("Off") : TRANS("On");

    if (auto* e = findEntryHolding (describedValueType, value))
        return e->name;

    return {};
}

float VSTAutomatableParameter::snapToState (float value) const
{
    if (! isDiscrete())
        return value;

    if (auto* e = findEntryHolding (describedValueType, value))
        return (e->low + e->high) * 0.5f;

    const int count = getNumberOfStates();
    // Outside the named ranges the value snaps by equal parts: with 4 states and no entries, 0.6
    // gives state 2 and so 2 / 3.
    return getValueForState (juce::jlimit (0, count - 1, (int) ((float) count * value)));
}

juce::StringArray VSTAutomatableParameter::getAllLabels() const
{
    if (describedParam != nullptr && describedParam->type == "switch")
        return { TRANS("Off"), TRANS("On") };

    juce::StringArray labels;

    // Unnamed entries are left out, so a label's position can differ from its state number: with
    // names "A", "" and "C", "C" is label 1 but state 2.
    if (describedValueType != nullptr)
        for (auto* e : describedValueType->entries)
            if (e->name.trim().isNotEmpty())
                labels.add (e->name);

    return labels;
}

} // namespace quorvelle_engine
