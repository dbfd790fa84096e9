// The embedded web view of the marketplace and mastering windows, behind one small
// interface so that the screens around it are built and tested without a browser engine.

#include "MarketplaceWebView.h"

namespace
{
    MarketplaceWebView::Factory& getFactory()
    {
        static MarketplaceWebView::Factory factory;
        return factory;
    }

   #if JUCE_WEB_BROWSER
    /** The view of the platform's browser engine (WebKitGTK here). */
    class EngineWebView  : public MarketplaceWebView
    {
    public:
        explicit EngineWebView (Client& c) : MarketplaceWebView (c), view (*this)
        {
            addAndMakeVisible (view);
        }

        void goToURL (const juce::String& url, const juce::StringArray* headers, const juce::MemoryBlock* postData) override
        {
            view.goToURL (url, headers, postData);
        }

        void resized() override     { view.setBounds (getLocalBounds()); }

    private:
        struct View  : public juce::WebBrowserComponent
        {
            explicit View (EngineWebView& o) : owner (o) {}

            bool pageAboutToLoad (const juce::String& url) override     { return owner.client.pageAboutToLoad (url); }
            void newWindowAttemptingToLoad (const juce::String& url) override { owner.client.newWindowAttemptingToLoad (url); }

            EngineWebView& owner;
        };

        View view;
    };
   #endif
}

std::unique_ptr<MarketplaceWebView> MarketplaceWebView::create (Client& client)
{
    if (auto& factory = getFactory())
        return factory (client);

   #if JUCE_WEB_BROWSER
    return std::make_unique<EngineWebView> (client);
   #else
    return {};
   #endif
}

bool MarketplaceWebView::isAvailable()
{
   #if JUCE_WEB_BROWSER
    return true;
   #else
    return getFactory() != nullptr;
   #endif
}

void MarketplaceWebView::setFactory (Factory f)
{
    getFactory() = std::move (f);
}
