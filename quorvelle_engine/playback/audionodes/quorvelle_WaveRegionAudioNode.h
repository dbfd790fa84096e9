// The part of the wave-file playing nodes that does not depend on how they resample.
#pragma once

#include "quorvelle_AudioNode.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFileCache.h>
#include "quorvelle_ClipLevelPointers.h"

namespace quorvelle_engine
{

/** Plays a region of an audio file through the audio file cache: holds the file, its region
    in edit time, the offset, loop section and speed ratio, the live gain, pan and mute, and
    the cache reader, and splits each block at the loop end. How a section of a block is read
    and resampled is up to the subclass (WaveAudioNode, SubSampleWaveAudioNode).
*/
class WaveRegionAudioNode : public AudioNode
{
public:
    void getAudioNodeProperties (AudioNodeProperties&) override;
    bool pruneInputs (bool keepAudio, bool keepMidi) override   { juce::ignoreUnused (keepMidi); return keepAudio; }
    void releaseAudioNodeResources() override                    { reader = nullptr; }
    void visitNodes (Visitor& v) override                        { v.visit (*this); }
    AudioFilter* getFilter() override                            { return nullptr; }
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

protected:
    /** See the subclasses for what the values mean. gain, pan and mute point to live
        values read once per block that must outlive the node; null means 1, 0 and not muted.
    */
    WaveRegionAudioNode (const AudioFile& source,
                         juce::Range<double> editTime,
                         double offset,
                         juce::Range<double> loopSection,
                         double speedRatio,
                         const float* gain, const float* pan, const bool* mute,
                         bool useLeftChannel, bool useRightChannel);

    /** Reads gain, pan and mute through the clip's level pointers. */
    WaveRegionAudioNode (const AudioFile& source,
                         juce::Range<double> editTime,
                         double offset,
                         juce::Range<double> loopSection,
                         double speedRatio,
                         const ClipLevelPointers& levels,
                         bool useLeftChannel, bool useRightChannel);

    /** Renders the part of a block that plays editRange (which never crosses the loop end). */
    virtual void renderSection (const AudioRenderContext&, juce::Range<double> editRange) = 0;

    /** Asks the file cache for a reader of the file (null when there is no cache). */
    void createReader();

    /** Reads the file's sample rate from the reader and gives it the loop section; false
        when the rate is not known yet.
    */
    bool readFileSampleRate();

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
