#pragma once

#include <quorvelle_engine/model/clips/quorvelle_Clip.h>

namespace quorvelle_engine
{

/** A set of clips handled as one item: on a folder track a run of overlapping clips of
    its sub-tracks, on a clip track the clips of one clip group (same "groupId").

    It has no tree and no undo record of its own; its owner rebuilds it from the clips.
    A listed clip may be deleted while the collection still lists it, so the clips are
    reached through getTrackItem(), which tests that each one is still alive.
*/
class CollectionClip  : public TrackItem
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<CollectionClip>;

    /** A collection on a track; for a clip group, the group's id. */
    CollectionClip (Track&, ProjectItemID groupID = {});
    ~CollectionClip() override;

    juce::String getSelectableDescription() override;
    juce::String getName() override;
    Track* getTrack() const override                { return track; }
    double getStartTime() const override            { return start; }
    double getLength() const override               { return end - start; }
    double getEndTime() const override              { return end; }
    double getOffset() const override               { return 0.0; }

    /** Adds the clip unless it is null, already listed or the collection is dragged. */
    void addClip (Clip*);

    /** Takes the first entry of the clip out; true when one was listed. */
    bool removeClip (const Clip*);

    /** The listed clip at the index while it is still alive; null otherwise. */
    Clip* getTrackItem (int index) const;

    int getNumClips() const noexcept                { return clips.size(); }
    bool containsClip (const Clip*) const;

    /** Sets the span to the earliest start and the latest end of the live clips. */
    void updateSpan();

    /** Moves a clip group's collection to another audio track (false for any other
        kind of track).
    */
    bool moveToTrack (Track&);

    double start = 0.0, end = 0.0;
    Track* track;
    const ProjectItemID groupID;
    bool dragging = false;

private:
    juce::ReferenceCountedArray<Clip> clips;

    JUCE_DECLARE_NON_COPYABLE (CollectionClip)
};

} // namespace quorvelle_engine
