/*
 * Keeps the tempo and time signature points of an edit and the section table derived from them.
 * The settings read and write the state tree through the undo manager, and rebuildSections() turns
 * both lists into a new table and gives each setting its start time. On the message thread it also
 * schedules an update that drops the edit's clip render segments and reports the change.
 * Operations that must keep content on its beats record a snapshot before they touch the points
 * and apply it after. TempoPosition walks over one table that it holds on to.
 */
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoChangeSnapshot.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace quorvelle_engine
{

namespace
{
    /** The nearest whole beat, halves to even. */
    int nearestTempoBeat (double beats)
    {
        // The limits keep the value inside the range of an int, outside which the cast has no
        // defined result. Beat 2.5 becomes 2 and 3.5 becomes 4.
        return (int) std::nearbyint (juce::jlimit (-2.0e9, 2.0e9, beats));
    }

    // Needs the list in order of start beat. Gives the last of several settings on the same beat,
    // and -1 when the list is empty or all settings start later.
    template <typename SettingType>
    int lastIndexAtOrBeforeBeat (const juce::Array<SettingType*>& list, int beat)
    {
        auto it = std::upper_bound (list.begin(), list.end(), beat,
                                    [] (int b, SettingType* s) { return b < s->startBeat.get(); });
        return (int) (it - list.begin()) - 1;
    }

    // Compares the start times written by the latest rebuildSections(), so a point changed since
    // then is still found at its old time.
    template <typename SettingType>
    int lastIndexAtOrBeforeTime (const juce::Array<SettingType*>& list, double time)
    {
        auto it = std::upper_bound (list.begin(), list.end(), time,
                                    [] (double t, SettingType* s) { return t < s->startTime; });
        return (int) (it - list.begin()) - 1;
    }
}

//==============================================================================
TempoSetting::TempoSetting (TempoSequence& ts, const juce::ValueTree& v)
    : CurveEditorPoint (0, nullptr), ownerSequence (ts), state (v)
{
    // Assigning to one of these values writes the property to the tree as an undoable change. The
    // last argument is what a missing property reads as.
    auto* um = &ts.getEdit().getUndoManager();
    startBeat.referTo (state, ModelIds::startBeat, um, 0);
    bpm.referTo (state, ModelIds::bpm, um, 120.0);
    curve.referTo (state, ModelIds::curve, um, 0.0f);
}

TempoSetting::~TempoSetting()
{
    notifyListenersOfDeletion();
}

juce::String TempoSetting::getSelectableDescription()   { return juce::translate ("Tempo"); }

Edit& TempoSetting::getEdit() const noexcept            { return ownerSequence.getEdit(); }

void TempoSetting::set (int newStartBeat, double newBpm, float newCurve, bool keepContentInPlace)
{
    CRASH_TRACER;
    // The comparisons below must be made with what the tree holds now, not with an older cached
    // copy.
    startBeat.forceUpdateOfCachedValue();
    bpm.forceUpdateOfCachedValue();
    curve.forceUpdateOfCachedValue();

    // A value that is not finite leaves the present one unchanged. This has to come before the
    // limiting.
    if (! std::isfinite (newBpm))
        newBpm = bpm.get();

    if (! std::isfinite (newCurve))
        newCurve = curve.get();

    newBpm = juce::jlimit (TempoSectionTable::minBpm, TempoSectionTable::maxBpm, newBpm);
    newCurve = juce::jlimit (-1.0f, 1.0f, newCurve);

    // A call that changes nothing leaves no undo step and moves no content.
    if (newBpm == bpm.get() && newCurve == curve.get() && newStartBeat == startBeat.get())
        return;

    auto& edit = getEdit();
    const bool editAlive = Selectable::isAlive (&edit);
    std::optional<Edit::TempoChangeSnapshot> snapshot;

    // Recorded before the first write, while the old map still gives each clip its beat. Without
    // it the content is not remapped here.
    if (editAlive && keepContentInPlace)
        snapshot.emplace (edit);

    if (newBpm != bpm.get())             bpm = newBpm;
    if (newCurve != curve.get())         curve = newCurve;
    if (newStartBeat != startBeat.get()) startBeat = newStartBeat;

    if (editAlive)
    {
        changed();

        // Comes after all writes, because applying the snapshot rebuilds the map from them.
        if (snapshot)
            snapshot->applyToEdit (edit);
    }
}

void TempoSetting::removeFromEdit()
{
    CRASH_TRACER;
    auto& edit = getEdit();

    // The last tempo stays, since a table needs at least one.
    if (! Selectable::isAlive (&edit) || ownerSequence.getNumTempos() <= 1)
        return;

    // The list may let go of this object once its tree is removed; the reference keeps it in
    // existence until the method ends.
    Ptr keepAlive (this);
    Edit::TempoChangeSnapshot snapshot (edit);
    state.getParent().removeChild (state, &edit.getUndoManager());
    snapshot.applyToEdit (edit);
}

//==============================================================================
TimeSigSetting::TimeSigSetting (TempoSequence& ts, const juce::ValueTree& v)
    : TrackItem (ts.getEdit(), {}, Type::timeSig), ownerSequence (ts), state (v)
{
    auto* um = &ts.getEdit().getUndoManager();
    startBeat.referTo (state, ModelIds::startBeat, um, 0);
    numerator.referTo (state, ModelIds::numerator, um, 4);
    denominator.referTo (state, ModelIds::denominator, um, 4);
    triplets.referTo (state, ModelIds::triplets, um, false);
}

TimeSigSetting::~TimeSigSetting()
{
    notifyListenersOfDeletion();
}

juce::String TimeSigSetting::getSelectableDescription()  { return juce::translate ("Time Signature"); }

juce::String TimeSigSetting::getName()
{
    return juce::String (numerator.get()) + "/" + juce::String (denominator.get());
}

Track* TimeSigSetting::getTrack() const
{
    return ownerSequence.getEdit().getTempoTrack();
}

double TimeSigSetting::getEndTime() const
{
    const int num = ownerSequence.getNumTimeSigs();

    // A signature lasts until the next one starts. The last has no successor and gets a nominal
    // length of one second.
    for (int i = 0; i < num; ++i)
        if (ownerSequence.getTimeSig (i) == this)
            if (auto* next = ownerSequence.getTimeSig (i + 1))
                return next->getStartTime();

    return getStartTime() + 1.0;
}

void TimeSigSetting::setStringTimeSig (const juce::String& text)
{
    CRASH_TRACER;

    if (! text.containsChar ('/'))
        return;

    // "7/8" gives 7 and 8. Text that is no number reads as 0, which is stored as it is and counts
    // as 1 when the table is built.
    const int newNumerator = text.upToFirstOccurrenceOf ("/", false, false).trim().getIntValue();
    const int newDenominator = text.fromLastOccurrenceOf ("/", false, false).trim().getIntValue();

    if (newNumerator != numerator.get())
        numerator = newNumerator;

    if (newDenominator != denominator.get())
        denominator = newDenominator;
}

//==============================================================================
template <typename SettingType>
void TempoAndTimeSigListBase<SettingType>::triggerRebuild()
{
    // Nothing is scheduled while the edit loads; loadFromState() does one rebuild of its own at
    // the end.
    if (sequence.canScheduleUpdates())
        triggerAsyncUpdate();
}

template <typename SettingType>
void TempoAndTimeSigListBase<SettingType>::handleAsyncUpdate()
{
    sequence.rebuildSections();
}

// The template's method bodies are in this source file, so both versions have to be instantiated
// here for other source files to link to them.
template class TempoAndTimeSigListBase<TempoSetting>;
template class TempoAndTimeSigListBase<TimeSigSetting>;

TempoSequence::TempoSettingList::TempoSettingList (TempoSequence& ts, const juce::ValueTree& v)
    : TempoAndTimeSigListBase<TempoSetting> (ts, v, ModelIds::TEMPO)
{
}

TempoSequence::TimeSigList::TimeSigList (TempoSequence& ts, const juce::ValueTree& v)
    : TempoAndTimeSigListBase<TimeSigSetting> (ts, v, ModelIds::TIMESIG)
{
}

//==============================================================================
TempoPosition::TempoPosition (const TempoSequence& ts)
    : sequence (ts), table (ts.getSections())
{
}

const TempoSection& TempoPosition::getCurrentSection() const noexcept
{
    static const TempoSection defaultSection {};

    // A position can be asked before a table with rows has been built; it then counts at 120 bpm
    // in 4/4.
    if (table == nullptr || table->isEmpty())
        return defaultSection;

    return table->sections[(size_t) juce::jlimit (0, table->size() - 1, index)];
}

double TempoPosition::getBeats() const noexcept
{
    const auto& s = getCurrentSection();
    return (time - s.startTime) * s.beatsPerSecond + s.startBeat;
}

void TempoPosition::setTime (double newTime)
{
    // The only place where a position takes up a newer table. The other moves stay on the one it
    // holds, so its index and time keep referring to the same rows.
    table = sequence.getSections();
    time = newTime;
    index = table->indexForTime (newTime);
}

void TempoPosition::addBeats (double x)
{
    if (table == nullptr || table->isEmpty())
    {
        time += x * TempoSection().secondsPerBeat;
        return;
    }

    const auto& s = table->sections;
    const int last = table->size() - 1;
    index = juce::jlimit (0, last, index);

    if (x > 0)
    {
        // Uses up the beats as far as the next row, then goes on at that row's tempo. With 120 bpm
        // until 2 s and 60 bpm after, adding 5 beats at 1 s spends 2 beats to reach 2 s, and the
        // other 3 last a second each, which ends at 5 s.
        while (index < last && s[(size_t) index + 1].startTime <= time + x * s[(size_t) index].secondsPerBeat)
        {
            x -= (s[(size_t) index + 1].startTime - time) * s[(size_t) index].beatsPerSecond;
            time = s[(size_t) index + 1].startTime;
            ++index;
        }
    }
    else
    {
        // Here x is negative and rises towards 0 as rows are crossed. A move that ends exactly on
        // a row's start stays in that row, and one before the first row goes on at the first
        // tempo.
        while (index >= 1 && s[(size_t) index].startTime > time + x * s[(size_t) index].secondsPerBeat)
        {
            x += (time - s[(size_t) index].startTime) * s[(size_t) index].beatsPerSecond;
            time = s[(size_t) index].startTime;
            --index;
        }
    }

    time += x * s[(size_t) index].secondsPerBeat;
}

void TempoPosition::addBars (int bars)
{
    for (int i = 0; i < std::abs (bars); ++i)
    {
        // Read again for each bar, because the step before may have entered a section with another
        // time signature.
        const double barLength = getCurrentSection().numerator;
        addBeats (bars > 0 ? barLength : -barLength);
    }
}

void TempoPosition::setBarsBeats (int bars, double beats)
{
    time = table->barsBeatsToTime (bars, beats);

    if (table->isEmpty())
        return;

    const auto& s = table->sections;
    const int last = table->size() - 1;

    if (index > last)
        index = last;

    index = std::max (0, index);

    // Walks from the old index instead of searching, which is short for nearby positions. The two
    // loops end on the last row that starts at or before the time, the same row setTime() would
    // choose.
    while (index > 0 && time < s[(size_t) index].startTime)
        --index;

    while (index < last && s[(size_t) index + 1].startTime <= time)
        ++index;
}

//==============================================================================
TempoSequence::TempoSequence (Edit& e)
    : edit (&e), state (ModelIds::TEMPOSEQUENCE),
      sectionTable (std::make_shared<const TempoSectionTable>())
{
}

TempoSequence::~TempoSequence()
{
    // Comes first, so that no scheduled update can arrive while the members below are being taken
    // down.
    cancelPendingUpdate();
    notifyListenersOfDeletion();
    // Readers find an empty table here, not a null pointer; a position that holds the old table
    // keeps it.
    sectionTable.store (std::make_shared<const TempoSectionTable>());
    retiredTables.clear();
    timeSigs.reset();
    tempos.reset();
}

juce::String TempoSequence::getSelectableDescription()  { return juce::translate ("Tempo Curve"); }

bool TempoSequence::canScheduleUpdates() const
{
    return edit != nullptr && ! edit->isLoadInProgress;
}

void TempoSequence::loadFromState (Edit& e, const juce::ValueTree& tree)
{
    CRASH_TRACER;
    edit = &e;
    state = tree;

    timeSigs.reset();
    tempos.reset();
    tempos = std::make_unique<TempoSettingList> (*this, state);
    timeSigs = std::make_unique<TimeSigList> (*this, state);

    // The rest of the class counts on at least one tempo and one time signature. Without an undo
    // manager the insertion cannot be undone.
    if (tempos->objectArray.isEmpty())
        insertTempo (0.0, nullptr);

    if (timeSigs->objectArray.isEmpty())
        insertTimeSig (0.0, nullptr);

    // The table counts the first point from beat 0 whatever it stores, so the stored beat is
    // brought into line with that.
    if (auto* first = tempos->objectArray.getFirst(); first != nullptr && first->startBeat.get() != 0)
        first->startBeat = 0;

    if (auto* first = timeSigs->objectArray.getFirst(); first != nullptr && first->startBeat.get() != 0)
        first->startBeat = 0;

    // Puts the tempos in order by moving late ones up: beats 0, 8, 4 become 0, 8, 8. Two tempos
    // may share a beat, which makes a step.
    for (int i = 1; i < tempos->objectArray.size(); ++i)
    {
        auto* t = tempos->objectArray.getUnchecked (i);
        const int minBeat = tempos->objectArray.getUnchecked (i - 1)->startBeat.get();

        if (t->startBeat.get() < minBeat)
            t->startBeat = minBeat;
    }

    // Time signatures need a beat of their own: 0, 4, 4 become 0, 4, 5.
    for (int i = 1; i < timeSigs->objectArray.size(); ++i)
    {
        auto* t = timeSigs->objectArray.getUnchecked (i);
        const int minBeat = timeSigs->objectArray.getUnchecked (i - 1)->startBeat.get() + 1;

        if (t->startBeat.get() < minBeat)
            t->startBeat = minBeat;
    }

    // Called directly, as triggerRebuild() does nothing during a load.
    rebuildSections();
}

//==============================================================================
double TempoSequence::timeToBeats (double time) const noexcept                 { return getSections()->timeToBeats (time); }
// Each call reads whichever table is published at that moment, so two calls in a row may use
// different ones if a rebuild comes between them.
double TempoSequence::beatsToTime (double beats) const noexcept                { return getSections()->beatsToTime (beats); }
double TempoSequence::barsBeatsToTime (int bars, double beats) const noexcept  { return getSections()->barsBeatsToTime (bars, beats); }
double TempoSequence::getBpmAt (double time) const noexcept                    { return getSections()->getBpmAt (time); }
double TempoSequence::timeToQuarterNotes (double time) const noexcept          { return getSections()->timeToQuarterNotes (time); }
double TempoSequence::quarterNotesToTime (double quarterNotes) const noexcept  { return getSections()->quarterNotesToTime (quarterNotes); }

void TempoSequence::timeToBarsBeats (double time, int& bars, double& beats) const noexcept
{
    getSections()->timeToBarsBeats (time, bars, beats);
}

TempoSetting* TempoSequence::getTempoAtBeat (int beat) const
{
    if (tempos == nullptr || tempos->objectArray.isEmpty())
        return nullptr;

    // A beat before the first point gives index -1, which is raised to 0 so that the first tempo
    // applies there too.
    return tempos->objectArray.getUnchecked (std::max (0, lastIndexAtOrBeforeBeat (tempos->objectArray, beat)));
}

TempoSetting* TempoSequence::getTempoAt (double time) const
{
    if (tempos == nullptr || tempos->objectArray.isEmpty())
        return nullptr;

    return tempos->objectArray.getUnchecked (std::max (0, lastIndexAtOrBeforeTime (tempos->objectArray, time)));
}

TimeSigSetting* TempoSequence::getTimeSigAtBeat (int beat) const
{
    if (timeSigs == nullptr || timeSigs->objectArray.isEmpty())
        return nullptr;

    return timeSigs->objectArray.getUnchecked (std::max (0, lastIndexAtOrBeforeBeat (timeSigs->objectArray, beat)));
}

TimeSigSetting* TempoSequence::getTimeSigAt (double time) const
{
    if (timeSigs == nullptr || timeSigs->objectArray.isEmpty())
        return nullptr;

    return timeSigs->objectArray.getUnchecked (std::max (0, lastIndexAtOrBeforeTime (timeSigs->objectArray, time)));
}

int TempoSequence::getNumTempos() const                 { return tempos != nullptr ? tempos->objectArray.size() : 0; }
int TempoSequence::getNumTimeSigs() const               { return timeSigs != nullptr ? timeSigs->objectArray.size() : 0; }
// An index outside the list gives a null pointer, which callers such as
// TimeSigSetting::getEndTime() use to detect the end.
TempoSetting* TempoSequence::getTempo (int i) const     { return tempos != nullptr ? tempos->objectArray[i] : nullptr; }
TimeSigSetting* TempoSequence::getTimeSig (int i) const { return timeSigs != nullptr ? timeSigs->objectArray[i] : nullptr; }

double TempoSequence::getBpmBetween (const TempoSetting& from, const TempoSetting* next, double beat)
{
    const TempoChangeInput a { from.startBeat.get(), from.bpm.get(), from.curve.get() };

    if (next == nullptr)
        return TempoSectionTable::getBpmBetween (TempoSectionTable::sanitised (a), nullptr, beat);

    const TempoChangeInput b { next->startBeat.get(), next->bpm.get(), next->curve.get() };
    // Both points are limited just as in the build, so that the result agrees with the table.
    const auto nextInput = TempoSectionTable::sanitised (b);
    return TempoSectionTable::getBpmBetween (TempoSectionTable::sanitised (a), &nextInput, beat);
}

//==============================================================================
juce::ValueTree TempoSequence::createTempoTree (int startBeat, double bpm, float curve)
{
    // The node belongs to no tree yet, and its values are stored as given; limits are applied when
    // the table is built.
    return juce::ValueTree (ModelIds::TEMPO, { { ModelIds::startBeat, startBeat },
                                               { ModelIds::bpm, bpm },
                                               { ModelIds::curve, curve } });
}

TempoSetting::Ptr TempoSequence::insertTempo (double time, juce::UndoManager* um)
{
    CRASH_TRACER;
    jassert (tempos != nullptr);

    // Positions before the edit start belong to beat 0, so that the first point keeps
    // starting there and the list stays in time order.
    const int beat = tempos->objectArray.isEmpty() ? 0 : std::max (0, nearestTempoBeat (timeToBeats (time)));
    // Read before the point is added, so a point put into a curve starts with the tempo the map
    // already has there.
    const double newBpm = getBpmAt (time);

    // The new point goes behind the others on its beat, which lets the last line find it by beat.
    // The tree index skips the time signatures, and -1 appends to an empty list.
    const int after = lastIndexAtOrBeforeBeat (tempos->objectArray, beat);
    const int childIndex = after >= 0 ? state.indexOf (tempos->objectArray.getUnchecked (after)->state) + 1 : -1;

    // Curve 1 holds the new tempo as far as the next point.
    state.addChild (createTempoTree (beat, newBpm, 1.0f), childIndex, um);
    return getTempoAtBeat (beat);
}

TimeSigSetting::Ptr TempoSequence::insertTimeSig (double time, juce::UndoManager* um)
{
    CRASH_TRACER;
    jassert (timeSigs != nullptr);

    if (timeSigs->objectArray.isEmpty())
    {
        state.addChild (juce::ValueTree (ModelIds::TIMESIG, { { ModelIds::numerator, 4 },
                                                              { ModelIds::denominator, 4 },
                                                              { ModelIds::startBeat, 0 } }), -1, um);
        return getTimeSigAtBeat (0);
    }

    const int beat = std::max (0, nearestTempoBeat (timeToBeats (time)));
    auto* current = getTimeSigAtBeat (beat);

    // A beat has one time signature at most, so the existing one is handed back for the caller to
    // change.
    if (current->startBeat.get() == beat)
        return current;

    // The copy takes over the signature in force, triplets included. Its beat is set before it
    // joins the tree, so the insertion is a single undoable action.
    auto newTree = current->state.createCopy();
    newTree.setProperty (ModelIds::startBeat, beat, nullptr);
    state.addChild (newTree, state.indexOf (current->state) + 1, um);
    return getTimeSigAtBeat (beat);
}

void TempoSequence::removeTempo (int index, bool remapEdit)
{
    CRASH_TRACER;

    // One tempo must remain. The first may go: of points at beats 0 and 8, the second then applies
    // from beat 0, since the build counts the first in the list from there.
    if (! Selectable::isAlive (edit) || tempos == nullptr
         || ! juce::isPositiveAndBelow (index, getNumTempos()) || getNumTempos() <= 1)
        return;

    TempoSetting::Ptr setting (getTempo (index));
    std::optional<Edit::TempoChangeSnapshot> snapshot;

    if (remapEdit)
        snapshot.emplace (*edit);

    state.removeChild (setting->state, &edit->getUndoManager());

    if (snapshot)
        snapshot->applyToEdit (*edit);
}

void TempoSequence::removeTimeSig (int index)
{
    CRASH_TRACER;

    // The first time signature cannot be removed.
    if (index < 1 || ! Selectable::isAlive (edit) || ! juce::isPositiveAndBelow (index, getNumTimeSigs()))
        return;

    // A burst of removals becomes one undo step.
    edit->restartUndoTransactionTimer();

    TimeSigSetting::Ptr setting (getTimeSig (index));
    state.removeChild (setting->state, &edit->getUndoManager());
}

void TempoSequence::removeTemposBetween (double startTime, double endTime)
{
    CRASH_TRACER;

    if (! Selectable::isAlive (edit))
        return;

    Edit::TempoChangeSnapshot snapshot (*edit);

    // The first tempo is never visited and so stays. Running backwards keeps the remaining indices
    // valid.
    for (int i = getNumTempos(); --i >= 1;)
    {
        const double t = getTempo (i)->getStartTime();

        // A point exactly at the end time is kept. One snapshot covers the whole run, so the
        // single removals do not remap.
        if (t >= startTime && t < endTime)
            removeTempo (i, false);
    }

    snapshot.applyToEdit (*edit);
}

void TempoSequence::moveTempoStart (int index, int deltaBeats)
{
    CRASH_TRACER;

    if (index < 1 || deltaBeats == 0 || ! juce::isPositiveAndBelow (index, getNumTempos()))
        return;

    auto* t = getTempo (index);
    const int lo = getTempo (index - 1)->startBeat.get();
    const int hi = index + 1 < getNumTempos() ? getTempo (index + 1)->startBeat.get() : maxStartBeat;
    // Added in 64 bits, because a large delta could overflow an int. With neighbours at 4 and 12,
    // moving a point from 8 by 10 gives 18, which is limited to 12; sharing a neighbour's beat is
    // allowed.
    const auto wanted = (juce::int64) t->startBeat.get() + deltaBeats;
    const int newBeat = (int) juce::jlimit ((juce::int64) lo, (juce::int64) std::max (lo, hi), wanted);

    t->set (newBeat, t->bpm.get(), t->curve.get(), true);
}

void TempoSequence::moveTimeSigStart (int index, int deltaBeats)
{
    CRASH_TRACER;

    if (index < 1 || deltaBeats == 0 || ! juce::isPositiveAndBelow (index, getNumTimeSigs()))
        return;

    auto* t = getTimeSig (index);
    const int lo = getTimeSig (index - 1)->startBeat.get();
    const int hi = index + 1 < getNumTimeSigs() ? getTimeSig (index + 1)->startBeat.get() : maxStartBeat;

    // Unlike tempos, time signatures may not share a beat, so there must be a free beat between
    // the neighbours.
    if ((juce::int64) hi < (juce::int64) lo + 2)
        return;

    t->startBeat.forceUpdateOfCachedValue();
    const auto current = (juce::int64) t->startBeat.get();
    const auto wanted = current + deltaBeats;
    // Between neighbours at 4 and 12, a signature at 8 moved by -10 stops at 5, and moved by 10 at
    // 11.
    const int newBeat = wanted <= lo ? lo + 1 : (int) std::min (wanted, (juce::int64) hi - 1);

    if (newBeat != current)
        t->startBeat = newBeat;
}

//==============================================================================
void TempoSequence::rebuildSections()
{
    CRASH_TRACER;

    if (tempos == nullptr || timeSigs == nullptr)
        return;

    std::vector<TempoChangeInput> tempoInputs;
    tempoInputs.reserve ((size_t) tempos->objectArray.size());

    for (auto* t : tempos->objectArray)
        tempoInputs.push_back ({ t->startBeat.get(), t->bpm.get(), t->curve.get() });

    std::vector<TimeSigChangeInput> sigInputs;
    sigInputs.reserve ((size_t) timeSigs->objectArray.size());

    for (auto* t : timeSigs->objectArray)
        sigInputs.push_back ({ t->startBeat.get(), t->numerator.get(), t->denominator.get(), t->triplets.get() });

    std::vector<double> tempoTimes, sigTimes;
    auto newTable = TempoSectionTable::build (tempoInputs, sigInputs, &tempoTimes, &sigTimes);

    // The times come back in list order, so they are matched by index. The lookups by time depend
    // on them.
    for (size_t i = 0; i < tempoTimes.size(); ++i)
        tempos->objectArray.getUnchecked ((int) i)->startTime = tempoTimes[i];

    for (size_t i = 0; i < sigTimes.size(); ++i)
        timeSigs->objectArray.getUnchecked ((int) i)->startTime = sigTimes[i];

    // Off the message thread the sequence belongs to an edit that this thread is loading,
    // which no other thread reads yet: the old table goes at once, and nothing is posted to
    // the message thread, whose update would otherwise prune the retired tables (and tell
    // the edit of the change) while the load goes on writing them.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        sectionTable.store (std::move (newTable));
        return;
    }

    // Only schedules the follow-up, so several rebuilds in a row lead to one notification.
    triggerAsyncUpdate();

    // Readers on other threads may still hold the old table: it is kept until they let
    // it go, so the last reference is always dropped here, on the message thread.
    retiredTables.push_back (sectionTable.exchange (std::move (newTable)));
    releaseUnusedTables();
}

void TempoSequence::releaseUnusedTables()
{
    // A count of 1 means that only this list still holds the table. No new reader can get hold of
    // it, because it is no longer the published one.
    retiredTables.erase (std::remove_if (retiredTables.begin(), retiredTables.end(),
                                         [] (const TempoSectionTablePtr& p) { return p.use_count() <= 1; }),
                         retiredTables.end());
}

void TempoSequence::handleAsyncUpdate()
{
    CRASH_TRACER;
    // Tables that were still being read at the time of the rebuild get another chance to go here.
    releaseUnusedTables();

    if (edit != nullptr)
        edit->discardClipRenderSegments();

    changed();
}

void TempoSequence::flushPendingUpdates()
{
    // The lists go first: their pending rebuild calls rebuildSections(), which schedules the
    // sequence's own update. In the other order that update would still be waiting on return.
    if (tempos != nullptr)   tempos->flushPendingRebuild();
    if (timeSigs != nullptr) timeSigs->flushPendingRebuild();
    handleUpdateNowIfNeeded();
}

} // namespace quorvelle_engine
