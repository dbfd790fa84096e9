// Beat marks and tempo found in an audio clip's own audio.

#include "quorvelle_AudioClipBase.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <BPMDetect.h>

namespace quorvelle_engine
{

//==============================================================================
BeatDetector::BeatDetector (float sensitivity)
    : threshold ((double) (0.8f + 3.2f * sensitivity))
{
}

// Takes one block energy per call, in playing order. Nothing is judged until historySize energies
// are stored; then that whole first window is judged at once, and each later block as it arrives.
// Input shorter than the window therefore gives no beats.
void BeatDetector::addBlockEnergy (double energy)
{
    const int n = numBlocks;

    if (n < historySize)
    {
        history[(size_t) n] = energy;
        ++numBlocks;

        if (numBlocks == historySize)
        {
            const double mean = getMeanEnergy();

            for (int i = 0; i < historySize; ++i)
            {
                if (history[(size_t) i] > threshold * mean)
                {
                    if (i != lastBeatBlock + 1)
                        beats.add (i);

                    lastBeatBlock = i;
                }
            }
        }

        return;
    }

    // The newest energy overwrites the oldest and goes in before the mean is taken, so a block
    // counts towards the mean it is compared with.
    history[(size_t) (n % historySize)] = energy;

    // With a sensitivity of 0.5 the threshold is 0.8 + 3.2 * 0.5 = 2.4, so against a mean of 10 an
    // energy of 25 is loud enough and 23 is not.
    if (energy > threshold * getMeanEnergy())
    {
        if (lastBeatBlock != n - 1)
            beats.add (n);

        // Moves on with each loud block, reported or not, so that a run of them stays one beat:
        // loud blocks 150, 151 and 152 after a quiet 149 give a beat at 150 alone.
        lastBeatBlock = n;
    }

    ++numBlocks;
}

// Divides by the full window size, so the result is a true mean only once historySize energies are
// stored. addBlockEnergy does not call it earlier.
double BeatDetector::getMeanEnergy() const
{
    double sum = 0.0;

    for (auto e : history)
        sum += e;

    return sum / historySize;
}

//==============================================================================
LoopInfo AudioClipBase::detectBeats (const AudioClipBase& clip, const LoopInfo& source, bool detect, float sensitivity)
{
    CRASH_TRACER;
    LoopInfo result (source);

    // Goes backwards because deleting a point moves the later ones down. Type 1 is what detection
    // adds below, so the points of an earlier run go and those of other types stay, even when
    // detect is false.
    for (int i = result.getNumLoopPoints(); --i >= 0;)
        if (result.getLoopPoint (i).type == 1)
            result.deleteLoopPoint (i);

    if (! detect)
        return result;

    auto* formats = AudioFileFormatManager::getInstance();
    auto reader = formats != nullptr ? formats->createReaderFor (clip.getAudioFile().file) : nullptr;

    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->numChannels <= 0)
        return result;

    const juce::int64 start = std::max<juce::int64> (0, result.getInMarker());
    // An out marker of -1 stands for the end of the file, and one beyond the file's end is cut
    // back to it.
    const juce::int64 end = result.getOutMarker() == -1 ? reader->lengthInSamples
                                                         : std::min (result.getOutMarker(), reader->lengthInSamples);
    // The block length follows the sample rate so that its duration stays the same: 1024 samples
    // at 44100 Hz, 1115 at 48000 Hz.
    const int blockSize = juce::roundToInt (reader->sampleRate * 0.023219954648526078);

    // Less than one second of audio is left without beats. Markers in the wrong order give a
    // negative length and end here too.
    if (blockSize <= 0 || (double) (end - start) / reader->sampleRate < 1.0)
        return result;

    const auto numBlocks = (end - start) / blockSize;
    const int numChannels = (int) reader->numChannels;
    juce::AudioBuffer<float> block (numChannels, blockSize);
    BeatDetector detector (sensitivity);

    for (juce::int64 i = 0; i < numBlocks; ++i)
    {
        if (! reader->read (&block, 0, blockSize, start + i * blockSize, true, true))
            break;

        // Summed over the channels without averaging. The detector compares blocks of the same
        // clip with each other, so a constant factor makes no difference.
        double energy = 0.0;

        for (int c = 0; c < numChannels; ++c)
        {
            auto* data = block.getReadPointer (c);

            for (int s = 0; s < blockSize; ++s)
                energy += (double) data[s] * (double) data[s];
        }

        detector.addBlockEnergy (energy);
    }

    // Block indices count from the in marker: with a start of 5000 and blocks of 1024 samples,
    // beat block 10 becomes sample 15240.
    for (auto b : detector.beats)
        result.addLoopPoint (start + (juce::int64) b * blockSize, 1);

    return result;
}

void AudioClipBase::rebuildBeatPoints()
{
    auto detected = detectBeats (*this, loopInfo, autoDetectBeats.get(), beatSensitivity.get());
    setLoopInfo (detected);
}

void AudioClipBase::setAutoDetectBeats (bool shouldDetect)
{
    if (autoDetectBeats.get() != shouldDetect)
        autoDetectBeats = shouldDetect;

    // Runs even when the flag has not changed, so setting the same value again still refreshes the
    // points.
    rebuildBeatPoints();
}

void AudioClipBase::setBeatSensitivity (float sensitivity)
{
    if (beatSensitivity.get() != sensitivity)
        beatSensitivity = sensitivity;

    rebuildBeatPoints();
}

//==============================================================================
AudioClipBase::TempoDetectTask::TempoDetectTask (const juce::File& f)
    : ThreadPoolJobWithProgress (TRANS("Detecting tempo")), file (f)
{
}

// The returned status is the same for success, failure and cancelling; callers tell them apart by
// ok, which is set after the whole file has been fed in.
juce::ThreadPoolJob::JobStatus AudioClipBase::TempoDetectTask::runJob()
{
    CRASH_TRACER;
    auto* formats = AudioFileFormatManager::getInstance();
    auto reader = formats != nullptr ? formats->createReaderFor (file) : nullptr;

    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels <= 0)
        return jobHasFinished;

    const int numChannels = (int) reader->numChannels;
    constexpr int blockFrames = 65536;
    soundtouch::BPMDetect detector (numChannels, (int) reader->sampleRate);
    juce::AudioBuffer<float> buffer (numChannels, blockFrames);
    AudioScratchBuffer scratch (1, blockFrames * numChannels);
    auto* interleaved = scratch.buffer.getWritePointer (0);

    const juce::int64 length = reader->lengthInSamples;
    juce::int64 position = 0;

    while (! shouldExit())
    {
        const int n = (int) std::min<juce::int64> (length - position, blockFrames);

        // A failed read leaves silence behind, which the detector takes as it is.
        if (! reader->read (&buffer, 0, n, position, true, true))
            buffer.clear (0, n);

        // The detector takes frames with their channels side by side: in stereo, frame 3 lands at
        // indices 6 and 7.
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < numChannels; ++c)
                interleaved[i * numChannels + c] = buffer.getSample (c, i);

        detector.inputSamples (interleaved, n);
        position += n;
        progress = (float) ((double) position / (double) length);

        if (position >= length)
            break;
    }

    // Cancelled part way: a tempo from half a file is not reported.
    if (position < length)
        return jobHasFinished;

    bpm = detector.getBpm();
    ok = bpm > 0.0f;
    return jobHasFinished;
}

bool AudioClipBase::detectTempo()
{
    CRASH_TRACER;
    const auto file = getAudioFile().file;
    TempoDetectTask task (file);
    // The task lives on this stack frame and its result is read straight afterwards, so the job
    // has to be over when this call returns.
    runTaskWithProgressBar (nullptr, task);

    if (! task.ok)
        return false;

    loopInfo.setBpm (task.bpm, AudioFile (file).getInfo());
    return true;
}

} // namespace quorvelle_engine
