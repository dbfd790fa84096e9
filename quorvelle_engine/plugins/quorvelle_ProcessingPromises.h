// What a processor built into this program promises the plug-in node about the blocks it processes.
#pragma once

namespace quorvelle_engine
{

/** Implemented by processors that are part of this program (the effect suite's), so that
    the plug-in node around them can leave out the guards it keeps around plug-ins it
    knows nothing about. Each answer is a fixed property of the processor's type: the
    node asks once, when it creates the instance, and never on the audio thread. Before
    each block the node also says whether the block's input-only channels are silence it
    made.
*/
class ProcessingPromises
{
public:
    virtual ~ProcessingPromises() = default;

    /** True when processBlock leaves the channels of its buffer beyond its output
        channels (inputs only, such as a side chain) as it found them, wherever they held
        silence (+0.0). The node then clears the silent side-chain channels it adds for
        the processor once, and not before every block, and does not scan them for
        samples that are not numbers.
    */
    virtual bool leavesSilentInputOnlyChannelsSilent() const = 0;

    /** True when every sample processBlock leaves in its output channels is a finite
        number, whatever its input held (samples that are not numbers, infinities, or
        finite samples its gain would carry beyond the float's range). The node then does
        not scan those channels for samples that are not finite; a channel the processor
        only reads is scanned as before.
    */
    virtual bool writesOnlyFiniteSamples() const = 0;

    /** Set by the node on the audio thread before each block it hands to processBlock:
        whether every channel of the block beyond the processor's output channels holds
        silence (+0.0) that the node made for it. A processor that would silence such a
        channel itself (as an unused side chain) can then leave it as it is.
    */
    void setInputOnlyChannelsSilent (bool silent) noexcept     { inputOnlyChannelsSilent = silent; }

    /** What the node last said of the block's input-only channels (false until it says). */
    bool areInputOnlyChannelsSilent() const noexcept            { return inputOnlyChannelsSilent; }

private:
    bool inputOnlyChannelsSilent = false;
};

} // namespace quorvelle_engine
