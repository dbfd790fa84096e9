// The frequency and gain scale behind the band editors' curves and spectra.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle
{

/** Vertical lines at chosen frequencies labelled in Hz or kHz and horizontal lines at gain
    steps labelled in dB or as gains, laid out once per size or settings change and then
    only painted from the cache. Takes no mouse clicks, so editors can lie over it.
*/
class FrequencyGainGrid  : public juce::Component
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x4000010,
        lineColourId       = 0x4000011,
        textColourId       = 0x4000012
    };

    /** gainLabelPosition: 0 left, 5 none, other right. frequencyLabelPosition: 2 top,
        3 bottom, 5 none, other under the 0 dB line.
    */
    enum { labelsLeft = 0, labelsTop = 2, labelsBottom = 3, noLabels = 5 };

    FrequencyGainGrid();

    /** Replaces the candidate frequency lines (the first and last are never drawn);
        nothing happens when the list is the same.
    */
    void setFrequencies (const juce::Array<float>&);
    const juce::Array<float>& getFrequencies() const noexcept     { return frequencies; }

    void setGainRange (float minimumGain, float maximumGain);
    void setLineThickness (float);
    void setBorder (float top, float left, float bottom, float right);
    void setShowLines (bool);
    void setLabelPositions (int gainLabels, int frequencyLabels);

    /** Marks the lines and labels for rebuilding and repaints. */
    void invalidateLayout();

    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;

    /** Fills the background, the two line lists and draws the labels, each in its colour
        when that is not transparent.
    */
    virtual void drawGrid (juce::Graphics&, const juce::RectangleList<float>& frequencyLines,
                           const juce::RectangleList<float>& gainLines);

    /** Rebuilds the cache when needed. */
    void updateLayout();

    float minFrequency = 20.0f, maxFrequency = 20000.0f;
    float minGain = 0.00125f, maxGain = 1.5f;
    bool gainInDecibels = true, logFrequency = true, showLines = true;
    juce::Font labelFont { 12.0f };
    float lineThickness = 1.0f;
    float borderTop = 0, borderLeft = 0, borderBottom = 0, borderRight = 0;
    int gainLabelPosition = 0, frequencyLabelPosition = 3;

    /** The number of times the cache was rebuilt (for tests of the layout's economy). */
    int numLayouts = 0;

    juce::RectangleList<float> frequencyLines, gainLines;
    juce::GlyphArrangement frequencyLabels, gainLabels;

private:
    bool needsLayout = true;
    juce::Array<float> frequencies { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f };
};

} // namespace quorvelle
