// The sampler editor's root-key marker: drawing it and dragging it to another key.

#include "RootNoteComp.h"
#include "SamplerFilterPanel.h"
#include "SamplerKeyboardComp.h"
#include "../../ColourScheme.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_SamplerFilter.h>

using namespace quorvelle_engine;

RootNoteComp::RootNoteComp (SamplerFilter* s, SamplerKeyboardComp& k)
    : sampler (s), keyboard (k)
{
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

RootNoteComp::~RootNoteComp() = default;

void RootNoteComp::setRootPosition (int x)
{
    if (x != rootPosition)
    {
        rootPosition = x;
        repaint();
    }
}

void RootNoteComp::mouseDrag (const juce::MouseEvent& e)
{
    auto* editor = dynamic_cast<SamplerComponent*> (getParentComponent());

    if (editor == nullptr || sampler == nullptr)
        return;

    // The keyboard expects an x in the parent's space, hence the added getX(). It also highlights
    // the key, until mouseUp clears it; a negative result means that no key was found and leaves
    // the sound alone.
    const int key = keyboard.highlightKeyAtParentX (e.x + getX());

    if (key < 0)
        return;

    const int row = editor->getSelectedSoundIndex();
    // A new transaction before the change keeps successive moves from merging into one undo step.
    // The range is read back because setSoundParams takes root and range together.
    sampler->getEdit().getUndoManager().beginNewTransaction();
    const auto keys = SamplerComponent::getSoundKeys (*sampler, row);
    sampler->setSoundParams (row, key, keys.low, keys.high);
}

void RootNoteComp::mouseUp (const juce::MouseEvent&)
{
    keyboard.setHighlightedKeys ({});
}

void RootNoteComp::paint (juce::Graphics& g)
{
    if (rootPosition < 0)
        return;

    juce::Path triangle;
    // The tip stands at the root key, turned into this component's space: with the root at 100 and
    // the marker's left edge at 90, it is drawn at x = 10.
    triangle.addTriangle ((float) (rootPosition - getX()), (float) getHeight() - 1.0f,
                          1.0f, 1.0f,
                          (float) getWidth() - 1.0f, 1.0f);

    g.setColour (schemeColours.glow.withAlpha ((juce::uint8) 0x66));
    g.fillPath (triangle);
}

juce::String RootNoteComp::getTooltip()
{
    return TRANS("Click and drag this to move the root note for this sample") + "$samplerrootnote";
}
