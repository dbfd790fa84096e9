// The Marketplace tab in the real application under Xvfb, opened as a new user opens it:
// the first-run panel's "Visit the marketplace" entry brings the tab forward, whose web
// view shows the marketplace page of a local web server; a download link clicked there
// asks the download-info service about the item, and the view does not follow it; the
// settings screen's Marketplace page opens the account page there. In both colour schemes.

#include "../quorvelle_XTestSupport.h"
#include "../ui/projects/quorvelle_FirstRunPanelPlaces.h"
#include "../quorvelle_XGestures.h"
#include "../quorvelle_LocalHttpsServer.h"

#include <misc/AppRequests.h>
#include <online/BazaarBrowser.h>
#include <online/MarketplaceDownloads.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/ProjectTab.h>
#include <ui/projects/FirstRunComponent.h>

using namespace quorvelle_app_test;

namespace
{
    const juce::Colour bazaarPageColour (0xff1e90ff), accountPageColour (0xff20c040);

    // Window coordinates, below the 24-pixel menu bar and the 30-pixel tab bar: the
    // "Settings" tab button, the settings screen's eighth page ("Marketplace": the list
    // of 30-pixel rows starts 6 pixels in) and that page's account button.
    const juce::Point<int> marketplacePageRowCentre (100, 24 + 30 + 6 + 7 * 30 + 15),
                           accountButtonCentre (700, 24 + 30 + 20);
    constexpr int marketplaceTaskRow = 6;

    class BazaarTabScreenTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
                GTEST_SKIP() << missing;

            ASSERT_TRUE (session.start (temp.folder, "1400x1000x24"));
        }

        TempFolder temp;
        JackScreenSession session;
    };


    /** The marketplace page in the tab of a window of that size: the tab's area below
        the tab bar, 4 pixels in.
    */
    juce::Rectangle<int> getPageArea (int windowWidth, int windowHeight)
    {
        const int top = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        return juce::Rectangle<int> (0, top, windowWidth, windowHeight - top).reduced (4);
    }

}

TEST_F (BazaarTabScreenTest, TheFirstRunEntryOpensTheMarketplacePageAndItsDownloadLinkAsksForTheItem)
{
    auto& x = *session.x;
    const auto d = session.server.displayName;

    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        std::unique_ptr<LocalHttpsServer> server;
        server = std::make_unique<LocalHttpsServer> ([&server] (const HttpRequest& request)
        {
            const auto base = server->getBaseURL();

            // Every question of the marketplace gets its answer from the one element.
            if (request.path == AppRequests::endpointPath)
                return HttpReply::text ("<MARKETPLACE url=\"" + base + "/market/index.html\" downloadString=\"getfile=\""
                                          " settingsUrl=\"" + base + "/market/account.html\"/>");

            if (request.path == "/probe")
                return HttpReply::text ("reachable");

            if (request.path == "/market/index.html")
                return HttpReply::html ("<!DOCTYPE html><html><head><style>html, body { margin: 0; height: 100%; background: #1e90ff; }"
                                  "a { display: block; height: 50%; color: white; font: 28px sans-serif; }</style></head><body>"
                                  "<a href=\"/market/item.html?getfile=7\">Download the loop pack</a>"
                                  "<a href=\"/market/other.html\">Another page</a></body></html>");

            // The service knows no such item.
            if (request.path == "/market/account.html")
                return HttpReply::html ("<html><body style=\"margin: 0; height: 100%; background: #20c040\">Your account</body></html>");

            if (request.path == MarketplaceDownloads::downloadInfoPath)
                return HttpReply::text ("<DOWNLOAD downloadUrl=\"ERROR: no such item\"/>");

            return HttpReply::text ("not here", 404);
        }, LocalHttpsServer::Certificate::plainHttp, 200);
        ASSERT_TRUE (server->isRunning());

        auto requestsFor = [&] (const juce::String& path)
        {
            juce::Array<HttpRequest> found;

            for (auto& r : server->getRequests())
                if (r.path == path)
                    found.add (r);

            return found;
        };

        const AppHome home (temp.folder.getChildFile (juce::String (scheme).removeCharacters (" ")));
        ASSERT_TRUE (prepareJackHome (home, juce::String (scheme) != "Default", home.home.getChildFile ("none.quorvelleedit")));
        juce::StringPairArray properties;
        properties.set (AppRequests::baseURLProperty, server->getBaseURL());
        properties.set (BazaarBrowser::probeAddressesProperty, server->getBaseURL() + "/probe");
        storeApplicationProperties (home.getPropertiesFile(), properties);

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, {}, { 1200, 800 }));
        const auto window = app.window;
        ASSERT_TRUE (app.waitUntilSteady()) << "the window at the start";

        const auto screenArea = x.getScreenBounds (window);
        const auto origin = screenArea.getPosition();

        auto click = [&] (juce::Point<int> p)
        {
            return clickAt (d, origin + p);
        };

        // "Visit the marketplace" in the first-run panel.
        const auto row = getSetupTaskRow (screenArea.getWidth(), screenArea.getHeight(), marketplaceTaskRow);
        saveScreenshot (x.grabScreen (screenArea), juce::String ("marketplace before ") + scheme);
        ASSERT_TRUE (click ({ row.getX() + 60, row.getCentreY() }));

        // The tab asks its questions, probes, and loads the marketplace page.
        ASSERT_TRUE (waitFor ([&] { return ! requestsFor ("/market/index.html").isEmpty(); }, 30000))
            << home.getLogFile().loadFileAsString();
        EXPECT_FALSE (requestsFor ("/probe").isEmpty());

        const auto page = getPageArea (screenArea.getWidth(), screenArea.getHeight());
        juce::Image shot;
        EXPECT_TRUE (waitFor ([&]
        {
            shot = x.grabScreen (screenArea);
            return coloursMatch (shot.getPixelAt (page.getCentreX(), page.getBottom() - 10), bazaarPageColour, 6)
                    && coloursMatch (shot.getPixelAt (page.getRight() - 10, page.getY() + 10), bazaarPageColour, 6);
        }, 20000));
        saveScreenshot (shot, juce::String ("marketplace tab ") + scheme);

        // Outside the page the window keeps its scheme: the menu bar's and tab bar's
        // colours are not the page's.
        EXPECT_FALSE (coloursMatch (shot.getPixelAt (screenArea.getWidth() - 4, MainWindow::menuBarHeight + 4), bazaarPageColour, 30));
        EXPECT_TRUE (coloursMatch (shot.getPixelAt (page.getX() + 2, page.getBottom() - 2), bazaarPageColour, 6));

        // The download link (it carries the marketplace's download marker): the
        // download-info service is asked about the item, and the view does not go there.
        ASSERT_TRUE (click ({ page.getCentreX(), page.getY() + page.getHeight() / 4 }));
        ASSERT_TRUE (waitFor ([&] { return ! requestsFor (MarketplaceDownloads::downloadInfoPath).isEmpty(); }, 15000))
            << home.getLogFile().loadFileAsString();
        EXPECT_EQ (requestsFor (MarketplaceDownloads::downloadInfoPath)[0].getField ("url"), server->getBaseURL() + "/market/item.html?getfile=7");
        EXPECT_TRUE (requestsFor ("/market/item.html").isEmpty());

        // The service's error reaches the user.
        unsigned long box = 0;
        EXPECT_TRUE (waitFor ([&] { return (box = x.findViewableWindow ("Marketplace Download Failed")) != 0; }, 15000))
            << home.getLogFile().loadFileAsString();

        if (box != 0)
        {
            // Drawn whole: laid out at its size, and two grabs running are the same.
            juce::Image boxShot, previousBoxShot;
            waitFor ([&]
            {
                previousBoxShot = std::exchange (boxShot, x.grabScreen (screenArea.getUnion (x.getScreenBounds (box))));
                return previousBoxShot.isValid() && previousBoxShot.getBounds() == boxShot.getBounds()
                        && meanPixelDifference (previousBoxShot, boxShot, boxShot.getBounds()) == 0.0;
            }, 10000);
            saveScreenshot (boxShot, juce::String ("marketplace download failed ") + scheme);
            EXPECT_TRUE (sendKeyUntilWindowGone (x, box, 0xff0d)) << "Return did not close the box";   // Return
            EXPECT_EQ (x.findViewableWindow ("Marketplace Download Failed"), 0u) << "a second box showed";
        }

        // The settings screen's Marketplace page: its account button shows the account
        // page in the Marketplace tab.
        const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        const juce::Rectangle<int> tabArea (0, tabTop, screenArea.getWidth(), screenArea.getHeight() - tabTop);
        ASSERT_TRUE (app.clickAndWaitUntilAreaChanges (origin + settingsTabCentre, tabArea)) << "the settings screen";
        juce::Image marketplacePage;
        ASSERT_TRUE (app.clickAndWaitUntilAreaChanges (origin + marketplacePageRowCentre, tabArea, marketplacePage)) << "the Marketplace page";
        saveScreenshot (marketplacePage, juce::String ("marketplace settings page ") + scheme);
        ASSERT_TRUE (click (accountButtonCentre));
        ASSERT_TRUE (waitFor ([&] { return ! requestsFor ("/market/account.html").isEmpty(); }, 15000))
            << home.getLogFile().loadFileAsString();
        EXPECT_TRUE (requestsFor ("/market/account.html")[0].headers["user-agent"].contains ("WebKit"));

        EXPECT_TRUE (waitFor ([&]
        {
            shot = x.grabScreen (screenArea);
            return coloursMatch (shot.getPixelAt (page.getCentreX(), page.getCentreY()), accountPageColour, 6);
        }, 20000));
        saveScreenshot (shot, juce::String ("marketplace account page ") + scheme);

        ASSERT_TRUE (app.quit (30000)) << home.getLogFile().loadFileAsString();
        EXPECT_TRUE (getUnexpectedErrorLines (home.getLogFile().loadFileAsString()).isEmpty())
            << home.getLogFile().loadFileAsString();
    }
}
