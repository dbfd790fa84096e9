// The drop logic that the track list (below its tracks) and every clip lane share:
// previews of what a drag of files would place, the drop time bubble, and the drop.
#pragma once

#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>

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

    //==============================================================================
    /** Draws the outlines of what would be placed. */
    void paintDropPreview (juce::Graphics&, juce::Rectangle<int> area);

    /** The time of a drag position: snapped to the view's grid when snapping is on. */
    double getDropTime (int x);

    /** One thing being dropped. */
    struct DropPreviewItem
    {
        quorvelle_engine::AudioFile file;
        quorvelle_engine::AudioFileInfo info;
        int type = 0;           // 0 unknown, 1 audio file, 2 MIDI file, 3 edit
        double length = 0.0;
        int x = -1;
        bool shownOnThisTarget = true;

        double getLengthAt (double startTime, quorvelle_engine::Edit&) const;
    };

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

    JUCE_DECLARE_NON_COPYABLE (TrackDragTarget)
};
