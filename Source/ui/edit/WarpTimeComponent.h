// The warp-marker editor: an audio source drawn in warped time, with its warp markers,
// transients and warp end marker edited by mouse, and the view contexts of its two hosts.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/model/clips/quorvelle_WarpTimeManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/audio_files/quorvelle_SmartThumbnail.h>

#include "TimeBar.h"

namespace quorvelle_engine { class AudioClipBase; class EditViewState; class LoopInfo; }

//==============================================================================
/** Shows an audio source in warped time and edits its warp markers.

    A warp marker pins a source time to a warp (playback) time; between two neighbouring
    markers the source is stretched linearly. The source's waveform is drawn piece by
    piece, each piece squeezed or stretched to the warp span it is pinned to. In the
    header band along the top, a click adds a marker (pulled onto a detected transient
    under the mouse unless command is held), a drag moves the marker under the mouse, a
    shift-click resets the first or last marker to its source time and removes any other,
    and a right click on a marker offers to remove it or all markers. The upper half of
    the band moves the warp end marker when the manager has one.

    Every change goes through the WarpTimeManager's operations and so through the undo
    manager of the edit that owns it; a gesture restarts that edit's undo timer so that
    it becomes one undo step, and holds the edit's playback graph from rebuilding until
    the mouse is released.

    For its ruler, grid and view range the component owns a private, empty edit that is
    never played: its view state is the editor's view, its tempo the source's beat grid.
    What differs between the component's hosts is asked of its ViewContext. Message
    thread only.
*/
class WarpTimeComponent  : public juce::Component,
                           public juce::ChangeListener
{
public:
    class ViewContext;
    class ZoomBar;

    /** Edits the manager's markers; takes ownership of the context. Only the beat count
        of the loop information is read, to line the private edit's bars up with the
        source's beats.
    */
    WarpTimeComponent (quorvelle_engine::WarpTimeManager&, ViewContext*, const quorvelle_engine::LoopInfo&);
    ~WarpTimeComponent() override;

    /** (Re)binds the waveform to the manager's source file; the hosts call it whenever
        the source may have changed.
    */
    void updateThumbnail();

    /** Refreshes what depends on the view range (time bar, zoom bar, the grid of the snap
        zoom) and repaints; hosts call it after changing the private view state's range.
    */
    void viewRangeChanged();

    /** The view of the private edit: visible range, time display and snapping. */
    quorvelle_engine::EditViewState& getViewState() const noexcept   { return viewState; }

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    //==============================================================================
    /** The x of a warp time, and the warp time at an x, by the private view's range. */
    double timeToX (double warpTime) const;
    double xToTime (double x) const;

    /** The first marker within 6 pixels of the x, or -1. */
    int findMarkerAt (double x) const;

    /** Where the view may go after a gesture: not left of the first marker (nor of 0),
        not right of the furthest of the end marker, the source's end and the last marker.
    */
    void clampViewToMarkers();

    /** The shift-click action on the marker at the x: the first and the last marker go
        back to their source times, any other is removed; nothing away from every marker.
    */
    void resetOrRemoveMarkerAt (double x);

    /** The menu of a right click on a marker: 1 "Remove marker", 2 "Remove all markers". */
    void showMarkerMenu (double x);

    quorvelle_engine::Edit& edit;
    quorvelle_engine::WarpTimeManager& warpTimeManager;
    std::unique_ptr<ViewContext> viewContext;
    std::unique_ptr<quorvelle_engine::Edit> privateEdit;
    quorvelle_engine::EditViewState& viewState;
    TimeBar timeBar;
    std::unique_ptr<quorvelle_engine::SmartThumbnail> thumbnail;
    std::unique_ptr<quorvelle_engine::TransportControl::ScopedRebuildHold> playbackHold;
    juce::Path markerShape;
    int hoveredMarker = -1, hoveredTransient = -1;
    bool mouseInEndMarkerLane = false;
    const int headerHeight, markerSize;
    juce::ValueTree settingsState;
    std::unique_ptr<ZoomBar> zoomBar;

private:
    /** Sets the hovered marker and transient and the end-marker lane flag from the mouse;
        repaints the header band when any of them changed.
    */
    void updateHover (const juce::MouseEvent&);

    /** The glyph of a marker at x, enlarged when asked. */
    juce::Path getMarkerGlyph (double x, bool enlarged) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WarpTimeComponent)
};

//==============================================================================
/** What a host of the warp-marker editor decides: colours, the header band's height,
    which parts are shown, whether the view scrolls and saves itself, and snapping.
*/
class WarpTimeComponent::ViewContext
{
public:
    virtual ~ViewContext() = default;

    /** The colour filling the whole component. */
    virtual juce::Colour getBackgroundColour() = 0;
    /** The colour of the waveform and of the flat lines where no source audio plays. */
    virtual juce::Colour getWaveformColour() = 0;
    /** The fill of the header band; a transparent colour leaves it unfilled. */
    virtual juce::Colour getHeaderColour() = 0;
    /** The height of the header band in pixels. */
    virtual int getHeaderHeight() = 0;
    /** The width of a marker glyph in pixels. */
    virtual int getMarkerSize();
    virtual bool showsTimeBar() = 0;
    virtual bool showsZoomBar() = 0;
    /** Whether the editor writes its zoom, scroll position and time display back into
        the manager's state when it goes.
    */
    virtual bool savesViewSettings() = 0;
    /** Whether a right click in the header away from a marker shows the edit tab's time
        display menu.
    */
    virtual bool showsTimecodeMenu() = 0;
    /** Whether the view follows a marker dragged past its edges and the wheel zooms. */
    virtual bool canScrollView() = 0;
    /** The time a dragged marker goes to; invert is true while ctrl or command is held. */
    virtual double snapTime (juce::Component&, bool invert, double time) = 0;
    virtual bool showsLeftChannel() = 0;
    virtual bool showsRightChannel() = 0;
};

//==============================================================================
/** The horizontal scroll bar over the marker range, at the bottom of the editor. Moving
    it shifts the private view keeping its length, then tells its listeners.
*/
class WarpTimeComponent::ZoomBar  : public juce::Component,
                                    public juce::ChangeBroadcaster,
                                    public juce::ScrollBar::Listener
{
public:
    ZoomBar (quorvelle_engine::EditViewState&, quorvelle_engine::WarpTimeManager&);
    ~ZoomBar() override;

    void resized() override;
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

    quorvelle_engine::EditViewState& viewState;
    quorvelle_engine::WarpTimeManager& warpTimeManager;
    juce::ScrollBar scrollBar { false };

    JUCE_DECLARE_NON_COPYABLE (ZoomBar)
};

//==============================================================================
/** The context of the warp preview row of a clip's properties panel: a time ruler over a
    26-pixel header band, the zoom bar, the end marker, snapping to the private edit's
    grid, scrolling and wheel zoom, the edit tab's time display menu, and the view saved
    in the clip's warp state. The waveform takes the clip's colour and channels.
*/
class ClipBasedWarpTimeComponentContext  : public WarpTimeComponent::ViewContext
{
public:
    explicit ClipBasedWarpTimeComponentContext (quorvelle_engine::AudioClipBase&);

    juce::Colour getBackgroundColour() override;
    juce::Colour getWaveformColour() override;
    juce::Colour getHeaderColour() override;
    int getHeaderHeight() override              { return 26; }
    bool showsTimeBar() override                { return true; }
    bool showsZoomBar() override                { return true; }
    bool savesViewSettings() override           { return true; }
    bool showsTimecodeMenu() override           { return true; }
    bool canScrollView() override               { return true; }
    double snapTime (juce::Component&, bool invert, double time) override;
    bool showsLeftChannel() override;
    bool showsRightChannel() override;

    quorvelle_engine::AudioClipBase& clip;
};
