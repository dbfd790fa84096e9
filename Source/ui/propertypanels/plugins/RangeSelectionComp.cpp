// The sampler editor's key-range marker: drawing the range and dragging its ends.

#include "RangeSelectionComp.h"
#include "SamplerFilterPanel.h"
#include "SamplerKeyboardComp.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_SamplerFilter.h>

using namespace quorvelle_engine;

// Draws the selected sound's key range as two joined arrows and lets the user drag either end.
// mouseDown picks the end to move and notes the key of the other, mouseDrag writes the new pair to
// the sampler as the mouse moves over keys, and mouseUp clears the keyboard's highlight. Dragging
// works only inside a SamplerComponent, which supplies the selected sound.
RangeSelectionComp::RangeSelectionComp (SamplerFilter* s, SamplerKeyboardComp& k)
    : sampler (s), keyboard (k)
{
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

RangeSelectionComp::~RangeSelectionComp() = default;

void RangeSelectionComp::setEndPositions (int lowX, int highX)
{
    if (lowX != lowEnd || highX != highEnd)
    {
        lowEnd = lowX;
        highEnd = highX;
        repaint();
    }
}

void RangeSelectionComp::mouseDown (const juce::MouseEvent& e)
{
    auto* editor = dynamic_cast<SamplerComponent*> (getParentComponent());

    if (editor == nullptr || sampler == nullptr)
        return;

    // The other end stays where it is shown.
    const auto keys = SamplerComponent::getSoundKeys (*sampler, editor->getSelectedSoundIndex());
    // The half pressed decides the end: at a width of 80, x = 39 moves the low end and x = 40 the
    // high one.
    draggingLowEnd = e.x < getWidth() / 2;
    anchorKey = draggingLowEnd ? keys.high : keys.low;
}

void RangeSelectionComp::mouseDrag (const juce::MouseEvent& e)
{
    auto* editor = dynamic_cast<SamplerComponent*> (getParentComponent());

    if (editor == nullptr || sampler == nullptr)
        return;

    const int key = keyboard.highlightKeyAtParentX (e.x + getX());

    // With no key under the mouse the range stays as last set.
    if (key < 0)
        return;

    // The engine keeps the smaller key as the lowest, so an end dragged past the other
    // swaps them.
    const int row = editor->getSelectedSoundIndex();
    sampler->getEdit().getUndoManager().beginNewTransaction();
    // The root is passed back unchanged. With the low end dragged to 64 past an anchor of 60, the
    // call gets 64 and 60, and the range becomes 60 to 64.
    sampler->setSoundParams (row, SamplerComponent::getSoundKeys (*sampler, row).root,
                             draggingLowEnd ? key : anchorKey,
                             draggingLowEnd ? anchorKey : key);
}

void RangeSelectionComp::mouseUp (const juce::MouseEvent&)
{
    keyboard.setHighlightedKeys ({});
}

void RangeSelectionComp::paint (juce::Graphics& g)
{
    // A negative end means there is no range to draw.
    if (lowEnd < 0 || highEnd < 0)
        return;

    const float q = 0.25f * (float) getHeight();
    const float bottom = (float) getHeight() - 1.0f;
    // The ends are held in the parent's coordinates, so this component's own x is taken off.
    const auto low = (float) (lowEnd - getX()), high = (float) (highEnd - getX());

    g.setColour (juce::Colours::white);
    g.drawArrow ({ low, q - 0.5f, low, bottom }, 5.0f, 15.0f, 15.0f);
    g.drawArrow ({ high, q - 0.5f, high, bottom }, 5.0f, 15.0f, 15.0f);
    g.drawLine (low - 2.5f, q - 2.5f, high + 2.5f, q - 2.5f, 5.0f);
}

juce::String RangeSelectionComp::getTooltip()
{
    return TRANS("Click and drag here to move the range of notes over which this sample is active") + "$samplerrange";
}
