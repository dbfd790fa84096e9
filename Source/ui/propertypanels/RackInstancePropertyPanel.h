// The properties panel of a rack instance: the name of its rack, the routing of its
// channels into and out of the rack's pins, and its wet, dry and channel levels.
#pragma once

#include "../properties/UIPropertySet.h"

#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>

//==============================================================================
/** The panel class of rack instances. */
class RackFilterSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The distinct rack instances of the selection, in selection order. */
    static juce::Array<quorvelle_engine::RackFilter*> getSelectedRacks (const quorvelle_engine::SelectableList&);
};
