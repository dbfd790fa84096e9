#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <atomic>

namespace quorvelle_engine
{

/** The live level settings of a clip that its playback nodes read on every block: the
    linear gain, the pan (-1 left .. +1 right) and the mute flag.

    The clip writes them on the message thread whenever its state changes; the audio
    thread reads them without a lock. The object is reference counted: each node that
    reads it keeps a reference, so the values stay valid for as long as any node of an
    old graph may still render, even after the clip itself has gone.
*/
struct ClipLevels  : public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<ClipLevels>;

    std::atomic<float> gain { 1.0f };
    std::atomic<float> pan { 0.0f };
    std::atomic<bool> mute { false };
};

/** What a clip hands to its source node: read-only pointers to its three live levels,
    and the counted reference that keeps them alive. A null pointer means unity gain,
    centre pan and not muted.
*/
struct ClipLevelPointers
{
    ClipLevelPointers() = default;

    explicit ClipLevelPointers (ClipLevels::Ptr l)
        : levels (std::move (l)),
          gain (levels != nullptr ? &levels->gain : nullptr),
          pan (levels != nullptr ? &levels->pan : nullptr),
          mute (levels != nullptr ? &levels->mute : nullptr)
    {
    }

    float getGain() const noexcept      { return gain != nullptr ? gain->load (std::memory_order_relaxed) : 1.0f; }
    float getPan() const noexcept       { return pan != nullptr ? pan->load (std::memory_order_relaxed) : 0.0f; }
    bool isMuted() const noexcept       { return mute != nullptr && mute->load (std::memory_order_relaxed); }

    ClipLevels::Ptr levels;
    const std::atomic<float>* gain = nullptr;
    const std::atomic<float>* pan = nullptr;
    const std::atomic<bool>* mute = nullptr;
};

} // namespace quorvelle_engine
