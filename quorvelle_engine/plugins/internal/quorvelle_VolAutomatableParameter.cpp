/*
 * Converts fader positions to decibels, gains and text and back, and turns a pan position into
 * left and right gains. The parameter classes convert only for display and typed input; the value
 * they hold stays a position. The volume and VCA parameters share one pair of text functions, so
 * both read and parse alike. toggleFaderMute works on positions too, but remembers its level in
 * decibels.
 */
#include <quorvelle_engine/plugins/internal/quorvelle_VolAutomatableParameter.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <cmath>

namespace quorvelle_engine
{

//==============================================================================
float VolumeFader::positionToDb (float position) noexcept
{
    // The logarithm is the natural one, so halving a position costs 13.86 dB: 0.5 gives -7.86 dB.
    // A tiny position can land below the -100 that stands for silence; 0.001 gives about -132 dB.
    return position > 0.0f ? 20.0f * std::log (position) + 6.0f : -100.0f;
}

float VolumeFader::dbToPosition (float dB) noexcept
{
    // A level of 6 dB gives 1, while 12 dB gives about 1.35, so callers that need a fader position
    // have to limit the result.
    return dB > -100.0f ? std::exp ((dB - 6.0f) * 0.05f) : 0.0f;
}

// A negative position, which a VCA offset can produce, gives 0 like position 0.
float VolumeFader::positionToGain (float position) noexcept
{
    // 10^(ln p + 0.3) = 10^0.3 * p^(ln 10): one power instead of a logarithm and a power.
    return position > 0.0f ? 1.9952623f * std::pow (position, 2.3025851f) : 0.0f;
}

//==============================================================================
int PanLaw::resolve (int law) noexcept
{
    return law == useDefault ? applicationPanLaw.load (std::memory_order_relaxed) : law;
}

void PanLaw::getGains (float gain, float pan, int law, float& left, float& right) noexcept
{
    law = resolve (law);

    if (law == linear)
    {
        // The two sides add up to twice the gain at each pan: gain 1 at pan 0.5 gives 0.5 left and
        // 1.5 right.
        left = gain - pan * gain;
        right = pan * gain + gain;
        return;
    }

    // Maps pan -1 ... 1 to 0 ... pi/2. At the centre both sines are 0.7071, which the powers below
    // turn into 0.749, 0.7071, 0.595 or 0.5.
    const float theta = (pan + 1.0f) * 0.7853982f;

    // sin (pi/2 - theta) and sin (theta). At the ends the silent side can come out a hair
    // below zero, which a fractional power would turn into NaN.
    const float leftSine = std::max (0.0f, std::sin (1.5707964f - theta));
    const float rightSine = std::max (0.0f, std::sin (theta));

    switch (law)
    {
        case sineMinus2_5dB:
            left = gain * std::pow (leftSine, 0.8333333f);
            right = gain * std::pow (rightSine, 0.8333333f);
            break;

        case sineMinus4_5dB:
            left = gain * leftSine * std::sqrt (leftSine);
            right = gain * rightSine * std::sqrt (rightSine);
            break;

        case sineMinus6dB:
            left = gain * leftSine * leftSine;
            right = gain * rightSine * rightSine;
            break;

        default:   // the -3 dB law, and any unknown law
            left = gain * leftSine;
            right = gain * rightSine;
            break;
    }
}

//==============================================================================
namespace
{
    juce::String keepNumberCharacters (const juce::String& text)
    {
        // The plus sign and the unit go, the minus sign stays: "-7.86 dB" becomes "-7.86". A text
        // without digits reads as 0.
        return text.retainCharacters ("0123456789.-");
    }
}

VolAutomatableParameter::VolAutomatableParameter (const juce::String& paramID, const juce::String& name,
                                                  AutomatableEditElement& owner, float minimum, float maximum)
    : AutomatableParameter (paramID, name, owner, minimum, maximum)
{
}

juce::String VolAutomatableParameter::positionToText (float position)
{
    // The small offset keeps levels a hair below 0 dB from reading "-0.00 dB".
    const double dB = position > 0.0f ? (double) (20.0f * std::log (position) + 6.0f) + 0.001
                                      : -99.999;
    // Position 0 arrives as -99.999, just above the -100 passed here, and so is shown as a rounded
    // number.
    return getGainDbText ((float) dB, 2, -100.0f);
}

float VolAutomatableParameter::textToPosition (const juce::String& text)
{
    // Has to come before the number is read: "-INF" would shrink to "-", read as 0 and so set the
    // fader to 0 dB.
    if (text.contains ("INF"))
        return 0.0f;

    return VolumeFader::dbToPosition ((float) keepNumberCharacters (text).getDoubleValue());
}

juce::String VolAutomatableParameter::valueToString (float value) const       { return positionToText (value); }
float VolAutomatableParameter::stringToValue (const juce::String& text) const  { return textToPosition (text); }

//==============================================================================
PanAutomatableParameter::PanAutomatableParameter (const juce::String& paramID, const juce::String& name,
                                                  AutomatableEditElement& owner, float minimum, float maximum)
    : AutomatableParameter (paramID, name, owner, minimum, maximum)
{
}

juce::String PanAutomatableParameter::panToText (float pan)
{
    return getPanString (pan);
}

float PanAutomatableParameter::textToPan (const juce::String& text)
{
    const auto n = (float) keepNumberCharacters (text).getDoubleValue();
    const auto left = TRANS ("Left");

    // An empty translation would be found in any text and send each pan to the left. Taking the
    // absolute value first makes "0.5 Left" and "-0.5 Left" both give -0.5.
    if (left.isNotEmpty() && text.contains (left))
        return -std::abs (n);

    return n;
}

juce::String PanAutomatableParameter::valueToString (float value) const       { return panToText (value); }
float PanAutomatableParameter::stringToValue (const juce::String& text) const  { return textToPan (text); }

//==============================================================================
VcaAutomatableParameter::VcaAutomatableParameter (const juce::String& paramID, const juce::String& name,
                                                  AutomatableEditElement& owner, float minimum, float maximum)
    : AutomatableParameter (paramID, name, owner, minimum, maximum)
{
}

juce::String VcaAutomatableParameter::valueToString (float value) const
{
    return VolAutomatableParameter::positionToText (value);
}

float VcaAutomatableParameter::stringToValue (const juce::String& text) const
{
    return VolAutomatableParameter::textToPosition (text);
}

//==============================================================================
void toggleFaderMute (AutomatableParameter& fader, float& levelBeforeMuteDb)
{
    auto setPosition = [&fader] (float p)   { fader.setParameter (juce::jlimit (0.0f, 1.0f, p), false); };

    const float p = fader.getCurrentValue();
    const float dB = p > 0.0f ? 20.0f * std::log (p) + 6.0f : -100.0f;

    // -90 dB is position 0.0082; a fader at or below it counts as muted already, so its level is
    // not remembered and the button raises it.
    if (p > 0.0f && dB > -90.0f)
    {
        levelBeforeMuteDb = dB;
        // The fader passes through a position just below its level before it reaches 0: from 0 dB
        // it is set to about 0.7404, then to 0.
        setPosition (VolumeFader::dbToPosition (dB - 0.01f));
        setPosition (0.0f);
        return;
    }

    if (levelBeforeMuteDb < -100.0f)
        levelBeforeMuteDb = 0.0f;

    // From position 0 the first step goes to -99.99 dB, position 0.005, because dbToPosition gives
    // 0 for -100 and the fader would not move.
    setPosition (VolumeFader::dbToPosition (p > 0.0f ? dB + 0.01f : -99.99f));
    setPosition (VolumeFader::dbToPosition (levelBeforeMuteDb));
}

} // namespace quorvelle_engine
