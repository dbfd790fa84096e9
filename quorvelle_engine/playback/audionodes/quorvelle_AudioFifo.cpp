/*
 * Passes blocks of multichannel audio from a writer to a reader through a circular buffer. Both
 * write overloads hand a per-channel copy step to one shared routine, which checks for room,
 * splits the block at the buffer's end and moves the write position last; read mirrors this with
 * the read position. Equal positions mean empty. The buffer's clear mark, set at construction and
 * dropped by the first write of samples, spares read from copying zeros.
 */
#include "quorvelle_AudioFifo.h"

namespace quorvelle_engine
{

AudioFifo::AudioFifo (int numChannels, int capacitySamples)
    : capacity (std::max (2, capacitySamples)),
      buffer (std::max (1, numChannels), std::max (2, capacitySamples))
{
    buffer.clear();
}

int AudioFifo::getNumReady() const noexcept
{
    return numHeld (readPos.load (std::memory_order_acquire), writePos.load (std::memory_order_acquire));
}

int AudioFifo::getFreeSpace() const noexcept
{
    return capacity - getNumReady() - 1;
}

// A negative count drops nothing and too large a count empties the FIFO, so the read position
// cannot pass the write position.
void AudioFifo::discard (int numSamples) noexcept
{
    const int r = readPos.load (std::memory_order_relaxed);
    const int n = juce::jmin (juce::jmax (0, numSamples), numHeld (r, writePos.load (std::memory_order_acquire)));
    readPos.store ((r + n) % capacity, std::memory_order_release);
}

// The samples and the clear mark stay as they are; the equal positions alone make the FIFO empty.
void AudioFifo::reset() noexcept
{
    readPos = 0;
    writePos = 0;
}

bool AudioFifo::read (juce::AudioBuffer<float>& dest, int startSample, int numSamples)
{
    const int r = readPos.load (std::memory_order_relaxed);
    const int w = writePos.load (std::memory_order_acquire);
    const int n = std::min (numSamples, numHeld (r, w));

    int part1 = 0, part2 = 0;

    if (n > 0)
    {
        // With capacity 8, r = 6 and w = 3, five samples are held: a read of 4 takes part1 = 2
        // from the end and part2 = 2 from the start, and the read position becomes (6 + 4) % 8 =
        // 2.
        part1 = std::min (capacity - r, n);
        part2 = std::min (n - part1, w);
    }

    // Too few samples fail before anything is copied; a request for zero succeeds and a negative
    // one fails.
    if (part1 + part2 < numSamples || numSamples <= 0)
        return numSamples == 0;

    const int fifoChannels = buffer.getNumChannels();
    const bool fifoIsClear = buffer.hasBeenCleared();

    auto copyChannel = [&] (int destChannel, int sourceChannel)
    {
        if (fifoIsClear)
        {
            if (! dest.hasBeenCleared())
                juce::FloatVectorOperations::clear (dest.getWritePointer (destChannel, startSample), part1 + part2);

            return;
        }

        dest.copyFrom (destChannel, startSample, buffer, sourceChannel, r, part1);

        if (part2 > 0)
            dest.copyFrom (destChannel, startSample + part1, buffer, sourceChannel, 0, part2);
    };

    const int common = std::min (fifoChannels, dest.getNumChannels());

    for (int c = common; --c >= 0;)
        copyChannel (c, c);

    // A FIFO with fewer channels feeds its last channel to the destination's others
    // (a mono FIFO feeds both sides of a stereo destination).
    for (int c = fifoChannels; c < dest.getNumChannels(); ++c)
        copyChannel (c, fifoChannels - 1);

    // The position advances only if it still equals r; if it changed during the copy, the newer
    // value stands.
    int expected = r;
    readPos.compare_exchange_strong (expected, (r + part1 + part2) % capacity, std::memory_order_release);
    return true;
}

template <typename WriteChannel>
bool AudioFifo::writeChannels (int numSamples, WriteChannel&& writeChannel)
{
    if (numSamples <= 0)
        return true;

    const int w = writePos.load (std::memory_order_relaxed);

    if (capacity - numHeld (readPos.load (std::memory_order_acquire), w) - 1 < numSamples)
        return false;

    const int part1 = std::min (capacity - w, numSamples);
    const int part2 = numSamples - part1;
    // Taken before the loop because copying one channel can drop the mark, while later channels
    // still need to know whether the buffer held only zeros.
    const bool wasClear = buffer.hasBeenCleared();

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        writeChannel (c, w, part1, part2, wasClear);

    buffer.setNotClear();
    writePos.store ((w + numSamples) % capacity, std::memory_order_release);
    return true;
}

bool AudioFifo::write (const juce::AudioBuffer<float>& source, int startSample, int numSamples)
{
    const int common = std::min (buffer.getNumChannels(), source.getNumChannels());

    return writeChannels (numSamples, [&] (int c, int w, int part1, int part2, bool wasClear)
    {
        if (c < common)
        {
            buffer.copyFrom (c, w, source, c, startSample, part1);

            if (part2 > 0)
                buffer.copyFrom (c, 0, source, c, startSample + part1, part2);
        }
        else if (! wasClear)
        {
            // A FIFO channel the source lacks gets silence here, or the reader would hear samples
            // left from an earlier lap.
            juce::FloatVectorOperations::clear (buffer.getWritePointer (c, w), part1);

            if (part2 > 0)
                juce::FloatVectorOperations::clear (buffer.getWritePointer (c, 0), part2);
        }
    });
}

bool AudioFifo::write (const float* const* channels, int numSamples)
{
    return writeChannels (numSamples, [&] (int c, int w, int part1, int part2, bool)
    {
        buffer.copyFrom (c, w, channels[c], part1);

        if (part2 > 0)
            buffer.copyFrom (c, 0, channels[c] + part1, part2);
    });
}

} // namespace quorvelle_engine
