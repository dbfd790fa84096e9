#include "quorvelle_AudioFileUtils.h"
#include "quorvelle_AudioFormatManager.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

juce::int64 AudioFileUtils::copySectionToNewFile (const juce::File& source, const juce::File& destination,
                                                  juce::Range<double> timeRange)
{
    CRASH_TRACER;

    if (timeRange.getStart() == timeRange.getEnd())
        return -1;

    auto* formats = AudioFileFormatManager::getInstance();

    if (formats == nullptr)
        return -1;

    auto reader = formats->createReaderFor (source);

    if (reader == nullptr)
        return -1;

    const auto start = (juce::int64) (timeRange.getStart() * reader->sampleRate);
    const auto end = std::max (start, (juce::int64) (timeRange.getEnd() * reader->sampleRate));

    if (start <= 0 && end >= reader->lengthInSamples
         && source.getFileExtension() == destination.getFileExtension())
    {
        const auto length = end - start;
        reader.reset();
        return source.copyFileTo (destination) ? length : -1;
    }

    juce::AudioFormat* format = nullptr;

    for (auto* f : formats->formatList)
    {
        if (f != nullptr && f->canHandleFile (destination))
        {
            format = f;
            break;
        }
    }

    if (format == nullptr)
        return -1;

    auto stream = std::make_unique<juce::FileOutputStream> (destination, 32768);

    if (stream->failedToOpen())
        return -1;

    stream->setPosition (0);
    stream->truncate();

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), reader->sampleRate,
                                                                              reader->numChannels,
                                                                              (int) reader->bitsPerSample,
                                                                              reader->metadataValues, 0));
    if (writer == nullptr)
        return -1;

    stream.release();   // the writer owns it now
    const auto first = std::max ((juce::int64) 0, start);
    const auto length = end - start;

    if (! writer->writeFromAudioReader (*reader, first, end - first))
        return -1;

    return length;
}

void AudioFileUtils::setBWAVTimeReference (const juce::File& file, juce::int64 timeReference)
{
    CRASH_TRACER;
    juce::WavAudioFormat wav;

    if (! wav.canHandleFile (file))
        return;

    {
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

        if (reader == nullptr)
            return;
    }

    juce::MemoryBlock head;

    {
        juce::FileInputStream in (file);

        if (in.failedToOpen())
            return;

        in.readIntoMemoryBlock (head, 2048 + 3);
    }

    auto* bytes = static_cast<const char*> (head.getData());
    juce::int64 chunk = -1;

    for (size_t i = 0; i + 4 <= head.getSize() && i < 2048; ++i)
    {
        juce::String text;

        for (size_t k = 0; k < 4 && bytes[i + k] != 0; ++k)
            text += (juce::juce_wchar) (bytes[i + k] & 0x7f);

        if (text.equalsIgnoreCase ("bext"))
            chunk = (juce::int64) i;
    }

    if (chunk < 0)
        return;

    juce::FileOutputStream out (file, 16384);

    if (out.failedToOpen() || ! out.setPosition (chunk + 8 + 338))
        return;

    out.writeInt ((int) (juce::uint32) ((juce::uint64) timeReference & 0xffffffffu));
    out.writeInt ((int) (juce::uint32) ((juce::uint64) timeReference >> 32));
}

} // namespace quorvelle_engine
