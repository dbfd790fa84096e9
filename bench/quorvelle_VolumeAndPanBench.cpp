// The volume-and-pan plug-in on one stereo 128-sample block at 44.1 kHz while the
// transport plays: with fixed settings (a constant gain, one vector multiply per
// channel), with settings that change every block (a gain ramp per block), and with
// volume and pan automation curves, which are followed sample by sample. The "budget"
// counter is the share of the block's real-time budget (128 / 44100 s) one block takes.

#include <benchmark/benchmark.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>

using namespace quorvelle_engine;

namespace
{
    constexpr int volumePanBenchBlockSize = 128;
    constexpr double volumePanBenchSampleRate = 44100.0;

    enum class Settings { fixed, changingEveryBlock, automated };

    void runVolumeAndPan (benchmark::State& state, Settings settings)
    {
        auto edit = Edit::createNewEdit();
        auto filterState = VolumeAndPanFilter::create();
        filterState.setProperty ("panLaw", 2, nullptr);

        AudioFilter::Ptr filter (new VolumeAndPanFilter (AudioFilterCreationInfo (*edit, filterState, true)));
        auto& volPan = static_cast<VolumeAndPanFilter&> (*filter);
        volPan.volumeParameter->setParameter (0.6f, false);
        volPan.panParameter->setParameter (-0.3f, false);

        if (settings == Settings::automated)
        {
            // A slow fade and a pan sweep that every block lies inside.
            auto& volumeCurve = volPan.volumeParameter->getCurve();
            volumeCurve.addPoint (0.0, 0.1f, 0.0f);
            volumeCurve.addPoint (600.0, 1.0f, 0.0f);
            auto& panCurve = volPan.panParameter->getCurve();
            panCurve.addPoint (0.0, -1.0f, 0.3f);
            panCurve.addPoint (600.0, 1.0f, 0.0f);
        }

        AudioNodePrepareInfo info;
        info.sampleRate = volumePanBenchSampleRate;
        info.blockSizeSamples = volumePanBenchBlockSize;
        filter->baseClassInitialise (info);

        PlayHead playHead;
        playHead.play (0.0, 600.0, false);

        juce::AudioBuffer<float> input (2, volumePanBenchBlockSize), buffer (2, volumePanBenchBlockSize);
        juce::Random random (1);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < volumePanBenchBlockSize; ++i)
                input.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        MidiMessageArray midi;
        midi.ensureStorageAllocated (16);

        const double blockLength = volumePanBenchBlockSize / volumePanBenchSampleRate;
        double streamTime = 0.0;
        int block = 0;

        for (auto _ : state)
        {
            if (settings == Settings::changingEveryBlock)
                volPan.volumeParameter->setParameter ((block++ & 1) != 0 ? 0.6f : 0.65f, true);

            // Fresh input for every block, as the node feeding the plug-in would give.
            buffer.copyFrom (0, 0, input, 0, 0, volumePanBenchBlockSize);
            buffer.copyFrom (1, 0, input, 1, 0, volumePanBenchBlockSize);

            AudioRenderContext rc { playHead, { streamTime, streamTime + blockLength }, &buffer, 0, volumePanBenchBlockSize, &midi };
            filter->applyToBuffer (rc);
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[volumePanBenchBlockSize - 1]);

            streamTime = std::fmod (streamTime + blockLength, 590.0);
        }

        state.counters["budget"] = benchmark::Counter (blockLength, benchmark::Counter::kIsIterationInvariantRate
                                                                      | benchmark::Counter::kInvert);
        filter->baseClassDeinitialise();
    }
}

static void BM_VolumeAndPanFixed (benchmark::State& state)      { runVolumeAndPan (state, Settings::fixed); }
static void BM_VolumeAndPanRamp (benchmark::State& state)       { runVolumeAndPan (state, Settings::changingEveryBlock); }
static void BM_VolumeAndPanAutomated (benchmark::State& state)  { runVolumeAndPan (state, Settings::automated); }

BENCHMARK (BM_VolumeAndPanFixed);
BENCHMARK (BM_VolumeAndPanRamp);
BENCHMARK (BM_VolumeAndPanAutomated);
