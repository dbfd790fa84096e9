// The button rows: an action button, an on/off toggle and an icon button whose light
// follows a property.
#pragma once

#include "PropertyComp.h"
#include "AutomationParameterDropTargerComp.h"

#include <ui/widgets/StandardButton.h>

/** The button of a button row. It calls the panel class of its own copy of the row's
    selection (taken when the row was built) directly:
    - momentary: a click writes the button's caption; a non-empty value read back
      becomes the caption;
    - toggle: a click flips the on/off light and writes the new state;
    - highlight: a click reads the property and writes its opposite, lit while true.
*/
class ButtonComp  : public StandardButton,
                    public Refreshable
{
public:
    /** A text or icon button (the icon may be null; the button takes it over). */
    ButtonComp (const PropertyID&, const quorvelle_engine::SelectableList&, juce::Path* icon, int buttonStyle,
                const juce::String& tooltip, float iconSize, bool isToggle, bool isHighlightToggle);

    /** An icon button drawn fainter while not lit, in highlight mode. */
    ButtonComp (const PropertyID&, const quorvelle_engine::SelectableList&, juce::Path* icon,
                const juce::String& tooltip, float iconSize);

    void clicked() override;
    void refresh() override;

    const PropertyID propertyID;
    const quorvelle_engine::SelectableList selection;
    const juce::String label;
    const bool isToggle, isHighlightToggle;

private:
    void initialiseButton();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonComp)
};

/** A button row: its button fills the row. */
class ButtonPropertyComp  : public PropertyComp,
                            public AutomationParameterDropTargerComp
{
public:
    ButtonPropertyComp (const PropertyID&, const juce::String& tooltip, const quorvelle_engine::SelectableList&,
                        int buttonStyle, int keyCode, float iconSize, bool isToggle, juce::Path* icon,
                        quorvelle_engine::AutomatableParameter::Ptr);

    /** The icon button row: the button lights up while the property reads true. */
    ButtonPropertyComp (const PropertyID&, const juce::String& tooltip, const quorvelle_engine::SelectableList&,
                        float iconSize, juce::Path* icon);

    ~ButtonPropertyComp() override;

    ButtonComp* getEditor() const noexcept      { return dynamic_cast<ButtonComp*> (getChildComponent (0)); }

    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void refresh() override;
};
