// The marker of the sampler editor's selected sound's key range, above its keyboard.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorvelle_engine { class SamplerFilter; }
class SamplerKeyboardComp;

/** Two arrows pointing down at the lowest and highest keys of the selected sound,
    joined by a bar. Dragging moves the end nearer the press (the half of the marker it
    falls in) to the key under the pointer; dragged past the other end, the two swap.
    Each move that changes the sound is one undoable change.

    The editor places it and gives it the two ends' x positions in its own space; it
    acts only while its parent is the sampler editor, on the editor's selected sound.
*/
class RangeSelectionComp  : public juce::Component,
                            public juce::TooltipClient
{
public:
    RangeSelectionComp (quorvelle_engine::SamplerFilter*, SamplerKeyboardComp&);
    ~RangeSelectionComp() override;

    /** The x positions of the low and high keys, in the editor's space; negative ones
        draw nothing.
    */
    void setEndPositions (int lowX, int highX);
    int getLowEndPosition() const noexcept      { return lowEnd; }
    int getHighEndPosition() const noexcept     { return highEnd; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;

private:
    quorvelle_engine::SamplerFilter* const sampler;
    SamplerKeyboardComp& keyboard;
    int lowEnd = 0, highEnd = -1;
    bool draggingLowEnd = false;
    int anchorKey = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RangeSelectionComp)
};
