// Small shared widgets: the busy indicator and a recessed frame around one child.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The busy indicator shown while something loads, animated at 25 frames a second
    while it is showing.
*/
class SpinningWaitComponent  : public juce::Component,
                               private juce::Timer
{
public:
    SpinningWaitComponent();

    void paint (juce::Graphics&) override;

    /** Repaints when showing; the timer's tick. */
    void timerCallback() override;
};

/** A recessed frame drawn by the look-and-feel around one child it does not own. */
class FramedComponent  : public juce::Component
{
public:
    /** Adds the content (may be null) inset by the given pixels. */
    void setContentComponent (juce::Component* content, int inset, int lowDetail);

    juce::Component* getContentComponent() const noexcept   { return content.get(); }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::WeakReference<juce::Component> content;
    int inset = 0;
    int lowDetail = 0;
};
