// The small bar of MIDI editing controls beside a track's pop-out keyboard: the lane
// toggles, the controller type, the four tools, the note colour, the velocity and length
// of new notes, step entry and guide notes, all reading and writing the tool state.
#pragma once

#include "MidiToolStatus.h"
#include "../widgets/StandardButton.h"

class MidiPopoutKeyboard;
namespace quorvelle_engine { class SelectionManager; class SelectedMidiEvents; }

//==============================================================================
class MidiStripToolbar  : public juce::Component,
                          private juce::Button::Listener,
                          private MidiToolStatus::Listener,
                          private juce::ActionListener
{
public:
    MidiStripToolbar (MidiPopoutKeyboard* owner, quorvelle_engine::SelectionManager*);
    ~MidiStripToolbar() override;

    /** A tool button, with the tool it picks. */
    class ToolButton  : public StandardButton
    {
    public:
        ToolButton (MidiTool, const juce::String& letter, const juce::Path& icon, const juce::String& tooltip, float iconProportion);
        const MidiTool tool;
    };

    /** The five note-colour swatches. */
    class ColourPickerComp  : public juce::Component,
                              public juce::ActionBroadcaster,
                              public juce::TooltipClient
    {
    public:
        ColourPickerComp();

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        juce::String getTooltip() override;

        static juce::Colour getSwatchColour (int index);

        juce::uint8 selectedIndex = 0, indexAtMouseDown = 0;
        static constexpr int numColours = 5;
    };

    /** Refreshes every control from the tool state. */
    void updateButtonStates();

    /** The readout of a length in ticks (960 to a beat): "1 tick", "1/# beat", "# beats". */
    static juce::String getLengthText (int ticks);

    void paint (juce::Graphics&) override;
    void resized() override;

    StandardButton& getVelocitiesButton() noexcept      { return *velocitiesButton; }
    StandardButton& getControllersButton() noexcept     { return *controllersButton; }
    StandardButton& getControllerTypeButton() noexcept  { return *controllerTypeButton; }
    ToolButton& getToolButton (MidiTool) noexcept;
    ColourPickerComp& getColourPicker() noexcept        { return *colourPicker; }
    StandardButton& getVelocityButton() noexcept        { return *velocityButton; }
    StandardButton& getLengthButton() noexcept          { return *lengthButton; }
    StandardButton& getStepButton() noexcept            { return *stepButton; }
    StandardButton& getGuideNotesButton() noexcept      { return *guideNotesButton; }

    void buttonClicked (juce::Button*) override;

private:
    MidiPopoutKeyboard* owner;
    quorvelle_engine::SelectionManager* selectionManager;
    MidiToolStatus& status;
    const float iconProportion = 0.6f;

    std::unique_ptr<StandardButton> velocitiesButton, controllersButton, controllerTypeButton;
    std::unique_ptr<ToolButton> selectButton, pencilButton, eraserButton, lineButton;
    std::unique_ptr<ColourPickerComp> colourPicker;
    std::unique_ptr<StandardButton> velocityButton, lengthButton, stepButton, guideNotesButton;

    std::unique_ptr<ToolButton> addToolButton (MidiTool, const juce::String& letter, const juce::Path& icon,
                                               const juce::String& tooltip, const juce::String& helpKey);
    quorvelle_engine::SelectedMidiEvents* findSelectedEvents() const;

    void showControllerTypeMenu();
    void showVelocityMenu();
    void showLengthMenu();
    void applyLength (int ticks);

    void toolPropertyChanged (MidiToolStatus&) override     { updateButtonStates(); }
    void currentToolChanged (MidiToolStatus&, MidiTool) override { updateButtonStates(); }
    void actionListenerCallback (const juce::String&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiStripToolbar)
};
