// The track list of the edit window: one row per shown track in track order, each
// with the 2-pixel resizer under it, the fixed rows at the top, the column positions
// every row shares, the lasso, the cursor and zoom drags, the context menu of the
// empty area and file drops below the tracks.
#pragma once

#include "TrackDragTarget.h"
#include "../PreviewManager.h"

#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/model/clips/quorvelle_TrackItem.h>

class TrackComponent;
class EditTab;
namespace quorvelle_engine { class Edit; class EditViewState; class SelectionManager; }

class TrackComponentHolder  : public juce::Component,
                              public juce::TooltipClient,
                              public TrackDragTarget,
                              public juce::FileDragAndDropTarget,
                              public TimelineOfStrips
{
public:
    TrackComponentHolder (quorvelle_engine::Edit&, quorvelle_engine::EditViewState&, quorvelle_engine::SelectionManager&);
    ~TrackComponentHolder() override;

    /** The edit window whose width sets the header column (the list's parent when
        none is set).
    */
    void setEditWindow (juce::Component*);
    juce::Component* getEditWindow() const;

    //==============================================================================
    /** Brings the rows in line with the edit's tracks: removes the rows of tracks that
        are gone or hidden, makes rows for newly shown tracks and puts every row in
        track order.
    */
    void updateTracks();

    /** Repositions the clips of one row, or of every row for null. */
    void clipPositionsChanged (quorvelle_engine::Track*);

    /** Repaints the timeline column and repositions every row's clips. */
    void repaintAndUpdateClipPositions();

    /** Mute, solo or solo-isolate changed somewhere in the edit. */
    void refreshMuteSoloStates();

    /** Inputs or their arm states changed. */
    void refreshInputs();

    /** A recording started or stopped: every lane shows or drops its strip. */
    void updateRecordingStrips();

    /** Slides the plug-in column to the view's "filtersVisible" over 333 ms. */
    void filtersChanged();

    /** The last fixed track among the first five tracks, or null. */
    quorvelle_engine::Track* getLastFixedTrack() const;

    /** The scrolling part of the list, below the time bar and the fixed rows. */
    juce::Rectangle<int> getTrackAreaBounds() const;

    //==============================================================================
    int getClipLeft() const noexcept                { return clipLeft; }
    int getClipRight() const noexcept               { return clipRight; }
    int getPluginColumnWidth() const noexcept       { return pluginColumnWidth; }
    float getPluginColumnShown() const noexcept     { return pluginColumnShown; }
    float getPluginColumnProportion() const noexcept { return pluginColumnProportion; }
    void setPluginColumnProportion (float p)        { pluginColumnProportion = p; resized(); }

    int getNumRows() const noexcept                 { return rows.size(); }
    TrackComponent* getRow (int index) const noexcept   { return rows[index]; }
    TrackComponent* getRowFor (const quorvelle_engine::Track*) const;

    /** The first row, in list order, whose bounds contain p (list coordinates), or null. */
    TrackComponent* getRowAt (juce::Point<int> p) const;
    juce::Component* getResizer (int index) const noexcept;

    /** The height of the time bar above the rows (0 when the time bar is elsewhere). */
    int timeBarHeight = 0;

    //==============================================================================
    /** Starts or extends the lasso (e in the list's coordinates). */
    void updateMarquee (const juce::MouseEvent&);

    /** Finishes the lasso and applies it. */
    void endMarquee();

    class MarquisComponent;
    class TrackResizerComp;

    MarquisComponent* getMarquee() const noexcept   { return marquee.get(); }

    /** The edit and the view state the list shows. */
    quorvelle_engine::Edit& getEdit() const noexcept                    { return edit; }
    quorvelle_engine::EditViewState& getViewState() const noexcept      { return viewState; }

    /** An auditioned strip's play position is drawn over the list's clip area. */
    quorvelle_engine::EditViewState& getTimelineViewState() const override   { return viewState; }
    juce::Range<int> getTimelineClipArea() const override                     { return { clipLeft, clipRight }; }

    /** The y of a fractional track index (the integer part names the track). */
    double getYForTrackIndex (double index);

    //==============================================================================
    double xToTime (int x) override;
    int timeToX (double t) override;
    juce::Component* getComponent() override        { return this; }
    bool isValidDropPosition (juce::Point<int>) override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;

    /** The mouse cursor for a mouse at x (list coordinates) with these keys held. */
    juce::MouseCursor getMouseCursorFor (int x, juce::ModifierKeys) const;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    juce::String getTooltip() override;

    bool isInterestedInFileDrag (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray&, int x, int y) override;

    /** Builds the context menu of the empty area. */
    juce::PopupMenu createContextMenu();

    /** Runs the command of a context menu item. */
    void handleMenuResult (int);

    /** The extensions of files the list accepts from the desktop. */
    static const char* const droppableExtensions;

private:
    quorvelle_engine::Edit& edit;
    quorvelle_engine::EditViewState& viewState;
    quorvelle_engine::SelectionManager& selectionManager;
    juce::Component::SafePointer<juce::Component> editWindow;

    int clipLeft = 100, clipRight = 0, pluginColumnWidth = 0;
    float pluginColumnProportion = 0.6f, pluginColumnShown = 0.0f;
    bool cursorDragActive = false, mouseDownInTrackArea = false;
    juce::OwnedArray<TrackComponent> rows;
    juce::OwnedArray<TrackResizerComp> resizers;
    juce::Array<quorvelle_engine::TrackItem*> marqueeStartSelection;
    std::unique_ptr<MarquisComponent> marquee;
    juce::Component::SafePointer<EditTab> hoverZonesTab;   // where the plug-in column's hover zone is registered

    // A press on the list follows the time bar's gesture rules in the timeline column.
    struct CursorGesture;
    std::unique_ptr<CursorGesture> gesture;
    bool popupPress = false;

    int getTimelineWidth() const noexcept   { return juce::jmax (1, clipRight - clipLeft); }
    void registerPluginColumnHoverZone();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackComponentHolder)
};

//==============================================================================
/** The lasso rectangle: items, a zoom box or a time range. */
class TrackComponentHolder::MarquisComponent  : public juce::Component
{
public:
    explicit MarquisComponent (TrackComponentHolder&);
    void paint (juce::Graphics&) override;

    TrackComponentHolder& owner;
    double startTime = 0, endTime = 0, startTrack = 0, endTrack = 0;
    int mode = 0;
};

/** The strip under a row that resizes its track. */
class TrackComponentHolder::TrackResizerComp  : public juce::Component,
                                                public juce::TooltipClient
{
public:
    TrackResizerComp (quorvelle_engine::Track&, quorvelle_engine::EditViewState&);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;

    quorvelle_engine::Track::Ptr track;
    quorvelle_engine::EditViewState& viewState;
    int trackIndex = 0;
    double startBottom = 0, startHeight = 0;
    bool isLastFixedTrack = false;
};
