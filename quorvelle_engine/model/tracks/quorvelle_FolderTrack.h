#pragma once

#include <quorvelle_engine/model/tracks/quorvelle_Track.h>

namespace quorvelle_engine
{

class AudioNode;
struct AudioNodeBuildParams;
class CollectionClip;
class OutputDevice;
class SelectionManager;
class TrackItem;
class VolumeAndPanFilter;

/** A track that groups other tracks (audio, automation and further folder tracks) as its
    sub-tracks. A folder whose plug-ins are only VCA and text plug-ins is a plain folder;
    any other plug-in makes it a submix, which mixes its sub-tracks through its plug-ins.
*/
class FolderTrack  : public Track
{
public:
    FolderTrack (Edit&, const juce::ValueTree&, int projectIDForNewItemIDs);
    ~FolderTrack() override;

    juce::String getSelectableDescription() override;
    juce::String getName() override;
    void checkDefaultName() override;

    bool isFrozen (int freezeType) const override;

    bool isMuted (bool includeParents) const override;
    bool isSolo (bool includeParents) const override;
    bool isSoloIsolate (bool includeParents) const override;
    void setMute (bool) override;
    void setSolo (bool) override;
    void setSoloIsolate (bool) override;

    /** True when the folder's plug-ins include one that is neither a VCA nor a text
        plug-in (read from its FILTER children).
    */
    bool isSubmixFolder() const;

    /** Any plug-in but a freeze point. */
    bool acceptsFilter (AudioFilter&) override;

    /** Whether the folder takes a plug-in: never a freeze point; a text plug-in always; a
        VCA only while the folder has none; any other turns a plain folder into a submix,
        which the user is told.
    */
    bool acceptFilter (AudioFilter&);

    /** The submix node of the folder: its sub-tracks mixed and passed through its
        plug-ins. Null for a plain folder or one with nothing to mix.
    */
    AudioNode* createAudioNode (const AudioNodeBuildParams&);

    /** The level in dB of the folder's first enabled VCA plug-in at an edit time (its
        curve's value when it has points, else its fader; -100 for position 0); 0 dB
        without an enabled VCA. Reads the plug-in list: message thread.
    */
    float getVcaDb (double editTime) const;

    /** 1 plus the number of folder tracks before this one in the edit's depth-first order. */
    int getFolderTrackNumber() const;

    /** True for "Folder " or the kind word and a space, followed by nothing but digits
        from the seventh character on (an empty rest counts).
    */
    static bool isFolderDefaultName (const juce::String& name, const juce::String& kindWord);

    /** True when some audio track beneath the folder, at any depth, names the device as
        its output; a track that feeds another track names none.
    */
    bool outputsToDevice (const OutputDevice&) const;

    /** The first volume-and-pan plug-in of the folder's list, or null. */
    VolumeAndPanFilter* getVolumePlugin() const;

    //==============================================================================
    /** Brings the collection clips up to date: only their spans while nothing beneath
        changed, else rebuilt from the clips of the audio tracks beneath (a collection
        being dragged is kept), selecting again in the manager (may be null) what was
        selected.
    */
    void generateCollectionClips (SelectionManager*);

    // The folder's items are its collection clips.
    int getNumItems() override;
    TrackItem* getItem (int index) override;
    int indexOfItem (const TrackItem*) override;
    int getIndexOfNextItemAt (double time) override;
    bool containsItem (const TrackItem*) override;

    juce::CachedValue<bool> mute, solo, soloIsolate;

    /** Set when what lies beneath changed, so that the collection clips are rebuilt. */
    bool collectionClipsDirty = true;

private:
    juce::String getKindWord() const;

    juce::ReferenceCountedArray<CollectionClip> collectionClips;

    JUCE_DECLARE_NON_COPYABLE (FolderTrack)
};

} // namespace quorvelle_engine
