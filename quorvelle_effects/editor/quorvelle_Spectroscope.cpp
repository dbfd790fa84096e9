// Peak holding, decay and the line of the spectrum display; the scope container.
#include "quorvelle_Spectroscope.h"

namespace quorvelle
{

// Turns incoming spectra into a falling peak line. newSpectrum stores each bin's peak with the
// time it was set, the timer applies the decay and builds a path from the peaks, and paint strokes
// that path. The needsUpdate flag tells the timer there is work, and the lock keeps the bin blocks
// from being replaced or changed while it reads them.
Spectroscope::Spectroscope (BufferGenerator& g)
    : generator (g)
{
    setInterceptsMouseClicks (false, false);
    setColour (lineColourId, juce::Colour (0x7f000000));
    generator.addListener (this);
    startTimer (66);
}

Spectroscope::~Spectroscope()
{
    generator.removeListener (this);
    stopTimer();
}

void Spectroscope::setLevelRange (float minimum, float maximum)
{
    minLevel = minimum;
    maxLevel = maximum;
    // The limits take effect only when the path is rebuilt, so the flag makes the next tick do
    // that without waiting for a spectrum.
    needsUpdate = true;
    repaint();
}

float Spectroscope::getDecay (juce::uint32 t0, juce::uint32 now) noexcept
{
    // The signed difference survives a wrap of the millisecond counter, and a time slightly ahead
    // of now counts as no age. A peak holds for 50 ms, then falls 0.024 dB per ms: at 1050 ms it
    // is down 24 dB, a factor of about 0.063.
    const float d = juce::jmax (0.0f, (float) (juce::int32) (now - t0) - 50.0f);

    if (-0.024f * d <= -100.0f)
        return 0.0f;

    return std::pow (10.0f, -0.0012f * d);
}

void Spectroscope::newSpectrum (const float* magnitudes, int count, double rate)
{
    if (count <= 0)
        return;

    if (count != numBins)
    {
        // A new bin count clears all held peaks. The timer reads these blocks under the same lock,
        // so they cannot be reallocated beneath it.
        const juce::ScopedLock sl (lock);
        numBins = count;

        for (auto* block : { &input, &peaks, &display })
            block->calloc ((size_t) count);

        peakTimes.calloc ((size_t) count);
    }

    sampleRate = rate;
    juce::FloatVectorOperations::multiply (input.get(), magnitudes, 1.0f / (float) numBins, numBins);
    const auto now = juce::Time::getApproximateMillisecondCounter();

    {
        const juce::ScopedLock sl (lock);

        for (int i = 0; i < numBins; ++i)
        {
            // The input competes with the decayed peak: one of 0.5 set 1050 ms ago counts as about
            // 0.032, so 0.04 replaces it and 0.02 does not.
            if (input[i] >= peaks[i] * getDecay (peakTimes[i], now))
            {
                peaks[i] = input[i];
                peakTimes[i] = now;
            }
        }
    }

    needsUpdate = true;
}

void Spectroscope::timerCallback()
{
    // Clearing the flag before reading means that a spectrum arriving during the work sets it
    // again for the next tick.
    if (! needsUpdate.exchange (false))
        return;

    const auto now = juce::Time::getApproximateMillisecondCounter();
    juce::Path newPath;

    {
        const juce::ScopedLock sl (lock);

        if (display == nullptr || numBins <= 0)
            return;

        juce::FloatVectorOperations::copy (display.get(), peaks.get(), numBins);

        auto toDb = [] (float v) { return v <= 0.0f ? -100.0f : juce::jmax (-100.0f, 20.0f * std::log10 (v)); };
        const float minDb = toDb (minLevel), maxDb = juce::jmax (toDb (maxLevel), minDb);
        const float W = (float) getWidth(), H = (float) getHeight();
        float lastX = 0.0f;
        bool started = false;

        for (int i = 0; i < numBins; ++i)
        {
            // The bins span zero to half the sample rate: bin 100 of 1000 at 48000 Hz lies at 2400
            // Hz.
            const float frequency = (float) ((double) i / numBins * sampleRate / 2.0);

            if (frequency < minFrequency || frequency >= maxFrequency)
                continue;

            const float p = logFrequency ? (std::log10 (frequency) - std::log10 (minFrequency)) / (std::log10 (maxFrequency) - std::log10 (minFrequency))
                                         : (frequency - minFrequency) / (maxFrequency - minFrequency);
            const float x = p * W;

            // Bins less than a pixel right of the last point are dropped, not merged, which limits
            // the path to about one point per pixel.
            if (x < lastX + 1.0f)
                continue;

            lastX = x;
            const float level = display[i] * getDecay (peakTimes[i], now);
            float q;

            // With a range of -100 to 0 dB, a level of 0.1 is -20 dB and gives 0.8 of the height.
            // An empty range gives 0 instead of dividing by zero.
            if (levelsInDecibels)
                q = maxDb == minDb ? 0.0f : (toDb (juce::jlimit (0.0f, 2.0f, level)) - minDb) / (maxDb - minDb);
            else
                q = (level - minLevel) / (maxLevel - minLevel);

            const juce::Point<float> point (x, H - q * H);

            if (! started)
                newPath.startNewSubPath (point);
            else
                newPath.lineTo (point);

            started = true;
        }
    }

    if (newPath == path)
        return;

    path.swapWithPath (newPath);

    if (lastBounds.getWidth() > 0.0f && lastBounds.getHeight() > 0.0f)
    {
        // The area covers the line last painted as well as the new one, or remains of the old line
        // would stay visible.
        auto area = lastBounds;

        if (! path.isEmpty())
            area = area.getUnion (path.getBounds());

        repaint (area.getSmallestIntegerContainer().expanded (1));
    }
    else
    {
        repaint();
    }
}

void Spectroscope::paint (juce::Graphics& g)
{
    lastBounds = path.getBounds();
    drawSpectrum (g, path, stroke);
}

void Spectroscope::drawSpectrum (juce::Graphics& g, const juce::Path& p, const juce::PathStrokeType& s)
{
    g.setColour (findColour (lineColourId));
    g.strokePath (p, s);
}

//==============================================================================
ScopeContainer::ScopeContainer (juce::Array<juce::Component*> components)
{
    setInterceptsMouseClicks (false, false);

    for (auto* c : components)
    {
        // Null entries are kept in the list, so resized has to test for them too.
        scopes.add (c);

        if (c != nullptr)
            addAndMakeVisible (c);
    }
}

ScopeContainer::~ScopeContainer()
{
    for (int i = scopes.size(); --i >= 0;)
        scopes.remove (i);
}

void ScopeContainer::resized()
{
    for (auto* c : scopes)
        if (c != nullptr)
            c->setBounds (getLocalBounds());
}

} // namespace quorvelle
