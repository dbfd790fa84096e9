#include "quorvelle_MidiInputDevice.h"
#include "quorvelle_OutputDevice.h"
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

MidiInputDevice::MidiInputDevice (const juce::String& t, const juce::String& n)
    : InputDevice (t, n)
{
    endToEnd = true;
}

MidiInputDevice::~MidiInputDevice()
{
    notifyListenersOfDeletion();
}

void MidiInputDevice::setEnabled (bool b)
{
    CRASH_TRACER;

    if (b == enabled && ! firstSetEnabledCall)
        return;

    const ScopedDeviceWaitCursor waitCursor;
    enabled = b;

    if (b)
    {
        // Saved as disabled first, so that a crash while opening leaves it disabled.
        enabled = false;
        saveProps();

        const ScopedDeadMansPedal pedal (TRANS("The last time Quorvelle was started, the MIDI input device \"XZZX\" failed to start properly, and has been disabled.")
                                             .replace ("XZZX", getName())
                                         + "\n\n" + TRANS("Use the settings panel to re-enable it."));

        auto error = openDevice();
        enabled = error.isEmpty();

        if (error.isNotEmpty())
            showBubbleMessageError (error);
    }
    else
    {
        closeDevice();
    }

    firstSetEnabledCall = false;
    saveProps();
}

//==============================================================================
PhysicalMidiInputDevice::PhysicalMidiInputDevice (const juce::String& n, int index)
    : MidiInputDevice (TRANS("MIDI Input"), n), deviceIndex (index)
{
    loadProps();
}

PhysicalMidiInputDevice::~PhysicalMidiInputDevice()
{
    notifyListenersOfDeletion();
    closeDevice();
}

void PhysicalMidiInputDevice::loadProps()
{
    if (auto e = GlobalFunctions::getXmlProperty ("midiin_" + name))
        enabled = e->getBoolAttribute ("enabled", false);
}

void PhysicalMidiInputDevice::saveProps()
{
    juce::XmlElement e ("SETTINGS");
    e.setAttribute ("enabled", enabled);
    GlobalFunctions::setXmlProperty ("midiin_" + name, &e);
}

juce::String PhysicalMidiInputDevice::openDevice()
{
    CRASH_TRACER;

    if (port == nullptr)
    {
        port = MidiPortProvider::get().openInputPort (deviceIndex, *this);

        if (port != nullptr)
        {
            juce::Logger::writeToLog ("opening MIDI in device: " + name);
            port->start();
        }
    }

    if (port == nullptr)
        return TRANS("Couldn't open the MIDI port");

    return {};
}

void PhysicalMidiInputDevice::closeDevice()
{
    if (port != nullptr)
    {
        CRASH_TRACER;
        juce::Logger::writeToLog ("Closing MIDI in device: " + name);
        port.reset();
    }

    saveProps();
}

//==============================================================================
namespace
{
    juce::CriticalSection virtualListLock;
    juce::Array<VirtualMidiInputDevice*> virtualDevices;
}

VirtualMidiInputDevice::VirtualMidiInputDevice (const juce::String& n, DeviceType t)
    : MidiInputDevice (t == trackMidiDevice ? TRANS("Track MIDI Input") : TRANS("Virtual MIDI Input"), n),
      deviceType (t)
{
    loadProps();

    if (deviceType == virtualMidiDevice)
    {
        const juce::ScopedLock sl (virtualListLock);
        virtualDevices.add (this);
    }
}

VirtualMidiInputDevice::~VirtualMidiInputDevice()
{
    notifyListenersOfDeletion();
    const juce::ScopedLock sl (virtualListLock);
    virtualDevices.removeAllInstancesOf (this);
}

juce::StringArray VirtualMidiInputDevice::getAllVirtualDeviceNames()
{
    const juce::ScopedLock sl (virtualListLock);
    juce::StringArray names;

    for (auto* d : virtualDevices)
        names.add (d->getName());

    return names;
}

juce::String VirtualMidiInputDevice::getSettingsKey() const
{
    return "virtualmidiin_" + (deviceType == trackMidiDevice ? juce::String ("QUORVELLE_TRACK_DEVICE") : name);
}

void VirtualMidiInputDevice::setEnabled (bool b)
{
    if (b && deviceType == trackMidiDevice)
        loadProps();

    MidiInputDevice::setEnabled (b);
}

void VirtualMidiInputDevice::loadProps()
{
    if (auto e = GlobalFunctions::getXmlProperty (getSettingsKey()))
    {
        if (deviceType == virtualMidiDevice)
            inputDevices = juce::StringArray::fromTokens (e->getStringAttribute ("inputDevices"), ";", {});

        if (deviceType != trackMidiDevice)
            enabled = e->getBoolAttribute ("enabled", false);
    }
}

void VirtualMidiInputDevice::saveProps()
{
    juce::XmlElement e ("SETTINGS");
    e.setAttribute ("inputDevices", deviceType == virtualMidiDevice ? inputDevices.joinIntoString (";") : juce::String());
    e.setAttribute ("enabled", enabled);
    GlobalFunctions::setXmlProperty (getSettingsKey(), &e);
}

} // namespace quorvelle_engine
