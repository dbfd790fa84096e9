// The engine's built-in effects: the cost of one stereo block of each at 128 and 512
// samples (44.1 kHz, settings that make every part of it work). The render of 64 tracks
// through the equaliser and the compressor is in quorvelle_EqCompressorRenderBench.cpp.
//
// The "budget" counter of the block benchmarks is the share of the block's real-time
// budget (block length / 44100 s) one block takes.

#include <benchmark/benchmark.h>
#include "quorvelle_BenchBlocks.h"
#include "quorvelle_TestSupport.h"
#include "quorvelle_TestEdits.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_SamplerFilter.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include "quorvelle_BenchSetUps.h"

using namespace quorvelle_engine;

namespace
{
    constexpr double blockRate = 44100.0;

    // Walks the filter's parameters in order and returns the first whose ID matches exactly, or
    // null when none does. makeBusy uses the result without a check, so the IDs it passes must
    // exist on the filter type it has just tested for.
    AutomatableParameter* findParameter (AudioFilter& f, const juce::String& id)
    {
        for (int i = 0; i < f.getNumAutomatableParameters(); ++i)
            if (f.getAutomatableParameter (i)->getParamID() == id)
                return f.getAutomatableParameter (i);

        return nullptr;
    }

    /** Settings that keep every band, stage or voice of an effect busy. */
    /** Sets the effect's parameters for work: the equaliser's first bands at +4 dB (the
        rest flat, skipped), the compressor's threshold low.
    */
    void makeBusy (AudioFilter& f, int equaliserBands)
    {
        // Types other than the two tested below keep the settings of their default state.
        const auto type = f.getPluginType();

        if (type == "4bandEq")
        {
            // The order here is the order in which bands are switched to work: a count of 1 raises
            // only "Low-pass gain", and 2 adds "Mid gain 1". The count indexes this array, so it
            // must not exceed 4.
            const char* const gains[] = { "Low-pass gain", "Mid gain 1", "Mid gain 2", "High-pass gain" };

            for (int band = 0; band < equaliserBands; ++band)
                findParameter (f, gains[band])->setParameter (4.0f, false);
        }

        if (type == "compressor")
            findParameter (f, "threshold")->setParameter (0.05f, false);
    }

    /** A project holding one generated stereo WAV, for the sampler's sounds. */
    struct SamplerMedia
    {
        SamplerMedia()
        {
            // createTempFile only picks an unused name, so the directory has to be made before the
            // project file can go in it.
            folder = juce::File::createTempFile ("qvl_effects_bench");
            folder.createDirectory();
            auto projectFile = folder.getChildFile ("bench.quorvelle");
            projectFile.create();

            {
                // The inner scope drops this reference once the project has an ID and is saved,
                // before the manager loads the same file below.
                Project::Ptr p (new Project (projectFile));
                p->createNewProjectId();
                p->save();
            }

            auto* pm = ProjectManager::getInstance();
            pm->loadList();
            project = pm->loadProject (projectFile, false, pm->getActiveProjectsNode(), -1);
            const auto wav = quorvelle_test::getGeneratedWaveFile (3, { blockRate, 24, 4.0 });

            // If the project or the item can't be made, itemID keeps its default value, which
            // runEffectBlock tests before it adds the sound.
            if (project != nullptr)
                if (auto item = project->createNewItem (wav, "wave", "bench", {}, 0, false))
                    itemID = item->getID();
        }

        ~SamplerMedia()   { folder.deleteRecursively(); }

        static SamplerMedia& get()
        {
            // Built on the first call, so only a sampler run pays for the project, and later
            // sampler runs reuse it.
            static auto& m = quorvelle_bench::keepForRun<SamplerMedia>();
            return m;
        }

        juce::File folder;
        Project::Ptr project;
        ProjectItemID itemID;
    };

    void runEffectBlock (benchmark::State& state, const char* type, int equaliserBands = 4)
    {
        const int blockSize = (int) state.range (0);
        // Declared before the filter made from it, so it is destroyed after that filter.
        auto edit = Edit::createNewEdit();
        auto f = FilterManager::getInstance()->createBuiltInFilter (type, AudioFilterCreationInfo (*edit, AudioFilterList::createDefaultFilterState (type), true));

        if (f == nullptr)
        {
            state.SkipWithError ("no such type");
            return;
        }

        makeBusy (*f, equaliserBands);
        // Null for the other effect types; the sampler-only steps below all test this pointer.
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
            // The range 0 to 127 takes in the notes sent below, 48 to 63.
            sampler->setSoundParams (0, 60, 0, 127);
            sampler->rebuildSounds();
        }

        AudioNodePrepareInfo info;
        info.sampleRate = blockRate;
        info.blockSizeSamples = blockSize;
        f->baseClassInitialise (info);

        PlayHead playHead;
        // The effect works in place on buffer, so the noise is kept apart and copied in afresh for
        // each block. Otherwise each block would process the previous block's output. The copy is
        // inside the timed loop and counts towards the result.
        const auto input = quorvelle_bench::makeNoiseBlock (blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);

        MidiMessageArray midi, notes;
        // Room for more than the sixteen notes, so adding them inside the timed loop needs no
        // allocation; clearQuick keeps the storage.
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

            // The divisor is the number of whole blocks in a second: 344 at 128 samples and 86 at
            // 512, both 44032 samples, just under a second. Block 0 matches, so the voices start
            // at once. The block size must not exceed 44100, or the divisor would be 0.
            if (sampler != nullptr && block++ % (int) (blockRate / blockSize) == 0)
                midi.addArray (notes);

            AudioRenderContext rc { playHead, { streamTime, streamTime + blockLength }, &buffer, 0, blockSize, &midi };
            f->applyToBuffer (rc);
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[blockSize - 1]);
            streamTime += blockLength;
        }

        // The rate is block length times iterations over measured time, and kInvert turns it over
        // into time used per time available. A 128-sample block lasts about 2.9 ms, so one that
        // takes 0.029 ms reads 0.01.
        state.counters["budget"] = benchmark::Counter (blockLength, benchmark::Counter::kIsIterationInvariantRate
                                                                      | benchmark::Counter::kInvert);

        // Read after the last block, as evidence of how many voices were still sounding when the
        // timing ended.
        if (sampler != nullptr)
            state.counters["voices"] = sampler->getNumPlayingVoices();

        f->baseClassDeinitialise();
    }
}

// The equaliser and the compressor also at 16384 samples, an offline render's block.
BENCHMARK_CAPTURE (runEffectBlock, Equaliser, "4bandEq")->Arg (128)->Arg (512)->Arg (16384);
// With the four-band run above, the one-band and two-band runs at the same block sizes show how
// the cost grows with each band that isn't flat.
BENCHMARK_CAPTURE (runEffectBlock, EqualiserOneBand, "4bandEq", 1)->Arg (512)->Arg (16384);
BENCHMARK_CAPTURE (runEffectBlock, EqualiserTwoBands, "4bandEq", 2)->Arg (512)->Arg (16384);
BENCHMARK_CAPTURE (runEffectBlock, LowHighPass, "lowpass")->Arg (128)->Arg (512);
BENCHMARK_CAPTURE (runEffectBlock, Compressor, "compressor")->Arg (128)->Arg (512)->Arg (16384);
BENCHMARK_CAPTURE (runEffectBlock, Delay, "delay")->Arg (128)->Arg (512);
BENCHMARK_CAPTURE (runEffectBlock, Reverb, "reverb")->Arg (128)->Arg (512);
BENCHMARK_CAPTURE (runEffectBlock, Chorus, "chorus")->Arg (128)->Arg (512);
BENCHMARK_CAPTURE (runEffectBlock, Phaser, "phaser")->Arg (128)->Arg (512);
BENCHMARK_CAPTURE (runEffectBlock, PitchShift, "pitchShifter")->Arg (128)->Arg (512);
BENCHMARK_CAPTURE (runEffectBlock, Sampler, "sampler")->Arg (128)->Arg (512);
