// The large meter row: where the meter goes, its channel labels by metering mode and the
// scale's ticks, painted without a window.

#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/widgets/BigHorizontalLevelMeterHolder.h>

using namespace quorvelle_app_test;
using quorvelle_engine::LevelMeasurer;

namespace
{
    using BigMeterRowTest = LookAndFeelTest;

    /** Whether any pixel of the area differs from the fill. */
    bool hasInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour fill)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! coloursMatch (image.getPixelAt (x, y), fill, 30))
                    return true;

        return false;
    }
}

TEST_F (BigMeterRowTest, TheMeterFillsTheLowerHalfRightOfTheLabelColumn)
{
    LevelMeasurer m;
    auto* meter = new HorizontalLevelMeterComp (m, "Big", true);
    juce::Component::SafePointer<juce::Component> watch (meter);

    {
        BigHorizontalLevelMeterHolder row (meter, true);
        EXPECT_EQ (meter->getParentComponent(), &row);
        EXPECT_TRUE (meter->isVisible());

        row.setSize (401, 61);
        EXPECT_EQ (meter->getBounds(), juce::Rectangle<int> (50, 30, 351, 31));
    }

    // The row owns its meter.
    EXPECT_EQ (watch.getComponent(), nullptr);

    BigHorizontalLevelMeterHolder empty (nullptr, true);
    empty.setSize (200, 40);
    paintComponent (empty);
}

TEST_F (BigMeterRowTest, TheChannelLabelsFollowTheMeteringModeAndTheTicksTheBarLength)
{
    EXPECT_EQ (BigHorizontalLevelMeterHolder::getChannelLabels (0), std::make_pair (juce::String ("L"), juce::String ("R")));
    EXPECT_EQ (BigHorizontalLevelMeterHolder::getChannelLabels (1), std::make_pair (juce::String ("L RMS"), juce::String ("R RMS")));
    EXPECT_EQ (BigHorizontalLevelMeterHolder::getChannelLabels (2), std::make_pair (juce::String ("Sum"), juce::String ("Diff")));
    EXPECT_EQ (BigHorizontalLevelMeterHolder::getTickText (5), "+5 dB");
    EXPECT_EQ (BigHorizontalLevelMeterHolder::getTickText (0), "0 dB");
    EXPECT_EQ (BigHorizontalLevelMeterHolder::getTickText (-50), "-50 dB");

    LevelMeasurer m;
    auto* meter = new HorizontalLevelMeterComp (m, "Big", true);
    meter->backgroundColour = schemeColours.meterBackgroundColour;
    BigHorizontalLevelMeterHolder row (meter, true);
    row.setSize (400, 60);

    // A meter over 100 px reaches +5 dB at the end of its bar; 0 dB stands at 8/9.
    const int barLength = meter->getBarLength();
    EXPECT_EQ (barLength, 350 - 4 - 4);
    const int zeroTick = 50 + (int) (barLength * 8.0f / 9.0f);
    const int topTick = 50 + barLength;

    const auto fill = juce::Colours::black;
    const auto image = paintComponent (row, fill);

    // Ticks run from a quarter of the height down to the meter; between ticks nothing.
    EXPECT_TRUE (hasInk (image, { zeroTick, 16, 1, 13 }, fill));
    EXPECT_TRUE (hasInk (image, { topTick, 16, 1, 13 }, fill));
    EXPECT_FALSE (hasInk (image, { zeroTick + 6, 16, 1, 13 }, fill));

    // The labels sit beside each half of the stereo meter.
    EXPECT_TRUE (hasInk (image, { 0, 30, 44, 15 }, fill));
    EXPECT_TRUE (hasInk (image, { 0, 45, 44, 15 }, fill));

    // A mono meter has no labels; its scale is still drawn.
    LevelMeasurer mono;
    BigHorizontalLevelMeterHolder monoRow (new HorizontalLevelMeterComp (mono, "Mono", false), true);
    monoRow.setSize (400, 60);
    const auto monoImage = paintComponent (monoRow, fill);
    EXPECT_FALSE (hasInk (monoImage, { 0, 30, 44, 30 }, fill));
    EXPECT_TRUE (hasInk (monoImage, { zeroTick, 16, 1, 13 }, fill));

    // Without the scale the upper half stays empty.
    BigHorizontalLevelMeterHolder plain (new HorizontalLevelMeterComp (mono, "Plain", true), false);
    plain.setSize (400, 60);
    EXPECT_FALSE (hasInk (paintComponent (plain, fill), { 0, 0, 400, 30 }, fill));
}

TEST_F (BigMeterRowTest, OnANarrowMeterTheZeroAndTopTicksCoincide)
{
    LevelMeasurer m;
    auto* meter = new HorizontalLevelMeterComp (m, "Narrow", true);
    BigHorizontalLevelMeterHolder row (meter, true);
    row.setSize (140, 40);

    EXPECT_EQ (meter->getWidth(), 90);
    EXPECT_EQ (meter->getPositionForGain (1.0f), meter->getBarLength());
    EXPECT_EQ (meter->getPositionForGain (juce::Decibels::decibelsToGain (5.0f)), meter->getBarLength());
    EXPECT_EQ (meter->getPositionForGain (juce::Decibels::decibelsToGain (-50.0f)), 0);
}

TEST_F (BigMeterRowTest, TheLabelsAndTheScaleAreDrawnInTheDimmedTextColourOfEitherScheme)
{
    for (bool lightScheme : { false, true })
    {
        SCOPED_TRACE (lightScheme ? "light" : "dark");
        instances().setLightColourScheme (lightScheme);
        ASSERT_NE (schemeColours.dimmedTextColour, schemeColours.schemeTextColour);

        LevelMeasurer m;
        auto* meter = new HorizontalLevelMeterComp (m, "Big", true);
        BigHorizontalLevelMeterHolder row (meter, true);
        row.setSize (400, 60);
        const int zeroTick = 50 + (int) (meter->getBarLength() * 8.0f / 9.0f);
        const auto fill = lightScheme ? juce::Colours::white : juce::Colours::black;
        const auto image = paintComponent (row, fill);
        writeForPeople (image, juce::String ("big meter row ") + (lightScheme ? "light" : "dark") + ".png");

        // A tick line is one pixel wide, drawn at full strength.
        const auto tick = image.getPixelAt (zeroTick, 22);
        EXPECT_TRUE (coloursMatch (tick, fill.overlaidWith (schemeColours.dimmedTextColour), 12))
            << describe (tick) << " against " << describe (schemeColours.dimmedTextColour);
        EXPECT_FALSE (coloursMatch (tick, fill.overlaidWith (schemeColours.schemeTextColour), 12)) << describe (tick);
    }

    instances().setLightColourScheme (false);
}
