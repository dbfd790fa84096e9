// The look of the effect editors: colour ids, the dark and light schemes, and the holder
// of the schemes and of the shared icons and drawings.
#pragma once

#include "../editor/quorvelle_CentredTextEditor.h"
#include "quorvelle_PluginGraphics.h"

namespace quorvelle
{

//==============================================================================
/** The base of both schemes: fonts, the drawing of knobs, sliders, buttons and menus.
    The colour numbers are the contract the effect editors and their tests rely on.
*/
class PluginLookAndFeel  : public juce::LookAndFeel_V3,
                           public CentredTextEditor::LookAndFeelMethods
{
public:
    enum ColourIds
    {
        popupBackgroundColourId          = 0x2000001,
        backgroundGradientStartColourId  = 0x2000002,
        backgroundGradientEndColourId    = 0x2000003,
        panelFillColourId                = 0x2000004,
        panelOutlineColourId             = 0x2000005,
        secondaryTextColourId            = 0x2000006,
        groupFillColourId                = 0x2000007,
        groupTextColourId                = 0x2000008,
        accentColourId                   = 0x2000009,
        mainTextColourId                 = 0x200000a,
        scaleMarkColourId                = 0x2000010,
        inactiveColourId                 = 0x2000011,
        curveFillColourId                = 0x2000012,
        waveformColourId                 = 0x2000013,
        secondaryAccentColourId          = 0x2000101,
        tealColourId                     = 0x2000102,
        blueColourId                     = 0x2000103,
        redColourId                      = 0x2000104,

        // The frequency and gain grid's background, lines and labels.
        gridBackgroundColourId           = 0x4000010,
        gridLineColourId                 = 0x4000011,
        gridTextColourId                 = 0x4000012,

        // The names the editor base and the title bar use for the same numbers.
        backgroundTopColourId            = backgroundGradientStartColourId,
        backgroundBottomColourId         = backgroundGradientEndColourId,
        faintLineColourId                = panelFillColourId,
        lineColourId                     = panelOutlineColourId,
        textColourId                     = mainTextColourId
    };

    PluginLookAndFeel();
    ~PluginLookAndFeel() override;

    /** The typefaces every scheme draws with, in the order they are made. The two display
        faces are Open Sans Condensed (light and bold); the title faces are Open Sans's
        regular, bold and light faces; the monospaced faces are DejaVu Sans Mono.
    */
    enum class Face
    {
        displayRegular, displayMedium, titleRegular, titleBold, titleLight,
        textRegular, textBold, monoRegular, monoMedium
    };

    juce::Typeface::Ptr getFace (Face) const;

    /** The nine faces, made from the font data embedded in the program in Face order, and
        the families installed on the system: what every scheme resolves its fonts against.
    */
    struct SharedFaces  : public juce::DeletedAtShutdown
    {
        SharedFaces();
        ~SharedFaces() override;

        juce::Typeface::Ptr faces[9];
        juce::StringArray installedFamilies;

        JUCE_DECLARE_SINGLETON (SharedFaces, false)
        JUCE_DECLARE_NON_COPYABLE (SharedFaces)
    };

    /** The faces of every scheme, loaded once for the process by the first caller (on any
        thread; a caller that comes while they load waits for them). Each scheme keeps its
        own references, so the faces live as long as any scheme; after the shutdown deletes
        the shared set, the next call loads it again.
    */
    static const SharedFaces& getSharedFaces();

    /** The text face at height 14, and the medium monospaced face at height 14. */
    juce::Font getMainFont() const                     { return mainFont; }
    juce::Font getSecondFont() const                   { return secondFont; }

    /** The regular and bold text faces, at the given height. */
    juce::Font getTextFont (float height) const;
    juce::Font getBoldFont (float height) const;

    /** The typeface for a font drawn with this look-and-feel: the default sans-serif and
        monospaced names go to the text and monospaced faces (bold when the style holds the
        word "Bold"), the display family to the medium display face, the title family to its
        light, bold or regular face, and any other installed family to the framework's
        choice. A family the system does not have resolves like the sans-serif name, since
        the framework would draw it with no glyphs at all.
    */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    /** The font with the typeface this look-and-feel gives it, keeping height and kerning.
        The framework asks only the default look-and-feel for typefaces, so the scheme's own
        fonts are resolved here before they are handed out.
    */
    juce::Font withSchemeTypeface (const juce::Font&);

    virtual const juce::Drawable* getLogoDrawable() const = 0;
    virtual const juce::Drawable* getKnobDrawable() const = 0;
    virtual const juce::Drawable* getThumbDrawable() const = 0;

    /** Black or white, opaque, whichever reads on the colour (by perceived brightness). */
    static juce::Colour contrastOf (juce::Colour);

    /** A tag shape pointing right, in a unit box, with the text cut out of it in the
        medium display face; filled with the even-odd rule.
    */
    std::unique_ptr<juce::Drawable> createTextTag (const juce::String& text) const;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position,
                           float startAngle, float endAngle, juce::Slider&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float position,
                           float minPos, float maxPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float position,
                                     float minPos, float maxPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float position,
                                float minPos, float maxPos, juce::Slider::SliderStyle, juce::Slider&) override;
    /** A slider's "thumbSize" property, when it has one, as its thumb radius (the bars of
        the tap editor set 0, so that their whole height is the drag range); 12 otherwise.
    */
    int getSliderThumbRadius (juce::Slider&) override;
    juce::Button* createSliderButton (juce::Slider&, bool isIncrement) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override   { return mainFont.withPointHeight (13.0f); }
    juce::Font getPopupMenuFont() override                   { return mainFont.withPointHeight (13.0f); }
    juce::Font getLabelFont (juce::Label& l) override        { return withSchemeTypeface (l.getFont()); }

    void drawGroupComponentOutline (juce::Graphics&, int width, int height, const juce::String& text,
                                    const juce::Justification&, juce::GroupComponent&) override;

    /** The readouts' text editor: its background colour over the whole area; its outline
        (none while it or a parent is disabled) 2 pixels in the focused-outline colour with
        a bevel of 4 in the shadow colour at 0.75 while it has the keyboard focus and is
        writable, else 1 pixel in the outline colour with a bevel of 3.
    */
    void fillTextEditorBackground (juce::Graphics&, int width, int height, CentredTextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, CentredTextEditor&) override;
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;
    using juce::LookAndFeel_V2::fillTextEditorBackground;

    /** The framework's own text editors get no outline, focused or not. */
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}

    /** The suite's alert windows make no sound. */
    void playAlertSound() override {}

    int getTabButtonSpaceAroundImage() override         { return 2; }
    int getTabButtonOverlap (int) override              { return 6; }

protected:
    /** Sets the framework's colour ids that follow the suite's own (which must be set). */
    void setDerivedColours();

private:
    juce::Font mainFont, secondFont;
    juce::Typeface::Ptr faces[9];
    juce::StringArray installedFamilies;
};

//==============================================================================
class DarkPluginLookAndFeel  : public PluginLookAndFeel
{
public:
    DarkPluginLookAndFeel();
    const juce::Drawable* getLogoDrawable() const override;
    const juce::Drawable* getKnobDrawable() const override;
    const juce::Drawable* getThumbDrawable() const override;
};

class LightPluginLookAndFeel  : public PluginLookAndFeel
{
public:
    LightPluginLookAndFeel();
    const juce::Drawable* getLogoDrawable() const override;
    const juce::Drawable* getKnobDrawable() const override;
    const juce::Drawable* getThumbDrawable() const override;
};

//==============================================================================
/** The one dark and one light scheme and the graphics, shared by every editor; deleted
    at shutdown with the framework's other singletons.
*/
class PluginLookAndFeelInstances  : public juce::DeletedAtShutdown
{
public:
    ~PluginLookAndFeelInstances() override;

    static PluginLookAndFeelInstances* getInstance();

    /** 0 the dark scheme, any other value the light one. */
    PluginLookAndFeel& getScheme (int colourScheme);

    std::unique_ptr<DarkPluginLookAndFeel> dark;
    std::unique_ptr<LightPluginLookAndFeel> light;
    std::unique_ptr<PluginGraphics> graphics;

private:
    PluginLookAndFeelInstances();
};

} // namespace quorvelle
