/*
 * Keeps what the user sees of one edit: the visible time range, cursor, marks, track heights and
 * scroll position, tag filter and zoom history. The values live as cached properties of a
 * view-state tree that bind attaches, written without an undo manager. Nearly all vertical work
 * rests on the flat track list: a track's y is trackTop plus the shown heights above it, and the
 * scrolling, fitting and restoring methods end in scrollToTrackIndex. Horizontal moves go through
 * setVisibleTimeRange, which limits the range and may pull the cursor along. Tree listeners only
 * mark the tag list and the snap grid as stale; both are worked out again when next asked for.
 */
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackList.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_AutomationTrack.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_TrackItem.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/playback/devices/quorvelle_InputDevice.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/utilities/quorvelle_CurveEditorPoint.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

namespace
{
    constexpr double maxViewEnd = 172800.0;        // 48 hours
    constexpr double markLimitBeyondEnd = 129600.0; // 36 hours
    // About 2.27 ms; setVisibleTimeRange ignores a request for a range this short or shorter,
    // which also covers empty and reversed ranges.
    constexpr double minViewLength = 100.0 / 44100.0;
    // A scroll offset at or below this is not kept but sent back to 0 by clampTrackTop.
    constexpr double topLimit = -100000.0;

    // Track offsets are zero or negative, since scrolling down moves the rows up. A positive
    // offset gives 0, -250 stays -250, and -100000 or less starts again from the top instead of
    // stopping at the limit.
    double clampTrackTop (double t)
    {
        return (t > 0.0 || t <= topLimit) ? 0.0 : t;
    }

    // Finds the selection manager attached to this view by comparing addresses. Callers must
    // expect null, when no manager shows this view, and then do without a selection.
    SelectionManager* findSelectionManagerFor (const EditViewState& vs)
    {
        for (auto* sm : SelectionManager::getAllSelectionManagers())
            if (sm->editViewState == &vs)
                return sm;

        return nullptr;
    }
}

//==============================================================================
void Edit::loadViewState (juce::ValueTree& viewStateTree, const juce::XmlElement&)
{
    CRASH_TRACER;

    // A second load keeps the existing object, so pointers to the view state stay valid; only the
    // tree it is bound to changes.
    if (viewState == nullptr)
        viewState.reset (new EditViewState (*this));

    viewState->bind (viewStateTree);
}

// The delete has to be compiled where EditViewState is a complete type, because deleting an
// incomplete type would not run its destructor properly.
void Edit::ViewStateDeleter::operator() (EditViewState* vs) const noexcept
{
    delete vs;
}

//==============================================================================
TrackManager::TrackManager (EditViewState& vs)
    : viewState (vs), editState (vs.edit.state)
{
    // A ValueTree listener belongs to the ValueTree object it was added to, and hears changes in
    // the whole subtree. That is why editState is a member: the destructor must remove the
    // listener from the same object.
    editState.addListener (this);
}

TrackManager::~TrackManager()
{
    editState.removeListener (this);
}

// Only sets the flag and tells listeners; the tags are gathered again at the next updateTags, so a
// burst of changes costs one rebuild.
void TrackManager::markForUpdate()
{
    tagsNeedUpdating = true;
    sendChangeMessage();
}

void TrackManager::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    // The enabled tags are read again when something else (a loaded view) set them.
    if ((id == ModelIds::tags
          && (v.hasType (ModelIds::TRACK) || v.hasType (ModelIds::FOLDERTRACK) || v.hasType (ModelIds::AUTOMATIONTRACK)))
         || (id == ModelIds::enabledTrackTags && v.hasType (ModelIds::VIEWSTATE)))
        markForUpdate();
}

void TrackManager::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    if (child.hasType (ModelIds::TRACK) && child[ModelIds::tags].toString().isNotEmpty())
        markForUpdate();
}

void TrackManager::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    // A removed child keeps its properties, so its tags can still be read after it has left the
    // parent. A track without tags cannot change the list and causes no rebuild.
    if (child.hasType (ModelIds::TRACK) && child[ModelIds::tags].toString().isNotEmpty())
        markForUpdate();
}

// Splits at "|" except inside double quotes, then strips quotes and outer spaces and drops empty
// and repeated tags. The text drums|"a|b"| drums gives the two tags drums and a|b.
juce::StringArray TrackManager::parseTagList (const juce::String& text)
{
    juce::StringArray tokens, result;
    tokens.addTokens (text, "|", "\"");

    for (auto t : tokens)
    {
        t = t.trim().unquoted().trim();

        if (t.isNotEmpty())
            result.addIfNotAlreadyThere (t);
    }

    return result;
}

// Makes the stored form of a tag list: trimmed, without empty entries and with inner spaces as
// underscores, so "lead vox", "" and "drums" become lead_vox|drums. It works on a copy and leaves
// the caller's array alone.
juce::String TrackManager::joinTags (const juce::StringArray& tags)
{
    auto list = tags;
    list.trim();
    list.removeEmptyStrings();
    return list.joinIntoString ("|").replaceCharacter (' ', '_');
}

namespace
{
    /** The tracks whose tags count: audio and automation tracks, all levels. */
    juce::Array<Track*> getTaggableTracks (const Edit& edit)
    {
        juce::Array<Track*> result;

        edit.visitAllTracks ([&result] (Track& t)
                             {
                                 if (t.type == Track::audioTrack || t.type == Track::automationTrack)
                                     result.add (&t);

                                 return true;
                             }, true);

        return result;
    }
}

// Rebuilds allTags from the tracks and enabledTags from the stored property, then drops enabled
// tags that no track bears. Methods that read or change either list call this first, since the
// listeners only mark them as stale.
void TrackManager::updateTags()
{
    // While the edit loads the flag is not relied on, and each call gathers the tags afresh.
    if (! tagsNeedUpdating && ! viewState.edit.isLoadInProgress)
        return;

    juce::StringArray found;

    for (auto* t : getTaggableTracks (viewState.edit))
        for (auto& tag : t->tags)
            found.addIfNotAlreadyThere (tag);

    // Runs backwards so that removing an entry does not shift those still to be visited.
    for (int i = found.size(); --i >= 0;)
    {
        found.set (i, found[i].trim());

        if (found[i].isEmpty())
            found.remove (i);
    }

    // The sort is case-sensitive, so "Vox" comes before "bass"; the lookups with contains tell
    // upper and lower case apart as well.
    found.sort (false);
    allTags = found;

    enabledTags = parseTagList (viewState.enabledTrackTags.get());

    for (int i = enabledTags.size(); --i >= 0;)
        if (! allTags.contains (enabledTags[i]))
            enabledTags.remove (i);

    storeEnabledTags();
    // Must come after storeEnabledTags: writing the property calls valueTreePropertyChanged at
    // once, which sets the flag again. Cleared earlier, the flag would stay set and the next call
    // would rebuild for nothing.
    tagsNeedUpdating = false;
    sendChangeMessage();
}

// Writes enabledTags back to the view-state tree, and only when the joined text differs, so that
// an unchanged list sends no property change and does not mark the tags as stale.
void TrackManager::storeEnabledTags()
{
    const auto joined = joinTags (enabledTags);

    if (joined != viewState.enabledTrackTags.get())
        viewState.state.setProperty (ModelIds::enabledTrackTags, joined, nullptr);
}

// Turns the tag off if it is enabled and on if some track bears it. A tag that is neither enabled
// nor known changes nothing.
void TrackManager::toggleTag (const juce::String& tag)
{
    updateTags();

    if (enabledTags.contains (tag))
        enabledTags.removeString (tag);
    else if (allTags.contains (tag))
        enabledTags.add (tag);

    storeEnabledTags();
}

// Enables the tag if a track bears it. With exclusively set the others are cleared first, even for
// an unknown tag; the list is then empty, and isTrackVisible treats an empty list as no filter at
// all.
void TrackManager::setTagEnabled (const juce::String& tag, bool exclusively)
{
    updateTags();

    if (exclusively)
        enabledTags.clear();

    if (allTags.contains (tag) && ! enabledTags.contains (tag))
        enabledTags.add (tag);

    storeEnabledTags();
}

// Takes the tag off the audio and automation tracks that bear it. The enabled list is not touched
// here; a later rebuild in updateTags drops the tag once no track has it.
void TrackManager::deleteTag (const juce::String& tag)
{
    for (auto* t : getTaggableTracks (viewState.edit))
    {
        // Works on a copy and hands the whole list back to setTags as comma-separated text, unlike
        // the "|" form used for the enabled tags.
        auto remaining = t->tags;
        const int index = remaining.indexOf (tag);

        if (index >= 0)
        {
            remaining.remove (index);
            t->setTags (remaining.joinIntoString (","));
        }
    }
}

// Decides whether a track takes up a row; getShownHeight gives 0 for tracks refused here. The
// marker and tempo tracks depend on their view setting alone and return before the tag filter, the
// parents and the track's own hidden flag are looked at.
bool TrackManager::isTrackVisible (const Track& track)
{
    auto& v = viewState;

    switch (track.type)
    {
        // Marker mode 0 shows the marker track and mode 1 the bars/beats and timecode tracks; with
        // another value none of the three is shown.
        case Track::markerTrack:            return v.markerMode.get() == 0;
        case Track::barsBeatsMarkerTrack:
        case Track::timecodeMarkerTrack:    return v.markerMode.get() == 1;
        case Track::tempoTrack:             return v.tempoTrackVisible.get();
        default: break;
    }

    // The tag filter needs both the switch and a stored list that is not empty. An audio or
    // automation track then needs at least one enabled tag, so untagged ones disappear, while
    // folder tracks are not filtered.
    if ((track.type == Track::audioTrack || track.type == Track::automationTrack)
         && v.showTaggedTracks.get() && v.enabledTrackTags.get().isNotEmpty())
    {
        updateTags();
        bool tagged = false;

        for (auto& tag : track.tags)
            if (enabledTags.contains (tag))
            {
                tagged = true;
                break;
            }

        if (! tagged)
            return false;
    }

    // One collapsed, hidden or non-processing ancestor at any level is enough to hide the track,
    // however the folders in between are set.
    for (auto* parent = track.getParentTrack(); parent != nullptr; parent = parent->getParentTrack())
        if (! parent->expanded.get() || parent->hidden.get() || ! parent->process.get())
            return false;

    return ! track.hidden.get() && track.process.get();
}

// Steps down through fixed sizes: above 220 goes to 180, otherwise to the default height, and from
// there to the minimum. With a default of 100, a track of 500 goes to 180, then 100, then its
// minimum. Hidden and individually frozen tracks skip the first step, since their stored height is
// not what is shown.
void TrackManager::decreaseTrackHeight (Track& track)
{
    const double h = viewState.getShownHeight (track);
    double target;

    if (isTrackVisible (track) && ! track.isFrozen (Track::individualFreeze)
         && EditViewState::limitHeight (track, track.height.get()) > 220.0)
        target = 180.0;
    else
        target = track.defaultHeight < h ? track.defaultHeight : track.minimumHeight;

    track.height = EditViewState::limitHeight (track, target);
}

// The way up: below the default goes to the default, then to 220, and anything above 180 goes to
// 500. With a default of 100, a track of 50 goes to 100, 220 and 500, as far as its maximum
// allows.
void TrackManager::increaseTrackHeight (Track& track)
{
    const double h = viewState.getShownHeight (track);
    double target;

    if (isTrackVisible (track) && ! track.isFrozen (Track::individualFreeze)
         && EditViewState::limitHeight (track, track.height.get()) > 180.0)
        target = 500.0;
    else
        target = h < track.defaultHeight ? track.defaultHeight : 220.0;

    track.height = EditViewState::limitHeight (track, target);
}

//==============================================================================
EditViewState::EditViewState (Edit& e)
    : edit (e)
{
    trackManager = std::make_unique<TrackManager> (*this);
}

// The track manager and tree watcher listen to the edit's tree and hold references to this object,
// so they are destroyed while the members they use still exist.
EditViewState::~EditViewState()
{
    heightsBeforeExpansion.clear();
    trackManager.reset();
    treeWatcher.reset();
    zoomHistory.reset();
    stopTimer();
}

// Attaches the cached values to the given tree, each with the default used when the property is
// absent. It can be called again for another tree; the watcher is then replaced and the zoom
// history starts empty.
void EditViewState::bind (const juce::ValueTree& viewStateTree)
{
    CRASH_TRACER;
    state = viewStateTree;

    treeWatcher = std::make_unique<TreeWatcher> (*this, edit.state);
    zoomHistory = std::make_unique<ZoomHistory> (*this, state);

    // The null undo manager here and below keeps scrolling, zooming and cursor moves out of the
    // undo history.
    cursorPosition.referTo (state, ModelIds::cursorpos, nullptr, 0.0);
    viewLeft.referTo (state, ModelIds::viewleft, nullptr, 0.0);
    viewRight.referTo (state, ModelIds::viewright, nullptr, 37.0);
    trackTop.referTo (state, ModelIds::tracktop, nullptr, 0.0);
    markIn.referTo (state, ModelIds::markIn, nullptr, 0.0);
    markOut.referTo (state, ModelIds::markOut, nullptr, 0.0);

    filterAreaWidth.referTo (state, ModelIds::filterAreaWidth, nullptr, 0.75f);
    sidePanelsWidth.referTo (state, ModelIds::sidePanelsWidth, nullptr, 0.2f);
    rackEditorHeight.referTo (state, ModelIds::rackEditorHeight, nullptr, -0.4f);
    searchPanelTagHeight.referTo (state, ModelIds::searchPanelTagHeight, nullptr, 0.3f);
    midiControllerHeight.referTo (state, ModelIds::midiControllerHeight, nullptr, 0.5f);
    midiVelocityHeight.referTo (state, ModelIds::midiVelocityHeight, nullptr, 0.5f);

    markerMode.referTo (state, ModelIds::markerMode, nullptr, 0);
    lastMarkerMode.referTo (state, ModelIds::lastMarkerMode, nullptr, 0);
    sidePanelsCount.referTo (state, ModelIds::sidePanelsCount, nullptr, 1);

    currentSidePanel.referTo (state, ModelIds::currentSidePanel, nullptr, {});
    enabledTrackTags.referTo (state, ModelIds::enabledTrackTags, nullptr, {});
    disabledSearchLibraries.referTo (state, ModelIds::disabledSearchLibraries, nullptr, {});

    sidePanelsShown.referTo (state, ModelIds::sidePanelsShown, nullptr, true);
    scrollWhenPlaying.referTo (state, ModelIds::scrollWhenPlaying, nullptr, true);
    scrollSmoothly.referTo (state, ModelIds::scrollSmoothly, nullptr, false);
    keepCursorOnScreen.referTo (state, ModelIds::keepCursorOnScreen, nullptr, false);
    tempoTrackVisible.referTo (state, ModelIds::tempoTrackVisible, nullptr, true);
    controlsVisible.referTo (state, ModelIds::controlsVisible, nullptr, true);
    inputsVisible.referTo (state, ModelIds::inputsVisible, nullptr, true);
    filtersVisible.referTo (state, ModelIds::filtersVisible, nullptr, true);
    snapToTimecode.referTo (state, ModelIds::snapToTimecode, nullptr, true);
    loopPlayback.referTo (state, ModelIds::loopPlayback, nullptr, false);
    videoActive.referTo (state, ModelIds::videoActive, nullptr, false);
    showTaggedTracks.referTo (state, ModelIds::showTaggedTracks, nullptr, false);
    trackCompsVisible.referTo (state, ModelIds::trackCompsVisible, nullptr, false);
    trackCompsEditable.referTo (state, ModelIds::trackCompsEditable, nullptr, false);
    minimalTransportBar.referTo (state, ModelIds::minimalTransportBar, nullptr, false);

    // The snap grid was chosen for the values of the previous tree, if there was one.
    bestSnapTypeValid = false;
}

//==============================================================================
juce::Range<double> EditViewState::getMarkedRegion() const
{
    return juce::Range<double>::between (markIn.get(), markOut.get());
}

// Asks for an existing manager only, so that the question does not create one. Callers rely on a
// true result before using getInstance.
bool EditViewState::isCurrentSurfaceViewOfThisEdit() const
{
    auto* manager = ExternalControllerManager::getInstanceIfExists();
    return manager != nullptr && manager->isFollowing (edit);
}

// Moves the cursor, carries the insert point along unless it is held, and scrolls the view to show
// the new position. During playback it follows smoothly or by pages; in other cases it scrolls
// only when the cursor comes within 5% of an edge.
void EditViewState::setCursorPosition (double time, bool followPlayback)
{
    CRASH_TRACER;

    // Compares the time as given, before it is raised to 0, so a repeated negative time is not
    // caught here.
    if (time == cursorPosition.get())
        return;

    cursorPosition = std::max (0.0, time);

    // While the hold count is above zero, cursor moves leave the insert point where it is.
    // Otherwise the insert point goes to the cursor and no longer follows the selection.
    if (insertPointHoldCount == 0)
    {
        insertPointTime = std::max (0.0, cursorPosition.get());
        insertPointFollowsSelection = false;
    }

    // The timer works as a delayed single call: further moves before it fires share the one update
    // in timerCallback, which reads the latest cursor position.
    if (! isTimerRunning())
        startTimer (1);

    const double length = viewRight.get() - viewLeft.get();
    const double margin = 0.05 * length;

    if (followPlayback)
    {
        const bool mouseDown = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();

        // With following switched off, playback may run out of the view; the edge check at the end
        // is skipped too.
        if (! scrollWhenPlaying.get())
            return;

        if (! mouseDown)
        {
            const bool recording = edit.transportHooks.isRecording && edit.transportHooks.isRecording();

            // Recording uses page scrolling even when smooth scrolling is on. An unset hook counts
            // as not recording.
            if (scrollSmoothly.get() && ! recording)
            {
                auto region = getMarkedRegion();

                // A loop that lies wholly in view needs no scrolling, since the cursor keeps
                // returning inside it.
                if (loopPlayback.get() && viewLeft.get() <= region.getStart() && viewRight.get() > region.getEnd())
                    return;

                // Smooth scrolling aims to hold the cursor 35% into the view, and stops once the
                // right edge reaches the end of the edit.
                double target = time - 0.35 * length;

                if (target > viewLeft.get() && viewRight.get() < edit.getLength())
                {
                    // A gap of more than half a second is closed by 30% per call, to avoid a jump.
                    // With a view of 0 to 40 and the cursor at 24 the target is 10, so this step
                    // moves the left edge to 3.
                    if (target > viewLeft.get() + 0.5)
                        target = 0.3 * target + 0.7 * viewLeft.get();

                    const double d = target - viewLeft.get();

                    if (d != 0.0)
                        setVisibleTimeRange (true, viewLeft.get() + d, viewRight.get() + d);
                }
            }
            else if (cursorPosition.get() > viewRight.get() - margin)
            {
                // Pages by 90% of the length, which puts the cursor near the 5% margin on the
                // left. With a view of 0 to 40, a cursor just past 38 gives 36 to 76, whose left
                // margin also ends at 38, so the check below does not scroll again.
                setVisibleTimeRange (true, viewLeft.get() + 0.9 * length, viewRight.get() + 0.9 * length);
            }
        }
    }

    // Catches jumps by placing the cursor exactly on the margin, 95% or 5% into the view. With a
    // view of 0 to 40 and the cursor at 60 the new range is 22 to 62.
    const double cursor = cursorPosition.get();

    if (cursor > viewRight.get() - margin)
        setVisibleTimeRange (true, cursor - 0.95 * length, cursor + margin);
    else if (cursor < viewLeft.get() + margin)
        setVisibleTimeRange (true, cursor - margin, cursor + 0.95 * length);
}

// The common way to change the visible range. It shifts a range that is out of bounds, keeping its
// length where it can, and with adjustCursor may move the cursor into view. Ranges that are too
// short are ignored, not widened.
void EditViewState::setVisibleTimeRange (bool adjustCursor, double start, double end)
{
    CRASH_TRACER;

    if (end - start <= minViewLength)
        return;

    // Shifts the whole range instead of cutting it: -3 to 7 becomes -1 to 9, so scrolling against
    // the start does not change the zoom.
    if (clampViewStart && start < -1.0)
    {
        end += -1.0 - start;
        start = -1.0;
    }

    // Shifts back from the upper limit in the same way; only a range too long to fit between -1
    // and the limit is shortened.
    if (end > maxViewEnd)
    {
        start -= end - maxViewEnd;
        end = maxViewEnd;

        if (start < -1.0)
            start = -1.0;
    }

    // Removes rounding remains, so that a view meant to start at zero starts at exactly 0.
    if (std::abs (start) < 1.0 / 44100.0)
        start = 0.0;

    if (start == viewLeft.get() && end == viewRight.get())
        return;

    viewLeft = start;
    viewRight = end;

    const bool playing = edit.transportHooks.isPlaying && edit.transportHooks.isPlaying();

    // The cursor is pulled along only when asked for, when the setting is on and when nothing
    // plays, as playback sets the position itself.
    if (adjustCursor && end < maxViewEnd - 5.0 && keepCursorOnScreen.get() && ! playing)
    {
        const double e = 0.02 * (end - start);
        // Near time zero the left margin is dropped, so that a cursor at 0 is not pushed forward
        // in a view starting at 0. With a view of 10 to 60 the margin is 1 and the cursor must be
        // at 11 or later.
        const double leftLimit = start < e ? start : start + e;
        const double cursor = cursorPosition.get();
        bool moved = false;

        if (cursor < leftLimit)
        {
            // Writes the value directly, because setCursorPosition would scroll the view again and
            // move the insert point.
            cursorPosition = start + e;
            moved = true;
        }
        else if (cursor > end - e)
        {
            cursorPosition = end - e;
            moved = true;
        }

        if (moved && ! isTimerRunning())
            startTimer (1);
    }
}

// Keeps a mark between 0 and 36 hours past the end of the edit. The upper limit follows the edit's
// present length and is applied only when a mark is set.
double EditViewState::limitMark (double x)
{
    if (x < 0.0)
        return 0.0;

    return std::min (x, edit.getLength() + markLimitBeyondEnd);
}

void EditViewState::setMarkedRegion (double newIn, double newOut)
{
    // Each end is limited on its own; nothing puts them in order.
    if (const double in = limitMark (newIn); in != markIn.get())
        markIn = in;

    if (const double out = limitMark (newOut); out != markOut.get())
        markOut = out;
}

void EditViewState::setMarkIn (double t)
{
    t = std::max (t, 0.0);
    const double hi = std::max (markIn.get(), markOut.get());
    markIn = limitMark (std::max (t, hi));
    markOut = limitMark (t);
}

// Puts the end of the region at t and keeps the earlier of the two marks as its start, unless t
// lies before it. Marks at 2 and 8 with t = 5 give 2 to 5; with t = 1 both become 1.
void EditViewState::setMarkOut (double t)
{
    t = std::max (t, 0.0);
    const double lo = std::min (markIn.get(), markOut.get());
    markIn = limitMark (std::min (t, lo));
    markOut = limitMark (t);
}

void EditViewState::setMarkInPosition (double t)    { markIn = limitMark (t); }
void EditViewState::setMarkOutPosition (double t)   { markOut = limitMark (t); }

// Shows from 2 seconds before the earliest clip to 2 seconds after the end of the edit. A first
// clip at 5 in an edit of length 100 gives 3 to 102; without clips the start asked for is -2,
// which setVisibleTimeRange may raise.
void EditViewState::zoomToFitHorizontally()
{
    CRASH_TRACER;
    const double length = edit.getLength();
    double start = length;
    bool anyClip = false;

    for (auto* t : edit.getTracksOfType<ClipTrack>())
    {
        // The CLIP children of a clip track are kept in order of start time.
        for (const auto& child : t->state)
            if (child.hasType (ModelIds::CLIP))
            {
                start = std::min (start, (double) child.getProperty (ModelIds::start));
                anyClip = true;
                // The first clip found on a track is its earliest, so the rest need not be read.
                break;
            }
    }

    setVisibleTimeRange (true, anyClip ? start - 2.0 : -2.0, length + 2.0);
}

// Besides returning the zoom it stores it for getBestSnapType, which works with this stored value.
// After a zoom or a change of width it has to be called before the snap grid fits the new scale. A
// width of 0 or less counts as 1.
double EditViewState::getSecondsPerPixel (int width)
{
    const double s = (viewRight.get() - viewLeft.get()) / std::max (width, 1);

    if (s != secondsPerPixel)
    {
        secondsPerPixel = s;
        bestSnapTypeValid = false;
    }

    return s;
}

// Chooses the grid for the present zoom and caches it until a zoom or tree change clears
// bestSnapTypeValid. The highest level is the fallback, when there is no tempo or no level is wide
// enough on screen.
SnapResolution EditViewState::getBestSnapType()
{
    CRASH_TRACER;

    if (bestSnapTypeValid)
        return bestSnapType;

    const auto format = TimecodeFormat::fromEditSettings (edit.state.getProperty (ModelIds::timecodeFormat).toString(),
                                                          edit.state.getProperty (ModelIds::fps));

    SnapResolution result (format, SnapResolution::getMaxLevel (format));
    bool chosen = false;

    // In a frame format, level 1 is taken as soon as one frame is wider than 2 pixels. At 25 fps
    // and 0.01 seconds per pixel a frame covers 4 pixels, so it applies.
    if (format.isFrames() && 1.0 / (format.getFPS() * secondsPerPixel) > 2.0)
    {
        result = SnapResolution (format, 1);
        chosen = true;
    }

    auto& tempoSequence = edit.getTempoSequence();

    if (! chosen)
        if (auto* tempo = tempoSequence.getTempoAt (viewLeft.get()))
        {
            auto* timeSig = tempoSequence.getTimeSigAtBeat (tempo->getStartBeat());
            const bool triplets = timeSig != nullptr && timeSig->triplets.get();

            // Frame levels stop at 12, as the snap grid defines them.
            for (int level = 0; level <= SnapResolution::getMaxLevel (format); ++level)
            {
                SnapResolution candidate (format, level);

                // Takes the first level whose lines lie more than 12 pixels apart. At 0.02 seconds
                // per pixel an interval of 0.5 seconds covers 25 pixels and qualifies, one of
                // 0.125 seconds covers 6.25 and does not.
                if (candidate.getIntervalTime (*tempo, triplets) / secondsPerPixel > 12.0)
                {
                    result = candidate;
                    break;
                }
            }
        }

    bestSnapType = result;
    bestSnapTypeValid = true;
    return result;
}

// The control surface is told even when the value stays the same, so calling this also refreshes
// its display.
void EditViewState::setSnapToTimecode (bool b)
{
    if (b != snapToTimecode.get())
        snapToTimecode = b;

    if (isCurrentSurfaceViewOfThisEdit())
        ExternalControllerManager::getInstance().snapChanged (b);
}

void EditViewState::setLoopPlayback (bool b)
{
    if (b == loopPlayback.get())
        return;

    // A running recording is ended, keeping what was recorded, before the loop setting changes
    // under it. Both hooks may be unset.
    if (edit.transportHooks.isRecording && edit.transportHooks.isRecording()
         && edit.transportHooks.stopKeepingRecording)
        edit.transportHooks.stopKeepingRecording();

    // Tested again because the stop hook has run in between and may have changed the setting.
    if (b != loopPlayback.get())
        loopPlayback = b;

    if (isCurrentSurfaceViewOfThisEdit())
        ExternalControllerManager::getInstance().loopChanged (b);
}

void EditViewState::enableScrollWhenPlaying (bool b)
{
    if (b != scrollWhenPlaying.get())
        scrollWhenPlaying = b;

    if (isCurrentSurfaceViewOfThisEdit())
        ExternalControllerManager::getInstance().updateAllDevices();
}

void EditViewState::timerCallback()
{
    CRASH_TRACER;
    // Makes the timer fire once per start; setCursorPosition and setVisibleTimeRange start it
    // again after the next move.
    stopTimer();

    // Only the view that the surfaces currently follow reports its position, so other open edits
    // do not overwrite their display.
    if (auto* manager = ExternalControllerManager::getInstanceIfExists())
        if (manager->getCurrentEditViewState() == this)
            manager->editPositionChanged (&edit, cursorPosition.get());

    updateNonPlayingAutomatedFilters (edit, cursorPosition.get());
}

//==============================================================================
void EditViewState::chooseInsertPoint (Track::Ptr& track, double& time, bool afterSelection, bool ignoreSelectedTracks)
{
    CRASH_TRACER;

    track = edit.findTrackForID (insertPointTrackID);

    if (track == nullptr)
        track = edit.findOrAppendAudioTrack (0);

    time = insertPointTime;

    if (auto* sm = findSelectionManagerFor (*this))
    {
        auto flat = getFlatTracks();

        // Accepts only track items of this edit that lie on a track, since a selection can hold
        // other kinds of objects. A null pointer fails the cast and gives null.
        auto itemOfThisEdit = [this] (Selectable* s) -> TrackItem*
        {
            if (auto* item = dynamic_cast<TrackItem*> (s))
                if (&item->edit == &edit && item->getTrack() != nullptr)
                    return item;

            return nullptr;
        };

        // Places the insert point after the latest end among the selected items and on the topmost
        // of their tracks. Items ending at 4 and 9 on tracks 3 and 5 give time 9 and track 3.
        if (insertPointFollowsSelection || afterSelection)
        {
            double latestEnd = 0.0;
            int topIndex = std::numeric_limits<int>::max();
            bool found = false;

            for (auto* s : sm->getSelectedObjects())
                if (auto* item = itemOfThisEdit (s))
                {
                    found = true;
                    latestEnd = std::max (latestEnd, item->getEndTime());
                    topIndex = std::min (topIndex, flat.indexOf (item->getTrack()));
                }

            if (found)
            {
                time = latestEnd;
                const int index = std::min (edit.getTotalNumTracks() - 1, topIndex);
                track = juce::isPositiveAndBelow (index, flat.size()) ? flat.getUnchecked (index) : nullptr;
            }
        }

        if (! ignoreSelectedTracks)
        {
            // A selected track wins over the tracks of selected items. The topmost one is used as
            // it is: the return skips both the snapping and the search for an audio or folder
            // track.
            for (auto* t : flat)
                if (sm->isSelected (t))
                {
                    track = t;
                    return;
                }
        }

        if (afterSelection)
        {
            bool found = false;

            if (sm->getNumObjectsSelected() > 0)
            {
                // Starts from the bottom track so that an item on a higher one replaces it.
                track = flat.isEmpty() ? nullptr : flat.getLast();

                for (int i = sm->getNumObjectsSelected(); --i >= 0;)
                {
                    Selectable* s = nullptr;

                    {
                        // The lock covers only the fetching of the object, not the work done with
                        // it afterwards.
                        const juce::ScopedLock sl (sm->getLock());
                        s = sm->getSelectedObject (i);
                    }

                    if (auto* item = itemOfThisEdit (s))
                    {
                        found = true;
                        time = std::max (time, item->getEndTime());
                        auto* itemTrack = item->getTrack();

                        if (track == nullptr || flat.indexOf (itemTrack) < flat.indexOf (track.get()))
                            track = itemTrack;
                    }
                }
            }

            // With no usable item selected, "after the selection" means at the cursor, on the
            // stored track or else the first audio track.
            if (! found)
            {
                time = std::max (0.0, cursorPosition.get());
                track = edit.findTrackForID (insertPointTrackID);

                if (track == nullptr)
                {
                    auto audioTracks = edit.getTracksOfType<AudioTrack>();
                    track = audioTracks.isEmpty() ? nullptr : audioTracks.getFirst();
                }
            }
        }
    }

    // A time equal to the cursor is left exact, so material inserted at the cursor starts
    // precisely there even when snapping is on.
    if (time != cursorPosition.get() && snapToTimecode.get())
        time = snapToBestGrid (time);

    auto flat = getFlatTracks();

    // Moves down the flat list past tracks that are neither audio nor folder tracks, such as an
    // automation track. If the list ends first, the last track reached is kept.
    while (track != nullptr && ! track->isAudioTrack() && dynamic_cast<FolderTrack*> (track.get()) == nullptr)
    {
        const int index = flat.indexOf (track.get());

        if (index < 0 || index + 1 >= flat.size())
            break;

        track = flat.getUnchecked (index + 1);
    }
}

// Rounds to the grid that suits the zoom, but takes the triplet setting from the time signature at
// the given time, not from the left edge of the view.
double EditViewState::snapToBestGrid (double time)
{
    auto& tempoSequence = edit.getTempoSequence();
    auto* timeSig = tempoSequence.getTimeSigAt (time);
    return getBestSnapType().roundTime (tempoSequence, timeSig != nullptr && timeSig->triplets.get(),
                                        time, 0.4999999999);
}

//==============================================================================
juce::Array<Track*> EditViewState::getFlatTracks() const
{
    return edit.getAllTracks (true);
}

// Brings a height within the track's own limits; heights are passed through here before being
// stored or used for layout.
double EditViewState::limitHeight (const Track& t, double h)
{
    return h < t.minimumHeight ? t.minimumHeight : std::min (h, t.maximumHeight);
}

// An individually frozen track takes a fixed 15 pixels, while its stored height is kept for when
// it is unfrozen. Visibility is not considered; getShownHeight adds that.
double EditViewState::getRowHeight (const Track& t)
{
    return t.isFrozen (Track::individualFreeze) ? 15.0 : limitHeight (t, t.height.get());
}

double EditViewState::getShownHeight (const Track& t)
{
    return trackManager->isTrackVisible (t) ? getRowHeight (t) : 0.0;
}

// Writes only a real change, so listeners on the track are not called for nothing.
void EditViewState::setHeight (Track& t, double h)
{
    const double limited = limitHeight (t, h);

    if (limited != t.height.get())
        t.height = limited;
}

// Gives the top of each track in flat order and one more entry for the bottom of the last. With
// trackTop at -20 and heights of 50, 0 (hidden) and 100 the result is -20, 30, 30, 130. A hidden
// track thus shares its y with the one after it.
juce::Array<double> EditViewState::getTrackYs()
{
    auto flat = getFlatTracks();

    auto compute = [&]
    {
        juce::Array<double> ys;
        double y = trackTop.get();

        for (auto* t : flat)
        {
            ys.add (y);
            y += getShownHeight (*t);
        }

        ys.add (y);
        return ys;
    };

    auto ys = compute();

    // When the rows start below the top edge or have all scrolled out above it, the offset is
    // reset and the positions worked out again. Calling this can therefore change trackTop.
    if (trackTop.get() > 0.0 || ys.getLast() < 0.0)
    {
        trackTop = 0.0;
        ys = compute();
    }

    return ys;
}

// Adds up the shown heights above the track without correcting trackTop, unlike getTrackYs. A
// track missing from the flat list gets the bottom of all rows.
double EditViewState::getTrackY (const Track& track)
{
    auto flat = getFlatTracks();

    if (flat.isEmpty())
        return 0.0;

    double y = trackTop.get();

    for (auto* t : flat)
    {
        if (t == &track)
            return y;

        y += getShownHeight (*t);
    }

    return y;
}

// A row covers its top pixel but not its bottom one, so a y on the border belongs to the lower
// track. Hidden tracks are skipped and null means no row is there.
Track* EditViewState::getTrackAtY (int y)
{
    auto flat = getFlatTracks();
    auto ys = getTrackYs();

    for (int i = 0; i < flat.size(); ++i)
    {
        auto* t = flat.getUnchecked (i);

        if (trackManager->isTrackVisible (*t) && ys[i] <= y && ys[i] + getShownHeight (*t) > y)
            return t;
    }

    return nullptr;
}

// Returns the track index plus the fraction of the row above the middle of pixel y. For track 2
// with its top at 100 and a height of 50, y = 124 gives 2 + 24.5 / 50 = 2.49. Where there is no
// row the result is the number of tracks.
double EditViewState::getTrackIndexAtY (int y)
{
    auto flat = getFlatTracks();
    auto ys = getTrackYs();

    for (int i = 0; i < flat.size(); ++i)
    {
        auto* t = flat.getUnchecked (i);

        if (trackManager->isTrackVisible (*t) && ys[i] <= y && ys[i] + getShownHeight (*t) > y)
            return i + (y + 0.5 - ys[i]) / getRowHeight (*t);
    }

    return flat.size();
}

int EditViewState::getNumVisibleTracks()
{
    int n = 0;

    for (auto* t : getFlatTracks())
        if (trackManager->isTrackVisible (*t))
            ++n;

    return n;
}

int EditViewState::getNumFixedTracks()
{
    int n = 0;

    for (auto* t : getFlatTracks())
        if (t->isFixed() && trackManager->isTrackVisible (*t))
            ++n;

    return n;
}

double EditViewState::getFixedHeight()
{
    double h = 0.0;

    for (auto* t : getFlatTracks())
        if (t->isFixed() && trackManager->isTrackVisible (*t))
            h += getRowHeight (*t);

    return h;
}

// Brings the top of the track with this index to y, by scrolling or, with scaleHeights, by
// stretching the rows above it. An index below 1 stands for the top of all rows, and one past the
// last track for their bottom, which callers use to align a lower edge.
void EditViewState::scrollToTrackIndex (int index, bool scaleHeights, double y)
{
    CRASH_TRACER;
    auto flat = getFlatTracks();

    const auto current = [&]
    {
        if (index < 1)
            return trackTop.get();

        auto ys = getTrackYs();
        return ys[std::min (index, ys.size() - 1)];
    }();

    if (current != y)
    {
        // Scaling needs some height above the track to work with; within 10 pixels of the top it
        // scrolls instead.
        if (scaleHeights && current > trackTop.get() + 10.0)
        {
            const bool fixedGroup = juce::isPositiveAndBelow (index, flat.size()) && flat.getUnchecked (index)->isFixed();
            // The fixed point of the scaling: the first scrolling track's top, or 0 when the fixed
            // tracks themselves are scaled.
            double base = 0.0;

            if (! fixedGroup)
            {
                auto ys = getTrackYs();

                for (int i = 0; i < flat.size(); ++i)
                    if (! flat.getUnchecked (i)->isFixed())
                    {
                        base = std::max (0.0, ys[i]);
                        break;
                    }
            }

            // With base 40, the track at 240 and y = 340 the factor is 300 / 200 = 1.5.
            const double f = (y - base) / (current - base);

            // Also rejects the infinite factor that arises when the track lies exactly at the
            // base, and the negative one when y is above it.
            if (f > 0.01 && f < 100.0)
            {
                trackTop = clampTrackTop (trackTop.get() * f);

                for (auto* t : flat)
                    if (t->isFixed() == fixedGroup)
                        setHeight (*t, getRowHeight (*t) * f);
            }
        }
        else
        {
            // With trackTop at -50, the track at 150 and y = 100 the new offset is -100.
            trackTop = clampTrackTop (trackTop.get() + (y - current));
        }
    }

    if (flat.size() < 2)
    {
        if (trackTop.get() < 0.0)
            trackTop = 0.0;
    }
    else
    {
        // Limits scrolling down so that the last track's top does not leave the area: if it lies
        // at -30 with trackTop at -200, the offset becomes -170.
        const double lastY = getTrackY (*flat.getLast());

        if (lastY < 0.0)
            trackTop = trackTop.get() - lastY;
    }
}

// Scrolls as little as needed to bring a time range and a range of tracks into view. Time is
// scrolled only when the range lies entirely outside, and then keeps the zoom unless the range is
// longer than the view.
void EditViewState::keepOnScreen (int first, int last, int areaHeight, double start, double end)
{
    CRASH_TRACER;

    if (areaHeight < 11)
        return;

    if (end < viewLeft.get() || start > viewRight.get())
    {
        const double length = viewRight.get() - viewLeft.get();
        const bool adjust = scrollWhenPlaying.get();

        if (end - start > length)
            setVisibleTimeRange (adjust, start, end);
        else if (viewLeft.get() > start)
            setVisibleTimeRange (adjust, start, start + length);
        else if (viewRight.get() < end)
            setVisibleTimeRange (adjust, end - length, end);
    }

    auto flat = getFlatTracks();
    double fixedSum = 0.0;
    int firstNonFixed = 0;

    // Relies on the fixed tracks coming first in the flat list. They do not take part in this
    // scrolling, so the usable area starts below their summed height.
    while (firstNonFixed < flat.size() && flat.getUnchecked (firstNonFixed)->isFixed())
        fixedSum += std::round (getShownHeight (*flat.getUnchecked (firstNonFixed++)));

    if (last < firstNonFixed)
        return;

    first = std::max (first, firstNonFixed);

    // Fractional indices at the upper and lower edge of the scrolling area.
    const double top = getTrackIndexAtY ((int) fixedSum);
    const double bottom = getTrackIndexAtY (areaHeight);

    if (first < 0 || last < 0)
        return;

    // Adding 0.99 rounds up, so a row cut by the upper edge does not count as shown. If the edge
    // is at 4.3, the result is 5 and a range ending at track 4 is scrolled so that its first track
    // lies below the fixed ones.
    if ((int) (top + 0.99) > last)
        scrollToTrackIndex (first, false, fixedSum);
    else if (first >= (int) (bottom + 0.99) - 1)
        scrollToTrackIndex (last + 1, false, areaHeight);
}

void EditViewState::scrollToShowTrack (Track* track, int areaHeight)
{
    if (track == nullptr || areaHeight < 11 || track->isFixed())
        return;

    const int index = getFlatTracks().indexOf (track);

    if (index < 0)
        return;

    const double y = getTrackY (*track);
    const double h = getRowHeight (*track);
    // Lifts a track that reaches below the area so that it ends 10 pixels above the edge: at y =
    // 380 with height 100 in an area of 400 it goes to 290.
    double target = (areaHeight - 10 < y + h) ? areaHeight - 10 - h : y;
    // Applied last, so for a track taller than the area the top is shown and the bottom is cut.
    target = std::max (target, getFixedHeight() + 10.0);

    if (std::abs (target - y) > 2.0)
        scrollToTrackIndex (index, false, target);
}

// Scrolls by moving the bottom of all rows, which may rise no higher than 50 pixels above the
// lower edge. In an area of 400 with the bottom at 700, a delta of -500 stops at 350 instead of
// 200.
void EditViewState::scrollTracksBy (int areaHeight, double deltaY)
{
    if (deltaY == 0.0 || areaHeight < 11)
        return;

    auto ys = getTrackYs();
    scrollToTrackIndex (ys.size() - 1, false, std::max (areaHeight - 50.0, ys.getLast() + deltaY));
}

void EditViewState::scaleTrackHeights (float factor)
{
    CRASH_TRACER;

    for (auto* t : getFlatTracks())
        if (! t->isFixed())
            setHeight (*t, getRowHeight (*t) * factor);

    // The offset is scaled with the rows, so that about the same tracks stay in view.
    trackTop = clampTrackTop (trackTop.get() * factor);
}

void EditViewState::rescaleTracksToFit (int areaHeight)
{
    CRASH_TRACER;

    if (areaHeight < 11)
        return;

    const int numScrolling = getNumVisibleTracks() - getNumFixedTracks();

    // With no visible scrolling track there is nothing to share the area among.
    if (numScrolling <= 0)
        return;

    // An area of 440 with 40 pixels of fixed tracks and 4 scrolling ones gives 100 each. Hidden
    // tracks get the height as well, and a track's own limits can keep the rows from filling the
    // area exactly.
    const double h = (areaHeight - getFixedHeight()) / numScrolling;

    for (auto* t : getFlatTracks())
        if (! t->isFixed())
            setHeight (*t, h);

    scrollToTrackIndex (0, false, 0.0);
}

// Zooms vertically so that count tracks from first fill the area under the fixed ones. All
// scrolling tracks are scaled by the same factor: a range of 200 in an area of 440 with 40 fixed
// gives a factor of 2.
void EditViewState::fitTrackRangeToHeight (int first, int count, int areaHeight)
{
    CRASH_TRACER;

    if (areaHeight <= 10 || count <= 0)
        return;

    auto flat = getFlatTracks();
    double s = 0.0;

    for (int i = std::max (0, first); i < first + count && i < flat.size(); ++i)
        s += getShownHeight (*flat.getUnchecked (i));

    // A range of hidden tracks has no height to scale and would divide by zero.
    if (s > 0.0)
    {
        scaleTrackHeights ((float) ((areaHeight - getFixedHeight()) / s));
        scrollToTrackIndex (first, false, getFixedHeight());
    }
}

// Switches a track between its usual and an enlarged height. Fixed tracks only grow back to their
// default.
void EditViewState::growShrinkTrack (Track& track)
{
    CRASH_TRACER;
    const double h = getShownHeight (track);

    if (track.isFixed())
    {
        if (h < track.defaultHeight)
            setHeight (track, track.defaultHeight);

        return;
    }

    const int mode = UserSettings::getInstance().getInt ("trackExpansionMode", 0);

    // Mode 0 toggles at 180. The other modes shrink from 360 upwards; below that, mode 1 expands
    // twice, to 540 in one go, while the rest take one step per call, 270 and then 540. Track
    // limits can cut these sizes.
    if (mode == 0)
    {
        if (h >= 180.0)  shrinkTrack (track);
        else             expandTrack (track);
    }
    else if (h >= 360.0)
    {
        shrinkTrack (track);
    }
    else
    {
        expandTrack (track);

        if (mode == 1)
            expandTrack (track);
    }
}

void EditViewState::expandTrack (Track& track)
{
    const double b = getRowHeight (track);
    const bool frozen = track.isFrozen (Track::individualFreeze);

    // Remembers only a small or frozen height, so the second step from 270 to 540 does not
    // overwrite the height that shrinkTrack should return to.
    if (frozen || b < 180.0)
        heightsBeforeExpansion[track.itemID] = std::max (b, 10.0);

    if (trackManager->isTrackVisible (track) && ! frozen && limitHeight (track, track.height.get()) >= 270.0)
        setHeight (track, 540.0);
    else
        setHeight (track, 270.0);
}

void EditViewState::shrinkTrack (Track& track)
{
    // Read before setHeight, because the scroll below needs the height that was lost.
    const double h = getShownHeight (track);
    auto found = heightsBeforeExpansion.find (track.itemID);
    const double stored = found != heightsBeforeExpansion.end() ? found->second : track.defaultHeight;

    setHeight (track, stored);

    // Moves the rows down by half of the lost height to keep the surroundings of the track in
    // place: shrinking from 540 to 100 raises the offset by 220, with 0 as the limit.
    if (h >= 180.0)
        scrollToTrackIndex (0, false, trackTop.get() + (h - stored) * 0.5);
}

// Places a new track next to the lowest selected one in the flat list. Without a selection it
// refers to the last track of the edit's own track list, and an edit without tracks gets a default
// placement.
TrackPlacement EditViewState::getTrackForInsertion()
{
    if (auto* sm = findSelectionManagerFor (*this))
    {
        Track* lastSelected = nullptr;

        for (auto* t : getFlatTracks())
            if (sm->isSelected (t))
                lastSelected = t;

        if (lastSelected != nullptr)
            return Track::getSiblingInsertPosition (*lastSelected);
    }

    auto* list = edit.getTrackList();

    if (list == nullptr || list->size() == 0)
        return {};

    return TrackPlacement ({}, list->getTrack (list->size() - 1)->itemID);
}

//==============================================================================
void Track::setExpanded (bool b)
{
    CRASH_TRACER;

    if (b == expanded.get())
        return;

    expanded = b;

    if (b)
        return;

    auto subTracks = findAllSubTracks (true);

    // The track a selected object lies on, when it lies on one of the hidden tracks.
    auto isInside = [this, &subTracks] (Selectable* selected)
    {
        if (auto* track = dynamic_cast<Track*> (selected))
            return subTracks.contains (track);

        if (auto* item = dynamic_cast<TrackItem*> (selected))
            return subTracks.contains (item->getTrack());

        if (auto* filter = dynamic_cast<AudioFilter*> (selected))
            return subTracks.contains (edit.getTrackContainingFilter (filter));

        if (auto* events = dynamic_cast<SelectedMidiEvents*> (selected))
            return subTracks.contains (events->clip.getTrack());

        if (auto* point = dynamic_cast<CurveEditorPoint*> (selected))
            if (auto* editor = point->getEditor())
                return subTracks.contains (editor->getCurveTrack());

        // A parameter counts as lying on the sub-track that currently shows it as its automation
        // curve.
        if (auto* param = dynamic_cast<AutomatableParameter*> (selected))
        {
            for (auto* t : subTracks)
                if (t->getCurrentAutoParam() == param)
                    return true;

            return false;
        }

        if (auto* device = dynamic_cast<InputDevice*> (selected))
            if (auto* context = edit.getTransportControl().playbackContext.get())
                if (auto* instance = context->getInputFor (*device))
                    return subTracks.contains (instance->getTargetTrack());

        return false;
    };

    for (auto* sm : SelectionManager::getAllSelectionManagers())
    {
        // Gathered first and deselected afterwards, so that the selection does not change while it
        // is being walked through.
        juce::Array<Selectable*> toDeselect;

        for (auto* selected : sm->getSelectedObjects())
            if (isInside (selected))
                toDeselect.add (selected);

        for (auto* s : toDeselect)
            sm->deselect (s);
    }
}

//==============================================================================
EditViewState::ZoomHistory::ZoomHistory (EditViewState& vs, const juce::ValueTree& v)
    : viewState (vs), state (v)
{
}

// Records the visible range with each track's position, height and expansion, if the zoom differs
// from the entry at currentIndex. A change of track heights alone is not recorded, because only
// the time length is compared.
void EditViewState::ZoomHistory::addCurrentState()
{
    CRASH_TRACER;
    const double a = viewState.viewLeft.get(), b = viewState.viewRight.get();

    ZoomState entry;
    entry.viewLeft = a;
    entry.viewRight = b;

    for (auto* t : viewState.getFlatTracks())
        entry.tracks.add ({ t->itemID, viewState.getTrackY (*t), getRowHeight (*t), t->expanded.get() });

    // With no current entry the length counts as 0, so the first state is stored.
    const double previousLength = juce::isPositiveAndBelow (currentIndex, (int) states.size())
                                    ? states[(size_t) currentIndex].viewRight - states[(size_t) currentIndex].viewLeft
                                    : 0.0;

    // Scrolling without zooming keeps the length and is not recorded.
    if (std::abs ((b - a) - previousLength) <= 0.0001)
        return;

    // Entries after the current one are dropped: a new zoom after going back replaces the states
    // that could have been gone forward to.
    states.resize ((size_t) std::max (0, currentIndex + 1));

    // The oldest entries go first. Indices shift by this, which is why currentIndex is then taken
    // from the new size.
    if ((int) states.size() > maxStates)
        states.erase (states.begin(), states.begin() + ((int) states.size() - maxStates));

    states.push_back (std::move (entry));
    currentIndex = (int) states.size() - 1;
}

// An index out of range is ignored. The time range is written directly, without the limits and
// cursor move of setVisibleTimeRange, since it was valid when recorded.
void EditViewState::ZoomHistory::restoreState (int index)
{
    CRASH_TRACER;

    if (index < 0 || index >= (int) states.size())
        return;

    // A copy, so that the entry stays whole if anything called below changes the list.
    auto entry = states[(size_t) index];
    viewState.viewLeft = entry.viewLeft;
    viewState.viewRight = entry.viewRight;

    // Tracks deleted since then are skipped. The flat order matters: the rows above a track
    // already have their old heights when it is scrolled to its old y.
    for (auto& ts : entry.tracks)
        if (auto* t = viewState.edit.findTrackForID (ts.trackID))
        {
            viewState.setHeight (*t, ts.height);
            t->setExpanded (ts.expanded);

            if (t->isAudioTrack())
                viewState.scrollToTrackIndex (viewState.getFlatTracks().indexOf (t), false, ts.y);
        }

    currentIndex = index;
}

//==============================================================================
EditViewState::TreeWatcher::TreeWatcher (EditViewState& vs, const juce::ValueTree& editState)
    : viewState (vs), tree (editState)
{
    tree.addListener (this);
}

EditViewState::TreeWatcher::~TreeWatcher()
{
    tree.removeListener (this);
}

void EditViewState::TreeWatcher::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    // Zoom and scroll are properties of the view-state tree, so any change there clears the cached
    // snap grid, as do edits of a tempo or time signature.
    if (v.hasType (ModelIds::VIEWSTATE) || v.hasType (ModelIds::TEMPO) || v.hasType (ModelIds::TIMESIG)
         || (v.hasType (ModelIds::EDIT) && id == ModelIds::timecodeFormat))
        viewState.bestSnapTypeValid = false;
}

} // namespace quorvelle_engine
