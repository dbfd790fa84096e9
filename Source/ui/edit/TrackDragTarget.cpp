// The drop logic shared by the track list and the clip lanes.
#include "TrackDragTarget.h"
#include "NewClipsCallback.h"
#include "NewItemGenerators.h"
#include "TrackComponent.h"
#include "TrackViewHelpers.h"

#include "../ColourScheme.h"
#include "../DrawingHelpers.h"
#include "../widgets/MenuHelpers.h"
#include "../../import/DroppedFileImport.h"
#include "../../misc/UIInteraction.h"
#include "../../projects/PresetOperations.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditPaste.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_FileDragList.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_ReferenceCountedValueTree.h>

using namespace quorvelle_engine;

TrackDragTarget::TrackDragTarget (EditViewState& vs, Edit& e, SelectionManager& sm)
    : viewState (vs), edit (e), selectionManager (sm) {}

TrackDragTarget::~TrackDragTarget() = default;

namespace
{
    /** The preset a drag carries when its content is a clip; invalid otherwise. */
    juce::ValueTree getDraggedClipPreset (const juce::DragAndDropTarget::SourceDetails& d)
    {
        // The type check runs first, so a drag of another kind gives an invalid tree. The returned
        // ValueTree is a handle on the dragged preset's own data, not a deep copy, so callers
        // should only read it.
        if (! isDraggedPresetOfType (d, clipPreset))
            return {};

        auto* holder = dynamic_cast<ReferenceCountedValueTree*> (d.description.getObject());
        return holder != nullptr ? holder->tree : juce::ValueTree();
    }
}

// The same three kinds are told apart in itemDragEnter and itemDropped, in the same order: file
// list, new clip, clip preset. A kind added here needs a branch in both, and in the early return
// of itemDragMove.
bool TrackDragTarget::isInterestedInDragSource (const SourceDetails& d)
{
    return FileDragList::getFrom (d.description) != nullptr || getNewClipDrag (d.description) != nullptr
            || isDraggedPresetOfType (d, clipPreset);
}

juce::Range<double> TrackDragTarget::getNewClipTimeRange (EditViewState& vs, int clipType, double t)
{
    const bool ctrl = juce::ModifierKeys::getCurrentModifiersRealtime().isCtrlDown();

    // Holding Ctrl inverts the snap setting: with snapping on, Ctrl leaves t as it is, and with
    // snapping off, Ctrl snaps it.
    if (vs.snapToTimecode.get() != ctrl)
        t = vs.snapToBestGrid (t);

    // Only the length of the proposed position is used; the start stays at t even if the proposal
    // begins elsewhere. The jmax keeps the range from running backwards: t = 4 with length 2 gives
    // 4 to 6, while a negative length gives the empty range 4 to 4.
    const bool fit = UserSettings::getInstance().getBool ("fitClipsToRegion", true);
    const auto r = getNewClipPosition (vs, (TrackItem::Type) clipType, fit, t);
    return { t, juce::jmax (t, t + r.getLength()) };
}

// The result can be negative when x lies before time zero. paintDropPreview and placeFiles each
// raise it to 0 themselves.
double TrackDragTarget::getDropTime (int x)
{
    const double t = xToTime (x);
    return viewState.snapToTimecode.get() ? viewState.snapToBestGrid (t) : t;
}

// Builds the preview items once per drag, so files are read here and not on every mouse move. The
// items are more than a picture: dropNewClips and dropClipPreset later create their clips from
// them, so they have to live until the drop is handled.
void TrackDragTarget::itemDragEnter (const SourceDetails& d)
{
    canDrop = isValidDropPosition (d.localPosition);

    if (auto* list = FileDragList::getFrom (d.description))
    {
        dropPreviewItems.clear();

        for (int i = 0; i < list->files.size(); ++i)
        {
            const juce::File f (list->files[i]);
            auto* item = dropPreviewItems.add (new DropPreviewItem());
            item->file = AudioFile (f);
            item->x = d.localPosition.x;
            // With placement 0 the files all go on this target and each gets an outline. With
            // another placement only the first is drawn here: of three files, items 1 and 2 are
            // kept but hidden.
            item->shownOnThisTarget = i == 0 || list->placement == 0;

            if (DroppedFileImport::isMidiFile (f))
            {
                item->type = 2;
                juce::FileInputStream in (f);
                juce::MidiFile midi;

                if (in.openedOk() && midi.readFrom (in))
                {
                    // MidiFile reads its timestamps as ticks, so they have to be converted before
                    // the last one can serve as a length in seconds. A file that can't be opened
                    // or parsed keeps the item's initial type-2 length.
                    midi.convertTimestampTicksToSeconds();
                    item->length = midi.getLastTimestamp();
                }
            }
            else if (list->files[i].isNotEmpty())
            {
                if (auto* afm = AudioFileManager::getInstance())
                    item->info = afm->getInfo (item->file);

                // Type 1 is set only for a positive sample rate, which is also what getLengthAt
                // divides by. The length itself isn't stored for audio; it is worked out from info
                // when asked for.
                if (item->info.sampleRate > 0)
                    item->type = 1;
            }
        }
    }

    else if (auto* drag = getNewClipDrag (d.description))
    {
        dropPreviewItems.clear();
        // A new-clip drag has a single preview item, whatever the number of dragged IDs. A valid
        // sourceItemId marks it as made from a project item; without one it is a plain new clip,
        // whose length comes from the view.
        auto* item = dropPreviewItems.add (new DropPreviewItem());
        item->x = d.localPosition.x;

        if (! drag->itemIDs.isEmpty())
            item->sourceItemId = drag->itemIDs.getFirst();

        auto* pm = ProjectManager::getInstance();

        if (auto projectItem = item->sourceItemId.isValid() && pm != nullptr ? pm->getProjectItem (item->sourceItemId) : nullptr)
        {
            item->type = 3;
            item->length = projectItem->getLengthInSeconds();
        }

        if (! item->sourceItemId.isValid())
            item->length = getNewClipTimeRange (viewState, getNewClipType(), xToTime (item->x)).getLength();
    }

    else if (auto preset = getDraggedClipPreset (d); preset.isValid())
    {
        dropPreviewItems.clear();
        auto* item = dropPreviewItems.add (new DropPreviewItem());
        item->x = d.localPosition.x;
        item->clipState = getClipStateFromPreset (preset);
        // A property missing from the clip state reads as a void var, which converts to a length
        // of 0 or an empty type string.
        item->length = (double) item->clipState[ModelIds::length];
        item->type = (int) TrackItem::stringToType (item->clipState[ModelIds::type].toString());
    }

    if (auto* c = getComponent())
        c->repaint();
}

void TrackDragTarget::itemDragMove (const SourceDetails& d)
{
    canDrop = isValidDropPosition (d.localPosition);

    auto* newClipDrag = getNewClipDrag (d.description);

    if (! canDrop || (FileDragList::getFrom (d.description) == nullptr && newClipDrag == nullptr
                       && ! isDraggedPresetOfType (d, clipPreset)))
        return;

    const double t = getDropTime (d.localPosition.x);
    juce::String text = TrackViewHelpers::formatTime (edit, t);

    if (auto* first = dropPreviewItems.getFirst())
    {
        // Only the first item's x follows the mouse, because paintDropPreview takes its start from
        // that item and lays the others out after it.
        first->x = d.localPosition.x;

        // A plain new clip is measured again at each move, since its length can depend on the time
        // under the mouse. Items with a source keep the length found on entry.
        if (newClipDrag != nullptr && ! first->sourceItemId.isValid())
            first->length = getNewClipTimeRange (viewState, getNewClipType(), xToTime (first->x)).getLength();

        if (auto* c = getComponent())
            c->repaint();
    }
    else
    {
        text = TRANS("Can't read this file");
    }

    // The bubble points at the x of the snapped time, not at the mouse. The clamp keeps it on the
    // component: at a width of 500, an x of 620 becomes 500.
    if (auto* c = getComponent())
        BubbleController::showBubbleMessage (text, c, { juce::jlimit (0, c->getWidth(), timeToX (t)), 0, 1, c->getHeight() });
}

void TrackDragTarget::itemDragExit (const SourceDetails&)
{
    cleanUp();
}

// Common end of a drag that leaves and of one that drops. It empties the preview items, so
// itemDropped calls it last, after the drop methods have read them.
void TrackDragTarget::cleanUp()
{
    canDrop = false;
    hideBubbleMessage();
    dropPreviewItems.clear();

    if (auto* c = getComponent())
        c->repaint();
}

double TrackDragTarget::DropPreviewItem::getLengthAt (double, Edit&) const
{
    if (type != 1)
        return length;

    // For example, 88200 samples at 44100 Hz give 2.0 seconds.
    return info.sampleRate > 0 ? (double) info.lengthInSamples / info.sampleRate : 0.0;
}

void TrackDragTarget::paintDropPreview (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (! canDrop || dropPreviewItems.isEmpty())
        return;

    // The items are laid end to end from the drop time: lengths of 2 and 3 dropped at 10 are
    // outlined at 10 to 12 and 12 to 15. Skipped items don't advance s, so they leave no gap.
    double s = juce::jmax (0.0, getDropTime (dropPreviewItems.getFirst()->x));
    g.setColour (withAlphaByte (schemeColours.contrastOnContainerColour, 0xb3));

    for (auto* item : dropPreviewItems)
    {
        if (! item->shownOnThisTarget)
            continue;

        if (item->type > 4)
            continue;

        const double len = item->getLengthAt (s, edit);
        const int x1 = timeToX (s), x2 = timeToX (s + len);
        // An item with no length, or one zoomed down to less than a pixel, still gets an outline 2
        // pixels wide.
        g.drawRect (juce::Rectangle<int> (x1, area.getY(), juce::jmax (2, x2 - x1), area.getHeight()), 2);
        s += len;
    }
}

// Settles on one kind of content, finds or makes the track, and passes the drop to placeFiles,
// dropClipPreset or dropNewClips. Whatever happens, the preview is cleared at the end.
void TrackDragTarget::itemDropped (const SourceDetails& d)
{
    CRASH_TRACER;

    auto* list = FileDragList::getFrom (d.description);
    const bool newClips = list == nullptr && getNewClipDrag (d.description) != nullptr;
    const bool clipPresetDropped = list == nullptr && ! newClips && isDraggedPresetOfType (d, clipPreset);

    if (canDrop && (list != nullptr || newClips || clipPresetDropped))
    {
        // From here paintDropPreview returns early, so no outline is drawn if the component
        // repaints while dropNewClips waits for a menu choice.
        canDrop = false;
        Track* track = getTrack();

        if (track == nullptr)
        {
            // A drop that belongs to no track gets a new audio track, placed after the last one
            // listed, or at the default placement when the edit lists none.
            auto top = edit.getAllTracks (false);
            track = edit.insertNewAudioTrack (top.isEmpty() ? TrackPlacement() : Track::getSiblingInsertPosition (*top.getLast()),
                                              nullptr);
        }

        if (list != nullptr && dynamic_cast<ClipTrack*> (track) != nullptr)
        {
            // Keys and time are read at the moment of the drop and carried along as values,
            // because by the time a menu choice arrives the keys may be up and the drag details
            // gone. Command counts only with more than one file.
            const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
            const bool sepFlag = list->files.size() > 1 && mods.isCommandDown();
            const bool noAlt = ! mods.isAltDown();
            const double t = getDropTime (d.localPosition.x);

            if (list->files.size() > 1 && mods.isShiftDown())
            {
                // Asked once the drop is over; the track may go meanwhile.
                juce::WeakReference<Track> weakTrack (track);
                // The list belongs to the drag, so the file names are copied for the callback. The
                // lambdas capture no "this" either, and so don't depend on the drop target still
                // existing when they run.
                const auto files = list->files;

                juce::MessageManager::callAsync ([weakTrack, files, t, sepFlag, noAlt]
                {
                    // The track is checked twice, here and after the choice, because it can be
                    // deleted during either wait.
                    if (weakTrack == nullptr)
                        return;

                    UIInteraction::showPopupMenuAsync (createMultipleFilesMenu(), getOptionsAtButtonUnderMouse(), [weakTrack, files, t, sepFlag, noAlt] (int choice)
                    {
                        if (auto* target = weakTrack.get())
                            placeFilesAsChosen (choice, *target, files, t, sepFlag, noAlt);
                    });
                });
            }
            else
            {
                placeFiles (*track, list->files, t, sepFlag, list->placement, noAlt);
            }
        }
        else if (newClips && track != nullptr)
        {
            dropNewClips (d, *track);
        }
        else if (clipPresetDropped && dynamic_cast<ClipTrack*> (track) != nullptr)
        {
            dropClipPreset (d, *track);
        }
    }

    cleanUp();
}

void TrackDragTarget::dropClipPreset (const SourceDetails& d, Track& track)
{
    // The preset's clip is pasted as a copied clip would be, at the drop time: one undo step.
    edit.restartUndoTransactionTimer();
    juce::XmlElement clipSet ("CLIPSET");

    for (auto* item : dropPreviewItems)
    {
        if (! item->clipState.isValid())
            continue;

        if (auto stateXml = item->clipState.createXml())
        {
            auto* clip = clipSet.createNewChildElement ("CLIP");
            // Twenty decimal places keep the length from being rounded noticeably on its way
            // through text.
            clip->setAttribute ("length", juce::String (item->length, 20));
            clip->setAttribute ("type", TrackItem::typeToString ((TrackItem::Type) item->type));
            clip->setAttribute ("name", item->clipState[ModelIds::name].toString());
            // addChildElement takes ownership of the raw pointer, hence the release; clipSet then
            // deletes the whole tree.
            clip->addChildElement (stateXml.release());
        }
    }

    if (clipSet.getNumChildElements() == 0)
        return;

    const bool noAlt = ! juce::ModifierKeys::getCurrentModifiersRealtime().isAltDown();
    pasteClipSet (edit, viewState, clipSet, &track, false, false, getDropTime (d.localPosition.x), false, 0, noAlt, false);
}

//==============================================================================
juce::PopupMenu TrackDragTarget::createMultipleFilesMenu()
{
    juce::PopupMenu m;
    m.addItem (onSeparateExistingTracks, TRANS("Add files on separate, existing tracks"));
    m.addItem (endToEndOnThisTrack, TRANS("Add files end to end on this track"));
    m.addItem (atSamePositionOnThisTrack, TRANS("Add files at the same position on this track"));
    m.addSeparator();
    m.addItem (onNewTracks, TRANS("Add files on new tracks"));
    m.addItem (inNewFolder, TRANS("Add files in a new folder"));
    m.addItem (inNewSubmix, TRANS("Add files in a new submix"));
    return m;
}

// The importer isn't given a time or track directly; they reach it through the view's insert
// point. When something else already holds the insert point, it is left alone and t and the track
// have no effect on it.
void TrackDragTarget::placeFiles (Track& track, const juce::StringArray& files, double t, bool sepFlag, int mode, bool noAlt)
{
    auto& vs = track.edit.getViewState();

    if (vs.insertPointHoldCount <= 0)
    {
        vs.insertPointTime = juce::jmax (0.0, t);
        vs.insertPointFollowsSelection = false;
        vs.insertPointTrackID = track.itemID;
    }

    // The count holds the insert point for the length of the import. Every increase needs its
    // decrease: with a count left above 0, later calls would skip the block above and use an old
    // position.
    ++vs.insertPointHoldCount;
    DroppedFileImport::importDroppedFiles (vs, files, ! sepFlag, mode, noAlt);
    --vs.insertPointHoldCount;
}

void TrackDragTarget::placeFilesAsChosen (int choice, Track& track, const juce::StringArray& files, double t,
                                          bool sepFlag, bool noAlt)
{
    CRASH_TRACER;

    // This relies on onSeparateExistingTracks and inNewSubmix being the lowest and highest menu
    // IDs. A dismissed menu returns 0, which is never an item's ID, and nothing is changed.
    if (choice < onSeparateExistingTracks || choice > inNewSubmix)
        return;

    auto& edit = track.edit;

    // The tracks made here and the files placed on them undo together.
    edit.getUndoManager().beginNewTransaction();

    if (choice == onSeparateExistingTracks || choice == endToEndOnThisTrack)
    {
        placeFiles (track, files, t, sepFlag, choice == onSeparateExistingTracks ? 1 : 0, noAlt);
        return;
    }

    if (choice == atSamePositionOnThisTrack)
    {
        // One call per file sets the insert point back to t each time, so the files start together
        // instead of following one another.
        for (auto& f : files)
            placeFiles (track, juce::StringArray (f), t, sepFlag, 0, noAlt);

        return;
    }

    const auto dropTrackID = track.itemID;

    // A folder (or submix) in the drop track's place, holding the drop track first.
    if (choice == inNewFolder || choice == inNewSubmix)
    {
        auto* folder = edit.insertNewFolderTrack (Track::getSiblingInsertPosition (track), nullptr, choice == inNewSubmix);

        if (folder == nullptr)
            return;

        // The folder has to be inserted first, while the drop track still marks the place; only
        // then is the track moved inside. If no folder could be made, no files are placed.
        edit.moveTrack (&track, TrackPlacement (folder->itemID, {}));
    }

    // The track is looked up again by ID because it may just have been moved. From here all three
    // choices that make tracks run the same way; in the folder cases the new tracks become
    // siblings inside the folder.
    auto* dropTrack = edit.findTrackForID (dropTrackID);

    if (dropTrack == nullptr)
        return;

    // One new track after the drop track for each file but the first.
    for (int i = 1; i < files.size(); ++i)
        edit.insertNewAudioTrack (Track::getSiblingInsertPosition (*dropTrack), nullptr);

    // Mode 1 is the one used for separate existing tracks. The tracks made above now count as
    // existing: four files use the drop track and three new ones.
    placeFiles (*dropTrack, files, t, sepFlag, 1, noAlt);
}

// Works in two ways: a drag without item IDs inserts one clip at once, while a drag with them only
// collects clip descriptions and posts them for later.
void TrackDragTarget::dropNewClips (const SourceDetails& d, Track& track)
{
    auto* clipTrack = dynamic_cast<ClipTrack*> (&track);
    auto* drag = getNewClipDrag (d.description);

    if (clipTrack == nullptr || drag == nullptr)
        return;

    if (drag->itemIDs.isEmpty())
    {
        // A plain new clip: the kinds this track takes, asked only when there are several.
        juce::PopupMenu m;
        TrackComponent::addInsertItemsToMenu (*clipTrack, m);
        juce::Array<int> ids;

        // Separators and other entries without an ID are skipped, so the count shows whether there
        // is really a choice to make. With a single kind the menu is never shown.
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
            if (it.getItem().itemID != 0)
                ids.add (it.getItem().itemID);

        if (ids.isEmpty())
            return;

        const int chosen = ids.size() == 1 ? ids.getFirst() : showMenuAtButtonUnderMouse (m);

        // This check protects the array index below, as a dismissed menu returns 0. IDs 10000 to
        // 10005 map to entries 0 to 5, so 10001 gives a MIDI clip; a new kind needs both the range
        // and the array extended.
        if (chosen < 10000 || chosen > 10005)
            return;

        static const TrackItem::Type kinds[] = { TrackItem::Type::wave, TrackItem::Type::midi, TrackItem::Type::edit,
                                                 TrackItem::Type::step, TrackItem::Type::marker, TrackItem::Type::marker };
        const auto kind = kinds[chosen - 10000];
        // Worked out after the choice, so the length suits the chosen kind, and Ctrl is read as it
        // is held at that moment.
        const auto range = getNewClipTimeRange (viewState, (int) kind, xToTime (d.localPosition.x));

        if (auto* clip = insertClipAtNewPosition (*clipTrack, viewState, kind, &selectionManager))
        {
            // The clip is first inserted at a position the helper picks, then moved to the dropped
            // range.
            clip->setPosition (range.getStart(), range.getLength(), 0.0);

            // The last two IDs both make marker clips; 10005 differs only in its absolute sync
            // type.
            if (chosen == 10005)
                clip->setSyncType (Clip::syncAbsolute);
        }

        return;
    }

    // Edits dropped as clips: made once the drop has finished, when questions may be asked.
    auto* callback = new NewClipsCallback (track);
    // Only the snapped start is taken from this range. The clips then follow one another by their
    // own lengths: a start of 8 and lengths of 4 and 6 give 8 to 12 and 12 to 18.
    double s = getNewClipTimeRange (viewState, (int) TrackItem::Type::edit, xToTime (d.localPosition.x)).getStart();

    for (auto* item : dropPreviewItems)
    {
        if (! item->sourceItemId.isValid())
            continue;

        auto* info = callback->clips.add (new NewClipInfo());
        info->name = NewClipInfo::getNameForType (item->type);
        info->type = item->type;
        info->source = item->sourceItemId;
        info->startTime = s;
        info->endTime = s + item->length;
        s = info->endTime;
    }

    callback->post();
}
