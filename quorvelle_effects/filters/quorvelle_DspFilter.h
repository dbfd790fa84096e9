// Band filters that wrap a one-channel design of the suite's filter-design library.
#pragma once

#include "quorvelle_FilterBase.h"
#include "../dsp/quorvelle_FilterDesign.h"

namespace quorvelle
{

//==============================================================================
/** A band that owns one single-channel design and applies a linear output gain. Without
    a design it passes samples unchanged and reports a zero response. No lock: each
    instance is used by one thread.
*/
class DspFilter  : public FilterBase
{
public:
    DspFilter() = default;
    explicit DspFilter (std::unique_ptr<Dsp::Filter> d) : design (std::move (d)) {}

    /** The design filters in place, then the gain applies unless it is exactly 1. */
    void process (float* samples, int count) override;

    /** The same as process: a smoothed design does its own gliding. */
    void processWithRamp (float* samples, int count) override    { process (samples, count); }

    /** The design's response times the gain; (0, 0) without a design. */
    std::complex<double> getResponse (double normalisedFrequency) override;

    /** Hands the eight values to the design, which redesigns; nothing without a design. */
    virtual void setParams (const Dsp::ParameterSet&);

    std::unique_ptr<Dsp::Filter> design;
    float gain = 1.0f;
};

//==============================================================================
/** A DspFilter that redesigns only when the parameters differ from the last ones, so
    that an owner may push them every block.
*/
class ButterworthFilter  : public DspFilter
{
public:
    using DspFilter::DspFilter;

    void setParams (const Dsp::ParameterSet&) override;

    Dsp::ParameterSet lastParams {};
};

} // namespace quorvelle
