#pragma once

// Gestures on a screen test's display that take more than one xdotool call or a wait: a
// save from the keyboard until the saved file reads as wanted, a mouse drag, and the
// input focus taken by a test child's own window.

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <functional>
#include <string>
#include <vector>

struct _XDisplay;   // Xlib's Display

namespace quorvelle_app_test
{

/** Presses ctrl+S on the display every two seconds until the condition holds (the saved
    edit reads as the test expects); false when it never did within the time.
*/
bool pressCtrlSUntil (const std::string& displayName, const std::function<bool()>& holds, int timeoutMs = 10000);

struct XClient;

/** Sends the window (a box that a key answers) the key, again every five seconds while it
    still shows: a key that came before the box took the keys, or that a busy application
    lost, is given once more. Whether the window went within the time.
*/
bool sendKeyUntilWindowGone (XClient&, unsigned long window, unsigned long keySymbol, int timeoutMs = 15000);

/** A drag with the left button in one run of xdotool: the pointer goes to the first
    point, waits pauseBeforePressMs, presses, moves through the other points with a pause
    of stepPauseMs after each, and lets go at the last.
*/
bool dragThrough (const std::string& displayName, const std::vector<juce::Point<int>>& points,
                  int stepPauseMs = 50, int pauseBeforePressMs = 0);

/** In a test child that shows a window of its own on a display without a window manager
    (which would give the focus): gives the window the input focus over the connection
    until the process counts as the one in front, or until the message counter reaches
    endMs, running the message loop meanwhile. False when the time ran out.
*/
bool takeInputFocusUntilInFront (::_XDisplay* display, juce::Component& window, juce::uint32 endMs);

} // namespace quorvelle_app_test
