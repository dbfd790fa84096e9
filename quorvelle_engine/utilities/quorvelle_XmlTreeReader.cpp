// Building the state tree of a checked XML document straight from its text.

#include "quorvelle_XmlTreeReader.h"
#include "quorvelle_SafeXmlParser.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace quorvelle_engine
{

namespace
{
    // The framework's whitespace inside markup, and its name characters for ASCII (the
    // reader refuses names with any other character, as the scan does).
    using XmlCharacters::isSpace, XmlCharacters::isNameChar, XmlCharacters::startsWith;

    constexpr uint32_t hashStart = 2166136261u;

    constexpr uint32_t hashStep (uint32_t h, char c) noexcept
    {
        return (h ^ (unsigned char) c) * 16777619u;
    }

    uint32_t hashBytes (const char* p, size_t n) noexcept
    {
        auto h = hashStart;

        for (size_t i = 0; i < n; ++i)
            h = hashStep (h, p[i]);

        return h;
    }

    /** The document's distinct names, each made into an identifier (one look-up in the
        framework's pool) the first time a tree needs it.
    */
    class NameTable
    {
    public:
        struct Entry
        {
            const char* text;
            uint32_t length, hash;
            uint32_t lastElement = 0;   // the element that last used it as an attribute name
            bool base64Prefix = false;
            bool attributeName = false;   // counted among the document's attribute names
            bool hasIdentifier = false;
            juce::Identifier identifier;
        };

        NameTable()  : slots (1024, -1) {}

        /** The entry of the name, added if new; its hash is hashBytes (text, length). */
        int find (const char* text, size_t length, uint32_t hash)
        {
            auto mask = slots.size() - 1;

            for (auto i = hash & mask;; i = (i + 1) & mask)
            {
                const auto index = slots[i];

                if (index < 0)
                {
                    if ((entries.size() + 1) * 2 > slots.size())
                    {
                        grow();
                        return find (text, length, hash);
                    }

                    Entry e { text, (uint32_t) length, hash };
                    e.base64Prefix = length >= 7 && std::memcmp (text, "base64:", 7) == 0;
                    entries.push_back (std::move (e));
                    slots[i] = (int) entries.size() - 1;
                    return slots[i];
                }

                auto& e = entries[(size_t) index];

                if (e.hash == hash && e.length == length && std::memcmp (e.text, text, length) == 0)
                    return index;
            }
        }

        Entry& operator[] (int index) noexcept      { return entries[(size_t) index]; }

        const juce::Identifier& identifier (int index)
        {
            auto& e = entries[(size_t) index];

            if (! e.hasIdentifier)
            {
                e.identifier = juce::Identifier (juce::String (juce::CharPointer_UTF8 (e.text),
                                                               juce::CharPointer_UTF8 (e.text + e.length)));
                e.hasIdentifier = true;
            }

            return e.identifier;
        }

    private:
        void grow()
        {
            std::vector<int> bigger (slots.size() * 2, -1);
            const auto mask = bigger.size() - 1;

            for (size_t index = 0; index < entries.size(); ++index)
            {
                auto i = entries[index].hash & mask;

                while (bigger[i] >= 0)
                    i = (i + 1) & mask;

                bigger[i] = (int) index;
            }

            slots.swap (bigger);
        }

        std::vector<Entry> entries;
        std::vector<int> slots;
    };

    /** Short values repeat from element to element ("wave", "0", "1"): the strings of
        recent ones are shared instead of made again.
    */
    class ValueCache
    {
    public:
        juce::String get (const char* p, size_t n)
        {
            if (n > maxCachedBytes)
                return juce::String (juce::CharPointer_UTF8 (p), juce::CharPointer_UTF8 (p + n));

            auto& slot = slots[hashBytes (p, n) & (slots.size() - 1)];

            if (slot.length != n || std::memcmp (slot.bytes, p, n) != 0)
            {
                slot.value = juce::String (juce::CharPointer_UTF8 (p), juce::CharPointer_UTF8 (p + n));
                std::memcpy (slot.bytes, p, n);
                slot.length = n;
            }

            return slot.value;
        }

    private:
        static constexpr size_t maxCachedBytes = 24;

        struct Slot
        {
            size_t length = ~(size_t) 0;
            char bytes[maxCachedBytes];
            juce::String value;
        };

        std::vector<Slot> slots = std::vector<Slot> (512);
    };

    /** Appends the character in UTF-8, as the framework's strings write it. */
    void appendUTF8 (std::string& out, uint32_t c)
    {
        char bytes[8] = {};
        juce::CharPointer_UTF8 (bytes).write ((juce::juce_wchar) c);
        out += bytes;
    }

    bool equalsIgnoringCase (const char* p, size_t n, const char* lowerCaseWord) noexcept
    {
        if (std::strlen (lowerCaseWord) != n)
            return false;

        for (size_t i = 0; i < n; ++i)
        {
            auto c = p[i];

            if (c >= 'A' && c <= 'Z')
                c = (char) (c - 'A' + 'a');

            if (c != lowerCaseWord[i])
                return false;
        }

        return true;
    }

    using NamedValue = juce::NamedValueSet::NamedValue;

    /** A tree of the type holding the n properties, in their order, made with its whole
        set at once: no search for each name (the reader has made sure that no name comes
        twice), no growing of the set, and no change message for a tree nobody hears.
    */
    template <size_t... index>
    juce::ValueTree makeTree (const juce::Identifier& type, NamedValue* properties, std::index_sequence<index...>)
    {
        return juce::ValueTree (type, { std::move (properties[index])... });
    }

    template <size_t count>
    juce::ValueTree makeTreeOf (const juce::Identifier& type, NamedValue* properties)
    {
        return makeTree (type, properties, std::make_index_sequence<count>());
    }

    /** The makers for the counts of properties most elements have; beyond them, each
        property is written in turn.
    */
    constexpr size_t maxPropertiesMadeAtOnce = 16;

    template <size_t... count>
    constexpr auto makeTreeMakers (std::index_sequence<count...>)
    {
        using Maker = juce::ValueTree (*) (const juce::Identifier&, NamedValue*);
        return std::array<Maker, sizeof... (count)> { { &makeTreeOf<count>... } };
    }

    constexpr auto treeMakers = makeTreeMakers (std::make_index_sequence<maxPropertiesMadeAtOnce + 1>());

    class Reader
    {
    public:
        Reader (const char* text, XmlTreeReader::ElementFilter* f, size_t maxNames)
            : p (text), filter (f), maxAttributeNames (maxNames)
        {}

        XmlTreeReader::Result run()
        {
            XmlTreeReader::Result result;

            if (! skipProlog() || *p != '<')
                return result;

            std::vector<juce::ValueTree> open;
            juce::ValueTree root;
            bool rootIsOpen = false;

            if (! readStartTag (root, rootIsOpen))
            {
                result.tooManyNames = tooManyNames;
                return result;
            }

            if (rootIsOpen)
                open.push_back (root);

            while (! open.empty())
            {
                const auto step = skipToStartOrEndTag();

                if (step == Step::fail)
                {
                    result.tooManyNames = tooManyNames;
                    return result;
                }

                if (step == Step::ended)
                {
                    open.pop_back();

                    if (filter != nullptr && ! open.empty())
                        filter->keptElementEnded();

                    continue;
                }

                juce::ValueTree child;
                bool childIsOpen = false;

                if (! readStartTag (child, childIsOpen)
                     || (childIsOpen && open.size() >= (size_t) SafeXmlParser::maxNestingDepth))
                {
                    result.tooManyNames = tooManyNames;
                    return result;
                }

                if (filter != nullptr && ! filter->keepElement (child))
                {
                    if (childIsOpen && ! skipContent (open.size() + 1))
                    {
                        result.tooManyNames = tooManyNames;
                        return result;
                    }

                    filter->skippedElementEnded();
                    continue;
                }

                open.back().appendChild (child, nullptr);

                if (childIsOpen)
                    open.push_back (child);
                else if (filter != nullptr)
                    filter->keptElementEnded();
            }

            result.tree = root;
            result.sameElementsFromTree = ! holdsText && everyElementDirect;
            return result;
        }

    private:
        struct Attribute
        {
            int name;
            juce::String value;
        };

        const char* p;
        XmlTreeReader::ElementFilter* const filter;
        const size_t maxAttributeNames;
        size_t numAttributeNames = 0;
        bool tooManyNames = false, doctypeSkipped = false;
        NameTable names;
        ValueCache values;
        std::vector<Attribute> attributes;
        std::vector<NamedValue> properties;
        std::string decoded;
        uint32_t elementSerial = 0;
        bool holdsText = false, everyElementDirect = true;

        /** Moves past the terminator (skipping the first `offset` characters first). */
        bool skipPast (const char* terminator, size_t offset)
        {
            auto* end = std::strstr (p + offset, terminator);

            if (end == nullptr)
                return false;

            p = end + std::strlen (terminator);
            return true;
        }

        /** As the scan reads the prolog: whitespace, comments, processing instructions
            (the XML declaration is one) and one document type declaration, which is passed
            over unread. The framework takes the declaration to end at the '>' that
            balances its '<'s, quotes or not, and so does this.
        */
        bool skipProlog()
        {
            for (;;)
            {
                while (isSpace (*p))
                    ++p;

                if (startsWith (p, "<!--"))
                {
                    if (! skipPast ("-->", 4))
                        return false;
                }
                else if (startsWith (p, "<?"))
                {
                    if (! skipPast ("?>", 2))
                        return false;
                }
                else if (! doctypeSkipped && startsWith (p, "<!DOCTYPE"))
                {
                    doctypeSkipped = true;
                    p += 9;

                    for (int open = 1; open > 0; ++p)
                    {
                        if (*p == 0)   return false;
                        if (*p == '<') ++open;
                        if (*p == '>') --open;
                    }
                }
                else
                {
                    return true;
                }
            }
        }

        /** Between children the framework skips whitespace and comments alike. */
        void skipSpacesAndComments()
        {
            for (;;)
            {
                while (isSpace (*p))
                    ++p;

                if (! startsWith (p, "<!--") || ! skipPast ("-->", 4))
                    return;
            }
        }

        /** At '&' inside a value: the reference the scan accepted, read as the framework
            reads it. The five predefined entities in any letter case, numeric character
            references, and any other name as the bare name.
        */
        bool readReference()
        {
            ++p;

            if (*p == '#')
            {
                ++p;
                const bool hex = (*p == 'x' || *p == 'X');

                if (hex)
                    ++p;

                uint32_t code = 0;
                int digits = 0;

                for (; *p != ';'; ++p, ++digits)
                {
                    const int d = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p)
                                      : ((*p >= '0' && *p <= '9') ? *p - '0' : -1);

                    if (d < 0 || digits >= (hex ? 8 : 10))
                        return false;

                    code = hex ? (code << 4) | (uint32_t) d : code * 10 + (uint32_t) d;

                    if (code > 0x10ffff)
                        return false;
                }

                if (digits == 0 || code == 0 || (code >= 0xd800 && code <= 0xdfff))
                    return false;

                ++p;
                appendUTF8 (decoded, code);
                return true;
            }

            auto* start = p;

            while (isNameChar (*p))
                ++p;

            if (*p != ';' || p == start)
                return false;

            const auto n = (size_t) (p - start);
            ++p;

            if (equalsIgnoringCase (start, n, "amp"))        decoded += '&';
            else if (equalsIgnoringCase (start, n, "quot"))  decoded += '"';
            else if (equalsIgnoringCase (start, n, "apos"))  decoded += '\'';
            else if (equalsIgnoringCase (start, n, "lt"))    decoded += '<';
            else if (equalsIgnoringCase (start, n, "gt"))    decoded += '>';
            else                                              decoded.append (start, n);

            return true;
        }

        /** A quoted value, p at the quote. Only the value is kept when `keep` is set. */
        bool readValue (juce::String* keep)
        {
            const char quote = *p++;
            auto* start = p;

            while (*p != quote && *p != '&')
            {
                if (*p == 0)
                    return false;

                ++p;
            }

            if (*p == quote)
            {
                if (keep != nullptr)
                    *keep = values.get (start, (size_t) (p - start));

                ++p;
                return true;
            }

            decoded.assign (start, (size_t) (p - start));

            while (*p != quote)
            {
                if (*p == 0)
                    return false;

                if (*p == '&')
                {
                    if (! readReference())
                        return false;

                    continue;
                }

                auto* run = p;

                while (*p != quote && *p != '&' && *p != 0)
                    ++p;

                decoded.append (run, (size_t) (p - run));
            }

            ++p;

            if (keep != nullptr)
                *keep = juce::String (juce::CharPointer_UTF8 (decoded.data()),
                                      juce::CharPointer_UTF8 (decoded.data() + decoded.size()));
            return true;
        }

        enum class Step { startTag, skipped, ended, fail };

        /** Between an element's children: moves past text (which the framework keeps as
            a text element, which the tree has no place for, ending at the first '<' that
            opens no comment), a CDATA section, or an end tag, and says which it was; or
            stays at a start tag. Fails where the framework's reading would.
        */
        Step skipTextOrEnd()
        {
            if (*p == 0)
                return Step::fail;

            if (*p != '<')
            {
                for (;;)
                {
                    if (*p == 0)
                        return Step::fail;

                    if (*p == '<')
                    {
                        if (! startsWith (p, "<!--"))
                            return Step::skipped;

                        if (! skipPast ("-->", 4))
                            return Step::fail;

                        continue;
                    }

                    // Whitespace alone makes no text element (a reference may).
                    if (! isSpace (*p))
                        holdsText = true;

                    // A reference in text is checked as in a value; what it stands for
                    // is not kept.
                    if (*p == '&')
                    {
                        if (! readReference())
                            return Step::fail;

                        continue;
                    }

                    ++p;
                }
            }

            if (p[1] == '/')
            {
                // The framework ends the element at the next '>', whatever its name.
                auto* end = std::strchr (p, '>');

                if (end == nullptr)
                    return Step::fail;

                p = end + 1;
                return Step::ended;
            }

            if (startsWith (p, "<![CDATA["))
            {
                p += 9;

                if (! skipPast ("]]>", 0))
                    return Step::fail;

                holdsText = true;
                return Step::skipped;
            }

            if (p[1] == '!' || p[1] == '?')
                return Step::fail;

            return Step::startTag;
        }

        /** Between an element's children: moves past whitespace, comments, text and
            CDATA sections to the next start tag (where it stays) or past the next end tag.
        */
        Step skipToStartOrEndTag()
        {
            for (;;)
            {
                skipSpacesAndComments();
                const auto step = skipTextOrEnd();

                if (step != Step::skipped)
                    return step;
            }
        }

        /** Inside an element left out, p after its start tag, at the given depth
            (counting the root as 1): moves past its end as the reading of its content
            would, telling the filter of the elements inside it, and building nothing.
            False where reading would have given up.
        */
        bool skipContent (size_t depthOfElement)
        {
            size_t depth = 1;

            while (depth > 0)
            {
                const auto step = skipToStartOrEndTag();

                if (step == Step::fail)
                    return false;

                if (step == Step::ended)
                {
                    if (--depth > 0)
                        filter->skippedElementEnded();

                    continue;
                }

                bool isOpen = false;

                if (! skipStartTag (isOpen))
                    return false;

                if (isOpen)
                {
                    if (depthOfElement + depth > (size_t) SafeXmlParser::maxNestingDepth)
                        return false;

                    ++depth;
                }
                else
                {
                    filter->skippedElementEnded();
                }
            }

            return true;
        }

        /** At the '<' of a start tag inside an element left out: reads past it as
            readStartTag does, and tells the filter of it.
        */
        bool skipStartTag (bool& isOpen)
        {
            const int type = readTagName();

            if (type < 0)
                return false;

            auto* attributesStart = p;

            while (! atTagEnd (isOpen))
                if (readAttributeName() < 0 || ! readEquals() || ! readValue (nullptr))
                    return false;

            const XmlTreeReader::SkippedTag tag { names.identifier (type), attributesStart, p };
            p += isOpen ? 1 : 2;
            filter->skippedElementStarted (tag);
            return true;
        }

        /** At the '<' of a start tag: moves past it and the spaces after it, and reads the
            tag's name as readName does.
        */
        int readTagName()
        {
            ++p;

            while (isSpace (*p))
                ++p;

            return readName();
        }

        /** The name at p, moved past: its index in the table, or -1 where none starts. */
        int readName()
        {
            auto* start = p;

            auto hash = hashStart;

            while (isNameChar (*p))
                hash = hashStep (hash, *p++);

            return p == start ? -1 : names.find (start, (size_t) (p - start), hash);
        }

        /** An attribute's name as readName reads it, counted among the document's
            distinct attribute names: -1 also past the most the reader may take.
        */
        int readAttributeName()
        {
            const int name = readName();

            if (name >= 0)
            {
                auto& entry = names[name];

                if (! entry.attributeName)
                {
                    entry.attributeName = true;

                    if (++numAttributeNames > maxAttributeNames)
                    {
                        tooManyNames = true;
                        return -1;
                    }
                }
            }

            return name;
        }

        /** After an attribute's name: moves past "=" and the spaces around it, to the
            quote of the value; false when either is missing.
        */
        bool readEquals()
        {
            while (isSpace (*p))
                ++p;

            if (*p++ != '=')
                return false;

            while (isSpace (*p))
                ++p;

            return *p == '"' || *p == '\'';
        }

        /** Between attributes: moves past spaces, and says whether the tag ends there
            ("/>" or ">", not moved past) and whether its element has content.
        */
        bool atTagEnd (bool& isOpen)
        {
            while (isSpace (*p))
                ++p;

            if (p[0] == '/' && p[1] == '>')
            {
                isOpen = false;
                return true;
            }

            if (*p == '>')
            {
                isOpen = true;
                return true;
            }

            return false;
        }

        /** At the '<' of a start tag: makes its tree, and says whether it has content. */
        bool readStartTag (juce::ValueTree& tree, bool& isOpen)
        {
            auto* tagStart = p;
            const int type = readTagName();

            if (type < 0)
                return false;

            const auto serial = ++elementSerial;
            bool direct = true;
            int numAttributes = 0;
            attributes.clear();

            for (;;)
            {
                if (atTagEnd (isOpen))
                {
                    p += isOpen ? 1 : 2;
                    break;
                }

                const int name = readAttributeName();

                if (name < 0 || ! readEquals())
                    return false;

                if (direct)
                {
                    auto& entry = names[name];

                    // The framework keeps both of two attributes of one name, and makes
                    // a block of a "base64:" one: its own parser reads such a tag.
                    if (entry.lastElement == serial || entry.base64Prefix
                         || ++numAttributes > XmlTreeReader::maxAttributesWrittenDirectly)
                        direct = false;

                    entry.lastElement = serial;
                }

                if (direct)
                {
                    attributes.push_back ({ name, {} });

                    if (! readValue (&attributes.back().value))
                        return false;
                }
                else if (! readValue (nullptr))
                {
                    return false;
                }
            }

            if (direct)
            {
                if (attributes.size() <= maxPropertiesMadeAtOnce)
                {
                    properties.clear();

                    for (auto& a : attributes)
                        properties.emplace_back (names.identifier (a.name), juce::var (std::move (a.value)));

                    tree = treeMakers[attributes.size()] (names.identifier (type), properties.data());
                    return true;
                }

                tree = juce::ValueTree (names.identifier (type));

                for (auto& a : attributes)
                    tree.setProperty (names.identifier (a.name), std::move (a.value), nullptr);

                return true;
            }

            // The start tag alone, closed, through the framework's parser and tree maker.
            everyElementDirect = false;
            auto* tagEnd = p - (isOpen ? 1 : 2);
            const auto tagText = juce::String (juce::CharPointer_UTF8 (tagStart), juce::CharPointer_UTF8 (tagEnd)) + "/>";
            juce::XmlDocument document (tagText);

            if (auto element = document.getDocumentElement())
                tree = juce::ValueTree::fromXml (*element);

            return tree.isValid();
        }
    };
}

const char* XmlTreeReader::SkippedTag::findAttribute (const char* name, size_t& valueLength) const noexcept
{
    // The tag was read already: names and quoted values alternate, separated by spaces
    // and "=".
    const auto nameLength = std::strlen (name);

    for (auto* q = attributesStart; q < attributesEnd;)
    {
        while (q < attributesEnd && isSpace (*q))
            ++q;

        auto* attributeName = q;

        while (q < attributesEnd && isNameChar (*q))
            ++q;

        const auto length = (size_t) (q - attributeName);

        while (q < attributesEnd && (isSpace (*q) || *q == '='))
            ++q;

        if (q >= attributesEnd || length == 0)
            return nullptr;

        const char quote = *q++;
        auto* value = q;

        while (q < attributesEnd && *q != quote)
            ++q;

        if (length == nameLength && std::memcmp (attributeName, name, length) == 0)
        {
            valueLength = (size_t) (q - value);
            return value;
        }

        ++q;
    }

    return nullptr;
}

XmlTreeReader::Result XmlTreeReader::read (const char* utf8Text, ElementFilter* filter, size_t maxDistinctAttributeNames)
{
    if (utf8Text == nullptr)
        return {};

    Reader reader (utf8Text, filter, maxDistinctAttributeNames);
    return reader.run();
}

} // namespace quorvelle_engine
