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

// One sample per block, and the engine's block sizes (an odd one among them, so that the shaper's
// 64-sample chunks end at every offset).
constexpr int blockSizes[] = { 1, 64, 97, 512 };

// Silence, then a tone burst, then silence, processed in blocks of the given size. Returns the
// shaper's gain per sample as the audio shows it, having checked that both channels (unequal, so a
// swap or a one-sided gain shows) were multiplied by that one gain and that it is what the shaper
// reports at the end of each block. A constant 1e-12 under everything (200 dB below the burst and
// far under the followers' floor) keeps every input sample non-zero, so the silence shows the gain
// too.
std::vector<double> burstGains (TransientShaper& t, double freq, double peak, int onset, int length, int total,
                                int block)
{
    constexpr double pilot = 1.0e-12;
    const auto tone = sine (freq, peak, fs, length);
    std::vector<double> x ((size_t) total), l ((size_t) total), r ((size_t) total), gains ((size_t) total);
    for (int i = 0; i < total; ++i)
    {
        x[(size_t) i] = pilot + (i >= onset && i < onset + length ? tone[(size_t) (i - onset)] : 0.0);
        l[(size_t) i] = x[(size_t) i];
        r[(size_t) i] = -0.6 * x[(size_t) i];
    }
    std::vector<double> detected ((size_t) block);
    int wrong = 0, firstWrong = -1, misreported = 0;
    for (int start = 0; start < total; start += block)
    {
        const int n = std::min (block, total - start);
        t.processBlock (&l[(size_t) start], &r[(size_t) start], n, detected.data());
        for (int i = start; i < start + n; ++i)
        {
            const double g = l[(size_t) i] / x[(size_t) i];
            gains[(size_t) i] = toDb (g);
            if (std::abs (r[(size_t) i] + 0.6 * x[(size_t) i] * g) > 1e-12 * std::abs (x[(size_t) i] * g))
                firstWrong = wrong++ == 0 ? i : firstWrong;
        }
        if (std::abs (gains[(size_t) (start + n - 1)] - t.getGainDb()) > 1e-9)
            ++misreported;
    }
    EXPECT_EQ (wrong, 0) << "samples whose right output is not the input times the left's gain, first at "
                         << firstWrong;
    EXPECT_EQ (misreported, 0) << "blocks whose last gain is not the one the shaper reports";
    return gains;
}

// Runs left and right through the shaper in place, in blocks of the given size.
void shapeInBlocks (TransientShaper& t, std::vector<double>& left, std::vector<double>& right, int block)
{
    std::vector<double> detected ((size_t) block);
    for (size_t start = 0; start < left.size(); start += (size_t) block)
        t.processBlock (&left[start], &right[start], (int) std::min ((size_t) block, left.size() - start),
                        detected.data());
}

// The gain in dB the shaper gave each non-zero input sample, read from the audio.
double gainAt (const std::vector<double>& in, const std::vector<double>& out, size_t i)
{
    return in[i] == 0.0 ? 0.0 : toDb (out[i] / in[i]);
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
    const auto x = drumLike (48000, 7);
    for (int block : blockSizes)
    {
        auto t = shaper (0.0, 0.0);
        auto l = x, r = x;
        for (auto& v : r)
            v *= -0.5;
        shapeInBlocks (t, l, r, block);
        for (size_t i = 0; i < x.size(); ++i)
        {
            ASSERT_EQ (l[i], x[i]) << block << " at " << i;
            ASSERT_EQ (r[i], -0.5 * x[i]) << block << " at " << i;
        }
    }
}
TEST (TransientShaper, ReturnsToBitIdenticalPassOnceTheGainHasSettled)
{
    const auto x = drumLike (48000, 8);
    for (int block : blockSizes)
    {
        auto t = shaper (1.0, -1.0);
        auto l = x, r = x;
        shapeInBlocks (t, l, r, block);
        ASSERT_NE (t.getGainDb(), 0.0) << block;

        TransientSettings neutral;
        t.configure (neutral);
        l = x;
        r = x;
        shapeInBlocks (t, l, r, block);
        size_t settledAt = x.size();
        while (settledAt > 0 && l[settledAt - 1] == x[settledAt - 1] && r[settledAt - 1] == x[settledAt - 1])
            --settledAt;
        EXPECT_EQ (t.getGainDb(), 0.0) << block;
        EXPECT_LT (settledAt, 480u) << block;  // 0.3 ms smoothing: well within 10 ms
    }
}
TEST (TransientShaper, AttackOnA200HzBurstPeaksWithinOneMillisecond)
{
    const int onset = 480, length = 4800;
    for (int block : blockSizes)
    {
        double peaks[2] = {};
        for (int sign : { 1, -1 })
        {
            SCOPED_TRACE (testing::Message() << block << " samples per block, attack " << sign);
            auto t = shaper (sign, 0.0);
            const auto gains = burstGains (t, 200.0, 0.5, onset, length, 2 * length, block);
            const auto extreme = sign > 0 ? std::max_element (gains.begin(), gains.end())
                                          : std::min_element (gains.begin(), gains.end());
            const double msAfterOnset = 1000.0 * (double) (extreme - gains.begin() - onset) / fs;
            peaks[sign > 0 ? 0 : 1] = *extreme;
            EXPECT_NEAR (*extreme, sign * 21.2, 0.1);
            EXPECT_GE (msAfterOnset, 0.0);
            EXPECT_LE (msAfterOnset, 1.0);
            // It falls back as the slow follower catches up, well before the tone ends.
            EXPECT_LT (std::abs (gains[(size_t) (onset + 2400)]), 0.5);
        }
        EXPECT_NEAR (peaks[0], -peaks[1], 1e-9) << block;
    }
}

TEST (TransientShaper, SustainRaisesTheTailToTheLimitAfterTheToneStops)
{
    const int onset = 480, length = 4800, stop = onset + length;
    for (int block : blockSizes)
        for (int sign : { 1, -1 })
        {
            SCOPED_TRACE (testing::Message() << block << " samples per block, sustain " << sign);
            auto t = shaper (0.0, sign);
            const auto gains = burstGains (t, 200.0, 0.5, onset, length, 48000, block);
            size_t reached = 0;
            while (reached < gains.size() && std::abs (gains[reached]) < 23.9)
                ++reached;
            const double msAfterStop = 1000.0 * (double) ((int) reached - stop) / fs;
            // The target reaches its clamp some 75 ms after the stop; the gain follows within 0.1 dB.
            EXPECT_GT (msAfterStop, 70.0);
            EXPECT_LT (msAfterStop, 80.0);
            for (double g : gains)
                ASSERT_LE (std::abs (g), 24.0 + 1e-9);
            EXPECT_NEAR (gains[(size_t) stop + 4800], sign * 24.0, 1e-3);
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
    const auto x = sine (1000.0, 0.3, fs, 48000);
    for (int block : blockSizes)
        for (int shape : { 0, 1, 2 })
            for (const Case& c : { Case { 1.0, 0.0, 0.0 }, Case { -1.0, 0.0, 0.0 }, Case { 0.0, 1.0, 0.1 }, Case { 0.0, -1.0, 0.1 } })
            {
                SCOPED_TRACE (testing::Message() << block << " samples per block, shape " << shape << ", attack "
                                                 << c.attack << ", sustain " << c.sustain);
                auto t = shaper (c.attack, c.sustain, shape);
                auto l = x, r = x;
                shapeInBlocks (t, l, r, block);
                double largestLate = 0.0;
                for (size_t i = 24000; i < x.size(); ++i)
                {
                    largestLate = std::max (largestLate, std::abs (gainAt (x, l, i)));
                    if (c.tolerance == 0.0)
                        ASSERT_EQ (l[i], x[i]) << i;
                }
                EXPECT_LE (largestLate, c.tolerance);
                if (c.tolerance > 0.0)
                    EXPECT_GT (largestLate, c.tolerance / 10.0);  // the flutter is there to be bounded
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
    for (int block : blockSizes)
        for (const auto& c : cases)
        {
            const auto bed = sine (c.bedHz, 0.1, fs, 14400);
            const auto hit = sine (c.hitHz, 0.5, fs, 4800);
            auto x = bed;
            for (size_t i = 9600; i < x.size(); ++i)
                x[i] += hit[i - 9600];
            auto t = shaper (1.0, 0.0, 1, c.hp, c.lp);
            auto l = x, r = x;
            shapeInBlocks (t, l, r, block);
            double highest = 0.0;
            for (size_t i = 9600; i < x.size(); ++i)
                highest = std::max (highest, gainAt (x, l, i));
            if (c.reacts)
                EXPECT_GT (highest, 5.0) << block << " " << c.bedHz << " " << c.hp;
            else
                EXPECT_LT (highest, 1.0) << block << " " << c.bedHz << " " << c.hp;
        }
}
TEST (TransientShaper, DetectorCutoffsAreClampedToTheUsableRange)
{
    const auto x = drumLike (24000, 9);
    for (int block : blockSizes)
    {
        auto run = [&x, block] (double hp, double lp) {
            auto t = shaper (1.0, 1.0, 1, hp, lp);
            auto l = x, r = x;
            shapeInBlocks (t, l, r, block);
            return l;
        };
        EXPECT_EQ (run (1.0, 30000.0), run (5.0, 0.49 * fs)) << block;
        EXPECT_NE (run (5.0, 0.49 * fs), run (5.0, 0.4 * fs)) << block;
    }
}
