// The bounded true-peak search against interpolating everywhere: it may skip an interval only
// where nothing there can beat the largest value read, so both give the same maximum, to the bit.

#include "tools/render/TruePeakMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using velmor::render::TruePeakMeter;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int length = 12000;

using Stereo = std::vector<std::vector<float>>;

Stereo both (const std::function<double (int)>& f)
{
    Stereo s (2, std::vector<float> (length));
    for (int i = 0; i < length; ++i)
        s[0][(size_t) i] = s[1][(size_t) i] = (float) f (i);
    return s;
}

Stereo noise (double gain, double clipAt, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<double> normal;
    Stereo s (2, std::vector<float> (length));
    for (auto& channel : s)
        for (auto& x : channel)
            x = (float) std::clamp (gain * normal (rng), -clipAt, clipAt);
    return s;
}

// The half-sample phase's coefficients' signs, repeated: the input that drives the long filter to
// its norm, nearly 10 dB above the samples, once every 128 samples.
Stereo worstCase (double scale)
{
    return both ([scale] (int i)
    {
        const double t = 0.5 - (i % 128 - 64);
        return scale * (std::sin (pi * t) / t > 0.0 ? 1.0 : -1.0);
    });
}

struct Case
{
    const char* name;
    Stereo signal;
};

std::vector<Case> cases (double rate)
{
    std::vector<Case> all = {
        { "silence", both ([] (int) { return 0.0; }) },
        { "DC", both ([] (int) { return 0.7; }) },
        { "full-scale DC step", both ([] (int i) { return i < length / 2 ? -1.0 : 1.0; }) },
        { "impulses", both ([] (int i) { return i % 997 == 0 ? (i % 2 == 0 ? 1.0 : -0.5) : 0.0; }) },
        { "single impulse", both ([] (int i) { return i == 5000 ? 0.9 : 0.0; }) },
        { "white noise", noise (0.3, 1.0e9, 1) },
        { "clipped noise", noise (3.0, 1.0, 2) },
        { "noise clipped near full scale", noise (0.5, 0.98, 3) },
        { "quiet noise", noise (1.0e-6, 1.0e9, 4) },
        { "noise with a NaN beside its peak", [] {
              auto s = noise (0.3, 1.0e9, 8);
              s[1][7000] = std::numeric_limits<float>::quiet_NaN();
              s[1][7003] = 1.9f;
              return s;
          }() },
        { "worst case", worstCase (1.0) },
        { "worst case under noise", [] {
              auto s = noise (0.05, 1.0e9, 5);
              const auto w = worstCase (0.3);
              for (size_t c = 0; c < 2; ++c)
                  for (size_t i = 0; i < s[c].size(); ++i)
                      s[c][i] += w[c][i] * (i > 6000 && i < 6300 ? 1.0f : 0.0f);
              return s;
          }() },
    };
    for (double hz : { 20.0, 997.0, 0.25 * rate, 0.45 * rate, 0.49 * rate })
        all.push_back ({ "sine", both ([=] (int i) { return 0.95 * std::sin (2.0 * pi * hz * i / rate + 0.3); }) });
    for (double hz : { 1000.0, 5000.0, 11000.0 })
        all.push_back ({ "square", both ([=] (int i) { return std::sin (2.0 * pi * hz * i / rate + 0.1) >= 0.0 ? 1.0 : -1.0; }) });
    // Near full scale, the channels apart: a sine swept to 0.45 fs limited to 0.99 on the left,
    // noise on the right.
    auto mixed = both ([=] (int i)
    {
        const double t = i / rate;
        return std::clamp (1.2 * std::sin (2.0 * pi * (20.0 * t + 0.45 * rate * t * t * rate / (2.0 * length))), -0.99, 0.99);
    });
    mixed[1] = noise (0.4, 0.999, 6)[1];
    all.push_back ({ "swept sine and noise", mixed });
    return all;
}

double measure (TruePeakMeter meter, const Stereo& s, const std::vector<int>& blocks)
{
    for (size_t pos = 0, b = 0; pos < s[0].size(); ++b)
    {
        const int n = (int) std::min<size_t> ((size_t) blocks[b % blocks.size()], s[0].size() - pos);
        const float* channels[2] = { s[0].data() + pos, s[1].data() + pos };
        meter.add (channels, n);
        pos += (size_t) n;
    }
    return meter.peak();
}
} // namespace

TEST (TruePeakMeter, TheBoundedSearchReadsTheSameMaximumAsInterpolatingEverywhere)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto& c : cases (rate))
        {
            const double everywhere = measure (TruePeakMeter (2, TruePeakMeter::Search::exhaustive), c.signal, { 512 });
            const double bounded = measure (TruePeakMeter (2), c.signal, { 1, 4096, 127, 333, 64, 2 });
            EXPECT_EQ (bounded, everywhere) << c.name << " at " << rate << " Hz";
        }
}

TEST (TruePeakMeter, ReadsAboveTheSamplesWhereTheySwingAndNothingInSilence)
{
    const auto worst = worstCase (0.5);
    EXPECT_GT (20.0 * std::log10 (measure (TruePeakMeter (2), worst, { 512 }) / 0.5), 9.0);
    // Between samples of a quarter-rate sine at 45 degrees lies its crest, 3 dB above them (faded
    // in and out: an abrupt edge rings above it).
    const auto quarter = both ([] (int i)
    {
        const double fade = std::pow (std::sin (pi / 2.0 * std::min (1.0, std::min (i, length - 1 - i) / 2000.0)), 2.0);
        return fade * std::sin (pi / 2.0 * i + pi / 4.0);
    });
    EXPECT_NEAR (20.0 * std::log10 (measure (TruePeakMeter (2), quarter, { 512 }) / std::sqrt (0.5)), 3.01, 0.01);

    TruePeakMeter silent (2);
    const auto zero = both ([] (int) { return 0.0; });
    EXPECT_EQ (measure (silent, zero, { 512 }), 0.0);
}

TEST (TruePeakMeter, RunsTheLongFilterOnlyWhereThePeakCanBe)
{
    // Noise, and a steady tone just under Nyquist, where every interval holds a crest.
    for (const auto& [signal, most] : { std::pair { noise (0.3, 1.0e9, 7), 0.01 },
                                        std::pair { both ([] (int i) { return 0.9 * std::sin (2.0 * pi * 0.49 * i + 0.3); }), 0.1 } })
    {
        TruePeakMeter meter (2);
        for (size_t pos = 0; pos < signal[0].size(); pos += 512)
        {
            const float* channels[2] = { signal[0].data() + pos, signal[1].data() + pos };
            meter.add (channels, (int) std::min<size_t> (512, signal[0].size() - pos));
        }
        EXPECT_LT ((double) meter.interpolatedIntervals(), most * 2.0 * length);
    }
}
