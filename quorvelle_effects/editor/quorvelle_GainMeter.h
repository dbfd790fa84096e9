// Level meters of the effect editors and their scales, refreshed by one shared timer.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle
{

//==============================================================================
/** A bar showing a level in decibels over a range: mode 0 rises from the bottom (or
    left), mode 1 hangs from the top (or right), mode 2 grows from the centre. All meters
    are refreshed every 30 ms by one shared timer, which exists while any meter does.
*/
class GainMeter  : public juce::Component
{
public:
    enum Mode { rising = 0, hanging = 1, centred = 2 };

    GainMeter (std::function<float()> levelDb, juce::NormalisableRange<float> range, int mode);
    ~GainMeter() override;

    /** Reads the level and repaints when the shown position moved. */
    void update();

    /** The shown position, 0 to 1. */
    float getPosition() const noexcept           { return position; }

    /** ((level - start) / (end - start)) raised to the skew, limited to 0 .. 1. */
    static float positionOf (float levelDb, const juce::NormalisableRange<float>&);

    /** The strip to repaint when the position moves: the span between the bar's old and
        new edges, a pixel wider on either side, across the meter's thickness; empty when
        nothing needs painting.
    */
    juce::Rectangle<int> getRepaintStrip (float oldPosition, float newPosition) const;

    /** The bar's rectangle for a position. */
    juce::Rectangle<float> getBarArea (float position) const;

    void paint (juce::Graphics&) override;

    const juce::NormalisableRange<float> range;
    const int mode;

    class MeterUpdater;

private:
    std::function<float()> level;
    float position = 0.0f;
};

//==============================================================================
/** The level marks beside a meter: 0, -20, -40, -60 for a rising meter, 0, -10, -20,
    -30 for a hanging one, 24 .. -24 for a centred one.
*/
class GainMarks  : public juce::Component
{
public:
    explicit GainMarks (const GainMeter* meter);

    /** Marks at the given levels, placed along the height the meter spans (when the two
        share a parent), so that several sets can stand in one column beside several meters.
    */
    GainMarks (const GainMeter* meter, const juce::Array<float>& levels);

    void paint (juce::Graphics&) override;

    juce::Array<float> levels;

private:
    juce::NormalisableRange<float> range { -60.0f, 0.0f };
    int mode = 0;
    juce::Component::SafePointer<juce::Component> alignedMeter;
};

} // namespace quorvelle
