// The shared base of the track panel classes: the clipboard, delete, cut and select
// operations of selected tracks, the values their rows read, and the actions their rows
// and buttons perform (renaming, folders, inserting, freezing, comp groups and more).
#pragma once

#include "../properties/UIPropertySet.h"

#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

namespace quorvelle_engine { class EditViewState; class SelectionManager; class TrackCompManager; class AutomationTrack; class Track; }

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

    /** Scrolls the track list of the edit tab showing the tracks' edit so that the
        selected tracks show; the visible time range stays.
    */
    void keepSelectedObjectOnScreen (const quorvelle_engine::SelectableList&) override;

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

    /** True when one of the selected tracks is frozen in the given way. */
    static bool isAnySelectedTrackFrozen (const quorvelle_engine::SelectableList&, int freezeType);

    /** True when every selected audio track sits inside a folder (true for none). */
    static bool areAllSelectedAudioTracksInFolders (const quorvelle_engine::SelectableList&);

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

    /** The text the comp group name box starts with: "Comp Group" and the next number
        when adding, else the name of the group.
    */
    static juce::String getProposedCompGroupName (const quorvelle_engine::TrackCompManager&, bool adding, int group);

    /** What the name box's OK does: adds a group of that name and puts the tracks into
        it, or renames the group (nothing for no group); nothing for an empty name.
    */
    static void nameCompGroup (const juce::Array<quorvelle_engine::AudioTrack*>&, bool adding, int group,
                               const juce::String& name);

    /** The first selection manager following this view state, or null. */
    static quorvelle_engine::SelectionManager* findSelectionManagerFor (const quorvelle_engine::EditViewState*);

    /** Adds the rows that the folder, automation and audio track panels share. */
    static void addDefaultProperties (UIPropertySet&, const quorvelle_engine::SelectableList&);

    /** Adds the one "Freeze Track" button that a frozen selection shows, at (0, 0). */
    static void addFreezeOnlyProperty (UIPropertySet&, int gridWidth);

    /** True when every object has the run-time type of the first (true for none). */
    static bool areAllOfSameClass (const quorvelle_engine::SelectableList&);

protected:
    /** The freeze button: unfreezes mostly frozen tracks, else asks how to freeze them
        and freezes them with the edit's playback suspended.
    */
    static void freezeOrUnfreeze (const quorvelle_engine::SelectableList&, quorvelle_engine::Edit&);

    /** The comp group menu of the "Comp Group" row ("$browse" opens it). */
    static void showCompGroupMenu (const SetPropertyParams&);

public:
    /** "Render Track": asks whether the render goes to a new track or replaces the
        tracks, then renders the selected tracks (with the unmuted sub-tracks of
        selected folders) through the Render dialog and puts the result into the edit.
    */
    static void renderSelectedTracks (const quorvelle_engine::SelectableList&, quorvelle_engine::EditViewState&);

    /** Renders the tracks of a comp group over the comp's time range (16-bit, at the
        device's rate, without plug-ins, with their tails) through the Render dialog and
        puts the result into the edit, replacing the tracks or on a new track. The marked
        region shows the comp's range while the dialog is up. Fails with a message for a
        group without tracks.
    */
    static juce::Result renderCompGroup (quorvelle_engine::EditViewState&, int group, bool replace);
};

//==============================================================================
/** A component that takes a dropped PNG, JPEG or GIF file, highlighting itself while
    one hovers over it.
*/
class TrackImageFileDragAndDropTarget  : public juce::Component,
                                         public juce::FileDragAndDropTarget
{
public:
    /** Gives the image reference to the tracks. */
    virtual void applyImage (const juce::String& imageIdOrData) = 0;

    bool isInterestedInFileDrag (const juce::StringArray&) override;
    void fileDragEnter (const juce::StringArray&, int, int) override;
    void fileDragExit (const juce::StringArray&) override;

    /** Adds the first file to the image library and applies the image it gives. */
    void filesDropped (const juce::StringArray&, int, int) override;

    bool isDragOver = false;
};

/** The image row of the track panels: shows the image the selected tracks share (or
    says "None" or "Multiple Images"), opens the image chooser for them when clicked and
    takes image files dropped on it.
*/
class TrackImagePropertyComp  : public LabeledPropertyComp
{
public:
    explicit TrackImagePropertyComp (const quorvelle_engine::SelectableList&);
    ~TrackImagePropertyComp() override;

    class ImageComp  : public TrackImageFileDragAndDropTarget,
                       public Refreshable
    {
    public:
        ImageComp();

        void applyImage (const juce::String&) override;
        void refresh() override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;

        /** The tracks of the parent row's selection (none without such a parent). */
        juce::Array<quorvelle_engine::Track*> getTracks() const;

        juce::String currentImageID, noImageText;
        juce::ImageComponent imageComponent;
    };

    ImageComp& getImageComp() const noexcept    { return *static_cast<ImageComp*> (content); }
};

//==============================================================================
/** The output row of the track panels: where the selected audio tracks send their
    output, and a menu that routes all of them at once to a device or into a track.
*/
class TrackOutputComp  : public LabeledPropertyComp
{
public:
    explicit TrackOutputComp (const quorvelle_engine::SelectableList&);

    /** Shows the name and icon of the shared destination, or the bracketed "Multiple
        outputs" or "No outputs".
    */
    void refresh() override;
    void resized() override;

    class OutputNameComp  : public juce::Component
    {
    public:
        OutputNameComp();

        /** Builds the menu of destinations, shows it below the name and routes the
            tracks to the chosen one.
        */
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        /** Builds the destination menu for the tracks (also used by tests to look at it). */
        static juce::PopupMenu createMenu (const juce::Array<quorvelle_engine::AudioTrack*>&,
                                           juce::StringArray& deviceNames);

        /** Routes the tracks as menu item r says. */
        static void applyMenuResult (const juce::Array<quorvelle_engine::AudioTrack*>&,
                                     const juce::StringArray& deviceNames, int r);

        const juce::Path* icon = nullptr;
    };

    OutputNameComp* nameComp = nullptr;
    juce::StringArray destinationNames, destinationDisplayNames;
    juce::BigInteger audioDeviceDestinations, midiDeviceDestinations;
};

//==============================================================================
/** The panel of folder tracks: the shared rows, taking tracks out of folders and
    opening or closing the folder. Selectable with audio and automation tracks.
*/
class FolderTrackSelectableClass  : public TrackSelectableClass
{
public:
    bool canClassesBeSelectedTogether (const quorvelle_engine::SelectableClass*) override;
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
};

/** The panel of marker tracks: one marker track or one per kind, track height and new
    markers.
*/
class MarkerTrackSelectableClass  : public TrackSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;
};

/** The panel of automation tracks: the parameter they show, tags, colour and delete;
    the shared rows when other kinds of track are selected too.
*/
class AutomationTrackSelectableClass  : public TrackSelectableClass
{
public:
    bool canClassesBeSelectedTogether (const quorvelle_engine::SelectableClass*) override;
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;

    /** "Select Automated Parameter" opens the parameter menu of the first selected
        automation track for the parameters of its owner track; other rows are the
        shared track rows.
    */
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The track whose parameters the menu offers: the automation track's parent when
        that is an audio or folder track, else the nearest audio or folder track above it
        in the edit's list of all tracks; failing that the parent (or null).
    */
    static quorvelle_engine::Track* findOwnerTrack (quorvelle_engine::AutomationTrack&);
};

/** The panel of the tempo track: inserting tempo, time-signature and key changes at
    the cursor, and the track height.
*/
class TempoTrackSelectableClass  : public TrackSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;

    /** The commands the three insert buttons invoke. */
    static constexpr juce::CommandID insertTempoChangeCommand = (juce::CommandID) 0xe2ffdbb5,
                                     insertTimeSigCommand     = (juce::CommandID) 0xaad2f065,
                                     insertKeyChangeCommand   = (juce::CommandID) 0x5864241a;
};
