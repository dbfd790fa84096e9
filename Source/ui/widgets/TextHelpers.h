// Small text and glyph helpers shared by many screens: gain texts, note names, glyph
// outlines and dotted version numbers.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The one text of a level in decibels: "+" for 0 dB and above, the level with exactly
    the given number of decimal places and " dB"; "-INF dB" at or below the silence
    threshold.
*/
juce::String getGainDbText (float levelDb, int numDecimalPlaces, float silenceThresholdDb);

/** The double-precision twin of getGainDbText; gives the same texts. */
juce::String getGainText (double levelDb, int numDecimalPlaces, double silenceThresholdDb);

/** The pitch-class name of a MIDI note (0..127) without an octave, with the flat name
    after " / " where it differs ("C# / Db", "E"); empty outside 0..127.
*/
juce::String getMidiNoteText (int noteNumber);

/** The outline of one character of the typeface; an empty path for a null typeface. */
juce::Path createGlyphPath (juce::Typeface::Ptr typeface, juce::juce_wchar character);

/** A dotted version text ("1.8.2 build 117") as one number, the first four parts from
    the highest byte down; parts above 255 spill into the next field.
*/
juce::uint32 parseVersionNumber (const juce::String& versionText);
