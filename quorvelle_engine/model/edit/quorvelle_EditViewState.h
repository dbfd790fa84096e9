#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/model/edit/quorvelle_TrackPlacement.h>
#include <quorvelle_engine/model/automation/quorvelle_TimecodeFormat.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <map>
#include <memory>

namespace quorvelle_engine
{

class Edit;
class EditViewState;

//==============================================================================
/** Decides which tracks of an edit its view shows and keeps the list of track tags.
    Listens to the edit's whole tree so that tag changes refresh the lists.
*/
class TrackManager  : public juce::ChangeBroadcaster,
                      private juce::ValueTree::Listener
{
public:
    explicit TrackManager (EditViewState&);
    ~TrackManager() override;

    bool isTrackVisible (const Track&);

    /** One step down or up in height. */
    void decreaseTrackHeight (Track&);
    void increaseTrackHeight (Track&);

    /** Rebuilds the tag lists when the tracks' tags may have changed (always while the
        edit loads), drops enabled tags no track carries any more and stores the rest in
        "enabledTrackTags"; then tells the change listeners.
    */
    void updateTags();

    /** Every tag of the edit's audio and automation tracks, sorted case-sensitively. */
    const juce::StringArray& getAllTags()           { updateTags(); return allTags; }
    /** The enabled tags, in the order they were switched on. */
    const juce::StringArray& getEnabledTags()       { updateTags(); return enabledTags; }

    /** Disables an enabled tag, else enables it when some track carries it. */
    void toggleTag (const juce::String&);

    /** Enables the tag when some track carries it, disabling every other tag first when
        asked to show it alone.
    */
    void setTagEnabled (const juce::String&, bool exclusively);

    /** Takes the tag off every audio and automation track that carries it (its first
        occurrence on each), through the undo manager.
    */
    void deleteTag (const juce::String&);

    /** The tags of a tag text: separated by "|", each may be quoted. */
    static juce::StringArray parseTagList (const juce::String&);

    /** Trims the tags, drops empty ones, joins them with "|" and puts "_" for spaces. */
    static juce::String joinTags (const juce::StringArray&);

    EditViewState& viewState;

private:
    juce::ValueTree editState;
    juce::StringArray allTags, enabledTags;
    bool tagsNeedUpdating = true;

    void storeEnabledTags();
    void markForUpdate();

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;

    JUCE_DECLARE_NON_COPYABLE (TrackManager)
};

//==============================================================================
/** The state of the windows that show an edit, kept as properties of its VIEWSTATE
    child so that it is saved with the edit: visible range, cursor, marked region, track
    scroll position, panel sizes and switches. Also owns the vertical layout of the track
    list and the insert point used by pasting.

    Nothing here goes through the edit's undo manager. Message thread only.
*/
class EditViewState  : public juce::Timer
{
public:
    explicit EditViewState (Edit&);
    ~EditViewState() override;

    /** Binds every value to the VIEWSTATE tree and makes the zoom history and the tree
        watcher.
    */
    void bind (const juce::ValueTree& viewStateTree);

    //==============================================================================
    juce::CachedValue<double> cursorPosition, viewLeft, viewRight, trackTop, markIn, markOut;
    juce::CachedValue<float> filterAreaWidth, sidePanelsWidth, rackEditorHeight, searchPanelTagHeight,
                             midiControllerHeight, midiVelocityHeight;
    juce::CachedValue<int> markerMode, lastMarkerMode, sidePanelsCount;
    juce::CachedValue<juce::String> currentSidePanel, enabledTrackTags, disabledSearchLibraries;
    juce::CachedValue<bool> sidePanelsShown, scrollWhenPlaying, scrollSmoothly, keepCursorOnScreen,
                            tempoTrackVisible, controlsVisible, inputsVisible, filtersVisible,
                            snapToTimecode, loopPlayback, videoActive, showTaggedTracks,
                            trackCompsVisible, trackCompsEditable, minimalTransportBar;

    Edit& edit;
    juce::ValueTree state;

    //==============================================================================
    /** The marked region: from the smaller to the larger of "markIn" and "markOut". */
    juce::Range<double> getMarkedRegion() const;

    void setCursorPosition (double time, bool followPlayback);
    void setVisibleTimeRange (bool adjustCursor, double start, double end);
    /** Sets "markIn" and "markOut", each limited to 0 ... the edit's length plus 36 hours
        and written only when it differs; mark-out may end up before mark-in.
    */
    void setMarkedRegion (double markInTime, double markOutTime);
    void setMarkIn (double);
    void setMarkOut (double);
    void setMarkInPosition (double);
    void setMarkOutPosition (double);
    void zoomToFitHorizontally();
    double getSecondsPerPixel (int widthInPixels);
    SnapResolution getBestSnapType();

    /** The nearest line of the best snap grid to a time, with the triplet flag of the
        time signature in force there.
    */
    double snapToBestGrid (double time);

    void setSnapToTimecode (bool);
    void setLoopPlayback (bool);
    void enableScrollWhenPlaying (bool);

    void timerCallback() override;

    /** Where pasted material goes: the track (may come back null) and the time. */
    void chooseInsertPoint (Track::Ptr& track, double& time, bool afterSelection, bool ignoreSelectedTracks);

    //==============================================================================
    // Vertical layout of the track list. areaHeight is the height of the track area.
    juce::Array<double> getTrackYs();
    double getTrackY (const Track&);
    Track* getTrackAtY (int y);
    double getTrackIndexAtY (int y);
    int getNumVisibleTracks();
    int getNumFixedTracks();
    double getFixedHeight();

    void scrollToTrackIndex (int index, bool scaleHeights, double y);
    void keepOnScreen (int firstIndex, int lastIndex, int areaHeight, double start, double end);
    void scrollToShowTrack (Track*, int areaHeight);
    void scrollTracksBy (int areaHeight, double deltaY);
    void scaleTrackHeights (float factor);
    void rescaleTracksToFit (int areaHeight);
    void fitTrackRangeToHeight (int firstIndex, int count, int areaHeight);
    void growShrinkTrack (Track&);
    TrackPlacement getTrackForInsertion();

    /** limit(h): the height within the track's minimum and maximum. */
    static double limitHeight (const Track&, double h);
    /** 15 for a track frozen on its own, else its limited "height". */
    static double getRowHeight (const Track&);
    /** 0 for a track that is not shown, else its row height. */
    double getShownHeight (const Track&);

    //==============================================================================
    /** The views recorded after zooming, for stepping back and forth. */
    class ZoomHistory
    {
    public:
        ZoomHistory (EditViewState&, const juce::ValueTree&);

        struct TrackViewState
        {
            ProjectItemID trackID;
            double y = 0.0, height = 0.0;
            bool expanded = true;
        };

        struct ZoomState
        {
            double viewLeft = 0.0, viewRight = 0.0;
            juce::Array<TrackViewState> tracks;
        };

        void addCurrentState();
        void restoreState (int index);

        EditViewState& viewState;
        juce::ValueTree state;
        int currentIndex = -1;
        std::vector<ZoomState> states;
        int maxStates = 100;
    };

    /** Drops the cached snap resolution when the view, a tempo, a time signature or the
        timecode format changes.
    */
    class TreeWatcher  : public juce::ValueTree::Listener
    {
    public:
        TreeWatcher (EditViewState&, const juce::ValueTree& editState);
        ~TreeWatcher() override;

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

        EditViewState& viewState;
        juce::ValueTree tree;
    };

    std::unique_ptr<ZoomHistory> zoomHistory;
    std::unique_ptr<TreeWatcher> treeWatcher;
    std::unique_ptr<TrackManager> trackManager;

    double secondsPerPixel = 0.05;
    SnapResolution bestSnapType { TimecodeFormat::millisecs, 0 };
    bool bestSnapTypeValid = false;

    double insertPointTime = 0.0;
    ProjectItemID insertPointTrackID;
    int insertPointHoldCount = 0;
    bool insertPointFollowsSelection = false;

    bool clampViewStart = true;

    std::map<ProjectItemID, double> heightsBeforeExpansion;

private:
    juce::Array<Track*> getFlatTracks() const;
    double limitMark (double) ;
    void expandTrack (Track&);
    void shrinkTrack (Track&);
    bool isCurrentSurfaceViewOfThisEdit() const;
    void setHeight (Track&, double);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditViewState)
};

} // namespace quorvelle_engine
