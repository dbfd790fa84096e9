/*
 * Turns MIDI data into MidiList children, by two routes that share the same helpers. A file or
 * stream is size-checked, parsed and reduced to a tempo map, then each track is split by channel
 * and every part goes through importMidiSequence with its times already scaled to beats. Sequences
 * imported with an edit carry seconds instead, which beatForTime converts. The MPE route ignores
 * the list's channel when choosing notes and sends controller values to the notes rather than to
 * the list. Both routes settle importedName as they go, so the order of events decides the name.
 */
#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/midi/quorvelle_MidiFileCheck.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <cmath>

namespace quorvelle_engine
{

namespace
{
    // Files larger than this are refused rather than read into memory.
    constexpr size_t maxMidiFileSize = 200 * 1024 * 1024;

    // Status bytes 0x80 to 0xef carry a channel in their low four bits; from 0xf0 up they are
    // system or meta messages, which have none. The size is tested first because an empty message
    // has no byte to read.
    bool isChannelMessage (const juce::MidiMessage& m) noexcept
    {
        return m.getRawDataSize() > 0 && m.getRawData()[0] >= 0x80 && m.getRawData()[0] < 0xf0;
    }

    // A track name is the meta event 0xff with type byte 0x03, so two bytes must be present before
    // the type can be read.
    bool isTrackName (const juce::MidiMessage& m) noexcept
    {
        return m.getRawDataSize() >= 2 && m.getRawData()[0] == 0xff && m.getRawData()[1] == 0x03;
    }

    /** The controller-event type and stored value of a channel message, or false for a
        message that makes no controller event.
    */
    bool getControllerTypeAndValue (const juce::MidiMessage& m, int& type, int& value, int& metadata)
    {
        metadata = 0;

        // Values of 7 bits are moved up by 7 so that they share the 14-bit scale of the pitch
        // wheel: a controller value of 64 is stored as 8192, which is also the wheel's centre. The
        // wheel's own value is already on that scale and is stored unshifted.
        if (m.isController())           { type = m.getControllerNumber(); value = m.getControllerValue() << 7; return true; }
        if (m.isProgramChange())        { type = MidiControllerEvent::programChangeType; value = m.getProgramChangeNumber() << 7; return true; }
        // Polyphonic aftertouch belongs to one key, so its note number travels in metadata; for
        // the other kinds metadata stays 0.
        if (m.isAftertouch())           { type = MidiControllerEvent::aftertouchType; value = m.getAfterTouchValue() << 7; metadata = m.getNoteNumber(); return true; }
        if (m.isPitchWheel())           { type = MidiControllerEvent::pitchWheelType; value = m.getPitchWheelValue(); return true; }
        if (m.isChannelPressure())      { type = MidiControllerEvent::channelPressureType; value = m.getChannelPressureValue() << 7; return true; }

        return false;
    }

    void logImportError (const juce::String& source, const juce::String& reason)
    {
        juce::Logger::writeToLog ("*** ERROR: Couldn't import the MIDI file " + source + ": " + reason);
    }
}

//==============================================================================
double MidiList::beatForTime (double time, Edit* edit, double timeOfListBeatZero) const
{
    // Without an edit the time is already a beat, and timeOfListBeatZero is not applied.
    if (edit == nullptr)
        return time;

    auto& tempo = edit->getTempoSequence();
    // Both times are converted before subtracting, because a tempo change between them makes
    // seconds and beats disproportionate. At a steady 120 bpm, a time of 3 s with beat zero at 1 s
    // gives 6 - 2 = 4 beats. An event before beat zero gets a negative beat.
    return tempo.timeToBeats (time) - tempo.timeToBeats (timeOfListBeatZero);
}

// Last resort for the name, so it must run after the event loop: called earlier, it would fill the
// name and stop a program change from supplying one.
void MidiList::finishImportedName()
{
    if (importedName.isEmpty())
        importedName = TRANS ("channel") + " " + juce::String (midiChannel);
}

// Runs ahead of the channel test in both imports, since these messages have no channel and would
// be dropped there. A sysex or track name replaces whatever name is present, so the later one
// wins.
bool MidiList::importSysexOrTrackName (const juce::MidiMessage& m, double beat, juce::UndoManager* um)
{
    if (m.isSysEx())
    {
        importedName = TRANS ("SysEx");
        state.appendChild (MidiSysexEvent::createTree (m, beat), um);
        return true;
    }

    if (isTrackName (m))
    {
        importedName = m.getTextFromTextMetaEvent();
        return true;
    }

    return false;
}

// Acts only while the name is empty, so a track name or an earlier program change keeps its place.
void MidiList::nameAfterProgramChange (const juce::MidiMessage& m)
{
    if (m.isProgramChange() && importedName.isEmpty())
        importedName = TRANS (juce::MidiMessage::getGMInstrumentName (m.getProgramChangeNumber()));
}

// Needs a sequence in time order with its note pairs already matched, because a note's length is
// read from its partner note-off. Events are added in sequence order and those of other channels
// are passed over.
void MidiList::importMidiSequence (const juce::MidiMessageSequence& sequence, Edit* edit,
                                   double timeOfListBeatZero, juce::UndoManager* um)
{
    CRASH_TRACER;
    const int channel = midiChannel;

    for (int i = 0; i < sequence.getNumEvents(); ++i)
    {
        const auto& m = sequence.getEventPointer (i)->message;
        const auto beat = beatForTime (m.getTimeStamp(), edit, timeOfListBeatZero);

        if (importSysexOrTrackName (m, beat, um))
            continue;

        if (! isChannelMessage (m) || m.getChannel() != channel)
            continue;

        // Set before the program change is looked at, so on channel 10 the name is already filled
        // and no instrument name is taken.
        if (channel == 10)
            importedName = TRANS ("Drums");

        // A note-on with velocity 0 counts as a note-off here. Note-offs fall through to the
        // controller test, match nothing there and add nothing, their time having been used by the
        // note-on.
        if (m.isNoteOn())
        {
            const auto end = beatForTime (sequence.getTimeOfMatchingKeyUp (i), edit, timeOfListBeatZero);
            addNote (m.getNoteNumber(), beat, end - beat, m.getVelocity(), 0, um);
            continue;
        }

        nameAfterProgramChange (m);

        int type = 0, value = 0, metadata = 0;

        if (getControllerTypeAndValue (m, type, value, metadata))
        {
            // Aftertouch takes the overload with metadata so that its key is kept; the other types
            // have no key and are appended directly as a new element.
            if (type == MidiControllerEvent::aftertouchType)
            {
                addControllerEvent (type, value, metadata, beat, um);
            }
            else if (state.isValid())
            {
                state.appendChild (MidiControllerEvent::createTree (type, value, beat), um);
            }
        }
    }

    finishImportedName();
}

void MidiList::importMPEMidiSequence (const juce::MidiMessageSequence& sequence, Edit* edit,
                                      double timeOfListBeatZero, juce::UndoManager* um)
{
    CRASH_TRACER;
    // Holds plain pointers to notes of this list, so no note may be deleted while the loop runs.
    // Entries stay in the table after their note has ended; the beat passed to
    // routeControllerToNotes is what picks out the sounding ones.
    HeldNotes heldNotes;

    for (int i = 0; i < sequence.getNumEvents(); ++i)
    {
        const auto& m = sequence.getEventPointer (i)->message;
        const auto beat = beatForTime (m.getTimeStamp(), edit, timeOfListBeatZero);

        if (importSysexOrTrackName (m, beat, um))
            continue;

        if (midiChannel == 10)
            importedName = TRANS ("Drums");

        // Channel 0 stands for a message without a channel, as real channels run from 1 to 16.
        const int channel = isChannelMessage (m) ? m.getChannel() : 0;

        if (channel == 0)
            continue;

        if (m.isNoteOn())
        {
            const auto end = beatForTime (sequence.getTimeOfMatchingKeyUp (i), edit, timeOfListBeatZero);

            // The note is stored with the channel it arrived on, not the list's channel, because
            // later messages are matched to it by that channel. A null result from addNote is not
            // entered.
            if (auto* note = addNote (m.getNoteNumber(), beat, end - beat, m.getVelocity(), 0, um))
                heldNotes.emplace_back (note, channel);

            continue;
        }

        nameAfterProgramChange (m);

        int type = 0, value = 0, metadata = 0;

        if (getControllerTypeAndValue (m, type, value, metadata))
            routeControllerToNotes (heldNotes, type, value, metadata, channel, beat, um);
    }

    finishImportedName();
}

//==============================================================================
bool MidiList::readListsFromMidiFile (const juce::File& file,
                                      juce::OwnedArray<MidiList>& lists,
                                      juce::Array<double>& tempoBeats,
                                      juce::Array<double>& tempoBpms,
                                      juce::Array<int>& timeSigNumerators,
                                      juce::Array<int>& timeSigDenominators,
                                      double& lengthInBeats)
{
    CRASH_TRACER;
    // Cleared before the file is opened, so that a failed open also leaves the length at 0.
    lengthInBeats = 0.0;

    juce::FileInputStream in (file);

    if (in.failedToOpen())
    {
        logImportError (file.getFullPathName(), "the file cannot be opened (" + in.getStatus().getErrorMessage() + ")");
        return false;
    }

    return readListsFromMidiStream (in, file.getFullPathName(), lists, tempoBeats, tempoBpms,
                                    timeSigNumerators, timeSigDenominators, lengthInBeats);
}

bool MidiList::readListsFromMidiStream (juce::InputStream& in, const juce::String& source,
                                        juce::OwnedArray<MidiList>& lists,
                                        juce::Array<double>& tempoBeats,
                                        juce::Array<double>& tempoBpms,
                                        juce::Array<int>& timeSigNumerators,
                                        juce::Array<int>& timeSigDenominators,
                                        double& lengthInBeats)
{
    CRASH_TRACER;
    lengthInBeats = 0.0;

    juce::MidiFile midiFile;

    {
        juce::MemoryBlock data;

        const auto total = in.getTotalLength();

        // Turns away a stream that announces too great a length before any of it is read.
        if (total > (juce::int64) maxMidiFileSize)
        {
            logImportError (source, "the file is larger than " + juce::String ((juce::int64) maxMidiFileSize) + " bytes");
            return false;
        }

        // A stream may not know its length, so the read is itself bounded. Asking for one byte
        // more than the limit lets the next test tell a stream of exactly the limit, which is
        // accepted, from a longer one.
        in.readIntoMemoryBlock (data, (ssize_t) maxMidiFileSize + 1);

        if (data.getSize() > maxMidiFileSize)
        {
            logImportError (source, "the file is larger than " + juce::String ((juce::int64) maxMidiFileSize) + " bytes");
            return false;
        }

        // A non-empty text is the reason for refusal, and it is tested before the parser sees the
        // data.
        const auto problem = findMidiFileProblem (data.getData(), data.getSize());

        if (problem.isNotEmpty())
        {
            logImportError (source, problem);
            return false;
        }

        // The stream reads the block in place without copying it, so data must outlive it; both
        // end with this scope, which frees the raw bytes before the lists are built.
        juce::MemoryInputStream dataStream (data, false);

        if (! midiFile.readFrom (dataStream, true))
        {
            logImportError (source, "the data is not a valid MIDI file");
            return false;
        }
    }

    // The tempo map: tempo events first, then time signatures, so that at equal
    // times the tempos come first.
    juce::MidiMessageSequence tempoAndTimeSigs;
    midiFile.findAllTempoEvents (tempoAndTimeSigs);
    midiFile.findAllTimeSigEvents (tempoAndTimeSigs);

    // The results are first touched here, after the last failure return. The four arrays are
    // replaced and stay parallel, one entry per index, while lists is only appended to.
    tempoBeats.clearQuick();
    tempoBpms.clearQuick();
    timeSigNumerators.clearQuick();
    timeSigDenominators.clearQuick();

    const int timeFormat = midiFile.getTimeFormat();
    double beatsPerTick = 0.0;

    if (timeFormat > 0)
    {
        // A positive format is ticks per quarter note: at 480, tick 240 lies at beat 0.5.
        beatsPerTick = 1.0 / (timeFormat & 0x7fff);
    }
    else
    {
        // Frame-based ticks have no beat length: take them as seconds through the
        // frame rate, then as beats at 120 quarter notes a minute.
        const int framesPerSecond = -(timeFormat >> 8);
        const int ticksPerFrame = timeFormat & 0xff;
        // At 25 frames a second and 40 ticks a frame there are 1000 ticks a second, so a tick is
        // 0.002 beats.
        beatsPerTick = 2.0 / (framesPerSecond * ticksPerFrame);
    }

    {
        // These values live outside the loop, so an entry that changes only the tempo repeats the
        // time signature in force, and the reverse.
        double secondsPerQuarterNote = 0.5;
        int numerator = 4, denominator = 4;

        for (int i = 0; i < tempoAndTimeSigs.getNumEvents();)
        {
            const auto groupTime = tempoAndTimeSigs.getEventTime (i);

            // Events on the same tick are folded into one entry, the last valid value of each kind
            // winning. This inner loop is what advances i. Times are still whole ticks, so
            // comparing them for equality is exact.
            for (; i < tempoAndTimeSigs.getNumEvents() && tempoAndTimeSigs.getEventTime (i) == groupTime; ++i)
            {
                const auto& m = tempoAndTimeSigs.getEventPointer (i)->message;
                const auto* d = m.getMetaEventData();
                const auto length = m.getMetaEventLength();

                if (m.isTempoMetaEvent())
                {
                    // A tempo of 0 would give an endless beat: such an event is skipped.
                    if (length >= 3)
                    {
                        // The tempo is a 24-bit number, high byte first, in microseconds per
                        // quarter note: 07 a1 20 is 500000, or 0.5 s, which in 4/4 gives 240 / (4
                        // * 0.5) = 120 bpm.
                        const auto micros = ((juce::uint32) d[0] << 16) | ((juce::uint32) d[1] << 8) | d[2];

                        if (micros > 0)
                            secondsPerQuarterNote = micros * 0.000001;
                    }
                }
                else if (length >= 2 && d[0] > 0 && d[1] <= 6)
                {
                    // Numerators of 0 and denominators past 64 make no time signature.
                    numerator = d[0];
                    // The denominator is stored as a power of two, so 3 means 8.
                    denominator = 1 << d[1];
                }
            }

            tempoBeats.add (groupTime * beatsPerTick);
            tempoBpms.add (240.0 / (denominator * secondsPerQuarterNote));
            timeSigNumerators.add (numerator);
            timeSigDenominators.add (denominator);
        }
    }

    for (int trackIndex = 0; trackIndex < midiFile.getNumTracks(); ++trackIndex)
    {
        juce::MidiMessageSequence track (*midiFile.getTrack (trackIndex));

        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            auto& m = track.getEventPointer (i)->message;
            // Scaled to beats here, which is why the import below is given no edit.
            m.setTimeStamp (m.getTimeStamp() * beatsPerTick);
        }

        // Pass 0 gathers the track's sysex messages and passes 1 to 16 one channel each. Meta
        // events join every channel pass, so that each list can take the track's name.
        for (int pass = 0; pass <= 16; ++pass)
        {
            juce::MidiMessageSequence sequence;

            for (int i = 0; i < track.getNumEvents(); ++i)
            {
                const auto& m = track.getEventPointer (i)->message;
                const auto first = m.getRawData()[0];

                const bool wanted = pass == 0 ? first == 0xf0
                                              : (first == 0xff || (first < 0xf0 && m.getChannel() == pass));

                if (wanted)
                    sequence.addEvent (m);
            }

            if (sequence.getNumEvents() == 0)
                continue;

            sequence.sort();
            // Messages were copied singly, so the new sequence has no note pairs until this call.
            // It relies on time order, hence the sort before it, and importMidiSequence relies on
            // the pairs.
            sequence.updateMatchedPairs();
            // Measured before empty lists are dropped, so a track holding nothing but meta events
            // still counts towards the length.
            lengthInBeats = juce::jmax (lengthInBeats, sequence.getEndTime());

            auto list = std::make_unique<MidiList>();
            // Must come before the import, which keeps only channel messages of the list's own
            // channel. Sysex has no channel, so its list takes 1.
            list->setMidiChannel (pass == 0 ? 1 : pass);
            list->importMidiSequence (sequence, nullptr, 0.0, nullptr);

            // Meta events leave no children, so a channel without events of its own is discarded
            // here even if it was given a name.
            if (list->state.getNumChildren() > 0)
                lists.add (list.release());
        }
    }

    return true;
}

} // namespace quorvelle_engine
