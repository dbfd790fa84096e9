/*
 * Presents a SYSEX element as a ready-made JUCE message. Construction and refreshFromState parse
 * the element into the cached message, while setBeatPosition updates both sides together. The
 * static builders make elements that have no parent yet. Positions are beats within the clip's
 * content until getEditTime quantises them and turns them into seconds.
 */
#include <quorvelle_engine/midi/quorvelle_MidiSysexEvent.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

// A bare start and end byte, so an event whose data holds no hexadecimal digits still has a
// well-formed message.
static const juce::uint8 emptySysex[] = { 0xf0, 0xf7 };

MidiSysexEvent::MidiSysexEvent (const juce::ValueTree& element)
    : state (element),
      message (emptySysex, (int) sizeof (emptySysex), 0.0)
{
    refreshFromState();
}

void MidiSysexEvent::refreshFromState()
{
    CRASH_TRACER;
    const double time = state.getProperty (ModelIds::time);

    juce::MemoryBlock bytes;
    // Only hexadecimal digits count; anything else between them is skipped.
    bytes.loadFromHexString (state.getProperty (ModelIds::data).toString()
                                  .retainCharacters ("0123456789abcdefABCDEF"));

    if (bytes.getSize() > 0)
        message = juce::MidiMessage (bytes.getData(), (int) bytes.getSize(), time);
    else
        message.setTimeStamp (time);
}

juce::ValueTree MidiSysexEvent::createTree (const juce::MidiMessage& m, double beat)
{
    juce::ValueTree v (ModelIds::SYSEX);
    v.setProperty (ModelIds::time, beat, nullptr);
    // Group size 0 writes the digits without spaces: the bytes F0 7E F7 become "f07ef7".
    v.setProperty (ModelIds::data, juce::String::toHexString (m.getRawData(), m.getRawDataSize(), 0), nullptr);
    return v;
}

juce::ValueTree MidiSysexEvent::createCopyAt (const MidiSysexEvent& event, double beat)
{
    auto v = event.state.createCopy();
    v.setProperty (ModelIds::time, beat, nullptr);
    return v;
}

void MidiSysexEvent::setBeatPosition (double beat, juce::UndoManager* um)
{
    beat = juce::jmax (0.0, beat);

    if (state.isValid())
        state.setProperty (ModelIds::time, beat, um);

    // Set directly, so getBeatPosition is right at once, even when the element is invalid and
    // nothing was stored.
    message.setTimeStamp (beat);
}

double MidiSysexEvent::getEditTime (const MidiClip& clip) const
{
    return clip.edit.getTempoSequence().beatsToTime (clip.getContentStartBeat()
                                                      + clip.getQuantisedContentBeat (getBeatPosition()));
}

} // namespace quorvelle_engine
