// Racks: the cost of one stereo block through 8 volume-and-pan plug-ins wired in a rack in
// series and in parallel, against the same 8 plug-ins run one after another as a track's
// list runs them (44.1 kHz, blocks of 128 and 512 samples).
//
// The "budget" counter is the share of the block's real-time budget one block takes.

#include <benchmark/benchmark.h>
#include "quorvelle_BenchBlocks.h"
#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>

using namespace quorvelle_engine;

namespace
{
    // Builds eight plug-ins in a fresh edit, arranges them in one of three layouts and times a
    // noise block passing through the result. The small wrappers at the end pick the layout, and
    // the registrations supply the block size. Creating, initialising and deinitialising the
    // filters stay outside the timed loop. The loop itself sees just a list of filters to apply in
    // order: the eight plug-ins, or a single rack instance that contains them.
    constexpr double rackBenchBlockRate = 44100.0;
    constexpr int numPlugins = 8;

    enum class Layout { onTrack, rackInSeries, rackInParallel };

    void runVolumeChain (benchmark::State& state, Layout layout)
    {
        const int blockSize = (int) state.range (0);
        auto edit = Edit::createNewEdit();
        auto& cache = *edit->getFilterCache();

        juce::ReferenceCountedArray<AudioFilter> plugins;

        for (int i = 0; i < numPlugins; ++i)
        {
            auto v = AudioFilterList::createDefaultFilterState ("volume");
            v.setProperty ("volume", 0.7f, nullptr);
            // Pans cycle through -0.2, 0 and 0.2: i = 0, 1 and 2 give these in turn, and i = 3
            // starts again at -0.2.
            v.setProperty ("pan", (i % 3) * 0.2f - 0.2f, nullptr);
            plugins.add (cache.getOrCreateFilterForState (v));
        }

        juce::ReferenceCountedArray<AudioFilter> toRun;

        if (layout == Layout::onTrack)
        {
            toRun = plugins;
        }
        else
        {
            auto rack = getRackList (*edit)->addNewRackType();
            // The default ID stands for the rack itself: as a source it is the rack's input, as a
            // destination its output.
            const ProjectItemID pins;

            for (int i = 0; i < numPlugins; ++i)
            {
                auto f = plugins[i];
                rack->addFilter (f, { (float) i / numPlugins, 0.5f }, false);
                // In series the first plug-in reads the rack's input and the later ones their
                // predecessor; in parallel they all read the rack's input. That makes 16 + 2 = 18
                // connections in series and 16 + 16 = 32 in parallel.
                const auto from = layout == Layout::rackInSeries && i > 0 ? plugins[i - 1]->itemID : pins;

                for (int pin : { 1, 2 })
                {
                    rack->addConnection (from, pin, f->itemID, pin);

                    if (layout == Layout::rackInParallel || i == numPlugins - 1)
                        rack->addConnection (f->itemID, pin, pins, pin);
                }
            }

            toRun.add (cache.getOrCreateFilterForState (RackFilter::create (*rack)));
        }

        AudioNodePrepareInfo info;
        info.sampleRate = rackBenchBlockRate;
        info.blockSizeSamples = blockSize;

        for (auto* f : toRun)
            f->baseClassInitialise (info);

        PlayHead playHead;
        const auto input = quorvelle_bench::makeNoiseBlock (blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);

        const double blockLength = blockSize / rackBenchBlockRate;
        double streamTime = 0.0;

        for (auto _ : state)
        {
            // The filters work in place, so without fresh input each iteration would process the
            // previous one's output and the level would drift.
            buffer.copyFrom (0, 0, input, 0, 0, blockSize);
            buffer.copyFrom (1, 0, input, 1, 0, blockSize);
            AudioRenderContext rc { playHead, { streamTime, streamTime + blockLength }, &buffer, 0, blockSize, nullptr };

            for (auto* f : toRun)
            {
                // Marked again for every block, before the rack is applied; plain plug-ins fail
                // the cast and go straight on.
                if (auto* r = dynamic_cast<RackFilter*> (f))
                    r->getRackType()->setRenderPending();

                f->applyToBufferWithAutomation (rc);
            }

            benchmark::DoNotOptimize (buffer.getReadPointer (0)[blockSize - 1]);
            streamTime += blockLength;
        }

        // Inverting the rate gives the time per iteration divided by blockLength: 128 samples last
        // about 2.9 ms, so a block that takes 29 microseconds reports 0.01.
        state.counters["budget"] = benchmark::Counter (blockLength, benchmark::Counter::kIsIterationInvariantRate
                                                                      | benchmark::Counter::kInvert);

        for (auto* f : toRun)
            f->baseClassDeinitialise();
    }
}

static void BM_VolumeAndPanx8OnTrack (benchmark::State& s)     { runVolumeChain (s, Layout::onTrack); }
static void BM_VolumeAndPanx8RackSeries (benchmark::State& s)  { runVolumeChain (s, Layout::rackInSeries); }
static void BM_VolumeAndPanx8RackParallel (benchmark::State& s) { runVolumeChain (s, Layout::rackInParallel); }

BENCHMARK (BM_VolumeAndPanx8OnTrack)->Arg (128)->Arg (512);
BENCHMARK (BM_VolumeAndPanx8RackSeries)->Arg (128)->Arg (512);
BENCHMARK (BM_VolumeAndPanx8RackParallel)->Arg (128)->Arg (512);
