/*
 * Turns audio blocks and MIDI velocities into decibel levels and keeps the loudest in every
 * registered watcher until it is reset. The measuring calls only try the lock of the client list
 * and skip the measurement when it is taken, so audio does not wait. Registering, removing and
 * clearing wait for that same lock. Levels pass through gainToDb, then reach a watcher only if
 * they are not below the one it holds.
 */
#include "quorvelle_LevelMeasurer.h"

#include <atomic>

namespace quorvelle_engine
{

namespace
{
    // A watcher is written here on the audio thread while its reader takes and resets
    // the same fields on the message thread: every access is a relaxed atomic one.
    template <typename Type>
    void storeRelaxed (Type& field, Type value) noexcept
    {
        std::atomic_ref<Type> (field).store (value, std::memory_order_relaxed);
    }

    template <typename Type>
    Type loadRelaxed (Type& field) noexcept
    {
        return std::atomic_ref<Type> (field).load (std::memory_order_relaxed);
    }

    // Time and level are two separate atomic stores, so a reader can briefly see the new time
    // beside the old level.
    void store (DbTimePair& p, juce::uint32 time, float dB) noexcept
    {
        storeRelaxed (p.time, time);
        storeRelaxed (p.dB, dB);
    }
}

void LevelWatcher::clear() noexcept
{
    for (auto* p : { &levels[0], &levels[1], &midiLevel })
        store (*p, 0, -100.0f);

    storeRelaxed (clip[0], false);
    storeRelaxed (clip[1], false);
    storeRelaxed (cleared, true);
}

//==============================================================================
LevelMeasurer::LevelMeasurer() = default;

LevelMeasurer::~LevelMeasurer()
{
    juce::Array<LevelWatcher*> toTell;

    {
        // The list is emptied under the lock, but the watchers are told after its release: a spin
        // lock is not re-entrant, so a watcher that calls removeClient from measurerDeleted would
        // otherwise spin forever.
        const juce::SpinLock::ScopedLockType sl (clientLock);
        toTell.swapWith (clients);
    }

    for (auto* c : toTell)
        c->measurerDeleted();
}

float LevelMeasurer::gainToDb (double v) noexcept
{
    // 1.0 gives 0 dB and 0.5 about -6 dB. Zero, negative and NaN values give -100, yet -100 is no
    // lower limit: 0.000001 gives -120.
    return v > 0.0 ? (float) (20.0 * std::log10 (v)) : -100.0f;
}

void LevelMeasurer::addClient (LevelWatcher& w)
{
    clients.ensureStorageAllocated (clients.size() + 1);   // allocate outside the lock
    const juce::SpinLock::ScopedLockType sl (clientLock);
    clients.add (&w);
}

void LevelMeasurer::removeClient (LevelWatcher& w)
{
    // processBuffer holds this lock for its whole block, so removal waits for a measurement in
    // progress. An unknown watcher is ignored; one added twice loses one entry.
    const juce::SpinLock::ScopedLockType sl (clientLock);
    const int index = clients.indexOf (&w);

    if (index >= 0)
        clients.remove (index);
}

int LevelMeasurer::getNumClients() const
{
    const juce::SpinLock::ScopedLockType sl (clientLock);
    return clients.size();
}

void LevelMeasurer::clear()
{
    {
        const juce::SpinLock::ScopedLockType sl (clientLock);

        for (auto* c : clients)
            c->clear();
    }

    ownLevel.store (-100.0f);
    resetIndicator.store (1);
}

void LevelMeasurer::setMode (int newMode)
{
    clear();
    mode.store (newMode);
}

// An equal level counts too, so a steady signal, or silence at -100, keeps renewing its time,
// while a quieter block changes nothing.
static void raise (DbTimePair& p, float dB, juce::uint32 now) noexcept
{
    if (dB >= loadRelaxed (p.dB))
        store (p, now, dB);
}

static void setClip (LevelWatcher& w, int channel) noexcept
{
    storeRelaxed (w.clip[channel], true);
}

void LevelMeasurer::processBuffer (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const juce::SpinLock::ScopedTryLockType sl (clientLock);

    if (! sl.isLocked() || clients.isEmpty())
        return;

    const auto now = juce::Time::getApproximateMillisecondCounter();
    const bool isClear = buffer.hasBeenCleared();
    const int mode = getMode();

    auto peakOf = [&] (int channel) -> float
    {
        if (isClear || numSamples <= 0)
            return 0.0f;

        auto r = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (channel, startSample), numSamples);
        return std::max (std::abs (r.getStart()), std::abs (r.getEnd()));
    };

    // A watcher has two level slots: peak and RMS mode leave out further channels, and a mono
    // block leaves slot 1 as it was.
    const int numMeasured = std::min (2, buffer.getNumChannels());

    if (mode == peakMode)
    {
        for (int c = numMeasured; --c >= 0;)
        {
            const float peak = peakOf (c);
            const float dB = gainToDb (peak);

            for (auto* client : clients)
            {
                raise (client->levels[c], dB, now);

                if (peak > 0.999f)
                    setClip (*client, c);
            }
        }
    }
    else if (mode == rmsMode)
    {
        for (int c = numMeasured; --c >= 0;)
        {
            // An empty block would divide by zero below. Only watchers already at silence get a
            // new time; a louder held level stays.
            if (numSamples <= 0)
            {
                for (auto* client : clients)
                    if (loadRelaxed (client->levels[c].dB) <= -100.0f)
                        store (client->levels[c], now, -100.0f);

                continue;
            }

            double rms = 0.0;

            if (! isClear)
            {
                double sum = 0.0;
                auto* data = buffer.getReadPointer (c, startSample);

                for (int i = 0; i < numSamples; ++i)
                    sum += (double) data[i] * (double) data[i];

                // Samples 0.5 and -0.5 have a mean square of 0.25 and a root of 0.5, about -6 dB.
                rms = std::sqrt (sum / numSamples);
            }

            const float dB = gainToDb (rms);

            for (auto* client : clients)
            {
                raise (client->levels[c], dB, now);

                if (rms > 0.999)
                    setClip (*client, c);
            }
        }
    }
    else if (mode == sumDiffMode)
    {
        // This mode compares block peaks, not samples, over all channels. Peaks of 0.8 and 0.4
        // average 0.6, about -4.4 dB for slot 0, and differ by 0.4, about -8 dB for slot 1.
        const int numChannels = buffer.getNumChannels();
        float sumLevel = -100.0f, diffLevel = -100.0f;
        bool sumClips = false, diffClips = false;

        if (numChannels > 0)
        {
            double sum = 0.0;
            float lo = 1.0f, hi = 0.0f;

            for (int c = 0; c < numChannels; ++c)
            {
                const float e = peakOf (c);
                sum += e;
                lo = std::min (lo, e);
                hi = std::max (hi, e);
            }

            const double average = sum / numChannels;
            const float difference = std::max (0.0f, hi - lo);
            sumLevel = gainToDb (average);
            diffLevel = gainToDb (difference);
            sumClips = average > 0.999;
            diffClips = difference > 0.999f;
        }

        for (auto* client : clients)
        {
            raise (client->levels[0], sumLevel, now);
            raise (client->levels[1], diffLevel, now);

            if (sumClips)   setClip (*client, 0);
            if (diffClips)  setClip (*client, 1);
        }
    }
}

void LevelMeasurer::processMidi (const juce::Array<juce::MidiMessage>& messages)
{
    if (! isMidiEnabled())
        return;

    int loudest = 0;

    // Passing false leaves out note-ons of velocity 0, which act as note-offs. Without a note-on,
    // loudest stays 0 and becomes -100 dB.
    for (auto& m : messages)
        if (m.isNoteOn (false))
            loudest = std::max (loudest, (int) m.getVelocity());

    processMidiVelocity (loudest);
}

void LevelMeasurer::processMidiVelocity (int velocity)
{
    if (! isMidiEnabled())
        return;

    const juce::SpinLock::ScopedTryLockType sl (clientLock);

    if (! sl.isLocked() || clients.isEmpty())
        return;

    const float dB = gainToDb (velocity * (1.0 / 127.0));
    const auto now = juce::Time::getApproximateMillisecondCounter();

    for (auto* client : clients)
    {
        // Unlike in raise, an equal level does not renew the time.
        if (dB > loadRelaxed (client->midiLevel.dB))
            store (client->midiLevel, now, dB);
    }
}

} // namespace quorvelle_engine
