#pragma once

#include <vector>

namespace velmor
{

// Look-ahead true-peak limiter with a fixed 0 dBFS ceiling. It is also the chain's delay
// line: it always delays by latencySamples(), limiting or not.
class SafetyLimiter
{
public:
    // Look-ahead L = 2·max(nearest(0.00075·sr), 4).
    static int lookaheadSamples (double sampleRate) noexcept;
    // Delay of the true-peak detector: 35 samples up to 100 kHz, 7 above.
    static int detectorDelaySamples (double sampleRate) noexcept;
    static int latencySamples (double sampleRate) noexcept;

    void prepare (double sampleRate);
    void configure() noexcept;
    void reset() noexcept;
    // Delays (and limits) one pair in place; returns the applied gain in dB (≤ 0).
    double processSample (double& left, double& right, bool bypass) noexcept;

    int getLatencySamples() const noexcept { return lookahead + detectorDelay; }

private:
    double sampleRate = 48000.0;
    int lookahead = 72;
    int detectorDelay = 35;
    int mainPos = 0;
    std::vector<double> mainDelayL, mainDelayR;
};

} // namespace velmor
