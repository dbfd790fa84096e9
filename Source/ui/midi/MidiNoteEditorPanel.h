// The piano-roll area of a MIDI clip strip: rows, key labels, the beat grid and the notes,
// with the selection, pencil, eraser and line tools that edit them.
#pragma once

#include "MidiEditorWindowBase.h"
#include "MidiNoteAutomationComponent.h"

namespace quorvelle_engine
{
    class AudioTrack;
    class MidiNote;
    class MidiList;
}

class MidiPopoutKeyboard;

//==============================================================================
class MidiNoteEditorPanel  : public MidiEditorWindowBase,
                             public MidiEditingStrip::Listener
{
public:
    MidiNoteEditorPanel (MidiToolStatus&, MidiEditingStrip&, quorvelle_engine::SelectionManager&);
    ~MidiNoteEditorPanel() override;

    /** What a drag of grabbed notes does. */
    enum class NoteDragMode
    {
        none = 0,
        moveNotes = 1,
        copyNotes = 2,
        resizeStart = 3,
        resizeEnd = 4,
        setVelocity = 5
    };

    //==============================================================================
    /** The note of the current take under a panel position, or null. */
    quorvelle_engine::MidiNote* findNoteAt (int x, int y) const;

    /** The current notes whose rows and quantised extents touch the rectangle, latest first. */
    juce::Array<quorvelle_engine::MidiNote*> findNotesInRegion (juce::Rectangle<int>) const;

    /** The cursor over a note (move, or resize at its ends), or the given one elsewhere. */
    juce::MouseCursor getNoteEditMouseCursor (const juce::MouseCursor& defaultCursor) const;

    /** Scrolls the note range while a drag runs within 16 pixels of the top or bottom. */
    void scrollIfNeeded (const juce::MouseEvent&);

    /** Opens the automation lane over a note (replacing another note's), or with null
        closes it, unless autoHideNoteAutomation is on and the mouse is over the lane.
    */
    void showNoteAutomation (quorvelle_engine::MidiNote*);

    /** Deletes the automation lane. */
    void closeNoteAutomation();

    MidiNoteAutomationComponent* getNoteAutomationLane() const noexcept    { return noteAutomationLane.get(); }

    //==============================================================================
    /** The note number at a panel y (0 without a track row); not limited to 0..127. */
    int getNoteNumberAtY (int y) const;

    /** The bottom edge, in panel coordinates, of a note number's row. */
    int getRowBottom (int noteNumber) const;

    /** The height of one note row, at least 1. */
    int getRowHeight() const;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    /** A vertical wheel goes to the track's pop-out keyboard (scrolling or zooming its
        note range) while the view option lets the wheel scroll the grid and alt is up;
        else to the parent.
    */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** The pop-out keyboard of the strip's track row, or null. */
    MidiPopoutKeyboard* getPopoutKeyboard() const;

    void mouseDownSelect (const juce::MouseEvent&) override;
    void mouseUpSelect (const juce::MouseEvent&) override;
    void mouseDragSelect (const juce::MouseEvent&) override;
    void mouseDoubleClickSelect (const juce::MouseEvent&) override;
    void mouseDownPencil (const juce::MouseEvent&) override;
    void mouseUpPencil (const juce::MouseEvent&) override;
    void mouseDragPencil (const juce::MouseEvent&) override;
    void mouseDoubleClickPencil (const juce::MouseEvent&) override;
    void mouseDownEraser (const juce::MouseEvent&) override;
    void mouseUpEraser (const juce::MouseEvent&) override     {}
    void mouseDragEraser (const juce::MouseEvent&) override;
    void mouseDownLine (const juce::MouseEvent&) override;
    void mouseUpLine (const juce::MouseEvent&) override;
    void mouseDragLine (const juce::MouseEvent&) override;

    juce::MouseCursor getSelectCursor() override;
    juce::MouseCursor getPencilCursor() override;
    juce::MouseCursor getLineCursor() override                { return juce::MouseCursor::CrosshairCursor; }

    void resetDragState() override;
    void toolPropertyChanged (MidiToolStatus&) override;
    void midiStripChanged() override;

    /** The colour of a note's colour index (the fixed table of the note colours). */
    static juce::Colour getNoteColour (int colourIndex);

    //==============================================================================
    int pressNoteNumber = 0;
    double pressBeat = 0.0;
    double grabbedNoteStart = 0.0;
    juce::ValueTree grabbedNote;
    int dragAnchorX = 0, dragCurrentX = 0, dragAnchorY = 0, dragCurrentY = 0;
    NoteDragMode dragMode = NoteDragMode::none;
    bool dragStarted = false;
    bool createdNoteOnPress = false;
    bool pressedOnNote = false;
    bool drawingLine = false;
    bool selectionChangedOnPress = false;
    juce::Array<quorvelle_engine::MidiNote*> selectionAtPress;

    struct OriginalNote
    {
        double start, length;
        int noteNumber;
    };

    std::vector<OriginalNote> originalNotes;
    std::unique_ptr<MidiNoteAutomationComponent> noteAutomationLane;
    /** The note the lane was opened for; only compared, never followed (the lane keeps
        its own note over the same tree).
    */
    quorvelle_engine::MidiNote* noteAutomationNote = nullptr;
    quorvelle_engine::AudioTrack* track = nullptr;

private:
    /** Lights the key of the note row under y on the track's pop-out keyboard. */
    void showNoteUnderMouseOnKeyboard (int y);

    struct RowGeometry
    {
        bool valid = false;
        int rowHeight = 0, yOffsetInRow = 0;   // the panel's y in the row
        double proportion = 1.0, offset = 0.0, noteAreaHeight = 0.0;
    };

    RowGeometry getRowGeometry() const;
    int rowBottomFor (const RowGeometry&, int noteNumber) const;
    int noteNumberAtYFor (const RowGeometry&, int y) const;

    int getMidiChannel() const;
    bool isNoteSelected (const quorvelle_engine::MidiNote&, const quorvelle_engine::SelectedMidiEvents*) const;
    quorvelle_engine::MidiNote* findCurrentNoteFor (const juce::ValueTree&) const;
    quorvelle_engine::MidiNote* addDefaultNote (int noteNumber, double startBeat);
    void deleteNote (quorvelle_engine::MidiNote&);
    void selectOnly (quorvelle_engine::MidiNote&, bool keepOthers);
    void playGuideNote (const quorvelle_engine::MidiNote&);
    void autoScrollHorizontally (const juce::MouseEvent&);
    double getDragBeatDelta (const juce::MouseEvent&, bool snapping) const;
    void fillLineSpan (int noteNumber, double from, double to, bool snapKeyDown);
    juce::Rectangle<int> getDragRectangle() const;

    void placeNoteAutomationLane();
    void paintRows (juce::Graphics&, int rowEnd);
    void paintKeyLabels (juce::Graphics&);
    void paintGrid (juce::Graphics&);
    void paintNotes (juce::Graphics&, juce::Rectangle<int> clipRegion);

    JUCE_DECLARE_NON_COPYABLE (MidiNoteEditorPanel)
};
