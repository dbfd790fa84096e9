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
    constexpr int numFiles = 64, blockSize = 512, framesPerFile = 44100 * 2;

    struct CacheFiles
    {
        CacheFiles()
        {
            folder = juce::File::createTempFile ("qvl_cache_bench");
            folder.createDirectory();
            auto& format = *AudioFileFormatManager::getInstance()->formatFloat;
            juce::AudioBuffer<float> block (2, framesPerFile);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < framesPerFile; ++i)
                    block.setSample (c, i, (float) ((i * 31 + c) % 2000) / 2000.0f - 0.5f);

            for (int f = 0; f < numFiles; ++f)
            {
                AudioFile file (folder.getChildFile ("f" + juce::String (f) + ".qvlaudio"));
                AudioFileWriter::Ptr w (new AudioFileWriter (file, &format, 2, 44100, 32, {}, 0));
                w->appendBuffer (block, framesPerFile);
                w = nullptr;

                auto r = AudioFileManager::getInstance()->cache.createReader (file);
                r->setLoopRange ({ 0, framesPerFile });
                readers.add (r);
            }

            // Let the mapper map every file before timing starts.
            juce::AudioBuffer<float> scratch (2, blockSize);

            for (auto& r : readers)
                r->readSamples (blockSize, scratch, 0, true, true, 5000);
        }

        ~CacheFiles()
        {
            readers.clear();
            folder.deleteRecursively();
        }

        juce::File folder;
        juce::Array<AudioFileCache::ReaderPtr> readers;
    };

    CacheFiles& getFiles()
    {
        static auto& files = quorvelle_bench::keepForRun<CacheFiles>();
        return files;
    }

    void BM_CacheRead64Files (benchmark::State& state)
    {
        auto& files = getFiles();
        juce::AudioBuffer<float> buffer (2, blockSize);
        int failures = 0;

        for (auto _ : state)
        {
            for (auto& r : files.readers)
                if (! r->readSamples (blockSize, buffer, 0, true, true, 3))
                    ++failures;

            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.SetItemsProcessed (state.iterations() * numFiles);   // items = blocks of one file
        state.counters["failedReads"] = failures;
    }

    /** 64 WAV files of integer samples at one bit depth and channel count, read on from
        where the last block ended (a loop over the whole file), as a render at the files'
        rate reads them.
    */
    struct WaveFiles
    {
        WaveFiles (int bits, int channels)
        {
            folder = juce::File::createTempFile ("qvl_wave_cache_bench");
            folder.createDirectory();
            constexpr int frames = 48000 * 2;
            juce::AudioBuffer<float> block (channels, frames);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < frames; ++i)
                    block.setSample (c, i, 0.4f * std::sin ((float) i * 0.01f * (float) (c + 1)));

            for (int f = 0; f < numFiles; ++f)
            {
                AudioFile file (folder.getChildFile ("w" + juce::String (f) + ".wav"));
                AudioFileWriter::Ptr w (new AudioFileWriter (file, AudioFileFormatManager::getInstance()->formatWav.get(),
                                                             channels, 48000, bits, {}, 0));
                w->appendBuffer (block, frames);
                w = nullptr;

                auto r = AudioFileManager::getInstance()->cache.createReader (file);
                r->setLoopRange ({ 0, frames });
                r->setReadingOffline (true);
                readers.add (r);
            }

            juce::AudioBuffer<float> scratch (2, blockSize);

            for (auto& r : readers)
                r->readSamples (blockSize, scratch, 0, true, true, 5000);
        }

        ~WaveFiles()
        {
            readers.clear();
            folder.deleteRecursively();
        }

        juce::File folder;
        juce::Array<AudioFileCache::ReaderPtr> readers;
    };

    WaveFiles& getWaveFiles (int bits, int channels)
    {
        static std::map<std::pair<int, int>, WaveFiles*> made;
        auto*& files = made[{ bits, channels }];

        if (files == nullptr)
            files = &quorvelle_bench::keepForRun<WaveFiles> (bits, channels);

        return *files;
    }

    /** Reads a 512-frame block of each of 64 WAV files through the cache into a stereo
        buffer; arguments: bits per sample, channels. Items are blocks of one file.
    */
    void BM_CacheRead64WaveFiles (benchmark::State& state)
    {
        const int bits = (int) state.range (0), channels = (int) state.range (1);
        auto& files = getWaveFiles (bits, channels);
        juce::AudioBuffer<float> buffer (2, blockSize);
        int failures = 0;

        for (auto _ : state)
        {
            for (auto& r : files.readers)
                if (! r->readSamples (blockSize, buffer, 0, true, true, 5000))
                    ++failures;

            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.SetItemsProcessed (state.iterations() * numFiles);
        state.counters["failedReads"] = failures;
    }

    void BM_Memcpy64Blocks (benchmark::State& state)
    {
        // The same samples, already de-interleaved, copied with memcpy.
        juce::AudioBuffer<float> source (2 * numFiles, framesPerFile), buffer (2, blockSize);
        source.clear();
        int pos = 0;

        for (auto _ : state)
        {
            for (int f = 0; f < numFiles; ++f)
                for (int c = 0; c < 2; ++c)
                    std::memcpy (buffer.getWritePointer (c), source.getReadPointer (f * 2 + c, pos), sizeof (float) * blockSize);

            pos = (pos + blockSize) % (framesPerFile - blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.SetItemsProcessed (state.iterations() * numFiles);
    }
}

BENCHMARK (BM_CacheRead64Files)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CacheRead64WaveFiles)->ArgsProduct ({ { 16, 24 }, { 1, 2 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Memcpy64Blocks)->Unit (benchmark::kMicrosecond);
