// Selecting a component's object by mouse, and following its selected state.
#include "SelectableComponent.h"

#include <misc/Mods.h>

SelectableComponent::SelectableComponent (quorvelle_engine::Selectable* s, quorvelle_engine::SelectionManager& m)
    : selectable (s), selectionManager (m)
{
    // Read directly rather than through selectionStatusChanged, which is pure virtual and has no
    // override to run during base construction. A subclass must take its initial look from
    // isSelected().
    selected = selectable != nullptr && selectionManager.isSelected (selectable);
    selectionManager.addChangeListener (this);

    if (selectable != nullptr)
        selectable->addSelectableListener (this);
}

SelectableComponent::~SelectableComponent()
{
    // Components that outlive their window (the track item components wait for their
    // manager's purge) may outlive its selection manager too.
    if (quorvelle_engine::SelectionManager::getAllSelectionManagers().contains (&selectionManager))
        selectionManager.removeChangeListener (this);

    if (selectable != nullptr)
        selectable->removeSelectableListener (this);
}

void SelectableComponent::userPressedMouse (const juce::MouseEvent& e)
{
    if (selectable == nullptr)
        return;

    if (Mods::isCommand (e.mods))
    {
        // Deselecting goes through every manager, while selecting below touches just this
        // component's own.
        if (selectionManager.isSelected (selectable))
        {
            for (auto* m : quorvelle_engine::SelectionManager::getAllSelectionManagers())
                m->deselect (selectable);
        }
        else
        {
            selectionManager.select (selectable, true);
        }

        return;
    }

    selectionManager.select (selectable, e.mods.isShiftDown());
}

void SelectableComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    const bool nowSelected = selectable != nullptr && selectionManager.isSelected (selectable);

    // The manager broadcasts for changes to other objects too, so the stored flag is compared and
    // subclasses hear of real flips only.
    if (nowSelected != selected)
    {
        selected = nowSelected;
        selectionStatusChanged (selected);
    }
}

void SelectableComponent::selectableObjectChanged (quorvelle_engine::Selectable*)
{
    selectableChanged();
}

void SelectableComponent::selectableObjectDeleted (quorvelle_engine::Selectable* s)
{
    // Once cleared, presses do nothing and the destructor no longer touches the dead object. The
    // selected flag keeps its value until the manager's next change message.
    if (s == selectable)
        selectable = nullptr;
}
