// The delay-time control of the stereo and tape delays: a knob over milliseconds, or over
// note lengths times an offset when the delay follows the tempo.
#pragma once

#include "quorvelle_IconButton.h"
#include "quorvelle_ParamReadout.h"

namespace quorvelle
{

//==============================================================================
/** A widget's hold on one parameter of an effect: the parameter, its raw value and a copy
    of its range. Empty (and every write skipped, every read 0) when the processor has no
    parameter of that index.
*/
struct ParameterBinding
{
    ParameterBinding() = default;
    ParameterBinding (QuorvelleAudioProcessor&, int parameterIndex);

    juce::RangedAudioParameter* parameter = nullptr;
    std::atomic<float>* value = nullptr;
    juce::NormalisableRange<float> range { 0.0f, 1.0f, 0.0f, 1.0f };

    bool isBound() const noexcept              { return parameter != nullptr; }

    /** The raw value in the parameter's units; 0 when empty. */
    float get() const noexcept                 { return value != nullptr ? value->load() : 0.0f; }

    /** (v - start) / (end - start), raised to the skew when it is not 1. */
    float toNormalised (float plain) const noexcept;

    /** Snaps to the interval, limits to the range, normalises and sets the parameter
        notifying the host.
    */
    void write (float plain) const;

    /** Sets the parameter's 0..1 value notifying the host. */
    void writeNormalised (float normalised) const;

    void beginGesture() const;
    void endGesture() const;
};

//==============================================================================
/** The delay time of one line. With sync off the knob edits the millisecond parameter and
    a readout shows it. With sync on (the effect's parameter 1) the knob sweeps from a 32nd
    of a bar to one bar on a square-root scale and picks the note length and offset that
    give the time it points at; a box and four icons around the knob choose the note, a
    readout shows the offset and a label the resulting time. An optional box chooses the
    line's input source.
*/
class DelayKnobComponent  : public juce::Component,
                            private juce::Value::Listener,
                            private juce::Slider::Listener,
                            private juce::ComboBox::Listener,
                            private juce::Button::Listener
{
public:
    using PositionFunction = std::function<juce::AudioPlayHead::CurrentPositionInfo()>;

    /** sourceIndex -1: no source box. getPosition gives the host's tempo and metre. */
    DelayKnobComponent (QuorvelleAudioProcessor&, int noteIndex, int offsetIndex, int msIndex, int sourceIndex,
                        PositionFunction getPosition);
    ~DelayKnobComponent() override;

    void resized() override;

    //==============================================================================
    /** The bar length and tempo the lengths are computed from: 4 beats at 120 bpm in
        place of a tempo or numerator that is not above 0.
    */
    struct Tempo
    {
        int numerator = 4;
        double bpm = 120.0;
    };

    static Tempo toTempo (const juce::AudioPlayHead::CurrentPositionInfo&);

    /** numerator x fraction x 59.999996 / bpm seconds. */
    static float getLength (float fraction, Tempo);

    /** 0.5, 0.25, 0.125, 0.0625 for the half to the sixteenth note (0 to 3). */
    static float getNoteFraction (int noteIndex) noexcept;

    struct NoteChoice
    {
        int note;
        float offset;
    };

    /** The note (0 half .. 3 sixteenth) whose length is closest in ratio to the target,
        |1 - target / length|, a shorter note winning only when strictly closer; the offset
        is target / that length.
    */
    static NoteChoice chooseNote (float targetSeconds, const float (&lengths)[4]);

    /** The knob's lower and upper times in seconds (a 32nd of a bar and a bar, each at
        most 5 s) at the tempo.
    */
    static juce::Range<float> getSyncedRange (Tempo);

    //==============================================================================
    QuorvelleAudioProcessor* processor;
    juce::Slider knob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    ParameterBinding syncParam, noteParam, offsetParam, msParam, sourceParam;
    juce::Label timeLabel;
    ParamReadout msReadout, offsetReadout;
    juce::ComboBox noteBox, sourceBox;

private:
    juce::Value syncValue, noteValue, offsetValue, msValue, sourceValue;

public:
    IconButton sixteenthButton, eighthButton, quarterButton, halfButton;

private:
    PositionFunction getPosition;

    bool isSynced() const noexcept             { return syncParam.get() != 0.0f; }
    Tempo readTempo() const;
    void placeNoteButtons();

    void valueChanged (juce::Value&) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayKnobComponent)
};

} // namespace quorvelle
