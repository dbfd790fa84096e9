// A button that draws a vector icon, optionally with a caption under it.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle
{

/** Draws its icon (filled, or outlined with 2 pixels) inside its bounds less a margin, in
    the accent colour when on and, when off, the main text colour (colour mode 0) or the
    inactive colour (colour mode 1); a disabled button dims that colour to 5/7. A caption
    takes a strip of up to 20 pixels under the icon, or the whole area without an icon.
    Hovering and pressing lay a faint white fill behind. Its toggle state is set by its owner.
*/
class IconButton  : public juce::Button
{
public:
    /** Colour mode 0: the icon filled, inside the given margin, no caption. */
    IconButton (const juce::Path& icon, int margin);

    /** Colour mode 1, margin 2: the icon (outlined with a 2-pixel stroke when outline is
        true) with the caption under it; without an icon the caption alone.
    */
    IconButton (const juce::String& caption, const juce::Path& icon, bool outline);

    /** Colour mode 1, margin 3: the outline of one character in the effect text font. */
    explicit IconButton (juce::juce_wchar character);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    /** The area inside the margin that holds the icon and the caption. */
    juce::Rectangle<int> getContentArea() const;

    /** The colour the icon is drawn in for the button's present state. */
    juce::Colour getIconColour() const;

    const juce::String& getCaption() const noexcept     { return caption; }

private:
    int colourMode = 0;
    juce::String caption;
    juce::Path icon;
    int margin = 2;
    bool outline = false;
};

} // namespace quorvelle
