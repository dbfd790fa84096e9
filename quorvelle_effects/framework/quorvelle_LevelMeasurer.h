// Peak-hold levels that an effect's audio thread feeds and its meters read.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle
{

//==============================================================================
/** A held level in decibels that falls at 48 dB per second after a hold of 50 ms until
    a louder level arrives. One thread feeds it (the audio thread), another reads it; no
    lock is taken.

    The time source is juce::Time::getApproximateMillisecondCounter unless a test gives
    one of its own.
*/
class LevelMeasurer
{
public:
    using Clock = juce::uint32 (*)();

    explicit LevelMeasurer (Clock clock = nullptr);
    virtual ~LevelMeasurer() = default;

    /** Audio thread: offers a level in decibels; it replaces the held one when it is above
        the held level decayed over the time since that was set.
    */
    virtual void addLevel (float levelDb) noexcept;

    /** The level to show now, in decibels; not limited below. */
    virtual float getLevel() const noexcept;

    static constexpr float decayPerMs = 0.048f;

protected:
    juce::uint32 now() const noexcept;
    int heldMs (juce::uint32 t) const noexcept;

    Clock clock;
    std::atomic<juce::uint32> lastUpdateMs;
    std::atomic<float> level { -100.0f };
};

//==============================================================================
/** A measurer of a deviation from a rest value (0 dB): holds whichever deviation is the
    largest, on either side, and moves back toward the rest value, stopping there.
*/
class BipolarLevelMeasurer  : public LevelMeasurer
{
public:
    using LevelMeasurer::LevelMeasurer;

    void addLevel (float levelDb) noexcept override;
    float getLevel() const noexcept override;

    static constexpr float restValue = 0.0f;
};

} // namespace quorvelle
