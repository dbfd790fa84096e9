// The editors of the bus compressor, limiter and gate/expander: knobs either side of the
// meter strip and transfer graph.
#pragma once

#include "../editor/quorvelle_QuorvelleAudioProcessorEditor.h"
#include "quorvelle_DynamicsEditorStrip.h"
#include "quorvelle_BusCompressorAudioProcessor.h"
#include "quorvelle_LimiterAudioProcessor.h"
#include "quorvelle_GateExpanderAudioProcessor.h"
#include "quorvelle_DuckerAudioProcessor.h"

namespace quorvelle
{

/** 1000 x 206: threshold, ratio, attack and release on the left, make-up gain on the right,
    the strip between; the graph's handles set threshold and ratio.
*/
class BusCompressorAudioProcessorEditor  : public QuorvelleAudioProcessorEditor
{
public:
    explicit BusCompressorAudioProcessorEditor (BusCompressorAudioProcessor&);
    ~BusCompressorAudioProcessorEditor() override;
    void resized() override;

    DynamicsEditorStrip strip;
};

/** 900 x 206: input gain, ceiling and release on the left, soft knee, lookahead and output
    on the right; the graph's threshold handle sets the ceiling.
*/
class LimiterAudioProcessorEditor  : public QuorvelleAudioProcessorEditor
{
public:
    explicit LimiterAudioProcessorEditor (LimiterAudioProcessor&);
    ~LimiterAudioProcessorEditor() override;
    void resized() override;

    DynamicsEditorStrip strip;
};

/** 1000 x 206: threshold, ratio, attack, hold and release on the left, knee and lookahead
    on the right; the graph's handles set threshold, ratio and (with a modifier or the wheel)
    the knee.
*/
class GateExpanderAudioProcessorEditor  : public QuorvelleAudioProcessorEditor
{
public:
    explicit GateExpanderAudioProcessorEditor (GateExpanderAudioProcessor&);
    ~GateExpanderAudioProcessorEditor() override;
    void resized() override;

    DynamicsEditorStrip strip;
};

/** 666 x 206: the sidechain button, threshold and ratio on the left half, the strip on the
    right half with a sidechain meter shown while the sidechain switch is on.
*/
class DuckerAudioProcessorEditor  : public QuorvelleAudioProcessorEditor,
                                    private juce::Value::Listener
{
public:
    explicit DuckerAudioProcessorEditor (DuckerAudioProcessor&);
    ~DuckerAudioProcessorEditor() override;
    void resized() override;

    DynamicsEditorStrip strip;

private:
    void valueChanged (juce::Value&) override      { resized(); }

    juce::Value sidechainParameterValue;
};

} // namespace quorvelle
