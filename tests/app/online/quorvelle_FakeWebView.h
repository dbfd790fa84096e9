#pragma once

// A web view for screen tests: it records what it was asked to load and lets the test
// play a navigation through its client, as a click on a link would.

#include <online/MarketplaceWebView.h>

namespace quorvelle_app_test
{
    struct FakeWebView  : public MarketplaceWebView
    {
        struct Load { juce::String url, postData; juce::StringArray headers; };

        explicit FakeWebView (Client& c) : MarketplaceWebView (c)
        {
            made().push_back (this);
        }

        ~FakeWebView() override
        {
            auto& all = made();
            std::replace (all.begin(), all.end(), this, (FakeWebView*) nullptr);
        }

        void goToURL (const juce::String& url, const juce::StringArray* headers, const juce::MemoryBlock* postData) override
        {
            loads.push_back ({ url, postData != nullptr ? postData->toString() : juce::String(),
                               headers != nullptr ? *headers : juce::StringArray() });
        }

        /** A click on a link: true when the view went there. */
        bool click (const juce::String& url)
        {
            const auto go = client.pageAboutToLoad (url);

            if (go)
                loads.push_back ({ url, {}, {} });

            return go;
        }

        juce::String lastURL() const    { return loads.empty() ? juce::String() : loads.back().url; }

        std::vector<Load> loads;

        /** Every view made since the factory was installed; null once deleted. */
        static std::vector<FakeWebView*>& made()
        {
            static std::vector<FakeWebView*> views;
            return views;
        }

        struct ScopedFactory
        {
            ScopedFactory()
            {
                made().clear();
                MarketplaceWebView::setFactory ([] (Client& c) { return std::make_unique<FakeWebView> (c); });
            }

            ~ScopedFactory()
            {
                MarketplaceWebView::setFactory ({});
                made().clear();
            }
        };
    };
}
