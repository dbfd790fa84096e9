// The sidechain input bus of the compressor and the ducker.
#include "quorvelle_SidechainEffect.h"

namespace quorvelle
{

// Adds a second input bus to the base processor, decides which layouts are accepted and finds the
// sidechain's channel in the buffer. During construction, addBus() reaches this class's own bus
// overrides, not those of a derived class.
SidechainEffect::SidechainEffect (const EffectInfo& info)
    : QuorvelleAudioProcessor (info)
{
    addBus (true);
}

bool SidechainEffect::canApplyBusCountChange (bool isInput, bool isAdding, BusProperties& properties)
{
    if (! isAdding || ! canAddBus (isInput))
        return false;

    properties.busName = "Sidechain";
    properties.defaultLayout = juce::AudioChannelSet::mono();
    properties.isActivatedByDefault = true;
    return true;
}

bool SidechainEffect::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto in = layout.getMainInputChannelSet();

    if (in != layout.getMainOutputChannelSet() || in.size() < 1 || in.size() > 2)
        return false;

    return layout.inputBuses.size() < 2 || layout.inputBuses[1].size() <= 1;
}

int SidechainEffect::getSidechainChannel (int numBufferChannels) const
{
    auto* bus = getBus (true, 1);

    if (bus == nullptr || ! bus->isEnabled() || bus->getNumberOfChannels() < 1)
        return -1;

    // The sidechain follows the main channels: index 2 after a stereo input, 1 after mono.
    const int channel = getMainBusNumInputChannels();
    return channel < numBufferChannels ? channel : -1;
}

} // namespace quorvelle
