#pragma once

#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>

namespace quorvelle_engine
{

//==============================================================================
/** The fader law shared by the volume, VCA and aux-send faders: a fader position p from
    0 to 1 stands for 20 ln (p) + 6 dB, so that 0.7408182 (exp (-0.3)) is 0 dB and 1 is
    +6 dB; position 0 is silence.
*/
namespace VolumeFader
{
    /** The fader position of 0 dB. */
    constexpr float unityPosition = 0.7408182f;

    /** 20 ln (p) + 6 for p > 0, else -100. */
    float positionToDb (float position) noexcept;

    /** exp ((dB - 6) * 0.05) for levels above -100 dB, else 0. Not limited to 1. */
    float dbToPosition (float dB) noexcept;

    /** The linear gain of a position: 10^(ln (p) + 0.3) for p > 0, else 0. */
    float positionToGain (float position) noexcept;
}

//==============================================================================
/** The pan laws of the volume plug-in: -1 follows the application's default
    (applicationPanLaw), 0 is linear, 1 to 4 the sine and cosine law raised to the power
    0.8333333, 1.0, 1.5 and 2.0 (-2.5, -3.0, -4.5 and -6.0 dB at the centre).
*/
namespace PanLaw
{
    enum
    {
        useDefault = -1,
        linear = 0,
        sineMinus2_5dB = 1,
        sineMinus3dB = 2,
        sineMinus4_5dB = 3,
        sineMinus6dB = 4
    };

    /** The law itself: -1 replaced by the application's default. */
    int resolve (int law) noexcept;

    /** The left and right gains of a signal of gain g placed at pan x (-1 left ... 1
        right) by a law (-1 is resolved first). The linear law gives both sides g at the
        centre and 2g to the left side at full left; the sine laws give g sin(pi/2 -
        theta)^k and g sin(theta)^k with theta = (x + 1) pi/4.
    */
    void getGains (float gain, float pan, int law, float& left, float& right) noexcept;
}

//==============================================================================
/** The volume fader: a fader position from 0 to 1, shown and typed in decibels. */
class VolAutomatableParameter  : public AutomatableParameter
{
public:
    VolAutomatableParameter (const juce::String& paramID, const juce::String& name,
                             AutomatableEditElement& owner, float minimum, float maximum);

    /** "+0.00 dB", "-7.86 dB" ...; position 0 reads -100.00 dB. */
    juce::String valueToString (float value) const override;

    /** 0 for a text holding "INF"; otherwise the fader position of the number in the text
        (0 dB without digits), not limited to the range.
    */
    float stringToValue (const juce::String& text) const override;

    static juce::String positionToText (float position);
    static float textToPosition (const juce::String& text);
};

/** The pan control: -1 (left) to 1 (right). */
class PanAutomatableParameter  : public AutomatableParameter
{
public:
    PanAutomatableParameter (const juce::String& paramID, const juce::String& name,
                             AutomatableEditElement& owner, float minimum, float maximum);

    /** "Centre", "-0.500 Left", "+0.250 Right" (translated). */
    juce::String valueToString (float value) const override;

    /** The number in the text, made negative when the text holds the word "Left". */
    float stringToValue (const juce::String& text) const override;

    static juce::String panToText (float pan);
    static float textToPan (const juce::String& text);
};

/** The master volume fader: described by its own name alone. */
class MasterVolParameter  : public VolAutomatableParameter
{
public:
    using VolAutomatableParameter::VolAutomatableParameter;

    juce::String getPluginAndParamName() const override     { return getParameterName(); }
    juce::String getFullName() const override               { return getParameterName(); }
};

/** The master pan control: described by its own name alone. */
class MasterPanParameter  : public PanAutomatableParameter
{
public:
    using PanAutomatableParameter::PanAutomatableParameter;

    juce::String getPluginAndParamName() const override     { return getParameterName(); }
    juce::String getFullName() const override               { return getParameterName(); }
};

/** A folder track's VCA fader: the same fader law and texts as the volume fader. */
class VcaAutomatableParameter  : public AutomatableParameter
{
public:
    VcaAutomatableParameter (const juce::String& paramID, const juce::String& name,
                             AutomatableEditElement& owner, float minimum, float maximum);

    juce::String valueToString (float value) const override;
    float stringToValue (const juce::String& text) const override;
};

//==============================================================================
/** The mute button of a fader parameter (volume or VCA): an audible fader (above
    -90 dB) remembers its level in levelBeforeMuteDb and goes to 0; a silent one goes back
    to the remembered level (0 dB when that is below -100). Each step is an ordinary,
    non-automation change of the parameter.
*/
void toggleFaderMute (AutomatableParameter& fader, float& levelBeforeMuteDb);

} // namespace quorvelle_engine
