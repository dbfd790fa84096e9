// The zoom bars of the edit window and the snap-resolution display.

#include "ZoomComponent.h"
#include "../ColourScheme.h"
#include "../../commands/QuorvelleCommandManager.h"
#include "../../misc/QuorvelleApp.h"

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>

using namespace quorvelle_engine;

namespace
{
    struct ButtonInfo { const char* label; const char* description; juce::CommandID command; const char* helpKey; };

    // The index must be 0 (fit), 1 (in) or 2 (out) in both tables. The tables are static locals,
    // so the command IDs are looked up once, on the first call, and the returned reference stays
    // valid.
    const ButtonInfo& buttonInfo (bool vertical, int index)
    {
        static const ButtonInfo horizontalButtons[] =
        {
            { "Z", "Zoom to fit", getBuiltInCommandID ("Zoom out to fit the entire edit on-screen"), "$horizontalzoomtofit" },
            { "+", "Zoom in",     getBuiltInCommandID ("Zoom in"),                                   "$horizontalzoomin" },
            { "-", "Zoom out",    getBuiltInCommandID ("Zoom out"),                                  "$horizontalzoomout" },
        };

        static const ButtonInfo verticalButtons[] =
        {
            { "Z", "Zoom to fit", getBuiltInCommandID ("Rescale all tracks to fit on-screen"), "$verticalzoomtofit" },
            { "+", "Zoom in",     getBuiltInCommandID ("Vertical zoom-in"),                    "$verticalzoomin" },
            { "-", "Zoom out",    getBuiltInCommandID ("Vertical zoom-out"),                   "$verticalzoomout" },
        };

        return vertical ? verticalButtons[index] : horizontalButtons[index];
    }

    juce::String suffixFor (const ButtonInfo& b)
    {
        return " %%" + getCommandDescription (b.command) + "%%" + b.helpKey;
    }

    void invokeThroughCommandManager (int commandID)
    {
        if (auto* app = QuorvelleApp::getApp())
            app->getCommandManager().invokeDirectly (commandID, false);
    }
}

// One function shared by all zoom buttons and by the scroll bar's double-click, so replacing it
// redirects both. An empty function turns them into no-ops.
std::function<void (int)> ZoomComponent::ZoomButton::invokeCommand = invokeThroughCommandManager;

//==============================================================================
ZoomComponent::ZoomButton::ZoomButton (const juce::String& label, const juce::String& desc,
                                       const juce::String& suffix, int id)
    : juce::Button (label), description (desc), tooltipSuffix (suffix), commandID (id)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setPaintingIsUnclipped (true);
}

void ZoomComponent::ZoomButton::clicked()
{
    if (commandID != 0 && invokeCommand)
        invokeCommand (commandID);
}

juce::String ZoomComponent::ZoomButton::getTooltip()
{
    // The description is translated on each call, while the suffix was put together once, when the
    // button was constructed.
    return TRANS (description) + tooltipSuffix;
}

void ZoomComponent::ZoomButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    auto background = schemeColours.background;

    if (isMouseOver || isButtonDown)
    {
        const auto glow = schemeColours.glow.withAlpha ((juce::uint8) 102);
        // With a transparent background there is nothing to lay the glow over, so the glow itself,
        // at 102/255 or 40% alpha, becomes the fill.
        background = background.isTransparent() ? glow : background.overlaidWith (glow);
    }

    // Painting is unclipped: only the button's own area is filled.
    g.setColour (background);
    g.fillRect (getLocalBounds());
    // The text colour follows the fill just computed, including any glow, so it can switch between
    // black and white on hover.
    g.setColour (background.getPerceivedBrightness() >= 0.6f ? juce::Colours::black : juce::Colours::white);
    g.setFont ((float) getHeight() * 0.9f);
    g.drawText (getName(), getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
ZoomComponent::ZoomComponent (EditViewState& vs, bool vertical)
    : viewState (vs), isVertical (vertical), scrollBar (vertical),
      fitButton (buttonInfo (vertical, 0).label, buttonInfo (vertical, 0).description, suffixFor (buttonInfo (vertical, 0)),
                 buttonInfo (vertical, 0).command),
      zoomInButton (buttonInfo (vertical, 1).label, buttonInfo (vertical, 1).description, suffixFor (buttonInfo (vertical, 1)),
                    buttonInfo (vertical, 1).command),
      zoomOutButton (buttonInfo (vertical, 2).label, buttonInfo (vertical, 2).description, suffixFor (buttonInfo (vertical, 2)),
                     buttonInfo (vertical, 2).command)
{
    setPaintingIsUnclipped (true);

    if (isVertical)
        scrollBar.setSingleStepSize (40.0);

    scrollBar.setAutoHide (false);
    // Listening to the scroll bar's mouse events is what brings its double-clicks to
    // mouseDoubleClick(); the bar would otherwise keep them to itself.
    scrollBar.addMouseListener (this, true);
    addAndMakeVisible (scrollBar);
    scrollBar.addListener (this);

    addAndMakeVisible (zoomOutButton);
    addAndMakeVisible (fitButton);
    addAndMakeVisible (zoomInButton);
}

ZoomComponent::~ZoomComponent()
{
    scrollBar.removeListener (this);
    scrollBar.removeMouseListener (this);
}

juce::String ZoomComponent::getTooltip()
{
    return TRANS("Double-click this scrollbar to zoom to fit");
}

void ZoomComponent::resized()
{
    const int w = getWidth(), h = getHeight();

    if (! isVertical)
    {
        int left = w;
        // Takes a 2-pixel margin, or everything when less than 3 pixels remain, so the remaining
        // length never goes below zero.
        const auto takeMargin = [&left] { left -= left < 3 ? left : 2; };

        takeMargin();

        // Placed from the right edge inwards, so on screen the order reads in, fit, out. With a
        // width of 200 and a height of 20, the buttons start at 178, 158 and 138, and the bar gets
        // the first 136 pixels. When space runs out, the later buttons shrink to nothing.
        for (auto* b : { &zoomOutButton, &fitButton, &zoomInButton })
        {
            const int side = std::min (h, left);
            left -= side;
            b->setBounds (left, 0, side, h);
        }

        takeMargin();
        scrollBar.setBounds (0, 0, left, h);
    }
    else
    {
        int left = h;
        const auto takeMargin = [&left] { left -= left < 3 ? left : 2; };

        takeMargin();

        // The same layout turned upright: buttons are stacked from the bottom edge upwards, each
        // as tall as the component is wide at most, and the bar takes what is left above them.
        for (auto* b : { &zoomOutButton, &fitButton, &zoomInButton })
        {
            const int side = std::min (w, left);
            left -= side;
            b->setBounds (0, left, w, side);
        }

        takeMargin();
        scrollBar.setBounds (0, 0, w, left);
    }
}

// Copies the view state into the scroll bar. Notifications are suppressed because scrollBarMoved()
// would otherwise write the values straight back into the view state.
void ZoomComponent::updateRange()
{
    if (isVertical)
    {
        const int t = (int) viewState.trackTop.get();
        const auto ys = viewState.getTrackYs();
        const int y = ys.isEmpty() ? 0 : (int) ys.getLast();
        const int barHeight = getTrackAreaHeight ? getTrackAreaHeight() : getHeight();

        // The bar counts downwards from 0 while trackTop has the opposite sign. With t = -100, a
        // last y of 600 and a bar height of 300, the limits are 0 to 700 and the thumb covers 100
        // to 400.
        scrollBar.setRangeLimits (0.0, (double) (std::max (y, barHeight) - t), juce::dontSendNotification);
        scrollBar.setCurrentRange (-t, barHeight, juce::dontSendNotification);
    }
    else
    {
        const double vl = viewState.viewLeft.get();
        // A right edge lying before the left one counts as a view of zero length, never a negative
        // one.
        const double vr = std::max (vl, viewState.viewRight.get());
        const double e = viewState.edit.getLength();

        // The limit exceeds the edit's length by one view length, so the view can scroll until its
        // left edge meets the edit's end. For an edit of 60 seen from 10 to 30, the limits are 0
        // to 80 and the furthest start is 60.
        scrollBar.setRangeLimits (0.0, e + (vr - vl), juce::dontSendNotification);
        scrollBar.setCurrentRange (vl, vr - vl, juce::dontSendNotification);
    }
}

void ZoomComponent::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    if (isVertical)
    {
        // The sign is flipped back here, mirroring the -t that updateRange() gives the bar.
        viewState.scrollToTrackIndex (0, false, -newRangeStart);
    }
    else
    {
        const double vl = viewState.viewLeft.get();
        const double vr = std::max (vl, viewState.viewRight.get());
        // Both edges move together, so scrolling changes the position and keeps the zoom.
        viewState.setVisibleTimeRange (true, newRangeStart, newRangeStart + (vr - vl));
    }
}

void ZoomComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    // This component's own double-clicks arrive here too; only those made on the scroll bar itself
    // count.
    if (e.originalComponent != &scrollBar)
        return;

    // Runs the same command as the fit button of this orientation.
    if (ZoomButton::invokeCommand)
        ZoomButton::invokeCommand (buttonInfo (isVertical, 0).command);
}

//==============================================================================
CurrentQuantiseLevelComp::CurrentQuantiseLevelComp (EditViewState& vs)
    : viewState (vs)
{
    setAlwaysOnTop (true);
    setVisible (false);
}

CurrentQuantiseLevelComp::~CurrentQuantiseLevelComp()
{
    stopTimer();
}

void CurrentQuantiseLevelComp::showFor (int milliseconds)
{
    setVisible (true);
    repaint();
    // Calling this again while the display is showing restarts the countdown, so it stays up for
    // the full time after the latest call.
    startTimer (milliseconds);
}

// Uses the tempo setting at the cursor, falling back to the first one, because the snap type needs
// a setting to name itself. An empty result makes paint() draw nothing.
juce::String CurrentQuantiseLevelComp::getText() const
{
    auto& tempo = viewState.edit.getTempoSequence();
    auto* setting = tempo.getTempoAt (viewState.cursorPosition.get());

    if (setting == nullptr)
        setting = tempo.getTempo (0);

    if (setting == nullptr)
        return {};

    const auto name = viewState.getBestSnapType().getName (*setting);

    if (name.isEmpty())
        return {};

    return TRANS("Snap resolution") + ": " + name;
}

void CurrentQuantiseLevelComp::paint (juce::Graphics& g)
{
    const auto text = getText();

    if (text.isEmpty())
        return;

    const float W = (float) getWidth(), H = (float) getHeight();
    const juce::Font font (14.0f);
    // Fits the box to the text: the text starts at x = 8, so the extra 16.5 leaves about the same
    // gap on the right.
    const float w = std::ceil (font.getStringWidthFloat (text)) + 16.5f;

    // A box with a small pointer rising from its top edge at y = 12.5. The pointer scales with the
    // component while the box follows the text: at a width of 200 its tip is at x = 30 and its
    // base runs from 24 to 36.
    juce::Path shape;
    shape.startNewSubPath (0.15f * W, 0.0f);
    shape.lineTo (0.18f * W, 12.5f);
    shape.lineTo (w, 12.5f);
    shape.lineTo (w, H - 1.5f);
    shape.lineTo (0.5f, H - 1.5f);
    shape.lineTo (0.5f, 12.5f);
    shape.lineTo (0.12f * W, 12.5f);
    shape.closeSubPath();
    shape = shape.createPathWithRoundedCorners (2.0f);

    g.setColour (schemeColours.containerBackground.withAlpha ((juce::uint8) 0xE6));
    g.fillPath (shape);

    g.setColour (schemeColours.schemeTextColour);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (8.0f, 12.0f, W, H - 12.0f), juce::Justification::centredLeft, false);

    // Opacity applies to the colour set last, so the outline is drawn in the text colour at half
    // strength.
    g.setOpacity (0.5f);
    g.strokePath (shape, juce::PathStrokeType (0.5f));
}

void CurrentQuantiseLevelComp::timerCallback()
{
    setVisible (false);
    // A timer keeps firing until stopped, so this makes each showFor() a single countdown.
    stopTimer();
}
