// Construction and layout of the stereo delay's editor.
#include "quorvelle_StereoDelayAudioProcessorEditor.h"
#include "../editor/quorvelle_ParamButton.h"
#include "../framework/quorvelle_ParameterControls.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"

namespace quorvelle
{

namespace
{
    using P = StereoDelayAudioProcessor;

    // The returned function holds the processor by reference and asks it anew on each call, so it
    // must not be kept longer than the processor lives.
    DelayKnobComponent::PositionFunction positionOf (StereoDelayAudioProcessor& p)
    {
        return [&p] { return p.getLastPosition(); };
    }
}

// The delay knobs and cut sliders take their parameter indices in the initialiser list; the loop
// in the body makes the other controls. The body's order matters: controls first, then setSize,
// which needs them, and last the live audio callback, which lets the audio thread reach the
// waveform.
StereoDelayAudioProcessorEditor::StereoDelayAudioProcessorEditor (StereoDelayAudioProcessor& p)
    : QuorvelleAudioProcessorEditor (p),
      delay (p),
      meters (*this, p.levelMeasurers, p.getMainBusNumInputChannels(), p.getMainBusNumOutputChannels(), 2),
      leftDelayKnob (p, P::lDelayNoteIndex, P::lDelayOffsetIndex, P::lDelayMsIndex, P::lSourceIndex, positionOf (p)),
      rightDelayKnob (p, P::rDelayNoteIndex, P::rDelayOffsetIndex, P::rDelayMsIndex, P::rSourceIndex, positionOf (p)),
      leftCutSlider (p, P::lLowCutIndex, P::lHighCutIndex),
      rightCutSlider (p, P::rLowCutIndex, P::rHighCutIndex),
      leftLabel ({}, "Left Delay"), rightLabel ({}, "Right Delay"), inputLabel ({}, "Input"), outputLabel ({}, "Output"),
      liveWaveform (&p.liveAudioLock, 2, 44100)
{
    titlebar = std::make_unique<QuorvelleAudioProcessorEditorTitlebar> (p);
    addAndMakeVisible (*titlebar);

    for (int i = 0; i < P::numParameters; ++i)
    {
        if (i == P::delaySyncIndex)
        {
            // resized() uses this raw pointer without a null check, so the button has to exist
            // before setSize is called below.
            syncButton = new ParamButton (TRANS("Tempo Sync"), PluginLookAndFeelInstances::getInstance()->graphics->quarterNote,
                                          false, p, i, 1.0f, true);
            addControl (i, syncButton, false, false);
            continue;
        }

        const char* text = nullptr;
        bool fromCentre = true, linear = false;

        switch (i)
        {
            case P::inputIndex:                                       text = "Input Gain"; break;
            case P::lFeedbackIndex: case P::rFeedbackIndex:           text = "Feedback"; break;
            case P::lCrossFeedbackIndex: case P::rCrossFeedbackIndex: text = "Crossfeed"; break;
            case P::lPanIndex: case P::rPanIndex:                     text = "Pan"; linear = true; break;
            case P::dryIndex: case P::wetIndex:                       fromCentre = false; break;
            // This continues the for loop: sources, notes, offsets, times and cuts get no slider
            // here, as the delay knobs and cut sliders already cover them.
            default:                                                  continue;
        }

        auto [slider, attachment] = createParameterSlider (p, i);

        if (slider == nullptr)
            continue;

        // Taken before the move into addSlider leaves slider empty; the label and the readout
        // below still need the component.
        auto* s = slider.get();
        s->setSliderStyle (linear ? juce::Slider::LinearHorizontal : juce::Slider::RotaryHorizontalVerticalDrag);
        s->setTextBoxStyle (juce::Slider::NoTextBox, false, 60, 18);

        if (fromCentre)
            s->getProperties().set ("fromCentre", true);

        addSlider (i, std::move (slider), std::move (attachment));

        if (auto* label = getLabelFor (s))
        {
            label->setJustificationType (juce::Justification::centred);

            if (text != nullptr)
                label->setText (text, juce::dontSendNotification);
        }

        addReadout (new ParamReadout (p, i, juce::Justification::centred), s);
    }

    addAndMakeVisible (liveWaveform);

    for (auto* l : { &leftLabel, &rightLabel, &inputLabel, &outputLabel })
    {
        l->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (l);
    }

    addAndMakeVisible (leftDelayKnob);
    addAndMakeVisible (rightDelayKnob);
    addAndMakeVisible (leftCutSlider);
    addAndMakeVisible (rightCutSlider);

    // The change of size calls resized() at once, so everything it places must have been made by
    // now.
    setSize (606, 600);

    delay.setLiveAudioCallback ([this] (const juce::AudioBuffer<float>& b)
    {
        liveWaveform.fifo.writeOverwriting (b.getArrayOfReadPointers(), b.getNumSamples());
    });
}

// Members are destroyed only after this body has run, so the waveform still exists while the
// callback is being replaced by an empty one.
StereoDelayAudioProcessorEditor::~StereoDelayAudioProcessorEditor()
{
    // Before anything goes: the audio thread stops writing into the waveform.
    delay.setLiveAudioCallback ({});
}

// Gives null for an index that has no control or whose first component is not a slider; resized()
// tests for that before it places anything.
juce::Slider* StereoDelayAudioProcessorEditor::getSlider (int index)
{
    const auto controls = getSectionComponents (index);
    return controls.isEmpty() ? nullptr : dynamic_cast<juce::Slider*> (controls.getFirst());
}

void StereoDelayAudioProcessorEditor::resized()
{
    QuorvelleAudioProcessorEditor::resized();

    workArea = layoutMetersBelowTitlebar (meters, 5, 0, 0);
    const int C = workArea.getHeight();

    auto rest = workArea;
    liveWaveform.setBounds (rest.removeFromBottom (juce::jmin (C, 100)));
    const int U = rest.getHeight();
    const int fifth = workArea.getWidth() / 5;

    // The input and output column at the right.
    auto column = rest.removeFromRight (juce::jmin (fifth, rest.getWidth()));
    auto upper = column.removeFromTop (U - U / 2);
    auto lower = column;

    inputLabel.setBounds (upper.removeFromTop (juce::jmin (upper.getHeight(), 30)));
    {
        // Leaves 8 pixels free above and below: an upper part 211 high gives an inner height of
        // 195.
        auto inner = upper.withTrimmedTop (8).withHeight (juce::jmax (0, upper.getHeight() - 16));
        const int half = inner.getHeight() / 2;
        auto buttonRow = inner.removeFromTop (half);
        syncButton->setBounds (buttonRow.withSizeKeepingCentre (juce::jmin (70, buttonRow.getWidth()), juce::jmin (46, half)));

        if (auto* input = getSlider (P::inputIndex))
            input->setBounds (layoutSliderInRow (input, half, inner));
    }

    outputLabel.setBounds (lower.removeFromTop (juce::jmin (lower.getHeight(), 30)));
    {
        auto inner = lower.withTrimmedTop (8).withHeight (juce::jmax (0, lower.getHeight() - 16));
        const int half = inner.getHeight() / 2;

        for (int index : { (int) P::wetIndex, (int) P::dryIndex })
            if (auto* s = getSlider (index))
                s->setBounds (layoutSliderInRow (s, half, inner));
    }

    // The two lines.
    auto layoutLine = [this, U] (juce::Rectangle<int> section, SectionLabel& label, DelayKnobComponent& knob, LowHiCutSlider& cuts,
                                 int feedbackIndex, int crossFeedIndex, int panIndex)
    {
        const int L = juce::jmin (U, 30);
        label.setBounds (section.getX(), section.getY(), section.getWidth(), L);
        juce::Rectangle<int> inner (section.getX() + 8, section.getY() + L, juce::jmax (0, section.getWidth() - 16), juce::jmax (0, U - L));
        const int V = inner.getHeight();
        // A quarter of what the knob leaves. With U at 481, V is 451: the knob gets 150, Q is 75
        // for the cuts, the feedback row gets 150, and the pan keeps the last 76, rounding
        // included.
        const int Q = (V - V / 3) / 4;

        knob.setBounds (inner.removeFromTop (V / 3));
        cuts.setBounds (inner.removeFromTop (juce::jmin (Q, inner.getHeight())));

        auto row = inner.removeFromTop (juce::jmin (2 * Q, inner.getHeight()));
        const int halfWidth = row.getWidth() / 2;

        if (auto* s = getSlider (feedbackIndex))
            s->setBounds (layoutSliderWithLabels (s, halfWidth, row));

        if (auto* s = getSlider (crossFeedIndex))
            s->setBounds (layoutSliderWithLabels (s, row.getWidth(), row));

        if (auto* s = getSlider (panIndex))
            layoutInLowerHalf (s, inner.getWidth(), inner);
    };

    auto leftSection = rest.removeFromLeft (juce::jmin (2 * fifth, rest.getWidth()));
    // The cross-feed indices are swapped on purpose of the signal path: processEffect scales the
    // left echo by the right cross-feedback value on its way into the right line. Each section
    // thus shows how much of its own echo goes to the other line.
    layoutLine (leftSection, leftLabel, leftDelayKnob, leftCutSlider, P::lFeedbackIndex, P::rCrossFeedbackIndex, P::lPanIndex);
    layoutLine (rest, rightLabel, rightDelayKnob, rightCutSlider, P::rFeedbackIndex, P::lCrossFeedbackIndex, P::rPanIndex);

    // The dividers, in the line colour.
    const int x = workArea.getX(), y = workArea.getY(), h = workArea.getHeight(), a = workArea.getWidth() / 5;
    const int b = liveWaveform.getY();
    // Without this, each resize would add another set of lines to the old ones.
    separators.clearQuick();
    using R = juce::Rectangle<int>;

    // Repeats the fifths used above, so a change to the column widths has to be made here too. The
    // outer verticals run the full height, the inner two stop at the waveform's top edge.
    for (auto line : { R (x, y, 1, h), R (x + 2 * a, y, 1, b - y), R (x + 4 * a, y, 1, b - y), R (x + 5 * a, y, 1, h),
                    R (x + 4 * a, y + (b - y) / 2, a, 1), R (x + 1, b, juce::jmax (0, 5 * a - 1), 1) })
        separators.add (line);

    minorSeparators.clearQuick();
}

} // namespace quorvelle
