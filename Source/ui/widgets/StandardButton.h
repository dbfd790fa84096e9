// The application's push button: a face drawn by the look-and-feel, a text or vector
// icon, an optional on/off light, menu arrows, lighting up and flashing.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The push button almost every screen uses. Its text is the component name; a name
    containing "<p>" makes it fire on mouse-down (a button that opens a menu), and a
    name ending with it draws a small arrow. Its tooltip is fixed at construction and
    normally ends with "$" and a pop-up help key.

    Face styles: 0 accent, 1 soft accent, 2 caution, 3 (and any other value) ordinary,
    4 flat.
*/
class StandardButton  : public juce::Button
{
public:
    /** A text button. */
    StandardButton (const juce::String& name, int style, const juce::String& tooltip);

    /** An icon button that owns its path and sizes it by the proportion. */
    StandardButton (const juce::String& name, juce::Path* iconPath, int style,
                    const juce::String& tooltip, float iconSizeProportion);

    /** An ordinary, nameless icon button with a copy of the path. */
    StandardButton (const juce::Path& icon, const juce::String& tooltip);

    /** An ordinary button, drawn fainter while not lit; the path may be null. */
    StandardButton (const juce::String& name, juce::Path* iconPath, const juce::String& tooltip,
                    float iconSizeProportion);

    ~StandardButton() override;

    /** The light: the first call makes the button show one for good. */
    void setActive (bool);
    bool isActive() const noexcept                  { return active; }
    bool isShowingActiveLight() const noexcept      { return showsActiveLight; }

    /** Lights the button up. */
    void setHighlighted (bool);
    bool isHighlighted() const noexcept             { return highlighted; }

    /** Alternates lit and unlit every periodMs; 0 or less stops. */
    void setFlashing (int periodMs);
    int getFlashPeriod() const noexcept             { return flashPeriodMs; }
    bool isFlashOn() const noexcept                 { return flashOn; }

    /** Colours that outlive the button (normally the scheme's); null for the default. */
    void setColours (const juce::Colour* faceColour, const juce::Colour* textColour);

    juce::String getTooltip() override              { return tooltip; }

    const juce::Font& getFont() const noexcept      { return font; }

    /** The text drawn: the name without its menu marker "<p>". */
    juce::String getCaption() const;

    /** Where the caption is fitted, in at most two lines, in the font: beside the light,
        short of the menu arrow, or between the margins.
    */
    juce::Rectangle<int> getCaptionArea() const;
    juce::Justification getCaptionJustification() const;

    /** The button's font, or a smaller one where the caption would otherwise be cut short:
        too long for one line even squeezed, and not to be wrapped into two lines of a
        fair size.
    */
    juce::Font getCaptionFont() const;

    /** The font of a button of that height. */
    static juce::Font getFontForHeight (int buttonHeight);

    /** The width of the caption on one line in the font of a button of that height; 0
        for an icon button.
    */
    int getCaptionWidth (int buttonHeight) const;

    /** The width at which the caption of a button of that height shows whole on one
        line, with its margins, its light and its menu arrow; the height for an icon.
    */
    int getIdealWidth (int buttonHeight) const;

    /** Widths for a row of buttons of that height sharing the width, adding up to it:
        each its ideal width when they all fit and the row need not be filled; otherwise
        the margins, lights and arrows whole and the captions' parts in proportion to the
        captions, so that all of them are squeezed or spread alike.
    */
    static juce::Array<int> shareWidth (int width, const juce::Array<StandardButton*>&, int buttonHeight, bool fill);

    /** The area the icon is drawn in, for the button's current size. */
    juce::Rectangle<float> getIconArea() const noexcept;

    /** For icons of non-negative proportion: the left and right inset is twice this. */
    float iconIndent = 1.5f;

    void clicked() override;
    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;
    void resized() override;
    void enablementChanged() override;

    std::unique_ptr<juce::Path> iconPath;
    std::unique_ptr<juce::Drawable> iconDrawable;

private:
    struct StandardButtonFlashTimer;

    const juce::Colour* faceColour = nullptr;
    const juce::Colour* textColour = nullptr;
    int style = 3;
    bool showsActiveLight = false, active = false, highlighted = false;
    bool dimWhenNotHighlighted = false, flashOn = false;
    int flashPeriodMs = 0;
    juce::String tooltip;
    juce::Font font;
    float iconSizeProportion = 0.4f;
    std::unique_ptr<StandardButtonFlashTimer> flashTimer;

    void initialise();
    bool isEnabledWithParents() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandardButton)
};
