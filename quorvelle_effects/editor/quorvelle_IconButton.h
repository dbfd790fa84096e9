// A button that draws a vector icon over a rounded highlight.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle
{

/** Draws its icon inside its bounds less an inset, filled (or outlined with 2 pixels),
    in the accent colour when on or hovered and the main text colour otherwise; its toggle
    state is set by its owner.
*/
class IconButton  : public juce::Button
{
public:
    /** The icon filled, inset by the given pixels. */
    IconButton (const juce::Path& icon, float inset);

    /** The icon outlined with a 2-pixel stroke when stroked is true, filled otherwise; inset 2.
        Without an icon the button shows the name as its text.
    */
    IconButton (const juce::String& name, const juce::Path& icon, bool stroked);

    /** The outline of one character in the effect text font, inset 3. */
    explicit IconButton (juce::juce_wchar character);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    /** The icon's area within the button. */
    juce::Rectangle<float> getIconArea() const;

private:
    juce::Path icon;
    float inset = 2.0f;
    bool stroked = false;
};

} // namespace quorvelle
