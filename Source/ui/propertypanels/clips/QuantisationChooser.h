// The row that picks the quantisation type or the groove template of MIDI clips and
// step-clip channels, from a menu or with the cursor keys.
#pragma once

#include "../../properties/PropertyComp.h"

/** A labelled row holding a QuantisationChooserComponent. The chooser writes to the
    selected objects itself, with undo, and shows "(Mixed)" when they disagree.
*/
class QuantisationChooserHolder  : public LabeledPropertyComp
{
public:
    enum Mode { quantiseMode = 0, grooveMode = 1 };

    /** The row's id is made from the caption. */
    QuantisationChooserHolder (const quorvelle_engine::SelectableList&, const juce::String& caption,
                               const juce::String& tooltip, int mode);

    class QuantisationChooserComponent  : public juce::Component,
                                          public Refreshable
    {
    public:
        QuantisationChooserComponent (const quorvelle_engine::SelectableList&, int mode);

        /** Re-reads the choice of the objects: the first object's, or "(Mixed)". */
        void refresh() override;

        /** Writes the type name (quantise mode) or template name (groove mode, empty for
            none) to every selected MIDI clip and step channel that differs.
        */
        void applyChosenName (const juce::String&);

        /** The text shown: a translated type name, a template name, "(none)" or "(Mixed)". */
        const juce::String& getShownText() const noexcept   { return shownText; }

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void focusGained (FocusChangeType) override         { repaint(); }
        void focusLost (FocusChangeType) override           { repaint(); }

    private:
        juce::Array<quorvelle_engine::Selectable*> selected;
        juce::String shownText;
        const int mode;

        JUCE_DECLARE_NON_COPYABLE (QuantisationChooserComponent)
    };

    QuantisationChooserComponent& getChooser() const noexcept   { return *chooser; }

private:
    QuantisationChooserComponent* chooser;
};
