// The analyser feed: frames of 2048 samples, blocks dropped before prepare and after
// release, the stereo mix-down, the spectrum of a sine and its listener list.

#include <quorvelle_effects/filters/quorvelle_BufferGenerator.h>
#include <quorvelle_effects/framework/quorvelle_ScratchBufferList.h>
#include <gtest/gtest.h>

using namespace quorvelle;

namespace
{
    struct FrameCatcher  : public BufferGenerator::Listener
    {
        void newSpectrum (const float* m, int n, double rate) override
        {
            ++frames;
            bins = n;
            sampleRate = rate;
            last.assign (m, m + n);
        }

        int frames = 0, bins = 0;
        double sampleRate = 0;
        std::vector<float> last;
    };

    std::vector<float> sine (int n, double hz, double rate, float level = 1.0f)
    {
        std::vector<float> v ((size_t) n);

        for (int i = 0; i < n; ++i)
            v[(size_t) i] = level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);

        return v;
    }
}

TEST (BufferGenerator, GivesAFrameForEvery2048SamplesPushed)
{
    BufferGenerator g;
    FrameCatcher catcher;
    g.addListener (&catcher);
    g.prepare (48000.0, 512);

    const auto block = sine (1000, 1000.0, 48000.0);

    for (int i = 0; i < 2; ++i)
        g.push (block.data(), 1000);

    EXPECT_EQ (catcher.frames, 0);
    g.push (block.data(), 1000);
    EXPECT_EQ (catcher.frames, 1);
    EXPECT_EQ (catcher.bins, 1024);
    EXPECT_EQ (catcher.sampleRate, 48000.0);
    EXPECT_EQ (g.getNumReady(), 952);

    // Without listeners nothing is kept, mono or stereo; a listener added later gets its first frame after 2048 samples of its own.
    BufferGenerator unheard;
    unheard.prepare (48000.0, 512);

    for (int i = 0; i < 3; ++i)
    {
        unheard.push (block.data(), 1000);
        unheard.pushStereo (block.data(), block.data(), 1000);
    }

    EXPECT_EQ (unheard.getNumReady(), 0);

    FrameCatcher late;
    unheard.addListener (&late);

    for (int i = 0; i < 2; ++i)
        unheard.pushStereo (block.data(), block.data(), 1000);

    EXPECT_EQ (late.frames, 0);
    unheard.push (block.data(), 1000);
    EXPECT_EQ (late.frames, 1);
    EXPECT_EQ (unheard.getNumReady(), 952);

    unheard.removeListener (&late);
    unheard.push (block.data(), 1000);
    EXPECT_EQ (unheard.getNumReady(), 952);

    // A block that does not fit the FIFO (512 + 2 x 2048 samples) is dropped whole.
    const auto huge = sine (5000, 1000.0, 48000.0);
    g.push (huge.data(), 5000);
    EXPECT_EQ (g.getNumReady(), 952);
    EXPECT_EQ (catcher.frames, 1);
}

TEST (BufferGenerator, TheSpectrumOfASinePeaksAtItsBin)
{
    // 32 cycles in 2048 samples puts the sine exactly on bin 32, with magnitude N / 2.
    const double rate = 48000.0, hz = 32.0 * rate / 2048.0;
    BufferGenerator g;
    FrameCatcher catcher;
    g.addListener (&catcher);
    g.prepare (rate, 2048);
    const auto s = sine (2048, hz, rate, 0.5f);
    g.push (s.data(), 2048);

    ASSERT_EQ (catcher.frames, 1);
    const auto peak = std::max_element (catcher.last.begin(), catcher.last.end()) - catcher.last.begin();
    EXPECT_EQ (peak, 32);
    EXPECT_NEAR (catcher.last[32], 0.5f * 2048 / 2, 1.0);
    EXPECT_LT (catcher.last[100], 1.0f);
}

TEST (BufferGenerator, IgnoresBlocksBeforePrepareAndAfterRelease)
{
    BufferGenerator g;
    FrameCatcher catcher;
    g.addListener (&catcher);
    const auto s = sine (2048, 440.0, 44100.0);

    g.push (s.data(), 2048);         // never prepared: nothing kept
    EXPECT_EQ (g.getNumReady(), 0);

    g.prepare (44100.0, 64);
    g.releaseResources();

    for (int i = 0; i < 40; ++i)
        g.push (s.data(), 64);

    EXPECT_EQ (g.getNumReady(), 0);
    EXPECT_EQ (catcher.frames, 0);

    g.prepare (44100.0, 64);          // active again
    g.push (s.data(), 2048);
    EXPECT_EQ (catcher.frames, 1);
}

TEST (BufferGenerator, StereoIsMixedToMonoInAPooledBuffer)
{
    BufferGenerator g;
    FrameCatcher catcher;
    g.addListener (&catcher);
    g.prepare (44100.0, 2048);

    std::vector<float> ones (2048, 1.0f), minusOnes (2048, -1.0f);
    const int entriesBefore = ScratchBufferList::getInstance()->getNumEntries();
    g.pushStereo (ones.data(), minusOnes.data(), 2048);
    ASSERT_EQ (catcher.frames, 1);

    for (float m : catcher.last)
        ASSERT_EQ (m, 0.0f);

    // The same left and right: the mix is the signal itself (DC of 1 puts N on bin 0).
    g.pushStereo (ones.data(), ones.data(), 2048);
    ASSERT_EQ (catcher.frames, 2);
    EXPECT_NEAR (catcher.last[0], 2048.0f, 1.0e-2f);

    // The scratch buffer was handed back: the pool did not grow.
    EXPECT_EQ (ScratchBufferList::getInstance()->getNumEntries(), entriesBefore);
}

TEST (BufferGenerator, ListenersAreKeptOnceAndCanBeRemoved)
{
    BufferGenerator g;
    FrameCatcher a, b;
    g.addListener (&a);
    g.addListener (&a);
    g.addListener (nullptr);
    g.addListener (&b);
    g.prepare (44100.0, 2048);
    const auto s = sine (2048, 440.0, 44100.0);
    g.push (s.data(), 2048);
    EXPECT_EQ (a.frames, 1);
    EXPECT_EQ (b.frames, 1);

    g.removeListener (&a);
    g.push (s.data(), 2048);
    EXPECT_EQ (a.frames, 1);
    EXPECT_EQ (b.frames, 2);
}
