// The scrolling waveform of the delay editors and the ring of recent samples behind it.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <atomic>

namespace quorvelle
{

//==============================================================================
/** A ring of the most recent samples of a few channels. The audio thread writes whole
    blocks, dropping the oldest samples to make room; the reader copies the oldest window
    without consuming it. One slot always stays free, so at most bufferSize - 1 samples are
    held, and after construction and every setSize the ring is full of silence.
*/
class AudioFifo
{
public:
    /** One channel of 44100 slots, full of silence. */
    AudioFifo();

    /** Message thread, before the writer runs: numChannels rows of numSamples slots,
        cleared, full of silence.
    */
    void setSize (int numChannels, int numSamples);

    /** Counts every slot but one as written (they hold zeros after setSize). */
    void fillWithSilence() noexcept;

    /** Audio thread: appends n samples of each channel (the source has at least as many
        channels as the ring), dropping the oldest that no longer fit. A block of
        bufferSize samples or more is not written at all. Allocates nothing.
    */
    void writeOverwriting (const float* const* channels, int n) noexcept;

    /** Copies the oldest n samples of every channel into dest (as many channels as the
        ring, at least n samples) without consuming them; zeros when the ring was never
        written. False, and dest untouched, when fewer than n samples are held.
    */
    bool copyOldest (juce::AudioBuffer<float>& dest, int n) const noexcept;

    int getNumReady() const noexcept;
    int getFreeSpace() const noexcept          { return bufferSize - 1 - getNumReady(); }
    int getBufferSize() const noexcept         { return bufferSize; }
    int getNumChannels() const noexcept        { return buffer.getNumChannels(); }

private:
    static void advance (std::atomic<int>&, int by, int size) noexcept;

    int bufferSize = 44100;
    std::atomic<int> readPosition { 0 }, writePosition { 0 };
    juce::AudioBuffer<float> buffer;

    JUCE_DECLARE_NON_COPYABLE (AudioFifo)
};

//==============================================================================
/** The last window of a processor's output, one band per channel, redrawn every 50 ms
    from its AudioFifo, which the processor's live-audio callback fills under the
    processor's lock. It ignores the mouse.
*/
class LiveAudioThumbnail  : public juce::Component,
                            private juce::Timer
{
public:
    /** Shows windowSamples samples of numChannels channels; the ring holds exactly that
        window (windowSamples + 1 slots). lock guards the ring against the writer.
    */
    LiveAudioThumbnail (juce::SpinLock* lock, int numChannels, int windowSamples);
    ~LiveAudioThumbnail() override;

    void paint (juce::Graphics&) override;

    /** Written only under the lock given at construction. */
    AudioFifo fifo;

    int getNumChannels() const noexcept        { return numChannels; }
    int getWindowSamples() const noexcept      { return windowSamples; }

private:
    void timerCallback() override              { repaint(); }

    juce::SpinLock* const lock;
    const int numChannels, windowSamples;
    juce::AudioBuffer<float> window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveAudioThumbnail)
};

} // namespace quorvelle
