// The "Parameter Learn" window: it lists the parameters the user moves while it is open
// (in a plug-in's own editor, on a tile, from a MIDI controller) and hands them to its
// caller on "OK".
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>

#include "../widgets/StandardButton.h"

#include <functional>

namespace quorvelle_engine { class Edit; class ParameterChangeHandler; }

//==============================================================================
/** The content of the "Parameter Learn" window. While it exists the edit's parameter
    change handler remembers every parameter the user moves; the window takes each one
    (of its owner plug-in only, when it has one) into its list once.
*/
class ParameterLearnComponent  : public juce::Component,
                                 public juce::ChangeListener,
                                 public juce::Button::Listener,
                                 public juce::ListBoxModel,
                                 private quorvelle_engine::SelectableListener
{
public:
    using AssignCallback = std::function<void (quorvelle_engine::AutomatableParameter::Ptr)>;

    /** Opens the window for the edit: a parameter of the owner (any parameter of the
        edit when it is null) that the user moves is listed, and "OK" hands each listed
        one to the callback, in the order they were first moved. The window stays in
        front, has no title bar (it is moved by dragging its empty parts) and opens where
        Escape last closed one.
    */
    static void show (quorvelle_engine::Edit&, quorvelle_engine::AudioFilter* owner, AssignCallback onAssign);

    /** Where a window of those bounds goes so as to cover none of the windows (the
        plug-in windows whose controls it asks the user to move): where it is when it
        covers none; else beside the first one it covers (right, left, below, above, 8
        pixels apart), at the first such place that lies on the screen area and covers
        none; else where it is.
    */
    static juce::Rectangle<int> placeClearOf (juce::Rectangle<int> bounds, const juce::Array<juce::Rectangle<int>>& windows,
                                              juce::Rectangle<int> screenArea);

    /** The content alone; show() puts it in its window. */
    ParameterLearnComponent (quorvelle_engine::AudioFilter* owner, quorvelle_engine::Edit&, AssignCallback onAssign);
    ~ParameterLearnComponent() override;

    /** The window's content, when a Parameter Learn window is open for the edit (the most
        recently opened first); null otherwise.
    */
    static ParameterLearnComponent* findOpenWindowFor (const quorvelle_engine::Edit&);

    /** One row of the list: the parameter's track, owner and name, and its delete button. */
    class RowComponent  : public juce::Component,
                          public juce::Button::Listener
    {
    public:
        explicit RowComponent (ParameterLearnComponent&);
        ~RowComponent() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        void buttonClicked (juce::Button*) override;

        ParameterLearnComponent& owner;
        int row = -1;
        bool isSelected = false;
        quorvelle_engine::AutomatableParameter::Ptr parameter;
        StandardButton deleteButton;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RowComponent)
    };

    //==============================================================================
    /** Takes the parameter the handler remembers, if any, and lists it when it is
        wanted and new.
    */
    void takePendingParameter();

    /** Removes the entry at the index (nothing past the end) and refreshes the list. */
    void removeParameter (int index);

    const juce::ReferenceCountedArray<quorvelle_engine::AutomatableParameter>& getLearntParameters() const noexcept
    {
        return learntParameters;
    }

    StandardButton& getOKButton() noexcept          { return okButton; }
    StandardButton& getCancelButton() noexcept      { return cancelButton; }
    juce::ListBox& getList() noexcept               { return parameterList; }
    juce::Label& getPromptLabel() noexcept          { return promptLabel; }

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;
    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    quorvelle_engine::AudioFilter::Ptr owner;
    AssignCallback onAssign;
    quorvelle_engine::ParameterChangeHandler* changeHandler = nullptr;
    quorvelle_engine::Edit* edit = nullptr;
    juce::Label promptLabel;
    StandardButton okButton, cancelButton;
    juce::ListBox parameterList;
    juce::ReferenceCountedArray<quorvelle_engine::AutomatableParameter> learntParameters;
    juce::ComponentDragger dragger;

    /** Stops using the edit's handler (once). */
    void detachFromHandler();

    /** Deletes the enclosing window, and with it this content. */
    void closeWindow();

    void selectableObjectChanged (quorvelle_engine::Selectable*) override {}
    void selectableObjectDeleted (quorvelle_engine::Selectable*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterLearnComponent)
};
