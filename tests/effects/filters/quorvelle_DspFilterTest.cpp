// The design-wrapping band filters: pass-through without a design, the output gain, the
// response, and the Butterworth band that redesigns only on a real change.

#include <quorvelle_effects/filters/quorvelle_DspFilter.h>
#include <gtest/gtest.h>

using namespace quorvelle;

namespace
{
    using LowPassDesign = Dsp::Butterworth::Design::LowPass<4>;

    std::vector<float> ramp (int n)
    {
        std::vector<float> v ((size_t) n);

        for (int i = 0; i < n; ++i)
            v[(size_t) i] = (float) std::sin (0.3 * i);

        return v;
    }
}

TEST (DspFilter, WithoutADesignPassesSamplesAndReportsNothing)
{
    for (auto* f : { (DspFilter*) new DspFilter(), (DspFilter*) new ButterworthFilter() })
    {
        std::unique_ptr<DspFilter> owner (f);
        f->gain = 0.25f;     // not applied either: nothing runs without a design
        auto x = ramp (100);
        const auto before = x;
        f->processWithRamp (x.data(), 100);
        EXPECT_EQ (x, before);
        EXPECT_EQ (f->getResponse (0.1), std::complex<double> (0.0, 0.0));
        f->setParams ({ 44100, 2, 1000, 0, 0, 0, 0, 0 });     // does nothing, and does not crash
    }
}

TEST (DspFilter, FiltersThroughItsDesignThenScalesByItsGain)
{
    auto makeDesign = []
    {
        auto d = std::make_unique<Dsp::FilterDesign<LowPassDesign, 1, Dsp::DirectFormII>>();
        d->setParameters ({ 44100, 4, 2000, 0, 0, 0, 0, 0 });
        return d;
    };

    auto reference = makeDesign();
    DspFilter unity (makeDesign()), half (makeDesign()), silent (makeDesign());
    half.gain = 0.5f;
    silent.gain = 0.0f;

    auto x = ramp (256);
    auto expected = x;
    float* channels[] = { expected.data() };
    reference->process (256, channels);

    auto a = x, b = x, c = x;
    unity.process (a.data(), 256);
    half.process (b.data(), 256);
    silent.process (c.data(), 256);

    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_EQ (a[i], expected[i]);
        ASSERT_FLOAT_EQ (b[i], 0.5f * expected[i]);
        ASSERT_EQ (c[i], 0.0f);
    }

    // The response is the design's times the gain: -3 dB at the cut-off of a Butterworth.
    EXPECT_NEAR (std::abs (unity.getResponse (2000.0 / 44100)), std::sqrt (0.5), 1.0e-6);
    EXPECT_NEAR (std::abs (half.getResponse (2000.0 / 44100)), 0.5 * std::sqrt (0.5), 1.0e-6);
}

TEST (DspFilter, AButterworthBandRedesignsOnlyWhenAValueChanges)
{
    auto* smoothed = new Dsp::SmoothedFilterDesign<LowPassDesign, 1, Dsp::DirectFormII> (1000);
    ButterworthFilter f { std::unique_ptr<Dsp::Filter> (smoothed) };
    const Dsp::ParameterSet p { 44100, 4, 2000, 0, 0, 0, 0, 0 };

    f.setParams (p);                         // the first set applies at once
    EXPECT_EQ (smoothed->getRemainingSamples(), 0);

    auto q = p;
    q[2] = 3000;
    f.setParams (q);                         // a change starts a glide
    EXPECT_EQ (smoothed->getRemainingSamples(), 1000);

    std::vector<float> x (300, 0.1f);
    f.process (x.data(), 300);
    EXPECT_EQ (smoothed->getRemainingSamples(), 700);

    f.setParams (q);                         // the same values every block: the glide goes on
    f.setParams (q);
    EXPECT_EQ (smoothed->getRemainingSamples(), 700);
    EXPECT_EQ (f.lastParams, q);
}

