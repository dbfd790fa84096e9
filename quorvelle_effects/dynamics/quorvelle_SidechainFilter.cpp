// The sidechain filter's coefficient designs and its gliding second-order section.
#include "quorvelle_SidechainFilter.h"

namespace quorvelle
{

// Designs second-order filter coefficients and runs samples through a section that moves gradually
// to them. A result of calculate() goes to setCoefficients(), which stores it as the target, and
// process() then steps the current coefficients towards it sample by sample. The remaining count
// links the two: -1 means that nothing has been set since setGlideLength(), and a positive value
// is the number of steps left.
SidechainFilter::Coefficients SidechainFilter::calculate (int shape, double fs, double frequency,
                                                          double q, float gainDb) noexcept
{
    Coefficients c;
    const double f = juce::jlimit (10.0, fs * 0.5, frequency);
    const double gain = gainDb <= -100.0f ? 0.0 : std::pow (10.0, (double) gainDb / 20.0);
    // A is the square root of the linear gain because the peak and shelf formulas apply it twice.
    // At +12 dB the gain is about 3.98 and A about 2.0.
    const double A = std::sqrt (gain);

    auto simple = [&] (auto&& make)
    {
        // Low-pass, band-pass, band-stop and high-pass are designed in single precision.
        const float w0 = (float) (juce::MathConstants<double>::twoPi * f / fs);
        const float cw = std::cos (w0), sw = std::sin (w0);
        float qq = (float) q;

        if (shape == bandPass || shape == bandStop)
            qq = juce::jlimit (1.0e-5f, 1000.0f, qq);

        const float alpha = sw / (2.0f * qq);
        make (cw, alpha);
    };

    auto set = [&c] (double b0, double b1, double b2, double a0, double a1, double a2)
    {
        c.b0 = (float) (b0 / a0);  c.b1 = (float) (b1 / a0);  c.b2 = (float) (b2 / a0);
        c.a1 = (float) (a1 / a0);  c.a2 = (float) (a2 / a0);
    };

    const double w0 = juce::MathConstants<double>::twoPi * f / fs;
    const double cw = std::cos (w0), sw = std::sin (w0);
    const double alpha = sw / (2.0 * q);
    const double beta = std::sqrt (A) * sw / q;

    switch (shape)
    {
        case lowPass:
            simple ([&] (float cs, float al) { set ((1 - cs) / 2, 1 - cs, (1 - cs) / 2, 1 + al, -2 * cs, 1 - al); });
            break;
        case lowShelf:
            set (A * ((A + 1) - (A - 1) * cw + beta), 2 * A * ((A - 1) - (A + 1) * cw), A * ((A + 1) - (A - 1) * cw - beta),
                 (A + 1) + (A - 1) * cw + beta, -2 * ((A - 1) + (A + 1) * cw), (A + 1) + (A - 1) * cw - beta);
            break;
        case peak:
            set (1 + alpha * A, -2 * cw, 1 - alpha * A, 1 + alpha / A, -2 * cw, 1 - alpha / A);
            break;
        case bandPass:
            simple ([&] (float cs, float al) { set (al, 0, -al, 1 + al, -2 * cs, 1 - al); });
            break;
        case bandStop:
            simple ([&] (float cs, float al) { set (1, -2 * cs, 1, 1 + al, -2 * cs, 1 - al); });
            break;
        case highShelf:
            set (A * ((A + 1) + (A - 1) * cw + beta), -2 * A * ((A - 1) + (A + 1) * cw), A * ((A + 1) + (A - 1) * cw - beta),
                 (A + 1) - (A - 1) * cw + beta, 2 * ((A - 1) - (A + 1) * cw), (A + 1) - (A - 1) * cw - beta);
            break;
        case highPass:
            simple ([&] (float cs, float al) { set ((1 + cs) / 2, -(1 + cs), (1 + cs) / 2, 1 + al, -2 * cs, 1 - al); });
            break;
        // The coefficients stay all zero here, which silences a signal run through them rather
        // than passing it.
        default:
            break;
    }

    // A gain of -100 dB and below has A = 0, which the peak and shelf designs cannot divide by.
    for (auto* v : { &c.b0, &c.b1, &c.b2, &c.a1, &c.a2 })
        if (! std::isfinite (*v))
            c = {};

    return c;
}

void SidechainFilter::setCoefficients (const Coefficients& c) noexcept
{
    target = c;

    if (remaining == -1)
        current = target;

    // A target set in the middle of a glide starts a full new glide from wherever current stands,
    // so the coefficients do not jump.
    remaining = glideLength;
}

void SidechainFilter::process (float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        if (remaining > 0)
        {
            // Dividing the remaining distance by the remaining steps gives equal steps: from 0 to
            // 1 in four samples, 1/4, then 0.75/3, then 0.5/2, then 0.25/1.
            const float r = (float) remaining;
            current.b0 += (target.b0 - current.b0) / r;
            current.b1 += (target.b1 - current.b1) / r;
            current.b2 += (target.b2 - current.b2) / r;
            current.a1 += (target.a1 - current.a1) / r;
            current.a2 += (target.a2 - current.a2) / r;

            if (--remaining == 0)
                current = target;
        }

        const float in = x[i];
        const float y = current.b0 * in + s1;
        // s1 needs the previous s2, so it is updated first.
        s1 = current.b1 * in + s2 - current.a1 * y;
        s2 = current.b2 * in - current.a2 * y;
        x[i] = y;
    }

    // A NaN or infinity in the state would feed back into every later sample, so the state is
    // cleared once per call.
    if (! std::isfinite (s1) || ! std::isfinite (s2))
        s1 = s2 = 0.0f;
}

} // namespace quorvelle
