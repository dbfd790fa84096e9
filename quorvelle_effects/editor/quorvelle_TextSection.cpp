// Text sections, their atoms and the line walk of the centred text editor.
#include "quorvelle_TextSection.h"

namespace quorvelle
{

namespace
{
    // Line breaks are left out on purpose: the constructor gives them atoms of their own, so they
    // must not vanish into a run of blanks.
    bool isBlank (juce::juce_wchar c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\v' || c == '\f';
    }

    // The caller passes the count it already has. It must equal the length of the text, because
    // offsets, splits and the iterator's indices are all sums of these counts.
    TextAtom makeAtom (const juce::String& text, int numChars, const juce::Font& font)
    {
        TextAtom a;
        a.text = text;
        a.numChars = (juce::uint16) numChars;
        a.width = font.getStringWidthFloat (text);
        return a;
    }
}

TextSection::TextSection (const juce::String& text, const juce::Font& f, juce::Colour c)
    : font (f), colour (c)
{
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        const auto start = p;
        int count = 0;

        if (isBlank (*p))
        {
            while (! p.isEmpty() && isBlank (*p)) { ++p; ++count; }
            atoms.add (makeAtom (juce::String (start, p), count, font));
        }
        else if (*p == '\r' || *p == '\n')
        {
            // Looking one character ahead stays within the string, since p is not at the end and
            // at worst p[1] is the terminator.
            const bool crlf = *p == '\r' && p[1] == '\n';
            // A pair is stored as one line feed, so "ab\r\nc" gives the atoms "ab", line feed and
            // "c" with a total length of 4, not 5. Indices into a section therefore count stored
            // characters, not those of the source text.
            const auto c = crlf ? juce::juce_wchar ('\n') : *p;
            p += crlf ? 2 : 1;
            atoms.add (makeAtom (juce::String::charToString (c), 1, font));
        }
        else
        {
            while (! p.isEmpty() && ! isBlank (*p) && *p != '\r' && *p != '\n') { ++p; ++count; }
            atoms.add (makeAtom (juce::String (start, p), count, font));
        }
    }
}

int TextSection::getTotalLength() const noexcept
{
    int total = 0;

    for (auto& a : atoms)
        total += a.numChars;

    return total;
}

juce::String TextSection::getText() const
{
    juce::String s;

    for (auto& a : atoms)
        s += a.text;

    return s;
}

juce::String TextSection::getTextInRange (juce::Range<int> range) const
{
    juce::String s;
    int index = 0;

    for (auto& a : atoms)
    {
        const int next = index + a.numChars;
        // Shifts the range into the atom's own coordinates and clips it there. For range 3 to 6
        // over "ab", " " and "cdef", the last atom starts at 3, so its part is 0 to 3 and the
        // result is "cde".
        const auto r = (range - index).getIntersectionWith ({ 0, (int) a.numChars });

        if (! r.isEmpty())
            s += a.text.substring (r.getStart(), r.getEnd());

        index = next;

        if (index >= range.getEnd())
            break;
    }

    return s;
}

// An offset at or past the end leaves this section whole and returns an empty one; offset 0 moves
// all atoms across. Splitting "hello world" at 7 falls inside "world", which starts at 6, so "w"
// stays and "orld" opens the second section.
std::unique_ptr<TextSection> TextSection::split (int offset)
{
    auto second = std::make_unique<TextSection> (juce::String(), font, colour);
    int index = 0;

    for (int i = 0; i < atoms.size(); ++i)
    {
        auto& a = atoms.getReference (i);
        const int next = index + a.numChars;

        if (offset == index)
        {
            // The atoms are copied across before they are removed here, or they would be lost.
            for (int j = i; j < atoms.size(); ++j)
                second->atoms.add (atoms.getReference (j));

            atoms.removeRange (i, atoms.size() - i);
            break;
        }

        if (offset > index && offset < next)
        {
            const int keep = offset - index;
            // The tail has to be taken before the next statements shorten the atom's text.
            const auto rest = a.text.substring (keep);
            second->atoms.add (makeAtom (rest, rest.length(), font));
            a.text = a.text.substring (0, keep);
            a.width = font.getStringWidthFloat (a.text);
            a.numChars = (juce::uint16) keep;

            for (int j = i + 1; j < atoms.size(); ++j)
                second->atoms.add (atoms.getReference (j));

            atoms.removeRange (i + 1, atoms.size() - i - 1);
            break;
        }

        index = next;
    }

    return second;
}

// The joined word is measured in this section's font, while the atoms moved over keep the widths
// they had. The widths stay right only if both fonts match, which hasSameLookAs can tell
// beforehand.
void TextSection::append (TextSection& other)
{
    int first = 0;

    if (! atoms.isEmpty() && ! other.atoms.isEmpty())
    {
        auto& last = atoms.getReference (atoms.size() - 1);
        auto& next = other.atoms.getReference (0);

        // Line breaks count as white space too, so a break at the boundary keeps its own atom. Two
        // runs of blanks that meet stay two atoms.
        if (! juce::CharacterFunctions::isWhitespace (last.text.getLastCharacter())
             && ! juce::CharacterFunctions::isWhitespace (next.text[0]))
        {
            last.text += next.text;
            last.numChars = (juce::uint16) (last.numChars + next.numChars);
            last.width = font.getStringWidthFloat (last.text);
            // The other section's first atom is now part of the joined word, so the copy below
            // starts after it.
            first = 1;
        }
    }

    for (int i = first; i < other.atoms.size(); ++i)
        atoms.add (other.atoms.getReference (i));

    other.atoms.clear();
}

bool TextSection::hasSameLookAs (const TextSection& other) const
{
    return font.getTypefaceName() == other.font.getTypefaceName()
        && font.getTypefaceStyle() == other.font.getTypefaceStyle()
        && font.getHeight() == other.font.getHeight()
        && font.getHorizontalScale() == other.font.getHorizontalScale()
        && font.getExtraKerningFactor() == other.font.getExtraKerningFactor()
        && colour == other.colour;
}

//==============================================================================
TextIterator::TextIterator (const juce::OwnedArray<TextSection>& s, float wrapWidth)
    : sections (s), wordWrapWidth (wrapWidth)
{
}

bool TextIterator::next()
{
    bool newLine = atom == nullptr;

    if (atom != nullptr)
    {
        // This has to come before fetchNextAtom, because atom may point at cutAtom, which that
        // call overwrites.
        atomX += atom->width;
        indexInText += atom->numChars;

        if (atom->isNewLine())
        {
            atomX = 0.0f;
            // Still the height of the line being left; beginNewLine replaces it once the new
            // line's first atom is known.
            lineY += lineHeight;
            newLine = true;
        }
    }

    if (! fetchNextAtom())
    {
        // The position stays where the text ended, so indexToX can still give the x of a caret
        // behind the last character.
        atom = nullptr;
        return false;
    }

    // White space may hang over the edge instead of wrapping, and an atom already at x 0 is not
    // moved again. The small tolerance lets a word that fits exactly stay despite rounding. With a
    // wrap width of 100, a 50 wide word at x 60 would reach 110 and moves down.
    if (! newLine && ! atom->isWhitespace() && atomX > 0.0f && atomX + atom->width - 0.0001f > wordWrapWidth)
    {
        atomX = 0.0f;
        lineY += lineHeight;
        newLine = true;
    }

    if (newLine)
        beginNewLine();

    return true;
}

bool TextIterator::fetchNextAtom()
{
    if (hasRest)
    {
        cutAtom = restOfCutAtom;
        hasRest = false;
    }
    else
    {
        const TextAtom* found = nullptr;

        while (sectionIndex < sections.size())
        {
            auto* s = sections.getUnchecked (sectionIndex);

            if (atomIndex < s->atoms.size())
            {
                // The index is left one past the atom handed out, which is where beginNewLine
                // starts looking ahead.
                found = &s->atoms.getReference (atomIndex++);
                section = s;
                break;
            }

            ++sectionIndex;
            atomIndex = 0;
        }

        if (found == nullptr)
            return false;

        if (found->isWhitespace() || found->numChars < 2 || found->width - 0.0001f <= wordWrapWidth)
        {
            // Points straight into the section's array, so the sections must not change during a
            // walk.
            atom = found;
            return true;
        }

        // Works on a copy, so that cutting a long word for display leaves the section's text as it
        // is.
        cutAtom = *found;
    }

    // An atom wider than a line: the longest prefix that fits (at least one character),
    // the rest handled as the next atom.
    if (cutAtom.numChars > 1 && cutAtom.width - 0.0001f > wordWrapWidth)
    {
        juce::GlyphArrangement g;
        g.addCurtailedLineOfText (section->font, cutAtom.text, 0.0f, 0.0f, 1.0e10f, false);
        int fit = 1;

        // Measured against the full line width, not the room left on the current line; next() then
        // decides whether the piece must wrap. With glyphs 10 wide and a width of 35, the third
        // ends at 30 and the fourth at 40, so 3 characters fit. Starting from 1 keeps the walk
        // moving even when no glyph fits.
        while (fit < g.getNumGlyphs() && fit < cutAtom.numChars && g.getGlyph (fit).getRight() <= wordWrapWidth)
            ++fit;

        restOfCutAtom = makeAtom (cutAtom.text.substring (fit), cutAtom.numChars - fit, section->font);
        cutAtom = makeAtom (cutAtom.text.substring (0, fit), fit, section->font);
        hasRest = true;
    }

    atom = &cutAtom;
    return true;
}

// Looks ahead over the atoms that will share the line, so that its first atom already knows the
// height and descent of a taller font further along. It needs atom and section set, and moves
// copies of the indices to leave the walk untouched.
void TextIterator::beginNewLine()
{
    lineHeight = section->font.getHeight();
    maxDescent = section->font.getDescent();
    float x = atom->width;

    if (atom->isNewLine())
        return;

    int si = sectionIndex, ai = atomIndex;

    while (si < sections.size())
    {
        auto* s = sections.getUnchecked (si);

        if (ai >= s->atoms.size())
        {
            ++si;
            ai = 0;
            continue;
        }

        auto& a = s->atoms.getReference (ai++);

        // Must stay the same test as the wrap in next(), or a line would be sized for atoms that
        // end up on another one.
        if (! a.isWhitespace() && x + a.width - 0.0001f > wordWrapWidth)
            break;

        lineHeight = juce::jmax (lineHeight, s->font.getHeight());
        maxDescent = juce::jmax (maxDescent, s->font.getDescent());
        x += a.width;

        if (a.isNewLine())
            break;
    }
}

// Indices before or behind the atom are held to its edges. If atom starts at index 5, index 7
// gives the left edge of its third glyph.
float TextIterator::indexToX (int index) const
{
    if (atom == nullptr)
        return atomX;

    const int offset = index - indexInText;

    if (offset <= 0)
        return atomX;

    if (offset >= atom->numChars)
        return atomX + atom->width;

    juce::GlyphArrangement g;
    g.addCurtailedLineOfText (section->font, atom->text, 0.0f, 0.0f, 1.0e10f, false);
    // A font may yield fewer glyphs than characters; the right edge then stands in.
    return offset < g.getNumGlyphs() ? atomX + g.getGlyph (offset).getLeft() : atomX + atom->width;
}

} // namespace quorvelle
