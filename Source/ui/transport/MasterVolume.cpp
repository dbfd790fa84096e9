// The master section of the transport: the master volume and pan control in a selectable
// box, and the master output level meter.

#include "MasterVolume.h"
#include "TransportComponent.h"
#include "../ColourScheme.h"
#include "../widgets/MenuHelpers.h"
#include "../widgets/TextHelpers.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolAutomatableParameter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;

//==============================================================================
MasterVolumeHolder::MasterVolumeHolder (Edit& e)
    : edit (e), masterFilter (e.getMasterVolumeFilter())
{
    // The control keeps a reference to this holder and reaches the filter through
    // getMasterFilter(), so the masterFilter set in the initialiser list has to be there first.
    volumeControl = std::make_unique<MasterVolume> (*this, e);
    addAndMakeVisible (*volumeControl);
    getMasterFilter().addSelectableListener (this);
}

MasterVolumeHolder::~MasterVolumeHolder()
{
    // The counted masterFilter pointer still holds the filter here, so the listener can be removed
    // whatever the edit has done with its own reference.
    getMasterFilter().removeSelectableListener (this);
    notifyListenersOfDeletion();
    // Reset by hand because masterFilter is declared after volumeControl and would be destroyed
    // before it; this way the control goes while the filter it reads is still held.
    volumeControl.reset();
}

VolumeAndPanFilter& MasterVolumeHolder::getMasterFilter() const
{
    // A loaded edit always has its master volume; the holder is made for a loaded edit.
    jassert (masterFilter != nullptr);
    return *masterFilter;
}

// A natural-log fader law: position 1.0 gives +6 dB, and zeroDbPosition, e^-0.3 or about 0.7408,
// gives 20 × -0.3 + 6 = 0 dB. The test for 0 or below keeps std::log from returning minus infinity
// or NaN.
double MasterVolumeHolder::positionToDb (double position)
{
    return position <= 0.0 ? -100.0 : 20.0 * std::log (position) + 6.0;
}

juce::String MasterVolumeHolder::getLevelText (double position, int decimals)
{
    auto dB = positionToDb (position);

    // A level that would round to zero is made exactly zero, so no minus sign is left in front.
    // With one decimal the limit is 0.05: -0.04 dB becomes 0, while -0.06 dB stays and rounds to
    // -0.1.
    if (std::abs (dB) < 0.5 * std::pow (10.0, -decimals))
        dB = 0.0;

    return ::getGainDbText ((float) dB, decimals, -100.0f);
}

void MasterVolumeHolder::resized()
{
    volumeControl->setBounds (getLocalBounds());
}

void MasterVolumeHolder::selectInNearestManager()
{
    if (auto* sm = SelectionManager::findSelectionManager (this))
        sm->select (this, false);
}

void MasterVolumeHolder::mouseDown (const juce::MouseEvent&)
{
    selectInNearestManager();
}

void MasterVolumeHolder::paintOverChildren (juce::Graphics& g)
{
    // Drawn over the children, as the volume control fills the whole box and would hide anything
    // painted beneath it. Alpha 0x4c is 76 of 255, about 30%, so the fader stays visible.
    if (isDragOver)
    {
        g.setColour (schemeColours.red.withAlpha ((juce::uint8) 0x4c));
        g.fillRect (volumeControl->getBounds());
    }

    if (selected)
    {
        g.setColour (schemeColours.red);
        g.drawRect (getLocalBounds(), 2);
    }
}

juce::String MasterVolumeHolder::getTooltip()
{
    return TRANS("Click here for more master level options");
}

juce::String MasterVolumeHolder::getSelectableDescription()
{
    return TRANS("Master Volume Control");
}

void MasterVolumeHolder::selectionStateChanged (bool isNowSelected)
{
    selected = isNowSelected;
    repaint();
}

void MasterVolumeHolder::selectableObjectChanged (Selectable*)
{
    // Passes a change in the master filter on as a change of this holder, so whoever listens to
    // the holder hears of it without knowing the filter.
    changed();
}

// Asks which of the two parameters is meant. The item ids start at 1 because JUCE menus return 0
// when nothing is chosen; that falls to the default case and gives a null pointer, which callers
// must expect.
AutomatableParameter::Ptr MasterVolumeHolder::getAssociatedParameter()
{
    auto& f = getMasterFilter();
    juce::PopupMenu m;
    m.addItem (1, f.volumeParameter->getParameterName());
    m.addItem (2, f.panParameter->getParameterName());

    switch (showMenuAtButtonUnderMouse (m))
    {
        case 1:  return f.volumeParameter;
        case 2:  return f.panParameter;
        default: return {};
    }
}

//==============================================================================
MasterVolumeHolder::MasterVolume::MasterVolume (MasterVolumeHolder& h, Edit& e)
    : VolumeControlComponent (true), holder (h), edit (e)
{
    component = this;
    addAssignment (TRANS("Master Volume"), 8);
    addAssignment (TRANS("Master Pan"), 9);
}

// The parameter stores the fader position itself, not decibels or gain; positionToDb() is applied
// only when the level is shown as text.
void MasterVolumeHolder::MasterVolume::setVolumeFaderPosition (float position)
{
    holder.getMasterFilter().volumeParameter->setParameter (position, false);
    holder.repaint();
}

float MasterVolumeHolder::MasterVolume::getVolumeFaderPosition (bool)
{
    return holder.getMasterFilter().volumeParameter->getCurrentValue();
}

// Resets the volume only and leaves the pan as it is.
void MasterVolumeHolder::MasterVolume::resetToDefault()
{
    setVolumeFaderPosition (zeroDbPosition);
}

juce::String MasterVolumeHolder::MasterVolume::getVolumeText()
{
    return getLevelText (getVolumeFaderPosition (false), 1);
}

void MasterVolumeHolder::MasterVolume::setPan (float pan)
{
    // Limited to -1 .. +1 before it reaches the parameter, so a pan of 1.3 is stored as 1.0.
    holder.getMasterFilter().panParameter->setParameter (juce::jlimit (-1.0f, 1.0f, pan), false);
    holder.repaint();
}

float MasterVolumeHolder::MasterVolume::getPan (bool)
{
    return holder.getMasterFilter().panParameter->getCurrentValue();
}

juce::String MasterVolumeHolder::MasterVolume::getVolumeTooltip()
{
    // The "$" suffix is added after TRANS, so the translation is looked up by the plain sentence
    // alone.
    return TRANS("Drag here to change the master volume") + "$volumepanplugin";
}

juce::String MasterVolumeHolder::MasterVolume::getPanTooltip()
{
    return TRANS("Drag here to change the master pan") + "$volumepanplugin";
}

juce::Colour MasterVolumeHolder::MasterVolume::getControlColour()
{
    return schemeColours.containerBackground;
}

void MasterVolumeHolder::MasterVolume::selectOnMouseDown (const juce::MouseEvent&)
{
    // Selects through the transport panel's holder; a control that has no TransportComponent above
    // it selects nothing.
    if (auto* panel = findParentComponentOfClass<TransportComponent>())
        if (auto* h = panel->masterVolume.get())
            h->selectInNearestManager();
}

juce::String MasterVolumeHolder::MasterVolume::getMidiAssignableDescription() const
{
    return TRANS("Master Vol/Pan");
}

void MasterVolumeHolder::MasterVolume::paintOverChildren (juce::Graphics& g)
{
    paintOverlay (g, getLocalBounds());
}

//==============================================================================
MasterLevelMeter::MasterLevelMeter (LevelMeasurer& m)
    : LevelMeterComponent (m, TRANS("Master output levels (right-click for options)") + "$masteroutputlevels", true)
{
    backgroundColour = schemeColours.meterBackgroundColour;
}

// The base class handles the loss of the measurer first, then the timer starts asking the panel
// for a new meter.
void MasterLevelMeter::measurerDeleted()
{
    LevelMeterComponent::measurerDeleted();
    startTimer (1);
}

void MasterLevelMeter::mouseDown (const juce::MouseEvent& e)
{
    LevelMeterComponent::mouseDown (e);

    if (auto* panel = findParentComponentOfClass<TransportComponent>())
        if (auto* h = panel->masterVolume.get())
            h->selectInNearestManager();
}

void MasterLevelMeter::lookAndFeelChanged()
{
    // The colour is a copy taken in the constructor, so it has to be fetched again when the scheme
    // changes.
    backgroundColour = schemeColours.meterBackgroundColour;
}

void MasterLevelMeter::timerCallback()
{
    // The timer is not stopped here, so the request is repeated on each tick while this meter
    // lives and its timer runs. Keep the call last: the panel may replace this very meter during
    // it.
    if (auto* panel = findParentComponentOfClass<TransportComponent>())
        panel->recreateMasterLevelMeter();
}
