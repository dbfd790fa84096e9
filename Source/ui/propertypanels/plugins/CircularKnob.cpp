// The round knobs of the sampler editor: layout, dragging, resetting and drawing.

#include "CircularKnob.h"
#include "../../ColourScheme.h"

CircularKnob::CircularKnob (const juce::String& name, float minimumValue, float maximumValue, const juce::String& tip)
    : juce::Component (name), minimum (minimumValue), maximum (maximumValue), value (minimumValue), tooltip (tip)
{
    // A virtual call in a constructor does not reach a subclass, so PanKnob and VolKnob call
    // refreshValueText() again in their own constructors.
    valueText = CircularKnob::getTextFromValue (value);
    setRepaintsOnMouseActivity (true);
}

CircularKnob::~CircularKnob() = default;

juce::String CircularKnob::formatFixed (float v, int places)
{
    // Rounds the magnitude and adds the sign afterwards: 0.25 with one place becomes 2.5, then 3,
    // so 0.3.
    const double scale = std::pow (10.0, places);
    const double magnitude = std::round (std::abs ((double) v) * scale) / scale;   // half away from zero
    return (v < 0.0f ? "-" : "") + juce::String (magnitude, places);
}

juce::String CircularKnob::getTextFromValue (float v) const
{
    return formatFixed (v, 2);
}

void CircularKnob::refreshValueText()
{
    valueText = getTextFromValue (value);
    repaint();
}

void CircularKnob::setValue (float v)
{
    v = juce::jlimit (minimum, maximum, v);

    if (v == value)
        return;

    value = v;
    refreshValueText();
    sendChangeMessage();
}

void CircularKnob::resized()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    centreX = 0.5f * w;
    centreY = 0.5f * h;
    // When the smaller side is 12 pixels or less the radius is not positive; the arc then stays
    // empty and hitTest accepts nothing.
    radius = std::min (0.5f * w, 0.5f * h) - 6.0f;

    const float pi = juce::MathConstants<float>::pi;
    arc.clear();

    // Angles run clockwise from twelve o'clock: lower left, over the top, to lower right.
    if (radius > 0.0f)
        arc.addPieSegment (centreX - radius, centreY - radius, 2.0f * radius, 2.0f * radius,
                           pi + gapAngle, 3.0f * pi - gapAngle, 0.0f);
}

bool CircularKnob::hitTest (int x, int y)
{
    // Only the disc takes the mouse, not the text around it. A drag begun inside goes on outside,
    // as JUCE keeps sending it to the pressed component.
    return juce::Point<float> ((float) x, (float) y).getDistanceFrom ({ centreX, centreY }) < radius;
}

void CircularKnob::setValueFromPosition (juce::Point<int> p)
{
    const float dx = (float) p.x - centreX, dy = (float) p.y - centreY;

    // Too near the centre to tell a direction.
    if (std::hypot (dx, dy) <= 4.0f)
        return;

    const float pi = juce::MathConstants<float>::pi;
    const float a = std::atan2 (dx, -dy);     // clockwise from straight up, -pi .. pi
    // The travel runs from -0.7 pi to 0.7 pi. Straight up (a = 0) gives 0.7 / 1.4 = 0.5, the
    // middle of the range; straight right gives 1.2 / 1.4, about 0.86. Angles in the bottom
    // opening fall outside 0..1 and setValue clamps them.
    setValue (minimum + (maximum - minimum) * (a + (pi - gapAngle)) / (2.0f * (pi - gapAngle)));
}

void CircularKnob::mouseDrag (const juce::MouseEvent& e)
{
    setValueFromPosition (e.getPosition());
}

void CircularKnob::mouseUp (const juce::MouseEvent& e)
{
    setValueFromPosition (e.getPosition());
}

void CircularKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    // A range without 0 resets to its end nearest 0: 1..5 gives 1. JUCE calls this after the
    // second mouseUp, so the reset is what remains.
    setValue (juce::jlimit (minimum, maximum, 0.0f));
}

void CircularKnob::paint (juce::Graphics& g)
{
    const bool active = isMouseOverOrDragging();
    const float pi = juce::MathConstants<float>::pi;

    g.setColour (schemeColours.glow.withAlpha ((juce::uint8) (active ? 0xB3 : 0x4C)));
    g.fillPath (arc);

    g.setColour (schemeColours.schemeTextColour.withAlpha ((juce::uint8) (active ? 0xFF : 0x7F)));

    const float range = maximum - minimum;
    const float proportion = range > 0.0f ? (value - minimum) / range : 0.0f;
    // These angles run clockwise from three o'clock, hence the extra half pi: proportion 0 gives
    // 0.8 pi, lower left, and 0.5 gives 1.5 pi, straight up.
    const float t = proportion * 2.0f * (pi - gapAngle) + gapAngle + 0.5f * pi;
    g.drawLine (centreX, centreY, centreX + radius * std::cos (t), centreY + radius * std::sin (t), pointerThickness);

    // The lower limit keeps the font height positive when the radius is zero or negative.
    juce::Font font (juce::jlimit (0.1f, 10000.0f, 0.8f * radius));
    font.setHorizontalScale (0.85f);
    g.setFont (font);

    const int textTop = (int) (0.6f * radius + centreY);
    g.drawText (valueText, 0, textTop, getWidth(), getHeight() - textTop, juce::Justification::centredTop, false);
    g.drawText (getName(), 0, 0, getWidth(), (int) (centreY - radius), juce::Justification::centredBottom, false);
}

//==============================================================================
PanKnob::PanKnob (const juce::String& name, float minimumValue, float maximumValue, const juce::String& tip)
    : CircularKnob (name, minimumValue, maximumValue, tip)
{
    refreshValueText();
}

juce::String PanKnob::getTextFromValue (float v) const
{
    return formatFixed (v, 1);
}

//==============================================================================
VolKnob::VolKnob (const juce::String& name, float minimumValue, float maximumValue, const juce::String& tip)
    : CircularKnob (name, minimumValue, maximumValue, tip)
{
    refreshValueText();
}

juce::String VolKnob::getTextFromValue (float v) const
{
    // The sign test uses the unrounded value, so 0 shows as +0.0 dB but -0.04 as -0.0 dB.
    return (v >= 0.0f ? "+" : "") + formatFixed (v, 1) + " dB";
}
