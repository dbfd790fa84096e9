// Waits of the edit window's screen tests on what the screen shows: a picture that has
// stopped changing once the application has drawn what a step changed, and an area that
// has changed from a picture taken before the step.
#pragma once

#include "../../quorvelle_XTestSupport.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>

#include <cstring>

namespace quorvelle_app_test
{
    /** Whether two pictures of the same size hold the same pixels. */
    inline bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
            return false;

        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
        const auto rowBytes = (size_t) (a.getWidth() * da.pixelStride);

        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), rowBytes) != 0)
                return false;

        return true;
    }

    /** Grabs the screen area until two grabs in a row hold the same pixels: the
        application has finished drawing. The last grab goes in shot; false when the area
        still changed when the time ran out. A picture holds still as well before the
        application has taken a step as after it: this follows a step whose change the test
        has seen already (or whose result it checks in the model later), never one alone.
    */
    inline bool waitForSteadyPicture (XClient& x, juce::Rectangle<int> area, int timeoutMs, juce::Image& shot)
    {
        shot = {};

        return waitFor ([&]
        {
            const auto last = std::exchange (shot, x.grabScreen (area));
            return samePixels (last, shot);
        }, timeoutMs);
    }

    /** The same for the application's whole window. */
    inline bool waitForSteadyPicture (const ApplicationOnScreen& app, int timeoutMs, juce::Image& shot)
    {
        return waitForSteadyPicture (*app.session.x, app.getArea(), timeoutMs, shot);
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
