// Reading 64 files through the audio file cache in 512-frame blocks, as playback does,
// against a memcpy of the same samples. Both report the time per block of one file; the
// cache's extra cost is the de-interleaving copy out of the memory map, the channel
// mapping and its try-lock. The same reads of WAV files of 16- and 24-bit integers, mono
// and stereo, time the decoding of their samples out of the map.

#include <benchmark/benchmark.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include "quorvelle_BenchSetUps.h"
#include <cmath>
#include <map>

using namespace quorvelle_engine;

namespace
{
    constexpr int cacheBenchNumFiles = 64, cacheBenchBlockSize = 512, cacheBenchFramesPerFile = 44100 * 2;

    /** 64 files of cacheBenchFramesPerFile frames, each with a reader looping over the whole file,
        mapped before timing starts: stereo files of the float format, or WAV files of
        integers of one bit depth and channel count, read as an offline render reads.
    */
    struct CacheFiles
    {
        CacheFiles (int wavBits = 0, int channels = 2)
        {
            folder = juce::File::createTempFile ("qvl_cache_bench");
            folder.createDirectory();
            auto* formats = AudioFileFormatManager::getInstance();
            auto& format = wavBits > 0 ? *formats->formatWav : *formats->formatFloat;
            juce::AudioBuffer<float> block (channels, cacheBenchFramesPerFile);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < cacheBenchFramesPerFile; ++i)
                    block.setSample (c, i, (float) ((i * 31 + c) % 2000) / 2000.0f - 0.5f);

            for (int f = 0; f < cacheBenchNumFiles; ++f)
            {
                AudioFile file (folder.getChildFile ("f" + juce::String (f) + (wavBits > 0 ? ".wav" : ".qvlaudio")));
                AudioFileWriter::Ptr w (new AudioFileWriter (file, &format, channels, 44100, wavBits > 0 ? wavBits : 32, {}, 0));
                w->appendBuffer (block, cacheBenchFramesPerFile);
                w = nullptr;

                auto r = AudioFileManager::getInstance()->cache.createReader (file);
                r->setLoopRange ({ 0, cacheBenchFramesPerFile });
                r->setReadingOffline (wavBits > 0);
                readers.add (r);
            }

            // Let the mapper map every file before timing starts.
            juce::AudioBuffer<float> scratch (2, cacheBenchBlockSize);

            for (auto& r : readers)
                r->readSamples (cacheBenchBlockSize, scratch, 0, true, true, 5000);
        }

        ~CacheFiles()
        {
            readers.clear();
            folder.deleteRecursively();
        }

        juce::File folder;
        juce::Array<AudioFileCache::ReaderPtr> readers;
    };

    /** The files of one kind, made on first use (wavBits 0: the float format's). */
    CacheFiles& getFiles (int wavBits = 0, int channels = 2)
    {
        static std::map<std::pair<int, int>, CacheFiles*> made;
        auto*& files = made[{ wavBits, channels }];

        if (files == nullptr)
            files = &quorvelle_bench::keepForRun<CacheFiles> (wavBits, channels);

        return *files;
    }

    /** Times reading a 512-frame block of each file into a stereo buffer; items are
        blocks of one file.
    */
    void readABlockOfEveryFile (benchmark::State& state, CacheFiles& files, int timeoutMs)
    {
        juce::AudioBuffer<float> buffer (2, cacheBenchBlockSize);
        int failures = 0;

        for (auto _ : state)
        {
            for (auto& r : files.readers)
                if (! r->readSamples (cacheBenchBlockSize, buffer, 0, true, true, timeoutMs))
                    ++failures;

            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.SetItemsProcessed (state.iterations() * cacheBenchNumFiles);
        state.counters["failedReads"] = failures;
    }

    void BM_CacheRead64Files (benchmark::State& state)
    {
        readABlockOfEveryFile (state, getFiles(), 3);
    }

    /** WAV files of integers; arguments: bits per sample, channels. */
    void BM_CacheRead64WaveFiles (benchmark::State& state)
    {
        readABlockOfEveryFile (state, getFiles ((int) state.range (0), (int) state.range (1)), 5000);
    }

    void BM_Memcpy64Blocks (benchmark::State& state)
    {
        // The same samples, already de-interleaved, copied with memcpy.
        juce::AudioBuffer<float> source (2 * cacheBenchNumFiles, cacheBenchFramesPerFile), buffer (2, cacheBenchBlockSize);
        source.clear();
        int pos = 0;

        for (auto _ : state)
        {
            for (int f = 0; f < cacheBenchNumFiles; ++f)
                for (int c = 0; c < 2; ++c)
                    std::memcpy (buffer.getWritePointer (c), source.getReadPointer (f * 2 + c, pos), sizeof (float) * cacheBenchBlockSize);

            pos = (pos + cacheBenchBlockSize) % (cacheBenchFramesPerFile - cacheBenchBlockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.SetItemsProcessed (state.iterations() * cacheBenchNumFiles);
    }
}

BENCHMARK (BM_CacheRead64Files)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CacheRead64WaveFiles)->ArgsProduct ({ { 16, 24 }, { 1, 2 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Memcpy64Blocks)->Unit (benchmark::kMicrosecond);
