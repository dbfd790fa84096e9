// The equaliser's parameters, programs, band design and signal path.
#include "quorvelle_EqualiserAudioProcessor.h"
#include "quorvelle_BandParameters.h"
#include "../framework/quorvelle_ParameterControls.h"
#include "../framework/quorvelle_EffectLevels.h"
#include "../framework/quorvelle_NonFiniteGuard.h"

namespace quorvelle
{

EffectInfo EqualiserAudioProcessor::getEffectInfo()
{
    return makeSuiteEffectInfo ("#QEqualiser", "Eqsr");
}

const juce::Array<int>& EqualiserAudioProcessor::getSlopes()
{
    static const juce::Array<int> slopes { 6, 12, 18, 24, 30, 36, 48, 72, 96 };
    return slopes;
}

juce::StringArray EqualiserAudioProcessor::getAnalyserModeNames()
{
    return { "Off", "Pre", "Post", "Pre & Post" };
}

EqualiserAudioProcessor::EqualiserAudioProcessor()
    : QuorvelleAudioProcessor (getEffectInfo())
{
    const auto dbText = getDecibelsToTextFunction();
    const auto textDb = getTextToDecibelsFunction();

    for (int b = 1; b <= numBands; ++b)
    {
        const juce::String n = "Band " + juce::String (b) + " ";
        addParameter (n + bandFieldWords[0], {}, { 0.0f, 2.0f, 1.0f, 1.0f }, {}, {}, 0.0f);
        addParameter (n + bandFieldWords[1], "Hz", { 10.0f, 30000.0f, 0.001f, 0.2f }, {}, {}, 440.0f);
        addParameter (n + bandFieldWords[2], "dB", { -30.0f, 30.0f, 0.001f, 1.0f }, dbText, textDb, 0.0f);
        addParameter (n + bandFieldWords[3], {}, { 0.025f, 40.0f, 0.001f, 0.2f }, {}, {}, 1.0f);
        addParameter (n + bandFieldWords[4], {}, { 0.0f, 7.0f, 1.0f, 1.0f }, {}, {}, 2.0f);
        addParameter (n + bandFieldWords[5], "dB/Oct", { 0.0f, (float) getSlopes().size(), 1.0f, 1.0f }, {}, {}, 3.0f);
    }

    addParameter ("Output Gain", "dB", { -48.0f, 6.0f, 0.001f, 1.0f }, dbText, textDb, 0.0f);
    addParameter ("Solo Band", {}, { -1.0f, 5.0f, 1.0f, 1.0f }, {}, {}, -1.0f);
    addParameter ("Solo Gain", "dB", { -48.0f, 12.0f, 0.001f, 1.0f }, dbText, textDb, 0.0f);
    addParameter ("Analyser Mode", {}, { 0.0f, (float) getAnalyserModeNames().size(), 1.0f, 1.0f }, {}, {}, 3.0f);

    parameterState.state = createProgramTree();

    for (int i = 0; i < numParameters; ++i)
        parameterValues[i] = parameterState.getRawParameterValue (getParameterIdentifier (i));

    juce::Array<float> program;

    for (int b = 0; b < numBands; ++b)
        program.addArray ({ 0.0f, 220.0f, 0.0f, 1.0f, 2.0f, 0.0f });

    program.addArray ({ 0.0f, -1.0f, 0.0f, 3.0f });
    addFactoryProgram ("EQ Prog 1", program);
    addFactoryProgram ("EQ Prog 2", program);
    setCurrentProgram (0);

    for (int i = 0; i < numParameters; ++i)
        parameterState.addParameterListener (getParameterIdentifier (i), this);

    prepareEffect (44100.0, 512);
    updateSettings();
    prepareEffect (44100.0, 512);
}

EqualiserAudioProcessor::~EqualiserAudioProcessor()
{
    for (int i = 0; i < numParameters; ++i)
        parameterState.removeParameterListener (getParameterIdentifier (i), this);
}

void EqualiserAudioProcessor::parameterChanged (const juce::String&, float)
{
    parameterMoves.fetch_add (1, std::memory_order_release);
}

void EqualiserAudioProcessor::updateSettings() noexcept
{
    // The count is read before the values: a move while they are read counts after it,
    // and the next block reads them again.
    const auto moves = parameterMoves.load (std::memory_order_acquire);

    if (! settingsStale && moves == movesRead)
        return;

    settingsStale = false;
    movesRead = moves;
    updateBands();
    updateGains();
    soloBand = juce::roundToInt (parameterValues[soloBandIndex]->load());
}

const char* EqualiserAudioProcessor::getParameterIdentifier (int index) const
{
    static const BandParameterIds ids (numBands, { "outputGain", "soloBand", "soloGain", "analyserMode" });
    return ids[index];
}

void EqualiserAudioProcessor::designBand (Band& band, const FilterSettings& s)
{
    band.filter.setCoefficients (BiquadFilter::calculateCoefficients (s.sampleRate, s.frequency, s.q, s.gain, s.shape));
    band.settings = s;
}

void EqualiserAudioProcessor::updateBands()
{
    for (int b = 0; b < numBands; ++b)
    {
        const auto s = readBandSettings (parameterValues + 6 * b, sampleRate);

        if (s != bands[b].settings)
            designBand (bands[b], s);
    }
}

namespace
{
    /** The gain of a level parameter's value in dB. The parameter holds its steps of
        0.001 dB only to within float rounding (its 0 dB as about 4e-6 dB): the gain is the
        step's own, so that 0 dB is unity exactly and leaves the samples alone.
    */
    float gainAtStep (float dB) noexcept
    {
        return decibelsToGain (std::round (dB * 1000.0f) * 0.001f);
    }
}

void EqualiserAudioProcessor::updateGains()
{
    const float outputDb = parameterValues[outputGainIndex]->load();
    const float soloDb = parameterValues[soloGainIndex]->load();

    if (outputDb != outputGainDb)
    {
        outputGainDb = outputDb;
        outputGain.setTargetValue (gainAtStep (outputDb));
    }

    if (soloDb != soloGainDb)
    {
        soloGainDb = soloDb;
        soloGain.setTargetValue (gainAtStep (soloDb));
    }
}

void EqualiserAudioProcessor::prepareEffect (double rate, int blockSize)
{
    sampleRate = rate;
    settingsStale = true;
    analysers.prepare (rate, blockSize);

    for (auto& b : bands)
        b.filter.prepareGlide ((int) std::floor (0.01 * rate));

    outputGain.reset (rate, 0.01);
    soloGain.reset (rate, 0.01);
}

void EqualiserAudioProcessor::releaseResources()
{
    analysers.releaseResources();
}

namespace
{
    /** Replaces the non-finite samples of the first k channels by 0, and gives the peaks of
        the first numMetered of them to their meters (-100 dB for a buffer marked clear,
        which is left alone).
    */
    void flushAndMeter (juce::AudioBuffer<float>& buffer, int k, int m, LevelMeasurer* meters, int numMetered) noexcept
    {
        const bool clear = buffer.hasBeenCleared();

        for (int ch = 0; ch < k; ++ch)
        {
            const float peak = clear ? -100.0f : flushNonFiniteAndGetPeakDecibels (buffer.getWritePointer (ch), m);

            if (ch < numMetered)
                meters[ch].addLevel (peak);
        }
    }
}

void EqualiserAudioProcessor::processEffect (EffectProcessContext& c)
{
    const juce::ScopedNoDenormals noDenormals;
    auto& buffer = c.buffer;
    const int m = c.numSamples;
    const int k = juce::jmin (buffer.getNumChannels(), 2);
    const int numInputMeters = juce::jmin (c.numInputChannels, k);

    updateSettings();

    if (k <= 0 || m <= 0)
    {
        flushAndMeter (buffer, k, m, levelMeasurers, numInputMeters);
        return;
    }

    const int right = k == 2 ? 1 : -1;
    StereoBiquad* on[numBands];
    int numOn = 0;

    if (soloBand == -1)
        for (auto& band : bands)
            if (band.settings.state == 1)
                on[numOn++] = &band.filter;

    // The bands read each input sample once: unless the input's analyser has listeners,
    // which take the input with its non-finite samples made 0, they make those 0 and find
    // the input's peaks as they read it.
    const bool inputListened = preAnalyser.hasListeners();
    const bool bandsGuardInput = numOn > 0 && ! inputListened;
    float inputPeaks[2] = { 0.0f, 0.0f };

    if (! bandsGuardInput)
    {
        flushAndMeter (buffer, k, m, levelMeasurers, numInputMeters);

        if (inputListened)
            AnalyserFeeds::push (preAnalyser, buffer, 0, right, m);
    }

    float* const left = buffer.getWritePointer (0);
    float* const rightSamples = right == 1 ? buffer.getWritePointer (1) : nullptr;

    // The peaks of the bands' output, when they are the output's own: the bands ran and
    // the output gain leaves their samples alone.
    float bandPeaks[2] = { 0.0f, 0.0f };
    bool metered = false;

    if (soloBand == -1)
    {
        // The series clears any filter state that a sample out of range made infinite, and
        // puts 0 for the output samples that are not finite.
        if (numOn > 0)
            StereoBiquad::processSeries (on, numOn, left, rightSamples, m, bandPeaks, bandsGuardInput ? inputPeaks : nullptr);

        metered = numOn > 0 && ! outputGain.isRamping() && outputGain.getTargetValue() == 1.0f;
    }
    else
    {
        const auto& soloed = bands[juce::isPositiveAndBelow (soloBand, numBands) ? soloBand : 0].settings;
        const double F = soloed.frequency;
        const double K = std::pow (2.0, 1.0 / soloed.q);
        auto edge = [] (double f) { return f < 10.0 ? 10.0 : juce::jmin (f, 20000.0); };
        const double L = edge (F / std::sqrt (K));
        const double U = juce::jmax (edge (F * std::sqrt (K)), L);
        const bool lowOn = soloed.shape >= 2 && soloed.shape <= 6;
        const bool highOn = soloed.shape >= 0 && soloed.shape <= 4;
        const bool single = lowOn != highOn;

        auto setSolo = [this] (Band& band, double frequency, int shape, bool isOn)
        {
            FilterSettings s;
            s.sampleRate = sampleRate;
            s.frequency = frequency;
            s.q = 1.0;
            s.gain = 1.0f;
            s.shape = shape;
            s.slope = 1;
            s.state = isOn ? 1 : 2;

            if (s != band.settings)
                designBand (band, s);
        };

        setSolo (soloLowPass, single ? F : U, lowPass, lowOn);
        setSolo (soloHighPass, single ? F : L, highPass, highOn);

        StereoBiquad* soloOn[2];
        int numSoloOn = 0;

        for (auto* band : { &soloLowPass, &soloHighPass })
            if (band->settings.state == 1)
                soloOn[numSoloOn++] = &band->filter;

        if (numSoloOn > 0)
            StereoBiquad::processSeries (soloOn, numSoloOn, left, rightSamples, m);

        soloGain.applyGain (buffer, m);
    }

    if (bandsGuardInput)
        for (int ch = 0; ch < numInputMeters; ++ch)
            levelMeasurers[ch].addLevel (peakToDecibels (inputPeaks[ch]));

    AnalyserFeeds::push (postAnalyser, buffer, 0, right, m);
    outputGain.applyGain (buffer, m);

    if (metered)
    {
        for (int ch = 0; ch < juce::jmin (c.numOutputChannels, k); ++ch)
            levelMeasurers[2 + ch].addLevel (peakToDecibels (bandPeaks[ch]));
    }
    else
    {
        flushAndMeter (buffer, k, m, levelMeasurers + 2, juce::jmin (c.numOutputChannels, k));
    }
}

bool EqualiserAudioProcessor::hasEditor() const
{
    return true;
}

} // namespace quorvelle
