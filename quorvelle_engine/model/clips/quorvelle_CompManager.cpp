// The comp model shared by audio and MIDI clips: the factory, the render trigger, the
// comp hash, the rescaling of sections, the editing of a comp's sections and the track an
// unpacked take goes to.
#include "quorvelle_CompManager.h"
#include "quorvelle_WaveAudioClip.h"
#include "quorvelle_MidiClip.h"
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>

namespace quorvelle_engine
{

namespace
{
    // A section without a stored take index counts as take 0, and one without an end time ends at
    // 0. An invalid tree gives the same values, so callers test isValid() where the difference
    // matters.
    int getTakeIndexOf (const juce::ValueTree& section)    { return section.getProperty (ModelIds::takeIndex, 0); }
    double getEndTimeOf (const juce::ValueTree& section)   { return section.getProperty (ModelIds::endTime, 0.0); }

    /** The tempo setting in force at the time: the last that does not start after it,
        else the first.
    */
    TempoSetting* getTempoInForceAt (TempoSequence& ts, double time)
    {
        if (auto* t = ts.getTempoAt (time))
            return t;

        return ts.getNumTempos() > 0 ? ts.getTempo (0) : nullptr;
    }
}

//==============================================================================
JUCE_IMPLEMENT_SINGLETON (CompFactory)

CompFactory::~CompFactory()
{
    // Clears the singleton pointer, so that getInstanceWithoutCreating() gives null to managers
    // destroyed after the factory.
    clearSingletonInstance();
}

// Finds the manager that registered itself for this clip, or makes one. A registered manager
// counts only while its takes tree still hangs in the clip's state; if that tree was replaced, a
// new manager is made for the new tree. The CompManager constructor attaches just the render
// trigger, so initialise() has to follow before the manager itself hears of changes.
CompManager::Ptr CompFactory::getCompManager (Clip& clip)
{
    CRASH_TRACER;

    {
        // The lock covers the search alone. It is released before a manager is made, whose
        // constructor takes it again in addManager().
        const juce::ScopedLock sl (lock);

        for (auto* m : managers)
            if (&m->clip == &clip && m->takesTree.getParent() == clip.state)
                return m;
    }

    auto* um = &clip.edit.getUndoManager();

    if (auto* wave = dynamic_cast<WaveAudioClip*> (&clip))
    {
        auto takes = clip.state.getOrCreateChildWithName (ModelIds::TAKES, um);
        WaveCompManager::Ptr m (new WaveCompManager (*wave, takes));

        // A comp needs an id of its own: the id names the item its flattened file gets.
        for (int i = takes.getNumChildren(); --i >= 0;)
        {
            auto take = takes.getChild (i);

            if (take.getProperty (ModelIds::isComp, false)
                 && ! ProjectItemID::fromString (take.getProperty (ModelIds::mediaId).toString()).isValid())
                take.setProperty (ModelIds::mediaId, clip.edit.createNewItemID().toString(), um);
        }

        // The returned pointer takes its reference before the local one lets go, so the new
        // manager survives the return.
        return m.get();
    }

    if (auto* midi = dynamic_cast<MidiClip*> (&clip))
    {
        auto comps = clip.state.getOrCreateChildWithName (ModelIds::COMPS, um);
        return new MidiCompManager (*midi, comps);
    }

    return {};
}

void CompFactory::addManager (CompManager* m)
{
    const juce::ScopedLock sl (lock);
    managers.addIfNotAlreadyThere (m);
}

void CompFactory::removeManager (CompManager* m)
{
    const juce::ScopedLock sl (lock);
    managers.removeAllInstancesOf (m);
}

int CompFactory::getNumManagers() const
{
    const juce::ScopedLock sl (lock);
    return managers.size();
}

//==============================================================================
CompManager::RenderTrigger::RenderTrigger (CompManager& o)  : owner (o)
{
    owner.takesTree.addListener (this);
}

CompManager::RenderTrigger::~RenderTrigger()
{
    owner.takesTree.removeListener (this);
}

void CompManager::RenderTrigger::valueTreeChanged()
{
    // Starting a running timer sets its count back, so a burst of changes leads to one render,
    // delayMs after the last of them.
    startTimer (delayMs);
}

void CompManager::RenderTrigger::timerCallback()
{
    // Dragging in the comp editor changes sections continuously: wait for the release.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return;

    // While a button is held the timer keeps running and the test repeats every delayMs. It is
    // stopped just before the render, so one burst renders once.
    stopTimer();
    owner.triggerCompRender();
}

//==============================================================================
CompManager::CompManager (Clip& c, const juce::ValueTree& tree)
    : takesTree (tree), lastOffset (c.getOffset()), clip (c)
{
    // The factory keeps plain pointers, so this registration must be matched by removeManager() in
    // the destructor.
    CompFactory::getInstance()->addManager (this);
    renderTrigger = std::make_unique<RenderTrigger> (*this);
}

CompManager::~CompManager()
{
    takesTree.removeListener (this);
    clip.state.removeListener (this);

    // getInstance() would make a new factory during shutdown, merely to remove an entry it does
    // not have.
    if (auto* f = CompFactory::getInstanceWithoutCreating())
        f->removeManager (this);

    // The trigger's destructor removes itself from takesTree, so it is destroyed here, while the
    // members of its owner still exist.
    renderTrigger.reset();
}

juce::UndoManager* CompManager::getUndoManager() const
{
    return &clip.edit.getUndoManager();
}

// Brings the manager in step with its clip and then starts listening. The take times come first
// because they set the ratio that is recorded below.
void CompManager::initialise()
{
    CRASH_TRACER;
    refreshTakeTimes();
    lastCompIndex = clip.getCurrentTake();

    if (juce::isPositiveAndBelow (lastCompIndex, takesTree.getNumChildren()))
    {
        if (clip.getCurrentTake() != lastCompIndex)
            clip.setCurrentTake (lastCompIndex);

        if (isTakeComp (lastCompIndex))
            triggerCompRender();
    }

    // These are the values later changes are compared with. Recording them now means that loading
    // a clip does not rescale its sections. An index outside the takes tree gives a hash of -1.
    lastCompHash = getCompHash (lastCompIndex);
    lastOffset = getOffset();
    lastSourceToEditRatio = sourceToEditRatio;

    // Removing first keeps a second call of initialise() from leaving two registrations.
    takesTree.removeListener (this);
    takesTree.addListener (this);
    updateClipStateListener();
}

void CompManager::updateClipStateListener()
{
    // The takes tree lies inside the clip's tree, so its changes would reach this
    // listener twice while it listens to both; the clip's tree is needed only for the
    // clip's timing properties.
    clip.state.removeListener (this);
    listeningToClip = false;

    // Whether the clip has takes can change with each take added or removed, so both child
    // callbacks come back here.
    if (clip.hasAnyTakes())
    {
        clip.state.addListener (this);
        listeningToClip = true;
    }
}

// Counts the children before the first comp, which relies on comps standing after all recorded
// takes: take, take, comp gives 2. More children than this number therefore means that there is a
// comp.
int CompManager::getNumTakes() const
{
    const int n = takesTree.getNumChildren();

    for (int i = 0; i < n; ++i)
        if (takesTree.getChild (i).getProperty (ModelIds::isComp, false))
            return i;

    return n;
}

// An index outside the tree gives an invalid child and so false.
bool CompManager::isTakeComp (int takeIndex) const
{
    return takesTree.getChild (takeIndex).getProperty (ModelIds::isComp, false);
}

// Mixes the take's own hash with the take index of each section and the distance between section
// ends in whole milliseconds. The walk runs from the last section to the first, starting from
// minus the offset: with offset 0 and ends at 2 and 5, the distances are 5000 and then -3000.
// Shifts below a millisecond may leave the hash as it was.
juce::int64 CompManager::getCompHash (int takeIndex) const
{
    if (! juce::isPositiveAndBelow (takeIndex, takesTree.getNumChildren()))
        return -1;

    auto h = getTakeHash (takeIndex);
    double previous = -getOffset();
    auto take = takesTree.getChild (takeIndex);

    for (int i = take.getNumChildren(); --i >= 0;)
    {
        auto s = take.getChild (i);
        const double end = getEndTimeOf (s);
        h ^= (juce::int64) getTakeIndexOf (s);
        h ^= (juce::int64) ((end - previous) * 1000.0);
        previous = end;
    }

    return h;
}

// Builds a comp of one section with take index -1, which is silence, as long as the longest take.
// The length comes from the last refreshTakeTimes(). The tree is not attached to anything yet, so
// no undo is needed, and the isComp mark is not set here.
juce::ValueTree CompManager::createEmptyComp() const
{
    juce::ValueTree comp (ModelIds::TAKE);
    juce::ValueTree section (ModelIds::COMPSECTION);
    section.setProperty (ModelIds::takeIndex, -1, nullptr);
    section.setProperty (ModelIds::endTime, maxTakeLength, nullptr);
    comp.appendChild (section, nullptr);
    return comp;
}

// Gives an invalid tree while an ordinary take is current; the section editing methods take that
// as having nothing to edit.
juce::ValueTree CompManager::getCurrentComp() const
{
    auto take = takesTree.getChild (clip.getCurrentTake());

    if (take.isValid() && take.getProperty (ModelIds::isComp, false))
        return take;

    return {};
}

//==============================================================================
void CompManager::refreshTakeTimes()
{
    crossesTempoChange = false;
    maxTakeLength = 0.0;

    // Comps are left out, so the longest recorded take sets the length.
    for (int i = 0; i < getNumTakes(); ++i)
        maxTakeLength = std::max (maxTakeLength, getTakeLength (i));

    double speed = 1.0;

    if (! isBeatBased())
    {
        // The lower limit keeps the division below from reaching zero.
        speed = std::max (0.001, clip.getSpeedRatio());
    }
    else
    {
        auto& ts = clip.edit.getTempoSequence();
        const double start = clip.getStartTime();
        auto* first = getTempoInForceAt (ts, start);
        auto* last = getTempoInForceAt (ts, start + maxTakeLength - getOffset());
        // Compares the tempo settings in force at both ends of the longest take, as placed in the
        // edit. They differ as soon as a later setting begins in between.
        crossesTempoChange = first != last;

        // Speed is the edit's tempo over the source's. Material of 120 bpm in an edit at 60 bpm
        // runs at 0.5, so the ratio below is 2 and a take of 4 s lasts 8 s. Without a tempo on
        // either side the speed stays 1.
        if (first != nullptr && getSourceTempo() > 0.0)
            speed = first->getBpm() / getSourceTempo();
    }

    sourceToEditRatio = 1.0 / speed;
}

// Moves the section ends of every comp after the clip's offset or speed has changed, so that they
// stay on the same material. refreshTakeTimes() must have run before, since it sets the new ratio.
void CompManager::rescaleSections()
{
    const double newOffset = getOffset();

    if (newOffset == lastOffset && sourceToEditRatio == lastSourceToEditRatio)
        return;

    if (takesTree.getNumChildren() > getNumTakes())
    {
        const double ratio = sourceToEditRatio / lastSourceToEditRatio;
        // With an unchanged ratio each end shifts by this amount: when the offset goes from 1 to
        // 1.5, a section ending at 3 ends at 2.5. With an unchanged offset the ends are
        // multiplied: a ratio of 2 takes 3 to 6.
        const double delta = lastOffset - newOffset;

        // Not an edit of the user's: the sections follow the clip's own change, which
        // is the undoable step.
        for (auto take : takesTree)
        {
            if (! take.getProperty (ModelIds::isComp, false))
                continue;

            for (int i = take.getNumChildren(); --i >= 0;)
            {
                auto s = take.getChild (i);
                const double end = getEndTimeOf (s);
                s.setProperty (ModelIds::endTime, ratio != 1.0 ? (end - delta) * ratio + delta : end + delta, nullptr);
            }
        }
    }

    // Without storing the new values the next change would apply this one again. They are stored
    // even when there is no comp to rescale.
    lastOffset = newOffset;
    lastSourceToEditRatio = sourceToEditRatio;
    triggerCompRender();
}

void CompManager::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    // Changes inside the takes tree are not handled here; the render trigger hears of those.
    if (tree != clip.state || ! clip.hasAnyTakes())
        return;

    static const juce::Identifier timingIds[] =
    {
        ModelIds::start, ModelIds::length, ModelIds::offset, ModelIds::loopStart, ModelIds::loopLength,
        ModelIds::loopStartBeats, ModelIds::loopLengthBeats, ModelIds::transpose, ModelIds::pitchChange,
        ModelIds::elastiqueMode, ModelIds::elastiqueOptions, ModelIds::autoPitch, ModelIds::autoTempo,
        ModelIds::warpTime, ModelIds::speed
    };

    if (std::find (std::begin (timingIds), std::end (timingIds), id) == std::end (timingIds))
        return;

    // This listener may hear of the change before the clip's cached values do.
    for (auto* v : { &clip.start, &clip.length, &clip.offset, &clip.speedRatio })
        v->forceUpdateOfCachedValue();

    if (auto* audio = dynamic_cast<AudioClipBase*> (&clip))
    {
        for (auto* v : { &audio->loopStart, &audio->loopLength, &audio->loopStartBeats, &audio->loopLengthBeats })
            v->forceUpdateOfCachedValue();

        audio->autoTempo.forceUpdateOfCachedValue();
        audio->isReversed.forceUpdateOfCachedValue();
    }
    else if (auto* midi = dynamic_cast<MidiClip*> (&clip))
    {
        midi->loopStartBeats.forceUpdateOfCachedValue();
        midi->loopLengthBeats.forceUpdateOfCachedValue();
    }

    // The order matters: old cached data goes first, then the ratio is worked out anew, then the
    // sections are scaled by it. rescaleSections() returns early when neither offset nor ratio
    // moved, as after a change of pitch, so the render is also triggered here.
    discardCachedData();
    refreshTakeTimes();
    rescaleSections();
    triggerCompRender();
}

void CompManager::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    // Only takes and comps are direct children. A section added to a comp has the comp as its
    // parent and is left to the render trigger.
    if (parent != takesTree)
        return;

    refreshTakeTimes();
    rescaleSections();
    updateClipStateListener();
}

void CompManager::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    if (parent != takesTree)
        return;

    // The longest take may have gone, which changes the length, and with the last take the need to
    // listen to the clip's state ends.
    refreshTakeTimes();
    rescaleSections();
    updateClipStateListener();
}

//==============================================================================
juce::Range<double> CompManager::getCompRange() const
{
    // Section times count from the clip's start, so the material begins at minus the offset. With
    // an offset of 1, a ratio of 2 and a longest take of 4 s the range is -1..7.
    const double start = -getOffset();
    const double length = std::max (0.0, clip.isLooping() ? getLoopLength() : sourceToEditRatio * maxTakeLength);
    return { start, std::max (start, length - getOffset()) };
}

// A section stores just its end; its start is the end of the section before it, or 0 for the
// first. Ends at 2 and 5 mean 0..2 and 2..5. Moving or removing one section therefore changes the
// start of the next. An end that lies before the start gives an empty range, not a negative one.
juce::Range<double> CompManager::getSectionTimes (int compIndex, int sectionIndex) const
{
    auto comp = takesTree.getChild (compIndex);
    auto section = comp.getChild (sectionIndex);

    if (! section.isValid())
        return {};

    const double start = sectionIndex > 0 ? getEndTimeOf (comp.getChild (sectionIndex - 1)) : 0.0;
    return { start, std::max (start, getEndTimeOf (section)) };
}

// For an ordinary take the TAKE tree itself comes back, so callers check the type. In a comp, a
// time exactly on an end belongs to the next section: with ends at 2 and 5, time 2 finds the
// second and time 5 finds nothing. The search relies on sections standing in order of their ends.
juce::ValueTree CompManager::findSectionAtTime (double time) const
{
    auto take = takesTree.getChild (clip.getCurrentTake());

    if (! take.getProperty (ModelIds::isComp, false))
        return take;

    for (auto s : take)
        if (getEndTimeOf (s) > time)
            return s;

    return {};
}

// Finds the first section end inside the half-open range that borders on the given take and
// returns the index of the section ending there. A take index of -1 accepts every edge.
// edgeStartsTake tells whether the take begins at the edge or ends there; it is left unset when
// the result is -1.
int CompManager::findSectionEdge (juce::Range<double> range, int takeIndex, bool& edgeStartsTake) const
{
    auto comp = getCurrentComp();
    const int n = comp.getNumChildren();

    for (int i = 0; i < n; ++i)
    {
        const double end = getEndTimeOf (comp.getChild (i));

        if (end < range.getStart() || end >= range.getEnd())
            continue;

        auto next = comp.getChild (i + 1);
        const int nextTake = next.isValid() ? getTakeIndexOf (next) : 0;

        if (takeIndex == -1)
        {
            edgeStartsTake = nextTake == -1;
            return i;
        }

        if (getTakeIndexOf (comp.getChild (i)) == takeIndex || nextTake == takeIndex)
        {
            edgeStartsTake = nextTake == takeIndex;
            return i;
        }
    }

    return -1;
}

void CompManager::setTakeAtTime (int takeIndex, double time)
{
    clip.edit.restartUndoTransactionTimer();
    auto item = findSectionAtTime (time);

    if (! item.isValid())
        return;

    if (item.hasType (ModelIds::TAKE))
    {
        if (juce::isPositiveAndBelow (takeIndex, takesTree.getNumChildren()))
        {
            if (clip.getCurrentTake() != takeIndex)
                clip.setCurrentTake (takeIndex);

            if (isTakeComp (takeIndex))
                triggerCompRender();
        }
    }
    else
    {
        // Writing into the takes tree starts the render trigger, so no render is asked for here.
        item.setProperty (ModelIds::takeIndex, takeIndex, getUndoManager());
    }

    clip.changed();
}

// Takes a section out so that the sections around it keep their places. A take index of -1 matches
// whatever section lies at the time; any other value must be the one the section plays.
void CompManager::removeSectionAtTime (int takeIndex, double time)
{
    clip.edit.restartUndoTransactionTimer();
    auto section = findSectionAtTime (time);

    if (section.hasType (ModelIds::COMPSECTION) && (takeIndex == -1 || takeIndex == getTakeIndexOf (section)))
    {
        auto comp = section.getParent();
        const int index = comp.indexOf (section);
        auto prev = comp.getChild (index - 1);
        auto next = comp.getChild (index + 1);
        const int d = getTakeIndexOf (section);
        auto* um = getUndoManager();

        // Both neighbours play the same take, so the next section is left to cover all three: with
        // ends at 2, 4 and 6, removing the middle one leaves a single section 0..6.
        if (next.isValid() && prev.isValid() && getTakeIndexOf (next) == d && getTakeIndexOf (prev) == d)
        {
            comp.removeChild (section, um);
            comp.removeChild (prev, um);
        }
        else if (next.isValid() && getTakeIndexOf (next) != -1)
        {
            // The next section plays a take and would start earlier if this one went, so the
            // section stays and becomes silent.
            section.setProperty (ModelIds::takeIndex, -1, um);
        }
        else if (next.isValid())
        {
            // Silence follows, and it grows backwards over the gap: take 0 up to 2 and silence up
            // to 5 become silence from 0 to 5.
            comp.removeChild (section, um);
        }
        else if (prev.isValid())
        {
            // The last section goes; the one before it now ends the comp, whatever it
            // plays.
            comp.removeChild (section, um);
        }
    }

    clip.changed();
}

// The new section ends at the given time and takes the front part of the section lying there. In a
// comp of take 0 up to 10, adding take 1 at 4 gives take 1 at 0..4 and take 0 at 4..10. When no
// comp is current one is made first; -1 means that this failed.
int CompManager::addSection (int takeIndex, double time)
{
    clip.edit.restartUndoTransactionTimer();
    if (! getCurrentComp().isValid())
        addNewComp();

    auto comp = getCurrentComp();

    if (! comp.isValid())
        return -1;

    // When no section ends after the time, the new one goes to the end.
    int index = comp.getNumChildren();

    for (int i = 0; i < comp.getNumChildren(); ++i)
    {
        if (getEndTimeOf (comp.getChild (i)) > time)
        {
            index = i;
            break;
        }
    }

    auto* um = getUndoManager();
    juce::ValueTree section (ModelIds::COMPSECTION);
    section.setProperty (ModelIds::takeIndex, takeIndex, um);
    section.setProperty (ModelIds::endTime, time, um);
    comp.addChild (section, index, um);
    return index;
}

int CompManager::splitSectionAtTime (double time)
{
    clip.edit.restartUndoTransactionTimer();
    auto comp = getCurrentComp();

    if (! comp.isValid())
        return -1;

    auto section = findSectionAtTime (time);

    if (! section.isValid())
        return -1;

    // The copy becomes the front half and the original keeps its end, so a section 2..6 split at 4
    // gives 2..4 and 4..6 with the same take. The copy is changed without undo because it joins
    // the comp in the undoable step below.
    auto copy = section.createCopy();
    copy.setProperty (ModelIds::endTime, time, nullptr);
    const int index = comp.indexOf (section);
    comp.addChild (copy, index, getUndoManager());
    return index;
}

// Moves the border between a section and the next one. Moving it later swallows the sections it
// passes; moving it earlier stops at the minimum length. The result is the section's index
// afterwards.
int CompManager::moveSectionEndTime (int sectionIndex, double t)
{
    clip.edit.restartUndoTransactionTimer();
    auto comp = getCurrentComp();
    auto section = comp.getChild (sectionIndex);

    if (! section.isValid())
        return sectionIndex;

    const int current = clip.getCurrentTake();
    const auto times = getSectionTimes (current, sectionIndex);
    const double s = times.getStart(), e = times.getEnd();
    double low = std::min (s, t);
    auto* um = getUndoManager();

    if (t >= e)
    {
        const double high = getCompRange().getEnd();

        if (t > high)
        {
            t = high;
            low = std::min (low, high);
        }

        // The end is written before the removal, which reads its times from the stored ends. With
        // ends at 2, 4 and 6, moving the first to 5 leaves the second at 5..5, so it is removed as
        // empty and the ends are 5 and 6.
        section.setProperty (ModelIds::endTime, t, um);

        if (removeSectionsWithin (current, { low, t }, sectionIndex) > 0)
            return comp.indexOf (section);

        return sectionIndex;
    }

    if (t - low >= minimumSectionLength)
        section.setProperty (ModelIds::endTime, t, um);
    else
        section.setProperty (ModelIds::endTime, std::max (s + minimumSectionLength, s), um);

    return sectionIndex;
}

// Removes the sections that lie wholly inside the range or are empty, except the one to keep, and
// returns how many went.
int CompManager::removeSectionsWithin (int compIndex, juce::Range<double> range, int sectionToKeep)
{
    auto comp = takesTree.getChild (compIndex);
    auto keep = comp.getChild (sectionToKeep);
    int removed = 0;

    // Going backwards keeps the indexes of sections still to be tested valid. The walk stops at
    // the first section that starts before the range.
    for (int i = comp.getNumChildren(); --i >= 0;)
    {
        const auto times = getSectionTimes (compIndex, i);
        auto s = comp.getChild (i);

        if (s != keep
             && ((range.getStart() <= times.getStart() && times.getEnd() <= range.getEnd())
                  || times.getLength() == 0.0))
        {
            comp.removeChild (i, getUndoManager());
            ++removed;
        }

        if (times.getStart() < range.getStart())
            break;
    }

    return removed;
}

// Shifts a whole section so that it ends at the given time, keeping its length. With ends at 2, 4
// and 8, moving the second section to 5 gives 0..3, 3..5 and 5..8: the section before grows and
// the one after shrinks. The first section cannot move earlier.
int CompManager::moveSection (int sectionIndex, double t)
{
    clip.edit.restartUndoTransactionTimer();
    auto comp = getCurrentComp();
    auto section = comp.getChild (sectionIndex);

    if (! section.isValid())
        return sectionIndex;

    const double delta = t - getEndTimeOf (section);

    if (delta == 0.0 || (sectionIndex == 0 && delta < 0.0))
        return sectionIndex;

    const int current = clip.getCurrentTake();
    const auto times = getSectionTimes (current, sectionIndex);
    const double s = times.getStart(), e = times.getEnd();
    const double low = -getOffset();
    const double high = getCompRange().getEnd();

    double newStart = s + delta;
    double newEnd = std::max (newStart, e + delta);

    // Beyond the material the section is pushed back with its length kept: 2..4 moved to end at 9,
    // with the material ending at 8, becomes 6..8.
    if (newEnd > high)
    {
        newStart += high - newEnd;
        newEnd = high;

        if (high <= newStart)
            newEnd = newStart;
    }

    if (newStart < low)
    {
        newEnd += low - newStart;
        newStart = low;

        if (newEnd <= low)
            newEnd = low;
    }

    if (newStart == s && newEnd == e)
        return sectionIndex;

    const double from = std::min (s, newStart);
    // The range covers both the old and the new place, so sections passed on the way go as well.
    const int removed = removeSectionsWithin (current, { from, std::max ({ e, newEnd, from }) }, sectionIndex);
    auto* um = getUndoManager();
    // Looked up again because the removal may have shifted the section.
    const int index = comp.indexOf (section);

    if (auto prev = comp.getChild (index - 1); prev.isValid())
        prev.setProperty (ModelIds::endTime, newStart, um);

    section.setProperty (ModelIds::endTime, newEnd, um);

    if (index == 0)
    {
        // The first section moved later: silence fills the time before it.
        addSection (-1, delta);
        // The inserted silence stands in front, so the moved section is one place further on: 0..2
        // moved to end at 3 gives silence at 0..1 and the section at 1..3.
        return index + 1;
    }

    return removed > 0 ? index : sectionIndex;
}

void CompManager::tidyComp()
{
    const int current = clip.getCurrentTake();
    auto comp = takesTree.getChild (current);

    if (! comp.isValid())
        return;

    auto* um = getUndoManager();
    const auto range = getCompRange();
    const double length = std::max (0.0, clip.isLooping() ? getLoopLength() : sourceToEditRatio * maxTakeLength);

    // A length of 0 gives no range to measure against, so nothing is removed or cut then.
    if (length > 0.0)
    {
        const double low = range.getStart(), high = range.getEnd();
        int numRemoved = 0;

        for (int i = comp.getNumChildren(); --i >= 0;)
        {
            const auto times = getSectionTimes (current, i);

            // With a range of 0..8 and ends at 3, 10 and 12, the last section starts at 10 and is
            // removed; the one at 3..10 stays and is cut to 8 below.
            if (times.getEnd() <= low || times.getStart() >= high)
            {
                comp.removeChild (i, um);
                ++numRemoved;
            }
        }

        auto last = comp.getChild (comp.getNumChildren() - 1);

        if (last.isValid() && getEndTimeOf (last) > high)
        {
            last.setProperty (ModelIds::endTime, high, um);
            ++numRemoved;
        }

        if (numRemoved > 0)
            writeLogLine ("Comp of clip \"" + clip.getName() + "\" repaired: " + juce::String (numRemoved)
                           + " section(s) outside the recorded material removed or cut");
    }

    // Sorting by end time; a stable sort keeps sections of equal end in their order.
    juce::Array<juce::ValueTree> sorted;

    // The copies refer to the same nodes as the comp, so indexOf() finds them again below.
    for (auto s : comp)
        sorted.add (s);

    std::stable_sort (sorted.begin(), sorted.end(),
                      [] (const juce::ValueTree& a, const juce::ValueTree& b) { return getEndTimeOf (a) < getEndTimeOf (b); });

    for (int i = 0; i < sorted.size(); ++i)
    {
        const int from = comp.indexOf (sorted.getReference (i));

        // Places before i are already final. Only sections out of place are moved, so a comp in
        // order adds no undo steps.
        if (from != i)
            comp.moveChild (from, i, um);
    }
}

//==============================================================================
ClipTrack* getTrackForUnpackedTake (Edit& edit, const juce::Array<Track*>& allTracks, int trackIndex,
                                    bool toNewTracks, Track& previous)
{
    // An existing track serves only if it is an audio track; a folder at that index, or an index
    // past the end, leads to a new track.
    if (! toNewTracks && juce::isPositiveAndBelow (trackIndex, allTracks.size()))
        if (auto* existing = dynamic_cast<AudioTrack*> (allTracks.getUnchecked (trackIndex)))
            return existing;

    // The new track goes right after the previous one and into the same folder; an empty id stands
    // for no parent folder.
    auto* parent = previous.getParentFolderTrack();
    return edit.insertNewAudioTrack (TrackPlacement (parent != nullptr ? parent->itemID : ProjectItemID(), previous.itemID),
                                     nullptr);
}

} // namespace quorvelle_engine
