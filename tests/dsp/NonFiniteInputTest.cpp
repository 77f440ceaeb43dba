// A non-finite input sample must not poison the strip: the output equals the output for the
// same input with those samples replaced by zero.

#include "DspTestUtils.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace velmor;
using namespace velmor::test;

namespace
{
// Turns on the input gain, console, drive, EQ filters and bands, gate, transient shaper,
// compressor with side-chain high-pass and auto release, and level match, so a non-finite value
// could reach any of them.
ChannelStripParams everyStageEngaged (bool dynBeforeEq, bool scInt)
{
    ChannelStripParams p;
    p.input = 6.0;
    p.console = true;
    p.drive = 24.0;
    p.eq.hpf = 60.0;
    p.eq.lpf = 9000.0;
    p.eq.lf_gain = 4.0;
    p.eq.lmf_gain = -3.0;
    p.eq.hmf_gain = 5.0;
    p.eq.hf_gain = 2.0;
    p.gate.on = true;
    p.gate.thresholdDb = -50.0;
    p.transient.attack = 0.5;
    p.transient.sustain = -0.3;
    p.comp.on = true;
    p.comp.thresholdDb = -25.0;
    p.comp.autoRelease = true;
    p.comp.hpscHz = 80.0;
    p.comp.scInt = scInt;
    p.dyn_before_eq = dynBeforeEq;
    p.level_match = true;
    return p;
}

std::vector<double> music (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> noise (-0.1, 0.1);
    std::vector<double> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = 0.4 * std::sin (2.0 * pi * 110.0 * i / 48000.0) * (i % 12000 < 3000 ? 1.0 : 0.2) + noise (rng);
    return x;
}
} // namespace

TEST (NonFiniteInput, IsProcessedAsSilenceInEveryRouting)
{
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity() };
    const int bursts[] = { 1, 64, 4800 };
    const std::pair<bool, bool> routings[] = { { false, false }, { true, false }, { false, true } };
    const int n = 48000;

    for (auto [dynBeforeEq, scInt] : routings)
        for (double value : bad)
            for (int length : bursts)
            {
                SCOPED_TRACE (testing::Message() << "dynBeforeEq " << dynBeforeEq << " scInt " << scInt
                                                 << " value " << value << " burst " << length);
                auto cleanL = music (n, 1), cleanR = music (n, 2);
                auto badL = cleanL, badR = cleanR;
                const int at = 10000;
                for (int i = at; i < at + length; ++i)
                {
                    badL[(size_t) i] = value;
                    cleanL[(size_t) i] = 0.0;
                    // A single-sample burst poisons only the left channel, so the right channel
                    // keeps its music.
                    if (length > 1)  // long bursts hit both channels
                    {
                        badR[(size_t) i] = value;
                        cleanR[(size_t) i] = 0.0;
                    }
                }

                EngineRig clean, dirty;
                clean.params = dirty.params = everyStageEngaged (dynBeforeEq, scInt);
                clean.engine.reset();
                dirty.engine.reset();
                clean.run (cleanL, cleanR);
                dirty.run (badL, badR);

                for (int i = 0; i < n; ++i)
                {
                    // run() processes in place, and the test asks for bit-equal output at every
                    // sample.
                    ASSERT_EQ (badL[(size_t) i], cleanL[(size_t) i]) << i;
                    ASSERT_EQ (badR[(size_t) i], cleanR[(size_t) i]) << i;
                }
                // 2000 samples after the burst the left output still exceeds 0.01, so the strip
                // has not gone silent.
                EXPECT_GT (peakAbs (badL, (size_t) (at + length + 2000)), 0.01);  // still sounding afterwards
            }
}

TEST (NonFiniteInput, StillCountsAsSoundForTheSleepLogic)
{
    EngineRig rig (48000.0, 480);
    std::vector<double> l (96000, 0.0), r (96000, 0.0);
    for (size_t i = 0; i < l.size(); i += 480)
        r[i] = std::numeric_limits<double>::infinity();
    rig.run (l, r);
    // The infinities count as activity, so the engine stays awake, while the output below is
    // silence everywhere.
    EXPECT_FALSE (rig.engine.isAsleep());
    EXPECT_EQ (peakAbs (r), 0.0);
}
