// FIFO, transform and listener calls of the analyser feed.
#include "quorvelle_BufferGenerator.h"
#include "../framework/quorvelle_ScratchBufferList.h"

namespace quorvelle
{

BufferGenerator::BufferGenerator()
{
    fftBuffer.setSize (0, 0);
}

void BufferGenerator::prepare (double rate, int blockSize)
{
    sampleRate = rate;
    fifo.reset();
    const int capacity = juce::jmax (1, blockSize) + 2 * fftSize;
    fifo.setTotalSize (capacity);
    fifoBuffer.setSize (1, capacity, false, false, false);
    fifo.reset();

    const juce::ScopedLock sl (processLock);
    fftBuffer.setSize (1, 2 * fftSize);
}

void BufferGenerator::releaseResources()
{
    const juce::ScopedLock sl (processLock);
    fftBuffer.setSize (1, 32);
}

void BufferGenerator::push (const float* data, int count)
{
    // Without a listener no frame would be given to anyone: nothing is kept.
    if (count <= 0 || numListeners.load (std::memory_order_acquire) == 0)
        return;

    int frameSamples = 0;

    {
        const juce::ScopedLock sl (processLock);
        frameSamples = fftBuffer.getNumSamples();
    }

    // A frame smaller than a whole transform (before prepare, after release) never
    // gets analysed, so nothing is kept then either.
    if (frameSamples < count || frameSamples < 2 * fftSize)
        return;

    int start1, size1, start2, size2;
    fifo.prepareToWrite (count, start1, size1, start2, size2);

    if (size1 + size2 < count)
        return;

    if (size1 > 0)
        fifoBuffer.copyFrom (0, start1, data, size1);

    if (size2 > 0)
        fifoBuffer.copyFrom (0, start2, data + size1, size2);

    fifo.finishedWrite (size1 + size2);

    while (fifo.getNumReady() >= fftSize)
    {
        const juce::ScopedLock sl (processLock);

        if (fftBuffer.getNumSamples() < 2 * fftSize)
            return;

        fifo.prepareToRead (fftSize, start1, size1, start2, size2);

        // A frame that nobody would be given is taken from the FIFO without analysis.
        bool anyListener = false;

        {
            const juce::ScopedLock ll (listenerLock);
            anyListener = ! listeners.isEmpty();
        }

        if (! anyListener)
        {
            fifo.finishedRead (size1 + size2);
            continue;
        }

        auto* frame = fftBuffer.getWritePointer (0);

        if (fifoBuffer.hasBeenCleared())
        {
            juce::FloatVectorOperations::clear (frame, fftSize);
        }
        else
        {
            juce::FloatVectorOperations::copy (frame, fifoBuffer.getReadPointer (0, start1), size1);

            if (size2 > 0)
                juce::FloatVectorOperations::copy (frame + size1, fifoBuffer.getReadPointer (0, start2), size2);
        }

        fifo.finishedRead (size1 + size2);

        // The real-only transform leaves fftSize interleaved complex bins.
        juce::FloatVectorOperations::clear (frame + fftSize, fftSize);
        fft.performRealOnlyForwardTransform (frame, true);

        for (int i = 0; i < fftSize; ++i)
            frame[i] = std::hypot (frame[2 * i], frame[2 * i + 1]);

        juce::FloatVectorOperations::clear (frame + fftSize, fftSize);

        const juce::ScopedLock ll (listenerLock);

        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked (i)->newSpectrum (frame, fftSize / 2, sampleRate);
    }
}

void BufferGenerator::pushStereo (const float* left, const float* right, int count)
{
    if (count <= 0 || numListeners.load (std::memory_order_acquire) == 0)
        return;

    auto& scratch = ScratchBufferList::getInstance()->takeBuffer();
    auto& b = scratch.buffer;
    b.setSize (1, count, false, false, true);
    auto* mono = b.getWritePointer (0);
    juce::FloatVectorOperations::copy (mono, left, count);
    juce::FloatVectorOperations::add (mono, right, count);
    juce::FloatVectorOperations::multiply (mono, 0.5f, count);
    push (mono, count);

    // Handed back in the pool's own shape (its memory is kept), as the next user expects.
    b.setSize (2, juce::jmax (44100, count), false, false, true);
    scratch.isFree = true;
}

void BufferGenerator::addListener (Listener* l)
{
    if (l == nullptr)
        return;

    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (l);
    numListeners = listeners.size();
}

void BufferGenerator::removeListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeFirstMatchingValue (l);
    numListeners = listeners.size();
}

} // namespace quorvelle
