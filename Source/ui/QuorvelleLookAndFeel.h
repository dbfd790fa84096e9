#pragma once

// The look-and-feel through which every window and component of the application draws.

#include "QuorvelleLookAndFeelMethods.h"

#include <optional>

/** Draws with the colours of the current colour scheme (schemeColours), so that a
    scheme change restyles everything at the next repaint. Every object registers
    itself with LookAndFeelInstances while it lives.
*/
class QuorvelleLookAndFeel  : public juce::LookAndFeel_V3,
                              public QuorvelleLookAndFeelMethods
{
public:
    /** Reads the user setting "renderLowDetail" into the process-wide low-detail flag,
        sets the colour ids and registers the object.
    */
    QuorvelleLookAndFeel();
    ~QuorvelleLookAndFeel() override;

    //==============================================================================
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    void playAlertSound() override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOver, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOver, bool isButtonDown) override;
    int getTextButtonWidthToFitText (juce::TextButton&, int buttonHeight) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool isMouseOver, bool isButtonDown) override;
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;
    bool isProgressBarOpaque (juce::ProgressBar&) override;
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area,
                                   juce::Colour backgroundColour, bool isOpen, bool isMouseOver) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;

    /** Gives the new menu window to the MenuClickKeeper, so that a click on an item in
        the menu's first moments chooses it.
    */
    void preparePopupMenuWindow (juce::Component& newWindow) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           const juce::Slider::SliderStyle, juce::Slider&) override;
    int getTabButtonSpaceAroundImage() override;
    int getTabButtonOverlap (int tabDepth) override;
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabbedButtonBarBackground (juce::TabbedButtonBar&, juce::Graphics&) override;
    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver,
                                bool isMouseDown, int columnFlags) override;
    void drawLevelMeter (juce::Graphics&, int width, int height, float level) override;
    void drawKeymapChangeButton (juce::Graphics&, int width, int height, juce::Button&,
                                 const juce::String& keyDescription) override;

    //==============================================================================
    /** Re-reads the scheme colours into the framework colour ids. Subclasses that set
        further ids call this one first.
    */
    virtual void updateColours();

    //==============================================================================
    juce::Colour getTrackHeaderColour (juce::Colour trackColour) override;
    juce::Colour getClipWaveformColour (juce::Colour clipColour, bool emphasised, bool muted) override;
    juce::Colour getTagButtonColour (bool isOn, bool isMouseOver) override;
    juce::Colour getRowShadeColour() override;
    void drawPanelBackground (juce::Graphics&, juce::Rectangle<int> area) override;
    void drawFramedBox (juce::Graphics&, juce::Rectangle<int>& area, bool allowBevel, bool allowLowDetail) override;
    void drawColouredPanel (juce::Graphics&, juce::Rectangle<int> area, juce::Colour fill) override;
    void drawTrackHeader (juce::Graphics&, juce::Rectangle<int> area, juce::Colour trackColour) override;
    void drawFilledShape (juce::Graphics&, const juce::Path& shape, const juce::Path& outline, juce::Colour fill) override;
    void drawInputShape (juce::Graphics&, const juce::Path& shape, const juce::Path& outline, juce::Colour fill) override;
    void drawPluginBlock (juce::Graphics&, juce::Rectangle<float> area, const juce::Path& shape,
                          const juce::Path& outline, juce::Colour colour, bool isOn) override;
    void drawMuteButton (juce::Graphics&, juce::Rectangle<float> area, const juce::Path& shape,
                         const juce::Path& outline, juce::Colour colour, bool isOn) override;
    void drawSoloButton (juce::Graphics&, juce::Rectangle<float> area, const juce::Path& shape,
                         const juce::Path& outline, juce::Colour colour, bool isOn) override;
    void drawRecordButton (juce::Graphics&, juce::Rectangle<float> area, const juce::Path& shape,
                           const juce::Path& outline, juce::Colour colour, bool isOn) override;
    void drawRackConnector (juce::Graphics&, const juce::Path& wire, const juce::Path& wireShadow,
                            const juce::Path& pin, const juce::Path& pinOutline,
                            bool isMidi, bool isHighlighted, bool isMouseOverOrDragging) override;
    void drawItemFrame (juce::Graphics&, juce::Rectangle<int> area, bool openLeft, bool openRight) override;
    void drawItemGradientOutline (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour,
                                  const float alphas[2]) override;
    void drawGeneratorTile (juce::Graphics&, juce::Rectangle<int> area, juce::Colour colour,
                            const float alphas[2], bool flag) override;
    void drawItemBody (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour) override;
    void drawStripButton (juce::Graphics&, juce::Rectangle<float>& area, float alpha) override;
    juce::Colour getStandardButtonTextColour (int style, bool lit) override;
    void drawStandardButtonBackground (juce::Graphics&, juce::Rectangle<int> area, bool isMouseOver, bool isButtonDown) override;
    void drawLitStandardButtonBackground (juce::Graphics&, juce::Rectangle<int> area, bool isMouseOver, bool isButtonDown) override;
    void drawAccentStandardButtonBackground (juce::Graphics&, juce::Rectangle<int> area, bool isMouseOver, bool isButtonDown) override;
    void drawSoftAccentStandardButtonBackground (juce::Graphics&, juce::Rectangle<int> area, bool isMouseOver, bool isButtonDown) override;
    void drawCautionStandardButtonBackground (juce::Graphics&, juce::Rectangle<int> area, bool isMouseOver, bool isButtonDown) override;
    void drawColouredStandardButtonBackground (juce::Graphics&, juce::Rectangle<int> area, juce::Colour fill,
                                               bool isMouseOver, bool isButtonDown) override;
    void drawFlatStandardButtonBackground (juce::Graphics&, juce::Rectangle<int> area, bool isMouseOver, bool isButtonDown) override;
    void drawLevelBar (juce::Graphics&, juce::Rectangle<int> area, float barWidth) override;
    void drawInputLevel (juce::Graphics&, juce::Rectangle<int>& area, float level) override;
    void drawVolumeFader (juce::Graphics&, juce::Rectangle<int>& area, float level) override;
    void drawPanControl (juce::Graphics&, juce::Rectangle<int>& area, float position) override;
    void drawClipLaneBackground (juce::Graphics&) override;
    void drawTrackHeaderOutline (juce::Graphics&, juce::Rectangle<int> area) override;
    void drawTrackItemFrame (juce::Graphics&, const TrackItemFrame&, juce::Rectangle<float> area) override;
    void drawTrackItem (juce::Graphics&, quorvelle_engine::TrackItem*, juce::Rectangle<float> area) override;
    void drawSelectedTrackItem (juce::Graphics&, quorvelle_engine::TrackItem*, juce::Rectangle<float> area) override;
    void drawPositionLine (juce::Graphics&, juce::Rectangle<float>& area, juce::Colour colour) override;

    //==============================================================================
    /** 1.2 while the interface typeface is the built-in default one, else 1. */
    static float getFontFactor();

    /** The font of a text button of the given height: 0.78 × height clamped to 20..23. */
    static juce::Font getButtonFontForHeight (int buttonHeight);

    /** The open/close triangle of a tree item (pointing right when closed, down when
        open), fitted into the middle third of the area.
    */
    static void drawTreeTriangle (juce::Graphics&, juce::Rectangle<float> area, bool isOpen, juce::Colour);

protected:
    /** The tab drawing shared by the dark and light forms, with the colours that differ. */
    struct TabColours
    {
        juce::Colour backTabOverlay, downOverlay, overOverlay, shadow, highlight;
        float backTextAlpha;
    };

    void drawTabButtonWith (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown, const TabColours&);

    /** The alphas by which the shaped buttons scale their colour: plug-in blocks, mute,
        solo and record buttons when on, and any of them when off.
    */
    struct ShapedButtonAlphas
    {
        float pluginOn, muteOn, soloOn, recordOn, off;
    };

    /** The dark form's alphas: 0.3 for an active plug-in block, 0.8 for a lit mute, solo
        or record button and 0.02 for anything off.
    */
    virtual ShapedButtonAlphas getShapedButtonAlphas() const;

    /** Draws the face of a shaped button (plug-in block, mute, solo or record) in the
        already scaled colour, with its gradient running over gradientArea. The dark
        form draws drawShapedButtonFace.
    */
    virtual void drawShapedFace (juce::Graphics&, juce::Rectangle<float> area, const juce::Path& shape,
                                 const juce::Path& outline, juce::Colour colour, juce::Rectangle<float> gradientArea);

    /** The alpha bytes of a rack connector's wire shadow (black), of the dark ring
        around its pin and of the light ring inside it.
    */
    struct RackConnectorAlphas
    {
        int wireShadow, pinShadow, pinHighlight;
    };

    /** The dark form's: 0x51, 0x51 and 0x28. */
    virtual RackConnectorAlphas getRackConnectorAlphas() const;

    /** The colour of the frame around a clip or other track item: dark at 0xa3. */
    virtual juce::Colour getItemFrameColour() const;

    /** The alpha bytes of the glow gradients of level bars and volume faders, from their
        faint end (left, or the fader's bottom) to their strong one.
    */
    struct GlowFillAlphas
    {
        int faint, strong;
    };

    /** The dark form's: 0x0c and 0x33. */
    virtual GlowFillAlphas getGlowFillAlphas() const;

    /** How drawTrackItem and drawSelectedTrackItem draw a look's clips and markers. */
    struct TrackItemLook
    {
        /** A clip's gradient outline, as drawItemGradientOutline takes them (bottom, top). */
        float clipOutlineAlphas[2];

        /** How far a selected clip's outline lies outside the clip. */
        float selectedOutlineGrowth;

        /** The alpha bytes of a marker's body in the marker's colour: flat in low
            detail, else a gradient from top to bottom.
        */
        int markerLowDetailAlpha, markerTopAlpha, markerBottomAlpha;

        /** The colour of the ring just inside a marker (none: the marker's own), its
            alpha bytes from top to bottom and how far inside the outline it lies.
        */
        std::optional<juce::Colour> markerRingColour;
        int markerRingTopAlpha, markerRingBottomAlpha;
        float markerRingInset;

        /** Whether a marker has a ring just outside it in the item frame colour. */
        bool markerHasOuterRing;
    };

    /** The dark form's: clip outlines 0.1 at the bottom to 0.6 at the top, a selected
        one on the clip's edge; markers at 0x99 to 0x33 (0x7f in low detail), a ring in
        their own colour from 0x99 to 0x19 a pixel in, and the dark outer ring.
    */
    virtual TrackItemLook getTrackItemLook() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvelleLookAndFeel)
};
