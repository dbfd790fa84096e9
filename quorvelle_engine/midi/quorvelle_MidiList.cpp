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
    : ValueTreeObjectList<EventType> (parent)
{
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
    const juce::ScopedLock sl (lock);
    needsSorting = true;
}

template <typename EventType>
EventType* MidiList::EventList<EventType>::findObjectFor (const juce::ValueTree& child) const
{
    for (auto* o : this->objectArray)
        if (o->state == child)
            return o;

    return nullptr;
}

template <typename EventType>
void MidiList::EventList<EventType>::valueTreePropertyChanged (juce::ValueTree& child, const juce::Identifier& property)
{
    // Changes deeper in the tree (a note's own automation) reach this listener too;
    // they belong to no object of this list and are not found.
    auto* o = findObjectFor (child);

    if (o == nullptr)
        return;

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
    if constexpr (std::is_same_v<EventType, MidiNote>)
        return v.hasType (ModelIds::NOTE) || v.hasType (ModelIds::NOTE_EXP);
    else if constexpr (std::is_same_v<EventType, MidiControllerEvent>)
        return v.hasType (ModelIds::CONTROL);
    else
        return v.hasType (ModelIds::SYSEX);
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

template <typename EventType>
const juce::Array<EventType*>& MidiList::EventList<EventType>::getSortedList()
{
    const juce::ScopedLock sl (lock);

    if (needsSorting)
    {
        needsSorting = false;
        sortedObjects = this->objectArray;
        std::sort (sortedObjects.begin(), sortedObjects.end(),
                   [] (const EventType* a, const EventType* b) { return positionOf (*a) < positionOf (*b); });
    }

    return sortedObjects;
}

template class MidiList::EventList<MidiNote>;
template class MidiList::EventList<MidiControllerEvent>;
template class MidiList::EventList<MidiSysexEvent>;

//==============================================================================
MidiList::MidiList()
    : state (ModelIds::MIDISEQUENCE)
{
    state.setProperty (ModelIds::ver, 1, nullptr);
    initialise (nullptr);
}

MidiList::MidiList (const juce::ValueTree& element, juce::UndoManager* um)
    : state (element)
{
    jassert (state.hasType (ModelIds::MIDISEQUENCE));

    if (state.isValid())
        state.setProperty (ModelIds::ver, 1, um);

    initialise (um);
}

MidiList::~MidiList()
{
    sysexList.reset();
    controllerList.reset();
    noteList.reset();
}

juce::ValueTree MidiList::createDefaultState()
{
    return juce::ValueTree (ModelIds::MIDISEQUENCE, { { ModelIds::ver, 1 }, { ModelIds::channelNumber, 1 } });
}

void MidiList::initialise (juce::UndoManager* um)
{
    const ScopedCrashTrace trace (__FILE__, "initialise", __LINE__);

    const int storedChannel = state.getProperty (ModelIds::channelNumber);
    midiChannel.referTo (state, ModelIds::channelNumber, um, 0);

    const int corrected = juce::jlimit (1, 16, storedChannel);

    if (state.isValid() && corrected != midiChannel.get())
        midiChannel = corrected;

    isComp.referTo (state, ModelIds::isComp, nullptr, false);

    noteList = std::make_unique<EventList<MidiNote>> (state);
    controllerList = std::make_unique<EventList<MidiControllerEvent>> (state);
    sysexList = std::make_unique<EventList<MidiSysexEvent>> (state);
}

//==============================================================================
const juce::Array<MidiNote*>& MidiList::getNotes() const                         { return noteList->getSortedList(); }
const juce::Array<MidiControllerEvent*>& MidiList::getControllerEvents() const   { return controllerList->getSortedList(); }
const juce::Array<MidiSysexEvent*>& MidiList::getSysexEvents() const             { return sysexList->getSortedList(); }

int MidiList::getNumNotes() const noexcept              { return noteList->objectArray.size(); }
int MidiList::getNumControllerEvents() const noexcept   { return controllerList->objectArray.size(); }
int MidiList::getNumSysexEvents() const noexcept        { return sysexList->objectArray.size(); }

double MidiList::getFirstBeatNumber() const
{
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

    if (channel == midiChannel.get())
        return;

    midiChannel = channel;

    for (auto* n : noteList->objectArray)
        if (auto* automation = n->getNoteAutomationIfPresent())
            automation->setMidiChannel (channel);
}

MidiNote* MidiList::addNote (int pitch, double startBeat, double lengthInBeats, int velocity,
                             int colourIndex, juce::UndoManager* um)
{
    CRASH_TRACER;

    if (! state.isValid())
        return nullptr;

    juce::ValueTree note (ModelIds::NOTE);
    note.setProperty (ModelIds::p, pitch, nullptr);
    note.setProperty (ModelIds::b, startBeat, nullptr);
    note.setProperty (ModelIds::l, juce::jmax (0.0, lengthInBeats), nullptr);
    note.setProperty (ModelIds::v, velocity, nullptr);
    note.setProperty (ModelIds::c, colourIndex, nullptr);

    state.appendChild (note, um);
    return noteList->findObjectFor (note);
}

MidiNote* MidiList::addNoteCopy (const MidiNote& source, juce::UndoManager* um)
{
    CRASH_TRACER;

    if (! state.isValid())
        return nullptr;

    auto copy = source.state.createCopy();
    state.appendChild (copy, um);
    return noteList->findObjectFor (copy);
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
    return sysexList->findObjectFor (v);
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
    constexpr double tolerance = 0.0001;
    juce::Array<juce::ValueTree> toRemove;

    const auto notes = getNotes();

    for (auto* n : notes)
    {
        const auto start = n->startBeat;
        const auto end = n->getEndBeat();

        if (start < endBeat - tolerance && end > startBeat + tolerance)
        {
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

        if (! (start <= beat && beat < juce::jmax (n->getEndBeat(), start)))
            continue;

        if (type == MidiControllerEvent::aftertouchType && n->getNoteNumber() != metadata)
            continue;

        const bool held = std::any_of (heldNotes.begin(), heldNotes.end(),
                                       [n, channel] (const auto& h) { return h.first == n && h.second == channel; });

        if (held)
            n->getNoteAutomation (um).addControllerEvent (type, value, metadata, beat - start, um);
    }
}

} // namespace quorvelle_engine
