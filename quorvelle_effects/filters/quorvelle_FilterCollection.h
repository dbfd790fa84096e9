// Sets of band filters that an editor designs from an effect's parameters, for drawing.
#pragma once

#include "quorvelle_FilterBase.h"
#include "quorvelle_ParameterChangeBroadcaster.h"

namespace quorvelle
{

//==============================================================================
/** A fixed number of bands for a fixed number of channels, designed from an effect's
    band parameters on the message thread; listeners hear of every band parameter change.
*/
class FilterCollectionBase
{
public:
    struct Listener
    {
        virtual ~Listener() = default;

        /** A band parameter of the collection changed; message thread. */
        virtual void filtersChanged() = 0;
    };

    virtual ~FilterCollectionBase() = default;

    virtual double getSampleRate() const = 0;

    /** Stores the rate and marks the collection for update. */
    virtual void setSampleRate (double) = 0;

    /** Redesigns the bands whose settings changed since the last call. */
    virtual void update() = 0;

    virtual int getNumBands() const = 0;

    /** Updates, then lists one channel's band filters in band order (only those switched
        on when onlyEnabled). The filters belong to the collection.
    */
    virtual juce::Array<FilterBase*> getFilters (int channel, bool onlyEnabled) = 0;

    /** The band's state as of the last update is 1. */
    virtual bool isBandEnabled (int band) const = 0;

    /** Appends unless null or present already. */
    void addListener (Listener* l)          { if (l != nullptr) listeners.addIfNotAlreadyThere (l); }
    void removeListener (Listener* l)       { listeners.removeFirstMatchingValue (l); }

protected:
    void callFiltersChanged()               { callListenersLastToFirst (listeners, [] (Listener& l) { l.filtersChanged(); }); }

    juce::Array<Listener*> listeners;
};

//==============================================================================
/** The bands of an effect as FilterType objects (numBands x numChannels). The leaf class
    gives the parameter indices of a band and designs one band filter.
*/
template <typename FilterType, int numBands, int numChannels>
class FilterCollection  : public FilterCollectionBase,
                          private ParameterChangeBroadcaster::Listener
{
public:
    /** Watches the parameters with the identifiers (the band parameters). */
    FilterCollection (QuorvelleAudioProcessor& p, juce::Array<juce::String> parameterIDs)
        : processor (p), broadcaster (p, std::move (parameterIDs))
    {
        broadcaster.addListener (this);
    }

    ~FilterCollection() override
    {
        broadcaster.removeListener (this);
    }

    double getSampleRate() const override           { return sampleRate; }
    void setSampleRate (double r) override          { sampleRate = r; needsUpdate = true; }
    int getNumBands() const override                { return numBands; }

    void update() override
    {
        if (! needsUpdate)
            return;

        needsUpdate = false;

        for (int b = 0; b < numBands; ++b)
        {
            auto& band = bands[(size_t) b];
            const auto indices = getParameterIndices (b);

            if (indices[0] >= 0 && juce::roundToInt (valueOf (indices[0], 1.0f)) == 0 && band.settings.state == 0)
                continue;

            const auto s = getFilterSettings (b);

            if (s == band.settings)
                continue;

            for (auto& f : band.filters)
                designFilter (f, s);

            band.settings = s;
        }
    }

    juce::Array<FilterBase*> getFilters (int channel, bool onlyEnabled) override
    {
        update();
        juce::Array<FilterBase*> result;

        if (! juce::isPositiveAndBelow (channel, numChannels))
            return result;

        for (auto& band : bands)
            if (! onlyEnabled || band.settings.state == 1)
                result.add (&band.filters[(size_t) channel]);

        return result;
    }

    bool isBandEnabled (int b) const override
    {
        return juce::isPositiveAndBelow (b, numBands) && bands[(size_t) b].settings.state == 1;
    }

    /** The six parameter indices of a band: state, shape, frequency, Q, gain, slope; -1
        where the band has no such parameter.
    */
    virtual std::array<int, 6> getParameterIndices (int band) const = 0;

    /** Designs one band filter from its settings. */
    virtual void designFilter (FilterType&, const FilterSettings&) = 0;

    /** A band's settings from the current parameter values and the collection's rate. */
    FilterSettings getFilterSettings (int b) const
    {
        const auto i = getParameterIndices (b);
        FilterSettings s;
        s.sampleRate = sampleRate;
        s.frequency = valueOf (i[2], 1000.0f);
        s.q = valueOf (i[3], 1.0f);
        s.gain = valueOf (i[4], 1.0f);
        s.shape = juce::roundToInt (valueOf (i[1], 0.0f));
        s.slope = juce::roundToInt (valueOf (i[5], 1.0f));
        s.state = juce::roundToInt (valueOf (i[0], 1.0f));
        return s;
    }

    /** Marks the collection for update and tells the listeners. */
    void markChanged()
    {
        needsUpdate = true;
        callFiltersChanged();
    }

    /** The cached settings of a band as of the last update. */
    const FilterSettings& getCachedSettings (int b) const   { return bands[(size_t) b].settings; }

protected:
    QuorvelleAudioProcessor& processor;

private:
    struct Band
    {
        FilterSettings settings;
        std::array<FilterType, (size_t) numChannels> filters;
    };

    void parametersChanged() override               { markChanged(); }

    float valueOf (int index, float fallback) const
    {
        if (index < 0)
            return fallback;

        if (values.empty())
            for (int i = 0; i < processor.getParameters().size(); ++i)
                values.push_back (processor.parameterState.getRawParameterValue (processor.getParameterIdentifier (i)));

        auto* v = juce::isPositiveAndBelow (index, (int) values.size()) ? values[(size_t) index] : nullptr;
        return v != nullptr ? v->load() : fallback;
    }

    mutable std::vector<std::atomic<float>*> values;   // the raw values in index order

    std::array<Band, (size_t) numBands> bands;
    ParameterChangeBroadcaster broadcaster;
    bool needsUpdate = true;
    double sampleRate = 44100.0;
};

} // namespace quorvelle
