#pragma once

#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>

namespace quorvelle_engine
{

class Clip;

/** The base of the tracks that hold clips (audio and marker tracks).

    The CLIP children of the track's tree are kept in order of start time: the tree is
    sorted when the track is made and re-sorted, on the next message-loop turn, whenever
    a clip is added, removed or moved.
*/
class ClipTrack  : public Track
{
public:
    ClipTrack (Edit&, const juce::ValueTree&, int type, int projectIDForNewItemIDs,
               double defaultHeight, double maximumHeight);
    ~ClipTrack() override;

    /** Follows the CLIP children of the track's tree and keeps the tree in start order.

        Clip objects are made by the clip factory (createClipForState); the CLIP trees
        stay in the track's tree whether or not an object is made for them.
    */
    class ClipList  : public juce::ValueTree::Listener,
                      private juce::AsyncUpdater
    {
    public:
        ClipList (ClipTrack&);
        ~ClipList() override;

        /** The clip objects, in the order of their CLIP children. */
        const juce::Array<Clip*>& getClips() const noexcept     { return clips; }

        /** Called by the load callback once the edit has finished loading. */
        void editFinishedLoading();

        ClipTrack& track;

    private:
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
        void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
        void handleAsyncUpdate() override;

        void clipsChanged();

        juce::Array<Clip*> clips;
        std::unique_ptr<Edit::LoadFinishedCallback<ClipList>> loadFinishedCallback;

        friend class ClipTrack;
        JUCE_DECLARE_NON_COPYABLE (ClipList)
    };

    const juce::Array<Clip*>& getClips() const noexcept     { return clipList->getClips(); }

    /** The number of CLIP children of the track's tree. */
    int getNumClipStates() const;

    /** The latest end ("start" + "length") of the track's CLIP children, at least 0. */
    double getLatestClipEnd() const;

    /** Sorts the children of the track's tree: unlisted types, automation lanes, clips
        (by start), plug-ins, output devices, LFOs; stable, through the undo manager.
    */
    void sortTrackState();

    bool trackItemsDirty = false;

protected:
    /** Makes the clip object for a CLIP tree; the clip factory fills this in. */
    virtual Clip* createClipForState (const juce::ValueTree&)   { return nullptr; }

private:
    std::unique_ptr<ClipList> clipList;

    JUCE_DECLARE_NON_COPYABLE (ClipTrack)
};

} // namespace quorvelle_engine
