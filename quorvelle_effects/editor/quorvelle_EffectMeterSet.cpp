// Building and placing an effect editor's meters and scales.
#include "quorvelle_EffectMeterSet.h"

namespace quorvelle
{

// The meters become children of the owner but belong to the arrays here. Their callbacks keep the
// raw levels pointer and read it later, so the measurers must outlive this set.
EffectMeterSet::EffectMeterSet (juce::Component& owner, const LevelMeasurer* levels, int numInputs, int numOutputs, int outputOffset)
{
    const juce::NormalisableRange<float> range (-60.0f, 0.0f);

    for (int j = 0; j < numInputs; ++j)
        owner.addAndMakeVisible (inputMeters.add (new GainMeter ([levels, j] { return levels[j].getLevel(); }, range, GainMeter::rising)));

    for (int j = 0; j < numOutputs; ++j)
        owner.addAndMakeVisible (outputMeters.add (new GainMeter ([levels, j, outputOffset] { return levels[outputOffset + j].getLevel(); },
                                                                  range, GainMeter::rising)));

    // The scales take the last meter of each side, so both loops must have run first; layout()
    // relies on the input scale being at index 0.
    owner.addAndMakeVisible (gainMarks.add (new GainMarks (inputMeters.getLast())));
    owner.addAndMakeVisible (gainMarks.add (new GainMarks (outputMeters.getLast())));
}

// Shrinks the caller's area to what is left in the middle. With two meters a side and margins of
// 10 and 5, each side takes 10 + 28 + 25 + 5 = 68 px.
void EffectMeterSet::layout (juce::Rectangle<int>& area, int meterTop, int meterHeight, int outerMargin, int innerMargin, int marksInset)
{
    auto placeMeter = [&] (GainMeter* m, juce::Rectangle<int> column)
    {
        m->setBounds (column.getX() + 2, meterTop, juce::jmax (0, column.getWidth() - 4), meterHeight);
    };

    auto marksArea = [marksInset] (juce::Rectangle<int> column) { return column.withTrimmedTop (marksInset).withTrimmedBottom (marksInset); };

    area.removeFromRight (outerMargin);

    // Columns are cut from the right edge inwards, so counting down leaves the outputs in order
    // from left to right.
    for (int j = outputMeters.size(); --j >= 0;)
        placeMeter (outputMeters[j], area.removeFromRight (14));

    gainMarks[1]->setBounds (marksArea (area.removeFromRight (25)));
    area.removeFromRight (innerMargin);

    area.removeFromLeft (outerMargin);

    for (auto* m : inputMeters)
        placeMeter (m, area.removeFromLeft (14));

    gainMarks[0]->setBounds (marksArea (area.removeFromLeft (25)));
    area.removeFromLeft (innerMargin);
}

} // namespace quorvelle
