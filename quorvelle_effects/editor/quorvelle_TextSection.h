// The text model of the centred text editor: runs of text in one font and colour, cut
// into words, blanks and line breaks, and the walk over them line by line.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle
{

/** One word, one run of blanks or one line break of a text section. */
struct TextAtom
{
    juce::String text;
    float width = 0.0f;
    juce::uint16 numChars = 0;

    bool isWhitespace() const noexcept  { return juce::CharacterFunctions::isWhitespace (text[0]); }
    bool isNewLine() const noexcept     { return text[0] == '\r' || text[0] == '\n'; }
};

//==============================================================================
/** A run of text in one font and one colour, kept as its atoms. */
class TextSection
{
public:
    /** Cuts the text into atoms measured in the font: a run of blanks is one atom, a
        carriage return and line feed one line-break atom of one character (its text the
        line feed), a lone carriage return or line feed one atom, anything else a word up
        to the next blank or line break.
    */
    TextSection (const juce::String& text, const juce::Font&, juce::Colour);

    /** A copy with the same font, colour and atoms. */
    TextSection (const TextSection&) = default;
    TextSection& operator= (const TextSection&) = delete;

    /** Number of characters: the sum of the atoms' counts. */
    int getTotalLength() const noexcept;

    /** The atoms' texts joined. */
    juce::String getText() const;

    /** The characters of the range, counted from the section's start. */
    juce::String getTextInRange (juce::Range<int>) const;

    /** Splits at the character offset: this section keeps what lies before it, the
        returned one (same font and colour) starts there. An offset inside an atom splits
        the atom and measures both halves again.
    */
    std::unique_ptr<TextSection> split (int offset);

    /** Moves the other section's atoms to the end of this one, leaving it empty; when
        neither side has white space at the boundary, the two boundary atoms become one word.
    */
    void append (TextSection& other);

    /** True when the fonts (typeface name and style, height, horizontal scale and
        kerning) and the colours are equal.
    */
    bool hasSameLookAs (const TextSection& other) const;

    juce::Font font;
    juce::Colour colour;
    juce::Array<TextAtom> atoms;
};

//==============================================================================
/** Walks the atoms of a list of sections line by line, with the x and y of each atom
    and the height of each line. Lines end at line breaks and at the wrap width.
*/
class TextIterator
{
public:
    /** Starts before the first atom; call next() to reach it. */
    TextIterator (const juce::OwnedArray<TextSection>&, float wordWrapWidth);

    /** Steps to the next atom (an atom wider than a line is cut, its rest coming next);
        false once every atom has been visited.
    */
    bool next();

    /** The x of a character index inside the current atom (or at its end). */
    float indexToX (int index) const;

    /** The current atom and its section, the index of its first character, its x and
        the top, height and largest descent of its line.
    */
    const TextAtom* atom = nullptr;
    const TextSection* section = nullptr;
    int indexInText = 0;
    float atomX = 0.0f, lineY = 0.0f, lineHeight = 0.0f, maxDescent = 0.0f;

private:
    bool fetchNextAtom();
    void beginNewLine();

    const juce::OwnedArray<TextSection>& sections;
    const float wordWrapWidth;
    int sectionIndex = 0, atomIndex = 0;
    TextAtom cutAtom, restOfCutAtom;
    bool hasRest = false;
};

} // namespace quorvelle
