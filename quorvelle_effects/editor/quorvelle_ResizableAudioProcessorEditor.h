// The frame that makes an effect editor resizable and keeps the chosen size in the
// effect's state.
#pragma once

#include "quorvelle_QuorvelleAudioProcessorEditor.h"

namespace quorvelle
{

/** Owns an effect editor as its only content, adds a corner grip limited to 670 x 270 ..
    1200 x 800, and writes its size into the processor's state tree ("uiWidth",
    "uiHeight", without undo) after every layout; it opens at the stored size (held within
    the limits) when both properties are there, else at the content's size.
*/
class ResizableAudioProcessorEditor  : public QuorvelleAudioProcessorEditor
{
public:
    ResizableAudioProcessorEditor (QuorvelleAudioProcessorEditor* content, bool scaleContent);
    ~ResizableAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    QuorvelleAudioProcessorEditor* getContent() const noexcept    { return contentEditor.get(); }
    juce::ResizableCornerComponent* getResizer() const noexcept   { return resizer.get(); }

    juce::ComponentBoundsConstrainer constrainer;

private:
    std::unique_ptr<QuorvelleAudioProcessorEditor> contentEditor;
    std::unique_ptr<juce::ResizableCornerComponent> resizer;
    const bool scaleContent;
    int initialContentWidth = 0, initialContentHeight = 0;
    std::function<void (int, int)> onResize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResizableAudioProcessorEditor)
};

} // namespace quorvelle
