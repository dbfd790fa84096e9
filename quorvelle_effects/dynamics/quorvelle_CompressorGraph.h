// The transfer curve of the dynamics editors: output level against input level over 60 dB,
// with level bands and handles that set the threshold, the ratio and the knee.
#pragma once

#include "quorvelle_DynamicsProcessor.h"

namespace quorvelle
{

/** Draws the gain curve of a private DynamicsProcessor set up from five Values (mode,
    threshold, ratio, knee, limit), two translucent bands of the current input and output
    levels, and, under the mouse, the threshold handle (dragged to set the threshold, or with
    a modifier key or the wheel the knee) and the ratio handle at the curve's right end.
*/
class CompressorGraph  : public juce::Component,
                         private juce::Value::Listener,
                         private juce::Timer
{
public:
    /** A parameter a handle changes; all empty when the handle changes nothing. */
    struct ParameterInfo
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        const std::atomic<float>* rawValue = nullptr;
        juce::NormalisableRange<float> range { 0.0f, 1.0f, 0.0f, 1.0f };

        /** The parameter of the identifier in the state; empty when there is none. */
        static ParameterInfo of (juce::AudioProcessorValueTreeState&, const juce::String& identifier);
    };

    /** values: mode, threshold (dB), ratio, knee (dB), limit; infos: the parameters of the
        threshold handle, the ratio handle and the knee. Missing entries read as 0 or change
        nothing. The owner sets the measurers and starts the timer.
    */
    CompressorGraph (const juce::Array<juce::Value>& values, const juce::Array<ParameterInfo>& infos);
    ~CompressorGraph() override;

    /** Starts reading the level measurers every interval. */
    void startLevelTimer (int milliseconds)     { startTimer (milliseconds); }

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override     { repaint(); }
    void mouseEnter (const juce::MouseEvent&) override    { repaint(); }
    void mouseExit (const juce::MouseEvent&) override     { repaint(); }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** The handle at a point: 0 threshold, 1 ratio, 2 none. */
    int getHandleAt (juce::Point<float>) const;

    /** The centres of the threshold (0) and ratio (1) handles. */
    juce::Point<float> getHandleCentre (int handle) const;

    /** The curve's output position (0 is -60 dB, 1 is 0 dB) at an input position. */
    float getCurvePosition (float p) const          { return dynamics.getCurvePosition (p); }

    const LevelMeasurer* inputLevelMeasurer = nullptr;
    const LevelMeasurer* outputLevelMeasurer = nullptr;
    int draggedHandle = 2;
    int inputLevelX = -1, outputLevelY = -1;
    float kneeAtMouseDown = 0.0f;

private:
    void valueChanged (juce::Value&) override       { update(); }
    void timerCallback() override;
    void update();
    void dragHandle (float y, juce::ModifierKeys, float downY);
    void setInUnits (const ParameterInfo&, float v);
    float plotWidth() const noexcept                { return (float) juce::jmax (0, getWidth() - 2); }
    float plotHeight() const noexcept               { return (float) juce::jmax (0, getHeight() - 2); }

    juce::Value values[5];
    ParameterInfo infos[3];
    DynamicsProcessor dynamics;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorGraph)
};

} // namespace quorvelle
