#pragma once

// The menu that chooses which parameter a track's automation curve shows, hides the
// curve or selects the plug-in of the shown parameter.

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine { class Track; class SelectionManager; class AutomatableParameter; }

/** The tip at the foot of the menu: the "A" button can also be dragged. */
class DragHintComponent  : public juce::PopupMenu::CustomComponent
{
public:
    DragHintComponent() : juce::PopupMenu::CustomComponent (true) {}

    void paint (juce::Graphics&) override;
    void getIdealSize (int& idealWidth, int& idealHeight) override    { idealWidth = 150; idealHeight = 34; }
};

/** The item ids of the menu's fixed items; parameter items are their index in the edit's
    list of every automatable parameter plus 1.
*/
enum AutomationMenuIds
{
    hideCurveItem = 1000000,
    selectPluginItem = 1000001,
    dragHintItem = 1879048191
};

/** Builds the menu: the fixed items, the owner track's plug-ins and LFOs with their
    parameter trees, the master parameters and the active curves. The parameter list
    is filled with every automatable parameter of the edit (ids are index + 1).
*/
juce::PopupMenu createAutomationMenu (quorvelle_engine::Track&, quorvelle_engine::SelectionManager*,
                                      quorvelle_engine::Track* ownerTrack, bool showDragHint,
                                      juce::ReferenceCountedArray<quorvelle_engine::AutomatableParameter>& parameters);

/** Does what the chosen item says. */
void handleAutomationMenuResult (int result, quorvelle_engine::Track&, quorvelle_engine::SelectionManager*,
                                 const juce::ReferenceCountedArray<quorvelle_engine::AutomatableParameter>& parameters);

/** Shows the menu at the button under the mouse and handles the choice. */
void showAutomationMenu (quorvelle_engine::Track&, quorvelle_engine::SelectionManager*,
                         quorvelle_engine::Track* ownerTrack, bool showDragHint);

/** The track of the parameter's plug-in, or of the LFO that owns it; null for others. */
quorvelle_engine::Track* getParameterOwnerTrack (quorvelle_engine::AutomatableParameter&);

/** Shows the error box and answers true when the parameter is already driven by a
    source (an LFO or another parameter), which a curve cannot take over.
*/
bool refuseSourceDrivenParameter (const quorvelle_engine::AutomatableParameter&);
