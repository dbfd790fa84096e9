// The button of the button rows and the rows.
#include "ButtonPropertyComp.h"
#include "UIPropertySet.h"
#include "../propertypanels/DetailComponentHolder.h"

namespace
{
    /** The panel class of the first of the objects, when it is still alive and has one. */
    SelectableClassWithPropertyPanel* findLivePanelClass (const quorvelle_engine::SelectableList& selection)
    {
        // Only a non-empty selection whose first object has been deleted stops here. An empty one
        // passes on to findPanelClassFor, so callers still have to expect null from either path.
        if (! selection.isEmpty() && ! quorvelle_engine::Selectable::isAlive (selection.getFirst()))
            return nullptr;

        return SelectableClassWithPropertyPanel::findPanelClassFor (selection);
    }
}

// The translated id serves twice: as the starting caption, which refresh() may replace later, and
// as the constant label.
ButtonComp::ButtonComp (const PropertyID& id, const quorvelle_engine::SelectableList& list, juce::Path* icon,
                        int buttonStyle, const juce::String& tip, float iconSize, bool toggle, bool highlight)
    : StandardButton (translateLabel (id), icon, buttonStyle, tip, iconSize),
      propertyID (id), selection (list), label (translateLabel (id)),
      isToggle (toggle), isHighlightToggle (highlight)
{
    initialiseButton();
}

ButtonComp::ButtonComp (const PropertyID& id, const quorvelle_engine::SelectableList& list, juce::Path* icon,
                        const juce::String& tip, float iconSize)
    : StandardButton (translateLabel (id), icon, tip, iconSize),
      propertyID (id), selection (list), label (translateLabel (id)),
      isToggle (true), isHighlightToggle (true)
{
    initialiseButton();
}

void ButtonComp::initialiseButton()
{
    iconIndent = 0.5f;

    // A toggle shows its on/off light from the start.
    if (isToggle && ! isHighlightToggle)
        setActive (false);
}

void ButtonComp::clicked()
{
    // Looked up again on each click, because the selection is this button's own copy and its first
    // object may have been deleted since the row was built.
    auto* panelClass = findLivePanelClass (selection);

    if (panelClass == nullptr)
        return;

    restartUndoTimerFor (this);

    SelectableClassWithPropertyPanel::SetPropertyParams params;
    params.selection = selection;
    params.propertyID = propertyID;
    const auto target = findEditAndSelectionFor (this);
    params.edit = target.edit;
    params.editViewState = target.viewState;

    if (isHighlightToggle)
    {
        // The new value comes from the property and not from the light, so a stale light can't
        // invert the result: if the property reads true while the button is unlit, the click
        // writes false and the button stays unlit.
        SelectableClassWithPropertyPanel::GetPropertyParams read;
        read.selection = selection;
        read.propertyID = propertyID;
        const bool wasOn = (bool) panelClass->getProperty (read);
        setHighlighted (! wasOn);
        params.value = ! wasOn;
    }
    else if (isToggle)
    {
        // Here the light itself is the state. It is flipped first and then read back, so the
        // written value always matches what is shown: off before the click gives on, and true is
        // written.
        setActive (! isActive());
        params.value = isActive();
    }
    else
    {
        // This is the caption currently shown, which may be one that refresh() took from the
        // property, not necessarily the label built from the id.
        params.value = getName();
    }

    // The write comes last and no member is used after it in this method, since a property change
    // may make the panel rebuild its rows and delete this button.
    panelClass->setProperty (params);
}

void ButtonComp::refresh()
{
    auto* panelClass = findLivePanelClass (selection);

    // With no live panel class the button keeps its last light or caption.
    if (panelClass == nullptr)
        return;

    SelectableClassWithPropertyPanel::GetPropertyParams params;
    params.selection = selection;
    params.propertyID = propertyID;
    const auto target = findEditAndSelectionFor (this);
    params.edit = target.edit;
    params.editViewState = target.viewState;
    const auto value = panelClass->getProperty (params);

    if (isHighlightToggle)
    {
        setHighlighted ((bool) value);
    }
    else if (isToggle)
    {
        setActive ((bool) value);
    }
    else
    {
        const auto s = value.toString();

        // An empty value means no caption of its own: with "Load" showing, "" leaves "Load", while
        // "Unload" replaces it and is then what the next click writes.
        if (s.isNotEmpty() && s != getName())
        {
            setName (s);
            repaint();
        }
    }
}

//==============================================================================
ButtonPropertyComp::ButtonPropertyComp (const PropertyID& id, const juce::String& tip,
                                        const quorvelle_engine::SelectableList& list,
                                        int buttonStyle, int keyCode, float iconSize, bool isToggle,
                                        juce::Path* icon, quorvelle_engine::AutomatableParameter::Ptr parameter)
    : PropertyComp (id, tip, list),
      AutomationParameterDropTargerComp (std::move (parameter))
{
    auto* button = new ButtonComp (id, list, icon, buttonStyle, tip, iconSize, isToggle, false);

    // A key code of 0 stands for no shortcut.
    if (keyCode != 0)
        button->addShortcut (juce::KeyPress (keyCode));

    // The button becomes child 0, the place where getEditor() and resized() look for it.
    addAndMakeVisible (button);
}

ButtonPropertyComp::ButtonPropertyComp (const PropertyID& id, const juce::String& tip,
                                        const quorvelle_engine::SelectableList& list,
                                        float iconSize, juce::Path* icon)
    : PropertyComp (id, tip, list),
      AutomationParameterDropTargerComp (nullptr)
{
    // This row is built without a parameter, so it never takes a parameter drop.
    addAndMakeVisible (new ButtonComp (id, list, icon, tip, iconSize));
}

ButtonPropertyComp::~ButtonPropertyComp()
{
    // The row owns its button only as a child, and juce::Component detaches children without
    // deleting them, so they are deleted here. Counting down keeps the remaining indexes valid as
    // each deleted child leaves the list.
    for (int i = getNumChildComponents(); --i >= 0;)
        delete getChildComponent (i);

    releaseParameter();
}

void ButtonPropertyComp::resized()
{
    if (auto* child = getChildComponent (0))
        child->setBounds (getLocalBounds());
}

void ButtonPropertyComp::refresh()
{
    if (auto* editor = getEditor())
        editor->refresh();
}

void ButtonPropertyComp::paintOverChildren (juce::Graphics& g)
{
    // Drawn after the children because the button fills the row and would cover a frame painted
    // beneath it.
    paintDropHighlight (g, getLocalBounds());
}
