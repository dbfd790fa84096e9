// Processing, response and redesign of the design-wrapping band filters.
#include "quorvelle_DspFilter.h"

namespace quorvelle
{

void DspFilter::process (float* samples, int count)
{
    if (design == nullptr || count <= 0)
        return;

    // The design takes an array of channels, so the one buffer is wrapped as a single entry.
    float* channels[] = { samples };
    design->process (count, channels);

    if (gain != 1.0f)
        juce::FloatVectorOperations::multiply (samples, gain, count);
}

std::complex<double> DspFilter::getResponse (double f)
{
    if (design == nullptr)
        return {};

    // process scales the design's output by gain, so the response carries the same factor.
    return design->responseAt (f) * (double) gain;
}

void DspFilter::setParams (const Dsp::ParameterSet& p)
{
    if (design != nullptr)
        design->setParameters (p);
}

void ButterworthFilter::setParams (const Dsp::ParameterSet& p)
{
    // Unchanged parameters stop here and don't reach the design; lastParams is what the next call
    // compares with.
    if (p == lastParams)
        return;

    DspFilter::setParams (p);
    lastParams = p;
}

} // namespace quorvelle
