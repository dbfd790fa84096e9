// A MIDI controller whose buttons, knobs and faders the user binds, one message at a time, to actions.
#pragma once

#include "quorvelle_ControlSurface.h"

namespace quorvelle_engine
{

//==============================================================================
/** A user-mapped MIDI controller.

    Each mapping binds one controller message or note on one channel to one action
    of the command table. The surface sends nothing back to its device.
*/
class CustomControlSurface  : public ControlSurface
{
public:
    /** Makes a controller with the default settings and registers it in the list of
        every custom controller.
    */
    CustomControlSurface (ExternalControllerManager&, const juce::String& name);
    ~CustomControlSurface() override;

    //==============================================================================
    /** One row of the mapping list. */
    struct Mapping
    {
        /** The controller ID: 0x10000 + number for a control change (0x20000 NRPN,
            0x30000 RPN, 0x40000 and above channel pressure); 0 for a note row.
        */
        int id = 0;
        /** The note number, or -1 for a controller row. */
        int note = -1;
        /** 1 to 16, or 0 for none. */
        int channel = 0;
        /** The action ID, 0 when no action is chosen. */
        int function = 0;
    };

    /** One mapping of an action as the MIDI-learn overlay lists it. */
    struct MappingInfo
    {
        int actionID = 0;
        int controllerID = 0;
        int note = -1;
        int channel = 0;
        /** The selection colour of the mapping's controller. */
        juce::Colour colour;
        /** The name of the mapping's controller. */
        juce::String controllerName;
    };

    /** Every mapping of the action on the active custom controllers of the manager,
        controller by controller in list order, and each controller's rows from the last
        to the first. Message thread only.
    */
    static juce::Array<MappingInfo> getMappingsForActionID (int actionID);

    //==============================================================================
    void initialiseDevice (bool) override                   {}
    void shutDownDevice() override                          {}

    /** The mapping rows, in order. */
    juce::OwnedArray<Mapping> mappings;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomControlSurface)
};

} // namespace quorvelle_engine
