#include "DspTestUtils.h"
#include "stages/EnvelopeFollowers.h"
#include "filters/SvfSection.h"
#include "stages/TransientShaper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace velmor;
using namespace velmor::test;

namespace
{
constexpr double fs = 48000.0;

TransientShaper shaper (double attack, double sustain, int shape = 1, double hp = 20.0, double lp = 20000.0)
{
    TransientSettings s;
    s.attack = attack;
    s.sustain = sustain;
    s.shape = shape;
    s.detectHpHz = hp;
    s.detectLpHz = lp;
    TransientShaper t;
    t.prepare ({ fs });
    t.configure (s);
    t.reset();
    return t;
}

// Silence, then a tone burst, then silence. Returns the shaper's gain per sample, having
// checked that the audio of both channels (unequal, so a swap or a one-sided gain shows) was
// multiplied by exactly that gain, in dB.
std::vector<double> burstGains (TransientShaper& t, double freq, double peak, int onset, int length, int total)
{
    std::vector<double> gains ((size_t) total);
    const auto tone = sine (freq, peak, fs, length);
    double largestChange = 0.0, largestGain = 0.0;
    int wrong = 0, firstWrong = -1;
    for (int i = 0; i < total; ++i)
    {
        const double x = i >= onset && i < onset + length ? tone[(size_t) (i - onset)] : 0.0;
        double l = x, r = -0.6 * x;
        t.processSample (l, r);
        const double g = std::pow (10.0, t.getGainDb() / 20.0);
        const double tolerance = 1e-12 * std::abs (x * g);
        if (std::abs (l - x * g) > tolerance || std::abs (r + 0.6 * x * g) > tolerance)
        {
            firstWrong = wrong++ == 0 ? i : firstWrong;
        }
        if (x != 0.0)
        {
            largestChange = std::max (largestChange, std::abs (toDb (std::abs (l / x))));
            largestGain = std::max (largestGain, std::abs (t.getGainDb()));
        }
        gains[(size_t) i] = t.getGainDb();
    }
    EXPECT_EQ (wrong, 0) << "samples whose left or right output is not the input times the reported gain, first at "
                         << firstWrong;
    // The gain moved the audio itself, not only its own report.
    EXPECT_NEAR (largestChange, largestGain, 1e-9);
    return gains;
}

std::vector<double> drumLike (int n, unsigned seed)
{
    // Decaying noise hits over a low tone: plenty of transients and tails.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    std::vector<double> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double sinceHit = (double) (i % 9000) / fs;
        x[(size_t) i] = 0.7 * std::exp (-sinceHit / 0.05) * dist (rng) + 0.05 * std::sin (2.0 * pi * 80.0 * i / fs);
    }
    return x;
}
} // namespace

TEST (SvfSection, ButterworthSectionIsThreeDbDownAtTheCutoff)
{
    for (bool highPass : { false, true })
    {
        for (double cutoff : { 200.0, 1000.0, 10000.0 })
        {
            SvfSection section;
            section.setCutoff (cutoff, fs);
            auto x = sine (cutoff, 1.0, fs, 48000);
            for (auto& v : x)
                v = highPass ? section.processHighPass (v) : section.processLowPass (v);
            const size_t count = 4800;  // whole periods of every frequency here
            EXPECT_NEAR (toDb (amplitudeAt (x, cutoff, fs, x.size() - count, count)), -3.0103, 0.02)
                << highPass << " " << cutoff;

            // An octave past the cutoff a second-order section is about 12 dB down.
            const double far = highPass ? cutoff / 2.0 : cutoff * 2.0;
            section.reset();
            x = sine (far, 1.0, fs, 48000);
            for (auto& v : x)
                v = highPass ? section.processHighPass (v) : section.processLowPass (v);
            EXPECT_LT (toDb (amplitudeAt (x, far, fs, x.size() - count, count)), -11.0) << highPass << " " << far;
        }
    }
}

TEST (EnvelopeFollower, AttacksHoldsThenReleases)
{
    EnvelopeFollowers followers;
    followers.configure (0, 1.0, 10.0, 2.0, fs);  // hold 96 samples
    struct
    {
        EnvelopeFollowers& all;
        double process (double x) { specAt (fs).kernels->fourFollowers (all, &x, 1, nullptr); return getValue(); }
        double getValue() const { return all.getValue (0); }
    } f { followers };
    const double a = std::exp (-1.0 / 48.0), r = std::exp (-1.0 / 480.0);
    EXPECT_DOUBLE_EQ (f.process (1.0), 1.0 - a);
    for (int i = 0; i < 999; ++i)
        f.process (1.0);
    const double top = f.getValue();
    for (int i = 0; i < 96; ++i)
        ASSERT_EQ (f.process (0.0), top) << i;
    EXPECT_DOUBLE_EQ (f.process (0.0), top * r);
    EXPECT_DOUBLE_EQ (f.process (0.0), top * r * r);
}

TEST (TransientShaper, NeutralPassesBitIdentical)
{
    auto t = shaper (0.0, 0.0);
    const auto x = drumLike (48000, 7);
    for (size_t i = 0; i < x.size(); ++i)
    {
        double l = x[i], r = -0.5 * x[i];
        t.processSample (l, r);
        ASSERT_EQ (l, x[i]);
        ASSERT_EQ (r, -0.5 * x[i]);
    }
}

TEST (TransientShaper, ReturnsToBitIdenticalPassOnceTheGainHasSettled)
{
    auto t = shaper (1.0, -1.0);
    auto x = drumLike (48000, 8);
    for (auto v : x)
    {
        double l = v, r = v;
        t.processSample (l, r);
    }
    ASSERT_NE (t.getGainDb(), 0.0);

    TransientSettings neutral;
    t.configure (neutral);
    int settledAt = -1;
    for (size_t i = 0; i < x.size(); ++i)
    {
        double l = x[i], r = x[i];
        t.processSample (l, r);
        if (t.getGainDb() == 0.0 && settledAt < 0)
            settledAt = (int) i;
        if (settledAt >= 0)
            ASSERT_EQ (l, x[i]) << i;
    }
    EXPECT_GE (settledAt, 0);
    EXPECT_LT (settledAt, 480);  // 0.3 ms smoothing: well within 10 ms
}

TEST (TransientShaper, AttackOnA200HzBurstPeaksWithinOneMillisecond)
{
    const int onset = 480, length = 4800;
    double peaks[2] = {};
    for (int sign : { 1, -1 })
    {
        auto t = shaper (sign, 0.0);
        const auto gains = burstGains (t, 200.0, 0.5, onset, length, 2 * length);
        const auto extreme = sign > 0 ? std::max_element (gains.begin(), gains.end())
                                      : std::min_element (gains.begin(), gains.end());
        const double msAfterOnset = 1000.0 * (double) (extreme - gains.begin() - onset) / fs;
        peaks[sign > 0 ? 0 : 1] = *extreme;
        EXPECT_NEAR (*extreme, sign * 21.2, 0.1) << sign;
        EXPECT_GE (msAfterOnset, 0.0) << sign;
        EXPECT_LE (msAfterOnset, 1.0) << sign;
        // It falls back as the slow follower catches up, well before the tone ends.
        EXPECT_LT (std::abs (gains[(size_t) (onset + 2400)]), 0.5) << sign;
    }
    EXPECT_DOUBLE_EQ (peaks[0], -peaks[1]);
}

TEST (TransientShaper, SustainRaisesTheTailToTheLimitAfterTheToneStops)
{
    const int onset = 480, length = 4800, stop = onset + length;
    for (int sign : { 1, -1 })
    {
        auto t = shaper (0.0, sign);
        const auto gains = burstGains (t, 200.0, 0.5, onset, length, 48000);
        size_t reached = 0;
        while (reached < gains.size() && std::abs (gains[reached]) < 23.9)
            ++reached;
        const double msAfterStop = 1000.0 * (double) ((int) reached - stop) / fs;
        // The target reaches its clamp some 75 ms after the stop; the gain follows within 0.1 dB.
        EXPECT_GT (msAfterStop, 70.0) << sign;
        EXPECT_LT (msAfterStop, 80.0) << sign;
        for (double g : gains)
            ASSERT_LE (std::abs (g), 24.0) << sign;
        EXPECT_NEAR (gains[(size_t) stop + 4800], sign * 24.0, 1e-3) << sign;
    }
}

TEST (TransientShaper, SteadyToneReturnsToUnityGain)
{
    // The attack side settles to exactly 0 dB and lets the tone through untouched. The sustain
    // pair, once its followers sit on the peaks, lets its hold run out every 15 ms and
    // re-attacks at the next peak: a flutter of a few hundredths of a dB remains.
    struct Case
    {
        double attack, sustain, tolerance;
    };
    for (int shape : { 0, 1, 2 })
    {
        for (const Case& c : { Case { 1.0, 0.0, 0.0 }, Case { -1.0, 0.0, 0.0 }, Case { 0.0, 1.0, 0.1 }, Case { 0.0, -1.0, 0.1 } })
        {
            auto t = shaper (c.attack, c.sustain, shape);
            const auto x = sine (1000.0, 0.3, fs, 48000);
            double largestLate = 0.0;
            for (size_t i = 0; i < x.size(); ++i)
            {
                double l = x[i], r = x[i];
                t.processSample (l, r);
                if (i >= 24000)
                {
                    largestLate = std::max (largestLate, std::abs (t.getGainDb()));
                    if (c.tolerance == 0.0)
                        ASSERT_EQ (l, x[i]) << shape << " at " << i;
                }
            }
            EXPECT_LE (largestLate, c.tolerance) << shape << " " << c.attack << " " << c.sustain;
        }
    }
}

TEST (TransientShaper, DetectorBandSelectsWhatItReactsTo)
{
    // A steady bed, then a hit five times louder in another register. Only a detector band
    // that hears the hit reacts; its onset click alone stays within the +6 dB allowance.
    struct Case
    {
        double bedHz, hitHz, hp, lp;
        bool reacts;
    };
    const Case cases[] = { { 6000.0, 60.0, 20.0, 200.0, true },    // kick in the lows band
                           { 6000.0, 60.0, 2000.0, 20000.0, false },
                           { 60.0, 6000.0, 2000.0, 20000.0, true },  // hat in the highs band
                           { 60.0, 6000.0, 20.0, 200.0, false },
                           { 60.0, 6000.0, 20.0, 20000.0, true } };
    for (const auto& c : cases)
    {
        auto t = shaper (1.0, 0.0, 1, c.hp, c.lp);
        const auto bed = sine (c.bedHz, 0.1, fs, 14400);
        const auto hit = sine (c.hitHz, 0.5, fs, 4800);
        double highest = 0.0;
        for (size_t i = 0; i < bed.size(); ++i)
        {
            double l = bed[i] + (i >= 9600 ? hit[i - 9600] : 0.0), r = l;
            t.processSample (l, r);
            if (i >= 9600)
                highest = std::max (highest, t.getGainDb());
        }
        if (c.reacts)
            EXPECT_GT (highest, 5.0) << c.bedHz << " " << c.hp;
        else
            EXPECT_LT (highest, 1.0) << c.bedHz << " " << c.hp;
    }
}

TEST (TransientShaper, DetectorCutoffsAreClampedToTheUsableRange)
{
    const auto x = drumLike (24000, 9);
    auto run = [&x] (double hp, double lp) {
        auto t = shaper (1.0, 1.0, 1, hp, lp);
        std::vector<double> out = x;
        for (auto& v : out)
        {
            double r = v;
            t.processSample (v, r);
        }
        return out;
    };
    EXPECT_EQ (run (1.0, 30000.0), run (5.0, 0.49 * fs));
    EXPECT_NE (run (5.0, 0.49 * fs), run (5.0, 0.4 * fs));
}
