// libFuzzer target: reads arbitrary bytes as an audio file of every format the engine
// knows (WAV, AIFF, FLAC, Ogg-Vorbis, the float format) through the format manager, the
// files' information and the reader cache. Any crash, hang or sanitizer report is a fault,
// and so is a reader that breaks the promises of the engine's checks.
//
// Run with QV_AUDIO_FUZZ_SEEDS=<folder> it writes its seed corpus there instead: short
// files of each format, written by the engine itself, and exits.

#include <quorvelle_engine/audio_files/quorvelle_AudioFileChecks.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

using namespace quorvelle_engine;

namespace
{
    // Each input goes through the same round for every file extension: the bytes are written to a
    // file in a per-process folder, then read through the format manager's reader, the information
    // record and the cache's reader. What each route reports passes through checkDescription,
    // which aborts on a broken value. The audio manager is told to release the path before the
    // bytes change and again at the end of the round. LLVMFuzzerInitialize must run first: it
    // silences the log and stops the cache's threads, or writes the seeds and ends the process.
    struct SilentLogger  : public juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    // Aborts rather than asserts, so the checks also hold in builds that define NDEBUG, and
    // libFuzzer records the abort as a crash with its input.
    void check (bool condition)
    {
        if (! condition)
            std::abort();
    }

    // One input is tried under each of these names, so a new format needs an entry here as well as
    // a seed in writeSeeds.
    const char* const extensions[] = { ".wav", ".aif", ".flac", ".ogg", ".qvlaudio" };

    juce::File workFolder()
    {
        // The folder is made once, on the first call. The process id in its name keeps fuzzers
        // running side by side from overwriting each other's input files.
        static const auto folder = [] {
            auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("qv_audio_fuzz_" + juce::String ((int) ::getpid()));
            f.createDirectory();
            return f;
        }();

        return folder;
    }

    void checkDescription (int numChannels, juce::uint32 bits, double rate, juce::int64 length)
    {
        check (numChannels >= 1 && numChannels <= AudioFileChecks::maxChannels);
        check (bits >= 1 && bits <= (juce::uint32) AudioFileChecks::maxBitsPerSample);
        // Infinity would pass the comparison with 1.0, so finiteness is tested separately. A
        // length of zero is allowed by the next line: a file may hold no samples.
        check (std::isfinite (rate) && rate >= 1.0);
        check (length >= 0);
    }

    //==========================================================================
    void writeSeed (const juce::File& folder, const juce::String& name, juce::AudioFormat& format,
                    int channels, int bits, int frames, const juce::StringPairArray& metadata = {})
    {
        auto f = folder.getChildFile (name);
        // A FileOutputStream on an existing file starts at its end, so without this a second seed
        // run would append to the old file.
        f.deleteFile();
        auto out = std::make_unique<juce::FileOutputStream> (f);

        if (out->failedToOpen())
            return;

        std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (out.get(), 44100, (unsigned int) channels,
                                                                            bits, metadata, 0));

        // The stream passes to the writer only when one is created. On null, out still owns it and
        // closes it.
        if (w == nullptr)
            return;

        // The writer now deletes the stream, so out must give it up or it would be deleted twice.
        out.release();
        juce::AudioBuffer<float> b (channels, frames);

        // A half-scale sine that advances 0.05 radians per sample, about 351 Hz at 44100. The
        // second channel runs at twice that, so stereo seeds do not carry two equal channels.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                b.setSample (c, i, 0.5f * std::sin ((float) i * 0.05f * (float) (c + 1)));

        w->writeFromAudioSampleBuffer (b, 0, frames);
    }

    void writeSeeds (const juce::File& folder)
    {
        folder.createDirectory();
        auto& fm = *AudioFileFormatManager::getInstance();

        juce::StringPairArray wavMetadata;
        wavMetadata.set (juce::WavAudioFormat::bwavDescription, "seed");
        wavMetadata.set (juce::WavAudioFormat::acidBeats, "4");
        wavMetadata.set (juce::WavAudioFormat::acidNumerator, "4");
        wavMetadata.set (juce::WavAudioFormat::acidDenominator, "4");
        // The count must match the numbered Cue entries below, which start from 0. Both offsets, 8
        // and 24, lie inside the 40 frames of the file that gets this metadata.
        wavMetadata.set ("NumCuePoints", "2");
        wavMetadata.set ("Cue0Identifier", "1");
        wavMetadata.set ("Cue0Offset", "8");
        wavMetadata.set ("Cue1Identifier", "2");
        wavMetadata.set ("Cue1Offset", "24");

        juce::StringPairArray aiffMetadata;
        aiffMetadata.set (juce::AiffAudioFormat::appleOneShot, "0");
        aiffMetadata.set (juce::AiffAudioFormat::appleBeats, "4");
        aiffMetadata.set (juce::AiffAudioFormat::appleNumerator, "4");
        aiffMetadata.set (juce::AiffAudioFormat::appleDenominator, "4");
        aiffMetadata.set (juce::AiffAudioFormat::appleRootSet, "1");
        aiffMetadata.set (juce::AiffAudioFormat::appleRootNote, "60");
        aiffMetadata.set (juce::AiffAudioFormat::appleKey, "C");
        aiffMetadata.set (juce::AiffAudioFormat::appleTag, "seed");

        writeSeed (folder, "mono16.wav", *fm.formatWav, 1, 16, 48);
        writeSeed (folder, "stereo24_metadata.wav", *fm.formatWav, 2, 24, 40, wavMetadata);
        writeSeed (folder, "stereo32.wav", *fm.formatWav, 2, 32, 32);
        writeSeed (folder, "stereo16.aif", *fm.formatAiff, 2, 16, 40);
        writeSeed (folder, "mono24_metadata.aif", *fm.formatAiff, 1, 24, 48, aiffMetadata);
        writeSeed (folder, "stereo16.flac", *fm.formatFlac, 2, 16, 300);
        writeSeed (folder, "mono24.flac", *fm.formatFlac, 1, 24, 300);
        writeSeed (folder, "mono.ogg", *fm.formatOgg, 1, 16, 200);
        writeSeed (folder, "stereo.qvlaudio", *fm.formatFloat, 2, 32, 40);
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Static because JUCE keeps only the pointer and does not own the logger, which has to outlive
    // this function.
    static SilentLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    if (auto* seeds = std::getenv ("QV_AUDIO_FUZZ_SEEDS"))
    {
        writeSeeds (juce::File (juce::String (seeds)));
        // Returning instead would let libFuzzer go on to its fuzzing loop.
        std::exit (0);
    }

    // Reads below map files on the calling thread; without the cache's own threads every
    // run does the same work in the same order.
    AudioFileManager::getInstance()->cache.stopThreads();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& fm = *AudioFileFormatManager::getInstance();
    auto& manager = *AudioFileManager::getInstance();

    for (auto* extension : extensions)
    {
        const auto file = workFolder().getChildFile (juce::String ("input") + extension);
        const AudioFile af (file);

        // The path is the same as for the previous input, so the release comes before the rewrite
        // and the validation after it. In another order the manager could be asked about bytes
        // that are no longer there.
        manager.releaseFile (af);
        file.replaceWithData (data, size);
        manager.validateFile (af, true);

        // The format manager's reader, read at its start, middle, end and beyond.
        if (auto reader = fm.createReaderFor (file))
        {
            checkDescription ((int) reader->numChannels, reader->bitsPerSample, reader->sampleRate, reader->lengthInSamples);
            // Allocated only after checkDescription has bounded the channel count, so a header
            // cannot ask for a huge buffer.
            juce::AudioBuffer<float> b ((int) reader->numChannels, 600);
            const auto length = reader->lengthInSamples;

            // With a length of 300 the reads start at 0, 150, 290 and 305, and each of them runs
            // past the end. With a length of 4 the third start would be -6 and is raised to 0.
            for (auto start : { (juce::int64) 0, length / 2, length - 10, length + 5 })
                reader->read (&b, 0, 600, juce::jmax ((juce::int64) 0, start), true, true);
        }

        // The information record, as every caller sees it.
        const auto info = manager.getInfo (af);

        // A record without a positive rate is taken as describing no readable audio, and its other
        // fields are not checked.
        if (info.sampleRate > 0)
            checkDescription (info.numChannels, (juce::uint32) info.bitsPerSample, info.sampleRate, info.lengthInSamples);

        (void) info.getDescription();

        // The reader cache: mapped files are mapped on this thread, the others buffered.
        if (auto r = manager.cache.createReader (af))
        {
            const int timeout = fm.isMappableFile (file) ? -1 : 1000;
            juce::AudioBuffer<float> b (2, 512);

            // The first read begins 100 samples before the file and crosses into it; the last
            // begins 50 before the end and runs beyond it. In files shorter than 50 samples that
            // last start is negative too.
            for (auto start : { (juce::int64) -100, (juce::int64) 0, r->getLengthInSamples() / 2, r->getLengthInSamples() - 50 })
            {
                r->readPosition = start;
                r->readSamples (512, b, 0, true, true, timeout);
            }

            // The loop is 297 samples long, so a read of 512 cannot be met without wrapping. It is
            // set without regard to the file's length and may reach past the end of a short one.
            r->setLoopRange ({ 3, 300 });
            r->readSamples (512, b, 0, true, false, timeout);

            // This route is checked without a bit depth; the 1 is a filler that satisfies that
            // test.
            if (r->getSampleRate() > 0)
                checkDescription (r->getNumChannels(), 1, r->getSampleRate(), r->getLengthInSamples());
        }

        manager.releaseFile (af);
        // The cache's reader went out of scope with the block above, so this test no longer holds
        // it when unused readers are dropped.
        manager.cache.dropUnusedReadersAndFiles();
    }

    return 0;
}
