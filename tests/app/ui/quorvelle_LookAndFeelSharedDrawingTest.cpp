// The drawing the light and dark looks share: shaped buttons, rack connectors, item frames,
// glow fills and the clip lanes' items, each look with its own alphas and colours.

#include "quorvelle_LookAndFeelTestSupport.h"
#include "quorvelle_TestEdits.h"

#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>

using namespace quorvelle_app_test;

namespace
{
    class LookAndFeelSharedDrawingTest  : public LookAndFeelTest
    {
    protected:
        /** Selects the scheme of the look and low detail, so that every fill is flat. */
        QuorvelleLookAndFeel& flatLook (bool isLight)
        {
            instances().setLightColourScheme (isLight);
            setLowDetailDrawing (true);
            return isLight ? light() : dark();
        }
    };

    enum class Face { plugin, mute, solo, record };

    /** The expected alpha byte of a face in the colour, scaled by the look's alpha: the light
        look fills with it as it is, the dark one raises it to 255 − (255 − a) × 235 / 256.
    */
    int expectedFaceAlpha (bool isLight, float scale)
    {
        const int a = juce::roundToInt (255.0f * scale);
        return isLight ? a : 255 - (255 - a) * 235 / 256;
    }
}

TEST_F (LookAndFeelSharedDrawingTest, ShapedButtonsFillWithTheirLooksAlphaForOnAndOff)
{
    struct Case { bool isLight; Face face; bool isOn; float scale; };
    const Case cases[] =
    {
        { false, Face::plugin, true, 0.3f },  { false, Face::plugin, false, 0.02f },
        { false, Face::mute,   true, 0.8f },  { false, Face::mute,   false, 0.02f },
        { false, Face::solo,   true, 0.8f },  { false, Face::solo,   false, 0.02f },
        { false, Face::record, true, 0.8f },  { false, Face::record, false, 0.02f },
        { true,  Face::plugin, true, 0.3f },  { true,  Face::plugin, false, 0.3f },
        { true,  Face::mute,   true, 1.0f },  { true,  Face::mute,   false, 0.3f },
        { true,  Face::solo,   true, 0.8f },  { true,  Face::solo,   false, 0.3f },
        { true,  Face::record, true, 0.8f },  { true,  Face::record, false, 0.3f },
    };

    const juce::Colour colour (0xffd04a3a);
    const juce::Rectangle<float> area (2.0f, 2.0f, 40.0f, 18.0f);
    juce::Path shape, outline;
    shape.addRoundedRectangle (area.reduced (1.0f), 3.0f);
    juce::PathStrokeType (1.0f).createStrokedPath (outline, shape);

    for (auto& c : cases)
    {
        auto& lf = flatLook (c.isLight);
        const auto background = schemeColours.background;

        const auto image = paintImage (44, 22, background, [&] (juce::Graphics& g)
        {
            switch (c.face)
            {
                case Face::plugin:  lf.drawPluginBlock (g, area, shape, outline, colour, c.isOn); break;
                case Face::mute:    lf.drawMuteButton (g, area, shape, outline, colour, c.isOn); break;
                case Face::solo:    lf.drawSoloButton (g, area, shape, outline, colour, c.isOn); break;
                case Face::record:  lf.drawRecordButton (g, area, shape, outline, colour, c.isOn); break;
            }
        });

        SCOPED_TRACE (testing::Message() << (c.isLight ? "light " : "dark ") << (int) c.face << (c.isOn ? " on" : " off"));
        const auto expected = background.overlaidWith (colour.withAlpha ((juce::uint8) expectedFaceAlpha (c.isLight, c.scale)));
        EXPECT_COLOUR_NEAR (image.getPixelAt (22, 11), expected);
        EXPECT_COLOUR_NEAR (image.getPixelAt (0, 0), background);
    }
}

TEST_F (LookAndFeelSharedDrawingTest, AMuteButtonDiffersBetweenOnAndOffOnlyInsideItsShape)
{
    // The alpha of the face is all that the state changes: the ring and the outside stay.
    const juce::Colour colour (0xff3ad04a);
    const juce::Rectangle<float> area (4.0f, 4.0f, 30.0f, 16.0f);
    juce::Path shape, outline;
    shape.addRectangle (area.reduced (2.0f));
    juce::PathStrokeType (1.0f).createStrokedPath (outline, shape);
    const auto inside = area.reduced (4.0f).toNearestInt();

    for (bool isLight : { false, true })
    {
        auto& lf = flatLook (isLight);
        auto paint = [&] (bool isOn)
        {
            return paintImage (38, 24, schemeColours.background,
                               [&] (juce::Graphics& g) { lf.drawMuteButton (g, area, shape, outline, colour, isOn); });
        };

        const auto on = paint (true), off = paint (false);
        int differing = 0;

        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 38; ++x)
                if (on.getPixelAt (x, y) != off.getPixelAt (x, y))
                {
                    ++differing;
                    EXPECT_TRUE (area.reduced (1.0f).contains ((float) x + 0.5f, (float) y + 0.5f))
                        << (isLight ? "light" : "dark") << " differs outside the face at " << x << ", " << y;
                }

        EXPECT_GE (differing, inside.getWidth() * inside.getHeight()) << (isLight ? "light" : "dark");
    }
}

TEST_F (LookAndFeelSharedDrawingTest, ConnectorsFramesAndGlowFillsUseTheirLooksAlphas)
{
    struct Case { bool isLight; int wireShadow, pinShadow, pinHighlight, frame, faint, strong; };
    const Case cases[] = { { false, 0x51, 0x51, 0x28, 0xa3, 0x0c, 0x33 },
                           { true,  0x3d, 0x3d, 0x51, 0x1e, 0x26, 0x7f } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.isLight ? "light" : "dark");
        auto& lf = flatLook (c.isLight);
        const auto bg = schemeColours.background;
        auto over = [&] (juce::Colour colour, int alpha) { return bg.overlaidWith (colour.withAlpha ((juce::uint8) alpha)); };

        // Wire shadow alone at the left; at the right a pin with a small square outline at its
        // centre, which both rings (grown and shrunk by a pixel) cover whole.
        juce::Path wire, shadow, pin, pinOutline;
        shadow.addRectangle (2.0f, 2.0f, 8.0f, 8.0f);
        pin.addRectangle (20.0f, 2.0f, 16.0f, 16.0f);
        pinOutline.addRectangle (26.0f, 8.0f, 4.0f, 4.0f);
        const auto rack = paintImage (40, 20, bg, [&] (juce::Graphics& g)
                                      { lf.drawRackConnector (g, wire, shadow, pin, pinOutline, false, false, false); });
        EXPECT_COLOUR_NEAR (rack.getPixelAt (5, 5), over (juce::Colours::black, c.wireShadow));

        const auto pinColour = schemeColours.rackEditorAudioConnector;
        EXPECT_COLOUR_NEAR (rack.getPixelAt (22, 4), bg.overlaidWith (pinColour));
        EXPECT_COLOUR_NEAR (rack.getPixelAt (28, 10), bg.overlaidWith (pinColour)
                                                        .overlaidWith (schemeColours.dark.withAlpha ((juce::uint8) c.pinShadow))
                                                        .overlaidWith (schemeColours.light.withAlpha ((juce::uint8) c.pinHighlight)));

        // Item frame: the top row of a low-detail frame, the inside left as it was.
        const auto frame = paintImage (30, 12, bg, [&] (juce::Graphics& g) { lf.drawItemFrame (g, { 2, 2, 26, 8 }, false, false); });
        EXPECT_COLOUR_NEAR (frame.getPixelAt (10, 2), over (schemeColours.dark, c.frame));
        EXPECT_COLOUR_NEAR (frame.getPixelAt (10, 5), bg);

        // Level bar: a horizontal glow gradient from faint at the left edge to strong at the width.
        const auto bar = paintImage (200, 10, bg, [&] (juce::Graphics& g) { lf.drawLevelBar (g, { 0, 0, 200, 10 }, 200.0f); });
        // (the framework's gradient table rounds its steps, hence the wider tolerance)
        const auto left = bar.getPixelAt (0, 5), right = bar.getPixelAt (199, 5);
        EXPECT_TRUE (coloursMatch (left, over (schemeColours.glow, c.faint), 4)) << describe (left);
        EXPECT_TRUE (coloursMatch (right, over (schemeColours.glow, c.strong), 4)) << describe (right);
    }
}

//==============================================================================
namespace
{
    /** Every kind of item a clip lane draws (an audio clip in two colours, a muted one, a
        MIDI clip, a marker, a collection on an audio track and one on a folder track),
        plain and selected, at a tall, a short (no outline) and a narrow size and at a
        position between pixels, painted in rows into one image, in full and low detail.
    */
    juce::Image paintTrackItemSheet (QuorvelleLookAndFeel& look, quorvelle_engine::Edit& edit)
    {
        using namespace quorvelle_engine;

        auto* audio = edit.getTracksOfType<AudioTrack>().getFirst();
        auto* folder = edit.insertNewFolderTrack (Track::getSiblingInsertPosition (*audio), nullptr, false);
        edit.ensureMarkerTrack (Track::markerTrack);
        auto* markers = edit.getMarkerTrack (Track::markerTrack);

        if (audio == nullptr || folder == nullptr || markers == nullptr)
            return {};

        auto* wave = insertNewClip (*audio, { 0.0, 2.0 }, TrackItem::Type::wave, nullptr);
        auto* green = insertNewClip (*audio, { 2.0, 4.0 }, TrackItem::Type::wave, nullptr);
        auto* muted = insertNewClip (*audio, { 4.0, 6.0 }, TrackItem::Type::wave, nullptr);
        auto* midi = insertNewClip (*audio, { 6.0, 8.0 }, TrackItem::Type::midi, nullptr);
        auto* marker = insertNewClip (*markers, { 0.0, 2.0 }, TrackItem::Type::marker, nullptr);

        if (wave == nullptr || green == nullptr || muted == nullptr || midi == nullptr || marker == nullptr)
            return {};

        green->colour = juce::Colour (0xff30c040);
        muted->setMuted (true);
        CollectionClip onAudio (*audio), onFolder (*folder);
        onAudio.addClip (green);
        onFolder.addClip (wave);

        TrackItem* const items[] = { wave, green, muted, midi, marker, &onAudio, &onFolder };
        const juce::Rectangle<float> areas[] = { { 4.0f, 4.0f, 90.0f, 80.0f }, { 4.0f, 4.0f, 60.0f, 40.0f },
                                                 { 4.0f, 4.0f, 5.0f, 80.0f }, { 4.5f, 4.25f, 70.5f, 60.5f } };
        const int cellW = 100, cellH = 88;
        const int numColumns = 2 * (int) std::size (areas);
        const int numRows = (int) std::size (items);
        juce::Image sheet (juce::Image::ARGB, numColumns * cellW, 2 * numRows * cellH, true);
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff505860));

        for (bool lowDetail : { false, true })
        {
            setLowDetailDrawing (lowDetail);

            for (int row = 0; row < numRows; ++row)
                for (int column = 0; column < numColumns; ++column)
                {
                    const bool selected = column >= (int) std::size (areas);
                    const auto origin = juce::Point<float> ((float) (column * cellW),
                                                            (float) (((lowDetail ? numRows : 0) + row) * cellH));
                    const auto area = areas[column % (int) std::size (areas)] + origin;

                    if (selected)
                        look.drawSelectedTrackItem (g, items[row], area);
                    else
                        look.drawTrackItem (g, items[row], area);
                }
        }

        setLowDetailDrawing (false);
        return sheet;
    }

    /** The number of pixels that differ, or -1 for images of different sizes. */
    int countDifferingPixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return -1;

        int n = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

        return n;
    }
}

TEST_F (LookAndFeelSharedDrawingTest, ClipsAndMarkersPaintTheirKeptPicturesInBothLooks)
{
    // The pictures in tests/data/paint were painted by each look's drawing of its own
    // before the two shared one: every pixel must stay as it was.
    for (bool isLight : { false, true })
    {
        SCOPED_TRACE (isLight ? "light" : "default");
        instances().setLightColourScheme (isLight);
        auto edit = quorvelle_test::createTestEdit ({});
        const auto sheet = paintTrackItemSheet (isLight ? light() : dark(), *edit);
        ASSERT_TRUE (sheet.isValid());

        const auto name = juce::String ("track-items-") + (isLight ? "light" : "default") + ".png";
        const auto kept = juce::ImageFileFormat::loadFrom (quorvelle_test::getTestDataFile ("paint/" + name));
        const auto painted = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
        painted.deleteFile();
        juce::PNGImageFormat png;

        if (auto out = painted.createOutputStream())
            png.writeImageToStream (sheet, *out);

        if (! kept.isValid())
        {
            ADD_FAILURE() << "no kept picture; this paint is in " << painted.getFullPathName();
            continue;
        }

        EXPECT_EQ (countDifferingPixels (sheet, kept.convertedToFormat (juce::Image::ARGB)), 0)
            << "this paint is in " << painted.getFullPathName();
    }

    instances().setLightColourScheme (false);
}
