// Waits of the edit window's screen tests on what the screen shows: a picture that has
// stopped changing once the application has drawn what a step changed, and an area that
// has changed from a picture taken before the step.
#pragma once

#include "../../quorvelle_XTestSupport.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>

namespace quorvelle_app_test
{
    /** Grabs the screen area until it holds still (the shared waitForSteadyPicture: three
        grabs in a row agree but for a caret's blink): the application has finished drawing.
        The last grab goes in shot; false when the area still changed when the time ran out.
        A picture holds still as well before the application has taken a step as after it:
        this follows a step whose change the test has seen already (or whose result it
        checks in the model later), never one alone.
    */
    inline bool waitForSteadyPicture (XClient& x, juce::Rectangle<int> area, int timeoutMs, juce::Image& shot)
    {
        return (bool) waitForSteadyPicture ([&] { return x.grabScreen (area); }, shot, timeoutMs);
    }

    /** The same for the application's whole window. */
    inline bool waitForSteadyPicture (const ApplicationOnScreen& app, int timeoutMs, juce::Image& shot)
    {
        return (bool) app.waitUntilSteady (shot, timeoutMs);
    }

    /** Grabs the application's window until the area (in the window's coordinates) differs
        from the reference picture by a mean of more than the threshold (meanPixelDifference):
        the application has drawn what a step changed there. The last grab goes in shot;
        false when it never did within the time.
    */
    inline bool waitForAreaChange (const ApplicationOnScreen& app, const juce::Image& reference, juce::Rectangle<int> area,
                                   double threshold, int timeoutMs, juce::Image& shot)
    {
        return waitFor ([&] { shot = app.grab(); return meanPixelDifference (shot, reference, area) > threshold; }, timeoutMs);
    }

    /** Whether the rollover help line (the right half of the tab bar's row, left of the
        status gauges) shows no text in the picture of a main window of that width: each
        row of it one colour with its left end.
    */
    inline bool isRolloverLineBlank (const juce::Image& shot, int windowWidth)
    {
        const juce::Rectangle<int> line (windowWidth / 2, MainWindow::menuBarHeight + 4, windowWidth / 2 - 160,
                                         MainWindowContent::tabBarDepth - 8);

        for (int y = line.getY(); y < line.getBottom(); ++y)
            if (countPixelsUnlike (shot, line.withY (y).withHeight (1), shot.getPixelAt (line.getX(), y), 60) > 0)
                return false;

        return true;
    }

    /** Parks the pointer off the application's window (at the point, on the screen beyond
        it) and waits until the window's rollover help line has gone blank. The line looks
        under the pointer on a timer of its own, and the same look hides the pop-up help
        bubble: once the line is blank no bubble covers what the test grabs next. False
        when the line still showed text after the time.
    */
    inline bool parkPointerOffWindow (const ApplicationOnScreen& app, juce::Point<int> offWindow, int timeoutMs = 10000)
    {
        jassert (! app.getArea().contains (offWindow));
        app.session.x->movePointer (offWindow);
        return waitFor ([&] { return isRolloverLineBlank (app.grab(), app.size.x); }, timeoutMs);
    }
}
