// The engine's built-in four-band equaliser plug-in and its parameter class.
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EqualiserFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EffectHelpers.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <cmath>

namespace quorvelle_engine
{

// Runs up to four biquad bands in series over one or two channels: a low shelf, two peaks and a
// high shelf. Settings live as properties of the state, with an automatable parameter attached to
// each except phase inversion. Changes reach the audio thread through flags: initialiseFilter and
// valueTreePropertyChanged raise them, and applyToBuffer takes them, redesigns the stale bands in
// its cascade and then processes. getDBGainAtFrequency never touches that cascade; it measures an
// impulse through one of its own, built by the same designBand, and keeps the curve in
// responseTable until responseStale is raised.
QV_REGISTER_BUILT_IN_FILTER_TYPE (EqualiserFilter, "4bandEq")

const char* EqualiserFilter::xmlTypeName = "4bandEq";

namespace
{
    // Per band: parameter ID, display name, frequency default; gain default 0, Q 0.5.
    struct BandInfo
    {
        const char* freqID; const char* freqName;
        const char* gainID; const char* gainName;
        const char* qID; const char* qName;
        float defaultFrequency;
    };

    // Row order is the band number used throughout: 0 low, 1 and 2 mid, 3 high. In the outer rows
    // ID and display name differ: the ID says "Low-pass freq" where the user sees "Low-shelf
    // freq", and designBand makes a shelf.
    const BandInfo bandInfos[4] =
    {
        { "Low-pass freq",  "Low-shelf freq",  "Low-pass gain",  "Low-shelf gain",  "Low-pass Q",  "Low-shelf Q",  80.0f },
        { "Mid freq 1",     "Mid freq 1",      "Mid gain 1",     "Mid gain 1",      "Mid Q 1",     "Mid Q 1",      3000.0f },
        { "Mid freq 2",     "Mid freq 2",      "Mid gain 2",     "Mid gain 2",      "Mid Q 2",     "Mid Q 2",      5000.0f },
        { "High-pass freq", "High-shelf freq", "High-pass gain", "High-shelf gain", "High-pass Q", "High-shelf Q", 17000.0f }
    };

    enum { freqIndex = 0, gainIndex = 1, qIndex = 2 };

    const juce::Identifier loFreqID ("loFreq"), loGainID ("loGain"), loQID ("loQ"),
                           midFreq1ID ("midFreq1"), midGain1ID ("midGain1"), midQ1ID ("midQ1"),
                           midFreq2ID ("midFreq2"), midGain2ID ("midGain2"), midQ2ID ("midQ2"),
                           hiFreqID ("hiFreq"), hiGainID ("hiGain"), hiQID ("hiQ"),
                           phaseInvertID ("phaseInvert");

    /** The band a property belongs to, or -1. */
    int bandOfProperty (const juce::Identifier& p)
    {
        if (p == hiFreqID || p == hiGainID || p == hiQID)               return 3;
        if (p == midFreq2ID || p == midGain2ID || p == midQ2ID)         return 2;
        if (p == midFreq1ID || p == midGain1ID || p == midQ1ID)         return 1;
        if (p == loFreqID || p == loGainID || p == loQID)               return 0;
        // phaseInvert ends up here: it changes the sign of the output and no band's design.
        return -1;
    }
}

//==============================================================================
EQAutomatableParameter::EQAutomatableParameter (const juce::String& id, const juce::String& name,
                                                AutomatableEditElement& owner, float minimum, float maximum,
                                                int band, bool gain, bool freq, bool q)
    : AutomatableParameter (id, name, owner, minimum, maximum),
      bandIndex (band), isGain (gain), isFreq (freq), isQ (q)
{
}

EQAutomatableParameter::~EQAutomatableParameter() = default;

juce::String EQAutomatableParameter::valueToString (float value) const
{
    if (isFreq)
        return juce::String (EffectHelpers::roundToEven (value)) + " Hz";

    if (isGain)
        return getGainDbText (value, 2, -100.0f);

    return juce::String ((double) value, 3);
}

float EQAutomatableParameter::stringToValue (const juce::String& text) const
{
    if (isFreq)
        return EffectHelpers::readNumberKeeping (text, "0123456789");

    if (isGain)
        return EffectHelpers::readGainDb (text, -100.0f);

    return text.getFloatValue();
}

//==============================================================================
EqualiserFilter::EqualiserFilter (const AudioFilterCreationInfo& info)
    : AudioFilter (info)
{
    CRASH_TRACER;
    auto* um = &edit.getUndoManager();

    loFreq.referTo (state, loFreqID, um, 80.0f);
    loGain.referTo (state, loGainID, um, 0.0f);
    loQ.referTo (state, loQID, um, 0.5f);
    hiFreq.referTo (state, hiFreqID, um, 17000.0f);
    hiGain.referTo (state, hiGainID, um, 0.0f);
    hiQ.referTo (state, hiQID, um, 0.5f);
    midFreq1.referTo (state, midFreq1ID, um, 3000.0f);
    midGain1.referTo (state, midGain1ID, um, 0.0f);
    midQ1.referTo (state, midQ1ID, um, 0.5f);
    midFreq2.referTo (state, midFreq2ID, um, 5000.0f);
    midGain2.referTo (state, midGain2ID, um, 0.0f);
    midQ2.referTo (state, midQ2ID, um, 0.5f);
    phaseInvert.referTo (state, phaseInvertID, um, false);

    // Rows follow the band numbers of bandInfos and columns the kind indices; a swapped entry
    // would attach a parameter to another setting.
    juce::CachedValue<float>* values[4][3] = { { &loFreq, &loGain, &loQ },
                                               { &midFreq1, &midGain1, &midQ1 },
                                               { &midFreq2, &midGain2, &midQ2 },
                                               { &hiFreq, &hiGain, &hiQ } };

    for (int band = 0; band < 4; ++band)
    {
        const auto& b = bandInfos[band];

        auto add = [&] (int kind, const char* id, const char* name, float minimum, float maximum)
        {
            auto* p = new EQAutomatableParameter (id, TRANS(name), *this, minimum, maximum, band,
                                                  kind == gainIndex, kind == freqIndex, kind == qIndex);
            bandParameters[band][kind] = p;
            addAutomatableParameter (p);
            p->attachToCurrentValue (*values[band][kind]);
        };

        add (freqIndex, b.freqID, b.freqName, 20.0f, 20000.0f);
        add (gainIndex, b.gainID, b.gainName, -20.0f, 20.0f);
        add (qIndex, b.qID, b.qName, 0.1f, 4.0f);
    }
}

EqualiserFilter::~EqualiserFilter()
{
    notifyListenersOfDeletion();
}

void EqualiserFilter::restorePluginStateFromValueTree (const juce::ValueTree& v)
{
    using EffectHelpers::copyPropertyIfPresent;

    for (auto* value : { &loFreq, &loGain, &loQ, &hiFreq, &hiGain, &hiQ,
                         &midFreq1, &midGain1, &midQ1, &midFreq2, &midGain2, &midQ2 })
        copyPropertyIfPresent (*value, v);

    copyPropertyIfPresent (phaseInvert, v);
}

//==============================================================================
float EqualiserFilter::bandGain (int band) const noexcept
{
    return EffectHelpers::readParameter (*bandParameters[band][gainIndex], 0.0f);
}

StereoBiquadCascade::Design EqualiserFilter::designBand (int band) const
{
    const auto& b = bandInfos[band];
    const double rate = designRate.load();
    // The parameter reaches 20000 Hz, which lies above half the rate at, say, 22050 Hz, so the
    // frequency is held to a share of the sample rate as well as above a minimum.
    const double frequency = std::max (minDesignFrequency,
                                       std::min ((double) EffectHelpers::readParameter (*bandParameters[band][freqIndex], b.defaultFrequency),
                                                 rate * maxFrequencyRatio));
    const double q = EffectHelpers::readParameter (*bandParameters[band][qIndex], 0.5f);
    const double gainFactor = std::pow (10.0, bandGain (band) * 0.05);

    if (band == 0)
        return StereoBiquadCascade::Design::lowShelf (rate, frequency, q, gainFactor);

    if (band == 3)
        return StereoBiquadCascade::Design::highShelf (rate, frequency, q, gainFactor);

    return StereoBiquadCascade::Design::peak (rate, frequency, q, gainFactor);
}

void EqualiserFilter::initialiseFilter (const AudioNodePrepareInfo& info)
{
    CRASH_TRACER;
    const float rate = info.sampleRate > 0.0 ? (float) info.sampleRate : 44100.0f;

    // The response curve depends on the rate, both for the designs and for the scale of its
    // frequency axis.
    if (rate != designRate.load())
        responseStale = true;

    // Stored before the band flags go up, so that the audio thread, on seeing a flag, designs with
    // the new rate.
    designRate = rate;

    // The audio thread clears the filters and designs every band before its next block.
    for (auto& s : bandStale)
        s = true;

    resetPending = true;
}

void EqualiserFilter::applyToBuffer (const AudioRenderContext& rc)
{
    CRASH_TRACER;

    if (rc.audioBuffer == nullptr)
        return;

    const juce::ScopedNoDenormals noDenormals;

    // Only this thread touches the filters: the other threads ask for a reset or a new
    // design through the flags, and design their own copies for the response.
    if (resetPending.exchange (false))
        cascade.reset();

    // Automation moves the parameters before their properties follow: a band whose
    // current settings differ from its design is redesigned too.
    for (int band = 0; band < 4; ++band)
    {
        // Taking and clearing the flag in one step, before the parameters are read, means a change
        // that arrives during the design raises it again for the next block.
        bool stale = bandStale[band].exchange (false);

        for (int kind = 0; kind < 3 && ! stale; ++kind)
        {
            const float v = bandParameters[band][kind]->getCurrentValue();
            // NaN differs from itself, so without the second test a parameter stuck at NaN would
            // have its band redesigned in each block.
            stale = v != lastDesigned[band][kind] && ! (std::isnan (v) && std::isnan (lastDesigned[band][kind]));
        }

        if (stale)
        {
            // Recorded before designBand reads the parameters again. If a value moves in between,
            // the next block sees a difference and redesigns; in the opposite order the change
            // could be missed.
            for (int kind = 0; kind < 3; ++kind)
                lastDesigned[band][kind] = bandParameters[band][kind]->getCurrentValue();

            cascade.setDesign (band, designBand (band));
        }
    }

    auto& buffer = *rc.audioBuffer;
    EffectHelpers::limitChannels (buffer, 2);

    bool anyBand = false;

    for (int band = 0; band < 4; ++band)
    {
        // A band at exactly 0 dB would change nothing, so it is bypassed, and with all four flat
        // the cascade is not run at all.
        const bool flat = bandGain (band) == 0.0f;
        cascade.setBypassed (band, flat);
        anyBand = anyBand || ! flat;
    }

    const bool hasSamples = rc.numSamples > 0 && buffer.getNumChannels() > 0;
    const auto channel = [&buffer, &rc] (int c) { return c < buffer.getNumChannels() ? buffer.getWritePointer (c, rc.startSample) : nullptr; };

    // The cascade sanitises the input and adds the denormal guard as it reads it: the
    // same sums as the clean-up pass, without a pass of its own over the samples (and
    // for a real signal's, which need no clean-up, without writes).
    if (anyBand && hasSamples && ! buffer.hasBeenCleared())
    {
        cascade.processSanitisingAddingOffset (channel (0), channel (1), rc.numSamples, denormalGuardValue);
    }
    else
    {
        // Flat settings, cleared buffers and empty blocks come here. A cleared buffer is filled
        // with the guard value and, when a band is active, still goes through the cascade, so the
        // filters can ring out after the input stops.
        EffectHelpers::sanitiseInputAndAddDenormalGuard (buffer, rc.startSample, rc.numSamples);

        if (! hasSamples)
            return;

        if (anyBand)
            cascade.process (channel (0), channel (1), rc.numSamples);
    }

    if (phaseInvert.get())
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (c, rc.startSample), -1.0f, rc.numSamples);
}

//==============================================================================
void EqualiserFilter::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    responseStale = true;

    if (tree == state)
    {
        const int band = bandOfProperty (property);

        if (band >= 0)
            bandStale[band] = true;
    }

    AudioFilter::valueTreePropertyChanged (tree, property);
}

float EqualiserFilter::getDBGainAtFrequency (float frequencyHz)
{
    if (responseStale.exchange (false))
    {
        responseTable.clearQuick();

        bool allFlat = true;

        for (int band = 0; band < 4; ++band)
            allFlat = allFlat && bandGain (band) == 0.0f;

        // The table stays empty, and later calls return 0 dB at the size check below until
        // something marks the response stale.
        if (allFlat)
            return 0.0f;

        // A unit impulse in the first 1024 values: the filters turn it into their impulse
        // response, whose transform is the frequency response. The other 1024 give the real-only
        // transform room for its complex output.
        std::vector<float> data (2048, 0.0f);
        data[0] = 1.0f;

        // The bands as the audio thread designs and runs them from the same settings, in
        // a cascade of their own.
        StereoBiquadCascade filters (4);

        for (int band = 0; band < 4; ++band)
            if (bandGain (band) != 0.0f)
                filters.setDesign (band, designBand (band));

        filters.process (data.data(), nullptr, 1024);

        fft.performRealOnlyForwardTransform (data.data());

        auto addPoint = [this, &data] (int i)
        {
            const float re = data[(size_t) (2 * i)], im = data[(size_t) (2 * i + 1)];
            // Limits the magnitude to 0.01 … 10, that is -40 dB … +20 dB, which also keeps the
            // logarithm away from zero.
            const float m = juce::jlimit (0.01f, 10.0f, std::sqrt (re * re + im * im));
            const juce::Point<float> p ((float) i / 512.0f, 20.0f * std::log10 (m));

            // Finds the sorted place for the point. The lookup relies on ascending x, and
            // replacing a point of equal x keeps the distance it divides by from being zero.
            int index = 0;

            while (index < responseTable.size() && responseTable.getReference (index).x < p.x)
                ++index;

            if (index < responseTable.size() && responseTable.getReference (index).x == p.x)
                responseTable.set (index, p);
            else
                responseTable.insert (index, p);
        };

        // Bins are spaced 1, then 3, then 6 apart, 214 points in all, so the lower quarter of the
        // range, up to 6000 Hz at a rate of 48000 Hz, keeps the finest detail.
        for (int i = 0; i <= 128; ++i)      addPoint (i);
        for (int i = 131; i <= 254; i += 3) addPoint (i);
        for (int i = 257; i <= 509; i += 6) addPoint (i);
    }

    const int num = responseTable.size();

    if (num == 0)
        return 0.0f;

    // Same scale as the table, where 1 is half the sample rate: 1000 Hz at a rate of 48000 Hz
    // gives about 0.0417, between bins 21 and 22.
    const float x = frequencyHz / (designRate.load() * 0.5f);
    int k = -1;

    for (int i = 0; i < num; ++i)
        if (responseTable.getReference (i).x <= x)
            k = i;

    if (k < 0)
        return responseTable.getReference (0).y;

    if (k == num - 1)
        return responseTable.getReference (k).y;

    // At either end of the table the nearest point stands in for the missing neighbour.
    const float y0 = responseTable.getReference (std::max (k - 1, 0)).y;
    const float y1 = responseTable.getReference (k).y;
    const float y2 = responseTable.getReference (k + 1).y;
    const float y3 = responseTable.getReference (std::min (k + 2, num - 1)).y;
    const float t = (x - responseTable.getReference (k).x)
                      / (responseTable.getReference (k + 1).x - responseTable.getReference (k).x);

    // A cubic through y1 at t = 0 and y2 at t = 1, with y0 and y3 shaping the bend: at 1 the terms
    // add up to y0 - y1 + y2 - y0 + y1 = y2.
    const float a0 = y3 - y2 - y0 + y1;
    const float a1 = y0 - y1 - a0;
    const float a2 = y2 - y0;
    const float a3 = y1;
    return ((a0 * t + a1) * t + a2) * t + a3;
}

// Puts the twelve band parameters back to their defaults and leaves phaseInvert as it is. No band
// flag is raised here, since applyToBuffer notices moved parameters by itself.
void EqualiserFilter::resetToFlat()
{
    const int order[4] = { 0, 3, 1, 2 };

    for (int band : order)
    {
        bandParameters[band][gainIndex]->setParameter (0.0f, false);
        bandParameters[band][freqIndex]->setParameter (bandInfos[band].defaultFrequency, false);
        bandParameters[band][qIndex]->setParameter (0.5f, false);
    }

    // The parameters can move ahead of their properties, so the property callback may not have
    // marked the curve yet.
    responseStale = true;
}

} // namespace quorvelle_engine
