// The markers over a media preview's waveform: points of interest, a clip's in and out
// markers and the marker maker that is dragged onto the wave to add a point.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MediaPreviewComponent;

//==============================================================================
/** One marker of a media preview. For a clip a point is one of the clip's loop points
    (in samples of its file); for a project item one of the item's marked points (in
    seconds). A point is dragged left or right to move it and dragged more than 30 pixels
    above or 70 below itself to remove it (it vanishes while it is that far away, and goes
    on release). The maker sits right of the waveform and, dropped on it, adds a point
    there. A clip's in or out marker is a thin bar that moves the clip's loop start or end.

    The preview creates, places and deletes its markers (MediaPreviewComponent::updateMarkers);
    every change goes through the clip's loop info or the item's marked points. Message
    thread only.
*/
class MarkerComponent  : public juce::Component,
                         public juce::TooltipClient
{
public:
    enum class Kind { point, maker, inOut };

    MarkerComponent (MediaPreviewComponent& owner, Kind, bool forClip);

    juce::String getTooltip() override;
    juce::MouseCursor getMouseCursor() override     { return juce::MouseCursor::LeftRightResizeCursor; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** True while a gesture on this marker has become a drag. */
    bool isBeingDragged() const noexcept            { return dragging; }

    /** True while the pointer is far enough away that the release removes the point. */
    bool isDeletePending() const noexcept           { return deletePending; }

    /** The fill of a point or the maker, from the colour scheme: an item's marked points
        in "warning" at alpha 0x66, a clip's detected beats in "cyan" and its other points
        in "yellow" at 0x99; each more opaque under the pointer or while dragged.
    */
    static juce::Colour getFillColour (bool forClip, bool detectedBeat, bool underPointer);

    juce::Path shape;
    int index = 0;
    MediaPreviewComponent* owner = nullptr;
    int mouseDownX = 0;
    bool dragging = false;
    bool deletePending = false;
    const bool isMaker;
    const bool forClip;
    const bool isInOut;
    bool typeOne = false;
    bool rangeChanged = false;

private:
    /** The pointer's x over the preview's waveform: where the marker's middle goes. */
    double pointerXOverWave (const juce::MouseEvent&) const;

    void dragInOut (const juce::MouseEvent&);
    void dragPoint (const juce::MouseEvent&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkerComponent)
};
