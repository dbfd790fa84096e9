// The content of the Marketplace tab: the marketplace's web pages in an embedded view,
// whose download links start marketplace downloads.

#include "BazaarBrowser.h"
#include "MarketplaceDownloads.h"

#include <ui/ColourScheme.h>
#include <ui/PredefinedGraphics.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/widgets/SmallWidgets.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace
{
    /** The browsers alive, oldest first: scheme links open in the first one. */
    juce::Array<BazaarBrowser*>& getLiveBrowsers()
    {
        static juce::Array<BazaarBrowser*> browsers;
        return browsers;
    }

    juce::String& getBaseAddress()
    {
        static juce::String base;
        return base;
    }

    juce::String getSchemeOf (const juce::String& url)
    {
        const auto scheme = url.upToFirstOccurrenceOf (":", false, false);

        if (! url.containsChar (':') || ! scheme.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-."))
            return {};

        return scheme;
    }

    struct PimplTimer  : public juce::Timer
    {
        explicit PimplTimer (std::function<void()> f) : action (std::move (f)) {}
        void timerCallback() override   { action(); }
        std::function<void()> action;
    };
}

//==============================================================================
void drawMarketplaceBackdrop (juce::Graphics& g, juce::Rectangle<int> area)
{
    auto& logo = PredefinedGraphics::getInstance().logoWhite;

    if (logo == nullptr)
        return;

    auto path = logo->getOutlineAsPath();
    const auto target = area.toFloat().reduced (area.getWidth() * 0.2f, area.getHeight() * 0.2f);

    if (path.isEmpty() || target.isEmpty())
        return;

    path.applyTransform (path.getTransformToScaleToFit (target, true, juce::Justification::centred));
    g.setColour (schemeColours.containerBackground.darker (0.05f));
    g.fillPath (path);
}

//==============================================================================
BazaarBrowser::BazaarBrowser()
{
    setName (TRANS("Marketplace"));
    spinner = std::make_unique<SpinningWaitComponent>();
    addAndMakeVisible (*spinner);
    getLiveBrowsers().add (this);
    startTimer (100);
}

BazaarBrowser::~BazaarBrowser()
{
    getLiveBrowsers().removeFirstMatchingValue (this);
    pendingState.reset();
    pimpl.reset();
    errorLabel.reset();
    spinner.reset();
}

bool BazaarBrowser::canReachInternet()
{
    const auto addresses = juce::StringArray::fromTokens (GlobalFunctions::getProperty (probeAddressesProperty, defaultProbeAddresses).toString(),
                                                          ";", {});
    bool any = false;

    for (auto& a : addresses)
    {
        if (a.trim().isEmpty())
            continue;

        any = true;

        if (juce::URL (a.trim()).createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                                      .withConnectionTimeoutMs (2000)
                                                      .withNumRedirectsToFollow (5)) != nullptr)
            return true;
    }

    return ! any;
}

bool BazaarBrowser::tryToCreateBrowser()
{
    // Once waiting is over, the pages (or the message) stay as they are: a later call
    // neither reloads nor replaces them.
    if (pimpl != nullptr || errorLabel != nullptr)
        return true;

    const auto& statuses = bazaar->statuses;

    if (statuses.size() < 2 || statuses[Bazaar::marketplaceUrl] == Bazaar::pending
         || statuses[Bazaar::downloadString] == Bazaar::pending)
        return false;

    const bool reachable = statuses[Bazaar::marketplaceUrl] == Bazaar::received
                            && statuses[Bazaar::downloadString] == Bazaar::received
                            && canReachInternet();

    if (reachable)
    {
        pimpl = std::make_unique<Pimpl> (bazaar->results[Bazaar::marketplaceUrl],
                                         bazaar->results.size() >= 2 ? bazaar->results[Bazaar::downloadString] : juce::String());
        pimpl->browser = MarketplaceWebView::create (*pimpl);
        pimpl->goToCurrentUrl();

        addChildComponent (*pimpl);
        pimpl->setVisible (isVisible());

        if (pendingState != nullptr)
        {
            pimpl->restoreLastUrl (*pendingState);
            pendingState.reset();
        }
    }
    else
    {
        errorLabel = std::make_unique<juce::Label> (juce::String(), TRANS("Unable to Connect to Marketplace") + "\n\n"
                                                      + TRANS("Please check you have a working Internet connection and try again"));
        errorLabel->setJustificationType (juce::Justification::centred);
        errorLabel->setColour (juce::Label::textColourId, schemeColours.schemeTextColour);
        addAndMakeVisible (*errorLabel);
    }

    spinner.reset();
    resized();
    repaint();
    return true;
}

void BazaarBrowser::timerCallback()
{
    if (tryToCreateBrowser())
        stopTimer();
}

void BazaarBrowser::visibilityChanged()
{
    if (pimpl != nullptr)
        pimpl->setVisible (isVisible());
}

void BazaarBrowser::lookAndFeelChanged()
{
    setName (TRANS("Marketplace"));

    // The message reads in the scheme now in use.
    if (errorLabel != nullptr)
        errorLabel->setColour (juce::Label::textColourId, schemeColours.schemeTextColour);
}

void BazaarBrowser::paint (juce::Graphics& g)
{
    if (spinner == nullptr && pimpl == nullptr)
        drawMarketplaceBackdrop (g, getLocalBounds());
}

void BazaarBrowser::resized()
{
    if (spinner != nullptr)
        spinner->setBounds ((getWidth() - 50) / 2, (getHeight() - 50) / 2, 50, 50);

    if (pimpl != nullptr)
        pimpl->setBounds (getLocalBounds());

    if (errorLabel != nullptr)
        errorLabel->setBounds (getLocalBounds());
}

bool BazaarBrowser::isDownloadLink (const juce::String& url, const juce::String& downloadMarker)
{
    return (downloadMarker.isNotEmpty() && url.contains (downloadMarker)) || MarketplaceDownloads::isDirectFileLink (url);
}

void BazaarBrowser::showNewListingPage (BazaarBrowser& browser, const juce::URL& url)
{
    if (! browser.bazaar->isRequestReady (Bazaar::newListingUrl) || browser.pimpl == nullptr)
        return;

    auto address = url.toString (true);

    if (address.isEmpty())
        address = browser.bazaar->results.size() >= Bazaar::numSlots ? browser.bazaar->results[Bazaar::newListingUrl] : juce::String();

    browser.pimpl->createBrowser();

    if (browser.pimpl->browser != nullptr)
        browser.pimpl->browser->goToURL (address);
}

//==============================================================================
BazaarBrowser::Pimpl::Pimpl (const juce::String& start, const juce::String& marker)
    : startUrl (start), downloadMarker (marker)
{
}

BazaarBrowser::Pimpl::~Pimpl()
{
    unloadTimer.reset();
    recreater.reset();
    browser.reset();
}

void BazaarBrowser::Pimpl::goToCurrentUrl()
{
    if (! suppressUrlTracking && (currentUrl.isEmpty() || currentUrl == "about:blank"))
        currentUrl = startUrl;

    if (browser == nullptr)
        return;

    // Logging in automatically on the start page: over https only, and with the
    // account's details in the body of a POST, never in the address.
    const auto email = UserSettings::getInstance().getString ("marketplaceEmail");
    const auto password = GlobalFunctions::getProperty ("marketplacePassword").toString();

    if (currentUrl == startUrl && startUrl.startsWith ("https:")
         && UserSettings::getInstance().getBool ("marketplaceAutologin", true)
         && email.isNotEmpty() && password.isNotEmpty())
    {
        const auto body = juce::URL().withParameter ("useremail", email).withParameter ("password", password)
                            .toString (true).fromFirstOccurrenceOf ("?", false, false);
        const juce::MemoryBlock postData (body.toRawUTF8(), body.getNumBytesAsUTF8());
        const juce::StringArray headers ("Content-Type: application/x-www-form-urlencoded");
        browser->goToURL (startUrl, &headers, &postData);
        return;
    }

    browser->goToURL (currentUrl);
}

void BazaarBrowser::Pimpl::restoreLastUrl (const juce::XmlElement& savedState)
{
    const auto last = savedState.getStringAttribute ("lastUrl");
    currentUrl = (last.isNotEmpty() && last != "about:blank") ? last : startUrl;
    goToCurrentUrl();
}

bool BazaarBrowser::Pimpl::pageAboutToLoad (const juce::String& url)
{
    if (isDownloadLink (url, downloadMarker))
    {
        MarketplaceDownloads::startJob (new FetchDownloadInfoTask (url));
        return false;
    }

    if (url.substring (0, 7) == "qvlmkpl")
    {
        auto& browsers = getLiveBrowsers();

        if (! browsers.isEmpty() && browsers.getFirst()->pimpl != nullptr)
        {
            auto& target = *browsers.getFirst()->pimpl;
            const auto address = "https" + url.fromLastOccurrenceOf ("qvlmkpl", false, false);
            target.createBrowser();

            if (target.browser != nullptr)
                target.browser->goToURL (address);
        }

        return false;
    }

    if (! suppressUrlTracking)
    {
        auto& base = getBaseAddress();

        if (base.isEmpty())
            base = getSchemeOf (startUrl) + "://" + juce::URL (startUrl).getDomain().upToFirstOccurrenceOf (":", false, false);

        if (url.contains (base))
            currentUrl = url.startsWith (startUrl + "?useremail=") ? startUrl : url;
        else if (url.isEmpty())
            currentUrl = startUrl;
    }

    return true;
}

void BazaarBrowser::Pimpl::newWindowAttemptingToLoad (const juce::String& url)
{
    if (browser != nullptr)
        browser->goToURL (url);
}

void BazaarBrowser::Pimpl::createBrowser()
{
    unloadTimer.reset();
    const bool made = browser == nullptr;

    if (made)
        browser = MarketplaceWebView::create (*this);

    if (browser != nullptr && isVisible())
    {
        if (browser->getParentComponent() != this)
            addAndMakeVisible (*browser);
        else if (! browser->isVisible())
            browser->setVisible (true);
    }

    if (made && browser != nullptr)
    {
        resized();
        browser->parentHierarchyChanged();
        goToCurrentUrl();
    }
}

void BazaarBrowser::Pimpl::visibilityChanged()
{
    if (isVisible())
    {
        const auto previous = suppressUrlTracking;
        suppressUrlTracking = true;
        createBrowser();
        suppressUrlTracking = previous;
        goToCurrentUrl();
        return;
    }

    if (browser != nullptr && browser->getParentComponent() == this)
        removeChildComponent (browser.get());

    if (unloadTimer == nullptr)
    {
        unloadTimer = std::make_unique<PimplTimer> ([this]
        {
            // The timer goes first: it is the one running this.
            auto self = std::move (unloadTimer);
            self->stopTimer();
            browser.reset();
            juce::MessageManager::callAsync ([t = std::shared_ptr<juce::Timer> (std::move (self))] {});
        });
        unloadTimer->startTimer (unloadDelayMs);
    }
}

void BazaarBrowser::Pimpl::parentHierarchyChanged()
{
    auto* peer = getPeer();

    if (peer != lastPeer && lastPeer != nullptr && recreater == nullptr)
    {
        recreater = std::make_unique<PimplTimer> ([this]
        {
            if (findParentComponentOfClass<MainWindow>() == nullptr)
                return;

            if (juce::Desktop::getInstance().getMainMouseSource().getCurrentModifiers().isAnyMouseButtonDown())
                return;

            auto self = std::move (recreater);
            self->stopTimer();
            juce::MessageManager::callAsync ([t = std::shared_ptr<juce::Timer> (std::move (self))] {});
            createBrowser();
        });
        recreater->startTimer (100);
    }

    lastPeer = peer;
}

void BazaarBrowser::Pimpl::paint (juce::Graphics& g)
{
    if (browser == nullptr || browser->getParentComponent() != this)
        drawMarketplaceBackdrop (g, getLocalBounds());
}

void BazaarBrowser::Pimpl::resized()
{
    if (browser != nullptr)
        browser->setBounds (getLocalBounds());
}
