/*
 * Maps a fade position to a gain and uses that mapping both on samples and on screen, without
 * keeping any state. getGain defines the shapes; applyFadeToBuffer walks a ramp through
 * forEachFadeGain, and drawFadeCurve plots getGain itself. The ramp repeats the convex and concave
 * formulas to step an angle directly, so a change to either shape has to be made in both places or
 * the drawing and the sound part ways.
 */
#include <quorvelle_engine/utilities/quorvelle_AudioFadeCurve.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

double AudioFadeCurve::getGain (int type, double alpha) noexcept
{
    constexpr double halfPi = juce::MathConstants<double>::halfPi;

    switch (type)
    {
        case convex:    return std::sin (alpha * halfPi);
        case concave:   return 1.0 - std::cos (alpha * halfPi);
        // Blends concave into convex as alpha rises: at 0.5 the two give 0.293 and 0.707, so the
        // result is 0.5.
        case sCurve:    return alpha * std::sin (alpha * halfPi) + (1.0 - alpha) * (1.0 - std::cos (alpha * halfPi));
        case linear:
        default:        return alpha;
    }
}

namespace
{
    /** Calls apply (sampleIndex, gain) for each sample of the ramp, keeping one running
        alpha (or, for the trigonometric shapes, one running angle).
    */
    template <typename ApplyFn>
    void forEachFadeGain (int type, int numSamples, float startAlpha, float endAlpha, ApplyFn&& apply) noexcept
    {
        constexpr double halfPi = juce::MathConstants<double>::halfPi;

        if (type == AudioFadeCurve::convex || type == AudioFadeCurve::concave)
        {
            double angle = startAlpha * halfPi;
            const double step = (endAlpha - startAlpha) * halfPi / numSamples;

            for (int k = 0; k < numSamples; ++k)
            {
                apply (k, (float) (type == AudioFadeCurve::convex ? std::sin (angle) : 1.0 - std::cos (angle)));
                angle += step;
            }
        }
        else
        {
            double alpha = startAlpha;
            // Dividing by numSamples, not numSamples - 1, lets adjoining blocks join without
            // repeating a gain: 0 to 1 over 4 samples gives 0, 0.25, 0.5, 0.75, and the next block
            // starts at 1. Callers must pass a positive count.
            const double step = (endAlpha - (double) startAlpha) / numSamples;

            for (int k = 0; k < numSamples; ++k)
            {
                apply (k, (float) AudioFadeCurve::getGain (type, alpha));
                alpha += step;
            }
        }
    }
}

void AudioFadeCurve::applyFadeToBuffer (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                        int type, float startAlpha, float endAlpha) noexcept
{
    // Silence stays silent under a gain, and asking for a write pointer would drop the clear flag.
    if (buffer.hasBeenCleared())
        return;

    if (type < linear || type > sCurve || numSamples <= 0)
        return;

    jassert (startSample >= 0 && startSample + numSamples <= buffer.getNumSamples());

    // Stereo computes each gain once for both channels; other layouts walk the ramp again for each
    // channel.
    if (buffer.getNumChannels() == 2)
    {
        auto* left = buffer.getWritePointer (0, startSample);
        auto* right = buffer.getWritePointer (1, startSample);

        forEachFadeGain (type, numSamples, startAlpha, endAlpha, [=] (int k, float gain)
        {
            left[k] *= gain;
            right[k] *= gain;
        });

        return;
    }

    for (int ch = buffer.getNumChannels(); --ch >= 0;)
    {
        auto* d = buffer.getWritePointer (ch, startSample);
        forEachFadeGain (type, numSamples, startAlpha, endAlpha, [=] (int k, float gain) { d[k] *= gain; });
    }
}

void AudioFadeCurve::drawFadeCurve (juce::Graphics& g, int type, int clipX, int clipWidth,
                                    float zeroX, float fullX, float fullY, float zeroY)
{
    CRASH_TRACER;
    juce::Path path;

    if (type == linear)
    {
        path.startNewSubPath (zeroX, zeroY);
        path.lineTo (fullX, fullY);
    }
    else
    {
        const bool fadeIn = zeroX < fullX;
        // Rounds down to a multiple of 4, for negative positions too: 10 gives 8, -3 gives -4.
        const float alignedClipX = (float) (clipX - (((clipX % 4) + 4) % 4));
        const float left = std::max (std::min (zeroX, fullX), alignedClipX - 3.0f);
        const float right = std::min (std::max (zeroX, fullX), (float) (clipX + clipWidth + 5));
        const int shape = (type >= convex && type <= sCurve) ? type : linear;

        path.startNewSubPath (left, fadeIn ? zeroY : fullY);

        for (float x = left; x < right; x += 3.0f)
        {
            // Also right for fade-outs, where zeroX is the larger: zeroX 100, fullX 0 and x 25
            // give 0.75. When the two are equal, left is not below right, so the loop never
            // divides by zero.
            const double alpha = (x - zeroX) / (double) (fullX - zeroX);
            path.lineTo (x, zeroY - (float) getGain (shape, alpha) * (zeroY - fullY));
        }

        path.lineTo (right, fadeIn ? fullY : zeroY);
    }

    g.strokePath (path, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // Added after the stroke, so that the closing edges are shaded but not outlined.
    path.lineTo (zeroX, fullY);
    path.closeSubPath();

    g.setOpacity (0.3f);

    if (! (g.isClipEmpty() || path.isEmpty()))
        g.fillPath (path);
}

} // namespace quorvelle_engine
