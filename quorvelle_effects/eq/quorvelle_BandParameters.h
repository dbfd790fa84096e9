// A band's six parameters: their words, the ids of an effect of bands, and the settings
// they hold, read on the audio thread.
#pragma once

#include "../filters/quorvelle_FilterBase.h"
#include <initializer_list>
#include <string>
#include <vector>

namespace quorvelle
{

/** The words of a band's six parameters, in their order: after "Band 2 " in their names
    and after "band2" in their ids.
*/
inline constexpr const char* bandFieldWords[] = { "State", "Frequency", "Gain", "Q", "Shape", "Slope" };

/** The ids of the parameters of an effect of bands, by index: band1State to band1Slope,
    band2State and so on for each band, then the effect's own ids in the order given.
    Saved states and automation name the parameters by these ids.
*/
class BandParameterIds
{
public:
    BandParameterIds (int numBands, std::initializer_list<const char*> effectIds)
    {
        for (int b = 1; b <= numBands; ++b)
            for (auto* w : bandFieldWords)
                ids.push_back ("band" + std::to_string (b) + w);

        for (auto* id : effectIds)
            ids.push_back (id);
    }

    /** The id of the parameter of index, or "" past the ids; the text lasts as long as this. */
    const char* operator[] (int index) const noexcept
    {
        return juce::isPositiveAndBelow (index, (int) ids.size()) ? ids[(size_t) index].c_str() : "";
    }

private:
    std::vector<std::string> ids;
};

/** The settings that a band's six raw parameter values hold, from p[0] on: state,
    frequency, gain, Q, shape and the Slope parameter's own step, at the sample rate.
*/
inline FilterSettings readBandSettings (std::atomic<float>* const* p, double sampleRate) noexcept
{
    FilterSettings s;
    s.sampleRate = sampleRate;
    s.state = juce::roundToInt (p[0]->load());
    s.frequency = p[1]->load();
    s.gain = p[2]->load();
    s.q = p[3]->load();
    s.shape = (int) p[4]->load();
    s.slope = juce::roundToInt (p[5]->load());
    return s;
}

} // namespace quorvelle
