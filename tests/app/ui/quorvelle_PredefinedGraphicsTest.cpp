// The shared icons, the icon typeface, the search cursor and the text tags.

#include "quorvelle_LookAndFeelTestSupport.h"

#include <ui/PredefinedGraphics.h>

using namespace quorvelle_app_test;

// Judges the shared icons, cursor and tags mostly by sampled points and pixel counts, so small
// antialiasing differences do not matter. The tests read the one instance that getInstance() hands
// out and change nothing in it, so none relies on another having run. Where several drawings are
// compared, each is first checked and painted on its own, its picture is kept in table order, and
// then every pair of pictures must differ. ASSERT guards the pointers and sizes that later lines
// depend on, while EXPECT lets the rest of a test carry on.
class PredefinedGraphicsTest : public LookAndFeelTest {};

TEST_F (PredefinedGraphicsTest, TheIconTypefaceIsTheEmbeddedSymbolFont)
{
    auto& graphics = PredefinedGraphics::getInstance();
    ASSERT_NE (graphics.iconTypeface, nullptr);
    EXPECT_EQ (graphics.iconTypeface->getName(), "FontAwesome");
    // Addresses are compared, not contents: a getInstance() that built a new object on each call
    // would fail here.
    EXPECT_EQ (&graphics, &PredefinedGraphics::getInstance());
}

TEST_F (PredefinedGraphicsTest, TheSearchCursorIsABlackGlassEdgedInWhite)
{
    const auto& image = PredefinedGraphics::getInstance().searchCursorImage;
    // The size has to be settled first, because getPixelAt returns transparent black outside an
    // image, so a smaller cursor would merely add to the clear count.
    ASSERT_EQ (image.getWidth(), 16);
    ASSERT_EQ (image.getHeight(), 16);

    int black = 0, white = 0, clear = 0;

    for (int y = 0; y < 16; ++y)
    {
        for (int x = 0; x < 16; ++x)
        {
            const auto p = image.getPixelAt (x, y);

            // Alpha is tested first because a transparent black pixel has brightness 0 and would
            // otherwise count as black. Mid-grey edge pixels fall into no group, so the three
            // counts may add up to less than 256.
            if (p.getAlpha() < 0x10)           ++clear;
            else if (p.getBrightness() < 0.2f) ++black;
            else if (p.getBrightness() > 0.8f) ++white;
        }
    }

    EXPECT_GT (black, 10);
    EXPECT_GT (white, 10);
    EXPECT_GT (clear, 50);
    // The middle of the glass is see-through: the hot spot at (7, 7) sits inside the ring.
    EXPECT_LT (image.getPixelAt (5, 5).getAlpha(), 0x40);
}

TEST_F (PredefinedGraphicsTest, ThePaletteShapesFillTheirUnitSquares)
{
    auto& gr = PredefinedGraphics::getInstance();

    for (auto* p : { &gr.plus, &gr.minus, &gr.speaker, &gr.arrowUp, &gr.arrowDown, &gr.arrowLeft, &gr.arrowRight, &gr.threeBars })
    {
        // The bounds have to lie within 0 to 1 but need not reach the edges, so a flat shape such
        // as the minus passes too.
        const auto b = p->getBounds();
        EXPECT_GE (b.getX(), 0.0f);
        EXPECT_GE (b.getY(), 0.0f);
        EXPECT_LE (b.getRight(), 1.0f);
        EXPECT_LE (b.getBottom(), 1.0f);
    }

    // The point (0.5, 0.25) lies on the upper arm of the plus, which the minus lacks, so it tells
    // the two apart.
    EXPECT_TRUE (gr.plus.contains (0.5f, 0.5f));
    EXPECT_TRUE (gr.plus.contains (0.5f, 0.25f));
    EXPECT_FALSE (gr.minus.contains (0.5f, 0.25f));
    // Close to the right edge the arrow covers the middle height but not the top, which shows that
    // its tip points right.
    EXPECT_TRUE (gr.arrowRight.contains (0.9f, 0.5f));
    EXPECT_FALSE (gr.arrowRight.contains (0.9f, 0.1f));
    // A corner at (-5, -5) and sides of 10 put the centre exactly on the origin, so the shape can
    // be rotated or scaled without shifting.
    EXPECT_EQ (gr.plusAroundOrigin.getBounds(), juce::Rectangle<float> (-5.0f, -5.0f, 10.0f, 10.0f));
    // The window frames are even-odd: the window's pane is a hole.
    EXPECT_FALSE (gr.windowFrame.contains (50.0f, 30.0f));
    // The same point is solid in one frame and a hole in the other, so swapping the two paths
    // would fail here.
    EXPECT_TRUE (gr.windowFrame.contains (50.0f, 80.0f));
    EXPECT_FALSE (gr.windowFrameWithPanel.contains (50.0f, 80.0f));
}

TEST_F (PredefinedGraphicsTest, TheWarningIconIsBlackWithAnOutlineInTheWarningColour)
{
    const juce::Colour canvas (0xff808080);
    const auto image = paintImage (40, 40, canvas, [] (juce::Graphics& g) { drawPredefinedIcon (g, 40, 40); });

    // Inside the triangle, away from the mark, it is black; outside, untouched.
    EXPECT_COLOUR_NEAR (image.getPixelAt (12, 30), juce::Colours::black);
    EXPECT_COLOUR_NEAR (image.getPixelAt (2, 2), canvas);

    // Somewhere along its edge the warning colour shows.
    bool sawWarning = false;
    // 0xb3 is 179 of 255, about 70 % opacity. Laid over the black fill, a channel of 200 comes out
    // near 140, and that blend is what the search looks for, not the pure warning colour.
    const auto edge = withAlphaByte (schemeColours.warning, 0xb3);

    for (int y = 0; y < 40 && ! sawWarning; ++y)
        for (int x = 0; x < 40 && ! sawWarning; ++x)
            sawWarning = coloursMatch (image.getPixelAt (x, y), juce::Colours::black.overlaidWith (edge), 12);

    EXPECT_TRUE (sawWarning);
}

TEST_F (PredefinedGraphicsTest, TheTextTagsAreWhiteTagsWithTheirLettersCutOut)
{
    auto& gr = PredefinedGraphics::getInstance();
    const juce::Colour canvas (0xff203040);
    constexpr int size = 200;

    struct Tag { const juce::Drawable* drawable; const char* text; };
    const Tag tags[] = { { gr.tagMm.get(), "Mm" }, { gr.tagFm.get(), "Fm" }, { gr.tagAn.get(), "An" } };
    std::vector<juce::Image> images;

    for (auto& tag : tags)
    {
        ASSERT_NE (tag.drawable, nullptr) << tag.text;
        // The tags are laid out in a unit square, so the scale of 200 turns the sample at (100,
        // 56) into (0.5, 0.28) of the tag.
        const auto image = paintImage (size, size, canvas, [&] (juce::Graphics& g)
                                       { tag.drawable->draw (g, 1.0f, juce::AffineTransform::scale ((float) size)); });

        // The body: white between a quarter and three quarters of the height, above and
        // below the letters; the canvas outside it and in the notch at the left.
        EXPECT_COLOUR_NEAR (image.getPixelAt (100, 56), juce::Colours::white) << tag.text;
        EXPECT_COLOUR_NEAR (image.getPixelAt (100, 144), juce::Colours::white) << tag.text;
        EXPECT_COLOUR_NEAR (image.getPixelAt (195, 100), juce::Colours::white) << tag.text;
        EXPECT_COLOUR_NEAR (image.getPixelAt (100, 40), canvas) << tag.text;
        EXPECT_COLOUR_NEAR (image.getPixelAt (100, 160), canvas) << tag.text;
        EXPECT_COLOUR_NEAR (image.getPixelAt (8, 100), canvas) << tag.text;

        // The letters, in the middle band, are holes: the canvas shows through them
        // (and nothing is black: the tag's fill was made white).
        int holes = 0, white = 0, black = 0;

        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                // The canvas around the tag also matches the hole colour, so holes count only
                // inside this band of 159 by 49 pixels. The 800 asked for below are about a tenth
                // of it.
                const bool inLetters = x > 20 && x < 180 && y > 75 && y < 125;
                holes += inLetters && coloursMatch (p, canvas, 8) ? 1 : 0;
                white += coloursMatch (p, juce::Colours::white, 8) ? 1 : 0;
                // The canvas has a brightness of about 0.25, well above this limit, so it never
                // counts as black.
                black += p.getBrightness() < 0.05f ? 1 : 0;
            }

        EXPECT_GT (holes, 800) << tag.text;
        EXPECT_GT (white, 8000) << tag.text;
        EXPECT_EQ (black, 0) << tag.text;
        // A null drawable leaves the test at the ASSERT, so images[i] always belongs to tags[i] in
        // the comparison below.
        images.push_back (image);
    }

    // Each tag carries its own text: their letters differ in many places.
    for (size_t a = 0; a < images.size(); ++a)
        for (size_t b = a + 1; b < images.size(); ++b)
        {
            int differing = 0;

            // White and the canvas are at least 191 apart in each channel, so a tolerance of 60
            // passes over faint edge differences but still counts a letter against a hole. The
            // band holds 8000 pixels, of which more than 300 must differ.
            for (int y = 75; y < 125; ++y)
                for (int x = 20; x < 180; ++x)
                    differing += coloursMatch (images[a].getPixelAt (x, y), images[b].getPixelAt (x, y), 60) ? 0 : 1;

            EXPECT_GT (differing, 300) << tags[a].text << " and " << tags[b].text;
        }
}

TEST_F (PredefinedGraphicsTest, TheSmallIconsAreDrawingsOfTheirSizesThatDrawAndDifferFromEachOther)
{
    auto& g = PredefinedGraphics::getInstance();
    struct Case { const char* name; const juce::Drawable* icon; int width, height; };
    const Case cases[] = {
        { "audio device", g.audioDeviceIcon.get(), 14, 11 }, { "MIDI device", g.midiDeviceIcon.get(), 14, 10 },
        { "rack", g.rackIcon.get(), 13, 11 }, { "built-in plug-in", g.builtInPluginBadge.get(), 14, 10 },
        { "plug-in tile", g.pluginTileIcon.get(), 14, 12 }, { "VST", g.vstBadge.get(), 14, 9 },
        { "VST3", g.vst3Badge.get(), 14, 9 }, { "text plug-in", g.textPluginBadge.get(), 14, 9 },
        { "Audio Unit", g.audioUnitBadge.get(), 13, 9 }, { "preset", g.presetIcon.get(), 13, 11 },
        { "clip", g.clipIcon.get(), 14, 10 },
    };

    // Each stretched over the same box, over nothing: what it covers, compared pairwise.
    std::vector<juce::Image> painted;

    for (const auto& c : cases)
    {
        ASSERT_NE (c.icon, nullptr) << c.name;
        // The document's own size, and its drawing within it.
        const auto* document = dynamic_cast<const juce::DrawableComposite*> (c.icon);
        ASSERT_NE (document, nullptr) << c.name;
        EXPECT_EQ (document->getContentArea(), juce::Rectangle<float> (0.0f, 0.0f, (float) c.width, (float) c.height)) << c.name;
        // The half unit of margin leaves room for outlines that reach slightly over the document's
        // edge.
        EXPECT_TRUE (document->getContentArea().expanded (0.5f).contains (c.icon->getDrawableBounds())) << c.name;

        // Width and height are stretched separately, so icons of different proportions fill the
        // same box and the later comparison sees their shapes, not their sizes.
        juce::Image image (juce::Image::ARGB, 84, 72, true);
        {
            // The inner block ends the graphics context before any pixel is read, so the drawing
            // is complete by then.
            juce::Graphics gi (image);
            c.icon->drawWithin (gi, { 0.0f, 0.0f, 84.0f, 72.0f }, juce::RectanglePlacement::stretchToFit, 1.0f);
        }

        int covered = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                covered += image.getPixelAt (x, y).getAlpha() > 0x40 ? 1 : 0;

        // The box has 6048 pixels: more than 1008 must be covered, and at least one must stay
        // nearly clear.
        EXPECT_GT (covered, 84 * 72 / 6) << c.name;
        EXPECT_LT (covered, 84 * 72) << c.name << " is a plain block";
        painted.push_back (image);
    }

    // Eleven icons give 55 pairs, and each pair must differ in more than 300 pixels, about one in
    // twenty.
    for (size_t a = 0; a < painted.size(); ++a)
        for (size_t b = a + 1; b < painted.size(); ++b)
            EXPECT_GT (countDifferentPixels (painted[a], painted[b], 40), 300) << cases[a].name << " and " << cases[b].name;
}

TEST_F (PredefinedGraphicsTest, TheTextBadgeIsOffWhiteTheMacroIconTheTextColourAndTheArtworkWhite)
{
    auto& g = PredefinedGraphics::getInstance();

    auto coloursOf = [] (const juce::Drawable& d, int w, int h)
    {
        // The image starts out transparent, so the alpha read back is the drawing's own and not
        // that of a background.
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics gi (image);
        d.drawWithin (gi, { 0.0f, 0.0f, (float) w, (float) h }, juce::RectanglePlacement::centred, 1.0f);
        return image;
    };

    // The text plug-in's badge: off-white at 60 % opacity, its middle (the "t") cut out.
    ASSERT_NE (g.textPluginBadge, nullptr);
    // Ten times the badge's 14 by 9 size, which leaves the sampled points well inside flat areas.
    const auto badge = coloursOf (*g.textPluginBadge, 140, 90);
    const auto body = badge.getPixelAt (20, 45);
    // 60 % of 255 is 153. Brightness is read from the colour without its alpha, so a translucent
    // off-white still comes out above 0.9.
    EXPECT_NEAR (body.getAlpha(), 153, 3);
    EXPECT_GT (body.getBrightness(), 0.9f);
    EXPECT_LT (badge.getPixelAt (66, 60).getAlpha(), 10) << "the t's stem is cut out";

    // The macro icon took the scheme's text colour at 0.8 of its alpha.
    ASSERT_NE (g.macroIcon, nullptr);
    const auto* macro = dynamic_cast<const juce::DrawablePath*> (g.macroIcon.get());
    ASSERT_NE (macro, nullptr);
    const auto text = schemeColours.schemeTextColour;
    // The comparison is exact, so the alpha has to be rounded the same way on both sides: an
    // opaque text colour, 255, gives 204.
    EXPECT_EQ (macro->getFill().colour, text.withAlpha ((juce::uint8) juce::roundToInt (text.getAlpha() * 0.8f)));

    // The artwork: 582 x 525, drawn in white only.
    ASSERT_NE (g.instrumentArtwork, nullptr);
    const auto* document = dynamic_cast<const juce::DrawableComposite*> (g.instrumentArtwork.get());
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getContentArea(), juce::Rectangle<float> (0.0f, 0.0f, 582.0f, 525.0f));
    // About half the artwork's size, with its proportions kept.
    const auto picture = coloursOf (*g.instrumentArtwork, 291, 262);
    int white = 0, other = 0;

    // Only fully opaque pixels are judged, because partly covered edge pixels may not read back as
    // exact white. More than a fifth of the 76242 pixels must be white, so an empty picture cannot
    // pass.
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (const auto p = picture.getPixelAt (x, y); p.getAlpha() == 255)
                (p == juce::Colours::white ? white : other) += 1;

    EXPECT_GT (white, 291 * 262 / 5);
    EXPECT_EQ (other, 0);
}
