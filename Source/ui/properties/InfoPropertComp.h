// The information row: an icon that shows the property's text in a bubble when pressed.
#pragma once

#include "PropertyComp.h"

/** Draws an icon (the information icon unless another is given) in a colour of the
    colour scheme, brighter while pressed and darker under the mouse when there is
    text to show; a press shows the property's text in a bubble, leaving hides it.
*/
class InfoPropertComp  : public PropertyComp
{
public:
    /** The information icon in the scheme's text colour, inset by a tenth of the height. */
    InfoPropertComp (const PropertyID&, const juce::String& tooltip, const quorvelle_engine::SelectableList&);

    /** Another icon in a colour that outlives the row (a scheme colour), not inset. */
    InfoPropertComp (const PropertyID&, const juce::String& tooltip, const quorvelle_engine::SelectableList&,
                     const juce::Path& icon, const juce::Colour& colour);

    /** The area the icon is fitted into at the current size. */
    juce::Rectangle<float> getIconArea() const;

    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    const juce::Path icon;
    const juce::Colour& colour;
    const float insetProportion;
};
