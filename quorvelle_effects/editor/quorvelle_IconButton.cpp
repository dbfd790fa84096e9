// Vector icon buttons of the effect editors.
#include "quorvelle_IconButton.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"

namespace quorvelle
{

IconButton::IconButton (const juce::Path& p, int m)
    : juce::Button ({}), colourMode (0), icon (p), margin (m)
{
    // The painted button is kept as an image and reused until the next repaint.
    setBufferedToImage (true);
}

IconButton::IconButton (const juce::String& c, const juce::Path& p, bool o)
    : juce::Button (c), colourMode (1), caption (c), icon (p), margin (2), outline (o)
{
    setBufferedToImage (true);
}

IconButton::IconButton (juce::juce_wchar character)
    : juce::Button (juce::String::charToString (character)), colourMode (1), margin (3)
{
    juce::GlyphArrangement glyphs;
    // The font comes from the shared dark look-and-feel, not from getLookAndFeel(), as the button
    // has no parent yet. The size of 20 matters little, because painting scales the path to fit.
    const auto font = PluginLookAndFeelInstances::getInstance()->dark->getTextFont (20.0f);
    glyphs.addLineOfText (font, juce::String::charToString (character), 0.0f, 0.0f);
    glyphs.createPath (icon);
    setBufferedToImage (true);
}

juce::Rectangle<int> IconButton::getContentArea() const
{
    // A button smaller than its margins gets an empty area instead of a negative size: 10 pixels
    // wide with a margin of 6 gives 0, not -2.
    return { margin, margin, juce::jmax (getWidth() - 2 * margin, 0), juce::jmax (getHeight() - 2 * margin, 0) };
}

juce::Colour IconButton::getIconColour() const
{
    // The colour mode matters only while the button is off; when on, both modes use the accent
    // colour.
    const auto offColour = colourMode == 1 ? PluginLookAndFeel::inactiveColourId : PluginLookAndFeel::mainTextColourId;
    auto colour = findColour (getToggleState() ? PluginLookAndFeel::accentColourId : offColour);

    // isEnabled() is false when this or any parent is disabled.
    if (! isEnabled())
    {
        // The result is cut to a whole number, so 255 becomes 182. The alpha is passed on as it
        // was.
        auto dim = [] (juce::uint8 c) { return (juce::uint8) ((float) c * 0.71428573f); };
        colour = juce::Colour (dim (colour.getRed()), dim (colour.getGreen()), dim (colour.getBlue()), colour.getAlpha());
    }

    return colour;
}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Pressing takes precedence over hovering, with about 30% white against 15%.
    if (down || highlighted)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (down ? 0x4c : 0x26)));
        g.fillRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (getWidth() - 1, 0),
                                (float) juce::jmax (getHeight() - 1, 0), 2.5f);
    }

    g.setColour (getIconColour());

    auto area = getContentArea();
    const bool hasIcon = ! icon.isEmpty();   // a path of moves alone counts as empty

    if (caption.isNotEmpty())
    {
        if (auto* lf = dynamic_cast<PluginLookAndFeel*> (&getLookAndFeel()))
            g.setFont (lf->getTextFont (13.0f));

        // removeFromBottom also shrinks the area, which leaves the rest for the icon: a content
        // area of 56 by 56 gives a 20-pixel caption and an icon space of 56 by 36. At a height of
        // 20 or less the caption takes it all and no icon is drawn.
        const auto captionArea = hasIcon ? area.removeFromBottom (juce::jmin (area.getHeight(), 20)) : area;
        g.drawFittedText (caption, captionArea, juce::Justification::centred, 2);
    }

    if (! hasIcon || area.isEmpty())
        return;

    const auto placement = icon.getTransformToScaleToFit (area.toFloat(), true);

    if (outline)
    {
        // The path is scaled before it is stroked, so the line stays 2 pixels wide whatever the
        // icon's own size. Stroking first would scale the line as well.
        juce::Path p (icon);
        p.applyTransform (placement);
        g.strokePath (p, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
    else
    {
        g.fillPath (icon, placement);
    }
}

} // namespace quorvelle
