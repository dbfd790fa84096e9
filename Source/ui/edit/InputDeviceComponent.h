// One input slot of an audio track's header: which input feeds it, the record-arm
// button, the input's level, the menu that chooses the input, the "move input" drags
// between slots and the input presets dropped on it.
#pragma once

#include "../MidiLearnComponents.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TrackComponent;
class HorizontalLevelMeterComp;
namespace quorvelle_engine { class Edit; class SelectionManager; class InputDeviceInstance; class InputDevice; class AudioTrack; }

class InputDeviceComponent  : public juce::Component,
                              public juce::TooltipClient,
                              public juce::DragAndDropTarget,
                              public juce::ChangeListener,
                              public juce::Button::Listener,
                              public juce::ValueTree::Listener
{
public:
    InputDeviceComponent (quorvelle_engine::Edit&, quorvelle_engine::SelectionManager&, TrackComponent&, int inputIndex);
    ~InputDeviceComponent() override;

    /** Re-reads the slot's input: its name, meter, arm state and selection mark. */
    void updateInputInfo();

    /** The input in this slot, or null. */
    quorvelle_engine::InputDeviceInstance* getInputInstance() const;

    /** Builds and shows the input menu, then does what the chosen item says. */
    void showInputMenu();

    /** What a chosen item of the input menu does (0: nothing). */
    void inputMenuFinished (int result);

    /** Builds the input menu. */
    juce::PopupMenu createInputMenu();

    /** Refuses (with a warning) a track's own output as its input. */
    bool canAcceptInput (quorvelle_engine::InputDeviceInstance&);

    /** Gives the track the inputs a dropped input preset names, found by device name or
        shown name: a preset of one input fills this slot, one of several sets the
        track's number of inputs to theirs and fills its slots in their order. Changes
        nothing where no input of the edit has a name it holds.
    */
    void inputPresetDropped (const juce::ValueTree& preset);

    /** The name shown for an input: its alias or name, with " (A)" or " (M)" for the
        output of another track.
    */
    static juce::String getShownName (quorvelle_engine::InputDevice&);

    /** The colour of the inputs in the menu: the scheme's green, at 5/7 of its brightness
        on containers brighter than 0.6.
    */
    static juce::Colour getInputItemColour();

    int getInputIndex() const noexcept          { return inputIndex; }
    juce::Button& getRecButton() const noexcept;
    HorizontalLevelMeterComp* getLevelMeter() const noexcept    { return levelMeter.get(); }
    const juce::String& getDisplayName() const noexcept         { return displayName; }
    bool isShownAsSelected() const noexcept                     { return isSelected; }

    class RecButton;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    juce::String getTooltip() override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override {}
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

private:
    quorvelle_engine::Edit& edit;
    juce::ValueTree editState;
    quorvelle_engine::SelectionManager& selectionManager;
    TrackComponent& trackComponent;
    juce::Path tagPath, tagOutline, boxPath, boxOutline, meterBackdrop;
    juce::String displayName;
    bool isSelected = false;
    std::unique_ptr<RecButton> recButton;
    std::unique_ptr<HorizontalLevelMeterComp> levelMeter;
    bool dragStarted = false, menuSuppressed = false, dropHighlight = false;
    const int inputIndex;
    juce::Colour meterColour { juce::Colours::white };

    quorvelle_engine::AudioTrack* getAudioTrack() const;
    juce::Array<quorvelle_engine::InputDeviceInstance*> getMenuInputs() const;
    void toggleArm();
    void commonEnding();

    /** What the bubble says when an input chosen for the track `to` leaves the slot it
        fed on the track `from` (the same track when it fed another of its slots).
    */
    static juce::String getInputMovedText (quorvelle_engine::InputDevice&, quorvelle_engine::AudioTrack& from,
                                           quorvelle_engine::AudioTrack& to);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputDeviceComponent)
};

/** The record-arm button of an input slot. */
class InputDeviceComponent::RecButton  : public juce::Button,
                                         public MidiLearnOverlay
{
public:
    explicit RecButton (InputDeviceComponent&);

    void resized() override;
    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;
    juce::String getTooltip() override;
    quorvelle_engine::Track* getTrack() const override;
    juce::String getMidiAssignableDescription() const override;

    InputDeviceComponent& owner;
    juce::Path shape, shapeOutline;
    float tipLength = 0.0f;

    static constexpr int armActionID = 1300;
};
