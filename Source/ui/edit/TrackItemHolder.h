// The clip lane of a track row: where the track's items sit along the visible time
// range, where files and new clips are dropped, where a recording grows and where the
// big input meter covers the lane.
#pragma once

#include "TimeBar.h"
#include "TrackDragTarget.h"

#include <quorvelle_engine/audio_files/quorvelle_RecordingThumbnailManager.h>
#include <quorvelle_engine/model/clips/quorvelle_TrackItem.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>

class TrackComponentHolder;
class AutomationCurveEditor;
class TempoCurveEditor;
class HorizontalLevelMeterComp;
class BigHorizontalLevelMeterHolder;
namespace quorvelle_engine { class EditViewState; class SelectionManager; class InputDeviceInstance; class CurveEditor; }

//==============================================================================
/** The stand-in item behind the strip of a recording in progress: it covers the
    time from where the recording started to the play position.
*/
class DummyRecordingTrackItem  : public quorvelle_engine::TrackItem
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DummyRecordingTrackItem>;

    DummyRecordingTrackItem (quorvelle_engine::Edit&, quorvelle_engine::Track&);
    ~DummyRecordingTrackItem() override;

    /** The item type number of the stand-in item, after the last named kind. */
    static constexpr int itemTypeNumber = 10;

    juce::String getSelectableDescription() override    { return {}; }
    juce::String getName() override                      { return "Recording"; }
    quorvelle_engine::Track* getTrack() const override   { return &track; }
    double getStartTime() const override                 { return startTime; }
    double getLength() const override                    { return endTime - startTime; }
    double getEndTime() const override                   { return endTime; }
    double getOffset() const override                    { return 0.0; }

    /** Sets start and end from the transport: from the recording's start (or the play
        range's start while it is unknown) to the play position, inside the loop or
        the punch range, and clipped to the visible range.
    */
    void updateRecordingRange (quorvelle_engine::EditViewState&);

    quorvelle_engine::Track& track;
    double startTime = 0.0, endTime = 0.0;
    double recordStartTime = -1.0;
};

//==============================================================================
class TrackItemHolder  : public TimeWindow,
                         public juce::TooltipClient,
                         public juce::DragAndDropTarget,
                         public juce::FileDragAndDropTarget,
                         public juce::ChangeListener,
                         public juce::Timer
{
public:
    TrackItemHolder (quorvelle_engine::EditViewState&, quorvelle_engine::Track&, quorvelle_engine::SelectionManager&);
    ~TrackItemHolder() override;

    //==============================================================================
    /** The visible time range of the lane (the view's, copied in by the row). */
    void setTimeRange (double start, double end);
    double getStartTime() const noexcept        { return startTime; }
    double getEndTime() const noexcept          { return endTime; }

    /** Lays out the item components: in rows of 16 pixels or more, every item in view
        gets its component from the track item component manager (added as a child,
        marked placed, refreshed with full, else placed again); components of items
        out of view are taken out (shrunk to nothing while selected or pressed). Rows
        lower than 16 pixels only count the items, which the lane paints itself.
        The curve editor shows only on rows of at least minCurveEditorRowHeight
        pixels, of a track that is not frozen, with no big input meter over the lane.
    */
    void updateClipPositions (bool full);

    /** Repaints the lane when it paints items itself (on low rows). */
    void repaintDrawnItems();

    static constexpr int minCurveEditorRowHeight = 13;

    /** Where an item sits in the lane, in lane pixels. */
    juce::Rectangle<float> updateItemBounds (const quorvelle_engine::TrackItem&) const;

    /** Shows the recording strip while this track records, removes it otherwise. */
    void updateRecordingStrip();

    //==============================================================================
    /** The process-wide switch of the big input meters ("Show big input level meters").
        Lanes follow it at their next layout.
    */
    static bool isBigInputMeterShown();
    static void setBigInputMeterShown (bool);

    //==============================================================================
    quorvelle_engine::Track& getTrack() const noexcept          { return track; }
    quorvelle_engine::EditViewState& getViewState() const noexcept  { return viewState; }
    int getNumItemsInView() const noexcept                      { return numItemsInView; }
    int getNumItemsDrawnByLane() const noexcept                 { return numItemsDrawnByLane; }

    class RecordingStripComponent;
    class BigTrackMeterComp;

    RecordingStripComponent* getRecordingStrip() const noexcept { return recordingStrip.get(); }
    BigTrackMeterComp* getBigMeterCover() const noexcept        { return bigMeterCover.get(); }
    TrackDragTarget& getDragTarget() noexcept                   { return *dragTarget; }

    /** The automation curve over the lane of an audio, folder or automation track (null
        for other tracks).
    */
    AutomationCurveEditor* getCurveEditor() const noexcept;

    /** The tempo curve editor of the tempo track's lane, or null. */
    TempoCurveEditor* getTempoCurveEditor() const noexcept;

    /** Lets the curve editor show the parameter the track shows now. */
    void updateAutomationCurve();

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray&, int x, int y) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    bool shouldDrawDragImageWhenOver() override;

    juce::String getTooltip() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Handles the file drops that are waiting (public so that tests need not wait). */
    void timerCallback() override;

    /** Drops that wait for the timer. */
    struct PendingDrop
    {
        juce::StringArray files;
        double time = 0.0;
    };

    const juce::OwnedArray<PendingDrop>& getPendingDrops() const noexcept   { return pendingFileDrops; }

private:
    /** Calls visit with each ungrouped item that starts left of x = right and its bounds,
        in time order. */
    void forEachItemStartingBefore (int right, const std::function<void (quorvelle_engine::TrackItem*, juce::Rectangle<float>)>& visit);

    struct DragTargetPimpl;

    quorvelle_engine::Track& track;
    quorvelle_engine::SelectionManager& selectionManager;
    std::unique_ptr<TrackDragTarget> dragTarget;

    bool cursorDragMode = false, marqueeMode = false;

    std::unique_ptr<RecordingStripComponent> recordingStrip;
    DummyRecordingTrackItem::Ptr recordingItem;
    int numItemsInView = 0, numItemsDrawnByLane = 0;
    juce::OwnedArray<PendingDrop> pendingFileDrops;
    std::unique_ptr<BigTrackMeterComp> bigMeterCover;
    std::unique_ptr<quorvelle_engine::CurveEditor> curveEditor;

    TrackComponentHolder* findTrackList() const;
    double getVisibleLength() const noexcept    { return visibleLength; }
    void updateBigMeter();
    void dragView (const juce::MouseEvent&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackItemHolder)
};

//==============================================================================
/** The band of a recording in progress: from where it started to the play position,
    labelled "Recording...", with the waveform of what has been written so far.
*/
class TrackItemHolder::RecordingStripComponent  : public juce::Component,
                                                  public juce::Timer
{
public:
    RecordingStripComponent (TrackItemHolder&, DummyRecordingTrackItem&);
    ~RecordingStripComponent() override;

    /** Follows the transport: range, place in the lane, waveform. */
    void timerCallback() override;
    void paint (juce::Graphics&) override;

    DummyRecordingTrackItem& getItem() const noexcept   { return *item; }

    TrackItemHolder& lane;
    quorvelle_engine::RecordingThumbnailManager::Thumbnail::Ptr thumbnail;

private:
    DummyRecordingTrackItem::Ptr item;
    double leftTime = 0.0, rightTime = 0.0;

    JUCE_DECLARE_NON_COPYABLE (RecordingStripComponent)
};

//==============================================================================
/** The cover of a lane that shows the level of the input that feeds its track. */
class TrackItemHolder::BigTrackMeterComp  : public juce::Component
{
public:
    BigTrackMeterComp();
    ~BigTrackMeterComp() override;

    /** Watches this input (null: no meter). */
    void setInput (quorvelle_engine::InputDeviceInstance*);

    HorizontalLevelMeterComp* getMeter() const noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::unique_ptr<BigHorizontalLevelMeterHolder> holder;   // owns the meter
};
