// The loop scan of a folder of 1,000 loops runs in the background: while it reads them
// (tags, tempo and key through the engine) and hands its tree to the library, the message
// thread must never be held up for longer than a frame (16 ms). Counters: the longest
// gap between two turns of the message loop while the scan ran, and the scan's time.

#include "quorvelle_UiBenchSupport.h"
#include <benchmark/benchmark.h>

#include <projects/LoopLibrary.h>
#include <projects/LoopScan.h>

#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <cstdlib>

using namespace quorvelle_engine;

namespace
{
    constexpr int numLoopFiles = 1000;

    /** A preferences folder, settings and a folder of loops of the process's own. */
    struct LoopFolder
    {
        LoopFolder()
        {
            folder.createDirectory();
            const auto config = folder.getChildFile ("config");
            config.createDirectory();
            setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
            GlobalFunctions::PropsFileHolder::getInstance().setFile (folder.getChildFile ("app.settings"));
            UserSettings::getInstance().setFile (folder.getChildFile ("user.qvlsettings"));

            // Half-second mono loops, one in ten damaged (listed as unreadable).
            const auto loops = folder.getChildFile ("Loops");
            juce::WavAudioFormat wav;

            for (int i = 0; i < numLoopFiles; ++i)
            {
                const auto f = loops.getChildFile ("Kit " + juce::String (i / 100)).getChildFile ("Loop " + juce::String (i) + ".wav");
                f.getParentDirectory().createDirectory();

                if (i % 10 == 9)
                {
                    f.replaceWithText ("RIFF, but nothing after it");
                    continue;
                }

                std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (f), 44100.0, 1, 16, {}, 0));
                juce::AudioBuffer<float> b (1, 22050);

                for (int s = 0; s < b.getNumSamples(); ++s)
                    b.setSample (0, s, (s % 5512) < 200 ? 0.8f * (float) std::sin (s * 0.3) : 0.0f);

                w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
            }

            GlobalFunctions::setProperty ("loopPaths", loops.getFullPathName());
            GlobalFunctions::setProperty ("userLoopPaths", loops.getChildFile ("Mine").getFullPathName());
        }

        juce::File folder = juce::File::createTempFile ("loopscanbench");
    };

    LoopFolder& getLoopFolder()
    {
        static auto* f = new LoopFolder();
        static const juce::File folder = f->folder;
        static const int cleanUp = std::atexit ([] { folder.deleteRecursively(); });
        juce::ignoreUnused (cleanUp);
        return *f;
    }

    bool scanIsRunning()
    {
        auto& pool = BackgroundJobManager::getInstance()->getThreadPool();

        for (int i = 0; i < pool.getNumJobs(); ++i)
            if (dynamic_cast<LoopScanJob*> (pool.getJob (i)) != nullptr)
                return true;

        return false;
    }

    void BM_LoopScanOfAThousandFilesKeepsTheMessageThreadFree (benchmark::State& state)
    {
        quorvelle_bench::useDefaultSchemeLookAndFeels();
        getLoopFolder();
        juce::SharedResourcePointer<LoopLibrary> library;
        auto* messages = juce::MessageManager::getInstance();

        for (int i = 0; i < 500 && ! library->state.isValid(); ++i)
            messages->runDispatchLoopUntil (10);

        double longestGapMs = 0.0, scanMs = 0.0;
        int loopsListed = 0;

        for (auto _ : state)
        {
            const auto before = library->state;
            const double start = juce::Time::getMillisecondCounterHiRes();
            scanForLoops (true, false);

            // The message loop turns every millisecond it can; the gaps between turns are
            // what the scan costs the message thread.
            double last = juce::Time::getMillisecondCounterHiRes(), longest = 0.0;

            while (scanIsRunning() || library->state == before)
            {
                messages->runDispatchLoopUntil (1);
                const double now = juce::Time::getMillisecondCounterHiRes();
                longest = std::max (longest, now - last);
                last = now;

                if (now - start > 600000.0)
                {
                    state.SkipWithError ("the scan did not end within ten minutes");
                    break;
                }
            }

            scanMs = juce::Time::getMillisecondCounterHiRes() - start;
            longestGapMs = std::max (longestGapMs, longest);
            loopsListed = library->state.getNumChildren();
        }

        state.counters["longestStallMs"] = longestGapMs;
        state.counters["scanMs"] = scanMs;
        state.counters["loops"] = loopsListed;

        if (loopsListed != numLoopFiles)
            state.SkipWithError ("the scan did not list every loop file");
    }
}

BENCHMARK (BM_LoopScanOfAThousandFilesKeepsTheMessageThreadFree)->Unit (benchmark::kMillisecond)->Iterations (3);
