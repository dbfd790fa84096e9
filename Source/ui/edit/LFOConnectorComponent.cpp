// The drop slot of a track row's LFO area: new LFOs and moved LFOs land at its index.
#include "LFOConnectorComponent.h"
#include "LFOComponent.h"
#include "NewItemGenerators.h"
#include "automation/AutomationButtons.h"

#include "../ColourScheme.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomationDragDropTarget.h>
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;

namespace
{
    // The object's type decides. A description that holds a string or nothing has no object, so
    // the cast gets null and the answer is false.
    bool isNewLFODescription (const juce::var& description)
    {
        return dynamic_cast<LFODragSource*> (description.getObject()) != nullptr;
    }

    bool isParameterDescription (const juce::var& description)
    {
        return description.toString() == AutomationDragDropTarget::dragDescription;
    }
}

//==============================================================================
LFOConnectorComponent::LFOConnectorComponent (Edit& e, Track& t, int index)
    : edit (e), track (t), insertIndex (index)
{
}

LFOConnectorComponent::~LFOConnectorComponent() = default;

bool LFOConnectorComponent::isLFOOrParameterDrag (const juce::var& description)
{
    return isNewLFODescription (description) || isParameterDescription (description);
}

bool LFOConnectorComponent::trackAcceptsLFOs()
{
    // This is a comparison by position in the engine's enum: timecodeMarkerTrack and the types
    // before it are refused, the ones after it accepted. Where a new type is put in that enum
    // therefore decides whether its tracks take LFOs here.
    return (int) track.type > (int) Track::timecodeMarkerTrack;
}

//==============================================================================
bool LFOConnectorComponent::hitTest (int, int)
{
    // Once itemDragEnter() has accepted a drag, the slot stays hit without going through the mouse
    // sources again.
    if (dragOver)
        return true;

    // This cheap test comes first because hit tests run on every mouse move, and without a held
    // button there is no drag to look for.
    if (! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return false;

    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumMouseSources(); --i >= 0;)
    {
        auto* source = desktop.getMouseSource (i);

        if (source == nullptr || ! source->isDragging())
            continue;

        // While a button is held, the source keeps the component it was pressed on.
        auto* pressed = source->getComponentUnderMouse();

        // Automation buttons are left out here as in isInterestedInDragSource(), so that a drag
        // the slot would refuse does not make it catch the mouse either.
        if (pressed == nullptr || dynamic_cast<AutomationButtonBase*> (pressed) != nullptr)
            continue;

        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (pressed))
            if (isLFOOrParameterDrag (container->getCurrentDragDescription()))
                return true;
    }

    return false;
}

void LFOConnectorComponent::paint (juce::Graphics& g)
{
    if (! dragOver)
        return;

    // The glow is clear at 10% and 90% of the width and strongest in the middle: on a slot 20 wide
    // it runs from x = 2 to x = 18 with its peak at 10.
    const float w = (float) getWidth();
    juce::ColourGradient gradient (schemeColours.glow.withAlpha (0.0f), 0.1f * w, 0.0f,
                                   schemeColours.glow.withAlpha (0.0f), 0.9f * w, 0.0f, false);
    gradient.addColour (0.5, schemeColours.glow.withAlpha ((juce::uint8) 0xb3));
    g.setGradientFill (gradient);
    g.fillAll();
}

//==============================================================================
bool LFOConnectorComponent::isInterestedInDragSource (const SourceDetails& details)
{
    if (dynamic_cast<AutomationButtonBase*> (details.sourceComponent.get()) != nullptr)
        return false;

    return isLFOOrParameterDrag (details.description);
}

void LFOConnectorComponent::itemDragEnter (const SourceDetails&)
{
    // On a track that takes no LFOs the flag stays false, so the slot neither lights up nor lets
    // itemDropped() do anything.
    if (trackAcceptsLFOs())
    {
        dragOver = true;
        repaint();
    }
}

void LFOConnectorComponent::itemDragExit (const SourceDetails&)
{
    dragOver = false;
    repaint();
}

void LFOConnectorComponent::itemDropped (const SourceDetails& details)
{
    if (! dragOver)
        return;

    edit.restartUndoTransactionTimer();
    dragOver = false;
    repaint();

    // What the drop changes may rebuild the row, and this slot with it: take what is needed first.
    const Track::Ptr target (&track);
    auto* selectionManager = SelectionManager::findSelectionManager (this);
    int destination = insertIndex;

    if (! isParameterDescription (details.description))
    {
        if (trackAcceptsLFOs() && isNewLFODescription (details.description))
            target->insertNewLFO (destination, selectionManager);

        return;
    }

    auto* tile = dynamic_cast<LFOComponent*> (details.sourceComponent.get());

    // A parameter drag can start on something other than an LFO tile. It passes the interest test,
    // but there is no LFO to move, so the drop ends here.
    if (tile == nullptr || tile->getLFO() == nullptr)
        return;

    // The counted pointer keeps the LFO alive after it has left its track, and the state is
    // fetched now because the paste needs it after the removal.
    const LFO::Ptr lfo (tile->getLFO());
    const auto lfoState = lfo->state;
    auto* from = edit.getTrackContainingLFO (lfo.get());

    if (from == nullptr)
        return;

    // Within one track, removing the LFO moves the later ones down by one, so a slot behind it has
    // to follow. Moving the LFO at index 1 to slot 3 pastes at 2. Slots 1 and 2, on either side of
    // it, both give 1, which leaves it where it was.
    if (from == target.get())
        if (auto* list = from->getLFOList())
            if (list->getLFOs().indexOf (lfo.get()) < destination)
                --destination;

    // The removal has to come before the paste, as the index worked out above counts the list
    // without the moved LFO.
    from->removeLFO (*lfo);
    LFOList::pasteLFO (*target, destination, lfoState, selectionManager);
}
