// The drop logic that the track list (below its tracks) and every clip lane share:
// previews of what a drag of files, new clips or a clip preset would place, the drop time
// bubble, and the drop.
#pragma once

#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorvelle_engine { class Edit; class EditViewState; class SelectionManager; class Track; }

class TrackDragTarget  : public juce::DragAndDropTarget
{
public:
    TrackDragTarget (quorvelle_engine::EditViewState&, quorvelle_engine::Edit&, quorvelle_engine::SelectionManager&);
    ~TrackDragTarget() override;

    //==============================================================================
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    virtual double xToTime (int x) = 0;
    virtual int timeToX (double t) = 0;

    /** The component that shows the target. */
    virtual juce::Component* getComponent() = 0;

    /** The track dropped on; none for the track list, whose drops make a new track. */
    virtual quorvelle_engine::Track* getTrack()                    { return nullptr; }

    virtual bool isValidDropPosition (juce::Point<int>)            { return true; }

    /** The clip type a plain new clip dropped here gets: 0 lets the user pick. */
    virtual int getNewClipType()                                    { return 0; }

    //==============================================================================
    /** Draws the outlines of what would be placed. */
    void paintDropPreview (juce::Graphics&, juce::Rectangle<int> area);

    /** The time of a drag position: snapped to the view's grid when snapping is on. */
    double getDropTime (int x);

    /** Where a new clip of the type dropped at the time goes: from the time (snapped when
        snapping is on, which ctrl inverts) for the length a new clip gets there (the
        marked region's when "fitClipsToRegion" is on).
    */
    static juce::Range<double> getNewClipTimeRange (quorvelle_engine::EditViewState&, int clipType, double time);

    /** One thing being dropped. */
    struct DropPreviewItem
    {
        quorvelle_engine::AudioFile file;
        quorvelle_engine::AudioFileInfo info;
        quorvelle_engine::ProjectItemID sourceItemId;      // the edit a new edit clip plays
        juce::ValueTree clipState;                         // the clip a dropped clip preset carries

        /** 0 plain new clip or unknown, 1 audio file, 2 MIDI file, 3 edit; for a clip
            preset the number of its clip's type (4 step clip, 5 marker, ... 9 video).
        */
        int type = 0;
        double length = 0.0;
        int x = -1;
        bool shownOnThisTarget = true;

        double getLengthAt (double startTime, quorvelle_engine::Edit&) const;
    };

    /** The choices of the menu that several files dropped with shift held bring up. */
    enum MultipleFilesChoice
    {
        onSeparateExistingTracks = 1,
        endToEndOnThisTrack,
        atSamePositionOnThisTrack,
        onNewTracks,
        inNewFolder,
        inNewSubmix
    };

    /** "Add files on separate, existing tracks" ... "Add files in a new submix". */
    static juce::PopupMenu createMultipleFilesMenu();

    /** Places files dropped at the time on the track as the menu's choice says (0, the
        dismissed menu, places nothing): on the track and the existing ones below it, end
        to end on it, all at the time on it, or on it and new tracks after it, in a new
        folder or submix in its place that holds it first. The new tracks and the files
        are one undo step. sepFlag and noAlt are those of the drop (command and alt held).
    */
    static void placeFilesAsChosen (int choice, quorvelle_engine::Track&, const juce::StringArray& files, double time,
                                    bool sepFlag, bool noAlt);

    /** Moves the view's insert point to the time on the track (unless an operation holds
        it) and imports the files there, mode 1 one file a track, 0 end to end; with
        sepFlag the paste asks how to lay several files out.
    */
    static void placeFiles (quorvelle_engine::Track&, const juce::StringArray& files, double time, bool sepFlag,
                            int mode, bool noAlt);

    const juce::OwnedArray<DropPreviewItem>& getDropPreviewItems() const noexcept    { return dropPreviewItems; }
    bool canDropNow() const noexcept            { return canDrop; }

protected:
    quorvelle_engine::EditViewState& viewState;
    quorvelle_engine::Edit& edit;
    quorvelle_engine::SelectionManager& selectionManager;
    juce::OwnedArray<DropPreviewItem> dropPreviewItems;
    bool canDrop = false;

private:
    void cleanUp();
    void dropNewClips (const SourceDetails&, quorvelle_engine::Track&);
    void dropClipPreset (const SourceDetails&, quorvelle_engine::Track&);

    JUCE_DECLARE_NON_COPYABLE (TrackDragTarget)
};
