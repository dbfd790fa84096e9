/*
 * Presents the children of a MIDISEQUENCE tree as note, controller and sysex objects and edits
 * them by writing to the tree. The tree holds the data: its callbacks, registered here or passed
 * on by an owner, create, refresh and delete the objects, so the adding methods append a child
 * first and then look up its object. There is one EventList per kind, made when the tree first
 * holds an event of that kind, so a list pointer may be null. Readers get views sorted by beat,
 * rebuilt on demand after a change has marked them stale.
 */
#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <algorithm>
#include <type_traits>

namespace quorvelle_engine
{

//==============================================================================
namespace
{
    double positionOf (const MidiNote& n) noexcept              { return n.startBeat; }
    double positionOf (const MidiControllerEvent& e) noexcept   { return e.beatNumber; }
    double positionOf (const MidiSysexEvent& e) noexcept        { return e.message.getTimeStamp(); }

    /** Whether a child of a MIDISEQUENCE is an event of the kind. */
    template <typename EventType>
    bool isEventTree (const juce::ValueTree& v)
    {
        if constexpr (std::is_same_v<EventType, MidiNote>)
            return v.hasType (ModelIds::NOTE) || v.hasType (ModelIds::NOTE_EXP);
        else if constexpr (std::is_same_v<EventType, MidiControllerEvent>)
            return v.hasType (ModelIds::CONTROL);
        else
            return v.hasType (ModelIds::SYSEX);
    }

    /** A removed note or sysex event leaves the MIDI selection of every live selection
        manager (the first SelectedMidiEvents each one holds).
    */
    template <typename EventType>
    void dropFromSelections (EventType* event)
    {
        for (auto* sm : SelectionManager::getAllSelectionManagers())
            if (auto* selected = SelectedMidiEvents::findIn (*sm))
                selected->removeSelectedEvent (event);
    }
}

template <typename EventType>
MidiList::EventList<EventType>::EventList (const juce::ValueTree& parent)
    : ValueTreeObjectList<EventType> (parent, ValueTreeObjectList<EventType>::Listening::throughItsOwner)
{
    // Runs here rather than in the base constructor, where virtual calls would not yet reach the
    // overrides below, such as createNewObject.
    this->populateObjects();
}

template <typename EventType>
MidiList::EventList<EventType>::~EventList()
{
    this->releaseAllObjects();
}

template <typename EventType>
void MidiList::EventList<EventType>::markNeedsSorting()
{
    // Just sets a flag, so many edits in a row cost one sort at the next getSortedList. The lock
    // guards needsSorting and sortedObjects together.
    const juce::ScopedLock sl (lock);
    needsSorting = true;
}

// Compares tree identity, not content, so two notes with equal properties are told apart. Gives
// null when the child has no object in this list.
template <typename EventType>
EventType* MidiList::EventList<EventType>::findObjectFor (const juce::ValueTree& child) const
{
    // From the end: an event just appended (adding a note, importing a file) is found
    // at once, instead of after every event before it.
    for (int i = this->objectArray.size(); --i >= 0;)
        if (auto* o = this->objectArray.getUnchecked (i); o->state == child)
            return o;

    return nullptr;
}

template <typename EventType>
void MidiList::EventList<EventType>::valueTreePropertyChanged (juce::ValueTree& child, const juce::Identifier& property)
{
    // Changes deeper in the tree (a note's own automation) reach this listener too;
    // they belong to no object of this list and are not found. Events of other kinds
    // are not looked for.
    if (! isSuitableChild (child))
        return;

    auto* o = findObjectFor (child);

    if (o == nullptr)
        return;

    // A new time changes the timestamp and the order but needs no fresh read of the message; new
    // data leaves the order alone. Other sysex properties are ignored.
    if constexpr (std::is_same_v<EventType, MidiSysexEvent>)
    {
        if (property == ModelIds::time)
        {
            o->message.setTimeStamp (static_cast<double> (child.getProperty (ModelIds::time)));
            markNeedsSorting();
        }
        else if (property == ModelIds::data)
        {
            o->refreshFromState();
        }
    }
    else
    {
        // The object is refreshed before the view is marked: in the other order a reader could
        // sort by the old beat in between and clear the flag, leaving the view stale.
        o->refreshFromState();

        if (property == ModelIds::b)
            markNeedsSorting();
    }
}

template <typename EventType>
void MidiList::EventList<EventType>::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    ValueTreeObjectList<EventType>::valueTreeChildAdded (parent, child);
    rebindNoteAutomation (parent);
}

template <typename EventType>
void MidiList::EventList<EventType>::valueTreeChildRemoved (juce::ValueTree& exParent, juce::ValueTree& child, int index)
{
    ValueTreeObjectList<EventType>::valueTreeChildRemoved (exParent, child, index);
    rebindNoteAutomation (exParent);
}

template <typename EventType>
void MidiList::EventList<EventType>::rebindNoteAutomation (const juce::ValueTree& parentOfChange)
{
    // A note's automation trees (NOTE > NA > MIDISEQUENCE) that come or go while the
    // note lives: its list must follow, or the automation would neither play nor be
    // edited until the clip is loaded again.
    if constexpr (std::is_same_v<EventType, MidiNote>)
    {
        // The parent of the change is the note when an NA came or went, and the NA when its
        // MIDISEQUENCE did. An event inside that sequence has the sequence as parent and fails the
        // next test, as does a note added to this list's own tree.
        auto noteTree = parentOfChange.hasType (ModelIds::NA) ? parentOfChange.getParent() : parentOfChange;

        if (noteTree.getParent() == this->parentTree)
            if (auto* note = findObjectFor (noteTree))
                note->refreshNoteAutomation();
    }
    else
    {
        juce::ignoreUnused (parentOfChange);
    }
}

template <typename EventType>
bool MidiList::EventList<EventType>::isSuitableChild (const juce::ValueTree& v) const
{
    return isEventTree<EventType> (v);
}

template <typename EventType>
EventType* MidiList::EventList<EventType>::createNewObject (const juce::ValueTree& v)
{
    return new EventType (v);
}

template <typename EventType>
void MidiList::EventList<EventType>::destroyObject (EventType* o)
{
    delete o;
}

template <typename EventType>
void MidiList::EventList<EventType>::objectWasAdded (EventType*)      { markNeedsSorting(); }

template <typename EventType>
void MidiList::EventList<EventType>::objectWasRemoved (EventType* o)
{
    if constexpr (! std::is_same_v<EventType, MidiControllerEvent>)
        dropFromSelections (o);

    // The sorted view may still point at the object that is about to be deleted:
    // drop it now so that no reader meets a dangling pointer.
    const juce::ScopedLock sl (lock);
    sortedObjects.removeFirstMatchingValue (o);
    needsSorting = true;
}

template <typename EventType>
void MidiList::EventList<EventType>::objectsWereReordered()           { markNeedsSorting(); }

// The lock covers the rebuild, not the caller's use of the returned reference. A later sort or
// removal changes the same array, so code that edits while iterating copies it first, as
// moveAllBeatPositions does.
template <typename EventType>
const juce::Array<EventType*>& MidiList::EventList<EventType>::getSortedList()
{
    const juce::ScopedLock sl (lock);

    if (needsSorting)
    {
        needsSorting = false;
        sortedObjects = this->objectArray;
        // std::sort is not stable: events on the same beat may come out in any order.
        std::sort (sortedObjects.begin(), sortedObjects.end(),
                   [] (const EventType* a, const EventType* b) { return positionOf (*a) < positionOf (*b); });
    }

    return sortedObjects;
}

// The template bodies live in this source file, so each kind needs its explicit instantiation for
// code elsewhere to link; a new kind needs its own line.
template class MidiList::EventList<MidiNote>;
template class MidiList::EventList<MidiControllerEvent>;
template class MidiList::EventList<MidiSysexEvent>;

//==============================================================================
MidiList::MidiList()
    : state (ModelIds::MIDISEQUENCE)
{
    stampElement (state, nullptr);
    initialise();
}

MidiList::MidiList (const juce::ValueTree& element, juce::UndoManager* um, Listening listening)
    : state (element), undoManager (um), listensToState (listening == Listening::itself)
{
    jassert (state.hasType (ModelIds::MIDISEQUENCE));
    // Comes before initialise, which then caches the corrected channel. The listener is not
    // registered until the end of initialise, so these writes do not call back into a half-built
    // object.
    stampElement (state, um);
    initialise();
}

MidiList::~MidiList()
{
    if (listensToState)
        state.removeListener (this);

    sysexList.reset();
    controllerList.reset();
    noteList.reset();
}

juce::ValueTree MidiList::createDefaultState()
{
    // A copy of one element made once: copying its two properties costs less than
    // building them, and every MIDI clip of a loading edit that has no sequence gets one.
    static const juce::ValueTree defaultState (ModelIds::MIDISEQUENCE, { { ModelIds::ver, 1 }, { ModelIds::channelNumber, 1 } });
    // A ValueTree is a handle to a shared node: handing out defaultState itself would make the
    // clips edit one common sequence.
    return defaultState.createCopy();
}

void MidiList::stampElement (juce::ValueTree& element, juce::UndoManager* um)
{
    if (! element.isValid())
        return;

    element.setProperty (ModelIds::ver, 1, um);

    auto* v = element.getPropertyPointer (ModelIds::channelNumber);
    // A missing channel counts as 0 and is therefore written as 1; 17 becomes 16, and 5 is left
    // without a write.
    const int channel = v != nullptr ? (int) *v : 0;

    if (const int corrected = juce::jlimit (1, 16, channel); corrected != channel)
        element.setProperty (ModelIds::channelNumber, corrected, um);
}

void MidiList::initialise()
{
    const ScopedCrashTrace trace (__FILE__, "initialise", __LINE__);

    readMidiChannel();
    readCompFlag();

    bool hasNotes = false, hasControllers = false, hasSysex = false;

    for (const auto& child : state)
    {
        hasNotes = hasNotes || isEventTree<MidiNote> (child);
        hasControllers = hasControllers || isEventTree<MidiControllerEvent> (child);
        hasSysex = hasSysex || isEventTree<MidiSysexEvent> (child);
    }

    if (hasNotes)        noteList = std::make_unique<EventList<MidiNote>> (state);
    if (hasControllers)  controllerList = std::make_unique<EventList<MidiControllerEvent>> (state);
    if (hasSysex)        sysexList = std::make_unique<EventList<MidiSysexEvent>> (state);

    if (listensToState)
        state.addListener (this);
}

void MidiList::readMidiChannel()
{
    auto* v = state.getPropertyPointer (ModelIds::channelNumber);
    midiChannel = v != nullptr ? (int) *v : 0;
}

void MidiList::readCompFlag()
{
    auto* v = state.getPropertyPointer (ModelIds::isComp);
    isComp = v != nullptr && (bool) *v;
}

template <typename Function>
void MidiList::forEachList (Function&& f)
{
    if (noteList != nullptr)        f (*noteList);
    if (controllerList != nullptr)  f (*controllerList);
    if (sysexList != nullptr)       f (*sysexList);
}

template <typename EventType>
void MidiList::passChildAdded (std::unique_ptr<EventList<EventType>>& list, juce::ValueTree& parent, juce::ValueTree& child)
{
    // A list made here fills itself from the tree, the new child included, so the callback is not
    // passed on as well; that would announce the child twice. The parent test keeps events added
    // to a note's nested sequence from creating a list here, while lists that exist still hear of
    // them for rebindNoteAutomation.
    if (list != nullptr)
        list->valueTreeChildAdded (parent, child);
    else if (parent == state && isEventTree<EventType> (child))
        list = std::make_unique<EventList<EventType>> (state);
}

void MidiList::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The sequence's own properties concern the cached fields, not the events. Reading them back
    // here also lets undo and redo update midiChannel and isComp.
    if (tree == state)
    {
        if (property == ModelIds::channelNumber)
            readMidiChannel();
        else if (property == ModelIds::isComp)
            readCompFlag();

        return;
    }

    forEachList ([&] (auto& list) { list.valueTreePropertyChanged (tree, property); });
}

void MidiList::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    passChildAdded (noteList, parent, child);
    passChildAdded (controllerList, parent, child);
    passChildAdded (sysexList, parent, child);
}

void MidiList::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    forEachList ([&] (auto& list) { list.valueTreeChildRemoved (parent, child, index); });
}

void MidiList::valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex)
{
    forEachList ([&] (auto& list) { list.valueTreeChildOrderChanged (parent, oldIndex, newIndex); });
}

//==============================================================================
namespace
{
    template <typename EventType>
    const juce::Array<EventType*>& sortedEventsOf (const std::unique_ptr<MidiList::EventList<EventType>>& list)
    {
        static const juce::Array<EventType*> none;
        return list != nullptr ? list->getSortedList() : none;
    }

    template <typename EventType>
    int numEventsOf (const std::unique_ptr<MidiList::EventList<EventType>>& list) noexcept
    {
        return list != nullptr ? list->objectArray.size() : 0;
    }
}

const juce::Array<MidiNote*>& MidiList::getNotes() const                         { return sortedEventsOf (noteList); }
const juce::Array<MidiControllerEvent*>& MidiList::getControllerEvents() const   { return sortedEventsOf (controllerList); }
const juce::Array<MidiSysexEvent*>& MidiList::getSysexEvents() const             { return sortedEventsOf (sysexList); }

int MidiList::getNumNotes() const noexcept              { return numEventsOf (noteList); }
int MidiList::getNumControllerEvents() const noexcept   { return numEventsOf (controllerList); }
int MidiList::getNumSysexEvents() const noexcept        { return numEventsOf (sysexList); }

double MidiList::getFirstBeatNumber() const
{
    // Returned as it is when there are no events, and the ceiling otherwise: a first event at a
    // later beat still gives 172800. The first entry of each sorted view is its earliest, and
    // getFirst gives null for an empty one.
    double first = 172800.0;

    if (auto* n = getNotes().getFirst())                first = juce::jmin (first, n->startBeat);
    if (auto* c = getControllerEvents().getFirst())     first = juce::jmin (first, c->beatNumber);
    if (auto* s = getSysexEvents().getFirst())          first = juce::jmin (first, s->getBeatPosition());

    return first;
}

double MidiList::getLastBeatNumber() const
{
    double last = 0.0;

    if (auto* n = getNotes().getLast())                 last = juce::jmax (last, n->getEndBeat());
    if (auto* c = getControllerEvents().getLast())      last = juce::jmax (last, c->beatNumber);
    if (auto* s = getSysexEvents().getLast())           last = juce::jmax (last, s->getBeatPosition());

    return last;
}

//==============================================================================
void MidiList::setMidiChannel (int channel)
{
    CRASH_TRACER;

    if (channel == midiChannel)
        return;

    midiChannel = channel;
    state.setProperty (ModelIds::channelNumber, channel, undoManager);

    // A note's automation is a list with its own channel, which must follow. Notes without
    // automation are passed over; order does not matter, so the unsorted array will do.
    if (noteList != nullptr)
        for (auto* n : noteList->objectArray)
            if (auto* automation = n->getNoteAutomationIfPresent())
                automation->setMidiChannel (channel);
}

void MidiList::setCompList (bool shouldBeComp)
{
    // isComp is false both for a stored false and for an absent property. The second test lets a
    // first call with false still write the property.
    if (shouldBeComp == isComp && state.hasProperty (ModelIds::isComp))
        return;

    isComp = shouldBeComp;
    state.setProperty (ModelIds::isComp, shouldBeComp, nullptr);
}

MidiNote* MidiList::addNote (int pitch, double startBeat, double lengthInBeats, int velocity,
                             int colourIndex, juce::UndoManager* um)
{
    CRASH_TRACER;

    if (! state.isValid())
        return nullptr;

    // The note is built while detached, without undo, so that adding it is a single undoable
    // action and listeners meet a complete note.
    juce::ValueTree note (ModelIds::NOTE);
    note.setProperty (ModelIds::p, pitch, nullptr);
    note.setProperty (ModelIds::b, startBeat, nullptr);
    note.setProperty (ModelIds::l, juce::jmax (0.0, lengthInBeats), nullptr);
    note.setProperty (ModelIds::v, velocity, nullptr);
    note.setProperty (ModelIds::c, colourIndex, nullptr);

    state.appendChild (note, um);
    // appendChild calls listeners before it returns, so the object exists by now if the callbacks
    // reach this list; otherwise the result is null.
    return noteList != nullptr ? noteList->findObjectFor (note) : nullptr;
}

MidiNote* MidiList::addNoteCopy (const MidiNote& source, juce::UndoManager* um)
{
    CRASH_TRACER;

    if (! state.isValid())
        return nullptr;

    // A tree node can have one parent, so the source's own tree cannot be appended. The copy is
    // deep and brings the note's automation along.
    auto copy = source.state.createCopy();
    state.appendChild (copy, um);
    return noteList != nullptr ? noteList->findObjectFor (copy) : nullptr;
}

void MidiList::addControllerEvent (int type, int value, double beat, juce::UndoManager* um)
{
    if (state.isValid())
        state.appendChild (MidiControllerEvent::createTree (type, value, beat), um);
}

void MidiList::addControllerEvent (int type, int value, int metadata, double beat, juce::UndoManager* um)
{
    if (! state.isValid())
        return;

    auto v = MidiControllerEvent::createTree (type, value, beat);
    v.setProperty (ModelIds::metadata, metadata, nullptr);
    state.appendChild (v, um);
}

void MidiList::removeControllerEventsInRange (int type, double startBeat, double endBeat, juce::UndoManager* um)
{
    CRASH_TRACER;
    juce::Array<juce::ValueTree> toRemove;

    // Gathers first, removes later: each removal deletes an object and shrinks the very array
    // looped over here. The range is half open, so with ranges 0 to 4 and 4 to 8 an event on beat
    // 4 falls in the second.
    for (auto* e : getControllerEvents())
        if (e->type == type && e->beatNumber >= startBeat && e->beatNumber < endBeat)
            toRemove.add (e->state);

    for (auto& v : toRemove)
        state.removeChild (v, um);
}

MidiSysexEvent* MidiList::addSysExEvent (const juce::MidiMessage& m, double beat, juce::UndoManager* um)
{
    CRASH_TRACER;

    if (! state.isValid())
        return nullptr;

    auto v = MidiSysexEvent::createTree (m, beat);
    state.appendChild (v, um);
    return sysexList != nullptr ? sysexList->findObjectFor (v) : nullptr;
}

//==============================================================================
void MidiList::moveAllBeatPositions (double delta, juce::UndoManager* um)
{
    CRASH_TRACER;

    if (delta == 0.0)
        return;

    // Copies of the views: each write marks the views for re-sorting.
    const auto notes = getNotes();

    for (auto* n : notes)
        n->setStartAndLength (n->startBeat + delta, n->lengthBeats, um);

    const auto controllers = getControllerEvents();

    for (auto* e : controllers)
    {
        // Clamping at 0 can change distances: with a delta of -3, controllers at beats 1 and 5 go
        // to 0 and 2.
        const auto newBeat = juce::jmax (0.0, e->beatNumber + delta);

        if (newBeat != e->beatNumber)
        {
            e->state.setProperty (ModelIds::b, newBeat, um);
            e->beatNumber = newBeat;
        }
    }

    const auto sysexes = getSysexEvents();

    for (auto* s : sysexes)
        s->setBeatPosition (s->getBeatPosition() + delta, um);
}

void MidiList::rescale (double factor, juce::UndoManager* um)
{
    CRASH_TRACER;

    // Written as a negated range so that NaN, which fails both comparisons, is refused along with
    // zero, negative and extreme factors.
    if (! (factor > 0.001 && factor < 1000.0) || factor == 1.0)
        return;

    const auto notes = getNotes();

    for (auto* n : notes)
        n->setStartAndLength (n->startBeat * factor, n->lengthBeats * factor, um);

    const auto controllers = getControllerEvents();

    for (auto* e : controllers)
    {
        const auto newBeat = juce::jmax (0.0, e->beatNumber * factor);

        if (newBeat != e->beatNumber)
        {
            e->state.setProperty (ModelIds::b, newBeat, um);
            e->beatNumber = newBeat;
        }
    }

    const auto sysexes = getSysexEvents();

    for (auto* s : sysexes)
        s->setBeatPosition (s->getBeatPosition() * factor, um);
}

void MidiList::trimOutsideRange (double startBeat, double endBeat, juce::UndoManager* um)
{
    CRASH_TRACER;
    // Notes that overlap the range by no more than this are removed instead of being left as
    // slivers. For 4 to 8, a note from 3 to 4.00005 goes, while one from 3 to 5 is given start 4
    // and length 1.
    constexpr double tolerance = 0.0001;
    juce::Array<juce::ValueTree> toRemove;

    const auto notes = getNotes();

    for (auto* n : notes)
    {
        const auto start = n->startBeat;
        const auto end = n->getEndBeat();

        if (start < endBeat - tolerance && end > startBeat + tolerance)
        {
            // Notes wholly inside are not written, which spares needless undo steps. Positions
            // stay absolute: nothing is shifted to the start of the range.
            if (start < startBeat || end > endBeat)
            {
                const auto newStart = juce::jmax (start, startBeat);
                n->setStartAndLength (newStart, juce::jmin (end, endBeat) - newStart, um);
            }
        }
        else
        {
            toRemove.add (n->state);
        }
    }

    // No tolerance for events without length: the test is exact and half open, so one on endBeat
    // goes. Looping over the live view works here because nothing is removed until the loops are
    // done.
    for (auto* e : getControllerEvents())
        if (e->beatNumber < startBeat || e->beatNumber >= endBeat)
            toRemove.add (e->state);

    for (auto* s : getSysexEvents())
        if (s->getBeatPosition() < startBeat || s->getBeatPosition() >= endBeat)
            toRemove.add (s->state);

    for (auto& v : toRemove)
    {
        const int index = state.indexOf (v);

        if (index >= 0)
            state.removeChild (index, um);
    }
}

void MidiList::copyFrom (const MidiList& other, juce::UndoManager* um)
{
    CRASH_TRACER;

    // Copying from itself would empty the tree before anything was read from it.
    if (&other == this)
        return;

    for (int i = state.getNumChildren(); --i >= 0;)
        state.removeChild (i, um);

    importedName = {};
    state.copyPropertiesFrom (other.state, um);
    addFrom (other, um);
}

void MidiList::addFrom (const MidiList& other, juce::UndoManager* um)
{
    CRASH_TRACER;

    // Otherwise the loop would append to the tree it is iterating over.
    if (&other == this)
        return;

    for (const auto& child : other.state)
        state.appendChild (child.createCopy(), um);
}

void MidiList::routeControllerToNotes (const HeldNotes& heldNotes, int type, int value, int metadata,
                                       int channel, double beat, juce::UndoManager* um)
{
    CRASH_TRACER;
    const auto notes = getNotes();

    for (auto* n : notes)
    {
        const auto start = n->startBeat;

        // A note at beat 4 of length 2 takes beats from 4 up to but not including 6; a note of
        // length 0 takes none.
        if (! (start <= beat && beat < juce::jmax (n->getEndBeat(), start)))
            continue;

        // For aftertouch, metadata is compared as the note number, so other held notes are left
        // alone.
        if (type == MidiControllerEvent::aftertouchType && n->getNoteNumber() != metadata)
            continue;

        const bool held = std::any_of (heldNotes.begin(), heldNotes.end(),
                                       [n, channel] (const auto& h) { return h.first == n && h.second == channel; });

        // Automation beats count from the note's start: beat 5.5 in a note at 4 is stored as 1.5.
        // Asking for the automation after the tests means notes that fail them are not touched.
        if (held)
            n->getNoteAutomation (um).addControllerEvent (type, value, metadata, beat - start, um);
    }
}

} // namespace quorvelle_engine
