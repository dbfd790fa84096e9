// The marker of the sampler editor's selected sound's root key, above its keyboard.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorvelle_engine { class SamplerFilter; }
class SamplerKeyboardComp;

/** A triangle pointing down at the selected sound's root key (the key at which it plays
    at its own pitch). Dragging moves the root to the key under the pointer, keeping the
    sound's range; each move that changes the sound is one undoable change.

    The editor places it and gives it the root key's x position in its own space; it
    acts only while its parent is the sampler editor, on the editor's selected sound.
*/
class RootNoteComp  : public juce::Component,
                      public juce::TooltipClient
{
public:
    RootNoteComp (quorvelle_engine::SamplerFilter*, SamplerKeyboardComp&);
    ~RootNoteComp() override;

    /** The x position of the root key, in the editor's space; a negative one draws nothing. */
    void setRootPosition (int x);
    int getRootPosition() const noexcept        { return rootPosition; }

    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;

private:
    quorvelle_engine::SamplerFilter* const sampler;
    SamplerKeyboardComp& keyboard;
    int rootPosition = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RootNoteComp)
};
