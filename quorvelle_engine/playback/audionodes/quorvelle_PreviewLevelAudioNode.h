#pragma once

#include "quorvelle_AudioNode.h"
#include <quorvelle_engine/playback/quorvelle_LevelMeasurer.h>

namespace quorvelle_engine
{

/** A level meter shared by every graph that plays a preview edit. The nodes that tap it
    gather their audio of one block into its buffer; the first node that prepares the
    next block measures the gathered audio once.
*/
class PreviewLevelSource : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PreviewLevelSource>;

    PreviewLevelSource();

    LevelMeasurer measurer;

    /** Guards the buffer and the last measured start: an atomic exchange 0 → 1 tried
        20 times, then retried with a yield between attempts.
    */
    struct SpinLock
    {
        void enter() noexcept;
        void exit() noexcept   { flag.store (0, std::memory_order_release); }
        std::atomic<int> flag { 0 };
    };

    struct ScopedLock
    {
        explicit ScopedLock (SpinLock& l) noexcept : lock (l)   { lock.enter(); }
        ~ScopedLock() noexcept                                  { lock.exit(); }
        SpinLock& lock;
    };

    SpinLock lock;
    double lastMeasuredStart = -1.0;
    juce::AudioBuffer<float> buffer;

    /** Makes the buffer at least 2 channels × numSamples, keeping its content. */
    void ensureSize (int numSamples);
};

/** Passes its input through and taps the audio into a shared preview level source. */
class PreviewLevelAudioNode : public SingleInputAudioNode
{
public:
    PreviewLevelAudioNode (AudioNode* input, PreviewLevelSource::Ptr source);

    void prepareAudioNodeToPlay (const AudioNodePrepareInfo&) override;
    void prepareForNextBlock (const AudioRenderContext&) override;
    void renderOver (const AudioRenderContext&) override;
    void renderAdding (const AudioRenderContext&) override;

private:
    PreviewLevelSource::Ptr source;

    JUCE_DECLARE_NON_COPYABLE (PreviewLevelAudioNode)
};

} // namespace quorvelle_engine
