#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** A single-reader, single-writer circular buffer of multichannel audio. The reader
    only moves the read position and the writer only the write position, each published
    atomically after the samples are copied, so no lock is needed. One slot always stays
    free: at most capacity − 1 samples are held.
*/
class AudioFifo
{
public:
    AudioFifo (int numChannels, int capacitySamples);

    int getCapacity() const noexcept      { return capacity; }
    int getNumChannels() const noexcept   { return buffer.getNumChannels(); }

    /** Samples that can be read now. */
    int getNumReady() const noexcept;

    /** Samples that can be written now. */
    int getFreeSpace() const noexcept;

    /** Reads exactly numSamples samples into the destination, or nothing (returning
        false). Destination channels beyond the FIFO's get its last channel.
    */
    bool read (juce::AudioBuffer<float>& destination, int startSample, int numSamples);

    /** Writes numSamples samples of the source, or nothing (returning false) when there
        is not room for all of them.
    */
    bool write (const juce::AudioBuffer<float>& source, int startSample, int numSamples);

    /** Writes numSamples samples from one pointer per FIFO channel, or nothing. */
    bool write (const float* const* channels, int numSamples);

    /** Drops up to numSamples of the oldest samples, as a read would. */
    void discard (int numSamples) noexcept;

    /** Empties the FIFO. Only while neither side is in use. */
    void reset() noexcept;

private:
    int capacity;
    std::atomic<int> readPos { 0 }, writePos { 0 };
    juce::AudioBuffer<float> buffer;

    int numHeld (int r, int w) const noexcept   { const int d = w - r; return d < 0 ? d + capacity : d; }

    /** The part both writes share: when there is room for numSamples, calls
        writeChannel (channel, writePosition, part1, part2, wasClear) for every FIFO
        channel in order (part2 samples wrap round to the start), then publishes them.
    */
    template <typename WriteChannel>
    bool writeChannels (int numSamples, WriteChannel&& writeChannel);

    JUCE_DECLARE_NON_COPYABLE (AudioFifo)
};

} // namespace quorvelle_engine
