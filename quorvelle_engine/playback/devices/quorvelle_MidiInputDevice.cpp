// The MIDI inputs: settings, enabling, the message path of ports and virtual inputs.
#include "quorvelle_MidiInputDevice.h"
#include "quorvelle_MidiInputDeviceInstance.h"
#include "quorvelle_MidiTimecodeReader.h"
#include "quorvelle_DeviceManager.h"
#include "quorvelle_OutputDevice.h"
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

//==============================================================================
RetrospectiveMidiBuffer::RetrospectiveMidiBuffer()
{
    // The setting is read when the buffer is made. Later changes arrive through
    // setRetrospectiveLength(), which writes `length` directly, hence the atomic.
    length = (double) UserSettings::getInstance().getValue ("retrospectiveRecord", 30);
}

void RetrospectiveMidiBuffer::addMessage (const juce::MidiMessage& m, double adjustSecs)
{
    // Message stamps are host time plus adjustSecs, so the window has to be measured on the same
    // scale. With a host clock of 1050 s, adjustSecs of -990 and a length of 30, the cutoff is 30:
    // a message stamped 31 stays, one stamped 29 goes.
    const double cutoff = MidiInputDevice::getHostClockSeconds() + adjustSecs - length.load();
    const juce::ScopedLock sl (lock);

    if (m.getTimeStamp() > cutoff)
        messages.push_back (m);

    // Dropping from the front relies on messages being appended in time order; the loop stops at
    // the first one that is inside the window and within the count.
    while (! messages.empty() && (messages.front().getTimeStamp() < cutoff || messages.size() > maxMessages))
        messages.pop_front();
}

juce::Array<juce::MidiMessage> RetrospectiveMidiBuffer::getMessages() const
{
    // The caller gets a copy made under the lock, so it can walk the result without holding up the
    // thread that adds messages.
    const juce::ScopedLock sl (lock);
    juce::Array<juce::MidiMessage> result;
    result.ensureStorageAllocated ((int) messages.size());

    for (auto& m : messages)
        result.add (m);

    return result;
}

void RetrospectiveMidiBuffer::clear()
{
    const juce::ScopedLock sl (lock);
    messages.clear();
}

//==============================================================================
namespace
{
    juce::SpinLock dispatcherLock;
    // A weak pointer, so this global does not keep the dispatcher alive: it goes when the last
    // input or editor gives up its share, and the next share makes a new one with no listeners.
    std::weak_ptr<MidiInputDevice::MidiKeyChangeDispatcher> sharedDispatcher;

    std::shared_ptr<MidiInputDevice::MidiKeyChangeDispatcher> retainDispatcher()
    {
        // Looking up and creating happen under one lock, otherwise two inputs made at the same
        // moment could each create a dispatcher and listeners would hear just one of them.
        const juce::SpinLock::ScopedLockType sl (dispatcherLock);
        auto d = sharedDispatcher.lock();

        if (d == nullptr)
        {
            d = std::make_shared<MidiInputDevice::MidiKeyChangeDispatcher>();
            sharedDispatcher = d;
        }

        return d;
    }

    bool isTrue (const juce::String& s)
    {
        // The first character decides: "1", "true" and "Yes" are true, while "0", "false" or a
        // value with no text are false.
        const auto c = s[0];
        return c == '1' || c == 'T' || c == 't' || c == 'Y' || c == 'y';
    }

    bool readBool (const juce::XmlElement& e, const char* name, bool defaultValue)
    {
        // The default applies to a missing attribute; one that is present but unrecognised reads
        // as false, even when the default is true.
        return e.hasAttribute (name) ? isTrue (e.getStringAttribute (name)) : defaultValue;
    }
}

void MidiInputDevice::MidiKeyChangeDispatcher::dispatch (AudioTrack* track, const juce::Array<int>& notes,
                                                         const juce::Array<int>& velocities)
{
    const juce::ScopedLock sl (lock);

    // Going backwards lets a listener remove itself during its own call: the lock is re-entrant on
    // this thread, and the entries still to be visited keep their indices. Other threads that add
    // or remove listeners wait until the round is over.
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->midiKeyStateChanged (track, notes, velocities);
}

std::shared_ptr<MidiInputDevice::MidiKeyChangeDispatcher> MidiInputDevice::MidiKeyChangeDispatcher::retain()
{
    return retainDispatcher();
}

MidiInputDevice::MidiKeyChangeDispatcher* MidiInputDevice::MidiKeyChangeDispatcher::getInstance()
{
    const juce::SpinLock::ScopedLockType sl (dispatcherLock);
    // The temporary share ends with this statement, so the raw pointer is valid just as long as
    // somebody else holds a share. Code that wants to keep the dispatcher calls retain() instead.
    return sharedDispatcher.lock().get();
}

//==============================================================================
MidiInputDevice::MidiInputDevice (const juce::String& t, const juce::String& n)
    : InputDevice (t, n), keyChangeDispatcher (retainDispatcher())
{
    endToEnd = true;
    levelMeasurer.setMidiEnabled (true);
    // Notes played on the keyboard state by something other than the port, such as an on-screen
    // keyboard, come back through handleNoteOn() and handleNoteOff() and join the device's message
    // path there.
    keyboardState.addListener (this);
}

MidiInputDevice::~MidiInputDevice()
{
    stopTimer();
    keyboardState.removeListener (this);
    notifyListenersOfDeletion();
    retrospectiveBuffer.reset();

    // The share is given up under the lock that getInstance() and retainDispatcher() take, so the
    // last release cannot fall in the middle of their look at the weak pointer.
    const juce::SpinLock::ScopedLockType sl (dispatcherLock);
    keyChangeDispatcher.reset();
}

void MidiInputDevice::setEnabled (bool b)
{
    CRASH_TRACER;

    // Loading the settings may already have set `enabled` to true although nothing has been opened
    // yet. The first call therefore goes through even when the value seems unchanged, or a stored
    // "enabled" would never open the device.
    if (b == enabled && ! firstSetEnabledCall)
        return;

    const ScopedDeviceWaitCursor waitCursor;
    enabled = b;

    if (b)
    {
        // Saved as disabled first, so that a crash while opening leaves it disabled.
        enabled = false;
        saveProps();

        const ScopedDeadMansPedal pedal (TRANS("The last time Quorvelle was started, the MIDI input device \"XZZX\" failed to start properly, and has been disabled.")
                                             .replace ("XZZX", getName())
                                         + "\n\n" + TRANS("Use the settings panel to re-enable it."));

        auto error = openDevice();
        // An error text leaves the device disabled, and the saveProps() further down stores that
        // outcome over the provisional "disabled" written before opening.
        enabled = error.isEmpty();

        if (error.isNotEmpty())
            showBubbleMessageError (error);
    }
    else
    {
        closeDevice();
    }

    firstSetEnabledCall = false;
    saveProps();

    if (auto* dm = DeviceManager::getInstanceIfExists())
    {
        dm->checkDefaultDevices();
        ExternalControllerManager::midiDevicesChanged();
    }
}

void MidiInputDevice::flipEndToEnd()
{
    endToEnd = ! endToEnd;

    // The setting belongs to the device, not to one edit, so each active transport is restarted. A
    // recording is stopped first, since the restart would otherwise replace the graph underneath
    // it.
    for (auto* t : TransportControl::getAllActiveTransports())
    {
        if (t->recording)
            t->stop (false, false, true, false);

        t->edit.restartPlayback();
    }

    changed();
    saveProps();
}

void MidiInputDevice::setEndToEnd (bool b)
{
    // Going through the comparison spares a call with the current value the restart of playback
    // and the end of running recordings.
    if (b != endToEnd)
        flipEndToEnd();
}

void MidiInputDevice::setRetrospectiveLength (double seconds)
{
    // Without a buffer there is nothing to set: the one that createInstance() makes later takes
    // its length from the user setting.
    if (retrospectiveBuffer != nullptr)
        retrospectiveBuffer->length = seconds;
}

void MidiInputDevice::addInstance (MidiInputDeviceInstanceBase* i)
{
    const juce::ScopedLock sl (instanceLock);
    instances.addIfNotAlreadyThere (i);
}

void MidiInputDevice::removeInstance (MidiInputDeviceInstanceBase* i)
{
    // The message path holds this lock while it walks the instances, so once this returns no other
    // thread is still inside a loop that uses the removed instance, and it can be deleted.
    const juce::ScopedLock sl (instanceLock);
    instances.removeAllInstancesOf (i);
}

AudioTrack* MidiInputDevice::getDestinationTrack()
{
    // Any link may be absent: no active edit, no playback context, or no instance of this device
    // in it. Each of these gives null, which callers must expect.
    if (auto* e = getActiveEdit())
        if (auto* t = e->getTransport())
            if (auto* c = t->playbackContext.get())
                if (auto* i = c->getInputFor (*this))
                    return i->getTargetTrack();

    return nullptr;
}

//==============================================================================
void MidiInputDevice::saveCommonProps (juce::XmlElement& e) const
{
    e.setAttribute ("enabled", enabled);
    e.setAttribute ("endToEnd", endToEnd);
    e.setAttribute ("recEnabled", recEnabled);
    e.setAttribute ("mergeRecordings", mergeRecordings);
    e.setAttribute ("replaceExisting", replaceExisting);
    e.setAttribute ("recordToNoteAutomation", recordToNoteAutomation);
    e.setAttribute ("quantisation", quantisation.getType());
    e.setAttribute ("channel", channel);
    e.setAttribute ("program", program);
    e.setAttribute ("bank", bank);
    e.setAttribute ("useFullVelocity", useFullVelocity);
    e.setAttribute ("manualAdjustMs", manualAdjustMs);
    // Stored as binary digits with bit 0 for channel 1, highest bit first. Blocking channels 1 and
    // 10 sets bits 0 and 9 and writes "1000000001"; loadCommonProps() parses it with the same
    // base.
    e.setAttribute ("disallowedChannels", disallowedChannels.toString (2));
}

void MidiInputDevice::loadCommonProps (const juce::XmlElement* e)
{
    // Everything reset here falls back to its default when no settings are stored. `enabled` and
    // `quantisation` are not part of the reset and keep their current values in that case.
    endToEnd = true;
    recEnabled = true;
    mergeRecordings = true;
    replaceExisting = false;
    recordToNoteAutomation = false;
    channel = 0;
    program = 0;
    bank = 0;
    useFullVelocity = false;
    manualAdjustMs = 0.0;
    disallowedChannels.clear();
    // The offset between host clock and stream time is not a stored setting; it stays zero until
    // updateStreamTime() measures it again.
    adjustSecs = 0.0;

    if (e == nullptr)
        return;

    // Track inputs all store under one settings key, so the stored flag may come from another
    // track's input and must not switch this one.
    if (! isTrackDevice())
        enabled = readBool (*e, "enabled", enabled);

    endToEnd = readBool (*e, "endToEnd", true);
    recEnabled = readBool (*e, "recEnabled", true);
    mergeRecordings = readBool (*e, "mergeRecordings", true);
    replaceExisting = readBool (*e, "replaceExisting", false);
    recordToNoteAutomation = readBool (*e, "recordToNoteAutomation", false);

    const auto q = e->getStringAttribute ("quantisation");

    if (q != quantisation.getType())
        quantisation.setType (q);

    channel = e->getIntAttribute ("channel", 0);
    program = e->getIntAttribute ("program", 0);
    bank = e->getIntAttribute ("bank", 0);
    useFullVelocity = readBool (*e, "useFullVelocity", false);
    manualAdjustMs = e->getDoubleAttribute ("manualAdjustMs", 0.0);
    disallowedChannels.parseString (e->getStringAttribute ("disallowedChannels"), 2);

    // Runs last because it needs the channel, program and bank just read. It ends in the pure
    // virtual handleIncomingMidiMessage(), which is why loadProps() is called from the
    // constructors of the derived classes and not from the base constructor.
    sendBankAndProgramChange();
}

void MidiInputDevice::sendBankAndProgramChange()
{
    // Programs and channels count from 1 here and 0 means none is set, so an input with default
    // settings sends nothing.
    if ((isTrackDevice() && ! enabled) || program < 1 || channel < 1)
        return;

    // The bank select that the program-name set of the track's MIDI destination gives
    // the stored bank number; without a track, the number itself.
    auto* destination = getDestinationTrack();
    const int bankValue = destination != nullptr ? destination->getBankId (bank) : bank;
    const int ch = juce::jmin (channel, 16);

    // Controllers 0 and 32 are the two halves of a MIDI bank select, and a receiver applies them
    // at the next program change, so they go first. The coarse half comes from bits 8 to 14 and
    // the fine half from bits 0 to 6: a bank value of 258 sends 1 and 2.
    handleIncomingMidiMessage (juce::MidiMessage::controllerEvent (ch, 0, (bankValue >> 8) & 0x7f));
    handleIncomingMidiMessage (juce::MidiMessage::controllerEvent (ch, 32, bankValue & 0x7f));
    // The stored program counts from 1, the MIDI byte from 0: program 1 is sent as 0 and program
    // 128 as 127.
    handleIncomingMidiMessage (juce::MidiMessage::programChange (ch, (program - 1) & 0x7f));
}

//==============================================================================
void MidiInputDevice::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m)
{
    // The undefined real-time byte 0xFD is the engine's own "silence every note" marker
    // inside its graphs: a port that sends it must not stop the notes of the tracks.
    if (m.getRawDataSize() == 1 && m.getRawData()[0] == 0xfd)
        return;

    // The keyboard state tells its listeners at once, so it hears the message while the
    // flag still says that the port's own message caused those notes.
    processingIncoming = true;
    handleIncomingMidiMessage (m);
    // The notes this switches on call handleNoteOn() straight away. Without the flag they would
    // enter the message path a second time and be recorded and played twice.
    keyboardState.processNextMidiEvent (m);
    processingIncoming = false;
}

void MidiInputDevice::handleNoteOn (juce::MidiKeyboardState*, int, int note, float velocity)
{
    if (processingIncoming)
        return;

    // The keyboard's own channel is ignored in favour of the input's setting; a setting of 0,
    // meaning none, becomes channel 1.
    const int ch = juce::jlimit (1, 16, channel);
    // Velocity 0 to 1 maps to 0 to 127, so 0.8 gives 101.6 and is sent as 102. A value that rounds
    // to 0 makes a message that MIDI treats as a note-off.
    const auto v = (juce::uint8) juce::jlimit (0, 127, juce::roundToInt (velocity * 127.0f));
    handleIncomingMidiMessage (juce::MidiMessage::noteOn (ch, note & 0x7f, v));
}

void MidiInputDevice::handleNoteOff (juce::MidiKeyboardState*, int, int note, float)
{
    if (processingIncoming)
        return;

    const int ch = juce::jlimit (1, 16, channel);
    // The status byte is 0x80 plus the channel counted from 0, so channel 3 gives 0x82. The
    // release velocity is sent as 0.
    handleIncomingMidiMessage (juce::MidiMessage (0x80 | (ch - 1), note & 0x7f, 0));
}

bool MidiInputDevice::isChannelAllowed (const juce::MidiMessage& m) const
{
    const auto* data = m.getRawData();

    // Bytes below 0x80 are not a status, and 0xf0 upwards are system messages without a channel,
    // so the filter lets both through.
    if (m.getRawDataSize() < 1 || data[0] < 0x80 || data[0] >= 0xf0)
        return true;

    // The low four bits are the channel counted from 0: status 0x99 is a note-on for channel 10
    // and tests bit 9.
    return ! disallowedChannels[data[0] & 0x0f];
}

juce::MidiMessage MidiInputDevice::stampWithStreamTime (const juce::MidiMessage& m) const
{
    juce::MidiMessage copy (m);
    // The message's own stamp counts when it has one and alternate timing is on; otherwise the
    // moment of this call is used. Adding adjustSecs turns host time into stream time: 1000.25 s
    // with an offset of -990 becomes 10.25.
    const double t = (m.getTimeStamp() != 0.0 && getAlternateTiming())
                        ? m.getTimeStamp() : getHostClockSeconds();
    copy.setTimeStamp (t + adjustSecs.load());
    return copy;
}

void MidiInputDevice::handleNoteActivity (juce::MidiMessage& m)
{
    // Passing false makes a note-on with velocity 0 count as the note-off it stands for. Otherwise
    // the full-velocity setting below would turn such a release into a new note that never ends.
    if (! m.isNoteOn (false))
        return;

    if (useFullVelocity)
        m.setVelocity (1.0f);

    const int velocity = m.getVelocity();

    // Notes arrive on the MIDI thread, on the audio thread (a track's own input) and on the
    // message thread: the meter takes the velocity alone, so that none of them allocates.
    levelMeasurer.processMidiVelocity (velocity);

    const int note = m.getNoteNumber() & 127;
    // The velocity is stored before the flag is raised, so a report that sees the flag finds a
    // velocity belonging to this note or a later one.
    noteVelocity[(size_t) note] = (juce::uint8) velocity;
    noteActivity[(size_t) note] = 1;
    // Each note-on restarts the countdown, which gathers a chord into one report: notes at 0, 20
    // and 40 ms are reported together at about 90 ms.
    startTimer (50);
}

void MidiInputDevice::timerCallback()
{
    // The timer repeats by nature; stopping it gives one report for each burst of notes.
    stopTimer();
    reportNoteActivity();
}

void MidiInputDevice::reportNoteActivity()
{
    auto* track = getDestinationTrack();

    // Returning before the flags are read leaves them set, so these notes appear in a later report
    // unless clearNoteActivity() drops them first.
    if (track == nullptr)
        return;

    juce::Array<int> notes, velocities;

    for (int n = 0; n < 128; ++n)
    {
        // Reading and clearing in one step means that a note arriving on another thread meanwhile
        // is either in this report or left for the next, not lost between the two.
        if (noteActivity[(size_t) n].exchange (0) != 0)
        {
            notes.add (n);
            velocities.add (noteVelocity[(size_t) n].load());
        }
    }

    if (keyChangeDispatcher != nullptr)
        keyChangeDispatcher->dispatch (track, notes, velocities);
}

void MidiInputDevice::sendMessageToInstances (const juce::MidiMessage& m)
{
    bool anyListening = false;

    {
        const juce::ScopedLock sl (instanceLock);

        for (auto* i : instances)
        {
            i->handleMessage (m);
            // Every instance is given the message, whether or not an earlier one was listening;
            // the flag merely collects the answers for the check after the loop.
            anyListening = i->isListening() || anyListening;
        }
    }

    // Called after the instance lock is released, so a slow callback, or one that waits for
    // another thread, does not block the instances. Note-offs do not count as unheard notes.
    if (! anyListening && m.isNoteOn (false))
        if (auto* dm = DeviceManager::getInstanceIfExists())
            if (dm->unheardNoteCallback)
                dm->unheardNoteCallback (this);
}

void MidiInputDevice::updateStreamTime (double streamTime)
{
    // This is the offset that stampWithStreamTime() adds: stream time 10 at host time 1000 gives
    // -990. It is renewed with each call, so it follows jumps of the play head.
    adjustSecs = streamTime - getHostClockSeconds();

    // A stand-by length of about 0.36 ms, used while there is no device manager or it reports no
    // block length. The manager's value is in milliseconds, so 10 becomes 0.01 s.
    double blockDuration = 16.0 / 44100.0;

    if (auto* dm = DeviceManager::getInstanceIfExists())
        if (dm->blockLengthMs.load() > 0.0)
            blockDuration = dm->blockLengthMs.load() * 0.001;

    // The audio thread skips a block's bookkeeping rather than wait for the port's thread.
    const juce::ScopedTryLock sl (instanceLock);

    if (sl.isLocked())
        for (auto* i : instances)
            i->updateStreamTime (streamTime, blockDuration);
}

//==============================================================================
int MidiInputDevice::applyRecordingChannel (juce::MidiMessageSequence& seq, int ch)
{
    if (ch <= 0)
    {
        for (int i = 0; i < seq.getNumEvents(); ++i)
        {
            const auto& m = seq.getEventPointer (i)->message;

            // System and meta events report channel 0 and are passed over, so a tempo event at the
            // start does not decide the channel.
            if (m.getChannel() > 0)
            {
                ch = m.getChannel();
                break;
            }
        }

        // A sequence without channel messages is left untouched, and the caller gets back the zero
        // or negative channel it passed in.
        if (ch <= 0)
            return ch;
    }

    for (int i = 0; i < seq.getNumEvents(); ++i)
    {
        auto& m = seq.getEventPointer (i)->message;

        // Status bytes 0x80 to 0xef carry a channel in their low four bits; for other messages
        // those bits are part of the message type and must stay.
        if (m.getRawDataSize() > 0 && m.getRawData()[0] < 0xf0 && m.getRawData()[0] >= 0x80)
            m.setChannel (ch);
    }

    return ch;
}

//==============================================================================
PhysicalMidiInputDevice::PhysicalMidiInputDevice (const juce::String& n, int index)
    : MidiInputDevice (TRANS("MIDI Input"), n),
      controllerParser (std::make_unique<MidiControllerParser>()),
      deviceIndex (index)
{
    // Called here rather than in the base constructor, so that the virtual calls it leads to reach
    // this class, with the controller parser already made.
    loadProps();
}

PhysicalMidiInputDevice::~PhysicalMidiInputDevice()
{
    notifyListenersOfDeletion();
    // The port has to close before the parser goes, because messages delivered by the port use the
    // parser. Closing also stores the settings one last time.
    closeDevice();
    controllerParser.reset();
}

InputDeviceInstance* PhysicalMidiInputDevice::createInstance (EditPlaybackContext& c)
{
    // Made with the first instance and kept for later ones, so messages heard earlier survive a
    // rebuild of the playback graph. Until then the message path finds null and keeps nothing.
    if (retrospectiveBuffer == nullptr)
        retrospectiveBuffer = std::make_unique<RetrospectiveMidiBuffer>();

    return new PhysicalMidiInputDeviceInstance (*this, c);
}

void PhysicalMidiInputDevice::loadProps()
{
    controllerMessages = true;
    // The key holds the port's name and not its index, so settings follow a port whose position in
    // the system's list changes, and ports of the same name share them.
    auto e = GlobalFunctions::getXmlProperty ("midiin_" + name);

    if (e != nullptr)
        controllerMessages = readBool (*e, "controllerMessages", true);

    loadCommonProps (e.get());
}

void PhysicalMidiInputDevice::saveProps()
{
    juce::XmlElement e ("SETTINGS");
    e.setAttribute ("controllerMessages", controllerMessages);
    saveCommonProps (e);
    GlobalFunctions::setXmlProperty ("midiin_" + name, &e);
}

juce::String PhysicalMidiInputDevice::openDevice()
{
    CRASH_TRACER;

    clearNoteActivity();

    // A port that is already open is kept, so repeated calls are harmless.
    if (port == nullptr)
    {
        port = MidiPortProvider::get().openInputPort (deviceIndex, *this);

        if (port != nullptr)
        {
            juce::Logger::writeToLog ("opening MIDI in device: " + name);
            // Started separately, after `port` is assigned, so that isOpen() is already true when
            // the first message arrives.
            port->start();
        }
    }

    // The text goes back to setEnabled(), which shows it and leaves the device disabled.
    if (port == nullptr)
        return TRANS("Couldn't open the MIDI port");

    return {};
}

void PhysicalMidiInputDevice::closeDevice()
{
    {
        // The list is emptied in a scope of its own: the lock must be free again before the port
        // is destroyed, since a message still in delivery may be waiting for it. The instances are
        // forgotten here, not deleted.
        const juce::ScopedLock sl (instanceLock);
        instances.clear();
    }

    if (port != nullptr)
    {
        CRASH_TRACER;
        juce::Logger::writeToLog ("Closing MIDI in device: " + name);
        port.reset();
    }

    saveProps();
}

bool PhysicalMidiInputDevice::isEnabled() const
{
    if (! enabled)
        return false;

    // The pointer is loaded once, so the null test and the uses after it see the same controller
    // even if another thread changes it.
    auto* controller = externalController.load();
    return controller == nullptr || controller->surface == nullptr || ! controller->surface->takesWholePort();
}

void PhysicalMidiInputDevice::setExternalController (ExternalController* controller)
{
    const juce::ScopedLock sl (externalControllerLock);
    externalController = controller;
}

void PhysicalMidiInputDevice::handleIncomingMidiMessage (const juce::MidiMessage& m)
{
    // A message the attached surface claims is its own: nothing else sees it.
    {
        const juce::ScopedLock sl (externalControllerLock);

        if (auto* controller = externalController.load())
            if (controller->offerMidiMessage (m))
                return;
    }

    const auto* data = m.getRawData();
    const int size = m.getRawDataSize();

    // Status 0xfe is active sensing, which some devices repeat several times a second as a sign of
    // life. It would fill the buffers without carrying anything to record or play.
    if (size > 0 && data[0] != 0xfe && isChannelAllowed (m))
    {
        auto copy = stampWithStreamTime (m);
        // Comes before the retrospective buffer, so the copy kept there already has the full
        // velocity when that setting is on.
        handleNoteActivity (copy);

        if (! retrospectiveRecordLock.load() && retrospectiveBuffer != nullptr)
            retrospectiveBuffer->addMessage (copy, adjustSecs.load());

        bool consumed = false;

        // With machine control accepted, a message that is not MMC still reaches the timecode test
        // below. An MMC message goes to every instance and counts as consumed whatever they do
        // with it.
        if (acceptsMMC.load() && MidiTimecodeReader::isMMCMessage (copy))
        {
            const juce::ScopedLock sl (instanceLock);

            for (auto* i : instances)
                i->handleMMCMessage (copy);

            consumed = true;
        }
        else if (acceptsTimecode.load())
        {
            const juce::ScopedLock sl (instanceLock);

            for (auto* i : instances)
            {
                // The first instance that recognises timecode ends the search; a message that none
                // of them claims goes on as ordinary MIDI.
                if (i->handleTimecodeMessage (copy))
                {
                    consumed = true;
                    break;
                }
            }
        }

        if (! consumed)
        {
            if (controllerMessages && controllerParser != nullptr)
                controllerParser->processMessage (copy);

            sendMessageToInstances (copy);
        }
    }

    // The message is passed on as it arrived, even when this port's filter blocked it or it was
    // consumed as timecode. Each virtual input applies its own channel filter and its own time
    // stamp.
    VirtualMidiInputDevice::forwardToVirtualInputs (name, m);
}

//==============================================================================
namespace
{
    juce::CriticalSection virtualListLock;
    juce::Array<VirtualMidiInputDevice*> virtualDevices;
}

VirtualMidiInputDevice::VirtualMidiInputDevice (const juce::String& n, DeviceType t)
    : MidiInputDevice (t == trackMidiDevice ? TRANS("Track MIDI Input") : TRANS("Virtual MIDI Input"), n),
      deviceType (t)
{
    // Settings are loaded before the input joins the list, so no port can feed it while its
    // channel filter and port names are still missing.
    loadProps();

    if (deviceType == virtualMidiDevice)
    {
        const juce::ScopedLock sl (virtualListLock);
        virtualDevices.add (this);
    }
}

VirtualMidiInputDevice::~VirtualMidiInputDevice()
{
    notifyListenersOfDeletion();
    // Forwarding holds this lock during delivery, so the destructor waits here for a message in
    // progress, and none can arrive after the removal.
    const juce::ScopedLock sl (virtualListLock);
    virtualDevices.removeAllInstancesOf (this);
}

juce::StringArray VirtualMidiInputDevice::getAllVirtualDeviceNames()
{
    const juce::ScopedLock sl (virtualListLock);
    juce::StringArray names;

    for (auto* d : virtualDevices)
        names.add (d->getName());

    return names;
}

void VirtualMidiInputDevice::forwardToVirtualInputs (const juce::String& portName, const juce::MidiMessage& m)
{
    // Held while the inputs handle the message, which keeps each of them from being destroyed
    // halfway through.
    const juce::ScopedLock sl (virtualListLock);

    for (auto* d : virtualDevices)
        if (d->inputDevices.contains (portName))
            d->handleIncomingMidiMessage (m);
}

juce::String VirtualMidiInputDevice::getSettingsKey() const
{
    return "virtualmidiin_" + (deviceType == trackMidiDevice ? juce::String ("QUORVELLE_TRACK_DEVICE") : name);
}

InputDeviceInstance* VirtualMidiInputDevice::createInstance (EditPlaybackContext& c)
{
    // Track inputs get no retrospective buffer; the message path tests for null and skips them.
    if (! isTrackDevice() && retrospectiveBuffer == nullptr)
        retrospectiveBuffer = std::make_unique<RetrospectiveMidiBuffer>();

    return new VirtualMidiInputDeviceInstance (*this, c);
}

void VirtualMidiInputDevice::setEnabled (bool b)
{
    // All track inputs share one set of stored settings, so another one may have saved changes
    // since this one was made; loading here picks them up before the input is enabled.
    if (b && deviceType == trackMidiDevice)
        loadProps();

    MidiInputDevice::setEnabled (b);
}

void VirtualMidiInputDevice::loadProps()
{
    auto e = GlobalFunctions::getXmlProperty (getSettingsKey());

    if (e != nullptr && deviceType == virtualMidiDevice)
    {
        // The ports' threads read this list in forwardToVirtualInputs() under the same lock, so
        // replacing it must not overlap with a delivery. "Keys;Pads" becomes two port names.
        const juce::ScopedLock sl (virtualListLock);
        inputDevices = juce::StringArray::fromTokens (e->getStringAttribute ("inputDevices"), ";", {});
    }

    loadCommonProps (e.get());
}

void VirtualMidiInputDevice::saveProps()
{
    juce::XmlElement e ("SETTINGS");
    e.setAttribute ("inputDevices", deviceType == virtualMidiDevice ? inputDevices.joinIntoString (";") : juce::String());
    saveCommonProps (e);
    GlobalFunctions::setXmlProperty (getSettingsKey(), &e);
}

void VirtualMidiInputDevice::handleIncomingMidiMessage (const juce::MidiMessage& m)
{
    const auto* data = m.getRawData();

    if (m.getRawDataSize() < 1 || data[0] == 0xfe || ! isChannelAllowed (m))
        return;

    auto copy = stampWithStreamTime (m);

    if (! retrospectiveRecordLock.load() && retrospectiveBuffer != nullptr)
        retrospectiveBuffer->addMessage (copy, adjustSecs.load());

    handleNoteActivity (copy);
    sendMessageToInstances (copy);
}

//==============================================================================
MidiInputDevice::MidiInputDeviceAudioNode::MidiInputDeviceAudioNode (VirtualMidiInputDevice& d, AudioNode* in)
    : SingleInputAudioNode (in), device (d)
{
}

void MidiInputDevice::MidiInputDeviceAudioNode::prepareAudioNodeToPlay (const AudioNodePrepareInfo& info)
{
    SingleInputAudioNode::prepareAudioNodeToPlay (info);
    // A missing rate falls back to 44100, since the times below divide by it.
    sampleRate = info.sampleRate > 0.0 ? info.sampleRate : 44100.0;
    // At least one sample, because the delay line wraps at this length and a length of zero would
    // make the modulo in renderOver() invalid.
    aheadSamples = std::max (1, info.blockSizeSamples);

    // Room for as many channels as a graph gives a track, so that no block allocates.
    constexpr int maxChannels = 8;
    delayLine.setSize (maxChannels, aheadSamples);
    aheadAudio.setSize (maxChannels, aheadSamples);
    delayLine.clear();
    delayPosition = 0;

    for (auto* list : { &aheadMidi, &pendingMidi, &stillPending })
    {
        list->clearQuick();
        list->ensureStorageAllocated (ScratchMidiBuffer::initialCapacity);
    }

    // Makes the first block count as a jump, which fills the empty delay line.
    primed = false;
}

bool MidiInputDevice::MidiInputDeviceAudioNode::pruneInputs (bool keepAudio, bool)
{
    SingleInputAudioNode::pruneInputs (keepAudio, true);
    return true;
}

void MidiInputDevice::MidiInputDeviceAudioNode::releaseAudioNodeResources()
{
    SingleInputAudioNode::releaseAudioNodeResources();
    aheadMidi.clearQuick();
    pendingMidi.clearQuick();
    stillPending.clearQuick();
    primed = false;
}

AudioRenderContext MidiInputDevice::MidiInputDeviceAudioNode::aheadContext (const AudioRenderContext& rc,
                                                                           double streamStart, int numSamples)
{
    AudioRenderContext ahead (rc);
    // The range starts at streamStart and its buffers at sample 0, whatever the caller's offsets.
    // With 480 samples at 48000 Hz and a start of 2.00 s it covers 2.00 to 2.01 s.
    ahead.streamTime = { streamStart, streamStart + numSamples / sampleRate };
    ahead.startSample = 0;
    ahead.numSamples = numSamples;
    ahead.midiBuffer = &aheadMidi;
    ahead.midiTimeOffset = 0.0;

    if (rc.audioBuffer != nullptr)
    {
        // The last argument keeps the memory reserved in prepareAudioNodeToPlay(), so shrinking to
        // two channels and growing again does not allocate on the audio thread.
        aheadAudio.setSize (std::min (rc.audioBuffer->getNumChannels(), delayLine.getNumChannels()),
                            aheadSamples, false, false, true);
        ahead.audioBuffer = &aheadAudio;
    }

    return ahead;
}

void MidiInputDevice::MidiInputDeviceAudioNode::prepareForNextBlock (const AudioRenderContext& rc)
{
    if (input == nullptr)
        return;

    // After a jump the block itself is rendered first; otherwise only the one ahead.
    const bool jumped = ! primed || (rc.continuity & AudioRenderContext::contiguous) == 0;

    // The test must match the one in renderOver(), which prepares the block ahead itself after a
    // jump. Both see the same `primed`, since it does not become true until renderOver() has run.
    if (jumped)
        input->prepareForNextBlock (rc);
    else
        input->prepareForNextBlock (aheadContext (rc, rc.streamTime.getStart() + aheadSamples / sampleRate, rc.numSamples));
}

// Example: the block starts at stream time 10.00 while the host clock reads 500.00; a message for
// 10.013 is stamped 500.013, though it is handed over now. The two-argument overload is used so
// that the input's keyboard state follows the track as well.
void MidiInputDevice::MidiInputDeviceAudioNode::handOut (double streamTime, double blockStart, double hostNow,
                                                         const juce::MidiMessage& m)
{
    // The engine's own "silence every note" marker is no message a track plays.
    if (m.getRawDataSize() == 1 && m.getRawData()[0] == 0xfd)
        return;

    // The host time of this block's start stands for its stream start: a message is
    // stamped with the moment it sounds.
    device.handleIncomingMidiMessage (nullptr, juce::MidiMessage (m, hostNow + (streamTime - blockStart)));
}

void MidiInputDevice::MidiInputDeviceAudioNode::renderAheadInto (const AudioRenderContext& rc, double streamStart, int numSamples)
{
    aheadMidi.clearQuick();
    auto ahead = aheadContext (rc, streamStart, numSamples);
    input->renderOver (ahead);
}

void MidiInputDevice::MidiInputDeviceAudioNode::renderOver (const AudioRenderContext& rc)
{
    // Done before the early return, so a node without an input leaves silence and no stale MIDI.
    AudioRenderContext::clearAll (rc);

    if (input == nullptr)
        return;

    const bool feeding = device.isEnabled();
    // Read once for the whole block, so that all messages handed out in it keep their exact
    // spacing.
    const double hostNow = getHostClockSeconds();
    const double blockStart = rc.streamTime.getStart();
    const double blockEnd = blockStart + rc.numSamples / sampleRate;
    const bool jumped = ! primed || (rc.continuity & AudioRenderContext::contiguous) == 0;
    // The lead is always the prepared size, even when the host asks for less. With 512 prepared
    // and a block of 256 at sample 256, samples 768 to 1023 are rendered now.
    double aheadStart = blockStart + aheadSamples / sampleRate;
    int aheadLength = rc.numSamples;

    if (jumped)
    {
        // What was rendered ahead belongs to the place the play head left.
        pendingMidi.clearQuick();
        delayLine.clear();
        delayPosition = 0;

        // This block as it is: heard now, and handed to the input at once.
        aheadMidi.clearQuick();
        // Audio goes straight into the caller's buffer, while MIDI is collected in the node's own
        // list with no offset: its times then serve both the output, where the caller's offset is
        // added back, and the stamps handed to the input.
        AudioRenderContext now (rc);
        now.midiBuffer = &aheadMidi;
        now.midiTimeOffset = 0.0;
        input->renderOver (now);

        for (auto& m : aheadMidi)
        {
            if (rc.midiBuffer != nullptr)
                rc.midiBuffer->add (juce::MidiMessage (m, m.getTimeStamp() + rc.midiTimeOffset));

            if (feeding)
                handOut (blockStart + m.getTimeStamp(), blockStart, hostNow, m);
        }

        // Then a whole block ahead of what follows, to fill the delay line.
        aheadStart = blockEnd;
        // A full prepared block follows, whatever the size of this one. If samples 0 to 255 were
        // just rendered and 512 are prepared, this renders 256 to 767; the next block takes 256 to
        // 511 from the line and renders from 768, so nothing is missing or repeated.
        aheadLength = aheadSamples;
        // The input now renders a second range in the same callback and has to be prepared for it
        // first.
        input->prepareForNextBlock (aheadContext (rc, aheadStart, aheadLength));
        primed = true;
    }
    else
    {
        // The MIDI rendered ahead for this block, at its own times.
        stillPending.clearQuick();

        for (auto& m : pendingMidi)
        {
            const double t = m.getTimeStamp();

            // Pending times are absolute stream seconds. For a block from 2.00 to 2.01, a message
            // at 2.004 leaves at 0.004 while one at 2.013 waits for the next block.
            if (t < blockEnd)
            {
                // The lower limit of zero catches a time that rounding has put just before the
                // start of the block.
                if (rc.midiBuffer != nullptr)
                    rc.midiBuffer->add (juce::MidiMessage (m, std::max (0.0, t - blockStart) + rc.midiTimeOffset));
            }
            else
            {
                stillPending.add (m);
            }
        }

        // Swapping exchanges the storage of the two lists, so no memory is allocated or copied
        // here.
        pendingMidi.swapWith (stillPending);
    }

    renderAheadInto (rc, aheadStart, aheadLength);

    // The audio goes through a delay line of one block: what leaves it now was rendered
    // for this block, what enters it is heard a block from now.
    if (rc.audioBuffer != nullptr)
    {
        const int channels = std::min (aheadAudio.getNumChannels(), rc.audioBuffer->getNumChannels());
        const int lineLength = delayLine.getNumSamples();

        if (jumped)
        {
            // The line was reset and aheadLength equals its length here, so it is filled from the
            // start. The caller's audio was already rendered directly and is left alone.
            for (int c = 0; c < channels; ++c)
                delayLine.copyFrom (c, 0, aheadAudio, c, 0, aheadLength);
        }
        else
        {
            for (int c = 0; c < channels; ++c)
            {
                auto* out = rc.audioBuffer->getWritePointer (c, rc.startSample);
                auto* line = delayLine.getWritePointer (c);
                auto* fresh = aheadAudio.getReadPointer (c);

                // Each channel starts from the same position; delayPosition moves on once, after
                // the last channel.
                for (int i = 0, j = delayPosition; i < aheadLength; ++i)
                {
                    // The old sample must be read before the new one takes its slot, as both share
                    // the same place in the line.
                    out[i] = line[j];
                    line[j] = fresh[i];

                    if (++j == lineLength)
                        j = 0;
                }
            }

            delayPosition = (delayPosition + aheadLength) % lineLength;
        }
    }

    // The MIDI rendered ahead waits for its block and reaches the input now.
    for (auto& m : aheadMidi)
    {
        // Times in aheadMidi count from the start of the block ahead; adding that start gives the
        // stream time that later blocks compare against.
        const double t = aheadStart + m.getTimeStamp();
        pendingMidi.add (juce::MidiMessage (m, t));

        // A disabled input gets nothing, yet the message stays in pendingMidi and still leaves the
        // node in its own block.
        if (feeding)
            handOut (t, blockStart, hostNow, m);
    }
}

void MidiInputDevice::MidiInputDeviceAudioNode::renderAdding (const AudioRenderContext& rc)
{
    callRenderOver (*this, rc);
}

} // namespace quorvelle_engine
