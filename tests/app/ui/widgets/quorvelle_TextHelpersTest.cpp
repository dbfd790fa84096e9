// Gain texts, note names, version numbers and glyph outlines.

#include "../../quorvelle_AppTestSupport.h"

#include <ui/widgets/TextHelpers.h>

TEST (TextHelpersTest, GainTextsHaveASignTheDecimalsAskedForAndASilenceFloor)
{
    // silence is the floor in dB. A level equal to it already reads "-INF": -100.0 with a floor of
    // -100 does, while -99.9 is still written out.
    struct Case { double dB; int decimals; double silence; const char* expected; };

    const Case cases[] =
    {
        { 0.0,    1, -96.0,  "+0.0 dB" },
        { -96.0,  1, -96.0,  "-INF dB" },
        { -3.25,  2, -100.0, "-3.25 dB" },
        { -99.9,  1, -100.0, "-99.9 dB" },
        { -100.0, 1, -100.0, "-INF dB" },
        { 5.5,    2, -100.0, "+5.50 dB" },
        { -7.864, 2, -100.0, "-7.86 dB" },
        { -12.5,  1, -96.0,  "-12.5 dB" },
    };

    for (const auto& c : cases)
    {
        // The double and float versions must agree on each text, rounding included: -7.864 with
        // two decimals gives "-7.86 dB" from both.
        EXPECT_EQ (getGainText (c.dB, c.decimals, c.silence), c.expected) << c.dB;
        EXPECT_EQ (getGainDbText ((float) c.dB, c.decimals, (float) c.silence), c.expected) << c.dB;
    }
}

TEST (TextHelpersTest, NoteNamesArePitchClassesWithTheFlatNameWhereItDiffers)
{
    // The name follows the remainder after division by 12, with no octave: 70 = 5 × 12 + 10 gives
    // "A# / Bb", and 127 = 10 × 12 + 7 gives "G". Outside 0 to 127 the text is empty.
    struct Case { int note; const char* expected; };

    const Case cases[] =
    {
        { 60, "C" }, { 61, "C# / Db" }, { 64, "E" }, { 70, "A# / Bb" }, { 0, "C" }, { 127, "G" },
        { 128, "" }, { -1, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getMidiNoteText (c.note), c.expected) << c.note;
}

TEST (TextHelpersTest, VersionTextsPackTheirFirstFourNumbersFromTheHighestByteDown)
{
    // Each run of digits is one number, whatever separates them: 1, 8, 2, 117 become the bytes 01
    // 08 02 75. A fifth number is ignored. Numbers aren't limited to a byte, so in "1.300" the 300
    // carries into the top byte and gives 0x022C0000.
    struct Case { const char* text; juce::uint32 expected; };

    const Case cases[] =
    {
        { "1.8.2 build 117", 0x01080275u },
        { "2",               2u * 16777216u },
        { "3, 4, 5, 6, 7",   0x03040506u },
        { "1.300",           1u * 16777216u + 300u * 65536u },   // spills into the top byte's field
        { "Build 9.1",       0x09010000u },
        { "",                0u },
        { "4a.2",            0x04020000u },                       // leading digits only
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseVersionNumber (c.text), c.expected) << c.text;
}

TEST (TextHelpersTest, AGlyphPathIsTheCharactersOutlineAndEmptyWithoutATypeface)
{
    // Without a typeface the result is an empty path, not a failure.
    EXPECT_TRUE (createGlyphPath (nullptr, 'A').isEmpty());

    auto typeface = juce::Font (20.0f).getTypefacePtr();
    const auto a = createGlyphPath (typeface, 'A');
    const auto space = createGlyphPath (typeface, ' ');

    EXPECT_FALSE (a.isEmpty());
    // A space has a glyph but no outline, so an empty path doesn't by itself mean that the
    // typeface was missing.
    EXPECT_TRUE (space.isEmpty());
    EXPECT_TRUE (a.isUsingNonZeroWinding());
}
