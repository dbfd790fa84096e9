// The base of the MIDI editing panels of a clip strip: mouse dispatch to the current tool,
// loop-boundary drags, clicks that belong to the strip, alt-scrolling, lane resizing, one
// undo step per gesture, the tool cursors, the loop boundaries and two drawing helpers.
#pragma once

#include "MidiToolStatus.h"
#include "MidiEditingStrip.h"

#include <quorvelle_engine/playback/quorvelle_TransportControl.h>

namespace quorvelle_engine
{
    class EditViewState;
    class MidiList;
    class SelectionManager;
    class SelectedMidiEvents;
    class MidiClip;
}

//==============================================================================
/** Collects rectangles under a level, one list per level, so that each level is filled
    with one colour in one call.
*/
struct GridLineBatch
{
    struct Entry
    {
        float level;
        juce::RectangleList<float> rectangles;
    };

    /** Adds a rectangle with both sides above 0 under the level (made when new). */
    void add (float level, juce::Rectangle<float>);

    /** Fills each level's rectangles on whole pixels (much faster than anti-aliased
        fractional edges when the lines are dense), in the colour the function gives.
    */
    void fillOnPixels (juce::Graphics&, const std::function<juce::Colour (float level)>& colourForLevel) const;

    std::vector<Entry> entries;
};

//==============================================================================
class MidiEditorWindowBase  : public juce::Component,
                              public MidiToolStatus::Listener
{
public:
    MidiEditorWindowBase (MidiToolStatus&, MidiEditingStrip&, quorvelle_engine::SelectionManager&);
    ~MidiEditorWindowBase() override;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;

    /** Draws the loop boundaries of a looped clip; panels call it after their content. */
    void paint (juce::Graphics&) override;

    //==============================================================================
    /** True for the lane of one note's automation. */
    virtual bool isNoteAutomationLane() const               { return false; }
    /** The beat that the panel's event positions count from. */
    virtual double getEventBeatOffset() const               { return 0.0; }
    /** The note a per-note lane belongs to, or -1. */
    virtual int getNoteNumber() const                       { return -1; }

    virtual void mouseDownSelect (const juce::MouseEvent&) = 0;
    virtual void mouseUpSelect (const juce::MouseEvent&) = 0;
    virtual void mouseDragSelect (const juce::MouseEvent&) = 0;
    virtual void mouseDoubleClickSelect (const juce::MouseEvent&)   {}
    virtual void mouseDownPencil (const juce::MouseEvent&) = 0;
    virtual void mouseUpPencil (const juce::MouseEvent&) = 0;
    virtual void mouseDragPencil (const juce::MouseEvent&) = 0;
    virtual void mouseDoubleClickPencil (const juce::MouseEvent&)   {}
    virtual void mouseDownEraser (const juce::MouseEvent&) = 0;
    virtual void mouseUpEraser (const juce::MouseEvent&) = 0;
    virtual void mouseDragEraser (const juce::MouseEvent&) = 0;
    virtual void mouseDoubleClickEraser (const juce::MouseEvent&)   {}
    virtual void mouseDownLine (const juce::MouseEvent&) = 0;
    virtual void mouseUpLine (const juce::MouseEvent&) = 0;
    virtual void mouseDragLine (const juce::MouseEvent&) = 0;
    virtual void mouseDoubleClickLine (const juce::MouseEvent&)     {}

    virtual juce::MouseCursor getSelectCursor()             { return juce::MouseCursor::NormalCursor; }
    virtual juce::MouseCursor getPencilCursor()             { return toolStatus.pencilCursor; }
    virtual juce::MouseCursor getEraserCursor()             { return toolStatus.eraserCursor; }
    virtual juce::MouseCursor getLineCursor()               { return juce::MouseCursor::NormalCursor; }

    /** Ends a gesture's own state; called at the end of every mouse-up. */
    virtual void resetDragState() = 0;

    /** True for a lane whose top edge can be dragged to change its share of the strip. */
    virtual bool canResizeFromTopEdge() const               { return false; }
    virtual void setLaneProportion (float)                  {}

    /** The undo manager of the clip's edit. */
    juce::UndoManager* getUndoManager() const;

    /** The first note selection among the objects selected in the panel's manager. */
    quorvelle_engine::SelectedMidiEvents* getSelectedEvents() const;

    //==============================================================================
    /** A content beat moved onto the edit's grid when exactly one of the view state's snap
        setting and the snap key is on: to the line at or before it (start) or the
        nearest line (end); never below 0. Unchanged without a view state.
    */
    static double snapStartBeat (MidiEditingStrip&, bool snapKeyDown, double beat);
    static double snapEndBeat (MidiEditingStrip&, bool snapKeyDown, double beat);

    /** True when the edit cursor lies less than 4 pixels from x. */
    bool isNearEditCursor (int x) const;

    /** The event moved onto the end of the first loop cycle when it lies beyond it. */
    juce::MouseEvent clampToFirstLoopCycle (const juce::MouseEvent&) const;

    /** Fills a lane with the scheme colour dark at alpha 0x33 and draws its one-pixel top line. */
    void paintLaneBackground (juce::Graphics&, juce::Colour topLine) const;

    /** The x of the end of the first loop cycle, or 1,000,000 for a clip that does not loop. */
    double getLoopEndX() const;

    /** Fills the label box at the panel's top-left and writes the text in it. */
    void drawLaneLabel (juce::Graphics&, const juce::String& text) const;

    //==============================================================================
    /** The x of an edit time across the strip, and the time at an x. */
    double timeToX (double time) const;
    double xToTime (double x) const;

    /** The x of a content beat of the clip, and the content beat at an x. */
    double contentBeatToX (double beat) const;
    double xToContentBeat (double x) const;

    quorvelle_engine::MidiClip& getClip() const;

    /** The clip's current take, or null when the clip has none. */
    quorvelle_engine::MidiList* getCurrentTake() const;

    /** The beat of the clip's MIDI list at an x (the loop start added for a looping clip),
        and the x of such a beat.
    */
    double getSequenceBeatAtX (double x) const;
    double getXOfSequenceBeat (double beat) const;

    /** Stores a lane's share of the strip height in the view state when it differs, then
        lays the strip's panels out again.
    */
    void storeLaneProportion (juce::CachedValue<float> quorvelle_engine::EditViewState::* share, float proportion);

    MidiToolStatus& toolStatus;
    MidiEditingStrip& strip;
    quorvelle_engine::SelectionManager& selectionManager;

    MidiEditingStrip::LoopDrag loopDrag;
    bool mouseOverLoopBoundary = false;
    juce::Point<int> previousMousePos, lastMousePos;
    bool verticalDragActive = false;
    bool passToParent = false;
    bool resizingLane = false;
    int verticalDragStartOffset = 0;
    int verticalDragStartY = 0;
    std::unique_ptr<quorvelle_engine::TransportControl::ScopedRebuildHold> transportHold;

protected:
    /** Stores the event's position as the latest, the one before moving back. */
    void recordMousePosition (const juce::MouseEvent&);

private:
    static double snapBeat (MidiEditingStrip&, bool snapKeyDown, double beat, double roundingOffset);
    void takeTransportHold();

    JUCE_DECLARE_NON_COPYABLE (MidiEditorWindowBase)
};
