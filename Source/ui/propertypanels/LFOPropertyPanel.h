// The panel of LFOs: their settings, the drawing of their wave, the parameters they drive
// and the actions on them (select the plug-ins concerned, delete, copy).
#pragma once

#include "../properties/UIPropertySet.h"

#include <quorvelle_engine/model/automation/quorvelle_LFO.h>

//==============================================================================
/** The panel class of LFOs. */
class LFOSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    void addClipboardEntriesFor (CopyParams&) override;
    void deleteSelected (const quorvelle_engine::SelectableList&, bool partOfCut) override;
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The LFOs of the selection, each once, in selection order. */
    static juce::Array<quorvelle_engine::LFO*> getSelectedLFOs (const quorvelle_engine::SelectableList&);

    /** Every parameter of the LFO's edit (plug-in parameters included) that the LFO drives. */
    static juce::ReferenceCountedArray<quorvelle_engine::AutomatableParameter> getDrivenParameters (quorvelle_engine::LFO&);
};

//==============================================================================
/** A row without label that draws the wave of the first selected LFO over 1.5 s. */
class LFOWaveForm  : public PropertyComp
{
public:
    explicit LFOWaveForm (const quorvelle_engine::SelectableList&);

    /** The points of the drawn wave in row coordinates (for a row of the given size). */
    juce::Path createWavePath (int width, int height, double position);

    void paint (juce::Graphics&) override;
    void refresh() override     { repaint(); }

    const float timeSpan = 1.5f;
    const int margin = 2;
};

//==============================================================================
/** The list of the parameters the selected LFO drives, each with a button that
    disconnects it. Refills itself (once per burst) when automation sources change.
*/
class ParameterListComponent  : public PropertyComp,
                                public juce::ListBoxModel,
                                private juce::ValueTree::Listener
{
public:
    explicit ParameterListComponent (const quorvelle_engine::SelectableList&);
    ~ParameterListComponent() override;

    /** Re-reads the parameters driven by the first selected LFO. */
    void updateParameters();

    const juce::ReferenceCountedArray<quorvelle_engine::AutomatableParameter>& getParameters() const noexcept  { return parameters; }
    juce::ListBox& getListBox() noexcept    { return list; }

    void paint (juce::Graphics&) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;

    /** One row's delete button. */
    class RowComponent  : public juce::Component,
                          private juce::Button::Listener
    {
    public:
        RowComponent();
        ~RowComponent() override;

        void resized() override;
        void buttonClicked (juce::Button*) override;

        quorvelle_engine::AutomatableParameter::Ptr parameter;
        std::unique_ptr<juce::Button> deleteButton;
    };

private:
    /** Refills the list on the message thread, once per burst of requests. */
    struct Refill  : public juce::AsyncUpdater
    {
        explicit Refill (ParameterListComponent& o) : owner (o) {}
        void handleAsyncUpdate() override   { owner.refillList(); }
        ParameterListComponent& owner;
    };

    void refillList();
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;

    juce::ListBox list;
    juce::ReferenceCountedArray<quorvelle_engine::AutomatableParameter> parameters;
    juce::ValueTree editState;
    Refill refill { *this };
};
