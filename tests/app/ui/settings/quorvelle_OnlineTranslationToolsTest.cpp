// The online translation tools: the names listed on the list page, the records made of
// them, the page time read from a footer, the content of a language page, saving a
// downloaded file under a name that stays inside the translations folder, and the check
// that runs at start-up against a wiki of the test's own over https: a newer page is
// fetched and installed (again and again), and every check that downloads nothing
// changes nothing and logs why, a failed save also telling the user.

#include "../../quorvelle_AppTestSupport.h"
#include "../../quorvelle_LocalHttpsServer.h"

#include "quorvelle_SettingsTestSupport.h"
#include <quorvelle_ScopedFileSizeLimit.h>

#include <misc/AppRequests.h>
#include <misc/LanguageManager.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <ui/settings/OnlineTranslationTools.h>

#include <ctime>
#include <mutex>

using namespace quorvelle_app_test;
using Tools = OnlineTranslationTools;

namespace
{
    // Text that does not parse fails the test here but still returns null. The callers dereference
    // the result at once, so the text they pass must be well-formed XML, closing tags included.
    std::unique_ptr<juce::XmlElement> parse (const char* text)
    {
        auto xml = juce::parseXML (juce::String (text));
        EXPECT_NE (xml, nullptr);
        return xml;
    }

    // Takes the year and month as a calendar shows them, while std::tm counts years from 1900 and
    // months from 0. The fields are read as local time, and tm_isdst = -1 lets the C library
    // decide whether summer time applies on that day.
    juce::int64 localMs (int y, int mo, int d, int h, int mi, int s)
    {
        std::tm t {};
        t.tm_year = y - 1900; t.tm_mon = mo - 1; t.tm_mday = d;
        t.tm_hour = h; t.tm_min = mi; t.tm_sec = s; t.tm_isdst = -1;
        return (juce::int64) std::mktime (&t) * 1000;
    }
}

// The heading is the anchor: the list before it is passed over, and so is the paragraph between it
// and its list. An item without a link adds nothing, an item with two links gives the first, and
// the text inside nested markup is joined, so "Brazilian <i>Portuguese</i>" becomes one name. Tags
// in capitals count too.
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

    // Without the heading, the page's one list is not taken as a substitute.
    auto noHeading = parse ("<html><ul><li><a>Deutsch</a></li></ul></html>");
    EXPECT_TRUE (Tools::getAvailableTranslations (*noHeading, nullptr).isEmpty());

    // The heading's id is written in another case here than in the first page. The heading is
    // there but no list follows it, which gives an empty result.
    auto noList = parse (R"(<html><h2><span id="Select_Your_Language"/></h2><p>none</p></html>)");
    EXPECT_TRUE (Tools::getAvailableTranslations (*noList, nullptr).isEmpty());
}

TEST (OnlineTranslationToolsTest, RecordsHaveAPageNameAFileNameAndAnExactlyMatchingLocalFile)
{
    TempFolder temp;
    const auto exact = temp.folder.getChildFile ("brazilian portuguese.lang");
    const auto otherCase = temp.folder.getChildFile ("Deutsch.lang");

    struct Case { const char* name; const char* fileName; const char* pageName; juce::File local; };
    // The page name swaps spaces for underscores and keeps everything else. The file name is
    // lower-cased, loses slashes, colons, quotes, question marks and leading dots, and then gets
    // ".lang": "../../.bashrc" becomes "bashrc.lang". When nothing is left, as with "..", the file
    // name stays empty instead of becoming ".lang".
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
        // A record made from a name has no page time yet; 0 stands for "not known".
        EXPECT_EQ (info.pageTime, 0);

        // Whatever the file name, it names a file directly inside a folder.
        if (info.fileName.isNotEmpty())
        {
            // getChildFile resolves "..", so a separator or a parent step left in the name would
            // give another parent folder here.
            EXPECT_EQ (temp.folder.getChildFile (info.fileName).getParentDirectory(), temp.folder);
        }
    }

    // The file name comes from the language name alone, so it is the same when there are no local
    // files to match.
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
    // Blanks around the footer text do no harm, but within it each number has its fixed place. A
    // number stops at its first non-digit: "1x" in the month's place is read as 1 and "2x" in the
    // hour's place as 2, so the second footer means 5 January 2020, 02:00:00.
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

    // Two failures are told apart: a footer with unexpected wording gives the time of all-zero
    // fields, which is far in the past and negative, while a page with no footer gives exactly 0.
    EXPECT_LT (localMs (0, 0, 0, 0, 0, 0), 0);
    auto noFooter = parse ("<html><body/></html>");
    EXPECT_EQ (Tools::getTranslationTime (*noFooter, nullptr), 0);
}

TEST (OnlineTranslationToolsTest, ContentIsTheFirstPreOfTheContentOnlyWhenItIsTheTranslation)
{
    // The block outside the content element is ignored although it has the right id and comes
    // first. The id of the content element matches in any case.
    auto good = parse (R"(<html><pre id="translation">outside</pre>
        <div id="MW-content-text"><p>intro</p><pre id="translation">language: Deutsch
"Save" = "Speichern"</pre></div></html>)");
    EXPECT_EQ (Tools::getTranslationContent (*good, nullptr), "language: Deutsch\n\"Save\" = \"Speichern\"");

    // The first block decides: a translation that comes second in the content is not searched for.
    auto firstIsOther = parse (R"(<html><div id="mw-content-text"><pre>code</pre><pre id="translation">x</pre></div></html>)");
    EXPECT_EQ (Tools::getTranslationContent (*firstIsOther, nullptr), "");

    // Unlike the content element's id, the id of the block must match in case.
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
    // The literal is split after \x9f because a hex escape takes in every hex digit that follows.
    // Joined up, the "e" of "en" would become part of the escape.
    const juce::String content = juce::CharPointer_UTF8 ("language: Deutsch\n\"Close\" = \"Schlie\xc3\x9f" "en\"\n");

    // Saving also fills in the record's localFile, which was empty because no local files were
    // passed when the record was made.
    ASSERT_TRUE (Tools::saveTranslationToFile (info, content));
    EXPECT_EQ (info.localFile, folder.getChildFile ("deutsch.lang"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (info.localFile.loadFileAsData (bytes));
    EXPECT_EQ (bytes.getSize(), content.getNumBytesAsUTF8());     // no byte-order mark, no terminator
    EXPECT_EQ (bytes.toString(), content);

    // The second text is shorter than the first, so any remainder of the old file would show up in
    // the comparison.
    ASSERT_TRUE (Tools::saveTranslationToFile (info, "language: Deutsch\n"));
    EXPECT_EQ (info.localFile.loadFileAsString(), "language: Deutsch\n");

    // A name from the reply never leads outside the folder; a record whose file name was
    // not made from a name is refused.
    auto hostile = Tools::makeTranslationInfo ("../../escape", {});
    ASSERT_TRUE (Tools::saveTranslationToFile (hostile, "x"));
    EXPECT_EQ (hostile.localFile.getParentDirectory(), folder);
    // This is where the unaltered name "../../escape" would have led, two levels above the
    // translations folder.
    EXPECT_FALSE (folder.getParentDirectory().getParentDirectory().getChildFile ("escape.lang").exists());

    // The copy keeps a valid name and localFile and differs in fileName alone, so the refusal must
    // come from checking fileName.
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
    // One second keeps the silent server's case short.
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

    // The counter is an unsigned 32-bit number, so the difference stays right even if it wraps in
    // between. The server would wait 60 seconds, so coming back within 15 shows that the client
    // gave up by itself.
    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_EQ (Tools::fetchPage (juce::URL (silent.getBaseURL() + "/wiki")), nullptr);
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 15000u);

    // Plain http to another host is never used.
    EXPECT_EQ (Tools::fetchPage (juce::URL ("http://example.invalid/wiki")), nullptr);
}

//==============================================================================
namespace
{
    /** The translations wiki and the maker's web interface, as the test serves them. */
    struct Wiki
    {
        // The body sent for the web interface's "translations" request; in the good case it is XML
        // that carries the wiki's address.
        juce::String endpointReply;
        int endpointStatus = 200;
        juce::String listPage, languagePage;
    };

    // "Fran" stands before the wanted language, so a check that simply took the first entry would
    // ask for a page that the server does not have.
    juce::String makeListPage (const juce::String& language)
    {
        return "<html><body><h2><span id=\"Select_Your_Language\">Select your language</span></h2>"
               "<ul><li><a href=\"?title=Fran\">Fran</a></li><li><a href=\"?title=" + language + "\">" + language + "</a></li></ul>"
               "</body></html>";
    }

    /** A language page changed last at the time, holding the file with that phrase. */
    juce::String makeLanguagePage (const char* lastChange, const juce::String& phrase, const char* preId = "translation")
    {
        // lastChange must have the form "2024-05-06, at 07:08:09", because the reader takes the
        // numbers from fixed positions behind the sentence put in front of it. Another preId gives
        // a page that has a time but no translation.
        return juce::String ("<html><body><div id=\"mw-content-text\"><pre id=\"") + preId + "\">language: Deutsch\n"
               "countries: de\n\n\"Quorvelle test phrase\" = \"" + phrase + "\"\n</pre></div>"
               "<ul><li id=\"footer-info-lastmod\"> This page was last modified on " + lastChange + "</li></ul></body></html>";
    }

    // Runs the real start-up check against a local server. The check asks the web interface for
    // the wiki's address, reads the list page, then reads the language's page for its time and, if
    // that is newer than the local file, again for its content. Tests alter the served wiki
    // through serve(), start the check and wait with dispatchUntil() and jobsDone().
    class TranslationUpdateCheckTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();
            // Redirected before the translations folder is asked for below, so that the language
            // file is written under the test's temporary folder.
            config = std::make_unique<quorvelle_test::ScopedEnvironmentVariable> ("XDG_CONFIG_HOME", temp.folder.getChildFile ("config").getFullPathName());
            ASSERT_TRUE (server.isRunning());
            GlobalFunctions::setProperty (AppRequests::baseURLProperty, server.getBaseURL());
            GlobalFunctions::setProperty (AppRequests::timeoutProperty, 3000);
            // The tools object is a singleton that outlives a test, so an address set earlier
            // would still point to another test's server.
            OnlineTranslationTools::getInstance().setTranslationsListUrl ({});

            serve ([this] (Wiki& w)
            {
                w.endpointReply = "<TRANSLATIONS_URL url=\"" + server.getBaseURL() + "/wiki/index.php\"/>";
                w.listPage = makeListPage ("Deutsch");
                w.languagePage = makeLanguagePage ("2024-05-06, at 07:08:09", "Neuer Satz");
            });

            // The language downloaded at some earlier time, named after its file, current.
            localFile = LanguageManager::getTranslationsFolder().getChildFile ("deutsch.lang");
            ASSERT_TRUE (localFile.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (localFile.replaceWithText ("language: Deutsch\n\"Quorvelle test phrase\" = \"Alter Satz\"\n"));
            // juce::Time counts months from 0, so this is noon on 1 January 2020: older than the
            // page of May 2024 and newer than the page of May 2019 used further down. It has to
            // follow the write, which sets the time to now.
            ASSERT_TRUE (localFile.setLastModificationTime (juce::Time (2020, 0, 1, 12, 0)));
            // Stored before the manager is deleted, because the new instance made by the next
            // getInstance() takes its language from this setting.
            UserSettings::getInstance().setString ("language", "deutsch");
            LanguageManager::deleteInstance();
            // The language in use has its file's name, in lower case, while the wiki lists
            // "Deutsch". The check has to match the two.
            ASSERT_EQ (LanguageManager::getInstance().getCurrentLanguageName(), "deutsch");
            ASSERT_EQ (juce::translate ("Quorvelle test phrase"), "Alter Satz");
        }

        void TearDown() override
        {
            // Comes first, since a job still running could use the server and the language objects
            // while they are being reset.
            EXPECT_TRUE (jobsDone());
            OnlineTranslationTools::getInstance().setTranslationsListUrl ({});
            UserSettings::getInstance().setString ("language", "English");
            LanguageManager::deleteInstance();
            // Made anew with English while the redirected configuration folder still applies, so
            // that the next test does not start with this one's translation.
            LanguageManager::getInstance();
            config.reset();
            AppTest::TearDown();
        }

        void serve (const std::function<void (Wiki&)>& change)
        {
            // The request handler takes the same lock, so a reply sees the wiki either wholly
            // before or wholly after a change. The change must therefore not wait for a reply of
            // this server, nor call serve() again.
            std::lock_guard<std::mutex> l (wikiLock);
            change (wiki);
        }

        /** The check that start-up runs with "Check For Language Updates: At startup". */
        void runStartUpCheck()
        {
            // Forgets the wiki's address as a new start of the program would, which makes the
            // check ask the web interface again.
            OnlineTranslationTools::getInstance().setTranslationsListUrl ({});
            OnlineTranslationTools::checkForLanguageUpdates();
        }

        static bool jobsDone()
        {
            // Messages are dispatched during the wait, so work that the jobs hand to the message
            // thread can go on. The result is false if jobs are left after 20 seconds.
            return dispatchUntil ([] { return quorvelle_engine::BackgroundJobManager::getInstance()->getThreadPool().getNumJobs() == 0; }, 20000);
        }

        // Counts since the server was started, not since the last check, so a test that runs
        // several checks sees their sum.
        int countPageRequests (const juce::String& title) const
        {
            int n = 0;

            for (auto& r : server.getRequests())
                n += r.path == "/wiki/index.php" && r.getField ("title") == title ? 1 : 0;

            return n;
        }

        // The lock and the wiki are declared before the server, whose handler uses both: members
        // are destroyed in reverse order, so the server goes first.
        std::mutex wikiLock;
        Wiki wiki;
        LocalHttpsServer server { [this] (const HttpRequest& r)
        {
            std::lock_guard<std::mutex> l (wikiLock);

            if (r.path == AppRequests::endpointPath && r.getField ("request") == "translations")
                return HttpReply::text (wiki.endpointReply, wiki.endpointStatus);

            if (r.path == "/wiki/index.php" && r.getField ("title") == "Translations")
                return HttpReply::html (wiki.listPage);

            if (r.path == "/wiki/index.php" && r.getField ("title") == "Deutsch")
                return HttpReply::html (wiki.languagePage);

            // Any other page, such as that of "Fran", is refused, so asking for the wrong language
            // cannot pass unnoticed.
            return HttpReply::text ("not here", 404);
        } };

        std::unique_ptr<quorvelle_test::ScopedEnvironmentVariable> config;
        juce::File localFile;
    };
}

TEST_F (TranslationUpdateCheckTest, ANewerPageOfTheCurrentLanguageIsFetchedAndInstalledAtEveryStart)
{
    runStartUpCheck();

    // The page's file replaces the older one and is in use at once.
    ASSERT_TRUE (dispatchUntil ([] { return juce::translate ("Quorvelle test phrase") == "Neuer Satz"; }, 20000))
        << log->getLines().joinIntoString ("\n");
    EXPECT_TRUE (localFile.loadFileAsString().contains ("\"Quorvelle test phrase\" = \"Neuer Satz\""));
    EXPECT_EQ (UserSettings::getInstance().getString ("language", {}), "deutsch");
    EXPECT_TRUE (log->contains ("Downloading language file: Deutsch"));
    EXPECT_TRUE (responder.boxes.empty());
    // Waits for the jobs to end before the requests are counted, so that none can arrive
    // afterwards.
    ASSERT_TRUE (jobsDone());

    // The web interface was asked for the wiki's address, and the page was read twice
    // (its time, then its file).
    const auto requests = server.getRequests();
    ASSERT_FALSE (requests.isEmpty());
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].getField ("request"), "translations");
    EXPECT_EQ (countPageRequests ("Translations"), 1);
    EXPECT_EQ (countPageRequests ("Deutsch"), 2);

    // The language now carries the file's name; a later change of the page is found at
    // the next start too.
    serve ([] (Wiki& w) { w.languagePage = makeLanguagePage ("2099-01-02, at 03:04:05", "Neuester Satz"); });
    // The year 2099 is later than both the first page's time and the moment the file was saved, so
    // the page counts as newer whichever of the two the file carries.
    runStartUpCheck();
    EXPECT_TRUE (dispatchUntil ([] { return juce::translate ("Quorvelle test phrase") == "Neuester Satz"; }, 20000))
        << log->getLines().joinIntoString ("\n");
}

TEST_F (TranslationUpdateCheckTest, ChecksThatDownloadNothingChangeNothingAndLogWhy)
{
    struct Case { const char* what; std::function<void (Wiki&)> serve; const char* logged; };
    // Each case spoils one step of an otherwise good wiki, in the order in which the check takes
    // them: web interface, list, language page. The text expected in the log tells at which step
    // the check stopped.
    const Case cases[] = {
        { "no web interface", [] (Wiki& w) { w.endpointStatus = 500; }, "was refused" },
        { "a reply that is not XML", [] (Wiki& w) { w.endpointReply = "<<<"; }, "it is not XML" },
        { "another reply", [] (Wiki& w) { w.endpointReply = "<ERROR text=\"busy\"/>"; }, "gave no address of the translations (its reply was ERROR)" },
        { "a list without languages", [] (Wiki& w) { w.listPage = "<html><body><p>moved</p></body></html>"; }, "The translations page lists no languages" },
        { "the language not listed", [] (Wiki& w) { w.listPage = makeListPage ("Nederlands"); }, "The language \"deutsch\" is not among the translations listed online" },
        { "a page without its time", [] (Wiki& w) { w.languagePage = w.languagePage.replace ("footer-info-lastmod", "footer"); }, "gives no time of its last change" },
        { "a page older than the file", [] (Wiki& w) { w.languagePage = makeLanguagePage ("2019-05-06, at 07:08:09", "Neuer Satz"); }, "The translation \"Deutsch\" is up to date" },
        { "a page without the file", [] (Wiki& w) { w.languagePage = makeLanguagePage ("2024-05-06, at 07:08:09", "Neuer Satz", "other"); }, "holds no translation file" },
    };

    const auto before = localFile.loadFileAsString();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        serve ([&] (Wiki& w)
        {
            // Clearing first also puts the status back to 200 after the case that set 500. The
            // case's own change comes last because it overrides the good values, and one case
            // edits the page that was just made.
            w = {};
            w.endpointReply = "<TRANSLATIONS_URL url=\"" + server.getBaseURL() + "/wiki/index.php\"/>";
            w.listPage = makeListPage ("Deutsch");
            w.languagePage = makeLanguagePage ("2024-05-06, at 07:08:09", "Neuer Satz");
            c.serve (w);
        });
        // The log keeps growing over the cases, so only lines from here on count; otherwise an
        // earlier case's message could satisfy this one.
        const int firstLine = log->getLines().size();
        const auto loggedHere = [&] (const char* text) { return log->containsFrom (firstLine, text); };

        runStartUpCheck();
        EXPECT_TRUE (dispatchUntil ([&] { return loggedHere (c.logged); }, 20000)) << log->getLines().joinIntoString ("\n");
        // The expected line may be logged before the job has ended. Waiting for the end means a
        // download started after it would still be caught below.
        ASSERT_TRUE (jobsDone());

        // Nothing is downloaded, nothing changes, nothing is shown.
        EXPECT_FALSE (loggedHere ("Downloading language file"));
        EXPECT_EQ (localFile.loadFileAsString(), before);
        EXPECT_EQ (juce::translate ("Quorvelle test phrase"), "Alter Satz");
        EXPECT_EQ (UserSettings::getInstance().getString ("language", {}), "deutsch");
        EXPECT_TRUE (responder.boxes.empty());
    }
}

TEST_F (TranslationUpdateCheckTest, AFileThatCannotBeWrittenWholeIsReportedAndTheFileInUseStays)
{
    const auto before = localFile.loadFileAsString();

    {
        // As on a full disk: the download's file is cut short.
        quorvelle_test::ScopedFileSizeLimit limit (16);
        // The check goes on after this call returns, so the limit stays in force until the jobs
        // are done. The download's first line, "language: Deutsch", is already 17 characters long
        // and does not fit into 16.
        runStartUpCheck();
        // In contrast to the checks that download nothing, a failed save is shown to the user.
        // Stopping here when no box appears also protects the access to boxes[0] below.
        ASSERT_TRUE (dispatchUntil ([this] { return ! responder.boxes.empty(); }, 20000)) << log->getLines().joinIntoString ("\n");
        ASSERT_TRUE (jobsDone());
    }

    EXPECT_EQ (responder.boxes[0].title, "Unable to Download Language File");
    EXPECT_EQ (responder.boxes[0].message, "There was a problem downloading the language file, please try again later");
    EXPECT_TRUE (log->contains ("*** ERROR: The translation file \"deutsch.lang\" could not be written"));
    // The old file is still complete, so the cut-off text did not go over it.
    EXPECT_EQ (localFile.loadFileAsString(), before);
    EXPECT_EQ (juce::translate ("Quorvelle test phrase"), "Alter Satz");
    EXPECT_EQ (UserSettings::getInstance().getString ("language", {}), "deutsch");
}
