// The text box of the effect editors' sliders.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle
{

/** A label that tells nobody when its editor appears or goes: its listeners hear only of
    changed text, and the window's pending text input is left as it is when the editor
    closes.
*/
class DesktopLabel  : public juce::Label
{
public:
    using juce::Label::Label;

    void editorShown (juce::TextEditor*) override              {}
    void editorAboutToBeHidden (juce::TextEditor*) override    {}
};

} // namespace quorvelle
