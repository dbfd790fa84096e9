// Waveform thumbnails and proxy files of compressed sources, as rates: seconds of audio
// handled per second of wall time. The thumbnail is built by the cache's background
// thread from a 10-minute stereo WAV file; the proxy decodes a 2-minute stereo FLAC file
// into a WAV file, as a clip's proxy job does.

#include <benchmark/benchmark.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/audio_files/quorvelle_SmartThumbnail.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>

using namespace quorvelle_engine;

namespace
{
    // Generates long source files in a temporary folder and times turning them into a waveform
    // thumbnail or a decoded WAV proxy. The sources stay on disk and are reused, while each
    // iteration deletes the file it produced so that the next does the full work again. The
    // thumbnail loads on another thread and is polled for; the proxy job is run directly on the
    // calling thread.
    constexpr double proxyBenchRate = 44100.0;

    juce::File writeSource (const juce::File& f, juce::AudioFormat& format, double seconds)
    {
        // Reuse goes by file name alone, so a changed length, rate or signal takes effect only
        // after the old file is deleted.
        if (f.existsAsFile())
            return f;

        std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (new juce::FileOutputStream (f), proxyBenchRate, 2, 16, {}, 0));
        const int block = 65536;
        juce::AudioBuffer<float> b (2, block);
        juce::Random r (42);

        // Writes whole blocks, so the file runs slightly past the requested length: 600 s is
        // 26,460,000 frames, written as 404 blocks or 26,476,544 frames.
        for (juce::int64 done = 0; done < (juce::int64) (seconds * proxyBenchRate); done += block)
        {
            // The phase comes from the absolute frame, done + i, which keeps the sines continuous
            // across blocks.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    b.setSample (c, i, (float) std::sin ((double) (done + i) * (0.01 + 0.003 * c)) * 0.5f
                                         + (r.nextFloat() - 0.5f) * 0.1f);

            w->writeFromAudioSampleBuffer (b, 0, block);
        }

        return f;
    }

    juce::File getFolder()
    {
        static const juce::File folder = []
        {
            auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("qvl_thumb_bench");
            f.createDirectory();
            return f;
        }();

        return folder;
    }

    void BM_ThumbnailBuild (benchmark::State& state)
    {
        const double seconds = 600.0;
        const auto source = writeSource (getFolder().getChildFile ("long.wav"), *AudioFileFormatManager::getInstance()->formatWav, seconds);
        auto& cache = *AudioFileManager::getInstance()->thumbnailCache;

        for (auto _ : state)
        {
            // Without the emptied cache and the file deletion below, a later iteration could pick
            // up the earlier thumbnail instead of building it.
            cache.clear();
            QuorvelleThumbnail t (256, AudioFileFormatManager::getInstance()->readableFormats, cache);
            t.setSource (new juce::FileInputSource (source));

            while (! t.isFullyLoaded())
                juce::Thread::sleep (1);

            benchmark::DoNotOptimize (t.getApproximatePeak());
            QuorvelleThumbnailCache::getThumbnailFile (t, t.getHashCode()).deleteFile();
        }

        state.counters["audio_s_per_s"] = benchmark::Counter (seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
    }

    void BM_FlacProxy (benchmark::State& state)
    {
        const double seconds = 120.0;
        const auto source = writeSource (getFolder().getChildFile ("long.flac"), *AudioFileFormatManager::getInstance()->formatFlac, seconds);
        const AudioFile proxy (getFolder().getChildFile ("proxy.wav"));

        for (auto _ : state)
        {
            ProxyGeneratorJob job (proxy, AudioFile (source), nullptr, "proxy");

            // Reporting the error does not leave the body: the deletion below still runs, and the
            // loop then ends.
            if (! job.render())
                state.SkipWithError ("the proxy render failed");

            job.renderTarget.deleteFile();
        }

        state.counters["audio_s_per_s"] = benchmark::Counter (seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
    }
}

// Wall time matters here because the timed thread mostly sleeps while the build runs elsewhere, so
// its own processor time would say little.
BENCHMARK (BM_ThumbnailBuild)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (BM_FlacProxy)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
