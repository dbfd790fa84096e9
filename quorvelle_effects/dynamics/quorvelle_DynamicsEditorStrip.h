// The middle strip of the dynamics editors: input, output and gain meters with their scales
// around the transfer graph.
#pragma once

#include "../editor/quorvelle_GainMeter.h"
#include "quorvelle_CompressorGraph.h"

namespace quorvelle
{

/** Owns the meters, scales and graph of a dynamics editor and lays them out in a strip:
    from the right the output scale, the output meters, a gap, the gain scale and meter;
    from the left the input scale and meters (or meters, an optional sidechain meter and then
    the scale); the graph takes the rest.
*/
struct DynamicsEditorStrip
{
    /** Makes the meters visible children of the editor: one per input and output channel
        (levels in dB from the functions), the gain meter from the core's gain measurer, an
        optional sidechain meter, then the three scales; and the graph, reading the core's
        input and output measurers every 33 ms.
    */
    void build (juce::Component& editor, int numInputs, int numOutputs,
                std::function<float (int)> inputLevel, std::function<float (int)> outputLevel,
                DynamicsProcessor& core, std::function<float()> sidechainLevel,
                const juce::Array<juce::Value>& graphValues, const juce::Array<CompressorGraph::ParameterInfo>& graphInfos);

    /** Lays the strip out from x0, width m, at the top t over height c. The input scale goes
        before the input meters unless scaleAfterInputs; the sidechain meter is shown only
        when asked.
    */
    void layout (int x0, int t, int m, int c, bool scaleAfterInputs, bool showSidechain);

    juce::OwnedArray<GainMeter> inputMeters, outputMeters;
    std::unique_ptr<GainMeter> gainMeter, sidechainMeter;
    juce::OwnedArray<GainMarks> gainMarks;
    std::unique_ptr<CompressorGraph> graph;
};

/** A Value that follows a parameter of the state. */
juce::Value parameterValue (juce::AudioProcessorValueTreeState&, const char* identifier);

} // namespace quorvelle
