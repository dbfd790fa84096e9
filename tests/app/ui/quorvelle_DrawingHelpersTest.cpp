// The shared drawing routines painted into images without a window: an opaque fill
// drawn from kept bands gives the pixels of a plain rectangle fill.

#include "quorvelle_LookAndFeelTestSupport.h"

using namespace quorvelle_app_test;

namespace
{
    /** An image of the format with a different colour at every pixel, so that a pixel
        a fill misses or touches twice shows.
    */
    juce::Image makeNoise (juce::Image::PixelFormat format, int w, int h)
    {
        juce::Image image (format, w, h, false);

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 13), (juce::uint8) (x + y),
                                                      (juce::uint8) (format == juce::Image::ARGB ? 128 + (x % 128) : 255)));

        return image;
    }
}

TEST (DrawingHelpersTest, AnOpaqueFillGivesThePixelsOfAPlainRectangleFill)
{
    struct Case
    {
        const char* what;
        juce::Rectangle<int> area;
        juce::Colour colour;
        bool clipWithHole, moveOrigin;
    };

    const Case cases[] = {
        { "a small grey rectangle", { 3, 4, 10, 5 }, juce::Colour (0xff404040), false, false },
        { "wider than a kept band, an odd height", { 1, 2, 600, 37 }, juce::Colour (0xff203040), false, false },
        { "partly outside the image", { -20, 30, 700, 100 }, juce::Colour (0xff112233), false, false },
        { "a clip with a hole", { 0, 0, 640, 120 }, juce::Colour (0xff336699), true, false },
        { "a moved origin", { 0, 0, 50, 50 }, juce::Colour (0xff996633), false, true },
        { "a translucent colour", { 5, 5, 300, 40 }, juce::Colour (0x80ff8000), false, false },
        { "nothing to fill", { 10, 10, 0, 30 }, juce::Colour (0xff00ff00), false, false },
    };

    for (auto format : { juce::Image::RGB, juce::Image::ARGB })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (format == juce::Image::RGB ? ", RGB" : ", ARGB"));
            auto expected = makeNoise (format, 640, 120), actual = expected.createCopy();

            auto paint = [&] (juce::Image& image, bool plain)
            {
                juce::Graphics g (image);

                if (c.clipWithHole)
                    g.excludeClipRegion ({ 100, 20, 300, 50 });

                if (c.moveOrigin)
                    g.setOrigin ({ 17, 23 });

                if (plain)
                {
                    g.setColour (c.colour);
                    g.fillRect (c.area);
                }
                else
                {
                    fillRectOpaque (g, c.area, c.colour);
                }

                // The colour stays set for what the caller draws next.
                g.fillRect (juce::Rectangle<int> (200, 90, 20, 10));
            };

            paint (expected, true);
            paint (actual, false);
            EXPECT_EQ (countDifferentPixels (expected, actual), 0);
        }
}
