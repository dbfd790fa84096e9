// The two-pass onset scan of an audio file, run as a render job.
#include "quorvelle_TransientDetectionJob.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

namespace
{
    constexpr int readTimeoutMs = 5000;
    constexpr int maxThinningRounds = 10;
}

TransientDetectionJob::TransientDetectionJob (const AudioFile& f, float s)
    : RenderManager::Job (AudioFile(), TRANS("Detecting Transients") + ": " + f.file.getFileName()),
      file (f), sensitivity (s)
{
    const auto info = file.getInfo();
    length = info.lengthInSamples;
    numChannels = juce::jlimit (1, 2, info.numChannels);
    sampleRate = info.sampleRate;

    if (auto* afm = AudioFileManager::getInstance())
        reader = afm->cache.createReader (file);

    // The reader's rate takes precedence because onset times are worked out from the frames it
    // delivers.
    if (reader != nullptr && reader->getSampleRate() > 0.0)
        sampleRate = reader->getSampleRate();

    // At 44100 Hz this is 2205 frames.
    holdOffLength = (int) (sampleRate * holdOffSeconds);
}

TransientDetectionJob::~TransientDetectionJob()
{
    // The pool has let the job go before it is deleted (RenderManager::deleteJob).
    reader = nullptr;
}

juce::Array<double> TransientDetectionJob::getTransientTimes() const
{
    // The scan adds to the array under the same lock, so the caller gets a consistent copy.
    const juce::ScopedLock sl (jobLock);
    return transients;
}

juce::Array<int> TransientDetectionJob::getBlockSizes() const
{
    const juce::ScopedLock sl (jobLock);
    return blockSizes;
}

//==============================================================================
void TransientDetectionJob::EnvelopeFollower::process (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = std::abs (samples[i]);

        // With the default attack of 1 the level jumps straight to a louder sample; with the
        // release of 0.002 a level of 1 followed by silence falls to 0.998, then 0.996.
        if (level != x)
            level += (x - level) * (level < x ? attack : release);

        samples[i] = level;
    }
}

void TransientDetectionJob::thinTransients (juce::Array<double>& times)
{
    if (times.size() <= 1)
        return;

    for (int round = 0; round < maxThinningRounds; ++round)
    {
        const int sizeBefore = times.size();
        double kept = times.getLast();

        // Walking backwards keeps the indices still to be visited valid after a removal. From 0.0,
        // 0.05, 0.12 and 0.3, the 0.05 goes, being 0.07 before 0.12; 0.0 stays, as it is then
        // compared with 0.12.
        for (int i = times.size() - 1; --i >= 0;)
        {
            if (kept - times.getUnchecked (i) < minimumSpacingSeconds)
                times.remove (i);
            else
                kept = times.getUnchecked (i);
        }

        if (times.size() == sizeBefore)
            break;
    }
}

//==============================================================================
bool TransientDetectionJob::setUpRender()
{
    // Refusing an empty file also keeps renderNextBlock() from dividing by a zero length.
    return reader != nullptr && length > 0;
}

bool TransientDetectionJob::renderNextBlock()
{
    CRASH_TRACER;
    // A file of 70000 frames is read as 32768, 32768 and 4464 in each pass.
    const int n = (int) std::min<juce::int64> (length - position, maxBlockSize);

    if (n > 0)
    {
        AudioScratchBuffer scratch (numChannels, n);
        // Frames that the read does not fill are then silence, not leftovers in the scratch
        // memory.
        scratch.buffer.clear();
        reader->readSamples (n, scratch.buffer, 0, true, numChannels > 1, readTimeoutMs);

        {
            const juce::ScopedLock sl (jobLock);
            blockSizes.add (n);
        }

        if (firstPass)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (scratch.buffer.getReadPointer (0), n);
            minimum = std::min (minimum, range.getStart());
            maximum = std::max ({ range.getEnd(), maximum, minimum });
        }
        else
        {
            scanBlock (scratch.buffer.getReadPointer (0), n, scratch.buffer.hasBeenCleared());
        }
    }

    position += n;
    progress = (float) position / (float) length * (firstPass ? 0.5f : 1.0f);
    bool done = position >= length;

    // The end of the first pass is not the end of the job: the reader and the position go back to
    // the beginning for the second. A peak of 0.25 gives a gain of 4; a silent file keeps a gain
    // of 1, avoiding a division by zero.
    if (done && firstPass)
    {
        const float peak = std::max (std::abs (minimum), std::abs (maximum));
        gain = peak > 0.0f ? 1.0f / peak : 1.0f;
        reader->readPosition = reader->loopLength.load() > 0 ? reader->loopStart.load() : 0;
        position = 0;
        firstPass = false;
        done = length <= 0;
    }

    return done;
}

// Works on a copy of the channel. The followers, the previous level and the hold-off counter carry
// over from block to block, so an onset is found the same way across a block boundary.
void TransientDetectionJob::scanBlock (const float* channel0, int numSamples, bool isSilent)
{
    AudioScratchBuffer scratch (1, numSamples);
    auto* data = scratch.buffer.getWritePointer (0);

    if (isSilent)
        juce::FloatVectorOperations::clear (data, numSamples);
    else
        juce::FloatVectorOperations::copy (data, channel0, numSamples);

    if (gain == 0.0f)
        juce::FloatVectorOperations::clear (data, numSamples);
    else if (gain != 1.0f)
        juce::FloatVectorOperations::multiply (data, gain, numSamples);

    follower1.process (data, numSamples);
    follower2.process (data, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const float input = data[i];
        data[i] = input - previousLevel;
        previousLevel = input;
    }

    // The follower takes absolute values, so a steep fall of the envelope counts like a steep
    // rise.
    follower3.process (data, numSamples);

    for (int k = 0; k < numSamples; ++k)
    {
        if (holdOffCounter > 0)
            --holdOffCounter;

        if (data[k] > onsetThreshold)
        {
            if (holdOffCounter == 0)
            {
                // The position is still the block's start here. At 44100 Hz, k = 100 gives 77
                // frames into the block; k = 10 would fall before it and is held at its first
                // frame.
                const auto frame = position + std::max (0, (int) (k - 0.0005 * sampleRate));
                const double time = sampleRate > 0.0 ? (double) frame / sampleRate : 0.0;
                const juce::ScopedLock sl (jobLock);
                transients.add (time);
            }

            // Restarted by every sample above the threshold, not just by an onset, so a long steep
            // stretch yields one onset.
            holdOffCounter = holdOffLength;
        }
    }
}

bool TransientDetectionJob::completeRender()
{
    const juce::ScopedLock sl (jobLock);
    thinTransients (transients);
    return true;
}

} // namespace quorvelle_engine

void juce::ContainerDeletePolicy<quorvelle_engine::TransientDetectionJob>::destroy (quorvelle_engine::TransientDetectionJob* job)
{
    // Chosen by the type of the pointer that drops the last reference, so it serves pointers to
    // this class, not those to its base.
    quorvelle_engine::RenderManager::getInstance()->deleteJob (job);
}
