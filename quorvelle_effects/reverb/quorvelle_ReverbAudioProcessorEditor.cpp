// Construction, layout and the two response graphs of the reverb's editor.
#include "quorvelle_ReverbAudioProcessorEditor.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"

namespace quorvelle
{

// The meters read the processor's four level measurers directly, so the processor must outlive the
// editor.
ReverbAudioProcessorEditor::ReverbAudioProcessorEditor (ReverbAudioProcessor& p)
    : QuorvelleAudioProcessorEditor (p),
      meters (*this, p.levelMeasurers, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels(), 2)
{
    titlebar = std::make_unique<QuorvelleAudioProcessorEditorTitlebar> (p);
    addAndMakeVisible (*titlebar);

    // Added in parameter order, which resized keeps from left to right. The array holds plain
    // pointers and deletes nothing.
    for (int i = 0; i < ReverbAudioProcessor::numParameters; ++i)
        knobs.add (addParameterSlider (i));

    // One wave serves both graphs, and it must exist before them because their constructors
    // register as its listeners.
    sampleWave = new ReverbSampleWave (p);
    frequencyResponse = std::make_unique<ReverbFreqResponseComponent> (p, sampleWave);
    response = std::make_unique<ReverbResponseComponent> (p, sampleWave);
    addAndMakeVisible (*frequencyResponse);
    addAndMakeVisible (*response);

    // Last, because setting the size calls resized, which uses the graphs, the knobs and the
    // titlebar.
    setSize (1000, 400);
}

ReverbAudioProcessorEditor::~ReverbAudioProcessorEditor()
{
    // The graphs go first and deregister from the wave; the editor then drops its own reference to
    // it.
    frequencyResponse.reset();
    response.reset();
    sampleWave = nullptr;
}

void ReverbAudioProcessorEditor::resized()
{
    QuorvelleAudioProcessorEditor::resized();

    auto area = layoutMetersBelowTitlebar (meters, 5, 5, 0);

    // Of an area 300 high, the waterfall takes 150, the wave a third of the remaining 150, which
    // is 50, and the knobs keep 100.
    frequencyResponse->setBounds (area.removeFromTop (area.getHeight() / 2));
    response->setBounds (area.removeFromBottom (area.getHeight() / 3));

    // Whole pixels only: up to eight pixels left over by the division are in no column.
    const int column = area.getWidth() / ReverbAudioProcessor::numParameters;

    for (auto* k : knobs)
        k->setBounds (layoutSliderWithLabels (k, column, area));
}

//==============================================================================
ReverbAudioProcessorEditor::ReverbFreqResponseComponent::ReverbFreqResponseComponent (ReverbAudioProcessor& p, ReverbSampleWave::Ptr w)
    : processor (p), wave (w)
{
    // Painting many filled paths is slow, so the result is kept as an image until a change of the
    // wave calls repaint.
    setBufferedToImage (true);
    wave->addChangeListener (this);
}

ReverbAudioProcessorEditor::ReverbFreqResponseComponent::~ReverbFreqResponseComponent()
{
    // The broadcaster keeps a plain pointer to its listener, and the wave can outlive this
    // component through the editor's reference.
    wave->removeChangeListener (this);
}

void ReverbAudioProcessorEditor::ReverbFreqResponseComponent::paint (juce::Graphics& g)
{
    // Cleared before the early return, so an empty wave reports no strips.
    numStripsDrawn = 0;
    const auto& spectra = wave->getSpectra();
    const int n = spectra.size();

    if (n == 0)
        return;

    g.setColour (findColour (PluginLookAndFeel::mainTextColourId));

    if (auto* lf = dynamic_cast<PluginLookAndFeel*> (&getLookAndFeel()))
        g.setFont (lf->getTextFont (8.0f));

    // A third of each dimension is kept for the slant, the rest for one strip. At 900 x 150 the
    // strips are 600 wide and 100 high, and shift by up to 300 left and 50 down.
    const int W = getWidth(), H = getHeight();
    const int a = W / 3, b = H / 3;
    const float x0 = (float) a, P = (float) (W - a), Q = (float) (H - b);
    // Frequencies lie on a logarithmic axis: 2000 Hz is log(4) / log(40) = 0.376 of the way, about
    // 225 pixels into a 600-pixel strip.
    const float logLow = std::log10 (lowestFrequency), logSpan = std::log10 (highestFrequency) - logLow;

    for (float f : { 500.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
    {
        const int x = (int) (x0 + P * (std::log10 (f) - logLow) / logSpan);

        if (0.25f * Q < Q)
            g.fillRect ((float) (x - 1), 0.25f * Q, 1.0f, 0.75f * Q);

        g.drawText (juce::String ((int) f) + " Hz", juce::Rectangle<float> ((float) (x - 100), 0.25f * Q - 12.0f, 100.0f, 12.0f),
                    juce::Justification::centredRight);
    }

    g.drawText ("0 s", juce::Rectangle<float> ((float) (W - 50), Q, 50.0f, 12.0f), juce::Justification::centredRight);
    // Integer division drops the fraction: 2.9 seconds of samples are labelled "2 s".
    g.drawText (juce::String (wave->getWave().getNumSamples() / 44100) + " s",
                juce::Rectangle<float> ((float) (W - a + 30), Q + (float) b - 10.0f, 50.0f, 12.0f),
                juce::Justification::bottomLeft);

    const auto base = findColour (PluginLookAndFeel::curveFillColourId);
    const auto panel = findColour (PluginLookAndFeel::backgroundGradientStartColourId);
    const float stepX = (float) a / (float) n, stepY = (float) b / (float) n;
    // The starting limits let the first strip through on a component of normal size.
    float xk = x0, yk = 0.0f, lastLeft = (float) W, lastBaseline = 0.0f;

    for (int k = 0; k < n; ++k, xk -= stepX, yk += stepY)
    {
        const float baseline = yk + Q;

        // A strip is drawn only if it lies more than a pixel both left of and below the last one.
        // With 100 spectra at 900 x 150 the steps are 3 and 0.5 pixels, so every third is drawn.
        if (! (xk < lastLeft - 1.0f && baseline > lastBaseline + 1.0f))
            continue;

        lastLeft = xk;
        lastBaseline = baseline;

        const auto c = panel.overlaidWith (base.withRotatedHue ((float) k / (float) n));
        const auto& s = *spectra[k];
        const int m = s.getNumSamples();
        juce::Path path;
        float lastOffset = 0.0f, firstX = 0.0f;
        bool started = false;

        for (int j = 0; j < m; ++j)
        {
            const float frequency = (float) j / (float) m * 22050.0f;

            // This also keeps bin 0 away from the logarithm.
            if (frequency < lowestFrequency || frequency >= highestFrequency)
                continue;

            const float offset = P * (std::log10 (frequency) - logLow) / logSpan;

            // Bins crowd together towards the top of a logarithmic axis, so points less than a
            // pixel apart are dropped.
            if (offset < lastOffset + 1.0f)
                continue;

            lastOffset = offset;
            const float v = juce::jlimit (0.0f, 2.0f, s.getSample (0, j));
            const float level = v <= 0.0f ? -100.0f : juce::jmax (-100.0f, 20.0f * std::log10 (v));
            // -100 dB lies on the baseline and 0 dB a full strip height above it; a level of 0.1,
            // or -20 dB, reaches 0.8 of the height. The limit of 2 allows about 6 dB more.
            const juce::Point<float> point (xk + offset, baseline - (level + 100.0f) / 100.0f * Q);

            if (! started)
            {
                path.startNewSubPath (point);
                firstX = point.x;
                started = true;
            }
            else
            {
                path.lineTo (point);
            }
        }

        if (! started)
            continue;

        // The curve is closed down to the baseline so that it can be filled. Later strips are
        // painted over earlier ones and so appear in front.
        path.lineTo (xk + P, baseline);
        path.lineTo (firstX, baseline);
        path.closeSubPath();

        g.setColour (c);
        g.strokePath (path, juce::PathStrokeType (1.0f));

        // Moves each channel two sevenths of the way to white: 0 becomes 73 and 255 stays 255.
        auto lighten = [] (juce::uint8 channel) { return (juce::uint8) (255 - (int) ((255 - channel) * 0.71428573f)); };
        g.setColour (juce::Colour (lighten (c.getRed()), lighten (c.getGreen()), lighten (c.getBlue()), c.getAlpha()));
        g.fillPath (path);
        ++numStripsDrawn;
    }
}

//==============================================================================
ReverbAudioProcessorEditor::ReverbResponseComponent::ReverbResponseComponent (ReverbAudioProcessor& p, ReverbSampleWave::Ptr w)
    : processor (p), wave (w)
{
    wave->addChangeListener (this);
}

ReverbAudioProcessorEditor::ReverbResponseComponent::~ReverbResponseComponent()
{
    wave->removeChangeListener (this);
}

void ReverbAudioProcessorEditor::ReverbResponseComponent::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    // Leaves 3 pixels free above and below. At a height of 50 the span is 44, the zero line is at
    // 25 and the lines for +0.5 and -0.5 are at 14 and 36.
    const float span = (float) (H - 6);

    g.setColour (findColour (PluginLookAndFeel::panelOutlineColourId));
    g.fillRect (0, (int) (span * 0.5f + 3.0f), W, 1);
    g.setColour (findColour (PluginLookAndFeel::panelFillColourId));
    g.fillRect (0, (int) (span * 0.25f + 3.0f), W, 1);
    g.fillRect (0, (int) (span * 0.75f + 3.0f), W, 1);

    g.setColour (findColour (PluginLookAndFeel::accentColourId));
    const auto& w = wave->getWave();
    const int N = w.getNumSamples(), D = wave->getDecaySamples();

    if (N == 0 || D == 0 || W <= 0)
        return;

    const float S = (float) juce::jmin (D, N) / 44100.0f;
    const float perColumn = S / (float) W;
    // Samples per column, rounded: 10 s over 900 columns gives 490. Each start is worked out from
    // the time instead, so the rounding does not add up across the width.
    const int count = juce::roundToInt (perColumn * 44100.0f);
    float ti = 0.0f;

    for (int i = 0; i < W; ++i, ti += perColumn)
    {
        const int start = juce::jmin (N, juce::roundToInt (ti * 44100.0f));
        // The last columns are cut at the end of the wave. A column without samples keeps 0 for
        // both limits and gets a bar of no height.
        const int num = juce::jmin (count, N - start);
        float mn = 0.0f, mx = 0.0f;

        if (num > 0 && ! w.hasBeenCleared())
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (w.getReadPointer (0, start), num);
            mn = range.getStart();
            mx = range.getEnd();
        }

        // y grows downwards, so the maximum gives the top of the bar.
        const float t1 = (1.0f - mx) * 0.5f * span + 3.0f;
        const float t2 = (1.0f - mn) * 0.5f * span + 3.0f;
        g.fillRect (i, juce::roundToInt (t1), 1, juce::roundToInt (t2 - t1));
    }

    if (auto* lf = dynamic_cast<PluginLookAndFeel*> (&getLookAndFeel()))
    {
        g.setColour (findColour (PluginLookAndFeel::mainTextColourId));
        g.setFont (lf->getTextFont (13.0f));
        // The label gives the time span drawn, which is shorter than the wave when the decay ends
        // first.
        g.drawText (juce::String (S, 0) + " s", getLocalBounds().reduced (3), juce::Justification::bottomRight, true);
    }
}

} // namespace quorvelle
