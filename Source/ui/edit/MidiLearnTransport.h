// The strip the edit window shows over its tracks while MIDI learn is on: learnable
// stand-ins for the user-mapped controller's actions that have no control of their own
// (markers, fader banks, scrolling, zooming, selection, jog, nudging, aborting), a line
// that says what the engine waits for, and a button that hides the strip.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/model/automation/quorvelle_MidiLearn.h>

#include "../MidiLearnComponents.h"
#include "plugins/FilterComponent.h"

namespace quorvelle_engine { class ParameterChangeHandler; }

//==============================================================================
/** The MIDI-learn strip. Its controls do nothing of their own: each is a learn target
    that binds the next MIDI message to one action of the user-mapped controller.
*/
class MidiLearnTransport  : public juce::Component,
                            public juce::Button::Listener
{
public:
    /** The holder is the edit's parameter change handler, which the status line reads. */
    explicit MidiLearnTransport (quorvelle_engine::ParameterChangeHandler&);
    ~MidiLearnTransport() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    //==============================================================================
    /** The base of the strip's learnable blocks that are not buttons. */
    class MidiLearnComp  : public juce::Component,
                           public MidiLearnOverlay
    {
    public:
        MidiLearnComp()         { component = this; }
    };

    /** The jog wheel: a round target named "Jog". */
    class JogComp  : public MidiLearnComp
    {
    public:
        JogComp();

        void paint (juce::Graphics&) override;
        void resized() override;
        juce::String getMidiAssignableDescription() const override;

        juce::Label label;
    };

    /** The mark-in or mark-out block, drawn as the mark's flag. */
    class MarkInOutComp  : public MidiLearnComp
    {
    public:
        explicit MarkInOutComp (bool isMarkIn);

        void paint (juce::Graphics&) override;
        juce::String getMidiAssignableDescription() const override;

        const bool isMarkIn;
        const float outlineInset = 1.5f;
    };

    /** The selected plug-in, drawn as an always highlighted plug-in block. */
    class SelectedFilter  : public StandardFilterDrawComponent,
                            public MidiLearnOverlay
    {
    public:
        SelectedFilter();

        void paintOverChildren (juce::Graphics&) override;
        juce::String getMidiAssignableDescription() const override;
        bool shouldFillBackground() override        { return true; }
        bool isBlockSelected() override             { return true; }
    };

    /** The status line: what the engine waits for, and a fading band after each
        assignment made or removed.
    */
    class StatusComp  : public juce::Component,
                        public quorvelle_engine::MidiLearn::Listener,
                        public juce::ChangeListener,
                        public juce::Timer
    {
    public:
        explicit StatusComp (quorvelle_engine::ParameterChangeHandler&);
        ~StatusComp() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        void midiLearnStatusChanged (bool) override {}
        void midiLearnAssignmentChanged (quorvelle_engine::MidiLearn::AssignmentChangeType) override;
        void changeListenerCallback (juce::ChangeBroadcaster*) override;
        void timerCallback() override;

        /** Rewrites the line from what the holder waits for. */
        void updateStatus();

        juce::String getStatusText() const          { return statusLabel.getText(); }
        float getFlashProgress() const noexcept     { return flashProgress; }

        /** The clock of the flash; replaceable by tests. */
        std::function<juce::int64()> now = [] { return juce::Time::currentTimeMillis(); };

    private:
        quorvelle_engine::ParameterChangeHandler& holder;
        juce::Label statusLabel;
        juce::String description;
        juce::int64 flashStart = 0;
        float flashProgress = 1.0f;
    };

    /** The round button that hides the strip (all but itself). */
    class HideButton  : public juce::Button
    {
    public:
        HideButton();

        void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;
        juce::String getTooltip() override;

        juce::Colour colour { juce::Colours::white.withAlpha ((juce::uint8) 0xcc) };
        juce::Path cross, dot;
    };

    //==============================================================================
    /** A learnable button with the text, an optional icon (taken over) and its size. */
    static MidiLearnButton* createLearnButton (const juce::String& text, juce::Path* icon = nullptr, float iconSize = 0.0f);

    /** A bank button of the side (left false, right true) and step (0, 1, 4 or 8). */
    void addBankButton (bool right, int step);

    /** An arrow button of the direction (up 0, down 1, left 2, right 3) and group
        (scroll 0, zoom 1, select 2), appended to the group's buttons.
    */
    void addArrowButton (int direction, int group);

    /** Places the four arrow buttons around the centre component, each the centre's
        size, with the gap between them and it.
    */
    static void layoutArrowCross (juce::OwnedArray<MidiLearnButton>& arrows, juce::Rectangle<int> centre, int gap);

    //==============================================================================
    HideButton hideButton;
    juce::Component board;
    StatusComp status;
    MarkInOutComp markIn { true }, markOut { false };
    std::unique_ptr<MidiLearnButton> previousMarker, addMarker, nextMarker;
    SelectedFilter selectedFilter;
    juce::Label bankLabel;
    juce::OwnedArray<MidiLearnButton> bankButtons;
    juce::Label scrollLabel;
    juce::OwnedArray<MidiLearnButton> scrollButtons;
    juce::Label zoomLabel;
    juce::OwnedArray<MidiLearnButton> zoomButtons;
    std::unique_ptr<MidiLearnButton> selectMode, selectClip, selectPlugin;
    juce::OwnedArray<MidiLearnButton> selectButtons;
    JogComp jog;
    std::unique_ptr<MidiLearnButton> nudgeLeft, nudgeRight, abort, abortAndRestart;
    juce::Array<juce::Label*> sectionLabels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnTransport)
};
