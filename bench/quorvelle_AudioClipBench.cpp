// One audio clip's node chain per 512-frame block: a plain stereo clip (file player with
// live gain and pan) against the cost of just reading its samples through the cache and
// scaling them, and a stereo clip that stretches its file in real time (a pitch change
// whose render is not there yet).

#include <benchmark/benchmark.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include "quorvelle_BenchSetUps.h"

using namespace quorvelle_engine;

namespace
{
    constexpr int clipBenchBlockSize = 512, clipBenchFileFrames = 44100 * 10;
    constexpr double clipBenchRate = 44100.0;

    struct ClipBenchSetup
    {
        ClipBenchSetup()
        {
            folder = juce::File::createTempFile ("qvl_clip_bench");
            folder.createDirectory();
            file = AudioFile (folder.getChildFile ("source.qvlaudio"));

            juce::AudioBuffer<float> block (2, clipBenchFileFrames);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < clipBenchFileFrames; ++i)
                    block.setSample (c, i, 0.5f * (float) std::sin (i * 0.01 * (c + 1)));

            {
                AudioFileWriter::Ptr w (new AudioFileWriter (file, AudioFileFormatManager::getInstance()->formatFloat.get(),
                                                             2, clipBenchRate, 32, {}, 0));
                w->appendBuffer (block, clipBenchFileFrames);
            }

            reader = AudioFileManager::getInstance()->cache.createReader (file);
            juce::AudioBuffer<float> scratch (2, clipBenchBlockSize);
            reader->readSamples (clipBenchBlockSize, scratch, 0, true, true, 5000);   // mapped before timing

            edit = Edit::createNewEdit();
            track = edit->getTracksOfType<AudioTrack>().getFirst();
        }

        ~ClipBenchSetup()
        {
            edit.reset();
            reader = nullptr;
            folder.deleteRecursively();
        }

        AudioClipBase* addClip (const juce::NamedValueSet& properties)
        {
            juce::ValueTree v (ModelIds::CLIP);
            v.setProperty (ModelIds::type, "wave", nullptr);
            v.setProperty (ModelIds::start, 0.0, nullptr);
            v.setProperty (ModelIds::length, 8.0, nullptr);

            for (auto& p : properties)
                v.setProperty (p.name, p.value, nullptr);

            track->state.appendChild (v, nullptr);

            for (auto* c : track->getClips())
                if (c->state == v)
                    if (auto* clip = dynamic_cast<AudioClipBase*> (c))
                    {
                        clip->setSourceItemFile (file.file);
                        return clip;
                    }

            return nullptr;
        }

        juce::File folder;
        AudioFile file;
        AudioFileCache::ReaderPtr reader;
        std::unique_ptr<Edit> edit;
        AudioTrack* track = nullptr;
    };

    ClipBenchSetup& getSetup()
    {
        static auto& setup = quorvelle_bench::keepForRun<ClipBenchSetup>();
        return setup;
    }

    /** Renders the chain block after block over a looping 4-second stretch of the clip. */
    void renderBlocks (benchmark::State& state, AudioNode& node)
    {
        PlayHead playHead;
        AudioNodePrepareInfo info;
        info.sampleRate = clipBenchRate;
        info.blockSizeSamples = clipBenchBlockSize;
        info.playHead = &playHead;
        node.prepareAudioNodeToPlay (info);
        playHead.setCurrentStreamTime (0.0);
        playHead.play (0.0, 4.0, true);

        juce::AudioBuffer<float> out (2, clipBenchBlockSize);
        juce::int64 stream = 0;

        for (auto _ : state)
        {
            const double t0 = (double) stream / clipBenchRate, t1 = (double) (stream + clipBenchBlockSize) / clipBenchRate;
            playHead.setCurrentStreamTime (t0);
            AudioRenderContext rc { playHead, { t0, t1 }, &out, 0, clipBenchBlockSize, nullptr, 0.0,
                                    AudioRenderContext::contiguous, false };
            node.prepareForNextBlock (rc);
            node.renderOver (rc);
            benchmark::DoNotOptimize (out.getReadPointer (0));
            stream += clipBenchBlockSize;
        }

        state.SetItemsProcessed (state.iterations());   // items = blocks
        node.releaseAudioNodeResources();
    }
}

static void BM_ReadAndScaleStereoBlock (benchmark::State& state)
{
    auto& setup = getSetup();
    auto reader = AudioFileManager::getInstance()->cache.createReader (setup.file);
    reader->setLoopRange ({ 0, (juce::int64) (4.0 * clipBenchRate) });
    juce::AudioBuffer<float> out (2, clipBenchBlockSize);

    for (auto _ : state)
    {
        reader->readSamples (clipBenchBlockSize, out, 0, true, true, 3);
        out.applyGain (0, 0, clipBenchBlockSize, 0.75f);
        out.applyGain (1, 0, clipBenchBlockSize, 1.25f);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_ReadAndScaleStereoBlock);

static void BM_PlainClipChainBlock (benchmark::State& state)
{
    auto* clip = getSetup().addClip ({ { "gain", -2.5 }, { "pan", 0.25 } });
    auto node = clip->createAudioNode();
    renderBlocks (state, *node);
    clip->removeFromParent();
}
BENCHMARK (BM_PlainClipChainBlock);

static void BM_StretchedStereoClipChainBlock (benchmark::State& state)
{
    auto* clip = getSetup().addClip ({ { "pitchChange", 3.0 }, { "elastiqueMode", 6 } });
    auto node = clip->createAudioNode();
    renderBlocks (state, *node);
    clip->removeFromParent();
}
BENCHMARK (BM_StretchedStereoClipChainBlock);
