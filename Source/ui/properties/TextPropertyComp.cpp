// The read-only text row.
#include "TextPropertyComp.h"

// Draws the parent row's value as text that cannot be edited. Refresh copies the value into the
// text and asks for a repaint only when it differs; paint then picks a font and chooses between
// one line and wrapped lines by the height available. Mouse clicks pass through to what lies
// beneath.
TextComp::TextComp (juce::Colour c, juce::Colour tc, int height)
    : colour (c), textColour (tc), fontHeight (height)
{
    setInterceptsMouseClicks (false, false);
}

juce::Font TextComp::getTextFont() const
{
    if (fontHeight != -1)
        return juce::Font (juce::jlimit (0.1f, 10000.0f, (float) fontHeight));

    // The automatic size uses the height of one grid row, so a taller row gets more lines, not
    // larger letters: 69 pixels over 3 grid rows give 23. The result stays between 6 and 25 before
    // it is turned into a font height.
    const auto* row = dynamic_cast<const PropertyComp*> (getParentComponent());
    const float rowsSpanned = row != nullptr ? (float) std::max (1, row->gridHeight) : 1.0f;
    const float perRow = (float) getHeight() / rowsSpanned;
    const int d = perRow < 6.0f ? 6 : (int) std::min (perRow, 25.0f);

    return juce::Font (getRowFontHeight (d));
}

void TextComp::paint (juce::Graphics& g)
{
    const auto font = getTextFont();

    // Wrapping needs more than two font heights: a 14 pixel font wraps at 29 pixels but stays on
    // one line at 28.
    if ((float) getHeight() > font.getHeight() * 2.0f)
    {
        juce::AttributedString s;
        s.setJustification (juce::Justification::topLeft);
        s.setWordWrap (juce::AttributedString::byWord);
        s.append (text, font, textColour);
        s.draw (g, juce::Rectangle<int> (4, 2, getWidth() - 6, getHeight() - 2).toFloat());
    }
    else
    {
        g.setFont (font);
        g.setColour (textColour);
        g.drawText (text, 4, 0, getWidth(), getHeight(), juce::Justification::centredLeft, true);
    }
}

void TextComp::refresh()
{
    juce::String newText;

    if (auto* row = dynamic_cast<PropertyComp*> (getParentComponent()))
        newText = row->getValue().toString();

    if (newText != text)
    {
        text = newText;
        repaint();
    }
}

//==============================================================================
TextPropertyComp::TextPropertyComp (const PropertyID& id, const juce::String& tip,
                                    const quorvelle_engine::SelectableList& list, float width,
                                    juce::Colour colour, juce::Colour textColour, int fontHeight)
    : LabeledPropertyComp (id, tip, list, width)
{
    showLabel = true;
    content = new TextComp (colour, textColour, fontHeight);
    addAndMakeVisible (content);
    resized();
}
