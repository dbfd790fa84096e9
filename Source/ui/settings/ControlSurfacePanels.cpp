// The property panel of the control surfaces of the Control Surfaces settings page.
#include "ControlSurfacePanels.h"

#include "../properties/HuePropertyComp.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/control_surfaces/quorvelle_CustomControlSurface.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>

using namespace quorvelle_engine;

namespace
{
    const PropertyID inputID ("Input Device"), outputID ("Output Device"), enableID ("Enable"),
                     colourSelectionID ("Colour Selection"), colourID ("Colour");

    constexpr int toggleStyle = 3;

    ExternalController* firstController (const SelectableList& list)
    {
        auto* surface = dynamic_cast<ControlSurface*> (list.getFirst());
        return surface != nullptr && Selectable::isAlive (surface) ? surface->owner : nullptr;
    }

    void repaintTopLevelWindows()
    {
        for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
            if (auto* w = juce::TopLevelWindow::getTopLevelWindow (i))
                w->repaint();
    }

    juce::String choiceOrNone (const juce::StringArray& choices, const juce::String& name)
    {
        return choices.contains (name) ? name : choices[0];
    }
}

//==============================================================================
UIPropertySet ControlSurfaceSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);
    auto* controller = firstController (list);

    if (controller == nullptr)
        return set;

    int row = 0;

    if (controller->needsMidiInput)
        set.addChoiceProperty (inputID, ExternalController::getMidiInputPorts(), TRANS("MIDI input to use for this device"), 0, row++, 16);

    if (controller->needsMidiOutput)
        set.addChoiceProperty (outputID, ExternalController::getMidiOutputPorts(), TRANS("MIDI output to use for this device"), 0, row++, 16);

    if (! controller->needsMidiInput)
        set.addToggleButtonProperty (enableID, {}, toggleStyle, 0, row++, 8);

    const auto colourTip = TRANS("Choose a colour to highlight channels/plugins under control surface control");
    set.addToggleButtonProperty (colourSelectionID, colourTip, toggleStyle, 0, row, 8);
    set.addProperty (new HuePropertyComp (colourID, colourTip, list, false, 0.0f), 8, row, 5);
    return set;
}

juce::var ControlSurfaceSelectableClass::getProperty (const GetPropertyParams& params)
{
    auto* c = firstController (params.selection);

    if (c == nullptr)
        return {};

    const auto& id = params.propertyID;

    if (id == inputID)              return choiceOrNone (ExternalController::getMidiInputPorts(), c->getMidiInputDevice());
    if (id == outputID)             return choiceOrNone (ExternalController::getMidiOutputPorts(), c->getBackChannelDevice());
    if (id == enableID)             return c->needsMidiInput ? c->getMidiInputDevice().isNotEmpty() : c->enabled;
    if (id == colourID)             return HueComp::toValueText (c->selectionColour);
    if (id == colourSelectionID)    return c->showSelection;
    return {};
}

void ControlSurfaceSelectableClass::setProperty (const SetPropertyParams& params)
{
    auto* c = firstController (params.selection);

    if (c == nullptr)
        return;

    const auto& id = params.propertyID;

    if (id == inputID || id == outputID)
    {
        auto name = params.value.toString();

        if (name == ExternalController::getNoDeviceText())
            name = {};

        if (id == inputID && name != c->midiInputDeviceName)
        {
            c->setMidiInputDevice (name);
            repaintTopLevelWindows();
        }
        else if (id == outputID && name != c->backChannelDeviceName)
        {
            c->setBackChannelDevice (name);
            repaintTopLevelWindows();
        }
    }
    else if (id == enableID)
    {
        c->setEnabled ((bool) params.value);
        repaintTopLevelWindows();
    }
    else if (id == colourID)
    {
        c->setSelectionColour (parseColourText (params.value.toString()));
    }
    else if (id == colourSelectionID)
    {
        c->setShowSelection ((bool) params.value);
    }
}

juce::Colour ControlSurfaceSelectableClass::parseColourText (const juce::String& text)
{
    juce::uint32 argb = 0;

    for (auto ch : text)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue (ch);

        if (digit >= 0)
            argb = (argb << 4) | (juce::uint32) digit;
    }

    return juce::Colour (argb);
}

void ControlSurfaceSelectableClass::deleteSelected (const SelectableList& list, bool)
{
    auto* c = firstController (list);

    // Only user-mapped controllers can be deleted.
    if (c == nullptr || dynamic_cast<CustomControlSurface*> (c->surface.get()) == nullptr)
        return;

    if (UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Delete Controller"),
                                        TRANS("Are you sure you want to delete this controller?"),
                                        TRANS("Delete"), TRANS("Cancel")))
        ExternalControllerManager::getInstance().deleteController (c);
}
