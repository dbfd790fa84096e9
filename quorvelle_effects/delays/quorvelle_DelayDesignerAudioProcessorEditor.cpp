// Construction, layout and the timing-mode changes of the multi-tap delay's editor.
#include "quorvelle_DelayDesignerAudioProcessorEditor.h"
#include "../editor/quorvelle_ParamButton.h"
#include "../framework/quorvelle_ParameterControls.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"

namespace quorvelle
{

namespace
{
    using DD = DelayDesignerAudioProcessor;

    // The Value returned shares the parameter's source instead of copying its number: writing it
    // sets the parameter, and a change of the parameter reaches the Value's listeners. juce::Value
    // counts references to its source, so the new ParameterValueSource goes away with the last
    // Value that refers to it.
    juce::Value designerParameterValue (DD& p, int index)
    {
        return juce::Value (new ParameterValueSource (p.parameterState, p.getParameterIdentifier (index)));
    }

    constexpr int designerColumnWidth = 85;
    // Has to match the grid indices 0 to 10 that getTapGridStepSeconds knows; a further index
    // would come back as 1/4 and show up as a second "1 / 4".
    constexpr int designerGridFractions = 11;

    /** The n of the grid's 1/n: the bar (4/4 at 120 bpm) over its step. */
    int getDesignerGridDenominator (int gridIndex)
    {
        // The tempo and numerator chosen here cancel out as long as bar uses the same ones. The
        // bar is 4 x 0.5 = 2 s; an index whose step is 0.5 s gives 2 / 0.5 = 4, shown as "1 / 4".
        // Rounding removes the small float error of the division.
        juce::AudioPlayHead::CurrentPositionInfo position;
        position.bpm = 120.0;
        position.timeSigNumerator = position.timeSigDenominator = 4;
        const float bar = 4.0f * (59.999996f / 120.0f);
        return juce::roundToInt (bar / getTapGridStepSeconds (gridIndex, position));
    }
}

// The order is shared with the controls array in refreshTapControls: resized puts caption i above
// control i, so a name moved here without its control labels the wrong one.
const char* const DelayDesignerAudioProcessorEditor::tapControlNames[10] = {
    "Filter", "HP", "LP", "Resonance", "Pitch", "Transpose", "Flip", "Pan", "Spread", "Level"
};

DelayDesignerAudioProcessorEditor::DelayDesignerAudioProcessorEditor (DelayDesignerAudioProcessor& p)
    : QuorvelleAudioProcessorEditor (p), designer (p)
{
    auto* graphics = PluginLookAndFeelInstances::getInstance()->graphics.get();

    titlebar = std::make_unique<QuorvelleAudioProcessorEditorTitlebar> (p);
    addAndMakeVisible (*titlebar);

    tapEditor = std::make_unique<TapSelectorFrame> (this, p);
    addAndMakeVisible (*tapEditor);

    for (auto* name : tapControlNames)
    {
        auto* caption = tapControlCaptions.add (new juce::Label ({}, name));
        caption->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (caption);
    }

    swingKnob = addParameterSlider (DD::swingIndex);
    feedbackLevelKnob = addParameterSlider (DD::feedbackLevelIndex);
    wetKnob = addParameterSlider (DD::wetIndex);
    dryKnob = addParameterSlider (DD::dryIndex);

    // Not tied to the parameter like the feedback button: a click has to go through
    // changeTimingMode, which rewrites the taps' times along with "sync". The toggle state comes
    // back through syncValue in valueChanged.
    syncButton = std::make_unique<IconButton> ("Sync", graphics->quarterNote, false);
    addAndMakeVisible (*syncButton);
    syncButton->addListener (this);

    syncValue.referTo (designerParameterValue (p, DD::syncIndex));
    syncValue.addListener (this);
    // Adding a listener does not report the current value, so the first state of the button is set
    // by calling the handler directly. The grid box below is started the same way.
    valueChanged (syncValue);

    auto* feedback = new ParamButton ("Feedback", graphics->loopArrow, false, p, DD::feedbackEnableIndex, 1.0f, true);
    addControl (DD::feedbackEnableIndex, feedback, false, false);
    feedbackButton = feedback;

    gridBox = std::make_unique<juce::ComboBox> (juce::String());
    addAndMakeVisible (*gridBox);

    // Item i stands for grid value i, which comboBoxChanged and valueChanged rely on. The ids
    // start at 1 because a juce::ComboBox keeps id 0 for "nothing selected".
    for (int i = 0; i < designerGridFractions; ++i)
        gridBox->addItem ("1 / " + juce::String (getDesignerGridDenominator (i)), i + 1);

    gridBox->addListener (this);
    gridValue.referTo (designerParameterValue (p, DD::gridIndex));
    gridValue.addListener (this);
    valueChanged (gridValue);

    {
        juce::StringArray taps;

        for (int t = 1; t <= DD::numTaps; ++t)
            taps.add (juce::String ("Tap") + juce::String::formatted (" %d", t));

        auto [box, attachment] = createParameterComboBox (p, DD::feedbackTapParameterIndex, taps);
        // The plain pointer has to be taken before the box is moved into the section on the next
        // line, after which box is empty.
        feedbackTapBox = box.get();
        addControlToSection (DD::feedbackTapParameterIndex, std::move (box), std::move (attachment), true, false);

        if (auto* label = getLabelFor (feedbackTapBox))
            label->setJustificationType (juce::Justification::centred);
    }

    // Grid and swing mean something only while the taps follow the tempo.
    enableManager.addComponent (*gridBox, syncValue);
    enableManager.addComponent (*swingKnob, syncValue);

    // The knob's readout is a component of its own, so it is registered separately to be switched
    // together with the knob.
    if (auto* readout = getReadoutFor (swingKnob))
        enableManager.addComponent (*readout, syncValue);

    const juce::NormalisableRange<float> meterRange (-60.0f, 0.0f, 0.0f, 1.0f);
    const auto* levels = p.levelMeasurers;

    // Each meter polls its measurer through a pointer into the processor's array, so the processor
    // has to outlive the meters. c is captured by value, since the loop variable is gone by the
    // time the meter calls. Measurers 0 and 1 are the input, 2 and 3 the output.
    for (int c = 0; c < juce::jmin (2, p.getMainBusNumInputChannels()); ++c)
        addAndMakeVisible (inputMeters.add (new GainMeter ([levels, c] { return levels[c].getLevel(); }, meterRange, GainMeter::rising)));

    for (int c = 0; c < juce::jmin (2, p.getMainBusNumOutputChannels()); ++c)
        addAndMakeVisible (outputMeters.add (new GainMeter ([levels, c] { return levels[2 + c].getLevel(); }, meterRange, GainMeter::rising)));

    // The order counts: resized places marks[0] beside the input meters and marks[1] beside the
    // output meters.
    addAndMakeVisible (marks.add (new GainMarks (inputMeters.getLast())));
    addAndMakeVisible (marks.add (new GainMarks (outputMeters.getLast())));

    // Over the tap editor, which shows through it.
    liveWaveform = std::make_unique<LiveAudioThumbnail> (&p.liveAudioLock, 2, 44100);
    liveWaveform->setColour (PluginLookAndFeel::waveformColourId,
                             findColour (PluginLookAndFeel::waveformColourId).withMultipliedAlpha (0.25f));
    addAndMakeVisible (*liveWaveform);

    // Builds the first row for tap 0, as selectedTap is still void. setSize comes after all the
    // children exist, so that the resized call it causes can place every one of them.
    refreshTapControls();
    selectedTap.addListener (this);
    setSize (1000, 650);

    // The callback keeps a bare pointer into liveWaveform and is installed last, once the waveform
    // is complete. It must be taken out again before the waveform is deleted, which the destructor
    // does as its first step.
    auto* fifo = &liveWaveform->fifo;
    p.setLiveAudioCallback ([fifo] (const juce::AudioBuffer<float>& b)
    {
        fifo->writeOverwriting (b.getArrayOfReadPointers(), b.getNumSamples());
    });
}

DelayDesignerAudioProcessorEditor::~DelayDesignerAudioProcessorEditor()
{
    // Before anything goes: the audio thread stops writing into the waveform.
    designer.setLiveAudioCallback ({});

    selectedTap.removeListener (this);
    designer.editorBeingDeleted (this);

    liveWaveform.reset();
    tapEditor.reset();

    if (gridBox != nullptr)
        gridBox->removeListener (this);

    gridBox.reset();

    if (syncButton != nullptr)
        syncButton->removeListener (this);

    syncButton.reset();
    syncValue.removeListener (this);
    gridValue.removeListener (this);
    // The values let go of the parameter sources only after their listeners are removed: referTo
    // on a Value that still has listeners calls them, and valueChanged would run in the middle of
    // the teardown.
    syncValue.referTo (juce::Value());
    gridValue.referTo (juce::Value());

    tapControls.clear();
    tapControlCaptions.clear();
    marks.clear();
    outputMeters.clear();
    inputMeters.clear();
}

// selectedTap is public and can be set without setSelectedTap, so the range is enforced on reading
// too: 25 is read as tap 19 and -3 as tap 0.
int DelayDesignerAudioProcessorEditor::getSelectedTapIndex() const
{
    const auto v = selectedTap.getValue();
    return v.isVoid() ? 0 : juce::jlimit (0, DD::numTaps - 1, (int) v);
}

// Only stores the choice. juce::Value tells its listeners asynchronously, so the bottom row still
// shows the former tap when this returns and is rebuilt later by valueChanged.
void DelayDesignerAudioProcessorEditor::setSelectedTap (int tap)
{
    selectedTap = juce::jlimit (0, DD::numTaps - 1, tap);
}

void DelayDesignerAudioProcessorEditor::refreshTapControls()
{
    // Deletes the former tap's controls, so no pointer to one of them may be kept across a change
    // of tap. The new ones start without bounds, hence the resized call at the end.
    tapControls.clear();
    // The tap's first parameter index: tap 2 starts at 13 x 2 = 26, so its filter switch, field 3,
    // is parameter 29.
    const int b = DD::numTapParameters * getSelectedTapIndex();
    auto& power = PluginLookAndFeelInstances::getInstance()->graphics->power;

    auto button = [&] (int index) { return new ParamButton ({}, power, false, designer, index, 1.0f, true); };
    auto readout = [&] (int index) { return new ParamReadout (designer, index, juce::Justification::centred); };

    juce::Component* const controls[] = {
        button (b + DD::filterEnableField), readout (b + DD::lowCutField), readout (b + DD::highCutField),
        readout (b + DD::resonanceField), button (b + DD::transposeEnableField), readout (b + DD::transposeField),
        button (b + DD::flipField), readout (b + DD::panField), readout (b + DD::spreadField), readout (b + DD::levelField)
    };

    for (auto* c : controls)
        addAndMakeVisible (tapControls.add (c));

    const auto filterOn = designerParameterValue (designer, b + DD::filterEnableField);

    // Positions in the controls array above, not parameter fields: the two corners and the
    // resonance follow the filter switch, and position 5, the transposition, follows the pitch
    // switch.
    for (int i : { 1, 2, 3 })
        enableManager.addComponent (*tapControls[i], filterOn);

    enableManager.addComponent (*tapControls[5], designerParameterValue (designer, b + DD::transposeEnableField));
    resized();
}

void DelayDesignerAudioProcessorEditor::resized()
{
    QuorvelleAudioProcessorEditor::resized();

    const int W = getWidth();
    const int u = titlebar != nullptr ? titlebar->getHeight() : 0;
    const int T = juce::jmax (0, getHeight() - u);
    const int M = juce::jmax (0, T - 20);

    // Output meters and their marks from the right.
    int r = W - juce::jmin (W, 5);

    for (int i = outputMeters.size(); --i >= 0;)
    {
        const int v = juce::jmin (r, 14);
        outputMeters[i]->setBounds (r - v + 2, u + 10, juce::jmax (0, v - 4), M);
        r -= v;
    }

    {
        const int v = juce::jmin (r, 25);
        r -= v;

        if (marks.size() > 1)
            marks[1]->setBounds (r, u, v, T);
    }

    r -= juce::jmin (r, 5);

    // Input meters and their marks from the left.
    int x = juce::jmin (r, 5);
    r -= x;

    for (auto* m : inputMeters)
    {
        const int a = juce::jmin (r, 14);
        m->setBounds (x + 2, u + 10, juce::jmax (0, a - 4), M);
        r -= a;
        x += a;
    }

    if (! marks.isEmpty())
        marks[0]->setBounds (x, u, juce::jmin (r, 25), T);

    // The gap may go negative on purpose in a narrow window: with r = 10 it is -15, so C becomes x
    // + 10 and A becomes 0, never less. At full width r = 904 gives a gap of 5, C = 63 and A =
    // 874.
    const int g = juce::jmin (r - 25, 5);
    const int C = x + 25 + g, A = r - 25 - g;
    centreArea = { C, u, A, T };

    // The selected tap's controls and their captions along the bottom.
    const int T1 = T - juce::jmin (T, 5);
    const int h1 = juce::jmin (T1, 20);
    const int controlsY = u + T1 - h1;
    const int T2 = T1 - h1;
    const int h2 = juce::jmin (T2, 20);
    const int captionsY = controlsY - h2;
    // Whole pixels only: 874 / 10 gives cells of 87, and the 4 pixels left over stay empty at the
    // right end.
    const int l = A / 10;

    for (int i = 0; i < 10; ++i)
    {
        const int cx = C + i * l;
        const int w = i == 9 ? juce::jmax (0, juce::jmin (l, C + A - cx)) : l;

        if (i < tapControls.size())
            tapControls[i]->setBounds (cx, controlsY, w, h1);

        if (i < tapControlCaptions.size())
            tapControlCaptions[i]->setBounds (cx, captionsY, w, h2);
    }

    // Given enough height, the bottom rows take 5 + 20 + 20 + 5 = 50 pixels, which is where the
    // horizontal section line is drawn further down; the two have to change together.
    const int Tc = (T2 - h2) - juce::jmin (T2 - h2, 5);
    // Five rows, because the right column holds five things: the feedback button, the tap box and
    // three knobs. The left column uses the same row height and leaves its last two rows empty.
    const int F = Tc / 5;
    const int G = juce::jmin (F, Tc);

    auto placeTopButton = [&] (juce::Component* button, int columnX, int columnW)
    {
        const int bw = juce::jmin (columnW, 70), bh = juce::jmin (Tc, 46);
        button->setBounds (columnX + (columnW - bw) / 2, u + (G - bh) / 2, bw, bh);
    };

    auto placeBox = [&] (juce::Component* box, juce::Rectangle<int>& area)
    {
        const auto square = layoutSliderInRow (box, F, area);
        const int bh = juce::jmin (square.getHeight(), 20);
        box->setBounds (square.getX() + 4, square.getY() + (square.getHeight() - bh) / 2, juce::jmax (0, square.getWidth() - 8), bh);
    };

    auto placeKnob = [&] (juce::Component* knob, juce::Rectangle<int>& area)
    {
        // A missing knob still uses up its row, so the knobs below it keep their places.
        if (knob != nullptr)
            knob->setBounds (layoutSliderInRow (knob, F, area));
        else
            area.removeFromTop (juce::jmin (F, area.getHeight()));
    };

    // Timing column.
    const int E = juce::jmin (A, designerColumnWidth);

    if (syncButton != nullptr)
        placeTopButton (syncButton.get(), C, E);

    {
        juce::Rectangle<int> column (C, u + G, E, juce::jmax (0, Tc - G));

        if (gridBox != nullptr)
            placeBox (gridBox.get(), column);

        placeKnob (swingKnob, column);
    }

    // Feedback and mix column.
    const int L = juce::jmin (A - E, designerColumnWidth);
    const int rightX = C + A - L;

    if (feedbackButton != nullptr)
        placeTopButton (feedbackButton, rightX, L);

    {
        juce::Rectangle<int> column (rightX, u + G, L, juce::jmax (0, Tc - G));

        if (feedbackTapBox != nullptr)
            placeBox (feedbackTapBox, column);

        placeKnob (feedbackLevelKnob, column);
        placeKnob (dryKnob, column);
        placeKnob (wetKnob, column);
    }

    // An 8 pixel margin on each side: 874 - 85 - 85 - 16 = 688 wide. The tap editor and the
    // waveform must share these exact bounds to stay aligned over each other.
    const juce::Rectangle<int> tapArea (C + E + 8, u + 8, juce::jmax (0, A - E - L - 16), juce::jmax (0, Tc - 16));

    if (tapEditor != nullptr)
        tapEditor->setBounds (tapArea);

    if (liveWaveform != nullptr)
        liveWaveform->setBounds (tapArea);

    // The section lines, and the lines between the groups of the bottom row.
    using R = juce::Rectangle<int>;
    // resized runs many times; without clearing, the lines of earlier sizes would pile up and be
    // drawn too.
    separators.clearQuick();

    for (auto line : { R (C, u, 1, T), R (C + designerColumnWidth, u, 1, juce::jmax (0, T - 50)), R (C + A, u, 1, T),
                       R (C + A - designerColumnWidth, u, 1, juce::jmax (0, T - 50)), R (C, u + T - 50, A, 1) })
        separators.add (line);

    minorSeparators.clearQuick();

    // The cells form the groups 0 to 3 (filter), 4 and 5 (pitch), 6 to 8 (flip, pan, spread) and 9
    // (level); each line stands at the first cell of the next group.
    for (int k : { 4, 6, 9 })
        minorSeparators.add (R (C + k * l, u + T - 50, 1, 50));
}

// Tells the values apart by their source, since the Value handed in need not be the member object
// itself. The button and the box are updated without notification: otherwise a change from the
// host would come back through comboBoxChanged and rewrite every tap's delay.
void DelayDesignerAudioProcessorEditor::valueChanged (juce::Value& v)
{
    if (v.refersToSameSourceAs (selectedTap))
    {
        refreshTapControls();
    }
    else if (v.refersToSameSourceAs (syncValue))
    {
        if (syncButton != nullptr)
            syncButton->setToggleState ((bool) syncValue.getValue(), juce::dontSendNotification);
    }
    else if (v.refersToSameSourceAs (gridValue))
    {
        if (gridBox != nullptr)
        {
            const int index = (int) gridValue.getValue();

            // A value with no matching item empties the box rather than showing a wrong fraction.
            if (juce::isPositiveAndBelow (index, gridBox->getNumItems()))
                gridBox->setSelectedItemIndex (index, juce::dontSendNotification);
            else
                gridBox->setSelectedId (0, juce::dontSendNotification);
        }
    }
}

void DelayDesignerAudioProcessorEditor::changeTimingMode (int index, float value)
{
    juce::AudioPlayHead::CurrentPositionInfo position;

    {
        // The lock is held just for the copy, so the host notifications further down happen
        // outside it. Reading and writing back with one position also keeps a tempo change in
        // between from moving the taps.
        const juce::ScopedLock sl (designer.positionLock);
        position = designer.lastPositionInfo;
    }

    float seconds[DD::numTaps];

    // All times are read before the parameter changes, because getTapDelaySeconds goes by the
    // current "sync" and "grid"; afterwards the old times could no longer be worked out. Writing
    // back in the new mode may round: with steps of 0.5 s and no swing, a tap at 1.1 s lands on
    // the step at 1 s.
    for (int t = 0; t < DD::numTaps; ++t)
        seconds[t] = getTapDelaySeconds (t, designer, position);

    designerParameterValue (designer, index).setValue (value);

    for (int t = 0; t < DD::numTaps; ++t)
        setTapDelaySeconds (t, designer, position, seconds[t]);
}

void DelayDesignerAudioProcessorEditor::buttonClicked (juce::Button* b)
{
    // The new state is the opposite of the parameter, not of the button's own toggle state, so the
    // two cannot drift apart.
    if (b == syncButton.get())
        changeTimingMode (DD::syncIndex, (bool) syncValue.getValue() ? 0.0f : 1.0f);
}

void DelayDesignerAudioProcessorEditor::comboBoxChanged (juce::ComboBox* box)
{
    // The index is -1 while nothing is selected, which is how valueChanged leaves the box for an
    // unlisted grid value; that must not be written as a parameter.
    if (box == gridBox.get() && gridBox->getSelectedItemIndex() >= 0)
        changeTimingMode (DD::gridIndex, (float) gridBox->getSelectedItemIndex());
}

} // namespace quorvelle
