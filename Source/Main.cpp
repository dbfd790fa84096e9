// The application's entry point.

#include "misc/QuorvelleApp.h"
#include "online/MarketplaceWebView.h"

JUCE_CREATE_APPLICATION_DEFINE (QuorvelleApp)

extern "C" int main (int argc, char* argv[])
{
    // A child that runs the engine of a web view is never the application.
    if (int exitCode = 0; MarketplaceWebView::runEngineChildIfRequested (argc, argv, exitCode))
        return exitCode;

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
