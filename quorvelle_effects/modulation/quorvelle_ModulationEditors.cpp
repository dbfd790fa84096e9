// Construction, layout and the crusher graph of the modulation and crusher editors.
#include "quorvelle_ModulationEditors.h"
#include "../framework/quorvelle_ParameterControls.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"

namespace quorvelle
{

namespace
{
    /** The work area below the title bar, with the meters' top and height. */
    struct WorkArea
    {
        juce::Rectangle<int> area;
        int meterTop, meterHeight;
    };

    // Coordinates are the editor's own, with 10 pixels kept free above and below the meters. A
    // title bar of 26 pixels in a height of 206 gives an area 180 high and meters from 36, 160
    // high. The sizes are held at 0 or more for windows smaller than that.
    WorkArea getWorkArea (QuorvelleAudioProcessorEditor& e)
    {
        const int t = e.titlebar != nullptr ? e.titlebar->getHeight() : 0;
        const int h = juce::jmax (0, e.getHeight() - t);
        return { { 0, t, e.getWidth(), h }, t + 10, juce::jmax (0, h - 20) };
    }

    // Several buttons share one parameter index, each standing for a value of its own, which makes
    // them a choice. The returned pointer lets the caller place the button in resized().
    ParamButton* addChoiceButton (QuorvelleAudioProcessorEditor& e, QuorvelleAudioProcessor& p, int index,
                                  const juce::String& name, const juce::Path& icon, float value)
    {
        auto* b = new ParamButton (name, icon, true, p, index, value, false);
        e.addControl (index, b, false, false);
        return b;
    }

    const PluginGraphics& graphics()    { return *PluginLookAndFeelInstances::getInstance()->graphics; }
}

//==============================================================================
ChorusAudioProcessorEditor::ChorusAudioProcessorEditor (ChorusAudioProcessor& p)
    : QuorvelleAudioProcessorEditor (p),
      meters (*this, p.levelMeasurers, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels(), 2)
{
    titlebar = std::make_unique<QuorvelleAudioProcessorEditorTitlebar> (p);
    addAndMakeVisible (*titlebar);

    // Stopping at shapeIndex relies on Shape being the last parameter; it gets buttons in place of
    // a knob.
    for (int i = 0; i < ChorusAudioProcessor::shapeIndex; ++i)
        knobs.add (addParameterSlider (i));

    shapeButtons.add (addChoiceButton (*this, p, ChorusAudioProcessor::shapeIndex, "Sine", graphics().sineWave, 0.0f));
    shapeButtons.add (addChoiceButton (*this, p, ChorusAudioProcessor::shapeIndex, "Triangle", graphics().triangleWave, 1.0f));

    // setSize calls resized() straight away, so it comes after the title bar, knobs and buttons
    // that the layout uses.
    setSize (650, 206);
}

void ChorusAudioProcessorEditor::resized()
{
    QuorvelleAudioProcessorEditor::resized();
    auto w = getWorkArea (*this);
    meters.layout (w.area, w.meterTop, w.meterHeight, 5, 5, 0);

    // Four columns go to the knobs and the fifth is left over for the shape buttons.
    const int column = w.area.getWidth() / 5;

    for (auto* k : knobs)
        k->setBounds (layoutSliderWithLabels (k, column, w.area));

    const auto& a = w.area;
    // The buttons are centred in what the knobs have left of the area, one in each half of its
    // height. With a height of 180, half is 90 and they start 22 and 112 pixels down.
    const int x = a.getX() + (a.getWidth() - 70) / 2;
    const int half = a.getHeight() / 2;

    for (int i = 0; i < shapeButtons.size(); ++i)
        shapeButtons[i]->setBounds (x, a.getY() + i * half + (half - 46) / 2, 70, 46);
}

//==============================================================================
FlangerAudioProcessorEditor::FlangerAudioProcessorEditor (FlangerAudioProcessor& p)
    : QuorvelleAudioProcessorEditor (p),
      meters (*this, p.levelMeasurers, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels(), 2)
{
    titlebar = std::make_unique<QuorvelleAudioProcessorEditorTitlebar> (p);
    addAndMakeVisible (*titlebar);

    for (int i = 0; i < FlangerAudioProcessor::numParameters; ++i)
        knobs.add (addParameterSlider (i));

    setSize (700, 206);
}

void FlangerAudioProcessorEditor::resized()
{
    QuorvelleAudioProcessorEditor::resized();
    auto w = getWorkArea (*this);
    meters.layout (w.area, w.meterTop, w.meterHeight, 5, 5, 0);

    // The 60 pixels are the two gaps of 30 between the knob groups. An area 660 wide leaves six
    // columns of 100.
    const int column = (w.area.getWidth() - 60) / 6;

    for (int i = 0; i < knobs.size(); ++i)
    {
        // The gaps fall before Delay and before Mix, as the knobs stand in parameter order.
        if (i == 1 || i == 4)
            w.area.removeFromLeft (juce::jmin (30, w.area.getWidth()));

        knobs[i]->setBounds (layoutSliderWithLabels (knobs[i], column, w.area));
    }
}

//==============================================================================
BitCrusherAudioProcessorEditor::BitCrusherGraph::BitCrusherGraph (BitCrusherAudioProcessor& p)
    : processor (p)
{
    for (int i = 0; i < BitCrusherAudioProcessor::numParameters; ++i)
    {
        // juce::Value shares its source by reference count, so the new source lives on in
        // values[i] after the temporary Value is gone.
        values[i].referTo (juce::Value (new ParameterValueSource (p.parameterState, p.getParameterIdentifier (i))));
        values[i].addListener (this);
    }
}

BitCrusherAudioProcessorEditor::BitCrusherGraph::~BitCrusherGraph()
{
    for (auto& v : values)
        v.removeListener (this);
}

// Emptying the wave marks it as out of date, and the next paint fills it again. Parameter changes
// that arrive in quick succession share one pending update, so the crusher is not run for each of
// them.
void BitCrusherAudioProcessorEditor::BitCrusherGraph::handleAsyncUpdate()
{
    wave.setSize (1, 0);
    repaint();
}

void BitCrusherAudioProcessorEditor::BitCrusherGraph::computeWave()
{
    const int n = getWidth();

    // A wave that has samples counts as current, which spares repaints for other reasons the
    // computation.
    if (n <= 0 || wave.getNumSamples() > 0)
        return;

    wave.setSize (1, n);

    for (int i = 0; i < n; ++i)
        wave.setSample (0, i, std::sin (juce::MathConstants<float>::twoPi * (float) i / (float) n));

    // A state of the graph's own, its ramps standing at the current values.
    BitCrusherState state;
    state.updateParameters (processor);

    // This has to follow updateParameters, which supplies the values the ramps settle on. A ramp
    // of 10 ms at 44100 Hz lasts 441 samples, more than the graph's width in the 1000-pixel
    // editor, so the curve would otherwise show settings still in transit.
    for (auto* r : { &state.drive, &state.resolution, &state.downsample, &state.clipLevel })
        r->reset (44100.0, 0.01);

    juce::MidiBuffer midi;
    // The context refers to wave itself, so the crusher overwrites the sine in place.
    EffectProcessContext c { wave, midi, 1, 1, 1, n };
    state.process (c);
}

void BitCrusherAudioProcessorEditor::BitCrusherGraph::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // Three pixels stay free at the top and bottom to leave room for the thick stroke at full
    // level. With a height of 160 the span is 154: a sample of 1 lands at 3, 0 at 80 and -1 at
    // 157. The guide lines use the same scale and mark 0, 0.5 and -0.5.
    const float span = (float) (h - 6);

    g.setColour (findColour (PluginLookAndFeel::panelOutlineColourId));
    g.fillRect (0, (int) (span * 0.5f + 3.0f), w, 1);
    g.setColour (findColour (PluginLookAndFeel::panelFillColourId));
    g.fillRect (0, (int) (span * 0.25f + 3.0f), w, 1);
    g.fillRect (0, (int) (span * 0.75f + 3.0f), w, 1);

    computeWave();

    if (wave.getNumSamples() == 0)
        return;

    juce::Path p;

    for (int i = 0; i < wave.getNumSamples(); ++i)
    {
        const float y = span * (1.0f - wave.getSample (0, i)) / 2.0f + 3.0f;

        if (i == 0)
            p.startNewSubPath (0.0f, y);
        else
            p.lineTo ((float) i, y);
    }

    g.setColour (findColour (PluginLookAndFeel::accentColourId));
    g.strokePath (p, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

//==============================================================================
BitCrusherAudioProcessorEditor::BitCrusherAudioProcessorEditor (BitCrusherAudioProcessor& p)
    : QuorvelleAudioProcessorEditor (p),
      meters (*this, p.levelMeasurers, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels(), 2)
{
    titlebar = std::make_unique<QuorvelleAudioProcessorEditorTitlebar> (p);
    addAndMakeVisible (*titlebar);

    // The loop ends before clipIndex because the clip level becomes a horizontal slider with its
    // own place on the right.
    for (int i = 0; i < BitCrusherAudioProcessor::clipIndex; ++i)
        knobs.add (addParameterSlider (i));

    clipSlider = addParameterSlider (BitCrusherAudioProcessor::clipIndex);

    if (clipSlider != nullptr)
    {
        clipSlider->setSliderStyle (juce::Slider::LinearHorizontal);

        if (auto* label = getLabelFor (clipSlider))
            label->setJustificationType (juce::Justification::centredLeft);

        if (auto* readout = getReadoutFor (clipSlider))
            readout->setJustificationType (juce::Justification::centredRight);
    }

    const int mode = BitCrusherAudioProcessor::clipModeIndex;
    modeButtons.add (addChoiceButton (*this, p, mode, "Clip", graphics().clipWave, 0.0f));
    modeButtons.add (addChoiceButton (*this, p, mode, "Fold", graphics().foldWave, 1.0f));
    modeButtons.add (addChoiceButton (*this, p, mode, "Wrap", graphics().wrapWave, 2.0f));

    // The graph has to exist before setSize, since resized() uses it without a null check.
    graph = std::make_unique<BitCrusherGraph> (p);
    addAndMakeVisible (*graph);

    setSize (1000, 206);
}

// Drops the graph, and with it its parameter listeners, before the other members and the base
// editor are torn down.
BitCrusherAudioProcessorEditor::~BitCrusherAudioProcessorEditor()
{
    graph.reset();
}

void BitCrusherAudioProcessorEditor::resized()
{
    QuorvelleAudioProcessorEditor::resized();
    auto w = getWorkArea (*this);

    // A width of 1000 gives 333 pixels each to left and right and 334 to the middle. The knob
    // column is a third of the middle, 111, so three knobs fill the left part.
    const int third = (int) std::nearbyint ((float) getWidth() * 0.3333f);
    auto left = w.area.removeFromLeft (juce::jmin (third, w.area.getWidth()));
    auto right = w.area.removeFromRight (juce::jmin (third, w.area.getWidth()));
    auto middle = w.area;
    const int column = middle.getWidth() / 3;

    meters.layout (middle, w.meterTop, w.meterHeight, 0, 0, 0);
    graph->setBounds (middle.getX() + 2, w.meterTop, juce::jmax (0, middle.getWidth() - 4), w.meterHeight);

    for (auto* k : knobs)
        k->setBounds (layoutSliderWithLabels (k, column, left));

    // The upper half holds the clip level: names in its first quarter, slider in the second. With
    // a height of 180 the slider starts 48 pixels down and is 39 high, and the label and readout
    // share a row starting at 23.
    const int half = right.getHeight() / 2, quarter = half / 2;

    if (clipSlider != nullptr)
    {
        const juce::Rectangle<int> slider (right.getX() + 3, right.getY() + quarter + 3,
                                           juce::jmax (0, right.getWidth() - 6), juce::jmax (0, quarter - 6));
        clipSlider->setBounds (slider);
        const int halfWidth = slider.getWidth() / 2;

        if (auto* label = getLabelFor (clipSlider))
            label->setBounds (slider.getX() + 5, slider.getY() - 25, halfWidth - 5, 20);

        if (auto* readout = getReadoutFor (clipSlider))
            readout->setBounds (slider.getX() + halfWidth, slider.getY() - 25, halfWidth - 5, 20);
    }

    auto lower = right.withTrimmedTop (half);
    const int cell = right.getWidth() / 3;

    for (auto* b : modeButtons)
    {
        // Each mode button is centred in a third of the lower half; at a width of 333 the cells
        // are 111 wide around buttons of 46.
        auto c = lower.removeFromLeft (juce::jmin (cell, lower.getWidth()));
        b->setBounds (c.withSizeKeepingCentre (46, 46));
    }
}

} // namespace quorvelle
