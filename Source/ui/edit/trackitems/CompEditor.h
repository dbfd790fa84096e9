// The editor that lies over a clip strip while the clip shows its takes: a row for the
// current comp and one per take, and the mouse gestures that build the comp.
#pragma once

#include <quorvelle_engine/model/clips/quorvelle_CompManager.h>

#include <juce_gui_basics/juce_gui_basics.h>

class StripComponent;
class WarningComponent;

//==============================================================================
/** Shows which part of which take the clip's current comp plays and edits it through the
    clip's CompManager, which writes the takes tree through the edit's undo manager.

    Positions are clip times in source seconds (useBeats 0, audio) or beats of the clip's
    content (useBeats 1, MIDI); the owning strip sets the range the width shows. A press
    and drag on a take's row draws a section of that take, on a section boundary moves
    the boundary, on a section of the row's take moves the section; a click picks the take
    at that place, a shift-click clears the section.
*/
class CompEditor  : public juce::Component
{
public:
    CompEditor (StripComponent&, quorvelle_engine::CompManager&, int useBeats);
    ~CompEditor() override;

    /** Shows the comp manager's warning (a sign at the lower left), or removes it. */
    void updateWarning();

    /** What a drag does: see the hover test. */
    enum Mode
    {
        none = 0,
        boundaryStartingTake = 1,   // a section end where the next section plays the row's take
        boundary = 2,               // any other section end of the row
        moveWholeSection = 3,       // a section playing the row's take
        drawFromTake = 4,           // a comp section on another take's row
        drawing = 5,                // drawing a new section, for one drag event
        noCompYet = 6               // the current take is no comp: a drag makes one first
    };

    /** The position at an x and the x of a position. */
    double xToPosition (double x) const;
    int positionToX (double position) const;

    /** The row under a y for the mouse: -1 for the comp row, t for take t. */
    int getRowAt (int y) const;

    /** The painted extent of a row (-1 the comp row). */
    juce::Range<int> getRowExtent (int row) const;

    /** Sets the mode, the section index and the cursor for the mouse position. */
    void updateHoverState (juce::Point<int>);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    double mouseDownTime = 0.0, sectionEndAtMouseDown = 0.0, grabOffset = 0.0;
    StripComponent& strip;
    quorvelle_engine::CompManager& compManager;
    const int useBeats;
    double visibleStart = 0.0, visibleEnd = 0.0;
    double unitsPerPixel = 1.0;
    bool isMouseDown = false, wasDragged = false, isDraggingBoundary = false, pressedInsideSource = false;
    int sectionIndex = -1;
    int lastX = 0;
    int mode = none;
    std::unique_ptr<WarningComponent> warning;

private:
    quorvelle_engine::CompManager::Ptr compManagerRef;

    int getNumRows() const;
    double getContentStartBeat() const;
    void updateMouseCursor();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompEditor)
};
