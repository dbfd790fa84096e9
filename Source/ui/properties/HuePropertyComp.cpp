// The hue strip and the colour row.
#include "HuePropertyComp.h"

#include <ui/ColourScheme.h>
#include <ui/DrawingHelpers.h>

// Turns mouse positions into hues and stored colours back into a selected cell. A press, drag or
// release writes hexadecimal text to the row, and refresh reads that text to choose the cell that
// paint outlines. The mouse handlers leave the selection alone, so the highlight moves only once a
// refresh has seen the new value.
HueComp::HueComp (bool none)
    : numCells (none ? 10 : 9), allowNone (none)
{
}

juce::Colour HueComp::getColourForHue (float hue)
{
    // The limit stays below 1 because hue 1 is the same red as hue 0.
    return juce::Colours::red.withHue (juce::jlimit (0.0f, 0.99f, hue)).withSaturation (0.7f);
}

juce::Colour HueComp::getHueCellColour (int k)
{
    return getColourForHue (std::min ((float) k / 9.0f, 0.99f));
}

juce::String HueComp::toValueText (juce::Colour c)
{
    return juce::String::toHexString ((int) c.getARGB());
}

juce::Colour HueComp::fromValueText (const juce::String& text)
{
    return juce::Colour ((juce::uint32) text.getHexValue32());
}

juce::Rectangle<int> HueComp::getCellBounds (int cell) const
{
    const int n = numCells;
    const int W = getWidth() - 2;
    const double c = (double) W / (double) n;
    const int H = std::max (getHeight() - 4, 0);
    int x = 1;

    for (int e = 0; e < n; ++e)
    {
        // Each width is the difference of two rounded edges, so rounding errors do not add up: 100
        // pixels over 9 cells give widths of 11 except the fifth, which is 56 - 44 = 12.
        const int w = std::min (juce::roundToInt ((e + 1) * c) - juce::roundToInt (e * c), std::max (0, W - (x - 1)));

        if (e == cell)
            return { x + 1, 2, std::max (w - 2, 0), H };

        x += w;
    }

    return {};
}

void HueComp::paint (juce::Graphics& g)
{
    for (int e = 0; e < numCells; ++e)
    {
        const auto r = getCellBounds (e).toFloat();

        if (allowNone && e == 0)
        {
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
            g.drawLine (r.getX(), r.getY(), r.getRight(), r.getBottom(), 1.0f);
            g.drawLine (r.getRight(), r.getY(), r.getX(), r.getBottom(), 1.0f);
        }
        else
        {
            const int k = allowNone ? e - 1 : e;
            const auto palette = getPaletteColourForHue (getHueCellColour (k).getHue());
            g.setColour (palette.withMultipliedAlpha (e == selectedIndex ? 1.0f : 0.35f));
            g.fillRoundedRectangle (r, 2.0f);
        }

        if (e == selectedIndex)
        {
            g.setColour (juce::Colours::black);
            g.drawRoundedRectangle (r, 2.0f, 2.0f);
        }
    }
}

void HueComp::mouseDrag (const juce::MouseEvent& e)
{
    const int w = std::max (1, getWidth());
    // With a no-colour cell and a width of 100, x = 35 gives cell 3 and hue 2/9, which refresh
    // maps back to cell 3. Positions beyond either end are not cut off here; the hue limit and the
    // i <= 0 test take care of them.
    const int i = (e.x * numCells) / w;
    juce::Colour colour;

    if (allowNone)
        colour = i <= 0 ? juce::Colours::transparentBlack : getColourForHue ((float) (i - 1) / (float) (numCells - 1));
    else
        colour = getColourForHue ((float) i / (float) numCells);

    if (auto* row = getParentRow (this))
        row->setValue (toValueText (colour));
}

void HueComp::mouseDown (const juce::MouseEvent& e)
{
    restartUndoTimerFor (this);
    mouseDrag (e);
}

void HueComp::mouseUp (const juce::MouseEvent& e)
{
    // Writing the value can lead to this strip being deleted, so the pointer is checked before the
    // object is used again.
    juce::Component::SafePointer<HueComp> self (this);
    mouseDrag (e);

    if (self != nullptr)
        restartUndoTimerFor (this);
}

void HueComp::refresh()
{
    auto* row = getParentRow (this);
    const auto colour = row != nullptr ? fromValueText (row->getValue().toString())
                                       : schemeColours.audioClipBackground;
    int index = 0;

    if (! (allowNone && colour.getAlpha() == 0))
    {
        const float h = colour.getHue();
        const int r = allowNone ? juce::roundToInt ((float) (numCells - 1) * h + 1.0f)
                                : juce::roundToInt ((float) numCells * h);
        // The limit matters at the right end: a stored hue of 0.99 rounds to 9 in a strip of nine
        // cells, whose last index is 8.
        index = juce::jlimit (0, numCells - 1, r);
    }

    if (index != selectedIndex)
    {
        selectedIndex = index;
        repaint();
    }
}

//==============================================================================
HuePropertyComp::HuePropertyComp (const PropertyID& id, const juce::String& tip,
                                  const quorvelle_engine::SelectableList& list, bool allowNone, float width)
    : LabeledPropertyComp (id, tip, list, width)
{
    content = new HueComp (allowNone);
    addAndMakeVisible (content);
    resized();
}
