// The drop logic shared by the track list and the clip lanes.
#include "TrackDragTarget.h"
#include "TrackViewHelpers.h"

#include "../ColourScheme.h"
#include "../DrawingHelpers.h"
#include "../../import/DroppedFileImport.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_FileDragList.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

TrackDragTarget::TrackDragTarget (EditViewState& vs, Edit& e, SelectionManager& sm)
    : viewState (vs), edit (e), selectionManager (sm) {}

TrackDragTarget::~TrackDragTarget() = default;

bool TrackDragTarget::isInterestedInDragSource (const SourceDetails& d)
{
    return FileDragList::getFrom (d.description) != nullptr;
}

double TrackDragTarget::getDropTime (int x)
{
    const double t = xToTime (x);
    return viewState.snapToTimecode.get() ? viewState.snapToBestGrid (t) : t;
}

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
            item->shownOnThisTarget = i == 0 || list->placement == 0;

            if (DroppedFileImport::isMidiFile (f))
            {
                item->type = 2;
                juce::FileInputStream in (f);
                juce::MidiFile midi;

                if (in.openedOk() && midi.readFrom (in))
                {
                    midi.convertTimestampTicksToSeconds();
                    item->length = midi.getLastTimestamp();
                }
            }
            else if (list->files[i].isNotEmpty())
            {
                if (auto* afm = AudioFileManager::getInstance())
                    item->info = afm->getInfo (item->file);

                if (item->info.sampleRate > 0)
                    item->type = 1;
            }
        }
    }

    if (auto* c = getComponent())
        c->repaint();
}

void TrackDragTarget::itemDragMove (const SourceDetails& d)
{
    canDrop = isValidDropPosition (d.localPosition);

    if (! canDrop || FileDragList::getFrom (d.description) == nullptr)
        return;

    const double t = getDropTime (d.localPosition.x);
    juce::String text = TrackViewHelpers::formatTime (edit, t);

    if (auto* first = dropPreviewItems.getFirst())
    {
        first->x = d.localPosition.x;

        if (auto* c = getComponent())
            c->repaint();
    }
    else
    {
        text = TRANS("Can't read this file");
    }

    if (auto* c = getComponent())
        BubbleController::showBubbleMessage (text, c, { juce::jlimit (0, c->getWidth(), timeToX (t)), 0, 1, c->getHeight() });
}

void TrackDragTarget::itemDragExit (const SourceDetails&)
{
    cleanUp();
}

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

    return info.sampleRate > 0 ? (double) info.lengthInSamples / info.sampleRate : 0.0;
}

void TrackDragTarget::paintDropPreview (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (! canDrop || dropPreviewItems.isEmpty())
        return;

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
        g.drawRect (juce::Rectangle<int> (x1, area.getY(), juce::jmax (2, x2 - x1), area.getHeight()), 2);
        s += len;
    }
}

void TrackDragTarget::itemDropped (const SourceDetails& d)
{
    CRASH_TRACER;

    if (canDrop)
    {
        canDrop = false;

        if (auto* list = FileDragList::getFrom (d.description))
        {
            Track* track = getTrack();

            if (track == nullptr)
            {
                auto top = edit.getAllTracks (false);
                track = edit.insertNewAudioTrack (top.isEmpty() ? TrackPlacement() : Track::getSiblingInsertPosition (*top.getLast()),
                                                  nullptr);
            }

            if (dynamic_cast<ClipTrack*> (track) != nullptr)
            {
                const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
                const bool sepFlag = list->files.size() > 1 && mods.isCommandDown();
                const double t = getDropTime (d.localPosition.x);

                if (viewState.insertPointHoldCount <= 0)
                {
                    viewState.insertPointTime = juce::jmax (0.0, t);
                    viewState.insertPointFollowsSelection = false;
                    viewState.insertPointTrackID = track->itemID;
                }

                ++viewState.insertPointHoldCount;
                DroppedFileImport::importDroppedFiles (viewState, list->files, ! sepFlag, list->placement, ! mods.isAltDown());
                --viewState.insertPointHoldCount;
            }
        }
    }

    cleanUp();
}
