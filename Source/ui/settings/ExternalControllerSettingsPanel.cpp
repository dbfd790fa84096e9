// The "Control Surfaces" settings page.

#include "ExternalControllerSettingsPanel.h"
#include "ControlSurfacePanels.h"

#include <quorvelle_engine/control_surfaces/quorvelle_ExternalController.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_AlphaTrack.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_MackieC4.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_NovationRemoteSl.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_Tranzport.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include "../ColourScheme.h"
#include "../LookAndFeelInstances.h"
#include "../QuorvelleLookAndFeelMethods.h"

using namespace quorvelle_engine;

namespace
{
    juce::String trans (const char* text)   { return juce::translate (text); }

    // The panels of the hardware surfaces the page lists.
    const SelectableClass::ClassInstance<ControlSurfaceSelectableClass, MackieC4> c4Registration;
    const SelectableClass::ClassInstance<ControlSurfaceSelectableClass, NovationRemoteSl> remoteSlRegistration;
    const SelectableClass::ClassInstance<ControlSurfaceSelectableClass, AlphaTrackControlSurface> alphaTrackRegistration;
    const SelectableClass::ClassInstance<ControlSurfaceSelectableClass, TranzportControlSurface> tranzportRegistration;

    // Rows are checked against the manager's own count and not against controllerNames, so a row
    // that outlives its controller gives nullptr. The same check turns away -1, the row a list box
    // reports when nothing is selected.
    ExternalController* controllerAt (int row)
    {
        auto& manager = ExternalControllerManager::getInstance();
        return juce::isPositiveAndBelow (row, manager.getNumControllers()) ? manager.getController (row) : nullptr;
    }

    // An empty result means the surface has no use for that direction, and paintListBoxItem() then
    // draws nothing in the column.
    juce::String deviceText (bool uses, const juce::String& device)
    {
        if (! uses)
            return {};

        return device.isNotEmpty() ? device : "<" + trans ("No Device Selected") + ">";
    }
}

// The names are read before the list box is made, because updateContent() asks getNumRows(), which
// counts controllerNames.
ExternalControllerSettingsPanel::ExternalControllerSettingsPanel()
    : SettingsPanelComponent (trans ("Control Surfaces"))
{    refreshNames();

    deviceList = std::make_unique<juce::ListBox> (trans ("Devices"), this);
    deviceList->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    deviceList->setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    deviceList->updateContent();    // a list box does not count its model's rows until told to
    listFrame.setContentComponent (deviceList.get(), 6, 0);
    addAndMakeVisible (listFrame);

    createButton = std::make_unique<StandardButton> (trans ("Create New Custom Control Surface") + "...", 3, juce::String());
    createButton->onClick = [this] { createCustomController(); };
    addAndMakeVisible (*createButton);

    detailComponentHolder = std::make_unique<DetailComponentHolder> (selectionManager);
    addAndMakeVisible (*detailComponentHolder);

    // Listening starts last, since changeListenerCallback() uses deviceList without checking it.
    ExternalControllerManager::getInstance().addChangeListener (this);
}

ExternalControllerSettingsPanel::~ExternalControllerSettingsPanel()
{
    // The listener goes first, before the list its callback uses is destroyed. Asking only for an
    // existing manager keeps shutdown from creating a new one.
    if (auto* manager = ExternalControllerManager::getInstanceIfExists())
        manager->removeChangeListener (this);

    // Selection and detail content are emptied while the list and the holder still exist.
    selectionManager.deselectAll();
    detailComponentHolder->clearContent();
    createButton.reset();
    controllerNames.clear();
    // The frame lets go of the list box before the list box is deleted, so it is not left with a
    // dangling content component.
    listFrame.setContentComponent (nullptr, 6, 0);
    deviceList.reset();
    detailComponentHolder.reset();
}

juce::String ExternalControllerSettingsPanel::getDescription()
{
    return getDescriptionHeader() + "\r\n"
         + trans ("If you have any external control surfaces or MIDI controllers, you can enable or add them here.")
         + "\r\n\r\n" + trans ("Once enabled you can edit their mappings by selecting the surface from the list.");
}

// A controller without a surface still gets an entry, an empty one. Skipping it would shift the
// later names away from the rows that controllerAt() looks up.
void ExternalControllerSettingsPanel::refreshNames()
{
    controllerNames.clear();

    for (auto* c : ExternalControllerManager::getInstance().getControllers())
        controllerNames.add (c->surface != nullptr ? c->surface->surfaceName : juce::String());
}

juce::String ExternalControllerSettingsPanel::getInputText (int row) const
{
    if (auto* c = controllerAt (row))
        return deviceText (c->needsMidiInput, c->getMidiInputDevice());

    return {};
}

juce::String ExternalControllerSettingsPanel::getOutputText (int row) const
{
    if (auto* c = controllerAt (row))
        return deviceText (c->needsMidiOutput, c->getBackChannelDevice());

    return {};
}

//==============================================================================
int ExternalControllerSettingsPanel::getNumRows()
{
    return controllerNames.size();
}

// The background is drawn before the controller is looked up, so a row without one is painted but
// has no text. The columns are thirds of the width: at w = 600 the name runs from 6 to 200, the
// input from 200 to 400 and the output from 400 to 600.
void ExternalControllerSettingsPanel::paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool selected)
{
    if (selected)
    {
        if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
            methods->drawColouredPanel (g, { 0, 0, w, h }, schemeColours.glow.withAlpha ((juce::uint8) 0x66));
    }
    else
    {
        g.setColour (schemeColours.schemeTextColour.withAlpha ((juce::uint8) 0x19));
        // A one-pixel line along the bottom edge; the minimum makes it vanish instead of leaving
        // the row when h is 0.
        g.fillRect (0, h - std::min (h, 1), w - 2, std::min (h, 1));
    }

    auto* controller = controllerAt (row);

    if (controller == nullptr)
        return;

    const auto colour = selected ? schemeColours.contrastOnContainerColour : schemeColours.schemeTextColour;
    auto height = 14.0f;

    if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
        if (instances->isUsingDefaultTypeface())
            height = 16.8f;

    const bool active = controller->isActive();

    g.setFont (height);
    // Only the name is dimmed for an inactive controller; the device columns go back to the full
    // colour below.
    g.setColour (colour.withMultipliedAlpha (active ? 1.0f : 0.6f));
    g.drawText (controllerNames[row], 6, 0, w / 3 - 6, h, juce::Justification::centredLeft, true);

    g.setColour (colour);
    const auto input = getInputText (row), output = getOutputText (row);

    if (input.isNotEmpty())
        g.drawText (input, w / 3, 0, w / 3, h, juce::Justification::centred, true);

    if (output.isNotEmpty())
        g.drawText (output, 2 * (w / 3), 0, w / 3, h, juce::Justification::centred, true);
}

// A cleared selection, or a controller without a surface, empties the selection manager, so the
// properties of an earlier surface do not stay on show.
void ExternalControllerSettingsPanel::selectedRowsChanged (int lastRowSelected)
{
    auto* controller = controllerAt (lastRowSelected);

    if (controller != nullptr && controller->surface != nullptr)
        selectionManager.select (controller->surface.get(), false);
    else
        selectionManager.deselectAll();
}

// The row is ignored: what gets deleted is the selection that selectedRowsChanged() put in the
// selection manager.
void ExternalControllerSettingsPanel::deleteKeyPressed (int)
{
    selectionManager.deleteSelected();
}

void ExternalControllerSettingsPanel::createCustomController()
{
    juce::String name;

    if (! askForText (trans ("New Custom Control Surface"), trans ("Create a new custom control surface"),
                      "customController", trans ("Name") + ":", name))
        return;

    // An empty name or a refusal by the manager leaves the list as it was.
    if (name.isEmpty() || ! ExternalControllerManager::getInstance().createCustomController (name))
        return;

    // The list is brought up to date here without waiting for the manager's change message,
    // because selectRowNamed() can only find the new name once it is in controllerNames.
    refreshNames();
    deviceList->updateContent();
    selectRowNamed (name);
    deviceList->repaint();
}

// Takes the first exact match, so of two surfaces with the same name the upper one is selected.
void ExternalControllerSettingsPanel::selectRowNamed (const juce::String& name)
{
    const auto row = controllerNames.indexOf (name);

    if (row >= 0)
        deviceList->selectRow (row);
    else
        deviceList->deselectAllRows();
}

void ExternalControllerSettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The selection is remembered by name, and before refreshNames() replaces the array, because
    // indexes move. With A, B and C listed and B selected, removing A takes B from row 1 to row 0.
    const auto selectedRow = deviceList->getSelectedRow();
    const auto remembered = juce::isPositiveAndBelow (selectedRow, controllerNames.size()) ? controllerNames[selectedRow]
                                                                                           : juce::String();
    refreshNames();
    deviceList->updateContent();
    selectRowNamed (remembered);
    deviceList->repaint();
}

//==============================================================================
void ExternalControllerSettingsPanel::paint (juce::Graphics& g)
{
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawPanelBackground (g, { 0, 0, getWidth(), getHeight() - detailComponentHolder->getHeight() - 4 });
}

void ExternalControllerSettingsPanel::resized()
{
    // In a 600 by 600 page the holder takes the lowest 150 pixels, B is 438 and M is 32: the list
    // spans 6 to 412 and the button 416 to 440. The clamps keep sizes from going negative; at H =
    // 80 the holder takes everything, and list and button get no height.
    const auto W = getWidth(), H = getHeight();
    const auto D = std::min (H, std::max (juce::roundToInt (H * 0.25), 100));
    detailComponentHolder->setBounds (0, H - D, W, D);

    const auto B = std::max (0, H - D - 12);
    const auto M = std::min (B, 32);
    const auto L = std::min (std::max (0, W - 12), 800);

    createButton->setBounds (6, B + 10 - M, std::min (L, 300), std::max (0, M - 8));
    listFrame.setBounds (6, 6, L, B - M);
}
