// The warning sign that strips and editors put over themselves (its message shows in a
// bubble while the mouse is on it), the component that passes its mouse gestures to its
// parent, and the base of the side-panel panes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** Hands its mouse moves, presses, drags, releases and double-clicks to its parent, in
    the parent's coordinates.
*/
class PassToParentComponent  : public juce::Component
{
public:
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
};

//==============================================================================
class WarningComponent  : public PassToParentComponent
{
public:
    explicit WarningComponent (const juce::String& message);

    const juce::String& getMessage() const noexcept     { return message; }
    void setMessage (const juce::String& m)              { message = m; }

    /** Shows the message in a bubble over the sign (nothing for an empty message). */
    void mouseEnter (const juce::MouseEvent&) override;

    /** Hides the bubble. */
    void mouseExit (const juce::MouseEvent&) override;

    void paint (juce::Graphics&) override;

private:
    juce::String message;
};

//==============================================================================
/** The base of the side-panel panes, with do-nothing defaults. */
class Panel  : public juce::Component
{
public:
    /** The pane is about to be shown. */
    virtual void panelShown() {}

    /** The names of the pane's own commands. */
    virtual juce::StringArray getPanelCommands()        { return {}; }

    /** One of the pane's numbered actions. */
    virtual void performPanelAction (int) {}

    /** Stops any preview playback the pane started. */
    virtual void stopPreview() {}

    /** The files selected in the pane. */
    virtual juce::Array<juce::File> getSelectedFiles()  { return {}; }

    /** Tells the pane the index of the side panel that holds it. */
    virtual void setSidePanelIndex (int) {}
};
