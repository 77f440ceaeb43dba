/*
 * Tests the Gate stage on its own and inside the engine. Used directly, each Gate is prepared,
 * configured and reset in that order. processSample then scales both channels in place and returns
 * the gain in dB: 0 when open, -range when fully closed, and values on the opening and release
 * curves in between. The cases pin the threshold comparison, hysteresis, the 10 ms peak hold, the
 * time constants and the stereo link. Through EngineRig, runBlocks drives the engine block by
 * block to check the 5 ms switch-in fade, the reset on switch-in and the per-block gain meter. A
 * parameterised suite checks that computeGains on each processing path matches processSample
 * exactly.
 */
#include "DspTestUtils.h"
#include "stages/Gate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace velmor;
using namespace velmor::test;

namespace
{
constexpr double fs = 48000.0;

// Turns the gate on with the given threshold, a 40 dB range and no hysteresis by default; all
// other fields keep their GateSettings defaults.
GateSettings gateSettings (double thresholdDb, double rangeDb = 40.0, double hystDb = 0.0)
{
    GateSettings s;
    s.on = true;
    s.thresholdDb = thresholdDb;
    s.rangeDb = rangeDb;
    s.hysteresisDb = hystDb;
    return s;
}

// Prepares at 48 kHz before configure and reset. The returned gate therefore starts from its reset
// state, which the tests expect to be fully closed.
Gate preparedGate (const GateSettings& s)
{
    Gate g;
    g.prepare (test::specAt (fs));
    g.configure (s);
    g.reset();
    return g;
}

// Feeds a constant level to both channels and returns the last gain.
double feed (Gate& g, double level, int n)
{
    // With n = 0 this returns 0.0 without touching the gate.
    double gain = 0.0;
    for (int i = 0; i < n; ++i)
    {
        double l = level, r = level;
        gain = g.processSample (l, r);
    }
    return gain;
}
} // namespace

TEST (Gate, OpensOnlyStrictlyAboveTheThreshold)
{
    const double level = 0.1;
    const double levelDb = 20.0 * std::log10 (level);  // as the detector computes it
    auto g = preparedGate (gateSettings (levelDb));
    // A level equal to the threshold keeps the gate closed at the full -40 dB range after 100 ms.
    // Lowering the threshold by 1e-9 dB is enough to open it.
    EXPECT_EQ (feed (g, level, 4800), -40.0);
    EXPECT_FALSE (g.isGateOpen());

    g = preparedGate (gateSettings (levelDb - 1e-9));
    EXPECT_EQ (feed (g, level, 4800), 0.0);
    EXPECT_TRUE (g.isGateOpen());
}

TEST (Gate, HysteresisDecidesWhenItCloses)
{
    struct Case
    {
        double hyst, settleDb;
        bool staysOpen;
    };
    // With the threshold at -40 dB, the gate closes once the level falls below threshold minus
    // hysteresis. With 3 dB that point is -43 dB, so -42 dB keeps the gate open and -43.5 dB
    // closes it. Without hysteresis, -42 dB closes it, and with -5 dB of hysteresis it still
    // closes at -40.5 dB.
    const Case cases[] = { { 3.0, -42.0, true }, { 3.0, -43.5, false }, { 0.0, -42.0, false }, { -5.0, -40.5, false } };
    for (const auto& c : cases)
    {
        auto g = preparedGate (gateSettings (-40.0, 40.0, c.hyst));
        // 100 ms at -30 dB opens the gate before the settle level is played for one second.
        feed (g, fromDb (-30.0), 4800);
        ASSERT_TRUE (g.isGateOpen());
        // A 1 kHz sine: its peak level is what the held detector reads.
        double gain = 0.0;
        for (double v : sine (1000.0, fromDb (c.settleDb), fs, 48000))
        {
            double l = v, r = v;
            gain = g.processSample (l, r);
        }
        EXPECT_EQ (g.isGateOpen(), c.staysOpen) << c.hyst << " " << c.settleDb;
        EXPECT_NEAR (gain, c.staysOpen ? 0.0 : -40.0, 0.01) << c.hyst << " " << c.settleDb;
    }
}

TEST (Gate, ClosedAttenuatesByExactlyTheRangeAndRangeZeroIsTransparent)
{
    // A 0.01 sine is -40 dB, below the -20 dB threshold. From the reset state every sample
    // therefore gets the full -40 dB, a factor of 0.01, on both channels with their signs kept.
    auto g = preparedGate (gateSettings (-20.0, 40.0));
    for (double v : sine (440.0, 0.01, fs, 4800))
    {
        double l = v, r = -v;
        ASSERT_EQ (g.processSample (l, r), -40.0);
        EXPECT_DOUBLE_EQ (l, v * 0.01);
        EXPECT_DOUBLE_EQ (r, -v * 0.01);
    }

    // Range 0: bursts above and gaps below the threshold toggle the decision, never the signal.
    g = preparedGate (gateSettings (-20.0, 0.0));
    bool opened = false, closedAgain = false;
    const auto x = sine (440.0, 0.5, fs, 48000);
    for (size_t i = 0; i < x.size(); ++i)
    {
        // Stretches of 12000 samples (250 ms) alternate between the 0.5 sine and a copy scaled by
        // 0.001, so the detector crosses the threshold in both directions.
        const double v = (i / 12000) % 2 == 0 ? x[i] : 0.001 * x[i];
        double l = v, r = v;
        ASSERT_EQ (g.processSample (l, r), 0.0);
        ASSERT_EQ (l, v);
        ASSERT_EQ (r, v);
        opened = opened || g.isGateOpen();
        closedAgain = closedAgain || (opened && ! g.isGateOpen());
    }
    EXPECT_TRUE (opened);
    EXPECT_TRUE (closedAgain);
}

TEST (Gate, HoldsThePeakFor10ms)
{
    // A threshold just under full scale: the detector falls below it two samples after the hold.
    auto g = preparedGate (gateSettings (-0.01));
    // After 100 ms at full scale the gate is open. The loop then counts silent samples until the
    // gain first drops: 480 samples of hold (10 ms at 48 kHz) plus two.
    ASSERT_EQ (feed (g, 1.0, 4800), 0.0);
    int closedAt = 0;
    for (int i = 1; i < 1000 && closedAt == 0; ++i)
    {
        double a = 0.0, b = 0.0;
        if (g.processSample (a, b) < 0.0)
            closedAt = i;
    }
    EXPECT_EQ (closedAt, 480 + 2);

    // Clicks closer together than the hold keep it open throughout; further apart they do not.
    for (int spacing : { 400, 470, 490, 600 })
    {
        g = preparedGate (gateSettings (-0.01));
        double lowest = 0.0;
        for (int i = 0; i < 10 * spacing; ++i)
        {
            // One full-scale click every spacing samples; the spacings 470 and 490 sit either side
            // of the 480-sample hold.
            double a = i % spacing == 0 ? 1.0 : 0.0, b = 0.0;
            const double gain = g.processSample (a, b);
            if (i >= 3 * spacing)  // past the opening from the reset state
                lowest = std::min (lowest, gain);
        }
        if (spacing < 480)
            EXPECT_EQ (lowest, 0.0) << spacing;
        else
            EXPECT_LT (lowest, 0.0) << spacing;
    }
}

TEST (Gate, OpeningAndClosingTimeConstants)
{
    struct Case
    {
        bool fast;
        double openMs, releaseMs;
    };
    // openMs·48 is the opening time constant in samples at 48 kHz: 36 for the normal mode and 5.76
    // for fast. After 36 samples the normal gate is therefore at -40·e^-1, about -14.7 dB.
    for (const Case& c : { Case { false, 0.75, 100.0 }, Case { true, 0.12, 1000.0 } })
    {
        auto s = gateSettings (-20.0, 40.0);
        s.fast = c.fast;
        s.releaseMs = c.releaseMs;
        auto g = preparedGate (s);

        // Opening from fully closed: -40·e^(-t/τ).
        const int openSamples = 36;
        const double opened = feed (g, 0.5, openSamples);
        EXPECT_NEAR (opened, -40.0 * std::exp (-openSamples / (c.openMs * 48.0)), 1e-9) << c.fast;
        feed (g, 0.5, 4800);

        // Closing: from the first sample below the threshold, -40·(1 − e^(-t/τ)).
        int t = 0;
        double gain = 0.0;
        // The silent input first runs through the hold; t stops at the first sample whose gain
        // leaves 0 dB.
        while (gain == 0.0 && t < 48000)
        {
            gain = feed (g, 0.001, 1);
            ++t;
        }
        ASSERT_LT (t, 48000);
        // Counting that first sample, span samples into the release the gain is one time constant
        // in. For 100 ms that is 4800 samples and -40·(1 − e^-1) ≈ -25.3 dB.
        const int span = (int) (c.releaseMs * 48.0);
        gain = feed (g, 0.001, span - 1);
        EXPECT_NEAR (gain, -40.0 * (1.0 - std::exp (-1.0)), 1e-6) << c.fast;
    }
}

TEST (Gate, BothChannelsGetTheLouderChannelsGain)
{
    for (bool loudLeft : { true, false })
    {
        auto g = preparedGate (gateSettings (-20.0, 30.0));
        // The loud channel, at -10 dB, is above the -20 dB threshold and keeps the gate open. Both
        // outputs must equal their input times the same linear factor, with 0 dB taken as exactly
        // 1.
        const auto loud = sine (200.0, fromDb (-10.0), fs, 9600);
        const auto quiet = sine (300.0, fromDb (-50.0), fs, 9600);
        for (size_t i = 0; i < loud.size(); ++i)
        {
            const double inL = loudLeft ? loud[i] : quiet[i];
            const double inR = loudLeft ? quiet[i] : loud[i];
            double l = inL, r = inR;
            const double gain = g.processSample (l, r);
            const double linear = gain == 0.0 ? 1.0 : fromDb (gain);
            ASSERT_DOUBLE_EQ (l, inL * linear) << i;
            ASSERT_DOUBLE_EQ (r, inR * linear) << i;
        }
        EXPECT_TRUE (g.isGateOpen());
    }
}

// ---- Through the engine ----

namespace
{
// Runs the engine in place over l and r in blocks of rig.blockSize; the last block may be shorter.
// Before each block the schedule may change the parameters, which are then applied. The gate meter
// is zeroed first, so each stored value comes from that block alone and stays 0 when the gate does
// not run.
std::vector<float> runBlocks (EngineRig& rig, std::vector<double>& l, std::vector<double>& r,
                              const std::function<void (int, ChannelStripParams&)>& schedule)
{
    std::vector<float> published;
    const int total = (int) l.size();
    for (int start = 0, block = 0; start < total; start += rig.blockSize, ++block)
    {
        schedule (block, rig.params);
        const int n = std::min (rig.blockSize, total - start);
        rig.engine.meters.gateGainDb.store (0.0f);
        rig.engine.setParameters (rig.params);
        rig.engine.process (l.data() + start, r.data() + start, n);
        published.push_back (rig.engine.meters.gateGainDb.load());
    }
    return published;
}
} // namespace

TEST (GateInEngine, FadesInAndOutOver5ms)
{
    // A quiet steady input that stays below the threshold: the gate is closed throughout,
    // so the output follows 1 + (0.01 − 1)·gateMix.
    EngineRig rig (fs, 48);
    const int n = 9600;
    const double level = 0.001;
    std::vector<double> l ((size_t) n, level), r = l;
    // Blocks are 48 samples, or 1 ms, so the gate is on from sample 2400 to sample 4800.
    runBlocks (rig, l, r, [] (int block, ChannelStripParams& p) {
        p.gate.on = block >= 50 && block < 100;
        p.gate.rangeDb = 40.0;
    });
    // Output index lat + i corresponds to input sample i, which removes the engine's latency.
    const size_t lat = (size_t) rig.latency();
    auto ratio = [&] (size_t i) { return l[lat + i] / level; };

    EXPECT_EQ (ratio (50 * 48 - 1), 1.0);
    // The mix rises over 240 samples (5 ms); for example, k = 119 gives 1 − 0.99·120/240 = 0.505.
    for (int k : { 0, 119, 238 })
        EXPECT_NEAR (ratio (50 * 48 + (size_t) k), 1.0 - 0.99 * (k + 1) / 240.0, 1e-9) << k;
    EXPECT_NEAR (ratio (50 * 48 + 260), 0.01, 1e-12);
    // 119 samples into the fade-out the mix has fallen back to 0.5, so the ratio is again 0.505.
    EXPECT_NEAR (ratio (100 * 48 + 119), 1.0 - 0.99 * (1.0 - 120.0 / 240.0), 1e-9);
    // Fully out again: the gate is skipped and the input passes bit for bit.
    for (size_t i = 100 * 48 + 260; i < (size_t) n - lat; ++i)
        ASSERT_EQ (ratio (i), 1.0) << i;
}

TEST (GateInEngine, SwitchInStartsClosedButATurnaroundKeepsItOpen)
{
    EngineRig rig (fs, 48);
    auto l = sine (1000.0, 0.5, fs, 48000), r = l;
    const auto in = l;
    const auto published = runBlocks (rig, l, r, [] (int block, ChannelStripParams& p) {
        // on at 100, off for 2 ms at 200 (turned around), off for 20 ms at 300 (fully out), on at 320.
        p.gate.on = block >= 100 && ! (block >= 200 && block < 202) && ! (block >= 300 && block < 320);
    });

    EXPECT_EQ (published[99], 0.0f);  // not running
    // Switched in from fully off: reset closed, then opening with 0.75 ms.
    EXPECT_LT (published[100], -35.0f);
    // Twenty blocks, or 20 ms, after switch-in the gate has opened.
    EXPECT_EQ (published[120], 0.0f);
    // The 2 ms off period does not reset the gate, so it keeps reporting open.
    for (int block = 200; block < 210; ++block)
        EXPECT_EQ (published[(size_t) block], 0.0f) << block;
    // After 20 ms off, the gate starts over and is closed again.
    EXPECT_LT (published[320], -35.0f);

    // The first samples after the switch-in are attenuated, the later ones pass.
    const size_t lat = (size_t) rig.latency();
    const size_t s0 = 100 * 48 + lat;
    double lowestRatio = 1.0;
    // Only samples above 0.1 in magnitude are compared, so the ratio is never taken on values near
    // a zero crossing.
    for (size_t i = s0; i < s0 + 48; ++i)
        if (std::abs (in[i - lat]) > 0.1)
            lowestRatio = std::min (lowestRatio, l[i] / in[i - lat]);
    // Softened, not cut: the mix is still small while the gate is closed hardest.
    EXPECT_LT (lowestRatio, 0.95);
    EXPECT_GT (lowestRatio, 0.5);
    // From 20 ms after switch-in onwards, the output equals the delayed input exactly.
    for (size_t i = s0 + 960; i < s0 + 4800; ++i)
        ASSERT_EQ (l[i], in[i - lat]) << i;
}

TEST (GateInEngine, PublishesTheStagesLowestGainPerBlock)
{
    EngineRig rig (fs, 64);
    const int n = 48000;
    // Left alternates every 6000 samples (125 ms) between a 0.3 sine and the same sine scaled by
    // 0.001, while right stays a steady 0.05 sine.
    auto l = sine (500.0, 0.3, fs, n), r = sine (700.0, 0.05, fs, n);
    for (size_t i = 0; i < l.size(); ++i)
        if ((i / 6000) % 2 == 1)
            l[i] *= 0.001;
    const auto inL = l, inR = r;
    auto setup = [] (int, ChannelStripParams& p) {
        p.gate.on = true;
        p.gate.rangeDb = 25.0;
        p.gate.releaseMs = 100.0;
        p.gate.thresholdDb = -30.0;
    };
    const auto published = runBlocks (rig, l, r, setup);

    // A standalone gate with the same settings, fed the unprocessed copies, gives the expected
    // lowest per-sample gain of each 64-sample block. The engine's meter must equal that value
    // after conversion to float.
    auto reference = preparedGate (rig.params.gate);
    bool sawClosing = false;
    for (size_t block = 0; block < published.size(); ++block)
    {
        double lowest = 0.0;
        for (size_t i = block * 64; i < (block + 1) * 64; ++i)
        {
            double a = inL[i], b = inR[i];
            lowest = std::min (lowest, reference.processSample (a, b));
        }
        ASSERT_EQ (published[block], (float) lowest) << block;
        // Requires at least one block that attenuates by more than 20 dB, so the comparison is not
        // only between zeros.
        sawClosing = sawClosing || lowest < -20.0;
    }
    EXPECT_TRUE (sawClosing);
}

// One instance per path, so a path this CPU cannot run shows as skipped, not as passed.
class GateOnPath : public ::testing::TestWithParam<ProcessingPath>
{
protected:
    // Skips the test, naming the path, when this CPU cannot run it.
    void SetUp() override
    {
        if (! cpuRuns (GetParam()))
            GTEST_SKIP() << "this CPU does not run the " << processingPathName (GetParam()) << " path";
    }
};

TEST_P (GateOnPath, BlockGainsAreThePerSampleGains)
{
    // Bursts that open, hold and close the gate across chunk boundaries, in blocks of odd sizes.
    const auto x = noise (20000, 1.0, 21);
    std::vector<double> left (x), right (x);
    for (size_t i = 0; i < x.size(); ++i)
    {
        // Every 1500 samples the level switches between 0.5 and 0.002. Right is 0.7 times left, so
        // left is always the louder channel.
        const double level = (i / 1500) % 2 == 0 ? 0.5 : 0.002;
        left[i] *= level;
        right[i] *= 0.7 * level;
    }
    const auto path = GetParam();
    {
        // Both gates share the path and the settings, including 3 dB of hysteresis; perSample is
        // run sample by sample and block chunk by chunk.
        Gate perSample, block;
        for (auto* g : { &perSample, &block })
        {
            g->prepare ({ fs, 512, path });
            g->configure (gateSettings (-30.0, 40.0, 3.0));
            g->reset();
        }
        std::vector<double> gains (512);
        // Chunk sizes follow count = (count·7 + 3) % 500 + 1, cycling through 1, 11, 81 and 71,
        // all within the 512-sample gains buffer.
        for (int start = 0, count = 1; start < 20000; start += count, count = (count * 7 + 3) % 500 + 1)
        {
            const int n = std::min (count, 20000 - start);
            double lowest = 0.0;
            std::vector<double> expected;
            for (int i = start; i < start + n; ++i)
            {
                double l = left[(size_t) i], r = right[(size_t) i];
                const double db = perSample.processSample (l, r);
                lowest = i == start ? db : std::min (lowest, db);
                expected.push_back (l);
            }
            // computeGains must return the chunk's lowest dB gain exactly. It must also fill gains
            // with linear factors that, multiplied by the input, reproduce processSample's left
            // output bit for bit.
            ASSERT_EQ (block.computeGains (left.data() + start, right.data() + start, n, gains.data()), lowest)
                << processingPathName (path) << " at " << start;
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (left[(size_t) (start + i)] * gains[(size_t) i], expected[(size_t) i])
                    << processingPathName (path) << " at " << start + i;
        }
    }
}

// Each instance is named after its path through processingPathName.
INSTANTIATE_TEST_SUITE_P (Paths, GateOnPath,
                          ::testing::Values (ProcessingPath::scalar, ProcessingPath::sse2, ProcessingPath::avx2),
                          [] (const ::testing::TestParamInfo<ProcessingPath>& info) {
                              return std::string (processingPathName (info.param));
                          });
