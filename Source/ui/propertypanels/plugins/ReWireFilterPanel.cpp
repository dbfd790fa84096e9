// The ReWire plug-in's panel.

#include "ReWireFilterPanel.h"
#include "../../ColourScheme.h"
#include "../../properties/TextPropertyComp.h"
#include "../../widgets/MenuHelpers.h"

#include <quorvelle_engine/plugins/internal/rewire/quorvelle_ReWireFilter.h>
#include <quorvelle_engine/plugins/rewire/quorvelle_ReWireSystem.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{

    // The first two texts also serve as property ids: createPropertySet adds a row under the text,
    // and getProperty rebuilds the same text to recognise that row. Both sides must take it from
    // here, or the row is no longer matched.
    juce::String disabledMessage()  { return TRANS("ReWire is currently disabled - to re-enable it, go to the plugins section of the settings screen"); }
    juce::String openErrorMessage() { return TRANS("An error occurred when opening this device"); }
    // Stands in for a numbered entry when a list has no names; setProperty compares against it so
    // that picking it changes nothing.
    juce::String noneText()         { return "<" + TRANS("None") + ">"; }

    void addText (UIPropertySet& set, const juce::String& id, const juce::String& tip, int x, int y, int w, int h,
                  float labelWidth, juce::Colour colour)
    {
        set.addProperty (new TextPropertyComp (PropertyID (id), tip, set.selection, labelWidth,
                                               juce::Colours::transparentBlack, colour), x, y, w, h);
    }
}

juce::String ReWireFilterSelectableClass::getUnavailableReason (ReWireFilter&)
{
    // The switch is tested first, so the system is asked for its state only while ReWire is on.
    // Without a system instance there is nothing to report and the result is empty.
    if (! ReWireSystem::isReWireEnabled (true))
        return TRANS("ReWire is disabled");

    // The system's own message is preferred; the text for the open result fills in when there is
    // none.
    if (auto* system = ReWireSystem::getInstance())
        if (! system->isOpen)
            return system->lastError.isNotEmpty() ? system->lastError : ReWireSystem::getReWireErrorText (system->openResult);

    return {};
}

juce::String ReWireFilterSelectableClass::findNumberedName (const juce::StringArray& names, int index)
{
    if (names.isEmpty())
        return noneText();

    // The index counts from zero and the names from one, so index 0 looks for "1.". The point is
    // part of the prefix so that "1." does not match "10." or "12.". The search runs from the end,
    // so of two entries with the same number the later one is returned.
    const auto prefix = juce::String (index + 1) + ".";

    for (int i = names.size(); --i >= 0;)
        if (names[i].startsWith (prefix))
            return names[i];

    return prefix;
}

// Builds the rows in stages and returns as soon as one rules out the rest: mixed classes, ReWire
// switched off, several plug-ins, ReWire unavailable, no open device. getProperty and setProperty
// recognise the rows by id, so an id changed here must change there too.
UIPropertySet ReWireFilterSelectableClass::createPropertySet (const SelectableList& list)
{
    auto set = addStandardFilterProperties (list);

    if (list.size() > 1 && ! allOfOneClass (list))
        return set;

    if (! ReWireSystem::isReWireEnabled (true))
    {
        addText (set, disabledMessage(), {}, 0, 0, 32, 2, 0.0f, schemeColours.dark.contrasting (1.0f));
        return set;
    }

    // The device rows describe a single plug-in; a selection of several leaves f null and keeps
    // just the standard rows.
    auto* f = list.size() == 1 ? dynamic_cast<ReWireFilter*> (list.getFirst()) : nullptr;

    if (f == nullptr)
        return set;

    addText (set, "Device", TRANS("Current status of this ReWire plugin"), 0, 0, 10, 1, 4.0f, schemeColours.schemeTextColour);

    // The Device row added above already shows the reason, through getProperty.
    if (getUnavailableReason (*f).isNotEmpty())
        return set;

    set.addButtonProperty (PropertyID ("Choose Device<p>"), TRANS("Selects the ReWire device to use for this plugin"), 3, 10, 0, 6);

    if (f->getDevice() == nullptr)
    {
        // A name without a device means that one was chosen but is not open, which is shown as an
        // error. Without a name nothing has failed, and the Device row says that no device is
        // open.
        if (f->deviceName.get().isNotEmpty())
            addText (set, openErrorMessage(), {}, 0, 2, 24, 1, 0.0f, schemeColours.schemeTextColour);

        return set;
    }

    // The channel and MIDI rows, for a device that has channels to offer.
    if (const auto& channels = f->getDevice()->channelNames; ! channels.isEmpty())
    {
        const auto channelTip = TRANS("The subchannel to use from the current ReWire device") + "$rewirechannel";
        addText (set, "Output channels to use:", {}, 0, 2, 10, 1, 0.0f, schemeColours.schemeTextColour);
        set.addChoiceProperty (PropertyID ("Left Channel"), channels, channelTip, 0, 3, 8);
        set.addChoiceProperty (PropertyID ("Right Channel"), channels, channelTip, 0, 4, 8);
        addText (set, "Input channel for MIDI:", {}, 10, 2, 10, 1, 0.0f, schemeColours.schemeTextColour);
        set.addChoiceProperty (PropertyID ("MIDI Bus"), f->midiBusNames,
                               TRANS("The ReWire bus to use for MIDI messages going into the device") + "$rewiremidiin", 10, 3, 8);
        set.addChoiceProperty (PropertyID ("Channel"), f->midiChannelNames,
                               TRANS("The ReWire channel to use for MIDI messages going into the device") + "$rewiremidiin", 10, 4, 8);
    }

    // Added whether or not the device's panel is running; getProperty leaves its text empty once
    // panelLaunched is set.
    addText (set, "Warning", {}, 0, 5, 24, 1, 0.0f, schemeColours.schemeTextColour);
    set.addButtonProperty (PropertyID ("Launch Editor..."), TRANS("Launches the user interface for this ReWire device"), 3, 24, 0, 8);
    return set;
}

juce::var ReWireFilterSelectableClass::getProperty (const GetPropertyParams& params)
{
    const auto& id = params.propertyID;

    if (is (id, "Choose Device<p>") || is (id, "Launch Editor..."))
        return {};

    // For these rows the id is itself the text to show, so it is handed back translated. No
    // plug-in is needed for that, so it comes before the cast below.
    for (const auto& text : { juce::String ("Output channels to use:"), juce::String ("Input channel for MIDI:"),
                              disabledMessage(), openErrorMessage() })
        if (id == PropertyID (text))
            return translateLabel (id);

    if (auto* f = dynamic_cast<ReWireFilter*> (params.selection.getFirst()))
    {
        if (is (id, "Device"))
        {
            const auto reason = getUnavailableReason (*f);

            if (reason.isNotEmpty())
                return TRANS("ReWire unavailable") + ": " + reason;

            return f->deviceName.get().isNotEmpty() ? f->deviceName.get() : "(" + TRANS("No device open") + ")";
        }

        if (is (id, "Left Channel"))    return f->leftChannelName.get();
        if (is (id, "Right Channel"))   return f->rightChannelName.get();
        // midiBus and midiChannel hold indexes from zero, turned here into the numbered entries
        // that the choice lists offer; setProperty does the reverse.
        if (is (id, "MIDI Bus"))        return findNumberedName (f->midiBusNames, f->midiBus.get());
        if (is (id, "Channel"))         return findNumberedName (f->midiChannelNames, f->midiChannel.get());

        if (is (id, "Warning"))
            return f->panelLaunched ? juce::String()
                                    : "(" + TRANS("Note: these channel lists may be blank when the device's UI is not running") + ")";
    }

    return AudioFilterBaseSelectableClass::getProperty (params);
}

void ReWireFilterSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;
    const auto targets = params.selection.getItemsOfType<ReWireFilter>();
    const auto text = params.value.toString();

    if (is (id, "Choose Device<p>"))
    {
        // Asks for an existing system without creating one; when there is none, the click does
        // nothing.
        auto* system = ReWireSystem::getInstanceWithoutCreating();

        if (system == nullptr)
            return;

        if (system->deviceNames.isEmpty())
        {
            auto message = TRANS("Can't find any ReWire devices!");

            if (system->lastError.isNotEmpty())
                message << "\r\n" << "ReWire error: " << system->lastError;

            showBubbleMessageError (message);
            return;
        }

        juce::PopupMenu m;

        // Item ids start at 1 because the menu gives 0 when it is dismissed. Id 1 is device 0,
        // hence the result - 1 below.
        for (int i = 0; i < system->deviceNames.size(); ++i)
            addItemWithShortcut (m, system->deviceNames[i], i + 1, 0, nullptr);

        if (const int result = showMenuAtButtonUnderMouse (m); result > 0)
            for (auto* f : targets)
                f->openDevice (system->deviceNames[result - 1]);
    }
    else if (is (id, "Left Channel"))     { for (auto* f : targets) f->setLeftChannel (text); }
    else if (is (id, "Right Channel"))    { for (auto* f : targets) f->setRightChannel (text); }
    else if (is (id, "MIDI Bus"))
    {
        // The entry's leading number gives the index: "3. Name" reads as 3 and becomes 2. "<None>"
        // would read as 0 and become -1, so it is skipped.
        if (text != noneText())
            for (auto* f : targets)
                f->setMidiBus (text.getIntValue() - 1);
    }
    else if (is (id, "Channel"))
    {
        if (text == noneText())
            return;

        // A text without a leading number reads as 0, and the limit keeps that at channel 0
        // instead of -1.
        const int c = std::max (0, text.getIntValue() - 1);

        // A plug-in already on that channel is passed over, so changed() is called just for a real
        // change.
        for (auto* f : targets)
            if (f->midiChannel.get() != c)
            {
                f->midiChannel = c;
                f->changed();
            }
    }
    else if (is (id, "Launch Editor..."))
    {
        for (auto* f : targets)
            f->launchPanelApp();
    }
    else
    {
        AudioFilterBaseSelectableClass::setProperty (params);
    }
}
