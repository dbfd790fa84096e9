// Building and laying out the dynamics editors' meter strip.
#include "quorvelle_DynamicsEditorStrip.h"
#include "../framework/quorvelle_ParameterControls.h"

namespace quorvelle
{

// Builds the meters, scales and graph of an editor and divides one strip of width among them.
// build() must run before layout(), which uses the scales, the gain meter and the graph without
// checking them. In layout() the parts take their width from a shared remainder, first from the
// right and then from the left, and the graph gets what is left.
juce::Value parameterValue (juce::AudioProcessorValueTreeState& state, const char* identifier)
{
    return juce::Value (new ParameterValueSource (state, identifier));
}

void DynamicsEditorStrip::build (juce::Component& editor, int numInputs, int numOutputs,
                                 std::function<float (int)> inputLevel, std::function<float (int)> outputLevel,
                                 DynamicsProcessor& core, std::function<float()> sidechainLevel,
                                 const juce::Array<juce::Value>& graphValues,
                                 const juce::Array<CompressorGraph::ParameterInfo>& graphInfos)
{
    const juce::NormalisableRange<float> levels (-60.0f, 0.0f), gains (-30.0f, 0.0f);

    // The array owns the meter and the editor only shows it. Each meter keeps its own copy of the
    // level function and its channel number.
    for (int j = 0; j < numInputs; ++j)
        editor.addAndMakeVisible (inputMeters.add (new GainMeter ([inputLevel, j] { return inputLevel (j); }, levels, GainMeter::rising)));

    if (sidechainLevel != nullptr)
    {
        sidechainMeter = std::make_unique<GainMeter> (sidechainLevel, levels, GainMeter::rising);
        editor.addAndMakeVisible (*sidechainMeter);
    }

    // Holds a reference to the core, which must therefore outlive the strip.
    gainMeter = std::make_unique<GainMeter> ([&core] { return core.gainMeter.getLevel(); }, gains, GainMeter::hanging);
    editor.addAndMakeVisible (*gainMeter);

    for (int j = 0; j < numOutputs; ++j)
        editor.addAndMakeVisible (outputMeters.add (new GainMeter ([outputLevel, j] { return outputLevel (j); }, levels, GainMeter::rising)));

    // layout() finds the scales by this order: 0 input, 1 output, 2 gain.
    editor.addAndMakeVisible (gainMarks.add (new GainMarks (inputMeters.getLast())));
    editor.addAndMakeVisible (gainMarks.add (new GainMarks (outputMeters.getLast())));
    editor.addAndMakeVisible (gainMarks.add (new GainMarks (gainMeter.get())));

    graph = std::make_unique<CompressorGraph> (graphValues, graphInfos);
    graph->inputLevelMeasurer = &core.inputMeter;
    graph->outputLevelMeasurer = &core.outputMeter;
    graph->startLevelTimer (33);
    editor.addAndMakeVisible (*graph);
}

// With x0 = 400, m = 400 and stereo in and out, the right side takes 25 + 28 + 5 + 25 + 14 and the
// left 25 + 28. That leaves 250, and the graph lies at x = 455, 246 wide.
void DynamicsEditorStrip::layout (int x0, int t, int m, int c, bool scaleAfterInputs, bool showSidechain)
{
    const int mh = juce::jmax (0, c - 20);

    auto meterRight = [&] (juce::Component& meter)
    {
        // Taking at most what remains keeps m from going below 0, so in a narrow strip the later
        // parts shrink to nothing.
        const int s = juce::jmin (m, 14);
        meter.setBounds (x0 + 2 + m - s, t + 10, juce::jmax (0, s - 4), mh);
        m -= s;
    };

    auto marksRight = [&] (juce::Component& marks)
    {
        const int w = juce::jmin (m, 25);
        marks.setBounds (x0 + m - w, t, w, c);
        m -= w;
    };

    marksRight (*gainMarks[1]);

    // Runs backwards because the meters are placed from the right, which leaves channel 0
    // leftmost.
    for (int j = outputMeters.size(); --j >= 0;)
        meterRight (*outputMeters[j]);

    m -= juce::jmin (m, 5);
    marksRight (*gainMarks[2]);
    meterRight (*gainMeter);

    int x = x0;

    auto marksLeft = [&]
    {
        const int w = juce::jmin (m, 25);
        gainMarks[0]->setBounds (x, t, w, c);
        x += w;
        m -= w;
    };

    if (! scaleAfterInputs)
        marksLeft();

    for (auto* meter : inputMeters)
    {
        const int s = juce::jmin (m, 14);
        meter->setBounds (x + 2, t + 10, juce::jmax (0, s - 4), mh);
        x += s;
        m -= s;
    }

    if (sidechainMeter != nullptr)
    {
        if (showSidechain)
        {
            const int g = juce::jmin (m, 5);
            m -= g;
            const int s = juce::jmin (m, 14);
            sidechainMeter->setBounds (x + g + 2, t + 10, juce::jmax (0, s - 4), mh);
            x += g + s;
            m -= s;
        }
        else
        {
            // Empty bounds hide the meter and it takes no width, so the graph grows into its
            // place.
            sidechainMeter->setBounds ({});
        }
    }

    if (scaleAfterInputs)
        marksLeft();

    graph->setBounds (x + 2, t + 10, juce::jmax (0, m - 4), mh);
}

} // namespace quorvelle
