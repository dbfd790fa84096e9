// The input and output level meters of an effect editor, with their scales, built from
// the processor's level measurers and laid out at the sides of an area.
#pragma once

#include "quorvelle_GainMeter.h"
#include "../framework/quorvelle_LevelMeasurer.h"

namespace quorvelle
{

/** One meter per input and per output channel (-60 to 0 dB, rising), reading measurer j
    for input j and measurer outputOffset + j for output j, and a scale beside the last
    meter of each side.
*/
struct EffectMeterSet
{
    EffectMeterSet (juce::Component& owner, const LevelMeasurer* levels, int numInputs, int numOutputs, int outputOffset);

    /** Takes outerMargin from both sides of the area, then the output meters (14 px
        columns, last first) and their scale (25 px) from its right and the input meters
        and their scale from its left, then innerMargin from both sides. Meters stand at
        meterTop with meterHeight; scales span the area's height less marksInset at top
        and bottom.
    */
    void layout (juce::Rectangle<int>& area, int meterTop, int meterHeight, int outerMargin, int innerMargin, int marksInset);

    juce::OwnedArray<GainMeter> inputMeters, outputMeters;
    juce::OwnedArray<GainMarks> gainMarks;    ///< the input scale first, then the output one
};

} // namespace quorvelle
