// The rows, buttons and opening shared by the latency test dialogues.
#include "LatencyTestDialogue.h"

#include <misc/UIInteraction.h>
#include <ui/ColourScheme.h>

LatencyTestDialogue::LatencyTestDialogue (const juce::String& title)
    : StandardDialogueBox (title, 12, 7, 50)
{
}

void LatencyTestDialogue::open (LatencyTestDialogue& dialogue)
{
    if (dialogue.getContentComponent() == nullptr)
        dialogue.createButtons();

    if (UIInteraction::canShowWindows())
        dialogue.centreWithSize (dialogue.getWidth(), dialogue.getHeight());

    dialogue.toFront (true);
    dialogue.enterModalState (true, nullptr, false);
}

void LatencyTestDialogue::refreshContent()
{
    auto& set = *internalSelectable->propertySet;
    set.clear();
    set.pageNames.clear();
    set.currentPage = 0;

    // The text follows the scheme, so that it reads on the light dialogue background too.
    set.addTextProperty (PropertyID (helpLabel), {}, 0, 0, 12, 0.0f, 7,
                         schemeColours.containerBackground, schemeColours.contrastOnContainerColour);

    if (! hasAudioDevice())
        message = TRANS("This process requires at least one active audio output device");

    createButtons();
}

juce::StringArray LatencyTestDialogue::getButtonNames()
{
    juce::StringArray names (TRANS("Cancel"));

    if (hasAudioDevice())
        names.add (TRANS("Run Test"));

    if (result > noResult)
        names.add (TRANS("Apply"));

    return names;
}

void LatencyTestDialogue::dialogButtonPressed (int index)
{
    // The buttons on the screen are the ones to go by: the device may have gone since
    // they were made, which would shift the indices of the current list.
    const auto name = getShownButtonName (index);

    if (name == TRANS("Run Test"))
    {
        if (hasAudioDevice())
            runTest();
        else
            refreshContent();

        return;
    }

    if (name == TRANS("Apply"))
        applyResult();

    delete this;
}

void LatencyTestDialogue::closeButtonPressed()
{
    delete this;
}

juce::var LatencyTestDialogue::getProperty (const juce::String& caption)
{
    if (caption == translateLabel (PropertyID (helpLabel)))
        return message;

    return {};
}

void LatencyTestDialogue::showSignalNotFound()
{
    result = noResult;
    message = TRANS("Couldn't detect the test signal.")
                + "\n\n"
                + TRANS("This might be because the output isn't being correctly looped back, or because the signal is too quiet or noisy (if you're using a microphone or other indirect audio path).")
                + "\n\n"
                + TRANS("Click 'run test' to try again.");
    refreshContent();
}
