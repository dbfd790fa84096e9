// Questions to the web interface loaded in the background: the reply reaches its
// function on the message thread, refused replies arrive as none, and the pairs read
// from a JSON object.

#include "../quorvelle_AppTestSupport.h"
#include "../quorvelle_LocalHttpsServer.h"

#include <misc/AppRequests.h>
#include <online/AsyncURLCaller.h>
#include <online/StringPairs.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;

namespace
{
    struct Received
    {
        int calls = 0;
        bool onMessageThread = false;
        std::unique_ptr<juce::XmlElement> reply;
    };

    // The context is the Received given to start(). It has to stay alive until the call has come,
    // which is why the tests wait before it leaves scope.
    void receive (void* context, std::unique_ptr<juce::XmlElement> reply)
    {
        auto& r = *static_cast<Received*> (context);
        ++r.calls;
        r.onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        r.reply = std::move (reply);
    }

    // The reply is delivered on the message thread, where the test itself runs, so the wait must
    // keep handling messages instead of blocking. It gives false if the calls have not come within
    // 20 seconds.
    bool waitForCalls (const Received& r, int calls)
    {
        return quorvelle_test::pumpUntil ([&] { return r.calls >= calls; }, 20000);
    }

    class AsyncURLCallerTest  : public AppTest
    {
    };
}

TEST_F (AsyncURLCallerTest, AGetCarriesTheQuestionInItsQueryAndTheReplyReachesTheMessageThread)
{
    LocalHttpsServer server ([] (const HttpRequest&) { return HttpReply::text ("<ANY url=\"https://shop.example.org/\"/>"); });
    ASSERT_TRUE (server.isRunning());
    // The address is set before the request is built, so that the question goes to the local
    // server.
    GlobalFunctions::setProperty (AppRequests::baseURLProperty, server.getBaseURL());

    Received received;
    AsyncURLCaller::start (AppRequests::createRequestURL ("getMarketplaceUrl"), false, &received, receive);
    ASSERT_TRUE (waitForCalls (received, 1));

    EXPECT_TRUE (received.onMessageThread);
    ASSERT_NE (received.reply, nullptr);
    EXPECT_EQ (received.reply->getStringAttribute ("url"), "https://shop.example.org/");

    const auto requests = server.getRequests();
    // Exactly one request is expected, so a question that was answered is not sent a second time.
    ASSERT_EQ (requests.size(), 1);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].path, "/api/apprequests.php");
    EXPECT_EQ (requests[0].query, "request=getMarketplaceUrl");
    EXPECT_EQ (requests[0].getField ("request"), "getMarketplaceUrl");
}

TEST_F (AsyncURLCallerTest, RefusedRepliesArriveAsNone)
{
    using Certificate = LocalHttpsServer::Certificate;

    // The reply is held as a function, so the server builds it anew when a request arrives.
    const struct { const char* name; Certificate certificate; std::function<HttpReply()> reply; } cases[] =
    {
        { "not XML", Certificate::trusted, [] { return HttpReply::text ("<html><body>Welcome"); } },
        { "empty", Certificate::trusted, [] { return HttpReply::text (""); } },
        { "error page", Certificate::trusted, [] { return HttpReply::text ("<ERROR/>", 404); } },
        { "bad certificate", Certificate::untrusted, [] { return HttpReply::text ("<ANY url=\"x\"/>"); } },
        { "1 GB", Certificate::trusted, []
          {
              // The reply announces 2^30 bytes and then really sends them in blocks of 65,536,
              // which would take 16,384 writes. The text opens an attribute and never closes it.
              HttpReply r;
              r.announcedLength = (juce::int64) 1 << 30;
              r.writeBody = [] (BodyWriter& w)
              {
                  const std::string start = "<ANY url=\"";
                  const std::vector<char> letters (65536, 'a');

                  // The loop also ends when a write fails, so the server does not go on producing
                  // the rest for a caller that has hung up.
                  if (w.write (start.data(), start.size()))
                      for (juce::int64 sent = 0; sent < ((juce::int64) 1 << 30) && w.write (letters.data(), letters.size());)
                          sent += (juce::int64) letters.size();
              };
              return r;
          } },
        { "silent", Certificate::trusted, []
          {
              auto r = HttpReply::text ("<ANY url=\"x\"/>");
              // The delay of 60 seconds is far longer than the 15 seconds allowed below, so the
              // case passes only if the caller gives up by itself.
              r.delayBeforeHeadersMs = 60000;
              return r;
          } },
    };

    // A short timeout keeps the silent case from holding up the test.
    GlobalFunctions::setProperty (AppRequests::timeoutProperty, 1000);

    for (auto& c : cases)
    {
        // The certificate is fixed when the server is constructed, so each case starts its own
        // server and sets the base address again.
        LocalHttpsServer server ([&c] (const HttpRequest&) { return c.reply(); }, c.certificate);
        ASSERT_TRUE (server.isRunning());
        GlobalFunctions::setProperty (AppRequests::baseURLProperty, server.getBaseURL());

        Received received;
        // Null is also the initial value of reply. With a placeholder in it, finding null
        // afterwards proves that the function was called with no reply.
        received.reply = std::make_unique<juce::XmlElement> ("NOT_REPLACED");
        const auto started = juce::Time::getMillisecondCounter();
        AsyncURLCaller::start (AppRequests::createRequestURL ("getMarketplaceUrl"), false, &received, receive);
        ASSERT_TRUE (waitForCalls (received, 1)) << c.name;

        EXPECT_EQ (received.reply, nullptr) << c.name;
        // The counter is unsigned, so the difference stays right even if it wraps between the two
        // readings.
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 15000u) << c.name;
    }
}

TEST_F (AsyncURLCallerTest, PlainHttpIsUsedOnlyForThisComputer)
{
    // This server speaks HTTP without a certificate on the local machine, so a reply that arrives
    // shows that such an address is accepted.
    LocalHttpsServer server ([] (const HttpRequest&) { return HttpReply::text ("<ANY url=\"local\"/>"); },
                             LocalHttpsServer::Certificate::plainHttp);
    ASSERT_TRUE (server.isRunning());
    GlobalFunctions::setProperty (AppRequests::baseURLProperty, server.getBaseURL());

    Received received;
    AsyncURLCaller::start (AppRequests::createRequestURL ("getSettingsUrl"), false, &received, receive);
    ASSERT_TRUE (waitForCalls (received, 1));
    ASSERT_NE (received.reply, nullptr);
    EXPECT_EQ (received.reply->getStringAttribute ("url"), "local");
}

TEST (StringPairsTest, PairsStandInTheReverseOfTheObjectsOrderAndKeysIgnoreCase)
{
    // The reference-counted pointer owns the object; the function under test is handed just the
    // raw pointer.
    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    object->setProperty ("a", 1);
    object->setProperty ("b", "x");

    // "a" is set before "b", so the pairs come out as b, a. The number 1 arrives as the text "1".
    const auto pairs = dynamicObjectToStringPairArray (object.get());
    ASSERT_EQ (pairs.size(), 2);
    EXPECT_EQ (pairs.getAllKeys()[0], "b");
    EXPECT_EQ (pairs.getAllValues()[0], "x");
    EXPECT_EQ (pairs.getAllKeys()[1], "a");
    EXPECT_EQ (pairs.getAllValues()[1], "1");
    EXPECT_EQ (pairs["A"], "1");

    // A null object gives an empty array, so a caller may pass on a missing object without
    // checking it first.
    EXPECT_EQ (dynamicObjectToStringPairArray (nullptr).size(), 0);
}
