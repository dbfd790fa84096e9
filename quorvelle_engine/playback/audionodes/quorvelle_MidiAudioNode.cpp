/*
 * Turns each section's edit range into clip time and copies the events inside it to the block's
 * MIDI list. renderSection first deals with mute, then calls chaseState unless playback simply
 * runs on, moves nextIndex to the section's first event and sends from there. nextIndex and
 * wasMuted carry over between blocks, while the sequence stays as the constructor left it.
 */
#include "quorvelle_MidiAudioNode.h"

namespace quorvelle_engine
{

// A channel of 0 or below becomes 1. Taking wasMuted from the current mute value means a clip that
// starts out muted sends no note-offs.
MidiAudioNode::MidiAudioNode (const juce::MidiMessageSequence& seq, juce::Range<double> range,
                              int channel, const CachedProperty<float>& levelValue,
                              const CachedProperty<bool>& muteValue,
                              juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> clipOwner)
    : sequence (seq), editTime (range), midiChannel (channel > 0 ? channel : 1),
      level (levelValue), mute (muteValue), clip (std::move (clipOwner)), wasMuted (muteValue.get())
{
    sequence.updateMatchedPairs();
}

void MidiAudioNode::getAudioNodeProperties (AudioNodeProperties& props)
{
    props.hasAudio = false;
    props.hasMidi = true;
    props.numberOfChannels = 0;
}

void MidiAudioNode::renderAdding (const AudioRenderContext& rc)
{
    renderSplitAtLoop (rc, [this] (const AudioRenderContext& section, juce::Range<double> range)
                           {
                               renderSection (section, range);
                           });
}

// Ends the notes that began before t and stop after it: one from 1.0 to 2.0 s gets its note-off at
// t = 1.5. Controllers 121 (reset controllers) and 123 (all notes off) then go to each channel
// with a note-on anywhere in the sequence, sounding or not.
void MidiAudioNode::sendNoteOffs (MidiMessageArray& out, double t, double stamp) const
{
    bool channelsUsed[17] = {};

    for (auto* e : sequence)
    {
        auto& m = e->message;

        if (! m.isNoteOn (false))
            continue;

        channelsUsed[juce::jlimit (0, 16, m.getChannel())] = true;

        if (e->noteOffObject != nullptr && m.getTimeStamp() < t && e->noteOffObject->message.getTimeStamp() > t)
        {
            auto off = e->noteOffObject->message;
            off.setTimeStamp (stamp);
            out.add (off);
        }
    }

    for (int ch = 1; ch <= 16; ++ch)
    {
        if (channelsUsed[ch])
        {
            out.add (juce::MidiMessage::controllerEvent (ch, 121, 0).withTimeStamp (stamp));
            out.add (juce::MidiMessage::controllerEvent (ch, 123, 0).withTimeStamp (stamp));
        }
    }
}

void MidiAudioNode::chaseState (MidiMessageArray& out, double t0, double offset) const
{
    // The latest program change, pitch bend and value of each controller of the clip's
    // channel at or before t0, found by walking backwards.
    bool programSent = false, pitchBendSent = false;
    bool controllerSent[128] = {};

    for (int i = sequence.getNumEvents(); --i >= 0;)
    {
        auto& m = sequence.getEventPointer (i)->message;

        // The size test must come before the first byte is read; system messages, from 0xf0 up,
        // belong to no channel.
        if (m.getTimeStamp() > t0 || m.getRawDataSize() < 1 || m.getRawData()[0] >= 0xf0
             || m.getChannel() != midiChannel)
            continue;

        if (m.isProgramChange() && ! programSent)
            programSent = true;
        else if (m.isPitchWheel() && ! pitchBendSent)
            pitchBendSent = true;
        else if (m.isController() && ! controllerSent[m.getControllerNumber() & 127])
            controllerSent[m.getControllerNumber() & 127] = true;
        else
            continue;

        out.add (m.withTimeStamp (offset));
    }

    // Notes held across t0 start again just inside the block.
    for (auto* e : sequence)
    {
        auto& m = e->message;

        if (! m.isNoteOn (false))
            continue;

        if (m.getTimeStamp() >= t0)
            break;

        // The small delay puts the note after the controllers stamped at offset. A note ending
        // within that delay is left out, as its note-off would not come after its new start.
        if (e->noteOffObject != nullptr && e->noteOffObject->message.getTimeStamp() > t0 + 0.0001)
            out.add (m.withTimeStamp (offset + 0.0001));
    }
}

void MidiAudioNode::renderSection (const AudioRenderContext& rc, juce::Range<double> range)
{
    if (rc.midiBuffer == nullptr)
        return;

    auto& out = *rc.midiBuffer;
    const double t0 = range.getStart() - editTime.getStart();
    const double t1 = range.getEnd() - editTime.getStart();

    if (mute.get())
    {
        if (! wasMuted)
        {
            wasMuted = true;
            sendNoteOffs (out, t0, rc.midiTimeOffset);
        }

        return;
    }

    wasMuted = false;

    // The start of the clip is chased even in contiguous playback, because nothing of this clip
    // has been sent before it.
    if (! (t0 > 0.00001 && (rc.continuity & AudioRenderContext::contiguous) != 0))
        chaseState (out, t0, rc.midiTimeOffset);

    const int numEvents = sequence.getNumEvents();
    nextIndex = juce::jlimit (0, numEvents, nextIndex);

    // Together the two loops find the first event at or after t0 from any old position: with
    // events at 0.5, 1.0, 1.0 and 2.0 s and t0 = 1.0, nextIndex becomes 1. When playback runs on,
    // few steps are needed.
    while (nextIndex > 0 && sequence.getEventTime (nextIndex - 1) >= t0)
        --nextIndex;

    while (nextIndex < numEvents && sequence.getEventTime (nextIndex) < t0)
        ++nextIndex;

    // Decibels to a factor: -6 dB gives about 0.5, so velocity 100 becomes 50.
    const float gain = std::pow (10.0f, level.get() * 0.05f);
    const double end = std::max (t1, t0);

    for (; nextIndex < numEvents; ++nextIndex)
    {
        auto m = sequence.getEventPointer (nextIndex)->message;
        const double time = m.getTimeStamp();

        // An event exactly at the end is left for the section that starts there.
        if (time >= end)
            break;

        m.setTimeStamp (time - t0 + rc.midiTimeOffset);

        if (m.isNoteOnOrOff())
        {
            const int velocity = juce::jlimit (0, 127, juce::roundToInt (m.getVelocity() * gain));
            m = m.isNoteOn (true) ? juce::MidiMessage::noteOn (m.getChannel(), m.getNoteNumber(), (juce::uint8) velocity)
                                  : juce::MidiMessage::noteOff (m.getChannel(), m.getNoteNumber(), (juce::uint8) velocity);
            // The rebuilt message starts with a time stamp of zero, so the stamp is set again.
            m.setTimeStamp (time - t0 + rc.midiTimeOffset);
        }

        out.add (m);
    }

    if ((rc.continuity & AudioRenderContext::lastBlockOfLoop) != 0)
        sendNoteOffs (out, end, end - t0 + rc.midiTimeOffset);
}

} // namespace quorvelle_engine
