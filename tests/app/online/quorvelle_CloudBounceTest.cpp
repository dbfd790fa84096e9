// The mastering client against a service of the test's own on this computer: the requests
// it sends in order, the upload exactly to the signed address, the page it shows, and the
// mastered file brought back as an exported item; the upload and the download made by
// the transfers with progress windows; and what a failing service leaves.

#include "../quorvelle_AppTestSupport.h"
#include "quorvelle_FakeWebView.h"
#include "quorvelle_MarketplaceTestServer.h"

#include <online/CloudBounce.h>
#include <online/URLTransfers.h>
#include <ui/ColourScheme.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;

// Plays the mastering service on a local server and checks the client from both sides, by the
// requests it receives and by what is left in the project. Constructing a CloudBounceComponent
// shows the service's page and queues the sequence; running the message loop then asks for a
// ticket, asks for a signed address, uploads the file there and requests mastering. Each step uses
// the reply before it, so a bad reply ends the sequence. Clicking the master's link on the fake
// view downloads the result and adds it as a project item. The responder answers file choosers,
// message boxes and progress windows in place of a user.
class CloudBounceTest  : public DefaultSchemeAppTest
{
protected:
    void SetUp() override
    {
        DefaultSchemeAppTest::SetUp();
        // The addresses and keys are read from properties, so they are set before a test makes its
        // component. All four are needed for mastering to be available.
        GlobalFunctions::setProperty (CloudBounce::apiURLProperty, server.getBaseURL());
        GlobalFunctions::setProperty (CloudBounce::webURLProperty, server.getBaseURL() + "/web");
        GlobalFunctions::setProperty (CloudBounce::apiKeyProperty, "KEY1");
        GlobalFunctions::setProperty (CloudBounce::apiSecretProperty, "SECRET1");
        GlobalFunctions::setProperty (CloudBounce::timeoutProperty, 2000);

        manager = quorvelle_engine::ProjectManager::getInstance();
        manager->loadList();
        project = createListedProject (*manager, temp.folder, "Songs");

        source = project->getProjectFolder().getChildFile ("Mix.wav");
        // The upload sends this file's bytes as they are, so it need not be playable audio.
        source.replaceWithData (wavBytes.getData(), wavBytes.getSize());
        item = project->createNewItem (source, "wave", "Mix", {}, 3, true);
        ASSERT_NE (item, nullptr);
    }

    void TearDown() override
    {
        // Both are counted references; they are let go before the base class takes down what the
        // project belongs to.
        item = nullptr;
        project = nullptr;
        DefaultSchemeAppTest::TearDown();
    }

    void serveJson (const juce::String& path, const juce::String& json)
    {
        MarketplaceTestServer::Reply r;
        r.body = json;
        server.setReply (path, r);
    }

    void serveService()
    {
        serveJson ("/api/ticket", "{\"ticketId\": \"T77\"}");
        // The signed address carries a query with escaped characters. They have to reach the
        // server unchanged, as decoding "%2F" or "%3D" on the way would make it a different
        // signature.
        serveJson ("/api/upload", "{\"signedUrl\": \"" + server.getBaseURL() + "/store/Mix.wav?X-Sig=a%2Fb%3D&Expires=9\"}");
        serveJson ("/store/Mix.wav", "");
        serveJson ("/api/master", "{\"ticketId\": \"T77\"}");

        MarketplaceTestServer::Reply master;
        // The master is set as raw bytes, not as a text body, because the data contains a zero
        // byte.
        master.bytes = wavBytes;
        server.setReply ("/files/T77/mastered/Mix-master.wav", master);
    }

    FakeWebView* view (CloudBounce::CloudBounceComponent& c)
    {
        return dynamic_cast<FakeWebView*> (c.browser.view.get());
    }

    juce::StringArray paths()
    {
        // Gives "METHOD path" for each request in order of arrival, without the query, so a whole
        // sequence can be compared as one string.
        juce::StringArray p;

        for (auto& r : server.getRequests())
            p.add (r.method + " " + r.path);

        return p;
    }

    // The text has 43 characters; a size of 44 takes in its terminating zero. That is why the
    // tests expect fileSize=44.
    const juce::MemoryBlock wavBytes { "RIFF....WAVEdata-just-bytes-for-the-service", 44 };
    MarketplaceTestServer server;
    FakeWebView::ScopedFactory views;
    quorvelle_engine::ProjectManager* manager = nullptr;
    quorvelle_engine::Project::Ptr project;
    quorvelle_engine::ProjectItem::Ptr item;
    juce::File source;
};

//==============================================================================
TEST_F (CloudBounceTest, ARoundTripUploadsMastersAndBringsTheMasterBack)
{
    serveService();
    EXPECT_TRUE (CloudBounce::isAvailable());

    CloudBounce::CloudBounceComponent component (item);
    component.setSize (800, 600);
    ASSERT_NE (view (component), nullptr);
    // A frame of 5 pixels on each side: 800 - 10 = 790 and 600 - 10 = 590. At 6 by 4, further
    // down, there is nothing left and the size is held at 0.
    EXPECT_EQ (view (component)->getBounds(), juce::Rectangle<int> (5, 5, 790, 590));

    // The frame around the page is the scheme's container background.
    {
        juce::Image image (juce::Image::ARGB, 800, 600, true);
        juce::Graphics g (image);
        component.paint (g);
        EXPECT_EQ (image.getPixelAt (2, 2), schemeColours.containerBackground);
        EXPECT_EQ (image.getPixelAt (797, 597), schemeColours.containerBackground);
    }

    component.setSize (6, 4);
    EXPECT_EQ (view (component)->getBounds(), juce::Rectangle<int> (5, 5, 0, 0));
    component.setSize (800, 600);
    EXPECT_EQ (view (component)->lastURL(), server.getBaseURL() + "/web/widgets/daw/");

    // The sequence runs from the message loop, after the window is up.
    EXPECT_TRUE (server.getRequests().empty());
    // The whole sequence runs inside this call, so all four requests are there to be checked
    // afterwards.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (paths().joinIntoString ("|"), "POST /api/ticket|GET /api/upload|PUT /store/Mix.wav|POST /api/master");
    auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 4u);

    // Key and secret only in bodies, in the reverse of the order they were set.
    EXPECT_EQ (requests[0].body, "secret=SECRET1&apikey=KEY1");
    EXPECT_EQ (requests[0].query, "");
    // The client describes the file before sending it, with the slash of the type escaped, and
    // quotes the ticket from the first reply.
    EXPECT_EQ (requests[1].query, "fileSize=44&mimeType=audio%2Fwav&fileType=wav&fileName=Mix.wav&ticketId=T77");
    EXPECT_EQ (requests[2].query, "X-Sig=a%2Fb%3D&Expires=9");
    EXPECT_EQ (requests[2].body, wavBytes.toString());
    EXPECT_EQ (requests[3].body, "ticketId=T77&secret=SECRET1&apikey=KEY1");
    // The page is switched to the ticket's own address only once mastering has been accepted.
    EXPECT_EQ (view (component)->lastURL(), server.getBaseURL() + "/web/widgets/daw/T77?aff=3506");

    // Other pages load; the master's link asks where to save and downloads it.
    EXPECT_TRUE (view (component)->click (server.getBaseURL() + "/web/T77/settings"));
    // "mastered" in the path and a .wav ending are not enough for a link to be taken as the
    // master.
    EXPECT_TRUE (view (component)->click (server.getBaseURL() + "/web/mastered/other.wav"));

    const auto chosen = temp.folder.getChildFile ("Masters/Mix (mastered with CloudBounce).wav");
    // The answer is queued first, because the click asks for the file and downloads it before it
    // returns.
    responder.fileAnswers.push_back ({ chosen });
    EXPECT_FALSE (view (component)->click (server.getBaseURL() + "/files/T77/mastered/Mix-master.wav"));

    ASSERT_EQ (responder.fileRequests.size(), 1u);
    // The suggested place is beside the source file, with the suffix added to its name.
    EXPECT_EQ (responder.fileRequests[0].initialLocation, source.getSiblingFile ("Mix (mastered with CloudBounce).wav"));
    EXPECT_EQ (responder.fileRequests[0].filePatterns, "*.wav");
    EXPECT_EQ (chosen.getSize(), (juce::int64) wavBytes.getSize());

    // The mix from SetUp and the new master.
    ASSERT_EQ (project->getNumProjectItems(), 2);
    auto added = project->getProjectItemForFile (chosen);
    ASSERT_NE (added, nullptr);
    EXPECT_EQ (added->getName(), "Mix (mastered with CloudBounce)");
    EXPECT_EQ (added->getDescription(), "Mastered with CloudBounce");
    EXPECT_EQ (added->getType(), "wave");
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Download Complete");
    EXPECT_TRUE (responder.boxes[0].message.endsWith ("\r\n" + chosen.getFullPathName()));
}

TEST_F (CloudBounceTest, AFailingServiceStopsTheSequenceAndLeavesNoFile)
{
    struct Case { const char* what; const char* ticket; int putStatus; const char* expected; const char* box; };
    // Each row gives the reply that fails, the requests that may still be sent and the title of
    // the box shown. An unusable ticket stops after the first request without a message; a refused
    // upload stops before the mastering request and tells the user.
    const Case cases[] =
    {
        { "ticket not JSON", "<html>down</html>", 200, "POST /api/ticket", "" },
        { "ticket without id", "{\"other\": 1}", 200, "POST /api/ticket", "" },
        { "upload refused", "{\"ticketId\": \"T77\"}", 500, "POST /api/ticket|GET /api/upload|PUT /store/Mix.wav", "Mastering Failed" },
    };

    for (auto& c : cases)
    {
        // A server for each case starts with an empty request list, so nothing from the case
        // before is counted. Only the API address moves to it; the web pages stay on the fixture's
        // server, which the check of lastURL relies on.
        MarketplaceTestServer fresh;
        GlobalFunctions::setProperty (CloudBounce::apiURLProperty, fresh.getBaseURL());
        responder.boxes.clear();

        auto reply = [&] (const juce::String& path, const juce::String& body, int status = 200)
        {
            MarketplaceTestServer::Reply r;
            r.body = body;
            r.status = status;
            fresh.setReply (path, r);
        };

        reply ("/api/ticket", c.ticket);
        reply ("/api/upload", "{\"signedUrl\": \"" + fresh.getBaseURL() + "/store/Mix.wav\"}");
        reply ("/store/Mix.wav", "", c.putStatus);
        // Mastering would succeed if it were asked for, so its absence from the list is the
        // client's own decision.
        reply ("/api/master", "{\"ticketId\": \"T77\"}");

        CloudBounce::CloudBounceComponent component (item);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        juce::StringArray p;

        for (auto& r : fresh.getRequests())
            p.add (r.method + " " + r.path);

        EXPECT_EQ (p.joinIntoString ("|"), c.expected) << c.what;
        EXPECT_EQ (view (component)->lastURL(), server.getBaseURL() + "/web/widgets/daw/") << c.what;

        juce::StringArray titles;

        for (auto& b : responder.boxes)
            titles.add (b.title);

        EXPECT_EQ (titles.joinIntoString ("|"), c.box) << c.what;
    }

    // A master that cannot be fetched leaves no file and adds no item.
    serveService();
    // The loop left the API address on a server that no longer exists, so it is set back before a
    // sequence that has to succeed.
    GlobalFunctions::setProperty (CloudBounce::apiURLProperty, server.getBaseURL());
    CloudBounce::CloudBounceComponent component (item);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    const auto chosen = temp.folder.getChildFile ("Lost.wav");
    responder.fileAnswers.push_back ({ chosen });
    // No reply was set for this file. The link still counts as the master's, so the view does not
    // follow it.
    EXPECT_FALSE (view (component)->click (server.getBaseURL() + "/files/T77/mastered/missing.wav"));
    EXPECT_FALSE (chosen.exists());
    EXPECT_EQ (project->getNumProjectItems(), 1);

    // A cancelled download leaves nothing either.
    responder.cancelTasks = true;
    responder.fileAnswers.push_back ({ chosen });
    // This address does have a file behind it, so the cancelling is the only thing that can keep
    // it from being saved.
    EXPECT_FALSE (view (component)->click (server.getBaseURL() + "/files/T77/mastered/Mix-master.wav"));
    EXPECT_FALSE (chosen.exists());
}

TEST_F (CloudBounceTest, TheUploadAndTheMastersDownloadRunAsTheProgressWindowTransfers)
{
    serveService();

    // What each transfer was, and what it did, once its body has returned.
    juce::StringArray transfers;
    // The hook sees each progress-window thread after it has run, so its result and last status
    // are final. The casts tell the two kinds of transfer apart and record anything else as
    // "another thread".
    responder.afterProgressWindowThread = [&] (juce::ThreadWithProgressWindow& t)
    {
        if (auto* put = dynamic_cast<CloudBounce::ReadURLStreamWithProgress*> (&t))
            transfers.add ("read " + put->httpRequestCommand + " " + put->url.getSubPath().upToFirstOccurrenceOf ("?", false, false) + " " + put->sendingStatus + "/"
                           + put->readingStatus + " " + (put->result.wasOk() ? "ok" : put->result.getErrorMessage()));
        else if (auto* download = dynamic_cast<CloudBounce::DownloadURLStreamWithProgress*> (&t))
            transfers.add ("download " + download->target.getFileName() + " " + juce::String (download->progressShown.load())
                           + " " + (download->result.wasOk() ? "ok" : download->result.getErrorMessage()));
        else
            transfers.add ("another thread");
    };

    CloudBounce::CloudBounceComponent component (item);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    const auto chosen = temp.folder.getChildFile ("Master.wav");
    responder.fileAnswers.push_back ({ chosen });
    EXPECT_FALSE (view (component)->click (server.getBaseURL() + "/files/T77/mastered/Mix-master.wav"));

    // Just two transfers, although five requests were made: the ticket, the signed address and the
    // mastering call run without a progress window. The 1 is the download's progress at its end,
    // which is complete.
    EXPECT_EQ (transfers.joinIntoString ("|"),
               "read PUT store/Mix.wav Uploading File/Reading Response ok|download Master.wav 1 ok");
    ASSERT_EQ (responder.tasks.size(), 2u);
    EXPECT_EQ (responder.tasks[0].name, "");
    EXPECT_EQ (responder.tasks[1].name, "Downloading Master");
    EXPECT_EQ (chosen.getSize(), (juce::int64) wavBytes.getSize());

    // Cancel in the upload's window: no mastering is asked for, nothing is said.
    responder.cancelTasks = true;
    responder.boxes.clear();
    // The server already holds the requests of the first component, so only those from this index
    // on belong to the cancelled one.
    const auto requestsBefore = server.getRequests().size();
    CloudBounce::CloudBounceComponent cancelled (item);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    juce::StringArray later;

    for (size_t i = requestsBefore; i < server.getRequests().size(); ++i)
        later.add (server.getRequests()[i].method + " " + server.getRequests()[i].path);

    // Whether any of the upload arrived before the cancel is left open; what counts is that
    // mastering is not requested after it.
    EXPECT_FALSE (later.contains ("POST /api/master")) << later.joinIntoString ("|");
    EXPECT_TRUE (responder.boxes.empty());
    ASSERT_EQ (responder.tasks.size(), 3u);
    // The third task is the cancelled upload, which must not report itself as finished.
    EXPECT_FALSE (responder.tasks[2].reportedFinished);
}

TEST_F (CloudBounceTest, MasteringIsOfferedOnlyWhenConfiguredAndEnabled)
{
    EXPECT_TRUE (CloudBounce::isAvailable());
    EXPECT_EQ (CloudBounce::getUnavailableReason(), juce::String());

    // One property is spoiled at a time: an empty key, an empty secret, a plain http address on
    // another host, and a scheme that is not a web address at all.
    const struct { const char* property; const char* value; } cases[] =
    {
        { CloudBounce::apiKeyProperty, "" }, { CloudBounce::apiSecretProperty, "" },
        { CloudBounce::apiURLProperty, "http://service.example.org" }, { CloudBounce::webURLProperty, "ftp://127.0.0.1" },
    };

    for (auto& c : cases)
    {
        const auto old = GlobalFunctions::getProperty (c.property).toString();
        GlobalFunctions::setProperty (c.property, c.value);
        EXPECT_FALSE (CloudBounce::isAvailable()) << c.property;
        EXPECT_TRUE (CloudBounce::getUnavailableReason().contains ("addresses and key")) << c.property;
        // Put back so that the next row has only its own fault, and so that the setting below is
        // tested with everything configured.
        GlobalFunctions::setProperty (c.property, old);
    }

    UserSettings::getInstance().setValue ("cloudBounceEnabled", false);
    EXPECT_FALSE (CloudBounce::isAvailable());
    // A different reason from the one above, so the user can tell a switched-off feature from one
    // that is not set up.
    EXPECT_TRUE (CloudBounce::getUnavailableReason().contains ("switched off"));
}
