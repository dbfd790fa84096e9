// The program chooser in the middle of an effect editor's title bar.
#pragma once

#include "quorvelle_IconButton.h"
#include "../framework/quorvelle_QuorvelleAudioProcessor.h"

namespace quorvelle
{

/** Shows the current program's name (with " *" while it is dirty), steps to the previous
    or next program with two buttons (wrapping round), and on a click opens the program
    menu: the programs (factory, then user presets, with separators), "Save", "Save as...",
    "Delete" (the two only for a current user preset) and "Show presets folder".
*/
class ProgramSelector  : public juce::Component,
                         private juce::Button::Listener,
                         private juce::ValueTree::Listener
{
public:
    explicit ProgramSelector (QuorvelleAudioProcessor&);
    ~ProgramSelector() override;

    /** The text the selector shows. */
    juce::String getDisplayedText() const;

    /** The program menu as the selector offers it. */
    juce::PopupMenu createMenu() const;

    /** Carries out a menu result (0: dismissed). */
    void menuItemChosen (int result);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    IconButton previousButton, nextButton;

    /** Shows a folder in the user's file browser; set by the application at start-up.
        Without it "Show presets folder" is disabled.
    */
    static inline std::function<bool (const juce::File&)> folderRevealer;

private:
    void buttonClicked (juce::Button*) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    QuorvelleAudioProcessor& processor;
};

} // namespace quorvelle
