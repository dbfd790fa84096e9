// The choice of the audio hardware on the audio devices page.
#include "AudioDeviceChooser.h"

#include "../ColourScheme.h"
#include "../../misc/UIInteraction.h"

namespace
{
    // Box item ids start at 1; a device list's "none" entry is -1.
    constexpr int noneId = -1;

    // Name of the open device, or empty when none is open. openDevice takes it before it changes
    // anything, so that its warning can still name the device that stays in use.
    juce::String describeSetup (const juce::AudioDeviceManager& m)
    {
        if (auto* d = m.getCurrentAudioDevice())
            return d->getName();

        return {};
    }
}

// Builds the five rows, each with the same change handler, then starts listening to the manager
// and fills the boxes once through refresh().
AudioDeviceChooser::AudioDeviceChooser (juce::AudioDeviceManager& m)
    : testButton (TRANS("Test")), manager (m)
{
    // The handler captures the box by reference, which holds because each box is a member and goes
    // together with its own onChange. choiceMade tells the boxes apart by address.
    auto addRow = [this] (juce::Label& label, const juce::String& text, juce::ComboBox& box)
    {
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (label);
        addAndMakeVisible (box);
        box.onChange = [this, &box] { choiceMade (box); };
    };

    addRow (typeLabel, TRANS("Audio device type:"), typeBox);
    addRow (outputLabel, TRANS("Output:"), outputBox);
    addRow (inputLabel, TRANS("Input:"), inputBox);
    addRow (rateLabel, TRANS("Sample rate:"), rateBox);
    addRow (bufferLabel, TRANS("Audio buffer size:"), bufferBox);

    testButton.setName (TRANS("Test"));
    testButton.setTooltip (TRANS("Plays a short sine tone on the outputs"));
    testButton.onClick = [this] { manager.playTestSound(); };
    addAndMakeVisible (testButton);

    manager.addChangeListener (this);
    refresh();
}

AudioDeviceChooser::~AudioDeviceChooser()
{
    // The manager is only referenced and can outlive this component, so it must not keep a pointer
    // to it.
    manager.removeChangeListener (this);
}

juce::AudioIODeviceType* AudioDeviceChooser::getShownType() const
{
    // With no device anywhere JUCE chooses no type: the first one is shown, so that the
    // box names the type whose devices (none) the lists give.
    if (auto* type = manager.getCurrentDeviceTypeObject())
        return type;

    return manager.getAvailableDeviceTypes().getFirst();
}

// Without any type the answer is true, so the input row stays visible beside the empty output
// list.
bool AudioDeviceChooser::hasSeparateInputs() const
{
    auto* type = getShownType();
    return type == nullptr || type->hasSeparateInputsAndOutputs();
}

void AudioDeviceChooser::refresh()
{
    // While this is set choiceMade returns at once, so filling a box can never open a device. The
    // old value comes back on every way out of the method.
    const juce::ScopedValueSetter<bool> svs (refreshing, true);

    typeBox.clear (juce::dontSendNotification);
    const auto& types = manager.getAvailableDeviceTypes();

    // Ids start at 1 because a ComboBox uses 0 for "nothing selected".
    for (int i = 0; i < types.size(); ++i)
        typeBox.addItem (types[i]->getTypeName(), i + 1);

    auto* type = getShownType();
    typeBox.setText (type != nullptr ? type->getTypeName() : juce::String(), juce::dontSendNotification);

    const auto setup = manager.getAudioDeviceSetup();
    auto* device = manager.getCurrentAudioDevice();

    // JUCE requires a scan before getDeviceNames may be called, so this has to stay ahead of
    // fillDevices.
    if (type != nullptr)
        type->scanForDevices();

    auto fillDevices = [&] (juce::ComboBox& box, bool inputs, const juce::String& current)
    {
        box.clear (juce::dontSendNotification);
        const auto names = type != nullptr ? type->getDeviceNames (inputs) : juce::StringArray();
        box.addItemList (names, 1);

        // A type that lists nothing says so, rather than offering an empty choice.
        box.addItem ("<< " + (names.isEmpty() ? TRANS("no device found") : TRANS("none")) + " >>", noneId);

        // A current name that is missing from the list is still shown as the box's text, with no
        // item selected.
        if (current.isEmpty())
            box.setSelectedId (noneId, juce::dontSendNotification);
        else
            box.setText (current, juce::dontSendNotification);
    };

    // With no device open both boxes show the "none" entry, even if the setup still holds a name.
    fillDevices (outputBox, false, device != nullptr ? setup.outputDeviceName : juce::String());
    fillDevices (inputBox, true, device != nullptr ? setup.inputDeviceName : juce::String());
    inputBox.setVisible (hasSeparateInputs());
    inputLabel.setVisible (hasSeparateInputs());

    rateBox.clear (juce::dontSendNotification);
    bufferBox.clear (juce::dontSendNotification);

    if (device != nullptr)
    {
        // The item id is the rate itself in Hz, so choiceMade can read it straight back: 44100.0
        // becomes "44100 Hz" with id 44100.
        for (auto rate : device->getAvailableSampleRates())
            rateBox.addItem (juce::String (juce::roundToInt (rate)) + " Hz", juce::roundToInt (rate));

        rateBox.setSelectedId (juce::roundToInt (device->getCurrentSampleRate()), juce::dontSendNotification);

        // A device that reports no rate yet would make the division below one by zero. At 44100, a
        // buffer of 512 samples reads "512 samples (11.6 ms)".
        const double rate = device->getCurrentSampleRate() > 0 ? device->getCurrentSampleRate() : 44100.0;

        for (auto size : device->getAvailableBufferSizes())
            bufferBox.addItem (juce::String (size) + " " + TRANS("samples") + " ("
                                 + juce::String (size * 1000.0 / rate, 1) + " ms)", size);

        bufferBox.setSelectedId (device->getCurrentBufferSizeSamples(), juce::dontSendNotification);
    }

    rateBox.setEnabled (device != nullptr);
    bufferBox.setEnabled (device != nullptr);
    // The tone needs at least one active output channel, so an input-only setup disables the
    // button.
    testButton.setEnabled (device != nullptr && device->getActiveOutputChannels().countNumberOfSetBits() > 0);
    // Called directly because the input row may have appeared or gone without any change of size.
    resized();
}

// Tries the setup, judges the result by what the manager then reports, and on failure puts the
// earlier type and setup back before it shows the warning.
juce::String AudioDeviceChooser::openDevice (const juce::String& typeName, juce::AudioDeviceManager::AudioDeviceSetup wanted)
{
    // Taken before the first change, since the calls below overwrite all of it.
    const auto previousType = manager.getCurrentAudioDeviceType();
    const auto previousSetup = manager.getAudioDeviceSetup();
    const auto previousName = describeSetup (manager);
    const bool hadDevice = manager.getCurrentAudioDevice() != nullptr;

    juce::String error;

    // The type is switched first because the device names in the wanted setup belong to it.
    if (typeName != previousType)
        manager.setCurrentAudioDeviceType (typeName, true);

    // The switch returns no result, so success is judged by reading the type back.
    if (manager.getCurrentAudioDeviceType() != typeName)
        error = TRANS("There is no audio device type called \"XTYPEX\"").replace ("XTYPEX", typeName);
    else
        error = manager.setAudioDeviceSetup (wanted, true);

    auto* device = manager.getCurrentAudioDevice();
    // Choosing "none" for both directions is a valid wish, and then having no device is not an
    // error.
    const bool wantedSomething = wanted.outputDeviceName.isNotEmpty() || wanted.inputDeviceName.isNotEmpty();

    if (error.isEmpty() && wantedSomething && device == nullptr)
        error = TRANS("The audio device could not be opened.");

    // A rate of 0 leaves the choice to the device and is not checked. Asking for 96000 and getting
    // 48000 counts as a failure, while a deviation of up to 0.5 Hz passes.
    if (error.isEmpty() && device != nullptr && wanted.sampleRate > 0
         && std::abs (device->getCurrentSampleRate() - wanted.sampleRate) > 0.5)
        error = TRANS("The device does not run at XRATEX Hz.").replace ("XRATEX", juce::String (juce::roundToInt (wanted.sampleRate)));

    if (error.isEmpty())
    {
        refresh();

        // Choosing "none" succeeds without this call, as no device has been opened.
        if (onDeviceOpened != nullptr && device != nullptr)
            onDeviceOpened();

        return {};
    }

    juce::String kept;

    if (hadDevice)
    {
        // Type before setup again, as the previous names only mean something on the previous type.
        if (manager.getCurrentAudioDeviceType() != previousType)
            manager.setCurrentAudioDeviceType (previousType, true);

        // The result is not looked at here. The check of the current device below decides whether
        // the message may say that the old one stays in use.
        manager.setAudioDeviceSetup (previousSetup, true);

        if (manager.getCurrentAudioDevice() != nullptr)
            kept = "\n\n" + TRANS("The device \"XDEVX\" stays in use.").replace ("XDEVX", previousName);
    }

    // Takes the boxes back from the failed choice to what the manager really has.
    refresh();

    const auto wantedName = wanted.outputDeviceName.isNotEmpty() ? wanted.outputDeviceName : wanted.inputDeviceName;
    UIInteraction::showWarningBox (TRANS("Error when trying to open audio device!"),
                                   TRANS("Couldn't open \"XDEVX\":").replace ("XDEVX", wantedName) + "\n\n" + error + kept,
                                   this);
    return error;
}

// Starts from the manager's present setup and changes only what the box stands for, so a new
// buffer size, for example, keeps the devices and the rate.
void AudioDeviceChooser::choiceMade (juce::ComboBox& box)
{
    if (refreshing)
        return;

    auto setup = manager.getAudioDeviceSetup();
    auto* shown = getShownType();
    auto typeName = shown != nullptr ? shown->getTypeName() : juce::String();

    if (&box == &typeBox)
    {
        typeName = typeBox.getText();

        if (auto* type = [&]() -> juce::AudioIODeviceType*
                         {
                             for (auto* t : manager.getAvailableDeviceTypes())
                                 if (t->getTypeName() == typeName)
                                     return t;
                             return nullptr;
                         }())
        {
            type->scanForDevices();
            const auto outs = type->getDeviceNames (false), ins = type->getDeviceNames (true);
            // The default index can be negative, and an index outside a StringArray gives an empty
            // string. A type without devices therefore yields empty names, which openDevice treats
            // as nothing wanted.
            setup.outputDeviceName = outs[juce::jmax (0, type->getDefaultDeviceIndex (false))];
            setup.inputDeviceName = ins[juce::jmax (0, type->getDefaultDeviceIndex (true))];
        }

        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
        // Zero leaves rate and size to the new device, which may not offer the old ones, and skips
        // the rate check in openDevice.
        setup.sampleRate = 0;
        setup.bufferSize = 0;
    }
    else if (&box == &outputBox || &box == &inputBox)
    {
        // Tested by id, not by text, because the "none" entry is translated and varies with the
        // list.
        auto name = [] (juce::ComboBox& b) { return b.getSelectedId() == noneId ? juce::String() : b.getText(); };
        setup.outputDeviceName = name (outputBox);
        // A type without separate inputs uses one device for both directions, so the hidden input
        // box is ignored and the output name is used twice.
        setup.inputDeviceName = hasSeparateInputs() ? name (inputBox) : setup.outputDeviceName;
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
    }
    else if (&box == &rateBox)
    {
        setup.sampleRate = rateBox.getSelectedId();
    }
    else if (&box == &bufferBox)
    {
        setup.bufferSize = bufferBox.getSelectedId();
    }

    openDevice (typeName, setup);
}

void AudioDeviceChooser::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();
}

void AudioDeviceChooser::resized()
{
    // A third of the width up to 150 pixels: 300 wide gives 100, 600 wide gives 150.
    const int labelWidth = std::min (150, getWidth() / 3);
    const int rowHeight = 24, gap = 6;
    int y = 0;

    for (auto [label, box] : { std::pair<juce::Label*, juce::ComboBox*> { &typeLabel, &typeBox },
                               { &outputLabel, &outputBox }, { &inputLabel, &inputBox },
                               { &rateLabel, &rateBox }, { &bufferLabel, &bufferBox } })
    {
        // A hidden input row takes no space, so the rows below it move up by 30 pixels.
        if (! box->isVisible())
            continue;

        label->setBounds (0, y, labelWidth, rowHeight);
        box->setBounds (labelWidth + 4, y, std::max (0, getWidth() - labelWidth - 4), rowHeight);
        y += rowHeight + gap;
    }

    testButton.setBounds (labelWidth + 4, y, 80, rowHeight);
}
