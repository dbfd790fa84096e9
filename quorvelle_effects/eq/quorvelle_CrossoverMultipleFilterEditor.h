// The crossover's band editor: three band-pass curves with handles, the band menu with
// its slopes, and band selection.
#pragma once

#include "../filters/quorvelle_MultipleFilterEditor.h"
#include "quorvelle_CrossoverAudioProcessor.h"

namespace quorvelle
{

/** The texts of the crossover's slopes 2, 4, 6, 8 and 10: "12dB/Octave" .. "60dB/Octave". */
juce::StringArray getSlopeTexts();

/** Three bands, no overall curve. The band menu enables or disables a band, sets its slope
    or removes it; pressing or clicking a handle selects the band.
*/
class CrossoverMultipleFilterEditor  : public MultipleFilterEditor
{
public:
    enum { enableItem = 1, disableItem = 2, removeItem = 3, firstSlopeItem = 12 };

    CrossoverMultipleFilterEditor (CrossoverAudioProcessor&, FilterCollectionBase&, const juce::Array<FilterSetup>&);
    ~CrossoverMultipleFilterEditor() override;

    void showBandMenu (int bandIndex) override;
    void bandDragStarted (int bandIndex) override;
    void bandClicked (int bandIndex) override;

    juce::PopupMenu createBandMenu (int bandIndex) const;
    void bandMenuFinished (int bandIndex, int result);

    juce::Value selectedBand { juce::var (-1) };
    CrossoverAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrossoverMultipleFilterEditor)
};

} // namespace quorvelle
