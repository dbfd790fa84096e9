// Reading 64 files through the audio file cache in 512-frame blocks, as playback does,
// against a memcpy of the same samples. Both report the time per block of one file; the
// cache's extra cost is the de-interleaving copy out of the memory map, the channel
// mapping and its try-lock.

#include <benchmark/benchmark.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include "quorvelle_BenchSetUps.h"

using namespace quorvelle_engine;

namespace
{
    constexpr int cacheBenchNumFiles = 64, cacheBenchBlockSize = 512, cacheBenchFramesPerFile = 44100 * 2;

    struct CacheFiles
    {
        CacheFiles()
        {
            folder = juce::File::createTempFile ("qvl_cache_bench");
            folder.createDirectory();
            auto& format = *AudioFileFormatManager::getInstance()->formatFloat;
            juce::AudioBuffer<float> block (2, cacheBenchFramesPerFile);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < cacheBenchFramesPerFile; ++i)
                    block.setSample (c, i, (float) ((i * 31 + c) % 2000) / 2000.0f - 0.5f);

            for (int f = 0; f < cacheBenchNumFiles; ++f)
            {
                AudioFile file (folder.getChildFile ("f" + juce::String (f) + ".qvlaudio"));
                AudioFileWriter::Ptr w (new AudioFileWriter (file, &format, 2, 44100, 32, {}, 0));
                w->appendBuffer (block, cacheBenchFramesPerFile);
                w = nullptr;

                auto r = AudioFileManager::getInstance()->cache.createReader (file);
                r->setLoopRange ({ 0, cacheBenchFramesPerFile });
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

    CacheFiles& getFiles()
    {
        static auto& files = quorvelle_bench::keepForRun<CacheFiles>();
        return files;
    }

    void BM_CacheRead64Files (benchmark::State& state)
    {
        auto& files = getFiles();
        juce::AudioBuffer<float> buffer (2, cacheBenchBlockSize);
        int failures = 0;

        for (auto _ : state)
        {
            for (auto& r : files.readers)
                if (! r->readSamples (cacheBenchBlockSize, buffer, 0, true, true, 3))
                    ++failures;

            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.SetItemsProcessed (state.iterations() * cacheBenchNumFiles);   // items = blocks of one file
        state.counters["failedReads"] = failures;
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
BENCHMARK (BM_Memcpy64Blocks)->Unit (benchmark::kMicrosecond);
