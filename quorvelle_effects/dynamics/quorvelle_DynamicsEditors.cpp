// Building and laying out the bus compressor's, limiter's and gate/expander's editors.
#include "quorvelle_DynamicsEditors.h"
#include "../editor/quorvelle_ParamButton.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"

namespace quorvelle
{

namespace
{
    /** The knobs of the sections, in order, in equal columns of the area from its left. */
    void layoutKnobs (QuorvelleAudioProcessorEditor& editor, std::initializer_list<int> sections, int column,
                      juce::Rectangle<int> area)
    {
        // The loop does not move the area itself; stepping from one column to the next is left to
        // layoutSliderWithLabels(). A section without controls is passed over and takes no column.
        for (int s : sections)
        {
            const auto controls = editor.getSectionComponents (s);

            if (controls.isEmpty())
                continue;

            auto* c = controls.getFirst();
            c->setBounds (editor.layoutSliderWithLabels (c, column, area));
        }
    }

    juce::Array<CompressorGraph::ParameterInfo> infosOf (QuorvelleAudioProcessor& p, std::initializer_list<const char*> ids)
    {
        juce::Array<CompressorGraph::ParameterInfo> infos;

        // A null identifier still adds an empty entry, because the graph tells its handles apart
        // by position: threshold, ratio, knee. Leaving it out would shift the later ones.
        for (auto* id : ids)
            infos.add (id != nullptr ? CompressorGraph::ParameterInfo::of (p.parameterState, id) : CompressorGraph::ParameterInfo());

        return infos;
    }

    /** A strip's level of channel j from a pair of measurers: the first for channel 0, the
        second for every later channel.
    */
    std::function<float (int)> levelsOf (const LevelMeasurer* pair)
    {
        // Only the pointer is captured, so the measurers must outlive the strip and there must be
        // two of them from that address on.
        return [pair] (int j) { return pair[juce::jmin (j, 1)].getLevel(); };
    }

    /** A graph value that no parameter moves. */
    juce::Value fixedValue (int v)
    {
        return juce::Value (juce::var (v));
    }

    /** Builds the strip of the processor's editor for its main bus and dynamics core, the
        graph's handles setting the parameters named by graphIds (null for none).
    */
    template <typename Processor>
    void buildStrip (DynamicsEditorStrip& strip, juce::Component& editor, Processor& p,
                     std::function<float (int)> inputLevel, std::function<float (int)> outputLevel,
                     std::function<float()> sidechainLevel, const juce::Array<juce::Value>& graphValues,
                     std::initializer_list<const char*> graphIds)
    {
        // A template because the core is reached as a member of the concrete processor, whereas
        // infosOf() manages with the base class.
        strip.build (editor, p.getMainBusNumInputChannels(), p.getMainBusNumOutputChannels(),
                     std::move (inputLevel), std::move (outputLevel), p.dynamics, std::move (sidechainLevel),
                     graphValues, infosOf (p, graphIds));
    }
}

//==============================================================================
BusCompressorAudioProcessorEditor::BusCompressorAudioProcessorEditor (BusCompressorAudioProcessor& p)
    : QuorvelleAudioProcessorEditor (p)
{
    titlebar = std::make_unique<QuorvelleAudioProcessorEditorTitlebar> (p);
    addAndMakeVisible (*titlebar);

    // A control's section number is its parameter's index, which is how resized() names the knobs.
    for (int i = 0; i < p.getParameters().size(); ++i)
        addParameterSlider (i);

    // The Values go in the graph's order: mode, threshold, ratio, knee, limit. Knee and limit stay
    // at 0 here, and the null identifier leaves the wheel and the modifier drag without effect.
    buildStrip (strip, *this, p, levelsOf (p.inputMeasurers), levelsOf (p.outputMeasurers), nullptr,
                { fixedValue (0), parameterValue (p.parameterState, "threshold"), parameterValue (p.parameterState, "ratio"),
                  fixedValue (0), fixedValue (0) },
                { "threshold", "ratio", nullptr });

    // Comes last because setSize() calls resized() at once, and that needs the strip already
    // built.
    setSize (1000, 206);
}

BusCompressorAudioProcessorEditor::~BusCompressorAudioProcessorEditor()
{
    // Tells the processor to forget this editor before it is gone; JUCE expects this call from an
    // editor's destructor.
    processor.editorBeingDeleted (this);
}

void BusCompressorAudioProcessorEditor::resized()
{
    QuorvelleAudioProcessorEditor::resized();
    const int w = getWidth(), t = titlebar != nullptr ? titlebar->getHeight() : 0;
    const int b = juce::jmax (0, getHeight() - t);
    // At 1000 wide the knobs on the left get 400 in four columns of 100, the single knob on the
    // right 200 and the strip the 400 between. The limits keep the three parts from exceeding the
    // width after rounding.
    const int l = juce::jmin (juce::roundToInt (0.4 * w), w);
    const int r = juce::jmin (juce::roundToInt (0.2 * w), w - l);

    strip.layout (l, t, w - l - r, b, false, false);
    layoutKnobs (*this, { 0, 1, 2, 3 }, l / 4, { 0, t, l, b });
    layoutKnobs (*this, { 4 }, r, { w - r, t, r, b });
}

//==============================================================================
LimiterAudioProcessorEditor::LimiterAudioProcessorEditor (LimiterAudioProcessor& p)
    : QuorvelleAudioProcessorEditor (p)
{
    titlebar = std::make_unique<QuorvelleAudioProcessorEditorTitlebar> (p);
    addAndMakeVisible (*titlebar);

    for (int i = 0; i < p.getParameters().size(); ++i)
    {
        // The soft knee gets a button under its own index, so resized() can place it among the
        // knobs like any other section.
        if (i == LimiterAudioProcessor::softKneeIndex)
            addControl (i, new ParamButton (TRANS("Softknee"), PluginLookAndFeelInstances::getInstance()->graphics->softKnee,
                                            true, p, i, 5.0f, true), false, false);
        else
            addParameterSlider (i);
    }

    // The ceiling plays the threshold's part, with the ratio fixed at 20 and the limit flag on.
    // Only the threshold handle has a parameter: the ratio handle is still drawn, but dragging it
    // changes nothing. The measurers come as one array, inputs at 0 and 1, outputs at 2 and 3.
    buildStrip (strip, *this, p, levelsOf (p.meters), levelsOf (p.meters + 2), nullptr,
                { fixedValue (0), parameterValue (p.parameterState, "ceiling"), fixedValue (20),
                  parameterValue (p.parameterState, "softknee"), fixedValue (1) },
                { "ceiling", nullptr, nullptr });

    setSize (900, 206);
}

LimiterAudioProcessorEditor::~LimiterAudioProcessorEditor()
{
    processor.editorBeingDeleted (this);
}

void LimiterAudioProcessorEditor::resized()
{
    QuorvelleAudioProcessorEditor::resized();
    const int w = getWidth(), t = titlebar != nullptr ? titlebar->getHeight() : 0;
    const int c = juce::jmax (0, getHeight() - t);
    // At 900 wide this rounds 299.97 to 300, so both sides and the strip are 300 each and every
    // control column is 100.
    const int s = juce::roundToInt (w * 0.3333);
    const int a = juce::jmin (s, w);
    const int b = juce::jmin (s, w - a);

    strip.layout (a, t, w - a - b, c, false, false);
    layoutKnobs (*this, { 0, 1, 2 }, a / 3, { 0, t, a, c });
    // The order of the list is the order on screen, so section 5 stands leftmost and 3 at the
    // right edge.
    layoutKnobs (*this, { 5, 4, 3 }, b / 3, { w - b, t, b, c });
}

//==============================================================================
GateExpanderAudioProcessorEditor::GateExpanderAudioProcessorEditor (GateExpanderAudioProcessor& p)
    : QuorvelleAudioProcessorEditor (p)
{
    titlebar = std::make_unique<QuorvelleAudioProcessorEditorTitlebar> (p);
    addAndMakeVisible (*titlebar);

    for (int i = 0; i < p.getParameters().size(); ++i)
        addParameterSlider (i);

    // Mode 1 instead of the 0 of the other editors. The knee has a parameter here, so the wheel
    // over the threshold handle, or a drag with a modifier key, changes it.
    buildStrip (strip, *this, p, levelsOf (p.meters), levelsOf (p.meters + 2), nullptr,
                { fixedValue (1), parameterValue (p.parameterState, "threshold"), parameterValue (p.parameterState, "ratio"),
                  parameterValue (p.parameterState, "knee"), fixedValue (0) },
                { "threshold", "ratio", "knee" });

    setSize (1000, 206);
}

GateExpanderAudioProcessorEditor::~GateExpanderAudioProcessorEditor()
{
    processor.editorBeingDeleted (this);
}

void GateExpanderAudioProcessorEditor::resized()
{
    QuorvelleAudioProcessorEditor::resized();
    const int w = getWidth(), t = titlebar != nullptr ? titlebar->getHeight() : 0;
    const int c = juce::jmax (0, getHeight() - t);
    // At 1000 wide the left takes 400 in five columns of 80, the right 200 in two of 100, and the
    // strip keeps 400.
    const int a = juce::jmin (juce::roundToInt (w * 0.4), w);
    const int b = juce::jmin (juce::roundToInt (w * 0.2), w - a);

    strip.layout (a, t, w - a - b, c, false, false);
    layoutKnobs (*this, { 0, 1, 2, 3, 4 }, a / 5, { 0, t, a, c });
    layoutKnobs (*this, { 5, 6 }, b / 2, { w - b, t, b, c });
}

//==============================================================================
DuckerAudioProcessorEditor::DuckerAudioProcessorEditor (DuckerAudioProcessor& p)
    : QuorvelleAudioProcessorEditor (p)
{
    titlebar = std::make_unique<QuorvelleAudioProcessorEditorTitlebar> (p);
    addAndMakeVisible (*titlebar);

    addControl (DuckerAudioProcessor::sidechainIndex,
                new ParamButton (TRANS("Sidechain"), PluginLookAndFeelInstances::getInstance()->graphics->sidechain, false, p,
                                 DuckerAudioProcessor::sidechainIndex, 1.0f, true), false, false);
    addParameterSlider (DuckerAudioProcessor::thresholdIndex);
    addParameterSlider (DuckerAudioProcessor::ratioIndex);

    // The meter's callback keeps a copy of this pointer, so it stays usable after the constructor
    // returns, for as long as the processor lives.
    auto* fx = &p;
    buildStrip (strip, *this, p, levelsOf (p.inputMeasurers), levelsOf (p.outputMeasurers),
                [fx] { return fx->sidechainMeasurer.getLevel(); },
                { fixedValue (0), parameterValue (p.parameterState, "threshold"), parameterValue (p.parameterState, "ratio"),
                  fixedValue (0), fixedValue (0) },
                { "threshold", "ratio", nullptr });

    // Bound before setSize(), because resized() reads this Value to decide whether the sidechain
    // meter is shown.
    sidechainParameterValue.referTo (parameterValue (p.parameterState, "sidechain"));
    sidechainParameterValue.addListener (this);
    setSize (666, 206);
}

DuckerAudioProcessorEditor::~DuckerAudioProcessorEditor()
{
    // The listener goes first, while the editor is still whole.
    sidechainParameterValue.removeListener (this);
    processor.editorBeingDeleted (this);
}

void DuckerAudioProcessorEditor::resized()
{
    QuorvelleAudioProcessorEditor::resized();
    const int w = getWidth(), t = titlebar != nullptr ? titlebar->getHeight() : 0;
    const int b = juce::jmax (0, getHeight() - t);
    const int c = juce::jmin (juce::roundToInt (0.5 * w), w);
    const int m0 = w - c;

    // The input scale goes after the meters here, and the sidechain meter takes up width only
    // while the parameter is on. At 666 wide the strip starts at 333 and is 333 wide.
    strip.layout (c, t, m0, b, true, (float) sidechainParameterValue.getValue() > 0.5f);

    // Three columns of a third of the strip's width from the left: the button centred
    // in the first at 70 x 46, the two knobs in the others.
    juce::Rectangle<int> area (0, t, c, b);
    // Taken from the strip's width, which matches the left half up to rounding: 333 / 3 gives 111.
    const int column = m0 / 3;

    if (auto* button = getSectionComponents (DuckerAudioProcessor::sidechainIndex).getFirst())
    {
        const int width = juce::jmin (column, area.getWidth());
        // In a column of 111 the button starts at x = 20, since (111 - 70) / 2 rounds down.
        button->setBounds (area.getX() + (width - 70) / 2, t + (b - 46) / 2, 70, 46);
        // Cuts the button's column off, so the knobs start at 111. Without a button nothing is cut
        // and they start at the left edge.
        area.removeFromLeft (width);
    }

    layoutKnobs (*this, { DuckerAudioProcessor::thresholdIndex, DuckerAudioProcessor::ratioIndex }, column, area);
}

} // namespace quorvelle
