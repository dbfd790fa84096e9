// The ten-second strip of the delay designer's tap editor: its time ticks, one column per
// tap standing at the tap's delay, the columns' parameter bars and their numbered handles.
#pragma once

#include "quorvelle_TapSlider.h"

namespace quorvelle
{

class DelayDesignerAudioProcessorEditor;

/** The colour of the tap parameter shown by bar i (0 cutoff to 4 level): the scheme's
    accent with its hue turned by (i + 1) / 6, black in a look without an accent. The mode
    buttons of the tap editor carry the same colours as the bars they choose.
*/
juce::Colour getTapParameterColour (juce::LookAndFeel&, int i);

//==============================================================================
/** The numbered handle at the foot of a tap column: a press selects the tap, a drag moves
    its delay, a double-click switches the tap off. While the mouse is over it or drags it,
    a bubble on the editor shows the tap's delay in milliseconds.
*/
class TapSelectorDragger  : public juce::Component
{
public:
    TapSelectorDragger (DelayDesignerAudioProcessorEditor*, DelayDesignerAudioProcessor&, int tapIndex);
    ~TapSelectorDragger() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void moved() override;

    /** "%.0f ms" of the tap's delay. */
    juce::AttributedString getBubbleText() const;

    /** Shows the bubble again at the handle with the tap's present time, when one is shown. */
    void refreshBubble();

    /** The time bubble while one is shown, else null. */
    juce::BubbleMessageComponent* getBubble() const noexcept    { return bubble.get(); }

    const int tapIndex;

private:
    void showBubble();

    DelayDesignerAudioProcessorEditor* const editor;
    DelayDesignerAudioProcessor& processor;
    std::unique_ptr<juce::BubbleMessageComponent> bubble;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapSelectorDragger)
};

//==============================================================================
/** The column of one tap: its handle at the foot and, above it, one of its five bars
    (cutoff, resonance, transpose, pan, level) as a 4-pixel strip in the middle. Moving any
    bar selects the column's tap.
*/
class TapSelectorItem  : public juce::Component,
                         private juce::Slider::Listener
{
public:
    TapSelectorItem (DelayDesignerAudioProcessorEditor*, DelayDesignerAudioProcessor&, int tapIndex);
    ~TapSelectorItem() override;

    enum SliderIndex { cutoffSlider, resonanceSlider, transposeSlider, panSlider, levelSlider, numSliders };

    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void resized() override;

    /** A drag moves the whole column: its handle's bubble follows it. */
    void moved() override;

    /** Hides the shown bar and shows bar index (0 to 4) instead. */
    void showSlider (int index);

    int getShownSlider() const noexcept                { return shownSlider; }
    TapSlider& getSlider (int index)                   { return *sliders.getUnchecked (index); }

    const int tapIndex;
    TapSelectorDragger dragger;

private:
    void sliderValueChanged (juce::Slider*) override;
    void applySliderColours();

    DelayDesignerAudioProcessorEditor* const editor;
    int shownSlider = 0;
    juce::OwnedArray<TapSlider> sliders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapSelectorItem)
};

//==============================================================================
/** Ten seconds of delay across its width, less half a column at either end; a double-click
    on empty time switches on the first tap that is off, at that time, and selects it.
*/
class TapSelector  : public juce::Component,
                     private juce::Value::Listener
{
public:
    TapSelector (DelayDesignerAudioProcessorEditor*, DelayDesignerAudioProcessor&);
    ~TapSelector() override;

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows each enabled tap's column at its delay and hides the others. */
    void layoutItems();

    /** The x of a time in seconds: the centre of a column standing at that time. */
    double getXForTime (double seconds) const noexcept;

    /** The time in seconds that an x stands for (not limited to 0 .. 10). */
    double getTimeForX (double x) const noexcept;

    /** The x of the tick marks: tick at 0.005 s and every grid step (swing included) with
        sync on, every 0.25 s with it off.
    */
    juce::Array<int> getTickPositions() const;

    const int tapWidth = 16;
    juce::OwnedArray<TapSelectorItem> items;

private:
    void valueChanged (juce::Value&) override;

    DelayDesignerAudioProcessorEditor* const editor;
    DelayDesignerAudioProcessor& processor;
    juce::OwnedArray<juce::Value> parameterValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapSelector)
};

} // namespace quorvelle
