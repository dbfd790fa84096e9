// Whether a plug-in's window is shown: decided a little after the places that show it
// change, and how it goes when it is hidden.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

//==============================================================================
/** The window of one plug-in (or rack) and the requests to show it.

    Each place that shows the plug-in's window while it is itself on screen (a row of a
    properties panel) adds a show request while it shows and takes it back when it
    hides; 100 ms after the last change the state decides. With requests the window is
    shown, unless the user closed it, or the user setting "windowsDoubleClick" says that
    windows open only on a double-click; while a menu or dialog is up, the showing waits
    for it to go. Without requests it is hidden, unless the user
    locked it. Hiding deletes the window, or only hides it for plug-ins whose windows
    must be kept.

    The window itself is made by the subclass (createWindow); message thread only.
*/
class PluginWindowState  : private juce::Timer
{
public:
    PluginWindowState();
    ~PluginWindowState() override;

    /** The delay between a change of the requests and the decision. */
    static constexpr int decisionDelayMs = 100;

    void addShowRequest();
    void removeShowRequest();
    int getShowRequestCount() const noexcept                { return showRequestCount; }

    /** The user opened the window (a double-click, a menu): it is shown now, and the
        requests may show it again later.
    */
    void openedByUser();

    /** The user closed the window: it is hidden, and requests do not bring it back
        until the user opens it again.
    */
    void closedByUser();
    bool wasClosedByUser() const noexcept                   { return userClosed; }

    /** Forgets that the user closed the window, so that requests may show it again. */
    void clearUserClosedMark() noexcept                     { userClosed = false; }

    /** Shows the window now, whatever the user did before, and drops a pending decision. */
    void showAtOnce();

    /** Deletes the window now and drops a pending decision. */
    void deleteWindow();

    /** A locked window is not hidden when the requests go. */
    bool windowLocked = false;

    /** Where the window was last; kept with the plug-in's state. */
    juce::Rectangle<int> lastBounds;

    /** A flag that the window of a plug-in running in the plug-in host child keeps
        with its state here, so that it outlives the window.
    */
    bool hostedWindowFlag = false;

    /** Shows the window, making it first when there is none, and brings it to the front
        without taking the keyboard focus.
    */
    void show();

    /** Deletes the window, or makes it invisible when deletesWindowWhenHidden is false. */
    void hide();

    /** A click on the tile that stands for the window (an external plug-in's or a
        rack's), with its click count. A single click opens the window unless it shows
        or windows open on a double-click only ("windowsDoubleClick"); a double click
        opens a hidden window and closes a showing one, except within 300 ms of its
        last showing (the second click of the double click that opened it).
    */
    void handleTileClick (int numberOfClicks);

    /** When show last showed the window, in milliseconds of wall-clock time; 0 before. */
    juce::int64 getLastShownMs() const noexcept             { return lastShownMs; }

    juce::Component* getWindow() const noexcept             { return windowHolder.get(); }
    bool isWindowShowing() const;

    /** Whether hiding deletes the window (true unless a subclass keeps it). */
    virtual bool deletesWindowWhenHidden()                  { return true; }

    /** The decision, run by the timer. */
    void timerCallback() override;

protected:
    /** Makes the window, or null when none can be made. */
    virtual std::unique_ptr<juce::Component> createWindow() = 0;

private:
    std::unique_ptr<juce::Component> windowHolder;
    int showRequestCount = 0;
    bool userClosed = false;
    juce::int64 lastShownMs = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginWindowState)
    JUCE_DECLARE_NON_COPYABLE (PluginWindowState)
};

} // namespace quorvelle_engine
