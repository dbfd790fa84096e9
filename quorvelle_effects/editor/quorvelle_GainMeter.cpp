// The effect editors' level meters, scales and the shared meter refresh.
#include "quorvelle_GainMeter.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"

namespace quorvelle
{

//==============================================================================
/** One 30 ms timer for all meters of the process: made by the first meter, deleted with
    the last. Meters are created and destroyed on the message thread, but the count and
    the instance are guarded all the same.
*/
class GainMeter::MeterUpdater  : private juce::Timer
{
public:
    // Creates the shared updater on the first call and counts this meter, so each add() needs
    // exactly one remove(); the constructor and destructor pair them.
    static void add (GainMeter* m)
    {
        MeterUpdater* updater = nullptr;

        {
            const juce::SpinLock::ScopedLockType sl (lock);

            if (instance == nullptr)
                instance = new MeterUpdater();

            ++references;
            updater = instance;
        }

        updater->meters.addIfNotAlreadyThere (m);
    }

    static void remove (GainMeter* m)
    {
        MeterUpdater* toDelete = nullptr;

        {
            const juce::SpinLock::ScopedLockType sl (lock);

            // With no updater there is nothing to unregister, and the count stays untouched.
            if (instance == nullptr)
                return;

            instance->meters.removeFirstMatchingValue (m);

            // The last meter out only detaches the instance here. The delete waits until the lock
            // is released, so the timer is not torn down while a spin lock is held, and a later
            // add() finds a null instance and makes a new updater.
            if (--references <= 0)
            {
                toDelete = instance;
                instance = nullptr;
                references = 0;
            }
        }

        delete toDelete;
    }

private:
    MeterUpdater()                      { startTimer (30); }

    void timerCallback() override
    {
        // The last registered first.
        for (int i = meters.size(); --i >= 0;)
            meters.getUnchecked (i)->update();
    }

    juce::Array<GainMeter*> meters;
    static inline juce::SpinLock lock;
    static inline MeterUpdater* instance = nullptr;
    static inline int references = 0;
};

//==============================================================================
GainMeter::GainMeter (std::function<float()> l, juce::NormalisableRange<float> r, int m)
    : range (r), mode (m), level (std::move (l))
{
    // Set on the meter itself, so that no look-and-feel changes them.
    setColour (redColourId, juce::Colour (0xffff4d4d));
    setColour (amberColourId, juce::Colour (0xffffc44d));
    setColour (greenColourId, juce::Colour (0xff41d980));

    // The first reading is not limited: with a range of -60 to 0, a level of -90 gives -0.5 until
    // the first timer tick replaces it with a value from positionOf(). getBarArea() therefore has
    // to cope with positions outside 0 to 1.
    if (level != nullptr)
        position = proportionOf (level(), range);

    MeterUpdater::add (this);
    setOpaque (true);
}

GainMeter::~GainMeter()
{
    MeterUpdater::remove (this);
}

// For a range of -60 to 0, -15 dB gives 45 / 60 = 0.75, and a skew of 0.5 turns that into about
// 0.87. A level below the start gives a negative base, for which std::pow returns NaN when the
// skew is not a whole number. GainMarks uses the unlimited value too, so marks can fall beyond the
// meter's ends.
float GainMeter::proportionOf (float levelDb, const juce::NormalisableRange<float>& r)
{
    auto p = (levelDb - r.start) / (r.end - r.start);

    if (r.skew != 1.0f)
        p = std::pow (p, r.skew);

    return p;
}

float GainMeter::positionOf (float levelDb, const juce::NormalisableRange<float>& r)
{
    const auto p = proportionOf (levelDb, r);
    // NaN has to be caught first, because it fails every comparison and would pass through jlimit
    // unchanged. Stored as the position it would also differ from itself, and update() would
    // repaint on every tick.
    return std::isnan (p) ? 0.0f : juce::jlimit (0.0f, 1.0f, p);
}

void GainMeter::update()
{
    const auto p = level != nullptr ? positionOf (level(), range) : 0.0f;

    if (p != position)
    {
        // The strip needs the old position, so it is worked out before the new one is stored.
        const auto strip = getRepaintStrip (position, p);
        position = p;

        if (! strip.isEmpty())
            repaint (strip);
    }
}

juce::Rectangle<int> GainMeter::getRepaintStrip (float oldPosition, float newPosition) const
{
    const int w = getWidth(), h = getHeight();
    const bool vertical = isVertical();

    // Turns a position into the pixel where the bar's moving end lies. Vertical meters flip it,
    // since y grows downwards: 0.75 on a rising meter 100 pixels high is y = 25.
    auto edge = [&] (float p)
    {
        if (! vertical)
            return (int) ((float) w * p);

        return mode == centred ? (int) ((1.0f - p) * (float) h) : (int) ((float) h - (float) h * p);
    };

    const int a = edge (oldPosition), b = edge (newPosition);
    const int extent = vertical ? h : w;
    // The extra pixel on either side covers the fraction lost when the edges are cut to whole
    // pixels. Moving from 0.5 to 0.75 on a rising meter 100 high gives edges 50 and 25, so rows 24
    // up to 51 are repainted.
    const int lo = juce::jmax (juce::jmin (a, b) - 1, 0);
    const int hi = juce::jmin (juce::jmax (a, b) + 1, extent);

    if (w <= 0 || h <= 0 || hi <= lo)
        return {};

    return vertical ? juce::Rectangle<int> (0, lo, w, hi - lo) : juce::Rectangle<int> (lo, 0, hi - lo, h);
}

// The end of this rectangle that moves must agree with the edge computed in getRepaintStrip(),
// otherwise parts of an old bar stay on screen. A mode outside the three known ones gives an empty
// bar.
juce::Rectangle<float> GainMeter::getBarArea (float p) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const bool vertical = isVertical();

    switch (mode)
    {
        case rising:
            return vertical ? juce::Rectangle<float> (0.0f, h - juce::jmin (p * h, h), w, juce::jmin (p * h, h))
                            : juce::Rectangle<float> (0.0f, 0.0f, juce::jmin (p * w, w), h);

        // The bar is longest at the bottom of the range and vanishes at the top: over -30 to 0, a
        // level of -10 has p = 0.67 and covers a third of the meter.
        case hanging:
            if (vertical)
                return { 0.0f, 0.0f, w, juce::jmin (h - p * h, h) };
            else
            {
                const float span = juce::jmin (w - p * w, w);
                return { w - span, 0.0f, span, h };
            }

        case centred:
            if (vertical)
            {
                const float middle = h - juce::jmin (h / 2.0f, h);

                // At a height of 100 the middle is 50. A position of 0.25 fills 25 pixels
                // downwards from there, and 0.75 fills from 25 down to the middle.
                if (p < 0.5f)
                    return { 0.0f, middle, w, (0.5f - p) * h };

                const float top = juce::jmin ((1.0f - p) * h, middle);
                return { 0.0f, top, w, middle - top };
            }
            else
            {
                const float middle = w / 2.0f;
                return p < 0.5f ? juce::Rectangle<float> (p * w, 0.0f, middle - p * w, h)
                                : juce::Rectangle<float> (middle, 0.0f, p * w - middle, h);
            }

        default:
            return {};
    }
}

void GainMeter::paint (juce::Graphics& g)
{
    paintMeter (g, getBarArea (position));
}

void GainMeter::paintMeter (juce::Graphics& g, juce::Rectangle<float> bar)
{
    // Continue the editor's background gradient, which runs over the parent's height.
    if (auto* parent = getParentComponent(); parent != nullptr && isOpaque())
    {
        // The gradient is given in the meter's own coordinates, so the parent's top is at -getY().
        // A meter at y = 40 in a parent 300 high runs it from -40 to 260 and shows just its own
        // section.
        g.setGradientFill (juce::ColourGradient (findColour (PluginLookAndFeel::backgroundGradientStartColourId), 0.0f, (float) -getY(),
                                                 findColour (PluginLookAndFeel::backgroundGradientEndColourId), 0.0f,
                                                 (float) (parent->getHeight() - getY()), false));
        g.fillRect (getLocalBounds());
    }

    const auto red = findColour (redColourId), amber = findColour (amberColourId), green = findColour (greenColourId);
    const float h = (float) getHeight();

    // Spans the meter's full height instead of the bar's, so a colour belongs to a place on the
    // meter and does not stretch as the bar moves. It runs from top to bottom for horizontal
    // meters as well.
    auto gradient = [&] (juce::uint8 alpha, bool track)
    {
        juce::ColourGradient cg;
        cg.point1 = { 0.0f, 0.0f };
        cg.point2 = { 0.0f, h };
        cg.isRadial = false;

        switch (mode)
        {
            case hanging:
                // A hanging meter's track is plain red, while its bar shades from amber at the top
                // to red at the bottom.
                if (track)
                {
                    cg.addColour (0.0, red.withAlpha (alpha));
                    cg.addColour (1.0, red.withAlpha (alpha));
                }
                else
                {
                    cg.addColour (0.0, amber.withAlpha (alpha));
                    cg.addColour (1.0, red.withAlpha (alpha));
                }
                break;

            case centred:
                cg.addColour (0.0, red.withAlpha (alpha));
                cg.addColour (0.5, amber.withAlpha (alpha));
                cg.addColour (1.0, red.withAlpha (alpha));
                break;

            default:
                cg.addColour (0.0, red.withAlpha (alpha));
                cg.addColour (0.16, amber.withAlpha (alpha));
                cg.addColour (1.0, green.withAlpha (alpha));
                break;
        }

        return cg;
    };

    // The track goes over the whole meter first at about 5% opacity, then the bar on top at 80%.
    g.setGradientFill (gradient (0x0c, true));
    g.fillRect (getLocalBounds());

    g.setGradientFill (gradient (0xcc, false));
    g.fillRect (bar);
}

//==============================================================================
GainMarks::GainMarks (const GainMeter* meter)
{
    // Without a meter the members keep their defaults, a range of -60 to 0 and mode 0, which is a
    // rising scale.
    if (meter != nullptr)
    {
        // The safe pointer holds a non-const component, hence the cast; paint() uses it just to
        // read the height and convert coordinates.
        meterComponent = const_cast<GainMeter*> (meter);
        range = meter->range;
        mode = meter->mode;
    }

    switch (mode)
    {
        case GainMeter::rising:  levels = { 0.0f, -20.0f, -40.0f, -60.0f }; break;
        case GainMeter::hanging: levels = { 0.0f, -10.0f, -20.0f, -30.0f }; break;
        case GainMeter::centred: levels = { 24.0f, 12.0f, 6.0f, 0.0f, -6.0f, -12.0f, -24.0f }; break;
        default: break;
    }
}

GainMarks::GainMarks (const GainMeter* meter, const juce::Array<float>& l)
    : GainMarks (meter)
{
    // The delegated constructor has already filled in the mode's own levels, which are replaced
    // here.
    levels = l;
}

void GainMarks::paint (juce::Graphics& g)
{
    g.setColour (findColour (PluginLookAndFeel::scaleMarkColourId));
    g.setFont (10.0f);

    // Null when the meter was deleted or never given; the marks are then spread over this
    // component's own height.
    auto* meter = meterComponent.getComponent();
    const float h = (float) (meter != nullptr ? meter->getHeight() : getHeight());

    for (auto v : levels)
    {
        const auto p = GainMeter::proportionOf (v, range);
        // The same flip as for the bar's end: -20 on a -60 to 0 meter 120 pixels high lies at y =
        // 40.
        const int inMeter = (int) (mode == GainMeter::centred ? (1.0f - p) * h : h - h * p);
        // Moves the point from the meter's coordinates into this component's, so the two need not
        // share a top edge or a height.
        const int y = meter != nullptr ? getLocalPoint (meter, juce::Point<int> (0, inMeter)).y : inMeter;

        // The box reaches 10 pixels above and below the level, so the text at either end of the
        // scale needs that much room to show whole. %g writes -20 without trailing zeros.
        g.drawText (juce::String::formatted ("%g", (double) v), juce::Rectangle<int> (0, y - 10, getWidth(), 20),
                    juce::Justification::centred, false);
    }
}

} // namespace quorvelle
