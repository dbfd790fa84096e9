// Bubble messages read in both colour schemes: their text contrasts with the bubble's fill.

#include "../quorvelle_LookAndFeelTestSupport.h"

#include <misc/UIInteraction.h>

using namespace quorvelle_app_test;

namespace
{
    using BubbleTextTest = LookAndFeelTest;

    // Relative luminance as WCAG defines it: each 8-bit channel is scaled to 0..1, its sRGB curve
    // undone, and the three weighted by 0.2126, 0.7152 and 0.0722. Black gives 0 and white 1;
    // alpha plays no part.
    float luminance (juce::Colour c)
    {
        auto channel = [] (juce::uint8 v)
        {
            const float x = v / 255.0f;
            return x <= 0.03928f ? x / 12.92f : std::pow ((x + 0.055f) / 1.055f, 2.4f);
        };

        return 0.2126f * channel (c.getRed()) + 0.7152f * channel (c.getGreen()) + 0.0722f * channel (c.getBlue());
    }

    // The lighter colour goes on top, so the order of the arguments doesn't matter, and the 0.05
    // keeps the divisor above zero. White on black gives 1.05 / 0.05 = 21, two equal colours give
    // 1.
    float contrastRatio (juce::Colour a, juce::Colour b)
    {
        const float la = luminance (a), lb = luminance (b);
        return (std::max (la, lb) + 0.05f) / (std::min (la, lb) + 0.05f);
    }
}

TEST_F (BubbleTextTest, TheTextContrastsWithTheBubbleInBothSchemes)
{
    for (const bool lightScheme : { false, true })
    {
        // The scheme is switched before the text is made, so that its colour belongs to the scheme
        // under test.
        instances().setLightColourScheme (lightScheme);
        const auto text = UIInteraction::createBubbleText ("Simplified 12 points");

        EXPECT_EQ (text.getText(), "Simplified 12 points");
        ASSERT_EQ (text.getNumAttributes(), 1);

        // The look-and-feel fills bubbles with the container colour.
        const auto textColour = text.getAttribute (0).colour;
        EXPECT_GT (contrastRatio (textColour, schemeColours.containerBackground), 7.0f)
            << (lightScheme ? "light " : "dark ") << describe (textColour) << " on " << describe (schemeColours.containerBackground);
    }

    instances().setLightColourScheme (false);
}
