#pragma once

// The small "A", "+" and "-" buttons in the corner of a track's automation curve: choose
// the parameter shown, add automation tracks, remove an automation track. "A" and "+"
// can also be dragged onto a plug-in or a parameter.

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationDragDropTarget.h>

#include <functional>

namespace quorvelle_engine { class Track; class SelectionManager; }

//==============================================================================
/** Draws its glyph, turns a drag into a parameter drag and a click into handleClick. */
class AutomationButtonBase  : public juce::Component,
                              public quorvelle_engine::ParameterisableDragDropSource
{
public:
    AutomationButtonBase (quorvelle_engine::Track*, bool canDrag);
    ~AutomationButtonBase() override = default;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Sets the process-wide flag that the drag tip has done its work. */
    void droppedOntoParameterTarget() override;
    void assignParameter (quorvelle_engine::AutomatableParameter::Ptr) override {}

    /** What a click does; calls onClick by default. */
    virtual void handleClick();

    /** Fits the text's outline, bold italic Arial of height 11, into the button less the margin. */
    void updateGlyphs (const juce::String& text, int margin);

    const juce::Path& getGlyphPath() const noexcept     { return glyphPath; }
    bool isDraggingParameter() const noexcept           { return isDragging; }

    /** True once any automation button has been dropped onto a parameter target. */
    static bool automationButtonHintSeen;

    quorvelle_engine::Track* const track;
    std::function<void()> onClick;

protected:
    juce::Path glyphPath;
    bool isDragging = false;
    const bool canDrag;
    juce::String labelText;
    int labelMargin = 0;
};

//==============================================================================
/** "A": opens the automation menu; a drop shows the parameter on the track. */
class AutomationButton  : public AutomationButtonBase,
                          public juce::TooltipClient
{
public:
    AutomationButton (quorvelle_engine::Track*, quorvelle_engine::SelectionManager*);

    void resized() override;
    void handleClick() override;
    void assignParameter (quorvelle_engine::AutomatableParameter::Ptr) override;
    juce::String getTooltip() override;

    quorvelle_engine::SelectionManager* const selectionManager;
};

//==============================================================================
/** "+": adds an empty automation track, or tracks for chosen parameters. */
class AutomationTrackButton  : public AutomationButtonBase,
                               public juce::TooltipClient
{
public:
    explicit AutomationTrackButton (quorvelle_engine::Track*);

    void resized() override;
    void handleClick() override;
    void assignParameter (quorvelle_engine::AutomatableParameter::Ptr) override;
    juce::String getTooltip() override;

    /** The menu of the button for an audio track (null: only the fixed items). */
    void showAutomationTrackMenu (quorvelle_engine::Track* audioTrack);

    /** Inserts an automation track after the button's track (inside its parent when
        that is an automation track), showing the parameter when one is given.
    */
    void addAutomationTrack (quorvelle_engine::AutomatableParameter*);

    enum { addEmptyItem = 16777215, addActiveItem = 16777216 };
};

//==============================================================================
/** "-" on automation tracks: deletes the track. */
class RemoveAutomationTrackButton  : public AutomationButtonBase,
                                     public juce::TooltipClient
{
public:
    explicit RemoveAutomationTrackButton (quorvelle_engine::Track*);

    void resized() override;
    void handleClick() override;
    juce::String getTooltip() override;
};
