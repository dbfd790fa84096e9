// The base of the dynamics effects with a sidechain input: a stereo or mono main bus on
// both sides, and a mono "Sidechain" input after it.
#pragma once

#include "../framework/quorvelle_QuorvelleAudioProcessor.h"

namespace quorvelle
{

/** Adds the mono "Sidechain" input bus to the base's stereo "Input" and "Output" and keeps
    main input and output alike, mono or stereo; the sidechain is mono or off.
*/
class SidechainEffect  : public QuorvelleAudioProcessor
{
public:
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    /** The channel of the buffer that carries the sidechain, or -1 when the bus is off or
        beyond the buffer.
    */
    int getSidechainChannel (int numBufferChannels) const;

protected:
    /** Constructs the base and adds the sidechain bus. */
    explicit SidechainEffect (const EffectInfo&);

private:
    bool canAddBus (bool isInput) const override       { return isInput && getBusCount (true) < 2; }
    bool canApplyBusCountChange (bool isInput, bool isAdding, BusProperties&) override;
};

} // namespace quorvelle
