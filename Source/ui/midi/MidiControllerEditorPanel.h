// The controller lane of a MIDI clip strip: the events of the tool state's controller type
// as a step graph with a label and a value bubble, edited with the four MIDI tools.
#pragma once

#include "MidiEditorWindowBase.h"

#include <quorvelle_engine/utilities/quorvelle_MouseHoverDetector.h>

namespace quorvelle_engine { class MidiList; class MidiControllerEvent; }

//==============================================================================
/** The lane over one MIDI list's controller events of one type. */
class MidiControllerEditor  : public MidiEditorWindowBase,
                              private quorvelle_engine::MouseHoverDetector
{
public:
    MidiControllerEditor (MidiToolStatus&, MidiEditingStrip&, quorvelle_engine::SelectionManager&);
    ~MidiControllerEditor() override;

    /** The list whose events the lane shows, or null. */
    virtual quorvelle_engine::MidiList* getMidiList() const = 0;

    /** The list for reading (drawing, the bubble): a list made on first use is not made here. */
    virtual quorvelle_engine::MidiList* findMidiList() const       { return getMidiList(); }

    virtual juce::Colour getBackgroundColour() const;

    /** Shows the value in effect at x in a bubble, or hides the bubble when none is. */
    virtual void showValueBubble (int x);
    virtual void hideValueBubble();

    //==============================================================================
    /** The 14-bit value at a lane y, and the y of a value. */
    int getValueForY (int y) const;
    double getYForValue (int value) const;

    /** The beat of the list's events at an x (the note editor's x for a note's lane). */
    double getEventBeatAtX (double x) const;

    /** The x the tools work with (the note editor's x for a note's lane) of a lane x, and back. */
    int getEventXForLaneX (int laneX) const;
    int getLaneXForEventX (int eventX) const;

    /** The lane's label: the type's number and name, the note of aftertouch, the bank of program changes. */
    juce::String getLabel() const;

    //==============================================================================
    void paint (juce::Graphics&) override;

    void mouseDownSelect (const juce::MouseEvent& e) override     { mouseDragSelect (e); }
    void mouseUpSelect (const juce::MouseEvent&) override;
    void mouseDragSelect (const juce::MouseEvent&) override;
    void mouseDownPencil (const juce::MouseEvent& e) override     { mouseDragPencil (e); }
    void mouseUpPencil (const juce::MouseEvent&) override;
    void mouseDragPencil (const juce::MouseEvent&) override;
    void mouseDownEraser (const juce::MouseEvent& e) override     { mouseDragEraser (e); }
    void mouseUpEraser (const juce::MouseEvent&) override;
    void mouseDragEraser (const juce::MouseEvent&) override;
    void mouseDownLine (const juce::MouseEvent&) override;
    void mouseUpLine (const juce::MouseEvent&) override;
    void mouseDragLine (const juce::MouseEvent&) override;

    juce::MouseCursor getLineCursor() override                    { return juce::MouseCursor::CrosshairCursor; }
    void resetDragState() override;
    bool canResizeFromTopEdge() const override                    { return true; }
    void setLaneProportion (float) override;

    void mouseHovered (int x, int y) override                     { juce::ignoreUnused (y); showValueBubble (getEventXForLaneX (x)); }
    void mouseMovedAfterHover() override                          { hideValueBubble(); }

    double lineStartBeat = 0.0;
    int lineStartX = -1;
    bool lineActive = false, lineDragged = false, modified = false;
    int lineBandX1 = 0, lineBandX2 = 0, lineBandY1 = 0, lineBandY2 = 0;

protected:
    bool isShownType (const quorvelle_engine::MidiControllerEvent&) const;
    int getMetadataForNewEvents() const;

private:
    void paintNoteAutomation (juce::Graphics&, juce::Rectangle<int> region, juce::RectangleList<int>& steps) const;
    void paintLineBand (juce::Graphics&, juce::Colour graphColour) const;
    double snapEventBeat (bool snapKeyDown, double beat, bool start) const;

    juce::Range<double> getSweptRange (bool snapKeyDown) const;
    void commitChanges();
    juce::Rectangle<int> getBandArea() const;

    JUCE_DECLARE_NON_COPYABLE (MidiControllerEditor)
};

//==============================================================================
/** The controller lane over the clip's current take; visible while the tool state shows
    controllers of any type but system-exclusive events.
*/
class MidiControllerEditorPanel  : public MidiControllerEditor
{
public:
    MidiControllerEditorPanel (MidiToolStatus&, MidiEditingStrip&, quorvelle_engine::SelectionManager&);

    quorvelle_engine::MidiList* getMidiList() const override;
    void toolPropertyChanged (MidiToolStatus&) override;

    /** True when the tool state wants this lane shown. */
    static bool shouldBeShown (const MidiToolStatus&);
};
