// The heading of an effect editor's section.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle
{

/** A heading that takes the scheme's text colour and its text font at 22 pixels, bold,
    whenever it is added to a parent or the look-and-feel changes.
*/
class SectionLabel  : public juce::Label
{
public:
    using juce::Label::Label;

    void parentHierarchyChanged() override      { updateLook(); }
    void lookAndFeelChanged() override          { juce::Label::lookAndFeelChanged(); updateLook(); }

private:
    void updateLook();
};

} // namespace quorvelle
