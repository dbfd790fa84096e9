// Level meters of the effect editors and their scales, refreshed by one shared timer.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle
{

//==============================================================================
/** A bar showing a level in decibels over a range: mode 0 rises from the bottom (or
    left), mode 1 hangs from the top (or right), mode 2 grows from the centre. All meters
    are refreshed every 30 ms by one shared timer, which exists while any meter does.
    The bar is drawn in a red, amber and green gradient over a faint track of the same
    colours, on the editor's background.
*/
class GainMeter  : public juce::Component
{
public:
    enum Mode { rising = 0, hanging = 1, centred = 2 };

    enum ColourIds
    {
        redColourId   = 0x4000020,
        amberColourId = 0x4000021,
        greenColourId = 0x4000022
    };

    GainMeter (std::function<float()> levelDb, juce::NormalisableRange<float> range, int mode);
    ~GainMeter() override;

    /** Reads the level and repaints the strip the bar's end moved over. */
    void update();

    /** The shown proportion (0 to 1 once the shared timer has read the level). */
    float getPosition() const noexcept           { return position; }

    /** (level - start) / (end - start), raised to the skew; not limited. */
    static float proportionOf (float levelDb, const juce::NormalisableRange<float>&);

    /** The proportion limited to 0 .. 1. */
    static float positionOf (float levelDb, const juce::NormalisableRange<float>&);

    /** The strip to repaint when the position moves: the span between the bar's old and
        new edges, a pixel wider on either side, across the meter's thickness; empty when
        nothing needs painting.
    */
    juce::Rectangle<int> getRepaintStrip (float oldPosition, float newPosition) const;

    /** The bar's rectangle for a position. */
    juce::Rectangle<float> getBarArea (float position) const;

    void paint (juce::Graphics&) override;

    /** Draws the meter with its bar: the background, the faint track and the bar. */
    virtual void paintMeter (juce::Graphics&, juce::Rectangle<float> bar);

    const juce::NormalisableRange<float> range;
    const int mode;

    class MeterUpdater;

private:
    std::function<float()> level;
    float position = 0.0f;

    bool isVertical() const noexcept             { return getHeight() > getWidth(); }
};

//==============================================================================
/** The level marks beside a meter: 0, -20, -40, -60 for a rising meter, 0, -10, -20,
    -30 for a hanging one, 24 .. -24 for a centred one; each text centred in a 20-pixel
    box around the level's place on the meter.
*/
class GainMarks  : public juce::Component
{
public:
    explicit GainMarks (const GainMeter* meter);

    /** Marks at the given levels instead of the mode's own; placed along the meter wherever
        it stands, so that several sets can share one column beside several meters.
    */
    GainMarks (const GainMeter* meter, const juce::Array<float>& levels);

    void paint (juce::Graphics&) override;

    juce::Array<float> levels;

private:
    juce::Component::SafePointer<juce::Component> meterComponent;
    juce::NormalisableRange<float> range { -60.0f, 0.0f };
    int mode = 0;
};

} // namespace quorvelle
