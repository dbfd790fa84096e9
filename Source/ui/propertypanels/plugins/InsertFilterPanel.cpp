// The insert plug-in's panel.

#include "InsertFilterPanel.h"
#include "InsertLatencyTest.h"
#include "../../ColourScheme.h"
#include "../../LookAndFeelInstances.h"
#include "../../PredefinedGraphics.h"
#include "../../../misc/UIInteraction.h"
#include "../../properties/InfoPropertComp.h"
#include "../../properties/StringPropertyComp.h"
#include "../../properties/TextPropertyComp.h"

#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_InsertFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;


//==============================================================================
InsertFilterSelectableClass::DeviceList InsertFilterSelectableClass::DeviceList::read (bool inputs)
{
    // The arrays are parallel: entry i of names, shownNames, audio and midi is the same device.
    // names holds the text compared with and stored in the plug-in, shownNames only what the user
    // reads, so the two must not be swapped.
    DeviceList l;

    if (inputs)
        InsertFilter::getInputDeviceChoices (l.names, l.shownNames, l.audio, l.midi);
    else
        InsertFilter::getOutputDeviceChoices (l.names, l.shownNames, l.audio, l.midi);

    return l;
}

// Gives the value two decimals, and a sign and word for its direction: 1.5 becomes "+1.50 ms
// (Late)", -2 becomes "-2.00 ms (Early)", and 0 stays a plain "0.00 ms". The minus sign comes from
// the number itself, so only the plus is added by hand.
juce::String InsertFilterSelectableClass::getTimeAdjustText (double v)
{
    auto text = (v > 0.0 ? "+" : "") + juce::String (v, 2) + " ms";

    if (v < 0.0)        text << " (" << TRANS("Early") << ")";
    else if (v > 0.0)   text << " (" << TRANS("Late") << ")";

    return text;
}

// Builds the rows for the selection. The names given here are the ids that getProperty and
// setProperty compare against, so a renamed row has to be renamed in all three methods.
UIPropertySet InsertFilterSelectableClass::createPropertySet (const SelectableList& list)
{
    auto set = addStandardFilterProperties (list);

    // A selection of mixed classes gets only the standard rows, as the ones below make sense for
    // inserts alone.
    if (list.size() > 1 && ! allOfOneClass (list))
        return set;

    set.addProperty (new StringPropertyComp (PropertyID ("Name"), TRANS("The name to show on the plugin"), list, false, false, 4.0f),
                     0, 0, 16, 1);
    set.addButtonProperty (PropertyID ("Refresh Devices"),
                           TRANS("Refresh the device status. Press this if you have changed devices since loading."), 1, 16, 0, 8);
    set.addProperty (new DeviceComp (PropertyID ("Send Device"), list, false), 0, 2, 16, 2);
    // The label is left empty because getProperty supplies the text "Show Device Properties" for
    // both of these buttons.
    set.addButtonProperty (PropertyID ("outputProps"), {}, 3, 0, 4, 8);
    set.addProperty (new DeviceComp (PropertyID ("Return Device"), list, true), 16, 2, 16, 2);
    set.addButtonProperty (PropertyID ("inputProps"), {}, 3, 16, 4, 8);
    set.addNumberProperty (PropertyID ("Time Adjust"),
                           TRANS("The time by which the source track will be shifted before being sent to the output device"),
                           0, 6, 10, -300.0, 300.0, 0.05, 4.0f, 1.0, false);

    // Null when the first object is not an insert; the check before the warning rows relies on
    // that.
    auto* first = dynamic_cast<InsertFilter*> (list.getFirst());

    set.addButtonProperty (PropertyID ("Auto-Detect..."), TRANS("Measure the best time adjustment for this device"), 3, 10, 6, 6);

    // Decided once, from the first insert, while the set is being built; the warning rows appear
    // or go only when the set is built again.
    if (first != nullptr && first->getSendDeviceType() == InsertFilter::DeviceType::none)
    {
        set.addProperty (new TextPropertyComp (PropertyID ("warning"), {}, list, 0.0f, juce::Colours::transparentBlack,
                                               schemeColours.warning), 1, 7, 24, 1);
        set.addProperty (new InfoPropertComp (PropertyID ("info"), {}, list, PredefinedGraphics::getInstance().warning,
                                              schemeColours.red), 0, 7, 1, 1);
    }

    return set;
}

// Shows the values of the first selected object only, whereas setProperty writes to all selected
// inserts.
juce::var InsertFilterSelectableClass::getProperty (const GetPropertyParams& params)
{
    const auto& id = params.propertyID;

    if (is (id, "outputProps") || is (id, "inputProps"))
        return TRANS("Show Device Properties");

    if (auto* f = dynamic_cast<InsertFilter*> (params.selection.getFirst()))
    {
        if (is (id, "Name"))          return f->getName();
        // Pairs the raw number with its readable text, so the row can edit the one and show the
        // other.
        if (is (id, "Time Adjust"))   return createValueWithSuffix ((float) f->manualAdjustMs.get(), getTimeAdjustText (f->manualAdjustMs.get()));
    }

    if (is (id, "warning"))
        return TRANS("You must select an output device to use an insert plugin");

    // These rows have no value to show. They are answered here so that their ids don't fall
    // through to the base class.
    if (is (id, "Refresh Devices") || is (id, "Auto-Detect...") || is (id, "info"))
        return {};

    return AudioFilterBaseSelectableClass::getProperty (params);
}

// Handles the insert's own rows, both edits and button presses, and passes other ids to the base
// class. Edits go to all selected inserts, while the device and auto-detect buttons act on the
// first one.
void InsertFilterSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;
    const auto inserts = params.selection.getItemsOfType<InsertFilter>();

    if (is (id, "Name"))
    {
        // Each insert is compared before it is written, so those that already have the value are
        // left untouched.
        for (auto* f : inserts)
            if (f->name.get() != params.value.toString())
                f->name = params.value.toString();
    }
    else if (is (id, "Time Adjust"))
    {
        for (auto* f : inserts)
            if (f->manualAdjustMs.get() != (double) params.value)
                f->manualAdjustMs = (double) params.value;
    }
    else if (is (id, "Refresh Devices"))
    {
        for (auto* f : inserts)
            f->updateDeviceTypes();
    }
    else if (is (id, "outputProps") || is (id, "inputProps"))
    {
        if (inserts.isEmpty())
            return;

        auto* first = inserts.getFirst();
        const bool output = is (id, "outputProps");
        const auto name = output ? first->outputDevice.get() : first->inputDevice.get();
        // The manager is looked up through the selected object, since the new selection has to be
        // made in the one that shows this panel.
        auto* manager = findSelectionManagerHolding (params.selection.getFirst());
        auto* dm = DeviceManager::getInstanceIfExists();

        // An empty name means that no device is chosen, so there is nothing to select.
        if (name.isEmpty() || manager == nullptr || dm == nullptr)
            return;

        // Every device of the name is selected, which shows the device's own panel.
        juce::Array<std::pair<Selectable*, juce::String>> devices;

        // The plug-in stores just a name, which doesn't tell audio from MIDI, so devices of both
        // kinds are gathered for the wanted direction.
        if (output)
        {
            for (auto* d : dm->waveOutputs)   devices.add ({ d, d->getName() });
            for (auto* d : dm->midiOutputs)   devices.add ({ d, d->getName() });
        }
        else
        {
            for (auto* d : dm->waveInputs)    devices.add ({ d, d->getName() });
            for (auto* d : dm->midiInputs)    devices.add ({ d, d->getName() });
        }

        bool firstDevice = true;

        for (const auto& [device, deviceName] : devices)
            if (deviceName == name)
            {
                // The second argument is false for the first match, which replaces the current
                // selection, and true for later ones, which are added to it.
                manager->select (device, ! firstDevice);
                firstDevice = false;
            }
    }
    else if (is (id, "Auto-Detect..."))
    {
        if (! inserts.isEmpty())
        {
            // The test needs an audio signal coming back, so a MIDI return or none at all leads to
            // the message instead.
            if (inserts.getFirst()->getReturnDeviceType() == InsertFilter::DeviceType::audio)
                AutoLatencyTester::show (*inserts.getFirst());
            else
                UIInteraction::showWarningBox (TRANS("Unable to Auto-Detect"),
                                               TRANS("Round-trip latency can only be detected for audio return signals"));
        }
    }
    else
    {
        AudioFilterBaseSelectableClass::setProperty (params);
    }
}

//==============================================================================
InsertFilterSelectableClass::DeviceComp::DeviceComp (const PropertyID& id, const SelectableList& list, bool ret)
    : LabeledPropertyComp (id, {}, list, 4.0f), isReturn (ret), devices (DeviceList::read (ret))
{
    showLabel = true;
    nameBox = new DeviceNameComp (*this);
    content = nameBox;
    addAndMakeVisible (nameBox);
    // The box was created after the base class was set up, so it is given its bounds here.
    resized();
}

void InsertFilterSelectableClass::DeviceComp::resized()
{
    const int w = getWidth(), h = getHeight();

    // Places the box in the lower half of the row. At 200 by 40 it gets x 4, y 22, width 192 and
    // height 16, which leaves 2 pixels below it. The limits at zero keep a very small row from
    // giving negative sizes.
    if (nameBox != nullptr)
        nameBox->setBounds (4, h - h / 2 + 2, std::max (0, w - 8), std::max (0, h / 2 - 4));
}

juce::String InsertFilterSelectableClass::DeviceComp::getShownText() const
{
    return nameBox != nullptr ? nameBox->getName() : juce::String();
}

// Works out the one device name to show for all selected inserts, using the list read when the row
// was constructed. An insert whose device is not in that list has no influence on the result.
void InsertFilterSelectableClass::DeviceComp::refresh()
{
    if (nameBox == nullptr)
        return;

    nameBox->icon = nullptr;
    const auto inserts = getSelection().getItemsOfType<InsertFilter>();
    int found = -1;
    bool several = false;

    for (int i = 0; i < devices.names.size() && ! several; ++i)
        for (auto* f : inserts)
            if ((isReturn ? f->inputDevice.get() : f->outputDevice.get()) == devices.names[i])
            {
                // Inserts sharing a device keep found at the same index. If one uses entry 0 and
                // another entry 2, found is 0 when i reaches 2, and several is set. The break
                // leaves only the inner loop; the outer one stops through its own condition.
                if (found >= 0 && found != i)
                {
                    several = true;
                    break;
                }

                found = i;
            }

    juce::String text;

    if (several)
    {
        text = "<" + TRANS("Multiple outputs") + ">";
    }
    else if (found >= 0)
    {
        auto& graphics = PredefinedGraphics::getInstance();
        nameBox->icon = devices.audio[found] ? graphics.audioDeviceIcon.get() : graphics.midiDeviceIcon.get();
        text = devices.shownNames[found];
    }
    else
    {
        const bool many = getSelection().size() > 1;
        text = "<" + (isReturn ? (many ? TRANS("No inputs") : TRANS("No input"))
                               : (many ? TRANS("No outputs") : TRANS("No output"))) + ">";
    }

    // The component's name doubles as the shown text: paint draws it and getShownText returns it.
    // Setting a name doesn't redraw a component, hence the repaint, which also covers a changed
    // icon.
    nameBox->setName (text);
    nameBox->repaint();
}

void InsertFilterSelectableClass::DeviceComp::showDeviceMenu()
{
    // Read afresh instead of using the stored list, so the menu offers the devices known at the
    // moment it opens.
    const auto current = DeviceList::read (isReturn);
    const auto inserts = getSelection().getItemsOfType<InsertFilter>();
    auto& graphics = PredefinedGraphics::getInstance();
    juce::PopupMenu m;
    LookAndFeelInstances::useTickAndIconLookAndFeel (m);

    for (int i = 0; i < current.names.size(); ++i)
    {
        // An entry is ticked only if all selected inserts use it. Starting from false for an empty
        // selection avoids ticking everything when there is nothing to compare.
        bool all = ! inserts.isEmpty();

        for (auto* f : inserts)
            all = all && (isReturn ? f->inputDevice.get() : f->outputDevice.get()) == current.names[i];

        juce::PopupMenu::Item item (current.shownNames[i]);
        // Ids start at 1 because a result of 0 means the menu was dismissed.
        item.itemID = i + 1;
        item.isTicked = all;
        // The menu item owns its image, so it gets a copy and the shared icon stays where it is.
        if (auto& icon = current.audio[i] ? graphics.audioDeviceIcon : graphics.midiDeviceIcon)
            item.image = icon->createCopy();
        m.addItem (std::move (item));
    }

    m.addItem (0xffffff, "<" + (isReturn ? TRANS("No input") : TRANS("No output")) + ">");

    const int result = UIInteraction::showPopupMenu (m, juce::PopupMenu::Options().withTargetComponent (nameBox));

    if (result == 0)
        return;

    // Undoes the offset of the ids: result 3 is names[2]. The separate id of the last entry must
    // be tested first, as it is no index into the list; it clears the device name.
    const auto name = result == 0xffffff ? juce::String() : current.names[result - 1];

    for (auto* f : inserts)
    {
        auto& value = isReturn ? f->inputDevice : f->outputDevice;

        if (value.get() != name)
            value = name;
    }
}

//==============================================================================
InsertFilterSelectableClass::DeviceComp::DeviceNameComp::DeviceNameComp (DeviceComp& o)
    : owner (o)
{
}

void InsertFilterSelectableClass::DeviceComp::DeviceNameComp::paint (juce::Graphics& g)
{
    const int h = getHeight();
    const auto colour = schemeColours.dark.contrasting (1.0f);

    g.setColour (colour.withAlpha ((juce::uint8) (isMouseOver() ? 0x4c : 0x26)));
    g.fillAll();
    // The background was filled with a translucent version of this colour, so the opaque one is
    // set again for the text.
    g.setColour (colour);

    int textX = 8;

    if (icon != nullptr)
    {
        icon->drawWithin (g, juce::Rectangle<float> (8.0f, 2.0f, (float) (h - 4), (float) (h - 4)), juce::RectanglePlacement::centred, 1.0f);
        // The icon is a square of h - 4 starting at 8, so it ends at h + 4 and the text begins 6
        // pixels later. With a height of 20 the icon spans 8 to 24 and the text starts at 30.
        textX = h + 10;
    }

    g.setFont (getRowFontHeight (h));
    g.drawText (getName(), textX, 0, std::max (0, getWidth() - 2 - textX), h, juce::Justification::centredLeft, true);
}

void InsertFilterSelectableClass::DeviceComp::DeviceNameComp::mouseDown (const juce::MouseEvent&)
{
    owner.showDeviceMenu();
}
