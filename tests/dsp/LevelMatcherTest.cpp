/*
 * Checks a level matcher that reads a dry and a wet stereo pair and returns, per sample, the gain
 * that brings the wet back to the dry level. The helpers evaluate the matcher's two filter
 * sections on the unit circle, and they drive the matcher with a 1 kHz sine whose wet copy is a
 * fixed multiple of the dry. The tests cover the filter design at several rates, the time constant
 * of convergence, the ±12 dB clamp, the 32-sample gain ramps, the glide back to unity when
 * disabled, the hold during silence, and the engine's output trim applied after matching.
 */
#include "DspTestUtils.h"
#include "stages/LevelMatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>

using namespace velmor;
using namespace velmor::test;

namespace
{
double sectionMagnitude (const LevelMatcher::Section& s, double f, double fs)
{
    // The magnitude is |numerator/denominator| with a0 taken as 1, so the denominator is 1 +
    // a1·z^-1 + a2·z^-2.
    const auto z = std::polar (1.0, -2.0 * pi * f / fs); // z^-1
    return std::abs ((s.b0 + s.b1 * z + s.b2 * z * z) / (1.0 + s.a1 * z + s.a2 * z * z));
}

double kWeightingDb (double f, double fs)
{
    const auto kw = LevelMatcher::KWeighting::design (fs);
    // Multiplying the two magnitudes before converting to dB gives the cascade response, the sum
    // of both sections' dB.
    return toDb (sectionMagnitude (kw.shelf, f, fs) * sectionMagnitude (kw.highPass, f, fs));
}

// Runs a matcher with wet = wetGain · dry on a 1 kHz stereo sine; returns the per-sample gains.
std::vector<double> runMatcher (LevelMatcher& m, double seconds, double wetGain, bool enabled = true,
                                double dryAmplitude = 0.1)
{
    const double fs = 48000.0;
    const auto x = sine (1000.0, dryAmplitude, fs, (int) (seconds * fs));
    std::vector<double> gains (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        gains[i] = m.processSample (x[i], x[i], wetGain * x[i], wetGain * x[i], enabled);
    return gains;
}
} // namespace

TEST (LevelMatcher, KWeightingAt48kHzMatchesThePublishedCoefficients)
{
    const auto kw = LevelMatcher::KWeighting::design (48000.0);
    EXPECT_NEAR (kw.shelf.b0, 1.53512485958697, 1.0e-14);
    EXPECT_NEAR (kw.shelf.b1, -2.69169618940638, 1.0e-14);
    EXPECT_NEAR (kw.shelf.b2, 1.19839281085285, 1.0e-14);
    EXPECT_NEAR (kw.shelf.a1, -1.69065929318241, 1.0e-14);
    EXPECT_NEAR (kw.shelf.a2, 0.73248077421585, 1.0e-14);
    EXPECT_EQ (kw.highPass.b0, 1.0);
    EXPECT_EQ (kw.highPass.b1, -2.0);
    EXPECT_EQ (kw.highPass.b2, 1.0);
    EXPECT_NEAR (kw.highPass.a1, -1.99004745483398, 1.0e-14);
    EXPECT_NEAR (kw.highPass.a2, 0.99007225036621, 1.0e-14);
}

TEST (LevelMatcher, KWeightingKeepsItsCurveAtOtherRates)
{
    for (double fs : { 44100.0, 96000.0, 192000.0 })
        for (double f : { 20.0, 100.0, 997.0, 4000.0, 10000.0 })
            EXPECT_NEAR (kWeightingDb (f, fs), kWeightingDb (f, 48000.0), 0.05) << fs << " Hz rate, " << f << " Hz";
    // The shelf lifts 4 dB up top, the high-pass takes the lows, 1 kHz sits near +0.69 dB.
    EXPECT_NEAR (kWeightingDb (997.0, 48000.0), 0.691, 0.01);
    EXPECT_NEAR (kWeightingDb (15000.0, 48000.0), 4.0, 0.1);
    EXPECT_LT (kWeightingDb (20.0, 48000.0), -10.0);
}

TEST (LevelMatcher, SixDbLouderConvergesToMinusSixWithTheGainTimeConstant)
{
    LevelMatcher m;
    prepareAndReset (m, 48000.0);
    const double target = -toDb (2.0);

    // Both powers rise together, so the target is there at once and compDb follows with 0.4 s.
    runMatcher (m, 0.4, 2.0);
    // A first-order approach from 0 reaches 1 − e^-1 ≈ 63.2% of the target after one 0.4 s
    // constant, so about −3.81 dB here.
    EXPECT_NEAR (m.compensationDb(), target * (1.0 - std::exp (-1.0)), 0.1);

    // Four more seconds is ten more time constants, which leaves about e^-11 of the gap, far
    // inside 1e-3 dB.
    const auto gains = runMatcher (m, 4.0, 2.0);
    EXPECT_NEAR (m.compensationDb(), target, 1.0e-3);
    EXPECT_NEAR (toDb (gains.back()), target, 1.0e-3);
}

TEST (LevelMatcher, CompensationStopsAtTwelveDb)
{
    for (double wetGain : { 10.0, 0.1 })
    {
        LevelMatcher m;
        prepareAndReset (m, 48000.0);
        const auto gains = runMatcher (m, 8.0, wetGain);
        // A wet signal 10× louder would need −20 dB and a wet signal 10× quieter would need +20
        // dB, so each case ends at the clamp.
        const double limit = wetGain > 1.0 ? -12.0 : 12.0;
        EXPECT_NEAR (m.compensationDb(), limit, 1.0e-6) << wetGain;
        EXPECT_NEAR (toDb (gains.back()), limit, 1.0e-6) << wetGain;
        // Every sample of the gain stays within ±12 dB during the approach as well as at the end.
        EXPECT_LE (toDb (*std::max_element (gains.begin(), gains.end())), 12.0 + 1.0e-12);
        EXPECT_GE (toDb (*std::min_element (gains.begin(), gains.end())), -12.0 - 1.0e-12);
    }
}

TEST (LevelMatcher, GainMovesInLinearRampsOf32Samples)
{
    LevelMatcher m;
    prepareAndReset (m, 48000.0);
    const auto g = runMatcher (m, 0.1, 2.0);

    int moving = 0;
    // Each 32-sample segment, counted from the step into it at seg−1, must be one straight line
    // with a single constant step.
    for (size_t seg = 32; seg + 32 <= g.size(); seg += 32)
    {
        const double step = g[seg] - g[seg - 1];
        moving += step != 0.0;
        for (size_t i = seg + 1; i < seg + 32; ++i)
            ASSERT_NEAR (g[i] - g[i - 1], step, 1.0e-15) << i;
    }
    // A 0.1 s run at 48 kHz gives 149 segments, so at least 100 of them must actually move.
    EXPECT_GT (moving, 100);
}

TEST (LevelMatcher, SwitchingOffGlidesBackToExactlyUnity)
{
    LevelMatcher m;
    prepareAndReset (m, 48000.0);
    runMatcher (m, 2.0, 4.0);
    const double before = m.compensationDb();
    ASSERT_LT (before, -10.0);

    const auto off = runMatcher (m, 0.4, 4.0, false);
    // When disabled, the compensation decays toward 0 dB with the same 0.4 s constant, so it
    // reaches before·e^-1 after 0.4 s.
    EXPECT_NEAR (toDb (off.back()), before * std::exp (-1.0), 0.1); // one 0.4 s time constant
    const auto later = runMatcher (m, 6.0, 4.0, false);
    // The glide must end at exactly 1.0, not just near it.
    EXPECT_EQ (later.back(), 1.0);
    EXPECT_EQ (m.compensationDb(), 0.0);
}

TEST (LevelMatcher, SilenceHoldsTheCompensation)
{
    LevelMatcher m;
    prepareAndReset (m, 48000.0);
    runMatcher (m, 3.0, 2.0);
    const double held = m.compensationDb();
    ASSERT_LT (held, -5.0);

    // Dry power decays under its floor: the last compensation stays.
    const auto g = runMatcher (m, 30.0, 2.0, true, 0.0);
    // The wet signal is silent too, so no new measurement replaces the value that was held.
    EXPECT_NEAR (toDb (g.back()), held, 0.05);
}

TEST (LevelMatcher, EngineOutputTrimsTheMatchedLevel)
{
    // Input +6 dB is processing the matcher removes; output +6 dB comes after it and stays.
    auto runEngine = [] (double outputDb)
    {
        EngineRig rig;
        // The +6 dB input gain is seen by the matcher as processing and removed, so the plain run
        // ends at the dry level.
        rig.params.input = 6.0;
        rig.params.output = outputDb;
        rig.params.level_match = true;
        rig.engine.reset();
        auto l = sine (1000.0, 0.1, rig.fs, 6 * 48000), r = l;
        rig.run (l, r);
        return l;
    };
    const auto plain = runEngine (0.0), trimmed = runEngine (6.0);

    auto levelDb = [] (const std::vector<double>& x, double fromSec)
    { return toDb (amplitudeAt (x, 1000.0, 48000.0, (size_t) (fromSec * 48000), 48000) / 0.1); };

    EXPECT_NEAR (levelDb (plain, 5.0), 0.0, 0.01);
    for (double t : { 0.5, 2.0, 5.0 })
        EXPECT_NEAR (levelDb (trimmed, t) - levelDb (plain, t), 6.0, 1.0e-6) << t;
}
