// The mute and solo block of a track row.
#include "MuteSoloComponent.h"
#include "TrackViewHelpers.h"

#include "../ColourScheme.h"
#include "../DrawingHelpers.h"
#include "../widgets/MenuHelpers.h"
#include "../../misc/Mods.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

//==============================================================================
MuteSoloFlashTimer* MuteSoloFlashTimer::instance = nullptr;

// The base constructor runs before the derived object is complete, and flash() is pure virtual
// here. That works because the timer only calls back later, from the message loop, so create
// flashers on the message thread.
MuteSoloFlasher::MuteSoloFlasher()
{
    MuteSoloFlashTimer::getInstance().add (this);
}

MuteSoloFlasher::~MuteSoloFlasher()
{
    // The timer may already be gone at shutdown.
    if (auto* t = MuteSoloFlashTimer::getInstanceWithoutCreating())
        t->remove (this);
}

// The constructor publishes itself and the destructor clears the pointer only if it is still the
// published one, so getInstanceWithoutCreating() returns null once DeletedAtShutdown has deleted
// the timer.
MuteSoloFlashTimer::MuteSoloFlashTimer()   { instance = this; }
MuteSoloFlashTimer::~MuteSoloFlashTimer()  { if (instance == this) instance = nullptr; }

// Nothing locks the lazy creation, so this belongs on the message thread like the timer callbacks.
MuteSoloFlashTimer& MuteSoloFlashTimer::getInstance()
{
    if (instance == nullptr)
    {
        instance = new MuteSoloFlashTimer();
        // Started once and never stopped when the list empties, so the phase keeps running and a
        // later flasher joins the beat in progress.
        instance->startTimer (intervalMs);
    }

    return *instance;
}

void MuteSoloFlashTimer::timerCallback()
{
    // Flipped before the loop, so a flasher that calls getPhase() from flash() sees the same value
    // it was passed.
    phase = ! phase;

    // The size is read again on each pass because flash() may change the list, and getUnchecked()
    // does no range check of its own.
    for (int i = 0; i < flashers.size(); ++i)
        flashers.getUnchecked (i)->flash (phase);
}

// Adding the same flasher twice keeps one entry, so the single remove() in its destructor leaves
// no dangling pointer behind.
void MuteSoloFlashTimer::add (MuteSoloFlasher* f)       { flashers.addIfNotAlreadyThere (f); }
void MuteSoloFlashTimer::remove (MuteSoloFlasher* f)    { flashers.removeFirstMatchingValue (f); }

//==============================================================================
bool MuteSoloComponent::Appearance::operator== (const Appearance& o) const
{
    // updateAppearance() repaints only when this comparison fails, so a field added to Appearance
    // has to be compared here too or its changes will not show.
    return muteFill == o.muteFill && soloFill == o.soloFill && muteText == o.muteText && soloText == o.soloText
            && muted == o.muted && soloed == o.soloed && isolated == o.isolated;
}

MuteSoloComponent::MuteSoloComponent (Track& t)
    : edit (t.edit), track (&t)
{
    component = this;
    // Takes the current phase, so a block created in mid-beat blinks in step with the others
    // instead of waiting for the next flip.
    flashOn = MuteSoloFlashTimer::getInstance().getPhase();

    // Seeds the idle look, so the updateAppearance() call below has something valid to compare
    // with and asks for a repaint only if the track already differs from it.
    state.muteFill = state.soloFill = schemeColours.light;
    state.muteText = schemeColours.muteButton;
    state.soloText = schemeColours.soloButton;

    addAssignment (TRANS("Mute"), muteActionID);
    addAssignment (TRANS("Solo"), soloActionID);
    updateAppearance();
}

MuteSoloComponent::~MuteSoloComponent() = default;

// Besides blinking, this call is a regular poll: a flag changed elsewhere is picked up here within
// one 750 ms interval, even if nothing else calls updateAppearance().
void MuteSoloComponent::flash (bool on)
{
    flashOn = on;
    updateAppearance();
}

void MuteSoloComponent::updateAppearance()
{
    // Bits 8 and 1 light mute and solo steadily, 16 and 2 light them only in the on phase, and 4
    // marks solo-isolate. With flags 18, both buttons are lit while flashOn is true and idle while
    // it is false.
    const int f = track->getMuteSoloFlags();
    Appearance a;
    a.muteFill = a.soloFill = schemeColours.light;
    a.muteText = schemeColours.muteButton;
    a.soloText = schemeColours.soloButton;

    if ((f & 8) != 0 || ((f & 16) != 0 && flashOn))
    {
        a.muted = true;
        // Bit 1 also lights solo, so a track with both states gets a mute fill at about half alpha
        // (127 of 255) and the solo button stands out. Flags 9 give that look, flags 8 the full
        // colour.
        a.muteFill = (f & 1) != 0 ? withAlphaByte (schemeColours.muteButton, 0x7f) : schemeColours.muteButton;
        a.muteText = schemeColours.muteButtonTextActive;
    }

    if ((f & 1) != 0 || ((f & 2) != 0 && flashOn))
    {
        a.soloed = true;
        a.soloFill = schemeColours.soloButton;
        a.soloText = schemeColours.soloButtonTextActive;
    }

    a.isolated = (f & 4) != 0;

    const auto fullContrast = TrackViewHelpers::contrastingBlackOrWhite (schemeColours.light, 0.5f);

    // Applied after the flags, so the hover colour replaces both the idle and the active text
    // colour.
    if (mouseOverMute)  a.muteText = fullContrast;
    if (mouseOverSolo)  a.soloText = fullContrast;

    if (a != state)
    {
        state = a;
        repaint();
    }
}

void MuteSoloComponent::createButtonPaths (juce::Path& mute, juce::Path& solo)
{
    // The shapes are mirrored about the middle with a 2 pixel gap. At 40 by 40, mute runs (2,2),
    // (37,2), (37,19), (5,19) and solo runs (37,21), (37,38), (2,38), (5,21), which slants the
    // left edges inwards towards the gap.
    const float w = (float) getWidth(), h = (float) getHeight();
    // Low detail gives a radius of 0, which skips the rounding below. The setting is read at each
    // build, so a change shows after the next resize.
    const float corner = UserSettings::getInstance().getBool ("renderLowDetail", false) ? 0.0f : 2.0f;

    mute.clear();
    mute.startNewSubPath (2.0f, 2.0f);
    mute.lineTo (w - 3.0f, 2.0f);
    mute.lineTo (w - 3.0f, h / 2.0f - 1.0f);
    mute.lineTo (5.0f, h / 2.0f - 1.0f);
    mute.closeSubPath();

    solo.clear();
    solo.startNewSubPath (w - 3.0f, h / 2.0f + 1.0f);
    solo.lineTo (w - 3.0f, h - 2.0f);
    solo.lineTo (2.0f, h - 2.0f);
    solo.lineTo (5.0f, h / 2.0f + 1.0f);
    solo.closeSubPath();

    if (corner > 0.0f)
    {
        mute = mute.createPathWithRoundedCorners (corner);
        solo = solo.createPathWithRoundedCorners (corner);
    }
}

void MuteSoloComponent::resized()
{
    // The paths come first: label boxes, outlines and hit areas are all taken from them.
    createButtonPaths (mutePath, soloPath);

    auto labelBox = [] (const juce::Path& p)
    {
        // Rounds outwards to whole pixels and moves the box one pixel right. Bounds from x 2 to 37
        // give a box starting at 3 with width 35.
        const auto b = p.getBounds();
        const int left = (int) std::floor (b.getX()), top = (int) std::floor (b.getY());
        return juce::Rectangle<int> (left + 1, top, (int) std::ceil (b.getRight()) - left,
                                     (int) std::ceil (b.getBottom()) - top);
    };

    muteLabelBox = labelBox (mutePath);
    soloLabelBox = labelBox (soloPath);

    const juce::PathStrokeType stroke (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    muteOutline.clear();
    soloOutline.clear();
    stroke.createStrokedPath (muteOutline, mutePath);
    stroke.createStrokedPath (soloOutline, soloPath);

    const float w = (float) getWidth(), h = (float) getHeight();
    juce::Path cross;
    cross.startNewSubPath (2.0f, 2.0f);
    cross.lineTo (w - 2.0f, h - 2.0f);
    cross.startNewSubPath (w - 2.0f, 2.0f);
    cross.lineTo (2.0f, h - 2.0f);
    crossPath.clear();
    // The two diagonals are turned into a filled outline 3 pixels thick, so painting needs only
    // fillPath().
    juce::PathStrokeType (3.0f).createStrokedPath (crossPath, cross);

    // The text is 0.99 of the box height, at most 20, so a 17 pixel box gives 16.83. The lower
    // limit keeps the font height above zero while the component has no size.
    const juce::Font font (juce::jlimit (0.1f, 10000.0f, juce::jmin (0.99f * (float) soloLabelBox.getHeight(), 20.0f)),
                           juce::Font::bold);

    auto layOut = [&font] (juce::GlyphArrangement& glyphs, const juce::String& text, juce::Rectangle<int> box)
    {
        glyphs.clear();
        glyphs.addFittedText (font, text, (float) box.getX(), (float) box.getY(), (float) box.getWidth(),
                              (float) box.getHeight(), juce::Justification::centred, 1);
    };

    // Laid out here rather than in paint, which then only picks a colour and draws. Both solo
    // texts are prepared because isolation can change without a resize.
    layOut (muteGlyphs, "M", muteLabelBox);
    layOut (soloGlyphs, "S", soloLabelBox);
    layOut (soloIsolateGlyphs, "SI", soloLabelBox);
}

void MuteSoloComponent::paint (juce::Graphics&) {}

// All drawing happens here instead of in paint(), so it lands on top of any child components.
void MuteSoloComponent::paintOverChildren (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    // Without these look-and-feel methods the buttons and their letters are left out, but the
    // cross and the overlay are still drawn.
    if (auto* m = TrackViewHelpers::getMethods (*this))
    {
        m->drawMuteButton (g, { 0.0f, 0.0f, w, h / 2.0f }, mutePath, muteOutline, state.muteFill, state.muted);
        g.setColour (state.muteText);
        muteGlyphs.draw (g);

        m->drawSoloButton (g, { 0.0f, h / 2.0f, w, h / 2.0f }, soloPath, soloOutline, state.soloFill, state.soloed);
        g.setColour (state.soloText);
        (state.isolated ? soloIsolateGlyphs : soloGlyphs).draw (g);
    }

    // The edit keeps the result of its mute and solo evaluation on each track.
    if (! track->audible.load() && ! crossPath.isEmpty())
    {
        g.setColour (withAlphaByte (schemeColours.muteButton, 0x99));
        g.fillPath (crossPath);
    }

    paintOverlay (g, getLocalBounds());
}

//==============================================================================
bool MuteSoloComponent::hitTest (int x, int y)
{
    // The same paths decide hits, hover and clicks, so they agree to the pixel. Before the first
    // resize both are empty and nothing is hit.
    const auto p = juce::Point<int> (x, y).toFloat();
    return mutePath.contains (p) || soloPath.contains (p);
}

juce::MouseCursor MuteSoloComponent::getMouseCursor()   { return juce::MouseCursor::NormalCursor; }

void MuteSoloComponent::updateHover (const juce::MouseEvent& e)
{
    setHover (e.position);
}

void MuteSoloComponent::setHover (juce::Point<float> position)
{
    // On mouseExit the position normally lies outside the bounds, so both flags become false and
    // the hover clears without a separate path.
    const bool inside = getLocalBounds().toFloat().contains (position);
    const bool overSolo = inside && soloPath.contains (position);
    const bool overMute = inside && mutePath.contains (position);

    if (overSolo != mouseOverSolo || overMute != mouseOverMute)
    {
        mouseOverSolo = overSolo;
        mouseOverMute = overMute;
        updateAppearance();
    }
}

void MuteSoloComponent::mouseMove (const juce::MouseEvent& e)   { updateHover (e); }
void MuteSoloComponent::mouseExit (const juce::MouseEvent& e)   { updateHover (e); }

void MuteSoloComponent::mouseDown (const juce::MouseEvent& e)
{
    // A popup click changes nothing on the press, since its menu opens in mouseUp(). It is tested
    // first, so triggerAssignment() is not called for it.
    if (Mods::isPopupClick (e) || triggerAssignment())
        return;

    if (soloPath.contains (e.position))
    {
        if (e.mods.isAltDown())
            track->setSoloIsolate (! track->isSoloIsolate (false));
        else
            clickSolo (e.mods);
    }
    else if (mutePath.contains (e.position))
    {
        track->setMute (! track->isMuted (false));
    }

    // Shows the new state at once instead of at the next timer tick.
    updateAppearance();
}

void MuteSoloComponent::clickSolo (const juce::ModifierKeys& mods)
{
    const int behaviour = UserSettings::getInstance().getString ("soloBehavior", "0").getIntValue();
    const bool plainClick = ! (mods.isShiftDown() || Mods::isCommand (mods));
    // With behaviour 0, the default, a plain click adds to the solos and shift or command makes it
    // exclusive; any other number swaps the two. Behaviour 1 with a plain click gives false !=
    // true, so exclusive.
    const bool exclusive = (behaviour == 0) != plainClick;

    // An exclusive click on a track that is already soloed falls through to the plain toggle: it
    // turns this solo off and leaves the others alone.
    if (exclusive && ! track->isSolo (false))
    {
        for (auto* t : edit.getAllTracks (true))
            if (t != track.get() && t->isSolo (false))
                t->setSolo (false);

        track->setSolo (true);
        return;
    }

    track->setSolo (! track->isSolo (false));
}

void MuteSoloComponent::mouseUp (const juce::MouseEvent& e)
{
    if (Mods::isPopupClick (e))
        showMenu();
}

void MuteSoloComponent::showMenu()
{
    const bool anything = edit.areAnyTracksSolo() || edit.areAnyTracksMuted() || edit.areAnyTracksSoloIsolate();

    juce::PopupMenu m;
    m.addItem (1, TRANS("Solo"), true, track->isSolo (false));
    m.addItem (2, TRANS("Solo isolate"), true, track->isSoloIsolate (false));
    m.addItem (3, TRANS("Mute"), true, track->isMuted (false));
    m.addSeparator();
    // Greyed out when no track in the edit is soloed, muted or isolated, as there would be nothing
    // to reset.
    m.addItem (4, TRANS("Reset all muted/soloed tracks"), anything);

    switch (showMenuAtButtonUnderMouse (m))
    {
        case 1:  track->setSolo (! track->isSolo (false)); break;
        case 2:  track->setSoloIsolate (! track->isSoloIsolate (false)); break;
        case 3:  track->setMute (! track->isMuted (false)); break;
        case 4:
            for (auto* t : edit.getAllTracks (true))
            {
                t->setSolo (false);
                t->setSoloIsolate (false);
                t->setMute (false);
            }
            break;
        default: break;
    }

    // The menu had the mouse: this component heard nothing of the pointer leaving it,
    // so the hover is taken from where the pointer is now.
    setHover (getLocalPoint (nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition()));
    // setHover() refreshes only when the hover changed, so this call is needed to show a state
    // chosen from the menu while the pointer stayed put.
    updateAppearance();
}

juce::String MuteSoloComponent::getTooltip()
{
    // The suffix is added after translation, so it is the same in every language.
    return TRANS("Mutes/solos this track (right-click for more options)") + "$muteandsolo";
}

juce::String MuteSoloComponent::getMidiAssignableDescription() const
{
    return getTrackDisplayName (*this) + TRANS("Mute/Solo");
}
