#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

class QuorvelleApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override      { return "Quorvelle"; }
    const juce::String getApplicationVersion() override   { return QUORVELLE_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override            { return false; }

    void initialise (const juce::String&) override {}
    void shutdown() override {}
};
