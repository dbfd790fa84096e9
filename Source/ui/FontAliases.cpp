// The one table of font families that the look-and-feel asks for by their macOS names.

#include "FontAliases.h"

namespace
{
    // The packages that install these are in scripts/setup.sh.
    const FontAlias aliases[] =
    {
        { "Verdana",          "DejaVu Sans",      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" },
        { "Arial Unicode MS", "Noto Sans CJK JP", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc" },
        { "Arial",            "Liberation Sans",  "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf" },
    };

    // A null result means the table has no row for the name; each caller tests for it before
    // reading the alias.
    const FontAlias* findAlias (const juce::String& family)
    {
        // The match is exact and case-sensitive: "Verdana" finds the DejaVu Sans row, "verdana"
        // finds nothing.
        for (auto& a : aliases)
            if (family == a.requestedFamily)
                return &a;

        return nullptr;
    }
}

std::span<const FontAlias> getFontAliases()
{
    // The span views the static table, so it stays valid while the program runs and the caller
    // owns nothing.
    return { aliases, std::size (aliases) };
}

juce::String getInstalledFontFamily (const juce::String& requestedFamily)
{
    if (auto* a = findAlias (requestedFamily))
        return a->installedFamily;

    return requestedFamily;
}

bool isFontFamilyAvailable (const juce::String& requestedFamily)
{
    const auto family = getInstalledFontFamily (requestedFamily);

    if (family.isEmpty())
        return false;

    // The list is searched for the substitute: "Verdana" counts as available when "DejaVu Sans" is
    // listed.
    if (juce::Font::findAllTypefaceNames().contains (family))
        return true;

    // An unlisted family still counts when its alias's file is on disk, the fallback
    // createTypefaceForFamily also takes. Without an alias there is no file to try.
    auto* a = findAlias (requestedFamily);
    return a != nullptr && juce::File (a->fontFile).existsAsFile();
}

juce::Typeface::Ptr createTypefaceForFamily (const juce::String& requestedFamily)
{
    const auto family = getInstalledFontFamily (requestedFamily);

    if (family.isEmpty())
        return {};

    if (juce::Font::findAllTypefaceNames().contains (family))
        return juce::Typeface::createSystemTypefaceFor (juce::Font (family, 15.0f, juce::Font::plain));

    // The framework lists only single-face font files; collections are read directly,
    // taking their first face.
    if (auto* a = findAlias (requestedFamily))
    {
        juce::MemoryBlock data;

        if (juce::File (a->fontFile).loadFileAsData (data) && data.getSize() > 0)
            return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    }

    // Reached when the family is unlisted and has no alias, or when the alias's file is empty or
    // cannot be read.
    return {};
}
