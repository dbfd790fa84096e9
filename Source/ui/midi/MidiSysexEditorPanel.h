// The system-exclusive lane of a MIDI clip strip: the clip's sysex events as diamonds along
// the time axis, added, selected, moved and deleted with the MIDI tools.
#pragma once

#include "MidiEditorWindowBase.h"

#include <quorvelle_engine/utilities/quorvelle_MouseHoverDetector.h>

namespace quorvelle_engine { class MidiList; class MidiSysexEvent; }

//==============================================================================
class MidiSysexEditorPanel  : public MidiEditorWindowBase,
                              private quorvelle_engine::MouseHoverDetector
{
public:
    MidiSysexEditorPanel (MidiToolStatus&, MidiEditingStrip&, quorvelle_engine::SelectionManager&);
    ~MidiSysexEditorPanel() override;

    /** The event of the current take nearest x within the tolerance, or null. */
    quorvelle_engine::MidiSysexEvent* getSysexEventNearX (int x, int tolerancePixels) const;

    /** Selects the event at that index of the current take's sysex list, alone or added,
        in place of any selected notes.
    */
    static void selectSysexEvent (MidiEditingStrip&, quorvelle_engine::SelectionManager&, int index, bool addToSelection);

    /** True when the tool state wants this lane in place of the controller lane. */
    static bool shouldBeShown (const MidiToolStatus&);

    //==============================================================================
    void paint (juce::Graphics&) override;

    void mouseDownSelect (const juce::MouseEvent&) override;
    void mouseUpSelect (const juce::MouseEvent&) override         {}
    void mouseDragSelect (const juce::MouseEvent& e) override     { moveDraggedEvent (e); }
    void mouseDownPencil (const juce::MouseEvent&) override;
    void mouseUpPencil (const juce::MouseEvent&) override         {}
    void mouseDragPencil (const juce::MouseEvent& e) override     { moveDraggedEvent (e); }
    void mouseDownEraser (const juce::MouseEvent& e) override     { mouseDragEraser (e); }
    void mouseUpEraser (const juce::MouseEvent&) override         {}
    void mouseDragEraser (const juce::MouseEvent&) override;
    void mouseDownLine (const juce::MouseEvent&) override         {}
    void mouseUpLine (const juce::MouseEvent&) override           {}
    void mouseDragLine (const juce::MouseEvent&) override         {}

    void resetDragState() override                                { draggedEventState = {}; }
    bool canResizeFromTopEdge() const override                    { return true; }
    void setLaneProportion (float) override;
    void toolPropertyChanged (MidiToolStatus&) override;

    void mouseHovered (int, int) override                         {}
    void mouseMovedAfterHover() override;

    juce::ValueTree draggedEventState;

private:
    void grab (quorvelle_engine::MidiSysexEvent&, bool addToSelection);
    void moveDraggedEvent (const juce::MouseEvent&);

    JUCE_DECLARE_NON_COPYABLE (MidiSysexEditorPanel)
};
