// The crossover's three display bands, designed from its parameters on the message thread.
#pragma once

#include "../filters/quorvelle_FilterCollection.h"
#include "../filters/quorvelle_DspFilter.h"
#include "quorvelle_CrossoverAudioProcessor.h"

namespace quorvelle
{

/** Three band-pass DspFilter bands (unsmoothed designs) over the crossover's band
    parameters 0 to 17, of the same order the processor derives from Slope.
*/
class CrossoverFilterCollection  : public FilterCollection<DspFilter, CrossoverAudioProcessor::numBands, 1>
{
public:
    explicit CrossoverFilterCollection (CrossoverAudioProcessor&);

    /** State 6b, shape 6b+4, frequency 6b+1, Q 6b+3, gain 6b+2, slope 6b+5. */
    std::array<int, 6> getParameterIndices (int band) const override;

    void designFilter (DspFilter&, const FilterSettings&) override;
};

} // namespace quorvelle
