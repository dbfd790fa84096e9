// Creating the edit clips of an edit dropped on a track.
#include "NewClipsCallback.h"

#include "../mainwindow/EditTab.h"
#include "../mainwindow/MainWindow.h"
#include "../mainwindow/MainWindowContent.h"
#include "../mainwindow/WindowManager.h"
#include "../widgets/MenuHelpers.h"
#include "../../misc/QuorvelleApp.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_EditClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_XmlEdit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    /** The first edit tab, over every main window in order, whose edit is the project item. */
    EditTab* findEditTabFor (ProjectItemID source)
    {
        // A missing app means there are no windows to search, and the caller treats null like a
        // source that is not open.
        auto* app = QuorvelleApp::getApp();

        if (app == nullptr)
            return nullptr;

        for (auto* window : app->getWindowManager().getMainWindows())
            for (auto* tab : window->getContent().getTabs())
                if (auto* editTab = dynamic_cast<EditTab*> (tab); editTab != nullptr && editTab->getProjectItemID() == source)
                    return editTab;

        return nullptr;
    }

    /** Whether the shared record of the edit's file shows an edit saved with content. */
    bool recordShowsASavedEdit (const XmlEdit& record)
    {
        // All of it must hold: a root tag EDIT in any case, at least one child element and a
        // length other than zero. A record without XML counts as unsaved.
        auto* xml = record.getXml();
        return xml != nullptr && xml->getTagName().equalsIgnoreCase ("EDIT") && xml->getNumChildElements() > 0
                 && record.length != 0.0;
    }

    /** Whether an edit clip of the source placed in the target edit would end up
        playing the target edit itself, directly or through the edits it nests.
    */
    bool wouldContainItself (ProjectItemID source, ProjectItemID target)
    {
        // The direct case is settled first and needs no record of the source.
        if (source == target)
            return true;

        // Collects the edits nested in the source and looks for the target in each one's own
        // nestedEdits list. A source without a record gives false, so only a known nesting blocks
        // the clip.
        if (auto record = EditClip::findXmlEdit (source))
        {
            juce::ReferenceCountedArray<XmlEdit> nested;
            EditClip::getNestedEditObjects (*record, nested);

            for (auto* x : nested)
                if (x->nestedEdits.contains (target))
                    return true;
        }

        return false;
    }

    juce::String nameOfItem (ProjectItemID id)
    {
        // Without a project manager or a matching item the name is empty, and the save question
        // then shows a pair of empty quotes.
        if (auto* pm = ProjectManager::getInstance())
            if (auto item = pm->getProjectItem (id))
                return item->getName();

        return {};
    }
}

//==============================================================================
juce::String NewClipInfo::getNameForType (int type)
{
    // These names are returned untranslated; a caller that shows them has to translate them
    // itself.
    switch (type)
    {
        case 1:  return "New Audio Clip";
        case 2:  return "New MIDI Clip";
        case 3:  return "New Edit Clip";
        case 4:  return "New Step Clip";
        case 5:  return "New Marker";
        default: return {};
    }
}

//==============================================================================
NewClipsCallback::NewClipsCallback (Track& t)  : track (&t) {}
NewClipsCallback::~NewClipsCallback() = default;

// Works in three stages: prepare each source that is open in a tab, settle which tracks to play,
// then create the clips. The dialogs come between the stages, so the weak track pointer is tested
// again before it is used.
void NewClipsCallback::messageCallback()
{
    CRASH_TRACER;

    if (track == nullptr)
        return;

    bool anySelectedTracks = false;

    for (auto* info : clips)
    {
        auto* tab = findEditTabFor (info->source);
        auto* sourceEdit = tab != nullptr ? tab->getEdit() : nullptr;

        // A source that is not open in a tab only misses the save offer and the track selection.
        // The creation loop below still handles it.
        if (sourceEdit == nullptr)
            continue;

        // The save is offered for an unsaved record and also for a clip of zero length. Cancel
        // skips only the save: the selection is still read and the loop goes on.
        if (auto* record = sourceEdit->getXmlEdit())
            if (! recordShowsASavedEdit (*record) || info->startTime == info->endTime)
            {
                const auto message = TRANS("The source edit XYYX has not been saved.")
                                         .replace ("XYYX", "\"" + nameOfItem (info->source) + "\"")
                                       + "\n\n" + TRANS("Do you want to save it now?");

                if (UIInteraction::getResponder().showOkCancelBox (juce::MessageBoxIconType::QuestionIcon,
                                                                   TRANS("Save Source Edit?"), message,
                                                                   TRANS("Save"), TRANS("Cancel"), nullptr))
                    sourceEdit->save (true, true, false, false);
            }

        // Filled afresh from the tab, so only audio tracks selected at this moment count; other
        // selected objects fail the cast and are ignored.
        info->selectedTracks.clear();

        if (auto* sm = tab->getSelectionManager())
            for (auto* s : sm->getSelectedObjects())
                if (auto* at = dynamic_cast<AudioTrack*> (s))
                    info->selectedTracks.add (at->itemID);

        anySelectedTracks = anySelectedTracks || ! info->selectedTracks.isEmpty();
    }

    // Enabling all tracks is the default, used without a menu when no source had a selected audio
    // track.
    int choice = 1;

    if (anySelectedTracks)
    {
        juce::PopupMenu m;
        m.addItem (1, TRANS("Enable all tracks"));
        m.addItem (2, TRANS("Enable only selected tracks"));
        choice = showMenuAtButtonUnderMouse (m);

        // The menu ran while other messages were delivered, so the track may have been deleted in
        // the meantime.
        if (track == nullptr)
            return;
    }

    // A null track also casts to null, which covers a track deleted during a save question when no
    // menu followed.
    auto* clipTrack = dynamic_cast<ClipTrack*> (track.get());

    // A choice of 0 means the menu was dismissed, which cancels the whole drop.
    if (choice == 0 || clipTrack == nullptr || clips.isEmpty())
        return;

    auto& edit = clipTrack->edit;
    // Decided before anything is inserted, because the first new clip would itself make a track
    // non-empty and suppress the question.
    bool askTempo = true;

    for (auto* t : edit.getTracksOfType<AudioTrack>())
        if (t->getNumItems() > 0)
            askTempo = false;

    const auto project = edit.getProject();
    bool emptySource = false, otherProject = false, itself = false;

    for (auto* info : clips)
    {
        // The checks run in this order and each rejected clip sets just one flag, so a clip that
        // is both empty and from another project is reported as empty.
        if (info->startTime == info->endTime)
        {
            emptySource = true;
            continue;
        }

        // The test is skipped for an edit that belongs to no project, since there is nothing to
        // compare the source with.
        if (project != nullptr && project->getProjectItemForID (info->source) == nullptr)
        {
            otherProject = true;
            continue;
        }

        // Only edit clips can nest an edit, so other types skip the search.
        if (info->type == (int) TrackItem::Type::edit && wouldContainItself (info->source, edit.getProjectItemID()))
        {
            itself = true;
            continue;
        }

        // The end time is turned into a length: a clip from 4.0 to 10.0 seconds is inserted at 4.0
        // with length 6.0.
        auto* clip = insertNewClipWithNewID (*clipTrack, info->name, (TrackItem::Type) info->type, info->source,
                                             false, false, info->startTime, info->endTime - info->startTime, 0.0, {});

        if (auto* editClip = dynamic_cast<EditClip*> (clip))
        {
            if (askTempo)
            {
                // Cleared before the call, so a drop of several edits asks at most once, whatever
                // the answer to the first question.
                askTempo = false;
                matchTempo (edit, *editClip);
            }

            // The menu is shared by all the sources. One whose tab had no selected audio track
            // keeps its default instead of being given an empty list.
            if (choice == 2 && ! info->selectedTracks.isEmpty())
                editClip->setTracksToRender (info->selectedTracks);
        }
    }

    // One paragraph for each reason, however many clips it stopped: two empty sources and one from
    // another project give two paragraphs in a single bubble.
    juce::String text;

    if (otherProject)
        text = TRANS("You can only create Edit clips from Edits in the same project");

    if (emptySource)
        text << (text.isNotEmpty() ? "\n\n" : "") << TRANS("The source Edit was empty");

    // An edit that played itself would have to render itself before it could render.
    if (itself)
        text << (text.isNotEmpty() ? "\n\n" : "") << TRANS("An Edit can't hold an Edit clip that plays itself");

    if (text.isNotEmpty())
        showBubbleMessageError (TRANS("Failed to create Edit clip") + "\n\n" + text);
}

void NewClipsCallback::matchTempo (Edit& edit, EditClip& clip)
{
    auto& sequence = edit.getTempoSequence();
    auto* first = sequence.getNumTempos() > 0 ? sequence.getTempo (0) : nullptr;
    // A clip just made may not have looked its source up yet.
    XmlEdit::Ptr source = clip.getSourceEdit();

    // Falls back to a lookup by source id, so the tempo can be compared right after insertion.
    if (source == nullptr)
        source = EditClip::findXmlEdit (clip.sourceId.get());

    const double sourceTempo = source != nullptr ? source->tempo : 0.0;

    // A tempo of 0 stands for unknown and ends here, as does an exact match: 120 against 120 asks
    // nothing, 120 against 125 does.
    if (first == nullptr || sourceTempo <= 0.0 || first->getBpm() == sourceTempo)
        return;

    // Only the tempo value changes on OK. The start beat and curve are read from the same tempo
    // and written back unchanged.
    if (UIInteraction::getResponder().showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Match Tempo?"),
                                                       TRANS("Do you want to set this Edit's tempo to match the source of the new clip?"),
                                                       TRANS("OK"), TRANS("Cancel"), nullptr))
        first->set (first->getStartBeat(), sourceTempo, first->getCurve(), true);
}
