// A read-only text row: its value shown on one line, or word-wrapped when the row is
// tall enough.
#pragma once

#include "PropertyComp.h"

/** Shows the value of its parent row as text. */
class TextComp  : public juce::Component,
                  public Refreshable
{
public:
    TextComp (juce::Colour colour, juce::Colour textColour, int fontHeight = -1);

    void paint (juce::Graphics&) override;
    void refresh() override;

    /** The font the text is drawn in at the current size. */
    juce::Font getTextFont() const;

    const juce::String& getText() const noexcept    { return text; }

    juce::String text;
    const juce::Colour colour, textColour;
    const int fontHeight;
};

/** The labelled row around a TextComp. */
class TextPropertyComp  : public LabeledPropertyComp
{
public:
    /** The text is drawn at the font height given, or one that follows the row's
        height for -1.
    */
    TextPropertyComp (const PropertyID&, const juce::String& tooltip, const quorvelle_engine::SelectableList&,
                      float labelWidth, juce::Colour colour, juce::Colour textColour, int fontHeight = -1);
};
