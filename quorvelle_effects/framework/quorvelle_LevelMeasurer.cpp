// Peak-hold levels with a linear fall for the effect meters.
#include "quorvelle_LevelMeasurer.h"

namespace quorvelle
{

// Holds one level with the time it was set and works out the fall only when that level is read or
// compared, so nothing runs between updates. Adding stores a level that wins the comparison, and
// its time; reading applies the fall since then. The clock member is declared before lastUpdateMs,
// so the fallback clock is in place when the first time is taken.
LevelMeasurer::LevelMeasurer (Clock c)
    : clock (c != nullptr ? c : &juce::Time::getApproximateMillisecondCounter),
      lastUpdateMs (clock())
{
}

juce::uint32 LevelMeasurer::now() const noexcept
{
    return clock();
}

int LevelMeasurer::heldMs (juce::uint32 t) const noexcept
{
    // Unsigned subtraction survives the counter's wrap, and a time stored after t was taken comes
    // out negative and counts as 0. 150 ms give 100.
    const auto elapsed = (int) (t - lastUpdateMs.load (std::memory_order_relaxed)) - 50;
    return elapsed < 0 ? 0 : elapsed;
}

void LevelMeasurer::addLevel (float x) noexcept
{
    const auto t = now();
    const auto elapsed = t - lastUpdateMs.load (std::memory_order_relaxed);
    const auto decayed = level.load (std::memory_order_relaxed) - (float) elapsed * decayPerMs;

    if (x > decayed)
    {
        level.store (x, std::memory_order_relaxed);
        lastUpdateMs.store (t, std::memory_order_relaxed);
    }
}

float LevelMeasurer::getLevel() const noexcept
{
    return level.load (std::memory_order_relaxed) - (float) heldMs (now()) * decayPerMs;
}

//==============================================================================
void BipolarLevelMeasurer::addLevel (float x) noexcept
{
    const auto t = now();
    const auto c = (float) (t - lastUpdateMs.load (std::memory_order_relaxed)) * decayPerMs;
    const auto held = level.load (std::memory_order_relaxed);
    const bool replace = x > restValue ? x > held - c : x < held + c;

    if (replace)
    {
        level.store (x, std::memory_order_relaxed);
        lastUpdateMs.store (t, std::memory_order_relaxed);
    }
}

float BipolarLevelMeasurer::getLevel() const noexcept
{
    const auto d = (float) heldMs (now()) * decayPerMs;
    const auto held = level.load (std::memory_order_relaxed);

    // The limit stops the fall at rest: +3 dB after 150 ms is 3 - 4.8, shown as 0.
    if (held > restValue)
        return juce::jmax (0.0f, held - d);

    return juce::jmin (0.0f, held + d);
}

} // namespace quorvelle
