// The flat scan that checks outside XML before the framework's recursive parser reads it.

#include "quorvelle_SafeXmlParser.h"
#include "quorvelle_CrashTracer.h"
#include "quorvelle_XmlTreeReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>
#include <sys/stat.h>

namespace quorvelle_engine
{

namespace
{
    // Names with characters outside XmlCharacters' are refused, since the framework
    // decides those by the locale.
    using XmlCharacters::isSpace, XmlCharacters::isNameChar, XmlCharacters::startsWith;
    bool isNonAscii (char c) noexcept     { return (static_cast<unsigned char> (c) & 0x80) != 0; }

    /** Follows the text the way juce::XmlDocument reads it, without recursion. Every
        step either agrees with the framework's reading or gives up with a reason.
    */
    struct Scanner
    {
        explicit Scanner (const char* text) : start (text), p (text) {}

        juce::String run()
        {
            if (! scanProlog())
                return error;

            if (*p != '<')
                return *p == 0 ? "no root element" : "text before the root element";

            if (! scanStartTag())
                return error;

            while (depth > 0)
                if (! scanContentStep())
                    return error;

            return {};
        }

        bool fail (const char* reason)
        {
            error = reason;
            return false;
        }

        void skipSpaces() noexcept
        {
            while (isSpace (*p))
                ++p;
        }

        /** Moves past the next occurrence of the terminator, or fails. */
        bool skipPast (const char* terminator, const char* reason)
        {
            auto* end = std::strstr (p, terminator);

            if (end == nullptr)
                return fail (reason);

            p = end + std::strlen (terminator);
            return true;
        }

        /** Whitespace, comments, processing instructions (the XML declaration is one) and
            one document type declaration, which is only noted so that it can be removed.
            The framework takes the declaration to end at the '>' that balances its '<'s,
            quotes or not, and so does this.
        */
        bool scanProlog()
        {
            for (;;)
            {
                skipSpaces();

                if (startsWith (p, "<!--"))
                {
                    p += 4;

                    if (! skipPast ("-->", "unterminated comment"))
                        return false;
                }
                else if (startsWith (p, "<?"))
                {
                    p += 2;

                    if (! skipPast ("?>", "unterminated processing instruction"))
                        return false;
                }
                else if (startsWith (p, "<!DOCTYPE") && doctypeStart == nullptr)
                {
                    doctypeStart = p;
                    p += 9;

                    for (int open = 1; open > 0; ++p)
                    {
                        if (*p == 0)   return fail ("unterminated document type declaration");
                        if (*p == '<') ++open;
                        if (*p == '>') --open;
                    }

                    doctypeEnd = p;
                }
                else
                {
                    return true;
                }
            }
        }

        /** A reference after '&': one of the forms the framework reads exactly as written.
            Anything else could make it search ahead for a ';' across quotes and tags.
        */
        bool scanReference()
        {
            ++p;

            if (*p == '#')
            {
                ++p;
                const bool hex = (*p == 'x' || *p == 'X');

                if (hex)
                    ++p;

                juce::int64 value = 0;
                int digits = 0;

                for (;; ++p, ++digits)
                {
                    const int d = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p)
                                      : ((*p >= '0' && *p <= '9') ? *p - '0' : -1);

                    if (d < 0)
                        break;

                    if (digits >= (hex ? 8 : 10))
                        return fail ("character reference too long");

                    value = value * (hex ? 16 : 10) + d;
                }

                if (digits == 0 || *p != ';')
                    return fail ("malformed character reference");

                if (value <= 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
                    return fail ("character reference to no character");

                ++p;
                return true;
            }

            if (! isNameChar (*p))
                return fail ("'&' that starts no reference");

            while (isNameChar (*p))
                ++p;

            if (*p != ';')
                return fail ("unterminated entity reference");

            ++p;
            return true;
        }

        /** At a '<' that opens an element: its name, attributes and end. */
        bool scanStartTag()
        {
            ++p;
            skipSpaces();   // the framework allows a gap between '<' and the name

            if (! isNameChar (*p))
                return fail (isNonAscii (*p) ? "element name that is not ASCII" : "tag name missing");

            while (isNameChar (*p))
                ++p;

            for (;;)
            {
                if (isNonAscii (*p))
                    return fail ("name that is not ASCII");

                skipSpaces();

                if (p[0] == '/' && p[1] == '>')
                {
                    p += 2;
                    return true;
                }

                if (*p == '>')
                {
                    ++p;

                    if (++depth > SafeXmlParser::maxNestingDepth)
                        return fail ("elements nested too deep");

                    return true;
                }

                if (! isNameChar (*p))
                    return fail (*p == 0 ? "text ends inside a tag" : "unexpected character in a tag");

                auto* nameStart = p;

                while (isNameChar (*p))
                    ++p;

                if (attributeNames != nullptr)
                    noteAttributeName (std::string_view (nameStart, (size_t) (p - nameStart)));

                if (isNonAscii (*p))
                    return fail ("attribute name that is not ASCII");

                skipSpaces();

                if (*p != '=')
                    return fail ("attribute without a value");

                ++p;
                skipSpaces();
                const char quote = *p;

                if (quote != '"' && quote != '\'')
                    return fail ("attribute value without quotes");

                ++p;

                while (*p != quote)
                {
                    if (*p == 0)
                        return fail ("unmatched quotes");

                    if (*p == '&')
                    {
                        if (! scanReference())
                            return false;
                    }
                    else
                    {
                        ++p;
                    }
                }

                ++p;
            }
        }

        /** One step inside an element: text, a reference, a comment, a CDATA section, a
            child's start tag or the element's end tag.
        */
        bool scanContentStep()
        {
            switch (*p)
            {
                case 0:     return fail ("unclosed element");
                case '&':   return scanReference();
                case '<':   break;
                default:    ++p; return true;
            }

            if (startsWith (p, "<!--"))
            {
                p += 4;
                return skipPast ("-->", "unterminated comment");
            }

            if (startsWith (p, "<![CDATA["))
            {
                p += 9;
                return skipPast ("]]>", "unterminated CDATA section");
            }

            // The framework skips an instruction, then goes back to before it for the
            // text that follows and stops at it again, for ever.
            if (p[1] == '?')
                return fail ("processing instruction inside an element");

            if (p[1] == '!')
                return fail ("unknown declaration inside an element");

            if (p[1] == '/')
            {
                // The framework ends the element at the next '>', whatever its name.
                auto* end = std::strchr (p, '>');

                if (end == nullptr)
                    return fail ("unterminated end tag");

                p = end + 1;
                --depth;
                return true;
            }

            return scanStartTag();
        }

        /** Adds a name to the set of the document's attribute names. Nearly every name
            repeats from element to element: a small table of the names seen last spares
            the set's hashing for those.
        */
        void noteAttributeName (std::string_view name)
        {
            const auto slot = (name.size() * 31u + (unsigned char) name.front() * 7u + (unsigned char) name.back())
                                & (recentNames.size() - 1);

            if (recentNames[slot] == name)
                return;

            recentNames[slot] = name;
            attributeNames->emplace (name);
        }

        const char* const start;
        const char* p;
        const char* doctypeStart = nullptr;
        const char* doctypeEnd = nullptr;
        int depth = 0;
        juce::String error;

        /** When set, collects the distinct attribute names of the document. */
        std::unordered_set<std::string_view>* attributeNames = nullptr;
        std::array<std::string_view, 64> recentNames {};
    };

    juce::String scanText (const char* utf8Text, size_t* doctypeStart, size_t* doctypeEnd,
                           std::unordered_set<std::string_view>* attributeNames)
    {
        Scanner scanner (utf8Text != nullptr ? utf8Text : "");
        scanner.attributeNames = attributeNames;
        auto error = scanner.run();

        if (doctypeStart != nullptr)
            *doctypeStart = scanner.doctypeStart != nullptr ? (size_t) (scanner.doctypeStart - scanner.start) : 0;

        if (doctypeEnd != nullptr)
            *doctypeEnd = scanner.doctypeEnd != nullptr ? (size_t) (scanner.doctypeEnd - scanner.start) : 0;

        return error;
    }

    /** Below this many distinct attribute names, entering them in the framework's
        string pool as they come costs little.
    */
    constexpr size_t manyAttributeNames = 1000;

    /** The framework's parser keeps every attribute name in its string pool, a sorted
        array that each new name is inserted into, moving every name after it: a document
        with very many distinct names costs time that grows with the square of their
        number. Entered in sorted order beforehand, each new name lands after the one
        before it and moves only the names that were in the pool already. The returned
        identifiers keep the names in the pool until the document holds them.
    */
    std::vector<juce::Identifier> enterNamesInSortedOrder (const std::unordered_set<std::string_view>& names)
    {
        std::vector<juce::Identifier> pooled;

        if (names.size() <= manyAttributeNames)
            return pooled;

        std::vector<std::string_view> sorted (names.begin(), names.end());
        std::sort (sorted.begin(), sorted.end());   // byte order: the pool's order for ASCII names
        pooled.reserve (sorted.size());

        for (auto name : sorted)
            pooled.emplace_back (juce::String (juce::CharPointer_UTF8 (name.data()),
                                               juce::CharPointer_UTF8 (name.data() + name.size())));

        return pooled;
    }
}

//==============================================================================
juce::String SafeXmlParser::checkText (const char* utf8Text, size_t* doctypeStart, size_t* doctypeEnd)
{
    return scanText (utf8Text, doctypeStart, doctypeEnd, nullptr);
}

SafeXmlParser::Result SafeXmlParser::parseText (const juce::String& text)
{
    CRASH_TRACER;
    Result result;
    const char* utf8 = text.toRawUTF8();
    size_t doctypeStart = 0, doctypeEnd = 0;
    std::unordered_set<std::string_view> attributeNames;
    result.error = scanText (utf8, &doctypeStart, &doctypeEnd, &attributeNames);

    if (result.error.isNotEmpty())
        return result;

    const auto pooledNames = enterNamesInSortedOrder (attributeNames);

    // The declaration goes, internal subset and all: nothing in it is ever read.
    auto textToParse = text;

    if (doctypeEnd > doctypeStart)
        textToParse = juce::String (juce::CharPointer_UTF8 (utf8), juce::CharPointer_UTF8 (utf8 + doctypeStart))
                        + juce::String (juce::CharPointer_UTF8 (utf8 + doctypeEnd));

    juce::XmlDocument document (textToParse);
    result.xml = document.getDocumentElement();
    result.mayHoldBase64Values = std::strstr (utf8, "base64:") != nullptr;

    if (result.xml == nullptr)
    {
        result.error = document.getLastParseError();

        if (result.error.isEmpty())
            result.error = "no root element";
    }

    return result;
}

namespace
{
    /** Whether the bytes are the UTF-8 that juce::CharPointer_UTF8::isValidString accepts
        (which ends at the first NUL, as the string made of them does). Runs of ASCII are
        passed over eight bytes at a step; each other sequence is put to the framework's
        own test, bounded by the length its first byte gives.
    */
    bool isValidUTF8 (const char* p, size_t size) noexcept
    {
        const auto* end = p + size;

        while (p < end)
        {
            if (end - p >= 8)
            {
                uint64_t word;
                std::memcpy (&word, p, sizeof (word));
                const auto highBits = 0x8080808080808080ull, lowBits = 0x0101010101010101ull;

                // No byte with its top bit set, and none that is zero.
                if (((word | ((word - lowBits) & ~word)) & highBits) == 0)
                {
                    p += 8;
                    continue;
                }
            }

            const auto byte = static_cast<unsigned char> (*p);

            if (byte == 0)
                return true;

            if (byte < 0x80)
            {
                ++p;
                continue;
            }

            size_t length = 0;

            for (auto b = byte; (b & 0x80) != 0; b = (unsigned char) (b << 1))
                ++length;

            length = std::min (length, (size_t) (end - p));

            if (! juce::CharPointer_UTF8::isValidString (p, (int) length))
                return false;

            p += length;
        }

        return true;
    }

    /** The text of a file's bytes as juce::String::createStringFromData reads them: UTF-8
        with or without its byte order mark, UTF-16 by its mark, and text that is not valid
        UTF-8 as Windows-1252; the common case, UTF-8, checked by isValidUTF8 and copied
        in one step.
    */
    juce::String textOfFileData (const char* bytes, size_t size)
    {
        if (size < 3 || juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
             || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes))
            return juce::String::createStringFromData (bytes, (int) size);

        auto* start = bytes;

        if (juce::CharPointer_UTF8::isByteOrderMark (bytes))
        {
            start += 3;
            size -= 3;
        }

        if (size == 0)
            return {};

        if (! isValidUTF8 (start, size))
            return juce::String::createStringFromData (bytes, (int) (size + (size_t) (start - bytes)));

        return juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + size));
    }

    /** A regular file of at most maxFileBytes as text, or the reason it can't be had. */
    bool readFileText (const juce::File& file, juce::String& text, juce::String& error)
    {
        // A device or a pipe never ends, or ends where its writer likes.
        struct stat info;

        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        {
            error = "the file can't be read";
            return false;
        }

        if (! S_ISREG (info.st_mode))
        {
            error = "not a regular file";
            return false;
        }

        if ((juce::int64) info.st_size > SafeXmlParser::maxFileBytes)
        {
            error = "the file is larger than " + juce::String (SafeXmlParser::maxFileBytes / (1024 * 1024)) + " MB";
            return false;
        }

        juce::FileInputStream in (file);

        if (! in.openedOk())
        {
            error = "the file can't be read";
            return false;
        }

        // Read at once into a block of the size the file had, and one byte more to see
        // whether it has grown since; what it grew by is read as it comes, bounded again.
        const auto expectedSize = (size_t) info.st_size;
        juce::MemoryBlock data (expectedSize + 1);
        size_t numRead = 0;

        while (numRead < expectedSize + 1)
        {
            const auto n = in.read (static_cast<char*> (data.getData()) + numRead, (int) (expectedSize + 1 - numRead));

            if (n <= 0)
                break;

            numRead += (size_t) n;
        }

        data.setSize (numRead);

        if (numRead == expectedSize + 1)
            in.readIntoMemoryBlock (data, (ssize_t) (SafeXmlParser::maxFileBytes + 1 - (juce::int64) numRead));

        if ((juce::int64) data.getSize() > SafeXmlParser::maxFileBytes)
        {
            error = "the file is larger than " + juce::String (SafeXmlParser::maxFileBytes / (1024 * 1024)) + " MB";
            return false;
        }

        if (data.getSize() == 0)
        {
            error = "the file is empty";
            return false;
        }

        // UTF-8 (a byte order mark is skipped), UTF-16 with its mark; text that is not valid
        // UTF-8 is read as Windows-1252. Either way the string holds valid UTF-8.
        text = textOfFileData (static_cast<const char*> (data.getData()), data.getSize());
        return true;
    }
}

SafeXmlParser::Result SafeXmlParser::parseFile (const juce::File& file)
{
    CRASH_TRACER;
    Result result;
    juce::String text;

    if (! readFileText (file, text, result.error))
        return result;

    return parseText (text);
}

SafeXmlParser::TreeResult SafeXmlParser::parseTextToTree (const juce::String& text, XmlTreeReader::ElementFilter* filter)
{
    CRASH_TRACER;
    TreeResult result;
    result.text = text;
    const char* utf8 = text.toRawUTF8();

    // The reader checks the text as it reads it, refusing all that the scan refuses. A
    // document of very many names is read by the framework: whoever needs its elements
    // as well (an edit's record of its file) need not have them parsed a second time.
    auto read = XmlTreeReader::read (utf8, filter, manyAttributeNames);

    if (read.tree.isValid())
    {
        result.mayHoldBase64Values = std::strstr (utf8, "base64:") != nullptr;
        result.tree = read.tree;
        result.sameElementsFromTree = read.sameElementsFromTree;
        result.filtered = filter != nullptr;
        return result;
    }

    // The scan says why the text is refused, and the framework's answer stands for text
    // the scan accepts: a document of very many names, or one the reader gave up on.
    auto parsed = parseText (text);
    result.error = parsed.error;
    result.mayHoldBase64Values = parsed.mayHoldBase64Values;

    if (parsed.xml != nullptr)
        result.tree = juce::ValueTree::fromXml (*parsed.xml);

    result.elements = std::move (parsed.xml);
    return result;
}

SafeXmlParser::TreeResult SafeXmlParser::parseFileToTree (const juce::File& file, XmlTreeReader::ElementFilter* filter)
{
    CRASH_TRACER;
    TreeResult result;
    juce::String text;

    if (! readFileText (file, text, result.error))
        return result;

    return parseTextToTree (text, filter);
}

} // namespace quorvelle_engine
