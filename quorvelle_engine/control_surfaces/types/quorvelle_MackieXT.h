// A Mackie Control Universal XT extender: eight more strips that the MCU's driver drives.
#pragma once

#include <quorvelle_engine/control_surfaces/quorvelle_ControlSurface.h>

namespace quorvelle_engine
{

class MackieMCU;

//==============================================================================
/** One extender box. It has its own wrapper (ports and settings of its own) and no
    channels of its own: it joins the MCU it belongs to, which counts its 8 strips,
    sends everything the box shows and reads everything the box sends.

    Message thread only.
*/
class MackieXT  : public ControlSurface
{
public:
    /** Extender number k (0, 1, 2) of the MCU; named "... XT #" and k + 1. */
    MackieXT (ExternalControllerManager&, MackieMCU&, int k);
    ~MackieXT() override;

    void initialiseDevice (bool connected) override;
    void shutDownDevice() override;
    void acceptMidiMessage (const juce::MidiMessage&) override;

    /** The name of extender number k. */
    static juce::String getNameForExtender (int k);

    /** This box's position on the desk, -1 for none. */
    int unitIndex = 1;
    MackieMCU& mcu;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MackieXT)
};

} // namespace quorvelle_engine
