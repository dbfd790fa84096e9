/*
 * Holds rendered MIDI in one queue per output instance and sends each message when the play
 * position reaches its time stamp. The audio thread fills the queues and stamps the position; the
 * timer thread takes due messages from the front of each queue. deviceLock guards the queues and
 * positionLock the clock, which the timer takes while holding deviceLock.
 */
#include "quorvelle_MidiNoteDispatcher.h"
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

MidiNoteDispatcher::DeviceState::DeviceState (MidiOutputDeviceInstance& d) : device (&d)
{
    messages.ensureStorageAllocated (256);
}

MidiNoteDispatcher::MidiNoteDispatcher()
{
    outgoing.ensureStorageAllocated (256);
}

MidiNoteDispatcher::~MidiNoteDispatcher()
{
    // Stopping comes before locking: stopTimer may wait for a running callback, which itself needs
    // deviceLock.
    stopTimer();

    const juce::ScopedLock sl (deviceLock);
    devices.clear();
}

void MidiNoteDispatcher::setMidiDeviceList (const juce::Array<MidiOutputDeviceInstance*>& list)
{
    CRASH_TRACER;
    juce::OwnedArray<DeviceState> newStates;

    for (auto* d : list)
        newStates.add (new DeviceState (*d));

    if (list.isEmpty())
        stopTimer();

    {
        // Only the swap is locked; building and freeing the states happens outside, so the audio
        // and timer threads are held up briefly.
        const juce::ScopedLock sl (deviceLock);
        devices.swapWith (newStates);
    }

    if (newStates.isEmpty())
    {
        if (! isTimerRunning() || getTimerInterval() != 1)
            startTimer (1);
    }

    newStates.clear();   // the replaced states, with their queued messages
}

void MidiNoteDispatcher::setPosition (double editTime, double hostTimeMs) noexcept
{
    // Both values change together, or the timer would add elapsed time to the wrong position.
    const juce::ScopedLock sl (positionLock);
    lastPosition = editTime;
    lastPositionTimeMs = hostTimeMs;
}

void MidiNoteDispatcher::addMessages (MidiOutputDeviceInstance& instance, const juce::Array<juce::MidiMessage>& messages)
{
    const juce::ScopedLock sl (deviceLock);

    for (auto* state : devices)
        if (state->device == &instance)
            state->messages.addArray (messages);
}

void MidiNoteDispatcher::hiResTimerCallback()
{
    outgoing.clearQuick();

    {
        const juce::ScopedLock sl (deviceLock);

        for (auto* state : devices)
        {
            auto& queue = state->messages;

            while (! queue.isEmpty())
            {
                const auto& m = queue.getReference (0);
                const double t = m.getTimeStamp();

                double now;

                {
                    const juce::ScopedLock pl (positionLock);
                    // With position 10.0 stamped 5 ms ago, now is 10.005: a message at 10.003 is
                    // sent, one at 10.1 waits and one at 10.3 is dropped.
                    now = lastPosition + (getHostTimeMs() - lastPositionTimeMs) * 0.001;
                }

                if (m.getRawDataSize() == 1 && m.getRawData()[0] == 0xfd)
                {
                    // The play head jumped: silence the device and drop what it had queued.
                    outgoing.add ({ state->device, m });
                    queue.clearQuick();
                    break;
                }

                if (t > now + 0.2)
                {
                    queue.remove (0);   // too far ahead to belong to the current playback
                    continue;
                }

                // The queue is in time order, so nothing behind this message is due either.
                if (t > now)
                    break;

                outgoing.add ({ state->device, m });
                queue.remove (0);
            }
        }
    }

    // Sending happens after deviceLock is released, so a slow port does not block addMessages.
    for (auto& o : outgoing)
        o.device->getMidiOutput().sendMessageNow (o.message);
}

} // namespace quorvelle_engine
