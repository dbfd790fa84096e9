// The shared clip panel operations: the selection operations of every clip panel, the
// common rows with their values, and the common writes.

#include "ClipPropertyPanelBase.h"
#include "../../render/RenderingHelpers.h"
#include "../TempoTrackItemPanels.h"
#include "../../edit/StripWindow.h"
#include "../../edit/TrackViewHelpers.h"
#include "../../mainwindow/EditTab.h"
#include "../../mainwindow/MainWindow.h"
#include "../../mainwindow/MainWindowContent.h"
#include "../../mainwindow/TabBase.h"
#include "../../mainwindow/WindowManager.h"
#include "../../PredefinedGraphics.h"
#include "../../properties/DurationPropertyComp.h"
#include "../../properties/HuePropertyComp.h"
#include "../../properties/StringPropertyComp.h"
#include "../../../misc/QuorvelleApp.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurve.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipSetClipboard.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/clips/quorvelle_StepClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOperations.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{

    // Ceiling that the writes below clamp a start to. The End and Length writes subtract the
    // clip's start from it first, so that start plus length stays within it.
    constexpr double maxPosition = Clip::maximumLength;
    // Widens an automation range on both sides, so that a curve point lying exactly on a clip edge
    // still counts as inside despite rounding.
    constexpr double rangeTolerance = 0.0001;

    /** The clip with the smallest start (the first on ties), or null. */
    Clip* earliestOf (const juce::Array<Clip*>& clips)
    {
        Clip* best = nullptr;

        for (auto* c : clips)
            if (best == nullptr || c->getStartTime() < best->getStartTime())
                best = c;

        return best;
    }

    /** The clip with the greatest end (the first on ties), or null. */
    Clip* latestOf (const juce::Array<Clip*>& clips)
    {
        Clip* best = nullptr;

        for (auto* c : clips)
            if (best == nullptr || c->getEndTime() > best->getEndTime())
                best = c;

        return best;
    }

    /** Undoes the open transaction when it already holds changes, so that the write that
        follows replaces the earlier writes of the same gesture.
    */
    void undoClipPanelTransaction (Edit& edit)
    {
        // Two Start writes of 5 and then 6 in one transaction leave only the 6, because the second
        // write first takes back the first. The undo can move clips, so callers must read
        // positions, lengths and speeds after this call and not reuse earlier ones.
        auto& um = edit.getUndoManager();

        // With an empty current transaction, undo() would go back to the previous, finished one
        // and revert an unrelated action of the user.
        if (um.getNumActionsInCurrentTransaction() > 0)
            um.undo();
    }

    /** Whether the edit moves and clears the automation under its clips with them (a
        switch the edit keeps on its view state).
    */
    bool isClipPanelAutomationLocked (Edit& e)
    {
        // An edit without a view state child yields an invalid tree, whose property read falls
        // back to false, so the automation then counts as unlocked.
        return (bool) e.state.getChildWithName (ModelIds::VIEWSTATE).getProperty (ModelIds::automationLocked, false);
    }

    // True for marker and tempo tracks. A null track gives false, since both casts yield null. The
    // scrolling code uses this to leave such tracks out of its vertical range.
    bool isGlobalTrack (const Track* t)
    {
        return dynamic_cast<const MarkerTrack*> (t) != nullptr || dynamic_cast<const TempoTrack*> (t) != nullptr;
    }

    // Without a track manager there is nothing that could hide a track, so each one counts as
    // shown.
    bool isTrackShownInView (EditViewState& viewState, Track& t)
    {
        return viewState.trackManager == nullptr || viewState.trackManager->isTrackVisible (t);
    }

    /** Clears the plug-in automation of the track inside the range, leaving a ramp from
        the value at its start to the value at its end.
    */
    void clearAutomationUnder (const TrackItemRange& range)
    {
        auto* list = range.track != nullptr ? range.track->getFilterList() : nullptr;

        if (list == nullptr)
            return;

        // For a range of 2 to 4 the limits become 1.9999 and 4.0001, so points at exactly 2 and 4
        // are counted and later removed.
        const double from = range.start - rangeTolerance, to = range.end + rangeTolerance;

        for (auto* filter : list->getFilters())
        {
            for (int i = 0; i < filter->getNumAutomatableParameters(); ++i)
            {
                auto* param = filter->getAutomatableParameter (i);

                if (param == nullptr)
                    continue;

                auto& curve = param->getCurve();
                int count = 0;

                // Goes backwards from the last point and stops at the first one before the range.
                // This depends on the curve keeping its points in time order.
                for (int p = curve.getNumPoints(); --p >= 0;)
                {
                    const double t = curve.getPointTime (p);

                    if (t < from)
                        break;

                    if (t < to)
                        ++count;
                }

                // A curve with no points in the range is left as it is. Otherwise each untouched
                // parameter of the track would gain two points.
                if (count == 0)
                    continue;

                // Both edge values have to be read before the points go, because removing them
                // changes what the curve returns there. A curve passing 0.2 at the start and 0.8
                // at the end keeps those two values, and whatever lay between them is dropped.
                const float startValue = curve.getValueAt (range.start);
                const float endValue = curve.getValueAt (range.end);
                curve.removePointsInRange (from, to);
                curve.addPoint (range.start, startValue, 1.0f);
                curve.addPoint (range.end, endValue, 0.0f);
            }
        }
    }

    /** The items of a track, from the last to the first. */
    juce::Array<TrackItem*> itemsLastFirst (Track& t)
    {
        // The items are copied to an array of their own, so callers can change the selection while
        // walking it without depending on the track's list.
        juce::Array<TrackItem*> items;

        for (int i = t.getNumItems(); --i >= 0;)
            if (auto* item = t.getItem (i))
                items.add (item);

        return items;
    }
}

//==============================================================================
juce::Array<Clip*> ClipSelectableClass::getSelectedClips (const SelectableList& list)
{
    // Collection clips are not part of this result. A selection of nothing else therefore gives an
    // empty array, which the callers have to test for.
    return list.getItemsOfType<Clip>();
}

juce::Array<CollectionClip*> ClipSelectableClass::getCollectionClips (const SelectableList& list)
{
    return list.getItemsOfType<CollectionClip>();
}

juce::Array<TrackItem*> ClipSelectableClass::getDistinctTrackItems (const SelectableList& list)
{
    return list.getItemsOfType<TrackItem>();
}

// Delegates to the pitch panel's choice, so the time rows of both panels use one format for the
// same edit.
int ClipSelectableClass::getTimeFormatFor (Edit& edit)
{
    return PitchSettingSelectableClass::getTimeFormatFor (edit);
}

// Matches by address, so the manager must refer to this very view state object. Gives null when
// none does.
SelectionManager* ClipSelectableClass::findSelectionManagerFor (EditViewState& viewState)
{
    for (auto* m : SelectionManager::getAllSelectionManagers())
        if (m->editViewState == &viewState)
            return m;

    return nullptr;
}

// The current tab of the front window wins. The given view state is only the fallback, used when a
// link of that chain is missing, and with a null view state as well the result is null, so callers
// must check it.
SelectionManager* ClipSelectableClass::getFrontSelectionManager (EditViewState* viewState)
{
    if (auto* app = QuorvelleApp::getApp())
        if (auto* window = app->getWindowManager().getFrontWindow())
            if (auto* tab = window->getContent().getCurrentTab())
                if (auto* m = tab->getSelectionManager())
                    return m;

    return viewState != nullptr ? findSelectionManagerFor (*viewState) : nullptr;
}

//==============================================================================
juce::String ClipSelectableClass::getDescriptionOfSelectedGroup (const SelectableList& list)
{
    // A single item describes itself. Otherwise the count is shown, so three items read "3 Clips
    // Selected".
    if (list.size() == 1 && list.getFirst() != nullptr)
        return list.getFirst()->getSelectableDescription();

    return juce::String (list.size()) + " " + TRANS("Clips Selected");
}

// Accepts this class and others derived from ClipSelectableClass. A null class gives false, which
// the search in selectOtherObjects relies on for items that have no class.
bool ClipSelectableClass::canClassesBeSelectedTogether (const SelectableClass* other)
{
    return other == this || dynamic_cast<const ClipSelectableClass*> (other) != nullptr;
}

void ClipSelectableClass::addClipboardEntriesFor (CopyParams& params)
{
    // Passes the range from 0 to the greatest position, so the copy is not tied to the in and out
    // markers, unlike "copyWithinMarks".
    writeClipSet (params.items, params.list, 0.0, maxPosition);

    if (params.editViewState != nullptr)
        params.editViewState->insertPointFollowsSelection = true;
}

void ClipSelectableClass::deleteSelected (const SelectableList& list, bool)
{
    CRASH_TRACER;

    const auto clips = getSelectedClips (list);

    if (clips.isEmpty())
        return;

    // The switch is read once, from the first clip's edit, and applies to the whole selection.
    if (isClipPanelAutomationLocked (clips.getFirst()->edit))
    {
        juce::Array<TrackItem*> items;

        for (auto* c : clips)
            items.add (c);

        // Runs before the clips are removed, because the ranges are taken from the tracks and
        // times the clips still have. The ranges are merged per track first, and each is then
        // cleared in turn.
        for (const auto& range : mergeItemRangesPerTrack (items))
            clearAutomationUnder (range);
    }

    removeClips (clips);
}

void ClipSelectableClass::removeClips (const juce::Array<Clip*>& clips)
{
    // Held while they go, so that a clip that removing another takes with it is skipped.
    juce::ReferenceCountedArray<Clip> held;

    for (auto* c : clips)
        held.add (c);

    for (auto* c : held)
        if (Selectable::isAlive (c))
            c->removeFromParent();
}

// Direction 6 widens the selection in bulk. Directions 0 to 3 look for one candidate (above,
// below, previous, next), and 4 and 5 go to the start or end of the track, taking the items on the
// way when the old selection is kept. A single candidate passes through the shared steps at the
// end.
void ClipSelectableClass::selectOtherObjects (const SelectOtherParams& params)
{
    CRASH_TRACER;

    if (params.items.isEmpty() || dynamic_cast<TrackItem*> (params.items.getFirst()) == nullptr
         || params.editViewState == nullptr || params.selectionManager == nullptr)
        return;

    auto& manager = *params.selectionManager;
    auto& viewState = *params.editViewState;
    const auto selectedItems = getDistinctTrackItems (params.items);

    // Items without a track are dropped here, because the code below dereferences getTrack()
    // without a check.
    juce::Array<TrackItem*> onTracks;

    for (auto* item : selectedItems)
        if (item->getTrack() != nullptr)
            onTracks.add (item);

    // Widens in two stages. With one of three ungrouped clips of a track selected, the first call
    // selects the three; the next call finds nothing left to add on that track and goes on to the
    // other shown tracks of the edit.
    if (params.direction == 6)
    {
        for (auto* item : onTracks)
        {
            for (auto* other : itemsLastFirst (*item->getTrack()))
            {
                if (selectedItems.contains (other))
                    continue;

                // Only an ungrouped item counts as still to be added, since the loop below skips
                // grouped ones. If a grouped item counted, the call would end here each time
                // without adding anything, and the second stage would never be reached.
                if (! other->isPartOfGroup())
                {
                    for (auto* selected : onTracks)
                        for (auto* candidate : itemsLastFirst (*selected->getTrack()))
                            if (! candidate->isPartOfGroup())
                                manager.select (candidate, true);

                    return;
                }
            }
        }

        if (onTracks.isEmpty())
            return;

        auto* first = onTracks.getFirst();
        // The second stage spans tracks of different kinds, so it takes just those items whose
        // class may share a selection with that of the first item.
        auto* firstClass = SelectableClass::findClassFor (first);

        if (firstClass == nullptr)
            return;

        for (auto* t : first->edit.getAllTracks (true))
            if (isTrackShownInView (viewState, *t))
                for (auto* candidate : itemsLastFirst (*t))
                    if (firstClass->canClassesBeSelectedTogether (SelectableClass::findClassFor (candidate))
                         && ! candidate->isPartOfGroup())
                        manager.select (candidate, true);

        return;
    }

    if (onTracks.isEmpty())
        return;

    // Finds the outer items of the selection: earliest start, latest end, and lowest and highest
    // track index. The strict comparisons keep the first item on ties. As onTracks is not empty
    // here, the four are set after the loop and can be dereferenced.
    TrackItem* e = nullptr;
    TrackItem* l = nullptr;
    TrackItem* top = nullptr;
    TrackItem* bottom = nullptr;

    for (auto* item : onTracks)
    {
        if (e == nullptr || item->getStartTime() < e->getStartTime())   e = item;
        if (l == nullptr || item->getEndTime() > l->getEndTime())       l = item;

        const int index = item->getTrack()->getIndexInEditTrackList();

        if (top == nullptr || index < top->getTrack()->getIndexInEditTrackList())          top = item;
        if (bottom == nullptr || index > bottom->getTrack()->getIndexInEditTrackList())    bottom = item;
    }

    TrackItem* candidate = nullptr;

    // Walks away from the reference track, one track at a time, and returns the first item that
    // overlaps the reference in time. A hidden track, or one whose item does not overlap, is
    // passed over and does not end the search.
    auto findVertical = [&] (TrackItem& reference, bool upwards) -> TrackItem*
    {
        const auto all = reference.edit.getAllTracks (true);
        const int index = all.indexOf (reference.getTrack());
        const double time = reference.getStartTime() + 0.001;

        for (int i = upwards ? index - 1 : index + 1; i >= 0 && i < all.size(); i += upwards ? -1 : 1)
        {
            auto* t = all.getUnchecked (i);

            if (! isTrackShownInView (viewState, *t))
                continue;

            // For a reference from 4 to 8, an item from 6 to 10 qualifies, as 6 < 8 and 10 > 4.
            // One from 8 to 9 does not, since merely touching the end is no overlap.
            if (auto* item = t->getNextItemAt (time))
                if (item->getStartTime() < reference.getEndTime() && item->getEndTime() > reference.getStartTime())
                    return item;
        }

        return nullptr;
    };

    auto* eTrack = e->getTrack();
    auto* lTrack = l->getTrack();

    switch (params.direction)
    {
        case 0:  candidate = findVertical (*top, true); break;
        case 1:  candidate = findVertical (*bottom, false); break;
        // Neighbours are found by index in the track and not by time. For the first item the index
        // asked for is -1; a null result leaves the selection as it was.
        case 2:  candidate = eTrack->getItem (eTrack->indexOfItem (e) - 1); break;
        case 3:  candidate = lTrack->getItem (lTrack->indexOfItem (l) + 1); break;

        case 4:
            // When the old selection is kept, the items before the earliest one are added directly
            // and the shared ending is skipped. Otherwise the track's first item alone becomes the
            // candidate.
            if (params.keepOldSelection)
            {
                for (int i = eTrack->indexOfItem (e); --i >= 0;)
                    if (auto* item = eTrack->getItem (i))
                        manager.select (item, true);

                return;
            }

            candidate = eTrack->getItem (0);
            break;

        case 5:
            // The mirror case: adds the items from the latest one to the end of the track, or else
            // goes to the last item alone.
            if (params.keepOldSelection)
            {
                for (int i = lTrack->indexOfItem (l); i < lTrack->getNumItems(); ++i)
                    if (auto* item = lTrack->getItem (i))
                        manager.select (item, true);

                return;
            }

            candidate = lTrack->getItem (lTrack->getNumItems() - 1);
            break;

        default:
            return;
    }

    // Must come before deselectAll(), so that a move with nowhere to go keeps the current
    // selection and does not empty it.
    if (candidate == nullptr)
        return;

    if (! params.keepOldSelection)
        manager.deselectAll();

    // An item in a group is replaced by its group clip, so that the group is selected as one. If
    // no group clip is found, the item itself is selected.
    if (candidate->isPartOfGroup())
        if (auto* group = candidate->getGroupClip())
            candidate = group;

    manager.select (candidate, params.keepOldSelection);
}

void ClipSelectableClass::keepSelectedObjectOnScreen (const SelectableList& list)
{
    CRASH_TRACER;

    Edit* edit = nullptr;
    // These starting values lie outside the expected ranges, so the first item replaces them. Left
    // unchanged, they tell the checks below that no item or no ordinary track was found.
    double start = 999999.0, end = 0.0;
    int lowest = 1000, highest = 0;

    for (int i = list.size(); --i >= 0;)
    {
        if (auto* item = dynamic_cast<TrackItem*> (list.getUnchecked (i)))
        {
            edit = &item->edit;
            start = std::min (start, item->getStartTime());
            end = std::max (end, item->getEndTime());

            // Items on marker and tempo tracks still widen the time range, but not the track
            // range. Clips on tracks 3 and 7 plus a marker give the tracks 3 to 7.
            if (auto* t = item->getTrack(); t != nullptr && ! isGlobalTrack (t))
            {
                const int index = t->getIndexInEditTrackList();
                lowest = std::min (lowest, index);
                highest = std::max (highest, index);
            }
        }
    }

    auto* app = QuorvelleApp::getApp();

    if (edit == nullptr || app == nullptr || start >= 99999.0)
        return;

    // No ordinary track was seen, so both indices become -1 and the starting pair of 1000 and 0 is
    // not passed on as a range.
    if (lowest > 999)
        lowest = highest = -1;

    if (auto* tab = app->getWindowManager().findEditTabForEdit (edit))
        if (auto* viewState = tab->getViewState())
            if (auto* strip = tab->getStripWindow())
                viewState->keepOnScreen (lowest, highest, strip->getTrackAreaBounds().getHeight(), start, end);
}

//==============================================================================
UIPropertySet ClipSelectableClass::createCommonClipPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);
    auto* first = list.isEmpty() ? nullptr : dynamic_cast<TrackItem*> (list.getFirst());

    if (first == nullptr)
        return set;

    // One matching item is enough to set a flag, and with it to drop the affected buttons for the
    // whole selection. A collection clip is loose when its track is not a folder track, which
    // includes having no track.
    bool hasStepClip = false, hasMarkerClip = false, hasLooseCollection = false;

    for (auto* s : list)
    {
        hasStepClip = hasStepClip || dynamic_cast<StepClip*> (s) != nullptr;
        hasMarkerClip = hasMarkerClip || dynamic_cast<MarkerClip*> (s) != nullptr;

        if (auto* cc = dynamic_cast<CollectionClip*> (s))
            hasLooseCollection = hasLooseCollection || dynamic_cast<FolderTrack*> (cc->getTrack()) == nullptr;
    }

    auto& edit = first->edit;
    const int format = getTimeFormatFor (edit);
    constexpr float labelWidth = 2.5f;

    // The two ids differ in what they show: "Name" reads the clip's name, while "Rename" reads
    // blank, so several clips do not appear to share the first one's name. Both end in the same
    // write.
    set.addProperty (new StringPropertyComp (PropertyID (list.size() == 1 ? "Name" : "Rename"), TRANS("Name of the clip"),
                                             list, false, false, labelWidth), 0, 0, 8);
    set.addProperty (new DurationPropertyComp (&edit, PropertyID ("Start"), TRANS("Start time of the clip"),
                                               list, false, labelWidth, format), 0, 1, 8);
    set.addProperty (new DurationPropertyComp (&edit, PropertyID ("Length"), TRANS("Length of the clip"),
                                               list, true, labelWidth, format), 0, 2, 8);
    set.addProperty (new DurationPropertyComp (&edit, PropertyID ("End"), TRANS("End time of the clip"),
                                               list, false, labelWidth, format), 0, 3, 8);
    set.addProperty (new DurationPropertyComp (&edit, PropertyID ("Offset"),
                                               TRANS("Offset of the clip's contents, relative to its start"),
                                               list, true, labelWidth, format), 0, 4, 8);
    set.addProperty (new HuePropertyComp (PropertyID ("Colour"), TRANS("Changes the strip colour") + "$clipcolour$",
                                          list, false, labelWidth), 0, 5, 8);

    if (! hasMarkerClip)
        set.addIconButtonProperty (PropertyID ("Mute"), TRANS("Mute the current clip"), 8, 0, 1, 0.5f,
                                   new juce::Path (PredefinedGraphics::getInstance().speaker));

    if (! hasMarkerClip && ! hasLooseCollection)
    {
        // A comp is made of two clips at least, counted without the collection clips a
        // selection may also hold (the comp leaves them out): with fewer the button shows
        // greyed, saying so.
        if (getSelectedClips (list).size() >= 2)
        {
            set.addButtonProperty (PropertyID ("Create Comp"), TRANS("Combine the selected clips to a new comp clip"), 1, 16, 6, 8);
        }
        else
        {
            set.addButtonProperty (PropertyID ("Create Comp"), TRANS("Combine the selected clips to a new comp clip") + " ("
                                     + TRANS("select two or more clips") + ")", 1, 16, 6, 8);
            // Acts on the row added last, so it has to follow directly after the "Create Comp"
            // button.
            set.rows.getLast()->setEnabled (false);
        }

        set.addButtonProperty (PropertyID ("Render Clip"), TRANS("Render the selected clips to a new audio clip"), 1, 16, 7, 8);
    }

    addCommonClipButtons (set, list, ! hasStepClip);
    return set;
}

// The counter closes the gaps left by buttons that are not added. At most five buttons use it, on
// rows 0 to 4, which keeps them clear of the fixed rows 6 and 7 of "Create Group Clip" and
// "Delete".
void ClipSelectableClass::addCommonClipButtons (UIPropertySet& set, const SelectableList& list, bool includeCopyWithinMarks)
{
    const bool hasCollection = ! getCollectionClips (list).isEmpty();
    int row = 0;

    set.addButtonProperty (PropertyID ("Select Clips"), TRANS("Selects other sets of clips related to this one"), 3, 24, row++, 8);

    if (list.size() == 1)
        set.addButtonProperty (PropertyID ("Set Edit Tempo"), TRANS("Set the edit's tempo based on this clip's length"),
                               3, 24, row++, 8);

    if (! hasCollection)
        set.addButtonProperty (PropertyID ("Split Clips"), TRANS("Splits the selected clips into two") + "$splitclips",
                               3, 24, row++, 8);

    if (includeCopyWithinMarks)
        set.addButtonProperty (PropertyID ("copyWithinMarks"),
                               TRANS("Copies the selected clips between the in and out markers to the clipboard") + "$copymarkedarea",
                               0, 24, row++, 8);

    set.addButtonProperty (PropertyID ("Move Clip"), TRANS("Options for moving the clip relative to its neighbours"),
                           3, 24, row++, 8);

    if (list.size() >= 2 && ! hasCollection)
    {
        // Collects the distinct tracks, as grouping is offered only when the clips share one.
        // Clips on tracks A, A and B give two entries and no button.
        juce::Array<Track*> tracks;

        for (auto* c : getSelectedClips (list))
            tracks.addIfNotAlreadyThere (c->getTrack());

        if (tracks.size() == 1)
            set.addButtonProperty (PropertyID ("Create Group Clip"), TRANS("Merge selected clips into group clip"), 1, 24, 6, 8);
    }

    set.addButtonProperty (PropertyID ("Delete"), TRANS("Delete all the selected clips"), 2, 24, 7, 8);
}

//==============================================================================
juce::var ClipSelectableClass::getCommonClipProperty (const GetPropertyParams& params)
{
    const auto& id = params.propertyID;
    const auto clips = getSelectedClips (params.selection);
    auto* first = clips.getFirst();
    auto* earliest = earliestOf (clips);
    auto* latest = latestOf (clips);

    // Button captions do not depend on a clip, so they are answered ahead of the null check. A
    // selection of collection clips alone still gets its labels.
    for (auto* menuButton : { "Delete", "Split Clips", "Move Clip", "Select Clips", "Create Comp", "Set Edit Tempo" })
        if (is (id, menuButton))
            return translateLabel (id) + "<p>";

    if (is (id, "Render Clip"))
        return (clips.size() == 1 ? translateLabel (id) : TRANS("Render Clips")) + "<p>";

    if (is (id, "copyWithinMarks"))     return TRANS("Copy Marked Section");
    if (is (id, "Rename"))              return juce::String();

    // The three pointers are null in the same case, an empty clip list, so this one test covers
    // the reads of earliest and latest below too.
    if (first == nullptr)
        return {};

    if (is (id, "Start"))       return earliest->getStartTime();
    if (is (id, "End"))         return latest->getEndTime();
    // The length of several clips is the span they cover, gaps included: clips from 2 to 5 and 8
    // to 10 show 8, not 5. setLengths scales that same span.
    if (is (id, "Length"))      return latest->getEndTime() - earliest->getStartTime();
    if (is (id, "Offset"))      return earliest->getOffset();
    if (is (id, "Speed"))       return earliest->getSpeedRatio();
    // Written as a hex ARGB string, the form that Colour::fromString reads back in the setter.
    if (is (id, "Colour"))      return juce::String::toHexString ((int) first->getColour().getARGB());
    if (is (id, "Name"))        return first->getName();

    if (is (id, "Remap on Tempo Change"))
        return first->getSyncType() == Clip::syncBarsBeats;

    return {};
}

//==============================================================================
namespace
{
    void setStarts (const SelectableClassWithPropertyPanel::SetPropertyParams& params, const juce::Array<Clip*>& clips)
    {
        auto& edit = *params.edit;
        const double newStart = (double) params.value;
        auto* e = earliestOf (clips);
        // Several clips move by one shared distance, which keeps their spacing. With starts at 2
        // and 5, a new start of 4 gives a delta of 2 and starts of 4 and 7.
        const double delta = newStart - e->getStartTime();

        if (clips.size() == 1)
        {
            undoClipPanelTransaction (edit);

            // The undo may have moved the clip back, so its place is read afterwards.
            const double d = newStart - e->getStartTime();

            if (isClipPanelAutomationLocked (edit))
            {
                // Describes the clip's place before it moves. Source and destination are the same
                // track, since this write shifts only the time.
                TrackAutomationSection section;
                section.start = e->getStartTime();
                section.end = e->getEndTime();
                section.src = section.dst = e->getTrack();
                moveAutomation (&section, 1, false, d);
            }

            e->setPosition (juce::jlimit (0.0, maxPosition, newStart), e->getLength(), e->getOffset());
            return;
        }

        std::vector<TrackAutomationSection> sections;

        for (auto* c : clips)
        {
            if (isClipPanelAutomationLocked (c->edit))
            {
                // Recorded before setPosition changes the clip's times, or the section would
                // describe the new place. The automation itself moves after the loop, in one call
                // for the collected sections.
                TrackAutomationSection section;
                section.start = c->getStartTime();
                section.end = c->getEndTime();
                section.src = section.dst = c->getTrack();
                sections.push_back (section);
            }

            c->setPosition (juce::jlimit (0.0, maxPosition, c->getStartTime() + delta), c->getLength(), c->getOffset());
        }

        if (! sections.empty())
            moveAutomation (sections.data(), (int) sections.size(), false, delta);
    }

    void setEnds (const SelectableClassWithPropertyPanel::SetPropertyParams& params, const juce::Array<Clip*>& clips)
    {
        const double newEnd = (double) params.value;

        if (clips.size() == 1)
        {
            undoClipPanelTransaction (*params.edit);
            auto* c = clips.getFirst();
            // The start stays put and the end is turned into a length. An end before the start
            // gives length 0: with a start of 3, an end of 2 would give -1 and is clamped.
            c->setPosition (c->getStartTime(), juce::jlimit (0.0, maxPosition - c->getStartTime(), newEnd - c->getStartTime()),
                            c->getOffset());
            return;
        }

        // The latest end lands on the new value and the other ends shift by the same distance.
        // Ends at 5 and 10 with a new end of 12 become 7 and 12, while the starts stay.
        const double delta = newEnd - latestOf (clips)->getEndTime();

        for (auto* c : clips)
        {
            const double end = std::max (0.0, c->getEndTime() + delta);
            c->setPosition (c->getStartTime(), juce::jlimit (0.0, maxPosition - c->getStartTime(), end - c->getStartTime()),
                            c->getOffset());
        }
    }

    void setLengths (const SelectableClassWithPropertyPanel::SetPropertyParams& params, const juce::Array<Clip*>& clips)
    {
        const double newLength = (double) params.value;

        if (clips.size() == 1)
        {
            undoClipPanelTransaction (*params.edit);
            auto* c = clips.getFirst();
            c->setPosition (c->getStartTime(), juce::jlimit (0.0, maxPosition - c->getStartTime(), newLength), c->getOffset());
            return;
        }

        const double spanStart = earliestOf (clips)->getStartTime();
        const double span = latestOf (clips)->getEndTime() - spanStart;

        // Clips of no span together cannot be scaled to a length.
        if (span <= 0.0)
            return;

        // Scales starts and lengths about the earliest start. Clips from 2 to 4 and 6 to 10 span
        // 8; a new length of 4 gives a ratio of 0.5, so they become 2 to 3 and 4 to 6. A negative
        // length counts as 0.
        const double ratio = std::max (0.0, newLength) / span;

        for (auto* c : clips)
        {
            const double start = juce::jlimit (0.0, maxPosition, (c->getStartTime() - spanStart) * ratio + spanStart);
            // The length is kept before the move and scaled from that copy. The clip moves first
            // and is resized second, so the limit on its length is worked out from the start it
            // has by then.
            const double length = c->getLength();
            c->setPosition (start, length, c->getOffset());
            c->setPosition (c->getStartTime(), juce::jlimit (0.0, maxPosition - c->getStartTime(), length * ratio),
                            c->getOffset());
        }
    }

    void setSpeed (const SelectableClassWithPropertyPanel::SetPropertyParams& params, const juce::Array<Clip*>& clips)
    {
        const double newSpeed = juce::jlimit (Clip::minimumSpeed, Clip::maximumSpeed, (double) params.value);

        for (auto* c : clips)
        {
            if (c->getSpeedRatio() == newSpeed)
                continue;

            undoClipPanelTransaction (*params.edit);
            // Read after the undo, which may have restored an earlier speed. Length and offset
            // shrink as the speed grows, so the clip covers the same stretch of its source: going
            // from speed 1 to 2, a length of 8 and an offset of 2 become 4 and 1.
            const double r = c->getSpeedRatio() / newSpeed;
            c->setPosition (c->getStartTime(), c->getLength() * r, c->getOffset() * r);
            c->setSpeed (newSpeed);
            return;
        }
    }

    void createGroupClip (const SelectableClassWithPropertyPanel::SetPropertyParams& params, const juce::Array<Clip*>& clips)
    {
        static juce::Random random;
        // One id is drawn per call and given to each clip; sharing it is what makes them a group.
        // The generator is static, so successive calls continue one random sequence.
        const ProjectItemID newId (params.edit->getProjectID(), random.nextInt (ProjectItemID::maxRandomItemID));

        for (auto* c : clips)
            if (c->groupId.get() != newId)
                c->groupId = newId;

        // Looks for the collection clip only after the ids are written, as it is found through the
        // first clip's membership. It then replaces the selection; if none is found, the selection
        // stays as it was.
        auto* manager = ClipSelectableClass::getFrontSelectionManager (params.editViewState);
        auto* first = clips.getFirst();

        if (manager == nullptr || first == nullptr)
            return;

        if (auto* track = first->getClipTrack())
        {
            for (auto* cc : track->getCollectionClips())
            {
                if (cc->containsClip (first))
                {
                    manager->select (cc, false);
                    return;
                }
            }
        }
    }
}

void ClipSelectableClass::setCommonClipProperty (const SetPropertyParams& params)
{
    CRASH_TRACER;

    // The helpers dereference params.edit without checking it, and the menu calls take the view
    // state by reference, so both must exist.
    if (params.edit == nullptr || params.editViewState == nullptr)
        return;

    const auto& id = params.propertyID;
    const auto clips = getSelectedClips (params.selection);
    auto& viewState = *params.editViewState;

    // These actions return before the test for an empty clip list, and most receive the selection
    // itself, so they also run for a selection that holds only collection clips.
    if (is (id, "Select Clips"))        { showSelectRelatedClipsMenu (viewState, params.selection); return; }
    if (is (id, "Split Clips"))         { showSplitClipsMenu (params.selection, viewState); return; }
    if (is (id, "Render Clip"))         { showRenderMenu (params.selection, viewState); return; }
    if (is (id, "copyWithinMarks"))     { copyMarkedRegion (viewState, params.selection); return; }
    if (is (id, "Move Clip"))           { showMoveClipMenu (viewState, params.selection); return; }
    if (is (id, "Delete"))              { showDeleteMenu (params.selection, viewState); return; }
    if (is (id, "Create Comp"))         { createAudioCompFromClips (viewState, getSelectedClips (params.selection), true); return; }

    if (is (id, "Set Edit Tempo"))
    {
        if (! clips.isEmpty())
            showSetTempoMenu (params.selection, viewState);

        return;
    }

    // The set functions below need at least one clip: setStarts, for one, dereferences the result
    // of earliestOf, which is null for an empty list.
    if (clips.isEmpty())
        return;

    if (is (id, "Start"))           setStarts (params, clips);
    else if (is (id, "End"))        setEnds (params, clips);
    else if (is (id, "Length"))     setLengths (params, clips);
    else if (is (id, "Speed"))      setSpeed (params, clips);
    else if (is (id, "Create Group Clip"))  createGroupClip (params, clips);
    else if (is (id, "Offset"))
    {
        // Called once, ahead of the loop; inside it, each clip's write would undo the one before.
        // The clips get the same offset and not a shared shift, and a value such as -0.5 becomes
        // 0.
        undoClipPanelTransaction (*params.edit);

        for (auto* c : clips)
            c->setPosition (c->getStartTime(), c->getLength(), std::max (0.0, (double) params.value));
    }
    else if (is (id, "Colour"))
    {
        const auto colour = juce::Colour::fromString (params.value.toString());

        // Clips that already have the colour are skipped, so choosing it again writes nothing to
        // them.
        for (auto* c : clips)
            if (c->colour.get() != colour)
                c->colour = colour;
    }
    else if (is (id, "Remap on Tempo Change"))
    {
        // Mirrors the getter, which reports true for bars and beats. The getter reads the first
        // clip alone, while this write brings the whole selection to one sync type.
        for (auto* c : clips)
            c->setSyncType ((bool) params.value ? Clip::syncBarsBeats : Clip::syncAbsolute);
    }
    else if (is (id, "Name") || is (id, "Rename"))
    {
        TrackViewHelpers::restartUndoGrouping (*params.edit);

        // The clips receive identical text, so renaming three of them gives three equal names,
        // with no number added.
        for (auto* c : clips)
            c->setName (params.value.toString());
    }
}
