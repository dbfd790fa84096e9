#pragma once

#include <quorvelle_engine/utilities/quorvelle_ValueTreeObjectList.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>

namespace quorvelle_engine
{

class Edit;

/** The track objects for the track children of one tree: the edit's EDIT tree, or a
    folder track's tree for its sub-tracks. Holds one reference on each track.
*/
class TrackList  : public ValueTreeObjectList<Track>,
                   private juce::AsyncUpdater
{
public:
    TrackList (Edit&, const juce::ValueTree& parent);
    ~TrackList() override;

    /** Calls the visitor on each track in order and, when recursive, on each track's
        sub-tracks right after it; a false answer stops the whole walk.
    */
    bool visitAllTracks (const std::function<bool (Track&)>&, bool recursive) const;

    /** The recursive walk over a list that may be missing: nothing for null. */
    static bool visitAllTracksRecursive (const TrackList*, const std::function<bool (Track&)>&);

    /** The walk over a list that may be missing, recursive when asked: nothing for null. */
    static bool visitAllTracks (const TrackList*, const std::function<bool (Track&)>&, bool recursive);

    int size() const noexcept                       { return objectArray.size(); }
    Track* getTrack (int index) const noexcept      { return objectArray[index]; }

    /** The EDIT tree's children ordered by kind: non-track children, then the tempo
        track, then the marker tracks, then the other tracks; stable.
    */
    static void sortTracksByKind (juce::ValueTree& editState, juce::UndoManager*);

    bool isSuitableChild (const juce::ValueTree&) const override;
    Track* createNewObject (const juce::ValueTree&) override;
    void destroyObject (Track*) override;
    void objectWasAdded (Track*) override;
    void objectWasRemoved (Track*) override;
    void objectsWereReordered() override;

    Edit& edit;
    bool isPopulating = true;

private:
    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE (TrackList)
};

} // namespace quorvelle_engine
