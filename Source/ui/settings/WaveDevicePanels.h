// The property panels of the wave outputs and inputs that the audio devices page shows
// for the channel chosen in its list.
#pragma once

#include "../properties/UIPropertySet.h"

namespace quorvelle_engine { class InputDevice; class WaveInputDevice; }

/** Renames an input (the alias rules of InputDevice::setAlias) and stores the alias under
    the input's own key, so that the name is there at the next start.
*/
void setInputDeviceAliasAndSave (quorvelle_engine::InputDevice&, const juce::String& alias);

//==============================================================================
/** Registered for WaveOutputDevice objects: stereo pairing, dithering, left/right
    reversal and the alias, applied to every output of the selection.
*/
class WaveOutputDeviceSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;
};

//==============================================================================
/** Registered for WaveInputDevice objects: stereo pairing, live monitoring, the
    recording time adjustment and its automatic measurement (the recording
    synchronisation test), and the alias.
*/
class WaveInputDeviceSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The adjustment typed: only "0123456789.-" count, a text that does not parse
        reads 0, limited to -500 .. 500 ms.
    */
    static double parseTimeAdjust (const juce::String&);

    /** While "linkAllInputDevs" is on, gives every other audio input the source's value of
        the property (a button row is pressed on each of them).
    */
    void copyPropertyToOtherInputDevices (quorvelle_engine::WaveInputDevice& source, const PropertyID&);
};
