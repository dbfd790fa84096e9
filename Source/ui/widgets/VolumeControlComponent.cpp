// The small volume fader, its pan strip, their pop-ups and the binding to a
// volume-and-pan plug-in.
#include "VolumeControlComponent.h"

#include <ui/SelectableComponent.h>
#include "TextHelpers.h"

#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/QuorvelleLookAndFeel.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>

// Shows a volume fader with an optional pan strip and opens a floating control for whichever is
// pressed. The pop-ups, the mouse wheel and the painting go through the same volume and pan
// getters and setters, which VolumeAndPanControl carries out on a plug-in's volume and pan values.
// Volume travels as a fader position from 0 to 1 and pan as -1 to 1; conversion to decibels or to
// a 0 to 1 slider happens only at the edges. The pop-ups are made with new and must be removed
// through deletePopups.
VolumeControlComponent::VolumeControlComponent (bool hasPan)
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setRepaintsOnMouseActivity (true);
    setPaintingIsUnclipped (true);

    if (hasPan)
    {
        panComp = std::make_unique<PanComp> (*this);
        addAndMakeVisible (*panComp);
    }
}

VolumeControlComponent::~VolumeControlComponent()
{
    // The pop-ups act on this control, so they go before any part of it does.
    deletePopups();
    panComp.reset();
}

void VolumeControlComponent::deletePopups()
{
    // Deleting a null pointer does nothing, so this may be called when no pop-up is open.
    delete volumePopup.get();
    delete panPopup.get();
}

void VolumeControlComponent::selectOnMouseDown (const juce::MouseEvent& e)
{
    // A selected parent is left alone, so that a multiple selection survives.
    if (auto* tile = dynamic_cast<SelectableComponent*> (getParentComponent()))
        if (! tile->isSelected())
            tile->userPressedMouse (e.getEventRelativeTo (getParentComponent()));
}

void VolumeControlComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    labelArea = {};
    int x = 0, a = w, b = h;

    if (h < w)
    {
        b = std::max (h, 0);

        // With less than 46 pixels to spare there is no room for the level text, and the fader
        // becomes a centred square: 60 by 30 gives x 15 and width 30.
        if (w - h < 46)
        {
            x = (w - h) / 2;
            a = std::max (0, w - 2 * x);
        }
        else
        {
            // Fader and a 45 pixel text column are centred together. For 100 by 30, x is 12 and
            // the pair is 76 wide; the fader takes 31 of that and the text starts at 46, 3 pixels
            // after it, with a width of 42.
            x = (w - h - 45) / 2;
            a = std::max (0, w - 2 * x);
            const int d = std::min (a, 45);
            labelArea = { a + x - d + 3, 0, std::max (0, d - 3), b };
            a -= d;
        }
    }

    int top = 0, height = b;

    if (panComp != nullptr)
    {
        // The pan strip takes the top fifth and a one pixel gap follows: at a height of 30 the
        // strip is 6 high and the fader runs from 7 to 30.
        const int d = std::min ((int) (0.2 * h), b);
        panComp->setBounds (x, 0, a, d);
        const int gap = std::min (1, b - d);
        height = b - d - gap;
        top = d + gap;
    }

    faderArea = { x, top, a, height };
}

bool VolumeControlComponent::hitTest (int x, int)
{
    // Only the column of the fader reacts, and the pan strip above shares its x range. Presses on
    // the level text or the side margins fall through to the component behind.
    return x >= faderArea.getX() && x < faderArea.getRight();
}

void VolumeControlComponent::paint (juce::Graphics& g)
{
    if (auto* lf = dynamic_cast<QuorvelleLookAndFeel*> (&getLookAndFeel()))
    {
        auto area = faderArea;
        lf->drawVolumeFader (g, area, getVolumeFaderPosition (false));
    }

    // The area is empty in the narrow layouts, which therefore show no text.
    if (labelArea.getWidth() > 0 && labelArea.getHeight() > 0)
    {
        auto* instances = LookAndFeelInstances::getInstanceWithoutCreating();
        g.setColour (schemeColours.contrastOnContainerColour);
        g.setFont (instances != nullptr && instances->isUsingDefaultTypeface() ? 12.0f : 10.0f);
        g.drawFittedText (getVolumeText(), labelArea, juce::Justification::centredRight, 2, 0.9f);
    }
}

void VolumeControlComponent::openVolumePopup (const juce::MouseEvent& e)
{
    // The pointer is about to be overwritten, so an older pop-up has to be deleted while it can
    // still be reached.
    deletePopups();

    auto* popup = new FloatingVol (*this);
    volumePopup = popup;

    if (auto* top = getTopLevelComponent())
        popup->showFor (e, *top);
}

void VolumeControlComponent::mouseDown (const juce::MouseEvent& e)
{
    popupShown = false;
    selectOnMouseDown (e);
    openVolumePopup (e);
    // Set once the pop-up is open, so that the drag belonging to this press does not open another.
    popupShown = true;
}

void VolumeControlComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! popupShown)
    {
        openVolumePopup (e);
        popupShown = true;
    }
}

void VolumeControlComponent::mouseUp (const juce::MouseEvent&)
{
    deletePopups();
}

void VolumeControlComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (acceptsMouseWheel())
    {
        selectOnMouseDown (e);
        // A wheel movement of 0.5 moves the fader by 0.05 of its travel, with the direction turned
        // round when the system reports reversed scrolling.
        const float step = 0.1f * (wheel.isReversed ? -wheel.deltaY : wheel.deltaY);
        setVolumeFaderPosition (juce::jlimit (0.0f, 1.0f, getVolumeFaderPosition (true) + step));
    }
    else if (auto* parent = getParentComponent())
    {
        // Passed on in the parent's coordinates, so that a surrounding view can still scroll.
        parent->mouseWheelMove (e.getEventRelativeTo (parent), wheel);
    }
}

//==============================================================================
VolumeControlComponent::PanComp::PanComp (VolumeControlComponent& o)  : owner (o)
{
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    setRepaintsOnMouseActivity (true);
    setPaintingIsUnclipped (true);
}

void VolumeControlComponent::PanComp::paint (juce::Graphics& g)
{
    if (auto* lf = dynamic_cast<QuorvelleLookAndFeel*> (&getLookAndFeel()))
    {
        auto area = getLocalBounds();
        // Pan is mapped to the 0 to 1 the drawing call is given: -0.5 becomes 0.25 and the centre
        // 0.5.
        lf->drawPanControl (g, area, (owner.getPan (false) + 1.0f) * 0.5f);
    }
}

void VolumeControlComponent::PanComp::mouseDown (const juce::MouseEvent& e)
{
    owner.selectOnMouseDown (e);

    // An Alt press centres the pan and ends there, without opening a pop-up.
    if (e.mods.isAltDown())
    {
        owner.setPan (0.0f);
        return;
    }

    owner.deletePopups();
    auto* popup = new FloatingPanControl (owner);
    owner.panPopup = popup;

    if (auto* top = getTopLevelComponent())
        popup->showFor (e, *top);
}

void VolumeControlComponent::PanComp::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (owner.acceptsMouseWheel())
        owner.setPan (juce::jlimit (-1.0f, 1.0f, owner.getPan (false) + 0.15f * wheel.deltaX));
}

//==============================================================================
void VolumeControlComponent::FloatingVol::setValue (float v)
{
    if (owner != nullptr)
    {
        owner->setVolumeFaderPosition (v);
        owner->repaint();
    }
}

float VolumeControlComponent::FloatingVol::getValue()
{
    // Without an owner the pop-up reads 0 and its writes are dropped.
    return owner != nullptr ? owner->getVolumeFaderPosition (true) : 0.0f;
}

void VolumeControlComponent::FloatingVol::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isAltDown() && owner != nullptr)
    {
        owner->resetToDefault();
        owner->repaint();
    }
}

// This and setValue are inverses: a pan of 0.5 reads as 0.75, and 0.75 written back gives 0.5.
// Without an owner the slider rests in the centre.
double VolumeControlComponent::FloatingPanControl::getValue()
{
    return owner != nullptr ? (owner->getPan (false) + 1.0) * 0.5 : 0.5;
}

void VolumeControlComponent::FloatingPanControl::setValue (double v)
{
    if (owner != nullptr)
        owner->setPan ((float) (2.0 * v - 1.0));
}

juce::String VolumeControlComponent::FloatingPanControl::getText()
{
    return TRANS("Pan") + ": " + juce::String (owner != nullptr ? owner->getPan (false) : 0.0f, 2);
}

//==============================================================================
using quorvelle_engine::VolumeFader::positionToDb;

VolumeAndPanControl::VolumeAndPanControl (quorvelle_engine::VolumeAndPanFilter& f, bool hasPan)
    : VolumeControlComponent (hasPan), filter (&f)
{
    component = this;
    addAssignment (TRANS("Volume"), volumeActionID);
    addAssignment (TRANS("Pan"), panActionID);
}

quorvelle_engine::Track* VolumeAndPanControl::getTrack() const
{
    return filter->getOwnerTrack();
}

juce::String VolumeAndPanControl::getMidiAssignableDescription() const
{
    return getTrackDisplayName (*this) + TRANS("Vol/Pan");
}

void VolumeAndPanControl::paintOverChildren (juce::Graphics& g)
{
    paintOverlay (g, getLocalBounds());
}

void VolumeAndPanControl::setVolumeFaderPosition (float position)
{
    // The value is limited here as well as in the wheel handler, because the pop-up passes its
    // value on unchecked.
    filter->volume = juce::jlimit (0.0f, 1.0f, position);
    repaint();
}

float VolumeAndPanControl::getVolumeFaderPosition (bool)
{
    return filter->volume.get();
}

void VolumeAndPanControl::resetToDefault()
{
    // Goes through the setter, so the control repaints as after any other change.
    setVolumeFaderPosition (quorvelle_engine::VolumeFader::unityPosition);
}

juce::String VolumeAndPanControl::getVolumeText()
{
    // The stored value is a fader position and has to be converted first. A level of 0 dB reads
    // "+0.0 dB", and anything at or below -100 dB reads "-INF dB".
    return getGainDbText (positionToDb (filter->volume.get()), 1, -100.0f);
}

void VolumeAndPanControl::setPan (float pan)
{
    filter->pan = juce::jlimit (-1.0f, 1.0f, pan);

    // The strip is a separate child and is missing when the control was made without pan; the pan
    // value is stored either way.
    if (auto* p = getPanComp())
        p->repaint();
}

float VolumeAndPanControl::getPan (bool)
{
    return filter->pan.get();
}

juce::String VolumeAndPanControl::getVolumeTooltip()
{
    return TRANS("Volume") + ": " + quorvelle_engine::VolAutomatableParameter::positionToText (filter->volume.get())
             + "$volumepanplugin";
}

juce::String VolumeAndPanControl::getPanTooltip()
{
    return TRANS("Pan") + ": " + quorvelle_engine::PanAutomatableParameter::panToText (filter->pan.get())
             + "$volumepanplugin";
}

juce::Colour VolumeAndPanControl::getControlColour()
{
    return schemeColours.glow;
}
