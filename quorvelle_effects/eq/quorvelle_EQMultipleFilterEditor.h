// The equaliser's band editor: the band menu, selection, solo by double click and the
// shading of the soloed band's range.
#pragma once

#include "../filters/quorvelle_MultipleFilterEditor.h"
#include "../framework/quorvelle_AsyncFunctionCaller.h"
#include "quorvelle_EqualiserAudioProcessor.h"

namespace quorvelle
{

/** Five bands and the overall curve. Its band menu enables or disables a band, chooses
    its shape, solos it or removes it; pressing or clicking a handle selects the band,
    double-clicking it solos or unsolos it; the range the soloed band plays is shaded.
*/
class EQMultipleFilterEditor  : public MultipleFilterEditor,
                                private juce::AudioProcessorValueTreeState::Listener
{
public:
    /** Menu item ids. */
    enum { enableItem = 1, disableItem = 2, removeItem = 3, soloItem = 4, firstShapeItem = 5 };

    EQMultipleFilterEditor (EqualiserAudioProcessor&, FilterCollectionBase&, const juce::Array<FilterSetup>&);
    ~EQMultipleFilterEditor() override;

    void paint (juce::Graphics&) override;
    void showBandMenu (int bandIndex) override;
    void bandDragStarted (int bandIndex) override;
    void bandClicked (int bandIndex) override;
    void bandDoubleClicked (int bandIndex) override;

    /** The menu of a band as showBandMenu shows it. */
    juce::PopupMenu createBandMenu (int bandIndex) const;

    /** Carries out a result of a band's menu (0 or an unknown id: nothing). */
    void bandMenuFinished (int bandIndex, int result);

    /** The soloed band, -1 for none. */
    int getSoloedBand() const noexcept          { return juce::roundToInt (soloBand.get()); }

    /** The band last pressed or clicked; the equaliser editor refers its popup value to it. */
    juce::Value selectedBand { juce::var (-1) };

    EqualiserAudioProcessor& processor;
    ParameterLink soloBand;
    float soloLow = 0.0f, soloHigh = 0.0f;
    bool showSolo = false;
    bool soloRangeDirty = true;
    juce::Colour soloColour;

    /** Recomputes soloLow and soloHigh from the soloed band's parameters. */
    void updateSoloRange();

private:
    void parameterChanged (const juce::String&, float) override;

    juce::Array<juce::String> stateIDs, soloRelevantIDs, listenedIDs;
    AsyncFunctionCaller asyncCaller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQMultipleFilterEditor)
};

} // namespace quorvelle
