#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** The engine's fade shapes: the gain along a fade, fade ramps on buffers and the
    drawing of a fade.
*/
struct AudioFadeCurve
{
    /** Stored as an integer in state trees; shown as "Linear", "Convex", "Concave" and
        "S-Curve".
    */
    enum Type
    {
        linear = 1,
        convex = 2,
        concave = 3,
        sCurve = 4
    };

    /** The gain at a position alpha of a fade (0 at the silent end, 1 at the full
        end). Types outside 1 to 4 give the linear gain.
    */
    static double getGain (int type, double alpha) noexcept;

    /** Multiplies the range of every channel by the fade gain, alpha moving from
        startAlpha towards endAlpha (the last sample is one step short of endAlpha).
        A buffer flagged clear is left alone; an unknown type changes no sample.
        Real-time safe.
    */
    static void applyFadeToBuffer (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                   int type, float startAlpha, float endAlpha) noexcept;

    /** Draws a fade from (zeroX, zeroY), where the gain is 0, to (fullX, fullY), where
        it is 1, and shades the area between the curve and fullY at opacity 0.3 (the
        context keeps that opacity). clipX and clipWidth give the horizontal range that
        needs drawing.
    */
    static void drawFadeCurve (juce::Graphics& g, int type, int clipX, int clipWidth,
                               float zeroX, float fullX, float fullY, float zeroY);
};

} // namespace quorvelle_engine
