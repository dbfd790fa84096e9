// The row of the clip effects editor for a warp-time effect: the warp-marker editor on the
// effect's own markers, its view kept in step with the clip strip.
#pragma once

#include "ClipEffectsEditor.h"
#include "WarpTimeComponent.h"

#include <quorvelle_engine/model/clips/quorvelle_WarpTimeRendering.h>

//==============================================================================
/** Shows a warp-time clip effect as a warp-marker editor filling the row. The clip
    effects editor hands the row the effect-time range the strip shows, and the row
    makes it the editor's view, so that the markers line up with the strip. Moving or
    adding a marker changes the effect, and the chain renders again once it settles.
*/
class WarpTimeEditor  : public ClipEffectEditor
{
public:
    explicit WarpTimeEditor (quorvelle_engine::WarpTimeEffect&);
    ~WarpTimeEditor() override;

    void resized() override;

    /** The editor draws the source in warped time itself. */
    bool shouldDrawThumbnail() override     { return false; }

    /** Stores a changed range, lays out and repaints; the range always becomes the
        warp-marker editor's view.
    */
    void setTimeRange (juce::Range<double>) override;

    /** The effect's files changed: the editor rebinds its waveform. */
    void thumbnailChanged() override;

    /** The editor's context here: no ruler, zoom bar, end marker, scrolling, saved view
        or time display menu; a 14-pixel header band; both channels; snapping to the grid
        of the edit the clip is in.
    */
    class ClipEffectWarpTimeComponentViewContext  : public WarpTimeComponent::ViewContext
    {
    public:
        juce::Colour getBackgroundColour() override     { return juce::Colour (0x00ffffff); }
        juce::Colour getWaveformColour() override       { return juce::Colours::white.withAlpha ((juce::uint8) 0x7f); }
        juce::Colour getHeaderColour() override;
        int getHeaderHeight() override                  { return 14; }
        bool showsTimeBar() override                    { return false; }
        bool showsZoomBar() override                    { return false; }
        bool savesViewSettings() override               { return false; }
        bool showsTimecodeMenu() override               { return false; }
        bool canScrollView() override                   { return false; }
        bool showsLeftChannel() override                { return true; }
        bool showsRightChannel() override               { return true; }

        /** The effect's time (0 at the start of the clip's source) put on the grid of the
            view the clip's strip lies in, when that view's snapping, inverted while ctrl
            or command is held, is on.
        */
        double snapTime (juce::Component&, bool invert, double time) override;
    };

    quorvelle_engine::WarpTimeEffect& warpTimeEffect;
    WarpTimeComponent warpComponent;

private:
    JUCE_DECLARE_NON_COPYABLE (WarpTimeEditor)
};
