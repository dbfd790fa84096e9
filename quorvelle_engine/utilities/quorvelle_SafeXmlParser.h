// Parsing XML that comes from outside the program (files, settings values) without
// letting its content reach files, memory or stack that it has no business with.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/utilities/quorvelle_XmlTreeReader.h>

#include <array>
#include <cstring>

namespace quorvelle_engine
{

/** The framework's own classes of characters, which the safe parser's scan and the tree
    reader both follow: its whitespace is the space and 9..13, its name characters (for
    ASCII) letters, digits, '_', '-', ':' and '.'.
*/
namespace XmlCharacters
{
    inline bool isSpace (char c) noexcept        { return c == ' ' || (c >= 9 && c <= 13); }

    constexpr std::array<bool, 256> makeNameCharTable()
    {
        std::array<bool, 256> table {};

        for (int c = 0; c < 256; ++c)
            table[(size_t) c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                                  || c == '_' || c == '-' || c == ':' || c == '.';

        return table;
    }

    inline constexpr auto nameCharTable = makeNameCharTable();

    inline bool isNameChar (char c) noexcept     { return nameCharTable[static_cast<unsigned char> (c)]; }

    inline bool startsWith (const char* p, const char* prefix) noexcept
    {
        return std::strncmp (p, prefix, std::strlen (prefix)) == 0;
    }
}

/** The one way the engine and the application parse XML that they did not just make
    themselves: edit files and their temporary copies, user settings, settings values.

    The framework's XmlDocument is recursive (one stack frame pair per nesting level),
    and given a file it resolves a DOCTYPE's SYSTEM entities by reading whatever file
    the document names; with an internal DTD it expands entities into further entities
    and markup without bound. So before the framework sees the text it is checked by a
    flat, non-recursive scan that follows the framework's own reading of tags, quoted
    attribute values, references, comments, CDATA sections and processing
    instructions. The scan refuses:
    - nesting deeper than maxNestingDepth;
    - any construct where its reading and the framework's could part (a name that is
      not ASCII, an attribute without a quoted value, a "<" or "&" that starts nothing
      the format knows, a processing instruction inside an element, text that ends
      inside a tag, comment or section);
    and it removes the document type declaration, so that no entity is ever resolved
    or expanded: only the five predefined entities and numeric character references
    are read, an unknown entity reads as its bare name. The framework then parses the
    text with no input source, so it cannot open any file either.
*/
struct SafeXmlParser
{
    /** Deeper documents are refused before they are parsed. The deepest tree that this
        program writes is an edit whose folder tracks nest as deep as the track limit
        allows (400), with a plug-in's or a MIDI clip's handful of levels below the
        innermost track; 512 leaves room above that. At about one kilobyte of stack per
        level in the parser (under sanitizers) and less in the recursive tree copies
        that follow it, such a document stays far from the end of any thread's stack.
    */
    static constexpr int maxNestingDepth = 512;

    /** Larger files are refused unread. Edit files of hundreds of tracks full of MIDI
        stay far below this; a file this size already parses into gigabytes of trees.
    */
    static constexpr juce::int64 maxFileBytes = (juce::int64) 256 * 1024 * 1024;

    struct Result
    {
        std::unique_ptr<juce::XmlElement> xml;   ///< null when the text was refused or malformed
        juce::String error;                      ///< why, when xml is null; empty otherwise

        /** False when the text nowhere holds "base64:": then no value of the document can
            be a Base64 block, and readers need not look at every value for one.
        */
        bool mayHoldBase64Values = true;
    };

    /** Parses a document from its text. */
    static Result parseText (const juce::String& text);

    /** Reads a regular file of at most maxFileBytes (UTF-8, or UTF-16 with its byte order
        mark) and parses it as parseText does.
    */
    static Result parseFile (const juce::File& file);

    /** What parseTextToTree and parseFileToTree give. */
    struct TreeResult
    {
        juce::ValueTree tree;       ///< invalid when the text was refused or malformed
        juce::String error;         ///< why, when the tree is invalid; empty otherwise
        bool mayHoldBase64Values = true;   ///< as in Result

        /** True when tree.createXml() makes the element tree that parseText makes of the
            text (XmlTreeReader::Result::sameElementsFromTree); false also when unsure.
        */
        bool sameElementsFromTree = false;

        /** The text that was read (a file's content as a string). */
        juce::String text;

        /** The element tree, when the framework's parser read the text (see
            parseTextToTree); null otherwise.
        */
        std::unique_ptr<juce::XmlElement> elements;

        /** True when the tree was read with the filter given (it left out what it
            refused); false when there was none, or the framework's parser read the text
            (the tree then holds the whole document).
        */
        bool filtered = false;
    };

    /** The tree that parseText and then juce::ValueTree::fromXml would make, with the same
        refusals and error texts, made without the element tree by XmlTreeReader, which
        checks the text in the pass that reads it: the scan runs only on text the reader
        refuses, to say why. Text the reader is not sure of goes through parseText and
        fromXml instead, and so does a
        document of more than a thousand distinct attribute names (none that this program
        writes): its element tree is kept in the result. A filter given to the reader
        leaves out what it refuses (see TreeResult::filtered).
    */
    static TreeResult parseTextToTree (const juce::String& text, XmlTreeReader::ElementFilter* filter = nullptr);

    /** Reads the file as parseFile does (the same refusals and texts), into a tree as
        parseTextToTree does.
    */
    static TreeResult parseFileToTree (const juce::File& file, XmlTreeReader::ElementFilter* filter = nullptr);

    /** The scan alone: empty when the text may be handed to the framework's parser,
        otherwise the reason it may not. When the text carries a document type
        declaration, its byte range in the text's UTF-8 form is returned through the
        pointers (both 0 otherwise).
    */
    static juce::String checkText (const char* utf8Text, size_t* doctypeStart = nullptr,
                                   size_t* doctypeEnd = nullptr);
};

} // namespace quorvelle_engine
