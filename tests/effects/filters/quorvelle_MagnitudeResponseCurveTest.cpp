// The band editors' response curves: axes, the unity line of an empty curve, bands that
// answer 0, empty and rate-less areas, the fill's base line, drawing, and a graph marked
// for recomputation by its parameters.

#include "../quorvelle_EffectTestHelpers.h"
#include <quorvelle_effects/filters/quorvelle_MagnitudeResponseCurve.h>
#include <quorvelle_effects/eq/quorvelle_EqualiserFilterCollection.h>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    class MagnitudeResponseCurveTest  : public ::testing::Test
    {
    protected:
        MagnitudeResponseCurveTest()
        {
            settings.width = 400;
            settings.height = 200;
        }

        void set (int index, float value)
        {
            auto* p = eq.getRangedParameter (index);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        ScopedPresetsFolder presets { "#QEqualiser" };
        EqualiserAudioProcessor eq;
        EqualiserFilterCollection collection { eq };
        GraphSettings settings;
    };

    /** The y values of a path's points, in order. */
    std::vector<float> pointYs (const juce::Path& p)
    {
        std::vector<float> ys;

        for (juce::Path::Iterator it (p); it.next();)
            if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
                ys.push_back (it.y1);

        return ys;
    }
}

TEST_F (MagnitudeResponseCurveTest, AxesMapFrequencyAndLevel)
{
    EXPECT_NEAR (settings.getFrequencyForX (0), 20.0, 1.0e-4);
    EXPECT_NEAR (settings.getFrequencyForX (200), std::sqrt (20.0 * 20000.0), 1.0e-2);
    EXPECT_NEAR (settings.getFrequencyForX (400), 20000.0, 1.0e-2);
    EXPECT_NEAR (settings.getXForFrequency (632.456), 200.0f, 1.0e-2f);

    // The top at the highest level, the height at the lowest.
    EXPECT_NEAR (settings.getYForMagnitude (std::pow (10.0, 3.521825 / 20)), 0.0f, 1.0e-3f);
    EXPECT_NEAR (settings.getYForMagnitude (std::pow (10.0, -58.0618 / 20)), 200.0f, 1.0e-3f);
    EXPECT_NEAR (settings.getYForMagnitude (0.0), 200.0f - (-100.0f + 58.0618f) / (3.521825f + 58.0618f) * 200.0f, 1.0e-3f);

    auto linear = settings;
    linear.decibelScale = false;
    linear.logFrequencyScale = false;
    EXPECT_NEAR (linear.getYForMagnitude (1.5), 0.0f, 1.0e-4f);
    EXPECT_NEAR (linear.getFrequencyForX (200), (20.0 + 20000.0) / 2, 1.0e-2);

    auto none = settings;
    none.width = 0;
    EXPECT_EQ (none.getFrequencyForX (10), 0.0);
}

TEST_F (MagnitudeResponseCurveTest, TheCurveFollowsItsBandsAndSilentBandsFallBelow)
{
    const auto filters = collection.getFilters (0, false);

    // Nothing counted: the unity line.
    MagnitudeResponseCurve empty (&settings, &collection, {});
    empty.rebuild();
    const float unity = settings.getUnityY();

    for (float y : pointYs (empty.strokePath))
        ASSERT_NEAR (y, unity, 1.0e-3f);

    EXPECT_EQ (pointYs (empty.strokePath).size(), 400u);

    // A band never switched on answers 0: drawn at -100 dB, below the area.
    MagnitudeResponseCurve silent (&settings, &collection, { filters[0] });
    EXPECT_GT (silent.getYForX (100), 200.0f);

    // Band 1 a +6 dB peak at 1 kHz: the curve stands 6 dB up at the column of 1 kHz.
    set (0, 1.0f);
    set (1, 1000.0f);
    set (2, 6.0f);
    collection.update();
    MagnitudeResponseCurve peak (&settings, &collection, { filters[0], filters[1] });
    peak.countedFilters = { filters[0] };
    EXPECT_EQ (peak.getCountedFilters().size(), 1);
    const float x = settings.getXForFrequency (1000.0);
    EXPECT_NEAR (peak.getYForX (x), settings.getYForMagnitude (std::pow (10.0, 6.0 / 20.0)), 0.05f);
}

TEST_F (MagnitudeResponseCurveTest, EmptyAreasAndMissingRatesAndTheFillBase)
{
    auto narrow = settings;
    narrow.width = 0;
    MagnitudeResponseCurve none (&narrow, &collection, {});
    none.rebuild();
    EXPECT_TRUE (none.strokePath.isEmpty());
    EXPECT_FALSE (none.dirty);

    // A rate of 0 keeps the old paths and the mark.
    MagnitudeResponseCurve curve (&settings, &collection, {});
    curve.rebuild();
    const auto before = curve.strokePath.getBounds();
    collection.setSampleRate (0.0);
    curve.dirty = true;
    curve.rebuild();
    EXPECT_TRUE (curve.dirty);
    EXPECT_EQ (curve.strokePath.getBounds(), before);
    collection.setSampleRate (44100.0);

    // A cut below 0 dB: filled up to the unity line, or to the bottom with fillFromBottom.
    set (0, 1.0f);
    set (1, 1000.0f);
    set (2, -12.0f);
    const auto filters = collection.getFilters (0, false);

    const float dip = settings.getYForMagnitude (std::pow (10.0, -12.0 / 20.0));

    for (bool fromBottom : { false, true })
    {
        MagnitudeResponseCurve cut (&settings, &collection, { filters[0] });
        cut.fillFromBottom = fromBottom;
        cut.rebuild();
        const auto bounds = cut.fillPath.getBounds();
        EXPECT_NEAR (bounds.getY(), settings.getUnityY(), 0.05f) << fromBottom;
        EXPECT_NEAR (bounds.getBottom(), fromBottom ? 200.0f : dip, 0.5f) << fromBottom;
    }
}

TEST_F (MagnitudeResponseCurveTest, DrawingFillsAtTheFillAlphaAndAlwaysStrokes)
{
    MagnitudeResponseCurve curve (&settings, &collection, {});
    curve.fillColourHighlighted = juce::Colours::red;
    curve.strokeColourHighlighted = juce::Colours::blue;
    juce::Path line, fill;
    line.startNewSubPath (0, 100);
    line.lineTo (400, 100);
    fill.addRectangle (0, 120, 400, 60);

    for (float alpha : { 0.0f, 1.0f })
    {
        juce::Image image (juce::Image::ARGB, 400, 200, true);
        juce::Graphics g (image);
        curve.draw (g, line, fill, alpha);
        EXPECT_EQ (image.getPixelAt (200, 150).getAlpha(), alpha == 0.0f ? 0 : 255) << alpha;
        EXPECT_GT (image.getPixelAt (200, 100).getBlue(), 100) << alpha;
    }

    // Not highlighted: the normal colours, here transparent fill and half-black line.
    curve.highlighted = false;
    juce::Image image (juce::Image::ARGB, 400, 200, true);
    juce::Graphics g (image);
    curve.draw (g, line, fill, 1.0f);
    EXPECT_EQ (image.getPixelAt (200, 150).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (200, 100).getAlpha(), 0);
    EXPECT_LT (image.getPixelAt (200, 100).getAlpha(), 255);
}

TEST_F (MagnitudeResponseCurveTest, AGraphIsMarkedByItsParametersOnly)
{
    FilterResponseGraph graph (&settings, collection, eq, { "band1Frequency", "band1Gain" }, collection.getFilters (0, false));
    graph.curve.rebuild();
    EXPECT_FALSE (graph.curve.dirty);

    set (8, 500.0f);          // band 2's gain: not watched
    EXPECT_FALSE (graph.curve.dirty);
    set (1, 500.0f);
    EXPECT_TRUE (graph.curve.dirty);
}
