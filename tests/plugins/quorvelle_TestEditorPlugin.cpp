// A small VST3 effect for the tests of plug-in editor windows: it passes its audio
// through unchanged and has an editor of its own, a plain picture that a screenshot can
// recognise: a field of one colour with a square of another in its top-left corner.

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    // What the window tests look for; kept in step with the tests that probe them.
    constexpr int editorWidth = 320, editorHeight = 200;
    constexpr juce::uint32 fieldColour = 0xff2060d0;
    constexpr juce::uint32 markColour = 0xffe0c020;
    constexpr int markInset = 20, markSize = 40;
}

class TestEditorEditor  : public juce::AudioProcessorEditor
{
public:
    explicit TestEditorEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
    {
        setSize (editorWidth, editorHeight);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (fieldColour));
        g.setColour (juce::Colour (markColour));
        g.fillRect (markInset, markInset, markSize, markSize);
    }
};

class TestEditorProcessor  : public juce::AudioProcessor
{
public:
    TestEditorProcessor()
        : juce::AudioProcessor (BusesProperties().withInput  ("Input",  juce::AudioChannelSet::stereo(), true)
                                                 .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    const juce::String getName() const override                 { return "QuorvelleTestEditor"; }
    bool acceptsMidi() const override                           { return false; }
    bool producesMidi() const override                          { return false; }
    double getTailLengthSeconds() const override                { return 0.0; }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

    juce::AudioProcessorEditor* createEditor() override         { return new TestEditorEditor (*this); }
    bool hasEditor() const override                             { return true; }

    int getNumPrograms() override                               { return 1; }
    int getCurrentProgram() override                            { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override            { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TestEditorProcessor();
}
