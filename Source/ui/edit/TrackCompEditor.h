// The overlay that lies over the clip lane of an audio track in a comp group: it dims
// where the comp plays another track and, while comps are editable, draws, moves,
// resizes, reassigns and clears the comp's sections with the mouse.
#pragma once

#include "TrackComponent.h"

#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackCompManager.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_ValueTreeAllEventListener.h>

//==============================================================================
/** Edits the comp of the row's track through the comp's own operations (each gesture
    one undo step) and shows what its state holds; it keeps no sections of its own.

    Times are comp times: seconds, or beats when the comp counts in beats. A press on a
    border of one of the track's sections (3 pixels to its left to 2 to its right) and a
    drag move the border; on the body of one of its sections the drag moves the section;
    elsewhere the drag draws a new section for the track. A click hands the section under
    the mouse to the track; a shift-click on one of the track's own sections clears it.
*/
class TrackComponent::CompEditor  : public juce::Component,
                                   public quorvelle_engine::ValueTreeAllEventListener
{
public:
    CompEditor (quorvelle_engine::AudioTrack&, quorvelle_engine::TrackCompManager::TrackComp&);
    ~CompEditor() override;

    /** What a drag from the mouse position does. */
    enum DragMode
    {
        none = 0,
        movingStartEdge = 1,    // the border that starts one of the track's sections
        movingEndEdge = 2,      // the border that ends one of them
        movingSection = 3,
        aboutToDraw = 4,        // the first drag event only arms the drawing
        drawing = 5
    };

    quorvelle_engine::TrackCompManager::TrackComp& getTrackComp() const noexcept   { return *trackComp; }
    quorvelle_engine::AudioTrack& getTrack() const noexcept                        { return *track; }

    /** Shows this time range (seconds) across the width; repaints when it changed. */
    void setViewRange (double start, double end);
    double getViewStart() const noexcept        { return viewStart; }
    double getViewEnd() const noexcept          { return viewEnd; }
    double getSecondsPerPixel() const noexcept  { return secondsPerPixel; }

    /** The comp time at an x of the editor. */
    double getCompTimeAtX (double x) const;

    /** The hover test: what a press at x would grab, and the cursor for it. */
    void updateDragMode (int x);
    int getDragMode() const noexcept                                        { return dragMode; }
    quorvelle_engine::TrackCompManager::CompSection* getHoveredSection() const   { return hoveredSection.get(); }

    /** Whether a gesture holds back the rebuild of the playback graph. */
    bool isHoldingPlaybackRebuild() const noexcept  { return transportDragHold != nullptr; }

    /** The editors' shared timer: repaints them all when the alt key goes down or up. */
    class EditorList;

    /** The list while any editor exists, else null. */
    static EditorList* getEditorList();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void valueTreeChanged() override;

private:
    double dragStartTime = 0.0;
    double dragOffset = 0.0;
    juce::ReferenceCountedObjectPtr<quorvelle_engine::AudioTrack> track;
    quorvelle_engine::TrackCompManager::TrackComp::Ptr trackComp;
    double viewStart = 0.0, viewEnd = 0.0;
    double secondsPerPixel = 0.0;
    bool mouseIsDown = false;
    bool dragValid = false;
    int lastMouseX = 0;
    int dragMode = none;
    juce::WeakReference<quorvelle_engine::TrackCompManager::CompSection> hoveredSection;
    std::unique_ptr<quorvelle_engine::TransportControl::ScopedRebuildHold> transportDragHold;
    EditorList* editorList = nullptr;

    /** Hears comps come, go or move in the edit's list, after which the row looks again
        at which comp its track's number names.
    */
    struct CompListWatcher;
    std::unique_ptr<CompListWatcher> compListWatcher;

    bool isInBeats() const;
    double toCompTime (double seconds) const;
    double toSeconds (double compTime) const;
    void updateSecondsPerPixel();
    void updateCursor();
    void showPropertiesMenu();

    JUCE_DECLARE_WEAK_REFERENCEABLE (CompEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompEditor)
};

//==============================================================================
class TrackComponent::CompEditor::EditorList  : private juce::Timer
{
public:
    EditorList();
    ~EditorList() override;

    /** Every 100 ms: when the alt key's state differs from the last one seen, repaints
        every live editor and refreshes the cursor under the mouse.
    */
    void timerCallback() override;

    int getNumEditors() const noexcept      { return editors.size(); }

private:
    friend class TrackComponent::CompEditor;

    juce::Array<juce::WeakReference<CompEditor>> editors;
    bool altWasDown = false;

    static EditorList* join (CompEditor&);
    static void leave (CompEditor&);
};
