// One opened ReWire device.
#include <quorvelle_engine/plugins/rewire/quorvelle_ReWireSystem.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <cstring>

namespace quorvelle_engine
{

using namespace ReWireRecords;

// Keeps one device's drive records, collects what its application asks for and applies that to the
// edit being followed. prepareToPlay sizes the audio buffer and points the input record at it;
// after that a block means adding input events, calling drive, then decodeOutputEvents, with
// `lock` held throughout. Decoding only stores values and raises flags. The timer later takes the
// flags under the same lock and changes the edit outside it, so edits to the model stay off the
// audio path. The timer also drives with zero frames when nobody else has for a while.
ReWireDevice::ReWireDevice (ReWireCalls::Handle h, const juce::String& deviceName, int deviceIndex)
    : handle (h), name (deviceName), index (deviceIndex),
      inputEvents ((size_t) (maxInputEvents * eventSize), true)
{
    // Must come before setUpDriveOutput, which sizes the output event buffer by the capacity read
    // here.
    readDeviceInfo();
    setUpDriveInput();
    setUpDriveOutput();
    // setUpDriveInput zeroes the whole record and leaves the frame count at 0, so the count is
    // written after it.
    setInt32 (driveInput.data(), driveInputFrames, 128);
    // Reserves room up front so that queuing up to 200 events need not allocate; clearQuick keeps
    // this storage.
    pendingEvents.ensureStorageAllocated (maxInputEvents);
    startTimer (50);
}

ReWireDevice::~ReWireDevice()
{
    // Ends the callbacks before the members they use are destroyed.
    stopTimer();
}

bool ReWireDevice::readDeviceInfo()
{
    auto& ep = ReWireSystem::getEntryPoints();

    if (ep.getDeviceInfo == nullptr)
        return false;

    // The block is zeroed and begins with its own size, as the library's records require.
    juce::HeapBlock<juce::uint8> info ((size_t) deviceInfoSize, true);
    setInt32 (info, 0, deviceInfoSize);
    const auto r = ep.getDeviceInfo (index, info);

    // Returning before clearQuick is what leaves the old names and capacity in place on failure.
    if (r != 1)
    {
        ReWireSystem::logReWireError (r);
        return false;
    }

    channelNames.clearQuick();
    // The count comes from the library, so it is held to the 256 name slots the record has; a
    // reported 300 reads 256 names and a negative count reads none.
    const int numChannels = juce::jlimit (0, maxChannels, (int) getInt32 (info, deviceInfoNumChannels));

    for (int i = 0; i < numChannels; ++i)
        channelNames.add (getString (info, deviceInfoChannelNames + i * channelNameBytes, channelNameBytes));

    // A device that reports fewer than 32 events, or 0, still gets room for 32.
    outputEventCapacity = std::max (minOutputEvents, (int) getInt32 (info, deviceInfoEventCapacity));
    return true;
}

/** The start both drive records share: their size and the size of their events. */
static void writeDriveRecordHeader (void* record, int size) noexcept
{
    setInt32 (record, 0, size);
    setInt32 (record, 4, eventSize);
    setInt32 (record, 8, eventSize);
}

// Rebuilds the record from zero, which also wipes the channel bits, buffer pointers and event
// count. Callers set channels and frames afterwards, and loopStart, loopEnd and loopOn beforehand,
// since those are copied in here.
void ReWireDevice::setUpDriveInput() noexcept
{
    auto* in = driveInput.data();
    driveInput.fill (0);
    writeDriveRecordHeader (in, driveInputSize);
    setInt32 (in, driveInputEventCapacity, maxInputEvents);
    setPointer (in, driveInputEvents, inputEvents.get());
    setInt32 (in, driveInputSongPosition, 128);
    setInt32 (in, driveInputPlayState, stopped);
    setInt32 (in, driveInputTempo, 120000);
    setInt32 (in, driveInputNumerator, 4);
    setInt32 (in, driveInputDenominator, 4);
    setInt32 (in, driveInputLoopStart, loopStart);
    setInt32 (in, driveInputLoopEnd, loopEnd);
    in[driveInputLoopOn] = loopOn ? 1 : 0;
}

void ReWireDevice::setUpDriveOutput()
{
    // calloc frees the former block and may move the data, so the pointer in the output record has
    // to be rewritten below.
    outputEvents.calloc ((size_t) (outputEventCapacity * eventSize));

    auto* out = driveOutput.data();
    driveOutput.fill (0);
    writeDriveRecordHeader (out, driveOutputSize);
    setInt32 (out, driveOutputEventCapacity, outputEventCapacity);
    setPointer (out, driveOutputEvents, outputEvents.get());
}

//==============================================================================
void ReWireDevice::prepareToPlay (double newSampleRate, int blockSize, Edit& e, int leftChannel, int rightChannel)
{
    if (! audioBufferCleared)
    {
        audioBuffer.clear();
        audioBufferCleared = true;
    }

    pendingEvents.clearQuick();

    sampleRate = newSampleRate;
    edit = &e;
    // Bits add up over successive calls: a plug-in on channels 0 and 1 and another on 4 and 5
    // leave four set. The same channel given as left and right sets a single bit and takes one
    // buffer channel.
    channelsInUse.setBit (juce::jlimit (0, maxChannels - 1, leftChannel));
    channelsInUse.setBit (juce::jlimit (0, maxChannels - 1, rightChannel));
    audioBuffer.setSize (std::max (1, channelsInUse.countNumberOfSetBits()), std::max (1, blockSize));
    audioBuffer.clear();

    channelMap.fill (0);

    // Packs the sparse device channels into consecutive buffer channels: with 0, 1, 4 and 5 in
    // use, device channel 4 maps to buffer channel 2. Channels not in use also read 0, so
    // channelsInUse must be checked before trusting an entry.
    for (int ch = 0, k = 0; ch < maxChannels; ++ch)
        if (channelsInUse[ch])
            channelMap[(size_t) ch] = (juce::uint16) k++;

    readDeviceInfo();

    std::array<juce::uint8, audioInfoSize> audioInfo {};
    setInt32 (audioInfo.data(), 0, audioInfoSize);
    setInt32 (audioInfo.data(), audioInfoSampleRate, (juce::int32) sampleRate);
    setInt32 (audioInfo.data(), audioInfoMaxFrames, blockSize + 512);

    auto& ep = ReWireSystem::getEntryPoints();
    // With no entry point the result becomes 200, which is not 1 and so takes the same error path
    // as a refusal.
    const auto r = ep.setAudioInfo != nullptr ? ep.setAudioInfo (audioInfo.data()) : 200;

    if (r != 1)
    {
        ReWireSystem::logReWireError (r);
        showBubbleMessageError (TRANS("Couldn't start ReWire plugin") + ": " + ReWireSystem::getReWireErrorText (r));
        return;
    }

    // The loop of the edit's play head, in ticks.
    double loopA = 0.0, loopB = 0.0;
    bool looping = false;

    if (auto* tc = e.getTransport(); tc != nullptr && tc->playbackContext != nullptr)
    {
        auto& ph = tc->playbackContext->playHead;
        // Holding the play head's lock makes start, end and the looping flag belong to the same
        // moment.
        const juce::ScopedLock sl (ph.lock);
        loopA = ph.loopStart;
        loopB = ph.loopEnd;
        looping = ph.looping;
    }
    else
    {
        auto& vs = e.getViewState();
        loopA = vs.markIn.get();
        loopB = vs.markOut.get();
        looping = vs.loopPlayback.get();
    }

    // The marks may lie in either order, so min and max put the start first. At a steady 120 beats
    // per minute, 2 seconds is 4 quarter notes, or 61440 ticks.
    loopStart = (juce::int32) std::llround (secondsToTicks (e, std::min (loopA, loopB)));
    loopEnd = (juce::int32) std::llround (secondsToTicks (e, std::max (loopA, loopB)));
    loopOn = looping;

    // Comes after the loop fields it copies and before the channel bits and pointers it would
    // erase.
    setUpDriveInput();

    for (int ch = 0; ch < maxChannels; ++ch)
    {
        if (channelsInUse[ch])
        {
            setBit (driveInput.data(), driveInputChannelField, ch, true);
            // Pointers are indexed by device channel, not buffer channel. They stay valid only
            // while audioBuffer keeps its storage, so resizing the buffer means writing them
            // again.
            setPointer (driveInput.data(), driveInputChannelBuffers + ch * (int) sizeof (void*),
                        audioBuffer.getWritePointer (channelMap[(size_t) ch]));
        }
    }

    setUpDriveOutput();

    // In seconds: a block of 480 frames at 48000 Hz gives 0.01 + 0.06 = 0.07.
    maxGap = blockSize / sampleRate + 0.06;
    // Requests left from before this call are dropped here, so they cannot act on the newly
    // started playback.
    signatureChanged = tempoChanged = loopChanged = positionChanged = playRequested = stopRequested = false;
    drivesThisBlock = 0;
    previousTime = 0.0;
    playedLastBlock = false;
}

void ReWireDevice::clearChannelsAndPendingEvents()
{
    channelsInUse.clear();
    pendingEvents.clearQuick();
}

//==============================================================================
ReWireDevice::Event ReWireDevice::makeMidiEvent (const juce::MidiMessage& m, int frameOffset, int bus, int channel) noexcept
{
    Event e {};
    auto* raw = m.getRawData();
    // Keeps the message kind and drops its channel nibble; the channel travels in its own field,
    // taken from the argument.
    auto status = (juce::int16) (raw[0] & 0xf0);

    // A note-on of velocity 0 goes to the device as the note-off it means.
    if (status == 0x90 && m.getRawDataSize() > 2 && raw[2] == 0)
        status = 0x80;

    setInt16 (e.data(), eventType, midiEvent);
    setInt32 (e.data(), eventValue, frameOffset);
    setInt16 (e.data(), eventBus, (juce::int16) bus);
    setInt16 (e.data(), eventChannel, (juce::int16) channel);
    setInt16 (e.data(), eventStatus, status);
    // Messages shorter than three bytes get 0 for the missing data bytes.
    setInt16 (e.data(), eventData1, (juce::int16) (m.getRawDataSize() > 1 ? raw[1] : 0));
    setInt16 (e.data(), eventData2, (juce::int16) (m.getRawDataSize() > 2 ? raw[2] : 0));
    return e;
}

int ReWireDevice::getNumInputEvents() const noexcept
{
    return getInt32 (driveInput.data(), driveInputNumEvents);
}

bool ReWireDevice::addInputEvent (const Event& e) noexcept
{
    const int n = getNumInputEvents();

    if (n >= maxInputEvents)
        return false;

    // The buffer holds 200 records of 24 bytes, so the last one accepted, n = 199, starts at byte
    // 4776 of 4800.
    std::memcpy (inputEvents.get() + n * eventSize, e.data(), (size_t) eventSize);
    setInt32 (driveInput.data(), driveInputNumEvents, n + 1);
    return true;
}

void ReWireDevice::clearInputEvents() noexcept
{
    // Only the count is reset; the old bytes stay until addInputEvent overwrites them.
    setInt32 (driveInput.data(), driveInputNumEvents, 0);
}

void ReWireDevice::drive (int numFrames)
{
    setInt32 (driveInput.data(), driveInputFrames, numFrames);
    // Clearing the count and the 32 bytes (256 bits) of served channels first means that, if no
    // call is made below, decodeOutputEvents finds no events from an earlier drive.
    setInt32 (driveOutput.data(), driveOutputNumEvents, 0);
    std::memset (driveOutput.data() + driveOutputServedChannels, 0, 32);

    auto& ep = ReWireSystem::getEntryPoints();

    if (handle != 0 && ep.driveAudio != nullptr)
    {
        const auto r = ep.driveAudio (handle, driveInput.data(), driveOutput.data());
        juce::ignoreUnused (r);
    }

    // Recorded even when no call was made, which holds off the timer's poll for another 400 ms.
    lastDriveTime = juce::Time::getMillisecondCounter();
    clearInputEvents();
}

void ReWireDevice::decodeOutputEvents (MidiMessageArray* midiOut)
{
    // The library writes this count, so it is clamped before it is used to index the event buffer.
    const int n = juce::jlimit (0, outputEventCapacity, (int) getInt32 (driveOutput.data(), driveOutputNumEvents));

    for (int i = 0; i < n; ++i)
    {
        const auto* e = outputEvents.get() + i * eventSize;
        const auto value = getInt32 (e, eventValue);

        switch (getInt16 (e, eventType))
        {
            case midiEvent:
                if (midiOut != nullptr)
                    midiOut->add (juce::MidiMessage ((getInt16 (e, eventStatus) | (getInt16 (e, eventChannel) & 15)) & 0xff,
                                                     getInt16 (e, eventData1) & 0x7f,
                                                     getInt16 (e, eventData2) & 0x7f, 0.0));
                break;

            case repositionEvent:
                // Stored in quarter notes: 30720 ticks become 2.0. Several such events in one
                // drive leave just the last position.
                requestedPosition = value / ticksPerQuarterNote;
                positionChanged = true;
                break;

            case signatureEvent:
            {
                // The low byte is the numerator and the high byte the denominator: 0x0403 gives
                // 3/4. Going through uint16 keeps a high byte of 128 or more from turning
                // negative, and a zero in either byte becomes 1.
                const int v = (juce::uint16) getInt16 (e, eventValue);
                const int num = v & 0xff, den = v >> 8;
                requestedNumerator = num < 2 ? 1 : num;
                requestedDenominator = den < 2 ? 1 : den;
                signatureChanged = true;
                break;
            }

            case tempoEvent:
                // Thousandths of a beat per minute, so 120000 means 120.
                requestedTempo = value;
                tempoChanged = true;
                break;

            case loopEvent:
                loopStart = value;
                loopEnd = getInt32 (e, eventValue2);
                loopOn = e[eventFlag] != 0;
                loopChanged = true;
                break;

            case playEvent:     playRequested = true; break;
            case stopEvent:     stopRequested = true; break;
            default:            break;
        }
    }
}

//==============================================================================
double ReWireDevice::ticksToSeconds (const Edit& e, double ticks)
{
    return const_cast<Edit&> (e).getTempoSequence().quarterNotesToTime (ticks / ticksPerQuarterNote);
}

double ReWireDevice::secondsToTicks (const Edit& e, double seconds)
{
    return const_cast<Edit&> (e).getTempoSequence().timeToQuarterNotes (seconds) * ticksPerQuarterNote;
}

void ReWireDevice::timerCallback()
{
    // Runs before the poll, so requests picked up by a poll reach the edit on the next callback.
    applyRequestsToEdit();

    // Nothing has driven the device for a while (playback stopped): poll it, so that its
    // application's requests still arrive.
    if (juce::Time::getMillisecondCounter() - lastDriveTime.load() > pollAfterMs)
    {
        const juce::ScopedLock sl (lock);

        // Tested again under the lock, because a plug-in may have driven the device while this
        // thread waited. The unsigned subtraction stays right when the millisecond counter wraps.
        if (juce::Time::getMillisecondCounter() - lastDriveTime.load() > pollAfterMs)
        {
            // The loop is copied in again because applyRequestsToEdit may have changed it since
            // the record was last filled.
            setInt32 (driveInput.data(), driveInputPlayState, stopped);
            setInt32 (driveInput.data(), driveInputLoopStart, loopStart);
            setInt32 (driveInput.data(), driveInputLoopEnd, loopEnd);
            driveInput[(size_t) driveInputLoopOn] = loopOn ? 1 : 0;
            drive (0);
            decodeOutputEvents (nullptr);
        }
    }
}

void ReWireDevice::applyRequestsToEdit()
{
    CRASH_TRACER;

    if (edit != nullptr && ! Selectable::isAlive (edit))
        edit = nullptr;

    // Take the requests under the lock; apply them outside it, so that the audio path is
    // never held up by changes to the edit.
    bool sig, tempo, loop, position, play, stop;
    double position_;
    juce::int32 tempo_, num, den, ls, le;
    bool lo;

    {
        // Flags and values are copied together, so a request decoded during the steps below stays
        // flagged for the next callback.
        const juce::ScopedLock sl (lock);
        sig = signatureChanged;     signatureChanged = false;
        tempo = tempoChanged;       tempoChanged = false;
        loop = loopChanged;         loopChanged = false;
        position = positionChanged; positionChanged = false;
        play = playRequested;       playRequested = false;
        stop = stopRequested;       stopRequested = false;
        position_ = requestedPosition;
        tempo_ = requestedTempo;
        num = requestedNumerator;
        den = requestedDenominator;
        ls = loopStart; le = loopEnd; lo = loopOn;
    }

    // The flags are already cleared, so requests that arrive with no edit to follow are dropped,
    // not saved up.
    if (edit == nullptr)
        return;

    auto& ts = edit->getTempoSequence();

    if (sig && ts.getNumTempos() == 1)
    {
        if (auto* t = ts.getTimeSig (0))
        {
            edit->restartUndoTransactionTimer();
            t->setStringTimeSig (juce::String (num) + "/" + juce::String (den));
        }
    }

    // Applied only to an edit with a single tempo; an edit with tempo changes keeps them and the
    // request is dropped.
    if (tempo && ts.getNumTempos() == 1)
    {
        if (auto* t = ts.getTempo (0))
        {
            edit->restartUndoTransactionTimer();
            t->set (t->getStartBeat(), tempo_ * 0.001, t->getCurve(), false);
        }
    }

    auto* tc = edit->getTransport();

    if (tc == nullptr)
        return;

    auto& vs = edit->getViewState();

    // The loop travels one way per callback: a device request overwrites the edit's marks,
    // otherwise the edit's marks are copied back for the next drive record.
    if (loop)
    {
        vs.loopPlayback = lo;
        vs.markIn = ticksToSeconds (*edit, ls);
        vs.markOut = ticksToSeconds (*edit, le);
    }
    else
    {
        const auto a = vs.markIn.get(), b = vs.markOut.get();
        const juce::ScopedLock sl (lock);
        loopStart = (juce::int32) std::llround (secondsToTicks (*edit, std::min (a, b)));
        loopEnd = (juce::int32) std::llround (secondsToTicks (*edit, std::max (a, b)));
        loopOn = vs.loopPlayback.get();
    }

    // Follows the tempo change, so the conversion to seconds uses the new tempo, and precedes
    // play, so playback starts from the new place.
    if (position)
        tc->setCurrentPosition (ticksToSeconds (*edit, position_ * ticksPerQuarterNote), false, false);

    if (play)
        tc->play (true);

    // With both flags set, play is called first and stop has the last word.
    if (stop)
        tc->stop (false, false, true, false);
}

} // namespace quorvelle_engine
