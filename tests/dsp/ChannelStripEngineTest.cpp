#include "DspTestUtils.h"
#include "BenchScenarios.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>

using namespace velmor;
using namespace velmor::test;

TEST (Latency, FollowsTheFormulaAtEveryCommonRate)
{
    const std::pair<double, int> table[] = { { 44100.0, 101 }, { 48000.0, 107 }, { 88200.0, 167 },
                                             { 96000.0, 179 }, { 176400.0, 271 }, { 192000.0, 295 } };
    for (auto [rate, expected] : table)
    {
        ChannelStripEngine engine;
        engine.prepare (rate, 256);
        EXPECT_EQ (engine.getLatencySamples(), expected) << rate;
    }
}

TEST (EngineLifecycle, APrepareAtANewRateAndResetMatchAFreshEngineBitForBit)
{
    // Settings are configured once and kept: every stage has to derive them again for the new
    // rate in prepare, and reset has to leave nothing of the old signal behind.
    const auto params = bench::allOnSettings();
    auto used = std::make_unique<ChannelStripEngine>();
    used->prepare (48000.0, 256);
    used->setParameters (params);
    auto warmL = noise (25600, 0.5, 11), warmR = noise (25600, 0.5, 12);
    for (int start = 0; start < 25600; start += 256)
    {
        used->setParameters (params);
        used->process (warmL.data() + start, warmR.data() + start, 256);
    }

    auto fresh = std::make_unique<ChannelStripEngine>();
    fresh->prepare (96000.0, 128);
    fresh->setParameters (params);
    fresh->reset();
    used->prepare (96000.0, 128);
    used->reset();

    auto l = noise (38400, 0.7, 13), r = noise (38400, 0.7, 14);
    auto l2 = l, r2 = r;
    for (int start = 0; start < 38400; start += 128)
    {
        fresh->setParameters (params);
        fresh->process (l.data() + start, r.data() + start, 128);
        used->setParameters (params);
        used->process (l2.data() + start, r2.data() + start, 128);
    }
    EXPECT_GT (peakAbs (l), 0.1);
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_EQ (l[i], l2[i]) << i;
        ASSERT_EQ (r[i], r2[i]) << i;
    }
}

TEST (EngineFrame, AGlidingDriveGivesTheSameOutputHoweverTheBlocksAreSplit)
{
    // The drive jumps at a fixed sample and glides for a while; the console holds it per chunk,
    // and those chunks must not depend on where the host's blocks begin. Console toggled too, so
    // the per-sample form takes part.
    const auto render = [] (const std::vector<int>& sizes) {
        ChannelStripEngine engine;
        engine.prepare (48000.0, 512);
        auto p = bench::allOnSettings();
        engine.setParameters (p);
        engine.reset();
        auto l = noise (24000, 0.5, 21), r = noise (24000, 0.5, 22);
        for (int start = 0, k = 0; start < 24000; ++k)
        {
            const int n = std::min (sizes[(size_t) k % sizes.size()], 24000 - start);
            // Changes land on samples every split has a block boundary at.
            if (start == 4096)
                p.drive = 3.0;
            if (start == 12288)
                p.console = false;
            if (start == 14336)
                p.drive = 33.0;
            if (start == 16384)
                p.console = true;
            engine.setParameters (p);
            engine.process (l.data() + start, r.data() + start, n);
            start += n;
        }
        l.insert (l.end(), r.begin(), r.end());
        return l;
    };
    const auto reference = render ({ 512 });
    for (const auto& sizes : { std::vector<int> { 64 }, std::vector<int> { 256, 128, 64, 32, 16, 8, 4, 2, 1, 1 } })
    {
        const auto split = render (sizes);
        for (size_t i = 0; i < reference.size(); ++i)
            ASSERT_EQ (split[i], reference[i]) << "sample " << i << " with blocks of " << sizes.size() << " sizes";
    }
}

TEST (EngineFrame, DefaultsPassAudioBitIdenticalDelayedByTheLatency)
{
    EngineRig rig;
    const int n = 48000;
    auto inL = noise (n, 0.25, 1), inR = noise (n, 0.25, 2);  // true peak well under 0 dBFS
    auto outL = inL, outR = inR;
    rig.run (outL, outR);

    const int lat = rig.latency();
    for (int i = 0; i < lat; ++i)
        ASSERT_EQ (outL[(size_t) i], 0.0);
    for (int i = lat; i < n; ++i)
    {
        ASSERT_EQ (outL[(size_t) i], inL[(size_t) (i - lat)]) << i;
        ASSERT_EQ (outR[(size_t) i], inR[(size_t) (i - lat)]) << i;
    }
}

TEST (EngineFrame, DeltaAtDefaultsIsSilence)
{
    EngineRig rig;
    rig.params.delta = true;
    rig.engine.reset();
    auto l = noise (20000, 0.25, 3), r = noise (20000, 0.25, 4);  // true peak well under 0 dBFS
    rig.run (l, r);
    EXPECT_LT (peakAbs (l), 1e-12);
    EXPECT_LT (peakAbs (r), 1e-12);
}

TEST (EngineFrame, BypassGivesTheDelayedInputAfterTheFadeAndWinsOverDelta)
{
    EngineRig rig;
    rig.params.input = 12.0;  // processing that differs from the input
    rig.params.polarity = true;
    auto inL = noise (9600, 0.25, 5), inR = noise (9600, 0.25, 6);
    auto l = inL, r = inR;
    rig.run (l, r);  // settle

    rig.params.bypass = true;
    rig.params.delta = true;
    l = inL, r = inR;
    rig.run (l, r);
    const int lat = rig.latency();
    // A 1/240 step needs 241 additions to reach exactly 1 in doubles.
    const int fade = (int) std::ceil (0.005 * rig.fs) + 2;
    for (int i = fade; i < 9600; ++i)
    {
        const double dryL = i >= lat ? inL[(size_t) (i - lat)] : inL[(size_t) (i - lat + 9600)];
        ASSERT_EQ (l[(size_t) i], dryL) << i;
    }
}

TEST (EngineFrame, PolarityAndMonoRampOverFiveMilliseconds)
{
    EngineRig rig;
    const int n = 4800;
    std::vector<double> l ((size_t) n, 0.5), r ((size_t) n, -0.25);
    rig.params.polarity = true;
    rig.params.mono = true;
    rig.run (l, r);
    const int lat = rig.latency();
    const int fade = 240;  // 5 ms at 48 kHz
    // Halfway through the fade the polarity gain crosses zero and mono is half done.
    EXPECT_NEAR (l[(size_t) (lat + fade / 2)], 0.0, 0.5 * 2.0 / fade + 1e-12);
    // After the fade: inverted left on both channels.
    for (int i = lat + fade + 2; i < n; ++i)
    {
        ASSERT_DOUBLE_EQ (l[(size_t) i], -0.5);
        ASSERT_DOUBLE_EQ (r[(size_t) i], -0.5);
    }
    // The ramp is monotonic: no jumps larger than one step.
    for (int i = lat + 1; i < lat + fade + 2; ++i)
        ASSERT_LE (std::abs (l[(size_t) i] - l[(size_t) (i - 1)]), 0.5 * 2.0 / fade * 1.0001 + 1e-12);
}

TEST (EngineFrame, RoutingChangeFadesOutAndBackIn)
{
    EngineRig rig;
    const int n = 4800;
    std::vector<double> l ((size_t) n, 0.5), r ((size_t) n, 0.5);
    rig.run (l, r);

    rig.params.dyn_before_eq = true;
    std::fill (l.begin(), l.end(), 0.5);
    std::fill (r.begin(), r.end(), 0.5);
    rig.run (l, r);
    const int lat = rig.latency();
    // Out over 240 samples, back in over 240: the level touches zero once, then recovers.
    EXPECT_NEAR (l[(size_t) (lat + 120)], 0.25, 0.01);
    EXPECT_LT (std::abs (l[(size_t) (lat + 239)]), 1e-12);
    EXPECT_EQ (l[(size_t) (lat + 240)], 0.0);
    EXPECT_NEAR (l[(size_t) (lat + 360)], 0.25, 0.01);
    EXPECT_DOUBLE_EQ (l[(size_t) (lat + 500)], 0.5);
}

TEST (EngineFrame, SleepsAfterOneSecondOfSilenceAndWakesWithReset)
{
    EngineRig rig (48000.0, 480);
    std::vector<double> l (48000, 0.0), r (48000, 0.0);
    rig.run (l, r);
    EXPECT_TRUE (rig.engine.isAsleep());

    const auto counter = rig.engine.meters.blockCounter.load();
    std::vector<double> l2 (480, 0.0), r2 (480, 0.0);
    rig.run (l2, r2);
    EXPECT_TRUE (rig.engine.isAsleep());
    EXPECT_EQ (rig.engine.meters.blockCounter.load(), counter + 1);  // blocks still counted

    l2[100] = 0.5;
    rig.run (l2, r2);
    EXPECT_FALSE (rig.engine.isAsleep());
    // Woken through a reset: the impulse comes out exactly one latency later, nothing else.
    for (int i = 0; i < 480; ++i)
        ASSERT_EQ (l2[(size_t) i], i == 100 + rig.latency() ? 0.5 : 0.0) << i;
}

TEST (EngineFrame, NanKeepsTheEngineAwake)
{
    EngineRig rig (48000.0, 480);
    std::vector<double> l (96000, 0.0), r (96000, 0.0);
    for (size_t i = 0; i < l.size(); i += 480)
        l[i] = std::numeric_limits<double>::quiet_NaN();
    rig.run (l, r);
    EXPECT_FALSE (rig.engine.isAsleep());
}

TEST (EngineFrame, MetersPublishBlockPeaks)
{
    EngineRig rig (48000.0, 256);
    std::vector<double> l (256, 0.0), r (256, 0.0);
    l[10] = -0.75;
    r[20] = 0.5;
    rig.run (l, r);
    EXPECT_FLOAT_EQ (rig.engine.meters.inPeakL.exchange (0.0f), 0.75f);
    EXPECT_FLOAT_EQ (rig.engine.meters.inPeakR.exchange (0.0f), 0.5f);
    EXPECT_EQ (rig.engine.meters.blockCounter.load(), 1);
}
