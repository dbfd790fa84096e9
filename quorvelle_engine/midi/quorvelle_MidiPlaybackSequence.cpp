/*
 * Turns the content of a MIDI clip into messages timed in seconds from the clip's start. Notes go
 * first, either all on the list's channel or through an assigner that gives them separate
 * channels; controllers and sysex events follow. The timing functions at the top are shared with
 * the assigners, so the off time that frees a channel is the same one that is written as the
 * note-off. The loops that stop early rely on notes and controllers being sorted by beat.
 */
#include <quorvelle_engine/midi/quorvelle_MidiPlaybackSequence.h>
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/midi/quorvelle_MidiNoteAutomationAssigner.h>
#include <quorvelle_engine/model/automation/quorvelle_GrooveTemplate.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <cmath>
#include <map>

namespace quorvelle_engine
{

namespace MidiPlaybackTiming
{
    // Rounds the position in the edit, not in the content, so the grid lines up with the edit's
    // beats. With content starting at beat 4.25 and a one-beat grid, content beat 0.5 is 4.75 in
    // the edit and becomes 5.
    static double quantisedEditBeat (const MidiClip& clip, double contentBeat)
    {
        return clip.getQuantisation().roundBeatToNearest (clip.getContentStartBeat() + contentBeat);
    }

    double getNoteOnTime (const MidiClip& clip, const MidiNote& note, const GrooveShape* groove)
    {
        auto& ts = clip.edit.getTempoSequence();
        double on = ts.beatsToTime (quantisedEditBeat (clip, note.getStartBeat()));

        // The groove works on edit times, so it has to come before the clip's start is subtracted.
        // The result is negative for a note that starts ahead of the clip; callers deal with that.
        if (groove != nullptr)
            on = applyGrooveInTime (*groove, ts, on);

        return on - clip.getStartTime();
    }

    double getNoteOffTime (const MidiClip& clip, const MidiNote& note, const GrooveShape* groove)
    {
        auto& ts = clip.edit.getTempoSequence();
        // Only the start is quantised, so moving a note keeps its length. On a one-beat grid, a
        // note at 1.1 lasting 0.5 ends at beat 1.5.
        double off = ts.beatsToTime (quantisedEditBeat (clip, note.getStartBeat()) + note.getLengthBeats());
        // Taking off 0.1 ms puts the note-off ahead of a note-on at the same nominal time, so a
        // repeated key is released before it is struck again.
        off = juce::jmin (clip.getEndTime(), off) - 0.0001;

        if (groove != nullptr)
            off = applyGrooveInTime (*groove, ts, off);

        return off - clip.getStartTime();
    }

    double getEventTime (const MidiClip& clip, double contentBeat)
    {
        auto& ts = clip.edit.getTempoSequence();
        return juce::jmax (0.0, ts.beatsToTime (quantisedEditBeat (clip, contentBeat)) - clip.getStartTime());
    }

    bool isSilent (const MidiNote& note) noexcept
    {
        return note.isMuted() || note.getLengthBeats() <= 0.00001;
    }

    const GrooveTemplate* findGroove (const MidiClip& clip)
    {
        return findGroove (clip.getGrooveTemplate());
    }

    const GrooveTemplate* findGroove (const juce::String& name)
    {
        if (name.isEmpty())
            return nullptr;

        // A template without effect counts as none, which lets the timing functions skip the
        // groove step on a null pointer.
        if (auto* manager = GrooveTemplateManager::getInstance())
            if (auto* groove = manager->getTemplateByName (name))
                if (! groove->hasNoEffect())
                    return groove;

        return nullptr;
    }
}

using namespace MidiPlaybackTiming;

//==============================================================================
void MidiList::addNoteToSequence (juce::MidiMessageSequence& sequence, const MidiClip& clip, const MidiNote& note,
                                  int channel, bool addNoteOff, const GrooveShape* groove)
{
    if (isSilent (note))
        return;

    channel = clampChannel (channel);
    const double on = getNoteOnTime (clip, note, groove);
    const auto key = note.getNoteNumber() & 127;
    const auto velocity = (juce::uint8) juce::jmin (127, (int) note.getVelocity());

    if (addNoteOff)
    {
        const double off = getNoteOffTime (clip, note, groove);

        // A note that began before the clip but still sounds in it is moved to the start: on -0.2
        // and off 0.3 gives a note-on at 0 and a note-off at 0.3. A note starting past the clip's
        // end fails the first test, as its off time is limited to that end.
        if (on < off && off > 0.0)
        {
            sequence.addEvent (juce::MidiMessage::noteOn (channel, key, velocity).withTimeStamp (juce::jmax (on, 0.0)));
            sequence.addEvent (juce::MidiMessage::noteOff (channel, key, (juce::uint8) 0).withTimeStamp (off));
        }
    }
    else if (on >= 0.0)
    {
        // With no note-off there is no end to compare with, so a note from before the clip is left
        // out instead of being moved to 0.
        sequence.addEvent (juce::MidiMessage::noteOn (channel, key, velocity).withTimeStamp (on));
    }
}

void MidiList::addControllerToSequence (juce::MidiMessageSequence& sequence, const MidiClip& clip,
                                        const MidiControllerEvent& event, int channel)
{
    channel = clampChannel (channel);
    const double t = getEventTime (clip, event.getBeatPosition());
    const int type = event.getType();
    const int val = event.getControllerValue();
    // Values are held in 14 bits and most messages take the upper seven: 8192 gives 64 and 16383
    // gives 127. The pitch wheel below uses the full value instead.
    const int v = (val >> 7) & 127;

    // Types 0 to 127 are plain controller numbers; the special kinds in the switch lie outside
    // that range.
    if (type >= 0 && type < 128)
    {
        sequence.addEvent (juce::MidiMessage::controllerEvent (channel, type, v).withTimeStamp (t));
        return;
    }

    switch (type)
    {
        case MidiControllerEvent::programChangeType:
            if (clip.getSendBankChange())
            {
                // Without a program-name set for the track's output device, the bank
                // number itself is the bank id.
                auto* track = dynamic_cast<AudioTrack*> (clip.getTrack());
                const int bankId = track != nullptr ? track->getBankId (event.getMetadata()) : event.getMetadata();
                // The id holds the high part above bit 8 and the low part in the bottom seven
                // bits, so 513 sends 2 on controller 0 and 1 on controller 32. Both must precede
                // the program change, since a bank select takes effect with the next one.
                sequence.addEvent (juce::MidiMessage::controllerEvent (channel, 0, (bankId >> 8) & 127).withTimeStamp (t));
                sequence.addEvent (juce::MidiMessage::controllerEvent (channel, 32, bankId & 127).withTimeStamp (t));
            }

            sequence.addEvent (juce::MidiMessage::programChange (channel, v).withTimeStamp (t));
            break;

        case MidiControllerEvent::aftertouchType:
            // For key aftertouch the metadata carries the key, and the value carries the pressure.
            sequence.addEvent (juce::MidiMessage::aftertouchChange (channel, event.getMetadata() & 127, v).withTimeStamp (t));
            break;

        case MidiControllerEvent::pitchWheelType:
            sequence.addEvent (juce::MidiMessage::pitchWheel (channel, val & 0x3fff).withTimeStamp (t));
            break;

        case MidiControllerEvent::channelPressureType:
            sequence.addEvent (juce::MidiMessage::channelPressureChange (channel, v).withTimeStamp (t));
            break;

        default:
            break;
    }
}

void MidiList::addSysexToSequence (juce::MidiMessageSequence& sequence, const MidiClip& clip, const MidiSysexEvent& event)
{
    sequence.addEvent (event.getMessage().withTimeStamp (getEventTime (clip, event.getBeatPosition())));
}

void MidiList::addNoteAutomationToSequence (const MidiList& automation, juce::MidiMessageSequence& sequence,
                                            const MidiClip& clip, const MidiNote& note, int channel)
{
    // Automation positions count from the note's start, so they are shifted by the quantised start
    // to become content beats and travel with the note.
    const double start = clip.getQuantisedContentBeat (note.getStartBeat());
    const double length = note.getLengthBeats();

    for (auto* e : automation.getControllerEvents())
    {
        // An event exactly at the note's length is already too late and is dropped.
        if (! (e->getBeatPosition() < length))
            continue;

        auto copy = MidiControllerEvent::createCopyAt (*e, start + e->getBeatPosition());

        // Key aftertouch must name the key that is sounding, so the note's present number replaces
        // the stored one. Only the copy is changed, and the null undo manager keeps this out of
        // the undo history.
        if (e->getType() == MidiControllerEvent::aftertouchType)
            copy.setProperty (ModelIds::metadata, (int) note.getNoteNumber(), nullptr);

        addControllerToSequence (sequence, clip, MidiControllerEvent (copy), channel);
    }

    for (auto* s : automation.getSysexEvents())
        if (s->getBeatPosition() < length)
            addSysexToSequence (sequence, clip, MidiSysexEvent (MidiSysexEvent::createCopyAt (*s, start + s->getBeatPosition())));
}

void MidiList::addExpressionMessages (juce::MidiMessageSequence& sequence, const juce::ValueTree& element,
                                      const TempoSequence& ts, int channel, double baseBeat, double sequenceStartTime)
{
    channel = clampChannel (channel);
    // An EXP point's "b" is its offset from the note's start; a NOTE's own "b" is that
    // start, which the base beat already stands for.
    const bool isNote = element.hasType (ModelIds::NOTE) || element.hasType (ModelIds::NOTE_EXP);
    // With a base beat of 8, a point whose "b" is 0.5 lands on beat 8.5, while the note element
    // itself lands on 8.
    const double beat = (isNote ? 0.0 : (double) element.getProperty (ModelIds::b)) + baseBeat;
    const double t = juce::jmax (0.0, ts.beatsToTime (beat) - sequenceStartTime);

    if (element.hasProperty (ModelIds::pitchbend))
    {
        // Maps -48 to 48 onto the 14-bit wheel with 0 at the centre, 8192. The upper half has one
        // step fewer, hence the two formulas: 48 gives 16383, -48 gives 0, 12 gives 10239 and -12
        // gives 6144.
        const auto m = (float) (double) element.getProperty (ModelIds::pitchbend);
        const int value = m > 0.0f ? (int) (8192.0 + m * 8191.0 / 48.0)
                                   : (int) ((48.0 + m) * 8192.0 / 48.0);
        sequence.addEvent (juce::MidiMessage::pitchWheel (channel, juce::jlimit (0, 16383, value)).withTimeStamp (t));
    }

    if (element.hasProperty (ModelIds::pressure))
    {
        const double pressure = element.getProperty (ModelIds::pressure);
        sequence.addEvent (juce::MidiMessage::channelPressureChange (channel, juce::jlimit (0, 127, juce::roundToInt (pressure * 127.0)))
                               .withTimeStamp (t));
    }

    if (element.hasProperty (ModelIds::timbre))
    {
        const double timbre = element.getProperty (ModelIds::timbre);
        // Controller 74 is the one MPE uses for timbre.
        sequence.addEvent (juce::MidiMessage::controllerEvent (channel, 74, juce::jlimit (0, 127, juce::roundToInt (timbre * 127.0)))
                               .withTimeStamp (t));
    }
}

//==============================================================================
void MidiList::createPlaybackSequence (juce::MidiMessageSequence& sequence, MidiClip& clip, int maxNumChannels) const
{
    CRASH_TRACER;
    auto& ts = clip.edit.getTempoSequence();
    const double contentStart = clip.getContentStartBeat();
    // The range is half a beat wider than the clip at both ends, because quantising and groove can
    // carry an event over the edge. A clip over beats 4 to 8 with content starting at 4 gets -0.5
    // to 4.5.
    const double rangeStart = ts.timeToBeats (clip.getStartTime()) - contentStart - 0.5;
    const double rangeEnd = ts.timeToBeats (clip.getEndTime()) - contentStart + 0.5;
    const GrooveShape* groove = findGroove (clip);
    const int channel = clampChannel (getMidiChannel());

    // While the clip renders only its selected notes, the others take no part.
    juce::Array<MidiNote*> notes (getNotes());

    if (auto* selection = clip.getRenderSelection())
    {
        // Works on a copy of the pointer array, so the list keeps its notes. When nothing is
        // selected anywhere, no note remains.
        const bool live = selection->isSelectedAnywhere();
        notes.removeIf ([&] (MidiNote* n) { return ! live || ! selection->isSelected (*n); });
    }

    if (maxNumChannels != 0)
    {
        bool anyExpression = false;

        // A single note with an EXP child switches the whole export to the MPE layout.
        for (auto* n : notes)
            if (n->state.getChildWithName (ModelIds::EXP).isValid())
                anyExpression = true;

        std::unique_ptr<MidiNoteAutomationAssigner> assigner;

        // Fifteen is the number of member channels left beside the master.
        if (anyExpression)
            assigner = std::make_unique<MPEChannelAssigner> (sequence, clip, groove, juce::jmin (maxNumChannels, 15));
        else
            assigner = std::make_unique<NoteChannelAssigner> (sequence, clip, groove, maxNumChannels);

        bool overflow = false;

        // Carries on after a failure, because a later note may find a channel that has become
        // free.
        for (auto* n : notes)
            if (! assigner->assignNote (*n))
                overflow = true;

        // Also written when false, which clears the mark of an earlier export.
        clip.setChannelOverflow (overflow);
    }
    else
    {
        for (int i = 0; i < notes.size(); ++i)
        {
            auto* note = notes.getUnchecked (i);

            if (note->getStartBeat() >= rangeEnd)
                break;

            // A later note of the same key that starts while this one sounds ends the key
            // itself, so this one sends no note-off of its own.
            bool needsNoteOff = true;

            for (int j = i + 1; j < notes.size(); ++j)
            {
                auto* next = notes.getUnchecked (j);

                // Notes are in start order, so nothing further on can overlap either. A note
                // starting exactly at this one's end stops the search, and this one keeps its own
                // note-off.
                if (next->getStartBeat() >= rangeEnd || next->getStartBeat() >= note->getEndBeat())
                    break;

                if (next->getNoteNumber() == note->getNoteNumber())
                {
                    needsNoteOff = false;
                    break;
                }
            }

            // Skips rather than stops: a later note may reach into the range.
            if (note->getEndBeat() <= rangeStart)
                continue;

            addNoteToSequence (sequence, clip, *note, channel, needsNoteOff, groove);

            if (auto* automation = note->getNoteAutomationIfPresent())
                addNoteAutomationToSequence (*automation, sequence, clip, *note, channel);
        }
    }

    // Controllers: the value of each type in force at the range start, then the events
    // inside the range.
    const auto& controllers = getControllerEvents();
    // Going through in beat order, later events overwrite earlier ones, leaving the index of the
    // last event of each type.
    std::map<int, int> lastBeforeRange;

    for (int i = 0; i < controllers.size(); ++i)
    {
        auto* e = controllers.getUnchecked (i);

        if (e->getBeatPosition() >= rangeStart)
            break;

        lastBeforeRange[e->getType()] = i;
    }

    juce::Array<int> chased;

    for (auto& entry : lastBeforeRange)
        chased.add (entry.second);

    // The map is ordered by type, so sorting the indices restores the list's order: type 7 at
    // index 5 and type 10 at index 2 are sent as 2, then 5.
    chased.sort();

    for (auto index : chased)
        addControllerToSequence (sequence, clip, *controllers.getUnchecked (index), channel);

    // The lower bound is inclusive here and exclusive in the search above, so no controller is
    // sent twice. Events up to half a beat early are moved to time 0 by getEventTime.
    for (auto* e : controllers)
        if (e->getBeatPosition() >= rangeStart && e->getBeatPosition() < rangeEnd)
            addControllerToSequence (sequence, clip, *e, channel);

    // Sysex events from before the range are not brought forward, unlike controllers.
    for (auto* s : getSysexEvents())
        if (s->getBeatPosition() >= rangeStart && s->getBeatPosition() < rangeEnd)
            addSysexToSequence (sequence, clip, *s);
}

} // namespace quorvelle_engine
