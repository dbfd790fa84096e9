// The crossover's parameters, programs, band design and signal path.
#include "quorvelle_CrossoverAudioProcessor.h"
#include "quorvelle_BandParameters.h"
#include "../framework/quorvelle_ParameterControls.h"
#include "../framework/quorvelle_EffectLevels.h"
#include "../framework/quorvelle_NonFiniteGuard.h"

namespace quorvelle
{

namespace
{
    using BandDesign = Dsp::Butterworth::Design::BandPass<10>;
}

EffectInfo CrossoverAudioProcessor::getEffectInfo()
{
    // Static, because the constructor hands the result to the base class before this object's
    // members exist.
    return makeSuiteEffectInfo ("#QCrossover", "Csvr", 2, 6);
}

std::unique_ptr<Dsp::Filter> CrossoverAudioProcessor::createBandDesign (bool smoothed)
{
    if (smoothed)
        return std::make_unique<Dsp::SmoothedFilterDesign<BandDesign, 1, Dsp::DirectFormII>> (1000);

    return std::make_unique<Dsp::FilterDesign<BandDesign, 1, Dsp::DirectFormII>>();
}

// The order matters: parameters are added before the state tree is made, and their values are
// looked up before prepareEffect and the first block, which read through those pointers.
CrossoverAudioProcessor::CrossoverAudioProcessor()
    : QuorvelleAudioProcessor (getEffectInfo())
{
    for (auto& b : bands)
        for (auto& f : b.filters)
            f.design = createBandDesign (true);

    const auto dbText = getDecibelsToTextFunction();
    const auto textDb = getTextToDecibelsFunction();
    const float frequencies[] = { 200.0f, 1000.0f, 5000.0f };

    // Adding the six fields in this order puts band b (from 0) at index 6 * b, which updateBands
    // and the editor count on, and the output gain at 18.
    for (int b = 1; b <= numBands; ++b)
    {
        const juce::String n = "Band " + juce::String (b) + " ";
        addParameter (n + bandFieldWords[0], {}, { 0.0f, 2.0f, 1.0f, 1.0f }, {}, {}, 1.0f);
        addParameter (n + bandFieldWords[1], "Hz", { 10.0f, 30000.0f, 0.001f, 0.2f }, {}, {}, frequencies[b - 1]);
        addParameter (n + bandFieldWords[2], "dB", { -30.0f, 30.0f, 0.001f, 1.0f }, dbText, textDb, 0.0f);
        addParameter (n + bandFieldWords[3], {}, { 0.025f, 40.0f, 0.001f, 0.2f }, {}, {}, 1.0f);
        addParameter (n + bandFieldWords[4], {}, { 0.0f, 7.0f, 1.0f, 1.0f }, {}, {}, 3.0f);
        addParameter (n + bandFieldWords[5], "dB/Oct", { 2.0f, 10.0f, 1.0f, 1.0f }, {}, {}, 3.0f);
    }

    addParameter ("Output Gain", "dB", { -48.0f, 6.0f, 0.001f, 1.0f }, dbText, textDb, 0.0f);
    addParameter ("Analyser Mode", {}, { 0.0f, 4.0f, 1.0f, 1.0f }, {}, {}, 3.0f);

    parameterState.state = createProgramTree();

    // Keeps the pointers to the atomic values, so the audio thread reads them without a lookup by
    // id.
    for (int i = 0; i < numParameters; ++i)
        parameterValues[i] = parameterState.getRawParameterValue (getParameterIdentifier (i));

    juce::Array<float> program;

    // A program lists its values in parameter order: three times six for the bands, then output
    // gain and analyser mode, 20 in all. Its Slope of 4 gives order 10, whereas the parameter's
    // default of 3 gives 8.
    for (int b = 0; b < numBands; ++b)
        program.addArray ({ 1.0f, frequencies[b], 0.0f, 1.0f, 3.0f, 4.0f });

    program.addArray ({ 0.0f, 3.0f });
    addFactoryProgram ("Crossover Prog 1", program);
    addFactoryProgram ("Crossover Prog 2", program);
    setCurrentProgram (0);

    BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::discreteChannels (6));
    setBusesLayout (layout);

    prepareEffect (44100.0, 512);
}

CrossoverAudioProcessor::~CrossoverAudioProcessor() = default;

const char* CrossoverAudioProcessor::getParameterIdentifier (int index) const
{
    // Built on the first call and kept until the program ends, so the returned pointers stay
    // valid. The order must match that of the addParameter calls in the constructor.
    static const BandParameterIds ids (numBands, { "outputGain", "analyserMode" });
    return ids[index];
}

bool CrossoverAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto in = layout.getMainInputChannelSet();
    // Three bands need three times the input's channels: 3 for mono, 6 for stereo.
    return (in == juce::AudioChannelSet::stereo() || in == juce::AudioChannelSet::mono())
        && layout.getMainOutputChannelSet().size() == 3 * in.size();
}

int CrossoverAudioProcessor::getOrderForSlope (int slope) noexcept
{
    // Slope 2 gives order 6 and 3 gives 8; from 4 up the result is held at 10, the most that
    // BandDesign has room for.
    const int order = 2 * slope + 2;
    return order > 10 ? 10 : (order <= 0 ? 1 : order);
}

// The edges lie evenly around the frequency in octaves, so their arithmetic centre is above it.
// For 1000 Hz and a Q of 1, K is 2, the edges are about 707 and 1414 Hz, the centre 1061 Hz and
// the width 707 Hz. Only the centre is held in range, not the width, and q must not be 0.
Dsp::ParameterSet CrossoverAudioProcessor::getBandParameters (double rate, double frequency, double q, int order) noexcept
{
    const double K = std::pow (2.0, 1.0 / q);
    const double L = frequency / std::sqrt (K);
    const double U = K * L;
    double centre = (U + L) / 2.0;
    centre = centre < 10.0 ? 10.0 : juce::jmin (centre, rate * 0.5);
    return { rate, (double) order, centre, U - L, 0.0, 0.0, 0.0, 0.0 };
}

void CrossoverAudioProcessor::updateBands()
{
    for (int b = 0; b < numBands; ++b)
    {
        auto s = readBandSettings (parameterValues + 6 * b, sampleRate);
        // From here on the slope field holds the filter order, also in the stored settings. Moving
        // Slope from 4 to 7 thus causes no new design, as both give order 10.
        s.slope = getOrderForSlope (s.slope);

        auto& band = bands[b];

        if (s == band.settings)
            continue;

        const auto params = getBandParameters (s.sampleRate, s.frequency, s.q, s.slope);

        // Both channels get the same design, even with a mono input that uses just the first.
        for (auto& f : band.filters)
        {
            f.setParams (params);
            f.gain = decibelsToGain (s.gain);
        }

        band.settings = s;
    }
}

// Sets only the rate and the ramps; the bands take up the new rate when the next block calls
// updateBands. The ramps last 10 ms, which is 441 samples at 44100 Hz.
void CrossoverAudioProcessor::prepareEffect (double rate, int blockSize)
{
    sampleRate = rate;
    analysers.prepare (rate, blockSize);

    for (auto& b : bands)
        for (auto& f : b.filters)
            f.prepareRamp ((int) std::floor (0.01 * rate));

    outputGain.reset (rate, 0.01);
}

void CrossoverAudioProcessor::releaseResources()
{
    analysers.releaseResources();
}

void CrossoverAudioProcessor::processEffect (EffectProcessContext& c)
{
    const juce::ScopedNoDenormals noDenormals;
    auto& buffer = c.buffer;
    const int m = c.numSamples;
    const int i = juce::jmin (c.numInputChannels, 2);
    const int k = juce::jmin (buffer.getNumChannels(), 6);

    // Comes before the filters, because a recursive filter would carry a non-finite input sample
    // on in its state.
    replaceNonFiniteSamples (buffer, juce::jmin (i, k), m);

    addPeakLevels (levelMeasurers, buffer, juce::jmin (i, k), m);

    // Done before the early return below, so the bands and the gain target follow the parameters
    // even for blocks that pass unfiltered.
    updateBands();
    outputGain.setTargetValue (decibelsToGain (parameterValues[outputGainIndex]->load()));

    // A block too narrow for three copies of the input is passed on unfiltered.
    if (i <= 0 || m <= 0 || k < 3 * i)
        return;

    // The input has to be fed now, since band 1 is later filtered in place on these same channels.
    // A second channel of -1 stands for mono.
    AnalyserFeeds::push (preAnalyser, buffer, 0, i >= 2 ? 1 : -1, m);

    // A cleared buffer is silent on all channels already, so the copies can be left out.
    if (! buffer.hasBeenCleared())
    {
        for (int ch = 0; ch < i; ++ch)
        {
            // Copies the dry input to the channels of bands 2 and 3 before any filter runs. In
            // stereo, channel 0 goes to 2 and 4 and channel 1 to 3 and 5; in mono, channel 0 goes
            // to 1 and 2.
            buffer.copyFrom (i + ch, 0, buffer, ch, 0, m);
            buffer.copyFrom (2 * i + ch, 0, buffer, ch, 0, m);
        }
    }

    for (int b = 0; b < numBands; ++b)
    {
        auto& band = bands[b];

        // Any state but 1 leaves the dry copy on this band's outputs.
        if (band.settings.state != 1)
            continue;

        for (int ch = 0; ch < i; ++ch)
        {
            auto* d = buffer.getWritePointer (b * i + ch);
            band.filters[ch].processWithRamp (d, m);

            // A design whose state was driven out of range starts afresh.
            if (! std::isfinite (d[m - 1]))
            {
                band.filters[ch].design->clearState();
                juce::FloatVectorOperations::clear (d, m);
            }
        }
    }

    // Read once, so that the range test and the channel numbers use the same band even if the
    // editor changes it meanwhile.
    const int a = analysedBand.load();

    // Sent before the output gain, so this feed does not show that gain.
    if (a >= 0 && a < numBands)
        AnalyserFeeds::push (postAnalyser, buffer, i >= 2 ? 2 * a : a, i >= 2 ? 2 * a + 1 : -1, m);

    outputGain.applyGain (buffer, m);
    replaceNonFiniteSamples (buffer, k, m);

    // The first two measurers belong to the inputs, so the outputs start at index 2.
    addPeakLevels (levelMeasurers + 2, buffer, juce::jmin (c.numOutputChannels, k), m);
}

bool CrossoverAudioProcessor::hasEditor() const
{
    return true;
}

} // namespace quorvelle
