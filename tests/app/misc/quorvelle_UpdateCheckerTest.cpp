// The update check against a web server of the test's own on this computer (https
// with a certificate the test makes): the request it sends, what it shows for each
// reply, refused replies, silencing a version and opening the download page; and the
// address rules of the web interface.

#include "../quorvelle_AppTestSupport.h"
#include "../quorvelle_LocalHttpsServer.h"

#include <misc/AppRequests.h>
#include <misc/Launcher.h>
#include <misc/UpdateChecker.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <mutex>
#include <thread>

using namespace quorvelle_app_test;

namespace
{
    /** A web server of the test's own that answers every request with one reply text. */
    struct LocalWebServer  : public LocalHttpsServer
    {
        // The text is captured by value, so the handler keeps its own copy for as long as the
        // server answers requests.
        explicit LocalWebServer (juce::String replyBody, Certificate certificate = Certificate::trusted)
            : LocalHttpsServer ([replyBody] (const HttpRequest&) { return HttpReply::text (replyBody); }, certificate)
        {
        }
    };

    /** A responder that also ticks (or not) the box of a question with one. */
    struct TickingResponder  : public TestResponder
    {
        // Records the tick box's text, sets its state from tick whichever button is chosen, and
        // passes the question on to showOkCancelBox. The queued okCancelAnswers and the record of
        // boxes therefore work as for any other question: true becomes 1, the first button, and
        // false becomes 2.
        int showQuestionWithToggle (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                    const juce::String& toggleText, const juce::String&,
                                    const juce::String& button1, const juce::String& button2, bool& toggleState) override
        {
            togglesShown.add (toggleText);
            toggleState = tick;
            return showOkCancelBox (icon, title, message, button1, button2, nullptr) ? 1 : 2;
        }

        bool tick = false;
        juce::StringArray togglesShown;
    };

    bool isCheckListed()
    {
        auto* jobs = quorvelle_engine::BackgroundJobManager::getInstance();
        // The records belong to a manager that other threads may change, so its lock is held for
        // the whole walk through the list.
        const juce::ScopedLock sl (jobs->getLock());

        for (auto* r : jobs->getJobRecords())
            if (r->name == "Checking for updates")
                return true;

        return false;
    }

    /** Starts a check and runs the message loop until it has ended. */
    bool runCheck (bool userRequested)
    {
        // The loop runs at least once before the list is looked at, and then in slices of 20 ms
        // for as long as the check is listed. The 20 second limit stops a check that hangs from
        // blocking the test; the result is then false.
        UpdateChecker::startUpdateCheck (userRequested);
        const auto end = juce::Time::getMillisecondCounter() + 20000;

        do
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        while (isCheckListed() && juce::Time::getMillisecondCounter() < end);

        return ! isCheckListed();
    }
}

class UpdateCheckerTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // Stands in for starting programs: the arguments are noted as one line, joined by spaces,
        // and true reports success. No browser opens, and the tests compare the noted lines.
        Launcher::setProgramStarter ([this] (const juce::StringArray& args) { launched.add (args.joinIntoString (" ")); return true; });
    }

    // The starter captured this fixture, so it is taken out while the fixture still exists; a
    // later launch would otherwise call into a deleted object.
    void TearDown() override
    {
        Launcher::setProgramStarter ({});
        AppTest::TearDown();
    }

    juce::StringArray launched;
};

//==============================================================================
TEST_F (UpdateCheckerTest, VersionTextsGiveTheirNumbers)
{
    const struct { const char* text; juce::int64 number; } cases[] =
    {
        { "7.2.1", 0x70201 }, { "7.3", 0x70300 }, { "7,3", 0x70300 }, { " 7 . 2 ", 0x70200 },
        { "7.2.1.5", (juce::int64) 0x70201 * 256 + 5 }, { "7.2.1.0", (juce::int64) 0x70201 * 256 },
        { "7.2.1.5.9", (juce::int64) 0x70201 * 256 + 5 }, { "7..2", 0x70200 }, { "x.2", 0x200 }, { "", 0 },
    };

    for (auto& c : cases)
        EXPECT_EQ (UpdateChecker::getVersionNumber (c.text), c.number) << c.text;

    // The running version is held both as text and as a number; this keeps the two in step when
    // either is changed.
    EXPECT_EQ (UpdateChecker::getVersionNumber (UpdateChecker::runningVersion), UpdateChecker::runningVersionNumber);
    EXPECT_EQ (UpdateChecker::getVersionRequestValue(), "versionQ7");
}

TEST_F (UpdateCheckerTest, QuestionsGoOnlyToAnHttpsAddressOrToThisComputer)
{
    // Nothing is stored at this point, so the default address applies.
    EXPECT_EQ (AppRequests::getBaseURL(), AppRequests::defaultBaseURL);
    EXPECT_EQ (AppRequests::getHostName(), "www.quorvelle.com");

    const auto url = AppRequests::createRequestURL ("getMarketplaceUrl");
    EXPECT_EQ (url.toString (true), juce::String (AppRequests::defaultBaseURL) + "/api/apprequests.php?request=getMarketplaceUrl");

    // The rules for a stored address: https may go to any host, plain http only to this computer,
    // and a slash at the end is dropped. Another scheme, a path after the host or a text that is
    // no address is not used; the default takes its place and an error is logged.
    const struct { const char* stored; const char* used; bool logged; } cases[] =
    {
        { "https://updates.example.org/", "https://updates.example.org", false },
        { "http://127.0.0.1:8123", "http://127.0.0.1:8123", false },
        { "http://localhost", "http://localhost", false },
        { "http://updates.example.org", AppRequests::defaultBaseURL, true },
        { "ftp://127.0.0.1", AppRequests::defaultBaseURL, true },
        { "https://updates.example.org/elsewhere", AppRequests::defaultBaseURL, true },
        { "nonsense", AppRequests::defaultBaseURL, true },
    };

    for (auto& c : cases)
    {
        log.reset();   // before the new one, whose logging the old one's end would undo
        log = std::make_unique<CapturingLogger>();
        GlobalFunctions::setProperty (AppRequests::baseURLProperty, juce::String (c.stored));
        EXPECT_EQ (AppRequests::getBaseURL(), c.used) << c.stored;
        // Compared both ways: an address that was replaced must leave an error in the log, and one
        // that was accepted must leave none.
        EXPECT_EQ (log->getLines().joinIntoString ("\n").contains ("*** ERROR: "), c.logged) << c.stored;
    }
}

TEST_F (UpdateCheckerTest, TheRequestIsAPostOfTheMajorVersionAndEachReplyGetsItsAnswer)
{
    using Kind = TestResponder::Box::Kind;

    const struct
    {
        const char* reply;
        bool userRequested;
        int silencedVersion;        // 0: nothing silenced
        std::vector<bool> answers;  // true "Later", false "Download"
        juce::StringArray titles;   // of the boxes shown
        juce::StringArray opened;
    }
    // What the rows establish: an automatic check speaks up only for a newer version, and stays
    // quiet on failure. A check the user asked for always ends in a box. A silenced version
    // (0x70202 is 7.2.2) counts as no update for both. The root tag may be in lower case, but
    // another tag counts as a failed connection, while the right tag without a version just means
    // no update.
    cases[] =
    {
        { "<QUORVELLE_VERSION version=\"7.2.1\" url=\"https://get.example.org/7.2.1\"/>", false, 0, {}, {}, {} },
        { "<QUORVELLE_VERSION version=\"7.2.1\" url=\"https://get.example.org/7.2.1\"/>", true, 0, {}, { "No Updates Available" }, {} },
        { "<QUORVELLE_VERSION version=\"7.2.2\" url=\"https://get.example.org/7.2.2\"/>", false, 0, { true }, { "New Version Available!" }, {} },
        { "<QUORVELLE_VERSION version=\"7.2.2\" url=\"https://get.example.org/7.2.2\"/>", true, 0, { false }, { "New Version Available!" },
          { "xdg-open https://get.example.org/7.2.2" } },
        { "<QUORVELLE_VERSION version=\"7.2.2\" url=\"https://get.example.org/7.2.2\"/>", false, 0x70202, {}, {}, {} },
        { "<QUORVELLE_VERSION version=\"7.2.2\" url=\"https://get.example.org/7.2.2\"/>", true, 0x70202, {}, { "No Updates Available" }, {} },
        { "<quorvelle_version version=\"7.3\" url=\"https://get.example.org/7.3\"/>", true, 0, { true }, { "New Version Available!" }, {} },
        { "<QUORVELLE_VERSION url=\"https://get.example.org/none\"/>", true, 0, {}, { "No Updates Available" }, {} },
        { "<OTHER version=\"9.0\"/>", true, 0, {}, { "Couldn't Reach 127.0.0.1" }, {} },
        { "this is not xml", true, 0, {}, { "Couldn't Reach 127.0.0.1" }, {} },
        { "this is not xml", false, 0, {}, {}, {} },
        { "<QUORVELLE_VERSION version=\"7.2.2\" url=\"file:///bin/sh\"/>", true, 0, { false }, { "New Version Available!" }, {} },
    };

    for (auto& c : cases)
    {
        LocalWebServer server (c.reply);
        ASSERT_TRUE (server.isRunning());
        GlobalFunctions::setProperty (AppRequests::baseURLProperty, server.getBaseURL());

        if (c.silencedVersion != 0)
            GlobalFunctions::setProperty (UpdateChecker::lastVersionNagProperty, c.silencedVersion);
        else
            GlobalFunctions::setProperty (UpdateChecker::lastVersionNagProperty, 0);

        // The boxes, answers and launches would otherwise carry over from one row to the next, as
        // the stored silenced version would without the reset to 0 above.
        responder.boxes.clear();
        responder.okCancelAnswers.assign (c.answers.begin(), c.answers.end());
        launched.clear();

        ASSERT_TRUE (runCheck (c.userRequested)) << c.reply;

        const auto requests = server.getRequests();
        // One request for every row, those with a silenced version included: silencing acts on the
        // reply and does not stop the question from being sent.
        ASSERT_EQ (requests.size(), 1) << c.reply;
        EXPECT_EQ (requests[0].method, "POST");
        EXPECT_EQ (requests[0].path, "/api/apprequests.php");
        // The question travels in the body of the POST, so the query part of the address has to
        // stay empty.
        EXPECT_EQ (requests[0].query, "");
        EXPECT_EQ (requests[0].body, "request=versionQ7");

        juce::StringArray titles;

        for (auto& b : responder.boxes)
            titles.add (b.title);

        EXPECT_EQ (titles, c.titles) << c.reply << (c.userRequested ? " (asked)" : " (automatic)");
        // Compared for every row, also where nothing may open. The last row answers Download, but
        // its address has the file scheme, so nothing is launched.
        EXPECT_EQ (launched, c.opened) << c.reply;

        if (! responder.boxes.empty() && responder.boxes[0].title == "New Version Available!")
        {
            EXPECT_EQ (responder.boxes[0].kind, Kind::okCancel);
            EXPECT_EQ (responder.boxes[0].buttons, juce::StringArray ({ "Later", "Download" }));
            // Every row that announces a version offers a 7.x one, so this beginning fits them
            // all.
            EXPECT_TRUE (responder.boxes[0].message.contains ("download v7.")) << responder.boxes[0].message;
        }
    }
}

TEST_F (UpdateCheckerTest, RepliesThatCannotBeTrustedAreRefusedAsAFailedConnection)
{
    using Certificate = LocalHttpsServer::Certificate;
    // Far above the running version, so that a reply wrongly accepted would show the box for a new
    // version instead of the failure.
    const juce::String newer = "<QUORVELLE_VERSION version=\"9.0\" url=\"https://get.example.org/9.0\"/>";

    // Each reply would announce a newer version if it were taken.
    const struct { const char* name; Certificate certificate; std::function<HttpReply()> reply; } cases[] =
    {
        { "bad certificate", Certificate::untrusted, [&] { return HttpReply::text (newer); } },
        { "server error", Certificate::trusted, [&] { return HttpReply::text (newer, 500); } },
        { "cut short", Certificate::trusted, [&]
          {
              HttpReply r;
              // Announces 4096 bytes but writes only the version text, far fewer. What arrives is
              // complete XML, so only the missing length can tell that the reply was cut short.
              r.announcedLength = 4096;
              r.writeBody = [newer] (BodyWriter& w) { w.write (newer.toRawUTF8(), newer.getNumBytesAsUTF8()); };
              return r;
          } },
        { "1 GB", Certificate::trusted, [&]
          {
              HttpReply r;
              // The cast makes the shift a 64-bit one. 1 << 30 is 1073741824 bytes, which the loop
              // below would fill with 16384 blocks of 65536.
              r.announcedLength = (juce::int64) 1 << 30;
              r.writeBody = [newer] (BodyWriter& w)
              {
                  // The version first, then spaces that would still parse, made as they go.
                  if (! w.write (newer.toRawUTF8(), newer.getNumBytesAsUTF8()))
                      return;

                  // One block is made and sent again and again, so the server never holds the
                  // whole gigabyte.
                  const std::vector<char> spaces (65536, ' ');

                  // A failed write ends the reply, so the server stops once the checker has hung
                  // up instead of going through all the blocks.
                  for (juce::int64 sent = 0; sent < ((juce::int64) 1 << 30); sent += (juce::int64) spaces.size())
                      if (! w.write (spaces.data(), spaces.size()))
                          return;
              };
              return r;
          } },
        { "silent for 60 s", Certificate::trusted, [&]
          {
              auto r = HttpReply::text (newer);
              // Sixty times the time-out set below, and longer than runCheck waits, so the case
              // passes only if the checker gives up by itself.
              r.delayBeforeHeadersMs = 60000;
              return r;
          } },
    };

    // The time-out is a setting; lowered here so that the silent server is given up soon.
    GlobalFunctions::setProperty (AppRequests::timeoutProperty, 1000);

    for (auto& c : cases)
    {
        // The handler refers to the row, not to a copy. The table outlives the server, which ends
        // with each round.
        LocalHttpsServer server ([&c] (const HttpRequest&) { return c.reply(); }, c.certificate);
        ASSERT_TRUE (server.isRunning());
        GlobalFunctions::setProperty (AppRequests::baseURLProperty, server.getBaseURL());
        responder.boxes.clear();
        // A fresh log for each case, so that the refusal looked for at the end cannot be one left
        // by the case before.
        log.reset();
        log = std::make_unique<CapturingLogger>();
        const auto started = juce::Time::getMillisecondCounter();

        ASSERT_TRUE (runCheck (true)) << c.name;

        // Well under the 60 s of silence and the 20 s limit of runCheck. The counter is unsigned,
        // so the difference stays right even if it wraps in between.
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 15000u) << c.name;
        // Exactly one box, the failure, and nothing launched: no part of the refused reply was
        // acted on.
        ASSERT_EQ (responder.boxes.size(), 1u) << c.name;
        EXPECT_EQ (responder.boxes[0].title, "Couldn't Reach 127.0.0.1") << c.name;
        EXPECT_TRUE (launched.isEmpty()) << c.name;
        EXPECT_TRUE (log->getLines().joinIntoString ("\n").contains ("The reply of 127.0.0.1 was refused: ")) << c.name;
    }
}

TEST_F (UpdateCheckerTest, OnlyAnAutomaticCheckOffersToSilenceTheVersionAndANewerOneIsShownAgain)
{
    TickingResponder ticking;
    // Takes the place of the fixture's responder until the end of the test, so the boxes are read
    // from ticking below and not from responder. It is declared after ticking and so is gone
    // before it.
    UIInteraction::ScopedResponder scoped (ticking);
    ticking.tick = true;

    {
        LocalWebServer server ("<QUORVELLE_VERSION version=\"7.3\" url=\"https://get.example.org/7.3\"/>");
        GlobalFunctions::setProperty (AppRequests::baseURLProperty, server.getBaseURL());

        // The answer is Later, and the tick box is ticked with it: both together store the
        // version.
        ticking.okCancelAnswers = { true };
        ASSERT_TRUE (runCheck (false));
        EXPECT_EQ (ticking.togglesShown, juce::StringArray ({ "Don't ask me about this version again" }));
        // 7.3 is 7 * 65536 + 3 * 256 = 459520. The next line gives the same number in decimal,
        // which pins down the value as it is stored.
        EXPECT_EQ ((int) GlobalFunctions::getProperty (UpdateChecker::lastVersionNagProperty, 0), 0x70300);
        EXPECT_EQ ((int) GlobalFunctions::getProperty (UpdateChecker::lastVersionNagProperty, 0), 459520);

        // The same version again: silent.
        ASSERT_TRUE (runCheck (false));
        // No second box, although the server offers 7.3 once more: the stored number now covers
        // it.
        EXPECT_EQ (ticking.boxes.size(), 1u);

        // A check the user asked for shows no tick box and silences nothing.
        ticking.okCancelAnswers = { true };
        ASSERT_TRUE (runCheck (true));
        // Still the one tick box from the first check. The silenced 7.3 counts as no update here
        // too, so the user is told so instead of being asked.
        EXPECT_EQ (ticking.togglesShown.size(), 1);
        ASSERT_EQ (ticking.boxes.size(), 2u);
        EXPECT_EQ (ticking.boxes[1].title, "No Updates Available");
    }

    // 7.3.1 is 0x70301, one above the stored 0x70300, so it is announced in spite of the
    // silencing.
    LocalWebServer newer ("<QUORVELLE_VERSION version=\"7.3.1\" url=\"https://get.example.org/7.3.1\"/>");
    GlobalFunctions::setProperty (AppRequests::baseURLProperty, newer.getBaseURL());
    ticking.tick = false;
    ticking.okCancelAnswers = { true };
    ASSERT_TRUE (runCheck (false));
    ASSERT_EQ (ticking.boxes.size(), 3u);
    EXPECT_EQ (ticking.boxes[2].title, "New Version Available!");
    // This time the box was left unticked, so the stored number must still be that of 7.3 and not
    // 0x70301.
    EXPECT_EQ ((int) GlobalFunctions::getProperty (UpdateChecker::lastVersionNagProperty, 0), 0x70300);
}

TEST_F (UpdateCheckerTest, OnlyWebAddressesAreHandedToTheBrowser)
{
    // Only the schemes http and https pass. Other schemes, a bare path and an empty text are
    // refused before any program is started.
    const struct { const char* url; bool opened; } cases[] =
    {
        { "https://get.example.org/x", true }, { "http://get.example.org/x", true },
        { "file:///etc/passwd", false }, { "", false }, { "javascript:alert(1)", false }, { "/bin/sh", false },
    };

    for (auto& c : cases)
    {
        launched.clear();
        EXPECT_EQ (Launcher::openWebAddress (c.url), c.opened) << c.url;
        // Checked besides the result, since returning false would not be enough if the starter had
        // been called all the same.
        EXPECT_EQ (launched.size(), c.opened ? 1 : 0) << c.url;

        if (c.opened)
        {
            // The address follows as it was given, with no other argument added.
            EXPECT_EQ (launched[0], juce::String ("xdg-open ") + c.url);
        }
    }
}
