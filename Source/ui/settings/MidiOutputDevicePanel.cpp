// The property panel of the MIDI outputs of the MIDI devices page.
#include "MidiOutputDevicePanel.h"
#include "MidiProgramManagerDialog.h"

#include "../properties/StringPropertyComp.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/midi/quorvelle_MidiProgramManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>

using namespace quorvelle_engine;

namespace
{
    const PropertyID outputAliasID ("Alias"), timecodeID ("Send MIDI Timecode"), clockID ("Send MIDI Clock"),
                     preDelayID ("Pre-Delay"), programNamesID ("Program Names"), addID ("Add"),
                     editID ("Edit"), outputDeleteID ("Delete");

    constexpr int outputToggleStyle = 3, outputActionStyle = 3, outputDeleteStyle = 2;

    juce::Array<MidiOutputDevice*> getOutputs (const SelectableList& list)
    {
        juce::Array<MidiOutputDevice*> outputs;

        for (auto* d : list.getItemsOfType<MidiOutputDevice>())
            outputs.addIfNotAlreadyThere (d);

        return outputs;
    }

    /** The 1-based position of the output's set among the manager's own sets; 0 for
        General MIDI or a set that is not there.
    */
    int getSetPosition (const MidiOutputDevice& d)
    {
        auto* programs = MidiProgramManager::getInstance();

        if (programs == nullptr)
            return 0;

        const int index = programs->getSetNames().indexOf (d.getProgramNames());
        return index >= 1 ? index : 0;
    }

    void setProgramNameSet (MidiOutputDevice& d, const juce::String& name)
    {
        d.setProgramNames (name);
        d.saveProps();
    }
}

//==============================================================================
juce::String MidiOutputDeviceSelectableClass::getPreDelayText (int ms)
{
    if (ms > 0)  return juce::String (ms) + " ms (" + TRANS("Late") + ")";
    if (ms < 0)  return juce::String (ms) + " ms (" + TRANS("Early") + ")";
    return "0";
}

juce::StringArray MidiOutputDeviceSelectableClass::getPresetChoices()
{
    juce::StringArray names;

    if (auto* programs = MidiProgramManager::getInstance())
        names = programs->getPresetSetNames();

    names.sort (true);
    names.insert (0, "<" + TRANS("None") + ">");
    return names;
}

//==============================================================================
UIPropertySet MidiOutputDeviceSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);
    set.addProperty (new StringPropertyComp (outputAliasID, TRANS("The name that gets shown on-screen for this device"), list, false, false, 4.0f), 0, 0, 16);
    set.addToggleButtonProperty (timecodeID, TRANS("Whether to send MIDI timecode from this device"), outputToggleStyle, 0, 1, 8);
    set.addToggleButtonProperty (clockID, TRANS("Whether to send MIDI clock from this device"), outputToggleStyle, 8, 1, 8);
    set.addNumberProperty (preDelayID, TRANS("Time by which MIDI notes are shifted before playing") + "$midiouttimeadjust",
                           0, 2, 16, -250.0, 250.0, 1.0, 4.0f, 1.0, false);

    if (auto* first = dynamic_cast<MidiOutputDevice*> (list.getFirst()))
    {
        set.addChoiceProperty (programNamesID, first->getProgramNameSets(), {}, 20, 0, 12);
        set.addButtonProperty (addID, {}, outputActionStyle, 20, 1, 4);

        if (getSetPosition (*first) > 0)
        {
            set.addButtonProperty (editID, {}, outputActionStyle, 24, 1, 4);
            set.addButtonProperty (outputDeleteID, {}, outputDeleteStyle, 28, 1, 4);
        }
    }

    return set;
}

juce::var MidiOutputDeviceSelectableClass::getProperty (const GetPropertyParams& params)
{
    auto outputs = getOutputs (params.selection);

    if (outputs.isEmpty())
        return {};

    auto& d = *outputs.getFirst();
    const auto& id = params.propertyID;

    if (id == outputAliasID)          return d.getAlias().isNotEmpty() ? d.getAlias() : d.getName();
    if (id == timecodeID)       return d.sendTimecode;
    if (id == clockID)          return d.sendMidiClock;
    if (id == preDelayID)       return createValueWithSuffix ((float) d.getPreDelay(), getPreDelayText (d.getPreDelay()));
    if (id == programNamesID)   return d.getProgramNames();
    return {};
}

void MidiOutputDeviceSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;
    auto outputs = getOutputs (params.selection);

    if (id == addID)
    {
        if (! outputs.isEmpty())
            createNewSet (*outputs.getFirst());

        return;
    }

    for (auto* d : outputs)
    {
        if (! Selectable::isAlive (d))
            continue;

        if (id == outputAliasID)
        {
            d->setAlias (params.value.toString());
        }
        else if (id == timecodeID || id == clockID)
        {
            // The light flips whatever the row writes, so that outputs that differ keep
            // differing.
            auto& flag = id == timecodeID ? d->sendTimecode : d->sendMidiClock;
            flag = ! flag;
            d->changed();
            d->saveProps();
        }
        else if (id == preDelayID)
        {
            d->setPreDelay ((int) NumericValueText (params.value.toString()).number);
        }
        else if (id == programNamesID)
        {
            setProgramNameSet (*d, params.value.toString());
        }
        else if (id == editID)
        {
            MidiProgramManagerDialog::show (getSetPosition (*d));
            return;
        }
        else if (id == outputDeleteID)
        {
            if (! UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Delete Program Name Set"),
                                                  TRANS("Are you sure you want to delete this program name set?"),
                                                  TRANS("Delete")))
                continue;

            const int position = getSetPosition (*d);

            if (auto* programs = MidiProgramManager::getInstance())
                programs->deleteSet (position);

            // The set that stood before the deleted one, or General MIDI for the first.
            const auto choices = d->getProgramNameSets();
            setProgramNameSet (*d, choices[std::max (0, position - 1)]);
        }
    }
}

//==============================================================================
void MidiOutputDeviceSelectableClass::ComboBoxListenerEx::comboBoxChanged (juce::ComboBox*)
{
    if (field.getText() != lastText)
        return;

    lastText = combo.getText();
    field.setText (lastText, false);
    field.selectAll();

    if (field.isShowing())
        field.grabKeyboardFocus();
}

class MidiOutputDeviceSelectableClass::NewSetBox  : public juce::Component
{
public:
    explicit NewSetBox (const juce::StringArray& presets)
    {
        setName (TRANS("New Program Name Set"));
        addAndMakeVisible (title);
        addAndMakeVisible (message);
        addAndMakeVisible (nameLabel);
        addAndMakeVisible (field);
        addAndMakeVisible (presetLabel);
        addAndMakeVisible (combo);
        addAndMakeVisible (okButton);
        addAndMakeVisible (cancelButton);

        title.setText (TRANS("New Program Name Set"), juce::dontSendNotification);
        title.setFont (juce::Font (17.0f, juce::Font::bold));
        message.setText (TRANS("Create a new program name set"), juce::dontSendNotification);
        nameLabel.setText (TRANS("Name") + ":", juce::dontSendNotification);
        presetLabel.setText (TRANS("Preset") + ":", juce::dontSendNotification);
        field.setName ("setName");
        combo.setName (TRANS("Preset") + ":");

        for (int i = 0; i < presets.size(); ++i)
            combo.addItem (presets[i], i + 1);

        okButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
        cancelButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
        okButton.onClick = [this] { exitModalState (1); };
        cancelButton.onClick = [this] { exitModalState (0); };
        field.onReturnKey = [this] { exitModalState (1); };
        field.onEscapeKey = [this] { exitModalState (0); };
        setSize (400, 190);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (juce::AlertWindow::backgroundColourId));
        g.setColour (findColour (juce::AlertWindow::outlineColourId));
        g.drawRect (getLocalBounds());
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced (16, 12);
        title.setBounds (area.removeFromTop (24));
        message.setBounds (area.removeFromTop (24));
        area.removeFromTop (6);
        auto nameRow = area.removeFromTop (24);
        nameLabel.setBounds (nameRow.removeFromLeft (70));
        field.setBounds (nameRow);
        area.removeFromTop (8);
        auto presetRow = area.removeFromTop (20);
        presetLabel.setBounds (presetRow.removeFromLeft (70));
        combo.setBounds (presetRow.removeFromLeft (200));
        auto buttons = area.removeFromBottom (26).withSizeKeepingCentre (2 * 90 + 10, 26);
        okButton.setBounds (buttons.removeFromLeft (90));
        cancelButton.setBounds (buttons.removeFromRight (90));
    }

    void visibilityChanged() override
    {
        if (isShowing())
            field.grabKeyboardFocus();
    }

    juce::Label title, message, nameLabel, presetLabel;
    juce::TextEditor field;
    juce::ComboBox combo;
    juce::TextButton okButton { TRANS("OK") }, cancelButton { TRANS("Cancel") };
};

void MidiOutputDeviceSelectableClass::createNewSet (MidiOutputDevice& d)
{
    auto* programs = MidiProgramManager::getInstance();

    if (programs == nullptr)
        return;

    const auto presets = getPresetChoices();
    NewSetBox box (presets);

    // The first entry reaches the name field once the box runs, as a choice would.
    ComboBoxListenerEx listener (box.combo, box.field);
    box.combo.addListener (&listener);
    box.combo.setSelectedId (1, juce::sendNotificationAsync);

    const int result = UIInteraction::runModalDialogWindow (box);
    box.combo.removeListener (&listener);

    if (result != 1)
        return;

    auto name = box.field.getText();

    if (name.trim().isEmpty())
        name = "<" + TRANS("Unnamed") + ">";

    const int chosen = box.combo.getSelectedId();

    if (chosen < 2)
    {
        programs->addNewSet (name);
    }
    else
    {
        // A ready-made set that cannot be read still gives a set of the name, empty.
        if (auto xml = juce::parseXML (programs->getPresetSetText (presets[chosen - 1])))
            programs->addSetFromXml (name, *xml);
        else
            programs->addNewSet (name);
    }

    setProgramNameSet (d, name);
}
