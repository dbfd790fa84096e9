// The automatable parameters of an external plug-in: forwarding to the instance and
// following its own changes.

#include <quorvelle_engine/plugins/vst/quorvelle_VSTAutomatableParameter.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>

#include <cmath>

namespace quorvelle_engine
{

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
    detachFromInstance();
    instance = &i;
    i.addListener (this);
}

void VSTAutomatableParameter::detachFromInstance()
{
    if (auto* i = instance.exchange (nullptr))
        i->removeListener (this);
}

juce::AudioProcessorParameter* VSTAutomatableParameter::getInstanceParameter() const
{
    if (auto* i = instance.load())
        return i->getParameters()[parameterIndex];

    return nullptr;
}

juce::String VSTAutomatableParameter::getParameterName() const
{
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
    if (auto* p = getInstanceParameter())
        if (p->getValue() != newValue)
            p->setValue (newValue);

    if (! fromAutomation)
    {
        getEdit().startPluginChangeTimer();

        // Plug-ins that mirror this one take over its new state.
        if (auto* plugin = dynamic_cast<AudioFilter*> (&getOwner()))
            getEdit().updateMirroredPlugin (*plugin);
    }
}

void VSTAutomatableParameter::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    // Any thread, the plug-in's audio thread included: the value is read on the
    // message thread.
    if (index == parameterIndex)
        triggerAsyncUpdate();
}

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
    const float dB = gain > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (gain)) : -100.0f;
    return getGainDbText (dB, 1, -100.0f);
}

float VSTWetDryAutomatableParam::stringToValue (const juce::String& text) const
{
    if (text.contains ("INF"))
        return 0.0f;

    const float dB = text.retainCharacters ("0123456789.-").getFloatValue();
    return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f;
}

} // namespace quorvelle_engine
