/*
 * Binds a clip's properties to its state tree and keeps its track, source file, enclosing folders
 * and linked clips in step with that tree. Setters such as setPosition, setSpeed and setName write
 * to the tree, which calls back into valueTreePropertyChanged; that refreshes what depends on the
 * property and in most cases ends in changed(). An undo changes the same tree and so takes the
 * same path. The track pointer follows the tree too, through valueTreeParentChanged, so a clip is
 * moved by moving its node. The constructor brings stored values into range before the clip starts
 * to listen; initialise fills in the default colour and finds the source file.
 */
#include "quorvelle_Clip.h"
#include "quorvelle_WaveAudioClip.h"
#include "quorvelle_CollectionClip.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditTreeWatcher.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

namespace quorvelle_engine
{

/** The table through which the clips of one kind find their cached properties as they
    are made: a loaded edit's clips of a kind bind the same members in the same order.
    The tables serve one thread, the message thread on which the first clip that used
    them was made (and only it, should another thread become the message thread later);
    a clip made on any other thread searches its tree.
*/
static CachedPropertyGroup::BindingTable* bindingTableFor (TrackItem::Type t)
{
    // Indexed by the type's numeric value, so a type numbered above video gets no table from the
    // range check below; such clips are still made, without the shortcut.
    static CachedPropertyGroup::BindingTable tables[(int) TrackItem::Type::video + 1];
    static std::atomic<juce::Thread::ThreadID> servedThread { nullptr };

    const auto index = (int) t;

    if (index < 0 || index >= (int) std::size (tables))
        return nullptr;

    const auto current = juce::Thread::getCurrentThreadId();

    // Relaxed order is enough here: a thread that reads its own id stored it itself, and no other
    // thread gets as far as the tables.
    if (current != servedThread.load (std::memory_order_relaxed))
    {
        if (servedThread.load (std::memory_order_relaxed) != nullptr || ! juce::MessageManager::existsAndIsCurrentThread())
            return nullptr;

        servedThread.store (current, std::memory_order_relaxed);
    }

    return &tables[index];
}

Clip::Clip (const juce::ValueTree& v, ClipTrack& targetTrack, ProjectItemID id, Type t)
    : TrackItem (targetTrack.edit, id, t),
      cachedProperties (bindingTableFor (t)),
      state (v),
      track (&targetTrack)
{
    CRASH_TRACER;
    auto* um = &edit.getUndoManager();

    clipName.referTo (state, ModelIds::name, um);
    start.referTo (state, ModelIds::start, um);
    length.referTo (state, ModelIds::length, um);
    offset.referTo (state, ModelIds::offset, um);
    colour.referTo (state, ModelIds::colour, um);
    sourceId.referTo (state, ModelIds::source, um);
    speedRatio.referTo (state, ModelIds::speed, um, 1.0);
    syncType.referTo (state, ModelIds::sync, um);
    showingTakes.referTo (state, ModelIds::showingTakes, um);
    groupId.referTo (state, ModelIds::groupId, um);
    linkId.referTo (state, ModelIds::linkId, um);

    // A stored length that is negative, absurdly long or not a number cannot be a real
    // clip: clear it (loading then drops the clip, as it drops every empty one).
    const double len = length.get();

    // Written as a negated range test so that a NaN, which fails both comparisons, is caught as
    // well. This repair and the ones below run before the clip listens to its tree, so they don't
    // reach valueTreePropertyChanged.
    if (! (len >= 0.0 && len < 1.0e10))
        length = 0.0;

    // The times that editing could never have stored are brought into the ranges that
    // setPosition and setSpeed keep; nothing else can do arithmetic with them.
    const auto limitTime = [] (double t) { return std::isfinite (t) ? juce::jlimit (0.0, maximumLength, t) : 0.0; };

    // A NaN differs from everything, so it counts as changed and is replaced by 0; an infinite
    // time also becomes 0, not maximumLength. Values already in range are not written again.
    if (const double st = start.get(), limited = limitTime (st); limited != st)
        start = limited;

    if (const double off = offset.get(), limited = limitTime (off); limited != off)
        offset = limited;

    // An infinite speed ends at maximumSpeed and a speed of 0 at minimumSpeed, while NaN, which
    // jlimit could not place, becomes the normal speed of 1.
    if (const double sp = speedRatio.get(); ! (sp >= minimumSpeed && sp <= maximumSpeed))
        speedRatio = std::isnan (sp) ? 1.0 : juce::jlimit (minimumSpeed, maximumSpeed, sp);

    // The clip hears its tree through its cached properties' handle of it, after they
    // have taken the change.
    cachedProperties.forwardChangesOf (state, this);
}

Clip::~Clip()
{
    // The order matters: listeners hear of the deletion while the clip is still whole, and the
    // tree is let go before the updater is destroyed, since a late property change could otherwise
    // make changed() create a new one.
    notifyListenersOfDeletion();
    stopListeningToState();
    linkedClipUpdater.reset();
}

void Clip::stopListeningToState()
{
    cachedProperties.forwardChangesOf ({}, nullptr);
}

Track* Clip::getTrack() const
{
    return track;
}

// Searches the track's collection clips for the first that contains this clip. Null when the clip
// is on no track, is in no group, or its group is not found on the same track.
TrackItem* Clip::getGroupClip() const
{
    if (track == nullptr || ! isPartOfGroup())
        return nullptr;

    for (auto* cc : track->getCollectionClips())
        if (cc->containsClip (this))
            return cc;

    return nullptr;
}

// Flags the folders above the track at every level, because a nested track's clips also count for
// the outer folders. The track itself is not flagged, and null is allowed so that callers can pass
// the track of a clip that has none.
void Clip::markEnclosingFolders (Track* t)
{
    if (t == nullptr)
        return;

    for (auto* folder = t->getParentFolderTrack(); folder != nullptr; folder = folder->getParentFolderTrack())
        folder->collectionClipsDirty = true;
}

// The hue is a fraction of the colour circle: 1/3 is 120 degrees, green, for midi and step clips;
// 1/9 is 40 degrees, orange, for markers. Everything else gets hue 0, a full red.
juce::Colour Clip::getDefaultClipColour (Type t)
{
    switch (t)
    {
        case Type::midi:
        case Type::step:    return juce::Colours::red.withHue (1.0f / 3.0f);
        case Type::marker:  return juce::Colours::red.withHue (1.0f / 9.0f);
        case Type::wave:
        case Type::edit:
        case Type::pitch:
        case Type::timeSig:
        case Type::collection:
        case Type::video:
        case Type::unknown:
        default:            return juce::Colour::fromHSV (0.0f, 1.0f, 1.0f, 1.0f);
    }
}

//==============================================================================
void Clip::initialise()
{
    CRASH_TRACER;
    initialised = false;

    // Whatever happens below, the clip counts as initialised afterwards.
    struct SetInitialised
    {
        ~SetInitialised()   { flag = true; }
        bool& flag;
    } setInitialised { initialised };

    // Only a clip without a stored colour gets the default, so a colour the user chose survives
    // loading.
    if (! state.hasProperty (ModelIds::colour))
        colour.setValue (getDefaultColour(), edit.getUndoManagerForDefaults());

    if (sourceId.get().isValid())
        updateSourceReference();

    // Listeners are not told about the initialisation itself, so no change notice is
    // raised here.
    if (track != nullptr)
    {
        markEnclosingFolders (track);
        track->setFrozen (false, Track::groupFreeze);
    }
}

// Subclass or not, a change that alters how the clip sounds or looks should arrive here, as this
// is where the track loses its group freeze.
void Clip::changed()
{
    Selectable::changed();

    if (track != nullptr)
        track->setFrozen (false, Track::groupFreeze);

    // The updatingFromLinkedClip flag stops an echo: without it, clip A updating clip B would make
    // B ask to update A in turn. While the edit loads, properties are still being filled in, so
    // nothing is passed on.
    if (! updatingFromLinkedClip && linkId.get().isValid() && ! edit.isLoadInProgress)
    {
        if (linkedClipUpdater == nullptr)
            linkedClipUpdater = std::make_unique<LinkedClipUpdater> (*this);

        linkedClipUpdater->triggerAsyncUpdate();
    }
}

void Clip::updateSourceReference()
{
    // Clips find their media through the project item of their source id; with no such
    // item (no open project holds it) the clip has no file.
    juce::File newFile;

    if (auto* pm = ProjectManager::getInstance())
        if (auto item = pm->getProjectItem (sourceId.get()))
            newFile = item->getSourceFile();

    // Paths are compared as the file system does: on Linux "Take.wav" and "take.wav"
    // are two files.
    if (newFile != currentSourceFile)
    {
        // Stored before changed() so that a listener asking for the file gets the new one, and a
        // nested call finds no difference and stops.
        currentSourceFile = newFile;
        changed();
    }
}

// With mayChangeProjectItems the project may be altered: an item whose file is gone is pointed at
// the new file, otherwise an item for the file is found or created. Without it only an existing
// item is used, and a file that has none is held in currentSourceFile alone.
void Clip::setSourceFile (const juce::File& newFile, bool mayChangeProjectItems)
{
    CRASH_TRACER;

    if (newFile == currentSourceFile)
        return;

    auto project = edit.getProject();

    auto itemForFile = [&] (bool createIfMissing) -> ProjectItem::Ptr
    {
        if (project == nullptr)
            return {};

        if (auto existing = project->getProjectItemForFile (newFile))
            return existing;

        if (! createIfMissing)
            return {};

        return project->createNewItem (newFile, "wave", newFile.getFileNameWithoutExtension(), {},
                                       ProjectItem::imported, false);
    };

    if (mayChangeProjectItems)
    {
        auto* pm = ProjectManager::getInstance();
        auto current = pm != nullptr ? pm->getProjectItem (sourceId.get()) : nullptr;

        // An item whose file still exists is left alone, since other clips may share it; this clip
        // switches to another item instead.
        if (current != nullptr && ! current->getSourceFile().existsAsFile())
        {
            // The item lost its file: the item itself now names the new one.
            current->setSourceFile (newFile);
        }
        else if (auto item = itemForFile (true))
        {
            sourceId = item->getID();
        }

        // Needed for the first case above: the source id stays the same there, so no property
        // callback would make this clip look up the file again.
        updateSourceReference();
    }
    else
    {
        if (auto item = itemForFile (false))
            sourceId = item->getID();

        currentSourceFile = newFile;
    }

    edit.restartPlayback();
}

void Clip::setSyncType (SyncType newType)
{
    if (syncType.get() != newType)
        syncType = newType;
}

//==============================================================================
void Clip::copySettingsFrom (const Clip& other)
{
    // Start, length, offset and the group and link ids are left out, so a linked clip keeps its
    // own place and trim. The null undo manager keeps these copies from becoming undo steps of
    // their own. A property the other clip lacks is left as it is here.
    CRASH_TRACER;
    auto copy = [this, &other] (const juce::Identifier& id)
    {
        if (! other.state.hasProperty (id))
            return;

        const auto& value = other.state.getProperty (id);

        if (state.getProperty (id) != value)
            state.setProperty (id, value, nullptr);
    };

    copy (ModelIds::name);
    copy (ModelIds::speed);
    copy (ModelIds::source);
    copy (ModelIds::colour);
    copy (ModelIds::sync);
    copy (ModelIds::showingTakes);
}

juce::Array<Clip*> Clip::getClipsInLinkGroup (ProjectItemID id) const
{
    // The edit's tree watcher keeps the groups, rebuilt only after clips or link ids changed.
    if (id.isInvalid())
        return {};

    if (auto* watcher = edit.getTreeWatcher())
        return watcher->getClipsInLinkGroup (id);

    return {};
}

void Clip::updateLinkedClips()
{
    CRASH_TRACER;

    for (auto* other : getClipsInLinkGroup (linkId.get()))
    {
        // The types must match exactly; a subclass counts as another kind. The group also contains
        // this clip, which is skipped.
        if (other == this || typeid (*other) != typeid (*this))
            continue;

        const juce::ScopedValueSetter<bool> svs (other->updatingFromLinkedClip, true);
        other->copySettingsFrom (*this);
    }
}

//==============================================================================
void Clip::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    // A tree listener also hears changes in child trees; only the clip's own properties matter
    // here.
    if (tree != state)
        return;

    if (id == ModelIds::start || id == ModelIds::length || id == ModelIds::offset)
    {
        if (track != nullptr)
        {
            // Before the track hears of it itself: a listener of this clip may ask for
            // the overlaps now.
            track->audioClipSpansChanged();
            markEnclosingFolders (track);
            changed();
        }
    }
    else if (id == ModelIds::source)
    {
        // updateSourceReference reads the cached id, so the cache must hold the new value first.
        sourceId.forceUpdateOfCachedValue();
        updateSourceReference();
    }
    else if (id == ModelIds::colour || id == ModelIds::speed || id == ModelIds::sync || id == ModelIds::linkId)
    {
        changed();
    }
    else if (id == ModelIds::showingTakes)
    {
        // The strips show or hide their take lanes, also when an undo switches them.
        showingTakes.forceUpdateOfCachedValue();
        // The base class version is called on purpose: showing takes neither drops the track's
        // group freeze nor starts an update of the linked clips.
        Selectable::changed();
    }
    else if (id == ModelIds::name)
    {
        clipName.forceUpdateOfCachedValue();
        changed();

        Selectable* self = this;
        // The panels are refreshed later from the message loop, when the clip may already be
        // deleted, so the raw pointer is tested before anything is done.
        juce::MessageManager::callAsync ([self]
        {
            if (Selectable::isAlive (self))
                SelectionManager::refreshAllPropertyPanels();
        });
    }
}

// Looks up the live track by the parent's id. A clip taken out of the tree, put under another kind
// of parent, or under a track that is not found ends up with no track.
void Clip::valueTreeParentChanged (juce::ValueTree& tree)
{
    if (tree != state)
        return;

    auto parent = state.getParent();

    if (parent.hasType (ModelIds::TRACK) || parent.hasType (ModelIds::FOLDERTRACK)
         || parent.hasType (ModelIds::AUTOMATIONTRACK) || parent.hasType (ModelIds::MARKERTRACK)
         || parent.hasType (ModelIds::TEMPOTRACK))
    {
        auto* element = edit.findEditElementForID (ProjectItemID::fromProperty (parent, ModelIds::mediaId));
        setTrack (dynamic_cast<ClipTrack*> (element));
    }
    else
    {
        setTrack (nullptr);
    }
}

void Clip::forwardToClipFilters (AudioFilter& changedFilter)
{
    juce::ReferenceCountedArray<AudioFilter> filters;
    collectFilters (filters);

    // The filter that changed is skipped, so it is not told of its own change. The array holds
    // references, which keeps the filters alive during the loop.
    for (auto* f : filters)
        if (f != &changedFilter)
            f->masterPluginChanged (changedFilter);
}

void Clip::flushPluginStates()
{
    juce::ReferenceCountedArray<AudioFilter> filters;
    collectFilters (filters);

    for (auto* f : filters)
        f->flushPluginStateToValueTree();
}

// Walks a copied tree down to its clips and lets the live clip with the same id complete each one.
// The copy must therefore still carry the original ids; a clip with no live counterpart stays as
// copied, and nothing below a clip is visited.
void Clip::addUnmadeChildrenToCopy (Edit& edit, juce::ValueTree& copy)
{
    if (copy.hasType (ModelIds::CLIP))
    {
        if (auto* clip = dynamic_cast<Clip*> (edit.findEditElementForID (ProjectItemID::fromProperty (copy, ModelIds::mediaId))))
            clip->addUnmadeChildrenTo (copy);

        return;
    }

    for (auto child : copy)
        addUnmadeChildrenToCopy (edit, child);
}

void Clip::setTrack (ClipTrack* newTrack)
{
    if (newTrack == track)
        return;

    // Marked before and after the switch, because the folders around the old track lose the clip
    // and those around the new one gain it.
    markEnclosingFolders (track);
    track = newTrack;
    markEnclosingFolders (track);
}

//==============================================================================
void Clip::setPosition (double newStart, double newLength, double newOffset)
{
    CRASH_TRACER;
    const double len = juce::jmin (newLength, maximumLength);

    if (len != length.get())
        length = len;

    const double off = juce::jmax (0.0, newOffset);

    if (off != offset.get())
        offset = off;

    // The latest start depends on the length just limited, so that the end stays within
    // maximumLength. A negative start moves the clip and does not trim it: start -2 with length 5
    // gives 0 to 5.
    const double st = newStart < 0.0 ? 0.0 : juce::jmin (newStart, maximumLength - len);

    if (st != start.get())
        start = st;
}

void Clip::setSpeed (double newSpeed)
{
    const double s = newSpeed < minimumSpeed ? minimumSpeed
                                             : (newSpeed >= maximumSpeed ? maximumSpeed : newSpeed);

    if (s != speedRatio.get())
        speedRatio = s;
}

void Clip::scaleAround (double time, double factor)
{
    CRASH_TRACER;
    const double s = getStartTime();

    // Would the start fall before 0, the factor is cut so that it lands exactly there. With start
    // 2, time 6 and factor 2 the start would be -2; the factor becomes 6 / 4 = 1.5, and (2 - 6) *
    // 1.5 + 6 = 0.
    if ((s - time) * factor + time < 0.0)
        factor = time / (time - s);

    // The negated test also turns away NaN, along with zero, negative and tiny factors.
    if (! (factor > 0.01) || factor == 1.0)
        return;

    const bool isAudioClip = type == Type::wave || type == Type::edit;

    if (! (isAudioClip || type == Type::midi || type == Type::step))
        return;

    if (isAudioClip && (bool) state.getProperty (ModelIds::autoTempo))
        return;

    // The offset is in clip seconds, so it scales with the length, and the speed is divided so
    // that the same stretch of source is heard: 3 s at speed 1.2 scaled by 1.5 becomes 4.5 s at
    // 0.8, both 3.6 s of source.
    setPosition ((getStartTime() - time) * factor + time, getLength() * factor, getOffset() * factor);
    setSpeed (speedRatio.get() / factor);
}

// Beat 0 is where the content would begin if it were not trimmed, at start minus offset. At a
// steady two beats per second, a clip with start 10 and offset 2 has beat 0 at 8 s, so time 9
// gives beat 2. contentBeatToTime is the inverse.
double Clip::timeToContentBeat (double time) const
{
    auto& ts = edit.getTempoSequence();
    return ts.timeToBeats (time) - ts.timeToBeats (getStartTime() - getOffset());
}

double Clip::contentBeatToTime (double beat) const
{
    auto& ts = edit.getTempoSequence();
    return ts.beatsToTime (ts.timeToBeats (getStartTime() - getOffset()) + beat);
}

double Clip::getLengthInBeats() const
{
    // Both ends are converted, as the tempo may change within the clip and the length alone would
    // not tell the beats.
    auto& ts = edit.getTempoSequence();
    return ts.timeToBeats (getStartTime() + getLength()) - ts.timeToBeats (getStartTime());
}

juce::Array<double> Clip::getRescaledMarkPoints() const
{
    juce::Array<double> points;

    if (auto* pm = ProjectManager::getInstance())
    {
        if (auto item = pm->getProjectItem (sourceId.get()))
        {
            const double speed = getSpeedRatio();

            for (auto p : item->getMarkedPoints())
                points.add (p / speed - getOffset());
        }
    }

    return points;
}

// Appends to the caller's array without sorting, and marks outside the clip are included.
void Clip::getNotableTimes (juce::Array<double>& times)
{
    times.add (getStartTime());

    for (auto p : getRescaledMarkPoints())
        times.add (getStartTime() + p);

    times.add (getEndTime());
}

void Clip::setName (const juce::String& newName)
{
    if (newName == clipName.get())
        return;

    clipName = newName;

    // The source item follows the clip's name when the user asks for it; the item's own
    // rename setting then decides whether its media file is renamed too.
    if (! UserSettings::getInstance().getBool ("renameClipRenamesSource", false))
        return;

    auto* pm = ProjectManager::getInstance();

    if (pm == nullptr)
        return;

    // A wave clip's takes are named in turn: "name", "name #2", "name #3"...
    if (auto* wave = dynamic_cast<const WaveAudioClip*> (this); wave != nullptr && wave->hasAnyTakes())
    {
        const auto takes = wave->getTakes();

        // The number comes from the take's position, so a take whose item is not found leaves a
        // gap and the later ones keep their numbers.
        for (int i = 0; i < takes.size(); ++i)
            if (auto item = pm->getProjectItem (takes.getReference (i)))
                item->setName (i == 0 ? newName : newName + " #" + juce::String (i + 1), 0);

        return;
    }

    if (auto item = pm->getProjectItem (sourceId.get()))
        item->setName (newName, 0);
}

// True tells that the destination accepts this clip, not that it moved: a frozen destination also
// gives true and leaves the clip where it is.
bool Clip::moveToTrack (Track* destination)
{
    CRASH_TRACER;
    auto* ct = dynamic_cast<ClipTrack*> (destination);

    if (ct == nullptr || ! canGoOnTrack (*ct))
        return false;

    if (ct == track || ct->isFrozen (Track::anyFreeze))
        return true;

    // Removing the node can release the last other reference to the clip, which is still needed
    // for addClip.
    Ptr keepAlive (this);
    removeFromParent();
    ct->addClip (this);
    return true;
}

void Clip::removeFromParent()
{
    auto parent = state.getParent();

    if (parent.isValid())
        parent.removeChild (state, &edit.getUndoManager());
}

void Clip::setShowingTakes (bool show)
{
    CRASH_TRACER;

    if (track != nullptr)
    {
        // m is the number of rows the other open clips need, each its takes plus one, or 1 when
        // none shows takes.
        int m = 1;

        for (int i = 0; i < track->getNumItems(); ++i)
            if (auto* other = dynamic_cast<Clip*> (track->getItem (i)))
                if (other != this && other->hasAnyTakes() && other->isShowingTakes())
                    m = juce::jmax (m, other->getNumTakes (false) + 1);

        const int n = getNumTakes (false);
        const double minH = track->minimumHeight, maxH = track->maximumHeight;
        const double baseHeight = track->isFrozen (Track::groupFreeze) ? 15.0
                                                                        : juce::jlimit (minH, maxH, track->height.get());

        if (n < m || ! show)
        {
            // The track shrinks only when no other clip shows takes: a height of 240 with 3 takes
            // goes back to 240 / 4 = 60. If another clip is open, or already gives enough rows for
            // this one, the height stays.
            if (m == 1 && ! show)
            {
                const double h = juce::jlimit (minH, maxH, baseHeight / (n + 1));

                if (h != track->height.get())
                    track->height = h;
            }
        }
        else
        {
            // Dividing by m gives the present height of one row, which is then multiplied by the
            // rows needed. If another clip shows 2 takes (m = 3) on a track 90 high, opening 3
            // takes gives 4 * 90 / 3 = 120, provided 90 is within twice the default height.
            const double h = juce::jlimit (minH, maxH,
                                           (n + 1) * juce::jmin (baseHeight, 2.0 * track->defaultHeight) / m);

            if (h != track->height.get())
                track->height = h;
        }

        Selectable::changed();
    }

    // Stored last, so that the callback it causes finds the track at its new height.
    if (showingTakes.get() != show)
        showingTakes = show;
}

} // namespace quorvelle_engine
