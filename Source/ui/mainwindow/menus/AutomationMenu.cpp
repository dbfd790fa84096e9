// The edit tab's Automation menu: punching out of an automation recording pass, showing
// or hiding the automation curves of every track and the MIDI controller mappings.

#include "EditTabMenus.h"
#include "AutomationOptionsBox.h"
#include "../EditTab.h"
#include "../../edit/TrackViewHelpers.h"
#include "../../edit/automation/ParameterControlMappingsEditor.h"
#include "../../widgets/MenuHelpers.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomatableEditElement.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOperations.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>

using namespace quorvelle_engine;

namespace EditTabMenus
{
// Builds the Automation menu for the tab's edit, shows it and then carries out the chosen item in
// one switch. The edit is fetched once and used throughout, so a tab without one shows no menu.
// The record manager that may be null decides the state of the two punch-out items and serves
// them, while the options item asks for a manager by reference. The two curve items walk the
// edit's tracks and change which parameter a track displays.
void showAutomationMenu (EditTab& tab)
{
    auto* edit = tab.getEdit();

    if (edit == nullptr)
        return;

    // Null is a normal answer here and counts as not recording, so opening the menu needs no
    // record manager.
    auto* recorder = getAutomationRecordManagerIfExists (*edit);
    const bool recorded = recorder != nullptr && recorder->isRecordingAutomation();
    auto* commands = TrackViewHelpers::getCommandManager();

    juce::PopupMenu menu;
    addItemWithShortcut (menu, TRANS("Punch out"), punchOutItem, (juce::CommandID) 0x49c3552e, commands, recorded);
    addItemWithShortcut (menu, TRANS("Punch out (to end)"), punchOutToEndItem, (juce::CommandID) 0xe5e693c9, commands, recorded);
    menu.addSeparator();
    addItemWithShortcut (menu, TRANS("Automation options") + "...", automationOptionsItem, 0, nullptr);
    menu.addSeparator();
    addItemWithShortcut (menu, TRANS("Hide all automation curves"), hideCurvesItem, 0, nullptr);
    addItemWithShortcut (menu, TRANS("Show default automation curve on each track"), showDefaultCurvesItem, 0, nullptr);
    menu.addSeparator();
    addItemWithShortcut (menu, TRANS("Create MIDI controller mappings") + "...", controllerMappingsItem,
                         (juce::CommandID) 0xd0d1eb94, commands, true);

    const int result = showMenuAtButtonUnderMouse (menu);

    switch (result)
    {
        case punchOutItem:
        // Both items share one call: the comparison gives false for "Punch out" and true for
        // "Punch out (to end)".
        case punchOutToEndItem:
            // What the two commands do, on this tab's edit rather than the current one.
            if (recorder != nullptr)
                recorder->punchOut (result == punchOutToEndItem);
            break;

        case automationOptionsItem:
            // The dialog returns at once and keeps this reference after the menu has finished, so
            // the manager has to outlive the box.
            AutomationOptionsBox::show (getAutomationRecordManager (*edit));
            break;

        case hideCurvesItem:
            for (auto* t : edit->getAllTracks (true))
            {
                // Hiding takes two steps, clearing the displayed parameter and collapsing the
                // track; the item that shows default curves sets the parameter and leaves the
                // expansion alone.
                t->setCurrentAutoParam (nullptr);
                t->setExpanded (false);
            }
            break;

        case showDefaultCurvesItem:
            // This replaces whatever curve a track was displaying, including one the user had
            // picked.
            for (auto* t : edit->getAllTracks (true))
                t->setCurrentAutoParam (findAutomationParamToShow (*t));
            break;

        case controllerMappingsItem:
            showMidiControllerMappings (getParameterControlMappings (*edit));
            break;

        default:
            break;
    }
}
}
