// Design, glide and response of the biquad band filter.
#include "quorvelle_BiquadFilter.h"

namespace quorvelle
{

namespace
{
    /** One sample of the transposed direct form II. */
    inline float filterSample (float x, float b0, float b1, float b2, float a1, float a2, float& s1, float& s2) noexcept
    {
        const float y = b0 * x + s1;
        s1 = b1 * x + s2 - a1 * y;
        s2 = b2 * x - a2 * y;
        return y;
    }
}

BiquadFilter::Coefficients BiquadFilter::calculateCoefficients (double sampleRate, double frequency, double q,
                                                                float gainDb, int shape) noexcept
{
    const double G = gainDb <= -100.0f ? 0.0 : std::pow (10.0, 0.05 * (double) gainDb);

    if ((unsigned int) shape > 6u)
        return {};

    const double f = frequency < 10.0 ? 10.0 : juce::jmin (frequency, sampleRate * 0.5);
    const double A = G > 0.0 ? std::sqrt (G) : 0.0;

    double c = 0, s = 0;

    if (shape == lowPass || shape == bandPass || shape == bandStop || shape == highPass)
    {
        const float w = (float) (6.2831854820251465 / sampleRate * f);
        c = (double) std::cos (w);
        s = (double) std::sin (w);
    }
    else
    {
        const double w = juce::jmax (f, 2.0) * 6.283185307179586 / sampleRate;
        c = std::cos (w);
        s = std::sin (w);
    }

    double a0 = 1, b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    switch (shape)
    {
        case lowPass:
        case highPass:
        {
            const double alpha = s / (2.0 * (double) (float) q);
            a0 = 1 + alpha;
            b0 = shape == lowPass ? (1 - c) / 2 : (1 + c) / 2;
            b1 = shape == lowPass ? 1 - c : -(1 + c);
            b2 = b0;
            a1 = -2 * c;
            a2 = 1 - alpha;
            break;
        }

        case bandPass:
        case bandStop:
        {
            const double divisor = q < 1.0e-5 ? 2.0e-5 : 2.0 * juce::jmin (q, 1000.0);
            const double alpha = s / divisor;
            a0 = 1 + alpha;
            b0 = shape == bandPass ? alpha : 1.0;
            b1 = shape == bandPass ? 0.0 : -2 * c;
            b2 = shape == bandPass ? -alpha : 1.0;
            a1 = -2 * c;
            a2 = 1 - alpha;
            break;
        }

        case peakNotch:
        {
            const double alpha = s / (2.0 * q);
            a0 = 1 + alpha / A;
            b0 = 1 + alpha * A;
            b1 = -2 * c;
            b2 = 1 - alpha * A;
            a1 = -2 * c;
            a2 = 1 - alpha / A;
            break;
        }

        case lowShelf:
        {
            const double beta = std::sqrt (A) * s / q;
            a0 = (A + 1) + (A - 1) * c + beta;
            b0 = A * ((A + 1) - (A - 1) * c + beta);
            b1 = 2 * A * ((A - 1) - (A + 1) * c);
            b2 = A * ((A + 1) - (A - 1) * c - beta);
            a1 = -2 * ((A - 1) + (A + 1) * c);
            a2 = (A + 1) + (A - 1) * c - beta;
            break;
        }

        case highShelf:
        default:
        {
            const double beta = std::sqrt (A) * s / q;
            a0 = (A + 1) - (A - 1) * c + beta;
            b0 = A * ((A + 1) + (A - 1) * c + beta);
            b1 = -2 * A * ((A - 1) + (A + 1) * c);
            b2 = A * ((A + 1) + (A - 1) * c - beta);
            a1 = 2 * ((A - 1) - (A + 1) * c);
            a2 = (A + 1) - (A - 1) * c - beta;
            break;
        }
    }

    return { (float) (b0 / a0), (float) (b1 / a0), (float) (b2 / a0), (float) (a1 / a0), (float) (a2 / a0) };
}

void BiquadFilter::setCoefficients (const Coefficients& c) noexcept
{
    const juce::ScopedLock sl (lock);
    target = c;

    if (rampSamplesRemaining == -1)
        current = c;

    rampSamplesRemaining = rampLengthSamples;
}

void BiquadFilter::process (float* samples, int count)
{
    if (count <= 0)
        return;

    const juce::ScopedLock sl (lock);
    const float b0 = target.b0, b1 = target.b1, b2 = target.b2, a1 = target.a1, a2 = target.a2;
    float s1 = z1, s2 = z2;

    for (int i = 0; i < count; ++i)
        samples[i] = filterSample (samples[i], b0, b1, b2, a1, a2, s1, s2);

    z1 = s1;
    z2 = s2;
}

void BiquadFilter::processWithRamp (float* samples, int count)
{
    if (rampSamplesRemaining <= 0)
    {
        process (samples, count);
        return;
    }

    if (count <= 0)
        return;

    const juce::ScopedLock sl (lock);
    const int n = juce::jmin (count, rampSamplesRemaining);
    const float r = (float) rampSamplesRemaining;
    const float d0 = (target.b0 - current.b0) / r, d1 = (target.b1 - current.b1) / r,
                d2 = (target.b2 - current.b2) / r, e1 = (target.a1 - current.a1) / r,
                e2 = (target.a2 - current.a2) / r;
    float b0 = current.b0, b1 = current.b1, b2 = current.b2, a1 = current.a1, a2 = current.a2;
    float s1 = z1, s2 = z2;

    for (int i = 0; i < n; ++i)
    {
        samples[i] = filterSample (samples[i], b0, b1, b2, a1, a2, s1, s2);
        b0 += d0; b1 += d1; b2 += d2; a1 += e1; a2 += e2;
    }

    z1 = s1;
    z2 = s2;
    current = { b0, b1, b2, a1, a2 };
    rampSamplesRemaining -= n;

    if (rampSamplesRemaining <= 0)
        current = target;

    if (count > n)
        process (samples + n, count - n);
}

std::complex<double> BiquadFilter::getResponse (double f)
{
    Coefficients c;

    {
        const juce::ScopedLock sl (lock);
        c = target;
    }

    const auto z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f);
    const auto num = (double) c.b0 + (double) c.b1 * z + (double) c.b2 * z * z;
    const auto den = 1.0 + (double) c.a1 * z + (double) c.a2 * z * z;
    return { std::abs (num / den), 0.0 };
}

void BiquadFilter::resetStateIfNotFinite() noexcept
{
    const juce::ScopedLock sl (lock);

    if (! std::isfinite (z1) || ! std::isfinite (z2))
        z1 = z2 = 0.0f;
}

} // namespace quorvelle
