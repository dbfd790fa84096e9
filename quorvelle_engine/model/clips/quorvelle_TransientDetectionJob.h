// The background scan that finds the onsets of an audio file, for placing warp markers.
#pragma once

#include <quorvelle_engine/model/export/quorvelle_RenderManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileCache.h>

namespace quorvelle_engine
{

//==============================================================================
/** Finds the transients of a file in two passes over it, 32768 frames at a time: the
    first finds the peak of the first channel, the second normalises that channel to the
    peak, follows its envelope twice, differentiates it, follows the slope's magnitude
    and takes an onset wherever the slope rises above -25 dB, at most one per 50 ms of
    the slope staying low. An onset is placed 0.5 ms before the sample that crossed.
    Onsets less than 0.1 s before the next one are then dropped.

    The job writes no file (its destination is empty). Its results are read by its
    listeners once it has finished.
*/
class TransientDetectionJob  : public RenderManager::Job
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TransientDetectionJob>;

    /** Registers the job with the render manager, which starts it. */
    TransientDetectionJob (const AudioFile&, float sensitivity);
    ~TransientDetectionJob() override;

    const AudioFile& getFile() const noexcept           { return file; }

    /** Names the job's settings for sharing; the scan does not read it. */
    float getSensitivity() const noexcept               { return sensitivity; }

    /** The onsets in seconds, ascending; complete once the job has finished. */
    juce::Array<double> getTransientTimes() const;

    /** The blocks read so far, in frames, both passes; for tests. */
    juce::Array<int> getBlockSizes() const;

    static constexpr int maxBlockSize = 32768;
    static constexpr float onsetThreshold = 0.056234132f;   // -25 dB
    static constexpr double holdOffSeconds = 0.05, minimumSpacingSeconds = 0.1;

    /** One-pole envelope follower: jumps up at the attack rate, decays at the release. */
    struct EnvelopeFollower
    {
        void process (float* samples, int numSamples) noexcept;

        float level = 0.0f, attack = 1.0f, release = 0.002f;
    };

    /** Drops every onset lying less than 0.1 s before the one kept after it, walking
        back from the last, until nothing more goes (at most 10 rounds).
    */
    static void thinTransients (juce::Array<double>&);

protected:
    bool setUpRender() override;
    bool renderNextBlock() override;
    bool completeRender() override;

private:
    const AudioFile file;
    const float sensitivity;
    juce::int64 position = 0, length = 0;
    int numChannels = 1;
    double sampleRate = 0.0;
    AudioFileCache::Reader::Ptr reader;
    EnvelopeFollower follower1, follower2, follower3;
    float previousLevel = 0.0f;
    juce::Array<double> transients;
    float minimum = 0.0f, maximum = 0.0f, gain = -1.0f;
    int holdOffLength = 0, holdOffCounter = 0;
    bool firstPass = true;
    juce::Array<int> blockSizes;

    void scanBlock (const float* channel0, int numSamples, bool isSilent);

    JUCE_DECLARE_NON_COPYABLE (TransientDetectionJob)
};

} // namespace quorvelle_engine

namespace juce
{
    /** The last reference to a transient scan hands it to the render manager. */
    template <>
    struct ContainerDeletePolicy<quorvelle_engine::TransientDetectionJob>
    {
        static void destroy (quorvelle_engine::TransientDetectionJob* job);
    };
}
