/*
 * Mirrors the PITCH children of one value tree as reference-counted objects, and finds, inserts,
 * moves and sorts them by start beat. The tree holds the data: edits are written to it, through
 * the edit's undo manager except for the default key added on loading, and PitchList keeps its
 * objects in step. The list is null until loadFromState has run, and lookups then find nothing.
 * Changes to the list or to a key's properties also schedule a deferred discard of the clips'
 * render segments, except while the edit loads.
 */
#include <quorvelle_engine/model/automation/quorvelle_PitchSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_TimecodeFormat.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

//==============================================================================
PitchSetting::PitchSetting (PitchSequence& ps, const juce::ValueTree& v)
    : TrackItem (ps.getEdit(), {}, Type::pitch), sequence (ps), state (v)
{
    auto* um = &ps.getEdit().getUndoManager();
    startBeat.referTo (state, ModelIds::start, um, 0.0);
    pitch.referTo (state, ModelIds::pitch, um, 60);
}

PitchSetting::~PitchSetting()
{
    notifyListenersOfDeletion();
}

juce::String PitchSetting::getSelectableDescription()   { return juce::translate ("Key"); }

juce::String PitchSetting::getName()
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int p = pitch.get();

    if (! juce::isPositiveAndNotGreaterThan (p, 127))
        return {};

    // The remainder drops the octave: 60 % 12 = 0 gives "C", 69 % 12 = 9 gives "A".
    return names[p % 12];
}

Track* PitchSetting::getTrack() const
{
    return sequence.getEdit().getTempoTrack();
}

double PitchSetting::getStartTime() const
{
    return sequence.getEdit().getTempoSequence().beatsToTime (startBeat.get());
}

double PitchSetting::getEndTime() const
{
    const int index = sequence.indexOfPitch (this);

    // indexOfPitch gives -1 for a key that is not in the list; index + 1 would then be 0 and pick
    // the first key, hence the test of index as well.
    if (auto* next = sequence.getPitch (index + 1); next != nullptr && index >= 0)
        return next->getStartTime();

    return getStartTime() + 1.0;
}

void PitchSetting::removeFromEdit()
{
    CRASH_TRACER;
    auto parent = state.getParent();

    // The last remaining child stays, so that the sequence is not left without a key. After a
    // removal the list gives up its reference, so this object may be gone unless a Ptr still holds
    // it.
    if (parent.getNumChildren() > 1)
        parent.removeChild (state, &sequence.getEdit().getUndoManager());
}

//==============================================================================
PitchSequence::PitchList::PitchList (PitchSequence& ps, const juce::ValueTree& v)
    : ValueTreeObjectList<PitchSetting, juce::DummyCriticalSection> (v), sequence (ps)
{
    populateObjects();
}

PitchSequence::PitchList::~PitchList()
{
    // A queued update must not arrive during teardown. The objects are released here because a
    // call from the base destructor would no longer reach this class's destroyObject.
    cancelPendingUpdate();
    releaseAllObjects();
}

void PitchSequence::PitchList::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    if (tree.getParent() == parentTree && isSuitableChild (tree))
        triggerUpdate();
}

bool PitchSequence::PitchList::isSuitableChild (const juce::ValueTree& v) const
{
    return v.hasType (ModelIds::PITCH);
}

PitchSetting* PitchSequence::PitchList::createNewObject (const juce::ValueTree& v)
{
    auto* p = new PitchSetting (sequence, v);
    // This is the list's own reference, given back in destroyObject; a Ptr held elsewhere keeps
    // the object alive after that.
    p->incReferenceCount();
    return p;
}

void PitchSequence::PitchList::destroyObject (PitchSetting* p)
{
    p->decReferenceCount();
}

void PitchSequence::PitchList::triggerUpdate()
{
    // Several triggers before the message loop runs collapse into one handleAsyncUpdate.
    if (! sequence.getEdit().isLoadInProgress)
        triggerAsyncUpdate();
}

void PitchSequence::PitchList::handleAsyncUpdate()
{
    sequence.getEdit().discardClipRenderSegments();
}

//==============================================================================
PitchSequence::PitchSequence (Edit& e)
    : edit (&e), state (ModelIds::PITCHSEQUENCE)
{
}

PitchSequence::~PitchSequence()
{
    list.reset();
}

void PitchSequence::loadFromState (Edit& e, const juce::ValueTree& tree)
{
    CRASH_TRACER;
    edit = &e;
    state = tree;
    list.reset();
    list = std::make_unique<PitchList> (*this, state);

    // Added without an undo manager, so that undo cannot take the default key away.
    if (list->objectArray.isEmpty())
        state.addChild (juce::ValueTree (ModelIds::PITCH, { { ModelIds::start, 0.0 }, { ModelIds::pitch, 60 } }),
                        -1, nullptr);

    sortPitches();
}

int PitchSequence::getNumPitches() const                { return list != nullptr ? list->objectArray.size() : 0; }
PitchSetting* PitchSequence::getPitch (int i) const     { return list != nullptr ? list->objectArray[i] : nullptr; }
int PitchSequence::indexOfPitch (const PitchSetting* p) const
{
    return list != nullptr ? list->objectArray.indexOf (const_cast<PitchSetting*> (p)) : -1;
}

PitchSetting* PitchSequence::getPitchAtBeat (double beat) const
{
    if (list == nullptr || list->objectArray.isEmpty())
        return nullptr;

    // Searches from the end and stops before index 0, which is the fallback below. With starts 0,
    // 4 and 8, beat 5 rejects 8 and returns the key at 4. This relies on the list being sorted.
    for (int i = list->objectArray.size(); --i > 0;)
        if (list->objectArray.getUnchecked (i)->startBeat.get() <= beat)
            return list->objectArray.getUnchecked (i);

    return list->objectArray.getFirst();
}

PitchSetting::Ptr PitchSequence::insertPitch (int newPitch, double beat)
{
    CRASH_TRACER;
    auto* um = &edit->getUndoManager();
    auto* current = getPitchAtBeat (beat);

    // Only an exactly equal start counts as the same key change; a negative pitch then leaves the
    // existing key as it is.
    if (current != nullptr && current->startBeat.get() == beat)
    {
        if (newPitch >= 0)
        {
            const int limited = std::min (newPitch, 127);

            if (current->pitch.get() != limited)
                current->pitch = limited;
        }

        return current;
    }

    if (current != nullptr && newPitch < 0)
        newPitch = current->pitch.get();

    // Both positions are worked out before the tree changes. They are kept apart because the list
    // counts just PITCH children, while the tree index counts children of every type. With starts
    // 0, 4 and 8, a key at beat 5 goes to list index 2.
    const int listIndex = current != nullptr ? indexOfPitch (current) + 1 : getNumPitches();
    const int childIndex = current != nullptr ? state.indexOf (current->state) + 1 : -1;

    state.addChild (juce::ValueTree (ModelIds::PITCH, { { ModelIds::start, beat }, { ModelIds::pitch, newPitch } }),
                    childIndex, um);

    return getPitch (listIndex);
}

void PitchSequence::movePitchStart (int index, double deltaBeats)
{
    CRASH_TRACER;

    if (index < 1 || deltaBeats == 0.0 || ! juce::isPositiveAndBelow (index, getNumPitches()))
        return;

    auto& tempo = edit->getTempoSequence();
    auto* p = getPitch (index);
    p->startBeat.forceUpdateOfCachedValue();

    // The limit keeps a large negative delta from moving the key before beat 0. Snapping works on
    // times, so the beat is converted to seconds, rounded and converted back.
    const double b = juce::jlimit (0.0, 1.0e10, tempo.timeToBeats (p->getStartTime()) + deltaBeats);
    const double t = tempo.beatsToTime (b);

    auto* sig = tempo.getTimeSigAt (t);
    const bool triplets = sig != nullptr && sig->triplets.get();
    const double snapped = SnapResolution (TimecodeFormat::barsBeats, 4).roundTime (tempo, triplets, t, 0.4999999999);
    const double newStart = tempo.timeToBeats (snapped);

    if (newStart != p->startBeat.get())
        p->startBeat = newStart;

    // A key moved past a neighbour changes its index: with starts 0, 4 and 8, moving index 1 by 6
    // beats makes it index 2. Callers must not reuse the old index.
    sortPitches();
}

void PitchSequence::sortPitches()
{
    struct ByStart
    {
        int compareElements (const juce::ValueTree& a, const juce::ValueTree& b) const
        {
            const double sa = a.getProperty (ModelIds::start, 0.0), sb = b.getProperty (ModelIds::start, 0.0);
            return sa < sb ? -1 : (sa > sb ? 1 : 0);
        }
    };

    ByStart comparator;
    // The last argument asks for a stable sort, which keeps keys with equal starts in their order.
    state.sort (comparator, &edit->getUndoManager(), true);
}

void PitchSequence::flushPendingUpdates()
{
    if (list != nullptr)
        list->flush();
}

} // namespace quorvelle_engine
