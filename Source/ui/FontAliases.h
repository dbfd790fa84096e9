#pragma once

// The one table of font families that the look-and-feel asks for by their macOS names,
// and the families installed on Linux that stand for them.

#include <juce_graphics/juce_graphics.h>

#include <span>

struct FontAlias
{
    const char* requestedFamily;   // as the interface asks for it, e.g. "Verdana"
    const char* installedFamily;   // the family that takes its place
    const char* fontFile;          // where that family's regular face is installed
};

/** The whole alias table. */
std::span<const FontAlias> getFontAliases();

/** The installed family that stands for a requested one: the alias when the table has
    one, else the requested name itself.
*/
juce::String getInstalledFontFamily (const juce::String& requestedFamily);

/** A typeface for a requested family in its regular style, through the alias table.
    Families that the framework's font list does not show (font collections such as
    the CJK faces) are loaded from the alias's font file. Null when neither exists.
*/
juce::Typeface::Ptr createTypefaceForFamily (const juce::String& requestedFamily);

/** True when createTypefaceForFamily would find the family. */
bool isFontFamilyAvailable (const juce::String& requestedFamily);
