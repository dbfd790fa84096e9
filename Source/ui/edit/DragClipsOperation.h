// One mouse drag of clips on the edit window's timeline: moving and copying whole clips
// in time and across tracks, trimming their edges, slipping their contents and stretching.
#pragma once

#include "trackitems/StripComponentButtons.h"

#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>

class StripWindow;
class TrackItemComponent;
class TrackItemHolder;
class TrackComponentHolder;
namespace quorvelle_engine { class Edit; class EditViewState; class SelectionManager; class TempoSequence; class FolderTrack; }

/** The kind of drag a dragger button of a clip strip starts (and the number of that
    button); the bar of a strip starts wholeItem.
*/
using DraggerButtonType = StripDraggerButtonType;
namespace DraggerButtonTypes = StripDraggerButtonTypes;

//==============================================================================
/** Lives from the start of a clip drag to the release of the mouse.

    The constructor records where every dragged item lay, selects the clicked item,
    begins an undo transaction and holds the transport back from rebuilding its graph.
    Each drag step works the new positions out afresh from those records; the destructor
    takes the steps back and applies the final movement once more, so that the whole
    drag (copies included) is one undo transaction. cancel() (Escape) puts everything
    back instead and leaves nothing to undo.

    Message thread only. The owner (the strip's buttons) passes restoreEachStep back to
    every drag() call.
*/
class DragClipsOperation  : public juce::KeyListener
{
public:
    /** Starts a drag of the component's item, with the press on one of its strip's
        controls; the component lies in a lane of the window's track list (elsewhere
        the steps change nothing).
    */
    DragClipsOperation (TrackItemComponent&, StripWindow&, const juce::MouseEvent& mouseDown,
                        DraggerButtonType, bool stretch);

    /** The same for any component that shows the item (a stand-in in tests). */
    DragClipsOperation (juce::Component& itemComponent, quorvelle_engine::TrackItem& clickedItem,
                        StripWindow&, const juce::MouseEvent& mouseDown,
                        DraggerButtonType, bool stretch);

    /** Commits the drag (nothing to commit after cancel() or before the first step). */
    ~DragClipsOperation() override;

    /** One drag step to the pointer position (screen coordinates). Returns the hint
        text ("+" or "-" and the movement as a duration of the edit's time format), or
        an empty string when there is nothing new to show.
    */
    juce::String drag (juce::Point<int> screenPosition, bool undoPreviousStep);

    /** Puts every dragged clip back where it lay, removes the copies and the drag's undo
        step; later steps and the destructor change nothing. Escape calls it.
    */
    void cancel();

    bool isCancelled() const noexcept               { return cancelled; }

    /** Escape cancels the drag. While the operation lives the track list has the
        keyboard focus and the operation listens to its keys (to the top-level
        window's when the item lies in no track list).
    */
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    /** The recorded starting state of one dragged item. */
    struct ItemInfo
    {
        juce::ReferenceCountedObjectPtr<quorvelle_engine::TrackItem> item;
        double start = 0.0, length = 0.0, offset = 0.0, speedRatio = 1.0, maxLength = 0.0;
        quorvelle_engine::Track::Ptr track;

        quorvelle_engine::Clip* getClip() const noexcept;
    };

    //==============================================================================
    juce::Component::SafePointer<juce::Component> component;
    juce::ReferenceCountedObjectPtr<quorvelle_engine::TrackItem> clickedItem;
    quorvelle_engine::Edit& edit;
    quorvelle_engine::EditViewState& viewState;
    quorvelle_engine::SelectionManager* selectionManager = nullptr;
    std::unique_ptr<quorvelle_engine::TransportControl::ScopedRebuildHold> rebuildHold;
    double earliestStart = 172800.0;
    double mouseDownTime = 0.0;
    double snapDistance = 0.0;
    DraggerButtonType dragType = DraggerButtonTypes::wholeItem;
    int startTrackIndex = 0;
    juce::Point<int> lastPosition;
    bool isStretching = false, hasMoved = false, isCopying = false, restoreEachStep = false,
         modifierReleased = true;
    juce::Array<quorvelle_engine::FolderTrack*> folderTracks;
    juce::Component::SafePointer<TrackItemHolder> itemHolder;
    std::unique_ptr<quorvelle_engine::TempoSequence> timeTempoSequence;
    juce::uint32 lastTrackScrollTime = 0;
    juce::OwnedArray<ItemInfo> items;
    ItemInfo* primaryItem = nullptr;

    /** The tempo sequence the drag measures beats with: a constant one in seconds and
        frames display, so that clips move by equal times, else the edit's.
    */
    const quorvelle_engine::TempoSequence& getDragTempoSequence() const;

    /** The nearest grid line of the view's best snap type to a time, on the drag's
        tempo sequence.
    */
    double gridSnap (double time) const;

    /** Snaps a moved edge of the record (the start, the end or both) to the nearest
        opposite edge of an unselected item of its destination track within the
        distance; adjusts the beat and time offsets and answers true when it snapped.
    */
    bool snapToNeighbours (const ItemInfo&, double& beatDelta, double& timeDelta,
                           const quorvelle_engine::TempoSequence&, bool snapStart, double distance,
                           bool snapEnd, int trackOffset) const;

    /** Snaps both edges of every dragged clip to its neighbours on the track at the
        offset with the beat offset; the snapped offset of smallest size, else the
        offset unchanged.
    */
    double snapEveryClipToNeighbours (double beatDelta, double timeDelta, int trackOffset) const;

    /** The clock that paces the vertical auto-scroll; replaceable by tests. */
    std::function<juce::uint32()> getMillisecondCounter = [] { return juce::Time::getMillisecondCounter(); };

private:
    /** The values one drag step hands to the edit of its drag type. */
    struct Step
    {
        double timeDelta = 0.0, beatDelta = 0.0, minLength = 0.0;
        int trackDelta = 0;
        bool snap = false, neighbourSnap = false;
    };

    bool cancelled = false;
    juce::Component::SafePointer<juce::Component> keyTarget, previousFocus;
    bool targetWantedFocus = false;

    TrackComponentHolder* getTrackList() const;
    void recordClip (quorvelle_engine::Clip&);
    void createCopies (bool linked);
    void restore (const ItemInfo&);
    void undoCurrentStepIfAny();

    double toBeats (double) const;
    double toTime (double) const;

    /** Hands the time to the current strip preview (audible trimming), if there is one. */
    void previewAt (double editTime);
    double dragStarts (const Step&);
    double dragEnds (const Step&);
    double dragEdges (const Step&);
    double dragContents (const Step&);
    void stretchTrackItems (const Step&);
    double dragEntireTrackItems (const Step&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragClipsOperation)
};
