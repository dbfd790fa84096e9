// The content of the Marketplace tab: the marketplace's web pages in an embedded view,
// whose download links start marketplace downloads.
#pragma once

#include "Bazaar.h"
#include "MarketplaceWebView.h"

class SpinningWaitComponent;

/** Waits until the shared marketplace state knows the start page and the download
    marker, checks once that the internet can be reached, then shows the pages; an
    unreachable marketplace leaves a message instead. Message thread.
*/
class BazaarBrowser  : public juce::Component,
                       private juce::Timer
{
public:
    BazaarBrowser();
    ~BazaarBrowser() override;

    /** True once waiting is over (the pages or the error message are shown). */
    bool tryToCreateBrowser();

    //==============================================================================
    /** The part that exists once the marketplace was reached. */
    class Pimpl  : public juce::Component,
                   public MarketplaceWebView::Client
    {
    public:
        Pimpl (const juce::String& startUrl, const juce::String& downloadMarker);
        ~Pimpl() override;

        /** Makes sure the view exists and is shown. */
        void createBrowser();

        /** Loads the current page, falling back to the start page (logging in on it when
            the user asked for that).
        */
        void goToCurrentUrl();

        /** Reopens the page of a saved MARKETPLACE element's "lastUrl". */
        void restoreLastUrl (const juce::XmlElement& savedState);

        bool pageAboutToLoad (const juce::String& url) override;
        void newWindowAttemptingToLoad (const juce::String& url) override;

        void visibilityChanged() override;
        void parentHierarchyChanged() override;
        void paint (juce::Graphics&) override;
        void resized() override;

        const juce::String startUrl, downloadMarker;
        bool suppressUrlTracking = false;
        std::unique_ptr<MarketplaceWebView> browser;
        std::unique_ptr<juce::Timer> recreater, unloadTimer;
        juce::ComponentPeer* lastPeer = nullptr;
        juce::String currentUrl;

        /** How long a hidden view is kept before it is unloaded. */
        static constexpr int unloadDelayMs = 15000;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Pimpl)
    };

    /** The marketplace's download that a link would start, or a scheme link's https
        address; exposed for the listing page and tests.
    */
    static bool isDownloadLink (const juce::String& url, const juce::String& downloadMarker);

    /** Loads the new-listing page (the address, or the shared state's new-listing page
        for an empty one) in this browser; nothing while the state is not ready.
    */
    static void showNewListingPage (BazaarBrowser&, const juce::URL&);

    /** The application property listing the addresses that the reachability check
        tries (";"-separated; empty: no check), and their default.
    */
    static constexpr const char* probeAddressesProperty = "marketplaceProbeAddresses";
    static constexpr const char* defaultProbeAddresses = "http://www.debian.org;http://www.wikipedia.org;http://www.kernel.org";

    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    std::unique_ptr<SpinningWaitComponent> spinner;
    std::unique_ptr<juce::Label> errorLabel;
    std::unique_ptr<Pimpl> pimpl;
    std::unique_ptr<juce::XmlElement> pendingState;
    juce::SharedResourcePointer<Bazaar> bazaar;

private:
    static bool canReachInternet();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BazaarBrowser)
};

/** Draws the application's mark, faint, in the middle of an empty marketplace area. */
void drawMarketplaceBackdrop (juce::Graphics&, juce::Rectangle<int> area);
