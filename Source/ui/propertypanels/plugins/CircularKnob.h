// A small round control for one number in a range: a pie-shaped track open at the
// bottom with a pointer, its name above and its value below; the sampler editor's gain
// and pan knobs.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A knob set by dragging around its centre (a click sets it too) and reset to 0 by a
    double click. It travels clockwise from the lower left over the top to the lower
    right; a press in the opening at the bottom pins it to the nearer end. Listeners hear
    of every change of the value through change messages. Message thread only.
*/
class CircularKnob  : public juce::Component,
                      public juce::ChangeBroadcaster,
                      public juce::TooltipClient
{
public:
    /** A knob named name (drawn above it) over minimum .. maximum, at the minimum. */
    CircularKnob (const juce::String& name, float minimum, float maximum, const juce::String& tooltip);
    ~CircularKnob() override;

    /** Clamps v to the range; a new value is stored, shown and announced with a change
        message, the same value does nothing.
    */
    void setValue (float v);
    float getValue() const noexcept                 { return value; }
    float getMinimum() const noexcept               { return minimum; }
    float getMaximum() const noexcept               { return maximum; }

    /** The text shown under the knob for its value. */
    const juce::String& getValueText() const noexcept { return valueText; }

    /** The value as shown: two decimal places. */
    virtual juce::String getTextFromValue (float v) const;

    /** The knob's centre and radius, as the last layout placed them. */
    juce::Point<float> getCentre() const noexcept   { return { centreX, centreY }; }
    float getRadius() const noexcept                { return radius; }

    /** v with a fixed number of decimal places, rounded half away from zero, all places
        shown and a minus sign before any negative value (-0.04 with one place is -0.0).
    */
    static juce::String formatFixed (float v, int places);

    void resized() override;
    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    juce::String getTooltip() override              { return tooltip; }

protected:
    /** Shows the current value again; subclasses call it once they can format it. */
    void refreshValueText();

private:
    void setValueFromPosition (juce::Point<int>);

    const float minimum, maximum;
    float value;
    juce::Path arc;
    const float gapAngle = 0.3f * juce::MathConstants<float>::pi;
    const float pointerThickness = 2.0f;
    float centreX = 0.0f, centreY = 0.0f, radius = 0.0f;
    juce::String valueText;
    const juce::String tooltip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CircularKnob)
};

//==============================================================================
/** A knob for a pan position: one decimal place. */
class PanKnob  : public CircularKnob
{
public:
    PanKnob (const juce::String& name, float minimum, float maximum, const juce::String& tooltip);

    juce::String getTextFromValue (float v) const override;
};

//==============================================================================
/** A knob for a gain: decibels with one decimal place and a sign ("+0.0 dB"). */
class VolKnob  : public CircularKnob
{
public:
    VolKnob (const juce::String& name, float minimum, float maximum, const juce::String& tooltip);

    juce::String getTextFromValue (float v) const override;
};
