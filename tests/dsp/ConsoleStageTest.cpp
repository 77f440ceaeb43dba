/*
 * Tests the drive and bus curves of ConsoleStage one sample at a time through processSample(x,
 * channel, driveDb, mix). A stage keeps per-channel history, so a fresh stage's first sample gives
 * the static curve, while later samples are averaged over the step from the previous input. The
 * tests check a table of worked values, unity level at 0.125, odd-only harmonics, exact settling
 * on constant input, agreement while the drive glides, and per-channel history, reset and mix.
 */
#include "stages/ConsoleStage.h"
#include "DspTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmor;
using namespace velmor::test;

namespace
{
// A fresh stage's first sample on a channel has no history, so it returns the static curve.
double staticCurve (double baseK, double driveDb, double x)
{
    ConsoleStage stage (baseK);
    return stage.processSample (x, 0, driveDb, 1.0);
}

// Runs every sample on channel 0 at full mix, so each output after the first depends on the sample
// before it.
std::vector<double> runStage (ConsoleStage& stage, const std::vector<double>& x, double driveDb)
{
    std::vector<double> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = stage.processSample (x[i], 0, driveDb, 1.0);
    return y;
}
} // namespace

TEST (ConsoleStage, CurveMatchesTheWorkedTable)
{
    struct Row
    {
        double baseK, driveDb, k, norm, smallSignalDb, yHalf, yFull;
    };
    // The k column is baseK times the drive's linear gain, for example 0.05457 × 10^(12/20) ≈
    // 0.217247; the bus row has no yHalf value and skips that check.
    const Row rows[] = {
        { ConsoleStage::driveBaseK, 0.0, 0.05457, 1.0000155, 0.0001, 0.499884, 0.999024 },
        { ConsoleStage::driveBaseK, 12.0, 0.217247, 1.0002458, 0.0021, 0.498165, 0.984801 },
        { ConsoleStage::driveBaseK, 24.0, 0.864876, 1.0038929, 0.0337, 0.472834, 0.811078 },
        { ConsoleStage::driveBaseK, 36.0, 3.443134, 1.0609964, 0.5143, 0.289059, 0.307519 },
        { ConsoleStage::busBaseK, 0.0, 0.087, 1.0000394, 0.0003, std::nan (""), 0.997524 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "baseK " << row.baseK << ", drive " << row.driveDb);
        ConsoleStage stage (row.baseK);
        const double tiny = stage.processSample (1.0e-6, 0, row.driveDb, 1.0);
        EXPECT_NEAR (stage.curveSteepness(), row.k, 5.0e-7);
        EXPECT_NEAR (stage.levelCompensation(), row.norm, 5.0e-8);
        // At 1e-6 the curve is linear, so the gain is just the compensation: 20·log10(1.0609964) ≈
        // 0.5143 dB.
        EXPECT_NEAR (toDb (tiny / 1.0e-6), row.smallSignalDb, 5.0e-5);
        if (! std::isnan (row.yHalf))
            EXPECT_NEAR (staticCurve (row.baseK, row.driveDb, 0.5), row.yHalf, 5.0e-7);
        EXPECT_NEAR (staticCurve (row.baseK, row.driveDb, 1.0), row.yFull, 5.0e-7);
        EXPECT_NEAR (staticCurve (row.baseK, row.driveDb, -1.0), -row.yFull, 5.0e-7);
    }
}

TEST (ConsoleStage, MinusEighteenDbfsKeepsItsLevelAtEveryDrive)
{
    for (double drive = 0.0; drive <= 36.0; drive += 3.0)
        for (double x : { 0.125, -0.125 })
        {
            // 0.125 (about −18 dBFS) must come out exactly, so the compensation makes the curve
            // pass through ±0.125 at every drive.
            EXPECT_NEAR (staticCurve (ConsoleStage::driveBaseK, drive, x), x, 1.0e-15) << drive;
            // Held at the level the anti-aliased path settles onto the same point.
            ConsoleStage stage (ConsoleStage::driveBaseK);
            const auto y = runStage (stage, std::vector<double> (4, x), drive);
            EXPECT_NEAR (y.back(), x, 1.0e-15) << drive;
        }
    EXPECT_NEAR (staticCurve (ConsoleStage::busBaseK, 0.0, 0.125), 0.125, 1.0e-15);
}

TEST (ConsoleStage, FullScaleSineAtMaximumDriveHasOddHarmonicsOnly)
{
    const double fs = 48000.0, f = 1000.0;
    const int n = 4800;
    const auto x = sine (f, 1.0, fs, n);

    ConsoleStage stage (ConsoleStage::driveBaseK);
    const auto y = runStage (stage, x, 36.0);
    // At 48 kHz a 1 kHz period is 48 samples: start skips 10 periods and count covers 90.
    const size_t start = 480, count = 4320; // whole periods, past the first sample
    const double peak = peakAbs (y, start, count);
    EXPECT_NEAR (peak, 0.354, 0.002);

    const double fundamental = amplitudeAt (y, f, fs, start, count);
    EXPECT_GT (amplitudeAt (y, 3 * f, fs, start, count), 0.05 * fundamental);
    EXPECT_GT (amplitudeAt (y, 5 * f, fs, start, count), 0.01 * fundamental);
    // The curve is odd (−1 maps to −yFull), so even harmonics must stay at rounding level.
    for (int h = 2; h <= 20; h += 2)
        EXPECT_LT (amplitudeAt (y, h * f, fs, start, count), 1.0e-9 * fundamental) << h;

    ConsoleStage clean (ConsoleStage::driveBaseK);
    const auto y0 = runStage (clean, x, 0.0);
    EXPECT_NEAR (toDb (peakAbs (y0, start, count) / peakAbs (x, start, count)), 0.0, 0.01);
}

TEST (ConsoleStage, ConstantInputSettlesOnTheStaticCurve)
{
    for (double x : { 0.03, 0.4, -0.9, 1.7 })
    {
        ConsoleStage stage (ConsoleStage::driveBaseK);
        stage.processSample (0.0, 0, 24.0, 1.0);
        stage.processSample (x, 0, 24.0, 1.0); // the step itself is averaged
        // Equal successive inputs must give the static curve bit for bit, not an average that
        // rounds slightly differently.
        EXPECT_EQ (stage.processSample (x, 0, 24.0, 1.0), staticCurve (ConsoleStage::driveBaseK, 24.0, x)) << x;
    }
}

TEST (ConsoleStage, GlidingDriveRecomputesThePreviousAntiderivative)
{
    // A slow ramp while the drive moves every sample: the averaged residual must stay close
    // to the residual at the interval's midpoint. Mixing antiderivatives of two curves would
    // be off by orders of magnitude.
    ConsoleStage stage (ConsoleStage::driveBaseK);
    double drive = 0.0, worst = 0.0;
    // One-pole step for a 20 ms time constant at 48 kHz; the drive moves toward 36 dB on every
    // sample.
    const double coeff = 1.0 - std::exp (-1.0 / (0.02 * 48000.0));
    double xPrev = -0.8;
    stage.processSample (xPrev, 0, drive, 1.0);
    for (int i = 1; i < 1600; ++i)
    {
        drive += (36.0 - drive) * coeff;
        // The input rises by 0.001 per sample from −0.8, so each step spans a short interval whose
        // midpoint m is used in the expected value.
        const double x = -0.8 + 1.0e-3 * i;
        const double y = stage.processSample (x, 0, drive, 1.0);
        const double k = stage.curveSteepness(), m = 0.5 * (x + xPrev);
        const double expected = (x + std::tanh (k * m) / k - m) * stage.levelCompensation();
        worst = std::max (worst, std::abs (y - expected));
        xPrev = x;
    }
    EXPECT_LT (worst, 1.0e-6);
}

TEST (ConsoleStage, ChannelsAreIndependentAndResetClearsHistory)
{
    ConsoleStage stage (ConsoleStage::driveBaseK);
    stage.processSample (0.9, 0, 36.0, 1.0);
    // Right channel has no history: its first sample is the plain curve.
    EXPECT_EQ (stage.processSample (-0.5, 1, 36.0, 1.0), staticCurve (ConsoleStage::driveBaseK, 36.0, -0.5));

    stage.reset();
    EXPECT_EQ (stage.processSample (0.2, 0, 36.0, 1.0), staticCurve (ConsoleStage::driveBaseK, 36.0, 0.2));

    // Mix blends linearly with the dry sample; mix 0 leaves it untouched.
    const double shaped = staticCurve (ConsoleStage::driveBaseK, 36.0, 0.7);
    ConsoleStage half (ConsoleStage::driveBaseK);
    // Output is x + (shaped − x)·mix.
    EXPECT_NEAR (half.processSample (0.7, 0, 36.0, 0.5), 0.7 + (shaped - 0.7) * 0.5, 1.0e-15);
    ConsoleStage off (ConsoleStage::driveBaseK);
    EXPECT_EQ (off.processSample (0.7, 0, 36.0, 0.0), 0.7);
}
