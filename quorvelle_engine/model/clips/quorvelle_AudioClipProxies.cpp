// The proxy files of audio clips: when a clip needs one, the job that makes it, and the
// offline renderer of stretched and looped segments.

#include "quorvelle_AudioClipBase.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_AudioFadeCurve.h>
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

namespace
{
    // Shared by the stretcher's output block, each segment's buffer and the block given to the
    // writer. fillNextBlock and addContribution both count on these sizes being equal.
    constexpr int renderBlockSize = 1024;

    /** One segment of an offline render with its own stretcher and read handle. */
    struct StretchSegment
    {
        StretchSegment (const LoopData::Segment& s, const AudioFileInfo& info, const AudioFile& source,
                        const AudioClipBase::LoopRenderInfo& renderInfo, double crossfadeLength)
            : segment (s), numChannels (juce::jmax (1, info.numChannels)),
              crossfadeSamples ((int) (crossfadeLength * info.sampleRate)),
              buffer (numChannels, renderBlockSize)
        {
            buffer.clear();

            // When no reader can be had, the constructor stops early and leaves the stretcher
            // uninitialised. render() checks the reader and passes over such a segment, so
            // fillNextBlock can use it without a test.
            if (auto* afm = AudioFileManager::getInstance())
                reader = afm->cache.createReader (source);

            if (reader == nullptr)
                return;

            // An unbounded segment just starts at its source position and reads on. A bounded one
            // is confined to its own source samples, and a length of zero or less gives an empty
            // range.
            if (segment.isUnbounded)
                reader->readPosition = segment.sourceStart;
            else
                reader->setLoopRange (segment.sourceLength > 0 ? juce::Range<juce::int64> (segment.sourceStart, segment.sourceStart + segment.sourceLength)
                                                               : juce::Range<juce::int64>());

            stretcher.initialise (info.sampleRate, renderBlockSize, numChannels, renderInfo.mode, renderInfo.options, false);

            // The reciprocal of stretchRatio is passed, the same factor that renderFades uses to
            // get from source length to output length: a ratio of 2 gives 0.5, so 96000 source
            // samples become 48000.
            if (stretcher.isInitialised())
                stretcher.setSpeedAndPitch (1.0f / segment.stretchRatio, segment.pitch);
        }

        // Replaces the whole buffer with the next renderBlockSize output samples and rewinds
        // readPosition, so it may run only when the previous samples are used up. The fades are
        // not in yet; renderFades has to follow each call.
        void fillNextBlock()
        {
            float* outputs[] = { buffer.getWritePointer (0), numChannels > 1 ? buffer.getWritePointer (1) : nullptr, nullptr };

            if (stretcher.isInitialised())
            {
                const int f = stretcher.getFramesNeeded();

                // A negative count means that the stretcher wants no more input and its remaining
                // output is to be drained.
                if (f < 0)
                {
                    stretcher.flush (outputs);
                }
                else
                {
                    // At least one sample is allocated, so the input pointers stay usable when the
                    // stretcher asks for zero frames and nothing is read.
                    AudioScratchBuffer scratch (numChannels, juce::jmax (1, f));

                    if (f > 0)
                        reader->readSamples (f, scratch.buffer, 0, true, true, 5000);

                    const float* inputs[] = { scratch.buffer.getReadPointer (0),
                                              numChannels > 1 ? scratch.buffer.getReadPointer (1) : nullptr, nullptr };
                    stretcher.processData (inputs, f, outputs);
                }
            }
            else
            {
                // Without a stretcher for its mode a segment stays silent.
                buffer.clear();
            }

            readPosition = 0;
            numReady = renderBlockSize;
        }

        // Shapes the block that fillNextBlock has just made. outputPosition counts the samples
        // this segment has produced, not edit time, and moves on one block per call, so a missed
        // or doubled call would shift the fades against the audio.
        void renderFades()
        {
            const auto m = outputPosition, n = m + renderBlockSize;
            const auto x = (juce::int64) crossfadeSamples;

            // A fade longer than a block is carried on by the next one. With 1500 crossfade
            // samples, the first block goes from 0 to 1024 / 1500 = 0.683, and the second covers
            // its first 476 samples from 0.683 to 1.
            if (segment.fadeIn && m < x && x > 0)
            {
                const auto p = juce::jmin (n, x);
                const auto from = juce::jmax ((juce::int64) 0, m) - m;
                AudioFadeCurve::applyFadeToBuffer (buffer, (int) from, (int) (p - m - from), AudioFadeCurve::convex,
                                                   m < 1 ? 0.0f : (float) m / (float) x, (float) p / (float) x);
            }

            if (segment.fadeOut)
            {
                // The segment's length in output samples. The fade-out starts one crossfade before
                // it: with a length of 10000 and a crossfade of 1000, at 9000.
                const auto l = (juce::int64) ((float) segment.sourceLength / segment.stretchRatio);
                const auto f = l - x;

                if (f < n)
                {
                    // The ramp runs two samples past the length and is x + 2 long, so it reaches
                    // zero at l + 2. In the example, the block from 8192 to 9216 fades its last
                    // 216 samples from 1 to 1 - 216 / 1002 = 0.784.
                    const auto e = juce::jmin (n, l + 2);
                    const auto from = juce::jmax (f, m);

                    // Blocks that lie wholly behind the ramp have nothing left to fade.
                    if (from < e)
                        AudioFadeCurve::applyFadeToBuffer (buffer, (int) (from - m), (int) (e - from), AudioFadeCurve::convex,
                                                           1.0f - (float) (from - f) / (float) (x + 2),
                                                           1.0f - (float) (e - f) / (float) (x + 2));
                }
            }

            outputPosition += renderBlockSize;
        }

        /** Adds this segment's part of the block [t0, t1) into the output. */
        void addContribution (juce::AudioBuffer<float>& out, double t0, double t1)
        {
            const double u = t1 - t0;
            const double segStart = segment.start;
            const double segEnd = juce::jmax (segment.start + segment.length, segment.start);

            if (segStart >= t1 || t0 >= segEnd)
                return;

            int n = renderBlockSize;

            // The segment ends inside this block, so just the samples up to its end are taken:
            // ending half way through gives 512 of 1024.
            if (segEnd < t1)
                n = juce::jmax (0, (int) ((segEnd - t0) * renderBlockSize / u));

            int offset = 0;

            // The segment starts inside this block. If it starts a quarter of the way in and runs
            // on past the block, offset is 256 and 768 samples remain to be filled.
            if (segStart > t0)
            {
                offset = juce::jlimit (0, n, (int) ((segStart - t0) * n / u));
                n -= offset;
            }

            // Segment blocks and output blocks need not line up. A segment that began at offset
            // 256 has used 768 samples of its first block; the next output block takes the other
            // 256, refills, and takes 768 more.
            while (n > 0)
            {
                while (numReady - readPosition <= 0)
                {
                    fillNextBlock();
                    renderFades();
                }

                const int k = juce::jmin (n, numReady - readPosition);

                // Adds instead of copying, so that overlapping segments sum to a crossfade. Output
                // channels beyond the segment's own take its last channel, which spreads mono over
                // all of them.
                for (int c = 0; c < out.getNumChannels(); ++c)
                    out.addFrom (c, offset, buffer, juce::jmin (c, numChannels - 1), readPosition, k);

                readPosition += k;
                offset += k;
                n -= k;
            }
        }

        const LoopData::Segment segment;
        // Has to be declared before buffer: members are initialised in the order of declaration,
        // and the buffer takes its channel count from here.
        const int numChannels;
        TimeStretcher stretcher;
        AudioFileCache::Reader::Ptr reader;
        int readPosition = 0, numReady = 0;
        juce::int64 outputPosition = 0;
        const int crossfadeSamples;
        juce::AudioBuffer<float> buffer;
    };
}

bool AudioClipBase::render (const LoopRenderInfo& info, const AudioFile& source, AudioFileWriter& writer,
                            juce::ThreadPoolJob* job, std::atomic<float>& progress)
{
    CRASH_TRACER;
    const auto sourceInfo = source.getInfo();

    if (info.loopData.segments.isEmpty() || source.hash == 0 || sourceInfo.sampleRate <= 0)
        return false;

    const double sr = sourceInfo.sampleRate;
    // Built once, before the loop, because each segment carries its stretcher state, read position
    // and fade position from block to block.
    std::vector<std::unique_ptr<StretchSegment>> segments;

    for (auto& s : info.loopData.segments)
        segments.push_back (std::make_unique<StretchSegment> (s, sourceInfo, source, info, info.loopData.crossfadeLength));

    juce::AudioBuffer<float> block (juce::jmax (1, sourceInfo.numChannels), renderBlockSize);
    // The division is cut to whole blocks and the loop below runs once more to cover the rest: one
    // second at 44100 Hz gives 43, so 44 blocks or 45056 samples are written.
    const auto numBlocks = (juce::int64) (sr * (info.end - info.start) / renderBlockSize);

    if (numBlocks < 0)
        return true;

    const double blockTime = renderBlockSize / sr;
    // Starts at zero and not at info.start, so segment times are measured from the beginning of
    // the rendered range.
    double t = 0.0;

    for (juce::int64 i = 0; i <= numBlocks; ++i)
    {
        // A step of a job has no job of its own: the job that runs it is asked.
        if ((job != nullptr && job->shouldExit()) || AudioFileCache::ScopedWaitsEndWithJob::jobShouldStop())
            return false;

        // Needed because the segments add to what is already in the block; silence between
        // segments comes from here as well.
        block.clear();

        for (auto& seg : segments)
            if (seg->reader != nullptr)
                seg->addContribution (block, t, t + blockTime);

        if (! writer.isOpen() || ! writer.appendBuffer (block, renderBlockSize))
            return false;

        progress = (float) ((double) i / (double) (numBlocks + 1));
        t += blockTime;
    }

    // Released from the last to the first.
    while (! segments.empty())
        segments.pop_back();

    return true;
}

//==============================================================================
void AudioClipBase::updateProxy()
{
    CRASH_TRACER;
    auto* afm = AudioFileManager::getInstance();

    if (afm == nullptr)
        return;

    const bool needsProcessing = needsStretchedRender();
    const auto a = getAudioFile();
    const auto p = getProxyFileForClip();
    // Kept because lastProxyFile is overwritten below, while the decision to restart playback at
    // the end still needs the old value.
    const auto previous = lastProxyFile;

    // The same proxy as last time is finished with if its file exists. If the file has gone,
    // control falls through and a new job is started.
    if (p.hash == lastProxyFile.hash)
    {
        if (p.file.exists())
            return;
    }
    else if (lastProxyFile.hash != a.hash && lastProxyFile.isValid())
    {
        // Only a proxy of this edit's own folder that no clip plays any more is deleted.
        const auto tempFolder = edit.getTempDirectory (false);

        if (tempFolder != juce::File() && lastProxyFile.file.isAChildOf (tempFolder)
             && ! edit.isAudioFileUsedByAnyClip (lastProxyFile))
            afm->proxyGenerator.deleteProxy (lastProxyFile);
    }

    lastProxyFile = p;

    // When the clip plays its source directly, the proxy and source hashes are equal and no job is
    // needed.
    if (needsProcessing || p.hash != a.hash)
    {
        std::unique_ptr<LoopRenderInfo> info;

        // Without loop data the job gets a null info and converts the source at normal speed; with
        // it, the job renders the stretched segments.
        if (needsProcessing)
        {
            info = std::make_unique<LoopRenderInfo>();
            buildLoopData (info->loopData, *this, true, true);
            info->start = getStartTime();
            info->end = juce::jmax (info->start + getLength(), info->start);
            info->speedRatio = getSpeedRatio();
            const int mode = elastiqueMode.get();
            // These two modes are replaced by elastiquePro for the render; any other mode is
            // passed on as it is.
            info->mode = (TimeStretcher::Mode) (mode == modeDisabled || mode == modeMelodyne ? (int) TimeStretcher::elastiquePro : mode);
            info->options = TimeStretcher::ElastiqueProOptions::fromString (elastiqueOptions.get());
        }

        afm->proxyGenerator.beginJob (new ProxyGeneratorJob (p, a, std::move (info),
                                                             TRANS("Creating Proxy") + ": " + getName()));
    }

    // Playback is restarted when the clip now points at another file, or when the file is already
    // there. If the same proxy is still missing, there is nothing new to play yet.
    if (p.hash != previous.hash || p.file.exists())
    {
        Selectable::changed();
        edit.restartPlayback();
    }
}

//==============================================================================
ProxyGeneratorJob::ProxyGeneratorJob (const AudioFile& proxyFile, const AudioFile& source,
                                      std::unique_ptr<AudioClipBase::LoopRenderInfo> info, const juce::String& name)
    : GeneratorJob (proxyFile), sourceFile (source), loopRenderInfo (std::move (info))
{
    setJobName (name);
}

bool ProxyGeneratorJob::render()
{
    CRASH_TRACER;
    auto* formats = AudioFileFormatManager::getInstance();

    if (formats == nullptr)
        return false;

    const auto info = sourceFile.getInfo();
    auto metadata = info.metadata;

    // AIFF-only keys would be written into a WAV file's chunks: they are left out.
    if (metadata.getValue ("MetaDataSource", "None") == "AIFF")
        metadata.clear();

    // Proxies hold floats: the decoded samples exactly as playing the source gives them,
    // and a stretched render without rounding.
    const int bits = 32;
    bool ok = false;

    {
        // Written to renderTarget in the source's sample rate and channel count. The enclosing
        // scope ends the writer's use before the proxy is released below; close() is called first
        // in its condition, so it runs after a failed render too.
        AudioFileWriter::Ptr writer (new AudioFileWriter (renderTarget, formats->formatWav.get(), info.numChannels,
                                                          info.sampleRate, bits, metadata, 0));

        if (writer->isOpen())
            ok = loopRenderInfo != nullptr ? AudioClipBase::render (*loopRenderInfo, sourceFile, *writer, this, progress)
                                           : renderNormalSpeed (*writer);

        // The proxy counts only when its last writes and header reached the file.
        ok = writer->close().wasOk() && ok;
    }

    if (auto* afm = AudioFileManager::getInstanceWithoutCreating())
        afm->releaseFile (proxy);

    return ok;
}

// Relies on render() having checked the format manager. Returns false on cancelling, a failed read
// or a failed write, and true with nothing written for an empty source.
bool ProxyGeneratorJob::renderNormalSpeed (AudioFileWriter& writer)
{
    auto reader = AudioFileFormatManager::getInstance()->createReaderFor (sourceFile.file);

    if (reader == nullptr || shouldExit())
        return false;

    constexpr int blockSize = 65536;
    const int numChannels = (int) reader->numChannels;
    const auto length = reader->lengthInSamples;

    // Read through the same conversion that playing the source uses, so that the proxy
    // plays bit for bit what decoding the source would.
    juce::AudioBuffer<float> block (numChannels, blockSize);

    for (juce::int64 done = 0; done < length;)
    {
        if (shouldExit())
            return false;

        // The last block is cut to what is left: 150000 samples go through as 65536, 65536 and
        // 18928.
        const int n = (int) juce::jmin ((juce::int64) blockSize, length - done);

        if (! reader->read (block.getArrayOfWritePointers(), numChannels, done, n) || ! writer.appendBuffer (block, n))
            return false;

        done += n;
        progress = juce::jlimit (0.0f, 1.0f, (float) ((double) done / (double) length));
    }

    return true;
}

} // namespace quorvelle_engine
