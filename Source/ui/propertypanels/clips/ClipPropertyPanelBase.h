// The shared base of the clip panel classes: describing, copying, deleting, selecting
// neighbours and showing selected clips, the rows every clip shows with their values and
// writes, and the menus and actions of the common clip buttons.
#pragma once

#include "../../properties/UIPropertySet.h"

namespace quorvelle_engine
{
    class Clip;
    class CollectionClip;
    class TempoSetting;
    class TrackItem;
}

//==============================================================================
/** The base of the panels of objects that sit on a track's lane. */
class TrackItemSelectableClass  : public SelectableClassWithPropertyPanel
{
};

//==============================================================================
/** What every clip panel shares. The concrete clip panels add their own rows and hand
    every property they do not answer or write themselves to getCommonClipProperty and
    setCommonClipProperty.
*/
class ClipSelectableClass  : public TrackItemSelectableClass
{
public:
    //==============================================================================
    /** One object: its own description; any other count: the count and "Clips Selected". */
    juce::String getDescriptionOfSelectedGroup (const quorvelle_engine::SelectableList&) override;

    /** Any clip panel's class may be selected together with this one. */
    bool canClassesBeSelectedTogether (const quorvelle_engine::SelectableClass*) override;

    /** One clip set of the whole clips; the next paste then goes relative to the selection. */
    void addClipboardEntriesFor (CopyParams&) override;

    /** Removes the selected clips; with the edit's automation locked to its clips, the
        plug-in automation under them is cleared to a ramp between its values at the
        ends of each range first.
    */
    void deleteSelected (const quorvelle_engine::SelectableList&, bool partOfCut) override;

    /** Up, down, left, right, top, bottom or all neighbouring items of the selection. */
    void selectOtherObjects (const SelectOtherParams&) override;

    /** Scrolls the edit tab that shows the items so that their time range and tracks show. */
    void keepSelectedObjectOnScreen (const quorvelle_engine::SelectableList&) override;

    //==============================================================================
    /** The rows of any clip: name, start, length, end, offset, colour, mute, comp and
        render buttons, then the button column. No rows when the first object is not a
        track item.
    */
    static UIPropertySet createCommonClipPropertySet (const quorvelle_engine::SelectableList&);

    /** Adds the column of action buttons at the right of a clip panel. */
    static void addCommonClipButtons (UIPropertySet&, const quorvelle_engine::SelectableList&, bool includeCopyWithinMarks);

    /** The value of a common clip row; void for any other property. */
    static juce::var getCommonClipProperty (const GetPropertyParams&);

    /** Writes a common clip row, or runs the action of a common button, for every clip of
        the selection. Nothing without an edit and view state.
    */
    static void setCommonClipProperty (const SetPropertyParams&);

    /** The fade rows of audio clips (lengths and the eight shape buttons) with their
        top-left cell at the column and grid row.
    */
    static void addFadeProperties (quorvelle_engine::Edit&, UIPropertySet&, int column, int gridRow);

    //==============================================================================
    /** The display format of the time rows for the edit: 0 seconds, 1 bars and beats,
        2 to 4 frames at 24, 25 and 30 per second.
    */
    static int getTimeFormatFor (quorvelle_engine::Edit&);

    /** The clips of the selection (collection clips are not clips), each once, in order. */
    static juce::Array<quorvelle_engine::Clip*> getSelectedClips (const quorvelle_engine::SelectableList&);

    /** The distinct collection clips among the objects, in order. */
    static juce::Array<quorvelle_engine::CollectionClip*> getCollectionClips (const quorvelle_engine::SelectableList&);

    /** Takes every clip that still exists out of its track, through the undo manager. */
    static void removeClips (const juce::Array<quorvelle_engine::Clip*>&);

    /** The distinct track items among the objects, in order. */
    static juce::Array<quorvelle_engine::TrackItem*> getDistinctTrackItems (const quorvelle_engine::SelectableList&);

    //==============================================================================
    // The menus and one-shot actions of the common buttons.

    static void showSelectRelatedClipsMenu (quorvelle_engine::EditViewState&, const quorvelle_engine::SelectableList&);
    static void showMoveClipMenu (quorvelle_engine::EditViewState&, const quorvelle_engine::SelectableList&);
    static void showSplitClipsMenu (const quorvelle_engine::SelectableList&, quorvelle_engine::EditViewState&);

    /** The render menu of "Render Clip": merge (wave clips of one kind), render beside
        the sources or in their place, whole or over the marked region.
    */
    static void showRenderMenu (const quorvelle_engine::SelectableList&, quorvelle_engine::EditViewState&);

    /** Puts the parts of the clips between the marks on the clipboard; a bubble says so
        when none overlaps the marked region.
    */
    static void copyMarkedRegion (quorvelle_engine::EditViewState&, const quorvelle_engine::SelectableList&);

    static void showDeleteMenu (const quorvelle_engine::SelectableList&, quorvelle_engine::EditViewState&);
    static void showSetTempoMenu (const quorvelle_engine::SelectableList&, quorvelle_engine::EditViewState&);

    /** Adds one item of the set-tempo menu: the tempo that makes the clip's (or the
        marked region's) length one beat (ids 5 and 105) or count bars long.
    */
    static void addTempoLengthItem (quorvelle_engine::Clip&, quorvelle_engine::EditViewState&,
                                    quorvelle_engine::TempoSetting&, juce::PopupMenu&, int itemId, int count,
                                    bool fromClip, bool enabled);

    /** The seconds per beat that make a length one beat long (ids 5 and 105) or
        (id mod 100) bars of the numerator.
    */
    static double getSecondsPerBeatForItem (double length, int itemId, int numerator);

    /** The selection manager of the view state, or null. */
    static quorvelle_engine::SelectionManager* findSelectionManagerFor (quorvelle_engine::EditViewState&);

    /** The selection manager of the front main window's current tab; else the first
        one of the view state.
    */
    static quorvelle_engine::SelectionManager* getFrontSelectionManager (quorvelle_engine::EditViewState*);
};

/** Removes the clips and, after asking, the source files of the wave clips among them
    (a file another clip or edit still uses is kept).
*/
void deleteClipsAndMaterial (const quorvelle_engine::SelectableList&);
