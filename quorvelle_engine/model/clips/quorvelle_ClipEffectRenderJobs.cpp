/*
 * Renders clip effects, and whole reversed sources, to files on disk. A step goes through
 * setUpRender once, renderNextBlock until it returns true, then completeRender. One kind of step
 * streams its source through a reader and processBlock; the other pulls a node graph into a
 * temporary file. AggregateJob drives the steps in turn, has the file manager validate each result
 * before the next step is set up, and copies the last one to its destination. True from
 * renderNextBlock means "stop", not "success": the outcome travels in state such as writtenOk,
 * tempFileComplete, succeeded or a step left in currentJob.
 */
#include "quorvelle_ClipEffectRenderJobs.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileUtils.h>
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>
#include <quorvelle_engine/utilities/quorvelle_MessageThreadCallback.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>

namespace quorvelle_engine
{

namespace
{
    juce::Random& getTempNameRandom()
    {
        static juce::Random r;   // seeded randomly on construction
        return r;
    }

    // Asks for the manager without creating it, so that a render ending after the manager has gone
    // does not bring it back.
    void releaseFromCache (const AudioFile& f)
    {
        if (auto* afm = AudioFileManager::getInstanceWithoutCreating())
            afm->releaseFile (f);
    }

    // Gives null when there is no format manager, and possibly a writer that failed to open, so
    // callers test both. The depth is raised to at least 16 bits: an 8-bit source is written as
    // 16, a 24-bit one stays 24.
    std::unique_ptr<AudioFileWriter> createWavWriter (const AudioFile& target, const AudioFileInfo& info, int numChannels)
    {
        auto* formats = AudioFileFormatManager::getInstance();

        if (formats == nullptr)
            return {};

        return std::make_unique<AudioFileWriter> (target, formats->formatWav.get(), numChannels, info.sampleRate,
                                                  std::max (16, info.bitsPerSample),
                                                  ClipEffect::ClipEffectRenderJob::getMetadataToKeep (info), 0);
    }
}

juce::StringPairArray ClipEffect::ClipEffectRenderJob::getMetadataToKeep (const AudioFileInfo& info)
{
    // Every render here is a WAV file: an AIFF file's own keys would come back from its
    // chunks as a sampler chunk and instrument settings nobody set.
    if (info.metadata.getValue ("MetaDataSource", "None") == "AIFF")
        return {};

    return info.metadata;
}

//==============================================================================
BlockBasedRenderJob::BlockBasedRenderJob (const AudioFile& dest, const AudioFile& src, double length)
    : ClipEffectRenderJob (dest, src), sourceLength (length)
{
}

BlockBasedRenderJob::~BlockBasedRenderJob() = default;

// Gives 0 until the reader exists, which is why setUpRender opens the reader before it asks for
// the channel count.
int BlockBasedRenderJob::getNumDestinationChannels() const
{
    return reader != nullptr ? (int) reader->numChannels : 0;
}

bool BlockBasedRenderJob::setUpRender()
{
    CRASH_TRACER;
    const auto info = sourceFile.getInfo();

    if (auto* formats = AudioFileFormatManager::getInstance())
        reader = formats->createReaderFor (sourceFile.file);

    if (reader == nullptr || reader->lengthInSamples == 0)
        return false;

    // The length comes from the seconds given to the job, not from the file's own length. At 44100
    // Hz, 2.5 s gives 110250 frames: three full blocks of 32768 and a last one of 11946.
    totalSamples = (juce::int64) (reader->sampleRate * sourceLength);

    auto writeInfo = info;
    // Rate and depth are taken from the reader that delivers the samples; the rest of the info,
    // such as the metadata, still comes from the source file.
    writeInfo.sampleRate = reader->sampleRate;
    writeInfo.bitsPerSample = (int) reader->bitsPerSample;
    writer = createWavWriter (destinationFile, writeInfo, getNumDestinationChannels());
    return writer != nullptr && writer->isOpen();
}

bool BlockBasedRenderJob::renderNextBlock()
{
    const int n = (int) std::min ((juce::int64) blockSize, totalSamples - position);

    if (n > 0)
    {
        AudioScratchBuffer scratch ((int) reader->numChannels, n);
        auto& block = scratch.buffer;
        // Going backwards, the window is measured from the end. With 110250 frames the first block
        // starts at 77482 and the last, 11946 frames long, at 0. Frames inside a block still
        // arrive in forward order, so turning them round is left to processBlock.
        const auto readStart = readsBackwards ? totalSamples - position - n : position;
        reader->read (&block, 0, n, readStart, true, true);

        const auto& result = processBlock (block, n);

        if (writer == nullptr || ! writer->appendBuffer (result, std::min (n, result.getNumSamples())))
        {
            writtenOk = false;
            return true;   // nothing more can make the result whole
        }
    }

    // Advances by the frames read, even when processBlock returned a shorter buffer, so the end of
    // the source is reached in any case.
    position += std::max (0, n);
    progress = totalSamples > 0 ? (float) ((double) position / (double) totalSamples) : 1.0f;
    return position >= totalSamples;
}

// After a failed write the && chain skips close(), and the step reports failure whatever reached
// the disk.
bool BlockBasedRenderJob::completeRender()
{
    reader.reset();
    // The last writes and the header count as much as the blocks.
    const bool ok = writer != nullptr && writtenOk && writer->close().wasOk();
    writer.reset();
    return ok;
}

//==============================================================================
AudioNodeRenderJob::AudioNodeRenderJob (AudioNode* root, const AudioFile& src, const AudioFile& dest,
                                        int blocks, double prerollSeconds)
    : ClipEffectRenderJob (dest, src), blockSize (blocks), preroll (prerollSeconds), node (root)
{
}

AudioNodeRenderJob::~AudioNodeRenderJob()
{
    // Set-up can fail before the node was prepared, so its resources are released only when
    // isSetUp says that preparing took place.
    if (isSetUp && node != nullptr)
        node->releaseAudioNodeResources();

    // A step that was stopped before it completed leaves no partial file behind.
    writer.reset();

    if (tempFile.isValid() && tempFile.file.exists())
        tempFile.deleteFile();
}

bool AudioNodeRenderJob::setUpRender()
{
    CRASH_TRACER;

    if (node == nullptr)
        return false;

    const auto info = sourceFile.getInfo();
    streamStart = 0.0;
    streamEnd = info.sampleRate > 0.0 ? std::max (0.0, (double) info.lengthInSamples / info.sampleRate) : 0.0;

    const auto name = "temp_effect_" + juce::String::toHexString (getTempNameRandom().nextInt64())
                        + destinationFile.file.getFileExtension();
    // The temporary file sits in the destination's own folder, so the final move stays within one
    // directory.
    tempFile = AudioFile (destinationFile.file.getSiblingFile (name));
    writer = createWavWriter (tempFile, info, info.numChannels);

    if (writer == nullptr || ! writer->isOpen())
        return false;

    sampleRate = info.sampleRate;
    buffer.setSize (info.numChannels, blockSize + 256);

    // The pre-roll is rounded up to whole blocks so that the first written block starts exactly at
    // time 0. With 0.5 s at 44100 Hz and blocks of 512, 43.07 becomes 44 blocks and the stream
    // starts at about -0.511 s.
    numPrerollBlocks = (int) std::ceil (preroll * sampleRate / blockSize);
    numPrerollBlocksAtStart = numPrerollBlocks;
    streamPosition = 0.0 - numPrerollBlocks * blockSize / sampleRate;

    {
        const juce::ScopedLock sl (playHead.lock);
        playHead.setCurrentStreamTime (streamPosition);
    }

    playHead.play (streamPosition, streamEnd, false);

    AudioNodeProperties props;
    node->getAudioNodeProperties (props);

    // The prepare info holds a pointer to this array, which is a member so that it outlives this
    // call.
    rootNodes = { node.get() };
    AudioNodePrepareInfo prepare;
    prepare.startTime = 0.0;
    prepare.sampleRate = sampleRate;
    prepare.blockSizeSamples = blockSize;
    prepare.rootNodes = &rootNodes;
    prepare.playHead = &playHead;
    node->prepareAudioNodeToPlay (prepare);
    isSetUp = true;
    return true;
}

bool AudioNodeRenderJob::renderNextBlock()
{
    const double e = std::min (streamPosition + blockSize / sampleRate, streamEnd);
    const juce::Range<double> range (streamPosition, std::max (e, streamPosition));

    // Renders the range into the shared buffer, overwriting the previous block. The first block
    // carries playheadJumped and the later ones contiguous, so nodes can tell a fresh start from a
    // continued stream.
    auto renderBlock = [&] (int numSamples)
    {
        playHead.setCurrentStreamTime (range.getStart());
        AudioRenderContext rc { playHead, range, &buffer, 0, numSamples, nullptr, 0.0, continuity, true };
        node->prepareForNextBlock (rc);
        node->renderOver (rc);
        continuity = AudioRenderContext::contiguous;
    };

    // Pre-roll blocks run through the nodes at full size, but their output is never written and
    // progress does not move.
    if (numPrerollBlocks > 0)
    {
        --numPrerollBlocks;
        renderBlock (blockSize);
        streamPosition = e;
        return false;
    }

    // Rounding keeps a tiny error in the seconds from losing a frame. For 1000 frames in blocks of
    // 512 the calls give 512, 488 and then 0; that last, empty call is the one that closes the
    // file.
    const int n = std::min (blockSize, (int) std::lround ((streamEnd - streamPosition) * sampleRate));

    if (n > 0)
        renderBlock (n);

    continuity = AudioRenderContext::contiguous;
    streamPosition = e;
    const double span = streamEnd - streamStart;
    // Held at 0.9 until the file is closed, so halfway through shows 0.45. The value 1.0 is kept
    // for the end of the range, because completeRender tests for it.
    progress = span > 0.0 ? juce::jlimit (0.0f, 0.9f, (float) (0.9 * (e - streamStart) / span)) : 0.9f;

    if (n >= 1 && writer != nullptr && writer->isOpen())
        if (writer->appendBuffer (buffer, std::min (n, buffer.getNumSamples())))
            return false;

    // The end of the range, or a failed write: the file is finished and its header written.
    tempFileComplete = n < 1 && writer != nullptr && writer->close().wasOk();
    writer.reset();
    releaseFromCache (tempFile);

    if (n < 1)
        progress = 1.0f;

    return true;
}

bool AudioNodeRenderJob::completeRender()
{
    bool ok = false;
    writer.reset();

    // The exact comparison works because 1.0 is assigned as a literal. An existing destination is
    // deleted only after this test, so a failed or stopped render leaves it untouched.
    if (progress.load() == 1.0f && tempFileComplete)
    {
        destinationFile.deleteFile();
        ok = tempFile.file.moveFileTo (destinationFile.file);
    }

    // After a successful move nothing is left at this path; otherwise this removes the partial
    // file.
    if (tempFile.isValid())
        tempFile.deleteFile();

    return ok;
}

//==============================================================================
AggregateJob::AggregateJob (const AudioFile& dest, const AudioFile& source,
                            juce::ReferenceCountedArray<ClipEffect::ClipEffectRenderJob> steps,
                            const juce::String& name)
    : RenderManager::Job (dest, name),
      sourceFile (source), lastFile (source.file), pendingJobs (std::move (steps))
{
    // Kept apart from pendingJobs, which shrinks as steps start, so that progress has a fixed
    // divisor.
    totalJobs = pendingJobs.size();
}

AggregateJob::~AggregateJob()
{
    // Steps of a stopped chain that did not finish never will: they count as ended, so
    // that what waits for their end (a plug-in kept loaded for its step) lets go.
    if (currentJob != nullptr)
        currentJob->progress = 1.0f;

    for (auto* step : pendingJobs)
        step->progress = 1.0f;

    // Pending steps go from the last to the first.
    while (! pendingJobs.isEmpty())
        pendingJobs.removeLast();
}

// A call renders at most one block of the current step and, when that finishes it, sets up the
// next. Failures return true with the failed step still in currentJob or steps still pending, and
// completeRender recognises them by that.
bool AggregateJob::renderNextBlock()
{
    CRASH_TRACER;

    // A source that is gone will never become readable: the chain cannot be rendered.
    if (sourceFile.hash == 0 || ! sourceFile.file.existsAsFile())
    {
        writeErrorLine ("The clip effects could not be rendered: their source \""
                          + sourceFile.file.getFullPathName() + "\" is missing");
        return true;
    }

    // Still being written: look again soon.
    if (sourceFile.getInfo().sampleRate <= 0.0)
    {
        juce::Thread::sleep (100);
        return false;
    }

    if (currentJob != nullptr)
    {
        if (currentJob->renderNextBlock())
        {
            if (! currentJob->completeRender())
            {
                writeErrorLine ("A clip effect could not write \"" + currentJob->destinationFile.file.getFullPathName() + "\"");
                return true;
            }

            // Copied because currentJob is let go below, and the callback needs the file by value.
            const auto result = currentJob->destinationFile;
            releaseFromCache (result);

            if (result.hash != 0)
                callBlocking ([result]
                {
                    if (auto* afm = AudioFileManager::getInstanceWithoutCreating())
                        afm->validateFile (result, true);
                });

            lastFile = result.file;
            currentJob = nullptr;
            ++completedJobs;
        }
    }

    if (currentJob == nullptr && ! pendingJobs.isEmpty())
    {
        currentJob = pendingJobs.removeAndReturn (0);

        // Set-up waits until the step's turn, since it opens a source that an earlier step may
        // have had to write first.
        if (! currentJob->setUpRender())
        {
            writeErrorLine ("A clip effect could not read \"" + currentJob->sourceFile.file.getFullPathName() + "\"");
            return true;
        }
    }

    // Steps count equally: with four steps, one done and the second halfway, progress is (1 + 0.5)
    // * 0.25 = 0.375. The max avoids dividing by zero for an empty chain.
    const float f = 1.0f / (float) std::max (1, totalJobs);

    if (currentJob != nullptr)
    {
        progress = ((float) completedJobs + currentJob->progress.load()) * f;
        return false;
    }

    progress = (float) completedJobs * f;
    // Reached only with no step running or waiting. An empty chain gets here on its first call,
    // with lastFile still the source, so completeRender then copies the source itself.
    return pendingJobs.isEmpty();
}

bool AggregateJob::completeRender()
{
    // A stopped chain leaves its steps unfinished; a cancelled one copies nothing.
    if (! pendingJobs.isEmpty() || currentJob != nullptr || shouldExit())
        return false;

    // A copy rather than a move, so the last step's own file, or the source of an empty chain,
    // stays in place.
    return lastFile.copyFileTo (destination.file);
}

//==============================================================================
ReverseRenderJob::ReverseRenderJob (const AudioFile& dest, const juce::File& src, const juce::String& name)
    : RenderManager::Job (dest, name), source (src)
{
}

// Does the whole reverse in one call and returns true either way; completeRender passes on the
// outcome. The audio goes to a temporary file first, so the destination is replaced only by a
// finished result.
bool ReverseRenderJob::renderNextBlock()
{
    CRASH_TRACER;
    juce::TemporaryFile temp (destination.file, juce::TemporaryFile::useHiddenFile);
    // The job's own progress, which the task list reads while the file turns round.
    succeeded = AudioFileUtils::reverse (source, temp.getFile(), progress, this, true);

    // A failed reverse must not leave forward audio passing for a reversed render.
    if (succeeded)
        succeeded = temp.overwriteTargetFileWithTemporary();

    // A cancelled job also ends without success, but that is no error to report.
    if (! succeeded && ! shouldExit())
        writeErrorLine ("Couldn't reverse \"" + source.getFullPathName() + "\"");

    if (auto* afm = AudioFileManager::getInstanceWithoutCreating())
        afm->checkFileForChangesAsync (destination);

    return true;
}

} // namespace quorvelle_engine
