// The engine's fast paths (cached settings, skipped control steps, stereo filter sections,
// cached gains, the sleeping snapshot) against the straightforward engine it replaced: the same
// input and the same parameter changes give the same output to the bit. The true-peak
// detector's dot products, whose summation order is free, are checked on their own.

#include "ChannelStripEngine.h"
#include "TruePeakDetector.h"
#include "reference/ChannelStripEngine.h"

#include "../../bench/BenchScenarios.h"
#include "../../bench/BenchSignal.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace velmor;

namespace
{
constexpr double fs = 48000.0;

// Changes the snapshot before a block; gets the block's index.
using Automation = std::function<void (int block, ChannelStripParams&)>;

struct Case
{
    const char* name;
    ChannelStripParams params;
    int blockSize;
    Automation automate;
};

// Runs both engines over the signal and returns the index of the first differing sample, or -1.
long firstDifference (const Case& c, const bench::StereoSignal& signal, std::vector<double>* out = nullptr)
{
    ChannelStripEngine fast;
    reference::ChannelStripEngine slow;
    auto p = c.params;
    fast.prepare (fs, c.blockSize);
    fast.setParameters (p);
    fast.reset();
    slow.prepare (fs, c.blockSize);
    slow.setParameters (p);
    slow.reset();

    std::vector<double> fl ((size_t) c.blockSize), fr ((size_t) c.blockSize), sl ((size_t) c.blockSize), sr ((size_t) c.blockSize);
    int block = 0;
    for (int pos = 0; pos + c.blockSize <= signal.size(); pos += c.blockSize, ++block)
    {
        if (c.automate)
            c.automate (block, p);
        std::copy_n (signal.left.begin() + pos, c.blockSize, fl.begin());
        std::copy_n (signal.right.begin() + pos, c.blockSize, fr.begin());
        sl = fl;
        sr = fr;
        fast.setParameters (p);
        fast.process (fl.data(), fr.data(), c.blockSize);
        slow.setParameters (p);
        slow.process (sl.data(), sr.data(), c.blockSize);
        for (int i = 0; i < c.blockSize; ++i)
        {
            if (out != nullptr)
                out->push_back (fl[(size_t) i]);
            // Compared as bits: equal NaNs or signed zeros must match too.
            if (! sameBits (fl[(size_t) i], sl[(size_t) i]) || ! sameBits (fr[(size_t) i], sr[(size_t) i]))
                return pos + i;
        }
        if (fast.isAsleep() != slow.isAsleep())
            return pos;
    }
    return -1;
}

bench::StereoSignal programmeWithSilence()
{
    // Sound, 1.5 s of exact silence (the engine falls asleep), then sound again.
    auto s = bench::makeProgramme (fs, 4.0);
    std::fill (s.left.begin() + 48000, s.left.begin() + 120000, 0.0);
    std::fill (s.right.begin() + 48000, s.right.begin() + 120000, 0.0);
    return s;
}
} // namespace

TEST (OptimisedEngine, MatchesTheStraightforwardEngineBitForBit)
{
    const auto allOn = bench::allOnSettings();

    auto feedForwardUnlinked = allOn;
    feedForwardUnlinked.comp.channel = true;
    feedForwardUnlinked.comp.link = 0.4;
    feedForwardUnlinked.comp.hpscHz = 120.0;
    feedForwardUnlinked.comp.autoMakeup = true;
    feedForwardUnlinked.comp.autoRelease = false;
    feedForwardUnlinked.comp.mix = 0.6;

    auto sideChain = allOn;
    sideChain.comp.scInt = true;

    auto dynamicsFirst = allOn;
    dynamicsFirst.dyn_before_eq = true;
    dynamicsFirst.transient = { -0.7, 0.8, 0, 150.0, 3000.0 };
    dynamicsFirst.gate.gate_fast = true;
    dynamicsFirst.gate.gate_hyst = 6.0;

    // Every few blocks something moves: EQ glides and topology crossfades, switch ramps, the
    // routing fade, drive and gain glides, and the monitoring switches.
    const Automation moving = [] (int block, ChannelStripParams& p) {
        switch (block % 40)
        {
            case 3: p.eq.lmf_freq = p.eq.lmf_freq > 1000.0 ? 700.0 : 2500.0; p.eq.hf_gain = -p.eq.hf_gain; break;
            case 7: p.eq.lf_bell = ! p.eq.lf_bell; p.eq.hpf = p.eq.hpf > 0.0 ? 0.0 : 120.0; break;
            case 11: p.gate.gate_on = ! p.gate.gate_on; p.comp.thresholdDb -= 3.0; break;
            case 15: p.comp.on = ! p.comp.on; p.drive = p.drive > 12.0 ? 6.0 : 30.0; break;
            case 19: p.dyn_before_eq = ! p.dyn_before_eq; p.input = p.input == 0.0 ? -4.0 : 0.0; break;
            case 23: p.console = ! p.console; p.eq.lmf_gain = 0.0; break;
            case 27: p.comp.scInt = ! p.comp.scInt; p.level_match = ! p.level_match; break;
            case 31: p.delta = ! p.delta; p.eq.eq_on = ! p.eq.eq_on; p.comp.autoRelease = ! p.comp.autoRelease; break;
            case 35: p.bypass = ! p.bypass; p.transient.attack = -p.transient.attack; p.eq.lmf_gain = -5.0; break;
            default: break;
        }
    };

    const Case cases[] = {
        { "defaults, 512", bench::defaultSettings(), 512, {} },
        { "defaults, 64", bench::defaultSettings(), 64, {} },
        { "all on, 512", allOn, 512, {} },
        { "all on, 64", allOn, 64, {} },
        { "all on, odd block", allOn, 37, {} },
        { "feed-forward unlinked", feedForwardUnlinked, 128, {} },
        { "side-chain EQ", sideChain, 256, {} },
        { "dynamics before EQ", dynamicsFirst, 100, {} },
        { "all on, automated", allOn, 64, moving },
        { "defaults, automated", bench::defaultSettings(), 512, moving },
    };

    const auto signal = bench::makeProgramme (fs, 3.0);
    for (const auto& c : cases)
        EXPECT_EQ (firstDifference (c, signal), -1) << c.name;
}

TEST (OptimisedEngine, SleepAndWakeMatchTheStraightforwardEngine)
{
    // Settings change while asleep: the wake-up must start from the new ones, as before.
    const Automation changeWhileAsleep = [] (int block, ChannelStripParams& p) {
        if (block == 200)
        {
            p.eq.lf_gain = -4.0;
            p.gate.gate_range = 20.0;
            p.comp.thresholdDb = -30.0;
            p.output = -3.0;
        }
    };
    const auto signal = programmeWithSilence();

    for (int blockSize : { 64, 512 })
    {
        std::vector<double> out;
        const Case c { "sleep", bench::allOnSettings(), blockSize, changeWhileAsleep };
        EXPECT_EQ (firstDifference (c, signal, &out), -1) << blockSize;
        // The run did sleep and wake: zeros in the silence, sound after it.
        ASSERT_GT (out.size(), 180000u);
        EXPECT_EQ (out[110000], 0.0);
        EXPECT_NE (out[170000], 0.0);
    }
}

TEST (TruePeakDetector, DotProductsAddInTheirFixedOrderAndStayAccurate)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    for (int n : { 16, 64 })
    {
        for (int trial = 0; trial < 200; ++trial)
        {
            std::vector<float> a ((size_t) n + 1), b ((size_t) n + 1);
            for (auto& v : a)
                v = dist (rng);
            for (auto& v : b)
                v = dist (rng);
            // Unaligned on purpose: the windows start anywhere in the rings.
            const float* pa = a.data() + 1;
            const float* pb = b.data() + 1;

            // The documented order: sixteen running sums, then pairs of pairs.
            float acc[16] {};
            for (int i = 0; i < n; i += 16)
                for (int k = 0; k < 16; ++k)
                    acc[k] += pa[i + k] * pb[i + k];
            float lane[4];
            for (int l = 0; l < 4; ++l)
                lane[l] = (acc[l] + acc[4 + l]) + (acc[8 + l] + acc[12 + l]);
            const float expected = (lane[0] + lane[2]) + (lane[1] + lane[3]);

            const float got = TruePeakDetector::dot (pa, pb, n);
            ASSERT_EQ (got, expected) << n << " " << trial;

            long double exact = 0.0L, magnitude = 0.0L;
            for (int i = 0; i < n; ++i)
            {
                exact += (long double) pa[i] * pb[i];
                magnitude += std::abs ((long double) pa[i] * pb[i]);
            }
            // Float accumulation over at most n/16 + 4 adds per path.
            EXPECT_LE (std::abs ((long double) got - exact), magnitude * 12.0L * 6.0e-8L) << n << " " << trial;
        }
    }
}
