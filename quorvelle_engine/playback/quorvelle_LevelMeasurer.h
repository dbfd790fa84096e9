#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <atomic>

namespace quorvelle_engine
{

/** A level in decibels and the millisecond counter time at which it was measured. */
struct DbTimePair
{
    juce::uint32 time = 0;
    float dB = -100.0f;
};

/** A client of a LevelMeasurer: it keeps the loudest level pushed into it since its
    reader last reset it. Measured on the audio thread, read on the message thread:
    while a measurer may write them, the fields are read and written only through
    relaxed atomic operations (std::atomic_ref).
*/
class LevelWatcher
{
public:
    LevelWatcher() = default;
    virtual ~LevelWatcher() = default;

    /** The measurer this watcher was registered with is being destroyed. */
    virtual void measurerDeleted() {}

    /** Back to the fresh state: silent levels, no clip, cleared set. */
    void clear() noexcept;

    DbTimePair levels[2];     // channel 0 and 1 (sum and difference in that mode)
    bool clip[2] = { false, false };
    DbTimePair midiLevel;
    bool cleared = true;

    JUCE_DECLARE_NON_COPYABLE (LevelWatcher)
};

/** Turns blocks of audio and MIDI into levels and pushes them into its clients. */
class LevelMeasurer
{
public:
    LevelMeasurer();
    ~LevelMeasurer();

    enum Mode { peakMode = 0, rmsMode = 1, sumDiffMode = 2 };

    void addClient (LevelWatcher&);
    void removeClient (LevelWatcher&);

    /** How many watchers are registered: blocks are measured only while there is one. */
    int getNumClients() const;

    /** Resets every client and the measurer's own fields. */
    void clear();

    /** Clears, then sets the mode (one of Mode). */
    void setMode (int newMode);
    int getMode() const noexcept                 { return mode.load (std::memory_order_relaxed); }

    /** Measures samples [startSample, startSample + numSamples) into the clients. */
    void processBuffer (const juce::AudioBuffer<float>&, int startSample, int numSamples);

    /** Whether processBuffer may read a block now: there are clients, or the audio
        thread cannot tell, since it only tries the lock of the list.
    */
    bool mayMeasureAudio() const noexcept
    {
        const juce::SpinLock::ScopedTryLockType sl (clientLock);
        return ! sl.isLocked() || ! clients.isEmpty();
    }

    /** Measures the loudest note-on of the messages, when MIDI measuring is enabled. */
    void processMidi (const juce::Array<juce::MidiMessage>&);

    /** Measures one note-on's velocity (0-127), when MIDI measuring is enabled. */
    void processMidiVelocity (int velocity);

    void setMidiEnabled (bool shouldMeasureMidi) noexcept   { midiEnabled.store (shouldMeasureMidi, std::memory_order_relaxed); }
    bool isMidiEnabled() const noexcept                      { return midiEnabled.load (std::memory_order_relaxed); }

    int getResetIndicator() const noexcept       { return resetIndicator.load (std::memory_order_relaxed); }
    void setResetIndicator (int v) noexcept      { resetIndicator.store (v, std::memory_order_relaxed); }
    /** The level the meters of this measurer last showed (dB; -100 after clear). Each
        meter writes the largest level it shows when it refreshes.
    */
    float getOwnLevel() const noexcept           { return ownLevel.load (std::memory_order_relaxed); }
    void setOwnLevel (float dB) noexcept         { ownLevel.store (dB, std::memory_order_relaxed); }

    /** 20 log10 of a linear value, −100 for values of 0 or less. */
    static float gainToDb (double linear) noexcept;

private:
    // Set on the message thread, read while measuring on the audio thread.
    std::atomic<int> mode { peakMode };
    std::atomic<int> resetIndicator { 1 };
    std::atomic<bool> midiEnabled { false };
    std::atomic<float> ownLevel { -100.0f };

    // Guards the client list. The message thread holds it only to change the list or
    // clear the clients; the audio thread only tries it, and skips a block's
    // measurement rather than wait.
    mutable juce::SpinLock clientLock;
    juce::Array<LevelWatcher*> clients;

    JUCE_DECLARE_NON_COPYABLE (LevelMeasurer)
};

/** A LevelMeasurer with a reference count, shared between owners. */
class SharedLevelMeasurer : public LevelMeasurer,
                            public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SharedLevelMeasurer>;
};

} // namespace quorvelle_engine
