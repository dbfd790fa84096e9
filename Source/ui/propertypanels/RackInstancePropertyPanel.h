// The properties panel of a rack instance: the standard plug-in rows, the name of its
// rack, the routing of its channels into and out of the rack's pins, its wet, dry and
// channel levels, and its MIDI controller mappings.
#pragma once

#include "plugins/AudioFilterBaseSelectableClass.h"

#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>

//==============================================================================
/** The panel class of rack instances. The rows it does not know itself (delete, enable,
    remap on tempo change and the mapping rows) are the plug-in base class's.
*/
class RackFilterSelectableClass  : public AudioFilterBaseSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The distinct rack instances of the selection, in selection order. */
    static juce::Array<quorvelle_engine::RackFilter*> getSelectedRacks (const quorvelle_engine::SelectableList&);
};
