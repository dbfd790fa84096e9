// The shared text helpers of the control-surface drivers.
#include <gtest/gtest.h>

#include <quorvelle_engine/control_surfaces/quorvelle_ControlSurface.h>

#include <cstring>

using namespace quorvelle_engine;

TEST (ControlSurfaceText, ShortenNameTable)
{
    struct Case { const char* text; int maxLength; const char* expected; };

    const Case cases[] = {
        { "Volume",          7, "Volume" },     // shorter than the limit: unchanged
        { "Track 12",        7, "Trk 12" },     // the abbreviation alone is enough
        { "Feedback Amount", 7, "Fdbck A" },    // vowels inside words go, then the cut
        { "Panning",         7, "Pnnng" },      // exactly the limit still gets shortened
        { "audio input",     7, "aud inp" },    // vowels that begin a word stay
        { "track",           4, "trck" },       // the abbreviation is case-sensitive
        { "Track Track",     5, "Trk T" },      // every occurrence is replaced
        { "",                7, "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (shortenName (c.text, c.maxLength), juce::String (c.expected))
            << c.text << " / " << c.maxLength;
}

TEST (ControlSurfaceText, ShortenNameCountsCharactersNotBytes)
{
    // Six characters, more bytes than that in UTF-8: under a limit of 7 nothing changes.
    const auto text = juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9 ab"));
    ASSERT_EQ (text.length(), 6);
    EXPECT_EQ (shortenName (text, 7), text);
}

TEST (ControlSurfaceText, FormatTextTruncatesAndTerminates)
{
    char buffer[6];
    std::memset (buffer, 'x', sizeof (buffer));

    const int written = ControlSurface::formatText (buffer, sizeof (buffer), "%s %d", "Level", 42);

    EXPECT_EQ (written, 8);                // what the whole text would have needed
    EXPECT_STREQ (buffer, "Level");        // five characters and the terminator

    char wide[16];
    EXPECT_EQ (ControlSurface::formatText (wide, sizeof (wide), "%02d:%02d", 3, 7), 5);
    EXPECT_STREQ (wide, "03:07");
}
