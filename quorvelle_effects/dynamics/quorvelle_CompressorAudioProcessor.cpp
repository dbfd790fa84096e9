// The compressor's parameters, program, buses and signal path.
#include "quorvelle_CompressorAudioProcessor.h"
#include "../framework/quorvelle_ParameterControls.h"
#include "quorvelle_CompressorAudioProcessorEditor.h"

namespace quorvelle
{

namespace
{
    // Declares the compressor's parameters and runs each block through metering, sidechain
    // filtering, the dynamics core, monitoring and latency compensation. The audio code reads the
    // parameters through atomic pointers that the constructor looks up by these identifiers, whose
    // order has to match the Index enum. prepareEffect() sizes the core, the delay and the filter
    // glide for the sample rate before processEffect() runs. Between blocks, filterCache remembers
    // what the coefficients were computed from, and monitorWasOn whether the sidechain was being
    // heard, so that a switch can be crossfaded.
    const char* const compressorIdentifiers[] =
    {
        "dynamicsMode", "threshold", "ratio", "attack", "hold", "release", "inputGain", "makeUpGain",
        "softKnee", "lookahead", "limit", "useSidechain", "monitorSidechain", "softClip",
        "softClipThreshold", "rmsPeak", "maxSumDetect", "autoMakeUpGain", "filterState", "filterShape",
        "filterFrequency", "filterQ", "filterGain"
    };
}

EffectInfo CompressorAudioProcessor::getEffectInfo()
{
    return makeSuiteEffectInfo ("#QCompressor", "Comp", 3, 2);
}

CompressorAudioProcessor::CompressorAudioProcessor()
    : SidechainEffect (getEffectInfo())
{
    const auto dB = getDecibelsToTextFunction();
    const auto toDb = getTextToDecibelsFunction();
    const auto switchRange = juce::NormalisableRange<float> (0.0f, 1.0f, 1.0f, 1.0f);

    // These calls follow the Index enum one by one, since no index is passed: a parameter inserted
    // here without the same change in the enum and the identifiers would shift the meaning of all
    // that follow it.
    addParameter (TRANS("Mode"), {}, switchRange, {}, {}, 0.0f);
    addParameter (TRANS("Threshold"), "dB", { -60.0f, 0.0f, 0.001f, 1.0f }, dB, toDb, -30.0f);
    addParameter (TRANS("Ratio"), {}, { 1.0f, 100.0f, 0.0f, 0.2f }, getRatioToTextFunction(), getTextToRatioFunction(), 2.0f);
    addParameter (TRANS("Attack"), "ms", { 0.1f, 100.0f, 0.001f, 1.0f }, {}, {}, 50.0f);
    addParameter (TRANS("Hold"), "ms", { 0.0f, 1000.0f, 0.1f, 1.0f }, {}, {}, 0.0f);
    addParameter (TRANS("Release"), "ms", { 1.0f, 1000.0f, 0.1f, 1.0f }, {}, {}, 500.0f);
    addParameter (TRANS("Input Gain"), "dB", { -20.0f, 20.0f, 0.01f, 1.0f }, dB, toDb, 0.0f);
    addParameter (TRANS("Make-up Gain"), "dB", { -20.0f, 20.0f, 0.01f, 1.0f }, dB, toDb, 0.0f);
    addParameter (TRANS("Soft Knee"), "dB", { 0.0f, 60.0f, 0.01f, 1.0f }, dB, toDb, 0.0f);
    addParameter (TRANS("Lookahead"), "ms", { 0.0f, maxLookaheadMs, 0.01f, 1.0f }, {}, {}, 0.0f);
    addParameter (TRANS("Limit"), {}, switchRange, {}, {}, 0.0f);
    addParameter (TRANS("Use Sidechain Trigger"), {}, switchRange, {}, {}, 0.0f);
    addParameter (TRANS("Monitor Sidechain"), {}, switchRange, {}, {}, 0.0f);
    addParameter (TRANS("Soft Clip"), {}, switchRange, {}, {}, 0.0f);
    addParameter (TRANS("Clip Threshold"), "dB", { -60.0f, 0.0f, 0.001f, 1.0f }, dB, toDb, -6.0f);
    addParameter (TRANS("Peak Detection"), {}, switchRange, {}, {}, 0.0f);
    addParameter (TRANS("Use Sum Detection"), {}, switchRange, {}, {}, 0.0f);
    addParameter (TRANS("Auto Make-up Gain"), {}, switchRange, {}, {}, 0.0f);
    addParameter (TRANS("Filter Sidechain"), {}, switchRange, {}, {}, 0.0f);
    addParameter (TRANS("Filter Shape"), {}, { 0.0f, 7.0f, 1.0f, 1.0f }, {}, {}, 0.0f);
    // The skew of 0.2 favours low frequencies: the middle of the travel is 10 + 19990 * 0.5^5,
    // about 635 Hz.
    addParameter (TRANS("Filter Frequency"), "Hz", { 10.0f, 20000.0f, 0.001f, 0.2f }, {}, {}, 440.0f);
    addParameter (TRANS("Filter Q"), {}, { 0.025f, 40.0f, 0.001f, 0.2f }, {}, {}, 1.0f);
    addParameter (TRANS("Filter Gain"), "dB", { -30.0f, 30.0f, 0.001f, 1.0f }, dB, toDb, 0.0f);

    parameterState.state = createProgramTree();

    // JUCE returns null for an identifier that no parameter carries, and value() reads through the
    // pointer without a check, so each identifier has to belong to a parameter added above.
    for (int i = 0; i < numParameters; ++i)
        parameterValues[i] = parameterState.getRawParameterValue (getParameterIdentifier (i));

    addFactoryProgram ("Comp Prog " + juce::String (1), { 0.0f, -30.0f, 2.0f, 50.0f, 0.0f, 500.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });
    setCurrentProgram (0);

}

CompressorAudioProcessor::~CompressorAudioProcessor() = default;

const char* CompressorAudioProcessor::getParameterIdentifier (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numParameters) ? compressorIdentifiers[index] : "";
}

void CompressorAudioProcessor::prepareEffect (double fs, int)
{
    sampleRate = fs;

    // The core keeps its rate as a float, hence the cast: compared as a double, a rate that a
    // float cannot hold exactly would look changed at every prepare.
    if ((float) fs != dynamics.sampleRate || dynamics.maxLookaheadMs != maxLookaheadMs)
    {
        dynamics.maxLookaheadMs = maxLookaheadMs;
        dynamics.sampleRate = (float) fs;
        dynamics.setSampleRate();
    }

    // The latency is worked out from the largest lookahead and not from the current setting, so
    // turning the lookahead knob leaves the reported figure alone. A new sample rate does change
    // it, as it is counted in samples.
    const int latency = latencyCompensation.prepare (fs, maxLookaheadMs);

    if (latency != getLatencySamples())
        setLatencySamples (latency);

    // Coefficient changes glide over 10 ms, rounded down to whole samples: 480 at 48 kHz, 220 at
    // 22.05 kHz.
    for (auto& f : sidechainFilters)
        f.setGlideLength ((int) std::floor (fs * 0.01));
}

void CompressorAudioProcessor::processEffect (EffectProcessContext& c)
{
    // Keeps the processor from slowing down on the tiny denormal values that decaying signals run
    // into.
    juce::ScopedNoDenormals noDenormals;
    auto& buffer = c.buffer;
    const int n = c.numSamples;
    // Each count is limited by the bus as well as by the buffer, and may come out as 0; the
    // channel loops then do nothing.
    const int mainChannels = juce::jmin (2, getMainBusNumInputChannels(), c.numBufferChannels);
    const int outputChannels = juce::jmin (2, getMainBusNumOutputChannels(), c.numBufferChannels);
    const int sideIndex = getSidechainChannel (c.numBufferChannels);
    const bool hasSide = sideIndex >= 0;

    // 1-2. Meters of the main input and the sidechain, fed while the editor shows them
    // (it switches the core's metering on and off).
    const bool metering = dynamics.meteringEnabled.load (std::memory_order_relaxed);

    // The inputs are measured before anything writes to the buffer, so the sidechain meter shows
    // the level ahead of the filter. The outputs are measured at the very end, under the same
    // flag.
    if (metering)
    {
        for (int m = 0; m < mainChannels; ++m)
            meters[m].addLevel (finitePeakDecibels (buffer, m, n));

        // Without a sidechain channel the meter is fed -100 dB in place of a level.
        meters[4].addLevel (hasSide ? finitePeakDecibels (buffer, sideIndex, n) : -100.0f);
    }

    // 3. Sidechain filter coefficients, when a setting or the rate changed.
    const int shape = (int) value (filterShapeIndex);
    const double frequency = value (filterFrequencyIndex);
    const double q = value (filterQIndex);
    const float filterGainDb = value (filterGainIndex);
    const double rate = sampleRate;

    // The coefficients are recalculated only when one of these inputs differs from the cached one.
    // Exact comparison works because the cache holds the very values used last time. This runs
    // with the filter off too, so that the coefficients are current when it is switched on.
    if (! filterCache.computed || filterCache.shape != shape || filterCache.frequency != frequency
        || filterCache.q != q || filterCache.gainDb != filterGainDb || filterCache.sampleRate != rate)
    {
        const auto coefficients = SidechainFilter::calculate (shape, rate, frequency, q, filterGainDb);

        for (auto& f : sidechainFilters)
            f.setCoefficients (coefficients);

        // The values are assigned by position, in the order in which FilterCache declares its
        // members.
        filterCache = { rate, frequency, q, filterGainDb, shape, true };
    }

    // 4. The sidechain, cleaned of samples that are no numbers, filtered when asked. One
    // that neither drives the detector, is heard, nor runs through the filter is only
    // silenced (below).
    float* side = hasSide && ! buffer.hasBeenCleared() ? buffer.getWritePointer (sideIndex) : nullptr;
    const bool useSidechain = juce::roundToInt (value (useSidechainIndex)) != 0;
    const bool monitor = isOn (monitorSidechainIndex);
    // monitorWasOn counts as a use because the block after monitoring is switched off still fades
    // the sidechain out. The filter counts too, so that it keeps running on the signal while
    // nothing listens to it.
    const bool sideUsed = useSidechain || monitor || monitorWasOn || isOn (filterStateIndex);

    if (side != nullptr && sideUsed)
    {
        // This has to come before the filter, so that no NaN or infinity gets into it, the
        // detector or the monitored output.
        flushNonFinite (side, n);

        if (isOn (filterStateIndex))
        {
            // For shapes other than the peak, the gain is applied to the whole sidechain as a
            // plain level ahead of the filter; the peak receives it through its coefficients
            // alone. A factor of 1 needs no work, and one of 0 becomes a clear.
            if (shape != SidechainFilter::peak)
            {
                const float g = dynamicsDecibelsToGain (filterGainDb);

                if (g == 0.0f)
                    juce::FloatVectorOperations::clear (side, n);
                else if (g != 1.0f)
                    juce::FloatVectorOperations::multiply (side, g, n);
            }

            sidechainFilters[0].process (side, n);
        }
    }

    // 5-8. The main channels through the dynamics core.
    if (mainChannels < 1)
        return;

    // This buffer only refers to the host's channels, so the core works in place and the sidechain
    // channel stays outside it. Asking for the write pointers also resets the buffer's cleared
    // flag, which is why that flag is read earlier, when side is chosen.
    juce::AudioBuffer<float> main (buffer.getArrayOfWritePointers(), mainChannels, n);
    const int mode = isOn (dynamicsModeIndex) ? 1 : 0;

    // The mode is not among the Parameters fields, so it goes to the core separately, and only
    // when it has changed.
    if (mode != dynamics.mode)
        dynamics.setMode (mode);

    DynamicsProcessor::Parameters p;
    p.thresholdDb = value (thresholdIndex);
    p.ratio = value (ratioIndex);
    p.attackMs = value (attackIndex);
    p.holdMs = value (holdIndex);
    p.releaseMs = value (releaseIndex);
    p.inputGainDb = value (inputGainIndex);
    p.outputGainDb = value (makeUpGainIndex);
    p.kneeDb = value (softKneeIndex);
    p.lookaheadMs = value (lookaheadIndex);
    p.clipThresholdDb = value (softClipThresholdIndex);
    p.limit = isOn (limitIndex);
    p.softClip = isOn (softClipIndex);
    p.peak = isOn (rmsPeakIndex);
    p.sum = isOn (maxSumDetectIndex);
    p.autoOutputGain = isOn (autoMakeUpGainIndex);
    dynamics.setParameters (p);

    // Without the monitoring's crossfade between them, the core takes the audio through the
    // rest of the latency (step 10) piece by piece itself.
    auto* latencyLines = monitor || monitorWasOn ? nullptr
                                                 : latencyCompensation.linesForPieces (rate, maxLookaheadMs, dynamics.lookahead[0]);

    // With the trigger on but no sidechain signal to read, the other branch runs and the main
    // input drives the detector.
    if (useSidechain && side != nullptr)
    {
        // The audio is delayed here while the sidechain is not, so the detector hears a peak ahead
        // of the audio it acts on. This follows setParameters(), which passes on the lookahead
        // time.
        for (int ch = 0; ch < mainChannels; ++ch)
            dynamics.lookahead[ch].process (main.getWritePointer (ch), n);

        float* sidePointers[] = { side };
        const juce::AudioBuffer<float> detector (sidePointers, 1, n);
        dynamics.processWithDetector (main, detector, latencyLines);
    }
    else
    {
        // An unused side chain is silenced, unless nothing above wrote into it and the
        // host has said that it is silence already.
        if (side != nullptr && (sideUsed || ! areInputOnlyChannelsSilent()))
            juce::FloatVectorOperations::clear (side, n);

        dynamics.process (main, latencyLines);
    }

    // 9. Sidechain monitoring, switched with a crossfade over one block.
    if (monitor || monitorWasOn)
    {
        // An empty block would divide by zero, so its step is 0.
        const float step = n > 0 ? 1.0f / (float) n : 0.0f;

        // Monitoring that was already on needs no fade: the sidechain, or silence if there is
        // none, replaces both outputs. With the trigger off, the sidechain has been silenced
        // above, and that silence is what gets copied.
        if (monitor && monitorWasOn)
        {
            if (side != nullptr)
                buffer.copyFrom (0, 0, side, n);
            else
                buffer.clear (0, 0, n);

            if (outputChannels > 1)
                buffer.copyFrom (1, 0, buffer, 0, 0, n);
        }
        else
        {
            // Switching on the sidechain rises from 0 and the outputs fall from 1; off, the reverse.
            const float sideStart = monitor ? 0.0f : 1.0f, sideStep = monitor ? step : -step;

            // The sidechain is scaled once, outside the channel loop, because both outputs add the
            // same samples. With n = 4, switching on gives it gains of 0, 0.25, 0.5 and 0.75.
            if (side != nullptr)
                for (int i = 0; i < n; ++i)
                    side[i] *= sideStart + sideStep * (float) i;

            for (int ch = 0; ch < outputChannels; ++ch)
            {
                // The complement of the sidechain's ramp: for n = 4 the output gains are 1, 0.75,
                // 0.5 and 0.25, so the two add up to 1 at every sample. The end gain of 0 belongs
                // to the first sample of the next block.
                buffer.applyGainRamp (ch, 0, n, 1.0f - sideStart, 1.0f - sideStart - sideStep * (float) n);

                if (side != nullptr)
                    buffer.addFrom (ch, 0, side, n);
            }
        }
    }

    // Updated only after the crossfade has compared old and new, so that a switch fades for
    // exactly one block. The delay below comes after this mix, so the monitored sidechain is
    // delayed along with the outputs.
    monitorWasOn = monitor;

    // 10. The rest of the 10 ms latency.
    if (latencyLines == nullptr)
        latencyCompensation.process (buffer, mainChannels, n, rate, maxLookaheadMs, dynamics.lookahead[0]);

    // 11. Output meters.
    if (metering)
        for (int m = 0; m < outputChannels; ++m)
            meters[2 + m].addLevel (finitePeakDecibels (buffer, m, n));
}

juce::AudioProcessorEditor* CompressorAudioProcessor::createEditor()
{
    // JUCE hands the new editor to the caller, which deletes it.
    return new CompressorAudioProcessorEditor (*this);
}

} // namespace quorvelle
