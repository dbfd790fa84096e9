// The drop slot before, between and after the LFO tiles of a track row: an LFO tile
// dropped on it moves that LFO there, a new-LFO drag creates one there.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorvelle_engine { class Edit; class Track; }

/** A place in a track's LFO list. A track with n LFOs has n + 1 slots, with the insert
    indexes 0 to n. The slot takes the mouse only while an LFO or parameter drag is under
    way, so it never blocks clicks on the row behind it.
*/
class LFOConnectorComponent  : public juce::Component,
                               public juce::DragAndDropTarget
{
public:
    LFOConnectorComponent (quorvelle_engine::Edit&, quorvelle_engine::Track&, int insertIndex);
    ~LFOConnectorComponent() override;

    int getInsertIndex() const noexcept                     { return insertIndex; }
    quorvelle_engine::Track& getTrack() const noexcept      { return track; }

    /** True while an accepted drag is over the slot. */
    bool isDragOver() const noexcept                        { return dragOver; }

    /** Whether the slot's track can hold LFOs: every kind but the marker tracks. */
    virtual bool trackAcceptsLFOs();

    /** True while the drag is over the slot; else true only while a mouse button that
        was pressed on anything but an automation button drags an LFO or a parameter.
    */
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    /** New-LFO drags and parameter drags, except those started on an automation button. */
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;

    /** A new-LFO drag creates an LFO at the slot's index and selects it; an LFO tile
        moves its LFO, from this track or another, to the slot's index. One undo step.
    */
    void itemDropped (const SourceDetails&) override;

    /** Whether a drag description carries a new LFO or a parameter request. */
    static bool isLFOOrParameterDrag (const juce::var& description);

private:
    quorvelle_engine::Edit& edit;
    quorvelle_engine::Track& track;
    const int insertIndex;
    bool dragOver = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LFOConnectorComponent)
};
