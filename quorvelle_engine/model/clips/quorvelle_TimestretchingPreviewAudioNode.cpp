/*
 * Plays an audio file through a time stretcher and mixes the stretched, pitched result into the
 * render buffer. The clip's position, tempo and pitch are first copied into plain settings, which
 * the node works from afterwards. Preparing builds the stretcher and the FIFO for the given rate
 * and block size, so it has to come before rendering. A render then finds the part of the block
 * inside the clip, repositions the reader if playback jumped, and alternates between draining the
 * FIFO and stretching another block into it. What one render leaves in the FIFO is played by the
 * next.
 */
#include "quorvelle_AudioClipBase.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/timestretch/quorvelle_TimeStretch.h>
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

namespace
{
    AudioClipBase::TimestretchingPreviewAudioNode::Settings makePreviewSettings (AudioClipBase& clip)
    {
        AudioClipBase::TimestretchingPreviewAudioNode::Settings s;
        s.file = clip.getAudioFile();
        s.editTime = { clip.getStartTime(), std::max (clip.getStartTime(), clip.getEndTime()) };
        s.offset = clip.getOffset();

        double timeRatio = 1.0;

        {
            // Held over the beats and the root note together, so that both are read from the same
            // state of the loop info.
            const LoopInfo::ScopedLock sl (clip.loopInfo.getLock());

            if (clip.loopInfo.getNumBeats() > 0.0)
            {
                const auto info = clip.getWaveInfo();
                auto& tempo = clip.edit.getTempoSequence();

                // With 2 beats per second in the file and a first tempo of 100 bpm the ratio is 2
                // * 60 / 100 = 1.2, so one file second lasts 1.2 edit seconds. Tempo changes after
                // the first are not followed.
                if (clip.autoTempo.get() && info.sampleRate > 0.0 && tempo.getNumTempos() > 0)
                    timeRatio = clip.loopInfo.getBeatsPerSecond (info) * 60.0 / tempo.getTempo (0)->getBpm();
                else
                    timeRatio = 1.0 / clip.getSpeedRatio();   // edit seconds per file second
            }

            if (clip.loopInfo.getRootNote() != -1)
                s.semitones = clip.autoPitch.get() ? (float) clip.getTransposeSemitones (true) : clip.pitchChange.get();
        }

        // Kept at 0.1 or more because resync() divides by it.
        s.timeRatio = (float) std::max (0.1, timeRatio);
        s.mode = clip.elastiqueMode.get();
        s.options = clip.elastiqueOptions.get();
        return s;
    }
}

AudioClipBase::TimestretchingPreviewAudioNode::TimestretchingPreviewAudioNode (AudioClipBase& clip)
    : TimestretchingPreviewAudioNode (makePreviewSettings (clip))
{
}

// Limits the ratio again, since settings can also be passed in directly. The FIFO made here is
// provisional and is replaced on preparing; a reader that cannot be had yet is tried for again by
// isReadyToRender().
AudioClipBase::TimestretchingPreviewAudioNode::TimestretchingPreviewAudioNode (const Settings& s)
    : settings (s)
{
    CRASH_TRACER;
    settings.timeRatio = std::max (0.1f, settings.timeRatio);
    fileInfo = settings.file.getInfo();
    outputSampleRate = fileInfo.sampleRate;
    // A count of 0 becomes 1 and a count of 6 becomes 2: fillNextBlock() passes at most two
    // channel pointers.
    numChannels = juce::jlimit (1, 2, fileInfo.numChannels);
    fifo = std::make_unique<AudioFifo> (numChannels, 8192);
    createReader();
}

AudioClipBase::TimestretchingPreviewAudioNode::~TimestretchingPreviewAudioNode() = default;

bool AudioClipBase::TimestretchingPreviewAudioNode::hasStretcher() const noexcept
{
    return stretcher != nullptr && stretcher->isInitialised();
}

void AudioClipBase::TimestretchingPreviewAudioNode::createReader()
{
    if (settings.file.isNull())
        return;

    if (auto* manager = AudioFileManager::getInstance())
        reader = manager->cache.createReader (settings.file);

    setReaderLoop();
}

void AudioClipBase::TimestretchingPreviewAudioNode::setReaderLoop()
{
    const double rate = reader != nullptr ? reader->getSampleRate() : 0.0;

    if (rate <= 0.0 || settings.loopSource.isEmpty())
        return;

    // Frames are counted at the reader's own rate and truncated: 0.5 s to 1.5 s at 44100 Hz
    // becomes 22050 to 66150. An end before the start gives an empty loop, not a negative one.
    const auto start = (juce::int64) (settings.loopSource.getStart() * rate);
    const auto end = std::max ((juce::int64) (settings.loopSource.getEnd() * rate), start);
    reader->setLoopRange ({ start, end });
}

void AudioClipBase::TimestretchingPreviewAudioNode::getAudioNodeProperties (AudioNodeProperties& props)
{
    props.hasAudio = true;
    props.hasMidi = false;
    props.numberOfChannels = std::max (1, fileInfo.numChannels);
}

void AudioClipBase::TimestretchingPreviewAudioNode::prepareAudioNodeToPlay (const AudioNodePrepareInfo& info)
{
    CRASH_TRACER;
    blockSize = juce::jlimit (1, maxBlockSize, info.blockSizeSamples > 0 ? info.blockSizeSamples : maxBlockSize);
    outputSampleRate = info.sampleRate;

    if (settings.mode != 0 && fileInfo.sampleRate > 0.0 && outputSampleRate > 0.0)
    {
        // The stretcher runs at the output rate but is fed file frames. A 96000 Hz file on a 48000
        // Hz output has a ratio of 2: its frames alone would last twice as long and sound an
        // octave low, so the stretch is halved and 12 semitones are added.
        rateRatio = (float) (fileInfo.sampleRate / outputSampleRate);
        const float rateSemitones = rateRatio > 0.0f ? 12.0f * std::log2 (rateRatio) : 12.0f;

        stretcher = std::make_unique<TimeStretcher>();
        stretcher->initialise (outputSampleRate, blockSize, numChannels, TimeStretcher::toMode (settings.mode),
                               TimeStretcher::ElastiqueProOptions::fromString (settings.options), false);

        stretchRatio = std::max (0.1f, settings.timeRatio / rateRatio);
        pitchSemitones = rateSemitones + settings.semitones;

        // A stretcher that failed to initialise is dropped, so hasStretcher() is false and the
        // node plays silence.
        if (stretcher->isInitialised())
            stretcher->setSpeedAndPitch (stretchRatio, pitchSemitones);
        else
            stretcher.reset();
    }

    // Each fill stores a whole block: the FIFO holds at least one block more than the
    // stretcher can ask for, with the slot that always stays free.
    const int capacity = hasStretcher() ? std::max (stretcher->getMaxFramesNeeded(), blockSize) + 1 : 0;
    fifo = std::make_unique<AudioFifo> (numChannels, capacity);
    nextEditTime = -1.0;
    // The new FIFO and stretcher hold nothing yet, so the first render has to position the reader
    // whatever its continuity flags say.
    needsResync = true;
}

bool AudioClipBase::TimestretchingPreviewAudioNode::isReadyToRender()
{
    // With no file there is nothing to wait for, so the node counts as ready and renders silence.
    if (settings.file.isNull())
        return true;

    if (reader == nullptr)
    {
        createReader();

        if (reader == nullptr)
            return false;
    }

    return reader->getSampleRate() > 0.0;
}

void AudioClipBase::TimestretchingPreviewAudioNode::resync (double editTime)
{
    if (reader != nullptr && fileInfo.sampleRate > 0.0)
    {
        // Edit time to file frame: with a clip start of 10 s, an offset of 1 s and a time ratio of
        // 2, edit time 14 s is (14 - 10 + 1) / 2 = 2.5 s into the file, frame 110250 at 44100 Hz.
        auto position = (juce::int64) std::llround ((editTime - settings.editTime.getStart() + settings.offset)
                                                      / settings.timeRatio * fileInfo.sampleRate);
        const auto loopLength = reader->loopLength.load();

        if (loopLength > 0)
        {
            // The remainder takes the sign of the position, so a negative one is lifted by a loop
            // length: -100 in a loop of 1000 frames becomes 900, counted from the loop's start.
            auto within = position % loopLength;
            position = reader->loopStart.load() + (within < 0 ? within + loopLength : within);
        }

        if (position == reader->readPosition.load())
            return;

        reader->readPosition = position;
    }

    fifo->reset();

    if (hasStretcher())
    {
        stretcher->reset();
        // Set again so that the node's ratio and pitch hold whatever the reset does to them.
        stretcher->setSpeedAndPitch (stretchRatio, pitchSemitones);
    }
}

// Runs the stretcher once and stores one block of output. False means that no progress is
// possible, which renderAdding() needs to know to leave its loop.
bool AudioClipBase::TimestretchingPreviewAudioNode::fillNextBlock (bool offline)
{
    CRASH_TRACER;

    if (reader == nullptr || ! hasStretcher())
        return false;

    const int need = stretcher->getFramesNeeded();
    AudioScratchBuffer output (numChannels, blockSize);
    float* outPointers[3] = { output.buffer.getWritePointer (0),
                              numChannels > 1 ? output.buffer.getWritePointer (1) : nullptr, nullptr };

    // A negative request is answered by flushing the stretcher, without reading the file.
    if (need < 0)
    {
        stretcher->flush (outPointers);
    }
    else
    {
        // At least one frame is allocated, so that the read pointers exist even when the stretcher
        // asks for 0.
        AudioScratchBuffer input (numChannels, std::max (1, need));

        if (need > 0)
            reader->readSamples (need, input.buffer, 0, true, true, offline ? offlineReadTimeoutMs : liveReadTimeoutMs);

        const float* inPointers[3] = { input.buffer.getReadPointer (0),
                                       numChannels > 1 ? input.buffer.getReadPointer (1) : nullptr, nullptr };
        stretcher->processData (inPointers, need, outPointers);
    }

    return fifo->write (outPointers, blockSize);
}

void AudioClipBase::TimestretchingPreviewAudioNode::renderAdding (const AudioRenderContext& rc)
{
    CRASH_TRACER;

    if (rc.audioBuffer == nullptr || rc.numSamples <= 0)
        return;

    const auto window = rc.playHead.streamTimeToSourceTime (rc.streamTime.getStart(), rc.streamTime.getEnd());
    const double t0 = window.editRange1.getStart(), t1 = window.editRange1.getEnd();
    const int n = rc.numSamples;

    // Only the part of the block that lies inside the clip is played.
    const double clipStart = settings.editTime.getStart(), clipEnd = settings.editTime.getEnd();
    const double span = t1 - t0;
    int first = 0, last = n;

    if (span > 0.0)
    {
        // A block from 9.99 s to 10.01 s with 960 samples and a clip start of 10 s gives first =
        // 0.01 * 960 / 0.02 = 480: the first half is left untouched.
        if (t0 < clipStart)  first = juce::jlimit (0, n, (int) std::lround ((clipStart - t0) * n / span));
        if (t1 > clipEnd)    last = juce::jlimit (0, n, (int) std::lround ((clipEnd - t0) * n / span));
    }

    if (first >= last || ! (span > 0.0))
    {
        // Nothing is played here, so the reader does not advance; the next audible block has to
        // find its place anew.
        needsResync = true;
        nextEditTime = t1;
        return;
    }

    const double startTime = t0 + first * span / n;

    // Continuity is judged by the block's start against the last block's end, with a tolerance for
    // rounding, but the reader goes to the first audible sample, which is later when the clip
    // begins inside the block.
    if (needsResync || (rc.continuity & AudioRenderContext::contiguous) == 0 || std::abs (t0 - nextEditTime) > 1.0e-9)
        resync (startTime);

    needsResync = false;
    const int destChannels = rc.audioBuffer->getNumChannels();
    int remaining = last - first;
    int s = rc.startSample + first;

    while (remaining > 0)
    {
        // If 512 samples are wanted and 100 are ready, those 100 are mixed first, then a block is
        // stretched and the other 412 are taken from it, over several fills if blocks are small.
        const int j = std::min (remaining, fifo->getNumReady());

        if (j > 0)
        {
            AudioScratchBuffer drained (std::max (1, destChannels), j);

            if (! fifo->read (drained.buffer, 0, j))
                break;

            // Added, not copied, because the buffer may already hold the audio of other nodes.
            for (int c = 0; c < destChannels; ++c)
                rc.audioBuffer->addFrom (c, s, drained.buffer, c, 0, j);

            s += j;
            remaining -= j;
        }
        else if (! fillNextBlock (rc.renderingOffline))
        {
            // No stretcher, no reader, or a block that cannot be stored: the rest of the
            // block stays silent rather than waiting for audio that cannot come.
            break;
        }
    }

    nextEditTime = t1;
}

} // namespace quorvelle_engine
