#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class MidiClip;
class MidiNote;
struct GrooveShape;

/** Places the notes of one playback export on channels of their own, so that what is
    meant for a note (its automation, pitch bend, MPE expression) reaches only that
    note. An assigner lives for one export: it is fed the notes in start order and
    writes each placed note's messages into the sequence.

    Slot i of channelNotes is one channel; a null slot is free, otherwise it holds the
    last note placed there until that note has ended.
*/
class MidiNoteAutomationAssigner
{
public:
    virtual ~MidiNoteAutomationAssigner() = default;

    /** Places a note and writes its messages. False when no channel was free (the note
        then plays nothing); true otherwise, also when the note plays nothing for other
        reasons.
    */
    virtual bool assignNote (MidiNote&) = 0;

protected:
    MidiNoteAutomationAssigner (juce::MidiMessageSequence&, MidiClip&, const GrooveShape*, int numChannels);

    /** Empties every slot whose note has ended before the given on-time. */
    void freeFinishedChannels (double onTime);

    juce::MidiMessageSequence& sequence;
    MidiClip& clip;
    const GrooveShape* groove;
    juce::Array<MidiNote*> channelNotes;

private:
    JUCE_DECLARE_NON_COPYABLE (MidiNoteAutomationAssigner)
};

//==============================================================================
/** Spreads notes over channels 1 to n in rotation, centring a channel's pitch wheel
    before a note when a note with pitch-wheel automation played there.
*/
class NoteChannelAssigner  : public MidiNoteAutomationAssigner
{
public:
    NoteChannelAssigner (juce::MidiMessageSequence&, MidiClip&, const GrooveShape*, int numChannels);

    bool assignNote (MidiNote&) override;

private:
    int nextChannelIndex = 0;
    juce::BigInteger channelsWithPitchBend;
};

//==============================================================================
/** Lays notes out as a lower MPE zone: channel 1 is the master channel and gets no
    notes; each note takes the lowest free member channel from 2 up, with its own
    expression messages.
*/
class MPEChannelAssigner  : public MidiNoteAutomationAssigner
{
public:
    MPEChannelAssigner (juce::MidiMessageSequence&, MidiClip&, const GrooveShape*, int numChannels);

    bool assignNote (MidiNote&) override;
};

} // namespace quorvelle_engine
