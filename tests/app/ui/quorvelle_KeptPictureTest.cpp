// A component's kept picture: shown into any context it gives the pixels the component
// draws there itself, copied where the context allows and drawn where it does not, and it
// follows the component's own repaints.

#include "quorvelle_LookAndFeelTestSupport.h"

#include <ui/KeptPicture.h>

#include <gtest/gtest.h>

namespace
{
    /** An opaque component with gradients, anti-aliased edges and text, which it draws in
        the colour of the moment.
    */
    struct Sample  : public juce::Component
    {
        Sample()
        {
            setOpaque (true);
            setBounds (0, 0, 120, 40);
        }

        void paint (juce::Graphics& g) override
        {
            const auto r = getLocalBounds().toFloat();
            g.setGradientFill (juce::ColourGradient::vertical (colour, 0.0f, colour.darker (0.6f), r.getHeight()));
            g.fillAll();
            g.setColour (juce::Colours::white.withAlpha (0.6f));
            g.drawRoundedRectangle (r.reduced (2.5f), 5.0f, 1.3f);
            g.drawText ("Verse", r.reduced (6.0f), juce::Justification::centredLeft);
            ++paints;
        }

        juce::Colour colour { juce::Colours::darkcyan };
        int paints = 0;
    };

    /** A target image and how the component is shown in it. */
    struct ContextCase
    {
        const char* name;
        juce::Image::PixelFormat format;
        std::function<void (juce::Graphics&)> prepare;
        float scale = 1.0f;
        bool inTransparencyLayer = false;

        /** How far a channel may be off: an anti-aliased edge drawn at another origin can
            round a level or two apart (more at twice the scale); under a clip of curved edges
            the picture meets the clip's edge once where the component's layers each met it.
        */
        int tolerance = 1;

        /** A point (of the image) inside the component but outside the clip, which must
            stay grey; none when negative.
        */
        juce::Point<int> outsideClip { -1, -1 };
    };

    class KeptPictureContexts  : public ::testing::TestWithParam<ContextCase> {};

    /** The component shown at (7, 5) of a grey image through the case's context. */
    juce::Image show (juce::Component& c, const ContextCase& k)
    {
        juce::Image image (k.format, 160, 60, true, juce::SoftwareImageType());
        image.clear (image.getBounds(), juce::Colours::grey);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (k.scale));
        k.prepare (g);

        if (k.inTransparencyLayer)
            g.beginTransparencyLayer (0.5f);

        {
            juce::Graphics::ScopedSaveState save (g);
            g.setOrigin ({ 7, 5 });
            g.reduceClipRegion (c.getLocalBounds());

            // As a parent shows a child: its cached image if it has one, else its own paint.
            if (auto* kept = c.getCachedComponentImage())
                kept->paint (g);
            else
                c.paintEntireComponent (g, false);
        }

        if (k.inTransparencyLayer)
            g.endTransparencyLayer();

        return image;
    }
}

TEST_P (KeptPictureContexts, ShowsWhatTheComponentDrawsItself)
{
    const auto& k = GetParam();
    Sample drawn, kept;
    KeptPicture::setFor (kept);

    const auto expected = show (drawn, k);
    const auto first = show (kept, k);
    EXPECT_EQ (0, quorvelle_app_test::countDifferentPixels (first, expected, k.tolerance));

    // Shown again from the picture, which is not drawn again.
    EXPECT_EQ (0, quorvelle_app_test::countDifferentPixels (show (kept, k), expected, k.tolerance));
    EXPECT_EQ (1, kept.paints);

    if (k.outsideClip.x >= 0)
    {
        EXPECT_EQ (juce::Colours::grey, first.getPixelAt (k.outsideClip.x, k.outsideClip.y));
    }
}

INSTANTIATE_TEST_SUITE_P (Contexts, KeptPictureContexts, ::testing::Values (
    ContextCase { "ARGB", juce::Image::ARGB, [] (juce::Graphics&) {} },
    ContextCase { "ARGBClippedToRectangles", juce::Image::ARGB, [] (juce::Graphics& g)
    {
        g.excludeClipRegion ({ 30, 0, 20, 60 });
        g.reduceClipRegion ({ 0, 10, 140, 30 });
    } },
    ContextCase { "ARGBClippedToAnEllipse", juce::Image::ARGB, [] (juce::Graphics& g)
    {
        juce::Path p;
        p.addEllipse (10.0f, 0.0f, 100.0f, 50.0f);
        g.reduceClipRegion (p);
    }, 1.0f, false, 48, { 8, 6 } },
    ContextCase { "ARGBInATransparencyLayer", juce::Image::ARGB, [] (juce::Graphics&) {}, 1.0f, true },
    ContextCase { "ARGBScaled", juce::Image::ARGB, [] (juce::Graphics&) {}, 2.0f, false, 3 },
    ContextCase { "RGB", juce::Image::RGB, [] (juce::Graphics&) {} }),
    [] (const auto& info) { return std::string (info.param.name); });

// A repaint of part of the component draws that part again, in the colour of then, and
// leaves the rest as it was.
TEST (KeptPicture, DrawsAgainWhereTheComponentAskedForARepaint)
{
    juce::Component window;
    Sample sample;
    KeptPicture::setFor (sample);
    window.setOpaque (true);
    window.setSize (120, 40);
    window.addAndMakeVisible (sample);
    window.setVisible (true);

    const ContextCase plain { "ARGB", juce::Image::ARGB, [] (juce::Graphics&) {} };
    const auto before = show (sample, plain);

    sample.colour = juce::Colours::orange;
    sample.repaint (0, 0, 60, 40);
    const auto after = show (sample, plain);

    EXPECT_EQ (2, sample.paints);
    EXPECT_NE (before.getPixelAt (7 + 30, 5 + 20), after.getPixelAt (7 + 30, 5 + 20));
    EXPECT_EQ (before.getPixelAt (7 + 90, 5 + 20), after.getPixelAt (7 + 90, 5 + 20));

    sample.setSize (100, 40);
    show (sample, plain);
    EXPECT_EQ (3, sample.paints);
}
