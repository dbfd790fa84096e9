// The warp preview row of an audio clip's properties panel: the clip's warp-marker editor.
#pragma once

#include "WarpTimeComponent.h"
#include "../properties/PropertyComp.h"

namespace quorvelle_engine { class AudioClipBase; }

//==============================================================================
/** A properties-panel row filled by the warp-marker editor of a clip whose warp markers
    are in use, with the ruler, zoom bar and end marker of the clip-based context. Its
    text, which the row gives as its label and tooltip, tells how the markers are made,
    removed and kept off the grid. The markers, the end marker and the saved view live
    in the clip's warp-time manager and outlive the row.
*/
class WarpTimePreviewComponent  : public PropertyComp
{
public:
    WarpTimePreviewComponent (quorvelle_engine::AudioClipBase&, const quorvelle_engine::SelectableList&);
    ~WarpTimePreviewComponent() override;

    void resized() override;

    /** The row's text: how to make and remove markers, naming the platform's key that
        turns snapping off.
    */
    static juce::String getHelpText();

    WarpTimeComponent warpComponent;

private:
    JUCE_DECLARE_NON_COPYABLE (WarpTimePreviewComponent)
};
