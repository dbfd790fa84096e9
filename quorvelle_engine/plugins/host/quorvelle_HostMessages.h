// The fields of the messages that the application and its plug-in host child exchange
// on the call channel, written and read the same way on both sides.
#pragma once

#include <quorvelle_engine/plugins/host/quorvelle_SharedMemoryChannel.h>

namespace quorvelle_engine
{

/** Limits that a message from the other process must keep, or it is refused. */
namespace HostMessageLimits
{
    constexpr int maxParameters = 8192;
    constexpr int maxChannels = 64;
    constexpr int maxBlockSize = 65536;
    constexpr int maxMidiEvents = 16384;
    // The largest value that fits the 16-bit size field writeMidi puts before each event; 65536
    // would wrap to 0 there.
    constexpr int maxMidiEventSize = 65535;
}

/** The status a child gives a call whose plug-in it does not have. */
constexpr std::int32_t hostStatusNoPlugin = 1;

//==============================================================================
/** What the parent knows of one parameter of a hosted instance. */
struct HostedParameterInfo
{
    juce::String name, label, parameterID;
    float defaultValue = 0.0f, value = 0.0f;
    // The largest signed 32-bit value, so the default passes unchanged through the std::int32_t
    // that carries it.
    int numSteps = 0x7fffffff;
    bool discrete = false, boolean = false, automatable = true, meta = false;
};

/** What the parent mirrors of a hosted instance. */
struct HostedInstanceInfo
{
    juce::String descriptionXml;
    juce::String inputLayout, outputLayout;
    int numInputs = 0, numOutputs = 0;
    bool acceptsMidi = false, producesMidi = false, hasEditor = false;
    double tailSeconds = 0.0;
    int latencySamples = 0;
    int numPrograms = 0, currentProgram = 0;
    juce::Array<HostedParameterInfo> parameters;
};

// The reader finds the fields by their order, so order and types here must match
// readParameterInfo; the integer casts fix the width for both processes.
inline void writeParameterInfo (MessageWriter& w, const HostedParameterInfo& p)
{
    w.writeString (p.name);
    w.writeString (p.label);
    w.writeString (p.parameterID);
    w.write (p.defaultValue);
    w.write (p.value);
    w.write ((std::int32_t) p.numSteps);
    // Four flags share one byte: a discrete, automatable parameter gives 1 | 4 = 5, which the
    // reader splits with the same masks.
    w.write ((std::uint8_t) ((p.discrete ? 1 : 0) | (p.boolean ? 2 : 0) | (p.automatable ? 4 : 0) | (p.meta ? 8 : 0)));
}

inline HostedParameterInfo readParameterInfo (MessageReader& r)
{
    HostedParameterInfo p;
    p.name = r.readString();
    p.label = r.readString();
    p.parameterID = r.readString();
    // Values are forced into 0 to 1: 1.5 becomes 1, and infinities become 0 or 1. NaN fails both
    // comparisons inside jlimit and comes through unchanged.
    p.defaultValue = juce::jlimit (0.0f, 1.0f, r.read<float>());
    p.value = juce::jlimit (0.0f, 1.0f, r.read<float>());
    // A step count of zero or less becomes 1 rather than failing the message.
    p.numSteps = std::max (1, (int) r.read<std::int32_t>());
    const auto flags = r.read<std::uint8_t>();
    p.discrete = (flags & 1) != 0;
    p.boolean = (flags & 2) != 0;
    p.automatable = (flags & 4) != 0;
    p.meta = (flags & 8) != 0;

    // After the clamping only NaN can still be non-finite, so this test is what refuses it.
    if (! std::isfinite (p.value) || ! std::isfinite (p.defaultValue))
        r.fail();

    return p;
}

// The parameters come last, after their count, so that the reader knows how many records follow.
// The fields before them must keep the order of readInstanceInfo.
inline void writeInstanceInfo (MessageWriter& w, const HostedInstanceInfo& i)
{
    w.writeString (i.descriptionXml);
    w.writeString (i.inputLayout);
    w.writeString (i.outputLayout);
    w.write ((std::int32_t) i.numInputs);
    w.write ((std::int32_t) i.numOutputs);
    w.write ((std::uint8_t) ((i.acceptsMidi ? 1 : 0) | (i.producesMidi ? 2 : 0) | (i.hasEditor ? 4 : 0)));
    w.write (i.tailSeconds);
    w.write ((std::int32_t) i.latencySamples);
    w.write ((std::int32_t) i.numPrograms);
    w.write ((std::int32_t) i.currentProgram);
    w.write ((std::int32_t) i.parameters.size());

    for (auto& p : i.parameters)
        writeParameterInfo (w, p);
}

inline HostedInstanceInfo readInstanceInfo (MessageReader& r)
{
    HostedInstanceInfo i;
    i.descriptionXml = r.readString();
    i.inputLayout = r.readString();
    i.outputLayout = r.readString();
    i.numInputs = r.readCount (HostMessageLimits::maxChannels);
    i.numOutputs = r.readCount (HostMessageLimits::maxChannels);
    const auto flags = r.read<std::uint8_t>();
    i.acceptsMidi = (flags & 1) != 0;
    i.producesMidi = (flags & 2) != 0;
    i.hasEditor = (flags & 4) != 0;
    i.tailSeconds = r.read<double>();
    i.latencySamples = r.readCount (1 << 24);
    i.numPrograms = r.readCount (1 << 20);
    i.currentProgram = r.read<std::int32_t>();

    // Both tests matter: NaN is not less than zero and would pass the second one alone, as would
    // positive infinity.
    if (! std::isfinite (i.tailSeconds) || i.tailSeconds < 0.0)
        r.fail();

    const int numParameters = r.readCount (HostMessageLimits::maxParameters);

    // The failure test ends the loop at the first bad record, so a large count in a message that
    // fails does not fill the array with up to 8192 useless entries.
    for (int p = 0; p < numParameters && ! r.hasFailed(); ++p)
        i.parameters.add (readParameterInfo (r));

    return i;
}

//==============================================================================
/** Writes where the play head is, field by field, with the presence of each. */
inline void writePosition (MessageWriter& w, const juce::Optional<juce::AudioPlayHead::PositionInfo>& position)
{
    w.write ((std::uint8_t) (position.hasValue() ? 1 : 0));

    if (! position.hasValue())
        return;

    const auto& p = *position;

    // An absent value costs just its presence byte. A present one goes out in the optional's own
    // type, so the types named in readPosition must be the same: 64-bit integers for samples, bars
    // and host time, doubles for the rest.
    auto writeOptional = [&w] (const auto& optional)
    {
        w.write ((std::uint8_t) (optional.hasValue() ? 1 : 0));

        if (optional.hasValue())
            w.write (*optional);
    };

    writeOptional (p.getTimeInSamples());
    writeOptional (p.getTimeInSeconds());
    writeOptional (p.getBpm());
    writeOptional (p.getBarCount());
    writeOptional (p.getPpqPositionOfLastBarStart());
    writeOptional (p.getPpqPosition());
    writeOptional (p.getEditOriginTime());
    writeOptional (p.getHostTimeNs());

    const auto sig = p.getTimeSignature();
    w.write ((std::uint8_t) (sig.hasValue() ? 1 : 0));

    if (sig.hasValue())
    {
        w.write ((std::int32_t) sig->numerator);
        w.write ((std::int32_t) sig->denominator);
    }

    const auto loop = p.getLoopPoints();
    w.write ((std::uint8_t) (loop.hasValue() ? 1 : 0));

    if (loop.hasValue())
    {
        w.write (loop->ppqStart);
        w.write (loop->ppqEnd);
    }

    const auto frame = p.getFrameRate();
    w.write ((std::uint8_t) (frame.hasValue() ? 1 : 0));

    if (frame.hasValue())
    {
        w.write ((std::int32_t) frame->getBaseRate());
        // For 29.97 drop-frame JUCE has base rate 30 with drop and pull-down set, so 30 and flags
        // 3 are sent, and readPosition rebuilds the rate from these.
        w.write ((std::uint8_t) ((frame->isDrop() ? 1 : 0) | (frame->isPullDown() ? 2 : 0)));
    }

    // These are plain bools, so they need no presence byte; playing while looping gives 1 | 4 = 5.
    w.write ((std::uint8_t) ((p.getIsPlaying() ? 1 : 0) | (p.getIsRecording() ? 2 : 0) | (p.getIsLooping() ? 4 : 0)));
}

inline juce::Optional<juce::AudioPlayHead::PositionInfo> readPosition (MessageReader& r)
{
    if (r.read<std::uint8_t>() == 0)
        return {};

    juce::AudioPlayHead::PositionInfo p;

    // The argument serves just to name the type to read; its value is unused. Each call below is a
    // separate statement, which keeps the reads in the order of writePosition.
    auto readOptional = [&r] (auto dummy) -> juce::Optional<decltype (dummy)>
    {
        if (r.read<std::uint8_t>() == 0)
            return {};

        return r.read<decltype (dummy)>();
    };

    p.setTimeInSamples (readOptional (std::int64_t {}));
    p.setTimeInSeconds (readOptional (double {}));
    p.setBpm (readOptional (double {}));
    p.setBarCount (readOptional (std::int64_t {}));
    p.setPpqPositionOfLastBarStart (readOptional (double {}));
    p.setPpqPosition (readOptional (double {}));
    p.setEditOriginTime (readOptional (double {}));
    p.setHostTimeNs (readOptional (std::uint64_t {}));

    if (r.read<std::uint8_t>() != 0)
    {
        juce::AudioPlayHead::TimeSignature sig;
        sig.numerator = r.read<std::int32_t>();
        sig.denominator = r.read<std::int32_t>();
        p.setTimeSignature (sig);
    }

    if (r.read<std::uint8_t>() != 0)
    {
        juce::AudioPlayHead::LoopPoints loop;
        loop.ppqStart = r.read<double>();
        loop.ppqEnd = r.read<double>();
        p.setLoopPoints (loop);
    }

    if (r.read<std::uint8_t>() != 0)
    {
        const int base = r.read<std::int32_t>();
        const auto flags = r.read<std::uint8_t>();
        p.setFrameRate (juce::AudioPlayHead::FrameRate().withBaseRate (base).withDrop ((flags & 1) != 0).withPullDown ((flags & 2) != 0));
    }

    const auto flags = r.read<std::uint8_t>();
    p.setIsPlaying ((flags & 1) != 0);
    p.setIsRecording ((flags & 2) != 0);
    p.setIsLooping ((flags & 4) != 0);
    return p;
}

//==============================================================================
/** Writes the events of a MIDI buffer: their count, then position, size and bytes of
    each. Events too long for a message are left out.
*/
inline void writeMidi (MessageWriter& w, const juce::MidiBuffer& midi)
{
    std::int32_t count = 0;

    // The count must equal the number of events written below, so both passes apply the same size
    // test. If they differed, the reader would stop early or take later bytes for events. Sizes of
    // 3, 0 and 70000 give a count of 1.
    for (const auto m : midi)
        if (m.numBytes > 0 && m.numBytes <= HostMessageLimits::maxMidiEventSize)
            ++count;

    w.write (count);

    for (const auto m : midi)
    {
        if (m.numBytes <= 0 || m.numBytes > HostMessageLimits::maxMidiEventSize)
            continue;

        w.write ((std::int32_t) m.samplePosition);
        w.write ((std::uint16_t) m.numBytes);
        w.writeBytes (m.data, (std::size_t) m.numBytes);
    }
}

/** Reads events as writeMidi wrote them into the buffer (which is cleared first);
    positions outside the block fail the message.
*/
inline void readMidi (MessageReader& r, juce::MidiBuffer& midi, int numSamples)
{
    midi.clear();
    const int count = r.readCount (HostMessageLimits::maxMidiEvents);

    for (int i = 0; i < count && ! r.hasFailed(); ++i)
    {
        const auto position = r.read<std::int32_t>();
        const auto size = r.read<std::uint16_t>();
        const auto* bytes = r.take (size);

        // With 512 samples, positions 0 to 511 pass and 512 fails. The max with 1 lets position 0
        // through when the block is empty. A size of 0 is refused because writeMidi sends no such
        // event.
        if (bytes == nullptr || size == 0 || position < 0 || position >= std::max (1, numSamples))
        {
            // Events added before the bad one stay in midi, so the buffer is complete only when
            // the reader has not failed.
            r.fail();
            return;
        }

        // addEvent copies the bytes, so the buffer does not depend on the message's memory
        // afterwards.
        midi.addEvent (bytes, (int) size, position);
    }
}

} // namespace quorvelle_engine
