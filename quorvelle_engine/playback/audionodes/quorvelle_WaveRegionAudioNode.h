// The part of the wave-file playing nodes that does not depend on how they resample.
#pragma once

#include "quorvelle_LeafAudioNode.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFileCache.h>
#include "quorvelle_ClipLevelPointers.h"

namespace quorvelle_engine
{

/** Plays a region of an audio file through the audio file cache: holds the file, its region
    in edit time, the offset, loop section and speed ratio, the live gain, pan and mute, and
    the cache reader, and splits each block at the loop end. How a section of a block is read
    and resampled is up to the subclass (WaveAudioNode, SubSampleWaveAudioNode).
*/
class WaveRegionAudioNode : public LeafAudioNode
{
public:
    /** Edit time x plays source sample (x - editTime start + offset) * speedRatio * file
        rate, wrapped into the loop section when there is one. offset is added to the time
        into the range before the speed ratio scales it; the loop section is in seconds of
        the file, already multiplied by the speed ratio (start = end for no loop);
        speedRatio is source seconds per edit second. gain (linear), pan (-1 left .. +1
        right) and mute point to live values that are read once per block and must outlive
        the node; null means 1, 0 and not muted.
    */
    WaveRegionAudioNode (const AudioFile& source,
                         juce::Range<double> editTime,
                         double offset,
                         juce::Range<double> loopSection,
                         double speedRatio,
                         const float* gain, const float* pan, const bool* mute,
                         bool useLeftChannel, bool useRightChannel);

    /** The same, reading a clip's live levels, which the node keeps alive. */
    WaveRegionAudioNode (const AudioFile& source,
                         juce::Range<double> editTime,
                         double offset,
                         juce::Range<double> loopSection,
                         double speedRatio,
                         const ClipLevelPointers& levels,
                         bool useLeftChannel, bool useRightChannel);

    void getAudioNodeProperties (AudioNodeProperties&) override;
    bool pruneInputs (bool keepAudio, bool keepMidi) override   { juce::ignoreUnused (keepMidi); return keepAudio; }
    void releaseAudioNodeResources() override                    { reader = nullptr; }
    bool isReadyToRender() override;
    void renderAdding (const AudioRenderContext&) override;
    bool rendersOverAsClearingThenAdding() const noexcept override     { return true; }

    /** The most output channels the node renders; further channels are left alone. */
    static constexpr int maxChannels = 8;

    /** The longest a live block waits for the cache, and an offline one, in ms. */
    static constexpr int liveReadTimeoutMs = 3, offlineReadTimeoutMs = 5000;

    /** Crossfade lengths in samples: after a jump, while the play head is dragged, and
        after a read that did not complete.
    */
    static constexpr int jumpFadeLength = 10, draggingFadeLength = 40, failedReadFadeLength = 40;

protected:
    /** Renders the part of a block that plays editRange (which never crosses the loop end). */
    virtual void renderSection (const AudioRenderContext&, juce::Range<double> editRange) = 0;

    /** Asks the file cache for a reader of the file (null when there is no cache). */
    void createReader();

    /** Reads the file's sample rate from the reader and gives it the loop section; false
        when the rate is not known yet.
    */
    bool readFileSampleRate();

    /** For prepareAudioNodeToPlay: opens the reader, takes the rates and forgets the last
        samples of an earlier play.
    */
    void prepareReader (const AudioNodePrepareInfo&);

    /** The source sample that an edit time plays, rounded to the nearest: one expression
        for both ends of every block, so that the end of one block and the start of the
        next always round to the same sample.
    */
    juce::int64 sourceSampleAt (double editSeconds) const noexcept;

    /** For prepareForNextBlock: moves the reader to the source sample the block's start
        plays, plus lead, so that the cache fetches the pages the block will read, and
        tells the reader whether the block is rendered offline (see
        AudioFileCache::Reader::setReadingOffline).
    */
    void moveReaderAheadOfBlock (const AudioRenderContext&, int lead) noexcept;

    /** Reads count frames from source sample first on (wrapped into the loop) into frames
        from sample startOffset on, waiting for the cache as long as a live or an offline
        block may; false when not all of them could be delivered.
    */
    bool readFrames (const AudioRenderContext&, AudioFileCache::Reader&, juce::int64 first, int count,
                     juce::AudioBuffer<float>& frames, int startOffset = 0) const;

    /** The gains of a block's even and odd output channels: the live gain (0 while muted)
        split by the pan when the block has two channels or more, at 0.4 of that while the
        play head is dragged.
    */
    struct ChannelGains
    {
        float left, right;
        float of (int channel) const noexcept   { return (channel & 1) == 0 ? left : right; }
    };

    ChannelGains gainsForBlock (const AudioRenderContext&, int numBlockChannels) const noexcept;

    /** How many samples a block blends in from the previous block's last one: none where
        it follows on (and where an offline render starts or jumps), a short fade after a
        jump, a longer one while the play head is dragged or after a read that failed.
    */
    static int blendLengthFor (const AudioRenderContext&, bool readOk) noexcept;

    /** Blends the first blendLength samples of out (n samples) in from channel's last
        sample, keeps out's last sample as the channel's, and adds out into the block.
    */
    void blendAndAdd (const AudioRenderContext&, int channel, float* out, int n, int blendLength) noexcept;

    /** The last sample each output channel got: the start of the next block's blend. */
    float lastSamples[maxChannels] = {};

    const juce::Range<double> editTime;
    const juce::Range<double> loopSection;
    const double offset;
    const double speedRatio;
    double sampleRate = 44100.0;
    const AudioFile source;
    const float* const gain;
    const float* const pan;
    const bool* const mute;
    ClipLevelPointers clipLevels;
    const bool useLeft, useRight;
    double fileSampleRate = 0.0;
    AudioFileCache::Reader::Ptr reader;

private:
    JUCE_DECLARE_NON_COPYABLE (WaveRegionAudioNode)
};

} // namespace quorvelle_engine
