// The equaliser's five display bands, designed from its parameters on the message thread.
#pragma once

#include "../filters/quorvelle_FilterCollection.h"
#include "../filters/quorvelle_BiquadFilter.h"
#include "quorvelle_EqualiserAudioProcessor.h"

namespace quorvelle
{

/** Five BiquadFilter bands (glide 0) over the equaliser's band parameters 0 to 29. */
class EqualiserFilterCollection  : public FilterCollection<BiquadFilter, EqualiserAudioProcessor::numBands, 1>
{
public:
    explicit EqualiserFilterCollection (EqualiserAudioProcessor&);

    /** State 6b, shape 6b+4, frequency 6b+1, Q 6b+3, gain 6b+2, no slope. */
    std::array<int, 6> getParameterIndices (int band) const override;

    /** The biquad of the settings' shape, set at once. */
    void designFilter (BiquadFilter&, const FilterSettings&) override;
};

} // namespace quorvelle
