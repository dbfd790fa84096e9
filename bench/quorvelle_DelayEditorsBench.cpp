// What an open delay editor costs: the stereo delay's block at 128 and 512 samples with
// and without the editor's live feed (one lock and one copy of the block per block), and
// one repaint of the editor's live waveform (a window of 44100 samples on two channels,
// drawn 20 times a second). The "budget" counter of the blocks is the share of the block's
// real-time budget one block takes; that of the repaint the share of its 50 ms period.

#include <benchmark/benchmark.h>
#include <quorvelle_effects/delays/quorvelle_StereoDelayAudioProcessor.h>
#include <quorvelle_effects/editor/quorvelle_LiveAudioThumbnail.h>
#include <quorvelle_effects/lookandfeel/quorvelle_PluginLookAndFeel.h>

namespace
{
    constexpr double delayRate = 44100.0;

    void runStereoDelay (benchmark::State& state, bool editorOpen)
    {
        const int blockSize = (int) state.range (0);
        quorvelle::StereoDelayAudioProcessor delay;
        delay.prepareToPlay (delayRate, blockSize);
        std::unique_ptr<juce::AudioProcessorEditor> editor (editorOpen ? delay.createEditor() : nullptr);

        juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
        juce::Random random (1);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, input, ch, 0, blockSize);

            delay.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[blockSize - 1]);
        }

        state.counters["budget"] = benchmark::Counter (blockSize / delayRate, benchmark::Counter::kIsIterationInvariantRate
                                                                                | benchmark::Counter::kInvert);
    }

    void BM_StereoDelayEditorClosed (benchmark::State& state)   { runStereoDelay (state, false); }
    void BM_StereoDelayEditorOpen (benchmark::State& state)     { runStereoDelay (state, true); }

    void BM_LiveWaveformRepaint (benchmark::State& state)
    {
        juce::SpinLock lock;
        quorvelle::LiveAudioThumbnail thumbnail (&lock, 2, 44100);
        thumbnail.setLookAndFeel (&quorvelle::PluginLookAndFeelInstances::getInstance()->getScheme (0));
        thumbnail.setBounds (0, 0, 490, 100);

        juce::AudioBuffer<float> block (2, 512);
        juce::Random random (2);

        for (int start = 0; start < 44100; start += 512)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    block.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

            thumbnail.fifo.writeOverwriting (block.getArrayOfReadPointers(), 512);
        }

        juce::Image image (juce::Image::ARGB, 490, 100, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            thumbnail.paintEntireComponent (g, false);
        }

        state.counters["budget"] = benchmark::Counter (0.05, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        thumbnail.setLookAndFeel (nullptr);
    }
}

BENCHMARK (BM_StereoDelayEditorClosed)->Arg (128)->Arg (512);
BENCHMARK (BM_StereoDelayEditorOpen)->Arg (128)->Arg (512);
BENCHMARK (BM_LiveWaveformRepaint)->Unit (benchmark::kMillisecond);
