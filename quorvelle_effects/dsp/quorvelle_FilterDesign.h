// Butterworth low-pass, high-pass and band-pass designs as cascades of second-order
// sections, with a variant that glides its parameters.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <array>
#include <complex>
#include <string>
#include <vector>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace quorvelle::Dsp
{

using Complex = std::complex<double>;

/** Eight parameters by position: 0 sample rate, 1 order, 2 frequency, 3 bandwidth (Hz). */
using ParameterSet = std::array<double, 8>;

enum FilterKind { lowPass = 0, highPass = 1, bandPass = 2 };

//==============================================================================
/** Describes one parameter position of a design, with its control mapping and text. */
struct ParameterDescriptor
{
    enum Mapping { linear, integer, logarithmic };

    int id = 0;            ///< 0 sample rate, 1 frequency, 4 bandwidth in hertz, 7 order
    std::string label, name;
    double minimum = 0, maximum = 1, defaultValue = 0;
    Mapping mapping = linear;
    bool frequencyText = false;

    /** A value as a control position of 0 to 1. */
    double toNormalised (double value) const;

    /** A control position back to a value. */
    double fromNormalised (double position) const;

    /** The integer as text, or a frequency as its whole hertz and " Hz". */
    std::string toText (double value) const;
};

//==============================================================================
/** Two conjugate poles and two zeros; a single real pole keeps second members of 0. */
struct PoleZeroEntry
{
    Complex poles[2], zeros[2];

    bool isSingle() const   { return poles[1] == Complex() && zeros[1] == Complex(); }
};

/** The poles and zeros of a design, in storage of fixed capacity. */
struct PoleZeroLayout
{
    PoleZeroEntry* entries = nullptr;
    int capacity = 0;       ///< in entries
    int numEntries = 0;
    int numPoles = 0;
    double normalW = 0;     ///< radians per sample
    double normalGain = 1;

    void clear()            { numEntries = 0; numPoles = 0; }
    void addPair (Complex pole, Complex zero);
    void addSingle (Complex pole, Complex zero);

    /** Two poles and two zeros given each, not as conjugates of each other. */
    void addSection (Complex pole1, Complex pole2, Complex zero1, Complex zero2);
};

/** One section: H(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2), a0 = 1. */
struct BiquadStage
{
    double a0 = 1, a1 = 0, a2 = 0, b1 = 0, b2 = 0, b0 = 1;
};

/** The sections of a design, in storage of fixed capacity. */
struct BiquadCascade
{
    BiquadStage* stages = nullptr;
    int capacity = 0;
    int numStages = 0;

    /** One section per layout entry, scaled to the layout's gain at its frequency. */
    void buildFromLayout (const PoleZeroLayout&);

    /** The complex response at a normalised frequency (cycles per sample). */
    Complex responseAt (double normalisedFrequency) const;
};

/** The state of one section in direct form II, in extended precision. */
struct DirectFormII
{
    long double s1 = 0, s2 = 0;
};

//==============================================================================
namespace Butterworth
{
    /** The analogue Butterworth low-pass prototype: poles on the unit circle, zeros at
        infinity.
    */
    struct AnalogPrototype
    {
        /** Rebuilds the poles for order n; nothing when it holds that order already. */
        void design (int n);

        PoleZeroLayout layout;
        int order = -1;
    };
}

/** Bilinear transforms of a prototype into a digital layout (cutoff and width as
    fractions of the sample rate).
*/
void lowPassTransform (double fc, PoleZeroLayout& digital, const PoleZeroLayout& prototype);
void highPassTransform (double fc, PoleZeroLayout& digital, const PoleZeroLayout& prototype);
void bandPassTransform (double fc, double bw, PoleZeroLayout& digital, const PoleZeroLayout& prototype);

/** A zero at infinity of a prototype. */
inline Complex infinity()   { return { std::numeric_limits<double>::infinity(), 0.0 }; }

//==============================================================================
/** The abstract filter: a parameter set and the operations every design answers. */
class Filter
{
public:
    virtual ~Filter() = default;

    virtual FilterKind kind() const = 0;
    virtual std::string displayName() const = 0;
    virtual int numParameters() const = 0;
    virtual void parameterDescriptor (int position, ParameterDescriptor&) const = 0;
    virtual std::vector<PoleZeroEntry> poleZeroPairs() const = 0;
    virtual Complex responseAt (double normalisedFrequency) const = 0;
    virtual int numChannels() const = 0;
    virtual void clearState() = 0;
    virtual void process (int numSamples, float* const* channels) = 0;
    virtual void process (int numSamples, double* const* channels) = 0;

    /** Stores the set and designs the filter from it. */
    void setParameters (const ParameterSet& p)   { parameters = p; applyParameters (p); }

    const ParameterSet& getParameters() const    { return parameters; }

protected:
    virtual void applyParameters (const ParameterSet&) = 0;

    ParameterSet parameters {};
};

//==============================================================================
/** A Butterworth design of one kind up to MaxOrder, with its storage. */
template <FilterKind Kind, int MaxOrder>
class ButterworthDesign
{
public:
    static constexpr int maxStages = Kind == bandPass ? MaxOrder : (MaxOrder + 1) / 2;
    static constexpr int maxPrototypeEntries = (MaxOrder + 1) / 2;

    ButterworthDesign()
    {
        cascade.stages = stageStorage.data();
        cascade.capacity = maxStages;
        digital.entries = digitalStorage.data();
        digital.capacity = maxStages;
        prototype.layout.entries = prototypeStorage.data();
        prototype.layout.capacity = maxPrototypeEntries;
    }

    ButterworthDesign (const ButterworthDesign&) = delete;

    /** Designs from the set (positions 0 rate, 1 order, 2 frequency, 3 bandwidth). */
    void design (const ParameterSet& p)
    {
        const int order = juce::jlimit (1, MaxOrder, (int) std::floor (p[1] + 0.5));
        prototype.design (order);

        if constexpr (Kind == lowPass)
            lowPassTransform (p[2] / p[0], digital, prototype.layout);
        else if constexpr (Kind == highPass)
            highPassTransform (p[2] / p[0], digital, prototype.layout);
        else
            bandPassTransform (p[2] / p[0], p[3] / p[0], digital, prototype.layout);

        cascade.buildFromLayout (digital);
    }

    /** Whether a set designs a single second-order low-pass or high-pass section with its
        corner above 0 and below the Nyquist frequency, which secondOrderSection gives in
        closed form.
    */
    static bool isSecondOrderSection (const ParameterSet& p) noexcept
    {
        return Kind != bandPass && (int) std::floor (p[1] + 0.5) == 2 && p[2] > 0.0 && p[2] < 0.5 * p[0];
    }

    /** The section of a second-order low-pass or high-pass from c = cos w and s = sin w of
        w = pi x cutoff / rate: the one that design gives (the prototype's poles, the
        bilinear transform and the scaling to unity gain), in closed form and the same but
        for the last bits.
    */
    static BiquadStage secondOrderSection (double c, double s) noexcept
    {
        static_assert (Kind != bandPass, "a band-pass has no single section");

        // With t = tan w = s / c the prewarped corner, the prototype's poles (-1 +- i) / sqrt 2
        // map to the denominator 1 + a1 z^-1 + a2 z^-2 of (c^2 + sqrt2 sc + s^2) + 2 (s^2 - c^2) z^-1
        // + (c^2 - sqrt2 sc + s^2) z^-2, for the low-pass and the mirrored high-pass alike; the
        // zeros at -1 (low-pass) or +1 (high-pass) give 1, +-2, 1, scaled to unity gain at 0 Hz
        // by s^2 or at the Nyquist frequency by c^2. No difference cancels near either end.
        const double cc = c * c, ss = s * s, cs = juce::MathConstants<double>::sqrt2 * c * s;
        const double r = 1.0 / ((cc + ss) + cs);
        const double g = (Kind == lowPass ? ss : cc) * r;
        BiquadStage st;
        st.a1 = 2.0 * (ss - cc) * r;
        st.a2 = ((cc + ss) - cs) * r;
        st.b0 = g;
        st.b1 = Kind == lowPass ? 2.0 * g : -2.0 * g;
        st.b2 = g;
        return st;
    }

    static void describe (int position, ParameterDescriptor& d)
    {
        using M = ParameterDescriptor;

        switch (position)
        {
            case 0: d = { 0, "Fs", "Sample Rate", 11025, 192000, 44100, M::linear, true }; break;
            case 1: d = { 7, "Order", "Order", 1, (double) MaxOrder, 2, M::integer, false }; break;
            case 2: d = { 1, "Fc", Kind == bandPass ? "Center Frequency" : "Cutoff Frequency", 10, 22040, 2000, M::logarithmic, true }; break;
            case 3: if (Kind == bandPass) d = { 4, "BW", "Bandwidth (Hz)", 10, 22040, 1720, M::logarithmic, true }; break;
            default: break;
        }
    }

    BiquadCascade cascade;
    PoleZeroLayout digital;
    Butterworth::AnalogPrototype prototype;

private:
    std::array<BiquadStage, maxStages> stageStorage {};
    std::array<PoleZeroEntry, maxStages> digitalStorage {};
    std::array<PoleZeroEntry, maxPrototypeEntries> prototypeStorage {};
};

namespace Butterworth::Design
{
    template <int MaxOrder> using LowPass  = ButterworthDesign<lowPass, MaxOrder>;
    template <int MaxOrder> using HighPass = ButterworthDesign<highPass, MaxOrder>;
    template <int MaxOrder> using BandPass = ButterworthDesign<bandPass, MaxOrder>;
}

//==============================================================================
/** Two single sections in series on each of two channels, the four side by side in the
    lanes of one register where the processor has the wide kernels: the second sections
    run lag samples behind the first, so that no lane waits on another within a step. The
    same operations in the same order as one section after the other on each channel.
*/
struct TwoSectionPairs
{
    static constexpr int lag = 8;

    /** a1, a2, b0, b1, b2 of the lanes: left first, right first, left second, right second. */
    double coefficients[5][4];

    /** s1, s2 and the offset of each lane, in and out. */
    double state[3][4];

    /** Filters n samples of l and r in place; false (nothing done) without the wide
        kernels or for fewer than lag samples.
    */
    bool run (float* l, float* r, int n) noexcept;
};

/** The per-channel memory: one section state per stage and the alternating offset that
    keeps the output off exact zeros. A section's state only ever holds values rounded to
    double, so the arithmetic runs in double; the older state enters the recursion first,
    so that a sample waits on the one before it for one product and one difference only.
*/
template <int MaxStages, typename StateType>
struct ChannelState
{
    double offset = 1.0e-10;
    std::array<StateType, MaxStages> stages {};

    template <typename Sample>
    Sample processSample (const BiquadCascade& c, Sample x) noexcept
    {
        double y = (double) x;

        for (int i = 0; i < c.numStages; ++i)
        {
            const auto& s = c.stages[i];
            auto& st = stages[(size_t) i];
            const double s1 = (double) st.s1, s2 = (double) st.s2;
            const double w = (y - s.a2 * s2) - s.a1 * s1;
            y = s.b0 * w + s.b1 * s1 + s.b2 * s2;
            st.s2 = s1;
            st.s1 = w;
        }

        y -= offset;
        offset = -offset;
        return (Sample) y;
    }

    /** The same as processSample over n samples in place: pieces of the block go through
        one stage after another with the stage's state held in registers.
    */
    template <typename Sample>
    void processBlock (const BiquadCascade& c, Sample* data, int n) noexcept
    {
        constexpr int pieceLength = 64;
        double y[pieceLength];

        for (int start = 0; start < n; start += pieceLength)
        {
            const int m = juce::jmin (pieceLength, n - start);
            Sample* d = data + start;

            for (int i = 0; i < m; ++i)
                y[i] = (double) d[i];

            for (int k = 0; k < c.numStages; ++k)
            {
                const auto& s = c.stages[k];
                auto& st = stages[(size_t) k];
                const double a1 = s.a1, a2 = s.a2, b0 = s.b0, b1 = s.b1, b2 = s.b2;
                double s1 = (double) st.s1, s2 = (double) st.s2;

                for (int i = 0; i < m; ++i)
                {
                    const double w = (y[i] - a2 * s2) - a1 * s1;
                    y[i] = b0 * w + b1 * s1 + b2 * s2;
                    s2 = s1;
                    s1 = w;
                }

                st.s1 = s1;
                st.s2 = s2;
            }

            double o = offset;

            for (int i = 0; i < m; ++i)
            {
                d[i] = (Sample) (y[i] - o);
                o = -o;
            }

            offset = o;
        }
    }

    /** processBlock with this cascade and then with next's, the samples rounded in
        between as two calls would round them. Single sections take each sample through
        both in turn, so the two recursions overlap.
    */
    template <typename Sample, int NextStages>
    void processBlockThen (const BiquadCascade& c, ChannelState<NextStages, StateType>& next,
                           const BiquadCascade& nc, Sample* data, int n) noexcept
    {
        if (c.numStages != 1 || nc.numStages != 1)
        {
            processBlock (c, data, n);
            next.processBlock (nc, data, n);
            return;
        }

        const auto& s = c.stages[0];
        const auto& t = nc.stages[0];
        auto& st = stages[0];
        auto& nt = next.stages[0];
        double s1 = (double) st.s1, s2 = (double) st.s2, t1 = (double) nt.s1, t2 = (double) nt.s2;
        double o = offset, p = next.offset;

        for (int i = 0; i < n; ++i)
        {
            const double w = ((double) data[i] - s.a2 * s2) - s.a1 * s1;
            const auto between = (Sample) ((s.b0 * w + s.b1 * s1 + s.b2 * s2) - o);
            s2 = s1;
            s1 = w;
            o = -o;

            const double v = ((double) between - t.a2 * t2) - t.a1 * t1;
            data[i] = (Sample) ((t.b0 * v + t.b1 * t1 + t.b2 * t2) - p);
            t2 = t1;
            t1 = v;
            p = -p;
        }

        st.s1 = s1;
        st.s2 = s2;
        nt.s1 = t1;
        nt.s2 = t2;
        offset = o;
        next.offset = p;
    }

   #if defined (__SSE2__)
    /** processBlockThen on two channels at once, each in one lane of a register with the
        same operations in the same order; single sections only.
    */
    template <int NextStages>
    static void processBlockThenSideBySide (ChannelState& left, const BiquadCascade& c, ChannelState<NextStages, StateType>& leftNext,
                                            const BiquadCascade& nc, ChannelState& right, const BiquadCascade& rc,
                                            ChannelState<NextStages, StateType>& rightNext, const BiquadCascade& rnc,
                                            float* l, float* r, int n) noexcept
    {
        const auto &s = c.stages[0], &t = nc.stages[0], &rs = rc.stages[0], &rt = rnc.stages[0];
        {
            TwoSectionPairs wide { { { s.a1, rs.a1, t.a1, rt.a1 }, { s.a2, rs.a2, t.a2, rt.a2 }, { s.b0, rs.b0, t.b0, rt.b0 },
                                     { s.b1, rs.b1, t.b1, rt.b1 }, { s.b2, rs.b2, t.b2, rt.b2 } },
                                   { { (double) left.stages[0].s1, (double) right.stages[0].s1, (double) leftNext.stages[0].s1, (double) rightNext.stages[0].s1 },
                                     { (double) left.stages[0].s2, (double) right.stages[0].s2, (double) leftNext.stages[0].s2, (double) rightNext.stages[0].s2 },
                                     { left.offset, right.offset, leftNext.offset, rightNext.offset } } };

            if (wide.run (l, r, n))
            {
                left.stages[0].s1 = wide.state[0][0]; right.stages[0].s1 = wide.state[0][1];
                leftNext.stages[0].s1 = wide.state[0][2]; rightNext.stages[0].s1 = wide.state[0][3];
                left.stages[0].s2 = wide.state[1][0]; right.stages[0].s2 = wide.state[1][1];
                leftNext.stages[0].s2 = wide.state[1][2]; rightNext.stages[0].s2 = wide.state[1][3];
                left.offset = wide.state[2][0]; right.offset = wide.state[2][1];
                leftNext.offset = wide.state[2][2]; rightNext.offset = wide.state[2][3];
                return;
            }
        }

        auto pair = [] (double a, double b) { return _mm_setr_pd (a, b); };
        const __m128d a1 = pair (s.a1, rs.a1), a2 = pair (s.a2, rs.a2), b0 = pair (s.b0, rs.b0),
                      b1 = pair (s.b1, rs.b1), b2 = pair (s.b2, rs.b2);
        const __m128d c1 = pair (t.a1, rt.a1), c2 = pair (t.a2, rt.a2), d0 = pair (t.b0, rt.b0),
                      d1 = pair (t.b1, rt.b1), d2 = pair (t.b2, rt.b2);
        __m128d s1 = pair ((double) left.stages[0].s1, (double) right.stages[0].s1);
        __m128d s2 = pair ((double) left.stages[0].s2, (double) right.stages[0].s2);
        __m128d t1 = pair ((double) leftNext.stages[0].s1, (double) rightNext.stages[0].s1);
        __m128d t2 = pair ((double) leftNext.stages[0].s2, (double) rightNext.stages[0].s2);
        __m128d o = pair (left.offset, right.offset), p = pair (leftNext.offset, rightNext.offset);
        const __m128d sign = _mm_set1_pd (-0.0);

        for (int i = 0; i < n; ++i)
        {
            const __m128d x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (l + i), _mm_load_ss (r + i)));
            const __m128d w = _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (a2, s2)), _mm_mul_pd (a1, s1));
            const __m128d y = _mm_sub_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (b0, w), _mm_mul_pd (b1, s1)), _mm_mul_pd (b2, s2)), o);
            const __m128d between = _mm_cvtps_pd (_mm_cvtpd_ps (y));
            s2 = s1;
            s1 = w;
            o = _mm_xor_pd (o, sign);

            const __m128d v = _mm_sub_pd (_mm_sub_pd (between, _mm_mul_pd (c2, t2)), _mm_mul_pd (c1, t1));
            const __m128 out = _mm_cvtpd_ps (_mm_sub_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (d0, v), _mm_mul_pd (d1, t1)), _mm_mul_pd (d2, t2)), p));
            t2 = t1;
            t1 = v;
            p = _mm_xor_pd (p, sign);

            _mm_store_ss (l + i, out);
            _mm_store_ss (r + i, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
        }

        alignas (16) double lanes[2];
        auto unpack = [&lanes] (__m128d v, auto& a, auto& b) { _mm_store_pd (lanes, v); a = lanes[0]; b = lanes[1]; };
        unpack (s1, left.stages[0].s1, right.stages[0].s1);
        unpack (s2, left.stages[0].s2, right.stages[0].s2);
        unpack (t1, leftNext.stages[0].s1, rightNext.stages[0].s1);
        unpack (t2, leftNext.stages[0].s2, rightNext.stages[0].s2);
        unpack (o, left.offset, right.offset);
        unpack (p, leftNext.offset, rightNext.offset);
    }
   #endif

    void clear() noexcept    { for (auto& s : stages) s = {}; }
};

//==============================================================================
/** A design that filters with the cascade of its last parameter set. */
template <typename Design, int Channels, typename StateType>
class FilterDesign  : public Filter
{
public:
    FilterKind kind() const override;
    std::string displayName() const override;
    int numParameters() const override                 { return kindOf() == bandPass ? 4 : 3; }
    void parameterDescriptor (int position, ParameterDescriptor& d) const override { Design::describe (position, d); }

    std::vector<PoleZeroEntry> poleZeroPairs() const override
    {
        return { design.digital.entries, design.digital.entries + design.digital.numEntries };
    }

    Complex responseAt (double f) const override       { return design.cascade.responseAt (f); }
    int numChannels() const override                   { return Channels; }
    void clearState() override                         { for (auto& c : channels) c.clear(); }
    void process (int n, float* const* data) override  { processBlock (n, data); }
    void process (int n, double* const* data) override { processBlock (n, data); }

    /** The cascade the design filters with and a channel's memory, for owners that run the
        sections in a form of their own between calls of process.
    */
    const BiquadCascade& getCascade() const noexcept                                   { return design.cascade; }
    ChannelState<Design::maxStages, StateType>& getChannelState (int channel) noexcept  { return channels[(size_t) channel]; }

protected:
    void applyParameters (const ParameterSet& p) override  { design.design (p); }

    template <typename Sample>
    void processBlock (int n, Sample* const* data) noexcept
    {
        for (int ch = 0; ch < Channels; ++ch)
            channels[(size_t) ch].processBlock (design.cascade, data[ch], n);
    }

    static FilterKind kindOf();

    Design design;
    std::array<ChannelState<Design::maxStages, StateType>, (size_t) Channels> channels {};
};

/** Filter kind and name from the design class. */
template <typename Design> struct DesignTraits;
template <FilterKind K, int N> struct DesignTraits<ButterworthDesign<K, N>> { static constexpr FilterKind kind = K; };

template <typename D, int C, typename S> FilterKind FilterDesign<D, C, S>::kindOf()   { return DesignTraits<D>::kind; }
template <typename D, int C, typename S> FilterKind FilterDesign<D, C, S>::kind() const { return kindOf(); }

template <typename D, int C, typename S>
std::string FilterDesign<D, C, S>::displayName() const
{
    switch (kindOf())
    {
        case lowPass:  return "Butterworth Low Pass";
        case highPass: return "Butterworth High Pass";
        default:       return "Butterworth Band Pass";
    }
}

//==============================================================================
/** A design that glides every parameter linearly over a fixed number of samples when a
    new set is applied, redesigning at each sample of the glide. The first set applied
    takes effect at once.
*/
template <typename Design, int Channels, typename StateType>
class SmoothedFilterDesign  : public FilterDesign<Design, Channels, StateType>
{
public:
    explicit SmoothedFilterDesign (int glideSamples) : transitionSamples (glideSamples) {}

    void process (int n, float* const* data) override  { processSmoothed (n, data); }
    void process (int n, double* const* data) override { processSmoothed (n, data); }

    /** Filters through this design and then through next, as a call of process on each
        in turn would; when neither glides, both go over the samples in one pass.
    */
    template <typename NextDesign>
    void processThen (SmoothedFilterDesign<NextDesign, Channels, StateType>& next, int n, float* const* data) noexcept
    {
        if (remainingSamples > 0 || next.remainingSamples > 0)
        {
            process (n, data);
            next.process (n, data);
            return;
        }

        for (int ch = 0; ch < Channels; ++ch)
            this->channels[(size_t) ch].processBlockThen (this->design.cascade, next.channels[(size_t) ch],
                                                          next.design.cascade, data[ch], n);
    }

    /** processThen on this design's channel and another pair's, data and otherData, both
        over n samples; when none of the four glides and each is a single section, the two
        pairs go side by side.
    */
    template <typename NextDesign>
    void processThenBeside (SmoothedFilterDesign<NextDesign, Channels, StateType>& next, SmoothedFilterDesign& other,
                            SmoothedFilterDesign<NextDesign, Channels, StateType>& otherNext, int n,
                            float* const* data, float* const* otherData) noexcept
    {
       #if defined (__SSE2__)
        const bool steady = remainingSamples <= 0 && next.remainingSamples <= 0 && other.remainingSamples <= 0
                              && otherNext.remainingSamples <= 0;
        const bool single = this->design.cascade.numStages == 1 && next.design.cascade.numStages == 1
                              && other.design.cascade.numStages == 1 && otherNext.design.cascade.numStages == 1;

        if (steady && single && Channels == 1)
        {
            ChannelState<Design::maxStages, StateType>::processBlockThenSideBySide (
                this->channels[0], this->design.cascade, next.channels[0], next.design.cascade,
                other.channels[0], other.design.cascade, otherNext.channels[0], otherNext.design.cascade,
                data[0], otherData[0], n);
            return;
        }

        // Both pairs gliding their corners alone, each pair over the same samples: the two
        // sides of each pair go side by side.
        if (Channels == 1 && glidesBeside (other) && next.glidesBeside (otherNext))
        {
            glideBeside (other, n, data[0], otherData[0]);
            next.glideBeside (otherNext, n, data[0], otherData[0]);
            return;
        }
       #endif

        processThen (next, n, data);
        other.processThen (otherNext, n, otherData);
    }

    /** Samples left in the current glide; -1 before the first set. */
    int getRemainingSamples() const noexcept           { return remainingSamples; }

protected:
    void applyParameters (const ParameterSet& p) override
    {
        if (remainingSamples < 0)
        {
            remainingSamples = 0;
            transition = p;
        }
        else
        {
            remainingSamples = transitionSamples;
        }

        this->design.design (p);
    }

private:
    template <typename, int, typename> friend class SmoothedFilterDesign;

    template <typename Sample>
    void processSmoothed (int n, Sample* const* data) noexcept
    {
        const int g = juce::jmin (juce::jmax (0, remainingSamples), n);

        if (g > 0)
        {
            const int numParams = this->numParameters();
            double step[8] {};

            for (int k = 0; k < numParams; ++k)
                step[k] = (this->parameters[(size_t) k] - transition[(size_t) k]) / remainingSamples;

            // A second-order low-pass or high-pass whose corner alone glides is redesigned in
            // closed form; anything else through the whole design.
            bool inClosedForm = false;

            if constexpr (DesignTraits<Design>::kind != bandPass)
                if (step[0] == 0.0 && step[1] == 0.0 && Design::isSecondOrderSection (transition)
                      && Design::isSecondOrderSection (this->parameters))
                {
                    glideCornerInClosedForm (g, step[2], data);
                    inClosedForm = true;
                }

            for (int i = 0; i < g && ! inClosedForm; ++i)
            {
                for (int k = 0; k < numParams; ++k)
                    transition[(size_t) k] += step[k];

                transitionDesign.design (transition);

                for (int ch = Channels; --ch >= 0;)
                    data[ch][i] = this->channels[(size_t) ch].processSample (transitionDesign.cascade, data[ch][i]);
            }

            remainingSamples -= g;

            if (remainingSamples == 0)
                transition = this->parameters;
        }

        for (int ch = 0; ch < Channels; ++ch)
            this->channels[(size_t) ch].processBlock (this->design.cascade, data[ch] + g, n - g);
    }

    /** The next g samples of a glide of the corner alone by step a sample, as processSample
        with the design of each sample's corner does it. The cosine and sine of the
        prewarping angle are carried from sample to sample by a rotation, started afresh in
        every call so that its rounding never grows past a glide's length; the sections'
        memory stays in registers.
    */
    template <typename Sample>
    void glideCornerInClosedForm (int g, double step, Sample* const* data) noexcept
    {
        constexpr double pi = juce::MathConstants<double>::pi;
        const double turn = pi * step / transition[0];
        const double turnCos = std::cos (turn), turnSin = std::sin (turn);
        const double first = pi * (transition[2] + step) / transition[0];
        double c = std::cos (first), s = std::sin (first);
        double s1[Channels], s2[Channels], offset[Channels];

        for (int ch = 0; ch < Channels; ++ch)
        {
            auto& channel = this->channels[(size_t) ch];
            s1[ch] = (double) channel.stages[0].s1;
            s2[ch] = (double) channel.stages[0].s2;
            offset[ch] = channel.offset;
        }

        for (int i = 0; i < g; ++i)
        {
            const auto k = Design::secondOrderSection (c, s);

            for (int ch = Channels; --ch >= 0;)
            {
                const double w = ((double) data[ch][i] - k.a2 * s2[ch]) - k.a1 * s1[ch];
                const double y = k.b0 * w + k.b1 * s1[ch] + k.b2 * s2[ch];
                s2[ch] = s1[ch];
                s1[ch] = w;
                data[ch][i] = (Sample) (y - offset[ch]);
                offset[ch] = -offset[ch];
            }

            const double nextCos = c * turnCos - s * turnSin;
            s = s * turnCos + c * turnSin;
            c = nextCos;
        }

        for (int ch = 0; ch < Channels; ++ch)
        {
            auto& channel = this->channels[(size_t) ch];
            channel.stages[0].s1 = s1[ch];
            channel.stages[0].s2 = s2[ch];
            channel.offset = offset[ch];
        }

        transition[2] += g * step;
    }

    /** Whether a glide of the corner alone, in closed form, runs here and in other over
        the same samples left.
    */
    bool glidesBeside (const SmoothedFilterDesign& other) const noexcept
    {
        if constexpr (DesignTraits<Design>::kind == bandPass)
        {
            return false;
        }
        else
        {
            auto cornerAlone = [] (const SmoothedFilterDesign& f)
            {
                return f.remainingSamples > 0 && f.transition[0] == f.parameters[0] && f.transition[1] == f.parameters[1]
                         && Design::isSecondOrderSection (f.transition) && Design::isSecondOrderSection (f.parameters);
            };

            return remainingSamples == other.remainingSamples && cornerAlone (*this) && cornerAlone (other);
        }
    }

   #if defined (__SSE2__)
    /** processSmoothed on this design's single channel and other's, where glidesBeside
        allows it: the glide's samples with each side in one lane of a register, with the
        operations of glideCornerInClosedForm in the same order, then the rest as it does.
    */
    void glideBeside (SmoothedFilterDesign& other, int n, float* l, float* r) noexcept
    {
        if constexpr (DesignTraits<Design>::kind != bandPass)
        {
            constexpr double pi = juce::MathConstants<double>::pi;
            const int g = juce::jmin (remainingSamples, n);
            SmoothedFilterDesign* sides[] = { this, &other };
            double step[2], c[2], s[2], turnCos[2], turnSin[2];

            for (int k = 0; k < 2; ++k)
            {
                auto& f = *sides[k];
                step[k] = (f.parameters[2] - f.transition[2]) / f.remainingSamples;
                const double turn = pi * step[k] / f.transition[0];
                turnCos[k] = std::cos (turn);
                turnSin[k] = std::sin (turn);
                const double first = pi * (f.transition[2] + step[k]) / f.transition[0];
                c[k] = std::cos (first);
                s[k] = std::sin (first);
            }

            auto& left = this->channels[0];
            auto& right = other.channels[0];
            auto pair = [] (double a, double b) { return _mm_setr_pd (a, b); };
            __m128d cosine = pair (c[0], c[1]), sine = pair (s[0], s[1]);
            const __m128d tc = pair (turnCos[0], turnCos[1]), ts = pair (turnSin[0], turnSin[1]);
            __m128d s1 = pair ((double) left.stages[0].s1, (double) right.stages[0].s1);
            __m128d s2 = pair ((double) left.stages[0].s2, (double) right.stages[0].s2);
            __m128d o = pair (left.offset, right.offset);
            const __m128d root2 = _mm_set1_pd (juce::MathConstants<double>::sqrt2), one = _mm_set1_pd (1.0),
                          two = _mm_set1_pd (2.0), zeroGain = _mm_set1_pd (DesignTraits<Design>::kind == lowPass ? 2.0 : -2.0),
                          sign = _mm_set1_pd (-0.0);

            for (int i = 0; i < g; ++i)
            {
                const __m128d cc = _mm_mul_pd (cosine, cosine), ss = _mm_mul_pd (sine, sine);
                const __m128d cs = _mm_mul_pd (_mm_mul_pd (root2, cosine), sine);
                const __m128d both = _mm_add_pd (cc, ss);
                const __m128d scale = _mm_div_pd (one, _mm_add_pd (both, cs));
                const __m128d b0 = _mm_mul_pd (DesignTraits<Design>::kind == lowPass ? ss : cc, scale);
                const __m128d a1 = _mm_mul_pd (_mm_mul_pd (two, _mm_sub_pd (ss, cc)), scale);
                const __m128d a2 = _mm_mul_pd (_mm_sub_pd (both, cs), scale);
                const __m128d b1 = _mm_mul_pd (zeroGain, b0);

                const __m128d x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (l + i), _mm_load_ss (r + i)));
                const __m128d w = _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (a2, s2)), _mm_mul_pd (a1, s1));
                const __m128d y = _mm_add_pd (_mm_add_pd (_mm_mul_pd (b0, w), _mm_mul_pd (b1, s1)), _mm_mul_pd (b0, s2));
                const __m128 out = _mm_cvtpd_ps (_mm_sub_pd (y, o));
                _mm_store_ss (l + i, out);
                _mm_store_ss (r + i, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
                s2 = s1;
                s1 = w;
                o = _mm_xor_pd (o, sign);

                const __m128d nextCosine = _mm_sub_pd (_mm_mul_pd (cosine, tc), _mm_mul_pd (sine, ts));
                sine = _mm_add_pd (_mm_mul_pd (sine, tc), _mm_mul_pd (cosine, ts));
                cosine = nextCosine;
            }

            alignas (16) double lanes[2];
            auto unpack = [&lanes] (__m128d v, auto& a, auto& b) { _mm_store_pd (lanes, v); a = lanes[0]; b = lanes[1]; };
            unpack (s1, left.stages[0].s1, right.stages[0].s1);
            unpack (s2, left.stages[0].s2, right.stages[0].s2);
            unpack (o, left.offset, right.offset);

            float* samples[] = { l, r };

            for (int k = 0; k < 2; ++k)
            {
                auto& f = *sides[k];
                f.transition[2] += g * step[k];
                f.remainingSamples -= g;

                if (f.remainingSamples == 0)
                    f.transition = f.parameters;

                f.channels[0].processBlock (f.design.cascade, samples[k] + g, n - g);
            }
        }
    }
   #endif

    ParameterSet transition {};
    Design transitionDesign;
    int transitionSamples;
    int remainingSamples = -1;
};

} // namespace quorvelle::Dsp
