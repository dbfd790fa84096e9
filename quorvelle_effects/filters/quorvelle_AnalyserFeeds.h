// The two analyser feeds of the equaliser and the crossover, and the listeners they tell
// the sample rate.
#pragma once

#include "quorvelle_BufferGenerator.h"

namespace quorvelle
{

/** The input feed, the feed of a processed signal, and the listeners told the sample
    rate at every prepare (added and removed under the lock).
*/
struct AnalyserFeeds
{
    /** Prepares both feeds, then tells every listener the rate, the last added first. */
    void prepare (double sampleRate, int blockSize)
    {
        preAnalyser.prepare (sampleRate, blockSize);
        postAnalyser.prepare (sampleRate, blockSize);

        const juce::ScopedLock sl (sampleRateListenersLock);

        for (int i = sampleRateListeners.size(); --i >= 0;)
            sampleRateListeners.getUnchecked (i)->sampleRateChanged (sampleRate);
    }

    void releaseResources()
    {
        preAnalyser.releaseResources();
        postAnalyser.releaseResources();
    }

    /** Feeds channel left, mixed with channel right when that is not negative. */
    static void push (BufferGenerator& feed, const juce::AudioBuffer<float>& b, int left, int right, int n)
    {
        if (right >= 0)
            feed.pushStereo (b.getReadPointer (left), b.getReadPointer (right), n);
        else
            feed.push (b.getReadPointer (left), n);
    }

    BufferGenerator preAnalyser, postAnalyser;
    juce::CriticalSection sampleRateListenersLock;
    juce::Array<BufferGenerator::Listener*> sampleRateListeners;
};

} // namespace quorvelle
