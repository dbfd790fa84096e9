// Axes, sampling and drawing of the band editors' response curves.
#include "quorvelle_MagnitudeResponseCurve.h"

namespace quorvelle
{

// Not clamped: an x outside the area extrapolates past the edge frequencies. Between 20 and 20000
// Hz the middle column (t = 0.5) gives 20 * 1000^0.5, about 632 Hz, on the logarithmic scale and
// 10010 Hz on the linear one.
double GraphSettings::getFrequencyForX (float x) const noexcept
{
    if (width <= 0.0f)
        return 0.0;

    const double t = x / width;

    if (logFrequencyScale)
        return minFrequency * std::pow ((double) maxFrequency / minFrequency, t);

    return minFrequency + t * (maxFrequency - minFrequency);
}

float GraphSettings::getXForFrequency (double hz) const noexcept
{
    // Here hz must be above 0 because its logarithm is taken. Between 20 and 20000 Hz, 200 Hz
    // lands at log 10 / log 1000, a third of the width.
    if (logFrequencyScale)
        return (float) (width * std::log (hz / minFrequency) / std::log ((double) maxFrequency / minFrequency));

    return (float) (width * (hz - minFrequency) / (maxFrequency - minFrequency));
}

float GraphSettings::getYForMagnitude (double m) const noexcept
{
    double t;

    if (decibelScale)
    {
        // The floor keeps an infinite logarithm out of the path coordinates. A magnitude of 0.5 is
        // -6.02 dB; on the default axes t is then 0.845, so y is about 15.5 in an area 100 pixels
        // high.
        const double level = m <= 0.0 ? -100.0 : juce::jmax (-100.0, 20.0 * std::log10 (m));
        t = (level - minDecibels) / (maxDecibels - minDecibels);
    }
    else
    {
        t = (m - minGain) / (maxGain - minGain);
    }

    return (float) (height - t * height);
}

float GraphSettings::getUnityY() const noexcept
{
    // e is the line's distance from the bottom: 94.3 of 100 pixels on the default decibel axis,
    // which puts the line at y = 5.7.
    const float e = decibelScale ? height * -minDecibels / (maxDecibels - minDecibels)
                                 : height * (1.0f - minGain) / (maxGain - minGain);
    return height - e;
}

//==============================================================================
MagnitudeResponseCurve::MagnitudeResponseCurve (const GraphSettings* s, FilterCollectionBase* c, juce::Array<FilterBase*> filters)
    : settings (s), collection (c), curveFilters (filters), countedFilters (filters)
{
}

juce::Array<FilterBase*> MagnitudeResponseCurve::getCountedFilters() const
{
    juce::Array<FilterBase*> counted;

    for (auto* f : curveFilters)
        if (countedFilters.contains (f))
            counted.add (f);

    return counted;
}

double MagnitudeResponseCurve::getMagnitude (double hz) const
{
    const double rate = collection != nullptr ? collection->getSampleRate() : 0.0;
    double m = 1.0;

    if (rate <= 0.0)
        return m;

    // Bands in series multiply, so moduli of 0.5 and 2 cancel to 1. With no counted band the
    // product stays 1, a flat line at unity.
    for (auto* f : getCountedFilters())
        m *= std::abs (f->getResponse (hz / rate));

    return m;
}

float MagnitudeResponseCurve::getYForX (float x) const
{
    return settings->getYForMagnitude (getMagnitude (settings->getFrequencyForX (x)));
}

void MagnitudeResponseCurve::rebuild()
{
    // Without a sample rate the flag stays set, so a later call builds the paths once the rate is
    // known.
    if (! dirty || collection == nullptr || collection->getSampleRate() == 0.0)
        return;

    juce::Path stroke;
    const int columns = (int) std::ceil (settings->width);
    stroke.preallocateSpace (3 * juce::jmax (0, columns) + 8);

    for (int x = 0; (float) x < settings->width; ++x)
    {
        const juce::Point<float> p ((float) x, getYForX ((float) x));

        if (x == 0)
            stroke.startNewSubPath (p);
        else
            stroke.lineTo (p);
    }

    // Copied while still open: the closing edges below belong to the fill alone, and the stroke
    // stays a plain line.
    juce::Path fill (stroke);

    if (! stroke.isEmpty())
    {
        const float e = settings->height - settings->getUnityY();
        // With e above 0 the bottom fill ends at y = height. If the unity line lies below the area
        // (e negative), both cases end at that line.
        const float base = fillFromBottom ? settings->height - e + juce::jmax (e, 0.0f) : settings->height - e;
        fill.lineTo (settings->width, base);
        fill.lineTo (0.0f, base);
        fill.closeSubPath();
    }

    strokePath.swapWithPath (stroke);
    fillPath.swapWithPath (fill);
    dirty = false;
}

void MagnitudeResponseCurve::draw (juce::Graphics& g, const juce::Path& stroke, const juce::Path& fill, float fillAlpha)
{
    auto f = highlighted ? fillColourHighlighted : fillColour;
    const int alpha = juce::jmin (255, juce::roundToInt (f.getAlpha() * fillAlpha));

    if (alpha != 0)
    {
        g.setColour (f.withAlpha ((juce::uint8) alpha));
        g.fillPath (fill);
    }

    const auto s = highlighted ? strokeColourHighlighted : strokeColour;

    if (s.getAlpha() != 0)
    {
        g.setColour (s);
        g.strokePath (stroke, highlighted ? strokeHighlighted : strokeNormal);
    }
}

//==============================================================================
FilterResponseGraph::FilterResponseGraph (const GraphSettings* s, FilterCollectionBase& c, QuorvelleAudioProcessor& p,
                                          juce::Array<juce::String> ids, juce::Array<FilterBase*> filters)
    : curve (s, &c, filters), broadcaster (p, std::move (ids))
{
    broadcaster.addListener (this);
}

FilterResponseGraph::~FilterResponseGraph()
{
    // Unregistering comes before the members are destroyed, so no change notice can reach a curve
    // that is going away.
    broadcaster.removeListener (this);
}

} // namespace quorvelle
