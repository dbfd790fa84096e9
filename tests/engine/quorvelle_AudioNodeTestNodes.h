#pragma once

// Nodes and a block driver shared by the audio node tests.

#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/playback/audionodes/quorvelle_LeafAudioNode.h>

namespace quorvelle_test
{
using namespace quorvelle_engine;

/** A leaf that adds deterministic noise, a function of its seed, the channel and the
    stream sample position, so that any rendering of the same blocks gives the same
    samples. It can also write one note-on per block, throw on demand and keep its
    processor busy for a while in each block, as a heavy track would.
*/
class NoiseSourceNode : public LeafAudioNode
{
public:
    NoiseSourceNode (int seedToUse, int channels = 2, bool midi = false)
        : seed (seedToUse), numChannels (channels), producesMidi (midi) {}

    static float valueAt (int seed, int channel, juce::int64 samplePos)
    {
        auto h = (juce::uint64) (samplePos * 0x9E3779B97F4A7C15ull) ^ ((juce::uint64) seed << 20) ^ ((juce::uint64) channel << 50);
        h ^= h >> 33; h *= 0xff51afd7ed558ccdull; h ^= h >> 33;
        return (float) ((double) (h & 0xffffff) / (double) 0xffffff - 0.5) * 0.37f;
    }

    void getAudioNodeProperties (AudioNodeProperties& p) override
    {
        p.hasAudio = numChannels > 0;
        p.hasMidi = producesMidi;
        p.numberOfChannels = numChannels;
    }

    void prepareAudioNodeToPlay (const AudioNodePrepareInfo& info) override   { sampleRate = info.sampleRate; ++numPrepares; }
    bool pruneInputs (bool keepAudio, bool keepMidi) override                 { return (numChannels > 0 && keepAudio) || (producesMidi && keepMidi); }
    void prepareForNextBlock (const AudioRenderContext&) override             { ++numBlockPreparations; }

    void renderAdding (const AudioRenderContext& rc) override
    {
        ++numRenders;
        lastContinuity = rc.continuity;

        const bool onAnotherThread = juce::Thread::getCurrentThreadId() != homeThread.load();

        if (onAnotherThread)
            ++numRendersOnOtherThreads;

        if (const int us = busyMicroseconds.load() + (onAnotherThread ? extraBusyMicrosecondsOnOtherThreads.load() : 0); us > 0)
        {
            const auto end = juce::Time::getHighResolutionTicks()
                               + juce::Time::getHighResolutionTicksPerSecond() * us / 1000000;

            while (juce::Time::getHighResolutionTicks() < end) {}
        }

        if (shouldThrow)
            throw std::runtime_error ("render failed");

        const auto first = (juce::int64) std::llround (rc.streamTime.getStart() * sampleRate);

        if (rc.audioBuffer != nullptr)
            for (int c = 0; c < std::min (numChannels, rc.audioBuffer->getNumChannels()); ++c)
            {
                auto* d = rc.audioBuffer->getWritePointer (c, rc.startSample);

                for (int i = 0; i < rc.numSamples; ++i)
                    d[i] += valueAt (seed, c, first + i);
            }

        if (producesMidi && rc.midiBuffer != nullptr)
            rc.midiBuffer->add (juce::MidiMessage::noteOn (1, seed & 127, (juce::uint8) 100).withTimeStamp (rc.midiTimeOffset));
    }

    int seed, numChannels;
    bool producesMidi;
    double sampleRate = 44100.0;
    std::atomic<bool> shouldThrow { false };
    std::atomic<int> numRenders { 0 }, numBlockPreparations { 0 }, numPrepares { 0 }, lastContinuity { 0 };
    std::atomic<int> busyMicroseconds { 0 };
    std::atomic<int> extraBusyMicrosecondsOnOtherThreads { 0 };   // makes sharing the node slow

    /** Renders on another thread than the home thread (a mixer thread's); the home
        thread is the one that made the node unless a test says which renders the graph.
    */
    std::atomic<int> numRendersOnOtherThreads { 0 };
    std::atomic<juce::Thread::ThreadID> homeThread { juce::Thread::getCurrentThreadId() };
};

/** A noise source that says it renders over a block as clearing it and adding would,
    and counts the blocks it is asked to render over.
*/
struct ReplacingNoiseNode : NoiseSourceNode
{
    using NoiseSourceNode::NoiseSourceNode;

    bool rendersOverAsClearingThenAdding() const noexcept override     { return true; }

    void renderOver (const AudioRenderContext& rc) override
    {
        ++numRendersOver;
        NoiseSourceNode::renderOver (rc);
    }

    std::atomic<int> numRendersOver { 0 };
};

/** Drives a graph block by block the way the audio callback does. */
struct BlockDriver
{
    BlockDriver (AudioNode& rootNode, PlayHead& ph, int channels = 2, int blockSize = 128, double rate = 44100.0)
        : root (rootNode), playHead (ph), buffer (channels, blockSize), sampleRate (rate)
    {
        midi.ensureStorageAllocated (4096);
        roots.add (&root);
    }

    void prepare (double startTime = 0.0)
    {
        AudioNodePrepareInfo info;
        info.startTime = startTime;
        info.sampleRate = sampleRate;
        info.blockSizeSamples = buffer.getNumSamples();
        info.rootNodes = &roots;
        info.playHead = &playHead;
        AudioNodeProperties props;
        root.getAudioNodeProperties (props);
        root.prepareAudioNodeToPlay (info);
    }

    /** Renders the next block over the whole buffer. */
    void renderBlock (int numSamples = -1, bool withMidi = true)
    {
        if (numSamples < 0)
            numSamples = buffer.getNumSamples();

        const double start = samplesDone / sampleRate;
        const double end = (samplesDone + numSamples) / sampleRate;
        playHead.setCurrentStreamTime (start);

        AudioRenderContext rc { playHead, { start, end }, &buffer, 0, numSamples,
                                withMidi ? &midi : nullptr, 0.0, AudioRenderContext::contiguous, false };
        root.prepareForNextBlock (rc);
        root.renderOver (rc);
        samplesDone += numSamples;
    }

    AudioNode& root;
    PlayHead& playHead;
    juce::AudioBuffer<float> buffer;
    MidiMessageArray midi;
    juce::Array<AudioNode*> roots;
    double sampleRate;
    juce::int64 samplesDone = 0;
};

} // namespace quorvelle_test
