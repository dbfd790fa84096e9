// Gain texts, note names, glyph outlines and version numbers.
#include "TextHelpers.h"

juce::String getGainDbText (float levelDb, int numDecimalPlaces, float silenceThresholdDb)
{
    return getGainText ((double) levelDb, numDecimalPlaces, (double) silenceThresholdDb);
}

juce::String getGainText (double levelDb, int numDecimalPlaces, double silenceThresholdDb)
{
    // A level exactly at the threshold already counts as silence, and so does NaN, as the
    // comparison fails. Zero gets a plus sign: "+0.0 dB" with one decimal place.
    if (levelDb > silenceThresholdDb)
        return (levelDb >= 0.0 ? "+" : "") + juce::String (levelDb, numDecimalPlaces) + " dB";

    return "-INF dB";
}

juce::String getMidiNoteText (int noteNumber)
{
    if (noteNumber < 0 || noteNumber > 127)
        return {};

    // Natural notes have the same name both ways and show it once: 60 gives "C", 61 gives "C# /
    // Db".
    const auto sharp = juce::MidiMessage::getMidiNoteName (noteNumber, true, false, 0);
    const auto flat  = juce::MidiMessage::getMidiNoteName (noteNumber, false, false, 0);

    return sharp == flat ? sharp : sharp + " / " + flat;
}

juce::Path createGlyphPath (juce::Typeface::Ptr typeface, juce::juce_wchar character)
{
    juce::Path path;
    path.setUsingNonZeroWinding (true);

    if (typeface != nullptr)
    {
        const juce::juce_wchar text[] = { character, 0 };
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions (juce::String (juce::CharPointer_UTF32 (text)), glyphs, offsets);
        // If the typeface returns no glyphs, glyph 0 is outlined; a null typeface leaves the path
        // empty.
        typeface->getOutlineForGlyph (glyphs.isEmpty() ? 0 : glyphs.getFirst(), path);
    }

    return path;
}

juce::uint32 parseVersionNumber (const juce::String& versionText)
{
    juce::StringArray parts;
    parts.addTokens (versionText, ",. ", {});
    parts.trim();
    parts.removeEmptyStrings();

    // Runs backwards so that a removal doesn't shift parts still to be checked.
    for (int i = parts.size(); --i >= 0;)
        if (parts[i].equalsIgnoreCase ("build"))
            parts.remove (i);

    juce::uint32 result = 0;

    // Packs four parts of 0 to 255, one byte each, first part highest, so versions compare as
    // numbers. "1.2 build 5" becomes 0x01020500: the missing fourth part reads as 0, and a fifth
    // would be ignored.
    for (int i = 0; i < 4; ++i)
        result = result * 256u + (juce::uint32) parts[i].getIntValue();

    return result;
}
