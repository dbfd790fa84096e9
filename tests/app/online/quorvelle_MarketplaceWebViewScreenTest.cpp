// The platform's web view (WebKitGTK, run by JUCE in a child process) on a display of
// this process: it loads and shows a page of a local web server, and every link clicked
// in it is first offered to its client: a refused one is never fetched. In the
// marketplace's view a download link starts the marketplace download and a link of the
// marketplace scheme is not followed. The mastering window shows the service's page in it.

#include "../quorvelle_AppTestSupport.h"
#include "../quorvelle_InProcessDisplay.h"
#include "../quorvelle_LocalHttpsServer.h"
#include "../ui/quorvelle_LookAndFeelTestSupport.h"
#include "quorvelle_WebViewTestSupport.h"

#include <misc/AppRequests.h>
#include <online/BazaarBrowser.h>
#include <online/CloudBounce.h>
#include <online/MarketplaceDownloads.h>
#include <online/MarketplaceWebView.h>
#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;

namespace
{
    const juce::Colour webViewPageColour (0xff1e90ff);

    /** A page of four links, one above the other, each a quarter of the view high. */
    juce::String createLinkPage (const juce::StringArray& links)
    {
        juce::String page ("<!DOCTYPE html><html><head><title>links</title><style>"
                           "html, body { margin: 0; height: 100%; background: #1e90ff; }"
                           "a { display: block; height: 25%; color: white; font-size: 20px; }"
                           "</style></head><body>");

        for (auto& link : links)
            page << link;

        return page + "</body></html>";
    }

    bool wasRequested (const LocalHttpsServer& server, const juce::String& path)
    {
        for (auto& r : server.getRequests())
            if (r.path == path)
                return true;

        return false;
    }

    /** Records what the view offers, and refuses downloads and scheme links as the
        marketplace does.
    */
    struct RecordingClient  : public MarketplaceWebView::Client
    {
        bool pageAboutToLoad (const juce::String& url) override
        {
            offered.add (url);
            return ! (url.endsWith (".zip") || url.startsWith ("qvlmkpl"));
        }

        void pageFinishedLoading (const juce::String& url) override        { finished.add (url); }
        void newWindowAttemptingToLoad (const juce::String& url) override  { newWindows.add (url); }

        juce::StringArray offered, finished, newWindows;
    };

    class MarketplaceWebViewScreenTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();

            if (! findProgram ("Xvfb").existsAsFile() || ! findProgram ("xdotool").existsAsFile())
                GTEST_SKIP() << "Xvfb or xdotool is not installed";

            ASSERT_FALSE (getDisplayForThisProcess().empty()) << "Xvfb would not start";
            ASSERT_TRUE (MarketplaceWebView::isAvailable()) << "the web view's engine cannot run here";

            LookAndFeelInstances::getInstance()->createLookAndFeels();
            x = std::make_unique<XClient> (getDisplayForThisProcess());
            ASSERT_TRUE (x->isConnected());

            holder.setOpaque (true);
            holder.setBounds (40, 40, 640, 480);
            holder.addToDesktop (0);
            holder.setVisible (true);
        }

        void TearDown() override
        {
            holder.removeFromDesktop();
            x.reset();
            AppTest::TearDown();
        }

        /** Clicks the middle of a quarter (0 to 3 from the top) of the holder. */
        void clickQuarter (int quarter)
        {
            const auto area = holder.getScreenBounds();
            const auto point = juce::Point<int> (area.getCentreX(), area.getY() + area.getHeight() * (2 * quarter + 1) / 8);

            EXPECT_TRUE (clickAt (getDisplayForThisProcess(), point));
        }

        /** Waits, handling messages, until the view shows the page's colour. */
        bool waitForPageColour (const juce::String& screenshotName)
        {
            juce::Image shot;
            const bool shown = quorvelle_test::pumpUntil ([&]
            {
                shot = x->grabScreen (holder.getScreenBounds());
                return coloursMatch (shot.getPixelAt (320, 470), webViewPageColour, 6)
                        && coloursMatch (shot.getPixelAt (630, 10), webViewPageColour, 6);
            }, 30000);

            saveScreenshot (shot, screenshotName);
            return shown;
        }

        ScopedWebViewChildFromExecutable webViewChild;
        juce::Component holder;
        std::unique_ptr<XClient> x;
    };
}

TEST_F (MarketplaceWebViewScreenTest, AClickedLinkIsOfferedToTheClientAndARefusedOneIsNeverFetched)
{
    LocalHttpsServer server ([] (const HttpRequest& request)
    {
        if (request.path == "/index.html")
            return HttpReply::html (createLinkPage ({ "<a href=\"/files/pack.zip\">download</a>",
                                                "<a href=\"qvlmkpl://127.0.0.1/account\">scheme</a>",
                                                "<a href=\"/popup.html\" target=\"_blank\">new window</a>",
                                                "<a href=\"/second.html\">next page</a>" }));

        if (request.path == "/second.html")
            return HttpReply::html ("<html><body style=\"background:#20c040\">second</body></html>");

        return HttpReply::text ("not here", 404);
    }, LocalHttpsServer::Certificate::plainHttp);
    ASSERT_TRUE (server.isRunning());

    RecordingClient client;
    std::unique_ptr<MarketplaceWebView> view;
    view = MarketplaceWebView::create (client);

    ASSERT_NE (view, nullptr);
    holder.addAndMakeVisible (*view);
    view->setBounds (holder.getLocalBounds());

    const auto start = server.getBaseURL() + "/index.html";
    view->goToURL (start);

    // The page is fetched by the engine, offered first, reported loaded and shown in the view.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return client.finished.contains (start); }, 30000))
        << client.offered.joinIntoString (" ");
    EXPECT_TRUE (client.offered.contains (start));
    ASSERT_TRUE (wasRequested (server, "/index.html"));
    EXPECT_TRUE (server.getRequests()[0].headers["user-agent"].contains ("WebKit")) << server.getRequests()[0].headers["user-agent"];
    EXPECT_TRUE (waitForPageColour ("web view local page"));

    // A download link and a scheme link: offered, refused, never fetched; the view
    // stays on its page.
    clickQuarter (0);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return client.offered.contains (server.getBaseURL() + "/files/pack.zip"); }, 10000))
        << client.offered.joinIntoString (" ");

    clickQuarter (1);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return client.offered.contains ("qvlmkpl://127.0.0.1/account"); }, 10000))
        << client.offered.joinIntoString (" ");

    // A link meant for a new window goes to the client as such.
    clickQuarter (2);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return client.newWindows.contains (server.getBaseURL() + "/popup.html"); }, 10000))
        << client.newWindows.joinIntoString (" ");

    // An ordinary link is followed.
    clickQuarter (3);
    const auto second = server.getBaseURL() + "/second.html";
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return client.finished.contains (second); }, 10000))
        << client.offered.joinIntoString (" ");

    EXPECT_FALSE (wasRequested (server, "/files/pack.zip"));
    EXPECT_FALSE (wasRequested (server, "/account"));
    EXPECT_FALSE (wasRequested (server, "/popup.html"));
    EXPECT_EQ (client.finished.indexOf (second), client.finished.size() - 1);
    EXPECT_FALSE (client.finished.contains (server.getBaseURL() + "/files/pack.zip"));
}

TEST_F (MarketplaceWebViewScreenTest, TheMarketplaceViewStartsADownloadForADownloadLinkAndFollowsNoSchemeLink)
{
    juce::String downloadPage;

    LocalHttpsServer server ([&] (const HttpRequest& request)
    {
        if (request.path == "/market/index.html")
            return HttpReply::html (createLinkPage ({ "<a href=\"/market/pack.zip\">download</a>",
                                                "<a href=\"qvlmkpl://127.0.0.1/market/account\">scheme</a>",
                                                "<a href=\"/market/item.html?getfile=7\">marked download</a>",
                                                "<a href=\"/market/other.html\">other page</a>" }));

        if (request.path == "/market/other.html")
            return HttpReply::html ("<html><body style=\"background:#20c040\">other</body></html>");

        // The download-info service knows no item: the download ends there.
        if (request.path == MarketplaceDownloads::downloadInfoPath)
            return HttpReply::text ("<ERROR message=\"no such item\"/>", 404);

        return HttpReply::text ("not here", 404);
    }, LocalHttpsServer::Certificate::plainHttp);
    ASSERT_TRUE (server.isRunning());
    GlobalFunctions::setProperty (AppRequests::baseURLProperty, server.getBaseURL());

    const auto start = server.getBaseURL() + "/market/index.html";
    BazaarBrowser::Pimpl pimpl (start, "getfile=");
    holder.addAndMakeVisible (pimpl);
    pimpl.setBounds (holder.getLocalBounds());
    pimpl.createBrowser();

    ASSERT_NE (pimpl.browser, nullptr);

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return wasRequested (server, "/market/index.html"); }, 30000));
    EXPECT_TRUE (waitForPageColour ("marketplace view local page"));
    EXPECT_EQ (pimpl.currentUrl, start);

    auto countInfoRequests = [&]
    {
        int n = 0;

        for (auto& r : server.getRequests())
            n += r.path == MarketplaceDownloads::downloadInfoPath ? 1 : 0;

        return n;
    };

    // A link to a ".zip" file: the application fetches the file itself (the request
    // does not come from the web view's engine), and the view stays where it was.
    clickQuarter (0);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return wasRequested (server, "/market/pack.zip"); }, 15000));

    for (auto& r : server.getRequests())
    {
        if (r.path == "/market/pack.zip")
        {
            EXPECT_FALSE (r.headers["user-agent"].contains ("WebKit")) << r.headers["user-agent"];
        }
    }

    // A link carrying the marketplace's download marker asks the download-info service.
    clickQuarter (2);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return countInfoRequests() == 1; }, 15000));

    for (auto& r : server.getRequests())
    {
        if (r.path == MarketplaceDownloads::downloadInfoPath)
        {
            EXPECT_EQ (r.getField ("url"), server.getBaseURL() + "/market/item.html?getfile=7");
        }
    }

    // The scheme link opens nothing here (no Marketplace tab) and the view stays.
    clickQuarter (1);
    clickQuarter (3);
    const auto other = server.getBaseURL() + "/market/other.html";
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return wasRequested (server, "/market/other.html"); }, 10000));
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return pimpl.currentUrl == other; }, 5000)) << pimpl.currentUrl;

    EXPECT_FALSE (wasRequested (server, "/market/item.html"));
    EXPECT_FALSE (wasRequested (server, "/market/account"));

    // The downloads have ended before the state they report to goes.
    auto& pool = quorvelle_engine::BackgroundJobManager::getInstance()->getThreadPool();
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return pool.getNumJobs() == 0; }, 15000));

    // The engine's last page events are handled before the view goes: JUCE's Linux web
    // view deadlocks when one arrives while it is being deleted (its reader thread waits
    // for the message thread, which waits for the reader thread to end).
    quorvelle_test::pumpUntil ([] { return false; }, 1500);
    holder.removeChildComponent (&pimpl);
}

TEST_F (MarketplaceWebViewScreenTest, TheMasteringWindowStaysOnTopAndShowsTheServicesPageInEitherScheme)
{
    // The service's page; its interface knows no ticket, so no upload starts.
    LocalHttpsServer server ([] (const HttpRequest& request)
    {
        if (request.path == "/widgets/daw/")
            return HttpReply::html ("<html><body style=\"margin:0; background:#1e90ff\">mastering</body></html>");

        return HttpReply::text ("{}", 404);
    }, LocalHttpsServer::Certificate::plainHttp);
    ASSERT_TRUE (server.isRunning());

    GlobalFunctions::setProperty (CloudBounce::apiURLProperty, server.getBaseURL());
    GlobalFunctions::setProperty (CloudBounce::webURLProperty, server.getBaseURL());
    GlobalFunctions::setProperty (CloudBounce::apiKeyProperty, "k");
    GlobalFunctions::setProperty (CloudBounce::apiSecretProperty, "s");
    GlobalFunctions::setProperty (CloudBounce::timeoutProperty, 2000);
    ASSERT_TRUE (CloudBounce::isAvailable());

    auto findWindow = []() -> juce::DialogWindow*
    {
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* w = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
                if (w->getName() == "Master With Cloudbounce")
                    return w;

        return nullptr;
    };

    for (const bool light : { false, true })
    {
        SCOPED_TRACE (light ? "Light" : "Default");
        LookAndFeelInstances::getInstance()->setLightColourScheme (light);
        const auto requestsBefore = server.getRequests().size();

        CloudBounce::showCloudBounceWindow (nullptr);
        auto* window = findWindow();
        ASSERT_NE (window, nullptr);
        auto* content = window->getContentComponent();
        ASSERT_NE (content, nullptr);

        // It stays above the application's windows, and its view still shows pages:
        // making it so after the view existed gave it a new native window, which the
        // web view's engine did not survive (the page stayed grey and was never asked for).
        EXPECT_TRUE (window->isAlwaysOnTop());

        // The page fills the window but for a margin of the scheme's background.
        juce::Image shot;
        const bool shown = quorvelle_test::pumpUntil ([&]
        {
            if (! content->isShowing())
                return false;

            shot = x->grabScreen (content->getScreenBounds());
            return shot.isValid()
                    && coloursMatch (shot.getPixelAt (shot.getWidth() / 2, shot.getHeight() / 2), webViewPageColour, 6)
                    && coloursMatch (shot.getPixelAt (shot.getWidth() - 20, shot.getHeight() - 20), webViewPageColour, 6);
        }, 30000);

        saveScreenshot (shot, juce::String ("mastering window ") + (light ? "Light" : "Default"));
        EXPECT_TRUE (shown);
        EXPECT_TRUE (coloursMatch (shot.getPixelAt (2, shot.getHeight() / 2), schemeColours.containerBackground, 6))
            << describe (shot.getPixelAt (2, shot.getHeight() / 2));

        // The page came from the web view's engine.
        juce::String agent;
        auto requests = server.getRequests();

        for (int i = requestsBefore; i < requests.size(); ++i)
            if (requests[i].path == "/widgets/daw/")
                agent = requests[i].headers["user-agent"];

        EXPECT_TRUE (agent.contains ("WebKit")) << agent;

        juce::Component::SafePointer<juce::DialogWindow> closing (window);
        window->closeButtonPressed();
        EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return closing == nullptr || ! closing->isShowing(); }, 5000));
    }

    LookAndFeelInstances::getInstance()->setLightColourScheme (false);
}
