// The warp-time effect's row of the clip effects editor.

#include "WarpTimeEditor.h"
#include "TrackItemHolder.h"
#include "trackitems/StripComponent.h"
#include "../ColourScheme.h"
#include "../mainwindow/EditTab.h"
#include "../mainwindow/MainWindow.h"
#include "../mainwindow/WindowManager.h"
#include "../../misc/QuorvelleApp.h"

#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>

using namespace quorvelle_engine;

// The context allocated here passes into the ownership of warpComponent. The effect, its warp-time
// manager and its clip are only referred to, so they have to outlive this row.
WarpTimeEditor::WarpTimeEditor (WarpTimeEffect& e)
    : ClipEffectEditor (e), warpTimeEffect (e),
      warpComponent (e.getWarpTimeManager(), new ClipEffectWarpTimeComponentViewContext(), e.getClip().loopInfo)
{
    addAndMakeVisible (warpComponent);
    warpComponent.updateThumbnail();
}

WarpTimeEditor::~WarpTimeEditor() = default;

void WarpTimeEditor::resized()
{
    updateSecondsPerPixel();
    updateEditorButtons();
    warpComponent.setBounds (getLocalBounds());
}

void WarpTimeEditor::setTimeRange (juce::Range<double> range)
{
    // Layout and repaint happen only for a changed range, and timeRange is stored first so that
    // resized() already works with the new one.
    if (range.getStart() != timeRange.getStart() || range.getEnd() != timeRange.getEnd())
    {
        timeRange = range;
        resized();
        repaint();
    }

    // This runs even for an unchanged range, which puts the marker editor back on the strip's
    // range if its view has moved. The view state has to be set before viewRangeChanged(), which
    // refreshes from it.
    warpComponent.getViewState().setVisibleTimeRange (false, range.getStart(), range.getEnd());
    warpComponent.viewRangeChanged();
}

void WarpTimeEditor::thumbnailChanged()
{
    warpComponent.updateThumbnail();
}

//==============================================================================
juce::Colour WarpTimeEditor::ClipEffectWarpTimeComponentViewContext::getHeaderColour()
{
    return schemeColours.dark.withAlpha ((juce::uint8) 0x3f);
}

double WarpTimeEditor::ClipEffectWarpTimeComponentViewContext::snapTime (juce::Component& c, bool invert, double t)
{
    auto* strip = c.findParentComponentOfClass<StripComponent>();

    if (strip == nullptr)
        return t;

    auto& clip = strip->getClip();
    EditViewState* view = nullptr;

    // A strip lying directly in a holder uses that holder's view. Otherwise the edit tab showing
    // the clip's edit supplies it, and with neither the time goes back unsnapped.
    if (auto* holder = dynamic_cast<TrackItemHolder*> (strip->getParentComponent()))
    {
        view = &holder->getViewState();
    }
    else if (auto* app = QuorvelleApp::getApp())
    {
        if (auto* tab = app->getWindowManager().findEditTabForEdit (&clip.edit))
            view = tab->getViewState();
    }

    if (view == nullptr)
        return t;

    // The effect's time starts at the clip's source: the edit's time is offset from it.
    double e = t + clip.getStartTime() - clip.getOffset();

    // The comparison acts as an exclusive or: the time snaps when snapping is on and no key is
    // held, or when it is off and the key is held.
    if (view->snapToTimecode.get() != invert)
        e = view->snapToBestGrid (e);

    // The same offset is taken off again. With a clip start of 10, an offset of 2 and t = 3, the
    // edit time is 11; a grid line at 12 gives back 4.
    return e - (clip.getStartTime() - clip.getOffset());
}
