#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <memory>

namespace quorvelle_engine
{

class MidiList;
class MidiClip;

/** One note of a MIDI list, over its NOTE (or NOTE_EXP) element.

    The element is the only persistent form: the fields here are a cache of its parsed
    attributes that the owning list refreshes whenever a property of the element
    changes. Setters write through the given undo manager (which may be null) and then
    update the cache at once. Notes are created and destroyed only by their list.
*/
class MidiNote
{
public:
    explicit MidiNote (const juce::ValueTree& element);
    ~MidiNote();

    /** Re-reads p, b, l, v, c and m, clamping as the element format requires. */
    void refreshFromState();

    /** The note's own automation list, created on demand (NA/MIDISEQUENCE). */
    MidiList& getNoteAutomation (juce::UndoManager*);

    /** The automation list when the note has one, else null. */
    MidiList* getNoteAutomationIfPresent() const noexcept    { return noteAutomation.get(); }

    /** Binds the automation list to the NA/MIDISEQUENCE trees the element holds now:
        a list appears when they were added (by another object over the same element,
        or by a redo) and goes when they were removed (an undo). The owning list calls
        it whenever such a child of the note's element comes or goes.
    */
    void refreshNoteAutomation();

    void setStartAndLength (double start, double length, juce::UndoManager*);
    void setNoteNumber (int newNoteNumber, juce::UndoManager*);
    void setVelocity (int newVelocity, juce::UndoManager*);
    void setColour (int newColourIndex, juce::UndoManager*);
    void setMute (bool shouldBeMuted, juce::UndoManager*);

    double getStartBeat() const noexcept        { return startBeat; }
    double getLengthBeats() const noexcept      { return lengthBeats; }
    double getEndBeat() const noexcept          { return startBeat + lengthBeats; }
    int getNoteNumber() const noexcept          { return noteNumber; }
    int getVelocity() const noexcept            { return velocity; }
    int getColourIndex() const noexcept         { return colourIndex; }
    bool isMuted() const noexcept               { return isMute; }

    /** The start after the clip's quantisation, in content beats. */
    double getQuantisedStartBeat (const MidiClip&) const;

    /** The quantised start plus the length (the end itself is not snapped). */
    double getQuantisedEndBeat (const MidiClip&) const;

    /** The quantised start and end as edit seconds; the end never before the start. */
    juce::Range<double> getEditTimeRange (const MidiClip&) const;

    double getLengthSeconds (const MidiClip&) const;

    /** The shortest length a note is given when asked for 0 or less: 1/960 beat. */
    static constexpr double minimumLength = 1.0 / 960.0;

    //==============================================================================
    juce::ValueTree state;
    /** In a looped playback copy, the element the copy was made from; else invalid. */
    juce::ValueTree sourceState;
    std::unique_ptr<MidiList> noteAutomation;

    double startBeat = 0.0;
    double lengthBeats = 0.0;
    juce::uint8 noteNumber = 0, velocity = 0, colourIndex = 0;
    bool isMute = false;

private:
    JUCE_DECLARE_NON_COPYABLE (MidiNote)
};

} // namespace quorvelle_engine
