// Mastering a project's audio file with the online CloudBounce service: a window showing
// the service's page, behind which the file is uploaded and mastered, and the mastered
// file brought back into the project.
#pragma once

#include "MarketplaceWebView.h"

#include <quorvelle_engine/project/quorvelle_ProjectItem.h>

namespace CloudBounce
{
    /** Application properties that configure the service: the API address, the web site
        (both https, or http to this computer), the account's key and secret. None is
        exported with the user settings.
    */
    constexpr const char* apiURLProperty = "cloudBounceApiURL";
    constexpr const char* webURLProperty = "cloudBounceWebURL";
    constexpr const char* apiKeyProperty = "cloudBounceApiKey";
    constexpr const char* apiSecretProperty = "cloudBounceApiSecret";
    constexpr const char* timeoutProperty = "cloudBounceTimeoutMs";

    juce::String getApiKey();
    juce::String getApiSecret();

    /** The configured address of the property; empty when it is missing or neither https
        nor http to this computer.
    */
    juce::String getServiceAddress (const char* property);

    /** True when mastering can be offered: the user setting "cloudBounceEnabled" is on,
        the service is configured and this build shows web pages.
    */
    bool isAvailable();

    /** Why mastering cannot be offered, for the user; empty when it can. */
    juce::String getUnavailableReason();

    /** Turns the object's properties, last set first, into query or form parameters. */
    juce::URL addParameters (juce::URL, juce::DynamicObject&);

    /** Reads a reply as a JSON object; null when the call failed, timed out, answered
        with an error status or did not give a JSON object.
    */
    juce::DynamicObject::Ptr callApi (const juce::String& path, juce::DynamicObject& parameters, bool usePost);

    //==============================================================================
    /** The window's content: the service's page over the whole window. */
    class CloudBounceComponent  : public juce::Component
    {
    public:
        explicit CloudBounceComponent (quorvelle_engine::ProjectItem::Ptr);
        ~CloudBounceComponent() override;

        /** Gets a ticket, uploads the file, starts the mastering and shows the ticket's page. */
        void uploadAndMaster();

        void resized() override;
        void paint (juce::Graphics&) override;

        class CloudBounceBrowserComponent  : public MarketplaceWebView::Client
        {
        public:
            explicit CloudBounceBrowserComponent (CloudBounceComponent&);

            bool pageAboutToLoad (const juce::String& url) override;
            void newWindowAttemptingToLoad (const juce::String& url) override;

            CloudBounceComponent& owner;
            std::unique_ptr<MarketplaceWebView> view;
            juce::DynamicObject::Ptr ticketReply;
        };

        CloudBounceBrowserComponent browser;
        quorvelle_engine::ProjectItem::Ptr item;
        juce::File sourceFile;

    private:
        void closeWindow();
        bool downloadMaster (const juce::String& url);

        JUCE_DECLARE_WEAK_REFERENCEABLE (CloudBounceComponent)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloudBounceComponent)
    };

    /** Opens the mastering window for the item (message thread). */
    void showCloudBounceWindow (quorvelle_engine::ProjectItem::Ptr);
}
