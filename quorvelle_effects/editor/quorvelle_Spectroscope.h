// The live spectrum line of an analyser feed, and the container that stacks such lines.
#pragma once

#include "../filters/quorvelle_BufferGenerator.h"

namespace quorvelle
{

/** Draws the spectrum a BufferGenerator delivers as one line: each bin's peak holds for
    50 ms, then falls 24 dB per second. The line is rebuilt at most every 66 ms, only after
    a new frame, and only what changed is repainted.
*/
class Spectroscope  : public juce::Component,
                      private juce::Timer,
                      private BufferGenerator::Listener
{
public:
    enum ColourIds { lineColourId = 0x4000000 };

    explicit Spectroscope (BufferGenerator&);
    ~Spectroscope() override;

    void paint (juce::Graphics&) override;

    /** Strokes the spectrum path in the line colour. */
    virtual void drawSpectrum (juce::Graphics&, const juce::Path&, const juce::PathStrokeType&);

    /** Sets the magnitudes at the bottom and top edges (linear) and asks for a new line. */
    void setLevelRange (float minimum, float maximum);

    /** The factor a peak set at t0 has fallen by at now (milliseconds). */
    static float getDecay (juce::uint32 t0, juce::uint32 now) noexcept;

    /** Builds the line from the held peaks when a frame arrived since the last call. */
    void timerCallback() override;

    /** A frame of magnitudes, as the analyser feed gives it (any thread). */
    void newSpectrum (const float* magnitudes, int numBins, double sampleRate) override;

    const juce::Path& getPath() const noexcept           { return path; }

    float minFrequency = 20.0f, maxFrequency = 20000.0f;
    float minLevel = 0.00125f, maxLevel = 1.5f;
    bool levelsInDecibels = true, logFrequency = true;

private:
    BufferGenerator& generator;
    juce::CriticalSection lock;
    int numBins = -1;
    juce::HeapBlock<float> input, peaks, display;
    juce::HeapBlock<juce::uint32> peakTimes;
    double sampleRate = 44100.0;
    juce::Path path;
    juce::PathStrokeType stroke { 1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
    std::atomic<bool> needsUpdate { true };
    juce::Rectangle<float> lastBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Spectroscope)
};

//==============================================================================
/** Owns a list of displays and lays each over its whole area. */
class ScopeContainer  : public juce::Component
{
public:
    /** Takes every component over; null entries stay in the list without a child. */
    explicit ScopeContainer (juce::Array<juce::Component*> components);
    ~ScopeContainer() override;

    void resized() override;

    int getNumScopes() const noexcept                   { return scopes.size(); }
    juce::Component* getScope (int index) const         { return scopes[index]; }

private:
    juce::OwnedArray<juce::Component> scopes;
};

} // namespace quorvelle
