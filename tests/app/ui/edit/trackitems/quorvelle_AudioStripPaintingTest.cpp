// The drawing of an audio clip's waveform, loops, shading and fades, probed in images
// painted from the thumbnails of generated files of known level.

#include "../quorvelle_TrackListTestSupport.h"

#include "quorvelle_AudioStripTestSupport.h"

#include <ui/edit/trackitems/AudioStripPainting.h>

#include <quorvelle_engine/audio_files/quorvelle_SmartThumbnail.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/utilities/quorvelle_AudioFadeCurve.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using namespace AudioStripPainting;

namespace
{
    /** The share of the column's pixels above the middle of the rows that the drawing
        covered (white on black): the drawn peak height in pixels.
    */
    double heightAboveMiddle (const juce::Image& image, int x, int top, int height)
    {
        double sum = 0.0;

        for (int y = top; y < top + height / 2; ++y)
            sum += image.getPixelAt (x, y).getGreen() / 255.0;

        return sum;
    }

    /** How far above the middle of the rows the drawing reaches in the column (rows
        more than half covered count): the top of a waveform drawn as a line.
    */
    double reachAboveMiddle (const juce::Image& image, int x, int top, int height)
    {
        const double mid = top + height / 2.0;

        for (int y = top; y < (int) mid; ++y)
            if (image.getPixelAt (x, y).getGreen() > 127)
                return mid - y;

        return 0.0;
    }

    struct Loaded
    {
        juce::Component view;
        std::unique_ptr<SmartThumbnail> thumb;
    };
}

class AudioStripPaintingTest  : public TrackListTest
{
protected:
    void SetUp() override
    {
        TrackListTest::SetUp();
        makeEdit (1);
        track = audioTracks().getFirst();
    }

    /** A wave clip of the file on the first track. */
    WaveAudioClip& addClip (const juce::File& f, double start, double length)
    {
        auto v = newClipState ("wave", {}, start, length);
        track->state.appendChild (v, nullptr);
        auto* clip = dynamic_cast<WaveAudioClip*> (track->getClips().getLast());
        EXPECT_NE (clip, nullptr);
        clip->setSourceItemFile (f);
        return *clip;
    }

    SmartThumbnail& thumbnailOf (const juce::File& f)
    {
        auto& l = *loaded.add (new Loaded());
        l.thumb = std::make_unique<SmartThumbnail> (AudioFile (f), l.view, edit.get());
        EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return l.thumb->getTotalLength() > 0 && l.thumb->isFullyLoaded(); }, 20000));
        return *l.thumb;
    }

    static Geometry geometry (int w, int h, double left, double right, double itemStart = 0.0)
    {
        Geometry g;
        g.width = w;
        g.height = h;
        g.leftEdgeTime = left;
        g.rightEdgeTime = right;
        g.itemStart = itemStart;
        return g;
    }

    juce::Image paintSection (const AudioClipBase& clip, SmartThumbnail& thumb, const Geometry& geo)
    {
        shadedRanges.clear();

        return paintImage (geo.width, geo.height, juce::Colours::black, [&] (juce::Graphics& g)
        {
            Section s;
            s.thumbnail = &thumb;
            s.colour = juce::Colours::white;
            s.loopLineColour = juce::Colours::red;
            s.x0 = 0;
            s.x1 = geo.width;
            s.y = 0;
            s.h = geo.height;
            s.shadeOutsideRange = [this] (juce::Graphics&, double a, double b) { shadedRanges.push_back ({ a, b }); };
            LastPicture last;
            drawWaveformSection (g, clip, geo, s, last);
        });
    }

    /** The source ranges the sections asked to have shaded outside. */
    std::vector<std::pair<double, double>> shadedRanges;

    AudioTrack* track = nullptr;
    juce::OwnedArray<Loaded> loaded;
};

TEST_F (AudioStripPaintingTest, PeakHeightFollowsLevelGainPanAndChannels)
{
    // Left peak 0.4, right 0.2; a mono file of peak 0.4. The area is 100 pixels high:
    // with both channels each gets 50, a single channel gets all 100.
    const auto stereo = writeSine (temp.folder.getChildFile ("stereo.wav"), { 0.4f, 0.2f }, 10.0);
    const auto mono = writeSine (temp.folder.getChildFile ("mono.wav"), { 0.4f }, 10.0);
    auto& stereoThumb = thumbnailOf (stereo);
    auto& monoThumb = thumbnailOf (mono);

    struct Case
    {
        const char* name;
        bool monoFile;
        juce::String channels;
        float gainDb, pan;
        // Expected peak height above the middle of each drawn area (top area, bottom
        // area; bottom -1 when one channel fills the height).
        double topPeak, bottomPeak;
    };

    const double twice = 20.0 * std::log10 (2.0);
    const Case cases[] =
    {
        { "plain stereo",         false, "",  0.0f,            0.0f, 0.4 * 25, 0.2 * 25 },
        { "gain twice",           false, "",  (float) twice,   0.0f, 0.8 * 25, 0.4 * 25 },
        { "gain half",            false, "",  (float) -twice,  0.0f, 0.2 * 25, 0.1 * 25 },
        { "pan hard left",        false, "",  0.0f,           -1.0f, 0.8 * 25, 0.0 },
        { "pan half right",       false, "",  0.0f,            0.5f, 0.2 * 25, 0.3 * 25 },
        { "right channel only",   false, "r", 0.0f,            0.0f, 0.2 * 50, -1 },
        { "left channel only",    false, "l", 0.0f,            0.0f, 0.4 * 50, -1 },
        { "mono, both channels",  true,  "",  0.0f,            0.0f, 0.4 * 50, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& clip = addClip (c.monoFile ? mono : stereo, 0.0, 10.0);
        clip.state.setProperty (ModelIds::channels, c.channels, nullptr);
        clip.setGainDb (c.gainDb);
        clip.setPan (c.pan);

        const auto image = paintSection (clip, c.monoFile ? monoThumb : stereoThumb, geometry (400, 100, 0.0, 10.0));

        for (int x : { 40, 200, 360 })
        {
            if (c.bottomPeak < 0)
            {
                EXPECT_NEAR (heightAboveMiddle (image, x, 0, 100), c.topPeak, 1.0) << "x " << x;
            }
            else
            {
                EXPECT_NEAR (heightAboveMiddle (image, x, 0, 50), c.topPeak, 1.0) << "x " << x;
                EXPECT_NEAR (heightAboveMiddle (image, x, 50, 50), c.bottomPeak, 1.0) << "x " << x;
            }
        }

        clip.removeFromParent();
    }
}

TEST_F (AudioStripPaintingTest, ZoomedInPastTheStoredLevelsTheFileItselfIsDrawn)
{
    // 0.1 s over 1920 pixels: 2.3 samples a pixel, far finer than the thumbnail's
    // 256-sample levels. The 441 Hz sine then shows its own shape, drawn as a line: at
    // the top near a quarter period, across the middle at a half period.
    const auto f = writeSine (temp.folder.getChildFile ("fine.wav"), { 0.5f }, 2.0);
    auto& thumb = thumbnailOf (f);
    auto& clip = addClip (f, 0.0, 2.0);
    const auto geo = geometry (1920, 100, 1.0, 1.1);
    const auto image = paintSection (clip, thumb, geo);

    const double period = 1.0 / 441.0;
    const int crest = juce::roundToInt ((std::ceil (1.0 / period) * period + period / 4 - 1.0) * 1920 / 0.1);
    const int zero = juce::roundToInt ((std::ceil (1.0 / period) * period + period / 2 - 1.0) * 1920 / 0.1);
    EXPECT_NEAR (reachAboveMiddle (image, crest, 0, 100), 0.5 * 50, 1.5);
    EXPECT_LT (reachAboveMiddle (image, zero, 0, 100), 5.0);
    EXPECT_LT (heightAboveMiddle (image, crest, 0, 100), 3.0);
}

TEST_F (AudioStripPaintingTest, OffsetAndSpeedPickTheSourceAndTheRestIsShaded)
{
    // The first 5 s of the file are silent, the next 5 s a sine: an offset of 5 s puts the
    // sine at the clip start; the source lies from clip time -5 s to 5 s, and the strip
    // is shaded outside that.
    const auto f = writeWave (temp.folder.getChildFile ("half.wav"), 1, 10.0,
                              [] (int, int i) { return i < (int) (5 * audioStripTestRate) ? 0.0f : 0.4f * sine441 (i); });
    auto& thumb = thumbnailOf (f);
    auto& clip = addClip (f, 0.0, 8.0);
    clip.setPosition (0.0, 8.0, 5.0);

    // Drawn as one outline, nothing bridges the time past the source's end either.
    QuorvelleThumbnail::drawHiRes = true;
    EXPECT_LT (heightAboveMiddle (paintSection (clip, thumb, geometry (800, 100, 0.0, 8.0)), 600, 0, 100), 1.0);
    QuorvelleThumbnail::drawHiRes = false;
    const auto image = paintSection (clip, thumb, geometry (800, 100, 0.0, 8.0));

    // 0..5 s of the clip plays the sine, 5..8 s lies past the source's end.
    EXPECT_NEAR (heightAboveMiddle (image, 100, 0, 100), 0.4 * 50, 1.0);
    EXPECT_NEAR (heightAboveMiddle (image, 450, 0, 100), 0.4 * 50, 1.0);
    EXPECT_LT (heightAboveMiddle (image, 600, 0, 100), 1.0);
    ASSERT_EQ (shadedRanges.size(), 1u);
    EXPECT_NEAR (shadedRanges[0].first, -5.0, 1.0e-6);
    EXPECT_NEAR (shadedRanges[0].second, 5.0, 1.0e-3);

    // At twice the speed the 10 s file lasts 5 s of clip time: from -2.5 s to 2.5 s.
    clip.setSpeed (2.0);
    paintSection (clip, thumb, geometry (800, 100, 0.0, 8.0));
    ASSERT_EQ (shadedRanges.size(), 1u);
    EXPECT_NEAR (shadedRanges[0].first, -5.0, 1.0e-6);
    EXPECT_NEAR (shadedRanges[0].second, 0.0, 1.0e-3);
}

TEST_F (AudioStripPaintingTest, TimeLoopsRepeatTheLoopAndStopAtRepeatsNarrowerThanThreePixels)
{
    // The loop is the sine's first second (0.4) of a file whose second second is silent.
    const auto f = writeWave (temp.folder.getChildFile ("loop.wav"), 1, 2.0,
                              [] (int, int i) { return i < (int) audioStripTestRate ? 0.4f * sine441 (i) : 0.0f; });
    auto& thumb = thumbnailOf (f);
    auto& clip = addClip (f, 0.0, 8.0);
    clip.setLoopRange (0.0, 1.0);
    ASSERT_TRUE (clip.isLooping());

    // 100 pixels a repeat: every repeat shows the sine (the silent second never plays),
    // with a loop line at each repeat's start after the first.
    auto image = paintSection (clip, thumb, geometry (800, 100, 0.0, 8.0));

    for (int x : { 50, 150, 350, 750 })
        EXPECT_NEAR (heightAboveMiddle (image, x, 0, 100), 0.4 * 50, 1.0) << "x " << x;

    EXPECT_GT (image.getPixelAt (300, 1).getRed(), 100);
    EXPECT_GT (image.getPixelAt (300, 1).getRed(), image.getPixelAt (300, 1).getGreen() + 50);

    // 2 pixels a repeat: no repeat is drawn.
    image = paintSection (clip, thumb, geometry (16, 100, 0.0, 8.0));
    double total = 0;

    for (int x = 0; x < 16; ++x)
        total += heightAboveMiddle (image, x, 10, 80);

    EXPECT_LT (total, 1.0);
}

TEST_F (AudioStripPaintingTest, FadesAreDrawnAsTheirCurveInTheirBehavioursColour)
{
    const auto f = writeSine (temp.folder.getChildFile ("fade.wav"), { 0.1f }, 10.0);
    auto& clip = addClip (f, 0.0, 10.0);
    clip.setFadeIn (2.0);
    clip.setFadeOut (4.0);
    clip.setFadeInType (AudioFadeCurve::linear);
    clip.setFadeOutType (AudioFadeCurve::linear);
    const auto geo = geometry (1000, 100, 0.0, 10.0);
    const auto grey = juce::Colour (0xff606060);

    auto paint = [&]
    {
        return paintImage (1000, 100, grey, [&] (juce::Graphics& g) { drawFades (g, clip, geo, { 0, 0, 1000, 100 }, 0); });
    };

    // A linear fade-in from (0, 100) to (200, 0): the line passes (100, 50); the fade-out
    // from (1000, 100) to (600, 0) passes (800, 50). Both are white volume fades.
    auto image = paint();
    EXPECT_GT (image.getPixelAt (100, 50).getBrightness(), 0.6f);
    EXPECT_GT (image.getPixelAt (800, 50).getBrightness(), 0.6f);
    EXPECT_COLOUR_NEAR (image.getPixelAt (400, 50), grey);

    // A speed ramp draws that fade in black.
    clip.setFadeInBehaviour (AudioClipBase::speedRamp);
    image = paint();
    EXPECT_LT (image.getPixelAt (100, 50).getBrightness(), 0.25f);
    EXPECT_GT (image.getPixelAt (800, 50).getBrightness(), 0.6f);
}

TEST_F (AudioStripPaintingTest, HugeAndEmptyClipsDrawWithinTheStrip)
{
    const auto f = writeSine (temp.folder.getChildFile ("any.wav"), { 0.4f }, 3.0);
    auto& thumb = thumbnailOf (f);

    // 10^9 s, looped every 0.5 s, faded in and out over 10^8 s, seen 0.1 s wide far into it.
    auto& huge = addClip (f, 0.0, 1.0);
    huge.state.setProperty (ModelIds::length, 1.0e9, nullptr);
    huge.state.setProperty (ModelIds::fadeIn, 1.0e8, nullptr);
    huge.state.setProperty (ModelIds::fadeOut, 1.0e8, nullptr);
    huge.setLoopRange (0.0, 0.5);
    ASSERT_DOUBLE_EQ (huge.getLength(), 1.0e9);

    for (auto view : { juce::Range<double> (5.0e8, 5.0e8 + 0.1), juce::Range<double> (0.0, 1.0e9 * 1.2),
                       juce::Range<double> (1.0e9 - 0.05, 1.0e9 + 0.05) })
    {
        const auto geo = geometry (1920, 80, view.getStart(), view.getEnd());
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto image = paintImage (1920, 80, juce::Colours::black, [&] (juce::Graphics& g)
        {
            Section s;
            s.thumbnail = &thumb;
            s.colour = juce::Colours::white;
            s.loopLineColour = juce::Colours::red;
            s.x1 = 1920;
            s.h = 80;
            LastPicture last;
            drawWaveformSection (g, huge, geo, s, last);
            drawFades (g, huge, geo, { 0, 0, 1920, 80 }, 0);
            drawTimeLoopLines (g, huge, geo, juce::Colours::red, 0, 1920);
        });

        // Far fewer steps than repeats: the drawing walks only what is visible.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
        EXPECT_TRUE (image.isValid());
    }

    // Inside the clip, 0.1 s of a 0.5 s loop: the sine fills the view.
    const auto inside = paintSection (huge, thumb, geometry (1920, 80, 5.0e8 + 0.01, 5.0e8 + 0.11));
    double highest = 0;

    for (int x = 0; x < 1920; ++x)
        highest = juce::jmax (highest, reachAboveMiddle (inside, x, 0, 80));

    EXPECT_NEAR (highest, 0.4 * 40, 1.5);

    // A clip of no length draws nothing at all.
    auto& empty = addClip (f, 1.0, 0.0);
    empty.state.setProperty (ModelIds::length, 0.0, nullptr);
    const auto image = paintImage (100, 80, juce::Colours::black, [&] (juce::Graphics& g)
    {
        const auto geo = geometry (100, 80, 0.0, 2.0, 1.0);
        drawFades (g, empty, geo, { 0, 0, 100, 80 }, 0);
        drawTimeLoopLines (g, empty, geo, juce::Colours::red, 0, 100);
    });

    for (int x = 0; x < 100; x += 7)
        for (int y = 0; y < 80; y += 7)
            EXPECT_COLOUR_NEAR (image.getPixelAt (x, y), juce::Colours::black);
}
