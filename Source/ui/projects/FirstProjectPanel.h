// The offer to make a first project, shown in the Projects tab while no project is listed.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

class StandardButton;

//==============================================================================
/** A short text saying that there are no projects yet, and a button that makes one in
    the active projects folder (the "New Project" dialog).
*/
class FirstProjectPanel  : public juce::Component
{
public:
    FirstProjectPanel();
    ~FirstProjectPanel() override;

    /** The "Create a new project..." button. */
    juce::Button& getCreateButton() noexcept;

    /** The heading and the text under it, in the current language. */
    static juce::String getHeading();
    static juce::String getMessage();

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::unique_ptr<StandardButton> createButton;

    juce::Rectangle<int> getTextArea() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirstProjectPanel)
};
