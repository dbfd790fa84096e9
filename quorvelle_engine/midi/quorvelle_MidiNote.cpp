/*
 * Keeps one note's values as plain fields beside its tree element, along with an optional list for
 * the note's own automation. Reading goes from element to fields in refreshFromState; the setters
 * limit a value, write it to the element and then to the field, and write nothing when it is
 * unchanged. The timing methods place the note through a clip's quantising and the edit's tempo
 * without altering it.
 */
#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

// A missing property reads as 0, and a stored 200 becomes 127. Limiting before the cast matters,
// as the cast alone would wrap 300 to 44.
static juce::uint8 readMidiByte (const juce::ValueTree& v, const juce::Identifier& id)
{
    return (juce::uint8) juce::jlimit (0, 127, static_cast<int> (v.getProperty (id)));
}

MidiNote::MidiNote (const juce::ValueTree& element)
    : state (element)
{
    CRASH_TRACER;

    auto na = state.getChildWithName (ModelIds::NA);

    if (na.isValid())
    {
        auto seq = na.getChildWithName (ModelIds::MIDISEQUENCE);

        // Bound without an undo manager, so whatever the binding writes adds no undo step.
        if (seq.isValid())
            noteAutomation = std::make_unique<MidiList> (seq, nullptr);
    }

    refreshFromState();
}

MidiNote::~MidiNote() = default;

// Rereads every cached value, so it serves whichever property changed. A negative length becomes
// 0, but the start is taken as stored.
void MidiNote::refreshFromState()
{
    noteNumber  = readMidiByte (state, ModelIds::p);
    startBeat   = static_cast<double> (state.getProperty (ModelIds::b));
    lengthBeats = juce::jmax (0.0, static_cast<double> (state.getProperty (ModelIds::l)));
    velocity    = readMidiByte (state, ModelIds::v);
    colourIndex = readMidiByte (state, ModelIds::c);
    isMute      = static_cast<bool> (state.getProperty (ModelIds::m));
}

// Not a plain getter: it creates the NA and MIDISEQUENCE elements when they are absent. The
// reference lasts only until the list is replaced or reset.
MidiList& MidiNote::getNoteAutomation (juce::UndoManager* um)
{
    CRASH_TRACER;

    // The list's element should sit two levels below the note. If its trees have been taken out,
    // for example by an undo, the list is bound to a detached element and must be replaced.
    if (noteAutomation == nullptr || noteAutomation->state.getParent().getParent() != state)
    {
        auto na = state.getOrCreateChildWithName (ModelIds::NA, um);
        auto seq = na.getOrCreateChildWithName (ModelIds::MIDISEQUENCE, um);

        // Adding the trees may already have bound the list (see refreshNoteAutomation).
        if (noteAutomation == nullptr || noteAutomation->state != seq)
            noteAutomation = std::make_unique<MidiList> (seq, um);
    }

    return *noteAutomation;
}

void MidiNote::refreshNoteAutomation()
{
    // Looking up a child of an invalid tree gives another invalid tree, so a missing NA needs no
    // test of its own.
    auto seq = state.getChildWithName (ModelIds::NA).getChildWithName (ModelIds::MIDISEQUENCE);

    if (! seq.isValid())
        noteAutomation.reset();
    else if (noteAutomation == nullptr || noteAutomation->state != seq)
        noteAutomation = std::make_unique<MidiList> (seq, nullptr);
}

void MidiNote::setStartAndLength (double start, double length, juce::UndoManager* um)
{
    CRASH_TRACER;
    // Limited before the comparison, so moving a note at beat 0 to -1 writes nothing and adds no
    // undo step.
    start = juce::jmax (0.0, start);

    if (start != startBeat)
    {
        // A note without a valid element still changes its fields.
        if (state.isValid())
            state.setProperty (ModelIds::b, start, um);

        startBeat = start;
    }

    // A length of 0 or less becomes minimumLength, so this setter never stores an empty note.
    if (length <= 0.0)
        length = minimumLength;

    if (length != lengthBeats)
    {
        if (state.isValid())
            state.setProperty (ModelIds::l, length, um);

        lengthBeats = length;
    }
}

void MidiNote::setNoteNumber (int n, juce::UndoManager* um)
{
    // After this limit the value fits the byte field, so the cast below loses nothing.
    n = juce::jlimit (0, 127, n);

    if (n != noteNumber)
    {
        if (state.isValid())
            state.setProperty (ModelIds::p, n, um);

        noteNumber = (juce::uint8) n;
    }
}

void MidiNote::setVelocity (int newVelocity, juce::UndoManager* um)
{
    newVelocity = juce::jlimit (0, 127, newVelocity);

    if (newVelocity != velocity)
    {
        if (state.isValid())
            state.setProperty (ModelIds::v, newVelocity, um);

        velocity = (juce::uint8) newVelocity;
    }
}

void MidiNote::setColour (int newColourIndex, juce::UndoManager* um)
{
    newColourIndex = juce::jlimit (0, 127, newColourIndex);

    if (newColourIndex != colourIndex)
    {
        if (state.isValid())
            state.setProperty (ModelIds::c, newColourIndex, um);

        colourIndex = (juce::uint8) newColourIndex;
    }
}

void MidiNote::setMute (bool shouldBeMuted, juce::UndoManager* um)
{
    if (shouldBeMuted != isMute)
    {
        if (state.isValid())
            state.setProperty (ModelIds::m, shouldBeMuted, um);

        isMute = shouldBeMuted;
    }
}

//==============================================================================
double MidiNote::getQuantisedStartBeat (const MidiClip& clip) const
{
    return clip.getQuantisedContentBeat (startBeat);
}

double MidiNote::getQuantisedEndBeat (const MidiClip& clip) const
{
    // Quantising moves the whole note and keeps its length: a start pulled from 1.1 to 1.0 with
    // length 0.5 ends at 1.5, not 1.6.
    return getQuantisedStartBeat (clip) + lengthBeats;
}

juce::Range<double> MidiNote::getEditTimeRange (const MidiClip& clip) const
{
    auto& tempo = clip.edit.getTempoSequence();
    const double contentStart = clip.getContentStartBeat();
    const double start = getQuantisedStartBeat (clip);
    const double startTime = tempo.beatsToTime (contentStart + start);
    // The end is converted on its own because the tempo may change during the note. At a steady
    // 120 bpm, content at beat 8, a start of 1 and a length of 0.5 give 4.5 s to 4.75 s.
    const double endTime = tempo.beatsToTime (contentStart + start + lengthBeats);
    return { startTime, std::max (startTime, endTime) };
}

// The same length in beats can give different seconds as the clip or the tempo changes; it is
// never negative, since the range's end is held at or after its start.
double MidiNote::getLengthSeconds (const MidiClip& clip) const
{
    return getEditTimeRange (clip).getLength();
}

} // namespace quorvelle_engine
