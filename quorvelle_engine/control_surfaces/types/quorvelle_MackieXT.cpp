// A Mackie Control Universal XT extender box, driven by its MCU.
#include "quorvelle_MackieXT.h"
#include "quorvelle_MackieMCU.h"

#include <quorvelle_engine/control_surfaces/quorvelle_ExternalController.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>

namespace quorvelle_engine
{

MackieXT::MackieXT (ExternalControllerManager& m, MackieMCU& owningMcu, int k)
    : ControlSurface (m), mcu (owningMcu)
{
    surfaceName = getNameForExtender (k);
    needsMidiInput = true;
    needsMidiOutput = true;
    // Registering comes last, once the name and MIDI flags are set, since from here the MCU holds
    // a plain pointer to this box. The destructor takes that pointer back through the same
    // reference, so the MCU has to outlive its extenders.
    mcu.addExtender (this);
}

MackieXT::~MackieXT()
{
    mcu.removeExtender (this);
}

juce::String MackieXT::getNameForExtender (int k)
{
    return "Mackie Control Universal XT #" + juce::String (k + 1);
}

void MackieXT::initialiseDevice (bool)
{
    for (int note = 0; note < 0x20; ++note)
        mcu.sendToUnit (unitIndex, { 0x90, (juce::uint8) note, 0x00 });

    mcu.setDisplay (unitIndex, "            - Mackie Control Universal XT - ", {});
    mcu.setSignalMetersEnabled (unitIndex, true);
}

void MackieXT::shutDownDevice()
{
    // This message goes out on the box's own port instead of through the MCU, and is dropped when
    // there is no owner or back channel. The length is given because the body contains zero bytes.
    if (owner != nullptr)
        if (auto* device = owner->backChannelDevice)
            device->sendMessageNow (juce::MidiMessage::createSysExMessage ("\x00\x00\x66\x15\x08\x00", 6));
}

void MackieXT::acceptMidiMessage (const juce::MidiMessage& m)
{
    mcu.handleUnitMessage (unitIndex, m);
}

} // namespace quorvelle_engine
