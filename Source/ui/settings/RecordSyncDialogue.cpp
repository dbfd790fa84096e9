// The recording synchronisation dialogue's rows.
#include "RecordSyncDialogue.h"

#include <ui/ColourScheme.h>

RecordSyncDialogue::RecordSyncDialogue (juce::AudioDeviceManager& manager)
    : StandardDialogueBox (TRANS("Recording Synchronisation Test"), 12, 7, 50), audioDeviceManager (manager)
{
    updateContent();
}

RecordSyncDialogue::~RecordSyncDialogue() = default;

bool RecordSyncDialogue::hasAudioOutputDevice (juce::AudioDeviceManager& manager)
{
    auto* device = manager.getCurrentAudioDevice();
    return device != nullptr && device->getActiveOutputChannels().countNumberOfSetBits() > 0;
}

void RecordSyncDialogue::updateContent()
{
    auto& set = *internalSelectable->propertySet;
    set.clear();
    set.pageNames.clear();
    set.currentPage = 0;

    // The text follows the scheme, so that it reads on the light dialogue background too.
    set.addTextProperty (PropertyID (helpLabel), {}, 0, 0, 12, 0.0f, 7,
                         schemeColours.containerBackground, schemeColours.contrastOnContainerColour);

    if (! hasAudioOutputDevice (audioDeviceManager))
        message = TRANS("This process requires at least one active audio output device");

    createButtons();
}

juce::StringArray RecordSyncDialogue::getButtonNames()
{
    return { TRANS("Cancel") };
}

void RecordSyncDialogue::closeButtonPressed()
{
    if (isCurrentlyModal (false))
        exitModalState (0);

    setVisible (false);
}

void RecordSyncDialogue::setProperty (const juce::String&, const juce::var&)
{
    // The rows only show the dialogue's state.
}

juce::var RecordSyncDialogue::getProperty (const juce::String& caption)
{
    if (caption == translateLabel (PropertyID (helpLabel)))
        return message;

    return {};
}
