#pragma once

// The look-and-feel of the light colour scheme.

#include "DarkLookAndFeel.h"

/** Keeps every shape and size of the dark look and changes colours, alphas and
    gradients so that the same elements read on light scheme colours: fainter dark
    outlines, light top highlights, gradients in place of flat fills, and hover and
    press overlays that darken.
*/
class LightLookAndFeel  : public DarkLookAndFeel
{
public:
    LightLookAndFeel() = default;
    ~LightLookAndFeel() override = default;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;

    void updateColours() override;

    juce::Colour getTrackHeaderColour (juce::Colour trackColour) override;
    juce::Colour getClipWaveformColour (juce::Colour clipColour, bool emphasised, bool muted) override;
    juce::Colour getTagButtonColour (bool isOn, bool isMouseOver) override;
    juce::Colour getRowShadeColour() override;
    void drawPanelBackground (juce::Graphics&, juce::Rectangle<int> area) override;
    void drawFramedBox (juce::Graphics&, juce::Rectangle<int>& area, bool allowBevel, bool allowLowDetail) override;
    void drawColouredPanel (juce::Graphics&, juce::Rectangle<int> area, juce::Colour fill) override;
    void drawTrackHeader (juce::Graphics&, juce::Rectangle<int> area, juce::Colour trackColour) override;
    void drawFilledShape (juce::Graphics&, const juce::Path& shape, const juce::Path& outline, juce::Colour fill) override;
    void drawItemBody (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour) override;
    juce::Colour getStandardButtonTextColour (int style, bool lit) override;
    void drawStandardButtonBackground (juce::Graphics&, juce::Rectangle<int> area, bool isMouseOver, bool isButtonDown) override;
    void drawLitStandardButtonBackground (juce::Graphics&, juce::Rectangle<int> area, bool isMouseOver, bool isButtonDown) override;
    void drawAccentStandardButtonBackground (juce::Graphics&, juce::Rectangle<int> area, bool isMouseOver, bool isButtonDown) override;
    void drawSoftAccentStandardButtonBackground (juce::Graphics&, juce::Rectangle<int> area, bool isMouseOver, bool isButtonDown) override;
    void drawCautionStandardButtonBackground (juce::Graphics&, juce::Rectangle<int> area, bool isMouseOver, bool isButtonDown) override;
    void drawColouredStandardButtonBackground (juce::Graphics&, juce::Rectangle<int> area, juce::Colour fill,
                                               bool isMouseOver, bool isButtonDown) override;
    void drawFlatStandardButtonBackground (juce::Graphics&, juce::Rectangle<int> area, bool isMouseOver, bool isButtonDown) override;
    void drawPanControl (juce::Graphics&, juce::Rectangle<int>& area, float position) override;

protected:
    /** 0.3 for an active plug-in block, 1.0 for a lit mute, 0.8 for a lit solo or record
        button and 0.3 for anything off, so that even off faces read on light colours.
    */
    ShapedButtonAlphas getShapedButtonAlphas() const override;

    /** A faint dark ring, a gradient from the colour lightened to the colour darkened
        and, on tall faces, a light inner ring; the plain colour in low detail.
    */
    void drawShapedFace (juce::Graphics&, juce::Rectangle<float> area, const juce::Path& shape,
                         const juce::Path& outline, juce::Colour colour, juce::Rectangle<float> gradientArea) override;

    /** 0x3d, 0x3d and 0x51. */
    RackConnectorAlphas getRackConnectorAlphas() const override;

    /** Dark at 0x1e. */
    juce::Colour getItemFrameColour() const override;

    /** 0x26 and 0x7f. */
    GlowFillAlphas getGlowFillAlphas() const override;

    /** Clip outlines at 0.32 top and bottom, a selected one a pixel outside the clip;
        markers at 0x99 to 0xcc (0xb3 in low detail) with a light inner ring (0x51 to
        0x0a, 1.5 pixels in) and no dark outer one.
    */
    TrackItemLook getTrackItemLook() const override;

private:
    void drawLightButtonFace (juce::Graphics&, juce::Rectangle<int> rect, juce::Colour baseColour,
                              bool isMouseOver, bool isButtonDown, juce::Colour highlight, juce::Colour shadow);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LightLookAndFeel)
};
