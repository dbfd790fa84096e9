#pragma once

#include "quorvelle_AudioNode.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFileCache.h>
#include "quorvelle_ClipLevelPointers.h"

namespace quorvelle_engine
{

/** Plays a region of an audio file like WaveAudioNode, but resamples each block at
    whatever ratio its edit time range implies, so that a node above it (the speed-ramp
    node) can ask for a shorter or longer stretch of source time than the block lasts.

    Edit time x plays source position (x - range start + offset) * speed ratio * file
    rate, wrapped into the loop when there is one. Output sample i of a block starting at
    source position p0 is the Lagrange interpolation of the file at p0 + i * ratio, so at
    ratio 1 and a whole-sample position the file's own samples come out.

    Each block is interpolated afresh from the file (the interpolator is primed with the
    samples before the block's first position); a block that does not continue the one
    before is blended in from the previous block's last sample (10 samples, 40 while the
    play head is dragged or after a failed read).
*/
class SubSampleWaveAudioNode : public AudioNode
{
public:
    /** loopRange is in seconds of the file, already multiplied by the speed ratio
        (empty for no loop); offset is the source time at the clip start, before the
        speed ratio; speedRatio is source seconds per edit second. gain (linear), pan
        (-1 .. +1) and mute are live values read once per block; they must outlive the
        node; null means 1, 0 and not muted.
    */
    SubSampleWaveAudioNode (const AudioFile& file,
                            juce::Range<double> editTime,
                            double offset,
                            juce::Range<double> loopRange,
                            double speedRatio,
                            const float* gain, const float* pan, const bool* mute,
                            bool leftChannelActive, bool rightChannelActive);

    /** The same, reading a clip's live levels, which the node keeps alive. */
    SubSampleWaveAudioNode (const AudioFile& file,
                            juce::Range<double> editTime,
                            double offset,
                            juce::Range<double> loopRange,
                            double speedRatio,
                            const ClipLevelPointers& levels,
                            bool leftChannelActive, bool rightChannelActive);

    void getAudioNodeProperties (AudioNodeProperties&) override;
    void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override;
    bool pruneInputs (bool keepAudio, bool keepMidi) override   { juce::ignoreUnused (keepMidi); return keepAudio; }
    void releaseAudioNodeResources() override                    { reader = nullptr; }
    void visitNodes (Visitor& v) override                        { v.visit (*this); }
    AudioFilter* getFilter() override                            { return nullptr; }
    void prepareForNextBlock (const AudioRenderContext&) override;
    bool isReadyToRender() override;
    void renderOver (const AudioRenderContext&) override;
    void renderAdding (const AudioRenderContext&) override;

    static constexpr int maxChannels = 8;
    static constexpr int liveReadTimeoutMs = 3, offlineReadTimeoutMs = 5000;
    static constexpr int jumpFadeLength = 10, draggingFadeLength = 40, failedReadFadeLength = 40;

private:
    const juce::Range<double> editTime;
    const juce::Range<double> loopRange;
    const double offset;
    const double speedRatio;
    double outputSampleRate = 44100.0;
    const AudioFile file;
    const float* gain;
    const float* pan;
    const bool* mute;
    ClipLevelPointers clipLevels;
    const bool leftChannelActive, rightChannelActive;
    double fileSampleRate = 0.0;
    AudioFileCache::Reader::Ptr reader;
    juce::LagrangeInterpolator interpolators[maxChannels];
    float lastOutputSamples[maxChannels] = {};

    void createReader();
    bool readFileSampleRate();
    void renderSection (const AudioRenderContext&, juce::Range<double> editRange);

    JUCE_DECLARE_NON_COPYABLE (SubSampleWaveAudioNode)
};

} // namespace quorvelle_engine
