/*
 * Keeps comp groups and their sections as objects that mirror a ValueTree, so the tree holds the
 * truth and the objects follow it. A change is written to the tree through the undo manager; the
 * list base then adds, removes or reorders objects, and a property callback copies new values into
 * the section concerned. Because a section starts where the one before it ends, the children must
 * stay sorted by end, and moving one border also moves the neighbour's. Before initialise has
 * bound a valid tree, there is no list and no group can be added.
 */
#include "quorvelle_TrackCompManager.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

namespace
{
    /** Shortest length a section is given when one of its borders is dragged. */
    constexpr double minimumSectionLength = 0.01;

    juce::String getDefaultCompName (int index)
    {
        return TRANS("Comp Group") + " " + juce::String (index);
    }
}

//==============================================================================
TrackCompManager::CompSection::CompSection (const juce::ValueTree& v)  : state (v)
{
    // Both cached fields are filled here because building the object raises no property change. A
    // missing end reads as 0.
    updateFrom (ModelIds::track);
    updateFrom (ModelIds::end);
}

TrackCompManager::CompSection::~CompSection()
{
    // Turns weak references to this section null before its members are destroyed.
    masterReference.clear();
}

void TrackCompManager::CompSection::updateFrom (const juce::Identifier& property)
{
    if (property == ModelIds::track)
        track = ProjectItemID::fromString (state.getProperty (ModelIds::track).toString());
    else if (property == ModelIds::end)
        end = (double) state.getProperty (ModelIds::end);
}

//==============================================================================
TrackCompManager::TrackComp::TrackComp (Edit& e, const juce::ValueTree& v)
    : ValueTreeObjectList<CompSection> (v), state (v), edit (e)
{
    // The cached values write through the undo manager, so assigning to name or a colour is an
    // undoable change to the tree. A property the tree lacks reads as the default given here.
    auto* um = &edit.getUndoManager();
    name.referTo (state, ModelIds::name, um);
    includedColour.referTo (state, ModelIds::includedColour, um, juce::Colour (0xff008000));
    excludedColour.referTo (state, ModelIds::excludedColour, um, juce::Colour (0xffff0000));
    timeFormat.referTo (state, ModelIds::timecodeFormat, um, seconds);

    // Has to run in this constructor: it relies on the overrides below, which a base class
    // constructor could not reach.
    populateObjects();
}

TrackCompManager::TrackComp::~TrackComp()
{
    // Sections are released while this class is still whole, since the base destructor could no
    // longer reach destroyObject as overridden here.
    releaseAllObjects();

    juce::ValueTree none;
    name.referTo (none, {}, nullptr);
    includedColour.referTo (none, {}, nullptr);
    excludedColour.referTo (none, {}, nullptr);
    timeFormat.referTo (none, {}, nullptr);

    notifyListenersOfDeletion();
}

juce::String TrackCompManager::TrackComp::getSelectableDescription()
{
    return TRANS("Track Comp Group");
}

bool TrackCompManager::TrackComp::isSuitableChild (const juce::ValueTree& v) const
{
    return v.hasType (ModelIds::COMPSECTION);
}

TrackCompManager::CompSection* TrackCompManager::TrackComp::createNewObject (const juce::ValueTree& v)
{
    auto* s = new CompSection (v);
    // The list keeps raw pointers, so this is the one reference it owns per section, and
    // destroyObject drops it. Code that goes on using a section after its removal needs a
    // CompSection::Ptr of its own.
    s->incReferenceCount();
    return s;
}

void TrackCompManager::TrackComp::destroyObject (CompSection* s)
{
    s->decReferenceCount();
}

void TrackCompManager::TrackComp::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& property)
{
    // Changes to the comp's own properties arrive here too; their cached values deal with those.
    if (v.hasType (ModelIds::COMPSECTION))
    {
        const int index = indexOfObjectFor (v);

        if (index >= 0)
            objectArray.getUnchecked (index)->updateFrom (property);
    }
}

double TrackCompManager::TrackComp::getSectionStart (int index) const
{
    // Right only while the list is sorted by end. With ends 4, 8 and 12, index 2 starts at 8.
    return index > 0 ? objectArray.getUnchecked (index - 1)->end : 0.0;
}

juce::Array<TrackCompManager::SectionRange> TrackCompManager::TrackComp::getSectionRanges (AudioTrack* track) const
{
    juce::Array<SectionRange> result;
    double start = 0.0;

    // Walks every section even when a track is given, because a start comes from the section
    // before, whichever track that names. With ends 4 (A), 8 (B) and 12 (A), asking for A gives 0
    // to 4 and 8 to 12.
    for (auto* s : objectArray)
    {
        const double end = std::max (s->end, start);

        if (track == nullptr || s->track == track->itemID)
            result.add ({ s, { start, end } });

        start = s->end;
    }

    return result;
}

double TrackCompManager::TrackComp::toSeconds (double t) const
{
    return timeFormat.get() == beats ? edit.getTempoSequence().beatsToTime (t) : t;
}

double TrackCompManager::TrackComp::getHalfCrossfadeSeconds()
{
    // Milliseconds to seconds is 0.001, and half of that is 0.0005: the default of 20 ms gives
    // 0.01 s on each side of a border.
    return UserSettings::getInstance().getDouble ("compCrossfadeMs", 20.0) * 0.0005;
}

void TrackCompManager::TrackComp::setTimeFormat (TimeFormat newFormat)
{
    CRASH_TRACER;
    const auto oldFormat = timeFormat.get();

    if (oldFormat == newFormat)
        return;

    timeFormat = newFormat;

    auto& tempo = edit.getTempoSequence();
    auto* um = &edit.getUndoManager();

    // Runs over a copy of the array, since each write calls back into this object. A section
    // converts only its own end, so the loop's order does not matter. At a steady 120 bpm an end
    // of 8 beats becomes 4 seconds.
    for (auto* s : juce::Array<CompSection*> (objectArray))
    {
        const double converted = oldFormat == beats ? tempo.beatsToTime (s->end)
                                                    : tempo.timeToBeats (s->end);
        s->state.setProperty (ModelIds::end, converted, um);
    }
}

juce::Range<double> TrackCompManager::TrackComp::getTimeRange() const
{
    const double h = getHalfCrossfadeSeconds();
    juce::Range<double> total;
    // Marks whether total holds a real range yet: a union with the initial 0 to 0 would stretch a
    // comp that starts at 10 s back to 0.
    bool any = false;

    for (auto& r : getSectionRanges())
    {
        if (r.compSection->track.isInvalid())
            continue;

        // The widening follows the conversion, so it has the same length in both formats. With the
        // default setting 2 to 5 s becomes 1.99 to 5.01, and a section starting at 0 reaches back
        // to -0.01.
        const double start = toSeconds (r.timeRange.getStart()) - h;
        const double end = std::max (start, toSeconds (r.timeRange.getEnd()) + h);
        const juce::Range<double> widened (start, end);

        total = any ? total.getUnionWith (widened) : widened;
        any = true;
    }

    return total;
}

void TrackCompManager::TrackComp::setSectionTrack (juce::ValueTree& sectionState, ProjectItemID trackID)
{
    sectionState.setProperty (ModelIds::track, trackID.toString(), &edit.getUndoManager());
}

void TrackCompManager::TrackComp::sortSections()
{
    struct ByEnd
    {
        static int compareElements (const juce::ValueTree& a, const juce::ValueTree& b)
        {
            const double ea = a.getProperty (ModelIds::end), eb = b.getProperty (ModelIds::end);
            return ea < eb ? -1 : (eb < ea ? 1 : 0);
        }
    } comparator;

    // The last argument lets sections with equal ends change places, so their order among
    // themselves cannot be relied on.
    state.sort (comparator, &edit.getUndoManager(), false);
}

TrackCompManager::CompSection* TrackCompManager::TrackComp::addSection (AudioTrack* track, double end)
{
    CRASH_TRACER;
    // The timeline starts at 0: an end before it would give the next section a start
    // before the timeline.
    juce::ValueTree section (ModelIds::COMPSECTION);
    // The properties need no undo manager, as the element is not in the tree yet; appending it is
    // the step that gets undone.
    section.setProperty (ModelIds::track, (track != nullptr ? track->itemID : ProjectItemID()).toString(), nullptr);
    section.setProperty (ModelIds::end, std::max (0.0, end), nullptr);
    state.appendChild (section, &edit.getUndoManager());

    sortSections();

    // Looked up by its element, because sorting may have moved it away from the end of the list.
    const int index = indexOfObjectFor (section);
    return index >= 0 ? objectArray.getUnchecked (index) : nullptr;
}

TrackCompManager::CompSection* TrackCompManager::TrackComp::splitSectionAt (double time)
{
    // Nothing lies before the timeline's start to split off.
    if (time <= 0.0)
        return nullptr;

    for (auto& r : getSectionRanges())
    {
        // A border already there: the section that ends at it is the answer, and no
        // empty section is made.
        if (r.timeRange.getEnd() == time)
            return r.compSection.get();

        if (r.timeRange.getStart() <= time && time < r.timeRange.getEnd())
        {
            // The new section takes the front part with the same track; the old one keeps its end
            // and now starts at the split. Splitting 4 to 8 at 6 gives a new section from 4 to 6
            // and leaves 6 to 8 to the old one.
            juce::ValueTree section (ModelIds::COMPSECTION);
            section.setProperty (ModelIds::track, r.compSection->track.toString(), nullptr);
            section.setProperty (ModelIds::end, time, nullptr);
            state.appendChild (section, &edit.getUndoManager());
            sortSections();

            const int index = indexOfObjectFor (section);
            return index >= 0 ? objectArray.getUnchecked (index) : nullptr;
        }
    }

    // The time lies beyond the last section, so a gap fills the stretch from that section's end up
    // to it.
    return addSection (nullptr, time);
}

// Growing swallows the sections it covers, shrinking lets the next section start earlier, and a
// border dragged too near or past the start is held just after it. The next section needs no
// write, as its start is read from this end.
TrackCompManager::CompSection* TrackCompManager::TrackComp::setSectionEnd (CompSection& section, double newEnd)
{
    CompSection::Ptr keepAlive (&section);
    const int index = objectArray.indexOf (&section);

    if (index < 0)
        return &section;

    auto* um = &edit.getUndoManager();
    const double start = getSectionStart (index);
    const double end = section.end;
    // If newEnd lies before the start, both values become newEnd, and their distance of 0 leads to
    // the last case below.
    const double low = std::min (newEnd, start);
    const double high = std::max (newEnd, low);

    if (high >= std::max (start, end))
    {
        // Removal comes first, while the old ends still describe the layout. With ends 4, 8 and
        // 12, dragging the first border to 9 removes 4 to 8 and leaves the last section with 9 to
        // 12.
        removeSectionsWithin ({ low, high }, &section);
        section.state.setProperty (ModelIds::end, high, um);
    }
    else if (high - low >= minimumSectionLength)
    {
        section.state.setProperty (ModelIds::end, high, um);
    }
    else
    {
        // The minimum counts in the comp's unit: with a start of 4, a border dropped at 3 ends up
        // at 4.01 seconds or beats.
        section.state.setProperty (ModelIds::end, start + minimumSectionLength, um);
    }

    return &section;
}

// Shifts both borders by the same amount, the start by way of the previous section's end. With
// ends 4, 8 and 12, moving the middle section to end at 10 gives ends 6, 10 and 12.
TrackCompManager::CompSection* TrackCompManager::TrackComp::moveSection (CompSection& section, double newEndTime)
{
    CompSection::Ptr keepAlive (&section);
    const int index = objectArray.indexOf (&section);

    if (index < 0)
        return &section;

    const double delta = newEndTime - section.end;
    const bool isFirst = index == 0;

    if (delta == 0.0 || (isFirst && delta <= 0.0))
        return &section;

    const double start = getSectionStart (index);
    const double end = section.end;
    double newStart = start + delta;
    double newEnd = std::max (end + delta, newStart);

    // Stops at the timeline's start with the length kept: 2 to 5 moved by -3 becomes 0 to 3.
    if (newStart < 0.0)
    {
        newEnd = std::max (end, start) - start;
        newStart = 0.0;
    }

    if (newStart == start && newEnd == end)
        return &section;

    auto* um = &edit.getUndoManager();
    // The span covers the old and the new place. Sections wholly inside it go; one that only
    // reaches into it stays and is trimmed by the borders set below.
    const double spanStart = std::min (start, newStart);
    const double spanEnd = std::max ({ end, newEnd, spanStart });
    removeSectionsWithin ({ spanStart, spanEnd }, &section);

    // Looked up again because sections in front may be gone. At index 0 the section starts at 0
    // without a neighbour's help.
    const int newIndex = objectArray.indexOf (&section);

    if (newIndex > 0)
        objectArray.getUnchecked (newIndex - 1)->state.setProperty (ModelIds::end, newStart, um);

    section.state.setProperty (ModelIds::end, newEnd, um);

    // A first section moved right would still start at 0, so a gap ending at its new start goes in
    // front. Its own end must be set by then, since addSection sorts by end.
    if (isFirst)
        addSection (nullptr, newStart);

    return &section;
}

void TrackCompManager::TrackComp::removeSection (CompSection& section)
{
    CompSection::Ptr keepAlive (&section);
    const int index = objectArray.indexOf (&section);

    if (index < 0)
        return;

    auto* um = &edit.getUndoManager();

    // Simply taking the section out would let the next one start earlier and play in its place.
    // Before a section with a track it therefore becomes a gap; before a gap it is removed, and
    // that gap grows over it.
    if (auto* next = objectArray[index + 1])
    {
        if (next->track.isValid())
            section.state.setProperty (ModelIds::track, ProjectItemID().toString(), um);
        else
            state.removeChild (section.state, um);

        return;
    }

    if (index > 0)
    {
        auto* previous = objectArray.getUnchecked (index - 1);

        // A gap in front of the removed last section would separate nothing any more, so it goes
        // too.
        if (previous->track.isInvalid())
            state.removeChild (previous->state, um);

        state.removeChild (section.state, um);
    }
}

void TrackCompManager::TrackComp::removeSectionsWithin (juce::Range<double> range, CompSection* sectionToKeep)
{
    // Taken once, before anything is removed, since each removal changes the start of the section
    // after it.
    auto ranges = getSectionRanges();
    auto* um = &edit.getUndoManager();

    for (int i = ranges.size(); --i >= 0;)
    {
        auto& r = ranges.getReference (i);

        if (r.compSection.get() != sectionToKeep
             && r.timeRange.getStart() >= range.getStart()
             && r.timeRange.getEnd() <= range.getEnd())
            state.removeChild (r.compSection->state, um);

        // In a sorted list the sections further forward start no later than this one, so none of
        // them can lie inside the range.
        if (r.timeRange.getStart() < range.getStart())
            break;
    }
}

TrackCompManager::CompSection* TrackCompManager::TrackComp::findSectionWithEdgeInRange (AudioTrack& track,
                                                                                       juce::Range<double> range,
                                                                                       bool& isStart) const
{
    // The full list is needed because a start border belongs to the section before, which may name
    // another track.
    auto all = getSectionRanges();

    for (int i = 0; i < all.size(); ++i)
    {
        auto& r = all.getReference (i);

        if (r.compSection->track != track.itemID)
            continue;

        // The range is half-open, so a border exactly on its end does not count. When both borders
        // lie inside, the start wins.
        if (range.contains (r.timeRange.getStart()))
        {
            isStart = true;
            return i > 0 ? all.getReference (i - 1).compSection.get() : nullptr;
        }

        if (range.contains (r.timeRange.getEnd()))
        {
            isStart = false;
            return r.compSection.get();
        }
    }

    // isStart keeps the caller's value here. As null also answers for the first section's start, a
    // caller has to preset it to false to tell the two apart.
    return nullptr;
}

//==============================================================================
TrackCompManager::TrackCompList::TrackCompList (Edit& e, const juce::ValueTree& v)
    : ValueTreeObjectList<TrackComp> (v), edit (e)
{
    populateObjects();
}

TrackCompManager::TrackCompList::~TrackCompList()
{
    releaseAllObjects();
}

bool TrackCompManager::TrackCompList::isSuitableChild (const juce::ValueTree& v) const
{
    return v.hasType (ModelIds::TRACKCOMP);
}

TrackCompManager::TrackComp* TrackCompManager::TrackCompList::createNewObject (const juce::ValueTree& v)
{
    auto* comp = new TrackComp (edit, v);
    comp->incReferenceCount();
    return comp;
}

void TrackCompManager::TrackCompList::destroyObject (TrackComp* comp)
{
    comp->decReferenceCount();
}

//==============================================================================
TrackCompManager::TrackCompManager (Edit& e)  : edit (e) {}

TrackCompManager::~TrackCompManager()
{
    list.reset();
}

void TrackCompManager::initialise (const juce::ValueTree& v)
{
    CRASH_TRACER;
    list.reset();
    state = v;

    if (state.isValid())
        list = std::make_unique<TrackCompList> (edit, state);
}

int TrackCompManager::getNumGroups() const
{
    return list != nullptr ? list->objectArray.size() : 0;
}

TrackCompManager::TrackComp* TrackCompManager::getTrackComp (int index) const
{
    // The array answers null for an index outside it, so -1 needs no check of its own.
    return list != nullptr ? list->objectArray[index] : nullptr;
}

juce::StringArray TrackCompManager::getCompNames() const
{
    juce::StringArray names;

    for (int i = 0; i < state.getNumChildren(); ++i)
    {
        auto child = state.getChild (i);

        if (! child.hasType (ModelIds::TRACKCOMP))
            continue;

        auto n = child.getProperty (ModelIds::name).toString();
        // names.size() counts the comps so far and not the children, so other elements do not
        // shift the number: an unnamed third comp becomes "Comp Group 2".
        names.add (n.isNotEmpty() ? n : getDefaultCompName (names.size()));
    }

    return names;
}

juce::String TrackCompManager::getCompName (int index) const
{
    if (index == -1)
        return "<" + TRANS("None") + ">";

    auto names = getCompNames();
    return juce::isPositiveAndBelow (index, names.size()) ? names[index] : getDefaultCompName (index);
}

void TrackCompManager::setCompName (int index, const juce::String& newName)
{
    if (auto* comp = getTrackComp (index))
        comp->name = newName;
}

int TrackCompManager::addGroup (const juce::String& newName)
{
    if (! state.isValid())
        return -1;

    juce::ValueTree comp (ModelIds::TRACKCOMP);
    comp.setProperty (ModelIds::name, newName, nullptr);
    state.appendChild (comp, &edit.getUndoManager());
    // The list has created the comp's object during appendChild, so the new one is already the
    // last.
    return getNumGroups() - 1;
}

void TrackCompManager::removeGroup (int index)
{
    CRASH_TRACER;

    // Tracks in no comp carry -1 as well, so without this check all of them would be written to
    // for nothing.
    if (index != -1)
        for (auto* t : getTracksInComp (edit, index))
            t->compGroup = -1;

    if (auto* comp = getTrackComp (index))
        state.removeChild (comp->state, &edit.getUndoManager());
}

juce::Array<AudioTrack*> TrackCompManager::getTracksInComp (Edit& e, int index)
{
    juce::Array<AudioTrack*> result;

    for (auto* t : e.getTracksOfType<AudioTrack>())
        if (t->compGroup.get() == index)
            result.add (t);

    return result;
}

} // namespace quorvelle_engine
