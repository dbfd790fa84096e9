// The custom row: a labelled row around a component that the panel makes and keeps.
#pragma once

#include "PropertyComp.h"

/** Shows a component of the panel's to the right of the label; the row never deletes
    it, and lets go of it (without a parent) when it is deleted itself.
*/
class CustomPropertyComp  : public LabeledPropertyComp
{
public:
    /** The label takes that many of the panel's columns (none at 0). */
    CustomPropertyComp (const PropertyID&, const juce::String& tooltip, const quorvelle_engine::SelectableList&,
                        float labelWidth = 4.0f);
    ~CustomPropertyComp() override;

    /** Shows the component (null for none), letting go of the one shown before. */
    void setContentComponent (juce::Component*);

    juce::Component* getContentComponent() const noexcept   { return content; }
};
