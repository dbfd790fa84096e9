#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/utilities/quorvelle_ValueTreeObjectList.h>
#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/midi/quorvelle_MidiControllerEvent.h>
#include <quorvelle_engine/midi/quorvelle_MidiSysexEvent.h>

#include <memory>
#include <utility>
#include <vector>

namespace quorvelle_engine
{

class Edit;
class MidiClip;
class TempoSequence;
struct GrooveShape;

/** The engine's MIDI sequence: a view over one MIDISEQUENCE element that keeps an
    object for every NOTE, CONTROL and SYSEX child, offers time-sorted views of them
    and performs list-wide edits as undoable tree writes.

    The tree is the document; the list keeps nothing that is not in the tree except
    the name the MIDI import gives it (importedName). All positions are beats from the
    start of the list's content.

    The element must be changed from one thread at a time. The sorted views are rebuilt
    lazily under a lock; a returned array stays valid until the next rebuild.

    The list is the element's one listener on its own behalf (a clip's take has none:
    the clip passes the changes on): it keeps its channel and comp flag itself and hands
    each change to its event lists, which do not listen themselves. An event list is
    made with the first event of its kind, so that the empty sequences of a crowded
    edit's MIDI clips cost no listener and no lists.
*/
class MidiList  : private juce::ValueTree::Listener
{
public:
    /** Makes a new MIDISEQUENCE element (ver 1, channel 1), without undo. */
    MidiList();

    /** How the list hears of changes of its element and the trees below it: through a
        listener of its own, or from an owner that listens to a tree above the element
        anyway and passes each change it hears there on to changeReceiver(). A MIDI clip
        does so for its takes, sparing each take's element a listener (two allocations
        and their release for each clip of an edit).
    */
    enum class Listening { itself, throughItsOwner };

    /** Binds an existing MIDISEQUENCE element, stamping ver = 1 and correcting the
        channel number through the undo manager.
    */
    MidiList (const juce::ValueTree& element, juce::UndoManager*, Listening = Listening::itself);

    ~MidiList() override;

    /** A MIDISEQUENCE with ver = 1 and channelNumber = 1. */
    static juce::ValueTree createDefaultState();

    /** Writes into a MIDISEQUENCE element, through the undo manager, what binding a list
        to it writes: ver = 1 and a channel number within 1-16. An owner that binds its
        lists later than it reads the element calls it when it reads the element, so
        that the late binding writes nothing.
    */
    static void stampElement (juce::ValueTree& element, juce::UndoManager*);

    //==============================================================================
    const juce::Array<MidiNote*>& getNotes() const;
    const juce::Array<MidiControllerEvent*>& getControllerEvents() const;
    const juce::Array<MidiSysexEvent*>& getSysexEvents() const;

    int getNumNotes() const noexcept;
    int getNumControllerEvents() const noexcept;
    int getNumSysexEvents() const noexcept;

    /** The earliest event position; 172800 for an empty list. */
    double getFirstBeatNumber() const;
    /** The latest of 0, the end of the last-starting note, and the last controller and
        sysex positions.
    */
    double getLastBeatNumber() const;

    /** Where an owner that made the list with Listening::throughItsOwner passes on every
        change of the list's element and of the trees below it, before it acts on the
        change itself.
    */
    juce::ValueTree::Listener& changeReceiver() noexcept    { return *this; }

    int getMidiChannel() const noexcept     { return midiChannel; }
    bool isCompList() const noexcept        { return isComp; }

    //==============================================================================
    /** Writes the channel through the undo manager the list was bound with, and gives
        each note's automation the same channel.
    */
    void setMidiChannel (int channel);

    /** Marks the list as a comp or not (without undo). */
    void setCompList (bool);

    MidiNote* addNote (int pitch, double startBeat, double lengthInBeats, int velocity,
                       int colourIndex, juce::UndoManager*);
    MidiNote* addNoteCopy (const MidiNote&, juce::UndoManager*);

    void addControllerEvent (int type, int value, double beat, juce::UndoManager*);
    void addControllerEvent (int type, int value, int metadata, double beat, juce::UndoManager*);
    void removeControllerEventsInRange (int type, double startBeat, double endBeat, juce::UndoManager*);

    MidiSysexEvent* addSysExEvent (const juce::MidiMessage&, double beat, juce::UndoManager*);

    void moveAllBeatPositions (double deltaBeats, juce::UndoManager*);
    void rescale (double factor, juce::UndoManager*);
    void trimOutsideRange (double startBeat, double endBeat, juce::UndoManager*);

    void copyFrom (const MidiList& other, juce::UndoManager*);
    void addFrom (const MidiList& other, juce::UndoManager*);

    /** The MIDI import's table of the notes it has added, each with its channel 1-16. */
    using HeldNotes = std::vector<std::pair<MidiNote*, int>>;

    /** Adds a controller event to the automation of every note that sounds at the beat
        and is held on the given channel (for aftertouch: only notes of that key).
    */
    void routeControllerToNotes (const HeldNotes& heldNotes, int type, int value, int metadata,
                                 int channel, double beat, juce::UndoManager*);

    //==============================================================================
    /** Reads a Standard MIDI File into one new list per track and channel that carries
        events (and one per track for its system-exclusive messages), with the file's
        tempo map. Returns false, leaving the results untouched and lengthInBeats at 0,
        when the file cannot be opened or is not a well-formed MIDI file; the reason is
        logged as an error line.
    */
    static bool readListsFromMidiFile (const juce::File&,
                                       juce::OwnedArray<MidiList>& lists,
                                       juce::Array<double>& tempoBeats,
                                       juce::Array<double>& tempoBpms,
                                       juce::Array<int>& timeSigNumerators,
                                       juce::Array<int>& timeSigDenominators,
                                       double& lengthInBeats);

    /** The same import from a stream (a file's contents already opened or held in
        memory). Failures are logged naming the given source description.
    */
    static bool readListsFromMidiStream (juce::InputStream&, const juce::String& sourceDescription,
                                         juce::OwnedArray<MidiList>& lists,
                                         juce::Array<double>& tempoBeats,
                                         juce::Array<double>& tempoBpms,
                                         juce::Array<int>& timeSigNumerators,
                                         juce::Array<int>& timeSigDenominators,
                                         double& lengthInBeats);

    /** Adds the events of the list's own channel from a sequence whose note-ons are
        matched to their note-offs. With an edit, event times are seconds converted
        through its tempo sequence relative to timeOfListBeatZero; without one, the
        times are taken as beats.
    */
    void importMidiSequence (const juce::MidiMessageSequence&, Edit*, double timeOfListBeatZero,
                             juce::UndoManager*);

    /** As importMidiSequence, for MPE input: every channel's notes are added, and the
        channel messages become automation of the notes sounding on their channel.
    */
    void importMPEMidiSequence (const juce::MidiMessageSequence&, Edit*, double timeOfListBeatZero,
                                juce::UndoManager*);

    //==============================================================================
    /** Adds the list's events to the sequence as messages ready to send, timed in
        seconds from the clip's start: positions are quantised and grooved as the clip
        says, notes become note-on/note-off pairs (spread over channels when
        maxNumChannels is not 0), controller-type events and sysex events follow, the
        latest controller values from before the clip being sent at its start.
    */
    void createPlaybackSequence (juce::MidiMessageSequence&, MidiClip&, int maxNumChannels) const;

    /** The messages of one note on a channel: nothing for a muted or very short note. */
    static void addNoteToSequence (juce::MidiMessageSequence&, const MidiClip&, const MidiNote&,
                                   int channel, bool addNoteOff, const GrooveShape* groove);

    /** The message (with a bank select before a program change) of one controller-type
        event.
    */
    static void addControllerToSequence (juce::MidiMessageSequence&, const MidiClip&,
                                         const MidiControllerEvent&, int channel);

    static void addSysexToSequence (juce::MidiMessageSequence&, const MidiClip&, const MidiSysexEvent&);

    /** The events of a note's own automation list that fall inside the note, placed
        from the note's quantised start.
    */
    static void addNoteAutomationToSequence (const MidiList& automationList, juce::MidiMessageSequence&,
                                             const MidiClip&, const MidiNote&, int channel);

    /** The MPE pitch-bend, pressure and timbre messages of a NOTE or EXP element, on the
        channel, at the edit time of baseBeat (the note's start) plus, for an EXP point,
        its "b", minus sequenceStartTime; times before the sequence start are sent at
        its start.
    */
    static void addExpressionMessages (juce::MidiMessageSequence&, const juce::ValueTree& expressionElement,
                                       const TempoSequence&, int channel, double baseBeat,
                                       double sequenceStartTime);

    //==============================================================================
    template <typename EventType>
    class EventList;

    juce::ValueTree state;
    juce::String importedName;

private:
    juce::UndoManager* undoManager = nullptr;   // for writes of the channel
    int midiChannel = 0;                        // the element's channelNumber (0 while absent)
    bool isComp = false;                        // the element's isComp (false while absent)
    bool listensToState = true;                 // false while the owner passes the changes on

    // Null until the element has an event of the kind.
    std::unique_ptr<EventList<MidiNote>> noteList;
    std::unique_ptr<EventList<MidiControllerEvent>> controllerList;
    std::unique_ptr<EventList<MidiSysexEvent>> sysexList;

    /** Reads the cached values and makes the lists of the kinds the element holds. */
    void initialise();
    void readMidiChannel();
    void readCompFlag();

    /** Hands a new child to the list of its kind, or makes that list when the child is
        the element's first event of the kind (the list is built from the element's
        children, this one among them).
    */
    template <typename EventType>
    void passChildAdded (std::unique_ptr<EventList<EventType>>&, juce::ValueTree& parent, juce::ValueTree& child);

    /** Calls the function with each list that exists, notes first. */
    template <typename Function>
    void forEachList (Function&&);

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;

    double beatForTime (double time, Edit*, double timeOfListBeatZero) const;
    void finishImportedName();

    /** Takes a sysex or track-name event of an imported sequence; false for any other. */
    bool importSysexOrTrackName (const juce::MidiMessage&, double beat, juce::UndoManager*);

    /** Names the list after the first program change when it has no name yet. */
    void nameAfterProgramChange (const juce::MidiMessage&);

    JUCE_DECLARE_NON_COPYABLE (MidiList)
};

//==============================================================================
/** The objects of one kind of event, kept in step with the MIDISEQUENCE's children,
    with a lazily rebuilt view sorted by position.
*/
template <typename EventType>
class MidiList::EventList  : public ValueTreeObjectList<EventType>
{
public:
    /** Builds the objects of the parent's children of the kind. The list does not listen
        to the parent: its MidiList hands it every change.
    */
    explicit EventList (const juce::ValueTree& parent);
    ~EventList() override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& exParent, juce::ValueTree& child, int index) override;

    bool isSuitableChild (const juce::ValueTree&) const override;
    EventType* createNewObject (const juce::ValueTree&) override;
    void destroyObject (EventType*) override;
    void objectWasAdded (EventType*) override;
    void objectWasRemoved (EventType*) override;
    void objectsWereReordered() override;

    /** The objects sorted by position; rebuilt only after a change. */
    const juce::Array<EventType*>& getSortedList();

    /** The object made from a given child element, or null. */
    EventType* findObjectFor (const juce::ValueTree&) const;

    void markNeedsSorting();

    /** Rebinds the automation list of the note whose NA trees changed under the parent. */
    void rebindNoteAutomation (const juce::ValueTree& parentOfChange);

    bool needsSorting = true;
    juce::Array<EventType*> sortedObjects;
    juce::CriticalSection lock;
};

} // namespace quorvelle_engine
