#pragma once

#include <cstdint>
#include <vector>

namespace velmor
{

// Turns per-sample required gains into the applied gain: the minimum over the look-ahead
// window (so the reduction is complete before the peak leaves the delay), instant attack,
// one-pole release, then two moving averages of half the look-ahead each, which shape
// every step into an S-curve of about one look-ahead.
class LimiterGainComputer
{
public:
    // Sizes the rings for a look-ahead of L samples, then resets.
    void prepare (int lookaheadSamples);
    void setReleaseCoefficient (double coeff) noexcept { releaseCoeff = coeff; }
    void reset() noexcept;
    double process (double requiredGain) noexcept;

private:
    int lookahead = 0;
    std::vector<double> minValues; // monotonic queue, increasing from front to back
    std::vector<int64_t> minTimes;
    int head = 0, count = 0;
    int64_t time = 0;
    double smoothed = 1.0;
    double releaseCoeff = 0.0;
    std::vector<double> avg1, avg2;
    double sum1 = 0.0, sum2 = 0.0;
    int avgPos = 0;
};

} // namespace velmor
