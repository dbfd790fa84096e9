/*
 * Checks the engine's audio and text helpers against values worked out in the tests. The buffer
 * tests fill a small juce::AudioBuffer, run one helper over part of it and compare samples, and
 * several also look at JUCE's cleared flag, which has to drop once sound is written. The drawing
 * test reads pixels back from an image. The last test goes through the shared properties file and
 * then reads the saved copy from disk.
 */
#include "../support/quorvelle_TestSupport.h"
#include <limits>
#include <quorvelle_engine/utilities/quorvelle_AudioFadeCurve.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // Taking a write pointer drops JUCE's cleared flag, so the result counts as holding sound
    // whatever the value is.
    juce::AudioBuffer<float> filled (int channels, int samples, float value)
    {
        juce::AudioBuffer<float> b (channels, samples);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), value, samples);
        return b;
    }
}

TEST (AudioUtilities, DenormalGuardFillsAClearBufferAndAddsToOthers)
{
    juce::AudioBuffer<float> clear (3, 8);
    clear.clear();
    addDenormalGuard (clear, 2, 4);

    // JUCE treats a buffer with this flag set as silent and may skip its contents, so the guard
    // would be lost if the flag stayed up.
    EXPECT_FALSE (clear.hasBeenCleared());
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (clear.getSample (c, i), (i >= 2 && i < 6) ? 4.5e-8f : 0.0f) << c << "/" << i;

    auto b = filled (2, 4, 0.5f);
    addDenormalGuard (b, 0, 4);
    // Floats just above 0.5 are about 6e-8 apart, so this sum rounds up to the next one and the
    // check does tell an added guard from an untouched 0.5.
    EXPECT_EQ (b.getSample (1, 3), 0.5f + 4.5e-8f);
}

TEST (AudioUtilities, AllSamplesFiniteFindsEveryInfinityAndNotANumberInItsRangeOnly)
{
    // Lengths around the steps the test takes (4, 16 and 32 samples, runs of 256 and 1024), a bad value
    // at the range's first, a middle and last sample of either channel; the samples just
    // outside the range are bad too and must not count. Extreme finite values pass.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float bad[] = { nan, -nan, inf, -inf };
    const float fine[] = { std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::denorm_min(), -0.0f, 1.0e-30f };
    const int lengths[] = { 1, 3, 4, 5, 15, 16, 17, 31, 32, 33, 63, 64, 65, 255, 256, 257, 1000, 1023, 1024, 1025, 4096, 4127 };
    constexpr int start = 3;

    for (const int n : lengths)
    {
        juce::AudioBuffer<float> b (2, n + 2 * start);

        auto reset = [&]
        {
            // NaN fills the three-sample margins on either side, and the finite values rotate
            // inside, shifted by one between channels: channel 0 begins at fine[3], channel 1 at
            // fine[4].
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < b.getNumSamples(); ++i)
                    b.setSample (c, i, i < start || i >= start + n ? nan : fine[(size_t) (i + c) % std::size (fine)]);
        };

        reset();
        EXPECT_TRUE (allSamplesFinite (b, start, n)) << n;

        for (const int c : { 0, 1 })
            for (const int at : { 0, n / 2, n - 1 })
                for (const float value : bad)
                {
                    // Without a fresh buffer, the bad value of an earlier round would still be
                    // there and hide a miss in this one.
                    reset();
                    b.setSample (c, start + at, value);
                    EXPECT_FALSE (allSamplesFinite (b, start, n)) << "length " << n << ", channel " << c << ", sample " << at << ", " << value;
                }
    }
}

TEST (AudioUtilities, FadeRampGainsPerShape)
{
    const double h = juce::MathConstants<double>::halfPi;
    struct Case { int type; float startAlpha, endAlpha; std::function<double (double)> gain; };
    // The gains are the expected curves in double precision. Concave runs on a falling ramp, and
    // sCurve on one that reaches neither 0 nor 1.
    const Case cases[] = {
        { AudioFadeCurve::linear,  0.0f, 1.0f, [] (double a) { return a; } },
        { AudioFadeCurve::convex,  0.0f, 1.0f, [h] (double a) { return std::sin (a * h); } },
        { AudioFadeCurve::concave, 1.0f, 0.0f, [h] (double a) { return 1.0 - std::cos (a * h); } },
        { AudioFadeCurve::sCurve,  0.2f, 0.6f, [h] (double a) { return a * std::sin (a * h) + (1 - a) * (1 - std::cos (a * h)); } },
    };

    for (auto& c : cases)
        for (int channels : { 1, 2, 3 })
        {
            auto b = filled (channels, 6, 2.0f);
            AudioFadeCurve::applyFadeToBuffer (b, 1, 4, c.type, c.startAlpha, c.endAlpha);

            for (int ch = 0; ch < channels; ++ch)
            {
                EXPECT_EQ (b.getSample (ch, 0), 2.0f);
                EXPECT_EQ (b.getSample (ch, 5), 2.0f);

                for (int k = 0; k < 4; ++k)
                {
                    // The step divides by the length, 4, not by 3, so the end value is approached
                    // but not reached: 0.2 to 0.6 gives 0.2, 0.3, 0.4, 0.5.
                    const double alpha = c.startAlpha + k * ((double) c.endAlpha - c.startAlpha) / 4.0;
                    EXPECT_NEAR (b.getSample (ch, 1 + k), 2.0 * c.gain (alpha), 1e-6)
                        << "type " << c.type << " channels " << channels << " k " << k;
                }
            }
        }

    // The documented example: 0, 0.25, 0.5, 0.75.
    auto b = filled (1, 4, 1.0f);
    AudioFadeCurve::applyFadeToBuffer (b, 0, 4, AudioFadeCurve::linear, 0.0f, 1.0f);
    EXPECT_EQ (juce::Array<float> (b.getReadPointer (0), 4), juce::Array<float> ({ 0.0f, 0.25f, 0.5f, 0.75f }));
}

TEST (AudioUtilities, FadeLeavesClearBuffersAndUnknownTypesAlone)
{
    juce::AudioBuffer<float> clear (2, 4);
    clear.clear();
    AudioFadeCurve::applyFadeToBuffer (clear, 0, 4, AudioFadeCurve::linear, 0.0f, 1.0f);
    // Scaling silence gives silence, so the fade must not take a write pointer here, which would
    // drop the flag.
    EXPECT_TRUE (clear.hasBeenCleared());

    for (int type : { 0, 5 })
    {
        auto b = filled (2, 4, 0.7f);
        AudioFadeCurve::applyFadeToBuffer (b, 0, 4, type, 0.0f, 1.0f);
        EXPECT_FALSE (b.hasBeenCleared());
        EXPECT_EQ (b.getSample (0, 0), 0.7f);
        EXPECT_EQ (b.getSample (1, 3), 0.7f);
    }
}

TEST (AudioUtilities, AddFromWithGainRamp)
{
    auto source = filled (2, 8, 1.0f);
    // One odd sample in channel 1 gives away a wrong offset: source sample 3 lands at destination
    // 2 + (3 - 1) = 4, as 0.25 + 0.5 * 0.3 = 0.4.
    source.setSample (1, 3, 0.5f);

    // Equal gains: exactly the framework's constant-gain add.
    auto viaRamp = filled (1, 8, 0.25f), viaFramework = filled (1, 8, 0.25f);
    addFromWithGainRamp (viaRamp, source, 0, 2, 1, 1, 0.3f, 0.3f, 5);
    viaFramework.addFrom (0, 2, source, 1, 1, 5, 0.3f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (viaRamp.getSample (0, i), viaFramework.getSample (0, i));

    // A ramp from 0 towards 1 over 4 samples.
    juce::AudioBuffer<float> dest (1, 6);
    dest.clear();
    addFromWithGainRamp (dest, source, 0, 1, 0, 0, 0.0f, 1.0f, 4);
    EXPECT_FALSE (dest.hasBeenCleared());
    // Samples 0 and 5 are outside the range. The zero at sample 1 is the ramp's first gain, and
    // the last gain is 0.75 since the step is 1 / 4.
    EXPECT_EQ (juce::Array<float> (dest.getReadPointer (0), 6), juce::Array<float> ({ 0.0f, 0.0f, 0.25f, 0.5f, 0.75f, 0.0f }));

    // A clear source adds nothing, not even to the clear flag.
    juce::AudioBuffer<float> silent (1, 4), untouched (1, 4);
    silent.clear();
    untouched.clear();
    addFromWithGainRamp (untouched, silent, 0, 0, 0, 0, 0.0f, 1.0f, 4);
    EXPECT_TRUE (untouched.hasBeenCleared());
}

TEST (AudioUtilities, FadeDrawingShadesBetweenTheCurveAndFullGain)
{
    // A fade in over x 0..100, gain 0 at y 100 and full gain at y 0: at x = 50 the
    // linear curve is at y 50, the convex one near 29 and the concave one near 71.
    struct Case { int type; int shadedY, unshadedY; };
    // y grows downwards, so shadedY is above the curve and unshadedY below it. For convex, 100 *
    // (1 - sin (pi / 4)) is about 29, between 20 and 40.
    const Case cases[] = { { AudioFadeCurve::linear, 40, 60 }, { AudioFadeCurve::convex, 20, 40 },
                           { AudioFadeCurve::concave, 60, 80 }, { AudioFadeCurve::sCurve, 40, 60 } };

    for (auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 101, 101, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        AudioFadeCurve::drawFadeCurve (g, c.type, 0, 101, 0.0f, 100.0f, 0.0f, 100.0f);

        EXPECT_GT (image.getPixelAt (50, c.shadedY).getAlpha(), 50) << "type " << c.type;
        EXPECT_LT (image.getPixelAt (50, c.shadedY).getAlpha(), 110) << "type " << c.type;
        EXPECT_EQ (image.getPixelAt (50, c.unshadedY).getAlpha(), 0) << "type " << c.type;
    }

    // A fade out mirrors it: gain 0 at x 100.
    juce::Image image (juce::Image::ARGB, 101, 101, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    AudioFadeCurve::drawFadeCurve (g, AudioFadeCurve::convex, 0, 101, 100.0f, 0.0f, 0.0f, 100.0f);
    EXPECT_GT (image.getPixelAt (50, 20).getAlpha(), 50);
    EXPECT_EQ (image.getPixelAt (50, 40).getAlpha(), 0);
    // At x = 50 both directions give the same height, so these two points tell them apart: a fade
    // in would be near y 1 at x = 90 and leave y 70 bare.
    EXPECT_GT (image.getPixelAt (90, 70).getAlpha(), 50);   // the curve is near y 84 there
    EXPECT_EQ (image.getPixelAt (90, 90).getAlpha(), 0);
}

TEST (AudioUtilities, PanAndSemitoneTexts)
{
    struct PanCase { float pan; const char* text; };
    for (auto& c : { PanCase { 0.0005f, "Centre" }, PanCase { -0.0009f, "Centre" }, PanCase { 0.5f, "+0.500 Right" },
                     PanCase { -0.25f, "-0.250 Left" }, PanCase { -1.0f, "-1.000 Left" }, PanCase { 1.0f, "+1.000 Right" } })
        EXPECT_EQ (getPanString (c.pan), c.text) << c.pan;

    struct SemiCase { double semitones; const char* text; };
    // Here 3.005 counts as whole and loses its decimals, while 2.5 keeps two places. Plus and
    // minus 1 take the singular, but -0.5 the plural.
    for (auto& c : { SemiCase { 3.0, "+3 semitones" }, SemiCase { -1.0, "-1 semitone" }, SemiCase { 1.0, "+1 semitone" },
                     SemiCase { 0.0, "0 semitones" }, SemiCase { 2.5, "+2.50 semitones" }, SemiCase { 3.005, "+3 semitones" },
                     SemiCase { -0.5, "-0.50 semitones" }, SemiCase { -12.0, "-12 semitones" } })
        EXPECT_EQ (getSemitonesAsString (c.semitones), c.text) << c.semitones;
}

TEST (AudioUtilities, PanLawNames)
{
    const juce::StringArray laws { "Linear", "-2.5 dB Center", "-3.0 dB Center", "-4.5 dB Center", "-6.0 dB Center" };
    EXPECT_EQ (getPanLawDescription (false), laws);

    auto withDefault = laws;
    // The extra entry moves the laws up by one, so Linear goes from index 0 to 1.
    withDefault.insert (0, "(Use Default)");
    EXPECT_EQ (getPanLawDescription (true), withDefault);
}

class DeadMansPedal  : public quorvelle_test::EngineTest {};

TEST_F (DeadMansPedal, ClearingEmptiesThePropertyAndWritesTheFile)
{
    auto& file = GlobalFunctions::PropsFileHolder::getInstance().getPropertiesFile();
    GlobalFunctions::setProperty ("deadMansPedal", "Opening MIDI input failed. Use the settings panel to re-enable it.");
    // Saving first puts the message on disk and leaves no unsaved change, so the later checks see
    // the effect of the clearing call itself.
    ASSERT_TRUE (file.save());

    clearDeadMansPedal();

    EXPECT_EQ (GlobalFunctions::getProperty ("deadMansPedal", "x").toString(), "");
    EXPECT_FALSE (file.needsToBeSaved());

    juce::PropertiesFile::Options binary;
    binary.storageFormat = juce::PropertiesFile::storeAsBinary;
    // A second PropertiesFile loads from disk, so a value changed in memory alone can't satisfy
    // the checks.
    juce::PropertiesFile onDisk (file.getFile(), binary);
    // The key itself must survive the clearing; for a missing one, getValue would return the
    // fallback x.
    EXPECT_TRUE (onDisk.containsKey ("deadMansPedal"));
    EXPECT_EQ (onDisk.getValue ("deadMansPedal", "x"), "");
}
