// The dialog seam's question and message windows, made by the look-and-feel (built with the
// seam, in UIInteraction.cpp).
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

//==============================================================================
/** A question or message window made by the default look-and-feel (with its icon,
    title and text), to which the caller adds its buttons and components before running
    it through the dialog seam (UIInteraction), so that tests answer it.

    JUCE's alert window sizes itself against the screen it is on, from its construction
    on. Without a display it is made and laid out against a stand-in screen, which stays
    for the window's life and is not counted as a display (UIInteraction::canShowWindows
    stays false), and it is kept off the desktop: a responder can still answer it and a
    test can paint it.

    Custom components are not owned: the caller keeps them alive while the box lives;
    the box lets go of them before its window goes. Message thread only.
*/
class AlertBox
{
public:
    AlertBox (juce::MessageBoxIconType, const juce::String& title, const juce::String& message,
              juce::Component* associatedComponent = nullptr);
    ~AlertBox();

    juce::AlertWindow& getWindow() noexcept            { return *window; }
    juce::AlertWindow* operator->() noexcept           { return window.get(); }

    /** Adds a tick box of the given width (20 pixels tall) under the text. */
    void addTickBox (juce::ToggleButton&, int width);

    /** Runs the window modally through the dialog seam; the result of the button that
        ended it (0 for a window closed without one).
    */
    int run();

    /** Makes a tick box ready to go into an alert window: 20 pixels tall, in the
        window's text colour (which the colour schemes set), and without its component
        name, which the window would print above the box as a label.
    */
    static void prepareTickBox (juce::ToggleButton&, const juce::AlertWindow&, int width);

    /** Whether a display of the desktop's list is the stand-in screen of a box made
        without a display.
    */
    static bool isStandInScreen (const juce::Displays::Display&);

    /** The stand-in screen of windows made without a display: there while one such
        object exists.
    */
    struct StandInScreen;

private:
    std::unique_ptr<StandInScreen> standInScreen;   // declared first: outlives the window
    std::unique_ptr<juce::AlertWindow> window;

    JUCE_DECLARE_NON_COPYABLE (AlertBox)
};

//==============================================================================
/** A base of a juce::ThreadWithProgressWindow, listed before it: without a display the
    progress window (made by the other base's constructor) is laid out against the
    stand-in screen and kept off the desktop, as an AlertBox is, so that the dialog
    seam's responder can still run the thread. Message thread only.
*/
class ProgressWindowScreen
{
protected:
    ProgressWindowScreen();
    ~ProgressWindowScreen();

    /** Call from the constructor, once the window is made. */
    void keepOffTheDesktopWithoutDisplay (juce::ThreadWithProgressWindow&);

private:
    std::unique_ptr<AlertBox::StandInScreen> standInScreen;

    JUCE_DECLARE_NON_COPYABLE (ProgressWindowScreen)
};
