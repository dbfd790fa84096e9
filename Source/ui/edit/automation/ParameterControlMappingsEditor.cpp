// The "MIDI Controller Mappings" window: its rows, learning a row's controller, choosing
// its parameter and deleting it.
#include "ParameterControlMappingsEditor.h"

#include "../../ColourScheme.h"
#include "../../QuorvelleLookAndFeelMethods.h"
#include "../../../misc/UIInteraction.h"

#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

using namespace quorvelle_engine;

// Shows controller mappings as a two-column list and passes clicks and keys on to the shared
// ParameterControlMappings. Rows are read from that object whenever they are painted, so the
// editor keeps no copy; change messages from it refresh the list. Clicks, deletions, Return and
// selection changes first settle a pending learn, so that a received controller is dealt with
// before anything else happens. showMidiControllerMappings runs the editor in a modal dialog and
// must not return while that dialog is still using it.
ParameterControlMappingsEditor::ParameterControlMappingsEditor (ParameterControlMappings& m)
    : mappings (m), list (TRANS("Mappings"), this)
{
    list.setOutlineThickness (4);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colour (0x00000000));
    list.setColour (juce::ListBox::outlineColourId, juce::Colour (0x00000000));
    addAndMakeVisible (list);
    mappings.addChangeListener (this);
}

ParameterControlMappingsEditor::~ParameterControlMappingsEditor()
{
    // Both links are cut while the object is still whole: the list is a member and is destroyed
    // after this body, when it must no longer call back into its model.
    mappings.removeChangeListener (this);
    list.setModel (nullptr);
}

void ParameterControlMappingsEditor::resized()
{
    list.setBounds (getLocalBounds());
}

int ParameterControlMappingsEditor::getNumRows()
{
    // The last row's index equals the number of mappings, so painting and clicking also ask the
    // mappings about a row that has none yet.
    return mappings.getNumMappings() + 1;
}

void ParameterControlMappingsEditor::endPendingLearn()
{
    mappings.setLearntParam (false);
}

void ParameterControlMappingsEditor::paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool selected)
{
    if (selected)
    {
        const auto highlight = schemeColours.glow.withAlpha ((juce::uint8) 0x66);
        g.setColour (highlight);
        g.fillRect (0, 0, w, h - 1);

        if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
            methods->drawColouredPanel (g, { 0, 0, w, h - 1 }, highlight);
    }

    g.setColour (schemeColours.light.withAlpha ((juce::uint8) 0x19));
    // The separator is the bottom pixel line, which the highlight above leaves free by stopping at
    // h - 1. With a height of 0 it shrinks to nothing.
    g.fillRect (0, h - std::min (h, 1), w - 2, std::min (h, 1));
    g.fillRect (w / 2, 2, 1, h - 5);

    const auto controllerText = mappings.getRowText (row).first;
    const auto parameterText = getParameterText (row);
    const auto mapping = mappings.getMapping (row);
    const auto text = schemeColours.schemeTextColour;

    g.setFont (juce::Font ((float) h * 0.6f));
    // Controller id 0 counts as no controller and dims the text to 40 %, except in the row that is
    // learning, whose prompt stays at full strength.
    g.setColour (row == mappings.getLearningRow() || mapping.controllerID != 0 ? text : text.withMultipliedAlpha (0.4f));
    g.drawFittedText (controllerText, 4, 0, w / 2 - 8, h, juce::Justification::centredLeft, 1);

    g.setColour (mapping.parameter != nullptr ? text : text.withMultipliedAlpha (0.4f));
    g.drawFittedText (parameterText, w / 2 + 4, 0, w / 2 - 8, h, juce::Justification::centredLeft, 1);
}

juce::String ParameterControlMappingsEditor::getParameterText (int row) const
{
    return mappings.getRowText (row).second;
}

void ParameterControlMappingsEditor::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    endPendingLearn();

    // A click exactly on the middle counts as the left half: in a list 700 wide, x = 350 starts
    // learning and x = 351 offers the parameters.
    if (e.x > list.getWidth() / 2)
        mappings.showMappingsListForRow (row);
    else
        mappings.setLearningRow (row);
}

void ParameterControlMappingsEditor::deleteKeyPressed (int row)
{
    // Learning ends before the removal, while the learning row's number still fits the table.
    endPendingLearn();
    mappings.removeMapping (row);
    // updateContent picks up the new row count; the repaint is needed as well, because rows that
    // stay visible may now stand for other mappings.
    list.updateContent();
    list.repaint();
}

void ParameterControlMappingsEditor::selectedRowsChanged (int)
{
    endPendingLearn();
}

void ParameterControlMappingsEditor::returnKeyPressed (int)
{
    endPendingLearn();
}

void ParameterControlMappingsEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    list.updateContent();
    list.repaint();
}

//==============================================================================
void showMidiControllerMappings (ParameterControlMappings& mappings)
{
    CRASH_TRACER;

    // The editor lives on the stack and is handed over as non-owned content, which works because
    // the dialog is run modally and closes before this function ends.
    ParameterControlMappingsEditor editor (mappings);
    editor.setSize (700, 600);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = TRANS("MIDI Controller Mappings");
    options.dialogBackgroundColour = schemeColours.containerBackground;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    options.content.setNonOwned (&editor);

    // Centred around the active window that has the most windows above it.
    juce::Component* active = nullptr;
    int bestDepth = -1;

    // Depth is the number of top-level windows among a window's parents, so an active window
    // nested in another scores 1 and beats its parent's 0. Starting at -1 lets depth 0 win, and on
    // a tie the window met first, the one with the higher index, stays. With no active window the
    // pointer remains null.
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
    {
        auto* w = juce::TopLevelWindow::getTopLevelWindow (i);

        if (! w->isActiveWindow())
            continue;

        int depth = 0;

        for (auto* p = w->getParentComponent(); p != nullptr; p = p->getParentComponent())
            if (dynamic_cast<juce::TopLevelWindow*> (p) != nullptr)
                ++depth;

        if (depth > bestDepth)
        {
            bestDepth = depth;
            active = w;
        }
    }

    options.componentToCentreAround = active;
    mappings.showMappingsEditor (options, [] (juce::Component& dialog) { return UIInteraction::runModalDialog (dialog); });
}
