// The effect editors' level meters, scales and the shared meter refresh.
#include "quorvelle_GainMeter.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"

namespace quorvelle
{

//==============================================================================
class GainMeter::MeterUpdater  : private juce::Timer
{
public:
    static void add (GainMeter* m)
    {
        if (instance == nullptr)
            instance = new MeterUpdater();

        instance->meters.addIfNotAlreadyThere (m);
    }

    static void remove (GainMeter* m)
    {
        if (instance == nullptr)
            return;

        instance->meters.removeFirstMatchingValue (m);

        if (instance->meters.isEmpty())
        {
            delete instance;
            instance = nullptr;
        }
    }

private:
    MeterUpdater()                      { startTimer (30); }
    void timerCallback() override       { for (auto* m : meters) m->update(); }

    juce::Array<GainMeter*> meters;
    static inline MeterUpdater* instance = nullptr;
};

//==============================================================================
GainMeter::GainMeter (std::function<float()> l, juce::NormalisableRange<float> r, int m)
    : range (r), mode (m), level (std::move (l))
{
    MeterUpdater::add (this);
}

GainMeter::~GainMeter()
{
    MeterUpdater::remove (this);
}

float GainMeter::positionOf (float levelDb, const juce::NormalisableRange<float>& r)
{
    auto p = (levelDb - r.start) / (r.end - r.start);

    if (r.skew != 1.0f && p > 0.0f)
        p = std::pow (p, r.skew);

    return juce::jlimit (0.0f, 1.0f, p);
}

void GainMeter::update()
{
    const auto p = level != nullptr ? positionOf (level(), range) : 0.0f;

    if (p != position)
    {
        const auto strip = getRepaintStrip (position, p);
        position = p;

        if (! strip.isEmpty())
            repaint (strip);
    }
}

juce::Rectangle<int> GainMeter::getRepaintStrip (float oldPosition, float newPosition) const
{
    const int w = getWidth(), h = getHeight();
    const bool vertical = h >= w;

    auto edge = [&] (float p)
    {
        if (! vertical)
            return (int) ((float) w * p);

        return mode == centred ? (int) ((1.0f - p) * (float) h) : (int) ((float) h - (float) h * p);
    };

    const int a = edge (oldPosition), b = edge (newPosition);
    const int extent = vertical ? h : w;
    const int lo = juce::jmax (juce::jmin (a, b) - 1, 0);
    const int hi = juce::jmin (juce::jmax (a, b) + 1, extent);

    if (w <= 0 || h <= 0 || hi <= lo)
        return {};

    return vertical ? juce::Rectangle<int> (0, lo, w, hi - lo) : juce::Rectangle<int> (lo, 0, hi - lo, h);
}

juce::Rectangle<float> GainMeter::getBarArea (float p) const
{
    auto area = getLocalBounds().toFloat();
    const bool vertical = area.getHeight() >= area.getWidth();
    const float length = vertical ? area.getHeight() : area.getWidth();

    switch (mode)
    {
        case hanging:
            return vertical ? area.removeFromTop ((1.0f - p) * length) : area.removeFromRight ((1.0f - p) * length);

        case centred:
        {
            const float half = length / 2.0f, span = std::abs (p - 0.5f) * length;
            const float from = p >= 0.5f ? half : half - span;
            return vertical ? juce::Rectangle<float> (area.getX(), area.getBottom() - from - span, area.getWidth(), span)
                            : juce::Rectangle<float> (area.getX() + from, area.getY(), span, area.getHeight());
        }

        default:
            return vertical ? area.removeFromBottom (p * length) : area.removeFromLeft (p * length);
    }
}

void GainMeter::paint (juce::Graphics& g)
{
    g.setColour (findColour (PluginLookAndFeel::panelFillColourId));
    g.fillRect (getLocalBounds());

    g.setGradientFill (juce::ColourGradient (findColour (PluginLookAndFeel::accentColourId), 0.0f, 0.0f,
                                             findColour (PluginLookAndFeel::accentColourId).withMultipliedAlpha (0.6f),
                                             0.0f, (float) getHeight(), false));
    g.fillRect (getBarArea (position));
}

//==============================================================================
GainMarks::GainMarks (const GainMeter* meter)
{
    if (meter != nullptr)
    {
        range = meter->range;
        mode = meter->mode;
    }

    switch (mode)
    {
        case GainMeter::hanging: levels = { 0.0f, -10.0f, -20.0f, -30.0f }; break;
        case GainMeter::centred: levels = { 24.0f, 12.0f, 6.0f, 0.0f, -6.0f, -12.0f, -24.0f }; break;
        default:                 levels = { 0.0f, -20.0f, -40.0f, -60.0f }; break;
    }
}

GainMarks::GainMarks (const GainMeter* meter, const juce::Array<float>& l)
    : GainMarks (meter)
{
    levels = l;
    alignedMeter = const_cast<GainMeter*> (meter);
}

void GainMarks::paint (juce::Graphics& g)
{
    g.setColour (findColour (PluginLookAndFeel::scaleMarkColourId));
    g.setFont (10.0f);

    int top = 0, height = getHeight();

    if (alignedMeter != nullptr && alignedMeter->getParentComponent() == getParentComponent())
    {
        top = alignedMeter->getY() - getY();
        height = alignedMeter->getHeight();
    }

    for (auto l : levels)
    {
        // Where the bar ends for that level: the same place for rising and hanging bars.
        const auto p = GainMeter::positionOf (l, range);
        const int y = top + juce::roundToInt ((1.0f - p) * (float) height);
        g.drawText (juce::String (juce::roundToInt (l)), 0, juce::jlimit (0, juce::jmax (0, getHeight() - 10), y - 5),
                    getWidth(), 10, juce::Justification::centred);
    }
}

} // namespace quorvelle
