#include <quorvelle_engine/midi/quorvelle_MidiControllerEvent.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

MidiControllerEvent::MidiControllerEvent (const juce::ValueTree& element)
    : state (element)
{
    refreshFromState();
}

void MidiControllerEvent::refreshFromState()
{
    beatNumber      = static_cast<double> (state.getProperty (ModelIds::b));
    type            = static_cast<int> (state.getProperty (ModelIds::type));
    controllerValue = static_cast<int> (state.getProperty (ModelIds::val));
    metadata        = static_cast<int> (state.getProperty (ModelIds::metadata));
}

juce::ValueTree MidiControllerEvent::createTree (int type, int value, double beat)
{
    juce::ValueTree v (ModelIds::CONTROL);
    v.setProperty (ModelIds::b, beat, nullptr);
    v.setProperty (ModelIds::type, type, nullptr);
    v.setProperty (ModelIds::val, value, nullptr);
    return v;
}

juce::ValueTree MidiControllerEvent::createCopyAt (const MidiControllerEvent& event, double beat)
{
    auto v = event.state.createCopy();
    v.setProperty (ModelIds::b, beat, nullptr);
    return v;
}

void MidiControllerEvent::setControllerValue (int newValue, juce::UndoManager* um)
{
    if (newValue != controllerValue)
    {
        if (state.isValid())
            state.setProperty (ModelIds::val, newValue, um);

        controllerValue = newValue;
    }
}

juce::String MidiControllerEvent::getControllerTypeName (int type)
{
    if (type >= 0 && type < 128)
    {
        if (auto* name = juce::MidiMessage::getControllerName (type))
            return TRANS (name);

        return {};
    }

    switch (type)
    {
        case programChangeType:     return TRANS ("Program Change");
        case noteVelocities:        return TRANS ("Note Velocities");
        case aftertouchType:        return TRANS ("Aftertouch");
        case pitchWheelType:        return TRANS ("Pitch Wheel");
        case sysExEvents:           return TRANS ("SysEx Events");
        case channelPressureType:   return TRANS ("Channel Pressure");
        default:                    break;
    }

    return "(" + TRANS ("Unnamed") + ")";
}

juce::String MidiControllerEvent::getLevelDescription() const
{
    return getLevelDescription (nullptr);
}

juce::String MidiControllerEvent::getLevelDescription (const MidiClip* clip) const
{
    CRASH_TRACER;
    const int v = controllerValue >> 7;

    switch (type)
    {
        case programChangeType:
        {
            // The bank number is held in the metadata.
            if (auto* track = clip != nullptr ? dynamic_cast<AudioTrack*> (clip->getTrack()) : nullptr)
                return track->getNameForBank (metadata) + ": " + juce::String (v + 1) + " - "
                         + track->getNameForProgramNumber (v, metadata);

            const auto bankText = TRANS ("Bank") + " " + juce::String (metadata + 1);
            const auto programName = (controllerValue >= 0 && controllerValue <= 16383)
                                         ? TRANS (juce::MidiMessage::getGMInstrumentName (v))
                                         : juce::String();

            return bankText + ": " + juce::String (v + 1) + " - " + programName;
        }

        case aftertouchType:        return TRANS ("Aftertouch") + " - " + juce::String (v);
        case channelPressureType:   return TRANS ("Channel Pressure") + " - " + juce::String (v);

        case pitchWheelType:
        {
            const auto percent = juce::jlimit (-100, 100, (int) ((controllerValue - 8192) * 100.5 / 8192.0));
            return TRANS ("Pitch Wheel") + ": " + (percent > 0 ? "+" : "") + juce::String (percent) + "%";
        }

        default:
            break;
    }

    if (type >= 0 && type < 128)
    {
        auto name = getControllerTypeName (type);

        if (name.isEmpty())
            name = TRANS ("Controller Number") + " " + juce::String (type);

        return name + " - " + juce::String (v);
    }

    return juce::String (v);
}

} // namespace quorvelle_engine
