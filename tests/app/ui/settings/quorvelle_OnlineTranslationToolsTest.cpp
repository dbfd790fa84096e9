// The online translation tools: the names listed on the list page, the records made of
// them, the page time read from a footer, the content of a language page, and saving a
// downloaded file under a name that stays inside the translations folder.

#include "../../quorvelle_AppTestSupport.h"
#include "../../quorvelle_LocalHttpsServer.h"

#include <misc/AppRequests.h>
#include <misc/LanguageManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <ui/settings/OnlineTranslationTools.h>

#include <ctime>

using namespace quorvelle_app_test;
using Tools = OnlineTranslationTools;

namespace
{
    std::unique_ptr<juce::XmlElement> parse (const char* text)
    {
        auto xml = juce::parseXML (juce::String (text));
        EXPECT_NE (xml, nullptr);
        return xml;
    }

    juce::int64 localMs (int y, int mo, int d, int h, int mi, int s)
    {
        std::tm t {};
        t.tm_year = y - 1900; t.tm_mon = mo - 1; t.tm_mday = d;
        t.tm_hour = h; t.tm_min = mi; t.tm_sec = s; t.tm_isdst = -1;
        return (juce::int64) std::mktime (&t) * 1000;
    }
}

TEST (OnlineTranslationToolsTest, ListPageGivesTheLinkTextsOfTheFirstListAfterTheHeading)
{
    auto page = parse (R"(<html><body>
        <ul><li><a>Not this list</a></li></ul>
        <h2><span id="select_your_language">Select your language</span></h2>
        <p>Pick one:</p>
        <UL>
          <li><a href="?title=Deutsch">Deutsch</a></li>
          <li>No link here</li>
          <LI><b>bold</b><A href="x">Brazilian <i>Portuguese</i></A><a>second link</a></LI>
          <li><a>français</a></li>
        </UL>
        <ul><li><a>Later list</a></li></ul>
      </body></html>)");

    EXPECT_EQ (Tools::getAvailableTranslations (*page, nullptr),
               juce::StringArray ({ "Deutsch", "Brazilian Portuguese", "français" }));

    auto noHeading = parse ("<html><ul><li><a>Deutsch</a></li></ul></html>");
    EXPECT_TRUE (Tools::getAvailableTranslations (*noHeading, nullptr).isEmpty());

    auto noList = parse (R"(<html><h2><span id="Select_Your_Language"/></h2><p>none</p></html>)");
    EXPECT_TRUE (Tools::getAvailableTranslations (*noList, nullptr).isEmpty());
}

TEST (OnlineTranslationToolsTest, RecordsHaveAPageNameAFileNameAndAnExactlyMatchingLocalFile)
{
    TempFolder temp;
    const auto exact = temp.folder.getChildFile ("brazilian portuguese.lang");
    const auto otherCase = temp.folder.getChildFile ("Deutsch.lang");

    struct Case { const char* name; const char* fileName; const char* pageName; juce::File local; };
    const Case cases[] = {
        { "Brazilian Portuguese", "brazilian portuguese.lang", "Brazilian_Portuguese", exact },
        { "Deutsch", "deutsch.lang", "Deutsch", {} },                   // "Deutsch.lang" differs in case
        { "../../.bashrc", "bashrc.lang", "../../.bashrc", {} },
        { "a/b\\c", "abc.lang", "a/b\\c", {} },
        { "..", "", "..", {} },
        { "Klingon: \"tlhIngan\"?", "klingon tlhingan.lang", "Klingon:_\"tlhIngan\"?", {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto info = Tools::makeTranslationInfo (c.name, { exact, otherCase });
        EXPECT_EQ (info.name, juce::String (c.name));
        EXPECT_EQ (info.pageName, juce::String (c.pageName));
        EXPECT_EQ (info.localFile, c.local);
        EXPECT_EQ (info.fileName, juce::String (c.fileName));
        EXPECT_EQ (info.pageTime, 0);

        // Whatever the file name, it names a file directly inside a folder.
        if (info.fileName.isNotEmpty())
        {
            EXPECT_EQ (temp.folder.getChildFile (info.fileName).getParentDirectory(), temp.folder);
        }
    }

    EXPECT_EQ (Tools::makeTranslationInfo ("Brazilian Portuguese", {}).fileName, "brazilian portuguese.lang");
    EXPECT_EQ (Tools::makeTranslationInfo ("Deutsch", {}).fileName, "deutsch.lang");
    EXPECT_EQ (Tools::makeTranslationInfo ("..", {}).fileName, "");
    EXPECT_FALSE (Tools::makeTranslationInfo ("../../.bashrc", {}).fileName.containsChar ('/'));
}

TEST (OnlineTranslationToolsTest, FooterTimeIsReadFromFixedPositionsAsLocalTime)
{
    auto pageWith = [] (const juce::String& footer)
    {
        return juce::parseXML ("<html><body><div><li id=\"footer-info-lastmod\">" + footer + "</li></div></body></html>");
    };

    struct Case { const char* footer; juce::int64 expected; };
    const Case cases[] = {
        { " This page was last modified on 2013-04-17, at 09:05:33. ", localMs (2013, 4, 17, 9, 5, 33) },
        { "This page was last modified on 2020-1x-05, at 2x:00:00.", localMs (2020, 1, 5, 2, 0, 0) },
        { "Last changed 2013-04-17, at 09:05:33.", localMs (0, 0, 0, 0, 0, 0) },   // no prefix: every number 0
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.footer);
        auto page = pageWith (c.footer);
        ASSERT_NE (page, nullptr);
        EXPECT_EQ (Tools::getTranslationTime (*page, nullptr), c.expected);
    }

    EXPECT_LT (localMs (0, 0, 0, 0, 0, 0), 0);
    auto noFooter = parse ("<html><body/></html>");
    EXPECT_EQ (Tools::getTranslationTime (*noFooter, nullptr), 0);
}

TEST (OnlineTranslationToolsTest, ContentIsTheFirstPreOfTheContentOnlyWhenItIsTheTranslation)
{
    auto good = parse (R"(<html><pre id="translation">outside</pre>
        <div id="MW-content-text"><p>intro</p><pre id="translation">language: Deutsch
"Save" = "Speichern"</pre></div></html>)");
    EXPECT_EQ (Tools::getTranslationContent (*good, nullptr), "language: Deutsch\n\"Save\" = \"Speichern\"");

    auto firstIsOther = parse (R"(<html><div id="mw-content-text"><pre>code</pre><pre id="translation">x</pre></div></html>)");
    EXPECT_EQ (Tools::getTranslationContent (*firstIsOther, nullptr), "");

    auto wrongCase = parse (R"(<html><div id="mw-content-text"><pre id="Translation">x</pre></div></html>)");
    EXPECT_EQ (Tools::getTranslationContent (*wrongCase, nullptr), "");

    auto noContent = parse (R"(<html><pre id="translation">x</pre></html>)");
    EXPECT_EQ (Tools::getTranslationContent (*noContent, nullptr), "");
}

class OnlineTranslationSaveTest  : public AppTest {};

TEST_F (OnlineTranslationSaveTest, SavedFilesStayInTheTranslationsFolderAndReplaceTheOldOne)
{
    const auto folder = LanguageManager::getTranslationsFolder();
    auto info = Tools::makeTranslationInfo ("Deutsch", {});
    const juce::String content = juce::CharPointer_UTF8 ("language: Deutsch\n\"Close\" = \"Schlie\xc3\x9f" "en\"\n");

    ASSERT_TRUE (Tools::saveTranslationToFile (info, content));
    EXPECT_EQ (info.localFile, folder.getChildFile ("deutsch.lang"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (info.localFile.loadFileAsData (bytes));
    EXPECT_EQ (bytes.getSize(), content.getNumBytesAsUTF8());     // no byte-order mark, no terminator
    EXPECT_EQ (bytes.toString(), content);

    ASSERT_TRUE (Tools::saveTranslationToFile (info, "language: Deutsch\n"));
    EXPECT_EQ (info.localFile.loadFileAsString(), "language: Deutsch\n");

    // A name from the reply never leads outside the folder; a record whose file name was
    // not made from a name is refused.
    auto hostile = Tools::makeTranslationInfo ("../../escape", {});
    ASSERT_TRUE (Tools::saveTranslationToFile (hostile, "x"));
    EXPECT_EQ (hostile.localFile.getParentDirectory(), folder);
    EXPECT_FALSE (folder.getParentDirectory().getParentDirectory().getChildFile ("escape.lang").exists());

    auto forged = info;
    forged.fileName = "../forged.lang";
    EXPECT_FALSE (Tools::saveTranslationToFile (forged, "x"));
    EXPECT_FALSE (folder.getSiblingFile ("forged.lang").exists());

    auto empty = Tools::makeTranslationInfo ("..", {});
    EXPECT_FALSE (Tools::saveTranslationToFile (empty, "x"));

    info.localFile.deleteFile();
    hostile.localFile.deleteFile();
}

TEST_F (OnlineTranslationSaveTest, PagesAreFetchedWithABoundedWaitAndOnlyOverHttpsOrFromThisComputer)
{
    GlobalFunctions::setProperty (AppRequests::timeoutProperty, 1000);

    LocalHttpsServer page ([] (const HttpRequest&) { return HttpReply::text ("<html><body><pre>a = b</pre></body></html>"); },
                           LocalHttpsServer::Certificate::plainHttp);
    ASSERT_TRUE (page.isRunning());

    auto xml = Tools::fetchPage (juce::URL (page.getBaseURL() + "/wiki").withParameter ("title", "Translations"));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("html"));

    // A server that takes the connection and then says nothing must not hold the job up.
    LocalHttpsServer silent ([] (const HttpRequest&)
                             {
                                 auto r = HttpReply::text ("<html/>");
                                 r.delayBeforeHeadersMs = 60000;
                                 return r;
                             },
                             LocalHttpsServer::Certificate::plainHttp);
    ASSERT_TRUE (silent.isRunning());

    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_EQ (Tools::fetchPage (juce::URL (silent.getBaseURL() + "/wiki")), nullptr);
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 15000u);

    // Plain http to another host is never used.
    EXPECT_EQ (Tools::fetchPage (juce::URL ("http://example.invalid/wiki")), nullptr);
}
