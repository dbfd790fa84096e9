// The compressor's editor: mode and detection buttons, gain and lookahead knobs, the meter
// strip around the transfer graph, the envelope knobs, soft clip and the sidechain filter.
#pragma once

#include "../editor/quorvelle_QuorvelleAudioProcessorEditor.h"
#include "../editor/quorvelle_IconButton.h"
#include "quorvelle_DynamicsEditorStrip.h"
#include "quorvelle_CompressorAudioProcessor.h"

namespace quorvelle
{

/** 900 x 460 under the title bar. Keeps the core's metering on while it exists. The
    "Filter" button switches the sidechain filter only while the sidechain trigger is on
    (else it says so in a bubble); switching the trigger off switches the filter off.
*/
class CompressorAudioProcessorEditor  : public QuorvelleAudioProcessorEditor,
                                        private juce::Button::Listener,
                                        private juce::Value::Listener
{
public:
    explicit CompressorAudioProcessorEditor (CompressorAudioProcessor&);
    ~CompressorAudioProcessorEditor() override;

    void resized() override;

    CompressorAudioProcessor& compressor;
    DynamicsEditorStrip strip;
    std::unique_ptr<IconButton> filterButton;

    /** The editor's own bubble by the "Filter" button, shown for 2 s when the button is
        clicked while the sidechain trigger is off; a click does not dismiss it.
    */
    std::unique_ptr<juce::BubbleMessageComponent> filterBubble;

private:
    void buttonClicked (juce::Button*) override;
    void valueChanged (juce::Value&) override;
    void showFilterBubble();

    juce::Value filterStateValue, useSidechainValue;
};

} // namespace quorvelle
