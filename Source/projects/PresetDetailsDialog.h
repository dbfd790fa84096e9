// The "Preset Details" box: a preset's name, optional description and comma-separated
// tags, confirmed with OK or dropped with Cancel.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

/** The modal box that asks for a preset's details. It is a plain component run through
    the dialog seam, so tests answer it like any other dialog; its editors are named
    "name", "description" and "tags". OK (or Return) ends it with 1, Cancel with 2,
    Escape with 0.
*/
class PresetDetailsDialog  : public juce::Component
{
public:
    PresetDetailsDialog (const juce::String& name, const juce::String& description, const juce::String& tags);
    ~PresetDetailsDialog() override;

    juce::TextEditor nameEditor, descriptionEditor, tagsEditor;
    juce::TextButton okButton, cancelButton;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void lookAndFeelChanged() override;

private:
    juce::Label nameLabel, descriptionLabel, tagsLabel;
    const juce::String title;

    void finish (int result);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetDetailsDialog)
};
