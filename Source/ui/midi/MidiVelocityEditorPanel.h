// The velocity lane of a MIDI clip strip: a lollipop per note, raised by its velocity, that
// the selection, pencil and line tools edit; a bubble shows the velocity under the mouse.
#pragma once

#include "MidiEditorWindowBase.h"

#include <quorvelle_engine/utilities/quorvelle_MouseHoverDetector.h>

namespace quorvelle_engine { class MidiNote; class MidiList; }

//==============================================================================
class MidiVelocityEditorPanel  : public MidiEditorWindowBase,
                                 private quorvelle_engine::MouseHoverDetector
{
public:
    MidiVelocityEditorPanel (MidiToolStatus&, MidiEditingStrip&, quorvelle_engine::SelectionManager&);
    ~MidiVelocityEditorPanel() override;

    /** The y of a velocity's ring, and the velocity (0..127) read at a y. */
    double getYForVelocity (int velocity) const;
    int getVelocityForY (int y) const;

    /** The note of the current take whose start lies nearest to x within the tolerance
        (only selected notes while any is selected), or null.
    */
    quorvelle_engine::MidiNote* getNoteNearX (int x, int tolerancePixels) const;

    /** Gives the notes starting from the lower beat up to (not including) the upper one
        the velocities of the straight line through the two points.
    */
    void setVelocitiesAlongLine (int yA, int yB, double beatA, double beatB);

    /** The colour a note is drawn in when nothing greys or selects it. */
    static juce::Colour getNoteColour (int colourIndex);

    //==============================================================================
    void paint (juce::Graphics&) override;

    void mouseDownSelect (const juce::MouseEvent&) override;
    void mouseUpSelect (const juce::MouseEvent&) override;
    void mouseDragSelect (const juce::MouseEvent&) override;
    void mouseDownPencil (const juce::MouseEvent&) override;
    void mouseUpPencil (const juce::MouseEvent&) override;
    void mouseDragPencil (const juce::MouseEvent&) override;
    void mouseDownEraser (const juce::MouseEvent&) override       { isDrawingLine = false; }
    void mouseUpEraser (const juce::MouseEvent&) override         {}
    void mouseDragEraser (const juce::MouseEvent&) override       {}
    void mouseDownLine (const juce::MouseEvent&) override;
    void mouseUpLine (const juce::MouseEvent&) override;
    void mouseDragLine (const juce::MouseEvent&) override;

    juce::MouseCursor getEraserCursor() override                  { return juce::MouseCursor::NormalCursor; }
    juce::MouseCursor getLineCursor() override                    { return juce::MouseCursor::CrosshairCursor; }
    void resetDragState() override                                {}
    bool canResizeFromTopEdge() const override                    { return true; }
    void setLaneProportion (float) override;
    void toolPropertyChanged (MidiToolStatus&) override;

    /** The bubble with the velocity of the note within 8 pixels of x, if any. */
    void mouseHovered (int x, int y) override;
    void mouseMovedAfterHover() override;

    double lastBeat = 0.0, lineStartBeat = 0.0;
    int lastY = 0, lineStartY = 0;
    quorvelle_engine::MidiNote* draggedNote = nullptr;
    bool isDrawingLine = false;

private:
    bool anyNoteSelected() const;
    bool isNoteSelected (const quorvelle_engine::MidiNote&) const;
    void setNoteVelocity (quorvelle_engine::MidiNote&, int velocity);
    void dragSelectedVelocities (const juce::MouseEvent&);

    JUCE_DECLARE_NON_COPYABLE (MidiVelocityEditorPanel)
};
