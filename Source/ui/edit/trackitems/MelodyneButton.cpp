// The button that opens the Melodyne editor of a clip.

#include "MelodyneButton.h"

#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/plugins/ara/quorvelle_MelodyneFileReader.h>

MelodyneButton::MelodyneButton (quorvelle_engine::AudioClipBase& c)
    : juce::Button ({}), clip (c)
{
    // A click then leaves the keyboard focus where it was.
    setWantsKeyboardFocus (false);
}

MelodyneButton::~MelodyneButton() = default;

void MelodyneButton::clicked()
{
    // The reader is fetched anew at each click instead of being stored, and a clip that has none
    // makes the click do nothing.
    if (auto* reader = clip.getMelodyneReader())
        reader->showPluginWindow();
}

void MelodyneButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isDown)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (isMouseOver || isDown ? 0x99 : 0x66)));
    // The sizes are clamped at 0, since a button smaller than its margins would give a negative
    // width or height.
    g.fillRoundedRectangle (2.0f, 2.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f), 3.0f);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
    g.drawRoundedRectangle (1.5f, 1.5f, juce::jmax (w - 3.0f, 0.0f), juce::jmax (h - 3.0f, 0.0f), 3.0f, 1.0f);

    // The text grows with the button: a height of 20 gives a font of 14. drawFittedText then
    // squeezes or shortens a label too long for its single line.
    g.setFont (h * 0.7f);
    g.setColour (juce::Colours::black);
    g.drawFittedText (TRANS("Melodyne") + "...", 5, 2, juce::jmax (getWidth() - 10, 0), juce::jmax (getHeight() - 4, 0),
                      juce::Justification::centred, 1);
}

juce::String MelodyneButton::getTooltip()
{
    return TRANS("Click to show the Melodyne editor for this clip");
}
