// Transfers on a thread of their own, with their progress window on a display of the
// test's own, against a web server of the test's own over https: a download that ends
// whole, one cancelled midway with the window's Cancel button (no partial file), one
// broken off, an error page or nothing at all (no download either), one of unknown
// length; and a request read into memory.

#include "../quorvelle_AppTestSupport.h"
#include "../quorvelle_LocalHttpsServer.h"

#include "../quorvelle_InProcessDisplay.h"

#include <misc/UIInteraction.h>
#include <online/URLTransfers.h>
#include <ui/LookAndFeelInstances.h>

using namespace quorvelle_app_test;

namespace
{
    class URLTransfersTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();

            // A machine without Xvfb skips the test, while one that has it but cannot start a
            // display fails at the assertion below. Both stop SetUp early, and gtest then leaves
            // the test body out.
            if (! findProgram ("Xvfb").existsAsFile())
                GTEST_SKIP() << "Xvfb is not installed";

            ASSERT_FALSE (getDisplayForThisProcess().empty()) << "Xvfb would not start";
            auto* instances = LookAndFeelInstances::getInstance();
            instances->createLookAndFeels();
            instances->setLightColourScheme (false);
        }

        static CloudBounce::ProgressWindowOptions options()
        {
            CloudBounce::ProgressWindowOptions o;
            o.title = "Transfer";
            return o;
        }

        /** Runs the transfer with its window through the dialog seam's own responder, as
            the mastering client does; true when it ran to its end.
        */
        template <typename Transfer>
        static bool runToEnd (Transfer& t)
        {
            // True says that the run was not cancelled, not that the transfer worked: a broken-off
            // download and a 404 give true as well. The tests therefore read the transfer's result
            // for the outcome.
            return UIInteraction::getDefaultResponder().runThreadWithProgressWindow (t);
        }

        /** Presses the window's Cancel button once the condition holds. */
        struct CancelWhen  : public juce::Timer
        {
            CancelWhen (juce::ThreadWithProgressWindow& w, std::function<bool()> c) : window (w), condition (std::move (c))
            {
                // JUCE calls timers on the message thread, where components may be touched, so the
                // polling goes on while the caller is blocked in the window's run. The object must
                // be made before that run and outlive it.
                startTimer (20);
            }

            void timerCallback() override
            {
                if (! condition())
                    return;

                // The window's content is searched anew on each tick. If there is no alert window
                // or no such button yet, nothing happens and the next tick tries again. The
                // caption is compared through TRANS so that it matches in a translated run too.
                if (auto* alert = window.getAlertWindow())
                    for (auto* child : alert->getChildren())
                        if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == TRANS("Cancel"))
                        {
                            // Stopping first keeps a later tick from pressing twice. The time is
                            // taken before the click so that the measured delay covers the whole
                            // cancel. The click itself is posted as a message, so the button list
                            // is not changed while this loop walks it.
                            stopTimer();
                            pressedAt = juce::Time::getMillisecondCounter();
                            b->triggerClick();
                        }
            }

            juce::ThreadWithProgressWindow& window;
            // Runs on the message thread, so values it reads that other threads write have to be
            // atomic. It may hold references to the test's locals.
            std::function<bool()> condition;
            // Stays 0 until the button has been found and pressed, which lets a test tell a real
            // cancel from a run that ended by itself.
            juce::uint32 pressedAt = 0;
        };

        static juce::MemoryBlock bytes (size_t n)
        {
            juce::MemoryBlock b (n);

            // Repeats a to z, so byte 0 and byte 26 are both 'a' and byte 27 is 'b'. A lost or
            // doubled byte shifts the pattern and shows when blocks are compared.
            for (size_t i = 0; i < n; ++i)
                static_cast<char*> (b.getData())[i] = (char) ('a' + i % 26);

            return b;
        }
    };
}

TEST_F (URLTransfersTest, ADownloadEndsWholeInAFolderItMakes)
{
    const auto body = bytes (200000);
    // The handler holds the body by reference, so the body is declared before the server and
    // outlives it.
    LocalHttpsServer server ([&] (const HttpRequest&) { return HttpReply::bytes (body); });
    ASSERT_TRUE (server.isRunning());

    const juce::URL url (server.getBaseURL() + "/master.wav");
    const auto target = temp.folder.getChildFile ("new folder/master.wav");
    CloudBounce::DownloadURLStreamWithProgress download (options(), url, target);
    ASSERT_TRUE (runToEnd (download));

    EXPECT_TRUE (download.result.wasOk()) << download.result.getErrorMessage();
    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    EXPECT_EQ (written, body);
    EXPECT_DOUBLE_EQ (download.progressShown.load(), 1.0);
    // The finished file stands alone in the new folder, so no temporary file was left next to it.
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (URLTransfersTest, ACancelledOrBrokenDownloadLeavesNoPartialFileAndTheOldOneAsItWas)
{
    // Written while the server sends the body and read from the Cancel timer, hence atomic.
    std::atomic<bool> halfSent { false };

    const struct { const char* name; bool cancel; std::function<void (BodyWriter&)> write; } cases[] =
    {
        { "cancelled midway", true, [&] (BodyWriter& w)
          {
              const auto half = bytes (100000);
              halfSent = w.write (half.getData(), half.getSize());
              w.pause (60000);   // the rest never comes; the client cancels
          } },
        { "broken off", false, [&] (BodyWriter& w)
          {
              const auto half = bytes (100000);
              halfSent = w.write (half.getData(), half.getSize());
          } },
    };

    for (auto& c : cases)
    {
        // Both cases share the flag, so it is cleared before the case's server can answer. A value
        // left over from an earlier case would satisfy half of the cancel condition at once.
        halfSent = false;
        LocalHttpsServer server ([&] (const HttpRequest&)
        {
            HttpReply r;
            // 200000 bytes are announced but each case writes 100000, so the client can tell that
            // the body is incomplete.
            r.announcedLength = 200000;
            r.writeBody = c.write;
            return r;
        });
        ASSERT_TRUE (server.isRunning());

        const juce::URL url (server.getBaseURL() + "/big.wav");
        const auto target = temp.folder.getChildFile ("big.wav");
        // Written again for each case, so that an older file stands at the target whenever a
        // download fails.
        target.replaceWithText ("the older file");

        CloudBounce::DownloadURLStreamWithProgress download (options(), url, target);

        if (c.cancel)
        {
            // Both halves are needed: the server has sent its part and the client has shown
            // progress. The cancel then falls in the middle of the body and not while the
            // connection is being made.
            CancelWhen cancel (download, [&] { return halfSent.load() && download.progressShown.load() > 0.0; });
            EXPECT_FALSE (runToEnd (download)) << c.name << ": the run reports the cancel";
            // Must hold before the next line, since a time of 0 would make the difference
            // meaningless. The server pauses for 60 seconds, so a cancel that waited for it would
            // exceed the 3 seconds allowed.
            ASSERT_NE (cancel.pressedAt, 0u) << c.name;
            EXPECT_LT (juce::Time::getMillisecondCounter() - cancel.pressedAt, 3000u) << c.name << ": cancel waits for nothing";
        }
        else
        {
            EXPECT_TRUE (runToEnd (download)) << c.name;
        }

        EXPECT_TRUE (download.result.failed()) << c.name;
        EXPECT_EQ (target.loadFileAsString(), "the older file") << c.name;
        // The pattern also finds a partial file whose name begins like the target's; the one match
        // allowed is the old file.
        EXPECT_EQ (temp.folder.findChildFiles (juce::File::findFiles, false, "big*").size(), 1) << c.name << ": a partial file stays";
    }
}

TEST_F (URLTransfersTest, AnErrorPageOrAnEmptyAnswerIsNoDownloadAndLeavesTheOldFile)
{
    // The last case shows that a good status is not enough: 200 with no bytes counts as a failure
    // too.
    const struct { const char* name; int status; const char* body; } cases[] =
    {
        { "not found", 404, "<html>No such master</html>" },
        { "server error", 500, "" },
        { "nothing sent", 200, "" },
    };

    for (auto& c : cases)
    {
        LocalHttpsServer server ([&] (const HttpRequest&) { return HttpReply::text (c.body, c.status); });
        ASSERT_TRUE (server.isRunning());

        const juce::URL url (server.getBaseURL() + "/master.wav");
        const auto target = temp.folder.getChildFile ("master.wav");
        target.replaceWithText ("the older file");

        CloudBounce::DownloadURLStreamWithProgress download (options(), url, target);
        EXPECT_TRUE (runToEnd (download)) << c.name;

        EXPECT_TRUE (download.result.failed()) << c.name;
        EXPECT_EQ (target.loadFileAsString(), "the older file") << c.name;
        EXPECT_EQ (temp.folder.findChildFiles (juce::File::findFiles, false, "master*").size(), 1) << c.name;
    }
}

TEST_F (URLTransfersTest, ADownloadOfUnknownLengthShowsAnIndeterminateBar)
{
    const auto body = bytes (5000);
    LocalHttpsServer server ([&] (const HttpRequest&)
    {
        // No announced length is set, so the client cannot work out a fraction.
        HttpReply r;
        r.writeBody = [&] (BodyWriter& w) { w.write (body.getData(), body.getSize()); };
        return r;
    });
    ASSERT_TRUE (server.isRunning());

    const juce::URL url (server.getBaseURL() + "/stream");
    const auto target = temp.folder.getChildFile ("stream.bin");
    CloudBounce::DownloadURLStreamWithProgress download (options(), url, target);
    ASSERT_TRUE (runToEnd (download));

    // JUCE's progress bar draws a value outside 0 to 1 as a moving, indeterminate bar; here -1
    // stays even after the end.
    EXPECT_DOUBLE_EQ (download.progressShown.load(), -1.0);
    EXPECT_TRUE (download.result.wasOk()) << download.result.getErrorMessage();
    EXPECT_EQ (target.getSize(), 5000);
}

TEST_F (URLTransfersTest, ARequestSendsItsMethodHeadersAndBodyAndReadsTheWholeAnswer)
{
    // The first two sizes differ by one byte, so an answer of exactly 32768 bytes and one just
    // past it must both arrive whole. An empty answer is a success here, unlike for a download to
    // a file.
    const struct { size_t size; bool announced; bool ok; } cases[] =
    {
        { 32768, true, true },
        { 32769, true, true },
        { 0, true, true },
        { 1000, false, false },   // no length: not read at all
    };

    for (auto& c : cases)
    {
        const auto body = bytes (c.size);
        LocalHttpsServer server ([&] (const HttpRequest&)
        {
            if (c.announced)
                return HttpReply::bytes (body);

            HttpReply r;
            r.writeBody = [&] (BodyWriter& w) { w.write (body.getData(), body.getSize()); };
            return r;
        });
        ASSERT_TRUE (server.isRunning());

        int status = 0;
        juce::StringPairArray headers;
        const auto url = juce::URL (server.getBaseURL() + "/api/upload").withPOSTData ("sound bytes");
        // The method given here wins over the POST that a URL with post data would otherwise use,
        // as the server's record below confirms.
        CloudBounce::ReadURLStreamWithProgress read (options(), url, true, "X-Ticket: 42", 5000, &headers, &status, 0,
                                                     "PUT", "Sending", "Reading");
        ASSERT_TRUE (runToEnd (read));

        EXPECT_EQ (read.result.wasOk(), c.ok) << c.size << " " << read.result.getErrorMessage();
        // The status is filled in even when the body is refused for want of a length.
        EXPECT_EQ (status, 200);
        EXPECT_EQ (read.response.getDataSize(), c.ok ? c.size : 0u) << c.size;

        if (c.ok)
        {
            EXPECT_EQ (read.response.getMemoryBlock(), body);
        }

        const auto requests = server.getRequests();
        // Each case has its own server, so one request means that the transfer did not try again
        // after a failure.
        ASSERT_EQ (requests.size(), 1);
        EXPECT_EQ (requests[0].method, "PUT");
        EXPECT_EQ (requests[0].body, "sound bytes");
        // The recorded headers are looked up in lower case, although the header was sent as
        // X-Ticket.
        EXPECT_EQ (requests[0].headers["x-ticket"], "42");
    }
}
