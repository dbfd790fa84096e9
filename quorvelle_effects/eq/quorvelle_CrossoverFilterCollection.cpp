// Band indices and design of the crossover's display bands.
#include "quorvelle_CrossoverFilterCollection.h"
#include "../framework/quorvelle_EffectLevels.h"

namespace quorvelle
{

// Maps each display band onto the processor's parameters and designs its band-pass with
// CrossoverAudioProcessor's own order and band calculations.
CrossoverFilterCollection::CrossoverFilterCollection (CrossoverAudioProcessor& p)
    : FilterCollection (p, getParameterIdentifiers (p, 0, 6 * CrossoverAudioProcessor::numBands))
{
}

std::array<int, 6> CrossoverFilterCollection::getParameterIndices (int b) const
{
    return { 6 * b, 6 * b + 4, 6 * b + 1, 6 * b + 3, 6 * b + 2, 6 * b + 5 };
}

void CrossoverFilterCollection::designFilter (DspFilter& f, const FilterSettings& s)
{
    // The design is made once per filter; later calls only set new parameters.
    if (f.design == nullptr)
        f.design = CrossoverAudioProcessor::createBandDesign (false);

    const int order = CrossoverAudioProcessor::getOrderForSlope (s.slope);
    f.setParams (CrossoverAudioProcessor::getBandParameters (s.sampleRate, s.frequency, s.q, order));
    // The band design takes no gain, so 0 dB becomes the separate factor 1.
    f.gain = decibelsToGain (s.gain);
}

} // namespace quorvelle
