// The kernels written once over their sample type: the stereo-pair instantiation against the
// plain double one, bit for bit, and every stage that claims the scalar path's bits run on each
// path against the scalar path. xsimd's exp10, which the vector paths use for dB to gain, against
// libm.

#include "stages/ConsoleStage.h"
#include "DspTestUtils.h"
#include "stages/EnvelopeFollowers.h"
#include "stages/EqBandBank.h"
#include "kernels/Kernels.h"
#include "kernels/Lanes.h"
#include "stages/LevelMatcher.h"
#include "filters/SvfSection.h"
#include "stages/TransientShaper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace velmor
{
namespace
{
using test::noise;

// Bursts over a quiet floor, so followers attack, hold and release.
std::vector<double> bursts (int n, unsigned seed)
{
    auto x = noise (n, 1.0, seed);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] *= (i / 700) % 3 == 0 ? 0.9 : 0.01;
    return x;
}

void expectSameBits (const std::vector<double>& a, const std::vector<double>& b, const char* what)
{
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (std::memcmp (&a[i], &b[i], sizeof (double)), 0) << what << " at " << i << ": " << a[i] << " vs " << b[i];
}

// ---- One body per kernel, over each sample type ----

template <typename T>
class Kernel : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<double, StereoLanes>;
TYPED_TEST_SUITE (Kernel, SampleTypes);

// Runs `step` over a stereo signal with T's lanes; returns left then right.
template <typename T, typename Step>
std::vector<double> runStereo (const std::vector<double>& left, const std::vector<double>& right, Step step)
{
    std::vector<double> outL = left, outR = right;
    double* const io[2] = { outL.data(), outR.data() };
    for (int c = 0; c < 2; c += laneCount<T>)
    {
        T s1 (0.0), s2 (0.0);
        for (int i = 0; i < (int) left.size(); ++i)
            storeSample (step (loadSample<T> (io, c, i), s1, s2), io, c, i);
    }
    outL.insert (outL.end(), outR.begin(), outR.end());
    return outL;
}

TYPED_TEST (Kernel, BiquadStepGivesEachLaneThePlainSectionsBits)
{
    const BiquadSection section { 0.5, -0.3, 0.2, -0.9, 0.4 };
    const auto left = noise (4000, 1.0, 1), right = noise (4000, 0.5, 2);

    const BiquadStep<TypeParam> step (section);
    const auto got = runStereo<TypeParam> (left, right, [&step] (TypeParam x, TypeParam& s1, TypeParam& s2) {
        return step (x, s1, s2);
    });

    std::vector<double> expected;
    for (const auto* channel : { &left, &right })
    {
        BiquadState state;
        for (double x : *channel)
            expected.push_back (section.processSample (x, state));
    }
    expectSameBits (got, expected, "biquad");
}

TYPED_TEST (Kernel, SvfStepGivesEachLaneThePlainSectionsBits)
{
    for (bool highPass : { true, false })
    {
        SvfSection reference;
        reference.setCutoff (highPass ? 80.0 : 9000.0, 48000.0);
        const auto left = noise (4000, 1.0, 3), right = noise (4000, 0.5, 4);

        const SvfStep<TypeParam> step (reference.getCoefficients());
        const auto got = runStereo<TypeParam> (left, right, [&step, highPass] (TypeParam x, TypeParam& s1, TypeParam& s2) {
            return highPass ? step.highPass (x, s1, s2) : step.lowPass (x, s1, s2);
        });

        std::vector<double> expected;
        for (const auto* channel : { &left, &right })
        {
            reference.reset();
            for (double x : *channel)
                expected.push_back (highPass ? reference.processHighPass (x) : reference.processLowPass (x));
        }
        expectSameBits (got, expected, highPass ? "high-pass" : "low-pass");
    }
}

// ---- Stages on each path against the scalar path ----

template <ProcessingPath p>
struct On
{
    static constexpr ProcessingPath path = p;
};

template <typename P>
class SameBitsAsScalar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! cpuRuns (P::path))
            GTEST_SKIP() << processingPathName (P::path) << " not on this CPU";
    }

    template <typename Stage>
    void prepare (Stage& stage, ProcessingPath path)
    {
        stage.prepare ({ 48000.0, 512, path });
        stage.reset();
    }
};
using VectorPaths = ::testing::Types<On<ProcessingPath::sse2>, On<ProcessingPath::avx2>>;
TYPED_TEST_SUITE (SameBitsAsScalar, VectorPaths);

TYPED_TEST (SameBitsAsScalar, EqBandBankThroughMovesAndCrossfades)
{
    const auto render = [this] (ProcessingPath path) {
        EqBandBank eq;
        this->prepare (eq, path);
        EqSettings s;
        s.hpf = 80.0;
        s.lpf = 12000.0;
        s.lf_gain = 6.0;
        s.lmf_gain = -6.0;
        s.hmf_gain = 4.0;
        s.hf_gain = -3.0;
        eq.configure (s);
        eq.reset();

        auto left = noise (48000, 0.5, 5), right = noise (48000, 0.5, 6);
        for (int start = 0, block = 0; start < 48000; start += 300, ++block)
        {
            // A glide, then a topology change (bell/shelf) with its crossfade.
            s.lmf_freq = block < 40 ? 1000.0 + 40.0 * block : 2600.0;
            s.lf_bell = block >= 80;
            eq.configure (s);
            eq.process (left.data() + start, right.data() + start, std::min (300, 48000 - start));
        }
        left.insert (left.end(), right.begin(), right.end());
        return left;
    };
    expectSameBits (render (TypeParam::path), render (ProcessingPath::scalar), "EQ");
}

TYPED_TEST (SameBitsAsScalar, TransientShaperDetectorAndFollowers)
{
    const auto render = [this] (ProcessingPath path, std::vector<double>& gains) {
        TransientShaper t;
        this->prepare (t, path);
        TransientSettings s;
        s.attack = 0.8;
        s.sustain = -0.5;
        t.configure (s);

        auto left = bursts (24000, 7), right = bursts (24000, 8);
        std::vector<double> detected (256);
        for (int start = 0; start < 24000; start += 200)
        {
            // Neutral for a while (followers only), then shaping.
            s.attack = start < 6000 ? 0.0 : 0.8;
            s.sustain = start < 6000 ? 0.0 : -0.5;
            t.configure (s);
            t.processBlock (left.data() + start, right.data() + start, 200, detected.data());
            gains.push_back (t.getGainDb());
        }
        left.insert (left.end(), right.begin(), right.end());
        return left;
    };
    std::vector<double> gains, scalarGains;
    const auto out = render (TypeParam::path, gains);
    const auto scalarOut = render (ProcessingPath::scalar, scalarGains);
    ASSERT_TRUE (std::any_of (scalarGains.begin(), scalarGains.end(), [] (double g) { return g != 0.0; }));
    // The dB differences and the gain come from xsimd's log10 and exp10 on the vector paths: a few
    // ulp from libm's, which the gain's smoothing carries on but does not grow.
    for (size_t i = 0; i < gains.size(); ++i)
        ASSERT_NEAR (gains[i], scalarGains[i], 1.0e-13) << i;
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], scalarOut[i], 1.0e-14 * std::abs (scalarOut[i])) << i;
}

TYPED_TEST (SameBitsAsScalar, ConsoleBlocksThroughSeriesClosedFormAndNearNeighbours)
{
    const auto render = [this] (ProcessingPath path) {
        ConsoleStage stage (ConsoleStage::driveBaseK);
        this->prepare (stage, path);
        // Quiet (series), loud (closed form) and held stretches (neighbours too close to divide).
        auto x = noise (30000, 1.0, 13);
        for (int i = 0; i < 30000; ++i)
            x[(size_t) i] *= (i / 900) % 3 == 0 ? 0.05 : 1.2;
        std::fill (x.begin() + 5000, x.begin() + 5013, 0.3);
        for (int start = 0, block = 0; start < 30000; ++block)
        {
            const int n = std::min (30000 - start, 37 + 91 * (block % 5));
            if (block % 7 == 3)  // a drive glide sample by sample between held blocks
                for (int i = start; i < start + n; ++i)
                    x[(size_t) i] = stage.processSample (x[(size_t) i], 0, 24.0 - 0.01 * (i - start), 0.8);
            else
                stage.processBlock (x.data() + start, n, 0, 24.0, block % 2 == 0 ? 1.0 : 0.8);
            start += n;
        }
        return x;
    };
    expectSameBits (render (TypeParam::path), render (ProcessingPath::scalar), "console");
}

TYPED_TEST (SameBitsAsScalar, FourFollowers)
{
    const auto render = [] (ProcessingPath path) {
        EnvelopeFollowers f;
        f.configure (0, 0.02, 40.0, 10.0, 48000.0);
        f.configure (1, 10.0, 40.0, 10.0, 48000.0);
        f.configure (2, 0.05, 250.0, 15.0, 48000.0);
        f.configure (3, 0.05, 20.0, 0.0, 48000.0);
        const auto x = bursts (20000, 9);
        // Every sample's four values as the runner hands them out, then the followers' own.
        std::vector<double> values (4 * 20000);
        const auto run = kernelsFor (path).fourFollowers;
        for (int start = 0; start < 20000; start += 100)
        {
            run (f, x.data() + start, 100, start % 200 == 0 ? values.data() + 4 * start : nullptr);
            for (int k = 0; k < 4; ++k)
                values.push_back (f.getValue (k));
        }
        return values;
    };
    expectSameBits (render (TypeParam::path), render (ProcessingPath::scalar), "followers");

    // And the block runner is the scalar one a sample at a time.
    EnvelopeFollowers single, four;
    for (int k = 0; k < 4; ++k)
    {
        single.configure (k, 0.02, 40.0, 10.0, 48000.0);
        four.configure (k, 0.02, 40.0, 10.0, 48000.0);
    }
    const auto x = bursts (5000, 10);
    std::vector<double> values (4 * 5000);
    kernelsFor (TypeParam::path).fourFollowers (four, x.data(), 5000, values.data());
    for (size_t i = 0; i < x.size(); ++i)
    {
        kernelsFor (ProcessingPath::scalar).fourFollowers (single, &x[i], 1, nullptr);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ (values[4 * i + (size_t) k], single.getValue (0)) << i;
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (four.getValue (k), single.getValue (0));
}

TYPED_TEST (SameBitsAsScalar, LevelMatcherGains)
{
    const auto render = [this] (ProcessingPath path) {
        LevelMatcher m;
        this->prepare (m, path);
        const auto dryL = noise (48000, 0.3, 11), dryR = noise (48000, 0.3, 12);
        auto wetL = dryL, wetR = dryR;
        for (size_t i = 0; i < wetL.size(); ++i)
        {
            wetL[i] *= 2.0;
            wetR[i] *= 0.7;
        }
        std::vector<double> gains (48000);
        for (int start = 0; start < 48000; start += 480)
        {
            const bool enabled = start < 40000;  // and off again, gliding home
            m.processBlock (dryL.data() + start, dryR.data() + start, wetL.data() + start, wetR.data() + start, 480,
                            enabled, gains.data() + start);
        }
        return gains;
    };
    const auto gains = render (TypeParam::path);
    EXPECT_LT (gains[39999], 0.8);  // it did compensate
    expectSameBits (gains, render (ProcessingPath::scalar), "level match");
}

// ---- xsimd's exp10 against libm ----

std::int64_t ulpsApart (double a, double b)
{
    std::int64_t x, y;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    return x > y ? x - y : y - x;  // both positive here
}

// One instance per path, so a path this CPU cannot run shows as skipped, not as passed.
class OnPath : public ::testing::TestWithParam<ProcessingPath>
{
protected:
    void SetUp() override
    {
        if (! cpuRuns (GetParam()))
            GTEST_SKIP() << "this CPU does not run the " << processingPathName (GetParam()) << " path";
    }
};
class OnVectorPath : public OnPath
{
};

TEST_P (OnVectorPath, DecibelsAreWithinTwoUlpOfLibmBothWays)
{
    // Every dB value the stages convert: gate range, compressor gain and makeup, shaper gain.
    const auto path = GetParam();
    {
        const Decibels& decibels = kernelsFor (path).decibels;
        std::int64_t worst = 0;
        for (int i = 0; i <= 400000; ++i)
        {
            const double db = -200.0 + 260.0 * i / 400000.0;
            const double expected = std::pow (10.0, db / 20.0);
            worst = std::max (worst, ulpsApart (decibels.toGain (db), expected));
        }
        EXPECT_LE (worst, 2) << processingPathName (path);
        EXPECT_EQ (decibels.toGain (0.0), 1.0);
        EXPECT_EQ (decibels.toGain (-20.0), 0.1);

        // Back to dB over the compressor's detector levels (1e-9 … 1e3), in ulp of the result or
        // of 1 dB near 0 dB, where the result's own ulp vanishes.
        double worstDb = 0.0;
        for (int i = 0; i <= 400000; ++i)
        {
            const double gain = std::pow (10.0, -9.0 + 12.0 * i / 400000.0) * (1.0 + 1.0e-7 * (i % 5));
            const double expected = 20.0 * std::log10 (gain);
            const double ulp = std::max (std::abs (expected), 1.0) * std::numeric_limits<double>::epsilon();
            worstDb = std::max (worstDb, std::abs (decibels.toDb (gain) - expected) / ulp);
        }
        EXPECT_LE (worstDb, 2.0) << processingPathName (path);
        EXPECT_EQ (decibels.toDb (1.0), 0.0);
    }
}

TEST (Decibels, ScalarPathIsLibm)
{
    const Decibels& scalar = kernelsFor (ProcessingPath::scalar).decibels;
    for (double db : { -137.25, -6.0, 0.0, 0.5, 24.0 })
        EXPECT_EQ (scalar.toGain (db), std::pow (10.0, db / 20.0)) << db;
    for (double gain : { 1.0e-9, 0.3, 1.0, 7.5 })
        EXPECT_EQ (scalar.toDb (gain), 20.0 * std::log10 (gain)) << gain;
}

TEST_P (OnPath, BlockMathsAreWithinTwoUlpOfLibmAndScalarIsLibm)
{
    // Every dB value the stages convert to a gain, and every level or ratio they read in dB
    // (1e-9 … 1e3); odd lengths, so the vector paths' padded tail is checked too.
    const int n = 100001;
    std::vector<double> db ((size_t) n), gain ((size_t) n), expectedGain ((size_t) n), expectedDb ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        db[(size_t) i] = -200.0 + 260.0 * i / (n - 1);
        gain[(size_t) i] = std::pow (10.0, -9.0 + 12.0 * i / (n - 1)) * (1.0 + 1.0e-7 * (i % 7));
        expectedGain[(size_t) i] = std::pow (10.0, db[(size_t) i] / 20.0);
        expectedDb[(size_t) i] = 20.0 * std::log10 (gain[(size_t) i]);
    }
    const auto path = GetParam();
    {
        const auto& maths = kernelsFor (path).decibels;
        const std::int64_t allowed = path == ProcessingPath::scalar ? 0 : 2;
        std::vector<double> out ((size_t) n);
        maths.toGainBlock (db.data(), out.data(), n);
        std::int64_t worst = 0;
        for (int i = 0; i < n; ++i)
            worst = std::max (worst, ulpsApart (out[(size_t) i], expectedGain[(size_t) i]));
        EXPECT_LE (worst, allowed) << "dB to gain, " << processingPathName (path);

        // Near a gain of 1 the dB value nears 0 and its ulp with it: measured against 1 dB's.
        maths.toDbBlock (gain.data(), out.data(), n);
        worst = 0;
        for (int i = 0; i < n; ++i)
        {
            const double ulp = std::max (std::abs (expectedDb[(size_t) i]), 1.0) * std::numeric_limits<double>::epsilon();
            worst = std::max (worst, (std::int64_t) std::ceil (std::abs (out[(size_t) i] - expectedDb[(size_t) i]) / ulp));
        }
        EXPECT_LE (worst, allowed) << "gain to dB, " << processingPathName (path);

        const double unity[] = { 0.0, 1.0, 0.1 };
        double converted[3];
        maths.toGainBlock (unity, converted, 1);
        maths.toDbBlock (unity + 1, converted + 1, 2);
        EXPECT_EQ (converted[0], 1.0);
        EXPECT_EQ (converted[1], 0.0);
        EXPECT_EQ (converted[2], -20.0);
    }
}

// ---- Each vector path runs its own instantiation ----

// The bit-exact comparisons above cannot tell a vector path from the scalar code run in its place:
// each path's table must hold its own kernels (a unit built without its instruction set leaves the
// path on the scalar table), and the AVX2 table must not be the SSE2 unit's.
template <typename F>
void expectOwn (F entry, F other, const char* name, const char* against)
{
    EXPECT_NE (entry, other) << name << " is the " << against << " one";
}

void expectOwnKernels (const Kernels& k, const Kernels& other, const char* against)
{
    expectOwn (k.decibels.toGain, other.decibels.toGain, "decibels.toGain", against);
    expectOwn (k.decibels.toDb, other.decibels.toDb, "decibels.toDb", against);
    expectOwn (k.decibels.toGainBlock, other.decibels.toGainBlock, "decibels.toGainBlock", against);
    expectOwn (k.decibels.toDbBlock, other.decibels.toDbBlock, "decibels.toDbBlock", against);
    expectOwn (k.largestMagnitude, other.largestMagnitude, "largestMagnitude", against);
    expectOwn (k.allFinite, other.allFinite, "allFinite", against);
    expectOwn (k.consoleAntiderivatives, other.consoleAntiderivatives, "consoleAntiderivatives", against);
    expectOwn (k.consoleShapeAfterFirst, other.consoleShapeAfterFirst, "consoleShapeAfterFirst", against);
    expectOwn (k.fourFollowers, other.fourFollowers, "fourFollowers", against);
    expectOwn (k.levelMeasure, other.levelMeasure, "levelMeasure", against);
    expectOwn (k.eqFilters, other.eqFilters, "eqFilters", against);
    expectOwn (k.transientDetect, other.transientDetect, "transientDetect", against);
    expectOwn (k.truePeak.fir, other.truePeak.fir, "truePeak.fir", against);
    expectOwn (k.truePeak.fir2, other.truePeak.fir2, "truePeak.fir2", against);
    expectOwn (k.truePeak.vertexPeaks, other.truePeak.vertexPeaks, "truePeak.vertexPeaks", against);
    expectOwn (k.truePeak.interleave, other.truePeak.interleave, "truePeak.interleave", against);
    expectOwn (k.truePeak.slidingMaxAbs, other.truePeak.slidingMaxAbs, "truePeak.slidingMaxAbs", against);
    expectOwn (k.truePeak.marginPeaks, other.truePeak.marginPeaks, "truePeak.marginPeaks", against);
}

TEST_P (OnVectorPath, RunsItsOwnKernelsNotTheScalarOnes)
{
    const auto path = GetParam();
    expectOwnKernels (kernelsFor (path), kernelsFor (ProcessingPath::scalar), "scalar");
    if (path == ProcessingPath::avx2)
        expectOwnKernels (kernelsFor (path), kernelsFor (ProcessingPath::sse2), "sse2");
}

// The AVX2 FIR fuses each multiply and
// add, so it rounds once where the others round twice: some of its sums must differ from the
// scalar path's in the last bits, none by more than that.
TEST (TruePeakKernels, TheAvx2FirIsTheFusedOne)
{
    if (! cpuRuns (ProcessingPath::avx2))
        GTEST_SKIP() << "this CPU does not run the avx2 path";
    constexpr int taps = 64, count = 512;
    std::mt19937 rng (17);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> h (taps), x (count + truepeak::overrun + taps), scalar (count + truepeak::overrun),
        fused (count + truepeak::overrun);
    for (auto& v : h)
        v = dist (rng) / taps;
    for (auto& v : x)
        v = dist (rng);
    kernelsFor (ProcessingPath::scalar).truePeak.fir (h.data(), taps, x.data(), scalar.data(), count);
    kernelsFor (ProcessingPath::avx2).truePeak.fir (h.data(), taps, x.data(), fused.data(), count);
    int differing = 0;
    for (int i = 0; i < count; ++i)
    {
        differing += fused[(size_t) i] != scalar[(size_t) i];
        ASSERT_NEAR (fused[(size_t) i], scalar[(size_t) i], 1.0e-6f) << i;
    }
    EXPECT_GT (differing, count / 10) << "the AVX2 FIR gave the scalar sums: its own kernel did not run";
}

std::string pathName (const ::testing::TestParamInfo<ProcessingPath>& info)
{
    return processingPathName (info.param);
}
INSTANTIATE_TEST_SUITE_P (Paths, OnPath,
                          ::testing::Values (ProcessingPath::scalar, ProcessingPath::sse2, ProcessingPath::avx2), pathName);
INSTANTIATE_TEST_SUITE_P (Paths, OnVectorPath, ::testing::Values (ProcessingPath::sse2, ProcessingPath::avx2), pathName);

} // namespace
} // namespace velmor
