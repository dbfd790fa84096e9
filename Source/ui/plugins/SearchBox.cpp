// A one-line search field with an icon button.

#include "SearchBox.h"
#include "../ColourScheme.h"
#include "../PredefinedGraphics.h"
#include "../QuorvelleLookAndFeel.h"

// Turns edits of a text field into delayed search reports. Typing and Return both only start the
// one timer, and timerCallback is the single place that calls searchTextChanged. The colours of
// the text and the button derive from the scheme's text colour in lookAndFeelChanged, which the
// constructor calls once its children are set up.
SearchBox::SearchBox()
{
    editor.setMultiLine (false, true);
    editor.setSelectAllWhenFocused (true);
    editor.setInputRestrictions (maxLength);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white.withAlpha (0.0f));
    addAndMakeVisible (editor);
    editor.addListener (this);

    searchButton.setTriggeredOnMouseDown (true);
    searchButton.setShape (PredefinedGraphics::getInstance().searchBoxGlass, false, true, false);
    addAndMakeVisible (searchButton);
    searchButton.addListener (this);

    lookAndFeelChanged();
}

SearchBox::~SearchBox()
{
    stopTimer();
}

// Limits before the cast, because a value above 255 would wrap to a nearly transparent alpha.
static juce::uint8 alphaOf (int a)
{
    return (juce::uint8) juce::jlimit (0, 255, a);
}

void SearchBox::lookAndFeelChanged()
{
    const auto t = schemeColours.schemeTextColour;
    const int a = t.getAlpha();

    editor.setColour (juce::CaretComponent::caretColourId, t.withAlpha ((juce::uint8) 255));
    editor.setColour (juce::TextEditor::textColourId, t);
    editor.setColour (juce::TextEditor::highlightedTextColourId, t);
    editor.setColour (juce::TextEditor::highlightColourId, t.withAlpha (alphaOf (juce::roundToInt (a * 0.25))));
    editor.setTextToShowWhenEmpty (TRANS("Search"), t.withAlpha (alphaOf (juce::roundToInt (a * 0.5))));
    editor.applyColourToAllText (t);

    // With an opaque text colour (255) the button's alphas are 191 at rest, 229 under the mouse
    // and, limited, 255 when pressed.
    const int n = juce::roundToInt (a * 0.75);
    searchButton.setColours (t.withAlpha (alphaOf (n)), t.withAlpha (alphaOf (juce::roundToInt (n * 1.2))),
                             t.withAlpha (alphaOf (juce::roundToInt (n * 1.5))));
    repaint();
}

void SearchBox::paint (juce::Graphics& g)
{
    if (auto* lf = dynamic_cast<QuorvelleLookAndFeel*> (&getLookAndFeel()))
    {
        auto area = getLocalBounds();
        lf->drawFramedBox (g, area, true, false);
    }
}

void SearchBox::resized()
{
    const int w = getWidth(), h = getHeight();
    editor.setBounds (4, 4, std::max (0, w - 8), std::max (0, h - 8));

    const int border = (h - 8) / 16;
    searchButton.setBorderSize (juce::BorderSize<int> (std::max (0, border)));
    // The button is a square at the right end: a box of 200 × 28 gives a side of 20 at x 176,
    // which leaves the 4 pixel margin.
    const int e = std::max (0, std::min (w - 8, h - 8));
    searchButton.setBounds ((w - 8) + 4 - e, 4, e, std::max (0, h - 8));

    editor.applyFontToAllText (juce::Font (std::max (16.0f, 0.8f * (float) editor.getHeight())));
}

void SearchBox::timerCallback()
{
    // A juce::Timer repeats until stopped, so stopping it first gives one report per pause.
    stopTimer();
    searchTextChanged (editor.getText());
}

void SearchBox::textEditorTextChanged (juce::TextEditor&)
{
    startTimer (150);
}

void SearchBox::textEditorReturnKeyPressed (juce::TextEditor&)
{
    startTimer (1);
}

void SearchBox::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    // escapePressed may delete this box, and the safe pointer shows whether editor still exists.
    juce::Component::SafePointer<SearchBox> self (this);
    escapePressed();

    if (self != nullptr)
        editor.setText ({}, true);
}

void SearchBox::buttonClicked (juce::Button*)
{
    searchButtonClicked (&searchButton);
}
