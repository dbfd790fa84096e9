// The base of every effect editor: title bar slot, colour scheme, controls in numbered
// layout sections with their labels and readouts, and the background and separators.
#pragma once

#include "quorvelle_QuorvelleAudioProcessorEditorTitlebar.h"
#include "quorvelle_ParamReadout.h"

namespace quorvelle
{

class PluginLookAndFeel;
class EffectMeterSet;

/** Effect editors build their title bar into `titlebar`, register their controls by
    section (a knob's section is its parameter index) and lay them out below the title bar
    in resized, after calling this base's resized.
*/
class QuorvelleAudioProcessorEditor  : public juce::AudioProcessorEditor,
                                       private juce::ChangeListener
{
public:
    explicit QuorvelleAudioProcessorEditor (QuorvelleAudioProcessor&);
    ~QuorvelleAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

    /** Places the title bar across the top, at most its preferred height. */
    void resized() override;

    /** The part of the editor below the title bar; the whole editor when it has none. */
    juce::Rectangle<int> getAreaBelowTitlebar() const;

    /** Lays the meters out at the sides of the area below the title bar, standing 10
        pixels in from its top and bottom (EffectMeterSet::layout with the margins), and
        returns the area between them, as high as the area below the title bar.
    */
    juce::Rectangle<int> layoutMetersBelowTitlebar (EffectMeterSet&, int outerMargin, int innerMargin, int marksInset);

    /** Takes ownership of a control in a section; with withLabel a ParamLabel showing
        the display name of the parameter of that index (attached on the left with
        attachLabel).
    */
    void addControl (int section, juce::Component* control, bool withLabel, bool attachLabel);

    /** The same with a label (not attached), the control and its label made children of
        parent (a panel of the editor) instead of the editor.
    */
    void addControlTo (juce::Component& parent, int section, juce::Component* control);

    /** Adds a slider and keeps its attachment. */
    void addSlider (int section, std::unique_ptr<juce::Slider>, std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>);

    /** The same as addControlTo, keeping the slider's attachment. */
    void addSliderTo (juce::Component& parent, int section, std::unique_ptr<juce::Slider>,
                      std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>);

    /** addControl for a combo box, keeping its attachment. */
    void addControlToSection (int section, std::unique_ptr<juce::ComboBox>,
                              std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>,
                              bool withLabel, bool attachLabel);

    /** addControlTo for a combo box, keeping its attachment. */
    void addControlToSectionIn (juce::Component& parent, int section, std::unique_ptr<juce::ComboBox>,
                                std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>);

    /** Takes ownership of a readout that belongs to a control. */
    void addReadout (ParamReadout*, juce::Component* control);

    /** The same with the readout a child of parent. */
    void addReadoutTo (juce::Component& parent, juce::Component* control, ParamReadout*);

    /** The knob of parameter index: rotary, no text box, name label and readout centred. */
    juce::Slider* addParameterSlider (int parameterIndex);

    /** The same knob with its label and readout as children of parent. */
    juce::Slider* addParameterSlider (juce::Component& parent, int parameterIndex);

    /** The controls registered under a section, in order. */
    juce::Array<juce::Component*> getSectionComponents (int section);

    ParamLabel* getLabelFor (juce::Component*) const;
    ParamReadout* getReadoutFor (juce::Component*) const;

    /** Places a slider's square, label above and readout below, in a column taken from
        the area's left; returns the square.
    */
    juce::Rectangle<int> layoutSliderWithLabels (juce::Component*, int columnWidth, juce::Rectangle<int>& area);

    /** Takes a row of rowHeight (at most the area's height) from the area's top, places
        the control's label above and its readout below a knob square centred in the row,
        and returns that square without placing the control.
    */
    juce::Rectangle<int> layoutSliderInRow (juce::Component*, int rowHeight, juce::Rectangle<int>& area);

    /** Places a control (a linear slider, say) in the lower half of a column taken from
        the area's left, inset by 3, with its label and readout side by side 25 pixels
        above it.
    */
    void layoutInLowerHalf (juce::Component*, int columnWidth, juce::Rectangle<int>& area);

    /** Places a control in a column taken from the area's left. */
    void layoutControl (juce::Component*, int columnWidth, juce::Rectangle<int>& area);

    //==============================================================================
    /** Keeps controls enabled exactly while the value they are registered under (a
        parameter's value source) is non-zero; forgets a control when it is deleted.
    */
    class EnableManager  : private juce::Value::Listener,
                           private juce::ComponentListener
    {
    public:
        EnableManager() = default;
        ~EnableManager() override;

        void addComponent (juce::Component&, const juce::Value&);

        /** The number of controls under management. */
        int getNumComponents() const noexcept       { return enabledComponents.size(); }

    private:
        void valueChanged (juce::Value&) override;
        void componentBeingDeleted (juce::Component&) override;

        juce::Array<juce::Component*> enabledComponents;
        juce::OwnedArray<juce::Value> enableValues;
    };

    EnableManager enableManager;

    /** The look-and-feel in use: the dark or the light scheme. */
    PluginLookAndFeel& getSchemeLookAndFeel() const;

    QuorvelleAudioProcessor& processor;
    std::unique_ptr<QuorvelleAudioProcessorEditorTitlebar> titlebar;
    juce::Array<juce::Rectangle<int>> separators, minorSeparators;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void applyColourScheme();
    void addOwnedControl (juce::Component& parent, int section, juce::Component* control, bool withLabel, bool attachLabel);

    std::map<int, juce::Array<juce::Component*>> sections;
    std::map<juce::Component*, ParamLabel*> labels;
    std::map<juce::Component*, ParamReadout*> readouts;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> attachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ComboBoxAttachment> comboBoxAttachments;
    juce::OwnedArray<juce::Component> ownedControls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvelleAudioProcessorEditor)
};

} // namespace quorvelle
