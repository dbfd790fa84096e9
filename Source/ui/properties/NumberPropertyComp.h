// The number rows: a number box with an optional pair of step buttons, and the endless
// slider that nudges a value by how far it is dragged.
#pragma once

#include "PropertyComp.h"
#include "AutomationParameterDropTargerComp.h"

#include <quorvelle_engine/playback/quorvelle_TransportControl.h>

/** The parent's tooltip with the hint about fine dragging put before its pop-up help key
    (the part from the first "$" on) when it is short enough, then the help key of the
    control appended.
*/
juce::String makeDragControlTooltip (const juce::Component& control, bool addFineDragHint,
                                     const juce::String& controlHelpKey);

/** Holds back the rebuild of an edit's playback graph from a mouse-down on a control to
    its mouse-up (or exit, or the control's deletion).
*/
class TransportHoldDuringGesture
{
public:
    /** Takes a hold on the edit's transport, replacing any held; nothing without an edit. */
    void take (quorvelle_engine::Edit*);
    void release() noexcept                     { hold.reset(); }
    bool isHeld() const noexcept                { return hold != nullptr; }

private:
    std::unique_ptr<quorvelle_engine::TransportControl::ScopedRebuildHold> hold;
};

//==============================================================================
/** A number box showing its row's value. The row's value is a number, or a number with
    its display text in double quotes; in a labelled row the box shows the row's name,
    ": " and that text (or the formatted number). A move of at least the interval writes
    the new number to the row as text.
*/
class NumberComp  : public juce::Slider,
                    public Refreshable,
                    public juce::Slider::Listener
{
public:
    /** Turns typed text into a number, with the context given at construction. */
    using ValueFromTextFunction = double (*) (void* context, const juce::String& text);

    NumberComp (bool editable, bool incDecButtons, bool sendOnRelease, bool wheelEnabled,
                ValueFromTextFunction valueFromText, double minimum, double maximum, double interval,
                double skew, void* valueFromTextContext, quorvelle_engine::Edit* edit);
    ~NumberComp() override;

    /** Reads the row's value, keeps its display text, and gives its number (0 without a row). */
    double getCurrentValue();

    /** Writes the value to the row when it moved by at least the interval. */
    void writeValue (double);

    const juce::String& getDisplayText() const noexcept     { return displayText; }
    bool isHoldingTransport() const noexcept                { return hold.isHeld(); }

    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void lookAndFeelChanged() override;
    void resized() override;
    void startedDragging() override;
    void stoppedDragging() override;
    double getValueFromText (const juce::String&) override;
    juce::String getTextFromValue (double) override;
    void sliderValueChanged (juce::Slider*) override;
    void refresh() override;
    juce::String getTooltip() override;

    const double minimum, maximum, interval;
    juce::String displayText;
    const bool sendOnRelease, wheelEnabled;
    const ValueFromTextFunction valueFromText;
    void* const valueFromTextContext;
    quorvelle_engine::Edit* const edit;

protected:
    TransportHoldDuringGesture hold;

private:
    // The slider's own mouse-up goes on after it reports the end of the drag, so the
    // release is written once it has returned: a panel rebuilt by the write cannot
    // delete the slider under its own feet.
    bool inMouseUp = false, releasePending = false;

    void writeRelease();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumberComp)
};

//==============================================================================
/** A control that springs back to 0: dragging it writes the horizontal distance from
    the press times the step per pixel (within the range), the release writes the last
    offset with the release marker and returns to 0.
*/
class EndlessSlider  : public NumberComp
{
public:
    EndlessSlider (bool incDecButtons, double minimum, double maximum, double stepPerPixel);

    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    const double restValue = 0.0;
    const double stepPerPixel;
};

//==============================================================================
/** A number row: the number box fills the row but for a pixel at each side, and the
    row takes a dragged parameter source when it has a parameter.
*/
class NumberPropertyComp  : public LabeledPropertyComp,
                            public AutomationParameterDropTargerComp
{
public:
    NumberPropertyComp (const PropertyID&, const juce::String& tooltip, const quorvelle_engine::SelectableList&,
                        bool editable, bool incDecButtons, double minimum, double maximum, double interval,
                        float labelWidth, double skew, bool sendOnRelease,
                        quorvelle_engine::AutomatableParameter::Ptr parameter, bool wheelEnabled,
                        NumberComp::ValueFromTextFunction valueFromText, void* valueFromTextContext,
                        quorvelle_engine::Edit* edit);
    ~NumberPropertyComp() override;

    NumberComp* getEditor() const noexcept      { return dynamic_cast<NumberComp*> (content); }

    void paintOverChildren (juce::Graphics&) override;
    void focusGained (FocusChangeType) override;
    void resized() override;
};

/** A labelled endless slider row. */
class EndlessSliderPropertyComp  : public LabeledPropertyComp
{
public:
    EndlessSliderPropertyComp (const PropertyID&, const juce::String& tooltip, const quorvelle_engine::SelectableList&,
                               bool incDecButtons, double minimum, double maximum, double stepPerPixel);

    EndlessSlider* getEditor() const noexcept   { return dynamic_cast<EndlessSlider*> (content); }
};
