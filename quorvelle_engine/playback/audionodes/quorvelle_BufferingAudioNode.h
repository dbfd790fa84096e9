#pragma once

#include "quorvelle_AudioNode.h"

namespace quorvelle_engine
{

/** Renders its input ahead in chunks of several device blocks, so that the input's
    processing runs on larger blocks than the device's; the following blocks only copy
    from the chunk. A jump renders a new chunk at once.
*/
class BufferingAudioNode : public SingleInputAudioNode
{
public:
    BufferingAudioNode (AudioNode* input, int bufferLengthSamples);

    /** The chunk length in samples: as requested until preparation, then rounded up to
        a whole number of blocks.
    */
    int getBufferLength() const noexcept   { return bufferLength; }

    void getAudioNodeProperties (AudioNodeProperties&) override;
    void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override;
    void prepareForNextBlock (const AudioRenderContext&) override {}
    void renderOver (const AudioRenderContext&) override;
    void renderAdding (const AudioRenderContext&) override;

private:
    int bufferLength = 0;
    int samplesLeft = 0;
    double sampleRate = 44100.0;
    juce::AudioBuffer<float> buffer { 2, 0 };
    MidiMessageArray pendingMidi;   // times in seconds from the start of the chunk
    int nextPendingMidi = 0;

    void renderChunk (const AudioRenderContext&);

    JUCE_DECLARE_NON_COPYABLE (BufferingAudioNode)
};

} // namespace quorvelle_engine
