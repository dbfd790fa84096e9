// Feeds arbitrary bytes to the float format's stream reader and memory-mapped reader:
// neither may crash, hang or read outside the bytes it was given.

#include <quorvelle_engine/audio_files/quorvelle_FloatAudioFormat.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace quorvelle_engine;
    FloatAudioFormat format;

    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (data, size, false), true));

    if (reader != nullptr)
    {
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, 700);
        const auto length = reader->lengthInSamples;

        for (juce::int64 start : { (juce::int64) 0, length / 2, length - 10, length + 5 })
            reader->read (&buffer, 0, 700, juce::jmax ((juce::int64) 0, start), true, true);
    }

    // The run's one input file, deleted when the fuzzer ends (its end calls exit).
    struct InputFile
    {
        juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("qvl_fuzz_" + juce::String ((int) ::getpid()) + ".qvlaudio");
        ~InputFile()    { file.deleteFile(); }
    };

    static const InputFile input;
    const auto& file = input.file;
    file.replaceWithData (data, size);

    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (file));

    if (mapped != nullptr && mapped->mapEntireFile())
    {
        juce::AudioBuffer<float> buffer ((int) mapped->numChannels, 300);
        mapped->read (&buffer, 0, 300, 0, true, true);

        juce::Range<float> levels[16];
        mapped->readMaxLevels (0, mapped->lengthInSamples, levels, juce::jmin (16, (int) mapped->numChannels));

        float frame[16];
        mapped->getSample (mapped->lengthInSamples - 1, frame);
    }

    return 0;
}
