// A plug-in instance for tests that does nothing it is not asked to: no programs, no state,
// no editor, no MIDI, no tail. A test derives from it and overrides what it looks at.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_test
{
    struct BareTestInstance  : public juce::AudioPluginInstance
    {
        BareTestInstance() = default;
        explicit BareTestInstance (const BusesProperties& buses) : juce::AudioPluginInstance (buses) {}

        void fillInPluginDescription (juce::PluginDescription& d) const override   { d.name = getName(); }
        void prepareToPlay (double, int) override                      {}
        void releaseResources() override                               {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override                   { return 0.0; }
        bool acceptsMidi() const override                              { return false; }
        bool producesMidi() const override                             { return false; }
        juce::AudioProcessorEditor* createEditor() override            { return nullptr; }
        bool hasEditor() const override                                { return false; }
        int getNumPrograms() override                                  { return 1; }
        int getCurrentProgram() override                               { return 0; }
        void setCurrentProgram (int) override                          {}
        const juce::String getProgramName (int) override               { return {}; }
        void changeProgramName (int, const juce::String&) override     {}
        void getStateInformation (juce::MemoryBlock&) override         {}
        void setStateInformation (const void*, int) override           {}
    };
}
