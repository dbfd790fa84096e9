// The embedded web view of the marketplace and mastering windows, behind one small
// interface so that the screens around it are built and tested without a browser engine.

#include "MarketplaceWebView.h"

#include <csignal>
#include <dlfcn.h>
#include <unistd.h>

#if JUCE_WEB_BROWSER
namespace juce { extern int juce_gtkWebkitMain (int argc, const char* argv[]); }
#endif

namespace
{
    MarketplaceWebView::Factory& getFactory()
    {
        static MarketplaceWebView::Factory factory;
        return factory;
    }

   #if JUCE_WEB_BROWSER
    /** The view of the platform's browser engine: WebKitGTK, which JUCE runs in a child
        process and embeds in the window.
    */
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
            void pageFinishedLoading (const juce::String& url) override { owner.client.pageFinishedLoading (url); }
            void newWindowAttemptingToLoad (const juce::String& url) override { owner.client.newWindowAttemptingToLoad (url); }

            EngineWebView& owner;
        };

        View view;
    };

    /** Whether the engine's libraries (the names JUCE opens) lie in one of the folders
        the dynamic loader searches, found without loading them: loading GTK and WebKit
        starts their threads in the process, and a process that only asks (every tab's
        menu panel does) must not change because it asked. An X display is needed too.
    */
    bool canFindEngine()
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            return false;

        static const bool found = []
        {
            juce::StringArray folders;
            folders.addTokens (juce::SystemStats::getEnvironmentVariable ("LD_LIBRARY_PATH", {}), ":", {});
            folders.addArray ({ "/usr/local/lib", "/usr/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu",
                                "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib" });
            folders.removeEmptyStrings();

            const auto inSomeFolder = [&] (const char* name)
            {
                for (auto& folder : folders)
                    if (juce::File::isAbsolutePath (folder) && juce::File (folder).getChildFile (name).exists())
                        return true;

                return false;
            };

            return inSomeFolder ("libgtk-3.so") && inSomeFolder ("libwebkit2gtk-4.0.so");
        }();

        return found;
    }

    /** The engine is there when there is an X display to embed its window in and its
        libraries load (the names JUCE opens). They stay loaded: unloading WebKit would
        pull the code from under the threads it starts when it is loaded, and the first
        view loads it again anyway.
    */
    bool canRunEngine()
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            return false;

        static const bool librariesLoad = dlopen ("libgtk-3.so", RTLD_LAZY) != nullptr
                                           && dlopen ("libwebkit2gtk-4.0.so", RTLD_LAZY) != nullptr;

        return librariesLoad;
    }
   #endif
}

std::unique_ptr<MarketplaceWebView> MarketplaceWebView::create (Client& client)
{
    if (auto& factory = getFactory())
        return factory (client);

   #if JUCE_WEB_BROWSER
    if (canRunEngine())
        return std::make_unique<EngineWebView> (client);

    return {};
   #else
    return {};
   #endif
}

bool MarketplaceWebView::isAvailable()
{
    if (getFactory() != nullptr)
        return true;

   #if JUCE_WEB_BROWSER
    return canFindEngine();
   #else
    return false;
   #endif
}

juce::String MarketplaceWebView::getUnavailableReason()
{
    if (isAvailable())
        return {};

    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return TRANS("Web pages need an X display to show in");

    return TRANS("Web pages need the WebKit2GTK web engine (libwebkit2gtk-4.0), which is not installed");
}

void MarketplaceWebView::setFactory (Factory f)
{
    getFactory() = std::move (f);
}

bool MarketplaceWebView::runEngineChildIfRequested (int argc, char* argv[], int& exitCode)
{
   #if JUCE_WEB_BROWSER
    if (argc > 1 && juce::String (argv[1]) == "--juce-gtkwebkitfork-child")
    {
        // When the engine does not quit at once, the framework terminates it and waits
        // until it has exited; a process ended by the signal itself never counts as
        // exited there, and the parent would wait for ever.
        std::signal (SIGTERM, [] (int) { _exit (0); });
        exitCode = juce::juce_gtkWebkitMain (argc, (const char**) argv);
        return true;
    }
   #else
    juce::ignoreUnused (argc, argv);
   #endif

    exitCode = 0;
    return false;
}
