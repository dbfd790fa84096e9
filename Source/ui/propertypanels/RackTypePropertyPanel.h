// The properties panel of rack types: the name, the channels, deleting the rack, and
// the area that new instances of the rack are dragged out of.
#pragma once

#include "../properties/UIPropertySet.h"
#include "../properties/PropertyComp.h"
#include "../edit/NewItemGenerators.h"

#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>

//==============================================================================
/** The panel class of rack types. */
class RackFilterTypeSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    void deleteSelected (const quorvelle_engine::SelectableList&, bool partOfCut) override;
    bool pasteClipboard (const quorvelle_engine::SelectableList&, quorvelle_engine::EditViewState*) override;
    void selectOtherObjects (const SelectOtherParams&) override     {}
    void keepSelectedObjectOnScreen (const quorvelle_engine::SelectableList&) override  {}
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The distinct rack types of the selection, in selection order. */
    static juce::Array<quorvelle_engine::RackFilterType*> getSelectedRackTypes (const quorvelle_engine::SelectableList&);
};

//==============================================================================
/** The area a new instance of the rack is dragged from, onto a track's plug-ins. */
class DragToCreateNewInstanceComp  : public PropertyComp
{
public:
    explicit DragToCreateNewInstanceComp (quorvelle_engine::RackFilterType&);

    /** The drag of a new instance. It holds the rack type, so a drop never meets a deleted one. */
    struct RackFilterDrag  : public FilterDragSource
    {
        explicit RackFilterDrag (quorvelle_engine::RackFilterType& r) : rackType (&r) {}

        /** A new rack plug-in of the rack type at every call, whatever is asked. */
        juce::ReferenceCountedObjectPtr<quorvelle_engine::AudioFilter> createFilter (quorvelle_engine::Edit&, int, bool) override;
        bool createsNewFilter() override        { return false; }

        quorvelle_engine::RackFilterType::Ptr rackType;
    };

    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    quorvelle_engine::RackFilterType::Ptr rackType;
};
