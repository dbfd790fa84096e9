// A band's settings as its six parameters hold them, read on the audio thread.
#pragma once

#include "../filters/quorvelle_FilterBase.h"

namespace quorvelle
{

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
