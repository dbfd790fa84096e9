// Floating pop-ups that a press on a small control opens over its window: a larger
// fader placed so that the current value sits under the pointer, dragged with more
// resolution until the button is released.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The base of the pop-ups. It receives the rest of the press's gesture as a mouse
    listener of the pressed component, deletes itself on release or when that component
    goes, and puts the pointer back after a click without a drag.
*/
class FloatingComponent  : public juce::Component,
                           private juce::Timer
{
public:
    FloatingComponent();
    ~FloatingComponent() override;

    /** A drag begins: remember the start value. */
    virtual void startDrag() = 0;

    /** The pointer is the given offset (screen pixels) from the drag origin. */
    virtual void dragBy (juce::Point<float> offset) = 0;

    /** Where the current value lies in the pop-up. */
    virtual juce::Point<float> getValuePosition() = 0;

    /** Adds the pop-up to the top-level component for the press, the value under the
        pointer, and takes over the press's gesture.
    */
    void showFor (const juce::MouseEvent& press, juce::Component& topLevel);

    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool isDragging() const noexcept     { return dragging; }

    /** The screen position from which drags are measured. */
    juce::Point<float> getDragOrigin() const noexcept   { return dragOrigin; }

    /** The milliseconds after the press at which a still pointer starts the drag. */
    static constexpr int holdStillStartMs = 300;

protected:
    /** Hides the pop-up when no mouse button is held down (painting calls it). */
    void hideWhenNoButtonIsDown();

private:
    void timerCallback() override;

    bool dragging = false, shown = false;
    juce::WeakReference<juce::Component> source;
    juce::Point<float> downScreenPosition, dragOrigin;
    juce::Time pressTime;
};

//==============================================================================
/** The vertical volume pop-up with its decibel scale; values are fader positions. */
class FloatingVolumeControl  : public FloatingComponent
{
public:
    explicit FloatingVolumeControl (int height);

    virtual void setValue (float position) = 0;
    virtual float getValue() = 0;

    void startDrag() override;
    void dragBy (juce::Point<float>) override;
    juce::Point<float> getValuePosition() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    /** The y of a scale level (dB; silence for -100 or less). */
    float getScaleY (float dB) const noexcept;

private:
    float startValue = 0.0f;
    juce::GlyphArrangement scale;
};

/** The horizontal pop-up with a text line; values run from 0 to 1. */
class FloatingHorizontalPopupDragger  : public FloatingComponent
{
public:
    FloatingHorizontalPopupDragger();

    virtual juce::String getText() = 0;
    virtual double getValue() = 0;
    virtual void setValue (double) = 0;

    void startDrag() override;
    void dragBy (juce::Point<float>) override;
    juce::Point<float> getValuePosition() override;
    void paint (juce::Graphics&) override;

    /** The fill grows from the centre (pan) instead of from the left. */
    bool bipolar = false;

private:
    double startValue = 0.0;
};
