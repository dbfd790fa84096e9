/*
 * Gives the notes of one export channels of their own and writes their messages into the shared
 * sequence. Both assigners first free the slots of notes that have ended, then look for an empty
 * one, and report failure when none is left. One goes round the channels in turn and recentres
 * pitch wheels between notes; the other takes the lowest free slot and writes MPE expression
 * itself. Notes must come in start order, because a slot freed for one on-time is not taken back
 * for an earlier one.
 */
#include <quorvelle_engine/midi/quorvelle_MidiNoteAutomationAssigner.h>
#include <quorvelle_engine/midi/quorvelle_MidiPlaybackSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

using namespace MidiPlaybackTiming;

MidiNoteAutomationAssigner::MidiNoteAutomationAssigner (juce::MidiMessageSequence& s, MidiClip& c,
                                                        const GrooveShape* g, int numChannels)
    : sequence (s), clip (c), groove (g)
{
    channelNotes.insertMultiple (0, nullptr, juce::jmax (0, numChannels));
}

// The test is strict, but off times lie 0.1 ms before the nominal end: without a groove, a note
// ending at 1.0 s has the off time 0.9999, so a note starting at 1.0 can take over its channel.
void MidiNoteAutomationAssigner::freeFinishedChannels (double onTime)
{
    for (auto& slot : channelNotes)
        if (slot != nullptr && getNoteOffTime (clip, *slot, groove) < onTime)
            slot = nullptr;
}

//==============================================================================
NoteChannelAssigner::NoteChannelAssigner (juce::MidiMessageSequence& s, MidiClip& c, const GrooveShape* g, int numChannels)
    : MidiNoteAutomationAssigner (s, c, g, numChannels)
{
}

static bool hasPitchWheelAutomation (const MidiNote& note)
{
    if (auto* automation = note.getNoteAutomationIfPresent())
        for (auto* e : automation->getControllerEvents())
            if (e->getType() == MidiControllerEvent::pitchWheelType)
                return true;

    return false;
}

bool NoteChannelAssigner::assignNote (MidiNote& note)
{
    const double on = getNoteOnTime (clip, note, groove);
    const double off = getNoteOffTime (clip, note, groove);

    freeFinishedChannels (on);

    // A note wholly before the clip's start sends nothing and leaves the rotation alone.
    if (juce::jmax (on, off) < 0.0)
        return true;

    const int n = channelNotes.size();

    if (n == 0)
        return false;

    // The index moves on by one even when the search then fails. The search begins one past the
    // old index: with four slots and start 0 it tries 1, 2, 3, 0.
    const int start = nextChannelIndex;
    nextChannelIndex = (start + 1) % n;

    int slot = -1;

    for (int i = 1; i <= n; ++i)
    {
        const int candidate = (start + i) % n;

        if (channelNotes.getUnchecked (candidate) == nullptr)
        {
            slot = candidate;
            break;
        }
    }

    if (slot < 0)
        return false;

    const int channel = slot + 1;
    const bool bends = hasPitchWheelAutomation (note);

    // Events with equal times keep the order they were added in, so the centred wheel comes before
    // the note-on and the note's own bends.
    if (bends || channelsWithPitchBend[channel])
        sequence.addEvent (juce::MidiMessage::pitchWheel (channel, 8192).withTimeStamp (juce::jmax (0.0, on)));

    // A note without bends clears the mark, since the wheel was centred just before it.
    channelsWithPitchBend.setBit (channel, bends);

    MidiList::addNoteToSequence (sequence, clip, note, channel, true, groove);

    if (auto* automation = note.getNoteAutomationIfPresent())
        MidiList::addNoteAutomationToSequence (*automation, sequence, clip, note, channel);

    channelNotes.set (slot, &note);
    return true;
}

//==============================================================================
MPEChannelAssigner::MPEChannelAssigner (juce::MidiMessageSequence& s, MidiClip& c, const GrooveShape* g, int numChannels)
    : MidiNoteAutomationAssigner (s, c, g, numChannels)
{
}

bool MPEChannelAssigner::assignNote (MidiNote& note)
{
    const double on = getNoteOnTime (clip, note, groove);
    freeFinishedChannels (on);

    const int slot = channelNotes.indexOf (nullptr);

    if (slot < 0)
        return false;

    // Taken before the tests below, so a silent note also holds its channel until its off time.
    channelNotes.set (slot, &note);

    if (isSilent (note))
        return true;

    const double off = getNoteOffTime (clip, note, groove);

    if (on > off || off <= 0.0)
        return true;

    // Slot 0 is channel 2, so the caller's limit of 15 slots ends at channel 16.
    const int channel = slot + 2;
    auto& ts = clip.edit.getTempoSequence();
    const double clipStart = clip.getStartTime();
    const double baseBeat = ts.timeToBeats (on + clipStart);
    const auto& element = note.state;

    // The note's starting values go out ahead of its note-on, so it doesn't begin with what the
    // channel's previous note left behind.
    MidiList::addExpressionMessages (sequence, element, ts, channel, baseBeat, clipStart);

    // The property, on a 0 to 1 scale, wins over the 7-bit velocity. The floor of 1/127 keeps the
    // result at 1 or more, because MIDI reads a note-on with velocity 0 as a note-off.
    const double v = element.hasProperty (ModelIds::noteOnVelocity)
                        ? (double) element.getProperty (ModelIds::noteOnVelocity)
                        : juce::jlimit (0.0, 1.0, note.getVelocity() / 127.0);
    const int onVelocity = juce::jlimit (0, 127, juce::roundToInt (juce::jmax (v, 1.0 / 127.0) * 127.0));

    // A note that starts before the clip sounds from the clip's start, as in single
    // channel playback.
    sequence.addEvent (juce::MidiMessage::noteOn (channel, note.getNoteNumber() & 127, (juce::uint8) onVelocity)
                           .withTimeStamp (juce::jmax (0.0, on)));

    for (const auto& child : element)
        MidiList::addExpressionMessages (sequence, child, ts, channel, baseBeat, clipStart);

    const double offVelocity = element.hasProperty (ModelIds::noteOffVelocity)
                                  ? (double) element.getProperty (ModelIds::noteOffVelocity) : 0.0;

    sequence.addEvent (juce::MidiMessage::noteOff (channel, note.getNoteNumber() & 127,
                                                   (juce::uint8) juce::jlimit (0, 127, juce::roundToInt (offVelocity * 127.0)))
                           .withTimeStamp (off));
    return true;
}

} // namespace quorvelle_engine
