// Section headings of the effect editors.
#include "quorvelle_SectionLabel.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"

namespace quorvelle
{

// Copies the scheme's text colour, or black where the scheme specifies none, and its font into the
// label; under any other kind of look-and-feel the label keeps what it has.
void SectionLabel::updateLook()
{
    auto* lf = dynamic_cast<PluginLookAndFeel*> (&getLookAndFeel());

    if (lf == nullptr)
        return;

    setColour (juce::Label::textColourId, lf->isColourSpecified (PluginLookAndFeel::textColourId)
                                              ? lf->findColour (PluginLookAndFeel::textColourId)
                                              : juce::Colours::black);
    setFont (lf->getTextFont (22.0f).boldened());
}

} // namespace quorvelle
