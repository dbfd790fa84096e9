// The choice row: a button showing the row's label and value that pops up a menu of
// the row's choices.
#pragma once

#include "PropertyComp.h"
#include "AutomationParameterDropTargerComp.h"

#include <ui/widgets/StandardButton.h>

/** The button of a choice row. Its caption is the row's label, ": " (one blank when the
    label ends with a colon) and the row's value; a click shows the choices in a menu and
    writes the picked string (never its index). A dismissed menu writes nothing.
*/
class OptionComp  : public StandardButton,
                    public Refreshable,
                    public juce::Button::Listener
{
public:
    explicit OptionComp (const juce::StringArray& choices);
    ~OptionComp() override;

    void parentHierarchyChanged() override;
    void refresh() override;
    void buttonClicked (juce::Button*) override;

    const juce::StringArray options;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptionComp)
};

/** A choice row: the option button fills the row; the row takes a dragged parameter
    source when it has a parameter.
*/
class ChoicePropertyComp  : public PropertyComp,
                            public AutomationParameterDropTargerComp
{
public:
    ChoicePropertyComp (const PropertyID&, const juce::String& tooltip, const quorvelle_engine::SelectableList&,
                        const juce::StringArray& choices, quorvelle_engine::AutomatableParameter::Ptr);
    ~ChoicePropertyComp() override;

    OptionComp* getEditor() const noexcept      { return optionComp.get(); }

    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void refresh() override;

private:
    std::unique_ptr<OptionComp> optionComp;
};
