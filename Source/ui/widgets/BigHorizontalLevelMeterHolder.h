// The properties-panel row that shows one large horizontal meter with its channel
// labels and, optionally, a decibel scale above it.
#pragma once

#include "LevelMeterComponent.h"

#include <ui/properties/PropertyComp.h>

/** A row holding a HorizontalLevelMeterComp in its lower half, right of a 50-pixel
    label column; the scale, when shown, uses the upper half. The row owns the meter.
*/
class BigHorizontalLevelMeterHolder  : public PropertyComp
{
public:
    BigHorizontalLevelMeterHolder (HorizontalLevelMeterComp* meter, bool showScale);
    ~BigHorizontalLevelMeterHolder() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The channel labels for a metering mode (0 peak, 1 RMS, 2 sum and difference). */
    static std::pair<juce::String, juce::String> getChannelLabels (int mode);

    /** The scale's label for a tick. */
    static juce::String getTickText (int dB);

    HorizontalLevelMeterComp* getMeter() const noexcept    { return meter; }

    /** The scale's ticks, in dB. */
    static constexpr int ticks[] = { -50, -40, -30, -25, -20, -15, -10, -5, 0, 5 };

private:
    HorizontalLevelMeterComp* const meter;
    const bool showScale;
};
