// The fade handles of a selected audio clip strip: dragging one changes the fade of
// every selected audio clip; a popup click chooses a volume fade or a speed ramp.
#pragma once

#include "AudioStripBase.h"

/** One of the two 8 × 8 handles at the top of a selected audio strip, at the end of the
    fade-in or the start of the fade-out.
*/
class AudioStripBase::FadeDragger  : public juce::Component,
                                     public juce::TooltipClient
{
public:
    FadeDragger (AudioStripBase&, bool isFadeIn);
    ~FadeDragger() override;

    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;

    /** The fade's behaviour menu: a volume fade (1) or a speed ramp (2); sets the
        choice on every selected audio clip. 0 cancels.
    */
    void showBehaviourMenu();

    /** Paints a fade handle of the size: white (at 0.8 unless active), a black one-pixel
        outline and a rising (fade-in) or falling (fade-out) diagonal.
    */
    static void paintHandle (juce::Graphics&, int width, int height, bool isFadeIn, bool active);

    AudioStripBase& strip;
    quorvelle_engine::AudioClipBase& clip;
    int mouseDownX = 0;
    const bool isFadeIn;
    std::unique_ptr<quorvelle_engine::TransportControl::ScopedRebuildHold> rebuildHold;
    juce::Array<double> startLengths;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FadeDragger)
};
