// Finding the edit a property row acts on.
#include "EditOfRows.h"

#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

// Climbs the component tree in up to three passes and returns plain pointers without taking
// ownership; a null component or a fruitless climb gives two nulls.
EditAndViewState findEditAndSelectionFor (const juce::Component* c)
{
    if (c == nullptr)
        return {};

    // An owner found here settles the answer even when its pointers are null, so a loading tab
    // does not fall through to the passes below.
    if (auto* owner = c->findParentComponentOfClass<EditOfRowsInside>())
        return owner->getEditOfRowsInside();

    // findParentComponentOfClass starts at the parent, so the component itself is tested first.
    auto* panel = dynamic_cast<const SelectionRowsPanel*> (c);

    if (panel == nullptr)
        panel = c->findParentComponentOfClass<SelectionRowsPanel>();

    if (panel != nullptr)
        if (auto* viewState = panel->getSelectionManagerOfRows().editViewState)
            return { &viewState->edit, viewState };

    for (auto* p = c->getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (auto* owner = dynamic_cast<quorvelle_engine::SelectionManager::ComponentWithSelectionManager*> (p))
        {
            if (auto* manager = owner->getSelectionManager())
                if (auto* viewState = manager->editViewState)
                    return { &viewState->edit, viewState };

            break;
        }

    return {};
}
