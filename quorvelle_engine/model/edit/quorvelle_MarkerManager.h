// The edit's view of all its markers: lists, look-ups, unique numbers, new markers and
// the numbered-marker keys.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class Edit;
class EditViewState;
class MarkerClip;
class SelectionManager;

/** Answers questions about the marker clips on an edit's marker tracks and sends its
    change message (asynchronously) whenever anything on a marker track changes.
*/
class MarkerManager  : public juce::ChangeBroadcaster,
                       private juce::ValueTree::Listener
{
public:
    explicit MarkerManager (Edit&);
    ~MarkerManager() override;

    /** Every marker, sorted by start; equal starts in the order timecode, bars-and-beats,
        plain marker track.
    */
    juce::ReferenceCountedArray<MarkerClip> getMarkers() const;

    /** The first marker with the number, or null. */
    MarkerClip* getMarkerByID (int number) const;

    /** The marker starting after time + 1 ms, nearest to it; null when there is none. */
    MarkerClip* getNextMarker (double time) const;

    /** The marker starting before time - 1 ms, nearest to it; null when there is none. */
    MarkerClip* getPrevMarker (double time) const;

    /** The smallest number at or above n that no marker uses. */
    int getNextUniqueID (int n) const;

    /** Settles a clash of the marker's number with other markers: with moveOthers the
        others are renumbered, else the marker itself.
    */
    void checkForDuplicates (MarkerClip&, bool moveOthers);

    /** A new marker of the type (0 bars and beats, 1 absolute) on its marker track at the
        time, numbered when number is 0 or more and given the length when it is above 0.
    */
    MarkerClip* createMarker (EditViewState&, int number, int markerType, SelectionManager*,
                              double time, double length);

    /** The type of a new marker, from the user setting "newMarker". */
    int getDefaultMarkerType() const;

    /** A numbered-marker key of the edit window: jumps to marker n, creates it, plays it
        (playFlag) or creates an unnumbered marker as long as the selected clip (lengthFlag).
    */
    void handleMarkerKey (int number, bool playFlag, bool lengthFlag, EditViewState&);

    Edit& edit;

private:
    void changedIfOnMarkerTrack (const juce::ValueTree&);

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override   {}
    void valueTreeParentChanged (juce::ValueTree&) override;
    void valueTreeRedirected (juce::ValueTree&) override                    {}

    juce::ValueTree state;

    JUCE_DECLARE_NON_COPYABLE (MarkerManager)
};

/** Switches the view's "markerMode" (0 one marker track, 1 one track per sync kind, 2 no
    marker track shown) and moves the marker clips onto the tracks the new mode shows. A
    marker track that is the only selected object is replaced by the one the mode shows.
*/
void setMarkerMode (EditViewState&, int mode);

} // namespace quorvelle_engine
