// The panels of tempo points, time signatures and key changes.

#include "TempoTrackItemPanels.h"
#include "TempoSettingPropertyPanel.h"
#include "TempoSequencePropertyPanel.h"
#include "TrackPropertyPanelBase.h"
#include "../edit/TrackViewHelpers.h"
#include "../properties/ChoicePropertyComp.h"
#include "../properties/DurationPropertyComp.h"
#include "../properties/NumberPropertyComp.h"
#include "clips/ClipPanelRows.h"
#include "../widgets/MenuHelpers.h"
#include "../widgets/TextHelpers.h"
#include "../mainwindow/EditTab.h"
#include "../mainwindow/WindowManager.h"
#include "../../misc/QuorvelleApp.h"
#include "../edit/StripWindow.h"

#include <quorvelle_engine/model/automation/quorvelle_TempoCurveClipboard.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/utilities/quorvelle_CurveEditor.h>
#include <quorvelle_engine/model/loops/quorvelle_LoopInfo.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{

    // Keeps the order of the selection. Items of another type, and null entries, fail the cast and
    // are skipped; an item listed twice is returned once.
    template <typename Type>
    juce::Array<Type*> distinctOfType (const SelectableList& selection)
    {
        juce::Array<Type*> result;

        for (auto* s : selection)
            if (auto* t = dynamic_cast<Type*> (s))
                result.addIfNotAlreadyThere (t);

        return result;
    }

    // Works on its own copy of the array, so the caller's order is untouched. The sort is stable:
    // items with equal start times stay in the order they were selected.
    template <typename Type>
    juce::Array<Type*> sortedByTime (juce::Array<Type*> items)
    {
        std::stable_sort (items.begin(), items.end(),
                          [] (Type* a, Type* b) { return a->getStartTime() < b->getStartTime(); });
        return items;
    }

    /** Two-item delete menu: 1 deletes the selection, 2 everything of the kind. */
    int showDeleteMenu (const juce::String& deleteThis, const juce::String& deleteAll)
    {
        juce::PopupMenu m;
        addItemWithShortcut (m, deleteThis, 1, 0, nullptr);
        addItemWithShortcut (m, deleteAll, 2, 0, nullptr);
        // Callers act on 1 and 2 and treat any other result as "do nothing", so a new menu item
        // needs its own branch in each of them.
        return showMenuAtButtonUnderMouse (m);
    }

    // Compares pointers, not times or values. The result is -1 when the point is not in this
    // sequence, which arePointsNeighbours relies on to reject it.
    int indexOfTempo (TempoSequence& seq, const TempoSetting* t)
    {
        for (int i = 0; i < seq.getNumTempos(); ++i)
            if (seq.getTempo (i) == t)
                return i;

        return -1;
    }

    /** Scrolls the view of the first edit tab showing the edit so that start .. end is in view. */
    void keepTimeRangeOnScreen (Edit& edit, double start, double end)
    {
        // Each link in this chain can be null, for example when no tab shows the edit; the view is
        // then left as it is.
        if (auto* app = QuorvelleApp::getApp())
            if (auto* tab = app->getWindowManager().findEditTabForEdit (&edit))
                if (auto* viewState = tab->getViewState())
                    if (auto* strip = tab->getStripWindow())
                        viewState->keepOnScreen (-1, -1, strip->getTrackAreaBounds().getHeight(), start, end);
    }

    // Writes 20 decimal places, so that a fractional beat offset is not rounded to a few digits
    // when it goes through the clipboard's XML.
    juce::String beatText (double beats)    { return juce::String (beats, 20); }

    /** Selects neighbours of the first and last selected item among the edit's items of
        that kind (in list order): 2 the one before the first, 3 the one after the last,
        4 all before the first (nearest first), 5 all after the last.
    */
    template <typename Type>
    void selectNeighbours (const SelectableClass::SelectOtherParams& params, const juce::Array<Type*>& selectedByTime,
                           const juce::Array<Type*>& all)
    {
        if (selectedByTime.isEmpty() || params.selectionManager == nullptr)
            return;

        // The array is sorted by time, so these are the positions of the earliest and latest
        // selected items. With items 2 and 4 of six selected, direction 2 selects 1, direction 3
        // selects 5, and direction 4 selects 1 and then 0.
        const int first = all.indexOf (selectedByTime.getFirst()), last = all.indexOf (selectedByTime.getLast());
        auto select = [&] (int i)
        {
            // juce::Array's operator[] gives null for an index out of range, so stepping before
            // the first item or past the last one selects nothing.
            if (auto* item = all[i])
                params.selectionManager->select (item, params.keepOldSelection);
        };

        switch (params.direction)
        {
            case 2:  select (first - 1); break;
            case 3:  select (last + 1); break;
            case 4:  for (int i = first - 1; i >= 0; --i) select (i); break;
            case 5:  for (int i = last + 1; i < all.size(); ++i) select (i); break;
            default: break;
        }
    }
}

//==============================================================================
juce::Array<TempoSetting*> TempoSettingSelectableClass::getSelectedTempoSettings (const SelectableList& selection)
{
    // The result is in time order, which the callers depend on when they take getFirst() and
    // getLast() as the ends of the selected stretch.
    return sortedByTime (distinctOfType<TempoSetting> (selection));
}

// Static because a drag arrives as a series of separate setProperty calls, and the later steps
// must see that the first one has opened the gesture.
bool TempoSettingSelectableClass::valueGestureUnderWay = false;

juce::Range<double> TempoSettingSelectableClass::getTimeRange (const SelectableList& selection)
{
    const auto points = getSelectedTempoSettings (selection);

    if (points.isEmpty())
        return {};

    // Runs from the start of the earliest point to the start of the latest, so a single point
    // gives a range of zero length. Callers that need the last point to fall inside must widen it.
    return { points.getFirst()->getStartTime(), juce::jmax (points.getFirst()->getStartTime(), points.getLast()->getStartTime()) };
}

// Decides whether the panel offers the displace and scale sliders. Those act on a time range, so
// an unselected point lying between selected ones would be changed too; requiring neighbours rules
// that out.
bool TempoSettingSelectableClass::arePointsNeighbours (const SelectableList& selection)
{
    const auto points = getSelectedTempoSettings (selection);

    if (points.size() < 2)
        return false;

    auto& seq = points.getFirst()->getSequence();
    int previous = -1;

    for (auto* t : points)
    {
        // Indexes are comparable only within one sequence, so points from different edits never
        // count as neighbours.
        if (&t->getSequence() != &seq)
            return false;

        const int index = indexOfTempo (seq, t);

        // Indexes 3, 4, 5 pass; 3, 5 fails at the second point because 5 is not 3 + 1. The test on
        // previous lets the first point through, whatever its index.
        if (index < 0 || (previous >= 0 && index != previous + 1))
            return false;

        previous = index;
    }

    return true;
}

void TempoSettingSelectableClass::addClipboardEntriesFor (CopyParams& params)
{
    // Looks at the first item alone: if that is not a tempo point, nothing is copied, even when
    // tempo points follow it in the selection.
    auto* first = params.items.isEmpty() ? nullptr : dynamic_cast<TempoSetting*> (params.items.getFirst());

    if (first == nullptr || ! Selectable::isAlive (&first->getEdit()))
        return;

    const auto range = getTimeRange (params.items);

    // The copy is given a time range and not the list of points, so it cannot tell selected points
    // from unselected ones between the first and the last. A null result adds no entry.
    if (auto section = copyTempoSection (first->getSequence(), range.getStart(), range.getEnd()))
        params.list.add (section.release());
}

void TempoSettingSelectableClass::deleteSelected (const SelectableList& selection, bool)
{
    const auto points = getSelectedTempoSettings (selection);

    if (points.isEmpty() || ! Selectable::isAlive (&points.getFirst()->getEdit()))
        return;

    // These references keep the points alive through both loops below, when deselecting and
    // removing may drop the other references to them. The loops also no longer depend on the
    // selection list, which deselecting may change.
    juce::ReferenceCountedArray<TempoSetting> held;

    for (auto* t : points)
        held.add (t);

    // The removals form one undo step.
    held.getFirst()->getEdit().restartUndoTransactionTimer();

    // Deselecting comes before removal and covers every selection manager, because the same point
    // can be selected in more than one; none is left holding a point that has gone from the edit.
    for (auto* t : held)
        for (auto* sm : SelectionManager::getAllSelectionManagers())
            sm->deselect (t);

    for (auto* t : held)
        t->removeFromEdit();
}

void TempoSettingSelectableClass::selectOtherObjects (const SelectOtherParams& params)
{
    const auto points = getSelectedTempoSettings (params.items);

    if (points.isEmpty() || ! Selectable::isAlive (&points.getFirst()->getEdit()))
        return;

    // Selecting goes through the curve editor attached to the point, because it selects by index.
    // Without such an editor the command does nothing.
    auto* editor = dynamic_cast<CurveEditor*> (points.getFirst()->editor.get());

    if (editor == nullptr)
        return;

    auto& seq = points.getFirst()->getSequence();
    // The points are in time order, so first and last bound the selection; the loops below walk
    // outwards from these two indexes.
    const int first = indexOfTempo (seq, points.getFirst()), last = indexOfTempo (seq, points.getLast());
    const int lastIndex = seq.getNumTempos() - 1;
    const bool keep = params.keepOldSelection;

    switch (params.direction)
    {
        case 2:  editor->selectPoint (first - 1, keep); break;
        case 3:  editor->selectPoint (last + 1, keep); break;
        case 4:  for (int i = first - 1; i >= 0; --i) editor->selectPoint (i, keep); break;
        case 5:  for (int i = last + 1; i <= lastIndex; ++i) editor->selectPoint (i, keep); break;
        // Direction 6 covers the whole curve, selected points included. The shared
        // selectNeighbours has no such case, so time signatures and key changes ignore that
        // direction.
        case 6:  for (int i = 0; i <= lastIndex; ++i) editor->selectPoint (i, keep); break;
        default: break;
    }
}

void TempoSettingSelectableClass::keepSelectedObjectOnScreen (const SelectableList& selection)
{
    const auto points = getSelectedTempoSettings (selection);

    if (points.isEmpty())
        return;

    auto& edit = points.getFirst()->getEdit();
    // The range reaches at least 1 s beyond the last point, or to the end of the edit if that is
    // later: with the last point at 10 s in an edit of 60 s, it ends at 60 s.
    keepTimeRangeOnScreen (edit, points.getFirst()->getStartTime(),
                           juce::jmax (points.getLast()->getStartTime() + 1.0, edit.getLength()));
}

// Builds one of three panels: the full set of rows for one point, the curve sliders for a run of
// neighbouring points, or just a delete button for any other selection. The property IDs used here
// are the strings that setProperty and getProperty compare, so they must be changed together.
UIPropertySet TempoSettingSelectableClass::createPropertySet (const SelectableList& selection)
{
    UIPropertySet set (selection);
    auto* first = selection.isEmpty() ? nullptr : dynamic_cast<TempoSetting*> (selection.getFirst());

    if (first == nullptr)
        return set;

    // Counts every selected item, not just tempo points. setProperty and getProperty make the same
    // test for "Delete", so the button's text and what it does stay in step.
    if (selection.size() == 1)
    {
        auto& edit = first->getEdit();
        set.addProperty (new DurationPropertyComp (&edit, PropertyID ("Time"), {}, selection, false, 3.0f, 1), 0, 0, 12, 1);
        set.addNumberProperty (PropertyID ("BPM"), TRANS("Beats per minute for this section of the edit"),
                               0, 1, 12, 20.0, 300.0, 0.01, 3.0f, 0.6, false);
        set.addNumberProperty (PropertyID ("Curvature"), {}, 0, 2, 12, -1.0, 1.0, 0.001, 3.0f, 1.0, false);
        // This row is given the point itself and not the selection, so its changes do not pass
        // through setProperty.
        set.addProperty (new TapTempoComp (*first), 14, 0, 18, 1);
        set.addButtonProperty (PropertyID ("Insert Tempo Change at Cursor"),
                               TRANS("Inserts a new tempo change at the cursor position")
                                 + " %%insert a tempo change at the current cursor position%%$inserttempo", 3, 0, 7, 12);
        set.addButtonProperty (PropertyID ("Delete"), TRANS("Deletes this tempo section from the edit"), 2, 26, 7, 6);
    }
    else if (arePointsNeighbours (selection))
    {
        set.addProperty (new EndlessSliderPropertyComp (PropertyID ("Displace Curve"),
                                                        TRANS("Adds/subtracts from the values of points in the curve"),
                                                        selection, true, -280.0, 280.0, 0.56), 0, 0, 14, 1);
        set.addProperty (new EndlessSliderPropertyComp (PropertyID ("Scale Curve"),
                                                        TRANS("Scales the values of points in the curve by using a multiplication factor"),
                                                        selection, true, -1.0, 1.0, 0.003), 0, 1, 14, 1);
        set.addButtonProperty (PropertyID ("Copy Points to Clipboard"),
                               TRANS("Copy the selected points on the curve to the clipboard") + " %%copy%%", 1, 22, 0, 10);
        set.addButtonProperty (PropertyID ("Delete"), TRANS("Deletes all the points from the curve, or just a subset"), 2, 22, 2, 10);
    }
    else
    {
        set.addButtonProperty (PropertyID ("Delete"), {}, 2, 0, 0, 10);
    }

    return set;
}

void TempoSettingSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;

    // This command and the copy below are handled before the selection is examined, because they
    // are passed on as application commands and need no tempo point from here.
    if (is (id, "Insert Tempo Change at Cursor"))
    {
        TrackViewHelpers::invokeCommand (TempoTrackSelectableClass::insertTempoChangeCommand);
        return;
    }

    if (is (id, "Copy Points to Clipboard"))
    {
        TrackViewHelpers::invokeCommand (TempoSequenceSelectableClass::copyCommand);
        return;
    }

    auto* p = params.selection.isEmpty() ? nullptr : dynamic_cast<TempoSetting*> (params.selection.getFirst());

    if (p == nullptr)
        return;

    if (is (id, "Delete"))
    {
        // Several points are deleted at once without asking; the menu is shown for a single point,
        // where "delete all" is a real alternative.
        if (params.selection.size() != 1)
        {
            deleteSelected (params.selection, false);
            return;
        }

        const int r = showDeleteMenu (TRANS("Delete this tempo setting"), TRANS("Delete all tempo changes from the edit"));

        if (r == 1)
            deleteSelected (params.selection, false);
        else if (r == 2 && params.editViewState != nullptr && params.edit != nullptr)
            params.edit->getTempoSequence().removeTemposBetween (0.0, 172800.0);
    }
    else if (is (id, "Displace Curve") || is (id, "Scale Curve"))
    {
        // A little wider than the points, so that the first and last are moved too.
        const auto range = getTimeRange (params.selection);
        // The drag step takes points with start <= t < end, so without the margin at the end the
        // last selected point would be left out. Points at 2 s and 5 s give 1.9999 to 5.0001.
        const double start = range.getStart() - 0.0001;
        const double end = juce::jmax (range.getEnd() + 0.0001, start);
        const float v = (float) (double) params.value;
        const bool scale = is (id, "Scale Curve");
        // The scale slider is logarithmic: 0 gives a factor of 1, 1 gives 10 and 0.3 gives about
        // 2. Its lowest value, -1, is mapped to 0 instead of the 0.1 that the power would give.
        const float factor = ! scale ? 1.0f : (v == -1.0f ? 0.0f : std::pow (10.0f, v));

        // Displacing passes a factor of 1, which makes the step use the offset; scaling passes an
        // offset of 0, so a slider at 0 leaves the starting tempos as they were. The value is also
        // passed on unconverted because it may carry the release marker.
        TempoSequenceSelectableClass::applyValueDragStep (p->getSequence(), params.value, factor, scale ? 0.0f : v,
                                                          start, end, valueGestureUnderWay);
    }
    else if (is (id, "Time"))
    {
        // The time is turned into beats and rounded, so a point always lands on a whole beat: a
        // time that falls on beat 6.7 puts it on beat 7.
        const double beat = p->getSequence().timeToBeats ((double) params.value);
        p->set ((int) std::nearbyint (beat), p->getBpm(), p->getCurve(), false);
    }
    else if (is (id, "BPM"))
    {
        p->set (p->getStartBeat(), (double) params.value, p->getCurve(), true);
    }
    else if (is (id, "Curvature"))
    {
        p->set (p->getStartBeat(), p->getBpm(), (float) (double) params.value, true);
    }
}

juce::var TempoSettingSelectableClass::getProperty (const GetPropertyParams& params)
{
    // Reads from the earliest point, while setProperty writes to the first selected one. The two
    // agree for the time, tempo and curvature rows, which are shown for a single point.
    const auto points = getSelectedTempoSettings (params.selection);

    if (points.isEmpty())
        return {};

    auto* p = points.getFirst();

    if (is (params.propertyID, "Time"))         return p->getStartTime();
    if (is (params.propertyID, "BPM"))          return p->getBpm();
    if (is (params.propertyID, "Curvature"))    return (double) p->getCurve();

    if (is (params.propertyID, "Delete"))
        return params.selection.size() == 1 ? TRANS("Delete") + "<p>" : TRANS("Delete Tempo");

    return {};
}

//==============================================================================
juce::Array<TimeSigSetting*> TimeSigSettingSelectableClass::getSelectedTimeSigs (const SelectableList& selection)
{
    // In selection order, not time order; callers that need the earliest or latest item sort the
    // result first.
    return distinctOfType<TimeSigSetting> (selection);
}

void TimeSigSettingSelectableClass::addClipboardEntriesFor (CopyParams& params)
{
    auto section = std::make_unique<juce::XmlElement> ("TIMESIGSETTINGSECTION");
    section->setAttribute ("name", "time signature");
    // Sorted so that the first element is the earliest and no beat offset written below is
    // negative.
    const auto sigs = sortedByTime (getSelectedTimeSigs (params.items));

    for (auto* t : sigs)
    {
        auto* e = section->createNewChildElement ("TIMESIGSETTING");
        // Beats are stored relative to the earliest copied signature, so the group can be placed
        // elsewhere: signatures at beats 8 and 16 are written as 0 and 8.
        e->setAttribute ("beat", beatText ((double) t->startBeat.get() - sigs.getFirst()->startBeat.get()));
        e->setAttribute ("numerator", t->numerator.get());
        e->setAttribute ("denominator", t->denominator.get());
        e->setAttribute ("triplets", t->triplets.get() ? 1 : 0);
    }

    // The section is added even if no time signature was found; it then has no child elements.
    params.list.add (section.release());
}

void TimeSigSettingSelectableClass::deleteSelected (const SelectableList& selection, bool)
{
    const auto sigs = sortedByTime (getSelectedTimeSigs (selection));

    if (sigs.isEmpty() || ! Selectable::isAlive (&sigs.getFirst()->ownerSequence.getEdit()))
        return;

    // Holds a reference to each signature, because the sequence may drop its own while the loop
    // below still compares pointers.
    juce::ReferenceCountedArray<TimeSigSetting> held;

    for (auto* t : sigs)
        held.add (t);

    auto& sequence = held.getFirst()->ownerSequence;
    sequence.getEdit().restartUndoTransactionTimer();

    // From the last to the first, so that the indexes of the earlier ones stay; the
    // edit's first time signature always stays.
    for (int i = held.size(); --i >= 0;)
    {
        // Stays -1 when the signature is not in this sequence, for instance because it belongs to
        // another edit; the test index > 0 then skips it. The index is looked up anew for each
        // item since removals change the list.
        int index = -1;

        for (int j = 0; j < sequence.getNumTimeSigs(); ++j)
            if (sequence.getTimeSig (j) == held[i])
                index = j;

        if (index > 0)
            sequence.removeTimeSig (index);
    }
}

void TimeSigSettingSelectableClass::selectOtherObjects (const SelectOtherParams& params)
{
    const auto sigs = sortedByTime (getSelectedTimeSigs (params.items));

    if (sigs.isEmpty() || ! Selectable::isAlive (&sigs.getFirst()->ownerSequence.getEdit()))
        return;

    // The neighbours come from the sequence of the earliest selected signature, in the sequence's
    // own order.
    auto& sequence = sigs.getFirst()->ownerSequence;
    juce::Array<TimeSigSetting*> all;

    for (int i = 0; i < sequence.getNumTimeSigs(); ++i)
        all.add (sequence.getTimeSig (i));

    selectNeighbours (params, sigs, all);
}

void TimeSigSettingSelectableClass::keepSelectedObjectOnScreen (const SelectableList& selection)
{
    const auto sigs = sortedByTime (getSelectedTimeSigs (selection));

    if (sigs.isEmpty())
        return;

    auto& edit = sigs.getFirst()->ownerSequence.getEdit();
    // Covers at least 1 s after the last signature, so that a lone one still gives a range with
    // some length.
    keepTimeRangeOnScreen (edit, sigs.getFirst()->getStartTime(),
                           juce::jmax (sigs.getLast()->getStartTime() + 1.0, edit.getLength()));
}

UIPropertySet TimeSigSettingSelectableClass::createPropertySet (const SelectableList& selection)
{
    UIPropertySet set (selection);
    const auto sigs = sortedByTime (getSelectedTimeSigs (selection));

    if (sigs.isEmpty())
        return set;

    auto& edit = sigs.getFirst()->ownerSequence.getEdit();
    set.addProperty (new DurationPropertyComp (&edit, PropertyID ("Time"), {}, selection, false, 2.0f, 1), 0, 0, 12, 1);
    set.addProperty (new TimeSigComp (selection), 0, 1, 12, 1);
    set.addToggleButtonProperty (PropertyID ("Triplets"), TRANS("Whether this time signature uses triplets"), 3, 0, 2, 12);
    set.addButtonProperty (PropertyID ("Insert Time Signature at Cursor"),
                           TRANS("Inserts a new time signature at the cursor position")
                             + " %%insert a time signature at the current cursor position%%$inserttimesig", 3, 0, 7, 12);
    // The "<p>" is part of the ID here, unlike the tempo panel's plain "Delete", and setProperty
    // must test for exactly the same text.
    set.addButtonProperty (PropertyID ("Delete<p>"), TRANS("Deletes this time signature section from the edit"), 2, 26, 7, 6);
    return set;
}

void TimeSigSettingSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;

    if (is (id, "Insert Time Signature at Cursor"))
    {
        TrackViewHelpers::invokeCommand (TempoTrackSelectableClass::insertTimeSigCommand);
        return;
    }

    auto* first = params.selection.isEmpty() ? nullptr : dynamic_cast<TimeSigSetting*> (params.selection.getFirst());

    if (is (id, "Time"))
    {
        if (first == nullptr)
            return;

        auto& sequence = first->ownerSequence;
        // The first selected signature sets the distance, in whole beats: from beat 8 to a time at
        // beat 11.6 is 3.6, rounded to 4. The same 4 is then applied to the others, which keeps
        // their spacing.
        const int delta = (int) std::nearbyint (sequence.timeToBeats ((double) params.value) - first->startBeat.get());

        for (auto* t : getSelectedTimeSigs (params.selection))
            for (int i = 1; i < sequence.getNumTimeSigs(); ++i)
                if (sequence.getTimeSig (i) == t)
                {
                    sequence.moveTimeSigStart (i, delta);
                    break;
                }
    }
    else if (is (id, "Delete<p>"))
    {
        if (first == nullptr)
            return;

        const int r = showDeleteMenu (TRANS("Delete this time signature"), TRANS("Delete all time signature changes from the edit"));

        if (r == 1)
        {
            deleteSelected (params.selection, false);
        }
        else if (r == 2)
        {
            auto& sequence = first->ownerSequence;

            // Goes backwards so that a removal does not shift the indexes still to be visited, and
            // stops at 1 so that the edit keeps its first signature. Those outside the time range
            // tested below stay too.
            for (int i = sequence.getNumTimeSigs(); --i >= 1;)
                if (const double t = sequence.getTimeSig (i)->getStartTime(); t >= 0.0 && t < 172800.0)
                    sequence.removeTimeSig (i);
        }
    }
    else if (is (id, "Time Signature"))
    {
        for (auto* t : getSelectedTimeSigs (params.selection))
        {
            t->ownerSequence.getEdit().restartUndoTransactionTimer();
            t->setStringTimeSig (params.value.toString());
        }
    }
    else if (is (id, "Triplets"))
    {
        for (auto* t : getSelectedTimeSigs (params.selection))
            if (t->triplets.get() != (bool) params.value)
                t->triplets = (bool) params.value;
    }
}

juce::var TimeSigSettingSelectableClass::getProperty (const GetPropertyParams& params)
{
    // Shows the values of the first selected signature, the same one from which setProperty
    // measures a move in time.
    auto* t = params.selection.isEmpty() ? nullptr : dynamic_cast<TimeSigSetting*> (params.selection.getFirst());

    if (t == nullptr)
        return {};

    if (is (params.propertyID, "Time Signature"))   return t->getName();
    if (is (params.propertyID, "Time"))             return t->getStartTime();
    if (is (params.propertyID, "Triplets"))         return t->triplets.get();

    return {};
}

//==============================================================================
juce::Array<PitchSetting*> PitchSettingSelectableClass::getSelectedPitchSettings (const SelectableList& selection)
{
    // In selection order; deletion, copying and navigation sort it by time themselves.
    return distinctOfType<PitchSetting> (selection);
}

juce::StringArray PitchSettingSelectableClass::getKeyChoices()
{
    juce::StringArray choices;

    // Twelve consecutive notes, one for each key of the octave. getPitchForKeyName searches the
    // same range, so both loops must be changed together.
    for (int n = 60; n < 72; ++n)
        choices.add (getMidiNoteText (n));

    return choices;
}

int PitchSettingSelectableClass::getPitchForKeyName (const juce::String& text)
{
    for (int n = 60; n < 72; ++n)
        if (getMidiNoteNames (n).contains (text) || getMidiNoteText (n) == text)
            return n;

    // A text that matches no note falls back to 60, the first of the choices, so callers always
    // get a valid key and cannot tell that the text was unknown.
    return 60;
}

// Chooses the format number for the "Time" row: 0 for "millisecs", 2, 3 or 4 for "frames" at 24,
// 25 or 30 fps, and 1 for everything else, including other frame rates and an edit where the
// property is missing.
int PitchSettingSelectableClass::getTimeFormatFor (Edit& edit)
{
    const auto format = edit.state.getProperty (ModelIds::timecodeFormat).toString();

    if (format == "millisecs")
        return 0;

    if (format == "frames")
    {
        const int fps = edit.state.getProperty (ModelIds::fps);
        return fps == 24 ? 2 : fps == 25 ? 3 : fps == 30 ? 4 : 1;
    }

    return 1;
}

void PitchSettingSelectableClass::addClipboardEntriesFor (CopyParams& params)
{
    auto section = std::make_unique<juce::XmlElement> ("PITCHSECTION");
    section->setAttribute ("name", "pitch change");
    const auto pitches = sortedByTime (getSelectedPitchSettings (params.items));

    for (auto* p : pitches)
    {
        auto* e = section->createNewChildElement ("PITCH");
        // As with time signatures, beats are relative to the earliest item: key changes at beats 4
        // and 10.5 are written as 0 and 6.5.
        e->setAttribute ("beat", beatText (p->startBeat.get() - pitches.getFirst()->startBeat.get()));
        e->setAttribute ("pitch", p->pitch.get());
    }

    params.list.add (section.release());
}

void PitchSettingSelectableClass::deleteSelected (const SelectableList& selection, bool)
{
    // The references keep the settings alive until the loop below has finished, even when removal
    // from the edit drops the edit's own reference.
    juce::ReferenceCountedArray<PitchSetting> held;

    for (auto* p : sortedByTime (getSelectedPitchSettings (selection)))
        held.add (p);

    for (auto* p : held)
        p->removeFromEdit();
}

void PitchSettingSelectableClass::selectOtherObjects (const SelectOtherParams& params)
{
    const auto pitches = sortedByTime (getSelectedPitchSettings (params.items));

    if (pitches.isEmpty() || ! Selectable::isAlive (&pitches.getFirst()->sequence.getEdit()))
        return;

    // Fetched through the edit, whose pitch sequence lists every key change in index order.
    auto& sequence = pitches.getFirst()->sequence.getEdit().getPitchSequence();
    juce::Array<PitchSetting*> all;

    for (int i = 0; i < sequence.getNumPitches(); ++i)
        all.add (sequence.getPitch (i));

    selectNeighbours (params, pitches, all);
}

void PitchSettingSelectableClass::keepSelectedObjectOnScreen (const SelectableList& selection)
{
    const auto pitches = sortedByTime (getSelectedPitchSettings (selection));

    if (pitches.isEmpty())
        return;

    auto& edit = pitches.getFirst()->sequence.getEdit();
    auto* last = pitches.getLast();
    // Unlike the other two panels, this stops at the end of the last key's section: a key from 10
    // s to 30 s in an edit of 60 s gives min (30, max (11, 60)) = 30 s.
    keepTimeRangeOnScreen (edit, pitches.getFirst()->getStartTime(),
                           juce::jmin (last->getEndTime(), juce::jmax (last->getStartTime() + 1.0, edit.getLength())));
}

UIPropertySet PitchSettingSelectableClass::createPropertySet (const SelectableList& selection)
{
    UIPropertySet set (selection);
    auto* first = selection.isEmpty() ? nullptr : dynamic_cast<PitchSetting*> (selection.getFirst());

    if (first == nullptr)
        return set;

    auto& edit = first->sequence.getEdit();
    // The time format follows the edit's timecode setting here, whereas the tempo and time
    // signature panels pass a fixed 1.
    set.addProperty (new DurationPropertyComp (&edit, PropertyID ("Time"), {}, selection, false, 2.5f, getTimeFormatFor (edit)),
                     0, 0, 12, 1);
    set.addProperty (new ChoicePropertyComp (PropertyID ("Key"), {}, selection, getKeyChoices(), nullptr), 0, 1, 12, 1);
    set.addButtonProperty (PropertyID ("Insert Key Change at Cursor"), TRANS("Inserts a new key-change at the cursor position"),
                           3, 0, 7, 12);
    set.addButtonProperty (PropertyID ("Delete<p>"), TRANS("Deletes this key-change section from the edit"), 2, 26, 7, 6);
    return set;
}

void PitchSettingSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;

    if (is (id, "Time"))
    {
        auto* first = params.selection.isEmpty() ? nullptr : dynamic_cast<PitchSetting*> (params.selection.getFirst());

        if (first == nullptr)
            return;

        auto& edit = first->sequence.getEdit();
        auto& sequence = edit.getPitchSequence();
        // The distance is not rounded, so key changes can land between beats, unlike tempo points
        // and time signatures. It is measured from the first selected one and applied to all that
        // move.
        const double delta = edit.getTempoSequence().timeToBeats ((double) params.value) - first->startBeat.get();

        for (auto* p : getSelectedPitchSettings (params.selection))
            if (const int index = sequence.indexOfPitch (p); index >= 1)
                sequence.movePitchStart (index, delta);
    }
    else if (is (id, "Key"))
    {
        // Worked out once for the whole selection; the loop then writes to the settings whose
        // pitch differs, so the rest see no change.
        const int n = getPitchForKeyName (params.value.toString());

        for (auto* p : getSelectedPitchSettings (params.selection))
            if (p->pitch.get() != n)
                p->pitch = n;
    }
    else if (is (id, "Insert Key Change at Cursor"))
    {
        TrackViewHelpers::invokeCommand (insertPitchChangeCommand);
    }
    else if (is (id, "Delete<p>"))
    {
        const auto pitches = sortedByTime (getSelectedPitchSettings (params.selection));

        if (pitches.isEmpty())
            return;

        const int r = showDeleteMenu (TRANS("Delete this key change"), TRANS("Delete all key changes from the edit"));

        if (r == 1)
        {
            deleteSelected (params.selection, false);
        }
        else if (r == 2)
        {
            auto& edit = pitches.getFirst()->sequence.getEdit();
            auto& sequence = edit.getPitchSequence();
            // Must be read before the tree is emptied, since the first key is removed along with
            // the others and is put back from this value.
            const int key = sequence.getPitch (0)->pitch.get();
            // A ValueTree is a handle to shared data, so removing children from this copy changes
            // the edit's own state.
            auto tree = sequence.getState();

            // Backwards, so that the remaining indexes stay valid. Each removal goes through the
            // edit's undo manager and can be undone.
            for (int i = tree.getNumChildren(); --i >= 0;)
                tree.removeChild (i, &edit.getUndoManager());

            // Leaves the edit with one key at the start, the one it began with: with C, G and D in
            // that order, C remains.
            sequence.insertPitch (key, 0.0);
        }
    }
}

juce::var PitchSettingSelectableClass::getProperty (const GetPropertyParams& params)
{
    const auto pitches = getSelectedPitchSettings (params.selection);

    if (pitches.isEmpty())
        return {};

    auto* first = pitches.getFirst();

    // The setting stores beats, so the time is converted through the tempo curve; setProperty
    // makes the opposite conversion.
    if (is (params.propertyID, "Time"))
        return first->sequence.getEdit().getTempoSequence().beatsToTime (first->startBeat.get());

    if (is (params.propertyID, "Key"))
        return getMidiNoteText (first->pitch.get());

    return {};
}
