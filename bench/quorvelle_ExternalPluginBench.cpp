// One hosted LV2 compressor (LSP's stereo compressor, from Debian's lsp-plugins-lv2) on
// one stereo 512-sample block at 44.1 kHz while the transport plays: the whole per-block
// cost of the wrapper (play head, MIDI, channel mapping, the dry/wet mix, the check of
// the output), against the plug-in's own processing of the same block called directly.
// The difference between the two is what hosting adds. Skipped when the plug-in is not
// installed.

#include <benchmark/benchmark.h>
#include "quorvelle_BenchBlocks.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>

using namespace quorvelle_engine;

namespace
{
    constexpr int externalPluginBlockSize = 512;
    constexpr double externalPluginSampleRate = 44100.0;
    constexpr const char* compressorURI = "http://lsp-plug.in/plugins/lv2/compressor_stereo";

    // Selects only what the timed loop calls; loading, preparation and input are the same for
    // both.
    enum class Path { hosted, pluginAlone };

    void runCompressor (benchmark::State& state, Path path)
    {
        auto* manager = FilterManager::getInstance();
        manager->initialise();

        juce::OwnedArray<juce::PluginDescription> found;

        // The LV2 format is searched by the plug-in's URI in place of a file path. If that format
        // is absent or doesn't know the URI, found stays empty and the run is skipped.
        for (auto* format : manager->pluginFormatManager.getFormats())
            if (format->getName() == "LV2")
                format->findAllTypesForFile (found, compressorURI);

        if (found.isEmpty())
        {
            state.SkipWithError ("LSP's stereo compressor (lsp-plugins-lv2) is not installed");
            return;
        }

        // Both benchmarks pass through here; KnownPluginList replaces a matching entry instead of
        // adding a second.
        manager->knownPluginList.addType (*found.getFirst());

        auto edit = Edit::createNewEdit();
        AudioFilter::Ptr filter (new VSTPlugin (AudioFilterCreationInfo (*edit, VSTPlugin::create (*found.getFirst()), true)));
        auto& plugin = static_cast<VSTPlugin&> (*filter);
        // The filter can exist without a loaded plug-in, hence the null test. The direct path
        // calls this same instance, so both paths time one plug-in set up in one way.
        auto* instance = plugin.getAudioPluginInstance();

        if (instance == nullptr)
        {
            state.SkipWithError ("the compressor could not be loaded");
            return;
        }

        PlayHead playHead;
        // Plays from 0 to 600 s; the stream time below is wrapped at 590 s so that it stays inside
        // this range however many iterations run.
        playHead.play (0.0, 600.0, false);

        AudioNodePrepareInfo info;
        info.sampleRate = externalPluginSampleRate;
        info.blockSizeSamples = externalPluginBlockSize;
        info.playHead = &playHead;
        filter->baseClassInitialise (info);

        const auto input = quorvelle_bench::makeNoiseBlock (externalPluginBlockSize);
        juce::AudioBuffer<float> buffer (2, externalPluginBlockSize);

        MidiMessageArray midi;
        midi.ensureStorageAllocated (16);
        juce::MidiBuffer pluginMidi;

        const double blockLength = externalPluginBlockSize / externalPluginSampleRate;
        double streamTime = 0.0;

        for (auto _ : state)
        {
            // Processing is in place, so the input is restored for each block. Both paths pay for
            // the copy, and it cancels out in their difference.
            buffer.copyFrom (0, 0, input, 0, 0, externalPluginBlockSize);
            buffer.copyFrom (1, 0, input, 1, 0, externalPluginBlockSize);

            if (path == Path::hosted)
            {
                // Set before the context is built, so the play head and the context's time range
                // agree on where the block starts.
                playHead.setCurrentStreamTime (streamTime);
                AudioRenderContext rc { playHead, { streamTime, streamTime + blockLength }, &buffer, 0, externalPluginBlockSize, &midi };
                filter->applyToBuffer (rc);
            }
            else
            {
                // Emptied for each block because processBlock may leave the plug-in's own MIDI
                // output in it. No prepareToPlay is called here: this path relies on
                // baseClassInitialise above.
                pluginMidi.clear();
                instance->processBlock (buffer, pluginMidi);
            }

            benchmark::DoNotOptimize (buffer.getReadPointer (0)[externalPluginBlockSize - 1]);
            streamTime = std::fmod (streamTime + blockLength, 590.0);
        }

        // Measured time per block over the block's length, about 11.6 ms: a block that takes 0.116
        // ms reads 0.01.
        state.counters["budget"] = benchmark::Counter (blockLength, benchmark::Counter::kIsIterationInvariantRate
                                                                      | benchmark::Counter::kInvert);
        // Must come before the function returns: playHead was declared after filter and is
        // destroyed first, while the filter was initialised with a pointer to it.
        filter->baseClassDeinitialise();
    }
}

static void BM_HostedLv2CompressorBlock (benchmark::State& state)   { runCompressor (state, Path::hosted); }
static void BM_Lv2CompressorAloneBlock (benchmark::State& state)    { runCompressor (state, Path::pluginAlone); }

BENCHMARK (BM_HostedLv2CompressorBlock);
BENCHMARK (BM_Lv2CompressorAloneBlock);
