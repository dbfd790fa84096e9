#pragma once

// Synthesized mouse gestures on a curve editor without a window: a move to the press
// point, the press, a drag in steps and the release, with the modifier keys held the
// way the keyboard would hold them.

#include <quorvelle_engine/utilities/quorvelle_CurveEditor.h>

namespace quorvelle_test
{
    enum class CurveGesture { click, drag, doubleClick };

    inline juce::MouseEvent curveEditorEvent (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods,
                                              juce::Point<float> down, int clicks = 1)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), clicks, false };
    }

    /** Moves to `from`, presses, (for a drag) moves in four steps to `to`, releases; a
        double-click is a click, a second press and release and the double-click call.
    */
    inline void performCurveGesture (quorvelle_engine::CurveEditor& editor, CurveGesture g, juce::Point<float> from,
                                     juce::Point<float> to = {}, juce::ModifierKeys mods = {})
    {
        const auto held = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        auto event = [&] (juce::Point<float> p, juce::ModifierKeys m, int clicks = 1) { return curveEditorEvent (editor, p, m, from, clicks); };

        juce::ModifierKeys::currentModifiers = mods;
        editor.mouseMove (event (from, mods));
        juce::ModifierKeys::currentModifiers = held;
        editor.mouseDown (event (from, held));

        auto end = from;

        if (g == CurveGesture::drag)
        {
            for (int step = 1; step <= 4; ++step)
                editor.mouseDrag (event (from + (to - from) * (float) step / 4.0f, held));

            end = to;
        }

        juce::ModifierKeys::currentModifiers = mods;
        editor.mouseUp (event (end, mods));

        if (g == CurveGesture::doubleClick)
        {
            juce::ModifierKeys::currentModifiers = held;
            editor.mouseDown (event (from, held, 2));
            juce::ModifierKeys::currentModifiers = mods;
            editor.mouseUp (event (from, mods, 2));
            editor.mouseDoubleClick (event (from, mods, 2));
        }

        juce::ModifierKeys::currentModifiers = {};
    }
}
