// The small dialogs that name a new input or output channel of a rack, or rename one.

#include "RackChannelDialogs.h"

#include "../DrawingHelpers.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>

using quorvelle_engine::RackFilterType;

namespace
{
    /** Runs a name box; the trimmed name ("Unnamed" when empty), or nothing when cancelled. */
    std::optional<juce::String> askForChannelName (const juce::String& title, const juce::String& message,
                                                   const juce::String& initialName)
    {
        // The name box measures itself against a display: without one (a headless run)
        // the question goes unanswered, as if cancelled.
        if (! UIInteraction::canShowWindows())
            return std::nullopt;

        std::unique_ptr<juce::AlertWindow> w (createAlertWindowWithLookAndFeel (title, message,
                                                                                juce::MessageBoxIconType::InfoIcon, nullptr));
        w->setName (title);
        w->addTextEditor (TRANS("Name"), initialName, {});
        w->addButton (TRANS("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey));
        w->addButton (TRANS("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));

        if (UIInteraction::runModalDialog (*w) <= 0)
            return std::nullopt;

        const auto name = w->getTextEditorContents (TRANS("Name")).trim();
        return name.isEmpty() ? TRANS("Unnamed") : name;
    }
}

void showNewChannelDialog (RackFilterType& rack, bool isInput)
{
    if (auto name = askForChannelName (TRANS("Create New Channel"), TRANS("Please enter a name for the channel:"), {}))
    {
        if (isInput)
            rack.addInput (-1, *name);
        else
            rack.addOutput (-1, *name);
    }
}

void showRenameChannelDialog (RackFilterType& rack, bool isInput, int pinNumber)
{
    const auto names = isInput ? rack.getInputNames() : rack.getOutputNames();

    if (auto name = askForChannelName (isInput ? TRANS("Rename Input Channel") : TRANS("Rename Output Channel"),
                                       TRANS("Please enter a new name for the channel:"), names[pinNumber]))
    {
        if (isInput)
            rack.renameInput (pinNumber, *name);
        else
            rack.renameOutput (pinNumber, *name);
    }
}
