#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/utilities/quorvelle_NumberText.h>

#include <cstring>

using namespace quorvelle_engine;

namespace
{
    /** The same double, bit for bit (so that 0 and -0 differ, and NaN equals NaN). */
    bool sameBits (double a, double b)
    {
        return std::memcmp (&a, &b, sizeof (double)) == 0;
    }

    /** What the general conversion makes of a text held by a var. */
    double generalConversion (const juce::String& text)
    {
        return (double) juce::var (text);
    }
}

TEST (NumberText, PlainDecimalsAreReadAndAnythingElseIsLeftToTheGeneralConversion)
{
    struct Case { const char* text; bool plain; double value; };
    const Case cases[] =
    {
        { "0", true, 0.0 },             { "12", true, 12.0 },
        { "1.5", true, 1.5 },           { "-0.75", true, -0.75 },        { "0.1", true, 0.1 },
        { "007.250", true, 7.25 },      { "999999999999999", true, 999999999999999.0 },
        { "0.00000000000001", true, 1.0e-14 },   { "172800", true, 172800.0 },
        { "", false, 0 },    { "-", false, 0 },    { ".5", false, 0 },   { "5.", false, 0 },
        { "-.5", false, 0 },  { "1.2.3", false, 0 }, { "+1", false, 0 },  { " 1", false, 0 },
        { "1 ", false, 0 },  { "1e3", false, 0 },  { "1,5", false, 0 },  { "nan", false, 0 },
        { "inf", false, 0 }, { "--1", false, 0 },  { "1234567890123456", false, 0 },
        { "0.1234567890123456", false, 0 },
        { "-0", false, 0 },   { "-0.000", false, 0 },   // the general conversion makes them +0
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        double result = 12345.0;
        EXPECT_EQ (readPlainDecimal (juce::CharPointer_UTF8 (c.text), result), c.plain);

        if (c.plain)
        {
            EXPECT_TRUE (sameBits (result, c.value)) << result;
        }
        else
        {
            EXPECT_EQ (result, 12345.0);
        }

        // Whichever way it is read, the value is the general conversion's.
        EXPECT_TRUE (sameBits (toDouble (juce::var (juce::String (c.text))), generalConversion (c.text)));
    }

    // Values that are not text are converted as they are.
    EXPECT_TRUE (sameBits (toDouble (juce::var (3)), 3.0));
    EXPECT_TRUE (sameBits (toDouble (juce::var (-2.5)), -2.5));
    EXPECT_TRUE (sameBits (toDouble (juce::var (true)), 1.0));
    EXPECT_TRUE (sameBits (toDouble (juce::var()), 0.0));
}

TEST (NumberText, RandomDecimalTextsGiveTheGeneralConversionsValueBitForBit)
{
    // Texts of digits, points and signs of every length up to twenty, most of them plain
    // decimals near the fifteen-digit limit, where rounding is hardest.
    juce::Random random (20261230);
    int numPlain = 0;

    for (int i = 0; i < 50000; ++i)
    {
        juce::String text;

        if (random.nextInt (4) == 0)
            text << "-";

        const int length = 1 + random.nextInt (20);
        const int point = random.nextInt (length + 2) - 1;

        for (int d = 0; d < length; ++d)
        {
            if (d == point)
                text << ".";

            text << juce::String::charToString ((juce::juce_wchar) ('0' + random.nextInt (10)));
        }

        double plain = 0.0;
        numPlain += readPlainDecimal (text.getCharPointer(), plain) ? 1 : 0;

        ASSERT_TRUE (sameBits (toDouble (juce::var (text)), generalConversion (text))) << text;
    }

    // Both ways were taken many times.
    EXPECT_GT (numPlain, 10000);
    EXPECT_LT (numPlain, 45000);
}
