// The ring of recent samples and its scrolling waveform.
#include "quorvelle_LiveAudioThumbnail.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"

namespace quorvelle
{

AudioFifo::AudioFifo()
{
    setSize (1, 44100);
}

void AudioFifo::setSize (int numChannels, int numSamples)
{
    // Both positions restart together, since old ones could lie outside a smaller buffer.
    readPosition = 0;
    writePosition = 0;
    bufferSize = juce::jmax (1, numSamples);
    buffer.setSize (juce::jmax (1, numChannels), bufferSize, false, false, false);

    if (! buffer.hasBeenCleared())
        buffer.clear();

    // Advances the write position over the cleared samples, so a reader finds silence ready
    // instead of too few samples. It writes nothing itself, hence the clearing beforehand.
    fillWithSilence();
}

int AudioFifo::getNumReady() const noexcept
{
    // Equal positions mean empty, so one slot has to stay unused to tell full from empty. With a
    // size of 10, reading at 8 and writing at 3 gives -5 + 10 = 5 ready.
    const int ready = writePosition.load() - readPosition.load();
    return ready < 0 ? ready + bufferSize : ready;
}

void AudioFifo::advance (std::atomic<int>& position, int by, int size) noexcept
{
    int old = position.load();

    // A failed exchange loads the present value into old, so the next attempt adds to the
    // up-to-date position.
    while (! position.compare_exchange_weak (old, (old + by) % size))
    {
    }
}

void AudioFifo::fillWithSilence() noexcept
{
    advance (writePosition, getFreeSpace(), bufferSize);
}

void AudioFifo::writeOverwriting (const float* const* channels, int n) noexcept
{
    // At most bufferSize - 1 samples fit, and a longer block is ignored whole, not trimmed.
    if (n <= 0 || n >= bufferSize)
        return;

    // The number of oldest samples to drop so that one slot stays free: with a size of 10, 7 ready
    // and 4 arriving, 2 are dropped and 9 are ready afterwards.
    const int excess = getNumReady() + n - bufferSize + 1;

    if (excess > 0)
        advance (readPosition, excess, bufferSize);

    const int start = writePosition.load();
    // A block that reaches the end of the buffer continues at its start: 4 samples from position 8
    // of 10 are split into 2 and 2. The caller must supply a pointer for each buffer channel.
    const int size1 = juce::jmin (n, bufferSize - start);
    const int size2 = n - size1;

    for (int c = buffer.getNumChannels(); --c >= 0;)
    {
        auto* row = buffer.getWritePointer (c);    // also clears the buffer's clear flag
        juce::FloatVectorOperations::copy (row + start, channels[c], size1);

        if (size2 > 0)
            juce::FloatVectorOperations::copy (row, channels[c] + size1, size2);
    }

    // Moved only after the copy, so the new samples are not counted as ready before they are in
    // place.
    advance (writePosition, n, bufferSize);
}

// Leaves the read position alone, so repeated calls return the same samples until a write pushes
// them out. On failure the destination is untouched.
bool AudioFifo::copyOldest (juce::AudioBuffer<float>& dest, int n) const noexcept
{
    if (n <= 0 || getNumReady() < n || dest.getNumSamples() < n || dest.getNumChannels() < buffer.getNumChannels())
        return false;

    const int start = readPosition.load();
    const int size1 = juce::jmin (n, bufferSize - start);
    const int size2 = n - size1;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        if (buffer.hasBeenCleared())
        {
            dest.clear (c, 0, n);
            continue;
        }

        const auto* row = buffer.getReadPointer (c);
        dest.copyFrom (c, 0, row + start, size1);

        if (size2 > 0)
            dest.copyFrom (c, size1, row, size2);
    }

    return true;
}

//==============================================================================
LiveAudioThumbnail::LiveAudioThumbnail (juce::SpinLock* l, int channels, int samples)
    : lock (l), numChannels (juce::jmax (1, channels)), windowSamples (juce::jmax (1, samples)),
      window (numChannels, windowSamples)
{
    // One sample more than the window, because the ring keeps a slot free; a full ring then holds
    // exactly one window.
    fifo.setSize (numChannels, windowSamples + 1);
    window.clear();
    setInterceptsMouseClicks (false, false);
    startTimer (50);
}

LiveAudioThumbnail::~LiveAudioThumbnail()
{
    stopTimer();
}

void LiveAudioThumbnail::paint (juce::Graphics& g)
{
    bool copied = false;

    {
        // Held only for the copy, while the drawing below works from the window. The lock is used
        // without a null check, so the constructor must be given one that outlives the component.
        const juce::SpinLock::ScopedLockType sl (*lock);
        std::atomic_thread_fence (std::memory_order_seq_cst);
        copied = fifo.copyOldest (window, windowSamples);
    }

    // Fewer samples than the window: drawn as silence.
    if (! copied)
        window.clear();

    g.setColour (findColour (PluginLookAndFeel::waveformColourId));

    const int width = getWidth(), height = getHeight();
    // Whole pixels only: two channels in a height of 101 get 50 each, and the last row of pixels
    // stays empty.
    const int rowHeight = height / numChannels;
    const float perPixel = (float) windowSamples / (float) juce::jmax (1, width);
    int top = 0;

    for (int c = 0; c < numChannels; ++c)
    {
        const int r = juce::jmin (rowHeight, height - top);
        const float extent = (float) (r - 6);
        // Keeps 3 pixels free above and below. In a row 46 high, 1 maps to 3, 0 to 23 and -1 to
        // 43.
        const auto y = [extent] (float v) { return 3.0f + (1.0f - juce::jlimit (-1.0f, 1.0f, v)) / 2.0f * extent; };
        const float* samples = window.getReadPointer (c);
        float boundary = 0.0f;

        for (int x = 0; x < width; ++x)
        {
            // Each column starts at the rounded boundary where the previous one ended, so no
            // sample is skipped or used twice, and the limits keep rounding from reading past the
            // window.
            const int from = juce::jlimit (0, windowSamples, juce::roundToInt (boundary));
            boundary += perPixel;
            const int to = juce::jlimit (0, windowSamples, juce::roundToInt (boundary));

            // With more pixels than samples some columns hold none and are left blank.
            if (to <= from)
                continue;

            const auto range = juce::FloatVectorOperations::findMinAndMax (samples + from, to - from);
            const int yMax = juce::roundToInt (y (range.getEnd()));
            const int yMin = juce::roundToInt (y (range.getStart()));

            // A silent stretch still shows as a line one pixel high.
            g.fillRect (x, top + yMax, 1, juce::jmax (1, yMin - yMax));
        }

        top += r;
    }
}

} // namespace quorvelle
