// The analyser feed: gathers pushed audio and hands magnitude spectra to its listeners.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle
{

//==============================================================================
/** Collects mono samples in a FIFO and, for every 2048 gathered, runs a forward FFT and
    gives the 1024 magnitudes (unwindowed, unscaled; bin k at k x rate / 2048) to its
    listeners on the pushing thread. Blocks pushed while nobody listens, before prepare,
    after release, or that do not fit the FIFO are dropped whole, untouched.
*/
class BufferGenerator
{
public:
    struct Listener
    {
        virtual ~Listener() = default;

        /** A new frame of magnitudes; called on the pushing thread: copy and return. */
        virtual void newSpectrum (const float* magnitudes, int numBins, double sampleRate)   { juce::ignoreUnused (magnitudes, numBins, sampleRate); }

        /** Told by the owning processors when they are prepared. */
        virtual void sampleRateChanged (double sampleRate)                                   { juce::ignoreUnused (sampleRate); }
    };

    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;

    BufferGenerator();

    /** Sizes the FIFO for blockSize + 2 x fftSize samples and empties it. */
    void prepare (double sampleRate, int blockSize);

    /** Shrinks the analysis frame; blocks are ignored until the next prepare. */
    void releaseResources();

    /** Feeds mono samples. */
    void push (const float* data, int count);

    /** Feeds the mean of two channels, mixed in a pooled scratch buffer (only while someone
        listens).
    */
    void pushStereo (const float* left, const float* right, int count);

    void addListener (Listener*);
    void removeListener (Listener*);

    /** Whether anyone listens, so that a block pushed now would be kept: a pushing thread
        asks this to skip the preparation of what it would push.
    */
    bool hasListeners() const noexcept      { return numListeners.load (std::memory_order_acquire) > 0; }

    /** Samples waiting in the FIFO. */
    int getNumReady() const noexcept        { return fifo.getNumReady(); }

private:
    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners;
    std::atomic<int> numListeners { 0 };
    juce::dsp::FFT fft { fftOrder };
    juce::AbstractFifo fifo { 32 };
    juce::AudioBuffer<float> fifoBuffer { 1, 32 };
    juce::AudioBuffer<float> fftBuffer;
    juce::CriticalSection processLock;
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE (BufferGenerator)
};

} // namespace quorvelle
