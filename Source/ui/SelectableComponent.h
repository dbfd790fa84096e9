// The mix-in that binds a component to a selectable object and a selection manager.
#pragma once

#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** A component's link to the object it shows and the manager that selects it: it keeps
    whether the object is selected, reports changes of that and of the object, and turns
    a mouse press into the usual selection gesture.
*/
class SelectableComponent  : public juce::ChangeListener,
                             public quorvelle_engine::SelectableListener
{
public:
    SelectableComponent (quorvelle_engine::Selectable*, quorvelle_engine::SelectionManager&);
    ~SelectableComponent() override;

    /** A plain press selects the object alone, shift adds it; with command a selected
        object is deselected everywhere, an unselected one added.
    */
    virtual void userPressedMouse (const juce::MouseEvent&);

    /** The selected flag changed. */
    virtual void selectionStatusChanged (bool isNowSelected) = 0;

    /** The object reported a change. */
    virtual void selectableChanged() {}

    bool isSelected() const noexcept                        { return selected; }
    quorvelle_engine::Selectable* getSelectable() const noexcept    { return selectable; }
    quorvelle_engine::SelectionManager& getSelectionManager() const noexcept { return selectionManager; }

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void selectableObjectChanged (quorvelle_engine::Selectable*) override;
    void selectableObjectDeleted (quorvelle_engine::Selectable*) override;

private:
    quorvelle_engine::Selectable* selectable;
    quorvelle_engine::SelectionManager& selectionManager;
    bool selected = false;
};
