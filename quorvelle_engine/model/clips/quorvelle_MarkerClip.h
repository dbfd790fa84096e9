#pragma once

#include <quorvelle_engine/model/clips/quorvelle_Clip.h>

namespace quorvelle_engine
{

/** A marker of the edit: a named, numbered, coloured range on a marker track. It plays
    nothing. Sync 0 follows bars and beats, sync 1 absolute time.
*/
class MarkerClip  : public Clip
{
public:
    MarkerClip (const juce::ValueTree&, ProjectItemID, ClipTrack&);
    ~MarkerClip() override;

    juce::String getSelectableDescription() override;
    void initialise() override;

    bool isMidi() const override                        { return false; }
    bool canGoOnTrack (ClipTrack&) override;
    bool canRelinkMissingFile() override                { return false; }
    bool isMuted() const override                       { return false; }

    /** Changes the sync; when the markers of the two kinds live on separate marker
        tracks (any marker mode but 0), the clip moves to the track of its new kind.
    */
    void setSyncType (SyncType, int markerMode);

    /** The stored colour, except that the default colour shows the sync: orange for
        bars and beats, pure red for absolute time.
    */
    juce::Colour getColour() const override;
    juce::Colour getDefaultColour() const override;

    void setTrack (ClipTrack*) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    int getMarkerID() const                             { return markerId.get(); }

    /** Renumbers the marker; a default name ("Marker" and the old number) follows. */
    void setMarkerID (int);

    /** The smallest number, not below the start, that no marker clip of the edit uses. */
    static int getNextUniqueID (Edit&, int start);

    /** The marker clips of every marker track of the edit. */
    static juce::Array<MarkerClip*> getMarkers (Edit&);

    /** Numbers the markers that have no number (those of a file that saved none), in
        the order of getMarkers: each takes the smallest number from 1 up that no other
        marker has, neither one of the file's nor one given before it. A default name
        ("New Marker") then takes the number. Called once the edit has loaded its tracks,
        in one pass over the markers.
    */
    static void numberUnnumberedMarkers (Edit&);

private:
    /** Gives the default name "New Marker" the number: "Marker" and the number. */
    void nameNewMarker();

    CachedProperty<int> markerId { cachedProperties };

    JUCE_DECLARE_NON_COPYABLE (MarkerClip)
};

} // namespace quorvelle_engine
