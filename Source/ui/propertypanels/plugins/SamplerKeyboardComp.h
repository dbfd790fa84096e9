// The sampler editor's keyboard of all 128 MIDI keys: auditioning the sounds with the
// mouse, and audio files dropped on it becoming sounds mapped to the keys under them.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorvelle_engine { class SamplerFilter; }

/** A keyboard of the 128 MIDI keys, drawn left to right across its width.

    Pressing and dragging the mouse over it plays the sampler's sounds at the key under
    the pointer (one key at a time; leaving the keys or releasing the button lets it go).
    An audio file dragged over it is mapped to the key under the pointer, or with shift
    held to the range of keys from the one under the pointer when shift went down to the
    one under it now; dropping it imports it as a new sound with that range.
*/
class SamplerKeyboardComp  : public juce::Component,
                             public juce::TooltipClient,
                             public juce::DragAndDropTarget,
                             public juce::FileDragAndDropTarget,
                             private juce::Timer
{
public:
    explicit SamplerKeyboardComp (quorvelle_engine::SamplerFilter*);
    ~SamplerKeyboardComp() override;

    /** The key under a point of the keyboard: in its upper half the row of black keys
        (five equal slots an octave), in its lower half the white keys (seven an octave).
        The last slot of the upper row gives 128, which no sound covers.
    */
    int getKeyAt (int x, int y) const;

    /** The key whose 1/128 slot of the width holds an x given in the parent's space (the
        editor's, where the key markers live), limited to 0 .. 127; -1 while the keyboard
        has no width.
    */
    int getKeyAtParentX (int x) const;

    /** The keys drawn highlighted: the auditioned key, the keys a dragged file would go
        to, or the key a marker is being dragged to. Repaints when they change.
    */
    void setHighlightedKeys (const juce::BigInteger&);

    /** Highlights only the key under a point at x in the parent's coordinates (as a
        marker drag does) and gives it; -1, changing nothing, when no key is there.
    */
    int highlightKeyAtParentX (int x);
    const juce::BigInteger& getHighlightedKeys() const noexcept     { return highlightedKeys; }

    /** The key being auditioned, -1 when none. */
    int getHeldKey() const noexcept                                 { return heldKey; }

    /** The keys a file dropped now would be mapped to. */
    const juce::BigInteger& getDropKeys() const noexcept            { return dropKeys; }

    /** Chooses the drop keys from the key under the drag and whether shift is held now. */
    void updateDropHighlight();

    /** Imports the file as a new sound mapped to the drop keys, with the file's own root
        note or else the middle of the range as its root; the drop state is cleared in
        every case.
    */
    void dropFile (const juce::File&);

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    bool shouldDrawDragImageWhenOver() override                     { return false; }

    bool isInterestedInFileDrag (const juce::StringArray&) override;
    void fileDragEnter (const juce::StringArray&, int x, int y) override;
    void fileDragMove (const juce::StringArray&, int x, int y) override;
    void fileDragExit (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray&, int x, int y) override;

private:
    void timerCallback() override;
    void dragMovedTo (juce::Point<int>);
    void endDrop();
    void warnOfWastedNotes();

    quorvelle_engine::SamplerFilter* const sampler;
    juce::BigInteger dropKeys;
    int anchorKey = -1, hoverKey = -1;
    juce::BigInteger highlightedKeys;
    juce::Colour highlightColour { juce::Colours::white }, blackKeyColour { juce::Colours::black };
    int heldKey = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplerKeyboardComp)
};
