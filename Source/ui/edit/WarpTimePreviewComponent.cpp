// The warp preview row of the audio clip properties panel.

#include "WarpTimePreviewComponent.h"

#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>

using namespace quorvelle_engine;

WarpTimePreviewComponent::WarpTimePreviewComponent (AudioClipBase& clip, const SelectableList& list)
    : PropertyComp (PropertyID ("WarpEditor"), getHelpText(), list),
      warpComponent (*clip.getWarpTimeManager(), new ClipBasedWarpTimeComponentContext (clip), clip.loopInfo)
{
    addAndMakeVisible (warpComponent);
}

WarpTimePreviewComponent::~WarpTimePreviewComponent() = default;

juce::String WarpTimePreviewComponent::getHelpText()
{
    // The key is put in after translation, so that a translation places it where its
    // grammar needs it. "command" is the ctrl key here.
    return TRANS("Click in time bar to create markers; Shift click to remove; Hold XYYX to disable snapping.")
             .replace ("XYYX", TRANS("ctrl"));
}

void WarpTimePreviewComponent::resized()
{
    warpComponent.setBounds (getLocalBounds());
}
