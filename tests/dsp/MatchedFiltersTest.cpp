/*
 * Checks the Butterworth high- and low-pass designs, built as cascades of biquad sections,
 * together with the lower-level matched-design functions for poles, numerator and first-order
 * sections. The helpers evaluate each section's transfer function on the unit circle at an angle w
 * in radians per sample, where 0 is DC and pi is Nyquist, and they multiply the magnitudes along
 * the cascade. The designs are compared with fixed coefficient tables, with the analog reference
 * curve butterworthResponseDb, and with exact values at DC, cutoff and Nyquist. Further tests
 * cover the slope-to-order mapping, the clamp on the cutoff, the difference equation run by
 * processSample, and a cascade with a count of zero.
 */
#include "maths/DspMath.h"
#include "filters/MatchedFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace velmor;

namespace
{
double sectionMagnitude (const BiquadSection& s, double w)
{
    // z1 is e^-jw and z2 is e^-2jw; the denominator's leading coefficient is taken as 1.
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
    return std::abs ((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2));
}

double cascadeDb (const SectionCascade& c, double f, double fs)
{
    double g = 1.0;
    // Only the first count sections contribute, so any sections past count are ignored.
    for (int i = 0; i < c.count; ++i)
        g *= sectionMagnitude (c.sections[(size_t) i], 2.0 * pi * f / fs);
    // The log of the product equals the sum of the per-section dB; a true zero of the magnitude
    // would give −infinity.
    return 20.0 * std::log10 (g);
}

void expectSection (const BiquadSection& s, const std::array<double, 5>& expected, const char* what)
{
    // The coefficients are compared in the order b0, b1, b2, a1, a2, each to an absolute 1e-9.
    const double got[] = { s.b0, s.b1, s.b2, s.a1, s.a2 };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR (got[i], expected[i], 1e-9) << what << " coefficient " << i;
}
} // namespace

TEST (MatchedFilters, ButterworthSectionsReproduceTheWorkedCoefficients)
{
    const auto hp = designButterworth (FilterKind::HighPass, 100.0, 18, 48000.0);
    // A slope of 18 gives order 3, built as one second-order section followed by one first-order
    // section, whose b2 and a2 are zero.
    ASSERT_EQ (hp.count, 2);
    expectSection (hp.sections[0], { 0.993463732, -1.986927465, 0.993463732, -1.986825103, 0.986995332 }, "HPF 100 2nd");
    expectSection (hp.sections[1], { 0.993488969, -0.993488969, 0.0, -0.986995187, 0.0 }, "HPF 100 1st");

    const auto lp12k = designButterworth (FilterKind::LowPass, 12000.0, 12, 48000.0);
    // A slope of 12 gives order 2, which fits in a single section.
    ASSERT_EQ (lp12k.count, 1);
    expectSection (lp12k.sections[0], { 0.598576485, 0.238118208, -0.020689972, -0.292447945, 0.108452665 }, "LPF 12k");

    const auto lp3k = designButterworth (FilterKind::LowPass, 3000.0, 12, 48000.0);
    ASSERT_EQ (lp3k.count, 1);
    expectSection (lp3k.sections[0], { 0.083866432, 0.034735917, -0.001778376, -1.457041449, 0.573865422 }, "LPF 3k");
}

TEST (MatchedFilters, HighPassMagnitudesAndExactZeroAtDc)
{
    const double fs = 48000.0;
    const auto hp = designButterworth (FilterKind::HighPass, 100.0, 18, fs);
    // −3.0103 dB is half power; 10 Hz lies a decade below the cutoff, where order 3 gives 60 dB.
    EXPECT_NEAR (cascadeDb (hp, 100.0, fs), -3.0103, 1e-4);
    EXPECT_NEAR (cascadeDb (hp, 50.0, fs), -18.13, 5e-3);
    EXPECT_NEAR (cascadeDb (hp, 10.0, fs), -60.0, 0.05);

    // Both numerators sum to exactly zero: a true zero at DC, not just a small gain.
    for (int i = 0; i < hp.count; ++i)
    {
        const auto& s = hp.sections[(size_t) i];
        // The sum must be exactly zero, not near zero, because evaluating at w = 0 makes z1 = z2 =
        // 1.
        EXPECT_EQ (s.b0 + s.b1 + s.b2, 0.0) << i;
    }
}

TEST (MatchedFilters, LowPassMatchesTheAnalogPrototypeAtDcCutoffAndNyquist)
{
    const double fs = 48000.0;
    const auto lp = designButterworth (FilterKind::LowPass, 12000.0, 12, fs);
    EXPECT_NEAR (cascadeDb (lp, 12000.0, fs), -3.0103, 1e-4);
    // The DC gain must be 0 dB to within 1e-12.
    EXPECT_NEAR (cascadeDb (lp, 0.0, fs), 0.0, 1e-12);

    // Matched exactly at Nyquist; just below it both curves read -12.30 dB.
    EXPECT_NEAR (cascadeDb (lp, 0.5 * fs, fs), butterworthResponseDb (FilterKind::LowPass, 12000.0, 12, 0.5 * fs), 1e-9);
    const double nearNyquist = 0.4999 * fs;
    EXPECT_NEAR (cascadeDb (lp, nearNyquist, fs), -12.30, 5e-3);
    EXPECT_NEAR (butterworthResponseDb (FilterKind::LowPass, 12000.0, 12, nearNyquist), -12.30, 5e-3);
}

TEST (MatchedFilters, CutoffAboveTheDesignLimitIsDesignedAt049Fs)
{
    const double fs = 22050.0;
    const auto over = designButterworth (FilterKind::LowPass, 12000.0, 12, fs);
    // 0.49 × 22050 = 10804.5; the 12 kHz request lies above that, so both designs must produce
    // bit-identical coefficients.
    const auto atLimit = designButterworth (FilterKind::LowPass, 10804.5, 12, fs);
    const auto& a = over.sections[0];
    const auto& b = atLimit.sections[0];
    EXPECT_EQ (a.b0, b.b0);
    EXPECT_EQ (a.b1, b.b1);
    EXPECT_EQ (a.b2, b.b2);
    EXPECT_EQ (a.a1, b.a1);
    EXPECT_EQ (a.a2, b.a2);
    EXPECT_NEAR (cascadeDb (over, 10804.5, fs), -3.0103, 1e-4);

    // The reference curve is not clamped: it still shows the requested cutoff.
    EXPECT_NEAR (butterworthResponseDb (FilterKind::LowPass, 12000.0, 12, 12000.0), -3.0103, 1e-4);
}

TEST (MatchedFilters, ButterworthReferenceIsHalfPowerAtCutoffForEveryOrder)
{
    for (auto kind : { FilterKind::HighPass, FilterKind::LowPass })
        for (int slope = 6; slope <= 48; slope += 6)
        {
            // slope/6 is the order, and at its own cutoff every order from 1 to 8 reads half
            // power.
            EXPECT_NEAR (butterworthResponseDb (kind, 250.0, slope, 250.0), -3.0103, 1e-4) << slope;
            // A decade into the stop band the attenuation is 20 dB per order.
            const double farDb = butterworthResponseDb (kind, 250.0, slope, kind == FilterKind::HighPass ? 25.0 : 2500.0);
            // For example, a slope of 24 is order 4, giving −80 dB at 25 Hz for the high-pass or
            // at 2500 Hz for the low-pass.
            EXPECT_NEAR (farDb, -20.0 * (slope / 6), 0.05) << slope;
        }
}

TEST (MatchedFilters, SlopeMapsToOrderWithClamping)
{
    struct Case { int slope; int order; int sections; };
    // Slopes below 6 clamp to order 1 and slopes above 48 clamp to order 8; the section count is
    // the order halved and rounded up, so order 7 takes 4 sections.
    const Case cases[] = { { 0, 1, 1 }, { 5, 1, 1 }, { 6, 1, 1 }, { 12, 2, 1 }, { 18, 3, 2 },
                           { 42, 7, 4 }, { 48, 8, 4 }, { 60, 8, 4 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (butterworthOrder (c.slope), c.order) << c.slope;
        EXPECT_EQ (designButterworth (FilterKind::LowPass, 1000.0, c.slope, 48000.0).count, c.sections) << c.slope;
        EXPECT_EQ (designButterworth (FilterKind::HighPass, 1000.0, c.slope, 48000.0).count, c.sections) << c.slope;
        // The reference curve uses the clamped order too: a slope of 60 reads the same as 48, and
        // a slope of 5 the same as 6.
        EXPECT_EQ (butterworthResponseDb (FilterKind::HighPass, 1000.0, c.slope, 300.0),
                   butterworthResponseDb (FilterKind::HighPass, 1000.0, 6 * c.order, 300.0)) << c.slope;
    }
}

TEST (MatchedFilters, HigherOrderCascadesFollowTheAnalogCurveWellBelowNyquist)
{
    const double fs = 48000.0;
    for (auto kind : { FilterKind::HighPass, FilterKind::LowPass })
        for (int slope : { 6, 24, 30, 48 })
        {
            const auto c = designButterworth (kind, 1000.0, slope, fs);
            for (double f : { 250.0, 500.0, 1000.0, 2000.0, 4000.0 })
            {
                const double ref = butterworthResponseDb (kind, 1000.0, slope, f);
                // The tolerance widens with depth; at −40 dB it is 0.05 + 0.08 = 0.13 dB.
                EXPECT_NEAR (cascadeDb (c, f, fs), ref, 0.05 + 0.002 * std::abs (ref)) << slope << " " << f;
            }
        }
}

TEST (MatchedFilters, MatchedNumeratorAndFirstOrderHitAllThreeTargets)
{
    // Targets taken from real sections, so they are reachable: the design must hit all three
    // magnitudes and, for a minimum-phase numerator with positive DC and Nyquist sums, give it back.
    struct Case { double w0, q, b0, b1, b2, w; };
    const Case cases[] = { { 0.1, 0.7, 1.0, -0.4, 0.2, 0.1 },
                           { 0.8, 2.0, 0.3, 0.25, 0.1, 0.6 },
                           { 1.5, 0.3, 2.0, 1.0, 0.5, 1.2 } };
    for (const auto& c : cases)
    {
        const auto poles = matchedPoles (c.w0, c.q);
        const BiquadSection ref { c.b0, c.b1, c.b2, poles.a1, poles.a2 };
        auto sq = [] (double v) { return v * v; };
        // The targets are squared magnitudes at DC (w = 0), at Nyquist (w = pi) and at c.w.
        const auto s = matchedNumerator (poles.a1, poles.a2, sq (sectionMagnitude (ref, 0.0)),
                                         sq (sectionMagnitude (ref, pi)), sq (sectionMagnitude (ref, c.w)), c.w);
        // The poles must pass through unchanged, bit for bit.
        EXPECT_EQ (s.a1, poles.a1);
        EXPECT_EQ (s.a2, poles.a2);
        EXPECT_NEAR (s.b0, c.b0, 1e-9);
        EXPECT_NEAR (s.b1, c.b1, 1e-9);
        EXPECT_NEAR (s.b2, c.b2, 1e-9);
        for (double w : { 0.0, c.w, pi })
            EXPECT_NEAR (sectionMagnitude (s, w), sectionMagnitude (ref, w), 1e-9) << w;
    }

    // First order: monotone targets between the DC and Nyquist values.
    const auto fo = matchedFirstOrder (1.0, 0.04, 0.5, 0.3);
    EXPECT_EQ (fo.b2, 0.0);
    EXPECT_EQ (fo.a2, 0.0);
    EXPECT_NEAR (sectionMagnitude (fo, 0.0), 1.0, 1e-12);
    EXPECT_NEAR (sectionMagnitude (fo, pi), 0.2, 1e-12);
    EXPECT_NEAR (sectionMagnitude (fo, 0.3), std::sqrt (0.5), 1e-12);
}

TEST (MatchedFilters, PolesOfAnOverdampedPrototypeStayRealAndStable)
{
    // Q below 0.5 takes the cosh branch: two real poles inside the unit circle.
    const auto p = matchedPoles (0.2, 0.2);
    // A positive discriminant of z² + a1·z + a2 means both poles are real.
    const double disc = p.a1 * p.a1 - 4.0 * p.a2;
    EXPECT_GT (disc, 0.0);
    const double r1 = 0.5 * (-p.a1 + std::sqrt (disc)), r2 = 0.5 * (-p.a1 - std::sqrt (disc));
    EXPECT_LT (std::abs (r1), 1.0);
    EXPECT_LT (std::abs (r2), 1.0);
    // Impulse invariance: the product of the poles is e^(−w0/Q).
    EXPECT_NEAR (p.a2, std::exp (-0.2 / 0.2), 1e-15);
}

TEST (MatchedFilters, SectionRunsTheDifferenceEquation)
{
    // The denominator is 1 + a1·z^-1 + a2·z^-2, so the feedback terms are subtracted in the check
    // below.
    const BiquadSection s { 0.5, -0.3, 0.2, -0.9, 0.4 };
    BiquadState state;
    std::vector<double> x { 1.0, -0.5, 0.25, 0.0, 0.7, 0.0, 0.0, -1.0 }, y;
    for (double v : x)
        y.push_back (s.processSample (v, state));

    for (size_t n = 0; n < x.size(); ++n)
    {
        // Samples before the start read as zero, matching the zero initial state of BiquadState.
        auto at = [] (const std::vector<double>& v, size_t i, size_t back) { return i >= back ? v[i - back] : 0.0; };
        const double direct = s.b0 * x[n] + s.b1 * at (x, n, 1) + s.b2 * at (x, n, 2) - s.a1 * at (y, n, 1) - s.a2 * at (y, n, 2);
        EXPECT_NEAR (y[n], direct, 1e-14) << n;
    }
}

TEST (MatchedFilters, EmptyCascadeIsBitIdentical)
{
    SectionCascade c;
    c.sections[0] = { 2.0, 1.0, 0.0, 0.5, 0.0 };  // must not run: count is 0
    CascadeState state;
    for (double x : { 0.1234567890123, -0.9, 1e-300, -0.0, 3.0e10 })
        EXPECT_EQ (c.processSample (x, state), x);
}
