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
    "Filter" button switches the sidechain filter only while the sidechain trigger is on;
    switching the trigger off switches the filter off.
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

private:
    void buttonClicked (juce::Button*) override;
    void valueChanged (juce::Value&) override;

    juce::Value filterStateValue, useSidechainValue;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> shapeAttachment;
};

} // namespace quorvelle
