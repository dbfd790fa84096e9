// The shared base of the track panel classes: the clipboard, delete, cut and select
// operations of selected tracks, the values their rows read, and the actions their rows
// and buttons perform (renaming, folders, inserting, freezing, comp groups and more).
#pragma once

#include "../properties/UIPropertySet.h"

#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

namespace quorvelle_engine { class EditViewState; class SelectionManager; }

//==============================================================================
/** What every track panel class shares. Stateless; message thread only.

    Every operation that walks a selection first reduces it to its distinct tracks, in
    selection order (getDistinctTracks).
*/
class TrackSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    //==============================================================================
    /** Appends one "TRACKSET" entry holding the state of each copied track, in edit
        order. A track is left out when one of its ancestors is copied too (the
        ancestor's state already holds it). Nothing without an edit or tracks.
    */
    void addClipboardEntriesFor (CopyParams&) override;

    /** Deletes the selected tracks (never a marker or tempo track), asking first when
        an LFO that drives a parameter of a surviving track would go with them, and
        restarts playback that was running.
    */
    void deleteSelected (const quorvelle_engine::SelectableList&, bool partOfCut) override;

    /** True when every object is an audio or a folder track (true for none). */
    bool canCutSelected (const quorvelle_engine::SelectableList&) override;

    /** Moves the selection among the edit's tracks: up, down, to the parent, into a
        folder, to the top, to the bottom, or adds every audio and folder track.
    */
    void selectOtherObjects (const SelectOtherParams&) override;

    /** The value a track row shows; a void var for a property it does not know. */
    juce::var getProperty (const GetPropertyParams&) override;

    /** Performs the write or the action of a track row on every selected track. */
    void setProperty (const SetPropertyParams&) override;

    //==============================================================================
    /** The tracks of the selection, each once, in selection order. */
    static juce::Array<quorvelle_engine::Track*> getDistinctTracks (const quorvelle_engine::SelectableList&);

    /** The selected audio tracks, each followed by the audio tracks inside it at any
        depth, each once.
    */
    static juce::Array<quorvelle_engine::AudioTrack*> getSelectedAudioTracks (const quorvelle_engine::SelectableList&);

    /** True when more than half of the selected audio tracks that can be frozen (those
        not feeding another audio track) are frozen in either way.
    */
    static bool areMostSelectedTracksFrozen (const quorvelle_engine::SelectableList&);

    /** The image shared by every selected track that has one, or "" when none or
        several differ; anyImage tells whether any track has one.
    */
    static juce::String getCommonTrackImage (const quorvelle_engine::SelectableList&, bool& anyImage);

    /** Adds the items 3 "Show track comps" and 4 "Edit track comps", ticked as the
        view's flags are.
    */
    static juce::PopupMenu buildTrackCompMenu (juce::PopupMenu, quorvelle_engine::EditViewState&);

    /** 3 toggles whether comps show; 4 toggles whether they are editable, showing them
        too when that made them editable. Anything else does nothing.
    */
    static void applyTrackCompMenuResult (quorvelle_engine::EditViewState&, int result);

    /** The first selection manager following this view state, or null. */
    static quorvelle_engine::SelectionManager* findSelectionManagerFor (const quorvelle_engine::EditViewState*);

protected:
    /** The freeze button: unfreezes mostly frozen tracks, else asks how to freeze them
        and freezes them with the edit's playback suspended.
    */
    static void freezeOrUnfreeze (const quorvelle_engine::SelectableList&, quorvelle_engine::Edit&);

    /** The comp group menu of the "Comp Group" row ("$browse" opens it). */
    static void showCompGroupMenu (const SetPropertyParams&);
};
