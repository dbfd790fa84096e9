/*
 * Checks that reading XML text straight into a juce::ValueTree gives what the longer route gives:
 * SafeXmlParser builds juce elements, and ValueTree::fromXml turns those into a tree. The longer
 * route is the reference, so expected trees and error texts are taken from it at run time, not
 * written by hand. Trees are compared twice, first node by node to name the place of a difference,
 * then as serialised bytes. The tests with a filter also derive, from the reference elements,
 * which elements must be gone and which calls the filter must have received. Some tests call
 * XmlTreeReader themselves, because SafeXmlParser may hand a text to the framework's parser and
 * would then agree with it without using the reader.
 */
#include "../support/quorvelle_TestSupport.h"
#include "../support/quorvelle_TestEdits.h"
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>
#include <quorvelle_engine/utilities/quorvelle_XmlTreeReader.h>

using quorvelle_engine::SafeXmlParser;
using quorvelle_engine::XmlTreeReader;

namespace
{
    // Gives the kind of a value as a word, for comparing and for failure messages. Comparing text
    // alone would let the int 1 pass for the string "1". Kinds not listed here share "other", so
    // two of those are told apart by their text alone.
    const char* typeOf (const juce::var& v)
    {
        if (v.isVoid())        return "void";
        if (v.isString())      return "string";
        if (v.isBinaryData())  return "binary";
        if (v.isInt())         return "int";
        if (v.isInt64())       return "int64";
        if (v.isDouble())      return "double";
        if (v.isBool())        return "bool";
        return "other";
    }

    /** Whether two trees are the same: types, properties in order with the same names,
        kinds of value and values, children in order. Says where they first differ.
    */
    ::testing::AssertionResult sameTree (const juce::ValueTree& expected, const juce::ValueTree& actual,
                                         const juce::String& path = "")
    {
        // The path grows with the recursion: the root A gives "/A", its first child is called with
        // "/A[0]" and, if it is a B, reports itself as "/A[0]/B".
        const auto here = path + "/" + expected.getType().toString();

        if (expected.isValid() != actual.isValid())
            return ::testing::AssertionFailure() << here << ": valid " << expected.isValid() << " vs " << actual.isValid();

        // After the check above both are invalid here, and two invalid trees count as equal; there
        // is no type, property or child left to compare.
        if (! expected.isValid())
            return ::testing::AssertionSuccess();

        // Identifier's own comparison goes by the address of the pooled name, not by its letters.
        // A type with the right letters that did not come from the pool fails here too, and the
        // message then shows a name that looks right.
        if (expected.getType() != actual.getType() || expected.getType().toString() != actual.getType().toString())
            return ::testing::AssertionFailure() << here << ": type " << actual.getType().toString();

        if (expected.getNumProperties() != actual.getNumProperties())
            return ::testing::AssertionFailure() << here << ": " << expected.getNumProperties() << " properties vs "
                                                 << actual.getNumProperties();

        // The counts are equal by now, so i is a valid index in both trees. Order matters: x then
        // y against y then x fails at index 0.
        for (int i = 0; i < expected.getNumProperties(); ++i)
        {
            const auto name = expected.getPropertyName (i);

            if (actual.getPropertyName (i) != name)
                return ::testing::AssertionFailure() << here << ": property " << i << " is " << actual.getPropertyName (i).toString()
                                                     << ", not " << name.toString();

            // The first of each name here; the whole tree, by index, in sameStream.
            const auto& a = expected.getProperty (name);
            const auto& b = actual.getProperty (name);

            // The String wrapper makes this a comparison of characters; two plain const char*
            // would be compared by address.
            if (juce::String (typeOf (a)) != typeOf (b))
                return ::testing::AssertionFailure() << here << "@" << name.toString() << ": " << typeOf (b) << ", not " << typeOf (a);

            // The kinds are known to match here, so when a holds binary data b does too, and both
            // blocks can be dereferenced. Binary values are compared byte for byte, the others by
            // their text.
            if (a.isBinaryData() ? *a.getBinaryData() != *b.getBinaryData() : a.toString() != b.toString())
                return ::testing::AssertionFailure() << here << "@" << name.toString() << ": \"" << b.toString()
                                                     << "\", not \"" << a.toString() << "\"";
        }

        if (expected.getNumChildren() != actual.getNumChildren())
            return ::testing::AssertionFailure() << here << ": " << expected.getNumChildren() << " children vs "
                                                 << actual.getNumChildren();

        for (int i = 0; i < expected.getNumChildren(); ++i)
        {
            // The first difference found in a subtree is returned unchanged, so the message keeps
            // the full path down to it, and later siblings are not looked at.
            auto r = sameTree (expected.getChild (i), actual.getChild (i), here + "[" + juce::String (i) + "]");

            if (! r)
                return r;
        }

        return ::testing::AssertionSuccess();
    }

    /** The trees written out as the framework stores them: every property by index
        (two of one name included) with its kind of value, every child.
    */
    ::testing::AssertionResult sameStream (const juce::ValueTree& expected, const juce::ValueTree& actual)
    {
        // This can only say that the trees differ, not where, which is why sameTree is run before
        // it. It catches what a lookup by name hides, such as a different second value under a
        // repeated name.
        juce::MemoryOutputStream a, b;
        expected.writeToStream (a);
        actual.writeToStream (b);

        if (a.getMemoryBlock() == b.getMemoryBlock())
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "the trees differ when written out";
    }

    ::testing::AssertionResult sameTreeAndStream (const juce::ValueTree& expected, const juce::ValueTree& actual)
    {
        // The byte comparison runs only when the node by node one passed; otherwise its more
        // precise message is returned.
        auto r = sameTree (expected, actual);
        return r ? sameStream (expected, actual) : r;
    }

    /** The present path's answer and the tree path's agree in everything. */
    void expectSameReading (const SafeXmlParser::Result& present, const SafeXmlParser::TreeResult& fast)
    {
        EXPECT_EQ (fast.error, present.error);
        EXPECT_EQ (fast.mayHoldBase64Values, present.mayHoldBase64Values);
        // A tree must exist exactly when the reference has elements. ASSERT leaves this helper
        // only, not the test that called it, so a caller's loop goes on with its next text.
        ASSERT_EQ (fast.tree.isValid(), present.xml != nullptr) << present.error;

        if (present.xml != nullptr)
        {
            EXPECT_TRUE (sameTreeAndStream (juce::ValueTree::fromXml (*present.xml), fast.tree));

            // Elements come with the tree only for some texts, as when the framework's parser did
            // the reading, so their absence is no failure here.
            if (fast.elements != nullptr)
            {
                // The false asks for the attributes in the same order as well, not just for the
                // same set.
                EXPECT_TRUE (fast.elements->isEquivalentTo (present.xml.get(), false));
            }

            // The promise that the elements can be had from the tree.
            if (fast.sameElementsFromTree)
            {
                // Checked in one direction: a true flag must hold, while a false one is not
                // questioned even if the tree would give the same elements. The exact value of the
                // flag is pinned by the table in the first test.
                EXPECT_TRUE (fast.tree.createXml()->isEquivalentTo (present.xml.get(), false));
            }
        }
    }

    // Failures are reported from inside the helper, so callers in a loop set a SCOPED_TRACE to
    // show which text was being read.
    void expectSameReadingOfText (const juce::String& text)
    {
        expectSameReading (SafeXmlParser::parseText (text), SafeXmlParser::parseTextToTree (text));
    }

    /** The reader's own tree (not the framework's, which it hands difficult text to). */
    XmlTreeReader::Result readDirectly (const juce::String& text)
    {
        // The text is checked before it is read, the same order for all direct calls in these
        // tests. The check is an EXPECT because ASSERT cannot be used in a function that returns a
        // value, so the read still runs after a failed check.
        const auto error = SafeXmlParser::checkText (text.toRawUTF8());
        EXPECT_TRUE (error.isEmpty()) << error;
        return XmlTreeReader::read (text.toRawUTF8());
    }

    // Builds one element with n differently named attributes and a small child after them. For n =
    // 2 the text is <A n0="v0&amp;" n1="v1&amp;"><B x="1"/></A>. Each value holds an entity, so it
    // has to be decoded and cannot just be copied, and the child shows that reading goes on
    // properly after the long tag.
    juce::String manyAttributes (int n)
    {
        juce::String text ("<A");

        for (int i = 0; i < n; ++i)
            text << " n" << i << "=\"v" << (i % 7) << "&amp;\"";

        return text + "><B x=\"1\"/></A>";
    }
}

// Each text is read through SafeXmlParser and then by the reader alone. The first pass could
// succeed through the framework's parser, so the second is what proves that the reader itself
// handles the construct.
TEST (XmlTreeReaderTest, EachConstructIsReadAsTheFrameworkReadsIt)
{
    // The last field is the expected sameElementsFromTree: whether createXml on the tree gives
    // back the parsed elements. It is false for text and CDATA, which a ValueTree cannot hold, for
    // repeated names, for base64 attributes, and for more attributes than the direct limit even
    // when nothing was lost.
    struct Case { const char* what; juce::String text; bool sameElementsFromTree; };
    // Some rows rest on rules that are easy to miss. End tags close the innermost open element
    // whatever their name, so in <A><B><C></D></E><F/></A> the D closes C, the E closes B, and F
    // is a child of A. Whitespace between tags leaves the flag true, but a space written as &#32;
    // counts as text and makes it false.
    const Case cases[] =
    {
        { "attributes, both quotes",   "<A x=\"1\" y='two' z=\"\"/>", true },
        { "no space between them",     "<A a=\"1\"b='2'/>", true },
        { "spaces around =",           "<A  x = \"1\"\n\ty\t=\t'2' ></A >", true },
        { "a gap after <",             "< A x=\"1\"><  B/></A>", true },
        { "predefined entities",       "<A v=\"&amp;&lt;&gt;&quot;&apos;\" w=\"&AMP;&Lt;&gT;&QUOT;&Apos;\"/>", true },
        { "numeric references",        "<A v=\"&#65;&#x42;&#X43;&#233;&#x20AC;&#x1F600;&#0065;&#10;&#x9;\"/>", true },
        { "unknown entities",          "<A v=\"a&nbsp;b&foo.bar;c&amp2;\"/>", true },
        { "markup and breaks in a value", "<A v=\"a<b>c/>\" w=\"one\r\ntwo\rthree\tfour\"/>", true },
        { "UTF-8 in values",           juce::String (juce::CharPointer_UTF8 ("<A v=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\" w='\xc3\x9f'/>")), true },
        { "text elements",             "<A>hello<B/>world &amp; more<C>inner text</C></A>", false },
        { "whitespace only",           "<A>\n  <B/>\n\t<C/>  \r\n</A>", true },
        { "a reference to a space",    "<A>&#32;<B/></A>", false },
        { "CDATA",                     "<A><![CDATA[<B x=\"1\"/>]]><C/><![CDATA[]]></A>", false },
        { "CDATA below the root",      "<A><B><![CDATA[x]]></B></A>", false },
        { "comments",                  "<!-- a --><A><!-- b --><B/>te<!-- c -->xt<!--d--></A><!-- after -->", false },
        { "declaration and instructions", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?other x?><A/>", true },
        { "a document type removed",   "<?xml version=\"1.0\"?><!DOCTYPE A [<!ENTITY e \"boom\"><!ENTITY f SYSTEM \"/etc/passwd\">]><A v=\"&e;&f;\"/>", true },
        { "end tags of other names",   "<A><B><C></D></E><F/></A>", true },
        { "anything after the root",   "<A x=\"1\"/>trailing <B/> text", true },
        { "names of every kind",       "<a-b.c:d_e _1=\"x\" -n=\"y\" .m=\"z\" x:y=\"w\"><x.y/></a-b.c:d_e>", true },
        { "the same name twice",       "<A x=\"1\" y=\"2\" x=\"3\"><B x=\"4\" x=\"4\"/></A>", false },
        { "base64 values",             "<A base64:data=\"SGVsbG8=\" base64:bad=\"***\" base64:=\"QQ==\" plain=\"p\"/>", false },
        { "the most attributes written directly", manyAttributes (XmlTreeReader::maxAttributesWrittenDirectly), true },
        { "one more than that",        manyAttributes (XmlTreeReader::maxAttributesWrittenDirectly + 1), false },
        { "many attributes",           manyAttributes (5000), false },
        { "nested to the limit",       juce::String::repeatedString ("<A v=\"1\">", SafeXmlParser::maxNestingDepth)
                                         + juce::String::repeatedString ("</A>", SafeXmlParser::maxNestingDepth), true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectSameReadingOfText (c.text);

        auto present = SafeXmlParser::parseText (c.text);
        // Every text in this table has to be accepted by the reference. Without this stop a
        // refused text would be dereferenced below.
        ASSERT_NE (present.xml, nullptr) << present.error;
        auto direct = readDirectly (c.text);
        EXPECT_TRUE (sameTreeAndStream (juce::ValueTree::fromXml (*present.xml), direct.tree));
        // Compared for equality, so a flag that is needlessly false fails as well as one that is
        // wrongly true.
        EXPECT_EQ (direct.sameElementsFromTree, c.sameElementsFromTree);
    }
}

namespace
{
    /** Leaves out every element named DROP, and writes down what it hears of the
        elements inside them: "<" and the name, with the raw value of an attribute "x"
        when there is one, for a start, ">" for an end.
    */
    struct DroppingFilter  : public XmlTreeReader::ElementFilter
    {
        // The match is exact and case-sensitive. A refusal is written down as "drop"; a kept
        // element leaves no event and shows up only in keptEnds when it ends.
        bool keepElement (const juce::ValueTree& e) override
        {
            if (e.getType().toString() != "DROP")
                return true;

            events.add ("drop");
            return false;
        }

        // Only counted, since the expected number covers kept elements below the root; a call for
        // the root as well would make the count one too high.
        void keptElementEnded() override   { ++keptEnds; }

        void skippedElementStarted (const XmlTreeReader::SkippedTag& tag) override
        {
            size_t length = 0;
            auto event = "<" + tag.type.toString();

            // The value comes as a pointer and a length and is taken raw, while expectedEvents
            // uses the decoded attribute. The two agree because the x values inside dropped
            // elements in the compared texts hold no references. For a repeated x the first one
            // must be found, as getStringAttribute finds it.
            if (const auto* x = tag.findAttribute ("x", length))
                event << " x=" << juce::String (juce::CharPointer_UTF8 (x), length);

            events.add (event);
        }

        // Also heard for the refused element itself, after its contents, so <DROP/> alone gives
        // "drop >".
        void skippedElementEnded() override     { events.add (">"); }

        juce::StringArray events;
        int keptEnds = 0;
    };

    /** What the filter should hear, from the framework's elements: each DROP element's
        descendants in document order (the refused one's own end last), and the number of
        kept elements below the root.
    */
    void expectedEvents (const juce::XmlElement& e, bool inside, juce::StringArray& events, int& keptEnds, bool isRoot)
    {
        // Text and CDATA are text elements here and the filter has no call for them, so they add
        // nothing to the expected events.
        if (e.isTextElement())
            return;

        // Only the outermost DROP counts as refused. One nested in it is just another skipped
        // element and is expected as "<DROP", because the filter is not asked again inside what it
        // already refused.
        const bool dropped = ! inside && e.getTagName() == "DROP";

        if (dropped)
            events.add ("drop");
        else if (inside)
            events.add ("<" + e.getTagName() + (e.hasAttribute ("x") ? " x=" + e.getStringAttribute ("x") : juce::String()));

        // The children come between an element's own start and end events, which gives the nesting
        // in document order. Everything below a dropped element is visited with inside set to
        // true.
        for (auto* c : e.getChildIterator())
            expectedEvents (*c, inside || dropped, events, keptEnds, false);

        if (inside || dropped)
            events.add (">");
        else if (! isRoot)
            ++keptEnds;
    }

    // Takes the DROP elements out of a reference tree, giving the tree a filtered read should
    // produce. The node passed in is not tested itself, so the root stays whatever its name.
    void removeDropped (juce::ValueTree& v)
    {
        // Counting down keeps the indices still to be visited right when a child is removed;
        // counting up would skip the sibling that moves into the gap.
        for (int i = v.getNumChildren(); --i >= 0;)
        {
            // A ValueTree is a handle to a shared node, so the recursion through c changes the
            // tree v belongs to. A removed child takes its whole subtree with it and needs no
            // visit.
            auto c = v.getChild (i);

            if (c.getType().toString() == "DROP")
                v.removeChild (i, nullptr);
            else
                removeDropped (c);
        }
    }
}

TEST (XmlTreeReaderTest, AFilterLeavesOutTheElementsItRefusesAndHearsOfWhatLayInsideThem)
{
    // Everything a document may hold, inside what is left out: the tree is the
    // framework's without those elements, and the filter hears of every element inside
    // them, nested, with its attributes as they stand in the text.
    const juce::String cases[] =
    {
        "<A><DROP/><B x=\"1\"/></A>",
        "<A><B><DROP x=\"top\"><C x=\"2\"><D/><DROP x=\"inner\"/></C>text<E y='q' x='single'/></DROP></B><F/></A>",
        "<A><DROP><!-- <NOT x=\"a\"/> --><![CDATA[<NOT/>]]><G x=\"a b\" z=\"&amp;&#65;\"/> text &amp; more </DROP></A>",
        "<A><DROP><H  x = \"spaced\"\n y=\"2\" ></H ><I x=\"a>b/\"/></DROP><J/></A>",
        "<A><DROP><K x=\"1\" x=\"2\" base64:x=\"QQ==\"/></DROP><DROP/><DROP></DROP></A>",
        "<A><DROP>" + juce::String::repeatedString ("<L x=\"d\">", 40) + juce::String::repeatedString ("</L>", 40) + "</DROP></A>",
        "<A><DROP><M></N></DROP><O/></A>",
    };

    for (auto& text : cases)
    {
        SCOPED_TRACE (text.substring (0, 100));
        auto xml = SafeXmlParser::parseText (text).xml;
        ASSERT_NE (xml, nullptr);

        // Tree and events are both derived from the same parsed elements, so a new text can be
        // added to the table without writing its expected result.
        auto expectedTree = juce::ValueTree::fromXml (*xml);
        removeDropped (expectedTree);
        juce::StringArray expected;
        int expectedKeptEnds = 0;
        // For the second text the events are: drop <C x=2 <D > <DROP x=inner > > <E x=single > >.
        // The outer x="top" does not appear, as a refused element is written only as "drop". The
        // kept ends are 2, for B and F; the root A is not counted.
        expectedEvents (*xml, false, expected, expectedKeptEnds, true);

        DroppingFilter filter;
        auto read = SafeXmlParser::parseTextToTree (text, &filter);
        // When filtered is false the tree still holds the DROP elements and the filter's record
        // says nothing, so the comparisons below would have no meaning.
        ASSERT_TRUE (read.filtered);
        EXPECT_TRUE (sameTreeAndStream (expectedTree, read.tree));
        EXPECT_EQ (filter.events.joinIntoString (" "), expected.joinIntoString (" "));
        EXPECT_EQ (filter.keptEnds, expectedKeptEnds);
    }

    // Text that cannot be read is refused as without a filter, also inside what is left
    // out.
    DroppingFilter filter;
    EXPECT_FALSE (SafeXmlParser::parseTextToTree ("<A><DROP><B x=1/></DROP></A>", &filter).tree.isValid());
}

TEST (XmlTreeReaderTest, RefusedTextIsRefusedWithTheSameReason)
{
    const juce::String cases[] =
    {
        "", "   ", "just text", "<A>", "<A><B></A>", "<A x=1/>", "<A x=\"1/>", "<A x/>", "<A>&bogus</A>",
        "<A v=\"&#;\"/>", "<A v=\"&#x110000;\"/>", "<A v=\"&#xD800;\"/>", "<A v=\"&#0;\"/>", "<A><?pi?></A>",
        "<A><!ELEMENT x></A>", "<A><!-- open</A>", "<A><![CDATA[open</A>", "<!DOCTYPE A><!DOCTYPE B><A/>",
        juce::String (juce::CharPointer_UTF8 ("<\xc3\xa9/>")), juce::String (juce::CharPointer_UTF8 ("<A \xc3\xa9=\"1\"/>")),
        "<A/ >", "text<A/>",
        juce::String::repeatedString ("<A>", SafeXmlParser::maxNestingDepth + 1)
          + juce::String::repeatedString ("</A>", SafeXmlParser::maxNestingDepth + 1),
        // References in text, below the root and after a child, as in values.
        "<A><B>x &#x110000; y</B></A>", "<A><B/>&#;</A>", "<A>&amp &lt;</A>", "<A>a&</A>",
        // A document type that never ends, or holds a '<' it does not balance.
        "<!DOCTYPE A [<!ENTITY e \"<\">]><A/>", "<!DOCTYPE A", "<!-- c --><!DOCTYPE A [ <A/>",
        "<A><!DOCTYPE B></A>",
    };

    for (auto& text : cases)
    {
        SCOPED_TRACE (text.substring (0, 60));
        // Refusal is checked on its own first, because the comparison after it would also pass if
        // both routes accepted the text.
        auto fast = SafeXmlParser::parseTextToTree (text);
        EXPECT_FALSE (fast.tree.isValid());
        EXPECT_TRUE (fast.error.isNotEmpty());
        expectSameReadingOfText (text);
    }
}

// Compares the verdict and the error text of a filtered read with those of the unfiltered
// reference. A filter may change what is in the tree, but not which texts are accepted.
TEST (XmlTreeReaderTest, TextRefusedInsideWhatAFilterLeavesOutIsRefusedWithTheSameReason)
{
    // The reader checks the text it skips as it checks the text it builds: what the
    // scan refuses inside an element left out is refused alike, with the scan's reason.
    const auto deepInside = [] (int levels)
    {
        return "<A><B/><DROP>" + juce::String::repeatedString ("<C>", levels)
                 + juce::String::repeatedString ("</C>", levels) + "</DROP></A>";
    };

    struct Case { juce::String text; bool accepted; };
    // The third and fourth texts differ only in <C/> against <C></C>, placed one level below a
    // DROP that is already at the limit. The self-closing form is accepted and the open one
    // refused, so an element that closes itself does not use up a level.
    const Case cases[] =
    {
        { deepInside (SafeXmlParser::maxNestingDepth - 2), true },    // the root, DROP and these: the limit
        { deepInside (SafeXmlParser::maxNestingDepth - 1), false },
        { juce::String::repeatedString ("<A>", SafeXmlParser::maxNestingDepth - 1) + "<DROP><C/></DROP>"
            + juce::String::repeatedString ("</A>", SafeXmlParser::maxNestingDepth - 1), true },
        { juce::String::repeatedString ("<A>", SafeXmlParser::maxNestingDepth - 1) + "<DROP><C></C></DROP>"
            + juce::String::repeatedString ("</A>", SafeXmlParser::maxNestingDepth - 1), false },
        { "<A><DROP>text &bogus more</DROP></A>", false },
        { "<A><DROP><B>&#xD800;</B></DROP></A>", false },
        { "<A><DROP>&#65;&amp;<B v=\"&lt;\"/></DROP></A>", true },
        { "<A><DROP><B><?pi?></B></DROP></A>", false },
        { "<A><DROP><B><!ELEMENT x></B></DROP></A>", false },
        { "<A><DROP><B x=\"1\" y></B></DROP></A>", false },
        { juce::String (juce::CharPointer_UTF8 ("<A><DROP><B \xc3\xa9=\"1\"/></DROP></A>")), false },
        { "<A><DROP><B></DROP>", false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text.substring (0, 80));
        const auto present = SafeXmlParser::parseText (c.text);
        // Pins the reference to the outcome in the table; otherwise both routes could change
        // together and the test would still pass.
        ASSERT_EQ (present.xml != nullptr, c.accepted) << present.error;

        DroppingFilter filter;
        const auto read = SafeXmlParser::parseTextToTree (c.text, &filter);
        EXPECT_EQ (read.tree.isValid(), c.accepted);
        EXPECT_EQ (read.error, present.error);

        if (c.accepted)
        {
            auto expectedTree = juce::ValueTree::fromXml (*present.xml);
            removeDropped (expectedTree);
            EXPECT_TRUE (read.filtered);
            EXPECT_TRUE (sameTreeAndStream (expectedTree, read.tree));
        }
    }
}

// The expected result of each damaged text is whatever the reference makes of it, so no damage
// needs to be classed as harmful or harmless beforehand.
TEST (XmlTreeReaderTest, DamagedTextIsReadOrRefusedAsThroughTheElementTree)
{
    // Every kind of construct, then the same text damaged in many small ways: bytes
    // removed, markup characters put in, pieces repeated. Each damaged text is read, or
    // refused with the same reason, as through the scan and the element tree, with or
    // without a filter leaving elements out.
    const juce::String seed (juce::CharPointer_UTF8 (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE EDIT [<!ENTITY e \"x\">]>\n<!-- lead -->"
        "<EDIT appVersion=\"Q 1\" v='&amp;&#65;&#x1F600;&e;'>\n  <TRACK name=\"T\" x=\"1\">"
        "<CLIP type=\"wave\" start=\"0\" base64:blob=\"QQ==\"><LOOPINFO a=\"1\" a=\"2\"/></CLIP>"
        "<DROP x=\"d\"><INNER y=\"&lt;\">text &amp; more<![CDATA[<raw/>]]></INNER><!-- c --></DROP>"
        "</TRACK >\n  <MARKERTRACK>\xc3\xa9 t\xe2\x82\xac</MARKERTRACK><EMPTY/></EDIT>\n<!-- after -->"));

    const char inserted[] = "<>&;\"'/!?-[]#x=\xc3 ";
    // The fixed seed makes every run go through the same sequence of texts, so a failure can be
    // repeated.
    juce::Random random (20261231);
    int refused = 0, accepted = 0;

    for (int i = 0; i < 3000; ++i)
    {
        auto text = seed;

        // Makes one to three changes to a fresh copy of the seed text. A cut takes at most three
        // characters, so the text stays far from empty and nextInt gets a positive range.
        for (int change = 1 + random.nextInt (3); --change >= 0;)
        {
            // Positions count characters, not bytes, so no change splits a multi-byte character.
            const int at = random.nextInt (text.length());

            switch (random.nextInt (3))
            {
                // Removes one to three characters, or fewer when the cut runs past the end.
                case 0:  text = text.substring (0, at) + text.substring (at + 1 + random.nextInt (3)); break;
                // The - 1 keeps the closing zero of the array from being picked. The last but one
                // entry, 0xc3, is turned into the character with that code, so it goes in as a
                // proper non-ASCII letter and not as a stray byte.
                case 1:  text = text.substring (0, at) + juce::String::charToString ((juce::juce_wchar) (unsigned char) inserted[random.nextInt ((int) sizeof (inserted) - 1)])
                                  + text.substring (at); break;
                // Repeats one to twelve characters in place: two characters repeated at position 1
                // of <EMPTY/> give <EMEMPTY/>.
                default: text = text.substring (0, at) + text.substring (at, at + 1 + random.nextInt (12)) + text.substring (at); break;
            }
        }

        SCOPED_TRACE (text);
        const auto present = SafeXmlParser::parseText (text);
        expectSameReading (present, SafeXmlParser::parseTextToTree (text));

        DroppingFilter filter;
        const auto filtered = SafeXmlParser::parseTextToTree (text, &filter);
        // The filter must not change the verdict: the error is the same as without one, and a tree
        // comes back for exactly the same texts.
        EXPECT_EQ (filtered.error, present.error);
        ASSERT_EQ (filtered.tree.isValid(), present.xml != nullptr);

        if (present.xml != nullptr)
        {
            auto expectedTree = juce::ValueTree::fromXml (*present.xml);

            // When the framework read the text the filter was not applied and the DROP elements
            // are still in the tree, so the expected tree keeps them too.
            if (filtered.filtered)
                removeDropped (expectedTree);

            EXPECT_TRUE (sameTreeAndStream (expectedTree, filtered.tree));
        }

        ++(present.xml != nullptr ? accepted : refused);
    }

    // Both kinds, so that neither path went untried.
    EXPECT_GT (accepted, 300);
    EXPECT_GT (refused, 300);
}

TEST (XmlTreeReaderTest, DocumentsOfVeryManyAttributeNamesAreReadByTheFramework)
{
    // Up to a thousand distinct attribute names the reader builds the tree; past that the
    // framework's parser reads the text (its elements come with the tree), counting the
    // names of elements left out too.
    const auto document = [] (int names, bool inDroppedElement)
    {
        // The names n0, n1 and so on are all different, so names is also the number of distinct
        // attribute names in the document.
        juce::String attributes;

        for (int i = 0; i < names; ++i)
            attributes << " n" << i << "=\"" << i << "\"";

        return inDroppedElement ? "<A><DROP><B" + attributes + "/></DROP><C/></A>"
                                : "<A><B" + attributes + "/><C/></A>";
    };

    struct Case { int names; bool inDroppedElement; bool byTheFramework; };
    // 1000 names are still read by the reader and 1001 are not. The last row has its names inside
    // a refused element and still goes to the framework, so leaving elements out does not save on
    // names.
    const Case cases[] = { { 1000, false, false }, { 1001, false, true }, { 999, true, false }, { 1001, true, true } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.names) + (c.inDroppedElement ? " inside what is left out" : ""));
        const auto text = document (c.names, c.inDroppedElement);
        const auto present = SafeXmlParser::parseText (text);
        ASSERT_NE (present.xml, nullptr);

        DroppingFilter filter;
        const auto read = SafeXmlParser::parseTextToTree (text, &filter);
        ASSERT_TRUE (read.tree.isValid()) << read.error;
        // Elements returned with the tree mark a text the framework read, and filtered is then
        // false. A caller that passes a filter therefore has to look at filtered and be ready to
        // leave the elements out itself.
        EXPECT_EQ (read.elements != nullptr, c.byTheFramework);
        EXPECT_EQ (read.filtered, ! c.byTheFramework);

        auto expectedTree = juce::ValueTree::fromXml (*present.xml);

        if (read.filtered)
            removeDropped (expectedTree);

        EXPECT_TRUE (sameTreeAndStream (expectedTree, read.tree));
        expectSameReading (present, SafeXmlParser::parseTextToTree (text));
    }
}

TEST (XmlTreeReaderTest, FilesInEveryEncodingAndEveryTestInputReadAsThroughTheElementTree)
{
    // createTempFile only picks an unused name, so the folder has to be created before files can
    // be written into it.
    const auto folder = juce::File::createTempFile ("qv_treereader");
    folder.createDirectory();

    struct Encoded { std::string what; juce::MemoryBlock bytes; };
    std::vector<Encoded> files;
    const juce::String text (juce::CharPointer_UTF8 ("<?xml version=\"1.0\"?>\n<EDIT v=\"\xc3\xa9\xe2\x82\xac\" w=\"&#x1F600;\"><TRACK name=\"\xf0\x9f\x98\x80\"/></EDIT>\n"));

    auto utf16 = [&] (bool bigEndian)
    {
        juce::MemoryOutputStream out;
        // The byte order mark comes first, FE FF for big-endian and FF FE for little-endian.
        out.writeByte (bigEndian ? (char) 0xfe : (char) 0xff);
        out.writeByte (bigEndian ? (char) 0xff : (char) 0xfe);

        for (auto p = text.toUTF16(); ! p.isEmpty(); ++p)
        {
            const auto unit = (uint16_t) *p.getAddress();
            bigEndian ? out.writeShortBigEndian ((short) unit) : out.writeShort ((short) unit);
        }

        return out.getMemoryBlock();
    };

    files.push_back ({ "UTF-8", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) });
    juce::MemoryBlock withMark ("\xef\xbb\xbf", 3);
    withMark.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    files.push_back ({ "UTF-8 with its mark", withMark });
    files.push_back ({ "UTF-16 little-endian", utf16 (false) });
    files.push_back ({ "UTF-16 big-endian", utf16 (true) });
    // The byte e9 starts a sequence that the following space breaks off, and 80 is a continuation
    // byte with nothing before it, so this is not valid UTF-8.
    const char* notUtf8 = "<EDIT v=\"caf\xe9 \x80\"/>";
    files.push_back ({ "not UTF-8", juce::MemoryBlock (notUtf8, std::strlen (notUtf8)) });
    files.push_back ({ "empty", juce::MemoryBlock() });

    // Every kept input (the damaged ones among them), unpacked when it is packed.
    for (auto& f : quorvelle_test::getTestDataFile ("").findChildFiles (juce::File::findFiles, true))
    {
        juce::MemoryBlock bytes;

        if (f.hasFileExtension ("gz"))
        {
            juce::FileInputStream in (f);
            // The false leaves the file stream owned by this block; it is declared first and so
            // outlives the unpacker that reads from it.
            juce::GZIPDecompressorInputStream unzipped (&in, false, juce::GZIPDecompressorInputStream::gzipFormat);
            unzipped.readIntoMemoryBlock (bytes);
        }
        else
        {
            f.loadFileAsData (bytes);
        }

        files.push_back ({ f.getFileName().toStdString(), bytes });
    }

    // Six inputs are built above, so at least six must come from the test data folder. Without
    // this an empty or wrong folder would go unnoticed.
    ASSERT_GE (files.size(), 12u);

    for (size_t i = 0; i < files.size(); ++i)
    {
        SCOPED_TRACE (files[i].what);
        // Named by index, so two inputs with the same file name in different subfolders do not
        // overwrite each other.
        auto file = folder.getChildFile ("input" + juce::String ((int) i));
        ASSERT_TRUE (file.replaceWithData (files[i].bytes.getData(), files[i].bytes.getSize()));
        expectSameReading (SafeXmlParser::parseFile (file), SafeXmlParser::parseFileToTree (file));
    }

    // What the file checks refuse, refused alike.
    expectSameReading (SafeXmlParser::parseFile (folder), SafeXmlParser::parseFileToTree (folder));
    // A folder and a path with no file behind it have no text to compare, so this is about both
    // routes giving the same error.
    expectSameReading (SafeXmlParser::parseFile (folder.getChildFile ("missing")),
                       SafeXmlParser::parseFileToTree (folder.getChildFile ("missing")));
    folder.deleteRecursively();
}

// Runs the comparison on large documents with many clips, markers or attributes.
TEST (XmlTreeReaderTest, TheBenchmarksEditsAreReadByTheReaderItselfAsThroughTheElementTree)
{
    using quorvelle_test::CrowdedEdit;
    std::vector<std::pair<const char*, juce::String>> texts;
    texts.push_back ({ "400 tracks of 100 clips", quorvelle_test::createLargeEditDocument (400, 100)->toString() });

    for (auto [what, crowd] : { std::pair ("100,000 wave clips", CrowdedEdit::waveClips), std::pair ("100,000 MIDI clips", CrowdedEdit::midiClips),
                                std::pair ("100,000 markers", CrowdedEdit::markers), std::pair ("100,000 attributes", CrowdedEdit::trackAttributes) })
        texts.push_back ({ what, quorvelle_test::createCrowdedEditText (crowd).toString() });

    for (auto& [what, text] : texts)
    {
        SCOPED_TRACE (what);
        auto present = SafeXmlParser::parseText (text);
        ASSERT_NE (present.xml, nullptr);
        const auto expected = juce::ValueTree::fromXml (*present.xml);
        // The reader is called by itself first: if the parser handed such a text to the framework,
        // the comparison on the next line would pass without showing that the reader can cope with
        // the size.
        EXPECT_TRUE (sameTreeAndStream (expected, readDirectly (text).tree));
        expectSameReading (present, SafeXmlParser::parseTextToTree (text));
    }
}
