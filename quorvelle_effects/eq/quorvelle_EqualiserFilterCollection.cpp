// Band indices and design of the equaliser's display bands.
#include "quorvelle_EqualiserFilterCollection.h"

namespace quorvelle
{

EqualiserFilterCollection::EqualiserFilterCollection (EqualiserAudioProcessor& p)
    : FilterCollection (p, getParameterIdentifiers (p, 0, 6 * EqualiserAudioProcessor::numBands))
{
}

std::array<int, 6> EqualiserFilterCollection::getParameterIndices (int b) const
{
    // The base class's order, not the parameters' own: band 2 gives 12, 16, 13, 15, 14 and -1. A
    // swapped pair would still compile but read, say, the gain as the Q.
    return { 6 * b, 6 * b + 4, 6 * b + 1, 6 * b + 3, 6 * b + 2, -1 };
}

void EqualiserFilterCollection::designFilter (BiquadFilter& f, const FilterSettings& s)
{
    f.setCoefficients (BiquadFilter::calculateCoefficients (s.sampleRate, s.frequency, s.q, s.gain, s.shape));
}

} // namespace quorvelle
