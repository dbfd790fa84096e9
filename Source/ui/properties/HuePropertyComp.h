// The colour row: a strip of nine hue cells, optionally after a no-colour cell, that
// writes the picked colour as hexadecimal text.
#pragma once

#include "PropertyComp.h"

/** The hue strip. The row's value is the colour's ARGB value as lowercase hexadecimal
    text ("0" for no colour); a click or drag writes the colour of the cell under the
    mouse, and the cell shown as selected follows the stored value.
*/
class HueComp  : public juce::Component,
                 public Refreshable
{
public:
    explicit HueComp (bool allowNone);

    /** The colour of hue cell k (0..8, counted among the hue cells): red with hue
        min (k / 9, 0.99) and saturation 0.7.
    */
    static juce::Colour getHueCellColour (int k);

    /** The colour a hue stands for: red with the hue (limited to 0..0.99) and saturation 0.7. */
    static juce::Colour getColourForHue (float hue);

    /** A colour as the row's value text. */
    static juce::String toValueText (juce::Colour);

    /** The colour of a value text: its last eight hexadecimal digits as ARGB. */
    static juce::Colour fromValueText (const juce::String&);

    /** The rectangle cell e is drawn in at the current size. */
    juce::Rectangle<int> getCellBounds (int cellIndex) const;

    int getSelectedIndex() const noexcept       { return selectedIndex; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void refresh() override;

private:
    int selectedIndex = 0;

public:
    const int numCells;
    const bool allowNone;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HueComp)
};

/** The colour row: the hue strip fills the row (no label is drawn). */
class HuePropertyComp  : public LabeledPropertyComp
{
public:
    HuePropertyComp (const PropertyID&, const juce::String& tooltip, const quorvelle_engine::SelectableList&,
                     bool allowNone, float labelWidth);

    HueComp* getEditor() const noexcept     { return dynamic_cast<HueComp*> (content); }
};
