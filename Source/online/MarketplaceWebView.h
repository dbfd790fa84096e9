// The embedded web view of the marketplace and mastering windows, behind one small
// interface so that the screens around it are built and tested without a browser engine.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

/** A web page view. Each navigation is first offered to the client, which may refuse
    it; links meant for a new window are handed to the client as well.
*/
class MarketplaceWebView  : public juce::Component
{
public:
    struct Client
    {
        virtual ~Client() = default;

        /** True lets the view navigate to the address. */
        virtual bool pageAboutToLoad (const juce::String& url) = 0;

        /** A page has finished loading (after any redirects). */
        virtual void pageFinishedLoading (const juce::String& url)    { juce::ignoreUnused (url); }

        /** A page asked for a new window; the client usually loads it in this view. */
        virtual void newWindowAttemptingToLoad (const juce::String& url) = 0;
    };

    explicit MarketplaceWebView (Client& c) : client (c) {}

    /** Loads the address; with post data the request is a POST carrying it. */
    virtual void goToURL (const juce::String& url, const juce::StringArray* headers = nullptr,
                          const juce::MemoryBlock* postData = nullptr) = 0;

    /** A new view for the client; null when this build has no browser engine, or the
        engine cannot run here (its libraries are missing, or there is no display).
    */
    static std::unique_ptr<MarketplaceWebView> create (Client&);

    /** True when create makes views (a factory, or the browser engine where it can run). */
    static bool isAvailable();

    /** Why create makes no view here, for the user; empty when it does. */
    static juce::String getUnavailableReason();

    /** Replaces how views are made (empty: the browser engine's, when built). */
    using Factory = std::function<std::unique_ptr<MarketplaceWebView> (Client&)>;
    static void setFactory (Factory);

    /** The start of a process that runs the engine of a view of its parent: JUCE starts
        this executable with an argument of its own for that. True when the arguments
        ask for it; exitCode is then the child's result. The child ends with exit code 0
        when it is told to terminate, which the framework's clean-up of a view waits for.
    */
    static bool runEngineChildIfRequested (int argc, char* argv[], int& exitCode);

protected:
    Client& client;
};
