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
    void drawLevelBar (juce::Graphics&, juce::Rectangle<int> area, float barWidth) override;
    void drawVolumeFader (juce::Graphics&, juce::Rectangle<int>& area, float level) override;
    void drawPanControl (juce::Graphics&, juce::Rectangle<int>& area, float position) override;
    void drawTrackItem (juce::Graphics&, quorvelle_engine::TrackItem*, juce::Rectangle<float> area) override;
    void drawSelectedTrackItem (juce::Graphics&, quorvelle_engine::TrackItem*, juce::Rectangle<float> area) override;

private:
    void drawLightShapedFace (juce::Graphics&, juce::Rectangle<float> bounds, const juce::Path& shape,
                              const juce::Path& outline, juce::Colour colour, juce::Rectangle<float> gradientArea);
    void drawLightButtonFace (juce::Graphics&, juce::Rectangle<int> rect, juce::Colour baseColour,
                              bool isMouseOver, bool isButtonDown, juce::Colour highlight, juce::Colour shadow);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LightLookAndFeel)
};
