// The engine's built-in effects: the cost of one stereo block of each at 128 and 512
// samples (44.1 kHz, settings that make every part of it work), and an offline render of
// a 64-track edit, each track's 180 s 48 kHz stereo clip through the four-band equaliser
// and the compressor, with its real-time factor as a counter.
//
// The "budget" counter of the block benchmarks is the share of the block's real-time
// budget (block length / 44100 s) one block takes.

#include <benchmark/benchmark.h>
#include "quorvelle_BenchBlocks.h"
#include "quorvelle_RenderTiming.h"
#include "quorvelle_TestSupport.h"
#include "quorvelle_TestEdits.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/playback/quorvelle_MixerThreadPool.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_SamplerFilter.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>

using namespace quorvelle_engine;

namespace
{
    constexpr double blockRate = 44100.0;

    AutomatableParameter* findParameter (AudioFilter& f, const juce::String& id)
    {
        for (int i = 0; i < f.getNumAutomatableParameters(); ++i)
            if (f.getAutomatableParameter (i)->getParamID() == id)
                return f.getAutomatableParameter (i);

        return nullptr;
    }

    /** Settings that keep every band, stage or voice of an effect busy. */
    void makeBusy (AudioFilter& f)
    {
        const auto type = f.getPluginType();

        if (type == "4bandEq")
            for (auto* id : { "Low-pass gain", "Mid gain 1", "Mid gain 2", "High-pass gain" })
                findParameter (f, id)->setParameter (4.0f, false);

        if (type == "compressor")
            findParameter (f, "threshold")->setParameter (0.05f, false);
    }

    /** A project holding one generated stereo WAV, for the sampler's sounds. */
    struct SamplerMedia
    {
        SamplerMedia()
        {
            folder = juce::File::createTempFile ("qvl_effects_bench");
            folder.createDirectory();
            auto projectFile = folder.getChildFile ("bench.quorvelle");
            projectFile.create();

            {
                Project::Ptr p (new Project (projectFile));
                p->createNewProjectId();
                p->save();
            }

            auto* pm = ProjectManager::getInstance();
            pm->loadList();
            project = pm->loadProject (projectFile, false, pm->getActiveProjectsNode(), -1);
            const auto wav = quorvelle_test::getGeneratedWaveFile (3, { blockRate, 24, 4.0 });

            if (project != nullptr)
                if (auto item = project->createNewItem (wav, "wave", "bench", {}, 0, false))
                    itemID = item->getID();
        }

        ~SamplerMedia()   { folder.deleteRecursively(); }

        static SamplerMedia& get()
        {
            static SamplerMedia m;
            return m;
        }

        juce::File folder;
        Project::Ptr project;
        ProjectItemID itemID;
    };

    void runEffectBlock (benchmark::State& state, const char* type)
    {
        const int blockSize = (int) state.range (0);
        auto edit = Edit::createNewEdit();
        auto f = FilterManager::getInstance()->createBuiltInFilter (type, AudioFilterCreationInfo (*edit, AudioFilterList::createDefaultFilterState (type), true));

        if (f == nullptr)
        {
            state.SkipWithError ("no such type");
            return;
        }

        makeBusy (*f);
        auto* sampler = dynamic_cast<SamplerFilter*> (f.get());

        if (sampler != nullptr)
        {
            auto& media = SamplerMedia::get();

            if (! media.itemID.isValid())
            {
                state.SkipWithError ("the sampler's sound could not be made");
                return;
            }

            sampler->addSound (media.itemID, "bench", 0.0, 0.0, 0.0f);
            sampler->setSoundParams (0, 60, 0, 127);
            sampler->rebuildSounds();
        }

        AudioNodePrepareInfo info;
        info.sampleRate = blockRate;
        info.blockSizeSamples = blockSize;
        f->baseClassInitialise (info);

        PlayHead playHead;
        const auto input = quorvelle_bench::makeNoiseBlock (blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);

        MidiMessageArray midi, notes;
        midi.ensureStorageAllocated (32);

        // Sixteen voices, started again every second.
        for (int k = 0; k < 16; ++k)
            notes.add (juce::MidiMessage::noteOn (1, 48 + k, (juce::uint8) 100));

        const double blockLength = blockSize / blockRate;
        double streamTime = 0.0;
        int block = 0;

        for (auto _ : state)
        {
            buffer.copyFrom (0, 0, input, 0, 0, blockSize);
            buffer.copyFrom (1, 0, input, 1, 0, blockSize);
            midi.clearQuick();

            if (sampler != nullptr && block++ % (int) (blockRate / blockSize) == 0)
                midi.addArray (notes);

            AudioRenderContext rc { playHead, { streamTime, streamTime + blockLength }, &buffer, 0, blockSize, &midi };
            f->applyToBuffer (rc);
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[blockSize - 1]);
            streamTime += blockLength;
        }

        state.counters["budget"] = benchmark::Counter (blockLength, benchmark::Counter::kIsIterationInvariantRate
                                                                      | benchmark::Counter::kInvert);

        if (sampler != nullptr)
            state.counters["voices"] = sampler->getNumPlayingVoices();

        f->baseClassDeinitialise();
    }

    //==============================================================================
    constexpr int numTracks = 64;
    constexpr double renderRate = 48000.0, renderSeconds = 180.0;

    struct EqCompressorEdit
    {
        EqCompressorEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = numTracks;
            setup.role = Edit::roleNotLiveEdit;
            setup.clipFile = [] (int t) { return quorvelle_test::getGeneratedWaveFile (t, { renderRate, 24, renderSeconds }); };
            setup.addFilters = [] (int t, AudioFilterList& list)
            {
                for (const char* type : { "4bandEq", "compressor" })
                    if (auto f = list.insertFilter (AudioFilterList::createDefaultFilterState (type), -1))
                        makeBusy (*f);

                quorvelle_test::addVolumeAndPan (list, 0.6f, (float) (t % 9) / 4.0f - 1.0f);
            };

            edit = quorvelle_test::createTestEdit (setup);
            folder = juce::File::createTempFile ("qvl_eq_comp_bench");
            folder.createDirectory();
        }

        ~EqCompressorEdit()
        {
            edit.reset();
            folder.deleteRecursively();
        }

        double render (int numCpus, juce::String& error)
        {
            quorvelle_test::TestCallouts::get().numCpus = numCpus;
            MultiCPU::updateNumCPUs();

            const auto p = quorvelle_test::wholeEditWaveRender (*edit, folder.getChildFile ("render.wav"), renderRate, renderSeconds);
            return quorvelle_bench::timeRender (p, error).wallSeconds;
        }

        static EqCompressorEdit& get()
        {
            static EqCompressorEdit e;
            return e;
        }

        juce::File folder;
        std::unique_ptr<Edit> edit;
    };

    void BM_Render64TracksThroughEqAndCompressor (benchmark::State& state)
    {
        auto& setup = EqCompressorEdit::get();
        double wallSeconds = 0.0;
        int renders = 0;
        juce::String error;

        for (auto _ : state)
        {
            wallSeconds += setup.render ((int) state.range (0), error);
            ++renders;

            if (error.isNotEmpty())
            {
                state.SkipWithError (error.toRawUTF8());
                break;
            }
        }

        state.counters["realTimeFactor"] = wallSeconds > 0.0 ? renders * renderSeconds / wallSeconds : 0.0;
        quorvelle_test::TestCallouts::get().numCpus = 1;
        MultiCPU::updateNumCPUs();
    }
}

BENCHMARK_CAPTURE (runEffectBlock, Equaliser, "4bandEq")->Arg (128)->Arg (512);
BENCHMARK_CAPTURE (runEffectBlock, LowHighPass, "lowpass")->Arg (128)->Arg (512);
BENCHMARK_CAPTURE (runEffectBlock, Compressor, "compressor")->Arg (128)->Arg (512);
BENCHMARK_CAPTURE (runEffectBlock, Delay, "delay")->Arg (128)->Arg (512);
BENCHMARK_CAPTURE (runEffectBlock, Reverb, "reverb")->Arg (128)->Arg (512);
BENCHMARK_CAPTURE (runEffectBlock, Chorus, "chorus")->Arg (128)->Arg (512);
BENCHMARK_CAPTURE (runEffectBlock, Phaser, "phaser")->Arg (128)->Arg (512);
BENCHMARK_CAPTURE (runEffectBlock, PitchShift, "pitchShifter")->Arg (128)->Arg (512);
BENCHMARK_CAPTURE (runEffectBlock, Sampler, "sampler")->Arg (128)->Arg (512);

BENCHMARK (BM_Render64TracksThroughEqAndCompressor)->Arg (1)->Arg (4)->Arg (8)
    ->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
