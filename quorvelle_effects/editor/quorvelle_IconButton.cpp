// Vector icon buttons of the effect editors.
#include "quorvelle_IconButton.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"

namespace quorvelle
{

IconButton::IconButton (const juce::Path& p, float i)
    : juce::Button ({}), icon (p), inset (i)
{
}

IconButton::IconButton (const juce::String& name, const juce::Path& p, bool s)
    : juce::Button (name), icon (p), inset (2.0f), stroked (s)
{
}

IconButton::IconButton (juce::juce_wchar character)
    : juce::Button (juce::String::charToString (character)), inset (3.0f)
{
    juce::GlyphArrangement glyphs;
    const auto font = PluginLookAndFeelInstances::getInstance()->dark->getBoldFont (20.0f);
    glyphs.addLineOfText (font, juce::String::charToString (character), 0.0f, 0.0f);
    glyphs.createPath (icon);
}

juce::Rectangle<float> IconButton::getIconArea() const
{
    return getLocalBounds().toFloat().reduced (inset);
}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (highlighted || down)
    {
        g.setColour (findColour (PluginLookAndFeel::panelFillColourId).withMultipliedAlpha (down ? 2.0f : 1.5f));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    }

    const bool lit = getToggleState() || highlighted;
    auto colour = findColour (lit ? PluginLookAndFeel::accentColourId : PluginLookAndFeel::mainTextColourId);

    if (! isEnabled())
        colour = findColour (PluginLookAndFeel::inactiveColourId);

    const auto area = getIconArea();

    // A button without an icon shows its text instead.
    if (icon.isEmpty() && getButtonText().isNotEmpty())
    {
        g.setColour (colour);
        if (auto* lf = dynamic_cast<PluginLookAndFeel*> (&getLookAndFeel()))
            g.setFont (lf->getTextFont (13.0f));
        else
            g.setFont (juce::Font (13.0f));

        g.drawFittedText (getButtonText(), getLocalBounds().reduced (2), juce::Justification::centred, 2);
        return;
    }

    if (icon.isEmpty() || area.isEmpty())
        return;

    const auto placement = icon.getTransformToScaleToFit (area, true);
    g.setColour (colour);

    if (stroked)
    {
        juce::Path p (icon);
        p.applyTransform (placement);
        g.strokePath (p, juce::PathStrokeType (2.0f));
    }
    else
    {
        g.fillPath (icon, placement);
    }
}

} // namespace quorvelle
