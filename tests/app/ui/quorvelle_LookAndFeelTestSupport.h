#pragma once

// Helpers of the look-and-feel tests: a fixture with the look-and-feels made and the
// dark scheme selected, and painting into images without a window.

#include "../quorvelle_AppTestSupport.h"

#include <ui/ColourScheme.h>
#include <ui/DrawingHelpers.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/LookAndFeelVariants.h>

#include <functional>

namespace quorvelle_app_test
{

class LookAndFeelTest  : public AppTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    LookAndFeelInstances& instances()   { return *LookAndFeelInstances::getInstance(); }
    QuorvelleLookAndFeel& dark();
    QuorvelleLookAndFeel& light();
};

/** An ARGB image of the given size filled with the colour, then painted by the function. */
juce::Image paintImage (int width, int height, juce::Colour fill, const std::function<void (juce::Graphics&)>&);

/** Paints the component (and its children) into an image of its size over the colour. */
juce::Image paintComponent (juce::Component&, juce::Colour fill = juce::Colours::transparentBlack);

/** The colour scheme of that name; an empty one, with a failure, when there is none. */
ColourScheme getColourSchemeNamed (const juce::String& name);

/** True when every channel differs by at most the tolerance. */
bool coloursMatch (juce::Colour a, juce::Colour b, int tolerance = 2);

/** How many pixels of the area the two images have in common do not match (coloursMatch)
    within the tolerance; with no tolerance, every pixel that differs at all.
*/
int countDifferentPixels (const juce::Image&, const juce::Image&, int tolerance = 0);

/** The sum of the differences of red, green and blue: how far apart two colours look. */
int colourDistance (juce::Colour a, juce::Colour b);

/** Writes the picture as a PNG file of that name into the folder that the environment
    variable QUORVELLE_SCREENSHOT_DIR names, for a person to look at; nothing when it is not set.
*/
void writeForPeople (const juce::Image&, const juce::String& fileName);

/** A readable form for failure messages. */
std::string describe (juce::Colour);

#define EXPECT_COLOUR_NEAR(actual, expected) \
    EXPECT_TRUE (quorvelle_app_test::coloursMatch ((actual), (expected))) \
        << "actual " << quorvelle_app_test::describe (actual) << ", expected " << quorvelle_app_test::describe (expected)

} // namespace quorvelle_app_test
