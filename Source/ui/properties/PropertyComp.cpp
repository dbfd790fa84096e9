// Property rows: reading and writing through the panel class, change notices, labels.
#include "PropertyComp.h"
#include "UIPropertyPanel.h"
#include "UIPropertySet.h"
#include "EditOfRows.h"

#include <misc/LanguageManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <ui/ColourScheme.h>
#include <ui/QuorvelleLookAndFeel.h>

// Connects editors to the objects they edit. A value travels from an editor to its parent row,
// then to the panel class of the first selected object, together with the edit and view state
// found from the row's place on screen. Changes come back as listener calls, which are merged into
// one later refresh that the labelled row passes to its content. The free functions at the end let
// an editor reach its row, its edit and the undo timer without holding pointers to them.
juce::String translateLabel (const PropertyID& id)
{
    return translateLabel (id.text);
}

//==============================================================================
PropertyComp::PropertyComp (const PropertyID& id, const juce::String& tip, const quorvelle_engine::SelectableList& list)
    : juce::Component (translateLabel (id)), propertyID (id), tooltip (tip), selection (list)
{
    setVisible (true);

    // The row registers with the objects in its own copy of the list, and the destructor
    // unregisters from what is left of that copy. Null entries are allowed and skipped.
    for (auto* s : selection)
        if (s != nullptr)
            s->addSelectableListener (this);
}

PropertyComp::~PropertyComp()
{
    // A refresh still queued must not run on a row that is being destroyed.
    cancelPendingUpdate();

    // Every object still listed has not announced its deletion, so it still exists.
    for (auto* s : selection)
        if (s != nullptr)
            s->removeSelectableListener (this);
}

// The first object alone decides the class for the whole selection. Null means an empty list, a
// null first entry or a class without a property panel, and callers must test for it.
SelectableClassWithPropertyPanel* SelectableClassWithPropertyPanel::findPanelClassFor (const quorvelle_engine::SelectableList& selection)
{
    if (selection.isEmpty() || selection.getFirst() == nullptr)
        return nullptr;

    return dynamic_cast<SelectableClassWithPropertyPanel*> (quorvelle_engine::SelectableClass::findClassFor (selection.getFirst()));
}

SelectableClassWithPropertyPanel::GetPropertyParams
SelectableClassWithPropertyPanel::makeParams (const quorvelle_engine::SelectableList& selection, const PropertyID& id,
                                              const juce::Component* c)
{
    GetPropertyParams params;
    params.selection = selection;
    params.propertyID = id;
    const auto target = findEditAndSelectionFor (c);
    params.edit = target.edit;
    params.editViewState = target.viewState;
    return params;
}

SelectableClassWithPropertyPanel::SetPropertyParams
SelectableClassWithPropertyPanel::makeParams (const quorvelle_engine::SelectableList& selection, const PropertyID& id,
                                              const juce::Component* c, const juce::var& value)
{
    SetPropertyParams params;
    // The shared part is filled by the three-argument overload through a base reference, so reads
    // and writes get the same selection, id, edit and view state.
    static_cast<GetPropertyParams&> (params) = makeParams (selection, id, c);
    params.value = value;
    return params;
}

void PropertyComp::setValue (const juce::var& newValue)
{
    if (auto* panelClass = SelectableClassWithPropertyPanel::findPanelClassFor (selection))
        panelClass->setProperty (SelectableClassWithPropertyPanel::makeParams (selection, propertyID, this, newValue));
}

// The void var returned without a panel class turns into empty text in getRowValueText.
juce::var PropertyComp::getValue()
{
    if (auto* panelClass = SelectableClassWithPropertyPanel::findPanelClassFor (selection))
        return panelClass->getProperty (SelectableClassWithPropertyPanel::makeParams (selection, propertyID, this));

    return {};
}

// The refresh runs later from the message loop, not inside the call of the object that is
// changing. Ten notices before then cause one refresh.
void PropertyComp::selectableObjectChanged (quorvelle_engine::Selectable*)
{
    triggerAsyncUpdate();
}

// If the first object goes, the next one decides the panel class from then on; once the list is
// empty, reads give a void var and writes do nothing.
void PropertyComp::selectableObjectDeleted (quorvelle_engine::Selectable* s)
{
    selection.removeAllInstancesOf (s);
}

void PropertyComp::handleAsyncUpdate()
{
    refresh();
}

//==============================================================================
static juce::String makeLabelText (const juce::String& name)
{
    // "Gain" becomes "Gain:", while "Gain:" stays as it is.
    return name.endsWithChar (':') ? name : name + ":";
}

LabeledPropertyComp::LabeledPropertyComp (const PropertyID& id, const juce::String& tip,
                                          const quorvelle_engine::SelectableList& list, float width)
    : PropertyComp (id, tip, list), labelWidth (width), labelText (makeLabelText (getName()))
{
}

LabeledPropertyComp::~LabeledPropertyComp()
{
    // Counts down because a deleted child takes itself out of the parent's list, which would shift
    // the indices of a forward loop.
    for (int i = getNumChildComponents(); --i >= 0;)
        delete getChildComponent (i);
}

int LabeledPropertyComp::getLabelWidthInPixels() const
{
    // Uses the panel's width, not the row's, so rows of different widths with the same labelWidth
    // get equal label areas. A 400 pixel panel of 8 columns and a labelWidth of 3 give 150 pixels.
    if (auto* panel = findParentComponentOfClass<UIPropertyPanel>())
        return juce::roundToInt ((float) panel->getWidth() * (labelWidth / (float) panel->getNumColumns()));

    return juce::roundToInt ((float) getWidth() * (labelWidth * 0.125f));
}

void LabeledPropertyComp::resized()
{
    // Content is null until a derived constructor sets it, so that constructor calls resized again
    // afterwards. The width stops at 0 when the label area is wider than the row.
    if (content != nullptr)
    {
        const int d = showLabel ? getLabelWidthInPixels() : 0;
        content->setBounds (d, 0, std::max (0, getWidth() - d), getHeight());
    }
}

void LabeledPropertyComp::paint (juce::Graphics& g)
{
    if (labelWidth > 0.0f && content != nullptr)
        if (auto* lf = dynamic_cast<QuorvelleLookAndFeel*> (&getLookAndFeel()))
        {
            auto area = getLocalBounds();
            lf->drawFramedBox (g, area, true, false);
        }
}

void LabeledPropertyComp::paintOverChildren (juce::Graphics& g)
{
    if (! showLabel)
        return;

    const int h = getHeight();

    g.setColour (schemeColours.schemeTextColour);
    g.setFont (juce::Font (getRowFontHeight (h)));

    // An editor that starts near the left edge of a row several grid units high leaves no room
    // beside it, so the label keeps to the top unit: 60 pixels over 3 units gives 20.
    const bool editorUnderLabel = gridHeight >= 2 && content != nullptr && content->getX() <= 29;
    const int labelHeight = editorUnderLabel ? h / gridHeight : h;

    g.drawFittedText (labelText, 6, 0, std::max (0, getLabelWidthInPixels() - 6), labelHeight,
                      juce::Justification::centredLeft, 1);
}

void LabeledPropertyComp::refresh()
{
    if (auto* r = dynamic_cast<Refreshable*> (content))
        r->refresh();
}

//==============================================================================
float getRowFontHeight (int h)
{
    // The two cases meet at 20 pixels, where 0.78 of the height is 15.6. From 23 pixels up the
    // result stays at 17.94.
    return juce::jlimit (0.1f, 10000.0f, h < 20 ? 15.6f : (float) std::min (h, 23) * 0.78f);
}

PropertyComp* getParentRow (const juce::Component* editor)
{
    // Looks at the direct parent alone: an editor nested deeper in a row counts as having none.
    return editor != nullptr ? dynamic_cast<PropertyComp*> (editor->getParentComponent()) : nullptr;
}

juce::String getRowValueText (const juce::Component& editor)
{
    auto* row = getParentRow (&editor);
    return row != nullptr ? row->getValue().toString() : juce::String();
}

bool writeTextToRowIfChanged (const juce::Component& editor, const juce::String& text)
{
    auto* row = getParentRow (&editor);

    // The comparison is between texts, so a numeric value 5 and the text "5" count as equal and
    // start no undo step.
    if (row == nullptr || text == row->getValue().toString())
        return false;

    // The timer restarts before the write, so the change falls into the newly timed transaction.
    // Nothing touches the editor or row after setValue, and callers check for themselves whether
    // they still exist.
    restartUndoTimerFor (&editor);
    row->setValue (text);
    return true;
}

quorvelle_engine::Edit* getCurrentEditFor (const juce::Component* c)
{
    if (c == nullptr)
        return nullptr;

    // A window that shows no edit gives null here; the fallback below is not tried.
    if (auto* window = c->findParentComponentOfClass<EditShownInWindow>())
        return window->getEditShownNow();

    // Outside a main window (a dialogue over an edit) the edit the rows write to.
    return findEditAndSelectionFor (c).edit;
}

void restartUndoTimerFor (const juce::Component* c)
{
    if (auto* edit = getCurrentEditFor (c))
        edit->restartUndoTransactionTimer();
}

NumericValueText::NumericValueText (const juce::String& text)
{
    const int quote = text.indexOfChar ('"');

    if (quote >= 0)
    {
        hasDisplayText = true;
        // For 0.5"-6 dB" the number is 0.5 and the display text -6 dB. If nothing follows the
        // quote, std::max keeps the range empty, and hasDisplayText is still true.
        displayText = text.substring (quote + 1, std::max (quote + 1, text.length() - 1));
        number = text.substring (0, quote).getDoubleValue();
    }
    else
    {
        number = text.getDoubleValue();
    }
}
