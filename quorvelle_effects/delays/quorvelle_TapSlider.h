// The thin vertical bar of a tap column in the delay designer's tap editor: one tap
// parameter, or the low and high cut of the tap's filter as a range.
#pragma once

#include "quorvelle_DelayDesignerAudioProcessor.h"

namespace quorvelle
{

/** A value bubble's text as the tap editor shows it: the suite's 13 pt text font (where the
    component's look-and-feel is the suite's) in its main text colour.
*/
juce::AttributedString tapBubbleText (const juce::Component&, const juce::String& text);

/** Shows the tap editor's value bubble beside the component, in the component's look-and-feel. */
void showTapBubble (juce::BubbleMessageComponent&, juce::Component&, const juce::AttributedString& text);

/** A bar over the whole height of the slider, bound both ways to its parameter (or, for a
    pair, the lower parameter as the minimum and the upper one as the maximum). Drags are
    reported to the host as gestures and show the value in a bubble on the editor. Tied to
    an enabling parameter, the bar is drawn at half alpha while that is off, and can still
    be moved.
*/
class TapSlider  : public juce::Slider,
                   private juce::Value::Listener
{
public:
    /** One parameter, tied to an enabling parameter (-1 for none). */
    TapSlider (DelayDesignerAudioProcessor&, int paramIndex, int enableParamIndex);

    /** One parameter on its own. */
    TapSlider (DelayDesignerAudioProcessor&, int paramIndex);

    /** The pair of a lower and an upper parameter, tied to an enabling parameter. */
    TapSlider (DelayDesignerAudioProcessor&, int paramIndex, int secondParamIndex, int enableParamIndex);

    ~TapSlider() override;

    void paint (juce::Graphics&) override;
    void startedDragging() override;
    void stoppedDragging() override;
    void valueChanged() override;

    /** The value as the bubble shows it: "%.1f", or "%.1f - %.1f" for a pair. */
    juce::AttributedString getBubbleText() const;

    /** Whether the bar is drawn at full alpha: no enabling parameter, or one that is on. */
    bool isTapFeatureEnabled() const;

    bool isPair() const noexcept                    { return paramIndex >= 0 && secondParamIndex >= 0; }

    /** The value bubble while a drag goes on, else null. */
    juce::BubbleMessageComponent* getBubble() const noexcept    { return bubble.get(); }

    const int paramIndex, secondParamIndex, enableParamIndex;

    /** The bar starts at the vertical centre (transpose, pan); set by the owner. */
    bool drawFromCentre = false;

private:
    struct Bound
    {
        juce::Value value;
        juce::AudioProcessorParameter* parameter = nullptr;
        std::atomic<float>* raw = nullptr;
        juce::NormalisableRange<float> range { 0.0f, 1.0f, 0.0f, 1.0f };
    };

    void initialise();
    void bind (Bound&, int index);
    void valueChanged (juce::Value&) override;
    void loadValues();
    void showBubble();
    void send (const Bound&, double value);
    static float rawOf (const Bound& b)     { return b.raw != nullptr ? b.raw->load() : 0.0f; }

    DelayDesignerAudioProcessor& processor;
    std::unique_ptr<juce::BubbleMessageComponent> bubble;
    Bound main, second, enable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapSlider)
};

} // namespace quorvelle
