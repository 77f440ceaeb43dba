#include "DspTestUtils.h"
#include "stages/SafetyLimiter.h"
#include "stages/TruePeakDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

using namespace velmor;
using namespace velmor::test;

namespace
{
struct LimiterRun
{
    std::vector<double> left, right, gainDb;
    std::vector<bool> idle;
};

// One sample per block, so that each returned gain is the sample's own.
LimiterRun runOneSampleBlocks (SafetyLimiter& lim, const std::vector<double>& inL, const std::vector<double>& inR,
                               bool bypass)
{
    LimiterRun run;
    run.left = inL;
    run.right = inR;
    run.gainDb.resize (inL.size());
    run.idle.resize (inL.size());
    for (size_t i = 0; i < inL.size(); ++i)
    {
        run.gainDb[i] = SafetyLimiter::gainToDb (lim.processBlock (&run.left[i], &run.right[i], 1, bypass));
        run.idle[i] = lim.wasIdle();
    }
    return run;
}

// The engine's block sizes, an odd one among them so that chunks end mid-way through a detector chunk.
constexpr int engineBlockSizes[] = { 64, 97, 512 };

// Runs a copy of the limiter as it stands one sample per block, and further copies at the engine's
// block sizes, which must give the same audio bit for bit and return each block's smallest gain; the
// worked values checked on the first run hold for all. Leaves lim as after the run.
LimiterRun runLimiter (SafetyLimiter& lim, const std::vector<double>& inL, const std::vector<double>& inR,
                       bool bypass = false)
{
    const SafetyLimiter before = lim;
    auto run = runOneSampleBlocks (lim, inL, inR, bypass);
    for (int block : engineBlockSizes)
    {
        SCOPED_TRACE (testing::Message() << block << " samples per block");
        SafetyLimiter chunked = before;
        auto l = inL, r = inR;
        for (size_t start = 0; start < l.size(); start += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, l.size() - start);
            const double lowest = SafetyLimiter::gainToDb (chunked.processBlock (&l[start], &r[start], n, bypass));
            const auto from = run.gainDb.begin() + (long) start;
            EXPECT_EQ (lowest, *std::min_element (from, from + n)) << "block at " << start;
        }
        size_t i = 0;
        while (i < l.size() && l[i] == run.left[i] && r[i] == run.right[i])
            ++i;
        EXPECT_EQ (i, l.size()) << "the audio differs from one sample per block's first at " << i;
    }
    return run;
}

LimiterRun runLimiter (double fs, const std::vector<double>& in, bool bypass = false)
{
    SafetyLimiter lim;
    prepareAndReset (lim, fs);
    return runLimiter (lim, in, in, bypass);
}

// Independent true-peak meter: 16× oversampling with a 256-tap Blackman-Harris windowed sinc
// per phase, far longer than the limiter's own kernels.
double truePeak (const std::vector<double>& x, size_t start = 0)
{
    constexpr int factor = 16, half = 128;
    std::vector<std::vector<double>> phases (factor, std::vector<double> (2 * half));
    for (int p = 1; p < factor; ++p)
    {
        double sum = 0.0;
        for (int k = -half + 1; k <= half; ++k)
        {
            const double t = double (p) / factor - k; // distance from tap k to the interpolated point
            const double u = (t + half) / (2.0 * half);
            const double w = 0.35875 - 0.48829 * std::cos (2 * pi * u) + 0.14128 * std::cos (4 * pi * u)
                             - 0.01168 * std::cos (6 * pi * u);
            const double h = std::sin (pi * t) / (pi * t) * w;
            phases[(size_t) p][(size_t) (k + half - 1)] = h;
            sum += h;
        }
        for (auto& h : phases[(size_t) p])
            h /= sum;
    }

    double peak = 0.0;
    for (size_t n = start; n < x.size(); ++n)
    {
        peak = std::max (peak, std::abs (x[n]));
        if (n + half >= x.size() || n < (size_t) half)
            continue;
        for (int p = 1; p < factor; ++p)
        {
            double y = 0.0;
            const auto& h = phases[(size_t) p];
            for (int k = -half + 1; k <= half; ++k)
                y += h[(size_t) (k + half - 1)] * x[(size_t) ((long) n + k)];
            peak = std::max (peak, std::abs (y));
        }
    }
    return peak;
}

std::vector<double> square (double freq, double amplitude, double fs, int n)
{
    std::vector<double> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = std::fmod (freq * i / fs, 1.0) < 0.5 ? amplitude : -amplitude;
    return x;
}

// Unit-variance Gaussian noise hard-clipped at full scale.
std::vector<double> clippedNoise (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<double> dist (0.0, 1.0);
    std::vector<double> x ((size_t) n);
    for (auto& v : x)
        v = std::clamp (dist (rng), -1.0, 1.0);
    return x;
}

// Odd harmonics up to 0.45·fs, the Fourier series of a square of the given amplitude.
std::vector<double> bandLimitedSquare (double freq, double amplitude, double fs, int n)
{
    std::vector<double> x ((size_t) n, 0.0);
    for (int h = 1; h * freq < 0.45 * fs; h += 2)
        for (int i = 0; i < n; ++i)
            x[(size_t) i] += 4.0 / pi * amplitude / h * std::sin (2 * pi * h * freq * i / fs);
    return x;
}

// Windowed-sinc low-pass at cutoff·fs, then scaled to the given sample peak.
std::vector<double> lowPassed (const std::vector<double>& x, double cutoff, double peak)
{
    constexpr int half = 64;
    std::vector<double> y (x.size(), 0.0);
    for (size_t n = half; n + half < x.size(); ++n)
        for (int k = -half; k <= half; ++k)
        {
            const double t = 2.0 * cutoff * k;
            const double w = 0.42 + 0.5 * std::cos (pi * k / half) + 0.08 * std::cos (2 * pi * k / half);
            y[n] += x[n - (size_t) k] * 2.0 * cutoff * (k == 0 ? 1.0 : std::sin (pi * t) / (pi * t)) * w;
        }
    const double scale = peak / peakAbs (y);
    for (auto& v : y)
        v *= scale;
    return y;
}

std::vector<double> logSweep (double f0, double f1, double amplitude, double fs, int n)
{
    std::vector<double> x ((size_t) n);
    const double duration = n / fs, rate = std::log (f1 / f0);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / fs;
        x[(size_t) i] = amplitude * std::sin (2 * pi * f0 * duration / rate * (std::exp (t / duration * rate) - 1.0));
    }
    return x;
}
} // namespace

namespace
{
// A unit sine's reading by the detector, in dB over its amplitude, once the windows are full.
double detectorReadingDb (double f, double fs)
{
    TruePeakDetector d;
    d.prepare();
    const auto x = sine (f, 1.0, fs, 8192, 0.3);
    std::vector<float> in (x.begin(), x.end()), peaks (x.size());
    for (size_t start = 0; start < in.size(); start += TruePeakDetector::blockChunk)
        d.processBlock (in.data() + start, TruePeakDetector::blockChunk, peaks.data() + start, specAt (fs).kernels->truePeak);
    return toDb (*std::max_element (peaks.begin() + 256, peaks.end()));
}

// Frequencies from 20 Hz to 0.45·fs, a 1/perOctave of an octave apart, with 0.45·fs itself.
std::vector<double> sweepFrequencies (double fs, int perOctave)
{
    std::vector<double> f;
    for (double v = 20.0; v < 0.45 * fs; v *= std::pow (2.0, 1.0 / perOctave))
        f.push_back (v);
    f.push_back (0.45 * fs);
    return f;
}
} // namespace

TEST (TruePeakDetector, ReadsSteadySinesWithinItsRippleUpTo045Fs)
{
    // Never under-reads a sine up to 0.45·fs, and over-reads by less than 0.03 dB (the kernels'
    // ripple, up to 0.017 dB, plus the little of the high-band estimate left there).
    for (double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (double f : sweepFrequencies (fs, 12))
        {
            if (f < 200.0)
                continue; // slower than the 8000-sample run shows whole
            const double reading = detectorReadingDb (f, fs);
            EXPECT_GE (reading, -0.002) << fs << " " << f;
            EXPECT_LE (reading, 0.03) << fs << " " << f;
        }
}

TEST (TruePeakDetector, OverReadsSteadyTonesAboveTheBandItFollows)
{
    // Above 0.45·fs the high-band estimate takes over where the interpolators fail: a steady tone
    // there is read high, never low, so it is reduced slightly before it reaches the ceiling. How
    // high is pinned (dB over the amplitude), so that an estimate grown heavier shows.
    struct Case
    {
        double share, readingDb;
    };
    for (const Case& c : { Case { 0.46, 0.3211 }, Case { 0.47, 1.8348 }, Case { 0.48, 3.7866 }, Case { 0.49, 5.0864 },
                           Case { 0.495, 5.3877 } })
        EXPECT_NEAR (detectorReadingDb (c.share * 48000.0, 48000.0), c.readingDb, 0.01) << c.share;
}

TEST (SafetyLimiter, QuarterRateSineAt45DegreesIsReducedByItsInterSamplePeak)
{
    // Every sample is ±0.849, under the ceiling; the waveform between them reaches 1.2.
    const auto x = sine (12000.0, 1.2, 48000.0, 96000, pi / 4.0);
    ASSERT_LT (peakAbs (x), 0.85);
    const auto run = runLimiter (48000.0, x);

    // The onset's ringing asks for a little more at first; that releases within a second.
    for (size_t i = 48000; i < x.size(); ++i)
        ASSERT_NEAR (run.gainDb[i], -1.584, 0.001) << i;
    EXPECT_NEAR (truePeak (run.left, 48000), 1.0, 0.001);
}

TEST (SafetyLimiter, SingleOverLeavesAtTheCeilingOneLatencyLater)
{
    for (double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (fs);
        const int L = SafetyLimiter::lookaheadSamples (fs), lat = SafetyLimiter::latencySamples (fs);
        const int D = lat - L, t0 = 2000, n = (int) (4.0 * fs);
        std::vector<double> x ((size_t) n, 0.0);
        x[(size_t) t0] = 2.0;

        SafetyLimiter lim;
        prepareAndReset (lim, fs);
        const auto run = runLimiter (lim, x, x);

        ASSERT_TRUE (run.idle[(size_t) t0 - 1]); // silence had put it on the idle path
        for (int i = 0; i < n; ++i)
            if (i != t0 + lat)
                ASSERT_EQ (run.left[(size_t) i], 0.0) << i;
        // One ulp of slack: the moving-average sums round.
        EXPECT_NEAR (run.left[(size_t) (t0 + lat)], 1.0, 2.5e-16);
        EXPECT_LE (run.left[(size_t) (t0 + lat)], 1.0 + 2.5e-16);
        EXPECT_NEAR (run.gainDb[(size_t) (t0 + lat)], toDb (0.5), 1.0e-12);

        // The reduction ramps down over the look-ahead, ahead of the peak, and never overshoots.
        // The detector first sees the over D samples after it arrived.
        EXPECT_EQ (run.gainDb[(size_t) (t0 + D - 1)], 0.0);
        EXPECT_LT (run.gainDb[(size_t) (t0 + D)], 0.0);
        EXPECT_LT (run.gainDb[(size_t) (t0 + D + L / 2)], -1.0);
        EXPECT_GT (run.gainDb[(size_t) (t0 + D + L / 2)], -5.0);
        for (int i = t0 + D; i < t0 + lat; ++i)
            ASSERT_LE (run.gainDb[(size_t) i + 1], run.gainDb[(size_t) i]) << i;

        // 100 ms release once the peak has left the window (plus the averages' half-window delay).
        const auto oneTau = (size_t) (t0 + D + 1 + L + L / 2 + (int) std::lround (0.1 * fs));
        EXPECT_NEAR (fromDb (run.gainDb[oneTau]), 1.0 - 0.5 * std::exp (-1.0), 0.01);

        // Back to exactly unity, and idle again, within the rest of the four seconds.
        EXPECT_EQ (run.gainDb.back(), 0.0);
        EXPECT_TRUE (run.idle.back());
    }
}

TEST (SafetyLimiter, GuardOffPassesOversUnchangedAndIdles)
{
    const double fs = 48000.0;
    const auto x = sine (1000.0, 2.0, fs, 12000);
    const auto run = runLimiter (fs, x, true);
    const int lat = SafetyLimiter::latencySamples (fs);
    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_EQ (run.left[i], i < (size_t) lat ? 0.0 : x[i - (size_t) lat]) << i;
        ASSERT_EQ (run.gainDb[i], 0.0);
    }
    EXPECT_TRUE (run.idle.back());
}

TEST (SafetyLimiter, SignalsUnderTheCeilingPassBitIdentical)
{
    for (double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (fs);
        const int n = 12000, lat = SafetyLimiter::latencySamples (fs);
        // True peak at most −0.087 dB: clear of the kernels' ripple above unity. The 10 ms
        // fade-in matters: an abrupt start rings above the sine's own amplitude.
        auto l = sine (997.0, 0.6, fs, n), r = sine (16000.0, 0.985, fs, n);
        const auto a = sine (10000.0, 0.2, fs, n), b = sine (50.0, 0.19, fs, n, 1.0);
        for (int i = 0; i < n; ++i)
        {
            const double fade = std::min (1.0, i / (0.01 * fs));
            const double w = 0.5 - 0.5 * std::cos (pi * fade);
            l[(size_t) i] = w * (l[(size_t) i] + a[(size_t) i] + b[(size_t) i]);
            r[(size_t) i] *= w;
        }
        ASSERT_LE (truePeak (l), 0.99);
        ASSERT_LE (truePeak (r), 0.99);

        SafetyLimiter lim;
        prepareAndReset (lim, fs);
        const auto run = runLimiter (lim, l, r);
        for (int i = lat; i < n; ++i)
        {
            ASSERT_EQ (run.left[(size_t) i], l[(size_t) (i - lat)]) << i;
            ASSERT_EQ (run.right[(size_t) i], r[(size_t) (i - lat)]) << i;
            ASSERT_EQ (run.gainDb[(size_t) i], 0.0) << i;
            if (i > 0.01 * fs)
                ASSERT_FALSE (run.idle[(size_t) i]) << i; // the detectors really looked
        }
    }
}

TEST (SafetyLimiter, SteadySinesJustUnderTheCeilingPassBitIdentical)
{
    // Sines from 20 Hz to 0.45·fs with their true peak at −0.05 dBTP: no reduction at all. A
    // 50 ms fade-in keeps the onset's own spectrum inside the band.
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (double f : sweepFrequencies (fs, 6))
        {
            SCOPED_TRACE (testing::Message() << fs << " Hz, " << f << " Hz");
            const int n = (int) (0.12 * fs), lat = SafetyLimiter::latencySamples (fs);
            auto x = sine (f, fromDb (-0.05), fs, n);
            for (int i = 0; i < (int) (0.05 * fs); ++i)
                x[(size_t) i] *= 0.5 - 0.5 * std::cos (pi * i / (0.05 * fs));
            ASSERT_LE (truePeak (x), fromDb (-0.0499));
            const auto run = runLimiter (fs, x);
            for (int i = lat; i < n; ++i)
                ASSERT_EQ (run.left[(size_t) i], x[(size_t) (i - lat)]) << i;
            ASSERT_EQ (*std::min_element (run.gainDb.begin(), run.gainDb.end()), 0.0);
        }
}

TEST (SafetyLimiter, IdlePathGivesTheSameOutputAsFullDetection)
{
    // Quiet (idle) → loud with limiting → quiet until idle again, against a limiter that
    // never takes the idle path; the detectors' repaired history must make them agree.
    for (double fs : { 48000.0, 192000.0 })
    {
        SCOPED_TRACE (fs);
        const int n = (int) (3.5 * fs), burst = (int) (0.5 * fs), loud = (int) (3.0 * fs);
        auto l = sine (440.0, 0.1, fs, n), r = sine (300.0, 0.05, fs, n);
        for (int i = burst; i < burst + (int) (0.2 * fs); ++i)
        {
            l[(size_t) i] *= 13.0;
            r[(size_t) i] *= 9.0;
        }
        // After the release, a louder stretch that wakes the detectors but needs no limiting.
        for (int i = loud; i < loud + (int) (0.1 * fs); ++i)
            l[(size_t) i] *= 8.0;

        SafetyLimiter fast, full;
        prepareAndReset (fast, fs);
        prepareAndReset (full, fs);
        full.setIdlePathEnabled (false);
        const auto a = runLimiter (fast, l, r), b = runLimiter (full, l, r);

        EXPECT_TRUE (a.idle[(size_t) burst - 1]);
        EXPECT_TRUE (a.idle[(size_t) loud - 1]);
        EXPECT_TRUE (a.idle.back());
        EXPECT_FALSE (b.idle.back());
        EXPECT_LT (*std::min_element (a.gainDb.begin(), a.gainDb.end()), -1.0);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (a.left[(size_t) i], b.left[(size_t) i]) << i;
            ASSERT_EQ (a.right[(size_t) i], b.right[(size_t) i]) << i;
            ASSERT_EQ (a.gainDb[(size_t) i], b.gainDb[(size_t) i]) << i;
        }
    }
}

TEST (SafetyLimiter, GuardSwitchedOnDuringLoudMaterialResumesLikeFullDetection)
{
    // With the guard off the limiter idles as a pure delay; switched on mid-signal, the
    // repaired detector history must be in use at once, with no false peak at the seam.
    for (double fs : { 48000.0, 192000.0 })
    {
        SCOPED_TRACE (fs);
        const int n = (int) fs, switchOn = n / 2;
        auto l = sine (997.0, 0.8, fs, n);
        const auto hf = sine (15000.0, 0.4, fs, n);
        std::vector<double> r (l.size());
        for (size_t i = 0; i < l.size(); ++i)
        {
            l[i] += hf[i];
            r[i] = -l[i];
        }

        SafetyLimiter fast, full;
        prepareAndReset (fast, fs);
        prepareAndReset (full, fs);
        full.setIdlePathEnabled (false);
        double lowest = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const bool bypass = i < switchOn;
            double la = l[(size_t) i], ra = r[(size_t) i], lb = la, rb = ra;
            const double ga = SafetyLimiter::gainToDb (fast.processBlock (&la, &ra, 1, bypass));
            const double gb = SafetyLimiter::gainToDb (full.processBlock (&lb, &rb, 1, bypass));
            if (i == switchOn - 1)
                ASSERT_TRUE (fast.wasIdle());
            ASSERT_EQ (ga, gb) << i;
            ASSERT_EQ (la, lb) << i;
            ASSERT_EQ (ra, rb) << i;
            lowest = std::min (lowest, ga);
        }
        EXPECT_NEAR (lowest, -1.59, 0.05);
    }
}

TEST (SafetyLimiter, TruePeakStaysUnderTheCeilingOnLoudMaterial)
{
    struct Case
    {
        const char* name;
        std::vector<double> (*make) (double fs, int n);
        double floorDb, allowanceDb; // the 16× meter's reading, at least and at most
    };
    // Band-limited material must read at the ceiling within the meters' disagreement. Naive
    // squares and clipped white noise carry content right up to Nyquist, where only the detector's
    // high-band estimate sees what hides between samples: without it they would read over the
    // ceiling, with it they read under, the squares by up to a third of a dB, and no further.
    const Case cases[] = {
        { "bl square 1 kHz", [] (double fs, int n) { return bandLimitedSquare (1000.0, 1.4, fs, n); }, -0.05, 0.02 },
        { "bl square 5 kHz", [] (double fs, int n) { return bandLimitedSquare (5000.0, 1.4, fs, n); }, -0.05, 0.02 },
        { "sweep +6 dBFS", [] (double fs, int n) { return logSweep (20.0, 20000.0, 2.0, fs, n); }, -0.05, 0.02 },
        { "45° quarter rate", [] (double fs, int n) { return sine (fs / 4.0, 1.2, fs, n, pi / 4.0); }, -0.05, 0.02 },
        { "clipped noise lp", [] (double fs, int n) { return lowPassed (clippedNoise (n, 7), 0.4, 2.0); }, -0.05, 0.02 },
        { "square 100 Hz", [] (double fs, int n) { return square (100.0, 1.0, fs, n); }, -0.40, 0.0 },
        { "square 1 kHz", [] (double fs, int n) { return square (1000.0, 1.0, fs, n); }, -0.40, 0.0 },
        { "square 5 kHz", [] (double fs, int n) { return square (5000.0, 1.0, fs, n); }, -0.40, 0.0 },
        { "clipped noise", [] (double, int n) { return clippedNoise (n, 7); }, -0.10, 0.0 },
    };

    for (double fs : { 44100.0, 96000.0 })
        for (const auto& c : cases)
        {
            const int n = (int) (0.5 * fs);
            const auto x = c.make (fs, n);
            const auto run = runLimiter (fs, x);
            const double tp = toDb (truePeak (run.left));
            EXPECT_LE (tp, c.allowanceDb) << c.name << " at " << fs;
            EXPECT_GE (tp, c.floorDb) << c.name << " at " << fs;
            std::printf ("  %-17s %6.0f Hz: %+.4f dBTP\n", c.name, fs, tp);
        }
}

TEST (SafetyLimiter, LatencyIsTheSameWithGuardDeltaAndBypass)
{
    struct Setting
    {
        bool guard, delta, bypass;
        double outputDb;
    };
    const Setting settings[] = { { true, false, false, 0.0 }, { false, false, false, 0.0 },
                                 { true, true, false, toDb (2.0) }, { true, false, true, 0.0 },
                                 { false, true, true, 0.0 } };
    for (const auto& s : settings)
    {
        EngineRig rig;
        rig.params.guard = s.guard;
        rig.params.delta = s.delta;
        rig.params.bypass = s.bypass;
        rig.params.output = s.outputDb;
        rig.engine.reset();
        ASSERT_EQ (rig.latency(), 107);

        std::vector<double> l (2048, 0.0), r (2048, 0.0);
        l[300] = r[300] = 0.5;
        rig.run (l, r);
        // Delta with doubled output leaves the input itself: the same impulse, just as late.
        for (size_t i = 0; i < l.size(); ++i)
            ASSERT_NEAR (l[i], i == 300 + 107 ? 0.5 : 0.0, 1.0e-12)
                << i << " guard " << s.guard << " delta " << s.delta << " bypass " << s.bypass;
    }
}
