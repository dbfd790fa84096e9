/*
 * Checks AudioFifo, a multi-channel sample queue, on one thread and then between a writer and a
 * reader thread. The ramp helper fills buffers with values that give away their channel and
 * position, so a lost, repeated or misplaced sample shows up as a wrong number. The tests write
 * blocks, read them back and compare, covering refused transfers, wrap-around and channel counts
 * that differ between source, queue and destination.
 */
#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioFifo.h>

using namespace quorvelle_engine;

namespace
{
    // Sample i of channel c is first + i + 1000 * c, so ramp (2, 511, 0) holds 1510 at channel 1,
    // sample 510.
    juce::AudioBuffer<float> ramp (int channels, int length, float first)
    {
        juce::AudioBuffer<float> b (channels, length);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                b.setSample (c, i, first + (float) i + 1000.0f * (float) c);
        return b;
    }
}

TEST (AudioFifoTest, ReadsAllOrNothing)
{
    AudioFifo fifo (2, 1024);
    auto src = ramp (2, 511, 0.0f);
    ASSERT_TRUE (fifo.write (src, 0, 511));

    juce::AudioBuffer<float> dest (2, 512);
    // One sample too few is ready, so the read is refused and takes nothing.
    EXPECT_FALSE (fifo.read (dest, 0, 512));
    EXPECT_EQ (fifo.getNumReady(), 511);

    EXPECT_TRUE (fifo.read (dest, 0, 511));
    EXPECT_EQ (dest.getSample (1, 510), 1510.0f);
    EXPECT_EQ (fifo.getNumReady(), 0);
}

TEST (AudioFifoTest, WrapsAroundTheEndInOrder)
{
    AudioFifo fifo (2, 100);
    juce::AudioBuffer<float> dest (2, 100);

    ASSERT_TRUE (fifo.write (ramp (2, 70, 0.0f), 0, 70));
    ASSERT_TRUE (fifo.read (dest, 0, 70));

    // One slot always stays free.
    EXPECT_EQ (fifo.getFreeSpace(), 99);
    // The refused block must leave nothing behind, or the next read would start with 0, 1, 2
    // instead of 100.
    EXPECT_FALSE (fifo.write (ramp (2, 100, 0.0f), 0, 100));

    // Both positions stand at 70 now, so 30 samples go into slots 70 to 99 and 30 into slots 0 to
    // 29.
    ASSERT_TRUE (fifo.write (ramp (2, 60, 100.0f), 0, 60));   // crosses the end
    ASSERT_TRUE (fifo.read (dest, 10, 60));

    for (int i = 0; i < 60; ++i)
        ASSERT_EQ (dest.getSample (0, 10 + i), 100.0f + (float) i) << i;
}

TEST (AudioFifoTest, MonoFifoFeedsEveryDestinationChannel)
{
    AudioFifo fifo (1, 64);
    ASSERT_TRUE (fifo.write (ramp (2, 10, 5.0f), 0, 10));   // only the first channel is taken

    juce::AudioBuffer<float> dest (2, 10);
    ASSERT_TRUE (fifo.read (dest, 0, 10));

    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (dest.getSample (0, i), 5.0f + (float) i);
        EXPECT_EQ (dest.getSample (1, i), 5.0f + (float) i);
    }
}

TEST (AudioFifoTest, PointerWriteAndExtraChannelsCleared)
{
    AudioFifo fifo (2, 64);
    const float left[] = { 1, 2, 3 }, right[] = { 4, 5, 6 };
    const float* chans[] = { left, right };
    // An empty write succeeds and adds nothing, so the read below finds 3 + 2 samples.
    EXPECT_TRUE (fifo.write (chans, 0));
    ASSERT_TRUE (fifo.write (chans, 3));

    // A mono source fills the second channel with silence.
    ASSERT_TRUE (fifo.write (ramp (1, 2, 9.0f), 0, 2));

    juce::AudioBuffer<float> dest (2, 5);
    ASSERT_TRUE (fifo.read (dest, 0, 5));
    EXPECT_EQ (dest.getSample (1, 2), 6.0f);
    EXPECT_EQ (dest.getSample (0, 3), 9.0f);
    EXPECT_EQ (dest.getSample (1, 3), 0.0f);
}

TEST (AudioFifoTest, OneWriterOneReaderThread)
{
    AudioFifo fifo (1, 257);
    // Every value below 2^24 is exact in a float, so the reader can compare with !=.
    constexpr int total = 200000;
    std::atomic<bool> failed { false };

    std::thread writer ([&]
    {
        juce::AudioBuffer<float> b (1, 37);
        int next = 0;

        while (next < total)
        {
            const int n = std::min (37, total - next);
            for (int i = 0; i < n; ++i)
                b.setSample (0, i, (float) (next + i));

            // The position advances only after an accepted write, so a refused block is built
            // again with the same values.
            if (fifo.write (b, 0, n))
                next += n;
            else
                std::this_thread::yield();
        }
    });

    juce::AudioBuffer<float> d (1, 23);
    int expected = 0;

    while (expected < total && ! failed)
    {
        const int n = std::min (23, total - expected);

        if (! fifo.read (d, 0, n))
        {
            std::this_thread::yield();
            continue;
        }

        for (int i = 0; i < n; ++i)
            if (d.getSample (0, i) != (float) (expected + i))
                failed = true;

        expected += n;
    }

    writer.join();
    EXPECT_FALSE (failed.load());
}
