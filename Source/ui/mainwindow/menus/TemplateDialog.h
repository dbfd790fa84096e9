// The box that asks for the name of a new project template and whether its clips go too.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

//==============================================================================
/** A question box: the title "New project template", the message, a "Name:" field
    (named "templateName") preset to a name, an "Include clips" tick box (off) and the
    buttons "OK" (result 1, Return) and "Cancel" (result 0, Escape). It only asks: the
    caller reads the answer.
*/
class TemplateDialog  : public juce::Component
{
public:
    explicit TemplateDialog (const juce::String& initialName);
    ~TemplateDialog() override;

    const juce::String title, message;

    juce::TextEditor& getNameField() noexcept           { return nameField; }
    juce::ToggleButton& getIncludeClipsButton() noexcept { return includeClips; }
    juce::TextButton& getOkButton() noexcept            { return okButton; }
    juce::TextButton& getCancelButton() noexcept        { return cancelButton; }

    /** The area the question mark is drawn in. */
    juce::Rectangle<int> getIconArea() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void lookAndFeelChanged() override;

    /** On showing, the name field takes the keyboard focus with its text selected. */
    void visibilityChanged() override;

private:
    juce::Label nameLabel;
    juce::TextEditor nameField;
    juce::ToggleButton includeClips;
    juce::TextButton okButton, cancelButton;

    void finish (int result);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TemplateDialog)
};
