// The vector paths (SSE2, AVX2/FMA) against the portable scalar path, which is the reference:
// on the same input and settings their difference peaks at or below 1e-6 (−120 dBFS) with an RMS
// at or below 1e-7 (−140 dBFS); where the scalar path is exact (transparent defaults, bypass,
// delta at neutral) every path is exact. Paths the CPU cannot run are skipped, not passed.

#include "ChannelStripEngine.h"
#include "stages/SafetyLimiter.h"
#include "stages/TruePeakDetector.h"

#include "BenchScenarios.h"
#include "BenchSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

using namespace velmor;

namespace velmor
{
// Test names and messages show the path by name.
void PrintTo (ProcessingPath path, std::ostream* os) { *os << processingPathName (path); }
} // namespace velmor

namespace
{
constexpr double fs = 48000.0;
// Both bounds apply to the difference taken over left and right interleaved block by block, so
// either channel's error counts toward the same peak and RMS.
constexpr double peakBound = 1.0e-6;
constexpr double rmsBound = 1.0e-7;

using Automation = std::function<void (int block, ChannelStripParams&)>;

// One rendering scenario: the name labels failures, and automate, when set, edits the running copy
// of params before each block; an empty function leaves the settings fixed.
struct Case
{
    std::string name;
    ChannelStripParams params;
    int blockSize;
    Automation automate;
};

// This suite forces every path itself; the test runs pinned to one path skip it. The marker is
// the test's own, so a user's VELMOR_PROCESSING_PATH does not empty the suite.
bool pinnedToOnePath() { return std::getenv ("VELMOR_TEST_PINNED_PATH") != nullptr; }

// Fixture for tests that loop over every path themselves, so only the pinned-run skip applies
// here, not the per-CPU one.
class ProcessingPaths : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (pinnedToOnePath())
            GTEST_SKIP() << "pinned to one path";
    }
};

// One test instance per path, so a path this CPU cannot run shows as skipped, not as passed.
class OnePath : public ::testing::TestWithParam<ProcessingPath>
{
protected:
    // The pinned check comes first, so a pinned run reports that reason even for a path this CPU
    // cannot run.
    void SetUp() override
    {
        if (pinnedToOnePath())
            GTEST_SKIP() << "pinned to one path";
        if (! cpuRuns (GetParam()))
            GTEST_SKIP() << "this CPU does not run the " << processingPathName (GetParam()) << " path";
    }
    ProcessingPath path() const { return GetParam(); }
};

// Two empty subclasses of the same fixture let the vector-only and every-path suites be
// instantiated with different path lists at the end.
class VectorPath : public OnePath
{
};
class EveryPath : public OnePath
{
};

// Suffixes each instance's name with processingPathName rather than gtest's numeric index.
std::string pathName (const ::testing::TestParamInfo<ProcessingPath>& info) { return processingPathName (info.param); }

// Left then right, block after block.
std::vector<double> render (ProcessingPath path, const Case& c, const bench::StereoSignal& signal)
{
    ChannelStripEngine engine;
    // The path is forced before prepare, and the check after reset confirms it held; for the path
    // under test, SetUp has already skipped paths this CPU cannot run.
    engine.setProcessingPath (path);
    auto p = c.params;
    engine.prepare (fs, c.blockSize);
    engine.setParameters (p);
    engine.reset();
    EXPECT_EQ (engine.getProcessingPath(), path);

    std::vector<double> out;
    // Two values per input sample, one per channel.
    out.reserve (2 * (size_t) signal.size());
    std::vector<double> l ((size_t) c.blockSize), r ((size_t) c.blockSize);
    int block = 0;
    // Only whole blocks are rendered: 3 s at 48 kHz is 144000 samples, so with 37-sample blocks
    // 3891 blocks (143967 samples) run and the last 33 are dropped, the same on every path so
    // outputs stay aligned.
    for (int pos = 0; pos + c.blockSize <= signal.size(); pos += c.blockSize, ++block)
    {
        if (c.automate)
            c.automate (block, p);
        std::copy_n (signal.left.begin() + pos, c.blockSize, l.begin());
        std::copy_n (signal.right.begin() + pos, c.blockSize, r.begin());
        // Parameters go in before every block whether or not automation changed them, so the
        // engine sees the same call sequence on every path.
        engine.setParameters (p);
        engine.process (l.data(), r.data(), c.blockSize);
        // Layout per block: blockSize left samples, then blockSize right samples; the exactness
        // and sleep checks index into this layout.
        out.insert (out.end(), l.begin(), l.end());
        out.insert (out.end(), r.begin(), r.end());
    }
    return out;
}

// Summary of one path's output measured against the reference.
struct Null
{
    double peak = 0.0, rms = 0.0;
    bool finite = true;
};

// Compares index by index over a's length; both vectors come from render on the same case.
// std::max keeps its first argument when the comparison is false, so a NaN difference would leave
// peak untouched; finite catches a non-finite sample in a, and a NaN also turns sum and rms into
// NaN, which fails the bound checks.
Null difference (const std::vector<double>& a, const std::vector<double>& b)
{
    Null n;
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const double d = a[i] - b[i];
        n.finite = n.finite && std::isfinite (a[i]);
        n.peak = std::max (n.peak, std::abs (d));
        sum += d * d;
    }
    // The empty guard avoids 0/0 when no whole block fitted.
    n.rms = a.empty() ? 0.0 : std::sqrt (sum / double (a.size()));
    return n;
}

void expectNull (ProcessingPath path, const Case& c, const bench::StereoSignal& signal)
{
    // The scalar reference is rendered anew for every call with the identical case, so any
    // difference comes from the path alone.
    const auto reference = render (ProcessingPath::scalar, c, signal);
    const auto n = difference (render (path, c, signal), reference);
    // Three separate expectations, so a failure names which bound broke.
    EXPECT_TRUE (n.finite) << c.name << " on " << processingPathName (path);
    EXPECT_LE (n.peak, peakBound) << c.name << " on " << processingPathName (path);
    EXPECT_LE (n.rms, rmsBound) << c.name << " on " << processingPathName (path);
}

// Programme-like material: drums, bass and pad, hot noise bursts, and exact silence gaps long
// enough for the engine to fall asleep and wake again.
bench::StereoSignal material (double seconds)
{
    auto s = bench::makeProgramme (fs, seconds);
    const auto noise = bench::makePinkNoise (fs, 1.0, 1.4);
    const int n = s.size();
    // Bursts start at 2 s and every 4 s after, each the first half second of the 1 s noise, and
    // only where a full second remains: for 10 s they land at 2 s and 6 s, for 4 s only at 2 s.
    for (int start = (int) (2.0 * fs); start + (int) fs <= n; start += (int) (4.0 * fs))
        for (int i = 0; i < (int) (0.5 * fs); ++i)
        {
            s.left[(size_t) (start + i)] += noise.left[(size_t) i];
            s.right[(size_t) (start + i)] += noise.right[(size_t) i];
        }
    // Silence is written after the noise, so the gaps are exact zeros; 1.5 s gaps start at 3 s and
    // every 4 s, each only if it fits, so 10 s gets gaps at 3 s and 7 s while 4 s gets none, since
    // 3 + 1.5 exceeds 4.
    for (int start = (int) (3.0 * fs); start + (int) (1.5 * fs) <= n; start += (int) (4.0 * fs))
    {
        std::fill_n (s.left.begin() + start, (int) (1.5 * fs), 0.0);
        std::fill_n (s.right.begin() + start, (int) (1.5 * fs), 0.0);
    }
    return s;
}

ChannelStripParams randomSettings (std::mt19937& rng)
{
    // Every field draws from the same generator in a fixed order, so one seed reproduces the whole
    // sequence of settings; inserting or reordering a draw changes every later case.
    const auto uniform = [&rng] (double lo, double hi) { return std::uniform_real_distribution<double> (lo, hi) (rng); };
    const auto coin = [&rng] { return std::bernoulli_distribution (0.5) (rng); };

    // delta and bypass are never drawn, so they keep ChannelStripParams' defaults unless
    // moveThings flips them.
    ChannelStripParams p;
    p.input = uniform (-12.0, 12.0);
    p.output = uniform (-12.0, 12.0);
    p.polarity = coin();
    p.mono = std::bernoulli_distribution (0.2) (rng);
    p.console = coin();
    p.drive = uniform (0.0, 36.0);
    p.eq.eq_on = std::bernoulli_distribution (0.8) (rng);
    // Each filter gets either a random corner or 0.0, the value moveThings toggles hpf to.
    p.eq.hpf = coin() ? uniform (20.0, 400.0) : 0.0;
    p.eq.lpf = coin() ? uniform (2000.0, 20000.0) : 0.0;
    p.eq.lf_gain = uniform (-15.0, 15.0);
    p.eq.lf_freq = uniform (30.0, 400.0);
    p.eq.lf_bell = coin();
    p.eq.lmf_gain = uniform (-15.0, 15.0);
    p.eq.lmf_freq = uniform (200.0, 2500.0);
    p.eq.lmf_q = uniform (0.5, 4.0);
    p.eq.lmf_div3 = coin();
    p.eq.hmf_gain = uniform (-15.0, 15.0);
    p.eq.hmf_freq = uniform (600.0, 7000.0);
    p.eq.hmf_q = uniform (0.5, 4.0);
    p.eq.hmf_mul3 = coin();
    p.eq.hf_gain = uniform (-15.0, 15.0);
    p.eq.hf_freq = uniform (1500.0, 16000.0);
    p.eq.hf_bell = coin();
    p.gate.on = coin();
    p.gate.thresholdDb = uniform (-60.0, 0.0);
    p.gate.rangeDb = uniform (0.0, 80.0);
    p.gate.releaseMs = uniform (10.0, 1000.0);
    p.gate.hysteresisDb = uniform (0.0, 12.0);
    p.gate.fast = coin();
    p.transient.attack = uniform (-1.0, 1.0);
    p.transient.sustain = uniform (-1.0, 1.0);
    // shape is one of 0, 1 or 2.
    p.transient.shape = std::uniform_int_distribution<int> (0, 2) (rng);
    p.comp.on = coin();
    p.comp.feedForward = coin();
    p.comp.autoRelease = coin();
    p.comp.slowAttack = coin();
    p.comp.autoMakeup = coin();
    p.comp.scInt = std::bernoulli_distribution (0.25) (rng);
    p.comp.ratio = uniform (1.0, 20.0);
    p.comp.thresholdDb = uniform (-40.0, 0.0);
    p.comp.releaseMs = uniform (10.0, 2000.0);
    p.comp.mix = uniform (0.0, 1.0);
    p.comp.link = uniform (0.0, 1.0);
    p.comp.hpscHz = coin() ? uniform (20.0, 500.0) : 0.0;
    p.dyn_before_eq = coin();
    p.level_match = coin();
    p.guard = std::bernoulli_distribution (0.8) (rng);
    return p;
}

// Every few blocks something moves: EQ glides and topology crossfades, switch ramps, the
// routing fade, drive and gain glides, and the monitoring switches.
void moveThings (int block, ChannelStripParams& p)
{
    // The pattern repeats every 40 blocks, 2560 samples at 64 per block. Switches flip back on the
    // next pass, lmf_freq alternates between 700 and 2500, and thresholdDb keeps dropping 3 dB per
    // pass. From a random input such as 5.3, the first pass sets 0.0 and later passes alternate
    // −4.0 and 0.0.
    switch (block % 40)
    {
        case 3: p.eq.lmf_freq = p.eq.lmf_freq > 1000.0 ? 700.0 : 2500.0; p.eq.hf_gain = -p.eq.hf_gain; break;
        case 7: p.eq.lf_bell = ! p.eq.lf_bell; p.eq.hpf = p.eq.hpf > 0.0 ? 0.0 : 120.0; break;
        case 11: p.gate.on = ! p.gate.on; p.comp.thresholdDb -= 3.0; break;
        case 15: p.comp.on = ! p.comp.on; p.drive = p.drive > 12.0 ? 6.0 : 30.0; break;
        case 19: p.dyn_before_eq = ! p.dyn_before_eq; p.input = p.input == 0.0 ? -4.0 : 0.0; break;
        case 23: p.console = ! p.console; p.eq.lmf_gain = 0.0; break;
        case 27: p.comp.scInt = ! p.comp.scInt; p.level_match = ! p.level_match; break;
        case 31: p.delta = ! p.delta; p.eq.eq_on = ! p.eq.eq_on; p.comp.autoRelease = ! p.comp.autoRelease; break;
        case 35: p.bypass = ! p.bypass; p.transient.attack = -p.transient.attack; p.guard = ! p.guard; break;
        default: break;
    }
}
} // namespace

// Unlike OnePath, this forces all three paths, including ones the CPU cannot run, which must fall
// back to bestProcessingPath.
TEST_F (ProcessingPaths, TheForcedPathIsTheOneThatRuns)
{
    for (auto path : { ProcessingPath::scalar, ProcessingPath::sse2, ProcessingPath::avx2 })
    {
        ChannelStripEngine engine;
        engine.setProcessingPath (path);
        engine.prepare (fs, 64);
        EXPECT_EQ (engine.getProcessingPath(), cpuRuns (path) ? path : bestProcessingPath());
    }
    EXPECT_TRUE (cpuRuns (bestProcessingPath()));
}

TEST (ProcessingPathChoice, AnEngineRunsThePathItsRunIsPinnedTo)
{
    // Otherwise the pinned runs of the whole suite would quietly test the fastest path again.
    ChannelStripEngine engine;
    engine.prepare (fs, 64);
    // A pinned run compares by name, since the variable holds the path's name as a string.
    if (const char* pinned = std::getenv ("VELMOR_TEST_PINNED_PATH"))
        EXPECT_STREQ (processingPathName (engine.getProcessingPath()), pinned);
    else
        EXPECT_EQ (engine.getProcessingPath(), processingPathFromEnvironment());
}

TEST_P (VectorPath, NullsAgainstTheScalarPathOnTheBenchScenarios)
{
    const auto allOn = bench::allOnSettings();

    auto feedForwardUnlinked = allOn;
    feedForwardUnlinked.comp.feedForward = true;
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
    dynamicsFirst.gate.fast = true;
    dynamicsFirst.gate.hysteresisDb = 6.0;

    auto hotGuardOff = bench::defaultSettings();
    hotGuardOff.guard = false;

    const auto programme = bench::makeProgramme (fs, 3.0);
    const auto hot = bench::makePinkNoise (fs, 3.0, bench::hotPeak);
    const auto overs = bench::makePinkNoise (fs, 3.0, 2.0);  // about +6 dBFS: the limiter works

    // Each case holds a reference to one of the signals above, which live until the loop ends.
    const struct
    {
        Case c;
        const bench::StereoSignal& signal;
    } cases[] = {
        { { "defaults, 512", bench::defaultSettings(), 512, {} }, programme },
        { { "defaults, 32", bench::defaultSettings(), 32, {} }, programme },
        { { "all on, 512", allOn, 512, {} }, programme },
        { { "all on, 64", allOn, 64, {} }, programme },
        { { "all on, odd block", allOn, 37, {} }, programme },
        { { "feed-forward unlinked", feedForwardUnlinked, 128, {} }, programme },
        { { "side-chain EQ", sideChain, 256, {} }, programme },
        { { "dynamics before EQ", dynamicsFirst, 100, {} }, programme },
        { { "hot pink noise, defaults", bench::defaultSettings(), 512, {} }, hot },
        { { "+6 dBFS pink noise, defaults, 1000", bench::defaultSettings(), 1000, {} }, overs },
        { { "+6 dBFS pink noise, guard off", hotGuardOff, 64, {} }, overs },
        { { "all on, automated", allOn, 64, moveThings }, programme },
        { { "defaults, automated", bench::defaultSettings(), 512, moveThings }, overs },
    };

    for (const auto& c : cases)
        expectNull (path(), c.c, c.signal);
}

TEST_P (VectorPath, NullsAgainstTheScalarPathOnRandomSettings)
{
    const auto signal = material (10.0);
    // Fixed seed: the same 21 settings on every run and every path.
    std::mt19937 rng (20261213);
    // Block sizes cycle with i % 6, including the odd 441 and the large 1024.
    const int blocks[] = { 32, 64, 128, 441, 512, 1024 };
    for (int i = 0; i < 20; ++i)
    {
        const Case c { "random settings " + std::to_string (i), randomSettings (rng), blocks[i % 6], {} };
        expectNull (path(), c, signal);
    }
    // The same material with everything moving under automation.
    expectNull (path(), { "random settings, automated", randomSettings (rng), 256, moveThings }, signal);
}

TEST_P (EveryPath, IsExactWhereTheScalarPathIs)
{
    const auto signal = material (4.0);
    // Output is expected to be the input delayed by exactly this many samples.
    const int latency = SafetyLimiter::latencySamples (fs);

    auto bypass = bench::allOnSettings();
    bypass.bypass = true;
    auto neutralDelta = bench::defaultSettings();
    neutralDelta.delta = true;
    auto flatShaper = bench::defaultSettings();
    flatShaper.eq.eq_on = false;  // flat EQ, neutral shaper, limiter under the ceiling

    // Under the ceiling: the programme peaks at −3 dBFS.
    const auto quiet = bench::makeProgramme (fs, 4.0);

    const ProcessingPath path = this->path();
    const char* name = processingPathName (path);
    const struct
    {
        const char* what;
        ChannelStripParams params;
        const bench::StereoSignal& in;
        bool silent;  // delta at neutral: silence instead of the delayed input
    } cases[] = {
        { "defaults", bench::defaultSettings(), quiet, false },
        { "flat EQ off", flatShaper, quiet, false },
        { "bypass of everything", bypass, signal, false },
        { "delta at neutral", neutralDelta, quiet, true },
    };
    for (const auto& c : cases)
    {
        const int block = 256;
        const auto out = render (path, { c.what, c.params, block, {} }, c.in);
        long mismatches = 0;
        for (int pos = 0, b = 0; pos + block <= c.in.size(); pos += block, ++b)
            for (int i = 0; i < block; ++i)
            {
                // Before the latency has elapsed, t is negative and silence is expected; the
                // silent case expects zeros throughout.
                const int t = pos + i - latency;
                const double wantL = c.silent || t < 0 ? 0.0 : c.in.left[(size_t) t];
                const double wantR = c.silent || t < 0 ? 0.0 : c.in.right[(size_t) t];
                // Indexes render's layout: with block 256 and pos 512, left sample i sits at 1024
                // + i and right at 1280 + i.
                const double gotL = out[(size_t) (2 * pos + i)], gotR = out[(size_t) (2 * pos + block + i)];
                // Exact comparison, not a tolerance: any rounding difference from the input counts
                // as a mismatch.
                mismatches += gotL != wantL || gotR != wantR;
            }
        EXPECT_EQ (mismatches, 0) << c.what << " on " << name;
    }
}

TEST_P (VectorPath, SleepAndWakeAgreeWithTheScalarPath)
{
    // Settings change while asleep: the wake-up must start from the new ones on every path.
    const Automation changeWhileAsleep = [] (int block, ChannelStripParams& p) {
        // Block 200 starts at sample 12800 with 64-sample blocks and at 102400 with 512; the
        // latter falls inside the zeroed span from 48000 to 119999.
        if (block == 200)
        {
            p.eq.lf_gain = -4.0;
            p.gate.rangeDb = 20.0;
            p.comp.thresholdDb = -30.0;
            p.output = -3.0;
        }
    };
    auto signal = bench::makeProgramme (fs, 4.0);
    std::fill (signal.left.begin() + 48000, signal.left.begin() + 120000, 0.0);
    std::fill (signal.right.begin() + 48000, signal.right.begin() + 120000, 0.0);

    for (int blockSize : { 64, 512 })
    {
        const Case c { "sleep " + std::to_string (blockSize), bench::allOnSettings(), blockSize, changeWhileAsleep };
        expectNull (path(), c, signal);
        // Both the scalar reference and the vector path must show the sleep and the wake on their
        // own, not only agree with each other.
        for (auto p : { ProcessingPath::scalar, path() })
        {
            const auto out = render (p, c, signal);
            // Left channel of the block holding sample 110000 (asleep) and 170000 (awake).
            const auto at = [&] (int t) { return out[(size_t) (2 * (t / blockSize) * blockSize + t % blockSize)]; };
            EXPECT_EQ (at (110000), 0.0) << processingPathName (p);
            EXPECT_NE (at (170000), 0.0) << processingPathName (p);
        }
    }
}

TEST_P (VectorPath, TruePeakDetectorReadsThePeaksOfTheScalarPath)
{
    // The same detection with the kernels' sums in another order, across block sizes and an idle
    // stretch that both repair from; pink noise at 192 kHz holds far more near Nyquist than at 48 kHz.
    const ProcessingPath path = this->path();
    for (double rate : { 48000.0, 192000.0 })
        {
            const auto s = bench::makePinkNoise (rate, 0.5, 1.5);
            // Two detectors fed the same samples, so each keeps its own history and only the
            // kernels differ.
            TruePeakDetector scalar, vector;
            scalar.prepare();
            vector.prepare();

            std::vector<float> in ((size_t) s.size()), want ((size_t) s.size()), got ((size_t) s.size());
            for (int i = 0; i < s.size(); ++i)
                in[(size_t) i] = (float) s.left[(size_t) i];

            double worst = 0.0;
            // Uneven block sizes, cycled, including single samples, so blocks end at varied
            // points.
            const int sizes[] = { 256, 1, 77, 13, 200 };
            for (int pos = 0, k = 0; pos < s.size(); ++k)
            {
                // The last block is cut to what remains of the signal.
                const int n = std::min (sizes[k % 5], s.size() - pos);
                // The eighth block, 77 samples from 804 to 880, only feeds history, as during
                // idling; want and got stay zero there and the comparison skips them.
                if (k == 7)
                {
                    scalar.pushHistoryBlock (in.data() + pos, n);
                    vector.pushHistoryBlock (in.data() + pos, n);
                    pos += n;
                    continue;
                }
                scalar.processBlock (in.data() + pos, n, want.data() + pos, kernelsFor (ProcessingPath::scalar).truePeak);
                vector.processBlock (in.data() + pos, n, got.data() + pos, kernelsFor (path).truePeak);
                for (int i = pos; i < pos + n; ++i)
                    worst = std::max (worst, (double) std::abs (got[(size_t) i] - want[(size_t) i]) / std::max (want[(size_t) i], 1.0e-3f));
                pos += n;
            }
            // Float sums in another order, a few ulps, which the parabola's division by its small
            // curvature can enlarge tenfold near flat tops.
            EXPECT_LT (worst, 5.0e-5) << rate << " " << processingPathName (path);
        }
}

// Scalar is left out here because these suites measure a path against scalar itself; EveryPath
// includes it for the exactness test.
INSTANTIATE_TEST_SUITE_P (Paths, VectorPath, ::testing::Values (ProcessingPath::sse2, ProcessingPath::avx2), pathName);
INSTANTIATE_TEST_SUITE_P (Paths, EveryPath,
                          ::testing::Values (ProcessingPath::scalar, ProcessingPath::sse2, ProcessingPath::avx2), pathName);
