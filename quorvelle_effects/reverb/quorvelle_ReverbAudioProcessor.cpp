// The reverb's parameters, texts, programs and signal path.
#include "quorvelle_ReverbAudioProcessor.h"
#include "quorvelle_ReverbAudioProcessorEditor.h"
#include "../framework/quorvelle_EffectLevels.h"
#include "../framework/quorvelle_NonFiniteGuard.h"

namespace quorvelle
{

namespace
{
    // The unit brings its own leading space, so " %" and "%" give different texts. nearbyint
    // follows the current rounding mode, by default halves to even: 2.5 gives 2 and 3.5 gives 4.
    juce::String roundedWithUnit (float v, const char* unit)
    {
        return juce::String ((int) std::nearbyint (v)) + unit;
    }
}

// Static, so the constructor can pass the result to the base class before any member of this class
// exists.
EffectInfo ReverbAudioProcessor::getEffectInfo()
{
    return makeSuiteEffectInfo ("#QSpaciator", "Revb");
}

ReverbAudioProcessor::ReverbAudioProcessor()
    : QuorvelleAudioProcessor (getEffectInfo())
{
    // A provisional rate until prepareEffect sets the host's. It goes in before reset, which
    // derives the line lengths and filter rate from it.
    engine.sampleRate = 44100.0f;
    engine.reset();

    const juce::NormalisableRange<float> unit (0.0f, 1.0f, 0.0f, 1.0f);
    // The coefficient texts use the engine's own mapping, 0.7995 * v + 0.005, so a value of 0.5 is
    // 0.40475 and shows as "0.40". These reciprocals undo the scaling when text is typed in.
    const float inverse18400 = 1.0f / 18400.0f, inverse7995 = 1.0f / 0.7995f;

    auto hz = [] (float v) { return roundedWithUnit (v, " Hz"); };
    auto coefficientText = [] (float v) { return juce::String (v * 0.7995f + 0.005f, 2); };
    auto coefficientValue = [inverse7995] (const juce::String& t) { return (t.getFloatValue() - 0.005f) * inverse7995; };
    auto percent = [] (float v) { return roundedWithUnit (v * 100.0f, " %"); };
    auto percentValue = [] (const juce::String& t) { return t.getFloatValue() * 0.01f; };

    // Damping runs backwards: 0 shows 18500 Hz and 1 shows 100 Hz, matching the engine, which
    // works from 1 - damping. Typing 9300 gives (100 - 9300) / 18400 + 1 = 0.5.
    addParameter (TRANS("Damping"), {}, unit, [hz] (float v) { return hz ((1.0f - v) * 18400.0f + 100.0f); },
                  [inverse18400] (const juce::String& t) { return (100.0f - t.getFloatValue()) * inverse18400 + 1.0f; }, 0.0f);
    addParameter (TRANS("Density"), {}, unit, coefficientText, coefficientValue, 0.5f);
    addParameter (TRANS("Bandwidth"), {}, unit, [hz] (float v) { return hz (v * 18400.0f + 100.0f); },
                  [inverse18400] (const juce::String& t) { return (t.getFloatValue() - 100.0f) * inverse18400; }, 1.0f);
    addParameter (TRANS("Decay"), {}, unit, coefficientText, coefficientValue, 0.5f);
    // Full scale is 200 ms, as in the engine's 0.2 s factor; 50 ms typed in becomes 0.25.
    addParameter (TRANS("Predelay"), {}, unit, [] (float v) { return roundedWithUnit (v * 200.0f, " ms"); },
                  [] (const juce::String& t) { return t.getFloatValue() * 0.005f; }, 0.0f);
    addParameter (TRANS("Size"), {}, unit, [] (float v) { return roundedWithUnit (v * 100.0f, "%"); }, percentValue, 0.5f);
    addParameter (TRANS("Gain"), {}, unit,
                  [] (float v)
                  {
                      // Zero is caught before the logarithm. A value of 0.5 shows -6.02 dB, and 1,
                      // the top of the range, shows +0.00 dB.
                      const float dB = v <= 0.0f ? -100.0f : juce::jmax (-100.0f, 20.0f * std::log10 (v));
                      return dB <= -100.0f ? juce::String ("-INF dB")
                                           : (dB >= 0.0f ? "+" : "") + juce::String (dB, 2) + " dB";
                  },
                  [] (const juce::String& t)
                  {
                      const float dB = t.getFloatValue();
                      return t.contains ("-INF") || dB <= -100.0f ? 0.0f : std::pow (10.0f, dB * 0.05f);
                  }, 1.0f);
    addParameter (TRANS("Mix"), {}, unit, percent, percentValue, 0.15f);
    addParameter (TRANS("Early/Late Mix"), {}, unit, percent, percentValue, 0.75f);

    parameterState.state = createProgramTree();

    // The value pointers are looked up once by identifier, so the audio thread only loads atomics.
    // updateParameters dereferences them without a check, so each identifier must name an added
    // parameter.
    for (int i = 0; i < numParameters; ++i)
        parameterValues[i] = parameterState.getRawParameterValue (getParameterIdentifier (i));

    juce::Array<float> defaults;

    // Read back from the new parameters before a program is selected, so the first program follows
    // the defaults given above.
    for (int i = 0; i < numParameters; ++i)
        defaults.add (getParameterValueInUnits (i));

    addFactoryProgram ("Default Prog ", defaults);
    // Values stand in the order of the index enum. These nine equal the defaults; the next two
    // programs change only size and mix.
    addFactoryProgram ("Subtle", { 0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 0.5f, 1.0f, 0.15f, 0.75f });
    addFactoryProgram ("Stadium", { 0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 1.0f, 1.0f, 0.35f, 0.75f });
    addFactoryProgram ("Cupboard", { 0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 0.25f, 1.0f, 0.35f, 0.75f });
    // Damping 0.9 and bandwidth 0.1 both come to a cutoff of 1940 Hz in the engine.
    addFactoryProgram ("Dark", { 0.9f, 0.5f, 0.1f, 0.5f, 0.0f, 0.5f, 1.0f, 0.5f, 0.75f });
    // Its size of 75 lies above the range and is limited to 1 when the program is selected.
    addFactoryProgram ("Halves", { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 75.0f, 1.0f, 0.5f, 0.5f });
    setCurrentProgram (0);
}

const char* ReverbAudioProcessor::getParameterIdentifier (int index) const
{
    static const char* const ids[] = { "damping", "density", "bandwidth", "decay", "predelay",
                                       "size", "gain", "mix", "earlylate" };
    return juce::isPositiveAndBelow (index, numParameters) ? ids[index] : "";
}

// Reads each value on its own, so a change made during the call may show in some fields and not in
// others until the next call. setSize is more than a copy: a changed size sets all the tank lines
// again.
void ReverbAudioProcessor::updateParameters (ReverbEngine& e) const
{
    e.oneMinusDamping = 1.0f - parameterValues[dampingIndex]->load();
    e.density = parameterValues[densityIndex]->load();
    e.bandwidth = parameterValues[bandwidthIndex]->load();
    e.decay = parameterValues[decayIndex]->load();
    e.predelay = parameterValues[predelayIndex]->load();
    e.setSize (parameterValues[sizeIndex]->load());
    e.gain = parameterValues[gainIndex]->load();
    e.mix = parameterValues[mixIndex]->load();
    e.earlyLate = parameterValues[earlyLateIndex]->load();
}

void ReverbAudioProcessor::prepareEffect (double rate, int)
{
    // setSize may still use the old rate here. That does no harm because reset, which comes last,
    // works out every length again from the new one.
    updateParameters (engine);
    engine.sampleRate = (float) rate;
    // About one millisecond between filter updates: 44 samples at 44100 Hz, 48 at 48000 Hz.
    engine.refreshInterval = (int) ((float) rate * 0.001f);
    engine.reset();
}

void ReverbAudioProcessor::processEffect (EffectProcessContext& c)
{
    const juce::ScopedNoDenormals noDenormals;
    auto& buffer = c.buffer;
    const int n = c.numSamples;

    // The input has to be measured before the engine overwrites the buffer. The limit of 2 keeps
    // each call within its own pair of measurers.
    addPeakLevels (levelMeasurers, buffer, juce::jmin (c.numInputChannels, c.numBufferChannels, 2), n);

    updateParameters (engine);

    // With fewer than two channels the audio passes through unchanged.
    if (n >= 1 && buffer.getNumChannels() >= 2)
    {
        // A NaN or infinity let in here would go round the tank's feedback loop and stay there.
        replaceNonFiniteSamples (buffer, 2, n);
        auto* l = buffer.getWritePointer (0);
        auto* r = buffer.getWritePointer (1);
        engine.process (l, r, l, r, n);

        // A state driven out of range would ring for ever: start the engine afresh.
        if (engine.hasNonFiniteState())
        {
            // reset does not touch the two cross-feed values, so clearing the feedback takes a
            // call of its own.
            engine.reset();
            engine.clearFeedback();
        }

        // The block that upset the engine may itself hold non-finite output, which must not reach
        // the meters or the host.
        replaceNonFiniteSamples (buffer, 2, n);
    }

    addPeakLevels (levelMeasurers + 2, buffer, juce::jmin (c.numOutputChannels, c.numBufferChannels, 2), n);
}

bool ReverbAudioProcessor::hasEditor() const
{
    return true;
}

juce::AudioProcessorEditor* ReverbAudioProcessor::createEditor()
{
    return new ReverbAudioProcessorEditor (*this);
}

} // namespace quorvelle
