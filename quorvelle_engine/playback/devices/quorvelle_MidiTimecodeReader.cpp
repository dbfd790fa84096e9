// Following incoming MIDI timecode and machine control; parsing controllers for mappings.
#include "quorvelle_MidiTimecodeReader.h"
#include "quorvelle_MidiInputDeviceInstance.h"
#include "quorvelle_DeviceManager.h"
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMidiSync.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

MidiTimecodeReader::MidiTimecodeReader (PhysicalMidiInputDeviceInstance& i, TransportControl& t)
    : instance (i), transport (t)
{
    // postMessage takes ownership, which is why the decoders allocate with new and never delete. A
    // function put in its place must take ownership too.
    post = [this] (TCMessage* m) { postMessage (m); };
    timecodeOffset = EditMidiSync::getMidiTimecodeOffset (instance.edit);
}

MidiTimecodeReader::~MidiTimecodeReader()
{
    stopTimer();
}

// Every code except 0 and 1 counts as 30, so the drop and non-drop 30-frame codes give the same
// rate.
int MidiTimecodeReader::getFrameRate (int code) noexcept
{
    return code == 1 ? 25 : (code == 0 ? 24 : 30);
}

// A complete time takes eight quarter frames to arrive, so it is two frames old when the last
// piece is in: 0.08 s at 25 frames per second. decodeTimecode adds this to catch up.
double MidiTimecodeReader::getTransmissionDelay (int code) noexcept
{
    return code == 1 ? 0.08 : (code == 0 ? 2.0 / 24.0 : 2.0 / 30.0);
}

// The size test comes first, so the bytes up to d[3] exist when they are read.
bool MidiTimecodeReader::isMMCMessage (const juce::MidiMessage& m) noexcept
{
    const auto* d = m.getRawData();
    return m.getRawDataSize() >= 6 && d[0] == 0xf0 && d[1] == 0x7f && d[3] == 0x06;
}

// 01:00:10:12 at 25 frames per second gives 3610.48 s, or 10.48 s when the port ignores the hours.
double MidiTimecodeReader::currentTimecodeSeconds() const
{
    double t = seconds + minutes * 60.0 + frames / (double) getFrameRate (rateType);

    if (! instance.getPhysicalInput().ignoreTimecodeHours.load())
        t += hours * 3600.0;

    return t;
}

void MidiTimecodeReader::restartTimerFromAnyThread (int ms)
{
    // juce::Timer may only be started on the message thread: the port's thread leaves
    // the restart to it.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        startTimer (ms);
        return;
    }

    // The interval is stored before the flag is raised, so the handler finds it. The flag keeps a
    // single restart message in the queue although quarter frames come about every 10 ms.
    timerRestartMs = ms;

    if (! timerRestartPending.exchange (true))
        post (new TCMessage (0));
}

// A full frame gives a position at once; quarter frames fill the fields nibble by nibble and give
// one when piece 7 arrives. A quarter frame counts as consumed even if its data byte is missing or
// out of range.
bool MidiTimecodeReader::decodeTimecode (const juce::MidiMessage& m)
{
    const auto* d = m.getRawData();
    const int size = m.getRawDataSize();
    const double offset = timecodeOffset.load();

    if (size >= 10 && d[0] == 0xf0 && d[1] == 0x7f && d[3] == 0x01 && d[4] == 0x01)
    {
        // The hours byte carries the rate code in bits 5 and 6: 0x21 is code 1, hour 1.
        rateType = (d[5] >> 5) & 3;
        hours = d[5] & 0x1f;
        minutes = d[6] & 0x7f;
        seconds = d[7] & 0x7f;
        frames = d[8] & 0x7f;

        const double t = currentTimecodeSeconds();
        timecodeTime = t;
        timecodePosition = t - offset;

        // Order matters: fullFrame stops a playing transport, then setPosition moves it.
        // jumpPending is raised before setPosition is posted because that message's handler clears
        // it; raised later, it could stay up and block the drift correction.
        auto* full = new TCMessage (fullFrame);
        full->position = t - offset;
        post (full);
        jumpPending = true;
        auto* set = new TCMessage (setPosition);
        set->position = t - offset;
        post (set);
        return true;
    }

    if (size < 1 || d[0] != 0xf1)
        return false;

    // Each quarter frame pushes the timeout 100 ms ahead. When they cease, timerCallback stops the
    // transport.
    restartTimerFromAnyThread (100);

    if (! transport.playing)
        post (new TCMessage (quarterFrameWhileStopped));

    if (size < 2 || d[1] >= 0x80)
        return true;

    // The high nibble numbers the piece, the low one is data. Bytes 0x2A and 0x31 give seconds
    // 0x1A, that is 26; each piece leaves the other half of its field as it was.
    const int piece = d[1] >> 4;
    const int nibble = d[1] & 0x0f;

    switch (piece)
    {
        case 0: frames  = (frames  & 0xf0) | nibble; break;
        case 2: seconds = (seconds & 0xf0) | nibble; break;
        case 4: minutes = (minutes & 0xf0) | nibble; break;
        case 6: hours   = (hours   & 0xf0) | nibble; break;
        case 1: frames  = (nibble << 4) | (frames  & 0x0f); break;
        case 3: seconds = (nibble << 4) | (seconds & 0x0f); break;
        case 5: minutes = (nibble << 4) | (minutes & 0x0f); break;

        default:
        {
            // Only piece 7 gets here, since the data byte is below 0x80. Its lowest bit is the
            // fifth bit of the hour and the bits above are the rate: nibble 3 adds 16 hours and
            // selects code 1.
            hours = ((nibble & 1) << 4) | (hours & 0x0f);
            rateType = (nibble >> 1) & 7;

            const double tcTime = currentTimecodeSeconds() + getTransmissionDelay (rateType);
            const double tcPosition = tcTime - offset;
            timecodeTime = tcTime;
            timecodePosition = tcPosition;

            auto& playHead = instance.context.playHead;
            const double pos = playHead.getPosition();

            // A running average, so jitter in a single reading counts for a tenth. A steady lead
            // of 0.1 s brings it to about 0.0995 after 50 readings, roughly four seconds at 25
            // frames per second.
            double drift = 0.1 * (tcPosition - pos) + 0.9 * averageDrift.load();
            const int c = correctionCount.load();
            int count = c + 1;
            int nudge = 0;

            // Until a pending jump is done the play head is still at the old place, and the
            // difference is not drift.
            if (! jumpPending.load())
            {
                // More than two seconds apart is corrected by a jump; smaller drift only by a
                // nudge, once 50 readings have built up the average.
                if (std::abs (tcPosition - pos) > 2.0)
                {
                    playHead.setPosition (tcPosition);
                    drift = 0.0;
                    count = 0;
                }
                else if (c >= 50 && std::abs (drift) > 0.05)
                {
                    nudge = drift > 0.0 ? 1 : -1;
                    drift = 0.0;
                    count = 0;
                }
            }

            averageDrift = drift;
            correctionCount = count;

            // Written at every piece 7, so a nudge lasts until the next one: the count restarts at
            // 0, which rules out another nudge for 50 readings.
            if (auto* dm = DeviceManager::getInstanceIfExists())
                dm->speedCompensation = nudge;

            break;
        }
    }

    return true;
}

void MidiTimecodeReader::decodeMMC (const juce::MidiMessage& m)
{
    const auto* d = m.getRawData();
    const int size = m.getRawDataSize();

    if (size < 6)
        return;

    // The mask drops the rate bits of the hours byte; handleMessage divides the frames by the
    // edit's own rate instead.
    if (size >= 12 && d[4] == 0x44 && d[5] == 0x06 && d[6] == 0x01)
    {
        auto* locate = new TCMessage (mmcLocate);
        locate->hours = d[7] & 0x1f;
        locate->minutes = d[8] & 0x7f;
        locate->seconds = d[9] & 0x7f;
        locate->frames = d[10] & 0x7f;
        post (locate);
        return;
    }

    post (new TCMessage (mmcCommand, d[4]));
}

// Does nothing when already stopped, so a timeout after a full frame does not move the transport
// again.
void MidiTimecodeReader::stopAndReposition()
{
    if (transport.playing)
    {
        transport.stop (false, false, false, false);
        transport.setCurrentPosition (timecodePosition.load(), false, false);
        averageDrift = 0.0;
        correctionCount = 0;
    }
}

void MidiTimecodeReader::handleMessage (const juce::Message& message)
{
    auto* m = dynamic_cast<const TCMessage*> (&message);

    if (m == nullptr)
        return;

    switch (m->type)
    {
        case 0:
            // The flag is cleared before the interval is read, so a restart requested after that
            // posts a message of its own.
            if (timerRestartPending.exchange (false))
                startTimer (timerRestartMs.load());
            break;

        case fullFrame:
            stopTimer();
            stopAndReposition();
            break;

        case quarterFrameWhileStopped:
            // Tested again because several of these can be queued before the first one starts
            // playback.
            if (! transport.playing)
            {
                transport.play (false);
                startTimer (200);
                averageDrift = 0.0;
                correctionCount = 0;
            }
            break;

        // The average was measured against the old position, so it starts afresh after the move.
        case setPosition:
            transport.setCurrentPosition (m->position, false, false);
            averageDrift = 0.0;
            correctionCount = 0;
            jumpPending = false;
            break;

        case mmcCommand:
            switch (m->value)
            {
                case 0x01:
                case 0x07:  transport.stop (false, false, false, false); break;
                case 0x02:
                case 0x03:  transport.play (false); break;
                case 0x04:  if (transport.fastForwardRepeater != nullptr) transport.fastForwardRepeater->pressOnce(); break;
                case 0x05:  if (transport.rewindRepeater != nullptr) transport.rewindRepeater->pressOnce(); break;
                case 0x06:  transport.record (false); break;
                // 0x09 toggles between stop and play; command bytes without a case are ignored.
                case 0x09:
                    if (transport.playing)  transport.stop (false, false, false, false);
                    else                    transport.play (false);
                    break;
                default:    break;
            }
            break;

        case mmcLocate:
        {
            const auto& state = instance.edit.state;
            const auto format = state.getProperty (ModelIds::timecodeFormat).toString();
            // Stays 24 for the two formats named below and for any other fps than 25 or 30. One
            // minute and 12 frames is 60.5 s at 24, but 60.48 s at 25.
            int rate = 24;

            if (format != "millisecs" && format != "frames")
            {
                const int fps = (int) state.getProperty (ModelIds::fps);
                rate = (fps == 25 || fps == 30) ? fps : 24;
            }

            const double position = m->hours * 3600.0 + m->minutes * 60.0 + m->seconds + m->frames / (double) rate;
            transport.setCurrentPosition (position, false, true);
            break;
        }

        default:
            break;
    }
}

// The timer repeats by itself, so it is stopped to make this a single timeout.
void MidiTimecodeReader::timerCallback()
{
    stopTimer();
    stopAndReposition();
}

//==============================================================================
MidiControllerParser::~MidiControllerParser()
{
    // A delivery still pending must not reach a parser that is being destroyed.
    cancelPendingUpdate();
}

void MidiControllerParser::processMessage (const juce::MidiMessage& m)
{
    const auto* d = m.getRawData();
    const int size = m.getRawDataSize();

    // Two bytes are enough for channel pressure; controller changes ask for a third below.
    if (size < 2)
        return;

    const int status = d[0];
    const int channel = (status & 0x0f) + 1;

    if ((status & 0xf0) == 0xb0 && size >= 3)
    {
        const int n = d[1] & 0x7f;
        const int v = d[2] & 0x7f;

        // Controllers 98 to 101 only select a parameter, which is remembered for later data entry.
        // 99=1, 98=8, then 6=64 queues id 0x20000 + 136 with value 64/127. The fine data byte, 38,
        // is ignored.
        switch (n)
        {
            case 98:  nrpnLsb = v; isNrpn = true;  break;
            case 99:  nrpnMsb = v; isNrpn = true;  break;
            case 100: rpnLsb = v;  isNrpn = false; break;
            case 101: rpnMsb = v;  isNrpn = false; break;
            case 38:  break;
            case 6:
                addControllerValue (isNrpn ? 0x20000 + nrpnMsb * 128 + nrpnLsb
                                           : 0x30000 + rpnMsb * 128 + rpnLsb, v, channel);
                break;
            default:
                // Parameter numbers reach at most 16383, so the id ranges, 0x10000 apart, cannot
                // overlap.
                addControllerValue (0x10000 + n, v, channel);
                break;
        }
    }
    else if ((status & 0xf0) == 0xd0)
    {
        addControllerValue (0x40000, d[1] & 0x7f, channel);
    }
}

void MidiControllerParser::addControllerValue (int id, int valueByte, int channel)
{
    {
        const juce::ScopedLock sl (lock);

        if (pending.size() >= maxPending)
            return;

        // Allocates for the first value only; afterwards takePending swaps in a vector that
        // already has the room.
        if (pending.capacity() == 0)
            pending.reserve (maxPending);

        pending.push_back ({ id, channel, (float) valueByte * (1.0f / 127.0f) });
    }

    // Called after the lock is released. Triggers that come before delivery merge into one, which
    // takes the whole queue.
    triggerAsyncUpdate();
}

std::vector<MidiControllerParser::Entry> MidiControllerParser::takePending()
{
    std::vector<Entry> taken;
    // Reserved before locking, so the port's thread waits only for the swap and not for an
    // allocation.
    taken.reserve (maxPending);

    const juce::ScopedLock sl (lock);
    std::swap (taken, pending);
    return taken;
}

void MidiControllerParser::handleAsyncUpdate()
{
    const auto entries = takePending();

    // Without an active edit that has controller mappings the values are dropped.
    if (auto* edit = getActiveEdit())
        if (auto* mappings = getParameterControlMappingsIfExists (*edit))
            for (auto& e : entries)
                mappings->sendChange (e.controllerId, e.channel, e.value);
}

} // namespace quorvelle_engine
