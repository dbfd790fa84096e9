#pragma once

#include "quorvelle_AudioNode.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFileCache.h>
#include "quorvelle_ClipLevelPointers.h"

namespace quorvelle_engine
{

/** Plays a region of an audio file through the audio file cache: resampled to the block,
    with live gain and pan, optionally looping a section of the file, and with a short
    crossfade from the previous block's last sample after a jump or a failed read (not
    where an offline render starts: a render gives the file's samples from the first).

    Edit time x plays source sample (x - range start + offset) * speed ratio * file rate,
    wrapped into the loop section when there is one: with offset 0, no loop and speed 1,
    file time t plays at edit time t.
*/
class WaveAudioNode : public AudioNode
{
public:
    /** offset is added to the time into the range before the speed ratio scales it (see
        above); the loop section is in seconds of the file (start = end for no loop);
        speedRatio is source seconds per edit second. gain (linear), pan (-1 left
        .. +1 right) and mute point to live values that are read once per block and must
        outlive the node; null means 1, 0 and not muted.
    */
    WaveAudioNode (const AudioFile& source,
                   juce::Range<double> editTime,
                   double offset,
                   juce::Range<double> loopSection,
                   double speedRatio,
                   const float* gain, const float* pan, const bool* mute,
                   bool useLeftChannel, bool useRightChannel);

    /** The same, reading a clip's live levels, which the node keeps alive. */
    WaveAudioNode (const AudioFile& source,
                   juce::Range<double> editTime,
                   double offset,
                   juce::Range<double> loopSection,
                   double speedRatio,
                   const ClipLevelPointers& levels,
                   bool useLeftChannel, bool useRightChannel);

    void getAudioNodeProperties (AudioNodeProperties&) override;
    void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override;
    bool pruneInputs (bool keepAudio, bool keepMidi) override   { juce::ignoreUnused (keepMidi); return keepAudio; }
    void releaseAudioNodeResources() override;
    void visitNodes (Visitor& v) override                        { v.visit (*this); }
    AudioFilter* getFilter() override                            { return nullptr; }
    void prepareForNextBlock (const AudioRenderContext&) override;
    bool isReadyToRender() override;
    void renderOver (const AudioRenderContext&) override;
    void renderAdding (const AudioRenderContext&) override;

    /** The most output channels the node renders; further channels are left alone. */
    static constexpr int maxChannels = 8;

    /** The longest a live block waits for the cache, and an offline one, in ms. */
    static constexpr int liveReadTimeoutMs = 3, offlineReadTimeoutMs = 5000;

    /** Crossfade lengths in samples: after a jump, while the play head is dragged, and
        after a read that did not complete.
    */
    static constexpr int jumpFadeLength = 10, draggingFadeLength = 40, failedReadFadeLength = 40;

private:
    juce::Range<double> editTime;
    juce::Range<double> loopSection;
    double offset;
    double speedRatio;
    double sampleRate = 44100.0;
    AudioFile source;
    const float* gain;
    const float* pan;
    const bool* mute;
    ClipLevelPointers clipLevels;
    double fileSampleRate = 0.0;
    bool useLeft, useRight;
    AudioFileCache::Reader::Ptr reader;
    juce::LagrangeInterpolator resamplers[maxChannels];
    float lastSamples[maxChannels] = {};

    // The resamplers were reset: their history is filled from the file before the next
    // block is resampled, so that its first samples are not interpolated against zeros.
    bool resamplersNeedPriming = true;

    void createReader();
    bool readFileSampleRate();
    void resetResamplers() noexcept;
    juce::int64 sourceSampleAt (double editSeconds) const noexcept;
    void renderSection (const AudioRenderContext&, juce::Range<double> editRange);

    JUCE_DECLARE_NON_COPYABLE (WaveAudioNode)
};

} // namespace quorvelle_engine
