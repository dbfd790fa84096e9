// The delay designer's tap editor: a window onto the ten-second tap strip, with the
// selected tap's switch, box and delay, the choice of the bars the columns show, and the
// overview of all ten seconds through which the window is moved and resized.
#pragma once

#include "quorvelle_TapSelector.h"
#include "../editor/quorvelle_IconButton.h"
#include "../editor/quorvelle_ParamButton.h"

namespace quorvelle
{

/** The width for a text IconButton: its text at 13 points in the effect font, rounded up,
    plus 10; 32 without text or outside the effect look.
*/
int getIconButtonWidth (juce::Component* button);

//==============================================================================
/** All ten seconds across its width, the view window as a lighter band and each enabled
    tap as a line. Dragging the window's edges resizes it (never below 0.25 s), dragging
    inside it moves it; it stays within 0 .. 10 s.
*/
class TapSelectorOverview  : public juce::Component,
                             private juce::Value::Listener
{
public:
    TapSelectorOverview (DelayDesignerAudioProcessorEditor*, DelayDesignerAudioProcessor&,
                         juce::Value& viewLeft, juce::Value& viewRight);
    ~TapSelectorOverview() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** 1 near the left edge, 2 near the right edge, 3 inside the window, 0 elsewhere. */
    int getDragMode (int x) const;

    enum DragMode { noDrag = 0, leftEdge = 1, rightEdge = 2, wholeWindow = 3 };

private:
    void valueChanged (juce::Value&) override      { repaint(); }

    DelayDesignerAudioProcessorEditor* const editor;
    DelayDesignerAudioProcessor& processor;
    juce::Value& viewLeft;
    juce::Value& viewRight;
    double leftAtDragStart = 0.0, rightAtDragStart = 0.0;
    int dragMode = noDrag;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapSelectorOverview)
};

//==============================================================================
/** The tap strip seen through the view window (viewLeft to viewRight seconds), the top
    row of the selected tap's controls and mode buttons, and the overview. The view state
    and the selected tap are kept in the effect's state tree when the editor closes and
    restored when it opens.
*/
class TapSelectorFrame  : public juce::Component,
                          private juce::ComboBox::Listener,
                          private juce::Button::Listener,
                          private juce::Value::Listener
{
public:
    TapSelectorFrame (DelayDesignerAudioProcessorEditor*, DelayDesignerAudioProcessor&);
    ~TapSelectorFrame() override;

    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows bar index (0 Cutoff to 4 Level) in every tap column and lights its button. */
    void showMode (int index);

    /** The mode buttons' names, left to right. */
    static const char* const modeNames[TapSelectorItem::numSliders];

    DelayDesignerAudioProcessorEditor* const editor;
    DelayDesignerAudioProcessor& processor;
    juce::Value viewLeft { juce::var (0.0) }, viewRight { juce::var (2.0) };
    TapSelector tapSelector;
    TapSelectorOverview overview;
    std::unique_ptr<ParamButton> tapEnableButton;
    juce::ComboBox tapBox;
    juce::Label delayLabel;
    juce::OwnedArray<IconButton> modeButtons;

private:
    void valueChanged (juce::Value&) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void applyButtonColours();

    juce::OwnedArray<juce::Value> parameterValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapSelectorFrame)
};

} // namespace quorvelle
