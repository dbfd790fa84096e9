// The property panel of a control surface chosen on the Control Surfaces settings page:
// its MIDI ports or enable switch, and the marking of what it shows.
#pragma once

#include "../properties/UIPropertySet.h"

//==============================================================================
/** The rows every control surface has: "Input Device" and "Output Device" (choices of
    the MIDI ports) for a surface that takes input or sends back, "Enable" for one
    without input, and "Colour Selection" with its "Colour", which mark the tracks and
    plug-ins the surface shows. Acts on the first selected surface's controller.
*/
class ControlSurfaceSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** Deletes a user-mapped controller after asking; other surfaces cannot be deleted. */
    void deleteSelected (const quorvelle_engine::SelectableList&, bool partOfCut) override;

    /** The colour text of the "Colour" row: hexadecimal digits, anything else skipped. */
    static juce::Colour parseColourText (const juce::String&);
};
