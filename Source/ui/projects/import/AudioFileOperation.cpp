// The destructive operations on a project item's audio file as a background job that
// writes a temporary file beside the source and puts it in the source's place at the end.
#include "AudioFileOperation.h"

#include "../../../misc/UIInteraction.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileUtils.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace AudioFileOperation
{
    namespace
    {
        constexpr int blockSize = 65536;
        const char* const cancelled = "cancelled";

        void showErrorAsync (const juce::String& message)
        {
            juce::MessageManager::callAsync ([message] { UIInteraction::showWarningBox (TRANS("Error"), message); });
        }

        void showOverwriteFailure()
        {
            showErrorAsync (TRANS("Couldn't overwrite this file - check that it isn't write-protected or in use by another application."));
        }

        /** A float in -1..1 as a full-scale 32-bit integer word. */
        int floatToWord (float x)
        {
            if (x <= -1.0f)  return std::numeric_limits<int>::min();
            if (x >= 1.0f)   return std::numeric_limits<int>::max();
            return (int) std::nearbyint ((double) x * 2147483647.0);
        }

        float wordAsFloat (int word)            { float f; std::memcpy (&f, &word, 4); return f; }
        int floatAsWord (float f)               { int w; std::memcpy (&w, &f, 4); return w; }
    }

    //==============================================================================
    bool writeReaderAsOggVorbis (juce::AudioFormatReader* reader, juce::OutputStream& destination, int quality,
                                 const juce::StringPairArray& metadata)
    {
        if (reader == nullptr)
            return false;

        juce::TemporaryFile temp;
        bool written = false;

        {
            auto out = std::make_unique<juce::FileOutputStream> (temp.getFile(), 32768);

            if (! out->openedOk())
                return false;

            juce::OggVorbisAudioFormat ogg;
            std::unique_ptr<juce::AudioFormatWriter> writer (ogg.createWriterFor (out.get(), reader->sampleRate,
                                                                                   reader->numChannels,
                                                                                   (int) reader->bitsPerSample,
                                                                                   metadata, quality));
            if (writer == nullptr)
                return false;

            out.release();   // the writer owns it now
            written = writer->writeFromAudioReader (*reader, 0, -1);
        }

        if (! written)
            return false;

        juce::FileInputStream in (temp.getFile());

        // The encoded data must reach the destination: an unreadable temporary file is a failure.
        if (! in.openedOk())
            return false;

        return destination.writeFromInputStream (in, -1) == in.getTotalLength();
    }

    //==============================================================================
    /** The storage of one block of every channel, and the pointer array handed to the
        reader and the writer (one per channel and a null after the last).
    */
    struct AudioOpTask::Block
    {
        explicit Block (int channels)
            : buffer (juce::jmax (1, channels), blockSize), pointers ((size_t) juce::jmax (1, channels) + 1, nullptr)
        {
            buffer.clear();
            refill();
        }

        void refill()
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                pointers[(size_t) c] = reinterpret_cast<int*> (buffer.getWritePointer (c));

            pointers.back() = nullptr;
        }

        int* channel (int c) const              { return pointers[(size_t) c]; }
        int numChannels() const                 { return buffer.getNumChannels(); }

        bool read (juce::AudioFormatReader& r, juce::int64 pos, int n)
        {
            refill();
            return r.read (pointers.data(), numChannels(), pos, n, true);
        }

        const int** forWriting()                { return const_cast<const int**> (pointers.data()); }

        juce::AudioBuffer<float> buffer;
        std::vector<int*> pointers;
    };

    //==============================================================================
    AudioOpTask::AudioOpTask (const Options& o)
        : ThreadPoolJobWithProgress (TRANS("Processing") + "..."), options (o)
    {
    }

    void AudioOpTask::setProgress (double done, double total, double base, double scale)
    {
        progress = juce::jlimit (0.0f, 1.0f, (float) (base + scale * (total > 0 ? done / total : 0.0)));
    }

    int AudioOpTask::bitsFor (int wanted) const
    {
        const auto depths = outputFormat->getPossibleBitDepths();

        if (depths.isEmpty() || depths.contains (wanted))
            return wanted;

        int best = depths.getFirst();

        for (auto d : depths)
            if (d <= wanted && d > best)
                best = d;

        return best;
    }

    juce::ThreadPoolJob::JobStatus AudioOpTask::runJob()
    {
        CRASH_TRACER;
        juce::ScopedNoDenormals noDenormals;

        sourceFile = AudioFile (options.sourceFile);
        resultFile = options.sourceFile;
        const auto info = sourceFile.getInfo();
        auto* formats = AudioFileFormatManager::getInstance();

        // The source's own format when it can be written (the checked FLAC reader goes by
        // the name of the FLAC writer), else WAV.
        outputFormat = formats->formatWav.get();

        if (info.format != nullptr)
            for (auto* f : formats->outputFormats)
                if (f == info.format || f->getFormatName() == info.format->getFormatName())
                    outputFormat = f;
        const auto extension = outputFormat->getFileExtensions()[0];
        tempFile = AudioFile (options.sourceFile.getParentDirectory()
                                .getNonexistentChildFile ("temp", extension, false));
        sourceIsFloat = info.isFloatingPoint;

        error = performOp (options.operation);

        auto* manager = AudioFileManager::getInstance();
        manager->releaseFile (sourceFile);
        manager->releaseFile (tempFile);

        if (error.isNotEmpty())
        {
            tempFile.deleteFile();

            if (! error.equalsIgnoreCase (cancelled))
                showErrorAsync (error);
        }
        else
        {
            putResultInPlace();
        }

        juce::MessageManager::callAsync ([]
        {
            if (auto* m = AudioFileManager::getInstanceWithoutCreating())
                m->checkFilesForChanges();
        });

        progress = 1.0f;
        return jobHasFinished;
    }

    void AudioOpTask::putResultInPlace()
    {
        const auto& source = options.sourceFile;

        if (source.hasFileExtension ("ogg"))
        {
            // Encoded beside the source first, so that a failure leaves the source whole.
            juce::OggVorbisAudioFormat ogg;
            const int quality = ogg.estimateOggFileQuality (source);
            const auto side = source.getParentDirectory().getNonexistentChildFile ("temp", ".ogg", false);
            bool encoded = false;

            {
                juce::FileOutputStream out (side, 16384);

                if (out.openedOk())
                {
                    std::unique_ptr<juce::AudioFormatReader> reader (AudioFileFormatManager::getInstance()
                                                                       ->createReaderFor (tempFile.file));
                    encoded = writeReaderAsOggVorbis (reader.get(), out, quality, juce::StringPairArray (false));
                    reader.reset();
                    out.flush();
                    encoded = encoded && out.getStatus().wasOk();
                }
            }

            AudioFileManager::getInstance()->releaseFile (sourceFile);

            if (! encoded || ! side.moveFileTo (source))
            {
                side.deleteFile();
                error = TRANS("Couldn't overwrite this file - check that it isn't write-protected or in use by another application.");
                showOverwriteFailure();
            }

            tempFile.deleteFile();
            return;
        }

        if (source.hasFileExtension ("flac;mp3"))
        {
            const auto extension = outputFormat->getFileExtensions()[0];
            const auto newFile = source.getParentDirectory()
                                   .getNonexistentChildFile (source.getFileNameWithoutExtension(), extension, true);
            juce::File altFile;

            if (auto project = options.item != nullptr ? options.item->getProject() : nullptr)
                altFile = project->getDirectoryForMedia (ProjectItem::rendered).getChildFile (newFile.getFileName());
            else
                altFile = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (newFile.getFileName());

            if (tempFile.file.moveFileTo (newFile) || tempFile.file.moveFileTo (altFile))
            {
                resultFile = newFile.existsAsFile() ? newFile : altFile;

                if (options.item != nullptr)
                    options.item->setSourceFile (resultFile);

                juce::MessageManager::callAsync ([]
                {
                    if (auto& update = ProjectManager::getCallouts().sendSourceFileUpdateToAllEdits)
                        update();
                });
            }
            else
            {
                tempFile.deleteFile();
                error = TRANS("Couldn't overwrite this file - check that it isn't write-protected or in use by another application.");
                showOverwriteFailure();
            }

            return;
        }

        if (! tempFile.file.moveFileTo (source))
        {
            tempFile.deleteFile();
            error = TRANS("Couldn't overwrite this file - check that it isn't write-protected or in use by another application.");
            showOverwriteFailure();
        }
    }

    template <typename Fn>
    juce::String AudioOpTask::forEachBlock (juce::AudioFormatReader& reader, Block& block, juce::int64 start, juce::int64 end,
                                            double base, double scale, Fn&& processBlock)
    {
        for (auto pos = start; pos < end;)
        {
            if (shouldExit())
                return cancelled;

            setProgress ((double) (pos - start), (double) (end - start), base, scale);
            const int n = (int) juce::jmin ((juce::int64) blockSize, end - pos);
            block.read (reader, pos, n);

            if (! processBlock (n))
                return TRANS("Can't write to destination file");

            pos += n;
        }

        return {};
    }

    //==============================================================================
    juce::String AudioOpTask::performOp (const juce::String& name)
    {
        CRASH_TRACER;

        std::unique_ptr<juce::AudioFormatReader> reader (AudioFileFormatManager::getInstance()
                                                           ->createReaderFor (sourceFile.file));
        if (reader == nullptr)
            return TRANS("Can't open the source file");

        if (name == TRANS(makeMono))          return monoise (*reader);
        if (name == TRANS(trimSilence))       return trim (*reader);
        if (name == TRANS(changeSampleRate))  return changeRate (*reader);
        if (name == TRANS(changeBitDepth))    return changeBits (*reader);
        if (name == TRANS(normalise))         return normaliseFile (*reader);
        if (name == TRANS(reverse))           return reverseFile();

        // An unknown operation must not pass for one done: nothing would change.
        return TRANS("Unknown operation") + ": " + name;
    }

    namespace
    {
        struct WriterScope
        {
            WriterScope (const AudioFile& f, juce::AudioFormat* format, int channels, double rate, int bits,
                         const juce::StringPairArray& metadata)
                : writer (new AudioFileWriter (f, format, channels, rate, bits, metadata, 0)) {}

            ~WriterScope()                          { writer->close(); }

            bool isOpen() const                     { return writer->isOpen(); }
            bool write (const int** data, int n)    { return writer->appendRawSamples (data, n); }
            bool finish()                           { return writer->close().wasOk(); }

            AudioFileWriter::Ptr writer;
        };

        /** Closes the file: empty when every write reached it. */
        juce::String finish (WriterScope& writer)
        {
            return writer.finish() ? juce::String() : TRANS("Can't write to destination file");
        }
    }

    juce::String AudioOpTask::monoise (juce::AudioFormatReader& reader)
    {
        CRASH_TRACER;
        const auto info = sourceFile.getInfo();
        const int c = info.numChannels;
        WriterScope writer (tempFile, outputFormat, 1, info.sampleRate, bitsFor (info.bitsPerSample), sourceFile.getMetadata());

        if (! writer.isOpen())
            return TRANS("Can't write to destination file");

        if (c < 1)
            return TRANS("Not a valid audio file!");

        const bool isFloat = reader.usesFloatingPointData;
        Block block (c);

        const auto error = forEachBlock (reader, block, 0, info.lengthInSamples, 0.0, 1.0, [&] (int n)
        {
            if (options.method == 0 && c >= 2)
            {
                auto* c0 = block.channel (0);
                auto* c1 = block.channel (1);

                for (int i = 0; i < n; ++i)
                    c0[i] = isFloat ? floatAsWord ((wordAsFloat (c0[i]) + wordAsFloat (c1[i])) * 0.5f)
                                    : (c0[i] >> 1) + (c1[i] >> 1);
            }
            else if (options.method == 2 && c >= 2)
            {
                block.pointers[0] = block.pointers[1];
            }

            for (int ch = 1; ch < c; ++ch)
                block.pointers[(size_t) ch] = nullptr;

            return writer.write (block.forWriting(), n);
        });

        return error.isNotEmpty() ? error : finish (writer);
    }

    juce::String AudioOpTask::trim (juce::AudioFormatReader& reader)
    {
        CRASH_TRACER;
        const auto info = sourceFile.getInfo();
        juce::int64 start = 0, end = juce::jmax ((juce::int64) 0, info.lengthInSamples);

        if (options.trimStart || options.trimEnd)
        {
            const auto range = AudioFileUtils::getNonSilentRange (sourceFile.file, options.thresholdDb);

            // Nothing above the threshold: either cut leaves nothing.
            if (range.isEmpty())
                return TRANS("Trimming at this threshold would produce an empty file");

            if (options.trimStart)  start = range.getStart();
            if (options.trimEnd)    end = range.getEnd();
        }

        if (start >= end)
            return TRANS("Trimming at this threshold would produce an empty file");

        WriterScope writer (tempFile, outputFormat, info.numChannels, info.sampleRate,
                            bitsFor (info.bitsPerSample), sourceFile.getMetadata());

        if (! writer.isOpen())
            return TRANS("Can't write to destination file");

        Block block (info.numChannels);
        const auto error = forEachBlock (reader, block, start, end, 0.0, 1.0,
                                         [&] (int n) { return writer.write (block.forWriting(), n); });

        return error.isNotEmpty() ? error : finish (writer);
    }

    juce::String AudioOpTask::changeRate (juce::AudioFormatReader& reader)
    {
        CRASH_TRACER;
        const auto info = sourceFile.getInfo();
        const int newRate = options.sampleRate.getIntValue();

        if (newRate <= 0 || info.sampleRate <= 0)
            return TRANS("Can't write to destination file");

        const double ratio = info.sampleRate / newRate;
        const int c = info.numChannels;
        WriterScope writer (tempFile, outputFormat, c, (double) newRate, bitsFor (info.bitsPerSample), sourceFile.getMetadata());

        if (! writer.isOpen())
            return TRANS("Can't write to destination file");

        Block input (c);
        juce::AudioBuffer<float> output (juce::jmax (1, c), (int) std::nearbyint (blockSize / ratio) + 8);
        std::vector<const int*> outPointers ((size_t) juce::jmax (1, c) + 1, nullptr);

        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            outPointers[(size_t) ch] = reinterpret_cast<const int*> (output.getReadPointer (ch));

        juce::OwnedArray<juce::LagrangeInterpolator> interpolators;

        for (int ch = 0; ch < c; ++ch)
            interpolators.add (new juce::LagrangeInterpolator())->reset();

        const auto length = info.lengthInSamples;

        for (juce::int64 pos = 0; pos < length;)
        {
            if (shouldExit())
                return cancelled;

            setProgress ((double) pos, (double) length);
            const int n = (int) juce::jmin ((juce::int64) blockSize, length - pos);

            if (n <= 0)
                break;

            input.read (reader, pos, n);

            if (! sourceIsFloat)
                for (int ch = 0; ch < c; ++ch)
                    juce::FloatVectorOperations::convertFixedToFloat (input.buffer.getWritePointer (ch),
                                                                      input.channel (ch), 1.0f / 2147483648.0f, blockSize);

            int numOut = (int) std::nearbyint (n / ratio);

            if (pos < length - 3)
                numOut = juce::jmax (0, numOut - 2);

            numOut = juce::jmin (numOut, output.getNumSamples());
            int used = 0;

            for (int ch = c; --ch >= 0;)
                used = interpolators[ch]->process (ratio, input.buffer.getReadPointer (ch), output.getWritePointer (ch), numOut);

            if (! sourceIsFloat)
            {
                for (int ch = 0; ch < c; ++ch)
                {
                    auto* d = output.getWritePointer (ch);
                    auto* w = reinterpret_cast<int*> (d);

                    for (int i = 0; i < output.getNumSamples(); ++i)
                        w[i] = floatToWord (d[i]);
                }
            }

            if (! writer.write (outPointers.data(), numOut))
                return TRANS("Can't write to destination file");

            if (used <= 0)
                break;

            pos += used;
        }

        return finish (writer);
    }

    juce::String AudioOpTask::changeBits (juce::AudioFormatReader& reader)
    {
        CRASH_TRACER;
        const auto info = sourceFile.getInfo();
        const int newBits = options.bitDepth.getIntValue();

        if (newBits <= 0)
            return TRANS("Can't write to destination file");

        WriterScope writer (tempFile, outputFormat, info.numChannels, info.sampleRate, bitsFor (newBits), sourceFile.getMetadata());

        if (! writer.isOpen())
            return TRANS("Can't write to destination file");

        const bool floatWriter = writer.writer != nullptr && bitsFor (newBits) == 32 && outputFormat == AudioFileFormatManager::getInstance()->formatWav.get();
        Block block (info.numChannels);

        const auto error = forEachBlock (reader, block, 0, info.lengthInSamples, 0.0, 1.0, [&] (int n)
        {
            if (sourceIsFloat && ! floatWriter)
                for (int ch = 0; ch < block.numChannels(); ++ch)
                    for (int i = 0; i < n; ++i)
                        block.channel (ch)[i] = floatToWord (wordAsFloat (block.channel (ch)[i]));

            return writer.write (block.forWriting(), n);
        });

        return error.isNotEmpty() ? error : finish (writer);
    }

    juce::String AudioOpTask::normaliseFile (juce::AudioFormatReader& reader)
    {
        CRASH_TRACER;
        const auto info = sourceFile.getInfo();
        const auto length = info.lengthInSamples;
        Block block (info.numChannels);
        float floatPeak = 0.0f;
        juce::int64 intPeak = 0;

        const auto scanError = forEachBlock (reader, block, 0, length, 0.0, 0.5, [&] (int n)
        {
            for (int ch = 0; ch < block.numChannels(); ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const int w = block.channel (ch)[i];

                    if (sourceIsFloat)
                        floatPeak = juce::jmax (floatPeak, std::abs (wordAsFloat (w)));
                    else
                        intPeak = juce::jmax (intPeak, std::abs ((juce::int64) w));
                }

            return true;
        });

        if (scanError.isNotEmpty())
            return scanError;

        if (floatPeak < 0.005f && intPeak <= 196607)
            return TRANS("Levels in this file are too low to normalise");

        WriterScope writer (tempFile, outputFormat, info.numChannels, info.sampleRate,
                            bitsFor (info.bitsPerSample), sourceFile.getMetadata());

        if (! writer.isOpen())
            return TRANS("Can't write to destination file");

        const double maxGain = floatPeak > 0 ? (double) (0.9999f / floatPeak) : 2147483646.0 / (double) intPeak;
        const double target = juce::jmin ((double) std::pow (10.0f, options.peakLevelDb * 0.05f), 1.0);
        const double gain = target * maxGain;

        const auto error = forEachBlock (reader, block, 0, length, 0.5, 0.5, [&] (int n)
        {
            for (int ch = 0; ch < block.numChannels(); ++ch)
            {
                auto* d = block.channel (ch);

                for (int i = 0; i < n; ++i)
                    d[i] = sourceIsFloat ? floatAsWord (wordAsFloat (d[i]) * (float) gain)
                                         : (int) juce::jlimit (-2147483648.0, 2147483647.0, std::nearbyint (d[i] * gain));
            }

            return writer.write (block.forWriting(), n);
        });

        return error.isNotEmpty() ? error : finish (writer);
    }

    juce::String AudioOpTask::reverseFile()
    {
        CRASH_TRACER;

        // The source is read backwards as it is, a compressed one too, so that the job
        // can be stopped and shows its progress at every block from the first.
        if (AudioFileUtils::reverse (sourceFile.file, tempFile.file, progress, this, false, outputFormat, 0,
                                     bitsFor (sourceFile.getInfo().bitsPerSample)))
            return {};

        return shouldExit() ? juce::String (cancelled) : TRANS("Can't write to destination file");
    }
}
