// The marketplace browser headless with a recording web view: waiting for the shared
// state, the error state, the logging-in request, what each kind of link does, unloading
// a hidden view, the new-listing page built from the listing's properties, and the tab
// moved to another window.

#include "../quorvelle_AppTestSupport.h"
#include "../ui/quorvelle_LookAndFeelTestSupport.h"
#include "quorvelle_FakeWebView.h"
#include "quorvelle_MarketplaceTestServer.h"

#include <misc/AppRequests.h>
#include <online/BazaarBrowser.h>
#include <online/BazaarTab.h>
#include <online/MarketplaceListing.h>
#include <online/MarketplaceDownloads.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/widgets/SmallWidgets.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;

namespace
{
    // Runs the marketplace browser and its tab with both ends in the tests' hands: the fixture
    // catches the reply handlers of the shared Bazaar state, and the web views are fakes that
    // record their loads. A test answers slots through those handlers, then calls
    // tryToCreateBrowser, which makes a Pimpl with a view or settles on the error label. Clicks on
    // the fake view come back as a yes or no to loading the page, and may change the address kept
    // in currentUrl. That address outlives the view, so hiding, moving and saving are all checked
    // through it.
    const juce::String startPage = "https://market.example/store";
}

// The server and the view factory are declared first, so they are destroyed last, after the shared
// state and the environment overrides. Keep that order when adding members that talk to either of
// them.
class BazaarBrowserTest  : public DefaultSchemeAppTest
{
protected:
    void SetUp() override
    {
        DefaultSchemeAppTest::SetUp();
        // HOME and the config folder both point into the test's temporary folder, so settings and
        // downloads written during a test stay out of the real user's home.
        home = std::make_unique<ScopedEnvironment> ("HOME", temp.folder.getChildFile ("home").getFullPathName());
        config = std::make_unique<ScopedEnvironment> ("XDG_CONFIG_HOME", temp.folder.getChildFile ("home/.config").getFullPathName());
        GlobalFunctions::setProperty ("userLoopPaths", temp.folder.getChildFile ("loops").getFullPathName());
        // Requests are not sent; their handlers are queued in the order they are started. This has
        // to be in place before the Bazaar below is created, or its first requests would go past
        // the tests.
        Bazaar::setRequestStarter ([this] (const juce::URL&, Bazaar::ReplyHandler h) { handlers.push_back (std::move (h)); });
        // With an empty probe list the browser is made without any address having to respond. The
        // one test about probing sets its own list.
        GlobalFunctions::setProperty (BazaarBrowser::probeAddressesProperty, "");
        // Application requests, such as the question about a download item, go to the local
        // server, where the tests count them.
        GlobalFunctions::setProperty (AppRequests::baseURLProperty, server.getBaseURL());
        bazaar = std::make_unique<juce::SharedResourcePointer<Bazaar>>();
    }

    void TearDown() override
    {
        // Download jobs started by clicked links may still be talking to the server, so they are
        // waited for while everything they use exists.
        waitForMarketplaceJobs();
        bazaar.reset();
        // The starter captures this fixture, so it is taken out before the fixture goes, but after
        // the shared state has been released.
        Bazaar::setRequestStarter ({});
        config.reset();
        home.reset();
        DefaultSchemeAppTest::TearDown();
    }

    Bazaar& state()     { return **bazaar; }

    void answer (Bazaar::Slot slot, const juce::String& xml)
    {
        // The slot number is used as the index into the queued handlers, so the requests must have
        // been started in Slot order; at() throws if that slot has not asked yet. An empty string
        // becomes a null reply, which stands for a failed request.
        handlers.at ((size_t) slot) (xml.isEmpty() ? nullptr : juce::parseXML (xml));
    }

    void answerStart (const juce::String& start = startPage)
    {
        // Both slots are needed before a browser can be made: the address of the start page, and
        // the text that marks a link as a download wherever it appears in the address.
        answer (Bazaar::marketplaceUrl, "<r url=\"" + start + "\"/>");
        answer (Bazaar::downloadString, "<r downloadString=\"/download-item/\"/>");
    }

    std::unique_ptr<BazaarBrowser> makeReadyBrowser (const juce::String& start = startPage)
    {
        // The answers come before the browser is constructed, so the very first tryToCreateBrowser
        // can decide and nothing here depends on a timer.
        answerStart (start);
        auto b = std::make_unique<BazaarBrowser>();
        b->setSize (400, 300);
        b->setVisible (true);
        EXPECT_TRUE (b->tryToCreateBrowser());
        return b;
    }

    FakeWebView* viewOf (BazaarBrowser& b)
    {
        // Gives null both before the pages are made and while a hidden browser's view is unloaded,
        // since a dynamic_cast of a null pointer is null. Callers check the result before using
        // it.
        return b.pimpl != nullptr ? dynamic_cast<FakeWebView*> (b.pimpl->browser.get()) : nullptr;
    }

    MarketplaceTestServer server;
    FakeWebView::ScopedFactory views;
    std::vector<Bazaar::ReplyHandler> handlers;
    std::unique_ptr<juce::SharedResourcePointer<Bazaar>> bazaar;
    std::unique_ptr<ScopedEnvironment> home, config;
};

//==============================================================================
TEST_F (BazaarBrowserTest, WaitsForBothAnswersAndShowsTheErrorForAFailedOne)
{
    BazaarBrowser browser;
    browser.setSize (400, 300);
    // False means undecided, so ask again later; true means settled, whether with pages or with
    // the error.
    EXPECT_FALSE (browser.tryToCreateBrowser());
    ASSERT_NE (browser.spinner, nullptr);
    // The 50-pixel spinner is centred in 400 by 300: (400 - 50) / 2 = 175 and (300 - 50) / 2 =
    // 125.
    EXPECT_EQ (browser.spinner->getBounds(), juce::Rectangle<int> (175, 125, 50, 50));

    answer (Bazaar::marketplaceUrl, "<r url=\"" + startPage + "\"/>");
    EXPECT_FALSE (browser.tryToCreateBrowser());   // (received, pending)

    answer (Bazaar::downloadString, "");
    EXPECT_TRUE (browser.tryToCreateBrowser());    // (received, failed)
    EXPECT_EQ (browser.pimpl, nullptr);
    EXPECT_EQ (browser.spinner, nullptr);
    ASSERT_NE (browser.errorLabel, nullptr);
    EXPECT_EQ (browser.errorLabel->getText(), "Unable to Connect to Marketplace\n\nPlease check you have a working Internet connection and try again");
    EXPECT_EQ (browser.errorLabel->getBounds(), browser.getLocalBounds());
    EXPECT_EQ (browser.errorLabel->findColour (juce::Label::textColourId), schemeColours.schemeTextColour);

    // A change of scheme reaches the message (the light scheme's text is dark).
    LookAndFeelInstances::getInstance()->setLightColourScheme (true);
    // The label holds its own copy of the text colour, so the browser has to set it again when
    // told of the change.
    browser.sendLookAndFeelChange();
    EXPECT_EQ (browser.errorLabel->findColour (juce::Label::textColourId), schemeColours.schemeTextColour);
    // Proves that the scheme really changed; without it the comparison above would also pass if
    // neither colour had moved.
    EXPECT_LT (schemeColours.schemeTextColour.getPerceivedBrightness(), 0.5f);
    LookAndFeelInstances::getInstance()->setLightColourScheme (false);

    // With neither spinner nor pages the application's mark shows, faint, in the middle.
    juce::Image image (juce::Image::ARGB, 400, 300, true);
    {
        juce::Graphics g (image);
        // Calling paint directly leaves out child components, so the error label's text cannot be
        // counted as part of the mark.
        browser.paint (g);
    }

    int marked = 0;

    // Samples every fourth pixel of the middle 240 by 180, which is 60 by 45 or 2700 points. Only
    // more than 20 need any alpha, so the exact shape and faintness of the mark may change. The
    // corner checked below must stay fully transparent.
    for (int y = 60; y < 240; y += 4)
        for (int x = 80; x < 320; x += 4)
            marked += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    EXPECT_GT (marked, 20);
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
    // The error state is reached without creating a web view at all.
    EXPECT_TRUE (FakeWebView::made().empty());
}

TEST_F (BazaarBrowserTest, AnUnreachableInternetGivesTheErrorAfterTheProbes)
{
    // A port nobody listens on refuses at once.
    GlobalFunctions::setProperty (BazaarBrowser::probeAddressesProperty, "http://127.0.0.1:1;http://127.0.0.1:2");
    // Both slots are answered well, so the error that follows can only come from the probes.
    answerStart();

    BazaarBrowser browser;
    EXPECT_TRUE (browser.tryToCreateBrowser());
    EXPECT_NE (browser.errorLabel, nullptr);
    EXPECT_EQ (browser.pimpl, nullptr);

    // The list is separated by semicolons and one address that responds is enough: the first still
    // refuses, the second is the test's server.
    GlobalFunctions::setProperty (BazaarBrowser::probeAddressesProperty, "http://127.0.0.1:1;" + server.getBaseURL());
    BazaarBrowser reachable;
    EXPECT_TRUE (reachable.tryToCreateBrowser());
    EXPECT_NE (reachable.pimpl, nullptr);
}

TEST_F (BazaarBrowserTest, TheStartPageLogsInOverHttpsWithTheDetailsInTheBody)
{
    // The details are stored before the browser is made, because the login body is sent with its
    // first load.
    UserSettings::getInstance().setString ("marketplaceEmail", "me@example.org");
    GlobalFunctions::setProperty ("marketplacePassword", "p&ss word");

    auto browser = makeReadyBrowser();
    auto* view = viewOf (*browser);
    ASSERT_NE (view, nullptr);
    ASSERT_FALSE (view->loads.empty());

    for (auto& load : view->loads)
    {
        EXPECT_EQ (load.url, startPage);
        // The values are percent-escaped: @ becomes %40, & becomes %26 and a space %20. An
        // unescaped & would end the password at "p" and start another field with "ss word".
        EXPECT_EQ (load.postData, "useremail=me%40example.org&password=p%26ss%20word");
    }

    EXPECT_EQ (browser->pimpl->currentUrl, startPage);

    // The answer page of that request is remembered as the start page, never with details.
    EXPECT_TRUE (view->click (startPage + "?useremail=me@example.org"));
    EXPECT_EQ (browser->pimpl->currentUrl, startPage);

    // Each row breaks just one condition for logging in and keeps the others met: automatic login
    // off, no password, and a start page over plain http. The email set above still applies in all
    // three.
    const struct { bool autoLogin; const char* password; const char* start; } plain[] =
    {
        { false, "secret", "https://market.example/store" }, { true, "", "https://market.example/store" },
        { true, "secret", "http://market.example/store" },
    };

    for (auto& c : plain)
    {
        UserSettings::getInstance().setValue ("marketplaceAutologin", c.autoLogin);
        GlobalFunctions::setProperty ("marketplacePassword", c.password);
        BazaarBrowser::Pimpl pimpl (c.start, "/download-item/");
        // A view put in by hand starts with no loads, so the single load counted below is the one
        // made by goToCurrentUrl.
        pimpl.browser = std::make_unique<FakeWebView> (pimpl);
        pimpl.goToCurrentUrl();
        auto* v = dynamic_cast<FakeWebView*> (pimpl.browser.get());
        ASSERT_EQ (v->loads.size(), 1u);
        EXPECT_EQ (v->loads[0].url, c.start);
        EXPECT_EQ (v->loads[0].postData, "") << c.start << " " << c.password;
    }
}

TEST_F (BazaarBrowserTest, OnceMadeThePagesStayWhateverAsksAgain)
{
    // Asked again (its own timer, or code waiting on it), the made browser keeps its
    // pages and its view: nothing is reloaded or replaced.
    auto browser = makeReadyBrowser();
    auto* pimpl = browser->pimpl.get();
    auto* view = viewOf (*browser);
    ASSERT_NE (view, nullptr);
    // The number of first loads is taken as found, since only a change in it matters here.
    const auto numLoads = view->loads.size();

    // Checked after each chance of a replacement, which is made before the one it
    // replaces goes (a second one could take the first one's memory again).
    EXPECT_TRUE (browser->tryToCreateBrowser());
    ASSERT_EQ (browser->pimpl.get(), pimpl);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);   // past the browser's 100 ms timer
    ASSERT_EQ (browser->pimpl.get(), pimpl);
    // Checked with ASSERT because the next line dereferences view, which is valid only if the
    // browser still holds it.
    ASSERT_EQ (viewOf (*browser), view);
    EXPECT_EQ (view->loads.size(), numLoads);
    EXPECT_EQ (browser->errorLabel, nullptr) << "no connection message over the pages";
}

TEST_F (BazaarBrowserTest, EachKindOfLinkDoesWhatItShould)
{
    auto browser = makeReadyBrowser();
    // The fake's click returns whether the page may load: true lets the view navigate, false means
    // the link was handled in another way.
    auto* view = viewOf (*browser);
    ASSERT_NE (view, nullptr);

    const auto page = startPage + "/item/12";
    EXPECT_TRUE (view->click (page));
    // An address under the start page counts as the marketplace's own, so it becomes the one to
    // return to.
    EXPECT_EQ (browser->pimpl->currentUrl, page);

    // Pages outside the marketplace are shown but not remembered; an empty one resets.
    EXPECT_TRUE (view->click ("https://elsewhere.example/help"));
    EXPECT_EQ (browser->pimpl->currentUrl, page);
    EXPECT_TRUE (view->click (""));
    EXPECT_EQ (browser->pimpl->currentUrl, startPage);

    // Download links never navigate; each starts a download, which asks this computer.
    const struct { juce::String url; bool download; } links[] =
    {
        { server.getBaseURL() + "/packs/a.zip", true }, { server.getBaseURL() + "/packs/b.ZIP", false },
        { server.getBaseURL() + "/packs/c.mpkg", true }, { startPage + "/download-item/77", true },
    };

    for (auto& l : links)
        EXPECT_EQ (view->click (l.url), ! l.download) << l.url;

    // The downloads run in the background, so the test pumps the message loop in 20 ms slices
    // until the three expected requests have arrived, for 10 seconds at most.
    const auto end = juce::Time::getMillisecondCounter() + 10000;

    while ((server.countRequests ("/packs/a.zip") == 0 || server.countRequests ("/packs/c.mpkg") == 0
             || server.countRequests (MarketplaceDownloads::downloadInfoPath) == 0)
           && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // Exact counts, so that a link starting its download twice would fail too.
    EXPECT_EQ (server.countRequests ("/packs/a.zip"), 1);
    EXPECT_EQ (server.countRequests ("/packs/c.mpkg"), 1);
    EXPECT_EQ (server.countRequests ("/packs/b.ZIP"), 0);
    EXPECT_EQ (server.countRequests (MarketplaceDownloads::downloadInfoPath), 1);

    // A scheme link opens over https in the first marketplace browser and leaves the
    // clicked view where it was.
    BazaarBrowser::Pimpl other (startPage, "/download-item/");
    other.browser = std::make_unique<FakeWebView> (other);
    auto* otherView = dynamic_cast<FakeWebView*> (other.browser.get());
    EXPECT_FALSE (otherView->click ("qvlmkpl://market.example/store/item/5"));
    EXPECT_EQ (view->lastURL(), "https://market.example/store/item/5");
    EXPECT_TRUE (otherView->loads.empty());

    // Messages still queued by the links get time to be delivered while both Pimpls exist.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
}

TEST_F (BazaarBrowserTest, AHiddenViewIsUnloadedAfterItsDelayAndRemadeOnShowing)
{
    auto browser = makeReadyBrowser();
    auto* first = viewOf (*browser);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getParentComponent(), browser->pimpl.get());
    EXPECT_EQ (first->getBounds(), browser->getLocalBounds());
    EXPECT_TRUE (first->click (startPage + "/item/3"));

    // Hidden and shown again before the delay: the same view.
    browser->setVisible (false);
    // Hiding takes the view out of its parent but does not delete it yet; that is left to the
    // timer.
    EXPECT_EQ (first->getParentComponent(), nullptr);
    ASSERT_NE (browser->pimpl->unloadTimer, nullptr);
    EXPECT_EQ (browser->pimpl->unloadTimer->getTimerInterval(), 15000);
    browser->setVisible (true);
    EXPECT_EQ (viewOf (*browser), first);
    // Showing has to drop the timer as well, or the visible view would be unloaded when the delay
    // ran out.
    EXPECT_EQ (browser->pimpl->unloadTimer, nullptr);
    EXPECT_EQ (first->getParentComponent(), browser->pimpl.get());

    // Hidden for the whole delay: the view goes; showing makes one that loads the page.
    browser->setVisible (false);
    // The callback is called by hand instead of waiting out the 15 seconds.
    browser->pimpl->unloadTimer->timerCallback();
    EXPECT_EQ (browser->pimpl->browser, nullptr);
    // The list of made views keeps an entry for a deleted one but reads as null, which proves the
    // deletion. From here on the pointer first must not be used.
    EXPECT_EQ (FakeWebView::made()[0], nullptr);

    browser->setVisible (true);
    auto* second = viewOf (*browser);
    ASSERT_NE (second, nullptr);
    // The Pimpl stayed alive with its currentUrl, so the new view opens the item clicked in the
    // old one and not the start page.
    EXPECT_EQ (second->lastURL(), startPage + "/item/3");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

TEST_F (BazaarBrowserTest, ASavedPageIsReopenedAndABlankOneGivesTheStartPage)
{
    const struct { const char* saved; juce::String expected; } cases[] =
    {
        { "https://market.example/store/item/9", "https://market.example/store/item/9" },
        { "about:blank", startPage }, { "", startPage },
    };

    // Answered once for all cases: the state is shared, so every browser made in the loop finds
    // both replies there.
    answerStart();

    for (auto& c : cases)
    {
        BazaarBrowser browser;
        browser.setVisible (true);
        // The saved state has to be waiting before the browser is made, since making it is what
        // reads the address and clears pendingState.
        browser.pendingState = std::make_unique<juce::XmlElement> ("MARKETPLACE");
        browser.pendingState->setAttribute ("lastUrl", c.saved);

        ASSERT_TRUE (browser.tryToCreateBrowser());
        EXPECT_EQ (browser.pendingState, nullptr);
        EXPECT_EQ (browser.pimpl->currentUrl, c.expected) << c.saved;
        EXPECT_EQ (viewOf (browser)->lastURL(), c.expected) << c.saved;
    }
}

//==============================================================================
TEST_F (BazaarBrowserTest, TheListingAddressCarriesTheParametersTheReplyNames)
{
    // The second value is the octave given to middle C, note 60. So the octave is note / 12 +
    // octave - 5: 61 with 3 gives 5 + 3 - 5 = 3, "C#3", and 127 with 4 gives 10 + 4 - 5 = 9, "G9".
    // Notes outside 0 to 127 give an empty text.
    const struct { int note, octave; const char* text; } notes[] =
    {
        { 60, 4, "C4" }, { 61, 3, "C#3" }, { 71, 4, "B4" }, { 0, 4, "C-1" }, { 127, 4, "G9" }, { 200, 4, "" }, { -2, 4, "" },
    };

    for (auto& n : notes)
        EXPECT_EQ (MarketplaceListing::getRootNoteText (n.note, n.octave), n.text) << n.note;

    const auto wav = temp.folder.getChildFile ("Groove.wav");
    {
        juce::WavAudioFormat format;
        // The writer owns the stream, and the file's header is completed when it is destroyed, so
        // this block has to end before the file is read below.
        std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (new juce::FileOutputStream (wav), 48000.0, 2, 24, {}, 0));
        juce::AudioBuffer<float> b (2, 96000);
        // A new buffer's samples are not initialised, so they are cleared to write silence.
        b.clear();
        w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }

    juce::ValueTree listing ("LISTING");
    MarketplaceListing::addAudioFileListingProperties (quorvelle_engine::AudioFile (wav), listing);
    listing.setProperty ("assetName", "Groove", nullptr);

    EXPECT_EQ ((double) listing["assetSampleRate"], 48000.0);
    EXPECT_EQ ((int) listing["assetBitDepth"], 24);
    // 96000 samples at 48000 per second last 2 seconds.
    EXPECT_EQ ((double) listing["assetLength"], 2.0);
    EXPECT_EQ ((int) listing["assetNumChannels"], 2);
    EXPECT_EQ (listing["assetType"].toString(), "Loops");
    EXPECT_FALSE (listing.hasProperty ("assetBpm"));   // no loop information

    // An unreadable file adds nothing.
    juce::ValueTree none ("LISTING");
    temp.folder.getChildFile ("notes.txt").replaceWithText ("x");
    MarketplaceListing::addAudioFileListingProperties (quorvelle_engine::AudioFile (temp.folder.getChildFile ("notes.txt")), none);
    EXPECT_EQ (none.getNumProperties(), 0);

    // Each attribute maps a listing property to the name of an address parameter. Here assetName
    // is sent as "n" and assetBitDepth as "bits"; assetType has an empty name, so it is left out
    // although the listing has a value for it.
    const auto reply = juce::parseXML ("<r completeListingUrl=\"https://market.example/new\" assetName=\"n\" "
                                       "assetBitDepth=\"bits\" assetRootNote=\"key\" assetType=\"\"/>");
    // A property the listing lacks goes with an empty value (JUCE writes a bare name).
    EXPECT_EQ (MarketplaceListing::createListingURL (reply.get(), listing).toString (true),
               "https://market.example/new?n=Groove&bits=24&key");
    // Without a reply there is no address to build on, so the result is an empty URL.
    EXPECT_TRUE (MarketplaceListing::createListingURL (nullptr, listing).isEmpty());
}

TEST_F (BazaarBrowserTest, AListingOpensInTheBrowserOnceTheStateIsReady)
{
    auto browser = makeReadyBrowser();
    juce::ValueTree listing ("LISTING");
    listing.setProperty ("assetName", "Groove", nullptr);

    // Only the two start slots have been answered, so the address for listings is still unknown
    // and the user gets a message instead of a page.
    MarketplaceListing::showMarketplaceListing (listing, browser.get());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Marketplace Is Still Setting Up");

    answer (Bazaar::newListingUrl, "<r newListingUrl=\"https://market.example/new\" completeListingUrl=\"https://market.example/complete\" assetName=\"title\"/>");
    MarketplaceListing::showMarketplaceListing (listing, browser.get());
    // A listing with properties goes to the complete-listing address, with assetName sent under
    // the name "title" that the reply asks for.
    EXPECT_EQ (viewOf (*browser)->lastURL(), "https://market.example/complete?title=Groove");

    // The menu's empty address opens the plain new-listing page.
    BazaarBrowser::showNewListingPage (*browser, {});
    EXPECT_EQ (viewOf (*browser)->lastURL(), "https://market.example/new");
    // Still the one message from before the answer: neither opening showed another.
    EXPECT_EQ (responder.boxes.size(), 1u);
}

TEST_F (BazaarBrowserTest, TheTabSavesThePageOnShowAndInsetsItsBrowser)
{
    BazaarTab tab;
    tab.setSize (300, 200);
    // Inset by 4 pixels on each side: 300 - 8 = 292 and 200 - 8 = 192. For the 6 by 3 tab below
    // the same sum is negative and is held at 0.
    EXPECT_EQ (tab.getBrowser().getBounds(), juce::Rectangle<int> (4, 4, 292, 192));
    tab.setSize (6, 3);
    EXPECT_EQ (tab.getBrowser().getBounds(), juce::Rectangle<int> (4, 4, 0, 0));

    // A tab that never loaded a page saves MARKETPLACE without "lastUrl".
    juce::XmlElement window ("WINDOW");
    tab.saveTabState (window);
    ASSERT_NE (window.getChildByName ("MARKETPLACE"), nullptr);
    EXPECT_FALSE (window.getChildByName ("MARKETPLACE")->hasAttribute ("lastUrl"));

    // A restored page waits for the browser, which then opens it; it is saved again.
    juce::XmlElement saved ("MARKETPLACE");
    saved.setAttribute ("lastUrl", startPage + "/item/4");
    // Restoring comes before the answers, so the address has to be kept until there is a browser
    // to open it.
    tab.restoreState (saved);
    tab.setVisible (true);
    EXPECT_TRUE (tab.getBrowser().isVisible());
    answerStart();
    ASSERT_TRUE (tab.getBrowser().tryToCreateBrowser());
    EXPECT_EQ (viewOf (tab.getBrowser())->lastURL(), startPage + "/item/4");

    juce::XmlElement again ("WINDOW");
    tab.saveTabState (again);
    EXPECT_EQ (again.getChildByName ("MARKETPLACE")->getStringAttribute ("lastUrl"), startPage + "/item/4");

    tab.setVisible (false);
    EXPECT_FALSE (tab.getBrowser().isVisible());
}

TEST_F (BazaarBrowserTest, AMovedTabTakesItsViewDownAndShowsThePageAgainInAFreshOne)
{
    answerStart();
    MainWindowContent from, to;
    from.setSize (600, 400);
    to.setSize (600, 400);
    from.setVisible (true);
    to.setVisible (true);

    auto* tab = from.createMarketplaceTab();
    ASSERT_NE (tab, nullptr);
    from.showTab (tab);
    ASSERT_TRUE (tab->getBrowser().tryToCreateBrowser());
    auto* firstView = viewOf (tab->getBrowser());
    ASSERT_NE (firstView, nullptr);
    ASSERT_TRUE (firstView->click (startPage + "/item/12"));
    ASSERT_EQ (tab->getBrowser().pimpl->currentUrl, startPage + "/item/12");

    // Taken down: the view is no child any more, but the browser keeps it.
    tab->tearDownBeforeMove();
    EXPECT_EQ (firstView->getParentComponent(), nullptr);
    EXPECT_EQ (viewOf (tab->getBrowser()), firstView);
    // Counted after the take-down, so the one extra view below can only come from
    // recreateAfterMove. The count includes deleted views, which makes it a better proof of a
    // fresh view than comparing addresses, as memory can be used again.
    const auto viewsMade = FakeWebView::made().size();
    tab->recreateAfterMove();
    auto* again = viewOf (tab->getBrowser());
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (FakeWebView::made().size(), viewsMade + 1) << "a fresh view";
    EXPECT_EQ (FakeWebView::made().back(), again);
    EXPECT_EQ (again->getParentComponent(), tab->getBrowser().pimpl.get());
    EXPECT_EQ (again->lastURL(), startPage + "/item/12");

    // Dragged to another window: the same page there, in a view of its own.
    MainWindowContent::TabDragInfo info;
    info.source = &from;
    info.tab = tab;
    ASSERT_TRUE (to.endDragForWindow (info));
    EXPECT_EQ (from.getMarketplaceTab(), nullptr);
    // The tab object itself changes windows; only its web view is replaced.
    ASSERT_EQ (to.getMarketplaceTab(), tab);
    EXPECT_EQ (to.getCurrentTab(), tab);
    auto* moved = viewOf (tab->getBrowser());
    ASSERT_NE (moved, nullptr);
    EXPECT_EQ (FakeWebView::made().size(), viewsMade + 2);
    EXPECT_EQ (FakeWebView::made().back(), moved);
    EXPECT_EQ (moved->lastURL(), startPage + "/item/12");

    // A tab whose browser was never made survives the calls.
    BazaarTab waiting;
    waiting.tearDownBeforeMove();
    waiting.recreateAfterMove();
    // Neither call may create the pages early: the browser is still waiting for its answers.
    EXPECT_EQ (waiting.getBrowser().pimpl, nullptr);
}
