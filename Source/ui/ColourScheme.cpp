// The process-wide colour table, the colours derived from it, and the colour schemes
// that fill it.

#include "ColourScheme.h"

#include <BinaryData.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>
#include <cmath>

// applyColourScheme changes this table in place and notifies nobody, so
// refreshWindowsForColourScheme has to follow before open windows show the new colours.
ColourSchemeColours schemeColours;

namespace
{
    using Entry = juce::Colour ColourSchemeColours::*;

    // One row of the table that ties an entry's index to its name in scheme files, its member and
    // its default. A row left out would still compile, but would leave a null name and a null
    // member at the end of the table.
    struct EntryInfo
    {
        const char* name;
        // A pointer to member, so the table serves any ColourSchemeColours object and not just the
        // global one.
        Entry member;
        juce::uint32 defaultArgb;
    };

    // The table's order is the order of every scheme's colour list.
    const EntryInfo entries[ColourSchemeColours::numEntries] =
    {
        { "background",                    &ColourSchemeColours::background,                    0xff131624 },
        { "containerBackground",           &ColourSchemeColours::containerBackground,           0xff262c3d },
        { "dark",                          &ColourSchemeColours::dark,                          0xff00000a },
        { "light",                         &ColourSchemeColours::light,                         0xfffffff5 },
        { "glow",                          &ColourSchemeColours::glow,                          0xff21d9d9 },
        { "warning",                       &ColourSchemeColours::warning,                       0xffffb347 },
        { "red",                           &ColourSchemeColours::red,                           0xffff4c4c },
        { "yellow",                        &ColourSchemeColours::yellow,                        0xffc5d962 },
        { "lime",                          &ColourSchemeColours::lime,                          0xff93d962 },
        { "green",                         &ColourSchemeColours::green,                         0xff41d980 },
        { "cyan",                          &ColourSchemeColours::cyan,                          0xff4cc3ff },
        { "blue",                          &ColourSchemeColours::blue,                          0xff4c88ff },
        { "purple",                        &ColourSchemeColours::purple,                        0xff9d62d9 },
        { "magenta",                       &ColourSchemeColours::magenta,                       0xffd9418d },
        { "fuschia",                       &ColourSchemeColours::fuschia,                       0xffd941a5 },
        { "midiLearnControls",             &ColourSchemeColours::midiLearnControls,             0xffff8c1a },
        { "basicTextAlpha",                &ColourSchemeColours::basicTextAlpha,                0xffffffff },
        { "tempoAndMarkerTrackBackground", &ColourSchemeColours::tempoAndMarkerTrackBackground, 0xff1c2131 },
        { "defaultTrackColour",            &ColourSchemeColours::defaultTrackColour,            0xff5a6478 },
        { "trackItemHolder",               &ColourSchemeColours::trackItemHolder,               0xff1a1e2c },
        { "audioClipBackground",           &ColourSchemeColours::audioClipBackground,           0xff2e3547 },
        { "midiClipBackground",            &ColourSchemeColours::midiClipBackground,            0xff2e3547 },
        { "midiEditorToolbarBackground",   &ColourSchemeColours::midiEditorToolbarBackground,   0xff1f2433 },
        { "muteButton",                    &ColourSchemeColours::muteButton,                    0xffffc44c },
        { "muteButtonTextActive",          &ColourSchemeColours::muteButtonTextActive,          0xff000000 },
        { "soloButton",                    &ColourSchemeColours::soloButton,                    0xff41d980 },
        { "soloButtonTextActive",          &ColourSchemeColours::soloButtonTextActive,          0xff000000 },
        { "freezeFilterBackground",        &ColourSchemeColours::freezeFilterBackground,        0xff4c88ff },
        { "rackFilterBackground",          &ColourSchemeColours::rackFilterBackground,          0xff9d62d9 },
        { "rackEditorAudioConnector",      &ColourSchemeColours::rackEditorAudioConnector,      0xff4cc3ff },
        { "rackEditorMidiConnector",       &ColourSchemeColours::rackEditorMidiConnector,       0xffffc44c },
        { "tabBarBackground",              &ColourSchemeColours::tabBarBackground,              0xff0c0e17 },
        { "automationButtonBackground",    &ColourSchemeColours::automationButtonBackground,    0xff41d980 },
        { "automationPointBackground",     &ColourSchemeColours::automationPointBackground,     0xff262c3d },
        { "automationPointOutline",        &ColourSchemeColours::automationPointOutline,        0xff41d980 },
        { "mediaListHeading",              &ColourSchemeColours::mediaListHeading,              0xff1c2131 },
        { "mediaListHighlight",            &ColourSchemeColours::mediaListHighlight,            0x4021d9d9 },
    };

    // The schemes compiled into the program, in the order they are offered.
    struct EmbeddedScheme { const char* data; int size; const char* resourceName; };

    // A scheme has to be listed here to be offered. The resource name serves only to identify it
    // in error messages.
    std::vector<EmbeddedScheme> getEmbeddedSchemes()
    {
        return { { BinaryData::Default_qvlscheme,     BinaryData::Default_qvlschemeSize,     "Default.qvlscheme" },
                 { BinaryData::LightScheme_qvlscheme, BinaryData::LightScheme_qvlschemeSize, "LightScheme.qvlscheme" } };
    }

    /** A fraction of full opacity as an alpha byte, truncated as the scheme editor does. */
    juce::uint8 alphaFromFraction (float fraction)
    {
        // The factor makes 1.0 give 255 without rounding up: 0.8 gives 204.8, cut to 204 (0xcc),
        // and 0.5 gives 127. Fractions outside 0 to 1 are clamped.
        return (juce::uint8) juce::jlimit (0, 255, (int) (fraction * 255.996f));
    }

    void logError (const juce::String& text)
    {
        juce::Logger::writeToLog ("*** ERROR: " + text);
    }
}

//==============================================================================
juce::Colour& ColourSchemeColours::operator[] (int index)
{
    jassert (juce::isPositiveAndBelow (index, numEntries));
    // Where assertions are compiled out, a bad index is clamped to the nearest entry: -1 gives the
    // background colour.
    return this->*(entries[juce::jlimit (0, numEntries - 1, index)].member);
}

const juce::Colour& ColourSchemeColours::operator[] (int index) const
{
    jassert (juce::isPositiveAndBelow (index, numEntries));
    return this->*(entries[juce::jlimit (0, numEntries - 1, index)].member);
}

const char* ColourSchemeColours::getEntryName (int index)
{
    // An index outside the table gives empty text, not null, so the result can go straight into a
    // string.
    return juce::isPositiveAndBelow (index, numEntries) ? entries[index].name : "";
}

// The match is exact, including case. The -1 for an unknown name is what lets fromXml pass over
// entries it does not know.
int ColourSchemeColours::getEntryIndex (juce::StringRef name)
{
    for (int i = 0; i < numEntries; ++i)
        if (juce::String (name) == entries[i].name)
            return i;

    return -1;
}

// Goes by perceived brightness and ignores alpha. The default container background (0xff262c3d,
// about 0.17) gets white; the default glow (0xff21d9d9, about 0.74) gets black.
juce::Colour getContrastingColour (juce::Colour c)
{
    return c.getPerceivedBrightness() >= 0.6f ? juce::Colours::black : juce::Colours::white;
}

// Picks the ink with the higher contrast ratio, which can differ from getContrastingColour. Mid
// grey 0x808080 has a luminance of about 0.216, so white reaches 1.05 / 0.266 = 3.9 and black
// 0.266 / 0.05 = 5.3: black wins, while its brightness of 0.5 would give white there. The switch
// lies at a luminance of about 0.18.
juce::Colour getReadableInkOn (juce::Colour c)
{
    // Undoes the sRGB gamma curve, because the luminance weights below hold for linear light only.
    const auto linear = [] (float v) { return v <= 0.03928f ? v / 12.92f : std::pow ((v + 0.055f) / 1.055f, 2.4f); };
    const float luminance = 0.2126f * linear (c.getFloatRed()) + 0.7152f * linear (c.getFloatGreen())
                              + 0.0722f * linear (c.getFloatBlue());

    // Against white (luminance 1) and black (0).
    return (1.05f / (luminance + 0.05f)) >= ((luminance + 0.05f) / 0.05f) ? juce::Colours::white : juce::Colours::black;
}

juce::Colour getSelectedListRowTextColour()
{
    // The default highlight is translucent (alpha 0x40), so the contrast is judged on the blend
    // that the text really sits on, not on the highlight alone.
    return getContrastingColour (schemeColours.containerBackground.overlaidWith (schemeColours.mediaListHighlight))
             .withAlpha ((juce::uint8) 0xcc);
}

//==============================================================================
std::optional<ColourScheme> ColourScheme::fromXml (const juce::String& documentText, const juce::String& sourceName)
{
    // Each rejection below goes through here, so it is logged with the source's name and no
    // half-filled scheme gets out.
    auto fail = [&] (const juce::String& reason) -> std::optional<ColourScheme>
    {
        logError ("The colour scheme " + sourceName + " cannot be used: " + reason);
        return std::nullopt;
    };

    auto parsed = quorvelle_engine::SafeXmlParser::parseText (documentText);
    auto xml = std::move (parsed.xml);

    // Only the xml member was moved out of the result, so its error text can still be read.
    if (xml == nullptr)
        return fail (parsed.error.isNotEmpty() ? parsed.error : juce::String ("it is empty"));

    if (! xml->hasTagName ("COLOURSCHEME"))
        return fail ("its root element is " + xml->getTagName() + ", not COLOURSCHEME");

    ColourScheme scheme;
    scheme.name = xml->getStringAttribute ("name");

    if (scheme.name.isEmpty())
        return fail ("it has no name");

    // Marks the entries already given, to tell a repeated or missing colour from one that happens
    // to equal the initial value.
    juce::Array<bool> seen;
    seen.insertMultiple (0, false, ColourSchemeColours::numEntries);
    // Sized in advance so that set replaces the entry at its index. The COLOUR elements may then
    // come in any order, while the list keeps the table's order.
    scheme.colours.insertMultiple (0, {}, ColourSchemeColours::numEntries);

    for (auto* e : xml->getChildWithTagNameIterator ("COLOUR"))
    {
        const auto entryName = e->getStringAttribute ("name");
        const auto index = ColourSchemeColours::getEntryIndex (entryName);

        if (index < 0)
            continue;   // an entry this program does not know; a later version may

        const auto value = e->getStringAttribute ("value").trim();

        // Checked strictly because getHexValue64 skips characters that are not hexadecimal digits
        // instead of failing. The alpha byte is required: "21d9d9" is refused, "ff21d9d9" is
        // accepted.
        if (value.length() != 8 || ! value.containsOnly ("0123456789abcdefABCDEF"))
            return fail ("the colour " + entryName + " has the value \"" + value + "\", not eight hexadecimal digits");

        if (seen[index])
            return fail ("the colour " + entryName + " is given twice");

        seen.set (index, true);
        // Read as 64 bits because a value with high alpha, such as ff131624, does not fit a signed
        // 32-bit integer.
        scheme.colours.set (index, juce::Colour ((juce::uint32) value.getHexValue64()));
    }

    // Every entry has to be present; the first one missing, in table order, is the one reported.
    for (int i = 0; i < ColourSchemeColours::numEntries; ++i)
        if (! seen[i])
            return fail ("the colour " + juce::String (ColourSchemeColours::getEntryName (i)) + " is missing");

    return scheme;
}

juce::String ColourScheme::toXml() const
{
    juce::XmlElement xml ("COLOURSCHEME");
    xml.setAttribute ("name", name);

    // Colours beyond the table are dropped. A list that is too short gives a document that fromXml
    // refuses for its missing entries.
    for (int i = 0; i < juce::jmin (colours.size(), ColourSchemeColours::numEntries); ++i)
    {
        auto* e = xml.createNewChildElement ("COLOUR");
        e->setAttribute ("name", ColourSchemeColours::getEntryName (i));
        // Padding keeps the leading zeros that fromXml insists on: 0x0021d9d9 converts to "21d9d9"
        // and is written as "0021d9d9".
        e->setAttribute ("value", juce::String::toHexString ((juce::int64) colours[i].getARGB()).paddedLeft ('0', 8));
    }

    return xml.toString();
}

//==============================================================================
juce::Array<ColourScheme> getColourSchemes()
{
    juce::Array<ColourScheme> schemes;

    // Parses the embedded documents anew on each call. One that fails is logged by fromXml and
    // left out, so the result can be shorter than the embedded list, or empty.
    for (auto& embedded : getEmbeddedSchemes())
        if (auto scheme = ColourScheme::fromXml (juce::String::fromUTF8 (embedded.data, embedded.size), embedded.resourceName))
            schemes.add (std::move (*scheme));

    return schemes;
}

// The names come in the order of getColourSchemes, so an index into one list fits the other. It
// costs a full parse of the schemes.
juce::StringArray getColourSchemeNames()
{
    juce::StringArray names;

    for (auto& s : getColourSchemes())
        names.add (s.name);

    return names;
}

void getDefaultColours (juce::Array<juce::Colour>& colours)
{
    colours.clearQuick();

    for (auto& e : entries)
        colours.add (juce::Colour (e.defaultArgb));
}

// The name must match exactly, including case, and the first of several equal names wins.
ColourScheme chooseColourScheme (const juce::Array<ColourScheme>& schemes, const juce::String& name)
{
    for (auto& s : schemes)
        if (s.name == name)
            return s;

    logError ("There is no colour scheme named \"" + name + "\": the default colours are used");

    // Only the colours are filled in; the name that was asked for is not carried over to the
    // fallback.
    ColourScheme fallback;
    getDefaultColours (fallback.colours);
    return fallback;
}

void applyColourScheme (const ColourScheme& scheme)
{
    // A copy, because the list may have to be replaced by the defaults while the scheme itself
    // stays untouched.
    juce::Array<juce::Colour> colours (scheme.colours);

    // Tested first because the loop below reads one colour for each entry without checking the
    // list's size.
    if (colours.size() != ColourSchemeColours::numEntries)
    {
        logError ("The colour scheme \"" + scheme.name + "\" has " + juce::String (colours.size())
                    + " colours instead of " + juce::String (ColourSchemeColours::numEntries) + ": the default colours are used");
        getDefaultColours (colours);
    }

    auto& c = schemeColours;

    // The table entries go in before anything else, since all the derived colours below are worked
    // out from them.
    for (int i = 0; i < ColourSchemeColours::numEntries; ++i)
        c[i] = colours.getReference (i);

    const auto onContainer = getContrastingColour (c.containerBackground);
    // Only the alpha of basicTextAlpha matters; its red, green and blue have no effect. Full alpha
    // gives 0.8, stored as 204 (0xcc); an alpha of 0x80 gives about 0.4, stored as 102.
    c.schemeTextColour = onContainer.withAlpha (alphaFromFraction (0.8f * c.basicTextAlpha.getFloatAlpha()));
    c.contrastOnContainerColour = onContainer;
    c.backgroundContrastColour = getContrastingColour (c.background).withAlpha ((juce::uint8) 0xcc);

    // On a bright container the green is darkened to five sevenths per channel so that it still
    // stands out: the default 0x41d980 (65, 217, 128) would become (46, 155, 91). Alpha is kept.
    c.automatedParameterColour = c.containerBackground.getPerceivedBrightness() > 0.6f
                                   ? juce::Colour::fromRGBA ((juce::uint8) (c.green.getRed()   * 5 / 7),
                                                             (juce::uint8) (c.green.getGreen() * 5 / 7),
                                                             (juce::uint8) (c.green.getBlue()  * 5 / 7),
                                                             c.green.getAlpha())
                                   : c.green;

    // All filter kinds share the light colour. A filter colour not listed here keeps whatever
    // value it had before.
    for (auto* filterColour : { &c.defaultFilterColour, &c.instrumentFilterColour, &c.effectFilterColour, &c.volumeFilterColour,
                                &c.levelMeterFilterColour, &c.textFilterColour, &c.routingFilterColour })
        *filterColour = c.light;

    // White is mixed 148/256 (about 58%) of the way to the track colour, then laid over the
    // background at alpha 0x3e (about 24%). The default track colour 0x5a6478 gives a mix of about
    // (160, 165, 177) before the overlay.
    c.blockBackgroundColour = c.background.overlaidWith (juce::Colours::white.interpolatedWith (c.defaultTrackColour, 148.0f / 256.0f)
                                                                              .withAlpha ((juce::uint8) 0x3e));

    // Dark at alpha 0x7a (about 48%) over the container. Blending it here gives an opaque result
    // when the container is opaque.
    c.meterBackgroundColour = c.containerBackground.overlaidWith (c.dark.withAlpha ((juce::uint8) 0x7a));
    c.levelMeterColour = c.green.withAlpha ((juce::uint8) 0xcc);

    // withAlpha replaces the alpha that the scheme gave and does not scale it: 0x14 is about 8%,
    // 0xcc is 80%.
    c.lightAt14 = c.light.withAlpha ((juce::uint8) 0x14);
    c.lightAtCC = c.light.withAlpha ((juce::uint8) 0xcc);
    c.greenAtCC = c.green.withAlpha ((juce::uint8) 0xcc);
    c.redAtCC = c.red.withAlpha ((juce::uint8) 0xcc);
    c.glowAtCC = c.glow.withAlpha ((juce::uint8) 0xcc);
    // Scales the alpha that the text colour already has, so it must follow schemeTextColour: 0xcc
    // (204) becomes about 122.
    c.dimmedTextColour = c.schemeTextColour.withMultipliedAlpha (0.6f);
}

void refreshWindowsForColourScheme()
{
    // The editor window is recognised by its title, so this text and its translation must stay the
    // same as the name that window was given.
    const auto editorName = TRANS ("Colour-scheme Editor");

    // Counts down and tests each pointer, since a window's reaction to the change may alter the
    // list of windows.
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
    {
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow (i))
        {
            // The editor is just repainted. Other windows get the look-and-feel change, which JUCE
            // passes on to their child components so that these can fetch their colours again.
            if (window->getName() == editorName)
                window->repaint();
            else
                window->sendLookAndFeelChange();
        }
    }
}
