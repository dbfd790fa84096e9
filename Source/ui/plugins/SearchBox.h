// A one-line search field with an icon button, which reports its text after a pause in typing.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

//==============================================================================
/** A search field: a text editor of at most 100 characters with a search button at its
    right end. Every change of the text (re)starts a 150 ms timer and Return starts it at
    1 ms; when it fires, searchTextChanged receives the whole text. Escape calls
    escapePressed and then clears the text (which reports the empty text in turn).
*/
class SearchBox  : public juce::Component,
                   public juce::TextEditor::Listener,
                   public juce::Button::Listener,
                   public juce::Timer
{
public:
    SearchBox();
    ~SearchBox() override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The whole text, after a pause in typing or on Return. */
    virtual void searchTextChanged (const juce::String& text) = 0;

    /** The search button was clicked. */
    virtual void searchButtonClicked (juce::Component* button) = 0;

    /** Escape was pressed; the text is cleared after this returns (unless the box has
        been deleted by it).
    */
    virtual void escapePressed()        {}

    void timerCallback() override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void buttonClicked (juce::Button*) override;

    /** The longest text the field takes. */
    static constexpr int maxLength = 100;

    juce::TextEditor editor;
    juce::ShapeButton searchButton { "search", juce::Colours::black, juce::Colours::black, juce::Colours::black };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchBox)
};

//==============================================================================
/** A SearchBox whose notifications call function objects; an empty one does nothing. */
class SearchBoxWithCallbacks  : public SearchBox
{
public:
    void searchTextChanged (const juce::String& text) override     { if (textChangedCallback) textChangedCallback (text); }
    void searchButtonClicked (juce::Component* b) override          { if (buttonClickedCallback) buttonClickedCallback (b); }
    void escapePressed() override                                   { if (escapePressedCallback) escapePressedCallback(); }

    std::function<void (const juce::String&)> textChangedCallback;
    std::function<void (juce::Component*)> buttonClickedCallback;
    std::function<void()> escapePressedCallback;
};
