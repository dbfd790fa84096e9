#pragma once

// The process-wide colour table, the colours derived from it, and the colour schemes
// that fill it.

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** The colours of the scheme applied last, by name, and the colours derived from them.

    There is one instance, schemeColours, that lives for the whole program: references
    and pointers to its members stay valid, and painting code reads them every time it
    paints, so a scheme change shows at the next repaint.
*/
struct ColourSchemeColours
{
    // The scheme's own entries, in the order of a scheme's colour list.
    juce::Colour background, containerBackground, dark, light, glow, warning,
                 red, yellow, lime, green, cyan, blue, purple, magenta, fuschia,
                 midiLearnControls,
                 basicTextAlpha,   // only its alpha counts
                 tempoAndMarkerTrackBackground, defaultTrackColour, trackItemHolder,
                 audioClipBackground, midiClipBackground, midiEditorToolbarBackground,
                 muteButton, muteButtonTextActive, soloButton, soloButtonTextActive,
                 freezeFilterBackground, rackFilterBackground,
                 rackEditorAudioConnector, rackEditorMidiConnector,
                 tabBarBackground,
                 automationButtonBackground, automationPointBackground, automationPointOutline,
                 mediaListHeading, mediaListHighlight;

    static constexpr int numEntries = 37;

    // Derived whenever a scheme is applied.

    /** The ordinary text and symbol colour: the contrast of containerBackground with
        0.8 times the alpha of basicTextAlpha.
    */
    juce::Colour schemeTextColour;

    /** The contrast of containerBackground, opaque. */
    juce::Colour contrastOnContainerColour;

    /** The contrast of background at alpha 0xcc. */
    juce::Colour backgroundContrastColour;

    /** green, darkened to 5/7 of its red, green and blue when containerBackground is
        bright (perceived brightness above 0.6), so that it reads on a light scheme.
    */
    juce::Colour automatedParameterColour;

    /** The colours of the plug-in tiles, by kind (each the scheme's light colour), and
        the fill behind a tile that is not in a track header: background overlaid with
        white blended 148/256 of the way to defaultTrackColour, at alpha 0x3e.
    */
    juce::Colour defaultFilterColour, instrumentFilterColour, effectFilterColour, volumeFilterColour,
                 levelMeterFilterColour, textFilterColour, routingFilterColour, blockBackgroundColour;

    /** What every creator of a level meter sets as the meter's background:
        containerBackground overlaid with dark at 0x7a.
    */
    juce::Colour meterBackgroundColour;

    /** The bar colour of the level-meter plug-in's meter: green at 0xcc, which in the
        default scheme is the green every other meter's bars have.
    */
    juce::Colour levelMeterColour;

    /** The transport's button colours: light, green, red and glow with the alpha byte
        0x14 or 0xcc, and the text colour at 0.6 of its opacity.
    */
    juce::Colour lightAt14, lightAtCC, greenAtCC, redAtCC, glowAtCC, dimmedTextColour;

    /** The entry at a position of a scheme's colour list (0 .. numEntries - 1). */
    juce::Colour& operator[] (int index);
    const juce::Colour& operator[] (int index) const;

    /** The name of the entry at a position, as a scheme file writes it. */
    static const char* getEntryName (int index);

    /** The position of a named entry, or -1. */
    static int getEntryIndex (juce::StringRef name);
};

/** The one colour table of the program. */
extern ColourSchemeColours schemeColours;

//==============================================================================
/** A named list of colours, one for each entry of the colour table, in its order. */
struct ColourScheme
{
    juce::Array<juce::Colour> colours;
    juce::String name;

    /** Reads a scheme document: a COLOURSCHEME element with a "name" and one COLOUR
        child ("name", "value" as eight hexadecimal digits AARRGGBB) for every entry of
        the table. A document that is not such a scheme is logged with "*** ERROR: ",
        naming the source, and gives nothing.
    */
    static std::optional<ColourScheme> fromXml (const juce::String& documentText, const juce::String& sourceName);

    /** The document that fromXml reads back as this scheme. */
    juce::String toXml() const;
};

/** Every available colour scheme, read from the schemes compiled into the program;
    schemes that cannot be read are logged and left out.
*/
juce::Array<ColourScheme> getColourSchemes();

/** The names of getColourSchemes, in its order. */
juce::StringArray getColourSchemeNames();

/** Fills the list with the default colour table (the "Default" scheme's colours). */
void getDefaultColours (juce::Array<juce::Colour>& colours);

/** The first scheme of the given name (exact comparison); when there is none, the
    default colour table with an empty name, and a "*** ERROR: " line in the log.
*/
ColourScheme chooseColourScheme (const juce::Array<ColourScheme>& schemes, const juce::String& name);

/** Copies the scheme's colours into schemeColours and derives the dependent colours.
    Touches no look-and-feel. A list of the wrong length is logged and the default
    colour table is applied instead.
*/
void applyColourScheme (const ColourScheme&);

/** For every top-level window, last first: the window named (translated) "Colour-scheme
    Editor" is repainted, every other one gets a look-and-feel change.
*/
void refreshWindowsForColourScheme();

//==============================================================================
/** Black when the colour's perceived brightness is at least 0.6, else white. */
juce::Colour getContrastingColour (juce::Colour);

/** Black or white, whichever stands out more from the opaque colour by the ratio of
    their relative luminances (each plus 0.05): the ink for small text on a plate of
    that colour.
*/
juce::Colour getReadableInkOn (juce::Colour);

/** The text of a selected list row filled with mediaListHighlight (a colour seen through)
    over containerBackground: the contrast of what that fill shows, at alpha 0xcc, so
    that it reads in every scheme.
*/
juce::Colour getSelectedListRowTextColour();
