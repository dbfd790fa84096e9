#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>

using quorvelle_engine::SafeXmlParser;

namespace
{
    juce::String nested (int depth, const juce::String& tag = "A")
    {
        return juce::String::repeatedString ("<" + tag + ">", depth) + juce::String::repeatedString ("</" + tag + ">", depth);
    }

    juce::String repeated (const juce::String& text, int times)
    {
        return juce::String::repeatedString (text, times);
    }

    /** The bytes of a literal, NULs inside it included, without its terminator. */
    template <size_t n>
    juce::MemoryBlock bytesOf (const char (&literal)[n])
    {
        return juce::MemoryBlock (literal, n - 1);
    }

    int depthOf (const juce::XmlElement& e)
    {
        int depth = 1;

        for (auto* c = e.getFirstChildElement(); c != nullptr; c = c->getFirstChildElement())
            ++depth;

        return depth;
    }
}

TEST (SafeXmlParserTest, NestingDeeperThanTheLimitIsRefusedWithoutRecursing)
{
    // 30,000 levels overflow the framework parser's stack: the scan must refuse them
    // before the parser runs.
    auto deep = SafeXmlParser::parseText (nested (30000));
    EXPECT_EQ (deep.xml, nullptr);
    EXPECT_TRUE (deep.error.contains ("nested too deep")) << deep.error;

    struct Case { int depth; bool accepted; };
    const Case cases[] = { { 1, true }, { 512, true }, { 513, false } };

    for (auto& c : cases)
    {
        auto r = SafeXmlParser::parseText (nested (c.depth));
        EXPECT_EQ (r.xml != nullptr, c.accepted) << c.depth << ": " << r.error;

        if (r.xml != nullptr)
        {
            EXPECT_EQ (depthOf (*r.xml), c.depth);
        }
    }
}

TEST (SafeXmlParserTest, OnlyRealElementsCountTowardsTheDepth)
{
    // Markup-like text inside quoted values, comments, CDATA and self-closing elements
    // opens nothing; counting it would refuse files the program writes itself.
    const auto inner = repeated ("<A>", 1000);

    struct Case { juce::String text; juce::String expectedAttribute; int expectedChildren; };
    const Case cases[] =
    {
        { "<R v=\"" + inner + "\"/>",                       inner, 0 },
        { "<R v='" + inner + "'/>",                         inner, 0 },
        { "<R><!--" + inner + "--></R>",                    {},    0 },
        { "<R><![CDATA[" + inner + "]]></R>",               {},    1 },   // one text element
        { "<R>" + repeated ("<B x=\"1\"/>", 1000) + "</R>", {},    1000 },
        { "<?xml version=\"1.0\"?><!-- " + inner + " --><R/>", {}, 0 },
    };

    for (auto& c : cases)
    {
        auto r = SafeXmlParser::parseText (c.text);
        ASSERT_NE (r.xml, nullptr) << c.text.substring (0, 40) << ": " << r.error;
        EXPECT_EQ (r.xml->getStringAttribute ("v"), c.expectedAttribute);
        EXPECT_EQ (r.xml->getNumChildElements(), c.expectedChildren) << c.text.substring (0, 40);
    }
}

TEST (SafeXmlParserTest, ConstructsTheFrameworkReadsDifferentlyAreRefused)
{
    // Each of these makes the framework's parser go where a simple reading does not:
    // an instruction followed by text inside an element makes it loop for ever; an
    // unquoted value ends the element early, so that what follows (here, in quotes)
    // is parsed as elements; a bare '&' makes it search ahead for a ';' past tags and
    // comments.
    const juce::String refused[] =
    {
        "<A><?p?>x</A>",
        "<A><B><?p?> y</B></A>",
        "<A x=1 \"" + nested (2000) + "\"></A>",
        "<A>&<!--;" + nested (2000) + "--></A>",
        "<A v=\"&\" w=\";\"/>",
        "<A>&#;</A>",
        "<A>&#x110000;</A>",
        "<A <!-- c --> x=\"1\"/>",
        "<A></A",
        juce::String::fromUTF8 ("<\xc3\xa9/>"),
    };

    for (auto& text : refused)
    {
        auto r = SafeXmlParser::parseText (text);
        EXPECT_EQ (r.xml, nullptr) << text.substring (0, 40);
        EXPECT_TRUE (r.error.isNotEmpty()) << text.substring (0, 40);
    }

    // What the framework writes stays readable: every reference form it uses.
    juce::XmlElement written ("R");
    written.setAttribute ("v", juce::String::fromUTF8 ("a&b<c>\"d'\x01 \xc3\xa9"));
    written.addTextElement ("t & <u>\n");
    auto back = SafeXmlParser::parseText (written.toString());
    ASSERT_NE (back.xml, nullptr) << back.error;
    EXPECT_TRUE (back.xml->isEquivalentTo (&written, false));
}

TEST (SafeXmlParserTest, EntitiesAreNeverResolvedOrExpanded)
{
    quorvelle_test::ScopedTempFolder temp;
    auto markerFile = temp.folder.getChildFile ("marker.dtd");
    markerFile.replaceWithText ("<!ENTITY t \"QVMARKER-7731\">");
    const auto path = markerFile.getFullPathName();

    const juce::String documents[] =
    {
        // The external subset: the framework reads the named file for its entities.
        "<!DOCTYPE R SYSTEM \"" + path + "\"><R v=\"&t;\">&t;</R>",
        // A parameter entity naming the file, spliced into a general entity.
        "<!DOCTYPE R [<!ENTITY % p SYSTEM \"" + path + "\"> %p; ]><R v=\"&t;\">&t;</R>",
        // Internal entities, one of them expanding into markup and into itself.
        "<!DOCTYPE R [<!ENTITY t \"QVMARKER-7731\"><!ENTITY m \"<X>&m;</X>\">]><R v=\"&t;\">&t;&m;</R>",
    };

    for (auto& text : documents)
    {
        auto r = SafeXmlParser::parseText (text);
        ASSERT_NE (r.xml, nullptr) << text << ": " << r.error;
        EXPECT_FALSE (r.xml->toString().contains ("QVMARKER")) << r.xml->toString();
        EXPECT_EQ (r.xml->getChildByName ("X"), nullptr);
        EXPECT_EQ (r.xml->getStringAttribute ("v"), "t");   // an unknown entity reads as its name
    }

    // The predefined entities and character references are read as usual.
    auto plain = SafeXmlParser::parseText ("<!DOCTYPE R><R v=\"&amp;&lt;&#65;&#x42;\"/>");
    ASSERT_NE (plain.xml, nullptr) << plain.error;
    EXPECT_EQ (plain.xml->getStringAttribute ("v"), "&<AB");
}

TEST (SafeXmlParserTest, FilesAreReadWithinBoundsAndOnlyWhenRegular)
{
    quorvelle_test::ScopedTempFolder temp;
    auto file = temp.folder.getChildFile ("doc.xml");

    // UTF-16 with its byte order mark, as the framework's file reading accepted it.
    juce::MemoryOutputStream utf16;
    utf16.writeByte ((char) 0xff);
    utf16.writeByte ((char) 0xfe);

    for (auto c : juce::String::fromUTF8 ("<R v=\"\xc3\xa9\"/>"))
        utf16.writeShort ((short) c);

    file.replaceWithData (utf16.getData(), utf16.getDataSize());
    auto r = SafeXmlParser::parseFile (file);
    ASSERT_NE (r.xml, nullptr) << r.error;
    EXPECT_EQ (r.xml->getStringAttribute ("v"), juce::String::fromUTF8 ("\xc3\xa9"));

    // A device never ends: it is refused unread.
    auto device = SafeXmlParser::parseFile (juce::File ("/dev/zero"));
    EXPECT_EQ (device.xml, nullptr);
    EXPECT_EQ (device.error, "not a regular file");

    EXPECT_EQ (SafeXmlParser::parseFile (temp.folder.getChildFile ("missing.xml")).xml, nullptr);
}

TEST (SafeXmlParserTest, FilesAreTakenAsTextAsTheFrameworkTakesTheirBytes)
{
    // Whatever a file's bytes, its text is the one juce::String::createStringFromData
    // makes of them: valid UTF-8 as it is (after a byte order mark), UTF-16 by its mark,
    // anything else as Windows-1252, and the text ends at a NUL. Each case sits after a
    // long enough run of ASCII, and at the file's end, so that both the steps over ASCII
    // and the byte-wise ones reach it.
    const char* const values[] =
    {
        "plain",
        "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",      // two, three and four bytes
        "\x80",                                      // a continuation with no lead
        "\xc3",                                      // a lead with no continuation
        "\xe2\x82",                                  // one too few
        "\xc3\x41",                                  // a lead before ASCII
        "\xf4\x90\x80\x80",                          // beyond U+10FFFF
        "\xf8\x88\x80\x80\x80",                      // five bytes
        "\xfe", "\xff",
        "abcdefg\xc3\xa9" "abcdefgh",                // a sequence across an eight-byte step
    };

    quorvelle_test::ScopedTempFolder temp;
    auto file = temp.folder.getChildFile ("doc.xml");

    const auto expectSameAsTheFramework = [&file] (const juce::MemoryBlock& bytes)
    {
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto expected = SafeXmlParser::parseText (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
        const auto actual = SafeXmlParser::parseFile (file);
        EXPECT_EQ (actual.error, expected.error);
        ASSERT_EQ (actual.xml != nullptr, expected.xml != nullptr);

        if (expected.xml != nullptr)
        {
            EXPECT_TRUE (actual.xml->isEquivalentTo (expected.xml.get(), false)) << actual.xml->toString();
        }

        const auto tree = SafeXmlParser::parseFileToTree (file);
        EXPECT_EQ (tree.error, expected.error);
        EXPECT_EQ (tree.text, juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
    };

    for (auto* value : values)
    {
        for (const bool withMark : { false, true })
        {
            for (const bool atTheEnd : { false, true })
            {
                SCOPED_TRACE (juce::String (value).quoted() + (withMark ? " after a mark" : "") + (atTheEnd ? " at the end" : ""));
                juce::MemoryOutputStream out;

                if (withMark)
                    out.write ("\xef\xbb\xbf", 3);

                out << "<R pad=\"0123456789abcdef\" v=\"";
                out.write (value, std::strlen (value));
                out << "\"/>";

                if (atTheEnd)
                    out.write (value, std::strlen (value));

                expectSameAsTheFramework (out.getMemoryBlock());
            }
        }
    }

    // The text ends at a NUL, whatever follows it; a mark alone is an empty text.
    const juce::MemoryBlock others[] = { bytesOf ("<R v=\"x\"/>\0<unclosed"), bytesOf ("<R v=\"abcdefghijkl\0mn\"/>"),
                                         bytesOf ("\xef\xbb\xbf"), bytesOf ("<R/>\0\xff"), bytesOf ("<R v=\"abcdefghijklmnop\"/>\0") };

    for (auto& bytes : others)
    {
        SCOPED_TRACE (bytes.toString());
        expectSameAsTheFramework (bytes);
    }
}
