// The title bar across the top of every effect editor.
#pragma once

#include "quorvelle_ProgramSelector.h"

namespace quorvelle
{

/** The suite's logo, drawn with the scheme's logo drawing. */
class QuorvelleLogo  : public juce::Component
{
public:
    void paint (juce::Graphics&) override;
};

//==============================================================================
/** From left to right: the menu button (colour scheme, about), the effect's name, undo
    and redo of parameter changes, the program selector, the A and B buttons and the logo.
*/
class QuorvelleAudioProcessorEditorTitlebar  : public juce::Component,
                                               private juce::Button::Listener,
                                               private juce::ValueTree::Listener,
                                               private juce::ChangeListener
{
public:
    explicit QuorvelleAudioProcessorEditorTitlebar (QuorvelleAudioProcessor&);
    ~QuorvelleAudioProcessorEditorTitlebar() override;

    static constexpr int preferredHeight = 36;

    /** The menu the menu button opens. */
    juce::PopupMenu createMenu() const;

    /** Carries out a menu result: 3 light scheme, 2 dark scheme, 1 the About box. */
    void titlebarMenuFinished (int result);

    void parentHierarchyChanged() override      { lookAndFeelChanged(); }
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label nameLabel;
    IconButton menuButton, undoButton, redoButton;
    ProgramSelector programSelector;
    IconButton aButton, bButton;
    QuorvelleLogo logo;

private:
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void updateButtons();

    QuorvelleAudioProcessor& processor;
};

} // namespace quorvelle
