// A component's picture kept in pieces: what it draws must be what JUCE's buffered picture
// draws, at any alpha and scale, and it must follow the component's changes.

#include "../quorvelle_AppTestSupport.h"

#include <ui/SparseCachedImage.h>

#include <gtest/gtest.h>

namespace
{
    // Four kinds of coverage: mostly solid with soft edges, a thin line over an empty area, every
    // pixel solid, and no pixel at all.
    enum class Drawing { roundedTile, thinCurve, opaqueFill, nothing };

    struct CachedSample  : public juce::Component
    {
        // Only opaqueFill may claim to be opaque, since it alone fills its whole bounds; JUCE may
        // skip painting what lies behind an opaque component.
        explicit CachedSample (Drawing d) : drawing (d)   { setOpaque (d == Drawing::opaqueFill); }

        void paint (juce::Graphics& g) override
        {
            const auto r = getLocalBounds().toFloat();

            switch (drawing)
            {
                case Drawing::roundedTile:
                    g.setColour (colour);
                    // The inset and the round corners leave the outermost pixels clear or partly
                    // covered, so one picture holds both pixels to blend and pixels to copy.
                    g.fillRoundedRectangle (r.reduced (1.0f), 5.0f);
                    g.setColour (juce::Colours::white);
                    g.drawRoundedRectangle (r.reduced (1.5f), 5.0f, 1.0f);
                    g.drawText ("Delay", r.reduced (6.0f), juce::Justification::centred);
                    break;

                case Drawing::thinCurve:
                {
                    juce::Path p;
                    p.startNewSubPath (4.0f, 4.0f);
                    p.cubicTo (r.getWidth() * 0.33f, 4.0f, r.getWidth() * 0.66f, r.getHeight() - 4.0f,
                               r.getWidth() - 4.0f, r.getHeight() - 4.0f);
                    // A wide translucent stroke lies under a narrow solid one, so the line has
                    // part-transparent edges along its whole length.
                    g.setColour (juce::Colours::black.withAlpha (0.3f));
                    g.strokePath (p, juce::PathStrokeType (4.0f));
                    g.setColour (colour);
                    g.strokePath (p, juce::PathStrokeType (2.0f));
                    break;
                }

                case Drawing::opaqueFill:
                    g.fillAll (colour);
                    g.setColour (juce::Colours::yellow);
                    g.drawLine (0.0f, 0.0f, r.getWidth(), r.getHeight(), 3.0f);
                    break;

                case Drawing::nothing:
                    break;
            }

            // Counts every call, whoever makes it. A paint served from a kept picture leaves it
            // unchanged, which is how the tests tell the two apart.
            ++paints;
        }

        Drawing drawing;
        juce::Colour colour { juce::Colours::darkcyan };
        int paints = 0;
    };

    // Paints the sample as its child, over a backdrop of two colours, so a piece blended wrongly
    // or left out shows against what lies behind it.
    struct Holder  : public juce::Component
    {
        Holder (Drawing d, juce::Rectangle<int> area) : sample (d)
        {
            setBounds (0, 0, 420, 240);
            sample.setBounds (area);
            addAndMakeVisible (sample);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff404858));
            g.setColour (juce::Colour (0xffa08040));
            // The stripe covers rows 0 to 59. A sample at y 20 with height 70 reaches row 89 and
            // so lies across its edge.
            g.fillRect (getLocalBounds().removeFromTop (60));
        }

        // The canvas grows with the scale: at 1.5 the 420 by 240 holder gives 630 by 360 pixels.
        // Since the sample is painted as a child, its cached picture is used when it has one.
        juce::Image paintAt (float scale)
        {
            juce::Image image (juce::Image::RGB, juce::roundToInt (getWidth() * scale), juce::roundToInt (getHeight() * scale), true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            paintEntireComponent (g, false);
            return image;
        }

        CachedSample sample;
    };

    // Returns the worst difference in a single colour channel, not a sum. The loops follow a's
    // size, so both images must be equally large, as two from paintAt at one scale are. Alpha is
    // left out because those images have none.
    int largestDifference (const juce::Image& a, const juce::Image& b)
    {
        int worst = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                worst = std::max ({ worst, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                    std::abs (p.getBlue() - q.getBlue()) });
            }

        return worst;
    }

    // The component owns the picture, so the reference holds only while the picture stays attached
    // to it.
    SparseCachedImage& cacheOf (juce::Component& c)
    {
        SparseCachedImage::setFor (c, true);
        return *dynamic_cast<SparseCachedImage*> (c.getCachedComponentImage());
    }

    // Adds up whole rectangles, so a pixel lying in two pieces would count twice.
    int areaOf (const juce::Array<SparseCachedImage::PieceInfo>& pieces, bool opaque)
    {
        int a = 0;

        for (auto& p : pieces)
            if (p.opaque == opaque)
                a += p.area.getWidth() * p.area.getHeight();

        return a;
    }
}

struct SparseCase
{
    const char* name;
    Drawing drawing;
    // In the holder's coordinates.
    juce::Rectangle<int> area;
    float alpha, scale;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the case.
void PrintTo (const SparseCase& c, std::ostream* os)     { *os << c.name; }

class SparseCachedImageCases  : public ::testing::TestWithParam<SparseCase> {};

TEST_P (SparseCachedImageCases, DrawsWhatTheComponentDrawsItself)
{
    const auto& c = GetParam();
    Holder holder (c.drawing, c.area);
    holder.sample.setAlpha (c.alpha);

    // JUCE's own buffered picture is the reference: text drawn into a picture with alpha
    // is smoothed a little differently from text drawn straight onto the canvas.
    holder.sample.setBufferedToImage (true);
    const auto standard = holder.paintAt (c.scale);
    // A component has one place for a cached picture, so the standard one is removed before the
    // sparse one goes in.
    holder.sample.setBufferedToImage (false);

    cacheOf (holder.sample);
    const auto cached = holder.paintAt (c.scale);
    // The first paint renders the picture and this one reuses it, so the two must match exactly,
    // while the reference may differ by one level in a channel.
    const auto again = holder.paintAt (c.scale);

    EXPECT_LE (largestDifference (standard, cached), 1) << c.name;
    EXPECT_EQ (largestDifference (cached, again), 0) << c.name;
}

// Test names may hold only letters, digits and underscores, so "half-transparent tile" becomes
// half_transparent_tile. Two names that differ only in a space or a hyphen would clash.
INSTANTIATE_TEST_SUITE_P (Drawings, SparseCachedImageCases, ::testing::Values (
    SparseCase { "rounded tile",             Drawing::roundedTile, { 30, 40, 120, 175 }, 1.0f, 1.0f },
    SparseCase { "tile across the stripe",   Drawing::roundedTile, { 200, 20, 90, 70 },  1.0f, 1.0f },
    SparseCase { "half-transparent tile",    Drawing::roundedTile, { 30, 40, 120, 175 }, 0.5f, 1.0f },
    SparseCase { "tile at double scale",     Drawing::roundedTile, { 30, 40, 120, 175 }, 1.0f, 2.0f },
    SparseCase { "thin curve",               Drawing::thinCurve,   { 10, 10, 400, 200 }, 1.0f, 1.0f },
    SparseCase { "curve at one and a half",  Drawing::thinCurve,   { 10, 10, 400, 200 }, 1.0f, 1.5f },
    SparseCase { "opaque component",         Drawing::opaqueFill,  { 50, 30, 100, 80 },  1.0f, 1.0f },
    SparseCase { "component drawing nothing", Drawing::nothing,    { 50, 30, 100, 80 },  1.0f, 1.0f }),
    [] (const auto& info) { auto n = juce::String (info.param.name).replaceCharacters (" -", "__"); return n.toStdString(); });

TEST (SparseCachedImageTest, KeepsOnlyThePixelsThatWereDrawnAndCopiesTheOpaqueMiddle)
{

    {
        Holder holder (Drawing::roundedTile, { 30, 40, 120, 175 });
        auto& cache = cacheOf (holder.sample);
        // The pieces come from rendering, so the component has to be painted before they are asked
        // for.
        holder.paintAt (1.0f);
        const auto pieces = cache.getPieces();

        // The middle is copied; only a rim a few pixels wide is blended.
        EXPECT_GE (areaOf (pieces, true), 120 * 175 * 3 / 4);
        // Of 120 * 175 = 21000 pixels, at least 15750 must be copied and at most 5250 blended.
        EXPECT_LE (areaOf (pieces, false), 120 * 175 / 4);
    }

    {
        Holder holder (Drawing::thinCurve, { 10, 10, 400, 200 });
        auto& cache = cacheOf (holder.sample);
        holder.paintAt (1.0f);
        const auto pieces = cache.getPieces();

        // A stroke this narrow must yield no opaque piece, and the blended ones may take up at
        // most 20000 of the 80000 pixels.
        EXPECT_EQ (areaOf (pieces, true), 0);
        EXPECT_GT (areaOf (pieces, false), 0);
        EXPECT_LE (areaOf (pieces, false), 400 * 200 / 4);

        // Where the curve slants the pieces follow it: they blend not much more than the
        // pixels it covers (fixed bands of eight rows blend more than twice as many).
        juce::Image alone (juce::Image::ARGB, 400, 200, true);
        {
            // The inner scope ends the graphics context before the pixels are read. Calling paint
            // directly goes round the cache and draws at the component's own origin.
            juce::Graphics g (alone);
            holder.sample.paint (g);
        }

        int drawn = 0;

        for (int y = 0; y < alone.getHeight(); ++y)
            for (int x = 0; x < alone.getWidth(); ++x)
                drawn += alone.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;

        // Leaves room for one clear pixel beside each drawn one, on average.
        EXPECT_LE (areaOf (pieces, false), drawn * 2) << drawn;
    }

    {
        Holder holder (Drawing::nothing, { 50, 30, 100, 80 });
        auto& cache = cacheOf (holder.sample);
        holder.paintAt (1.0f);
        EXPECT_TRUE (cache.getPieces().isEmpty());
    }
}

TEST (SparseCachedImageTest, PaintsFromThePictureUntilTheComponentChanges)
{
    Holder holder (Drawing::roundedTile, { 30, 40, 120, 175 });
    cacheOf (holder.sample);

    holder.paintAt (1.0f);
    holder.paintAt (1.0f);
    EXPECT_EQ (holder.sample.paints, 1);

    // A change the component repaints for shows at once.
    holder.sample.colour = juce::Colours::orange;
    // The colour is a plain field, so this call is what tells the cache that its picture is out of
    // date.
    holder.sample.repaint();
    const auto changed = holder.paintAt (1.0f);
    EXPECT_EQ (holder.sample.paints, 2);
    // The sample starts at (30, 40), so this is its own point (60, 80), within the fill.
    EXPECT_EQ (changed.getPixelAt (90, 120), juce::Colours::orange);

    // So does a new size, which renders the picture anew.
    holder.sample.setBounds (30, 40, 200, 175);
    const auto wider = holder.paintAt (1.0f);
    EXPECT_EQ (holder.sample.paints, 3);
    // This is the sample's own x of 170, beyond the old width of 120, so the old picture could not
    // have supplied it.
    EXPECT_EQ (wider.getPixelAt (200, 120), juce::Colours::orange);

    // Taking the picture away paints the component directly.
    SparseCachedImage::setFor (holder.sample, false);
    EXPECT_EQ (holder.sample.getCachedComponentImage(), nullptr);
    holder.paintAt (1.0f);
    holder.paintAt (1.0f);
    // Three paints so far, plus one for each of the two without a picture.
    EXPECT_EQ (holder.sample.paints, 5);
}
