// The equaliser's and crossover's display bands: designed from the parameters when
// asked, only where something changed, and listeners told of every band change.

#include "../quorvelle_EffectTestHelpers.h"
#include <quorvelle_effects/eq/quorvelle_EqualiserFilterCollection.h>
#include <quorvelle_effects/eq/quorvelle_CrossoverFilterCollection.h>

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    template <typename Processor>
    void set (Processor& p, int index, float value)
    {
        auto* r = p.getRangedParameter (index);
        r->setValueNotifyingHost (r->convertTo0to1 (value));
    }

    /** Counts the band designs. */
    struct CountingEqualiserCollection  : public EqualiserFilterCollection
    {
        using EqualiserFilterCollection::EqualiserFilterCollection;

        void designFilter (BiquadFilter& f, const FilterSettings& s) override
        {
            ++designs;
            lastSettings = s;
            EqualiserFilterCollection::designFilter (f, s);
        }

        int designs = 0;
        FilterSettings lastSettings;
    };

    struct ChangeCounter  : public FilterCollectionBase::Listener
    {
        void filtersChanged() override     { ++calls; }
        int calls = 0;
    };

    double levelDb (FilterBase* f, double hz, double rate)
    {
        return 20.0 * std::log10 (std::abs (f->getResponse (hz / rate)));
    }

    class FilterCollectionTest  : public ::testing::Test
    {
    protected:
        ScopedPresetsFolder eqPresets { "#QEqualiser" }, crossoverPresets { "#QCrossover" };
    };
}

TEST_F (FilterCollectionTest, BandsNeverSwitchedOnStaySilentAndUnlisted)
{
    EqualiserAudioProcessor eq;     // "EQ Prog 1": every band off
    CountingEqualiserCollection c (eq);
    EXPECT_EQ (c.getNumBands(), 5);

    const auto all = c.getFilters (0, false);
    ASSERT_EQ (all.size(), 5);
    EXPECT_EQ (c.designs, 0);
    EXPECT_TRUE (c.getFilters (0, true).isEmpty());
    EXPECT_EQ (std::abs (all[2]->getResponse (0.02)), 0.0);

    // Band 3 on as a +6 dB peak at 1 kHz: designed, listed, and shaped as the biquad.
    set (eq, 12, 1.0f);
    set (eq, 13, 1000.0f);
    set (eq, 14, 6.0f);
    const auto on = c.getFilters (0, true);
    ASSERT_EQ (on.size(), 1);
    EXPECT_EQ (on[0], all[2]);
    EXPECT_TRUE (c.isBandEnabled (2));
    EXPECT_FALSE (c.isBandEnabled (1));
    EXPECT_NEAR (levelDb (on[0], 1000, 44100), 6.0, 0.01);
    EXPECT_EQ (c.lastSettings.slope, 1);      // the equaliser's bands have no slope index
    EXPECT_EQ (c.lastSettings.shape, (int) peakNotch);
}

TEST_F (FilterCollectionTest, OnlyChangedBandsAreRedesignedOncePerUpdate)
{
    EqualiserAudioProcessor eq;

    for (int b = 0; b < 5; ++b)
        set (eq, 6 * b, 1.0f);

    CountingEqualiserCollection c (eq);
    ChangeCounter listener;
    c.addListener (&listener);

    c.update();
    EXPECT_EQ (c.designs, 5);                 // the first update designs every band that is on
    c.update();
    EXPECT_EQ (c.designs, 5);                 // nothing changed

    // Two changes to band 2 before the next paint: one redesign.
    set (eq, 7, 300.0f);
    set (eq, 9, 2.0f);
    EXPECT_EQ (listener.calls, 2);
    c.getFilters (0, false);
    EXPECT_EQ (c.designs, 6);

    // Off: redesigned once more (its state changes), then skipped.
    set (eq, 6, 0.0f);
    c.update();
    EXPECT_EQ (c.designs, 7);
    EXPECT_FALSE (c.isBandEnabled (1));
    set (eq, 7, 900.0f);
    c.update();
    EXPECT_EQ (c.designs, 7);

    // A new rate redesigns the four bands that are on, not the one that is off.
    c.setSampleRate (96000.0);
    c.update();
    EXPECT_EQ (c.designs, 11);
    EXPECT_EQ (c.lastSettings.sampleRate, 96000.0);
    c.removeListener (&listener);
}

TEST_F (FilterCollectionTest, CrossoverBandsAreDrawnAtTheProcessorsOwnOrder)
{
    CrossoverAudioProcessor x;      // "Crossover Prog 1": Slope 4, so order 10
    CrossoverFilterCollection c (x);
    const auto filters = c.getFilters (0, true);
    ASSERT_EQ (filters.size(), 3);

    for (int slope : { 2, 4 })
    {
        set (x, 5 + 6, (float) slope);
        const double f = 1000.0, K = 2.0;     // 2^(1/Q) for Q 1
        const double L = f / std::sqrt (K), U = K * L;
        const int order = std::min (10, 2 * slope + 2);

        Dsp::FilterDesign<Dsp::Butterworth::Design::BandPass<10>, 1, Dsp::DirectFormII> reference;
        reference.setParameters ({ 44100, (double) order, (U + L) / 2, U - L, 0, 0, 0, 0 });

        for (double hz : { 300.0, 700.0, 1060.0, 1500.0, 4000.0 })
            EXPECT_NEAR (levelDb (c.getFilters (0, false)[1], hz, 44100),
                         20.0 * std::log10 (std::abs (reference.responseAt (hz / 44100))), 1.0e-3) << slope << " " << hz;
    }

    // The band gain scales the drawn response.
    set (x, 2 + 6, -6.0f);
    EXPECT_NEAR (levelDb (c.getFilters (0, false)[1], 1060.66, 44100), -6.0, 0.05);
}
