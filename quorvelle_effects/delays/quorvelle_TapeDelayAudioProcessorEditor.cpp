// Construction and layout of the tape delay's editor.
#include "quorvelle_TapeDelayAudioProcessorEditor.h"
#include "../editor/quorvelle_ParamButton.h"
#include "../framework/quorvelle_ParameterControls.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"

namespace quorvelle
{

namespace
{
    using T = TapeDelayAudioProcessor;
}

// The controls are made first and the size is set after them, because setSize() leads to
// resized(), which uses syncButton without a null test. The live audio callback comes last, when
// the waveform it writes to is in place.
TapeDelayAudioProcessorEditor::TapeDelayAudioProcessorEditor (TapeDelayAudioProcessor& p)
    : QuorvelleAudioProcessorEditor (p),
      delay (p),
      delayKnob (p, T::delayNoteIndex, T::delayNoteOffsetIndex, T::delayMsIndex, -1, [&p] { return p.getLastPosition(); }),
      cutSlider (p, T::lowCutIndex, T::highCutIndex),
      meters (*this, p.levelMeasurers, p.getMainBusNumInputChannels(), p.getMainBusNumOutputChannels(), 2),
      liveWaveform (&p.liveAudioLock, 2, 44100),
      delayLabel ({}, "Delay"), wowLabel ({}, "Wow"), flutterLabel ({}, "Flutter"), outputLabel ({}, "Output"), mixLabel ({}, "Mix")
{
    titlebar = std::make_unique<QuorvelleAudioProcessorEditorTitlebar> (p);
    addAndMakeVisible (*titlebar);

    for (int i = 0; i < T::numParameters; ++i)
    {
        // These five get no slider of their own: delayKnob is bound to the note, its offset and
        // the milliseconds, and cutSlider to both cuts.
        if (i == T::delayNoteIndex || i == T::delayNoteOffsetIndex || i == T::delayMsIndex
             || i == T::lowCutIndex || i == T::highCutIndex)
            continue;

        if (i == T::delaySyncIndex)
        {
            syncButton = new ParamButton (TRANS("Tempo Sync"), PluginLookAndFeelInstances::getInstance()->graphics->quarterNote,
                                          false, p, i, 1.0f, true);
            addControl (i, syncButton, false, false);
            continue;
        }

        auto* s = addParameterSlider (i);

        if (s == nullptr)
            continue;

        if (auto* label = getLabelFor (s))
        {
            // The column headings already say Wow or Flutter, so the labels under them need only
            // tell the two knobs apart.
            if (i == T::wowFreqIndex || i == T::flutterFreqIndex)
                label->setText ("Frequency", juce::dontSendNotification);
            else if (i == T::wowIntIndex || i == T::flutterIntIndex)
                label->setText ("Intensity", juce::dontSendNotification);
        }
    }

    addAndMakeVisible (liveWaveform);
    addAndMakeVisible (delayKnob);
    addAndMakeVisible (cutSlider);

    for (auto* l : { &delayLabel, &wowLabel, &flutterLabel, &outputLabel, &mixLabel })
    {
        l->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (l);
    }

    setSize (600, 600);

    // The callback holds a bare pointer to this editor, so it must not outlive it; the destructor
    // clears it.
    delay.setLiveAudioCallback ([this] (const juce::AudioBuffer<float>& b)
    {
        liveWaveform.fifo.writeOverwriting (b.getArrayOfReadPointers(), b.getNumSamples());
    });
}

TapeDelayAudioProcessorEditor::~TapeDelayAudioProcessorEditor()
{
    // Before anything goes: the audio thread stops writing into the waveform.
    delay.setLiveAudioCallback ({});
}

// Gives the first component of the parameter's section if that is a slider. It is null for an
// empty section or another kind of control, so callers test the result.
juce::Slider* TapeDelayAudioProcessorEditor::getSlider (int index)
{
    const auto controls = getSectionComponents (index);
    return controls.isEmpty() ? nullptr : dynamic_cast<juce::Slider*> (controls.getFirst());
}

// Works inwards from the edges: meters, the waveform along the bottom, two columns from the right,
// then the delay section in what is left. The jmin and jmax calls keep sizes from going negative
// in a very small window.
void TapeDelayAudioProcessorEditor::resized()
{
    QuorvelleAudioProcessorEditor::resized();

    const int W = getWidth(), H = getHeight();
    const int top = titlebar != nullptr ? titlebar->getHeight() : 0;
    const int h = juce::jmax (0, H - top);

    // Meters: 5 pixels free at the right edge, none at the left, then 5 pixels before the
    // content.
    juce::Rectangle<int> area (0, top, W - juce::jmin (W, 5), h);
    meters.layout (area, top + 10, juce::jmax (0, h - 20), 0, 0, 0);
    area.removeFromLeft (juce::jmin (area.getWidth(), 5));
    contentArea = area;

    const int L = contentArea.getX(), C = contentArea.getWidth();
    const int s = juce::jmin (h, 100);
    liveWaveform.setBounds (L, top + h - s, C, s);
    const int I = h - s;

    // The delay section gets the pixels lost in rounding: C = 583 gives q1 = q2 = 145 and d = 293.
    const int q1 = juce::jmin (C / 4, C), x1 = L + C - q1;
    const int q2 = juce::jmin (C / 4, C - q1), x2 = x1 - q2;
    const int d = C - q1 - q2;
    // The upper half takes the odd pixel: I = 461 gives B = 230 and A = 231.
    const int B = juce::jmin (I / 2, I), A = I - B;
    const int a = juce::jmin (A, 30), b = juce::jmin (B, 30);

    // Callers leave 8 pixels above and below the rows, hence the 16 taken from their height. Both
    // knobs are given the same half height.
    auto layoutColumn = [this] (SectionLabel& label, juce::Rectangle<int> heading, juce::Rectangle<int> rows, int first, int second)
    {
        label.setBounds (heading);
        const int half = rows.getHeight() / 2;

        for (int index : { first, second })
            if (auto* knob = getSlider (index))
                knob->setBounds (layoutSliderInRow (knob, half, rows));
    };

    layoutColumn (outputLabel, { x1, top, q1, a }, { x1, top + a + 8, juce::jmax (q1, 0), juce::jmax (A - a - 16, 0) },
                  T::delayTrimIndex, T::noiseIndex);
    layoutColumn (mixLabel, { x1, top + A, q1, b }, { x1, top + A + b + 8, juce::jmax (q1, 0), juce::jmax (B - b - 16, 0) },
                  T::wetIndex, T::dryIndex);
    layoutColumn (wowLabel, { x2, top, q2, a }, { x2, top + a + 8, juce::jmax (q2, 0), juce::jmax (A - a - 16, 0) },
                  T::wowFreqIndex, T::wowIntIndex);
    layoutColumn (flutterLabel, { x2, top + A, q2, b }, { x2, top + A + b + 8, juce::jmax (q2, 0), juce::jmax (B - b - 16, 0) },
                  T::flutterFreqIndex, T::flutterIntIndex);

    // The delay section: input and feedback in a row, then the delay knob, the sync
    // button and the cut slider.
    const int e = juce::jmin (I, 30);
    delayLabel.setBounds (L, top, d, e);
    const int y0 = top + e + 8, Y = juce::jmax (I - e - 16, 0), dw = juce::jmax (d, 0);
    // The same height as a knob in the upper columns, so the rows match: A = 230 and a = 30 give
    // (230 - 30 - 16) / 2 = 92.
    const int r = juce::jmin (Y, juce::jmax (A - a - 16, 0) / 2);
    juce::Rectangle<int> row (L, y0, dw, r);

    if (auto* knob = getSlider (T::inputIndex))
        knob->setBounds (layoutSliderWithLabels (knob, dw / 2, row));

    if (auto* knob = getSlider (T::feedbackIndex))
        knob->setBounds (layoutSliderWithLabels (knob, row.getWidth(), row));

    // What remains below the row is shared from the bottom up: a fifth for the cuts, a fifth for
    // the button's strip, the rest for the delay knob. Y = 414 and r = 92 give R = 322, strips of
    // 64 and a knob height of 194.
    const int R = Y - r, f = R / 5;
    cutSlider.setBounds (L, y0 + Y - f, dw, f);
    const int f2 = juce::jmin (f, R - f);
    syncButton->setBounds (juce::Rectangle<int> (L, y0 + Y - f - f2, dw, f2)
                               .withSizeKeepingCentre (juce::jmin (dw, 70), juce::jmin (f2, 46)));
    delayKnob.setBounds (L, y0 + r, dw, juce::jmax (0, R - f - f2));

    // The dividers, in the faint line colour.
    const int q = C / 4, t = liveWaveform.getY();
    // The list is refilled on every resize; without clearing it, the lines of earlier sizes would
    // stay.
    minorSeparators.clearQuick();
    using Rect = juce::Rectangle<int>;

    // The upright lines step by whole quarters from the left edge, and the inner two stop at the
    // waveform. The level ones halve the two right columns and run along the waveform's top.
    for (auto line : { Rect (L, top, 1, h), Rect (L + 2 * q, top, 1, t - top), Rect (L + 3 * q, top, 1, t - top), Rect (L + 4 * q, top, 1, h),
                    Rect (L + 2 * q, top + (t - top) / 2, 2 * q, 1), Rect (L + 1, t, juce::jmax (0, 4 * q - 1), 1) })
        minorSeparators.add (line);

    // Cleared after the base class's resized() has run, so the list is empty when this layout
    // ends.
    separators.clearQuick();
}

} // namespace quorvelle
