// The menus and one-shot actions of the common clip buttons: selecting related clips,
// moving, splitting, copying the marked section, deleting and setting the edit's tempo
// from a clip.

#include "ClipPropertyPanelBase.h"
#include "../../edit/TrackViewHelpers.h"
#include "../../render/RenderingHelpers.h"
#include "../../mainwindow/WindowManager.h"
#include "../../widgets/MenuHelpers.h"
#include "../../../misc/QuorvelleApp.h"
#include "../../../misc/UIInteraction.h"

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipSetClipboard.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>
#include <quorvelle_engine/model/clips/quorvelle_SelectedClipEdits.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrackRegions.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    namespace Commands
    {
        // CommandID is a signed int and values such as 0x9d345c7d exceed 0x7fffffff, so the casts
        // make the conversion explicit. The menus below pass these ids along with their items, but
        // the handlers act on the item id the menu returns, not on the command.
        constexpr juce::CommandID selectAll = (juce::CommandID) 0x9d345c7d;
        constexpr juce::CommandID del = (juce::CommandID) 0xb06685ab;
        constexpr juce::CommandID delWithSource = (juce::CommandID) 0x280179b5;
        constexpr juce::CommandID clearRegion = (juce::CommandID) 0xd82d483c;
        constexpr juce::CommandID deleteRegion = (juce::CommandID) 0xf6fc3ca0;
        constexpr juce::CommandID deleteRegionAllTrack = (juce::CommandID) 0x2d1f5aee;
        constexpr juce::CommandID moveStartToCursor = (juce::CommandID) 0xdd932f85;
        constexpr juce::CommandID moveEndToCursor = (juce::CommandID) 0x2ef446ec;
        constexpr juce::CommandID split = (juce::CommandID) 0x448de9e7;
    }

    // The item id is what showMenuAtButtonUnderMouse hands back, so it must be unique within one
    // menu and must not be 0, which the callers read as "nothing chosen". Leaving command at 0
    // adds an item that is tied to no command.
    void addItem (juce::PopupMenu& m, const juce::String& text, int id, juce::CommandID command = 0, bool enabled = true)
    {
        addItemWithShortcut (m, text, id, command, TrackViewHelpers::getCommandManager(), enabled);
    }

    juce::Array<ClipTrack*> getClipTracks (Edit& edit)
    {
        juce::Array<ClipTrack*> result;

        for (auto* t : edit.getAllTracks (true))
            if (auto* ct = dynamic_cast<ClipTrack*> (t))
                result.add (ct);

        return result;
    }

    // A view state without a track manager hides nothing, so every track counts as visible then.
    bool isVisible (EditViewState& viewState, Track& t)
    {
        return viewState.trackManager == nullptr || viewState.trackManager->isTrackVisible (t);
    }

    /** True while another clip of an open edit still plays the item. */
    bool isItemStillUsed (ProjectItemID id)
    {
        // Stays empty when there is no app object, in which case the item is reported as unused.
        // deleteClipsAndMaterial relies on this answer before it deletes a file, and asks only
        // after its own clip has left the edit, because that clip would otherwise match here.
        juce::Array<Edit*> edits;

        if (auto* app = QuorvelleApp::getApp())
            edits = app->getWindowManager().getAllOpenEdits();

        for (auto* edit : edits)
            for (auto* t : getClipTracks (*edit))
                for (auto* c : t->getClips())
                    if (c->sourceId.get() == id)
                        return true;

        return false;
    }
}

//==============================================================================
void ClipSelectableClass::showSelectRelatedClipsMenu (EditViewState& viewState, const SelectableList& list)
{
    CRASH_TRACER;

    auto* manager = findSelectionManagerFor (viewState);

    if (manager == nullptr)
        return;

    // The modifier keys are read before the menu opens, since they may have been released or
    // changed by the time an item is chosen.
    const auto mods = juce::ModifierKeys::currentModifiers;
    const bool replace = mods.isShiftDown() || mods.isCommandDown();
    const auto marks = viewState.getMarkedRegion();
    auto* singleClip = list.size() == 1 ? dynamic_cast<Clip*> (list.getFirst()) : nullptr;

    juce::PopupMenu m;
    addItem (m, TRANS("Select all clips in the edit"), 10, Commands::selectAll);
    m.addSeparator();
    addItem (m, TRANS("Select all clips in the same track"), 1, Commands::selectAll);
    addItem (m, TRANS("Select all later clips in the same track"), 2);
    addItem (m, TRANS("Select all earlier clips in the same track"), 3);
    m.addSeparator();
    addItem (m, TRANS("Select all clips later than the cursor position in the same track"), 11);
    addItem (m, TRANS("Select all clips later than the cursor position in all tracks"), 12);
    addItem (m, TRANS("Select all clips before the cursor position in the same track"), 13);
    addItem (m, TRANS("Select all clips before the cursor position in all tracks"), 14);
    m.addSeparator();
    // These items stay in the menu but are disabled when they cannot apply: overlap needs a
    // selection that does not begin with a collection clip, the marked region must have a real
    // length, and the source search needs exactly one wave clip.
    addItem (m, TRANS("Select all clips which overlap the selected ones"), 4, 0,
             ! list.isEmpty() && dynamic_cast<CollectionClip*> (list.getFirst()) == nullptr);
    addItem (m, TRANS("Select all clips within the marked region"), 5, 0, marks.getLength() > 0.000001);
    addItem (m, TRANS("Select all clips with the same source file"), 6, 0,
             list.size() == 1 && dynamic_cast<WaveAudioClip*> (list.getFirst()) != nullptr);

    // Offered only for a single clip with a valid link id. The search for item 15 compares ids for
    // equality, so without this check an unlinked clip could match every other unlinked clip.
    if (singleClip != nullptr && singleClip->linkId.get().isValid())
        addItem (m, TRANS("Select all clips that are linked"), 15);

    const int r = showMenuAtButtonUnderMouse (m);

    if (r == 0)
        return;

    if (replace)
        manager->deselectAll();

    auto select = [manager] (Selectable* s) { manager->select (s, true); };

    if (r == 15 && singleClip != nullptr)
    {
        for (auto* t : getClipTracks (singleClip->edit))
            for (auto* c : t->getClips())
                if (c->linkId.get() == singleClip->linkId.get())
                    select (c);

        return;
    }

    // Matches by source id across the visible tracks of the wave clip's edit. Clips inside a group
    // are passed over, and the clip that was searched from matches itself, so it ends up selected
    // as well.
    if (r == 6)
    {
        if (auto* wave = dynamic_cast<WaveAudioClip*> (list.getFirst()))
            for (auto* t : getClipTracks (wave->edit))
                if (isVisible (viewState, *t))
                    for (auto* c : t->getClips())
                        if (c->sourceId.get() == wave->sourceId.get() && ! c->isPartOfGroup())
                            select (c);

        return;
    }

    const double cursor = viewState.cursorPosition.get();

    // The remaining choices are worked out once per selected item and their results add up. The
    // index runs down from the size at the start, so entries appended to the list while clips are
    // being selected are not visited.
    for (int i = list.size(); --i >= 0;)
    {
        auto* s = dynamic_cast<TrackItem*> (list.getUnchecked (i));
        auto* panel = SelectableClass::findClassFor (s);

        if (s == nullptr || panel == nullptr)
            continue;

        // A candidate must stand outside any group, and its panel class must be one that the
        // selected item's panel class can be selected together with. This keeps the resulting
        // selection to items that can share a panel.
        auto accepts = [panel] (TrackItem* f)
        {
            return ! f->isPartOfGroup() && panel->canClassesBeSelectedTogether (SelectableClass::findClassFor (f));
        };

        if (r == 1 || r == 2 || r == 3)
        {
            auto* t = s->getTrack();

            if (t == nullptr || ! isVisible (viewState, *t))
                continue;

            // Items 2 and 3 compare start times strictly. With a selected clip starting at 4 s, a
            // clip starting at 5 s is later and one at 3 s is earlier, while another starting at
            // exactly 4 s is taken by neither.
            for (int j = t->getNumItems(); --j >= 0;)
                if (auto* f = t->getItem (j); f != nullptr && accepts (f))
                    if (r == 1 || (r == 2 && f->getStartTime() > s->getStartTime())
                         || (r == 3 && f->getStartTime() < s->getStartTime()))
                        select (f);

            continue;
        }

        for (auto* t : s->edit.getAllTracks (true))
        {
            if (! isVisible (viewState, *t))
                continue;

            for (int j = t->getNumItems(); --j >= 0;)
            {
                auto* f = t->getItem (j);

                if (f == nullptr || ! accepts (f))
                    continue;

                const bool sameTrack = t == s->getTrack();
                bool take = false;

                // For the cursor choices a clip has to lie wholly on one side. With the cursor at
                // 4 s, a clip from 4 to 8 counts as later and one from 2 to 4 as before, but one
                // from 3 to 5 is taken by neither.
                switch (r)
                {
                    case 4:  take = f->getEndTime() >= s->getStartTime() && f->getStartTime() < s->getEndTime(); break;
                    case 5:  take = f->getEndTime() >= marks.getStart() && f->getStartTime() < marks.getEnd(); break;
                    case 10: take = true; break;
                    case 11: take = sameTrack && f->getStartTime() >= cursor; break;
                    case 12: take = f->getStartTime() >= cursor; break;
                    case 13: take = sameTrack && f->getEndTime() <= cursor; break;
                    case 14: take = f->getEndTime() <= cursor; break;
                    default: break;
                }

                if (take)
                    select (f);
            }
        }
    }
}

// The item ids double as ClipMove values: the chosen id is cast straight to the enum and given to
// moveSelectedClips. Renumbering the items or the enum alone would make an item perform a
// different move.
void ClipSelectableClass::showMoveClipMenu (EditViewState& viewState, const SelectableList& list)
{
    CRASH_TRACER;

    if (list.isEmpty() || (dynamic_cast<Clip*> (list.getFirst()) == nullptr
                            && dynamic_cast<CollectionClip*> (list.getFirst()) == nullptr))
        return;

    juce::PopupMenu m;
    addItem (m, TRANS("Move the selected clips earlier to meet the end of the previous clip"), 1);
    addItem (m, TRANS("Move selected clips later to meet the start of the next clip"), 2);
    addItem (m, TRANS("Move the start of the selected clips to the cursor position"), 3, Commands::moveStartToCursor);
    addItem (m, TRANS("Move the end of the selected clips to the cursor position"), 4, Commands::moveEndToCursor);

    const int r = showMenuAtButtonUnderMouse (m);

    if (r >= 1 && r <= 4)
        moveSelectedClips (list, viewState, (ClipMove) r);
}

void ClipSelectableClass::showSplitClipsMenu (const SelectableList& list, EditViewState& viewState)
{
    CRASH_TRACER;

    auto* manager = findSelectionManagerFor (viewState);

    if (manager == nullptr)
        return;

    juce::PopupMenu m;
    addItem (m, TRANS("Split clips at cursor position"), 1, Commands::split);
    addItem (m, TRANS("Split clips at mark-in point"), 2);
    addItem (m, TRANS("Split clips at mark-out point"), 3);

    // The marks are read before the menu is shown, whereas the cursor position is read after the
    // choice, so a cursor that moves while the menu is open is split at its new place.
    const auto marks = viewState.getMarkedRegion();

    switch (showMenuAtButtonUnderMouse (m))
    {
        case 1:  splitSelectedClips (*manager, list, viewState.cursorPosition.get()); break;
        case 2:  splitSelectedClips (*manager, list, marks.getStart()); break;
        case 3:  splitSelectedClips (*manager, list, marks.getEnd()); break;
        default: break;
    }
}

void ClipSelectableClass::showRenderMenu (const SelectableList& list, EditViewState& viewState)
{
    const ScopedCrashTrace trace (__FILE__, "showMenu", __LINE__);

    // Starts false for an empty list, which also keeps canMerge false. For other lists it stays
    // true only while each item has exactly the same dynamic type as the first; a derived class
    // counts as different.
    bool sameType = ! list.isEmpty();
    juce::Array<Track*> tracks;

    for (auto* s : list)
    {
        sameType = sameType && typeid (*s) == typeid (*list.getFirst());

        if (auto* c = dynamic_cast<Clip*> (s))
            tracks.addIfNotAlreadyThere (c->getTrack());
        else if (auto* cc = dynamic_cast<CollectionClip*> (s))
            tracks.addIfNotAlreadyThere (cc->getTrack());
    }

    // Because the types are all equal when sameType holds, testing the first item is enough to
    // know that the whole selection is wave clips. Merging per track is offered only if the clips
    // lie on at least two tracks, as it would otherwise equal a plain merge.
    const bool canMerge = sameType && dynamic_cast<WaveAudioClip*> (list.getFirst()) != nullptr;
    const bool canMergePerTrack = canMerge && tracks.size() >= 2;

    juce::PopupMenu m;

    if (list.size() == 1)
    {
        if (canMerge)
        {
            addItem (m, TRANS("Flatten the selected clip"), 1);
            m.addSeparator();
        }

        addItem (m, TRANS("Render the selected clip"), 3);
        addItem (m, TRANS("Render the marked region of the selected clip"), 4);
        m.addSeparator();
        addItem (m, TRANS("Render the selected clip and replace it"), 5);
        addItem (m, TRANS("Render the marked region of the selected clip and replace it"), 6);
    }
    else
    {
        if (canMerge)
        {
            addItem (m, TRANS("Merge the selected clips"), 1);

            if (canMergePerTrack)
                addItem (m, TRANS("Merge the selected clips from each track"), 2);

            m.addSeparator();
        }

        addItem (m, TRANS("Render all the selected clips"), 3);
        addItem (m, TRANS("Render the marked region of the selected clips"), 4);
        m.addSeparator();
        addItem (m, TRANS("Render the selected clips and replace them"), 5);
        addItem (m, TRANS("Render the marked region of the selected clips and replace them"), 6);
    }

    const int result = showMenuAtButtonUnderMouse (m);

    if (result == 0)
        return;

    // Id 2, the merge per track, has its own function. The other ids go to renderClips as its mode
    // argument, so they have to stay in step with the values that function expects. Both return an
    // error text, and an empty one shows no bubble.
    const auto error = result == 2 ? renderSelectedClips (list, viewState)
                                   : renderClips (list, viewState, result);

    if (error.isNotEmpty())
        showBubbleMessageError (error);
}

// Fills the clipboard with the parts of the selected clips that lie between the marks. The
// clipboard is cleared before anything is gathered, so a copy that finds no overlap leaves it
// empty instead of keeping its former content.
void ClipSelectableClass::copyMarkedRegion (EditViewState& viewState, const SelectableList& list)
{
    CRASH_TRACER;

    auto& clipboard = *Clipboard::getInstance();
    clipboard.clear();

    const auto marks = viewState.getMarkedRegion();
    juce::OwnedArray<juce::XmlElement> entries;
    writeClipSet (list, entries, marks.getStart(), marks.getEnd());

    // A clip set is written even when no clip overlaps the range: only one that holds
    // clips counts as copied.
    bool copiedAny = false;

    for (auto* e : entries)
    {
        if (e->hasTagName ("CLIPSET") && e->getNumChildElements() == 0)
            continue;

        clipboard.addItem (*e);
        copiedAny = true;
    }

    if (! copiedAny)
        showBubbleMessageError (TRANS("None of the selected clips overlapped the marked region. Nothing was copied to the clipboard."));
}

//==============================================================================
void ClipSelectableClass::showDeleteMenu (const SelectableList& list, EditViewState& viewState)
{
    CRASH_TRACER;

    auto* manager = getFrontSelectionManager (&viewState);

    if (manager == nullptr)
        return;

    const auto clips = getSelectedClips (list);
    bool hasWaveClip = false;

    // One wave clip among the selection is enough to offer deleting source files. Without one, the
    // menu has a single delete item and id 2 cannot be returned.
    for (auto* c : clips)
        hasWaveClip = hasWaveClip || dynamic_cast<WaveAudioClip*> (c) != nullptr;

    juce::PopupMenu m;

    if (hasWaveClip)
    {
        addItem (m, TRANS("Remove the clip from the edit"), 1, Commands::del);
        addItem (m, TRANS("Remove the clip, and delete its source audio file"), 2, Commands::delWithSource);
    }
    else
    {
        addItem (m, TRANS("Delete clip"), 1, Commands::del);
    }

    m.addSeparator();
    addItem (m, TRANS("Clear marked region of selected clips"), 11, Commands::clearRegion);
    addItem (m, TRANS("Delete marked region of selected clips, and move up any selected clips"), 14, Commands::deleteRegion);
    addItem (m, TRANS("Delete marked region of selected clips, and move up all subsequent clips in the same tracks"), 15,
             Commands::deleteRegionAllTrack);
    m.addSeparator();
    addItem (m, TRANS("Delete any parts of clips which overlap the selected clips"), 12);
    addItem (m, TRANS("Delete parts of the selected clips which overlap other clips"), 13);

    const int r = showMenuAtButtonUnderMouse (m);

    if (r == 1)
    {
        manager->deselectAll();
        removeClips (clips);
        return;
    }

    if (r == 2)
    {
        manager->deselectAll();
        deleteClipsAndMaterial (list);
        return;
    }

    if (r < 11 || r > 15)
        return;

    // For items 12 and 13 this is the set of selected clips still to be compared with the others.
    // It is a separate copy because item 13 takes clips out of it as they vanish.
    juce::Array<Clip*> working;

    for (int i = clips.size(); --i >= 0;)
        working.add (clips.getUnchecked (i));

    if (working.isEmpty())
        return;

    auto& edit = viewState.edit;
    TrackViewHelpers::restartUndoGrouping (edit);

    if (r == 11 || r == 14 || r == 15)
    {
        // The two flags follow from the item: 11 gives false, false and just clears the region; 14
        // gives true, false and closes the gap for the selected clips; 15 gives true, true and
        // moves up the later clips of those tracks too.
        deleteRegionOfSelectedClips (*manager, viewState, r != 11, r == 15);
        return;
    }

    for (auto* track : getClipTracks (edit))
    {
        // Cutting a clip can shorten, remove or split it, so the track's clip list is fetched
        // again after each cut and the scan starts over. The track is finished when a whole pass
        // finds nothing to cut. Carrying on with the old list could reach a clip that is no longer
        // there.
        for (bool changed = true; changed;)
        {
            changed = false;
            const auto trackClips = track->getClips();

            for (int i = trackClips.size(); --i >= 0 && ! changed;)
            {
                auto* c = trackClips.getUnchecked (i);

                if (working.contains (c))
                    continue;

                for (int w = working.size(); --w >= 0;)
                {
                    auto* wc = working.getUnchecked (w);

                    // Both comparisons are strict, so clips that only touch do not overlap. The
                    // outer loop depends on this to end: if a selected clip from 4 to 6 cuts one
                    // from 0 to 10, the remains at 0 to 4 and 6 to 10 no longer pass the test.
                    if (wc->getClipTrack() != track || ! (wc->getStartTime() < c->getEndTime()
                                                           && wc->getStartTime() + wc->getLength() > c->getStartTime()))
                        continue;

                    if (r == 12)
                    {
                        deleteRegionOfClip (*track, *c, manager, wc->getStartTime(), wc->getEndTime());
                    }
                    else
                    {
                        // When the other clip covers the selected one entirely, as 2 to 8 covers 3
                        // to 5, nothing of the selected clip remains. It leaves the working set
                        // before the cut, so that later passes do not use a pointer to a deleted
                        // clip.
                        const double cStart = c->getStartTime(), cEnd = c->getEndTime();

                        if (cStart <= wc->getStartTime() && wc->getEndTime() <= cEnd)
                            working.remove (w);

                        deleteRegionOfClip (*track, *wc, manager, cStart, cEnd);
                    }

                    changed = true;
                    break;
                }
            }
        }
    }
}

//==============================================================================
double ClipSelectableClass::getSecondsPerBeatForItem (double length, int itemId, int numerator)
{
    // Ids from 100 up are the marked-region twins of the clip items, so 104 and 4 both mean four
    // bars. Code 5 stands for one beat rather than five bars and returns the length unchanged. A
    // length of 8 s with id 4 and numerator 4 gives 8 / (4 * 4) = 0.5 s per beat, which is 120
    // bpm.
    const int bars = itemId >= 100 ? itemId - 100 : itemId;

    if (bars == 5)
        return length;

    // The numerator is raised to at least 1, so a zero value cannot cause a division by zero. The
    // item id must not be 0 or 100, since bars is not guarded in the same way.
    return length / (std::max (1, numerator) * bars);
}

namespace
{
    int getNumeratorAt (TempoSequence& sequence, const TempoSetting& tempo)
    {
        if (auto* sig = sequence.getTimeSigAt (tempo.getStartTime()))
            return sig->numerator.get();

        // Four beats per bar are assumed when no time signature is found at the start of the tempo
        // setting.
        return 4;
    }
}

// Adds one "assume this length" item and shows the tempo it would give. The tempo is worked out by
// the same helper that showSetTempoMenu uses after the choice, so a change to the id scheme has to
// suit both.
void ClipSelectableClass::addTempoLengthItem (Clip& clip, EditViewState& viewState, TempoSetting& tempo, juce::PopupMenu& m,
                                              int itemId, int count, bool fromClip, bool enabled)
{
    juce::String text (fromClip ? TRANS("Assume clip length = XLNX") : TRANS("Assume region length = XLNX"));
    const bool oneBeat = itemId == 5 || itemId == 105;
    // XLNX is replaced after the sentence has been translated, so each language can place the
    // length where its grammar needs it. The replacement must therefore survive in every
    // translation.
    text = text.replace ("XLNX", oneBeat ? TRANS("1 beat")
                                         : (count == 1 ? TRANS("1 bar") : juce::String (count) + " " + TRANS("Bars")));

    const double length = fromClip ? clip.getLength() : viewState.getMarkedRegion().getLength();
    const double secondsPerBeat = getSecondsPerBeatForItem (length, itemId, getNumeratorAt (clip.edit.getTempoSequence(), tempo));
    // A length of zero gives 0 bpm instead of a division by zero, and so falls out of range.
    // Out-of-range items stay visible but disabled, without a tempo: 0.3 s taken as four bars of
    // four beats would be 3200 bpm.
    const double bpm = secondsPerBeat > 0.0 ? 60.0 / secondsPerBeat : 0.0;
    const bool inRange = bpm >= 10.0 && bpm <= 300.0;

    if (inRange)
        text << " (" << juce::String (bpm, 1) << " bpm)";

    addItemWithShortcut (m, text, itemId, 0, nullptr, enabled && inRange);
}

// Only the first selected clip is measured, and the tempo setting at its start is the one that
// gets changed. The menu offers the clip's length and the marked region's length as the basis,
// told apart afterwards by whether the id is below 100.
void ClipSelectableClass::showSetTempoMenu (const SelectableList& list, EditViewState& viewState)
{
    CRASH_TRACER;

    const auto clips = getSelectedClips (list);
    auto* k = clips.getFirst();

    if (k == nullptr)
        return;

    auto& sequence = k->edit.getTempoSequence();
    auto* tempo = sequence.getTempoAt (k->getStartTime());

    if (tempo == nullptr)
        return;

    // This compares the setting objects, not their bpm values. Setting one tempo can fit the clip
    // only if that same setting governs it from start to end.
    if (tempo != sequence.getTempoAt (k->getEndTime()))
    {
        showBubbleMessageError (TRANS("Auto-tempo can only work if there are no tempo-changes occurring within the length of the clip"));
        return;
    }

    // The absolute value allows for a mark-out that lies before the mark-in.
    const double regionLength = std::abs (viewState.markOut.get() - viewState.markIn.get());
    // Each pair is an item id and the number of bars to print. The first, { 5, 1 }, is the
    // one-beat item, whose text does not use the count.
    const std::pair<int, int> items[] = { { 5, 1 }, { 1, 1 }, { 2, 2 }, { 4, 4 }, { 8, 8 }, { 12, 12 } };

    juce::PopupMenu fromClip, fromRegion;

    for (auto [id, count] : items)
        addTempoLengthItem (*k, viewState, *tempo, fromClip, id, count, true, true);

    for (auto [id, count] : items)
        addTempoLengthItem (*k, viewState, *tempo, fromRegion, id + 100, count, false, regionLength > 0.01);

    juce::PopupMenu m;
    m.addSubMenu (TRANS("Set the edit's tempo based on this clip's length"), fromClip);
    m.addSubMenu (TRANS("Set the edit's tempo based on the marked region"), fromRegion);

    const int r = showMenuAtButtonUnderMouse (m);

    if (r == 0)
        return;

    const double length = r < 100 ? k->getLength() : regionLength;
    const double secondsPerBeat = getSecondsPerBeatForItem (length, r, getNumeratorAt (sequence, *tempo));
    const double bpm = secondsPerBeat > 0.0 ? 60.0 / secondsPerBeat : 0.0;

    if (bpm < 20.0 || bpm > 300.0)
    {
        showBubbleMessageError (TRANS("This tempo would be beyond the allowable limits!"));
        return;
    }

    TrackViewHelpers::restartUndoGrouping (k->edit);
    // The start beat and curve are handed back as they were, so the setting keeps its place in the
    // sequence and just its bpm changes.
    tempo->set (tempo->getStartBeat(), bpm, tempo->getCurve(), true);

    // The clip is repositioned only when its own length set the tempo. Its start is then rounded
    // to the current snap type if snapping is on, and kept between 0 and the maximum length; a
    // tempo taken from the marked region leaves the clip's position alone here.
    if (r < 100)
    {
        double start = k->getStartTime();

        if (viewState.snapToTimecode.get())
        {
            auto* sig = sequence.getTimeSigAt (start);
            start = viewState.getBestSnapType().roundTime (sequence, sig != nullptr && sig->triplets.get(), start, 0.0);
        }

        k->setPosition (juce::jlimit (0.0, Clip::maximumLength, start), k->getLength(), k->getOffset());
    }
}

//==============================================================================
void deleteClipsAndMaterial (const SelectableList& list)
{
    CRASH_TRACER;

    const auto clips = ClipSelectableClass::getSelectedClips (list);

    if (clips.isEmpty())
        return;

    bool hasWaveClip = false;

    for (auto* c : clips)
        hasWaveClip = hasWaveClip || dynamic_cast<WaveAudioClip*> (c) != nullptr;

    // The question is asked only when there is a source file to lose. Nothing has been removed yet
    // at this point, so declining leaves all the clips in the edit.
    if (hasWaveClip
         && ! UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Delete source material"),
                                              TRANS("Are you sure you want to delete the source files as well?"),
                                              TRANS("Delete")))
        return;

    // Holds a reference to each clip for the whole loop, so the objects still exist after
    // removeFromParent has taken them out of their tracks.
    juce::ReferenceCountedArray<Clip> held;

    for (auto* c : clips)
        held.add (c);

    for (auto* c : held)
    {
        if (! Selectable::isAlive (c))
            continue;

        // The clip is dropped from every selection manager, not just that of the current view, so
        // that no other window keeps a removed clip selected.
        for (auto* m : SelectionManager::getAllSelectionManagers())
            m->deselect (c);

        const bool isWave = dynamic_cast<WaveAudioClip*> (c) != nullptr;
        // The source id and project are fetched while the clip still belongs to its edit. Removal
        // has to come before the usage check: if two selected clips share one file, the first pass
        // finds the second clip still using it and keeps the file, and the second pass deletes it.
        const auto source = c->sourceId.get();
        auto project = c->edit.getProject();
        c->removeFromParent();

        // A file that another clip of an open edit still plays stays where it is.
        if (! isWave || isItemStillUsed (source))
            continue;

        // A missing project is reported the same way as a failed deletion. The clip stays removed
        // in either case, and the loop goes on with the next one.
        if (project == nullptr || ! project->removeProjectItem (source, true))
            UIInteraction::showMessageBox (juce::MessageBoxIconType::WarningIcon, TRANS("Error while deleting"),
                                           TRANS("Couldn't delete this file.") + "\n\n"
                                             + TRANS("It may be read-only or in use by another application."));
    }
}
