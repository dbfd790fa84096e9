#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

void addDenormalGuard (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    jassert (startSample >= 0 && startSample + numSamples <= buffer.getNumSamples());

    const bool wasClear = buffer.hasBeenCleared();

    for (int ch = buffer.getNumChannels(); --ch >= 0;)
    {
        auto* d = buffer.getWritePointer (ch, startSample);   // also drops the clear flag

        if (wasClear)
            juce::FloatVectorOperations::fill (d, denormalGuardValue, numSamples);
        else
            juce::FloatVectorOperations::add (d, denormalGuardValue, numSamples);
    }
}

void addFromWithGainRamp (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& source,
                          int destChannel, int destStartSample,
                          int sourceChannel, int sourceStartSample,
                          float startGain, float endGain, int numSamples) noexcept
{
    if (source.hasBeenCleared() || numSamples <= 0)
        return;

    if (startGain == endGain)
    {
        dest.addFrom (destChannel, destStartSample, source, sourceChannel, sourceStartSample, numSamples, startGain);
        return;
    }

    auto* d = dest.getWritePointer (destChannel, destStartSample);
    auto* s = source.getReadPointer (sourceChannel, sourceStartSample);

    double gain = startGain;
    const double step = (endGain - (double) startGain) / numSamples;

    for (int k = 0; k < numSamples; ++k)
    {
        d[k] += (float) gain * s[k];
        gain += step;
    }
}

juce::String getPanString (float pan)
{
    if (std::abs (pan) < 0.001f)
        return TRANS ("Centre");

    const juce::String s (pan, 3);

    if (pan > 0.0f)
        return "+" + s + " " + TRANS ("Right");

    return s + " " + TRANS ("Left");
}

juce::String getGainDbText (float levelDb, int numDecimalPlaces, float silenceThresholdDb)
{
    if (! (levelDb > silenceThresholdDb))
        return "-INF dB";

    juce::String s;

    if (levelDb >= 0.0f)
        s << "+";

    return s << juce::String ((double) levelDb, numDecimalPlaces) << " dB";
}

juce::String getSemitonesAsString (double semitones)
{
    juce::String s;

    if (semitones > 0.0)
        s = "+";

    const auto whole = (juce::int64) semitones;   // truncated towards zero

    if (std::abs (semitones - (double) whole) >= 0.01)
        s << juce::String (semitones, 2);
    else
        s << juce::String (whole);

    if (std::abs (semitones) == 1.0)
        return TRANS ("1 semitone").replace ("1", s);

    return TRANS ("33 semitones").replace ("33", s);
}

juce::StringArray getPanLawDescription (bool includeDefault)
{
    juce::StringArray names;

    if (includeDefault)
        names.add ("(" + TRANS ("Use Default") + ")");

    for (auto* name : { "Linear", "-2.5 dB Center", "-3.0 dB Center", "-4.5 dB Center", "-6.0 dB Center" })
        names.add (juce::translate (name));

    return names;
}

void clearDeadMansPedal()
{
    CRASH_TRACER;
    GlobalFunctions::setProperty ("deadMansPedal", juce::String());
    GlobalFunctions::saveSettings();
}

} // namespace quorvelle_engine
