#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

class MainWindow;

//==============================================================================
/** Owns the application's main windows and knows which one is at the front. */
class WindowManager
{
public:
    WindowManager();
    ~WindowManager();

    /** Creates a main window, shows it and makes it the front window. */
    MainWindow* createNewWindow();

    /** The main windows, in the order they were made. */
    const juce::OwnedArray<MainWindow>& getMainWindows() const noexcept   { return mainWindows; }

    /** The main window last brought to the front, else the first one, else null. */
    MainWindow* getFrontWindow() const;

    /** Called by a main window that became the active window. */
    void setFrontWindow (MainWindow*);

    /** Closes and deletes the window. Closing the last one calls onLastWindowClosed. */
    void closeWindow (MainWindow*);

    /** Closes every main window (the last one calls onLastWindowClosed). */
    void closeAllWindows();

    /** What happens when the last main window has been closed (the application quits). */
    std::function<void()> onLastWindowClosed;

private:
    juce::OwnedArray<MainWindow> mainWindows;
    juce::Component::SafePointer<MainWindow> frontWindow;

    JUCE_DECLARE_NON_COPYABLE (WindowManager)
};
