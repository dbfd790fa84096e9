// The colour table, its derived colours and the colour schemes compiled into the program.

#include "../quorvelle_AppTestSupport.h"

#include <ui/ColourScheme.h>

#include <cmath>

using namespace quorvelle_app_test;

namespace
{
    /** The contrast rule computed here in double precision, independently of the code. */
    juce::Colour expectedContrast (juce::Colour c)
    {
        // The weights add up to 1, so a grey's brightness is simply its level: 0x99 gives 153/255
        // = 0.6 and takes black, 0x98 gives about 0.596 and takes white. The alpha plays no part.
        const double r = c.getRed() / 255.0, g = c.getGreen() / 255.0, b = c.getBlue() / 255.0;
        return std::sqrt (0.241 * r * r + 0.691 * g * g + 0.068 * b * b) >= 0.6 ? juce::Colours::black : juce::Colours::white;
    }

    // Starts from the full default table, so a test names just the entries it cares about and the
    // scheme still has the length that applying it needs.
    ColourScheme schemeWith (std::initializer_list<std::pair<const char*, juce::uint32>> changes)
    {
        ColourScheme s;
        getDefaultColours (s.colours);
        // The "no name" case further down cuts exactly this name out of the document, so the two
        // must agree.
        s.name = "Test";

        for (auto& [name, argb] : changes)
            s.colours.set (ColourSchemeColours::getEntryIndex (name), juce::Colour (argb));

        return s;
    }

    // Drops each line that holds the name in quotes, which relies on the document giving a colour
    // a line of its own. The quotes keep a short name such as "dark" from matching inside a longer
    // one.
    juce::String withoutColour (const juce::String& doc, const juce::String& entryName)
    {
        juce::StringArray lines;
        lines.addLines (doc);

        // Runs from the end, so that removing a line does not shift those still to be looked at.
        for (int i = lines.size(); --i >= 0;)
            if (lines[i].contains ("\"" + entryName + "\""))
                lines.remove (i);

        return lines.joinIntoString ("\n");
    }
}

class ColourSchemeTest : public AppTest
{
protected:
    // schemeColours is shared and outlives a test, so the default table goes back in before the
    // base class tears down; a later test would otherwise start with this one's colours.
    void TearDown() override
    {
        ColourScheme defaults;
        getDefaultColours (defaults.colours);
        applyColourScheme (defaults);
        AppTest::TearDown();
    }
};

TEST_F (ColourSchemeTest, TheProgramOffersTheDefaultAndTheLightScheme)
{
    EXPECT_EQ (getColourSchemeNames(), juce::StringArray ({ "Default", "Light Scheme" }));
    EXPECT_FALSE (log->contains ("*** ERROR: "));
}

TEST_F (ColourSchemeTest, TheDefaultSchemeIsTheDefaultTableWithTheKnownDarkColours)
{
    const auto schemes = getColourSchemes();
    ASSERT_FALSE (schemes.isEmpty());

    juce::Array<juce::Colour> defaults;
    getDefaultColours (defaults);
    // Comparing with the first scheme alone would not notice an entry lost from both. The count
    // does, and it agrees with the last index, 36, checked below.
    ASSERT_EQ (defaults.size(), 37);
    EXPECT_EQ (schemes[0].colours, defaults);

    const std::pair<const char*, juce::uint32> known[] =
    {
        { "background", 0xff131624 }, { "containerBackground", 0xff262c3d }, { "dark", 0xff00000a },
        { "light", 0xfffffff5 }, { "glow", 0xff21d9d9 }, { "red", 0xffff4c4c }, { "green", 0xff41d980 },
        // The fixed palette's colours are the default scheme's coloured entries.
        { "yellow", 0xffc5d962 }, { "lime", 0xff93d962 }, { "cyan", 0xff4cc3ff }, { "blue", 0xff4c88ff },
        { "purple", 0xff9d62d9 }, { "magenta", 0xffd9418d }, { "fuschia", 0xffd941a5 },
    };

    for (auto& [name, argb] : known)
        EXPECT_EQ (defaults[ColourSchemeColours::getEntryIndex (name)].getARGB(), argb) << name;

    // The table's order: background first, the media-list highlight last.
    EXPECT_STREQ (ColourSchemeColours::getEntryName (0), "background");
    EXPECT_STREQ (ColourSchemeColours::getEntryName (14), "fuschia");
    EXPECT_STREQ (ColourSchemeColours::getEntryName (36), "mediaListHighlight");
}

TEST_F (ColourSchemeTest, ApplyingASchemeFillsTheNamedEntriesInOrder)
{
    const auto schemes = getColourSchemes();
    ASSERT_EQ (schemes.size(), 2);

    applyColourScheme (schemes[1]);

    // The loop reads the entries by index and the checks after it by member name, which together
    // tie a name to its place in the table.
    for (int i = 0; i < ColourSchemeColours::numEntries; ++i)
        EXPECT_EQ (schemeColours[i], schemes[1].colours[i]) << ColourSchemeColours::getEntryName (i);

    EXPECT_EQ (schemeColours.background, schemes[1].colours[0]);
    EXPECT_EQ (schemeColours.mediaListHighlight, schemes[1].colours[36]);
    // If both schemes had the same background, the checks above could pass for it with nothing
    // applied.
    EXPECT_NE (schemeColours.background, schemes[0].colours[0]);
}

TEST_F (ColourSchemeTest, DerivedColoursFollowTheContainerBackgroundTheBackgroundAndTheTextAlpha)
{
    // textAlpha lends the text colour its alpha and nothing else. The contrast on the background
    // does not depend on it: in the second case the text drops to 0x66 while that contrast stays
    // at 0xcc.
    struct Case { juce::uint32 container, background, textAlpha, expectedText, expectedBackgroundContrast; };

    const Case cases[] =
    {
        // Dark container: white text at 0.8 × 255.996 truncated = 204.
        { 0xff262c3d, 0xff131624, 0xffffffff, 0xccffffff, 0xccffffff },
        // Text opacity 0x80: 0.8 × 128/255 × 255.996 = 102.8 → 102; its colour is ignored.
        { 0xff262c3d, 0xffe6e9ee, 0x80123456, 0x66ffffff, 0xcc000000 },
        // Light container: black text.
        { 0xffe6e9ee, 0xffc9ced6, 0xff000000, 0xcc000000, 0xcc000000 },
        // A grey at perceived brightness 0.6 exactly is bright; one step darker is not.
        { 0xff999999, 0xff989898, 0xffffffff, 0xcc000000, 0xccffffff },
        { 0xff989898, 0xff999999, 0xffffffff, 0xccffffff, 0xcc000000 },
        // Fully transparent text opacity gives invisible text.
        { 0xff262c3d, 0xff131624, 0x00ffffff, 0x00ffffff, 0xccffffff },
    };

    for (auto& c : cases)
    {
        applyColourScheme (schemeWith ({ { "containerBackground", c.container }, { "background", c.background },
                                         { "basicTextAlpha", c.textAlpha } }));

        const auto label = juce::String::toHexString ((juce::int64) c.container).toStdString();
        EXPECT_EQ (schemeColours.schemeTextColour.getARGB(), c.expectedText) << label;
        // This contrast colour is fully opaque, unlike the text: for the container 0xff262c3d it
        // is 0xffffffff where the text is 0xccffffff.
        EXPECT_EQ (schemeColours.contrastOnContainerColour.getARGB(), expectedContrast (juce::Colour (c.container)).getARGB()) << label;
        EXPECT_EQ (schemeColours.backgroundContrastColour.getARGB(), c.expectedBackgroundContrast) << label;
    }
}

TEST_F (ColourSchemeTest, TheAutomatedParameterColourIsDarkenedGreenOnABrightContainer)
{
    // The colour channels are multiples of 7 (70, 140 and 210), so the expected values come out
    // whole, and the alpha of 0x80 would show if darkening touched it.
    applyColourScheme (schemeWith ({ { "containerBackground", 0xffe6e9ee }, { "green", 0x80468cd2 } }));
    // 0x46 × 5/7 = 50, 0x8c × 5/7 = 100, 0xd2 × 5/7 = 150; the alpha stays.
    EXPECT_EQ (schemeColours.automatedParameterColour.getARGB(), 0x80326496u);

    // The same green over a dark container must come through unchanged, so it is the container's
    // brightness that decides.
    applyColourScheme (schemeWith ({ { "containerBackground", 0xff262c3d }, { "green", 0x80468cd2 } }));
    EXPECT_EQ (schemeColours.automatedParameterColour.getARGB(), 0x80468cd2u);
}

TEST_F (ColourSchemeTest, ASchemeDocumentReadsBackAsTheSameScheme)
{
    // A partly and a fully transparent colour show whether the alpha survives being written as
    // text. The zero value must also be written in a form that the reader, which refuses the short
    // "262c3d", takes back.
    auto s = schemeWith ({ { "glow", 0x12345678 }, { "mediaListHighlight", 0x00000000 } });
    s.name = "Mine";

    const auto read = ColourScheme::fromXml (s.toXml(), "Mine.qvlscheme");
    // Stops the test here on failure, since reading through an empty optional is undefined.
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->name, "Mine");
    EXPECT_EQ (read->colours, s.colours);
}

TEST_F (ColourSchemeTest, AMalformedSchemeIsLoggedAsAnErrorAndGivesNothing)
{
    auto good = schemeWith ({});
    const auto doc = good.toXml();

    struct Case { const char* what; juce::String text; };

    // A replacement that finds nothing leaves the document good, so its case fails instead of
    // passing unnoticed. The 200000 nested elements would exhaust the stack of a reader that
    // recurses without a limit.
    const Case cases[] =
    {
        { "empty",            {} },
        { "not XML",          "this is not a scheme" },
        { "cut short",        doc.substring (0, doc.length() / 2) },
        { "wrong root",       doc.replace ("COLOURSCHEME", "PALETTE") },
        { "no name",          doc.replace ("name=\"Test\"", "") },
        { "missing colour",   withoutColour (doc, "tabBarBackground") },
        { "bad value",        doc.replace (juce::Colour (0xff262c3d).toString(), "ff26zz3d") },
        { "short value",      doc.replace (juce::Colour (0xff262c3d).toString(), "262c3d") },
        { "colour twice",     doc.replace ("</COLOURSCHEME>", "<COLOUR name=\"glow\" value=\"ff000000\"/></COLOURSCHEME>") },
        { "nested too deep",  juce::String::repeatedString ("<COLOURSCHEME>", 200000) + juce::String::repeatedString ("</COLOURSCHEME>", 200000) },
    };

    for (auto& c : cases)
    {
        // A fresh log for each case keeps an earlier case's error from satisfying the checks.
        // Resetting first destroys the old logger before the new one is built; a plain assignment
        // would destroy it afterwards.
        log.reset();
        log = std::make_unique<CapturingLogger>();
        EXPECT_FALSE (ColourScheme::fromXml (c.text, "Broken.qvlscheme").has_value()) << c.what;
        EXPECT_TRUE (log->hasLineStartingWith ("*** ERROR: ")) << c.what;
        EXPECT_TRUE (log->contains ("Broken.qvlscheme")) << c.what;
    }

    // An entry this program does not know is passed over.
    log.reset();
        log = std::make_unique<CapturingLogger>();
    EXPECT_TRUE (ColourScheme::fromXml (doc.replace ("</COLOURSCHEME>", "<COLOUR name=\"sparkle\" value=\"ff000000\"/></COLOURSCHEME>"),
                                        "Newer.qvlscheme").has_value());
    EXPECT_FALSE (log->contains ("*** ERROR: "));
}

TEST_F (ColourSchemeTest, AMissingSchemeGivesTheDefaultTableAndAnError)
{
    // Its background differs from the default, so falling back to the first scheme on offer
    // instead of the default table would show.
    auto other = schemeWith ({ { "background", 0xff112233 } });
    other.name = "Other";

    juce::Array<juce::Colour> defaults;
    getDefaultColours (defaults);

    const auto chosen = chooseColourScheme ({ other }, "Light Scheme");
    EXPECT_EQ (chosen.colours, defaults);
    // The fallback carries no name, neither the one asked for nor "Default".
    EXPECT_TRUE (chosen.name.isEmpty());
    EXPECT_TRUE (log->hasLineStartingWith ("*** ERROR: "));
    EXPECT_TRUE (log->contains ("Light Scheme"));

    log.reset();
        log = std::make_unique<CapturingLogger>();
    EXPECT_EQ (chooseColourScheme ({ other }, "Other").colours, other.colours);
    EXPECT_FALSE (log->contains ("*** ERROR: "));
}

TEST_F (ColourSchemeTest, ASchemeOfTheWrongLengthAppliesTheDefaultTable)
{
    ColourScheme shortScheme;
    shortScheme.name = "Short";
    shortScheme.colours = { juce::Colour (0xff010203), juce::Colour (0xff040506) };

    // Puts a background in place that is not the default. Without this step the check for
    // 0xff131624 could pass even if applying the short scheme did nothing.
    applyColourScheme (schemeWith ({ { "background", 0xff112233 } }));
    applyColourScheme (shortScheme);

    EXPECT_EQ (schemeColours.background.getARGB(), 0xff131624u);
    // The derived colours must follow the fallback as well: the default container is dark, hence
    // white text at 0xcc.
    EXPECT_EQ (schemeColours.schemeTextColour.getARGB(), 0xccffffffu);
    EXPECT_TRUE (log->hasLineStartingWith ("*** ERROR: "));
}
